/*
 * Sends calls through `invoke_handler` against a small command table and checks the answer that
 * reaches the resolver. The `dispatch` helper builds the call, waits for the answer when the table
 * took the name, and returns both as an `Outcome`. The tests follow a call in the order the
 * dispatcher works: name lookup, argument reading, window check, then the body and what it throws.
 * Guarded bodies add to one global counter, so a test has to zero it before it counts runs.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "command.hpp"
#include "fake_shell.hpp"
#include "ipc/ipc.hpp"
#include "log/log.hpp"

namespace vorlo::ipc {
namespace {

using testing::CapturingResolver;
using testing::FakeShell;

// A coroutine apart from the row, so the `guarded_staged` lambda can be a plain function that does
// its work first and then returns a task.
shell::Task<Answer> ready_null() { co_return JsonText(); }

// The `co_return` is never reached, but it makes this a coroutine: the exception then belongs to
// the task. Without it the throw would leave the call itself, which is the case the
// `staged_throws` row covers.
shell::Task<Answer> task_that_throws() {
  throw std::runtime_error("boom");
  co_return JsonText();
}

// How many times the guarded rows' bodies ran.
std::atomic<int> guarded_runs{0};

// One row for each kind of body (`handler`, `task`, `staged`) under the different window columns,
// plus three rows that throw at different moments.
CommandTable sample_table() {
  return CommandTable({
      handler("echo_text", takes(text_arg("text")), Windows::any(),
              [](Shell&, std::string text) -> Answer { return JsonText(Json(text)); }),
      handler("limits", takes(u64_arg("idleMinutes"), opt_u64_arg("warnSeconds")), Windows::any(),
              [](Shell&, std::uint64_t idle, std::optional<std::uint64_t> warn) -> Answer {
                // An absent `warn` is shown as 0, so a test can tell from the answer that the body
                // got no value.
                return JsonText(Json{{"idle", idle}, {"warn", warn.value_or(0)}});
              }),
      task("guarded_task", takes(text_arg("text")), Windows::main(), [](Shell&, std::string text) -> shell::Task<Answer> {
        ++guarded_runs;
        co_return JsonText(Json(text));
      }),
      handler("guarded_handler", takes(text_arg("text")), Windows::only({"tray"}), [](Shell&, std::string) -> Answer {
        ++guarded_runs;
        return JsonText();
      }),
      staged("guarded_staged", {}, Windows::only({"main", "receive-compact"}), [](Shell&) -> shell::Task<Answer> {
        // Counted in the plain function, before the task exists, so even starting a staged body
        // from a wrong window would show.
        ++guarded_runs;
        return ready_null();
      }),
      handler("throws", {}, Windows::any(), [](Shell&) -> Answer { throw std::runtime_error("boom"); }),
      staged("staged_throws", {}, Windows::any(), [](Shell&) -> shell::Task<Answer> { throw std::runtime_error("boom"); }),
      staged("staged_task_throws", {}, Windows::any(), [](Shell&) { return task_that_throws(); }),
  });
}

struct Outcome {
  bool handled;
  bool ok;
  Json value;
};

Outcome dispatch(FakeShell& shell, const CommandTable& table, std::string name, Json args, std::string window = "main") {
  // Shared with the call, because the call is moved away while the answer is still read from here
  // afterwards.
  auto r = std::make_shared<CapturingResolver>();
  bool handled = invoke_handler(shell, table, Call{std::move(name), std::move(args), std::move(window), r});
  if (handled) {
    // Waited for only when handled, since a name that is not in the table gets no answer. An
    // EXPECT, because an ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(r->wait());
  }
  return {handled, r->ok(), r->value()};
}

TEST(Dispatcher, MatchesNamesExactly) {
  FakeShell shell;
  auto table = sample_table();
  // Wrong case, a trailing space, a mere prefix and the empty name: none may be trimmed, folded or
  // completed into `echo_text`.
  for (const char* name : {"Echo_text", "echo_text ", "echo", ""}) {
    EXPECT_FALSE(dispatch(shell, table, name, Json::object()).handled) << name;
  }
  auto r = dispatch(shell, table, "echo_text", {{"text", "hi"}});
  EXPECT_TRUE(r.handled);
  EXPECT_EQ(r.value, "hi");
}

TEST(Dispatcher, ArgumentErrorsUseTheShellTexts) {
  FakeShell shell;
  auto table = sample_table();
  struct Case {
    const char* command;
    Json args;
    std::string expected;
  } cases[] = {
      {"echo_text", Json::object(), "invalid args `text` for command `echo_text`: command echo_text missing required key text"},
      {"echo_text", {{"text", 5}}, "invalid args `text` for command `echo_text`: invalid type: integer `5`, expected a string"},
      {"limits", {{"idleMinutes", -1}}, "invalid args `idleMinutes` for command `limits`: invalid value: integer `-1`, expected u64"},
      {"limits", {{"idleMinutes", 2.5}}, "invalid args `idleMinutes` for command `limits`: invalid type: floating point `2.5`, expected u64"},
      {"limits", {{"idleMinutes", 1}, {"warnSeconds", "x"}}, "invalid args `warnSeconds` for command `limits`: invalid type: string \"x\", expected u64"},
  };
  for (const auto& c : cases) {
    auto r = dispatch(shell, table, c.command, c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, c.expected);
  }
  // An explicit null for the optional argument is no error and reads as absent, so `warn` comes
  // back as 0.
  auto optional_null = dispatch(shell, table, "limits", {{"idleMinutes", 3}, {"warnSeconds", nullptr}});
  EXPECT_EQ(optional_null.value, (Json{{"idle", 3}, {"warn", 0}}));
}

// The row's guard: applied by the dispatcher after the row's arguments were read and before its
// body runs, whatever the body's kind.
TEST(Dispatcher, WindowColumnGuardsEveryRowBeforeItsBody) {
  FakeShell shell;
  auto table = sample_table();
  log::Capture logs;
  guarded_runs = 0;

  // Bad arguments from a wrong window: the argument error, no window check, no log line.
  auto bad_args = dispatch(shell, table, "guarded_task", Json::object(), "tray");
  EXPECT_EQ(bad_args.value, "invalid args `text` for command `guarded_task`: command guarded_task missing required key text");
  EXPECT_EQ(logs.records().size(), 0u);

  auto refused = dispatch(shell, table, "guarded_task", {{"text", "x"}}, "tray");
  // Comparing the dumped text also pins the empty `codes` list and the exact set of keys.
  EXPECT_EQ(refused.value.dump(), R"({"codes":[],"kind":"bridge","message":"forbidden window"})");
  auto lines = logs.find("hassas komut main dışı pencereden reddedildi");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, log::Level::Warn);
  EXPECT_EQ(lines[0].target, "vorlo_wallet_desktop_lib::ipc");
  EXPECT_EQ(*lines[0].field("label"), "tray");

  struct Case {
    const char* command;
    Json args;
    const char* window;
    bool served;
  } cases[] = {
      {"guarded_task", {{"text", "x"}}, "receive-compact", false},
      {"guarded_handler", {{"text", "x"}}, "main", false},
      {"guarded_handler", {{"text", "x"}}, "receive-compact", false},
      {"guarded_staged", Json::object(), "tray", false},
      {"guarded_task", {{"text", "x"}}, "main", true},
      {"guarded_handler", {{"text", "x"}}, "tray", true},
      {"guarded_staged", Json::object(), "main", true},
      {"guarded_staged", Json::object(), "receive-compact", true},
  };
  for (const auto& c : cases) {
    // Zeroed for each case, so the count below is 1 for a served call and 0 for a refused one.
    guarded_runs = 0;
    auto r = dispatch(shell, table, c.command, c.args, c.window);
    EXPECT_EQ(r.ok, c.served) << c.command << " from " << c.window << ": " << r.value;
    EXPECT_EQ(guarded_runs.load(), c.served ? 1 : 0) << c.command << " from " << c.window;
    if (!c.served) EXPECT_EQ(r.value["message"], "forbidden window");
  }
  // The list guard logs its own line.
  EXPECT_EQ(logs.find("komut bu pencereden reddedildi").size(), 3u);
}

TEST(Dispatcher, CommandWindowGuard) {
  log::Capture logs;
  EXPECT_TRUE(ensure_command_window("receive-compact", {"main", "receive-compact"}).ok());
  auto refused = ensure_command_window("main", {"tray"});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "forbidden window");
  auto lines = logs.find("komut bu pencereden reddedildi");
  // Two calls but one line: the permitted window logs nothing.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(*lines[0].field("label"), "main");
}

// The throw comes from a handler, from a staged body before it has a task, and from inside the
// task. All three end in the same answer, and the exception's own text "boom" does not appear in
// it.
TEST(Dispatcher, StrayExceptionBecomesBridgeError) {
  FakeShell shell;
  auto table = sample_table();
  for (const char* name : {"throws", "staged_throws", "staged_task_throws"}) {
    auto r = dispatch(shell, table, name, Json::object());
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.value.dump(), R"({"codes":[],"kind":"bridge","message":"internal error"})") << name;
  }
}

}  // namespace
}  // namespace vorlo::ipc
