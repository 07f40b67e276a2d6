#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include <boost/asio/buffer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "command.hpp"
#include "fake_backend.hpp"
#include "temp_home.hpp"
#include "updater/updater.hpp"

namespace vorlo::updater {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::FakeBackend;
using testing::FakeShell;
using testing::Reply;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& p, std::string_view text, bool executable = false) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
  if (executable) fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

int run(const std::string& command) { return std::system(command.c_str()); }

// A scratch folder with a minisign key pair made by Debian's minisign command.
class Scratch {
 public:
  Scratch() {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("vorlo-updater-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(root_);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& root() const { return root_; }

  // The Base64 of the public-key file, as the configuration holds it.
  std::string make_key(const std::string& name) {
    const auto pub = root_ / (name + ".pub");
    const auto sec = root_ / (name + ".key");
    EXPECT_EQ(run("minisign -G -W -p '" + pub.string() + "' -s '" + sec.string() + "' >/dev/null"), 0);
    std::string text = read_file(pub);
    return base64(text);
  }
  // The signature file's text; `legacy` signs the data itself instead of its hash.
  std::string sign(const std::string& key, const fs::path& file, bool legacy = false) {
    const auto sig = root_ / "out.minisig";
    EXPECT_EQ(run("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + (root_ / (key + ".key")).string() +
                  "' -m '" + file.string() + "' -x '" + sig.string() + "' -t 'vorlo test' >/dev/null"),
              0);
    return read_file(sig);
  }
  // A gzip tar of `files` (relative path -> content); the executable gets its x bit.
  std::string package(const std::map<std::string, std::string>& files) {
    const auto dir = root_ / "pkg";
    fs::remove_all(dir);
    for (const auto& [rel, text] : files) write_file(dir / rel, text, rel == kExecutableName);
    const auto out = root_ / "pkg.tar.gz";
    EXPECT_EQ(run("tar -czf '" + out.string() + "' -C '" + dir.string() + "' ."), 0);
    return read_file(out);
  }

  static std::string base64(std::string_view text) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
      unsigned v = (static_cast<unsigned char>(text[i]) << 16) | (static_cast<unsigned char>(text[i + 1]) << 8) |
                   static_cast<unsigned char>(text[i + 2]);
      for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
    }
    if (i < text.size()) {
      unsigned v = static_cast<unsigned char>(text[i]) << 16;
      if (i + 1 < text.size()) v |= static_cast<unsigned char>(text[i + 1]) << 8;
      out.push_back(kAlphabet[(v >> 18) & 63]);
      out.push_back(kAlphabet[(v >> 12) & 63]);
      out.push_back(i + 1 < text.size() ? kAlphabet[(v >> 6) & 63] : '=');
      out.push_back('=');
    }
    return out;
  }

 private:
  fs::path root_;
};

TEST(UpdaterVersion, OnlyAHigherVersionIsOffered) {
  struct Case {
    const char* offered;
    const char* current;
    bool offered_as_update;
  } cases[] = {
      {"0.1.7", "0.1.6", true},       {"0.1.6", "0.1.6", false},       {"0.1.5", "0.1.6", false},
      {"0.2.0", "0.1.16", true},      {"0.1.10", "0.1.9", true},       {"1.0.0", "0.99.99", true},
      {"0.1.7-beta.1", "0.1.6", true}, {"0.1.6-beta.1", "0.1.6", false}, {"0.1.6", "0.1.6-rc.2", true},
      {"0.1.6-rc.10", "0.1.6-rc.9", true}, {"v0.1.7", "0.1.6", true},  {"0.1.7+build.5", "0.1.7", false},
  };
  for (const auto& c : cases) {
    std::string manifest = std::string(R"({"version":")") + c.offered +
                           R"(","platforms":{"linux-x86_64":{"url":"http://x/p","signature":"s"}}})";
    auto r = read_manifest(manifest, kPlatformKey, c.current);
    ASSERT_TRUE(r.ok()) << c.offered << ": " << r.error();
    EXPECT_EQ(r->has_value(), c.offered_as_update) << c.offered << " against " << c.current;
  }
  for (const char* bad : {"1.2", "1.2.3.4", "01.2.3", "1.2.x", "", "1.2.3-", "1.2.3-a..b"}) {
    EXPECT_FALSE(parse_version(bad)) << bad;
  }
}

