/*
 * Wraps dlopen and dlsym, turning a failed load into an error value.
 */
#include "base/dynamic_library.hpp"

#include <dlfcn.h>

namespace vorlo {

Expected<void*, std::string> open_library(const char* file) {
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library) return library;
  // Read once and kept, because dlerror clears its message when read.
  const char* why = dlerror();
  return fail(std::string(file) + " could not be loaded: " + (why ? why : "unknown error"));
}

void* find_symbol(void* library, const char* name) { return dlsym(library, name); }

}  // namespace vorlo
