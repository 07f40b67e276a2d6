#pragma once
// The web processes' sandbox. The page's web process runs under bubblewrap in mount, PID, network,
// IPC and UTS namespaces of its own, with a filtered D-Bus, so a compromised page cannot read the
// preferences (the unresolved sends), the log folder or the keyring's socket. WebKit does not ask
// whether the system can make those namespaces: where bubblewrap fails, its D-Bus proxy launch
// aborts the whole application. So bubblewrap is tried first, once, with a command that does
// nothing, and only a successful try turns the sandbox on; otherwise the application runs without
// it and says why.

#include <optional>
#include <string>
#include <string_view>

typedef struct _GSubprocess GSubprocess;

namespace vorlo::shell::gtk::detail {

// WebKit binds GLib's user cache folder read-write into the sandboxed web process, whole (its own
// cache, fontconfig's and Mesa's live there), and with it every other program's cache: a
// compromised page could read or replace a browser's or a shader cache. So before GLib first reads
// it, XDG_CACHE_HOME names a folder of this application's own inside the user's cache folder
// (created, 0700): WebKit then binds only that, and the web process keeps a cache of its own for
// its fonts and shaders. No link is kept in it, and the folders in it that WebKit binds by name are
// made before any web process starts, so that nothing a page writes there can bring another path
// into a later sandbox. Programs this application starts get the user's value back
// (`with_users_cache_folder`). Returns the folder. Main thread, before GTK's init.
std::string use_own_cache_folder(std::string_view identifier);

// `env` (as g_get_environ gives it, consumed) with XDG_CACHE_HOME as the user had it before
// `use_own_cache_folder`, unset when it was unset; unchanged when that was never called.
char** with_users_cache_folder(char** env);

// The programs WebKit starts for its sandbox, at the paths WebKit was built with.
inline constexpr std::string_view kBubblewrap = "/usr/bin/bwrap";
inline constexpr std::string_view kDbusProxy = "/usr/bin/xdg-dbus-proxy";
// WebKit's own switch: set to anything but "0", WebKit sandboxes nothing whatever it is asked.
inline constexpr std::string_view kSandboxOffEnv = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";

// What the machine offers the sandbox.
struct SandboxProbe {
  bool bubblewrap = false;  // kBubblewrap is an executable
  bool dbus_proxy = false;  // kDbusProxy is an executable
  // Why bubblewrap could not make the namespaces (its message, or how it ended); none when it
  // could, or when it was not tried.
  std::optional<std::string> failure;
};

struct SandboxChoice {
  bool enabled = false;
  std::string reason;  // what the log line says when it is off
};

// The choice from WebKit's switch (nullptr when unset) and the probe of the two programs. Pure.
SandboxChoice choose_sandbox(const char* switched_off, const SandboxProbe& probe,
                             std::string_view bubblewrap = kBubblewrap, std::string_view dbus_proxy = kDbusProxy);

// A try of bubblewrap running in the background: started at the beginning of start-up, its
// answer is needed only before the first web view, so its tens of milliseconds (namespaces made
// and torn down) pass beside GTK's and the core's start. Main thread.
class PendingSandboxProbe {
 public:
  // Starts the try (nothing when WebKit's switch is set or a program is missing). Tests name
  // other programs.
  explicit PendingSandboxProbe(std::string bubblewrap = std::string(kBubblewrap),
                               std::string dbus_proxy = std::string(kDbusProxy));
  ~PendingSandboxProbe();
  PendingSandboxProbe(const PendingSandboxProbe&) = delete;
  PendingSandboxProbe& operator=(const PendingSandboxProbe&) = delete;

  // Waits for the try and decides; call once.
  SandboxChoice finish();

 private:
  std::optional<std::string> switched_off_;  // WebKit's switch as start-up found it
  std::string bubblewrap_;
  std::string dbus_proxy_;
  SandboxProbe probe_;
  GSubprocess* process_ = nullptr;
};

}  // namespace vorlo::shell::gtk::detail
