#pragma once
// The built-in root certificates (PEM, the Mozilla set), compiled into the executable from the
// build machine's CA bundle. Backend certificates, over HTTPS and over the WebSocket stream, are
// checked against these, never against the system store and never against a file read at run
// time.

#include <string_view>

namespace vorlo::net {

// Static storage; valid for the life of the process. Any thread.
std::string_view root_certificates_pem();

}  // namespace vorlo::net
