/*
 * Checks that saved window states are read leniently: text that cannot be used gives an empty
 * object, and a single bad value leaves the window's default in place instead of failing the whole
 * restore.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/window_state.hpp"

namespace vorlo::shell {
namespace {

TEST(WindowState, FileThatIsNoObjectStartsAfresh) {
  // The last text is balanced JSON but nests 200 arrays deep, so it is refused for its depth and
  // not for its syntax.
  for (std::string bad : {std::string(), std::string("not json"), std::string("[1]"), std::string("{\"main\":"),
                          "{\"main\":" + std::string(200, '[') + std::string(200, ']') + "}"}) {
    EXPECT_EQ(read_window_states(bad), Json::object()) << bad;
  }
  EXPECT_EQ(read_window_states(R"({"main":{"width":900}})"), Json({{"main", {{"width", 900}}}}));
}

TEST(WindowState, RestoresOnlyUsableValues) {
  const Json states = read_window_states(R"({
    "main": {"width": 1200, "height": 800, "x": 40, "y": 30, "visible": false, "decorated": false,
             "maximized": true},
    "tray": {"width": 0, "height": 500, "x": 200000, "y": 0, "visible": 1, "fullscreen": "yes"},
    "compact": [1, 2]
  })");
  WindowOptions main;
  main.label = "main";
  // Starts as true so that the check below can tell that the saved position cleared it.
  main.centered = true;
  restore_window_options(states, main);
  EXPECT_EQ(std::pair(main.width, main.height), std::pair(1200, 800));
  EXPECT_FALSE(main.centered);
  EXPECT_FALSE(main.visible);
  EXPECT_FALSE(main.decorations);
  const WindowPlacement placed = window_placement(states, "main");
  EXPECT_EQ(placed.position, std::optional(std::pair(40, 30)));
  EXPECT_TRUE(placed.maximized);
  EXPECT_FALSE(placed.fullscreen);

  // Width 0 also discards tray's valid height of 500, as the size counts only as a pair. The
  // number 1 and the text "yes" do not pass as booleans.
  for (const char* label : {"tray", "compact", "absent"}) {
    WindowOptions o;
    o.label = label;
    o.centered = true;
    restore_window_options(states, o);
    EXPECT_EQ(std::pair(o.width, o.height), std::pair(800, 600)) << label;  // the defaults stay
    EXPECT_TRUE(o.centered) << label;  // x out of range: no saved place
    EXPECT_TRUE(o.visible) << label;
    EXPECT_FALSE(window_placement(states, label).fullscreen) << label;
  }
}

}  // namespace
}  // namespace vorlo::shell
