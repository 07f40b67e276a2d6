/*
 * Covers saving a file at the user's request. The helpers are tested first: cleaning the suggested
 * name, deriving a dialog filter from it, and strict base64 decoding. The fixture tests then run
 * export_file with a fake dialog that supplies the chosen path, and read the result back from a
 * temporary home. The checks on window, size and encoding have to finish before the dialog opens,
 * so the user is not asked for a place for content that will be refused.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "command.hpp"
#include "files/files.hpp"
#include "log/log.hpp"
#include "temp_home.hpp"

namespace vorlo::files {
namespace {

using testing::call_command;
using testing::FakeShell;

// Binary mode and stream iterators keep each byte, including NUL and line ends.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Spaces are trimmed first, then dots, and the cut to 96 characters comes last. So " . . " loses
// its outer spaces, then its dots, and one space is left. And 95 letters with ".csv" are cut right
// after the dot, which leaves an empty extension and the generic filter. A replaced character
// gives one underscore however many bytes it has.
TEST(ExportName, CleaningTrimmingAndFilters) {
  struct Case {
    std::string name;
    std::string clean;
    std::optional<shell::FileFilter> filter;
  } cases[] = {
      {"report: 2024/01 final.csv", "report_ 2024_01 final.csv", shell::FileFilter{"CSV", {"csv"}}},
      {"  ...  ", "export", std::nullopt},
      {" . . ", " ", std::nullopt},  // spaces uncovered by the dot trim stay
      {"", "export", std::nullopt},
      {". report.txt", " report.txt", shell::FileFilter{"Metin", {"txt"}}},
      {".csv", "csv", std::nullopt},
      {"Data.JSON", "Data.JSON", shell::FileFilter{"JSON", {"json"}}},
      {"\u00FC\u015F\u0131\u00C7 \U0001F600.png", "\u00FC\u015F\u0131\u00C7 _.png", shell::FileFilter{"PNG", {"png"}}},
      {repeat("\u00FC", 200), repeat("\u00FC", 96), std::nullopt},
      {std::string(95, 'a') + ".csv", std::string(95, 'a') + ".", shell::FileFilter{"Dosya", {""}}},
      {"a\u00A0b\tc\\d", "a_b_c_d", std::nullopt},
      {"x.tar.GZ", "x.tar.GZ", shell::FileFilter{"Dosya", {"gz"}}},
      {"\u0663\u2163\u00B2 \u0915\u093F", "\u0663\u2163\u00B2 \u0915\u093F", std::nullopt},
      {"a\xFF" "b", "a_b", std::nullopt},
  };
  for (const auto& c : cases) {
    std::string clean = clean_export_name(c.name);
    EXPECT_EQ(clean, c.clean) << c.name;
    // Filters are derived from the cleaned name: ".csv" has lost its dot by then and gets none.
    // The extension is lowered for the filter while the name keeps its case.
    auto filters = export_filters(clean);
    if (!c.filter) {
      EXPECT_TRUE(filters.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(filters.size(), 1u) << c.name;
    EXPECT_EQ(filters[0].label, c.filter->label) << c.name;
    EXPECT_EQ(filters[0].extensions, c.filter->extensions) << c.name;
  }
}

// A text passes only if it is the one encoding of its bytes. "Zm8=" ends in digit 60, whose two
// unused low bits are zero; "Zm9=" ends in 61, which sets one of them, and is refused. Missing or
// surplus padding, line breaks and the URL alphabet are refused as well.
TEST(ExportBase64, OnlyCanonicalBase64) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"Zm9vYmFy", "foobar"}, {"Zm8=", "fo"},   {"Zg==", "f"},          {"", ""},
      {"Zm8", std::nullopt},  {"Zg", std::nullopt}, {"Zg=", std::nullopt}, {"Zg===", std::nullopt},
      {"Zm9=", std::nullopt},  // unused bits not zero
      {"Zm9v\nYmFy", std::nullopt}, {"Zm9v YmFy", std::nullopt}, {"Zm9v-_8=", std::nullopt},
      {"Zm9vYmFy\n", std::nullopt},
      // Bytes past ASCII are no base64 digits (the library's decoder reads each of them as "/").
      {"Zm9v\xC1" "A==", std::nullopt}, {"Zm9\x80", std::nullopt}, {"Zm9v\xC3\xA9", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_base64(c.text), c.bytes) << c.text;
}

// The dialog answers with a path inside the temporary home unless a test changes it. The home is
// declared before the shell, so it is destroyed after it.
struct ExportFixture : ::testing::Test {
  ExportFixture() { shell.fake_dialogs().answer = (home.root() / "out.bin").string(); }
  std::filesystem::path out() const { return home.root() / "out.bin"; }
  std::size_t dialogs() {
    // The request list belongs to the fake dialog's mutex, since commands may add to it from
    // another thread.
    std::lock_guard lock(shell.fake_dialogs().mutex);
    return shell.fake_dialogs().requests.size();
  }
  testing::TempHome home;
  FakeShell shell;
};

TEST_F(ExportFixture, WritesDecodedOrVerbatimContent) {
  // "AAH/" holds the digits 0, 0, 7 and 63, which decode to the bytes 00 01 FF; the expected
  // string needs its explicit length because it starts with NUL. Only the exact word "base64"
  // decodes. "BASE64", "utf8" and null write the text as it came.
  struct Case {
    Json encoding;
    std::string content;
    std::string written;
  } cases[] = {
      {"base64", "AAH/", std::string("\x00\x01\xFF", 3)},
      {"utf8", "AAH/", "AAH/"},
      {"BASE64", "AAH/", "AAH/"},
      {nullptr, "\u00FC\n", "\u00FC\n"},
  };
  for (const auto& c : cases) {
    log::Capture logs;
    auto r = call_command(shell, "export_file", {{"name", "qr.png"}, {"content", c.content}, {"encoding", c.encoding}});
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_EQ(r.value, true);
    // Each row writes to the same path, so this also shows that the former content is gone.
    EXPECT_EQ(read_file(out()), c.written);
    auto lines = logs.find("dışa aktarıldı");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].target, "vorlo_wallet_desktop_lib::files");
    EXPECT_EQ(*lines[0].field("file"), out().string());
  }
  auto request = shell.fake_dialogs().requests.back();
  EXPECT_EQ(request.default_name, "qr.png");
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].label, "PNG");
}

TEST_F(ExportFixture, RefusalsComeBeforeAnyDialog) {
  // Sits exactly on the limit; a row below adds one byte to cross it.
  const std::string limit(kContentLimit, 'x');
  struct Case {
    Json args;
    std::string window;
    std::string message;
  } cases[] = {
      {{{"name", "a.csv"}, {"content", "Zm8"}, {"encoding", "base64"}}, "main", "export: bad base64"},
      {{{"name", "a.csv"}, {"content", "Zm9v\nYmFy"}, {"encoding", "base64"}}, "main", "export: bad base64"},
      {{{"name", "a.csv"}, {"content", limit + "x"}}, "main", "export: too large"},
      {{{"name", "a.csv"}, {"content", "x"}}, "tray", "forbidden window"},
      {{{"name", "a.csv"}, {"content", "x"}}, "receive-compact", "forbidden window"},
  };
  for (const auto& c : cases) {
    auto r = call_command(shell, "export_file", c.args, c.window);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value["message"], c.message);
  }
  // Checked after all rows: not one of the refusals opened a dialog.
  EXPECT_EQ(dialogs(), 0u);

  auto missing = call_command(shell, "export_file", {{"name", "a.csv"}}, "tray");
  // The missing key is reported even to the tray, which may not export at all, so arguments are
  // read before the window is checked.
  EXPECT_EQ(missing.value, "invalid args `content` for command `export_file`: command export_file missing required key content");

  auto at_limit = call_command(shell, "export_file", {{"name", "a.csv"}, {"content", limit}});
  EXPECT_EQ(at_limit.value, true);
  // One dialog in total, opened by the call whose content is exactly at the limit.
  EXPECT_EQ(dialogs(), 1u);
  EXPECT_EQ(std::filesystem::file_size(out()), kContentLimit);
}

TEST_F(ExportFixture, CancelPathAndWriteOutcomes) {
  // An empty answer stands for a dialog the user cancelled. That is a normal result, false, and
  // not an error.
  shell.fake_dialogs().answer.reset();
  auto cancelled = call_command(shell, "export_file", {{"name", "a.txt"}, {"content", "x"}});
  EXPECT_EQ(cancelled.value, false);
  EXPECT_FALSE(std::filesystem::exists(out()));

  shell.fake_dialogs().answer = "relative/out.txt";
  EXPECT_TRUE(call_command(shell, "export_file", {{"name", "a"}, {"content", "x"}}).value["message"]
                  .get<std::string>().starts_with("path: "));

  // The parent directory does not exist, and the export reports the system's error instead of
  // creating it.
  shell.fake_dialogs().answer = (home.root() / "missing" / "out.txt").string();
  EXPECT_EQ(call_command(shell, "export_file", {{"name", "a"}, {"content", "x"}}).value["message"],
            "write: No such file or directory");

  shell.fake_dialogs().failure = "portal gone";
  EXPECT_EQ(call_command(shell, "export_file", {{"name", "a"}, {"content", "x"}}).value["message"], "path: portal gone");
  // Cleared so that the calls below reach the write again.
  shell.fake_dialogs().failure.reset();

  // An existing file is truncated; a new one gets 0666 less the umask.
  std::ofstream(out()) << "much longer old content";
  shell.fake_dialogs().answer = out().string();
  ASSERT_EQ(call_command(shell, "export_file", {{"name", "a"}, {"content", "new"}}).value, true);
  EXPECT_EQ(read_file(out()), "new");
  // Removed first because a file that exists keeps its mode when it is truncated; the mode check
  // needs a new one.
  std::filesystem::remove(out());
  // The umask can be read only by setting it, so a value is put in and the old one restored at
  // once, before the export creates its file.
  mode_t mask = ::umask(022);
  ::umask(mask);
  ASSERT_EQ(call_command(shell, "export_file", {{"name", "a"}, {"content", "new"}}).value, true);
  struct stat st {};
  ASSERT_EQ(::stat(out().c_str(), &st), 0);
  // With a umask of 022, for example, the file gets 0644.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

}  // namespace
}  // namespace vorlo::files
