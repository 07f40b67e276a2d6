#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "command.hpp"
#include "files/files.hpp"
#include "log/log.hpp"
#include "temp_home.hpp"

namespace vorlo::files {
namespace {

using testing::call_command;
using testing::FakeShell;

const LogExportInfo kInfo{"0.1.6", "qa", "linux", "VorloWallet-Desktop (Linux)"};
constexpr std::size_t kMiB = 1024 * 1024;

// Log-like text of exactly `n` bytes that no rule changes.
std::string filler(std::size_t n) {
  std::string out;
  while (out.size() < n) out += "ab c\n";
  out.resize(n);
  return out;
}

std::string header(int files) {
  return "Vorlo Wallet Desktop \u2014 günlük dışa aktarımı\nversion=0.1.6 build=qa platform=linux "
         "ua=VorloWallet-Desktop (Linux)\nfiles=" +
         std::to_string(files) + "\n\n";
}

// Equal texts; else where they first differ. (A failed EXPECT_EQ on texts of megabytes would
// spend minutes on its line diff.)
::testing::AssertionResult same_text(const std::string& got, const std::string& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  return ::testing::AssertionFailure() << got.size() << " bytes, expected " << expected.size() << "; from byte "
                                       << from << " got\n" << got.substr(from, 120) << "\nexpected\n"
                                       << expected.substr(from, 120);
}

struct LogFolder : ::testing::Test {
  LogFolder() { std::filesystem::create_directories(dir); }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
  std::string section(const std::string& name, const std::string& text) {
    return "===== " + name + " =====\n" + text + "\n";
  }
  // Writes `lines` as today's log, exports it through the command and reads the saved file back:
  // the lines of its one section.
  std::vector<std::string> exported_lines(const std::vector<std::string>& lines) {
    std::string log;
    for (const auto& line : lines) log += line + "\n";
    write("vorlo-wallet-desktop.log.2026-12-14", log);
    FakeShell shell;
    auto target = home.root() / "logs.txt";
    shell.fake_dialogs().answer = target.string();
    EXPECT_EQ(call_command(shell, "log_export").value, true);
    std::ifstream in(target, std::ios::binary);
    std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string start = header(1) + "===== vorlo-wallet-desktop.log.2026-12-14 =====\n";
    EXPECT_TRUE(saved.starts_with(start));
    std::vector<std::string> out;
    std::istringstream body(saved.substr(std::min(start.size(), saved.size())));
    for (std::string line; std::getline(body, line);) out.push_back(line);
    EXPECT_TRUE(!out.empty() && out.back().empty());  // the line break that ends the section
    if (!out.empty()) out.pop_back();
    return out;
  }
  struct Exported {
    std::string line;
    std::string exported;
  };
  void expect_exported(const std::vector<Exported>& cases) {
    std::vector<std::string> lines;
    for (const auto& c : cases) lines.push_back(c.line);
    std::vector<std::string> got = exported_lines(lines);
    ASSERT_EQ(got.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
      EXPECT_TRUE(same_text(got[i], cases[i].exported)) << cases[i].line.substr(0, 200);
  }
  // Each value is logged as the field "body" of a line the log's own formatter writes (a line
  // break becomes \n, a return \r; tabs, quotes and backslashes stay) and read back from a saved
  // export, where the field must read as `exported`.
  struct Logged {
    std::string value;
    std::string exported;
  };
  void expect_logged(const std::vector<Logged>& cases) {
    const auto at = log::SystemClock::time_point(std::chrono::sys_days(std::chrono::year(2026) / 12 / 14));
    std::vector<Exported> lines;
    for (const auto& c : cases) {
      const std::string line = log::format_line(at, log::Level::Info, "vorlo_wallet_desktop_lib::net", "cevap",
                                                {{"body", c.value}});
      ASSERT_EQ(line.find('\n'), std::string::npos);
      const std::string prefix = line.substr(0, line.find(" body=") + 6);
      lines.push_back({line, prefix + c.exported});
    }
    expect_exported(lines);
  }
  testing::TempHome home;
  std::filesystem::path dir = home.log_dir();
};

TEST_F(LogFolder, NewestThreeOldestFirst) {
  write("vorlo-wallet-desktop.log.2026-12-11", "one\n");
  write("vorlo-wallet-desktop.log.2026-12-12", "two pin=1234\n");
  write("vorlo-wallet-desktop.log.2026-12-14", "four\n");
  write("vorlo-wallet-desktop.log.2026-12-13", std::string("bad \xFF utf8\n"));
  write("other.log", "x");
  write("Vorlo-wallet-desktop.log.2026-12-15", "x");
  std::filesystem::create_directory(dir / "vorlo-wallet-desktop.log.0-dir");  // sorts first, not selected
  auto e = assemble_log_export(dir, kInfo);
  EXPECT_EQ(e.default_name, "vorlo-wallet-desktop-logs-2026-12-14.txt");
  EXPECT_EQ(e.text, header(3) + section("vorlo-wallet-desktop.log.2026-12-12", "two pin=[redacted]\n") +
                        section("vorlo-wallet-desktop.log.2026-12-13", "bad \uFFFD utf8\n") +
                        section("vorlo-wallet-desktop.log.2026-12-14", "four\n"));
}

// A byte that is not UTF-8 costs only itself: the rest of the day is exported and redacted.
TEST_F(LogFolder, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  write("vorlo-wallet-desktop.log.2026-12-13",
        std::string("pin=1234 \xFF \xC3 cut \xE2\x82\nover\xC0\x80long password=secret\nend \xF0\x9F\x98"));
  auto e = assemble_log_export(dir, kInfo);
  EXPECT_EQ(e.text, header(1) + section("vorlo-wallet-desktop.log.2026-12-13",
                                        "pin=[redacted] \uFFFD \uFFFD cut \uFFFD\uFFFD\nover\uFFFD\uFFFDlong "
                                        "password=[redacted]\nend \uFFFD\uFFFD\uFFFD"));
}

TEST(LogFileFilter, SkipsAnEntryThatCannotBeReadAndGoesOn) {
  std::vector<FolderEntry> entries = {
      std::string("vorlo-wallet-desktop.log.2026-12-12"),
      fail(std::make_error_code(std::errc::io_error)),
      std::string("other.log"),
      std::string("vorlo-wallet-desktop.log.2026-12-11"),
      fail(std::make_error_code(std::errc::io_error)),
      std::string("vorlo-wallet-desktop.log"),
  };
  EXPECT_EQ(log_file_filter("/logs", entries),
            (std::vector<std::filesystem::path>{"/logs/vorlo-wallet-desktop.log",
                                                "/logs/vorlo-wallet-desktop.log.2026-12-11",
                                                "/logs/vorlo-wallet-desktop.log.2026-12-12"}));
}

TEST_F(LogFolder, SuffixCases) {
  struct Case {
    std::vector<std::string> names;
    std::string default_name;
  } cases[] = {
      {{}, "vorlo-wallet-desktop-logs-latest.txt"},
      {{"vorlo-wallet-desktop.log"}, "vorlo-wallet-desktop-logs-latest.txt"},
      {{"vorlo-wallet-desktop.log", "vorlo-wallet-desktop.log.2026-01-02"}, "vorlo-wallet-desktop-logs-2026-01-02.txt"},
      {{"vorlo-wallet-desktop.logvorlo-wallet-desktop.log..x"}, "vorlo-wallet-desktop-logs-x.txt"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (const auto& n : c.names) write(n, "x");
    EXPECT_EQ(assemble_log_export(dir, kInfo).default_name, c.default_name);
  }
  std::filesystem::remove_all(dir);
  auto none = assemble_log_export(dir, kInfo);
  EXPECT_EQ(none.text, header(0));
  EXPECT_EQ(none.default_name, "vorlo-wallet-desktop-logs-latest.txt");
}

// `n` numbered lines of 64 bytes each, from line `first` on, that no rule changes.
std::string lines(char tag, std::size_t n, std::size_t first = 0) {
  std::string out;
  for (std::size_t i = first; i < first + n; ++i) {
    std::string line = std::string(1, tag) + " " + std::to_string(i);
    line.resize(63, ' ');
    out += line + "\n";
  }
  return out;
}

// The budget goes to the newest file first; a file that does not fit keeps its last whole lines
// and the older files get no section; the header counts every selected file.
TEST_F(LogFolder, BudgetIsSpentNewestFirst) {
  constexpr std::size_t kLines = kLogBudget / 64;  // lines of a file that fills the budget
  const std::string names[] = {"vorlo-wallet-desktop.log.2026-12-01", "vorlo-wallet-desktop.log.2026-12-02",
                               "vorlo-wallet-desktop.log.2026-12-03"};
  struct Case {
    const char* what;
    std::size_t lines[3];  // of each file, oldest first
    std::string expected;
  } cases[] = {
      {"a large old file leaves today's log whole",
       {3 * kLines / 2, 1, 2},
       section(names[0], lines('a', kLines - 3, 3 * kLines / 2 - (kLines - 3))) + section(names[1], lines('b', 1)) +
           section(names[2], lines('c', 2))},
      {"a large newest file takes it all",
       {1, 2, 3 * kLines / 2},
       section(names[2], lines('c', kLines, 3 * kLines / 2 - kLines))},
      {"three files of 1 MiB: the newest two",
       {kLines / 2, kLines / 2, kLines / 2},
       section(names[1], lines('b', kLines / 2)) + section(names[2], lines('c', kLines / 2))},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 3; ++i) write(names[i], lines(static_cast<char>('a' + i), c.lines[i]));
    EXPECT_TRUE(same_text(assemble_log_export(dir, kInfo).text, header(3) + c.expected)) << c.what;
  }
  // One byte more than fits: the cut falls inside the first kept line, which goes too.
  write(names[0], "x" + lines('a', kLines - 3));
  write(names[1], lines('b', 1));
  write(names[2], lines('c', 2));
  EXPECT_TRUE(same_text(assemble_log_export(dir, kInfo).text,
                        header(3) + section(names[0], lines('a', kLines - 4, 1)) + section(names[1], lines('b', 1)) +
                            section(names[2], lines('c', 2))));
}

// A cut file keeps its end from the first whole line on: a line cut in its key word, or in a
// long token, would be exported with the secret bare.
TEST_F(LogFolder, CutKeepsWholeLinesOnly) {
  const std::string line = "2026-12-01T09:00:00.000000Z  INFO x: password=hunter2 id abcdefghijklmnopqrstuvwxyz0123";
  // Bytes of the file before the budget's start.
  const std::size_t cuts[] = {
      line.find("word="),    // in the key word: "word=hunter2" would be exported bare
      line.find("ghijklm"),  // 24 characters of the token, below the long-word rule's length
      line.size(),           // at the line break itself
      line.size() + 1,       // just after it: the next line is whole and stays
  };
  for (std::size_t cut : cuts) {
    const std::string rest = filler(kLogBudget + cut - line.size() - 1);
    write("vorlo-wallet-desktop.log.2026-12-01", line + "\n" + rest);
    EXPECT_TRUE(same_text(assemble_log_export(dir, kInfo).text,
                          header(1) + section("vorlo-wallet-desktop.log.2026-12-01", rest)))
        << "cut at " << cut;
  }
  // No line break after the cut: nothing of that file is kept.
  write("vorlo-wallet-desktop.log.2026-12-01", std::string(kLogBudget, 'a') + " pin=1234");
  EXPECT_TRUE(
      same_text(assemble_log_export(dir, kInfo).text, header(1) + section("vorlo-wallet-desktop.log.2026-12-01", "")));
}

TEST_F(LogFolder, CommandSavesThroughTheDialog) {
  write("vorlo-wallet-desktop.log.2026-12-14", "2026-12-14T10:00:00Z INFO x: giriş email=ayse@example.com\n");
  FakeShell shell;
  auto target = home.root() / "logs.txt";
  shell.fake_dialogs().answer = target.string();
  auto r = call_command(shell, "log_export");
  ASSERT_TRUE(r.ok) << r.value;
  EXPECT_EQ(r.value, true);
  std::ifstream in(target, std::ios::binary);
  std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved, header(1) + section("vorlo-wallet-desktop.log.2026-12-14",
                                       "2026-12-14T10:00:00Z INFO x: giriş email=a***@example.com\n"));
  auto request = shell.fake_dialogs().requests.at(0);
  EXPECT_EQ(request.default_name, "vorlo-wallet-desktop-logs-2026-12-14.txt");
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].label, "Metin");
  EXPECT_EQ(request.filters[0].extensions, std::vector<std::string>{"txt"});

