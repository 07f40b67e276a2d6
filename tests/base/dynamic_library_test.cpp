// Tables of a library's entry points, opened at run time: a missing library or entry point is an
// error that names it, never a null pointer to call.

#include <gtest/gtest.h>

#include <cstring>

#include "base/dynamic_library.hpp"

namespace vorlo {
namespace {

struct Table {
  decltype(&::strlen) strlen = nullptr;
  void (*absent)() = nullptr;
};

TEST(DynamicLibrary, MissingFileOrEntryPointIsAnErrorNamingIt) {
  auto no_file = load_table<Table>("libvorlo-no-such-library.so.1", [](void*, Table&, std::string&) {});
  ASSERT_FALSE(no_file.ok());
  EXPECT_NE(no_file.error().find("libvorlo-no-such-library.so.1 could not be loaded"), std::string::npos)
      << no_file.error();

  auto resolve = [](bool with_absent) {
    return [with_absent](void* lib, Table& t, std::string& missing) {
      resolve_symbol(lib, "strlen", t.strlen, missing);
      if (with_absent) resolve_symbol(lib, "vorlo_no_such_entry_point", t.absent, missing);
    };
  };
  auto lacking = load_table<Table>("libc.so.6", resolve(true));
  ASSERT_FALSE(lacking.ok());
  EXPECT_EQ(lacking.error(), "libc.so.6 lacks vorlo_no_such_entry_point");

  auto whole = load_table<Table>("libc.so.6", resolve(false));
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole->strlen("four"), 4u);
}

}  // namespace
}  // namespace vorlo