TEST(UpdaterManifest, DatesNotesAndRefusals) {
  struct DateCase {
    const char* rfc3339;
    const char* shown;
  } dates[] = {
      {"2026-12-14T09:05:00Z", "2026-12-14 9:05:00.0 +00:00:00"},
      {"2026-12-14T21:05:09.250Z", "2026-12-14 21:05:09.25 +00:00:00"},
      {"2026-01-02T00:00:00.000+03:30", "2026-01-02 0:00:00.0 +03:30:00"},
      {"2026-01-02 10:11:12-05:00", "2026-01-02 10:11:12.0 -05:00:00"},
  };
  for (const auto& d : dates) EXPECT_EQ(format_pub_date(d.rfc3339).value_or("none"), d.shown) << d.rfc3339;
  for (const char* bad : {"2026-12-14", "2026-12-14T09:05:00", "2026-13-14T09:05:00Z", "yesterday"}) {
    EXPECT_FALSE(format_pub_date(bad)) << bad;
  }

  // Without notes and date both keys are still there, as null.
  auto bare = read_manifest(R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://h/p.tar.gz","signature":"s"}}})",
                            kPlatformKey, "0.1.6");
  ASSERT_TRUE(bare.ok() && bare->has_value());
  EXPECT_EQ(update_info_json(**bare).dump(), R"({"version":"0.2.0","currentVersion":"0.1.6","notes":null,"date":null})");
  auto full = read_manifest(
      R"({"version":"0.2.0","notes":"Fixes","pub_date":"2026-12-14T09:05:00Z","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})",
      kPlatformKey, "0.1.6");
  ASSERT_TRUE(full.ok() && full->has_value());
  EXPECT_EQ(update_info_json(**full).dump(),
            R"({"version":"0.2.0","currentVersion":"0.1.6","notes":"Fixes","date":"2026-12-14 9:05:00.0 +00:00:00"})");

  for (const char* bad : {"[]", "not json", R"({"platforms":{}})", R"({"version":"0.2.0"})",
                          R"({"version":"0.2.0","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})",
                          R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"u"}}})"}) {
    EXPECT_FALSE(read_manifest(bad, kPlatformKey, "0.1.6").ok()) << bad;
  }
}

TEST(UpdaterProgress, EventsPerStepAndAtTheKnownTotal) {
  struct Case {
    const char* name;
    std::uint64_t size;
    std::uint64_t chunk;
    bool total_known;
    std::vector<std::uint64_t> reported;
  } cases[] = {
      {"exactly one step with total", 262144, 16384, true, {262144}},
      {"less than a step with total", 100000, 16384, true, {100000}},
      {"one large chunk", 600000, 600000, false, {600000}},
      {"a million without total", 1000000, 1024, false, {262144, 524288, 786432}},
      {"a million with total", 1000000, 1024, true, {262144, 524288, 786432, 1000000}},
  };
  for (const auto& c : cases) {
    ProgressCounter counter;
    std::vector<std::uint64_t> reported;
    for (std::uint64_t sent = 0; sent < c.size; sent += c.chunk) {
      auto n = std::min(c.chunk, c.size - sent);
      if (auto due = counter.on_chunk(n, c.total_known ? std::optional<std::uint64_t>(c.size) : std::nullopt)) {
        reported.push_back(*due);
      }
    }
    EXPECT_EQ(reported, c.reported) << c.name;
  }
  EXPECT_EQ(progress_json(5, std::nullopt).dump(), R"({"downloaded":5,"total":null})");
}

TEST(UpdaterSignature, MinisignPackagesAreCheckedAgainstTheConfiguredKey) {
  Scratch s;
  const std::string key = s.make_key("release");
  const std::string other = s.make_key("other");
  const fs::path file = s.root() / "package.tar.gz";
  write_file(file, "the package's bytes");

  for (bool legacy : {false, true}) {
    const std::string sig = s.sign("release", file, legacy);
    EXPECT_TRUE(verify_minisign("the package's bytes", sig, key).ok()) << legacy;
    // The manifest may carry the signature file as Base64.
    EXPECT_TRUE(verify_minisign("the package's bytes", Scratch::base64(sig), key).ok()) << legacy;
    auto tampered = verify_minisign("the package's bytez", sig, key);
    ASSERT_FALSE(tampered.ok());
    EXPECT_EQ(tampered.error(), "the signature does not match the package");
    auto foreign = verify_minisign("the package's bytes", sig, other);
    ASSERT_FALSE(foreign.ok());
    EXPECT_EQ(foreign.error(), "the signature was made with another key");
    // A trusted comment that was changed after signing is refused.
    std::string swapped = sig;
    swapped.replace(swapped.find("vorlo test"), 10, "vorlo fake");
    EXPECT_FALSE(verify_minisign("the package's bytes", swapped, key).ok()) << legacy;
  }
  EXPECT_FALSE(verify_minisign("x", "garbage", key).ok());
  EXPECT_FALSE(verify_minisign("x", s.sign("release", file), "bm90IGEga2V5").ok());
}

