/*
 * Runs the preference, vault and start-up paths on a FakeShell over a temporary home, and compares
 * both the answers and the bytes left on disk. Preference writes change a map in memory first and
 * reach prefs.json later on the blocking pool, and the answer follows the write. To see the
 * moments in between, PoolHold parks the pool's threads, while dispatch sends a call without
 * waiting and its resolver records the file as it was when the answer came. The vault tests
 * replace the session that setup_app made with one over a keychain in memory.
 */
#include <gtest/gtest.h>

#include <boost/asio/post.hpp>

#include <condition_variable>
#include <fstream>
#include <sstream>
#include <thread>

#include "command.hpp"
#include "log/log.hpp"
#include "prefs/prefs.hpp"
#include "temp_home.hpp"

namespace vorlo::app {
namespace {

using testing::call_command;
using testing::FakeShell;

// Reads the raw bytes without newline translation, so that exact comparisons hold. A file that
// can't be opened gives an empty string and no error.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Follows one store through reads, writes and removals, called from different windows: all of them
// see the same map.
TEST(PrefsCommands, GetSetRemoveAndTheFile) {
  testing::TempHome home;
  FakeShell shell;
  ASSERT_TRUE(setup_app(shell, {}).ok());
  const auto file = home.data_dir() / "prefs.json";

  auto r = call_command(shell, "kv_get", {{"key", "language"}}, "tray");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.text, "null");

  r = call_command(shell, "kv_set", {{"key", "language"}, {"value", ""}}, "receive-compact");
  ASSERT_TRUE(r.ok) << r.value;
  EXPECT_EQ(r.text, "null");
  EXPECT_EQ(call_command(shell, "kv_get", {{"key", "language"}}).text, "\"\"");
  ASSERT_TRUE(call_command(shell, "kv_set", {{"key", "b"}, {"value", "{\"x\":\"\\n\"}"}}).ok);
  // The file is sorted by key, so "b" comes before "language" although it was set later. The value
  // is stored as a string even though it looks like JSON, hence the second layer of backslashes.
  EXPECT_EQ(read_file(file), "{\n  \"b\": \"{\\\"x\\\":\\\"\\\\n\\\"}\",\n  \"language\": \"\"\n}");

  // Removing an absent key still rewrites the file.
  std::filesystem::remove(file);
  r = call_command(shell, "kv_remove", {{"key", "never"}});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.text, "null");
  EXPECT_TRUE(std::filesystem::exists(file));

  ASSERT_TRUE(call_command(shell, "kv_remove", {{"key", "language"}}).ok);
  ASSERT_TRUE(call_command(shell, "kv_remove", {{"key", "b"}}).ok);
  // Removing the last key leaves an empty object behind; the file itself stays.
  EXPECT_EQ(read_file(file), "{}");
  EXPECT_FALSE(std::filesystem::exists(home.data_dir() / "prefs.json.tmp"));
}

