#pragma once
// The web views' hardware-acceleration policy, chosen once at start from what the machine offers.
// Accelerated compositing on a software GL renderer costs the web process well over 100 MB and
// the start-up a GL load, for nothing: there it is switched off for every window.

#include <optional>
#include <string>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

namespace vorlo::shell::gtk::detail {

// What the machine offers: whether a DRM render node exists and, only then, the GL renderer a
// context on it reports (none when no context could be made).
struct GlProbe {
  bool render_node = false;
  std::optional<std::string> renderer;
};

enum class Acceleration { Default, Off };

struct AccelerationChoice {
  Acceleration policy = Acceleration::Default;
  std::string renderer;  // what the log line names
  bool forced = false;   // set by the environment variable, not the probe
};

// The variable that forces the policy for test runs: "on" keeps WebKit's default, "off" turns
// compositing off, "probe" lets the probe decide under automation as well (test runs that measure
// or look at what a user gets). Any other value is ignored.
inline constexpr std::string_view kAccelerationEnv = "VORLO_ACCELERATION";

// True for Mesa's software rasterizers (llvmpipe, softpipe, swrast) and the like.
bool is_software_renderer(std::string_view renderer);

// The choice from the variable's value (nullptr when unset) and the probe. Pure.
// Under automation (WebKitWebDriver's launch) compositing stays on unless the variable says off or
// probe: without it WebKit completes a frame only when the page has something to repaint, so
// WebDriver's own screenshot, which waits for the next frame, never answers on a still page.
AccelerationChoice choose_acceleration(const char* forced, const GlProbe& probe, bool automation = false);

// Looks for a render node under DRI_DIR and only when there is one asks EGL (loaded at run time,
// surfaceless) for the renderer, so a machine without a GPU loads no GL driver here. Main thread.
GlProbe probe_gl(const char* dri_dir = "/dev/dri");

// `choose_acceleration` over the process environment and `probe_gl` (probed only when neither the
// variable nor automation decides).
AccelerationChoice decide_acceleration(bool automation);

std::string_view acceleration_name(Acceleration policy);

// gtk_init_check under the choice: with compositing off GTK does not open GLX for its visuals
// (nothing in this process draws with GL then). Main thread, before any other GTK call.
bool init_gtk_for(const AccelerationChoice& choice);

// The web engine's options this application sets for its web processes, which read them from the
// environment they inherit. A window left open all day on Home reloads a little data every 15 s:
// with the engine's defaults each of those bursts starts collector helpers (about one per core)
// and compiler threads that end again 10 s later, and on a machine with many cores starting and
// ending them costs more than the burst's own work. Two markers keep a large account's collections
// in parallel; one compiler thread keeps up with the page's compiles.
struct EngineOption {
  std::string_view name;
  std::string_view value;
};
inline constexpr EngineOption kEngineOptions[] = {
    {"JSC_numberOfGCMarkers", "2"},
    // The compiler's thread count lies between these two (by default three and three).
    {"JSC_minNumberOfWorklistThreads", "1"},
    {"JSC_maxNumberOfWorklistThreads", "1"},
};

// The process environment without the engine options at the values given above, and with the
// user's own cache folder (`with_users_cache_folder`): what the programs this application starts
// (the URL opener, a restart) get, so that a browser it launches keeps the engine's defaults and
// its cache. Free with g_strfreev.
char** environment_for_children();

// The web context under the choice. With compositing off WebKit is told so through its own
// variable as well as each view's settings: the settings alone make it set up EGL while the main
// view is built, before its processes start, where with the variable that work waits for the
// first load and runs beside their start. The engine options go into the environment there and
// stay for the process's life, since web processes start whenever a view needs one; a value the
// user set stays. Main thread, after `init_gtk_for`.
WebKitWebContext* new_web_context_for(const AccelerationChoice& choice);

}  // namespace vorlo::shell::gtk::detail
