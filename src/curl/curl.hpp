#pragma once
// libcurl, opened at run time on first use. The executable does not link it: the library and
// the dozen it pulls in (GnuTLS, LDAP, SASL, SSH, RTMP...) would otherwise be mapped, relocated
// and initialised before the first window, though nothing is fetched until the page asks.
//
// The types, constants and calling conventions are libcurl's own (curl/curl.h); only the entry
// points come through `Api`. `api()` opens libcurl.so.4 once, with curl_global_init, and gives
// the same answer to every later call; without the library every request fails with that error.

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "base/expected.hpp"

namespace vorlo::curl {

// Every entry point the application calls, by its libcurl name without the "curl_" prefix.
#define VORLO_CURL_ENTRY_POINTS(X)                                                                          \
  X(global_init) X(free) X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_getinfo) X(easy_perform)        \
  X(easy_strerror) X(slist_append) X(slist_free_all) X(share_init) X(share_setopt) X(share_cleanup)         \
  X(multi_init) X(multi_cleanup) X(multi_add_handle) X(multi_remove_handle) X(multi_perform) X(multi_poll)  \
  X(multi_wakeup) X(multi_timeout) X(multi_info_read) X(url) X(url_set) X(url_get) X(url_cleanup)

struct Api {
#define VORLO_CURL_POINTER(name) decltype(&::curl_##name) name = nullptr;
  VORLO_CURL_ENTRY_POINTS(VORLO_CURL_POINTER)
#undef VORLO_CURL_POINTER
};

inline constexpr std::string_view kTarget = "vorlo_wallet_desktop_lib::curl";

// The library's file name.
inline constexpr const char* kLibrary = "libcurl.so.4";

// Opens `library` and resolves every entry point; the error names the library and what failed.
// Does not initialise it. Any thread.
Expected<Api, std::string> load(const char* library);

// libcurl, loaded and globally initialised on the first call (a failure is logged once); every
// call answers the same, until the process has ended (the table is never destroyed, so clean-up
// during exit may still use it). Any thread; the first call blocks while the library loads.
const Expected<Api, std::string>& api();

}  // namespace vorlo::curl
