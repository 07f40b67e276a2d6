// One net_request to the fake backend on loopback against a plain curl easy request of the same
// URL, in the same run: median and p99 of each, their ratio, and the overhead of the gateway.
// Goal: the median overhead stays under 0.5 ms.
//   net_request_bench [iterations per round] [rounds]

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "fake_backend.hpp"
#include "net/net.hpp"

using Clock = std::chrono::steady_clock;
using vorlo::testing::FakeBackend;
using vorlo::testing::Reply;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Stats {
  double median, p99;
};

// Takes the samples by value, so sorting leaves the caller's vector in its measured order.
Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // Rounds to the nearest rank instead of interpolating. With the default 3,000 samples, q = 0.99
  // gives 0.99 * 2999 + 0.5 = 2969.51, hence index 2969.
  auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(q * (v.size() - 1) + 0.5))]; };
  return {at(0.5), at(0.99)};
}

// Must return the full byte count: libcurl treats a smaller one as a write error and fails the
// transfer.
std::size_t discard(char*, std::size_t size, std::size_t n, void*) { return size * n; }

// Sends the requests strictly one after another, as the curl loop does. `out` is a reference held
// across suspensions, so the caller has to keep the vector alive until the coroutine ends.
vorlo::shell::Task<void> gateway_round(std::shared_ptr<vorlo::net::NetState> net, int count, std::vector<double>& out) {
  for (int i = 0; i < count; ++i) {
    vorlo::net::ApiCallRequest request;
    request.method = "GET";
    request.path = "/peatio/account/balances";
    // The clock starts once the request is built, so filling in its strings is not timed.
    const auto start = Clock::now();
    auto result = co_await vorlo::net::net_request(net, std::move(request));
    out.push_back(ms(Clock::now() - start));
    if (!result.ok()) {
      std::fprintf(stderr, "net_request failed: %s\n", vorlo::api_error_display(result.error()).c_str());
      std::exit(1);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int per_round = argc > 1 ? std::atoi(argv[1]) : 500;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 6;
  // Keeps libcurl from sending the loopback requests through a proxy named in the environment.
  setenv("no_proxy", "127.0.0.1", 1);

  FakeBackend backend(0, 1);
  backend.route("GET", ".*", Reply::json(200, {{"balances", {{{"currency", "btc"}, {"balance", "0.1"}}}}}));
  const std::string url = backend.base_url() + "/peatio/account/balances";

  auto net = vorlo::net::NetState::create(backend.base_url());
  if (!net.ok()) return 1;
  vorlo::shell::Runtime runtime(2, 1);

  curl_global_init(CURL_GLOBAL_DEFAULT);
  // One handle serves every plain request, which lets libcurl reuse its connection, so later
  // samples need not include a new connect.
  CURL* easy = curl_easy_init();
  // libcurl keeps the pointer and does not copy the list, so it is freed only after the last
  // transfer.
  curl_slist* headers = curl_slist_append(nullptr, "accept: application/json");
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "VorloWallet-Desktop (Linux)");
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
  // Stops libcurl from using signals, which matters in a process that also runs other threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);

  std::vector<double> gateway, plain;
  // Warm both paths (connections, caches), then alternate rounds so drift hits both alike.
  for (int pass = 0; pass <= rounds; ++pass) {
    std::vector<double> g, p;
    // Blocks the main thread until the gateway round ends, so the two paths never compete; get()
    // also rethrows an exception that escaped the coroutine.
    boost::asio::co_spawn(runtime.io(), gateway_round(*net, per_round, g), boost::asio::use_future).get();
    for (int i = 0; i < per_round; ++i) {
      const auto start = Clock::now();
      if (curl_easy_perform(easy) != CURLE_OK) {
        std::fprintf(stderr, "curl_easy_perform failed\n");
        return 1;
      }
      p.push_back(ms(Clock::now() - start));
    }
    // Pass 0 is the warm-up and its samples are dropped: six rounds mean seven passes, six of them
    // counted.
    if (pass == 0) continue;
    gateway.insert(gateway.end(), g.begin(), g.end());
    plain.insert(plain.end(), p.begin(), p.end());
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);

  const Stats g = stats(gateway), p = stats(plain);
  std::printf("requests per path: %zu\n", gateway.size());
  std::printf("net_request  median %.3f ms  p99 %.3f ms\n", g.median, g.p99);
  std::printf("plain curl   median %.3f ms  p99 %.3f ms\n", p.median, p.p99);
  std::printf("ratio        median %.2fx  p99 %.2fx\n", g.median / p.median, g.p99 / p.p99);
  // The difference of the two medians, not the median of paired differences: 0.40 ms against 0.15
  // ms gives 0.25 ms, which meets the goal.
  const double overhead = g.median - p.median;
  std::printf("overhead     median %.3f ms (goal < 0.5 ms): %s\n", overhead, overhead < 0.5 ? "met" : "NOT met");
  return 0;
}