// Errors in the arguments are answered as a plain string, unlike the objects with a "message"
// member that other failures give.
TEST(PrefsCommands, ArgumentErrorsUseTheShellsText) {
  testing::TempHome home;
  FakeShell shell;
  ASSERT_TRUE(setup_app(shell, {}).ok());
  auto r = call_command(shell, "kv_set", {{"key", "a"}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.value, "invalid args `value` for command `kv_set`: command kv_set missing required key value");
  // A number is refused and not turned into a string.
  r = call_command(shell, "kv_get", {{"key", 1}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.value, "invalid args `key` for command `kv_get`: invalid type: integer `1`, expected a string");
}

TEST(PrefsCommands, SurviveARestart) {
  testing::TempHome home;
  {
    // The inner scope destroys the first shell, so the second one can only know the value from the
    // file.
    FakeShell shell;
    ASSERT_TRUE(setup_app(shell, {}).ok());
    ASSERT_TRUE(call_command(shell, "kv_set", {{"key", "language"}, {"value", "tr-TR"}}).ok);
  }
  // Temporary files of a write that was cut short go at start.
  std::ofstream(home.data_dir() / "prefs.json.tmp") << "{";
  // Both forms of temporary name have to go, the plain ".tmp" and the one with a further suffix.
  std::ofstream(home.data_dir() / "prefs.json.tmp.Xy12Zw") << "";
  FakeShell shell;
  ASSERT_TRUE(setup_app(shell, {}).ok());
  EXPECT_EQ(call_command(shell, "kv_get", {{"key", "language"}}).value, "tr-TR");
  EXPECT_FALSE(std::filesystem::exists(home.data_dir() / "prefs.json.tmp"));
  EXPECT_FALSE(std::filesystem::exists(home.data_dir() / "prefs.json.tmp.Xy12Zw"));
}

// An unreadable file (cut short, or not text at all) is moved aside and logged at start-up, the
// page starts from its defaults, and the first write leaves the kept bytes as they were.
TEST(PrefsCommands, UnreadableFileIsKeptAsideAndTheStoreStartsEmpty) {
  const std::string truncated = "{\n  \"language\": \"tr-TR\",\n  \"vorlo.pendingSends\": \"[{\\\"key";
  // The length is given because the bytes contain NULs; without it the string would end after the
  // first three.
  const std::string binary("\x1f\x8b\x08\0\xff\xfe\0\x01", 8);
  // The third content is valid JSON, but its value is a number. One such member makes the whole
  // file count as unreadable.
  for (const std::string& content : {truncated, binary, std::string("{\"language\": 1}")}) {
    SCOPED_TRACE(content);
    testing::TempHome home;
    std::filesystem::create_directories(home.data_dir());
    std::ofstream(home.data_dir() / "prefs.json", std::ios::binary) << content;
    // The capture has to exist before setup_app, which is where the line is logged.
    log::Capture capture;
    FakeShell shell;
    ASSERT_TRUE(setup_app(shell, {}).ok());
    const auto kept = home.data_dir() / "prefs.json.unreadable.1";
    auto lines = capture.find("tercih dosyası okunamadı; kenara alındı");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(*lines[0].field("kept"), "prefs.json.unreadable.1");
    EXPECT_EQ(read_file(kept), content);

    EXPECT_EQ(call_command(shell, "kv_get", {{"key", "language"}}).text, "null");
    ASSERT_TRUE(call_command(shell, "kv_set", {{"key", "language"}, {"value", "en-EN"}}).ok);
    // Only the new key is in the file: nothing from the unreadable one was carried over.
    EXPECT_EQ(read_file(home.data_dir() / "prefs.json"), "{\n  \"language\": \"en-EN\"\n}");
    EXPECT_EQ(read_file(kept), content);
  }
}

TEST(PrefsCommands, FailedPersistAnswersTheSystemTextAndKeepsTheChange) {
  testing::TempHome home;
  FakeShell shell;
  ASSERT_TRUE(setup_app(shell, {}).ok());
  ASSERT_TRUE(call_command(shell, "kv_set", {{"key", "a"}, {"value", "1"}}).ok);
  // The new file cannot take the old one's place (permissions do not stop root; a folder that
  // holds a file does).
  const auto file = home.data_dir() / "prefs.json";
  std::filesystem::remove(file);
  // With something inside it, the folder can't be replaced by renaming a file over it, so the
  // write fails at its last step.
  std::filesystem::create_directories(file / "inner");

  auto r = call_command(shell, "kv_set", {{"key", "a"}, {"value", "2"}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.text, R"({"codes":[],"kind":"bridge","message":"Is a directory"})");
  // The map is changed before the write and isn't rolled back when that fails: the caller got an
  // error, yet reads give "2".
  EXPECT_EQ(call_command(shell, "kv_get", {{"key", "a"}}).value, "2");
  // The failed write's temporary file is gone with it.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(home.data_dir())) {
    // The prefix catches temporary names with and without a suffix, but not prefs.json itself.
    if (e.path().filename().string().starts_with("prefs.json.tmp")) names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{});

  // A removal behaves the same way: the write fails, and the key is gone from memory all the same.
  r = call_command(shell, "kv_remove", {{"key", "a"}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(call_command(shell, "kv_get", {{"key", "a"}}).text, "null");

  // The next successful write carries every change made meanwhile.
  std::filesystem::remove_all(file);
  ASSERT_TRUE(call_command(shell, "kv_set", {{"key", "b"}, {"value", "3"}}).ok);
  // A write puts down the whole map and not just the changed key. That is why "a" is absent here
  // although its own removal never reached the disk.
  EXPECT_EQ(read_file(file), "{\n  \"b\": \"3\"\n}");
}

// Holds both threads of the fake shell's blocking pool until released, so whatever is queued
// behind waits.
class PoolHold {
 public:
  // Returns only once both jobs are running, so work posted afterwards can't find a free thread.
  // It would wait forever on a pool that can't run two jobs at once.
  explicit PoolHold(FakeShell& shell) {
    for (int i = 0; i < 2; ++i) {
      boost::asio::post(shell.runtime().blocking_pool(), [this] {
        std::unique_lock lock(mutex_);
        ++holding_;
        cv_.notify_all();
        // Waiting gives up the mutex, which lets the second job and the constructor take it. The
        // jobs and the constructor share one condition variable, so notify_all is needed to be
        // sure of waking the right one.
        cv_.wait(lock, [&] { return released_; });
      });
    }
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return holding_ == 2; });
  }
  ~PoolHold() { release(); }
  // Also run by the destructor, so a test that leaves early on a failed ASSERT still frees the
  // threads. A second call just sets the flag again.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int holding_ = 0;
  bool released_ = false;
};

// Notes what prefs.json holds at the moment the answer is sent.
class FileReadingResolver : public testing::CapturingResolver {
 public:
  explicit FileReadingResolver(std::filesystem::path file) : file_(std::move(file)) {}
  // Reads the file before passing the answer on, so seen_ is filled by the time wait() returns. It
  // runs on whichever thread sends the answer.
  void resolve(shell::JsonText value) override {
    seen_ = prefs::parse(read_file(file_));
    CapturingResolver::resolve(std::move(value));
  }
  // Read after wait().
  const prefs::Map& seen() const { return seen_; }

 private:
  std::filesystem::path file_;
  prefs::Map seen_;
};

// Sends a call from "main" and returns without waiting for its answer. The resolver is shared with
// the call, so the test can wait on it or inspect it later.
std::shared_ptr<FileReadingResolver> dispatch(FakeShell& shell, const std::filesystem::path& file, std::string command,
                                              Json args) {
  auto r = std::make_shared<FileReadingResolver>(file);
  EXPECT_TRUE(ipc::invoke_handler(shell, command_table(), shell::Call{std::move(command), std::move(args), "main", r}));
  return r;
}

TEST(PrefsCommands, WritesLeaveTheWindowThreadAndAnswerOnceTheFileHoldsThem) {
  testing::TempHome home;
  FakeShell shell;
  ASSERT_TRUE(setup_app(shell, {}).ok());
  const auto file = home.data_dir() / "prefs.json";
  // Taken before the call is sent, so the write can't start until release().
  PoolHold hold(shell);

  auto set = dispatch(shell, file, "kv_set", {{"key", "language"}, {"value", "de-DE"}});
  // Dispatching returned without touching the disk, and the map has the value already.
  EXPECT_FALSE(std::filesystem::exists(file));
  // This read is answered while both pool threads are parked, so it needs neither the pool nor the
  // file.
  EXPECT_EQ(call_command(shell, "kv_get", {{"key", "language"}}).value, "de-DE");
  EXPECT_FALSE(set->wait(std::chrono::milliseconds(50)));

  hold.release();
  ASSERT_TRUE(set->wait());
  EXPECT_TRUE(set->ok());
  EXPECT_EQ(set->text(), "null");
  // What counts is the file at the moment of the answer: the caller may rely on the value being on
  // disk once it has been told so.
  EXPECT_EQ(set->seen(), (prefs::Map{{"language", "de-DE"}}));
}

// Sends 600 writes without waiting for their answers, then checks the file as seen by each answer
// and once more at the end.
TEST(PrefsCommands, QuickWritesLandInTheOrderSent) {
  testing::TempHome home;
  FakeShell shell;
  ASSERT_TRUE(setup_app(shell, {}).ok());
  const auto file = home.data_dir() / "prefs.json";

  constexpr int kCalls = 300;
  std::vector<std::shared_ptr<FileReadingResolver>> answers;
  for (int i = 0; i < kCalls; ++i) {
    const std::string n = std::to_string(i);
    // Rounds go in threes: round 0 sets k0, round 1 sets k1 and round 2 removes k1 again. If a
    // removal overtook the set before it, k1 would still be there at the end.
    if (i % 3 == 2) {
      answers.push_back(dispatch(shell, file, "kv_remove", {{"key", "k" + std::to_string(i - 1)}}));
    } else {
      answers.push_back(dispatch(shell, file, "kv_set", {{"key", "k" + n}, {"value", n}}));
    }
    // Each round adds two answers, so for round n the k call is at index 2n and this one at 2n+1.
    // "last" thereby tells how far the file has come.
    answers.push_back(dispatch(shell, file, "kv_set", {{"key", "last"}, {"value", n}}));
    ASSERT_EQ(call_command(shell, "kv_get", {{"key", "last"}}).value, n);
  }
  prefs::Map expected{{"last", std::to_string(kCalls - 1)}};
  // What remains is the first key of each three: k0, k3 and so on up to k297, 100 keys besides
  // "last".
  for (int i = 0; i < kCalls; i += 3) expected["k" + std::to_string(i)] = std::to_string(i);

  for (std::size_t i = 0; i < answers.size(); ++i) {
    ASSERT_TRUE(answers[i]->wait()) << i;
    ASSERT_TRUE(answers[i]->ok()) << answers[i]->text();
    // When a call is answered the file holds its change or a later one, never an earlier state.
    const int at_least = static_cast<int>(i / 2) - (i % 2 ? 0 : 1);
    // Index 7 is the "last" call of round 3, so the file must hold at least 3. Index 6 is the k
    // call of that round, sent before it, so 2 is enough. Index 0 gives -1: no "last" had been
    // sent yet, and there is nothing to compare.
    if (at_least < 0) continue;
    const auto& seen = answers[i]->seen();
    ASSERT_TRUE(seen.count("last")) << i;
    // A larger number is fine, since one write may already carry changes that were sent later.
    EXPECT_GE(std::stoi(seen.at("last")), at_least) << i;
  }
  EXPECT_EQ(prefs::parse(read_file(file)), expected);
}

// A change that was accepted but not yet written must survive the end of the program, even though
// its caller never gets an answer.
TEST(PrefsCommands, WritesStillQueuedAtExitReachTheFile) {
  testing::TempHome home;
  const auto file = home.data_dir() / "prefs.json";
  {
    FakeShell shell;
    ASSERT_TRUE(setup_app(shell, {}).ok());
    // This call is waited for, so the file holds "1" before the pool is parked, and the "2" at the
    // end can only come from the queued write.
    ASSERT_TRUE(call_command(shell, "kv_set", {{"key", "a"}, {"value", "1"}}).ok);
    PoolHold hold(shell);
    auto set = dispatch(shell, file, "kv_set", {{"key", "a"}, {"value", "2"}});
    auto removed = dispatch(shell, file, "kv_remove", {{"key", "b"}});
    // The pool ends with the queued write still in it, as at the end of the event loop.
    shell.runtime().blocking_pool().stop();
    // Released only after the pool was stopped, so the freed threads end without taking up the
    // queued write. That leaves it to the shutdown.
    hold.release();
    shell.shut_down();
    EXPECT_FALSE(set->settled());
  }
  // Read after the shell is destroyed, when nothing is left that could still write.
  EXPECT_EQ(read_file(file), "{\n  \"a\": \"2\"\n}");
}

TEST(VaultRegistration, AnswersUidAndEmailButNeverTheToken) {
  testing::TempHome home;
  FakeShell shell;
  ASSERT_TRUE(setup_app(shell, {}).ok());
  auto keychain = std::make_shared<vault::MemoryKeychain>();
  auto vault = std::make_shared<vault::KeychainVault>(keychain);
  // Puts a session over the in-memory keychain in place of the one from setup_app, so the test can
  // set and inspect the entries itself.
  shell.state().get<AppState>()->session =
      std::make_shared<session::Session>(shell, nullptr, vault, std::make_shared<ws::WsHandle>());

  auto r = call_command(shell, "vault_registration", Json::object(), "tray");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.text, "null");

  ASSERT_TRUE(vault->save({"U1", "secret-token", std::nullopt}).ok());
  r = call_command(shell, "vault_registration");
  ASSERT_TRUE(r.ok);
  // The full text is compared, so a token or any other extra member in the answer would fail here.
  EXPECT_EQ(r.text, R"({"deviceUid":"U1","email":"","pinFailures":0})");
  // An unset counter is answered as null, which is kept apart from a count of 0.
  vault->set_pin_failures("U1", std::nullopt);
  EXPECT_EQ(call_command(shell, "vault_registration").text, R"({"deviceUid":"U1","email":"","pinFailures":null})");

  keychain->put("device_uid", "");
  EXPECT_EQ(call_command(shell, "vault_registration").text, "null");
}

// A keychain that notes the thread of every call.
class ThreadNotingKeychain : public vault::MemoryKeychain {
 public:
  // Each override notes the thread first and then does the real work, so a call is recorded
  // whether or not it succeeds.
  Expected<std::optional<std::string>, std::string> get(std::string_view account) override {
    note();
    return MemoryKeychain::get(account);
  }
  Expected<void, std::string> set(std::string_view account, std::string_view text) override {
    note();
    return MemoryKeychain::set(account, text);
  }
  Expected<void, std::string> remove(std::string_view account) override {
    note();
    return MemoryKeychain::remove(account);
  }
  // Returns a copy made under the lock, because other threads may be adding to the list.
  std::vector<std::thread::id> threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  void note() {
    std::lock_guard lock(mutex_);
    threads_.push_back(std::this_thread::get_id());
  }
  std::mutex mutex_;
  std::vector<std::thread::id> threads_;
};

// The thread that dispatches the calls stands for the window's thread: no keychain call may run
// on it, and the answers stay as they were.
TEST(VaultCommands, KeychainNeverRunsOnTheDispatchingThread) {
  testing::TempHome home;
  FakeShell shell;
  ASSERT_TRUE(setup_app(shell, {}).ok());
  auto keychain = std::make_shared<ThreadNotingKeychain>();
  auto vault = std::make_shared<vault::KeychainVault>(keychain);
  shell.state().get<AppState>()->session =
      std::make_shared<session::Session>(shell, nullptr, vault, std::make_shared<ws::WsHandle>());
  ASSERT_TRUE(vault->save({"U1", "T1", std::string("a@b.example")}).ok());
  // The save above ran on the test's own thread and was noted as well. The count marks where the
  // commands' calls begin, so those entries are left out of the check.
  const auto saved_by_test = keychain->threads().size();

  EXPECT_EQ(call_command(shell, "vault_registration").text,
            R"({"deviceUid":"U1","email":"a@b.example","pinFailures":0})");
  // deviceRegistered follows the vault: true here, and false in the same call after the device is
  // cleared.
  EXPECT_EQ(call_command(shell, "session_state").text, R"({"status":"none","deviceRegistered":true,"bioUnlock":false})");
  auto cleared = call_command(shell, "vault_clear_device");
  EXPECT_TRUE(cleared.ok) << cleared.value;
  EXPECT_EQ(cleared.text, "null");
  EXPECT_EQ(call_command(shell, "vault_clear_device", Json::object(), "tray").value["message"], "forbidden window");
  EXPECT_EQ(call_command(shell, "session_state").text, R"({"status":"none","deviceRegistered":false,"bioUnlock":false})");
  EXPECT_TRUE(keychain->items().empty());

  auto threads = keychain->threads();
  // Without this the loop below would also pass if the commands had made no keychain call at all.
  ASSERT_GT(threads.size(), saved_by_test);
  for (std::size_t i = saved_by_test; i < threads.size(); ++i) EXPECT_NE(threads[i], std::this_thread::get_id());
}

TEST(Startup, WritesTheStartLineToTodaysLogFile) {
  testing::TempHome home;
  home.set("VORLO_API_BASE", "http://127.0.0.1:9/api/v2");
  FakeShell shell;
  ASSERT_TRUE(setup_app(shell, {}).ok());
  auto guard = shell.state().get<log::LogGuard>();
  ASSERT_TRUE(guard && *guard);
  // Flushed before reading, so that the line is in the file and not still waiting to be written.
  guard->flush();
  const auto text = read_file(home.log_dir() / log::log_file_name(log::SystemClock::now()));
  // The match starts at the level and runs to the line's end, so the time in front is left out
  // while any extra field at the end would fail.
  EXPECT_NE(text.find(" INFO vorlo_wallet_desktop_lib: başlıyor api_base=http://127.0.0.1:9/api/v2 build=qa "
                      "ua=VorloWallet-Desktop (Linux)\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(shell.state().get<AppState>()->session->vault->backend_name(), "keychain");
}

}  // namespace
}  // namespace vorlo::app
