/*
 * Drives the clipboard_copy and clipboard_read commands through a fake shell, with time in the
 * test's hands. A copy writes the text, remembers it in last_copied and, given a delay above zero,
 * leaves a task asleep on the timer. When that task wakes it clears the clipboard and the
 * remembered text only if the clipboard still holds what it copied. Tests therefore wait for the
 * sleeper, move the time with advance() and can check the outcome at once.
 */
#include <gtest/gtest.h>

#include <condition_variable>

#include <boost/asio/async_result.hpp>

#include "clipboard/clipboard.hpp"
#include "command.hpp"
#include "log/log.hpp"

namespace vorlo::clipboard {
namespace {

using testing::call_command;
using testing::FakeShell;

// A timer the test moves by hand. A sleeper whose deadline has passed is resumed on the test's
// thread inside advance(), so the rest of its task has run when advance() returns.
class ManualTimer : public Timer {
 public:
  shell::Task<void> sleep(std::chrono::seconds delay) override {
    // Suspends the coroutine and keeps its completion handler as a callback; running that callback
    // in advance() resumes the task after this co_await.
    co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>, void()>(
        [this, delay](auto handler) {
          // The handler can only be moved, but std::function needs something copyable, so a shared
          // pointer holds it. It is moved out when called because it may run only once.
          auto h = std::make_shared<decltype(handler)>(std::move(handler));
          {
            std::lock_guard lock(mutex_);
            // Deadlines are absolute: a sleep of 30 s begun when now_ is 10 falls due at 40.
            sleepers_.push_back({now_ + delay, [h] { std::move(*h)(); }});
          }
          cv_.notify_all();
        },
        boost::asio::use_awaitable);
  }

  void advance(std::chrono::seconds by) {
    std::vector<std::function<void()>> due;
    {
      std::lock_guard lock(mutex_);
      now_ += by;
      for (auto it = sleepers_.begin(); it != sleepers_.end();) {
        // A deadline equal to the new time is due, so a delay of 1 s ends with advance(1 s).
        if (it->deadline <= now_) {
          due.push_back(std::move(it->wake));
          it = sleepers_.erase(it);
        } else {
          ++it;
        }
      }
    }
    // The callbacks run after the mutex is released. A resumed task may sleep again, and sleep()
    // takes the same mutex, which would deadlock if it were still held here.
    for (auto& wake : due) wake();
  }

  // Waits until `n` tasks sleep on this timer.
  bool wait_for_sleepers(std::size_t n) {
    // A test calls this before advance(), because a task that reached sleep() only afterwards
    // would count its delay from the later time and stay asleep. The count must match exactly, and
    // after ten real seconds the answer is false instead of a hang.
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return sleepers_.size() == n; });
  }
  std::size_t sleepers() {
    std::lock_guard lock(mutex_);
    return sleepers_.size();
  }

 private:
  struct Sleeper {
    std::chrono::seconds deadline;
    std::function<void()> wake;
  };
  std::mutex mutex_;
  std::condition_variable cv_;
  std::chrono::seconds now_{0};
  std::vector<Sleeper> sleepers_;
};

struct ClipboardFixture : ::testing::Test {
  ClipboardFixture() {
    // The manual timer is in place before the shell gets the state, so no command can start a task
    // on another timer.
    state->timer = timer;
    shell.state().manage(state);
  }
  std::optional<std::string> on_clipboard() {
    std::lock_guard lock(shell.fake_clipboard().mutex);
    return shell.fake_clipboard().text;
  }
  void put_on_clipboard(std::optional<std::string> text) {
    std::lock_guard lock(shell.fake_clipboard().mutex);
    shell.fake_clipboard().text = std::move(text);
  }
  std::optional<std::string> slot() {
    std::lock_guard lock(state->mutex);
    return state->last_copied;
  }
  testing::CallResult copy(Json args, const std::string& window = "main") {
    return call_command(shell, "clipboard_copy", std::move(args), window);
  }

  FakeShell shell;
  std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
  std::shared_ptr<ClipboardState> state = std::make_shared<ClipboardState>();
};

// The limit is 4,096 bytes. The euro text has far fewer characters than that but is two bytes
// over, so it is refused; an empty text is accepted.
TEST_F(ClipboardFixture, SizeLimitCountsBytes) {
  std::string euro = "\xE2\x82\xAC";
  std::string euros;
  for (int i = 0; i < 1366; ++i) euros += euro;  // 1,366 characters, 4,098 bytes
  struct Case {
    std::string text;
    bool accepted;
  } cases[] = {{std::string(4096, 'a'), true}, {std::string(4097, 'a'), false}, {euros, false}, {"", true}};
  for (const auto& c : cases) {
    // A known text goes in first, so the refused cases can show that the clipboard was not
    // touched.
    put_on_clipboard("before");
    auto r = copy({{"text", c.text}});
    ASSERT_EQ(r.ok, c.accepted) << c.text.size();
    if (c.accepted) {
      EXPECT_EQ(on_clipboard(), c.text);
      EXPECT_EQ(slot(), c.text);
    } else {
      EXPECT_EQ(r.value["message"], "clipboard: text too long");
      EXPECT_EQ(r.value["kind"], "bridge");
      EXPECT_EQ(on_clipboard(), "before");
    }
  }
}

