#pragma once
// The public root certificates that stream peers are verified against.

#include <string>

namespace vorlo::ws::detail {

// The Mozilla CA set as one PEM text; read once and kept for the process.
const std::string& root_certificates_pem();

}  // namespace vorlo::ws::detail
