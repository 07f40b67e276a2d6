/*
 * Checks how request results turn into the connectivity status shown to the pages. classify maps a
 * result to an outcome, connectivity_record feeds outcomes into a ConnectivityState and emits an
 * event when the status changes, and net_status reads the current status through the command path.
 */
#include "conn/conn.hpp"

#include <gtest/gtest.h>

#include "command.hpp"
#include "fake_shell.hpp"
#include "log/log.hpp"
#include "temp_home.hpp"

namespace vorlo::conn {
namespace {

using testing::FakeShell;

ApiError http(std::uint16_t status) {
  ApiError e;
  e.kind = ApiErrorKind::Http;
  e.status = status;
  return e;
}
ApiError of_kind(ApiErrorKind kind) {
  ApiError e;
  e.kind = kind;
  return e;
}

TEST(Connectivity, ClassifiesResults) {
  EXPECT_EQ(classify(Result<int>(1)), ConnectivityOutcome::Success);
  // Only these gateway statuses count against the service. Other errors such as 404 or 500 still
  // prove that something answered, so the next line expects Success for them.
  for (std::uint16_t s : {502, 503, 504}) EXPECT_EQ(classify(http(s)), ConnectivityOutcome::ServiceFailure) << s;
  for (std::uint16_t s : {400, 401, 404, 500, 505}) EXPECT_EQ(classify(http(s)), ConnectivityOutcome::Success) << s;
  EXPECT_EQ(classify(of_kind(ApiErrorKind::Network)), ConnectivityOutcome::NetFailure);
  EXPECT_EQ(classify(of_kind(ApiErrorKind::Timeout)), ConnectivityOutcome::NetFailure);
  for (auto k : {ApiErrorKind::ForbiddenPath, ApiErrorKind::Locked, ApiErrorKind::Bridge})
    EXPECT_EQ(classify(of_kind(k)), ConnectivityOutcome::Ignored);
}

// Each sequence of outcomes gives exactly the listed events.
TEST(Connectivity, EventSequences) {
  using O = ConnectivityOutcome;
  // The second failure of a kind changes the status; a single one does not. In the offline case
  // two network failures give offline, the first 502 proves the network is back, and the second
  // 502 reports the service down. A network failure between two service failures does not reset
  // their count.
  struct Case {
    const char* name;
    std::vector<O> outcomes;
    std::vector<std::string> events;
  } cases[] = {
      {"one time-out then success", {O::NetFailure, O::Success}, {}},
      {"two time-outs, third changes nothing", {O::NetFailure, O::NetFailure, O::NetFailure}, {R"({"online":false,"service":"ok"})"}},
      {"two 503 then a 404", {O::ServiceFailure, O::ServiceFailure, O::Success},
       {R"({"online":true,"service":"down"})", R"({"online":true,"service":"ok"})"}},
      {"ignored after network failures", {O::NetFailure, O::Ignored, O::Ignored}, {}},
      {"offline then one 502", {O::NetFailure, O::NetFailure, O::ServiceFailure, O::ServiceFailure},
       {R"({"online":false,"service":"ok"})", R"({"online":true,"service":"ok"})", R"({"online":true,"service":"down"})"}},
      {"net failure between service failures keeps the count", {O::ServiceFailure, O::NetFailure, O::ServiceFailure},
       {R"({"online":true,"service":"down"})"}},
  };
  for (const auto& c : cases) {
    // Shell, state and log are new for each row, so failure counts do not carry over.
    FakeShell shell;
    ConnectivityState state;
    log::Capture logs;
    for (auto o : c.outcomes) connectivity_record(shell, state, o);
    std::vector<std::string> got;
    for (auto& e : shell.events_named("net:connectivity")) {
      EXPECT_EQ(e.target, "*");
      // Keeps the raw text, so the order of the keys is checked too.
      got.push_back(e.text);
    }
    EXPECT_EQ(got, c.events) << c.name;
    // Each status change writes one log line, and an outcome without a change writes none.
    EXPECT_EQ(logs.count("bağlantı durumu değişti"), c.events.size()) << c.name;
  }
}

TEST(Connectivity, NetStatusAtStartup) {
  // Declared before the shell so that it is in place when setup_app runs and outlives the shell.
  testing::TempHome home;
  FakeShell shell;
  ASSERT_TRUE(app::setup_app(shell, {}).ok());
  auto r = testing::call_command(shell, "net_status", Json::object(), "tray");
  ASSERT_TRUE(r.ok);
  // With no request recorded yet, both parts start out as good. The call comes from the tray,
  // which may ask as well.
  EXPECT_EQ(r.text, R"({"online":true,"service":"ok"})");
}

}  // namespace
}  // namespace vorlo::conn
