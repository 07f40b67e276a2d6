// The web processes' sandbox (detail/sandbox.hpp).

#include "shell/gtk/detail/sandbox.hpp"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace vorlo::shell::gtk::detail {

namespace {

constexpr const char* kCacheEnv = "XDG_CACHE_HOME";

// XDG_CACHE_HOME as the process found it, once the shell has pointed it at `own`.
struct UsersCacheFolder {
  bool saved = false;
  std::optional<std::string> value;
  std::string own;
};
UsersCacheFolder users_cache_folder;

bool executable(std::string_view path) { return ::access(std::string(path).c_str(), X_OK) == 0; }

bool switch_set(const char* switched_off) { return switched_off && std::strcmp(switched_off, "0") != 0; }

// The first line of bubblewrap's complaint, or how it ended when it said nothing.
std::string failure_of(GSubprocess* process, const char* complaint) {
  std::string_view text = complaint ? complaint : "";
  text = text.substr(0, text.find('\n'));
  if (!text.empty()) return std::string(text.substr(0, 300));
  if (g_subprocess_get_if_signaled(process)) return fmt::format("ended by signal {}", g_subprocess_get_term_sig(process));
  return fmt::format("exit status {}", g_subprocess_get_exit_status(process));
}

// The folders inside the cache folder that WebKit binds into the sandbox by name, read-write, where
// they exist: fontconfig's, and GStreamer's in the versions that bind it.
constexpr const char* kBoundByName[] = {"fontconfig", "gstreamer-1.0"};

// The web process may write anything in its cache folder, links too, and bubblewrap follows a link
// it is told to bind: a link left at a name WebKit binds would bring its target, anywhere in the
// user's files, into the next sandbox. So no link is kept there, and the folders bound by name are
// made real folders before any web process starts: each is then a mount point in every sandbox,
// which the web process cannot move, remove or replace.
void keep_cache_folder_free_of_links(const std::string& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code link_ec;
    if (it->is_symlink(link_ec)) std::filesystem::remove(it->path(), link_ec);
  }
  for (const char* name : kBoundByName) {
    const std::filesystem::path bound = std::filesystem::path(folder) / name;
    std::error_code bound_ec;
    const auto status = std::filesystem::symlink_status(bound, bound_ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) std::filesystem::remove(bound, bound_ec);
    (void)g_mkdir(bound.c_str(), 0700);
  }
}

}  // namespace

std::string use_own_cache_folder(std::string_view identifier) {
  // Called again with the variable still at our folder, the user's value is the one kept.
  const char* set = g_getenv(kCacheEnv);
  if (!users_cache_folder.saved || !set || users_cache_folder.own != set) {
    users_cache_folder = {true, set ? std::optional<std::string>(set) : std::nullopt, {}};
  }
  const std::optional<std::string>& users = users_cache_folder.value;
  // A relative or empty value is no folder (the base directory rules): the default stands then.
  std::string base;
  if (users && g_path_is_absolute(users->c_str())) {
    base = *users;
  } else {
    const char* home = g_getenv("HOME");
    gchar* folder = g_build_filename(home && *home ? home : g_get_home_dir(), ".cache", nullptr);
    base = folder;
    g_free(folder);
  }
  gchar* own = g_build_filename(base.c_str(), std::string(identifier).c_str(), nullptr);
  std::string folder(own);
  g_free(own);
  // Where it cannot be made the web process goes without a cache rather than with the user's.
  (void)g_mkdir_with_parents(folder.c_str(), 0700);
  keep_cache_folder_free_of_links(folder);
  g_setenv(kCacheEnv, folder.c_str(), TRUE);
  users_cache_folder.own = folder;
  return folder;
}

char** with_users_cache_folder(char** env) {
  if (!users_cache_folder.saved) return env;
  if (users_cache_folder.value) return g_environ_setenv(env, kCacheEnv, users_cache_folder.value->c_str(), TRUE);
  return g_environ_unsetenv(env, kCacheEnv);
}

SandboxChoice choose_sandbox(const char* switched_off, const SandboxProbe& probe, std::string_view bubblewrap,
                             std::string_view dbus_proxy) {
  if (switch_set(switched_off)) return {false, fmt::format("{} is set", kSandboxOffEnv)};
  if (!probe.bubblewrap) return {false, fmt::format("{} is missing", bubblewrap)};
  if (!probe.dbus_proxy) return {false, fmt::format("{} is missing", dbus_proxy)};
  if (probe.failure) return {false, "bubblewrap cannot create the namespaces: " + *probe.failure};
  return {true, {}};
}

PendingSandboxProbe::PendingSandboxProbe(std::string bubblewrap, std::string dbus_proxy)
    : bubblewrap_(std::move(bubblewrap)), dbus_proxy_(std::move(dbus_proxy)) {
  if (const char* value = std::getenv(std::string(kSandboxOffEnv).c_str())) switched_off_ = value;
  if (switched_off_ && switch_set(switched_off_->c_str())) return;
  probe_.bubblewrap = executable(bubblewrap_);
  probe_.dbus_proxy = executable(dbus_proxy_);
  if (!probe_.bubblewrap || !probe_.dbus_proxy) return;
  // The namespaces WebKit asks for, and the fresh /proc and /dev it mounts in them.
  const char* argv[] = {bubblewrap_.c_str(), "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc",
                        "--unshare-all", "--die-with-parent", "true", nullptr};
  GError* error = nullptr;
  process_ = g_subprocess_newv(argv, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
                               &error);
  if (!process_) {
    probe_.failure = error ? error->message : "cannot start it";
    if (error) g_error_free(error);
  }
}

PendingSandboxProbe::~PendingSandboxProbe() {
  // A launch that handed itself to the first instance never needed the answer.
  if (!process_) return;
  g_subprocess_force_exit(process_);
  g_subprocess_wait(process_, nullptr, nullptr);
  g_object_unref(process_);
}

SandboxChoice PendingSandboxProbe::finish() {
  if (process_) {
    char* complaint = nullptr;
    GError* error = nullptr;
    if (!g_subprocess_communicate_utf8(process_, nullptr, nullptr, nullptr, &complaint, &error)) {
      probe_.failure = error ? error->message : "no answer";
      if (error) g_error_free(error);
    } else if (!g_subprocess_get_successful(process_)) {
      probe_.failure = failure_of(process_, complaint);
    }
    g_free(complaint);
    g_object_unref(process_);
    process_ = nullptr;
  }
  return choose_sandbox(switched_off_ ? switched_off_->c_str() : nullptr, probe_, bubblewrap_, dbus_proxy_);
}

}  // namespace vorlo::shell::gtk::detail
