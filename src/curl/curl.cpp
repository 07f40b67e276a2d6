#include "curl/curl.hpp"

#include <dlfcn.h>

#include "log/log.hpp"

namespace vorlo::curl {

Expected<Api, std::string> load(const char* library) {
  // Local: libcurl's symbols stay out of the global scope, so nothing else binds to them.
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    return fail(std::string(why ? why : library) + " (libcurl could not be loaded)");
  }
  Api out;
  std::string missing;
#define VORLO_CURL_RESOLVE(name)                                                          \
  out.name = reinterpret_cast<decltype(out.name)>(dlsym(handle, "curl_" #name));         \
  if (!out.name) missing += std::string(missing.empty() ? "" : ", ") + "curl_" #name;
  VORLO_CURL_ENTRY_POINTS(VORLO_CURL_RESOLVE)
#undef VORLO_CURL_RESOLVE
  if (!missing.empty()) {
    dlclose(handle);
    return fail(std::string(library) + " lacks " + missing);
  }
  // The handle stays open for the life of the process.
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
