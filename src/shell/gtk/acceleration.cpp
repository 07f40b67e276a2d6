// The hardware-acceleration policy of the web views (detail/acceleration.hpp).

#include "shell/gtk/detail/acceleration.hpp"

#include <EGL/egl.h>
#include <gtk/gtk.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "shell/gtk/detail/sandbox.hpp"

namespace vorlo::shell::gtk::detail {

namespace {

// How often a web process checks its memory use against WebKit's limits.
constexpr double kMemoryPollIntervalS = 120.0;

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

bool has_render_node(const char* dri_dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

// GL_RENDERER of a surfaceless EGL context, or nothing. libEGL (WebKit's own dependency) is
// reached through dlopen so that this file links no GL; only machines with a render node get here,
// and their web views load the same driver anyway.
std::optional<std::string> egl_renderer() {
  void* lib = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return std::nullopt;
  auto sym = [lib](const char* name) { return dlsym(lib, name); };
  auto get_proc = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(sym("eglGetProcAddress"));
  auto initialize = reinterpret_cast<PFNEGLINITIALIZEPROC>(sym("eglInitialize"));
  auto terminate = reinterpret_cast<PFNEGLTERMINATEPROC>(sym("eglTerminate"));
  auto bind_api = reinterpret_cast<PFNEGLBINDAPIPROC>(sym("eglBindAPI"));
  auto create_context = reinterpret_cast<PFNEGLCREATECONTEXTPROC>(sym("eglCreateContext"));
  auto destroy_context = reinterpret_cast<PFNEGLDESTROYCONTEXTPROC>(sym("eglDestroyContext"));
  auto make_current = reinterpret_cast<PFNEGLMAKECURRENTPROC>(sym("eglMakeCurrent"));
  std::optional<std::string> renderer;
  if (get_proc && initialize && terminate && bind_api && create_context && destroy_context && make_current) {
    auto platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(get_proc("eglGetPlatformDisplayEXT"));
    using GetString = const unsigned char* (*)(unsigned int);
    auto get_string = reinterpret_cast<GetString>(get_proc("glGetString"));
    EGLDisplay display =
        platform_display ? platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr) : EGL_NO_DISPLAY;
    if (display != EGL_NO_DISPLAY && get_string && initialize(display, nullptr, nullptr)) {
      const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
      EGLContext context = bind_api(EGL_OPENGL_ES_API)
                               ? create_context(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes)
                               : EGL_NO_CONTEXT;
      if (context != EGL_NO_CONTEXT) {
        if (make_current(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
          constexpr unsigned int kGlRenderer = 0x1F01;
          if (const unsigned char* name = get_string(kGlRenderer)) renderer = reinterpret_cast<const char*>(name);
          make_current(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        destroy_context(display, context);
      }
      terminate(display);
    }
  }
  dlclose(lib);
  return renderer;
}

// Whether the variable's value (nullptr when unset) is `value`, in any case of letters.
bool is_forced(const char* forced, std::string_view value) {
  return forced && lower(forced) == value;
}

}  // namespace

bool is_software_renderer(std::string_view renderer) {
  const std::string name = lower(renderer);
  for (std::string_view soft : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe"}) {
    if (name.find(soft) != std::string::npos) return true;
  }
  return false;
}

AccelerationChoice choose_acceleration(const char* forced, const GlProbe& probe, bool automation) {
  if (is_forced(forced, "on")) return {Acceleration::Default, "forced on", true};
  if (is_forced(forced, "off")) return {Acceleration::Off, "forced off", true};
  if (automation && !is_forced(forced, "probe")) return {Acceleration::Default, "not probed (automation)", false};
  if (!probe.render_node) return {Acceleration::Off, "none (no DRM render node)", false};
  if (!probe.renderer || probe.renderer->empty()) return {Acceleration::Off, "none (no usable GL)", false};
  return {is_software_renderer(*probe.renderer) ? Acceleration::Off : Acceleration::Default, *probe.renderer, false};
}

GlProbe probe_gl(const char* dri_dir) {
  GlProbe probe;
  probe.render_node = has_render_node(dri_dir);
  if (probe.render_node) probe.renderer = egl_renderer();
  return probe;
}

AccelerationChoice decide_acceleration(bool automation) {
  const char* forced = std::getenv(std::string(kAccelerationEnv).c_str());
  const bool probe_decides = !is_forced(forced, "on") && !is_forced(forced, "off") &&
                             (!automation || is_forced(forced, "probe"));
  return choose_acceleration(forced, probe_decides ? probe_gl() : GlProbe{}, automation);
}

std::string_view acceleration_name(Acceleration policy) {
  return policy == Acceleration::Off ? "off" : "default";
}

bool init_gtk_for(const AccelerationChoice& choice) {
  // GTK reads GDK_GL once, in its init; the variable goes again at once so that no program this
  // process starts inherits it. A value the user set stays as it is.
  const bool quiet_gl = choice.policy == Acceleration::Off && !g_getenv("GDK_GL");
  if (quiet_gl) g_setenv("GDK_GL", "disable", TRUE);
  const bool ok = gtk_init_check(nullptr, nullptr);
  if (quiet_gl) g_unsetenv("GDK_GL");
  return ok;
}

char** environment_for_children() {
  char** env = g_get_environ();
  for (const EngineOption& option : kEngineOptions) {
    const std::string name(option.name);
    const char* value = g_environ_getenv(env, name.c_str());
    if (value && option.value == value) env = g_environ_unsetenv(env, name.c_str());
  }
  return with_users_cache_folder(env);
}

WebKitWebContext* new_web_context_for(const AccelerationChoice& choice) {
  for (const EngineOption& option : kEngineOptions) {
    g_setenv(std::string(option.name).c_str(), std::string(option.value).c_str(), FALSE);
  }
  const bool quiet_compositing = choice.policy == Acceleration::Off && !g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  if (quiet_compositing) g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
  // Each memory check reads the web process's whole /proc/self/smaps, some 20 ms for the signed-in
  // page: at the default of every 30 s that is a tenth of what the app costs idling on Home.
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(memory, kMemoryPollIntervalS);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  if (quiet_compositing) g_unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  return context;
}

}  // namespace vorlo::shell::gtk::detail
