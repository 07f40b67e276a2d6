// A process that exits while it still holds a client, or while a request is in flight, ends
// cleanly: the clean-up that runs during exit still finds libcurl's table, and no transfer
// finishes while exit tears the process down. Each case runs in a process of its own and calls
// exit() there, so static objects are destroyed as at the end of a real run.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "net_fixture.hpp"

namespace vorlo::net {
namespace {

using namespace std::chrono_literals;
using testing::Reply;

// Made before libcurl's table, so destroyed after it when the process exits.
struct HeldAtExit {
  std::optional<HttpClient> client;
  std::atomic<bool>* release = nullptr;

  ~HeldAtExit() {
    if (!release) return;
    // The answer comes only now. A transfer thread still running would finish the request here
    // and drop its copy of the client; wait a while for that to show.
    release->store(true);
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (client->core().use_count() > 1 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
  }
};

using ClientAtExit = GatewayTest;

TEST_F(ClientAtExit, HeldClientEndsAfterStaticsAreGone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static HeldAtExit held;
        held.client = build_http_client("test-agent").value();
        backend_.route("GET", ".*", Reply::json(200, Json::object()));
        HttpRequest http;
        http.url = backend_.base_url() + "/barong/identity/ping";
        http.method = "GET";
        // The request makes the client's share, which the client's end cleans up.
        if (run(perform(*held.client, std::move(http))).failure != TransportFailure::None) std::_Exit(3);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ClientAtExit, RequestInFlightAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static std::atomic<bool> release{false};
        static HeldAtExit held;
        held.client = build_http_client("test-agent").value();
        held.release = &release;
        backend_.route("GET", ".*", [](const testing::ReceivedRequest&) {
          while (!release.load()) std::this_thread::sleep_for(5ms);
          return Reply::json(200, Json::object());
        });
        HttpRequest http;
        http.url = backend_.base_url() + "/barong/identity/ping";
        http.method = "GET";
        boost::asio::co_spawn(runtime_.io(), perform(*held.client, std::move(http)), boost::asio::detached);
        if (!backend_.wait_for_requests(1, 20s)) std::_Exit(3);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vorlo::net
