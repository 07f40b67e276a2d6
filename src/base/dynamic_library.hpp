#pragma once
// Shared libraries that only some paths need, opened at run time on first use: the start-up
// neither maps nor relocates them, nor the libraries they pull in. A table of a library's entry
// points is a struct of function pointers filled by `resolve_symbol`, one line per entry point.

#include <string>

#include "base/expected.hpp"

namespace vorlo {

// Opens `file` for the life of the process, every symbol bound at once and none of them
// visible to other libraries. The error names the file and why it could not be opened. Any thread.
Expected<void*, std::string> open_library(const char* file);

// The address of `name` in `library`, or null.
void* find_symbol(void* library, const char* name);

// Sets `slot` to the entry point `name` of `library`; a name that is absent is added to `missing`.
template <class Fn>
void resolve_symbol(void* library, const char* name, Fn& slot, std::string& missing) {
  slot = reinterpret_cast<Fn>(find_symbol(library, name));
  if (slot) return;
  if (!missing.empty()) missing += ", ";
  missing += name;
}

// Opens `file` and fills a `Table` of its entry points with `resolve(library, table, missing)`,
// which calls `resolve_symbol` for each; fails naming the file and what it lacks. Any thread.
template <class Table, class Resolve>
Expected<Table, std::string> load_table(const char* file, Resolve resolve) {
  auto library = open_library(file);
  if (!library.ok()) return fail(library.error());
  Table table;
  std::string missing;
  resolve(*library, table, missing);
  if (!missing.empty()) return fail(std::string(file) + " lacks " + missing);
  return table;
}

}  // namespace vorlo