TEST(UpdaterInstall, ReplacesTheInstalledFilesOrLeavesThemUntouched) {
  Scratch s;
  const fs::path install = s.root() / "install";
  write_file(install / "vorlo-wallet-desktop", "old build", true);
  write_file(install / "share/readme.txt", "old readme");
  write_file(install / "keep.txt", "not in the package");

  auto ok = install_package(s.package({{"vorlo-wallet-desktop", "new build"}, {"share/readme.txt", "new readme"},
                                       {"share/icons/v.png", "png"}}),
                            install);
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(read_file(install / "vorlo-wallet-desktop"), "new build");
  EXPECT_EQ(fs::status(install / "vorlo-wallet-desktop").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(read_file(install / "share/readme.txt"), "new readme");
  EXPECT_EQ(read_file(install / "share/icons/v.png"), "png");
  EXPECT_EQ(read_file(install / "keep.txt"), "not in the package");

  // A file that would replace a folder fails after the executable was moved: everything goes back.
  fs::create_directories(install / "zz/taken");
  auto clash = install_package(s.package({{"vorlo-wallet-desktop", "newer build"}, {"zz", "a file"}}), install);
  ASSERT_FALSE(clash.ok());
  EXPECT_EQ(read_file(install / "vorlo-wallet-desktop"), "new build");
  EXPECT_TRUE(fs::is_directory(install / "zz/taken"));

  EXPECT_FALSE(install_package(s.package({{"readme.txt", "no executable"}}), install).ok());
  EXPECT_FALSE(install_package("not an archive", install).ok());
  EXPECT_EQ(read_file(install / "vorlo-wallet-desktop"), "new build");
  // No staging folder is left behind.
  for (const auto& e : fs::directory_iterator(install)) EXPECT_NE(e.path().filename().string().rfind(".vorlo-update-", 0), 0u);

  // A package with a link in it is refused as a whole.
  fs::remove_all(s.root() / "pkg");
  write_file(s.root() / "pkg/vorlo-wallet-desktop", "linked build", true);
  fs::create_symlink("/etc/passwd", s.root() / "pkg/passwd");
  ASSERT_EQ(run("tar -czf '" + (s.root() / "link.tar.gz").string() + "' -C '" + (s.root() / "pkg").string() + "' ."), 0);
  EXPECT_FALSE(install_package(read_file(s.root() / "link.tar.gz"), install).ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(install / "passwd")));
  EXPECT_EQ(read_file(install / "vorlo-wallet-desktop"), "new build");
}

// The commands against a local manifest server.
class UpdaterCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = scratch_.make_key("release");
    install_ = scratch_.root() / "install";
    write_file(install_ / "vorlo-wallet-desktop", "old build", true);
    state_ = std::make_shared<UpdaterState>();
    state_->settings.endpoints = {backend_.origin() + "/missing.json", backend_.origin() + "/latest.json"};
    state_->settings.pubkey = key_;
    state_->settings.current_version = "0.1.6";
    state_->settings.install_dir = install_;
    shell_.state().manage(state_);
  }

  // Serves a release of `version` whose package holds `build`, signed with `signer`.
  void offer(const std::string& version, const std::string& build, const std::string& signer = "release") {
    package_ = scratch_.package({{"vorlo-wallet-desktop", build}});
    write_file(scratch_.root() / "served.tar.gz", package_);
    const std::string sig = scratch_.sign(signer, scratch_.root() / "served.tar.gz");
    Json manifest = {{"version", version},
                     {"notes", "Faster sends"},
                     {"platforms", {{"linux-x86_64", {{"url", backend_.origin() + "/pkg.tar.gz"}, {"signature", Scratch::base64(sig)}}}}}};
    backend_.route("GET", "/latest.json", Reply::json(200, manifest));
    backend_.route("GET", "/pkg.tar.gz", Reply::text(200, package_, "application/octet-stream"));
  }

  std::vector<Json> progress() {
    std::vector<Json> out;
    for (const auto& e : shell_.events_named("update:progress")) {
      EXPECT_EQ(e.target, "main");
      out.push_back(e.payload);
    }
    return out;
  }

  testing::TempHome home_;
  Scratch scratch_;
  FakeBackend backend_;
  FakeShell shell_;
  std::shared_ptr<UpdaterState> state_;
  std::string key_;
  fs::path install_;
  std::string package_;
};

