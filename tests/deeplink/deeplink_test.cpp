/*
 * Follows deep links from the shell's native event to the "deeplink:open" event that the pages
 * receive. Most of the cases hand payload text straight to deeplink_open_url with a callback that
 * stands for showing the window; the last test goes through setup_app and the real main window
 * restore.
 */
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "deeplink/deeplink.hpp"
#include "fake_shell.hpp"
#include "log/log.hpp"
#include "temp_home.hpp"

namespace vorlo::deeplink {
namespace {

using testing::FakeShell;

// The URLs that reached the pages, in order.
std::vector<std::string> opened(const FakeShell& shell) {
  std::vector<std::string> out;
  for (const auto& e : shell.events_named("deeplink:open")) {
    EXPECT_EQ(e.target, "*");
    out.push_back(e.payload.at("url").get<std::string>());
  }
  return out;
}

TEST(DeepLink, FiltersBySchemeAndSize) {
  const std::string prefix = "vorlowallet://confirm?token=";
  // Fills the URL to exactly 4096 bytes, prefix included: 28 bytes of prefix and 4068 of token.
  // One more byte is refused.
  const std::string at_limit = prefix + std::string(4096 - prefix.size(), 'a');
  struct Case {
    Json payload;
    std::vector<std::string> emitted;
    std::size_t refusals;
  } cases[] = {
      {Json::array({"VORLOWALLET://confirm?token=Ab"}), {"vorlowallet://confirm?token=Ab"}, 0},
      {Json::array({at_limit}), {at_limit}, 0},
      {Json::array({at_limit + "a"}), {}, 1},
      {Json::array({"https://vorlo.example/x", "vorlowallet://send?to=1"}), {"vorlowallet://send?to=1"}, 1},
      {Json::array({"vorlowallet:confirm"}), {}, 1},
      // A path that starts with "//" stays a path: no host to come out with.
      {Json::array({"vorlowallet:/.//receive?currency=btc", "vorlowallet:/..//receive"}), {}, 2},
      {Json::array({"vorlowallet://a", "not a url"}), {}, 0},
      {Json::array({"vorlowallet://a", 7}), {}, 0},
      {Json::object({{"url", "vorlowallet://a"}}), {}, 0},
      {Json::array(), {}, 0},
      // Hosts are kept whole, whatever they begin with.
      {Json::array({"vorlowallet://10.0.0.1.confirm/x", "vorlowallet://127.0.0.1x/a?token=1",
                    "vorlowallet://1.2.3.4.open:8/history"}),
       {"vorlowallet://10.0.0.1.confirm/x", "vorlowallet://127.0.0.1x/a?token=1", "vorlowallet://1.2.3.4.open:8/history"},
       0},
  };
  for (const auto& c : cases) {
    FakeShell shell;
    log::Capture logs;
    int shown = 0;
    deeplink_open_url(shell, c.payload.dump(), [&] {
      ++shown;
      // On the nth call only n - 1 events may exist, which proves that the window is shown before
      // its link is emitted.
      EXPECT_EQ(shell.events_named("deeplink:open").size(), static_cast<std::size_t>(shown - 1));
    });
    EXPECT_EQ(opened(shell), c.emitted) << c.payload.dump().substr(0, 80);
    EXPECT_EQ(shown, static_cast<int>(c.emitted.size()));
    auto lines = logs.find("derin bağlantı reddedildi (şema)");
    EXPECT_EQ(lines.size(), c.refusals) << c.payload.dump().substr(0, 80);
    for (const auto& l : lines) {
      EXPECT_EQ(l.target, "vorlo_wallet_desktop_lib::deeplink");
      // The refused URL is left out of the record, since a link can carry a token.
      EXPECT_TRUE(l.fields.empty());
    }
    if (c.refusals == 0) {
      // Dropped payloads are silent, and so are accepted links.
      EXPECT_EQ(logs.records().size(), 0u);
    }
  }
}

TEST(DeepLink, UnparsablePayloadTextIsDropped) {
  FakeShell shell;
  int shown = 0;
  // The third text is valid JSON but a string, not an array; the last has text after a complete
  // array. Neither may be read in part.
  for (std::string text : {"", "[", "\"vorlowallet://a\"", "[\"vorlowallet://a\"] x"}) {
    deeplink_open_url(shell, text, [&] { ++shown; });
  }
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(shell.events().empty());
}

TEST(DeepLink, SetupListensAndRestoresTheMainWindowFirst) {
  testing::TempHome home;
  FakeShell shell;
  auto main = shell.add_window("main");
  ASSERT_TRUE(app::setup_app(shell, {}).ok());
  // The shell may hand over the array or its text.
  shell.raise_native("deep-link://new-url", Json::array({"vorlowallet://a"}));
  // Here the payload is a JSON string holding the array's text, so it has to be unwrapped before
  // it is parsed.
  shell.raise_native("deep-link://new-url", Json(Json::array({"vorlowallet://b"}).dump()));
  EXPECT_EQ(opened(shell), (std::vector<std::string>{"vorlowallet://a", "vorlowallet://b"}));
  // The restore runs once for each link, hence the same three steps twice.
  EXPECT_EQ(main->operations(), (std::vector<std::string>{"unminimize", "show", "set_focus", "unminimize", "show", "set_focus"}));
}

}  // namespace
}  // namespace vorlo::deeplink
