#include "curl/curl.hpp"

#include "base/dynamic_library.hpp"
#include "log/log.hpp"

namespace vorlo::curl {

Expected<Api, std::string> load(const char* library) {
  return load_table<Api>(library, [](void* lib, Api& api, std::string& missing) {
#define VORLO_CURL_RESOLVE(name) resolve_symbol(lib, "curl_" #name, api.name, missing);
    VORLO_CURL_ENTRY_POINTS(VORLO_CURL_RESOLVE)
#undef VORLO_CURL_RESOLVE
  });
}

const Expected<Api, std::string>& api() {
  // Never destroyed: a client may end while the process exits (a static holding one, a transfer
  // finishing late), and its clean-up still needs the table. The library stays mapped anyway.
  static const auto* loaded = new Expected<Api, std::string>([]() -> Expected<Api, std::string> {
    auto lib = load(kLibrary);
    if (lib.ok() && lib->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) lib = fail(std::string("curl_global_init failed"));
    if (!lib.ok()) log::error(kTarget, "libcurl yüklenemedi", {{"error", lib.error()}});
    return lib;
  }());
  return *loaded;
}

}  // namespace vorlo::curl
