// The fake backend itself: scripts, takeover routes and the standalone process that the
// end-to-end suite starts.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/write.hpp>

#include "net_fixture.hpp"

namespace vorlo::net {
namespace {

using testing::Reply;

using FakeBackendTest = GatewayTest;

TEST_F(FakeBackendTest, ScriptRoutesAndOverride) {
  auto script = Json::parse(R"({"routes": [
    {"method": "GET", "path": "/api/v2/peatio/public/currencies", "json": [{"id": "btc"}], "gzip": true,
     "headers": [["X-A", "1"], ["X-A", "2"]]},
    {"path": "/api/v2/sonic/public/config", "status": 503, "body": "down", "headers": {"Retry-After": "7"}},
    {"method": "GET", "path": "/api/v2/peatio/public/currencies", "json": {"overridden": true}}
  ]})");
  ASSERT_TRUE(testing::load_script(backend_, script).ok());

  auto currencies = send(req("GET", "/peatio/public/currencies"));
  ASSERT_TRUE(currencies.ok());
  EXPECT_EQ(currencies->data, Json({{"overridden", true}}));  // the later route wins

  auto config = send(req("GET", "/sonic/public/config"));
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error().status, 503);
  EXPECT_EQ(config.error().retry_after_s, 7u);
  EXPECT_EQ(config.error().data, Json("down"));

  auto missing = send(req("GET", "/peatio/account/balances"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().status, 404);

  for (const char* bad : {R"({"routes": 1})", R"([{"path": "("}])", R"([{"path": "/x", "mode": "sleep"}])",
                          R"([{"path": "/x", "status": 42}])", R"([{}])"}) {
    EXPECT_FALSE(testing::load_script(backend_, Json::parse(bad)).ok()) << bad;
  }
}

TEST_F(FakeBackendTest, RecordsWhatItReceived) {
  backend_.route("POST", ".*", Reply::empty(204));
  auto r = req("POST", "/barong/identity/users");
  r.query = Json{{"x", "1"}};
  r.body = JsonBody{Json{{"k", "v"}}};
  ASSERT_TRUE(send(r).ok());
  auto got = backend_.requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].path, "/api/v2/barong/identity/users");
  EXPECT_TRUE(got[0].has_query);
  EXPECT_EQ(got[0].query, "x=1");
  EXPECT_EQ(got[0].body, R"({"k":"v"})");
  EXPECT_EQ(got[0].connection, 1u);
}

TEST_F(FakeBackendTest, TakeoverRouteOwnsTheConnection) {
  backend_.takeover("GET", "/api/v2/sonic/public/config",
                    [](boost::beast::tcp_stream stream, testing::FakeBackend::Request) -> boost::asio::awaitable<void> {
                      static const std::string raw =
                          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 12\r\n"
                          "Connection: close\r\n\r\n{\"raw\":true}";
                      boost::system::error_code ec;
                      co_await boost::asio::async_write(stream.socket(), boost::asio::buffer(raw),
                                                        boost::asio::redirect_error(boost::asio::use_awaitable, ec));
                      stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
                    });
  auto r = send(req("GET", "/sonic/public/config"));
  ASSERT_TRUE(r.ok()) << api_error_debug(r.error());
  EXPECT_EQ(r->data, Json({{"raw", true}}));
}

TEST_F(FakeBackendTest, StandaloneProcessServesAScript) {
  const std::string script = home_.root().string() + "/routes.json";
  std::ofstream(script) << R"([{"method": "GET", "path": "/api/v2/barong/identity/ping", "json": {"pong": 1}}])";

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(VORLO_FAKE_BACKEND_EXE, "fake-backend", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  FILE* from = fdopen(out[0], "r");
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof line, from), nullptr);
  std::string text(line);
  ASSERT_EQ(text.rfind("listening on http://127.0.0.1:", 0), 0u) << text;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const std::string origin = text.substr(std::string("listening on ").size());

  auto r = send(make_net(origin + "/api/v2"), req("GET", "/barong/identity/ping"));
  EXPECT_TRUE(r.ok());
  if (r.ok()) {
    EXPECT_EQ(r->data, Json({{"pong", 1}}));
  }

  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  fclose(from);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vorlo::net
