// Serving the embedded page: the time one request costs (a whole Brotli decompression each time)
// for the entry page and the largest assets, and the compression ratio of the table.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/protocol.hpp"

// Walks the built web directory on disk only to learn asset paths and original sizes; the
// compressed sizes come from the embedded table. The matching rows give the totals and, sorted by
// size, pick which requests to time. Each chosen path then goes through serve_asset directly, in
// process, so no web view or IPC cost enters the figures.
int main(int argc, char** argv) {
  using namespace std::chrono;
  const std::filesystem::path dist = argc > 1 ? argv[1] : VORLO_WEB_DIST;
  auto table = vorlo::config::embedded_assets();
  if (table.count == 0) {
    std::puts("asset_bench: the executable embeds no page (run npm run build in web/ and rebuild)");
    return 0;
  }
  struct Row {
    std::string path;
    std::size_t compressed, size;
  };
  std::vector<Row> rows;
  std::size_t compressed = 0, size = 0;
  for (const auto& f : std::filesystem::recursive_directory_iterator(dist)) {
    if (!f.is_regular_file()) continue;
    // The leading slash and forward slashes give the form of the table's keys, such as
    // "/assets/...".
    std::string path = "/" + std::filesystem::relative(f.path(), dist).generic_string();
    const auto* asset = table.lookup(path);
    // A file on disk that the table lacks counts toward neither total, so both sides of the ratio
    // cover the same assets.
    if (!asset) continue;
    rows.push_back({path, asset->brotli.size(), static_cast<std::size_t>(f.file_size())});
    compressed += asset->brotli.size();
    size += f.file_size();
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.size > b.size; });
  std::printf("%zu assets, %zu bytes compressed, %zu bytes decompressed (%.1f %%)\n", rows.size(), compressed, size,
              100.0 * static_cast<double>(compressed) / static_cast<double>(size));

  auto time_one = [&](const std::string& request) {
    std::vector<double> us;
    for (int i = 0; i < 50; ++i) {
      auto t0 = steady_clock::now();
      auto answer = vorlo::shell::serve_asset(table, "policy", request);
      auto t1 = steady_clock::now();
      // A negative time marks a request that got no answer; the table below then prints 0.0 MB/s
      // for it.
      if (!answer) return -1.0;
      us.push_back(duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(us.begin(), us.end());
    return us[us.size() / 2];
  };
  std::printf("%-60s %10s %10s %12s\n", "request", "size", "median us", "MB/s");
  std::vector<std::string> requests = {"/", "/wallet/home"};
  for (std::size_t i = 0; i < rows.size() && i < 6; ++i) requests.push_back(rows[i].path);
  for (const auto& r : requests) {
    auto answer = vorlo::shell::serve_asset(table, "policy", r);
    double us = time_one(r);
    std::size_t n = answer ? answer->body.size() : 0;
    // Bytes per microsecond equal MB/s with 1 MB = 1,000,000 bytes: 500,000 bytes in 250 us print
    // as 2000.0.
    std::printf("%-60s %10zu %10.1f %12.1f\n", r.c_str(), n, us, us > 0 ? static_cast<double>(n) / us : 0.0);
  }
  return 0;
}