  shell.fake_dialogs().answer.reset();
  EXPECT_EQ(call_command(shell, "log_export").value, false);
  EXPECT_EQ(call_command(shell, "log_export", Json::object(), "tray").value["message"], "forbidden window");
  EXPECT_EQ(shell.fake_dialogs().requests.size(), 2u);
}

// The forms of a secret beyond a bare key=value, each line read back from a saved export.
TEST_F(LogFolder, ExportedLinesHideEveryFormOfASecret) {
  const std::string k30 = "abcdefghijklmnopqrstuvwxyz0123";
  const std::vector<Exported> cases = {
      // JSON members: the key word in double quotes before its colon.
      {R"(body={"email":"x","password":"hunter2","pin": "7712"})",
       R"(body={"email":"x","password":"[redacted]","pin": "[redacted]"})"},
      {R"({"otp_code":"123 456","remember":true,"pin":7712})",
       R"({"otp_code":"[redacted]","remember":true,"pin":[redacted]})"},
      {R"({"Authorization" : "Bearer abc.def","password":"a\"b,c"})",
       R"({"Authorization" : "[redacted]","password":"[redacted]"})"},
      {R"({"access_token":"t1","device_token":"t2","secret":"","token":null})",
       R"({"access_token":"[redacted]","device_token":"[redacted]","secret":"","token":null})"},
      {R"(cut {"pin":"77)", R"(cut {"pin":"[redacted])"},
      {R"({"pin":" 7 7\" x)", R"({"pin":"[redacted])"},
      {R"({"mytoken":"x","token_type":"y","pins":"z"})", R"({"mytoken":"x","token_type":"y","pins":"z"})"},
      // Compound names that end in a key word, and pin_code.
      {"access_token=a1 refresh_token=r2 pin_code=1234 new_pin=5678 New-PIN: 9",
       "access_token=[redacted] refresh_token=[redacted] pin_code=[redacted] new_pin=[redacted] New-PIN: [redacted]"},
      {"mytoken=abc token_type=x pins=1 --pin=4", "mytoken=abc token_type=x pins=1 --pin=[redacted]"},
      // The credential after an authorization scheme.
      {"authorization: Bearer " + k30, "authorization: Bearer [redacted]"},
      {"Authorization: Basic dXNlcjpwYXNz, next", "Authorization: Basic [redacted], next"},
      // Long tokens holding "_" or "-".
      {"key ghp_" + k30 + " ok", "key ghp_ab\u20260123 ok"},
      {"id=123e4567-e89b-12d3-a456-426614174000.", "id=123e45\u20264000."},
      {"sk-live-" + k30.substr(0, 18) + " 0123456789-abcdefghij-abc", "sk-liv\u2026opqr 0123456789-abcdefghij-abc"},
      {"_" + k30 + "_x " + k30 + "_", "_" + k30 + "_x " + k30 + "_"},
      {"--ghp_" + k30 + " \u00E9-" + k30 + "-x", "--ghp_ab\u20260123 \u00E9-abcdef\u20260123-x"},
      {"_b-token" + k30 + "-Cookie: c1 \u00FC-pin=2", "_b-tokena\u20260123-Cookie: [redacted] \u00FC-pin=[redacted]"},
      {"2026-12-14T10:00:00.000000Z  INFO vorlo_wallet_desktop_lib::session: giriş",
       "2026-12-14T10:00:00.000000Z  INFO vorlo_wallet_desktop_lib::session: giriş"},
  };
  expect_exported(cases);
}

