// The web views' acceleration policy: the environment variable, the render node and the renderer.

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "shell/gtk/detail/acceleration.hpp"
#include "temp_home.hpp"

namespace vorlo::shell::gtk::detail {
namespace {

TEST(AccelerationPolicy, ChoiceFromVariableAndProbe) {
  const GlProbe no_node{false, std::nullopt};
  const GlProbe no_gl{true, std::nullopt};
  const GlProbe empty_name{true, ""};
  const GlProbe llvmpipe{true, "llvmpipe (LLVM 15.0.6, 256 bits)"};
  const GlProbe softpipe{true, "softpipe"};
  const GlProbe swrast{true, "Software Rasterizer"};
  const GlProbe intel{true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"};
  const GlProbe amd{true, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)"};
  struct Case {
    const char* forced;
    GlProbe probe;
    Acceleration policy;
    std::string renderer;
    bool is_forced;
    bool automation = false;
  };
  const Case cases[] = {
      {nullptr, no_node, Acceleration::Off, "none (no DRM render node)", false},
      {nullptr, no_gl, Acceleration::Off, "none (no usable GL)", false},
      {nullptr, empty_name, Acceleration::Off, "none (no usable GL)", false},
      {nullptr, llvmpipe, Acceleration::Off, *llvmpipe.renderer, false},
      {nullptr, softpipe, Acceleration::Off, "softpipe", false},
      {nullptr, swrast, Acceleration::Off, "Software Rasterizer", false},
      {nullptr, intel, Acceleration::Default, *intel.renderer, false},
      {nullptr, amd, Acceleration::Default, *amd.renderer, false},
      // The variable wins either way, in any case of letters.
      {"on", no_node, Acceleration::Default, "forced on", true},
      {"ON", llvmpipe, Acceleration::Default, "forced on", true},
      {"off", intel, Acceleration::Off, "forced off", true},
      {"Off", amd, Acceleration::Off, "forced off", true},
      // Another value, or none, leaves the choice to the probe.
      {"", intel, Acceleration::Default, *intel.renderer, false},
      {"1", llvmpipe, Acceleration::Off, *llvmpipe.renderer, false},
      {"yes", no_node, Acceleration::Off, "none (no DRM render node)", false},
      // Under automation compositing stays on whatever the probe says; the variable can turn it
      // off or hand the choice back to the probe ("probe" means nothing without automation).
      {nullptr, no_node, Acceleration::Default, "not probed (automation)", false, true},
      {nullptr, llvmpipe, Acceleration::Default, "not probed (automation)", false, true},
      {"1", no_node, Acceleration::Default, "not probed (automation)", false, true},
      {"off", no_node, Acceleration::Off, "forced off", true, true},
      {"on", llvmpipe, Acceleration::Default, "forced on", true, true},
      {"probe", llvmpipe, Acceleration::Off, *llvmpipe.renderer, false, true},
      {"Probe", no_node, Acceleration::Off, "none (no DRM render node)", false, true},
      {"probe", intel, Acceleration::Default, *intel.renderer, false, true},
      {"probe", swrast, Acceleration::Off, "Software Rasterizer", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.forced ? c.forced : "(unset)") + " / " + c.probe.renderer.value_or("(none)") +
                 (c.automation ? " / automation" : ""));
    const AccelerationChoice choice = choose_acceleration(c.forced, c.probe, c.automation);
    EXPECT_EQ(choice.policy, c.policy);
    EXPECT_EQ(choice.renderer, c.renderer);
    EXPECT_EQ(choice.forced, c.is_forced);
  }
}

// Without a render node nothing asks EGL: the probe answers no renderer, whatever GL is installed.
TEST(AccelerationPolicy, NoRenderNodeMeansNoGlProbe) {
  testing::TempHome home;
  const auto dri = std::filesystem::path(std::getenv("HOME")) / "dri";
  EXPECT_FALSE(probe_gl(dri.c_str()).render_node) << "a missing folder";
  std::filesystem::create_directories(dri);
  std::ofstream(dri / "card0") << "";
  const GlProbe probe = probe_gl(dri.c_str());
  EXPECT_FALSE(probe.render_node) << "a card node alone";
  EXPECT_FALSE(probe.renderer.has_value());
}

// WebKit's own variable holds only while the context is made: no program started later inherits
// it, and a value the user set stays.
TEST(AccelerationPolicy, CompositingVariableOnlyWhileTheContextIsMade) {
  constexpr const char* kVariable = "WEBKIT_DISABLE_COMPOSITING_MODE";
  struct Case {
    Acceleration policy;
    const char* before;
  };
  const Case cases[] = {{Acceleration::Off, nullptr}, {Acceleration::Off, "0"}, {Acceleration::Default, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(acceleration_name(c.policy)) + " / " + (c.before ? c.before : "(unset)"));
    if (c.before) g_setenv(kVariable, c.before, TRUE);
    WebKitWebContext* context = new_web_context_for({c.policy, "test", false});
    ASSERT_NE(context, nullptr);
    g_object_unref(context);
    const char* after = g_getenv(kVariable);
    if (c.before) {
      ASSERT_NE(after, nullptr);
      EXPECT_STREQ(after, c.before);
    } else {
      EXPECT_EQ(after, nullptr);
    }
    g_unsetenv(kVariable);
  }
}

// The engine's options reach the web processes through the environment and stay there; a value
// the user set wins, and what the URL opener starts gets the environment without them.
TEST(AccelerationPolicy, EngineOptionsStayForTheWebProcessesOnly) {
  ASSERT_GE(std::size(kEngineOptions), 2u);
  const std::string ours(kEngineOptions[0].name);
  const std::string users(kEngineOptions[1].name);
  g_unsetenv(ours.c_str());
  g_setenv(users.c_str(), "2", TRUE);
  WebKitWebContext* context = new_web_context_for({Acceleration::Default, "test", false});
  ASSERT_NE(context, nullptr);
  g_object_unref(context);
  ASSERT_NE(g_getenv(ours.c_str()), nullptr);
  EXPECT_EQ(std::string_view(g_getenv(ours.c_str())), kEngineOptions[0].value);
  EXPECT_STREQ(g_getenv(users.c_str()), "2");

  char** children = environment_for_children();
  EXPECT_EQ(g_environ_getenv(children, ours.c_str()), nullptr);
  EXPECT_STREQ(g_environ_getenv(children, users.c_str()), "2");
  EXPECT_STREQ(g_environ_getenv(children, "HOME"), g_getenv("HOME"));
  g_strfreev(children);
  for (const EngineOption& option : kEngineOptions) g_unsetenv(std::string(option.name).c_str());
}

}  // namespace
}  // namespace vorlo::shell::gtk::detail
