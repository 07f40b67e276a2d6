// libcurl is opened by the first request, not when the gateway is built: a gateway made at
// start-up maps none of it. Checked in a process of its own, so no earlier test has loaded it.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include "curl/curl.hpp"
#include "net_fixture.hpp"

namespace vorlo::net {
namespace {

bool curl_mapped() {
  void* handle = dlopen(curl::kLibrary, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

using LazyCurl = GatewayTest;

TEST_F(LazyCurl, LoadedWithTheFirstRequestNotWithTheGateway) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Exit codes: 3 loaded before any request, 4 no answer came, 5 not loaded after it.
        if (curl_mapped()) std::_Exit(3);
        auto client = build_http_client("test-agent");
        if (!client.ok() || client->cookies_for(backend_.base_url()) || curl_mapped()) std::_Exit(3);
        auto r = send(req("GET", "/peatio/account/balances"));
        if (!r.ok() && r.error().kind != ApiErrorKind::Http) std::_Exit(4);  // any answer of the backend
        std::_Exit(curl_mapped() ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vorlo::net