// Secrets in quoted JSON bodies, arrays and objects, Python-style quotes, camelCase names and
// authorization schemes the rule does not know.
TEST_F(LogFolder, ExportedLinesHideSecretsInNestedAndQuotedForms) {
  expect_exported({
      {R"(body="{\"password\":\"hunter2\"}")", R"(body="{\"password\":\"[redacted]\"}")"},
      {R"(message: "answer {\"otp_code\":\"482913\"}")", R"(message: "answer {\"otp_code\":\"[redacted]\"}")"},
      {R"(body="{\"pin\":\"a\\\"b\\\\\",\"id\":\"7\"}")", R"(body="{\"pin\":\"[redacted]\",\"id\":\"7\"}")"},
      {R"(body="{\"pin\":\"77)", R"(body="{\"pin\":\"[redacted])"},
      {R"({"password":["hunter2"]})", R"({"password":[redacted]})"},
      {R"({"secret":{"value":"hunter2"},"id":5})", R"({"secret":[redacted],"id":5})"},
      {R"({"token":[["a]"],{"b":["c"]},"d"],"next":1})", R"({"token":[redacted],"next":1})"},
      {R"({"pin":[[[[["deep"]]]]],"next":1})", R"({"pin":[redacted])"},
      {R"({"pin":["open)", R"({"pin":[redacted])"},
      {R"(body="{\"secret\":{\"value\":\"hunter2\"}}")", R"(body="{\"secret\":[redacted]}")"},
      {R"({'password': 'hunter2', 'pin': 'it\'s', 'otp': ['1']})",
       R"({'password': '[redacted]', 'pin': '[redacted]', 'otp': [redacted]})"},
      {"authorization: Token 9f8e7d6c5b", "authorization: Token [redacted]"},
      {"Authorization: DPoP q7Lm2Xz9", "Authorization: DPoP [redacted]"},
      {"Authorization: Xyz q7Lm2Xz9 rest", "Authorization: [redacted] rest"},
      {R"(authorization="Bearer q7Lm2Xz9")", R"(authorization=[redacted]")"},
      {"authorization=q7Lm2Xz9 next=1", "authorization=[redacted] next=1"},
      {"Proxy-Authorization: Negotiate q7Lm2Xz9", "Proxy-Authorization: Negotiate [redacted]"},
      {R"(Authorization: Digest username="bob", realm="a, b", response="6629fae4" next)",
       "Authorization: Digest [redacted] next"},
      {"authorization: AWS4-HMAC-SHA256 Credential=AKIA/x, SignedHeaders=host, Signature=fe5f80f7",
       "authorization: AWS4-HMAC-SHA256 [redacted]"},
      {R"({"otpCode":"482913","pinCode":"1"})", R"({"otpCode":"[redacted]","pinCode":"[redacted]"})"},
      {R"({"oldPin":"4829","newPin":"7712"})", R"({"oldPin":"[redacted]","newPin":"[redacted]"})"},
      {"oldPin=4829 accessToken=t1 otpCode=2", "oldPin=[redacted] accessToken=[redacted] otpCode=[redacted]"},
      {R"({"mytoken":"x","pinned":"y","tokenType":"z"})", R"({"mytoken":"x","pinned":"y","tokenType":"z"})"},
  });
}

// Secrets in the forms the line writer leaves them: each line is written by the log's own
// formatter (a line break in a value becomes \n, quotes stay) and read back from a saved export.
TEST_F(LogFolder, SecretsInTheFormsALogLineHoldsThem) {
  expect_logged({
      {"{\"otp_code\":\n\"482913\"}", R"({"otp_code":\n"[redacted]"})"},
      {"{\"pin\"\n:\n7712}", R"({"pin"\n:\n[redacted]})"},
      {"password:\n hunter2", R"(password:\n [redacted])"},
      {R"({"msg":"password: \"hunter2\""})", R"({"msg":"password: [redacted]\""})"},
      {R"({"msg":"pin=\"7712\", ok"})", R"({"msg":"pin=[redacted]\", ok"})"},
      {R"({"msg":"pin:\t7712"})", R"({"msg":"pin:\t[redacted]"})"},
      {R"(token=a\b\\c d)", R"(token=[redacted] d)"},
      {R"({"password"=>"hunter2", "pin"=>"7712"})", R"({"password"=>"[redacted]", "pin"=>"[redacted]"})"},
      {R"({:otp_code => "482913", secret=>s3cr3t})", R"({:otp_code => [redacted]", secret=>[redacted])"},
      {R"(authorization: Digest response="s3cr3tResp0nse)", "authorization: Digest [redacted]"},
      {"authorization: Digest nonce=\"n1\", response=\"s3cr3t\ncont", "authorization: Digest [redacted]"},
      {R"({"h":"Authorization: Digest response=\"s3cr3t\", nc=1"})", R"({"h":"Authorization: Digest [redacted]"})"},
      {R"({"h":"Authorization: Bearer \"s3cr3t\""})", R"({"h":"Authorization: Bearer [redacted]\""})"},
  });
}

// A key right after an escaped line break, return or tab is found as after white space; and a
// value holding a backslash before n, r or t is redacted whole, since the log cannot tell that
// backslash from an escape. Both hold for files older builds wrote: the line format is the same.
TEST_F(LogFolder, AKeyAfterAnEscapeAndABackslashInAValue) {
  expect_logged({
      // Keys after the writer's escapes of a line break and a return.
      {"user=bob\npassword=hunter2", R"(user=bob\npassword=[redacted])"},
      {"Host: api\r\nauthorization: Basic dXNlcjpwYXNz", R"(Host: api\r\nauthorization: Basic [redacted])"},
      {"GET /\ncookie: sid=a1b2; theme=dark", R"(GET /\ncookie: [redacted]; theme=dark)"},
      {"ok\rtoken=t1 next", R"(ok\rtoken=[redacted] next)"},
      {"a\n\nsecret: s3 b", R"(a\n\nsecret: [redacted] b)"},
      // A key after a JSON encoder's escape of a tab or a line break inside a logged body.
      {R"({"m":"a\tpin=7712"})", R"({"m":"a\tpin=[redacted]"})"},
      {R"({"m":"x\notp_code: 482913, y"})", R"({"m":"x\notp_code: [redacted], y"})"},
      // A backslash before n, r or t inside a value does not end it.
      {R"(password=C:\temp1 next=1)", "password=[redacted] next=1"},
      {R"(pin=12\n34)", "pin=[redacted]"},
      {R"(token=t0k\r3n, more)", "token=[redacted], more"},
      {R"(Authorization: Bearer ab\tcd)", "Authorization: Bearer [redacted]"},
      {R"({"msg":"secret=s\n3\"}"})", R"({"msg":"secret=[redacted]\"}"})"},
      // So a value the writer ended with an escaped line break takes the next line's first word.
      {"pin=7712\nuser=bob next", "pin=[redacted] next"},
      // The escape rule around a separator holds as before.
      {"password:\n hunter2", R"(password:\n [redacted])"},
      {R"(pin\t=\t7712)", R"(pin\t=\t[redacted])"},
  });
}

// A value of any length is redacted and leaves the lines after it redacted too.
TEST_F(LogFolder, LongValuesKeepTheRestOfTheFileRedacted) {
  const std::string run(2500, 'a');
  std::string escapes;
  for (int i = 0; i < 50'000; ++i) escapes += "\\\"";
  std::string words;
  for (int i = 0; i < 5'000; ++i) words += "a_";
  std::string array = "[";
  for (int i = 0; i < 20'000; ++i) array += "\"1\",";
  array += "\"2\"]";
  expect_exported({
      {"\"token\":\"" + run, "\"token\":\"[redacted]"},
      {"{\"token\":\"" + run + "\"}", "{\"token\":\"[redacted]\"}"},
      {"{\"secret\":\"" + escapes + "\"}", "{\"secret\":\"[redacted]\"}"},
      {"body=\"{\\\"pin\\\":\\\"" + run + "\\\"}\"", "body=\"{\\\"pin\\\":\\\"[redacted]\\\"}\""},
      {"{\"" + words + "token\":\"x\"}", "{\"a_a_a_\u2026oken\":\"[redacted]\"}"},
      {"{\"pin\":" + array + "}", "{\"pin\":[redacted]}"},
      {"password=hunter2 device_token=dt9f2c", "password=[redacted] device_token=[redacted]"},
  });
}

TEST(LogExport, UnresolvedFolder) {
  FakeShell shell;
  auto r = export_logs_blocking(shell, fail(std::string("unknown home directory")), kInfo);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "log dir: unknown home directory");
  EXPECT_TRUE(shell.fake_dialogs().requests.empty());
}

}  // namespace
}  // namespace vorlo::files
