// Every reader of JSON from outside takes a valid text and refuses the same text with a NUL
// byte and junk after it (the JSON lexer alone would stop at the NUL and call it valid).

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/json_read.hpp"
#include "deeplink/deeplink.hpp"
#include "fake_shell.hpp"
#include "net/net.hpp"
#include "prefs/prefs.hpp"
#include "shell/call_message.hpp"
#include "shell/instance_socket.hpp"
#include "shell/window_state.hpp"
#include "updater/updater.hpp"
#include "ws/ws.hpp"

namespace vorlo {
namespace {

using testing::FakeShell;

TEST(ReadJson, RefusesANulAnywhere) {
  struct Case {
    std::string text;
    bool read;
  } cases[] = {
      {R"({"":""})", true},
      {" [1, 2] \n", true},
      {R"("a\u0000b")", true},  // an escaped NUL inside a string is a character like any other
      {std::string(R"({"":""})") + '\0' + "\xF6", false},
      {std::string(R"({"":""})") + '\0', false},
      {std::string(1, '\0') + "{}", false},
      {std::string(R"({"a":")") + '\0' + R"("})", false},
      {"{} {}", false},
      // A byte order mark is skipped only as the very first bytes.
      {"\xEF\xBB\xBF{\"cmd\": \"\"}", true},
      {" \xEF\xBB\xBF{}", false},
      {"{}\xEF\xBB\xBF", false},
      {"\xEF\xBB\xBF\xEF\xBB\xBF{}", false},
  };
  for (const auto& c : cases) EXPECT_EQ(!read_json(c.text).is_discarded(), c.read) << ::testing::PrintToString(c.text);
  EXPECT_TRUE(read_json<shell::OrderedJson>(std::string("[]") + '\0').is_discarded());
}

struct Reader {
  const char* name;
  std::string valid;
  std::function<bool(const std::string&)> reads;
};

TEST(OutsideJson, EveryReaderRefusesTextAfterANul) {
  const std::string manifest =
      R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://h/p.tar.gz","signature":"s"}}})";
  const Reader readers[] = {
      {"prefs.json", R"({"language":"\"tr\""})", [](const std::string& t) { return !prefs::parse(t).empty(); }},
      {"window state", R"({"main":{"width":900}})",
       [](const std::string& t) { return !shell::read_window_states(t).empty(); }},
      {"hand-over", R"({"args":["vorlowallet://x"],"cwd":"/"})",
       [](const std::string& t) { return shell::read_hand_over(t).has_value(); }},
      {"call message", R"({"cmd":"app_info","args":{}})",
       [](const std::string& t) { return shell::read_call_message(t).ok(); }},
      {"backend answer", R"({"uid":"U1"})",
       [](const std::string& t) { return net::detail::decode_body("application/json", t).is_object(); }},
      {"update manifest", manifest,
       [](const std::string& t) {
         auto r = updater::read_manifest(t, "linux-x86_64", "0.1.6");
         return r.ok() && r->has_value();
       }},
      {"stream message", R"({"balances":[["btc","1"]]})",
       [](const std::string& t) {
         FakeShell shell;
         ws::ws_dispatch(shell, t);
         return !shell.events_named("ws:balances").empty();
       }},
      {"deep links", R"(["vorlowallet://confirm?token=abc"])",
       [](const std::string& t) {
         FakeShell shell;
         deeplink::deeplink_open_url(shell, t, [] {});
         return !shell.events_named("deeplink:open").empty();
       }},
  };
  const std::string junk = std::string(1, '\0') + "\xF6 junk";
  for (const auto& r : readers) {
    EXPECT_TRUE(r.reads(r.valid)) << r.name;
    EXPECT_FALSE(r.reads(r.valid + junk)) << r.name;
    EXPECT_FALSE(r.reads(r.valid + "\n" + junk)) << r.name;
  }
}

}  // namespace
}  // namespace vorlo
