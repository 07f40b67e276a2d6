// Log export: time to read, redact and assemble an export of a full 2 MiB of log text (the
// budget: three files of 800 KiB, the newest two whole and the end of the oldest) from log files
// full of secrets (goal: at most 50 ms), and the same for text made of long runs that the e-mail,
// long-word and token rules have to scan. The figures name the log text read and the export's size,
// which redaction makes smaller.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <string>
#include <vector>

#include "files/files.hpp"

namespace {

using namespace std::chrono;

const vorlo::files::LogExportInfo kInfo{"0.1.6", "qa", "linux", "VorloWallet-Desktop (Linux)"};

std::string token(std::mt19937& rng, std::size_t n) {
  static constexpr char kAlnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += kAlnum[rng() % 62];
  return out;
}

// About `bytes` of log lines in the file layout, most of them carrying something to redact.
std::string secret_log(std::mt19937& rng, std::size_t bytes) {
  std::string out;
  int i = 0;
  while (out.size() < bytes) {
    std::string ts = "2026-12-14T10:" + std::to_string(10 + i % 50) + ":00.123456Z";
    switch (i++ % 7) {
      case 0:
        out += ts + "  INFO vorlo_wallet_desktop_lib::session: oturum açıldı email=user" + std::to_string(i) +
               "@example.com uid=ID" + token(rng, 8) + "\n";
        break;
      case 1:
        out += ts + " DEBUG vorlo_wallet_desktop_lib::net: istek cookie: _barong_session=" + token(rng, 32) +
               "; csrf_token=" + token(rng, 40) + "\n";
        break;
      case 2:
        out += ts + "  WARN vorlo_wallet_desktop_lib::session: pin=" + token(rng, 6) + " otp_code=123456 password=\"" +
               token(rng, 12) + " x\"\n";
        break;
      case 3:
        out += ts + "  INFO vorlo_wallet_desktop_lib::ws: bakiye txid=0x" + token(rng, 64) + " address=T" +
               token(rng, 33) + "\n";
        break;
      case 4:
        out += ts + "  INFO vorlo_wallet_desktop_lib::net: authorization: Bearer " + token(rng, 120) +
               " device_token=" + token(rng, 48) + "\n";
        break;
      case 5:
        out += ts + "  INFO vorlo_wallet_desktop_lib::net: yanıt body={\"access_token\":\"" + token(rng, 40) +
               "\",\"pin\": \"" + token(rng, 6) + "\",\"id\":\"" + token(rng, 8) + "-" + token(rng, 4) + "-" +
               token(rng, 12) + "\"} key=ghp_" + token(rng, 36) + "\n";
        break;
      default:
        out += ts + "  INFO vorlo_wallet_desktop_lib::conn: bağlantı durumu online=true service=ok\n";
    }
  }
  return out;
}

// Long runs of e-mail local-part characters with an "@" much later, long alphanumeric words
// touching a non-ASCII letter, long runs of words joined by "-" and "_" that end on no token, and
// JSON keys before values that never close.
std::string run_heavy_log(std::mt19937& rng, std::size_t bytes) {
  std::string repeated_dash, repeated_double_dash, repeated_key;
  for (int i = 0; i < 1000; ++i) {
    repeated_dash += "ab-";
    repeated_double_dash += "a--";
    repeated_key += "x_";
  }
  std::string out;
  while (out.size() < bytes) {
    out += token(rng, 4000) + "." + token(rng, 4000) + " \u00FC" + token(rng, 4000) + "\u00FC\n";
    out += "mail " + token(rng, 60) + "@example.com\n";
    out += repeated_dash + "_ " + repeated_double_dash + " " + repeated_key + "=1\n";
    out += "{\"pin\":\"" + token(rng, 3000) + "\n";
  }
  return out;
}

void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// About the log text an export of `dir` takes in before redaction: the newest files within the
// budget, newest first (the cut at a line break keeps a little less).
std::size_t log_text_read(const std::filesystem::path& dir) {
  auto files = vorlo::files::log_file_filter(dir);
  std::size_t budget = vorlo::files::kLogBudget, read = 0;
  const std::size_t oldest = files.size() > 3 ? files.size() - 3 : 0;
  for (std::size_t i = files.size(); i-- > oldest && budget > 0;) {
    std::size_t n = std::min<std::size_t>(std::filesystem::file_size(files[i]), budget);
    read += n;
    budget -= n;
  }
  return read;
}

double run(const char* label, const std::filesystem::path& dir, int rounds) {
  std::vector<double> ms;
  std::size_t size = 0;
  for (int i = 0; i < rounds; ++i) {
    auto start = steady_clock::now();
    auto e = vorlo::files::assemble_log_export(dir, kInfo);
    ms.push_back(duration<double, std::milli>(steady_clock::now() - start).count());
    size = e.text.size();
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-20s log text %7zu bytes -> export %7zu bytes  min %6.1f ms  median %6.1f ms  max %6.1f ms\n",
              label, log_text_read(dir), size, ms.front(), ms[ms.size() / 2], ms.back());
  return ms[ms.size() / 2];
}

}  // namespace

int main() {
  std::mt19937 rng(7);
  auto root = std::filesystem::temp_directory_path() / ("vorlo-log-export-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "secrets");
  std::filesystem::create_directories(root / "runs");
  for (int d = 12; d <= 14; ++d) {
    write(root / "secrets" / ("vorlo-wallet-desktop.log.2026-12-" + std::to_string(d)), secret_log(rng, 800 * 1024));
    write(root / "runs" / ("vorlo-wallet-desktop.log.2026-12-" + std::to_string(d)), run_heavy_log(rng, 800 * 1024));
  }
  run("warm-up", root / "secrets", 1);
  double secrets = run("secret-laden logs", root / "secrets", 15);
  run("long runs", root / "runs", 5);
  std::printf("goal: 2 MiB of secret-laden log text redacted in at most 50 ms: %s\n", secrets <= 50.0 ? "met" : "NOT met");
  std::filesystem::remove_all(root);
  return 0;
}