// A falls due at 30 s and B replaces it at 10 s. The further 20 s wake A's task, which finds B and
// leaves both the clipboard and the slot alone. B has no delay, so no sleeper remains.
TEST_F(ClipboardFixture, NewerCopyIsLeftAloneByOlderTimer) {
  ASSERT_TRUE(copy({{"text", "A"}, {"clearAfterS", 30}}).ok);
  ASSERT_TRUE(timer->wait_for_sleepers(1));
  timer->advance(std::chrono::seconds(10));
  ASSERT_TRUE(copy({{"text", "B"}}).ok);
  timer->advance(std::chrono::seconds(20));
  EXPECT_EQ(timer->sleepers(), 0u);
  EXPECT_EQ(on_clipboard(), "B");
  EXPECT_EQ(slot(), "B");
}

// Only the text is compared, not who put it there, so the same address copied by hand is cleared
// as well.
TEST_F(ClipboardFixture, SameTextCopiedAgainIsStillCleared) {
  ASSERT_TRUE(copy({{"text", "addr"}, {"clearAfterS", 1}}).ok);
  ASSERT_TRUE(timer->wait_for_sleepers(1));
  put_on_clipboard("addr");  // the user copies the same address by hand
  timer->advance(std::chrono::seconds(1));
  EXPECT_EQ(on_clipboard(), std::nullopt);
  EXPECT_EQ(slot(), std::nullopt);
}

TEST_F(ClipboardFixture, ComparisonIsExactAndUntrimmed) {
  ASSERT_TRUE(copy({{"text", "addr"}, {"clearAfterS", 5}}).ok);
  ASSERT_TRUE(timer->wait_for_sleepers(1));
  put_on_clipboard("addr ");
  timer->advance(std::chrono::seconds(4));
  EXPECT_EQ(timer->sleepers(), 1u);
  timer->advance(std::chrono::seconds(1));
  EXPECT_EQ(on_clipboard(), "addr ");
  EXPECT_EQ(slot(), "addr");  // the task found another text: slot untouched
}

TEST_F(ClipboardFixture, NoDelayMeansNoTimer) {
  for (Json args : {Json{{"text", "x"}}, Json{{"text", "x"}, {"clearAfterS", nullptr}}, Json{{"text", "x"}, {"clearAfterS", 0}}}) {
    ASSERT_TRUE(copy(args).ok);
  }
  EXPECT_EQ(timer->sleepers(), 0u);
  EXPECT_EQ(on_clipboard(), "x");
}

// The slot and the timer come after a successful write; a failed one must leave no remembered text
// and no task that could clear something later.
TEST_F(ClipboardFixture, FailedWriteStartsNothing) {
  shell.fake_clipboard().failure = "no display";
  auto r = copy({{"text", "x"}, {"clearAfterS", 5}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value["message"], "clipboard: no display");
  EXPECT_EQ(slot(), std::nullopt);
  EXPECT_EQ(timer->sleepers(), 0u);
}

TEST_F(ClipboardFixture, FailedClearIsLoggedAndSlotStillEmptied) {
  log::Capture logs;
  ASSERT_TRUE(copy({{"text", "x"}, {"clearAfterS", 2}}).ok);
  ASSERT_TRUE(timer->wait_for_sleepers(1));
  // Set only after the copy has succeeded, so that just the later clearing fails.
  shell.fake_clipboard().clear_failure = "owner gone";
  timer->advance(std::chrono::seconds(2));
  auto lines = logs.find("pano temizlenemedi");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, log::Level::Warn);
  EXPECT_EQ(lines[0].target, "vorlo_wallet_desktop_lib::clipboard");
  EXPECT_EQ(*lines[0].field("error"), "owner gone");
  EXPECT_EQ(slot(), std::nullopt);
}

// The compact window may copy but not read, and the tray may not copy.
TEST_F(ClipboardFixture, GuardsAndArgumentErrors) {
  EXPECT_TRUE(copy({{"text", "x"}}, "receive-compact").ok);
  auto tray = copy({{"text", "y"}}, "tray");
  EXPECT_EQ(tray.value["message"], "forbidden window");
  EXPECT_EQ(on_clipboard(), "x");

  EXPECT_EQ(call_command(shell, "clipboard_read", Json::object(), "receive-compact").value["message"],
            "forbidden window");

  // Arguments are parsed before the window is checked. Such an error is a bare string, while a
  // refusal by the guard is an object with a message.
  for (Json bad : {Json(-1), Json(2.5), Json("5")}) {
    auto r = copy({{"text", "z"}, {"clearAfterS", bad}}, "tray");
    ASSERT_TRUE(r.value.is_string()) << bad;  // the argument error wins over the guard
    EXPECT_TRUE(r.value.get<std::string>().starts_with("invalid args `clearAfterS` for command `clipboard_copy`"));
  }
}

// Trimming comes before the size check: 4,096 letters between a space and a tab are 4,098 bytes on
// the clipboard and still accepted. Blank, oversized and absent text all answer null.
TEST_F(ClipboardFixture, ReadTrimsAndBounds) {
  struct Case {
    std::optional<std::string> on_clipboard;
    Json answer;
  } cases[] = {
      {"  abc\n", "abc"},
      {"   ", nullptr},
      {std::string(5000, 'a'), nullptr},
      {"\u00A0\u3000 x y\u2029\u0085", "x y"},
      {" " + std::string(4096, 'b') + "\t", std::string(4096, 'b')},
      {std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    put_on_clipboard(c.on_clipboard);
    auto r = call_command(shell, "clipboard_read");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value, c.answer) << c.on_clipboard.value_or("<none>");
  }
  // A clipboard that cannot be read also answers null, unlike a failed copy, which returns an
  // error.
  shell.fake_clipboard().failure = "gone";
  EXPECT_TRUE(call_command(shell, "clipboard_read").value.is_null());
}

}  // namespace
}  // namespace vorlo::clipboard
