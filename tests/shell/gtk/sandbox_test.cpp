// The web processes' sandbox: the choice, and the try of bubblewrap that decides it, with
// stand-in programs.

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/detail/acceleration.hpp"
#include "shell/gtk/detail/sandbox.hpp"
#include "temp_home.hpp"

namespace vorlo::shell::gtk::detail {
namespace {

// Covers how the web processes are confined and where their cache goes, in three table-driven
// tests. The first calls choose_sandbox directly with hand-built probes, and the second runs the
// whole probe with shell scripts in place of bubblewrap. The third has the cache folder picked,
// made private and cleared of links. The last two work inside a TempHome and pass settings through
// environment variables, so each case sets its variable before the code under test is called.
// Their cases share files and folders, and the closing part of the cache test relies on what its
// loop left behind.
TEST(SandboxPolicy, ChoiceFromSwitchAndProbe) {
  // In order: bubblewrap is present, the D-Bus proxy is present, and the error text of the trial
  // run, where nullopt means it found nothing to object to.
  const SandboxProbe ready{true, true, std::nullopt};
  const SandboxProbe refused{true, true, "bwrap: Creating new namespace failed: Operation not permitted"};
  struct Case {
    const char* switched_off;
    SandboxProbe probe;
    bool enabled;
    std::string reason;
  };
  const Case cases[] = {
      {nullptr, ready, true, ""},
      // WebKit's own switch: any value but "0" keeps every process unsandboxed.
      {"1", ready, false, "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set"},
      {"", ready, false, "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set"},
      {"0", ready, true, ""},
      {nullptr, {false, true, std::nullopt}, false, "/usr/bin/bwrap is missing"},
      {nullptr, {true, false, std::nullopt}, false, "/usr/bin/xdg-dbus-proxy is missing"},
      {nullptr, refused, false,
       "bubblewrap cannot create the namespaces: bwrap: Creating new namespace failed: Operation not permitted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switched_off ? c.switched_off : "(unset)");
    // The reason is compared in full. In this table it is empty exactly where the sandbox is on.
    const SandboxChoice choice = choose_sandbox(c.switched_off, c.probe);
    EXPECT_EQ(choice.enabled, c.enabled);
    EXPECT_EQ(choice.reason, c.reason);
  }
}

// Stand-ins for bubblewrap: each records its arguments, then does what a real one does on some
// system.
TEST(SandboxPolicy, TryOfBubblewrapDecides) {
  testing::TempHome home;
  const auto dir = home.root();
  // All the scripts write to this one file, so its absence after a probe shows that none of them
  // ran.
  const auto args = dir / "args";
  auto program = [&](const std::string& name, const std::string& body) {
    const auto path = dir / name;
    // printf repeats its format for each argument, so the arguments a and b are recorded as "a b "
    // with a trailing space. The temporary stream is closed at the end of the statement, so the
    // script is complete on disk before anything runs it.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s ' \"$@\" >" << args.string() << "\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
  };
  // The proxy records into the same file, so a run of it after bubblewrap would replace the
  // expected arguments and fail the case.
  const std::string proxy = program("proxy", "exit 0");
  struct Case {
    std::string name;
    std::string bubblewrap;
    bool enabled;
    std::string reason;
    // Whether the script is expected to have run at all, checked through the recorded arguments.
    bool tried = true;
    std::optional<std::string> switched_off = std::nullopt;
  };
  // The failing scripts differ in what they leave to report. "refused" writes two lines to stderr
  // and only the first reaches the reason, "silent" writes none and its exit status is reported,
  // and "killed" sends signal 9 to its own shell, so there is no exit status to report.
  const Case cases[] = {
      {"works", program("works", "exit 0"), true, ""},
      {"refused", program("refused", "echo 'bwrap: No permissions to creating new namespace' >&2\necho more >&2\nexit 1"),
       false, "bubblewrap cannot create the namespaces: bwrap: No permissions to creating new namespace"},
      {"silent", program("silent", "exit 1"), false, "bubblewrap cannot create the namespaces: exit status 1"},
      {"killed", program("killed", "kill -9 $$"), false, "bubblewrap cannot create the namespaces: ended by signal 9"},
      {"missing", (dir / "none").string(), false, (dir / "none").string() + " is missing", false},
      {"switched off", program("switched", "exit 0"), false, "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set", false,
       "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Otherwise a case that must not run bubblewrap would read the arguments of the case before
    // it.
    std::filesystem::remove(args);
    home.set("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", c.switched_off);
    // The constructor gets only the two paths, so the off switch has to reach the probe through
    // the environment set above.
    PendingSandboxProbe probe(c.bubblewrap, proxy);
    const SandboxChoice choice = probe.finish();
    EXPECT_EQ(choice.enabled, c.enabled);
    EXPECT_EQ(choice.reason, c.reason);
    std::ifstream in(args);
    // A missing file reads as an empty string here, which is what the untried cases expect. The
    // extra parentheses keep this from being parsed as a function declaration.
    const std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (c.tried) {
      // The final "true" is the command run inside the namespaces: it does nothing, so the exit
      // status tells whether they could be set up.
      EXPECT_EQ(seen, "--ro-bind / / --dev /dev --proc /proc --unshare-all --die-with-parent true ");
    } else {
      EXPECT_EQ(seen, "");
    }
  }
  // Without the D-Bus proxy nothing is tried either.
  home.set("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", std::nullopt);
  std::filesystem::remove(args);
  // The bubblewrap script exists and would succeed, so only the missing proxy can stop the try.
  PendingSandboxProbe no_proxy(program("unused", "exit 0"), (dir / "no-proxy").string());
  EXPECT_EQ(no_proxy.finish().reason, (dir / "no-proxy").string() + " is missing");
  EXPECT_FALSE(std::filesystem::exists(args));
}

// The cache folder the web processes get: this application's own inside the user's, wherever the
// user's is; what this application starts gets the user's value back.
TEST(SandboxPolicy, WebProcessesGetACacheFolderOfTheirOwn) {
  testing::TempHome home;
  const std::string root = home.root().string();
  struct Case {
    std::string name;
    std::optional<std::string> users;
    std::string own;
  };
  // An empty or relative value counts as unset, so "cache" leads to .cache in the home folder and
  // not to a folder below the working directory.
  const Case cases[] = {
      {"set", root + "/elsewhere", root + "/elsewhere/com.vorlo.wallet.desktop"},
      {"unset", std::nullopt, root + "/.cache/com.vorlo.wallet.desktop"},
      {"empty", "", root + "/.cache/com.vorlo.wallet.desktop"},
      {"relative", "cache", root + "/.cache/com.vorlo.wallet.desktop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    home.set("XDG_CACHE_HOME", c.users);
    EXPECT_EQ(use_own_cache_folder("com.vorlo.wallet.desktop"), c.own);
    // Made again: a second start-up in this process keeps the user's value, not ours.
    EXPECT_EQ(use_own_cache_folder("com.vorlo.wallet.desktop"), c.own);
    EXPECT_STREQ(g_getenv("XDG_CACHE_HOME"), c.own.c_str());
    struct stat made {};
    ASSERT_EQ(::stat(c.own.c_str(), &made), 0);
    EXPECT_TRUE(S_ISDIR(made.st_mode));
    // The mask drops the file type bits, leaving the permissions: access for the owner only.
    EXPECT_EQ(made.st_mode & 0777, 0700u);
    char** children = environment_for_children();
    const char* theirs = g_environ_getenv(children, "XDG_CACHE_HOME");
    // An unset variable and an empty one are kept apart: the "empty" case must get "" back, not
    // nullopt. The string belongs to the array, so it is compared before the array is freed.
    EXPECT_EQ(theirs ? std::optional<std::string>(theirs) : std::nullopt, c.users);
    g_strfreev(children);
  }

  // Links a page left in the folder go, their targets untouched; the page's own files stay, and
  // fontconfig's folder is a real folder again.
  const std::filesystem::path own = root + "/.cache/com.vorlo.wallet.desktop";
  const std::filesystem::path users = home.root() / "Documents";
  std::filesystem::create_directories(users);
  std::ofstream(users / "wallet-backup.txt") << "words";
  // This works on the folder the loop's later cases made. remove deletes a directory only when it
  // is empty, and the name must be free before the link can take it.
  std::filesystem::remove(own / "fontconfig");
  std::filesystem::create_directory_symlink(users, own / "fontconfig");
  std::filesystem::create_directory_symlink(users, own / "elsewhere");
  std::filesystem::create_symlink(users / "wallet-backup.txt", own / "file-link");
  std::ofstream(own / "CACHEDIR.TAG") << "tag";
  home.set("XDG_CACHE_HOME", std::nullopt);
  use_own_cache_folder("com.vorlo.wallet.desktop");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(own)) {
    left.push_back(entry.path().filename().string() + (entry.is_symlink() ? " (link)" : ""));
  }
  // Directory iteration has no fixed order. Sorting by bytes puts the upper-case name first.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"CACHEDIR.TAG", "fontconfig", "gstreamer-1.0"}));
  // symlink_status does not follow links, so a link to a directory would fail here.
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(own / "fontconfig")));
  EXPECT_TRUE(std::filesystem::exists(users / "wallet-backup.txt"));
}

}  // namespace
}  // namespace vorlo::shell::gtk::detail