TEST_F(UpdaterCommands, CheckInstallAndRelaunch) {
  backend_.route("GET", "/missing.json", Reply::empty(404));
  auto early = call_command(shell_, "update_install");
  EXPECT_FALSE(early.ok);
  EXPECT_EQ(early.value["message"], "no pending update");

  offer("0.1.7", "new build");
  auto check = call_command(shell_, "update_check");
  ASSERT_TRUE(check.ok) << check.text;
  EXPECT_EQ(check.text, R"({"version":"0.1.7","currentVersion":"0.1.6","notes":"Faster sends","date":null})");
  // The first endpoint answered 404; the second one was asked next.
  auto requests = backend_.requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/missing.json");
  EXPECT_EQ(requests[1].path, "/latest.json");

  // The tray popover may not install.
  EXPECT_EQ(call_command(shell_, "update_install", Json::object(), "tray").value["message"], "forbidden window");

  auto install = call_command(shell_, "update_install");
  ASSERT_TRUE(install.ok) << install.text;
  EXPECT_EQ(read_file(install_ / "vorlo-wallet-desktop"), "new build");
  auto events = progress();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (Json{{"downloaded", package_.size()}, {"total", package_.size()}}));
  EXPECT_EQ(backend_.last_request()->header("Accept").value_or(""), "application/octet-stream");
  // Installed: nothing is pending any more.
  EXPECT_EQ(call_command(shell_, "update_install").value["message"], "no pending update");

  EXPECT_EQ(call_command(shell_, "update_relaunch", Json::object(), "tray").value["message"], "forbidden window");
  EXPECT_EQ(shell_.restarts(), 0);
  EXPECT_TRUE(call_command(shell_, "update_relaunch").ok);
  EXPECT_EQ(shell_.restarts(), 1);
}

TEST_F(UpdaterCommands, PendingUpdateAcrossFailures) {
  scratch_.make_key("other");
  offer("0.1.7", "new build", "other");
  ASSERT_TRUE(call_command(shell_, "update_check").ok);

  // Signed by another key: refused, the old install stays and the update stays pending.
  auto refused = call_command(shell_, "update_install");
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.value["message"], "update install: the signature was made with another key");
  EXPECT_EQ(read_file(install_ / "vorlo-wallet-desktop"), "old build");

  // A failed check keeps the pending update.
  backend_.route("GET", "/latest.json", Reply::empty(503));
  auto failed_check = call_command(shell_, "update_check");
  ASSERT_FALSE(failed_check.ok);
  EXPECT_EQ(failed_check.value["message"].get<std::string>().rfind("updater: ", 0), 0u);
  backend_.route("GET", "/pkg.tar.gz", Reply::empty(500));
  shell_.clear_events();
  auto status = call_command(shell_, "update_install");
  ASSERT_FALSE(status.ok);
  EXPECT_EQ(status.value["message"], "update install: Download request failed with status: 500");

  // The failed check kept the update: that install reached the download. A properly signed
  // release installs, and its progress counts from 0 again.
  offer("0.1.7", "new build");
  ASSERT_TRUE(call_command(shell_, "update_check").ok);
  shell_.clear_events();
  ASSERT_TRUE(call_command(shell_, "update_install").ok);
  EXPECT_EQ(progress().front()["downloaded"].get<std::uint64_t>(), package_.size());
  EXPECT_EQ(read_file(install_ / "vorlo-wallet-desktop"), "new build");

  // A check that finds nothing (equal version) drops a found update.
  offer("0.1.8", "newer build");
  ASSERT_TRUE(call_command(shell_, "update_check").ok);
  offer("0.1.6", "same build");
  auto none = call_command(shell_, "update_check");
  ASSERT_TRUE(none.ok);
  EXPECT_TRUE(none.value.is_null());
  EXPECT_EQ(call_command(shell_, "update_install").value["message"], "no pending update");
}

TEST_F(UpdaterCommands, DownloadWithoutContentLengthReportsEveryStep) {
  backend_.route("GET", "/missing.json", Reply::empty(404));
  offer("0.1.7", "new build");
  // A million bytes without Content-Length: more than the signed package, so the install fails at
  // the signature; only its progress matters here.
  std::string body = package_ + std::string(1000000 - package_.size(), '\0');
  backend_.takeover("GET", "/pkg.tar.gz",
                    [body](boost::beast::tcp_stream stream, FakeBackend::Request) -> boost::asio::awaitable<void> {
                      std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
                      co_await boost::asio::async_write(stream, boost::asio::buffer(head), boost::asio::use_awaitable);
                      for (std::size_t at = 0; at < body.size(); at += 4000) {
                        auto n = std::min<std::size_t>(4000, body.size() - at);
                        co_await boost::asio::async_write(stream, boost::asio::buffer(body.data() + at, n),
                                                          boost::asio::use_awaitable);
                      }
                      stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both);
                    });
  ASSERT_TRUE(call_command(shell_, "update_check").ok);
  call_command(shell_, "update_install");
  auto events = progress();
  ASSERT_GE(events.size(), 3u);
  std::uint64_t last = 0;
  for (const auto& e : events) {
    EXPECT_TRUE(e["total"].is_null());
    auto d = e["downloaded"].get<std::uint64_t>();
    EXPECT_GE(d - last, kProgressStep);
    last = d;
  }
  EXPECT_LT(last, 1000000u);
}

}  // namespace
}  // namespace vorlo::updater
