#pragma once
// A gateway pointed at a fresh fake backend, and a way to run its requests to completion.

#include <gtest/gtest.h>

#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "fake_backend.hpp"
#include "net/net.hpp"
#include "shell/runtime.hpp"
#include "temp_home.hpp"

namespace vorlo::net {

class GatewayTest : public ::testing::Test {
 protected:
  GatewayTest() {
    // Loopback never goes through a proxy of the environment.
    home_.set("no_proxy", "127.0.0.1,localhost");
    home_.set("NO_PROXY", "127.0.0.1,localhost");
    net_ = make_net(backend_.base_url());
  }

  static std::shared_ptr<NetState> make_net(const std::string& base) {
    auto net = NetState::create(base);
    EXPECT_TRUE(net.ok()) << (net.ok() ? "" : net.error().text());
    return net.ok() ? std::move(net).value() : nullptr;
  }

  template <class T>
  T run(shell::Task<T> task) {
    return boost::asio::co_spawn(runtime_.io(), std::move(task), boost::asio::use_future).get();
  }

  Result<ApiCallResponse> send(ApiCallRequest request) { return run(net_request(net_, std::move(request))); }
  Result<ApiCallResponse> send(std::shared_ptr<NetState> net, ApiCallRequest request) {
    return run(net_request(std::move(net), std::move(request)));
  }

  static ApiCallRequest req(std::string method, std::string path) {
    ApiCallRequest r;
    r.method = std::move(method);
    r.path = std::move(path);
    return r;
  }

  testing::TempHome home_;
  testing::FakeBackend backend_;
  shell::Runtime runtime_{2, 1};
  std::shared_ptr<NetState> net_;
};

}  // namespace vorlo::net
