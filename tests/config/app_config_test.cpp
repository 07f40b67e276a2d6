/*
 * Pins the application configuration that build_app_config returns, together with the default
 * window icon. Each test builds its own configuration and compares it with literal values, so an
 * intended change to window size, permissions, policy or version has to be repeated here. The
 * permission test goes through allows(), which decides by window label and command name.
 */
#include <gtest/gtest.h>

#include "app_config.hpp"

namespace vorlo::config {
namespace {

TEST(AppConfig, MainWindow) {
  auto c = build_app_config();
  const auto& w = c.main_window;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Vorlo Wallet");
  EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(1200, 800));
  // Stops the test here if there is no minimum size, since the next line dereferences it.
  ASSERT_TRUE(w.min_size);
  EXPECT_EQ(*w.min_size, std::make_pair(960, 640));
  EXPECT_TRUE(w.centered && w.resizable && w.decorations && w.visible);
  EXPECT_FALSE(w.always_on_top || w.skip_taskbar);
}

TEST(AppConfig, GrantedCommands) {
  auto c = build_app_config();
  // Sums over the capabilities because one window may be named by several of them. Granting or
  // removing a command for the compact window changes this total.
  std::size_t granted = 0;
  for (const auto& cap : c.capabilities) {
    if (cap.window == "receive-compact") granted += cap.commands.size();
  }
  EXPECT_EQ(granted, 93u);
  struct Case {
    const char* window;
    const char* command;
    bool allowed;
  } cases[] = {
      {"main", "plugin:event|listen", true},
      {"tray", "plugin:event|unlisten", true},
      {"receive-compact", "plugin:window|close", true},
      {"main", "plugin:window|close", false},
      {"tray", "plugin:window|close", false},
      {"main", "plugin:opener|open_url", false},
      {"main", "plugin:clipboard-manager|write_text", false},
      {"main", "plugin:window|title", true},
      {"main", "plugin:menu|set_as_help_menu_for_nsapp", true},
      {"other", "plugin:event|listen", false},
      {"main", "plugin:event|Listen", false},
      {"main", "app_info", false},
  };
  // The rows show an exact match on both parts: "Listen" with a capital is refused, and so is a
  // window label that has no grant. Closing a window is allowed to the compact window but not to
  // main or tray.
  for (const auto& k : cases) EXPECT_EQ(c.allows(k.window, k.command), k.allowed) << k.window << " " << k.command;
}

TEST(AppConfig, PolicyAndServices) {
  auto c = build_app_config();
  // Compared as one string, so even a reordered directive fails.
  EXPECT_EQ(c.csp,
            "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
            "font-src 'self'; connect-src ipc: http://ipc.localhost; media-src 'self' blob:; worker-src 'self' blob:; "
            "frame-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'");
  EXPECT_EQ(c.plugins["deep-link"]["desktop"]["schemes"], nlohmann::json::array({"vorlowallet"}));
  EXPECT_EQ(c.version, "0.1.6");
  EXPECT_EQ(c.identifier, "com.vorlo.wallet.desktop");
}

// The pixels are 32 by 32 with four bytes each, 4096 in all. The size is asserted first because
// the lambda indexes without a bounds check: at(31, 31) starts at (31 * 32 + 31) * 4 = 4092, the
// last pixel.
TEST(AppConfig, WindowIconIsAnOpaqueNavySquareWithLightStrokes) {
  auto px = default_window_icon();
  ASSERT_EQ(px.size(), 4096u);
  auto at = [&](int x, int y) { return &px[(y * 32 + x) * 4]; };
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) {
    EXPECT_EQ(at(x, y)[0], 3);
    EXPECT_EQ(at(x, y)[1], 21);
    EXPECT_EQ(at(x, y)[2], 41);
  }
  int light = 0;
  for (std::size_t i = 0; i < px.size(); i += 4) {
    EXPECT_EQ(px[i + 3], 255);
    // The background has 3 in its first channel, so a value above 200 can only come from a stroke
    // or its edge.
    if (px[i] > 200) ++light;
  }
  // Loose bounds out of 1024 pixels: strokes must be present without filling the square.
  EXPECT_GT(light, 40);
  EXPECT_LT(light, 400);
}

}  // namespace
}  // namespace vorlo::config
