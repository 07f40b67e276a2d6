// libcurl opened at run time: every entry point of the table resolved, and initialised once.

#include <gtest/gtest.h>

#include "curl/curl.hpp"

namespace vorlo::curl {
namespace {

TEST(CurlLibrary, ResolvesEveryEntryPoint) {
  auto lib = load(kLibrary);
  ASSERT_TRUE(lib.ok()) << lib.error();
#define VORLO_CURL_CHECK(name) EXPECT_NE(lib->name, nullptr) << "curl_" #name;
  VORLO_CURL_ENTRY_POINTS(VORLO_CURL_CHECK)
#undef VORLO_CURL_CHECK
}

TEST(CurlLibrary, LoadedOnceAndInitialised) {
  const auto& first = api();
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(&first, &api());
  // curl_global_init ran: a handle can be made and names its errors.
  CURL* easy = first->easy_init();
  ASSERT_NE(easy, nullptr);
  EXPECT_STREQ(first->easy_strerror(CURLE_OK), "No error");
  first->easy_cleanup(easy);
}

}  // namespace
}  // namespace vorlo::curl
