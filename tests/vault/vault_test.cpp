/*
 * Exercises the vault's storage rules against an in-memory keychain, where a single item can be
 * made to fail, and then against the Secret Service backend. The in-memory tests pair a vault with
 * the keychain it shares, so they can act through one and check or damage the state through the
 * other. The backend is tried first with no bus to reach, then with a real keyring daemon, for
 * which the test starts its own binary again inside a private session and judges the inner run by
 * its exit code.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "temp_home.hpp"
#include "vault/vault.hpp"

namespace vorlo::vault {
namespace {

using Items = std::map<std::string, std::string>;

// A registration loads only when uid and token are both present and non-empty. The e-mail is
// optional: with U1 and T1 alone, the result holds an empty string for it.
TEST(KeychainVault, LoadRules) {
  struct Case {
    const char* name;
    Items items;
    std::optional<DeviceRegistration> expected;
  } cases[] = {
      {"no items", {}, std::nullopt},
      {"all three", {{"device_uid", "U1"}, {"device_token", "T1"}, {"device_email", "a@b.c"}}, DeviceRegistration{"U1", "T1", "a@b.c"}},
      {"no e-mail item", {{"device_uid", "U1"}, {"device_token", "T1"}}, DeviceRegistration{"U1", "T1", ""}},
      {"empty uid", {{"device_uid", ""}, {"device_token", "T1"}, {"device_email", "a@b.c"}}, std::nullopt},
      {"empty token", {{"device_uid", "U1"}, {"device_token", ""}}, std::nullopt},
      {"uid only", {{"device_uid", "U1"}}, std::nullopt},
      {"token only", {{"device_token", "T1"}, {"device_email", "a@b.c"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    // A fresh keychain per row keeps items from leaking into the next case. Items go in directly,
    // since some rows hold partial sets that a save would not leave.
    auto keychain = std::make_shared<MemoryKeychain>();
    for (const auto& [k, v] : c.items) keychain->put(k, v);
    EXPECT_EQ(KeychainVault(keychain).load(), c.expected) << c.name;
  }
}

TEST(KeychainVault, UnreadableItemsLoadAsNone) {
  auto keychain = std::make_shared<MemoryKeychain>();
  KeychainVault vault(keychain);
  ASSERT_TRUE(vault.save({"U1", "T1", "a@b.c"}).ok());
  // The failure hides the token without deleting it, so once it is lifted the later load finds T1
  // again.
  keychain->fail("device_token", "locked");
  EXPECT_EQ(vault.load(), std::nullopt);
  keychain->fail("device_token", std::nullopt);
  keychain->fail("device_email", "locked");
  EXPECT_EQ(vault.load(), (DeviceRegistration{"U1", "T1", ""}));
}

TEST(KeychainVault, SaveWritesAllThreeInOrderAndStopsAtTheFirstFailure) {
  auto keychain = std::make_shared<MemoryKeychain>();
  KeychainVault vault(keychain);
  // A missing e-mail is stored as an empty item, so it loads back as an empty string, not as
  // nullopt. Saving also starts the PIN failure count at zero for the saved uid.
  ASSERT_TRUE(vault.save({"U1", "T1", std::nullopt}).ok());
  EXPECT_EQ(keychain->items(), (Items{{"device_uid", "U1"}, {"device_token", "T1"}, {"device_email", ""},
                                      {"device_pin_failures", "U1:0"}}));
  EXPECT_EQ(vault.load(), (DeviceRegistration{"U1", "T1", ""}));

  ASSERT_TRUE(vault.save({"U2", "T2", "x@y.z"}).ok());
  EXPECT_EQ(keychain->items(), (Items{{"device_uid", "U2"}, {"device_token", "T2"}, {"device_email", "x@y.z"},
                                      {"device_pin_failures", "U2:0"}}));

  // Failing the second write reveals the order: the uid has already become U3, while the e-mail
  // and the count, which come after the token, keep their old values.
  keychain->fail("device_token", "The operation was cancelled");
  auto r = vault.save({"U3", "T3", "new@y.z"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The operation was cancelled");
  keychain->fail("device_token", std::nullopt);
  EXPECT_EQ(keychain->items(), (Items{{"device_uid", "U3"}, {"device_token", "T2"}, {"device_email", "x@y.z"},
                                      {"device_pin_failures", "U2:0"}}));
  // The count left behind was kept for another device: it is no count of U3's.
  EXPECT_EQ(vault.pin_failures("U3"), std::nullopt);
}

// The count of wrong PINs reads only for the device it was kept for; anything else is unknown.
TEST(KeychainVault, PinFailuresReadOnlyForTheirOwnDevice) {
  auto keychain = std::make_shared<MemoryKeychain>();
  KeychainVault vault(keychain);
  ASSERT_TRUE(vault.save({"U1", "T1", "a@b.c"}).ok());
  EXPECT_EQ(vault.pin_failures("U1"), 0u);
  vault.set_pin_failures("U1", 3);
  EXPECT_EQ(vault.pin_failures("U1"), 3u);
  // The whole uid must match, not a prefix: "U" must not read the count stored as "U1:3".
  EXPECT_EQ(vault.pin_failures("U"), std::nullopt);
  EXPECT_EQ(vault.pin_failures(""), std::nullopt);

  // A count that does not parse completely is unknown, never zero. "U13" has no separator, so it
  // must not pass for U1 with 3 failures, and "U1:3x" must not be cut down to 3.
  for (const char* stored : {"U1:", "U1:x", "U1:3x", "U1:-1", "U13", "U2:1"}) {
    keychain->put("device_pin_failures", stored);
    EXPECT_EQ(vault.pin_failures("U1"), std::nullopt) << stored;
  }

  vault.set_pin_failures("U1", 2);
  vault.set_pin_failures("U1", std::nullopt);
  EXPECT_EQ(vault.pin_failures("U1"), std::nullopt);

  vault.set_pin_failures("U1", 4);
  vault.clear();
  EXPECT_FALSE(keychain->items().count("device_pin_failures"));
}

TEST(KeychainVault, ClearIgnoresFailures) {
  auto keychain = std::make_shared<MemoryKeychain>();
  KeychainVault vault(keychain);
  keychain->put("device_token", "T1");
  vault.clear();
  EXPECT_TRUE(keychain->items().empty());
  EXPECT_EQ(vault.load(), std::nullopt);

  ASSERT_TRUE(vault.save({"U1", "T1", "a@b.c"}).ok());
  // The uid cannot be removed now, yet clear must still go on to the other items. The failure is
  // lifted before loading, so the nullopt below comes from the missing token and not from an
  // unreadable uid.
  keychain->fail("device_uid", "locked");
  vault.clear();
  keychain->fail("device_uid", std::nullopt);
  EXPECT_EQ(keychain->items(), (Items{{"device_uid", "U1"}}));
  EXPECT_EQ(vault.load(), std::nullopt);
  EXPECT_EQ(vault.backend_name(), "keychain");
}

TEST(SecretServiceKeychain, NoServiceLoadsNoneAndSaveFails) {
  testing::TempHome home;
  home.set("DISPLAY", std::nullopt);
  // The address names a socket path in the temporary home where nothing listens, so the test
  // cannot reach the keyring of the desktop it runs on.
  home.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home.root() / "no-bus").string());
  KeychainVault vault(secret_service_keychain());
  EXPECT_EQ(vault.load(), std::nullopt);
  auto r = vault.save({"U1", "T1", "a@b.c"});
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
  vault.clear();
}

// Runs this test again inside a private D-Bus session with a keyring daemon unlocked by a test
// password, all under a temporary home; the inner run talks to that daemon.
constexpr const char* kInner = "VORLO_TEST_KEYRING_SESSION";
// Exit code meaning that the private session could not be set up, which the outer run turns into a
// skip. The shell script below spells the same number out, so the two must change together.
constexpr int kNoDaemon = 77;

// Returns the inner run's exit code, or -1 if forking or waiting fails or the child is ended by a
// signal.
int run_in_private_session() {
  // Resolved here because inside the shell /proc/self/exe would name another program.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
  // The binary and the filter arrive as $0 and $1, so their text is never parsed as shell code.
  // The loop waits for the daemon to own its bus name, pausing 0.05 s up to 100 times, about 5 s,
  // and gives up early if the daemon dies. The test's code is saved in rc before the daemon is
  // killed, so the cleanup cannot replace it.
  const std::string script =
      "printf %s vorlo-test-password | gnome-keyring-daemon --foreground --unlock --components=secrets "
      ">/dev/null 2>&1 & k=$!; "
      "i=0; until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
      "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; do "
      "i=$((i+1)); if [ $i -gt 100 ] || ! kill -0 $k 2>/dev/null; then kill $k 2>/dev/null; exit 77; fi; sleep 0.05; done; "
      "\"$0\" --gtest_filter=\"$1\"; rc=$?; kill $k; wait $k 2>/dev/null; exit $rc";
  // The variables are changed only in the child, leaving the outer run's environment alone. execlp
  // returns only on failure, and _exit then skips the exit handlers and buffered output copied
  // from the parent.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv(kInner, "1", 1);
    ::unsetenv("DISPLAY");
    ::execlp("dbus-run-session", "dbus-run-session", "--", "sh", "-c", script.c_str(), self.c_str(), filter.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(kNoDaemon);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(SecretServiceKeychain, RealKeyringDaemon) {
  // Without the marker this is the outer run, which only launches and judges the inner one; the
  // marker also stops the inner run from launching another. The temporary home must live until the
  // child has been waited for.
  if (!std::getenv(kInner)) {
    testing::TempHome home;
    const int rc = run_in_private_session();
    if (rc == kNoDaemon) GTEST_SKIP() << "no private keyring: dbus-run-session or gnome-keyring-daemon could not start";
    EXPECT_EQ(rc, 0) << "the run inside the private keyring session failed (its output is above)";
    return;
  }
  KeychainVault vault(secret_service_keychain());
  EXPECT_EQ(vault.load(), std::nullopt);

  ASSERT_TRUE(vault.save({"U1", "T1", std::nullopt}).ok());
  EXPECT_EQ(vault.load(), (DeviceRegistration{"U1", "T1", ""}));
  // Saving again replaces the stored values, and a token with a multi-byte character must come
  // back unchanged.
  ASSERT_TRUE(vault.save({"U2", "tok€n", "a@b.c"}).ok());
  EXPECT_EQ(vault.load(), (DeviceRegistration{"U2", "tok€n", "a@b.c"}));

  // The items are the generic (service, account) items, one per field.
  auto raw = secret_service_keychain();
  EXPECT_EQ(raw->get("device_token").value(), std::optional<std::string>("tok€n"));
  // The service name is part of the lookup. A missing item is a successful get holding nullopt,
  // whereas removing a missing item, as below, is an error that clear has to swallow.
  EXPECT_EQ(secret_service_keychain("other.service")->get("device_uid").value(), std::nullopt);
  ASSERT_TRUE(raw->remove("device_email").ok());
  EXPECT_EQ(vault.load(), (DeviceRegistration{"U2", "tok€n", ""}));
  EXPECT_FALSE(raw->remove("device_email").ok());

  vault.clear();
  EXPECT_EQ(vault.load(), std::nullopt);
  EXPECT_EQ(raw->get("device_uid").value(), std::nullopt);
  vault.clear();  // nothing left: still quiet
}

// The devices left for their accounts to remove outlive the registration that replaced them; a
// field that would break the stored lines is not kept.
TEST(KeychainVault, StaleDevicesOutliveTheRegistration) {
  auto keychain = std::make_shared<MemoryKeychain>();
  KeychainVault vault(keychain);
  EXPECT_TRUE(vault.stale_devices().empty());
  const std::vector<StaleDevice> kept{{"U1", "a@b.c"}, {"U2", ""}};
  // Bad entries are dropped one by one while the call still succeeds: the empty uid, the newline
  // and the tab go, and U1 and U2 stay in order. An empty e-mail is allowed.
  ASSERT_TRUE(vault.set_stale_devices({{"U1", "a@b.c"}, {"", "x@y.z"}, {"U\n3", "x@y.z"}, {"U4", "x\ty"}, {"U2", ""}}).ok());
  EXPECT_EQ(vault.stale_devices(), kept);
  ASSERT_TRUE(vault.save({"U5", "T5", "a@b.c"}).ok());
  vault.clear();
  EXPECT_EQ(vault.stale_devices(), kept);
  // An empty list deletes the item instead of storing an empty value.
  ASSERT_TRUE(vault.set_stale_devices({}).ok());
  EXPECT_FALSE(keychain->items().count("stale_devices"));
}

}  // namespace
}  // namespace vorlo::vault
