#include "curl/curl.hpp"

#include "base/dynamic_library.hpp"
#include "log/log.hpp"

namespace vorlo::curl {

Expected<Api, std::string> load(const char* library) {
  auto handle = open_library(library);
  if (!handle.ok()) return fail(handle.error());
  Api out;
  std::string missing;
#define VORLO_CURL_RESOLVE(name) resolve_symbol(*handle, "curl_" #name, out.name, missing);
  VORLO_CURL_ENTRY_POINTS(VORLO_CURL_RESOLVE)
#undef VORLO_CURL_RESOLVE
  if (!missing.empty()) return fail(std::string(library) + " lacks " + missing);
  return out;
}

const Expected<Api, std::string>& api() {
  static const Expected<Api, std::string> loaded = []() -> Expected<Api, std::string> {
    auto lib = load(kLibrary);
    if (lib.ok() && lib->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) lib = fail(std::string("curl_global_init failed"));
    if (!lib.ok()) log::error(kTarget, "libcurl yüklenemedi", {{"error", lib.error()}});
    return lib;
  }();
  return loaded;
}

}  // namespace vorlo::curl
