#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "command.hpp"
#include "files/files.hpp"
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

struct LogFolder : ::testing::Test {
  LogFolder() { std::filesystem::create_directories(dir); }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
  std::string section(const std::string& name, const std::string& text) {
    return "===== " + name + " =====\n" + text + "\n";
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

TEST_F(LogFolder, BudgetKeepsTheEndOfTheOldest) {
  std::string big = "HEAD " + filler(3 * kMiB - 10) + " TAIL";
  write("vorlo-wallet-desktop.log.2026-12-01", big);
  write("vorlo-wallet-desktop.log.2026-12-02", "second\n");
  write("vorlo-wallet-desktop.log.2026-12-03", "third\n");
  auto e = assemble_log_export(dir, kInfo);
  std::string expected_body = big.substr(big.size() - kLogBudget);
  EXPECT_EQ(e.text.size(), header(3).size() + section("vorlo-wallet-desktop.log.2026-12-01", expected_body).size());
  EXPECT_TRUE(e.text.starts_with(header(3)));
  EXPECT_EQ(e.text.find("second"), std::string::npos);
  EXPECT_EQ(e.text.find("HEAD"), std::string::npos);
  EXPECT_EQ(e.text, header(3) + section("vorlo-wallet-desktop.log.2026-12-01", expected_body));
  EXPECT_TRUE(e.text.ends_with(" TAIL\n"));
}

TEST_F(LogFolder, ThreeFilesOfOneMiB) {
  for (char c : {'1', '2', '3'}) write(std::string("vorlo-wallet-desktop.log.2026-12-0") + c, filler(kMiB));
  auto e = assemble_log_export(dir, kInfo);
  EXPECT_EQ(e.text, header(3) + section("vorlo-wallet-desktop.log.2026-12-01", filler(kMiB)) +
                        section("vorlo-wallet-desktop.log.2026-12-02", filler(kMiB)));
}

TEST_F(LogFolder, CutMovesToACharacterBoundary) {
  // 2 MiB + 1 bytes: the cut would start inside "é"; it starts after it, leaving 1 byte of budget.
  write("vorlo-wallet-desktop.log.2026-12-01", "\u00E9" + filler(kLogBudget - 1));
  write("vorlo-wallet-desktop.log.2026-12-02", "xyz");
  write("vorlo-wallet-desktop.log.2026-12-03", "never");
  auto e = assemble_log_export(dir, kInfo);
  EXPECT_EQ(e.text.find("\u00E9"), std::string::npos);
  EXPECT_TRUE(e.text.ends_with(section("vorlo-wallet-desktop.log.2026-12-02", "z")));  // the third: no section
  EXPECT_EQ(e.text.size(), header(3).size() + section("vorlo-wallet-desktop.log.2026-12-01", "").size() +
                               (kLogBudget - 1) + section("vorlo-wallet-desktop.log.2026-12-02", "z").size());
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

TEST(LogExport, UnresolvedFolder) {
  FakeShell shell;
  auto r = export_logs_blocking(shell, fail(std::string("unknown home directory")), kInfo);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "log dir: unknown home directory");
  EXPECT_TRUE(shell.fake_dialogs().requests.empty());
}

}  // namespace
}  // namespace vorlo::files
