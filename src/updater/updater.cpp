// The update commands: check, download with progress, verify, install, restart.

#include "updater/updater.hpp"

#include <arpa/inet.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <stop_token>

#include <fmt/format.h>

#include "base/json_read.hpp"
#include "curl/curl.hpp"
#include "log/log.hpp"

namespace vorlo::updater {
namespace {

// libcurl's entry points, once a caller has seen `curl::api()` succeed.
const curl::Api& lib() { return *curl::api(); }

using shell::Json;
using shell::OrderedJson;

// --- Settings ---------------------------------------------------------------------------------

std::string trim_ascii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

// --- Versions ---------------------------------------------------------------------------------

bool all_digits(std::string_view s) {
  // Without this test the loop would accept an empty text as a number.
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Accepts "0" and "10" but not "01", and nothing that overflows 64 bits: 18446744073709551616
// gives no value rather than a wrapped one.
std::optional<std::uint64_t> number(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Empty parts are kept, so "1..2" gives "1", "" and "2" and the caller can refuse it. The parts
// are views into `s`.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// --- Dates ------------------------------------------------------------------------------------

bool read_int(std::string_view s, std::size_t at, std::size_t len, int& out) {
  if (at + len > s.size()) return false;
  auto part = s.substr(at, len);
  if (!all_digits(part)) return false;
  std::from_chars(part.data(), part.data() + len, out);
  return true;
}

// --- HTTP -------------------------------------------------------------------------------------

struct Fetched {
  // An answer such as 404 is still a completed transfer for http_get; the callers test for the 2xx
  // range themselves.
  long status = 0;
  std::string body;
};

using ChunkFn = std::function<void(std::uint64_t, std::optional<std::uint64_t>)>;

// The transfer keeps a pointer to these options, and `accept` is only a view, so both must live
// until http_get returns. A timeout of 0 means no time limit to curl.
struct GetOptions {
  std::string_view accept;
  // Covers the whole transfer, from connecting to the end of the body.
  std::chrono::milliseconds timeout{0};
  // Besides, the transfer fails when it gets less than a byte a second for a minute.
  bool stall_limit = false;
  // Ends the transfer at once when requested (the application quits).
  std::stop_token stop;
  // With 0, only an empty body gets through.
  std::uint64_t max_bytes = 0;
  std::string too_large;  // the error of an answer longer than max_bytes
  bool allow_loopback_http = false;
  ChunkFn on_chunk;
};

// The state of one transfer, shared between http_get and the write callback. curl calls back from
// within multi_perform, on the same thread, so there is no lock.
struct FetchJob {
  const GetOptions* options = nullptr;
  std::string body;
  std::optional<std::uint64_t> total;
  // Set with the first piece of the body, so that the declared length is looked up once.
  bool head_read = false;
  bool too_large = false;
  bool failed = false;  // inside the callback; `failure` says what, when it could be kept
  std::string failure;
  CURL* easy = nullptr;
};

// Runs inside curl: nothing may leave it but a byte count. Returning less than `n` ends the
// transfer with CURLE_WRITE_ERROR; the job says why.
std::size_t fetch_write_cb(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* job = static_cast<FetchJob*>(user);
  const std::size_t n = size * count;
  try {
    if (!job->head_read) {
      job->head_read = true;
      // curl reports -1 when the server declared no length; `total` then stays empty and only the
      // running size is limited.
      curl_off_t length = -1;
      if (lib().easy_getinfo(job->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
        job->total = static_cast<std::uint64_t>(length);
        // Held once: growing the string as the body arrives would briefly hold it twice over.
        if (*job->total <= job->options->max_bytes) job->body.reserve(static_cast<std::size_t>(*job->total));
      }
    }
    // Tested before anything is stored: with a limit of 100, 90 bytes held and 20 arriving, the
    // sum of 110 ends the transfer. A declared length over the limit ends it at the first piece.
    if (job->body.size() + n > job->options->max_bytes || (job->total && *job->total > job->options->max_bytes)) {
      job->too_large = true;
      return 0;
    }
    job->body.append(data, n);
    // The callback gets the size of this piece, not the sum. If it throws, the handlers below end
    // the transfer.
    if (job->options->on_chunk) job->options->on_chunk(n, job->total);
    return n;
  } catch (const std::exception& e) {
    job->failed = true;
    // Copying the message can itself run out of memory, and an exception leaving this noexcept
    // function would end the process.
    try {
      job->failure = e.what();
    } catch (...) {
    }
  } catch (...) {
    job->failed = true;
  }
  return 0;
}

bool is_loopback_host(const std::string& host) {
  // The IPv6 form is compared with its brackets because curl's URL functions return the host that
  // way.
  if (host == "localhost" || host == "[::1]") return true;
  in_addr v4{};
  return ::inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

// Runs the transfer of `e` to its end on a multi handle of its own, or until `stop` is requested:
// that wakes the wait at once, and the transfer is abandoned (`cancelled`). The blocking pool is
// joined when the application quits, so a transfer must never outlast the stop.
CURLcode perform_unless_stopped(CURL* e, const std::stop_token& stop, bool& cancelled) {
  // A multi handle is used because its wait can be woken from another thread, which a plain
  // easy_perform does not offer.
  CURLM* multi = lib().multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  if (lib().multi_add_handle(multi, e) != CURLM_OK) {
    lib().multi_cleanup(multi);
    return CURLE_OUT_OF_MEMORY;
  }
  CURLcode rc = CURLE_OK;
  {
    // If the stop was requested before, the callback runs right here. Its destructor waits for a
    // callback that is still running, so this block must end before the multi handle is cleaned up
    // below.
    std::stop_callback wake(stop, [multi] { lib().multi_wakeup(multi); });
    for (bool done = false; !done;) {
      // Tested before each round, so a stop requested before the call starts no transfer at all.
      if (stop.stop_requested()) {
        cancelled = true;
        rc = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      int running = 0;
      if (CURLMcode mc = lib().multi_perform(multi, &running); mc != CURLM_OK) {
        rc = CURLE_OUT_OF_MEMORY;  // curl's own reading of a multi handle's failure
        break;
      }
      int left = 0;
      // The result of the transfer arrives only as a message in this queue; multi_perform's own
      // return value speaks for the multi handle alone.
      while (CURLMsg* msg = lib().multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) {
          rc = msg->data.result;
          done = true;
        }
      }
      if (done) break;
      // As long as curl asks for; its sockets and the stop wake the wait earlier.
      long wait_ms = -1;
      // -1 means that curl has no timer set. Waits are capped at one second: 5000 becomes 1000,
      // while 0 stays 0 and polls without waiting.
      if (lib().multi_timeout(multi, &wait_ms) != CURLM_OK || wait_ms < 0 || wait_ms > 1000) wait_ms = 1000;
      // A wake-up sent between the stop test and this call is not lost: curl remembers it and the
      // poll returns at once.
      lib().multi_poll(multi, nullptr, 0, static_cast<int>(wait_ms), nullptr);
    }
  }
  // The easy handle is detached first and stays with the caller, who still reads the status from
  // it and frees it.
  lib().multi_remove_handle(multi, e);
  lib().multi_cleanup(multi);
  return rc;
}

// One blocking GET with the system's certificate store, of at most `options.max_bytes`.
Expected<Fetched, std::string> http_get(const std::string& url, const GetOptions& options) {
  // This must come before the first lib() call, which dereferences the loaded table without a
  // test.
  if (const auto& loaded = curl::api(); !loaded.ok()) return fail(loaded.error());
  // Covers only the address given here. Redirect targets are limited by the protocol options
  // below.
  if (auto ok = check_download_url(url, options.allow_loopback_http); !ok.ok()) return fail(ok.error());
  CURL* e = lib().easy_init();
  if (!e) return fail(std::string("cannot create an HTTP request"));
  FetchJob job;
  job.options = &options;
  job.easy = e;
  // curl writes its error text here while the handle lives, so the buffer is declared in this
  // frame and is still readable after the cleanup.
  char error_buffer[CURL_ERROR_SIZE] = {};
  std::string accept_header = fmt::format("Accept: {}", options.accept);
  // curl does not copy the header list; it is freed only after the transfer has ended.
  curl_slist* headers = lib().slist_append(nullptr, accept_header.c_str());
  lib().easy_setopt(e, CURLOPT_URL, url.c_str());
  // Keeps curl from using signals for timeouts, which do not suit a process with several threads.
  lib().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  lib().easy_setopt(e, CURLOPT_ERRORBUFFER, error_buffer);
  lib().easy_setopt(e, CURLOPT_PROTOCOLS_STR, options.allow_loopback_http ? "http,https" : "https");
  // A redirect has to lead to https even when plain http was allowed for the first address.
  lib().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  lib().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  lib().easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
  lib().easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  lib().easy_setopt(e, CURLOPT_USERAGENT, "VorloWallet-Desktop-Updater");
  lib().easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  lib().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 20'000L);
  // A declared length over the limit fails before the body; an undeclared one in the callback.
  lib().easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  // Zero switches the limit off.
  lib().easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  if (options.stall_limit) {
    lib().easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lib().easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 60L);
  }
  lib().easy_setopt(e, CURLOPT_WRITEFUNCTION, &fetch_write_cb);
  lib().easy_setopt(e, CURLOPT_WRITEDATA, &job);
  bool cancelled = false;
  CURLcode rc = perform_unless_stopped(e, options.stop, cancelled);
  Fetched out;
  // The status has to be read before easy_cleanup destroys the handle. It stays 0 when no answer
  // came.
  lib().easy_getinfo(e, CURLINFO_RESPONSE_CODE, &out.status);
  lib().slist_free_all(headers);
  lib().easy_cleanup(e);
  // The order matters. A stop, an oversized body and an exception in the callback all reach curl
  // as a general abort or write error, so the precise reasons are tested before `rc`.
  if (cancelled) return fail(fmt::format("request to {} cancelled: the application is quitting", url));
  if (job.too_large || rc == CURLE_FILESIZE_EXCEEDED) return fail(options.too_large);
  if (job.failed) return fail(fmt::format("request to {} failed: {}", url, job.failure.empty() ? "internal error" : job.failure));
  if (rc != CURLE_OK) {
    // curl does not fill the buffer for every error; the general text for the code stands in then.
    std::string text = error_buffer[0] ? error_buffer : lib().easy_strerror(rc);
    if (rc == CURLE_OPERATION_TIMEDOUT) return fail(fmt::format("request to {} timed out: {}", url, text));
    return fail(fmt::format("request to {} failed: {}", url, text));
  }
  out.body = std::move(job.body);
  return out;
}

}  // namespace

// Reads the "updater" object of the plugin settings and stops at the first missing or malformed
// value. Only maxPackageBytes is optional; without it, the default in Settings stays.
Expected<Settings, std::string> settings_from_plugins(const Json& plugins, std::string current_version,
                                                      std::filesystem::path install_dir) {
  auto it = plugins.find("updater");
  if (it == plugins.end() || !it->is_object()) return fail(std::string("no updater settings"));
  Settings s;
  s.current_version = std::move(current_version);
  s.install_dir = std::move(install_dir);
  auto endpoints = it->find("endpoints");
  if (endpoints == it->end() || !endpoints->is_array() || endpoints->empty()) {
    return fail(std::string("the updater has no endpoints"));
  }
  for (const auto& e : *endpoints) {
    // One bad entry fails the whole list instead of being skipped.
    if (!e.is_string() || e.get<std::string>().empty()) return fail(std::string("an updater endpoint is not a URL"));
    s.endpoints.push_back(e.get<std::string>());
  }
  // Only its presence is tested here. The key is decoded by verify_minisign, so a malformed one
  // shows up at the first installation.
  auto key = it->find("pubkey");
  if (key == it->end() || !key->is_string() || key->get<std::string>().empty()) {
    return fail(std::string("the updater has no public key"));
  }
  s.pubkey = key->get<std::string>();
  if (auto max = it->find("maxPackageBytes"); max != it->end()) {
    if (!max->is_number_integer() || max->get<std::int64_t>() <= 0) {
      return fail(std::string("the updater's maxPackageBytes is not a positive number"));
    }
    s.max_package_bytes = max->get<std::uint64_t>();
  }
  // Later code relies on this test: InstallJob dereferences the parsed version floor, which can be
  // this very version, without checking it.
  if (!parse_version(s.current_version)) return fail(fmt::format("the current version {} is not a version", s.current_version));
  return s;
}

// Reads three numbers with optional pre-release identifiers. " v1.2.3-rc.1+b5 " is trimmed, loses
// the "v" and the "+b5", and gives 1, 2, 3 and the identifiers "rc" and "1".
std::optional<Version> parse_version(std::string_view text) {
  std::string t = trim_ascii(text);
  std::string_view v = t;
  if (!v.empty() && v.front() == 'v') v.remove_prefix(1);
  // Build data is cut off before the search for a dash, so the dash in "1.2.3+a-b" does not start
  // a pre-release.
  if (auto plus = v.find('+'); plus != std::string_view::npos) v = v.substr(0, plus);
  std::string_view pre;
  // Only the first dash separates: "1.2.3-rc-1" has the single identifier "rc-1". A dash with
  // nothing after it is refused.
  if (auto dash = v.find('-'); dash != std::string_view::npos) {
    pre = v.substr(dash + 1);
    v = v.substr(0, dash);
    if (pre.empty()) return std::nullopt;
  }
  auto core = split(v, '.');
  if (core.size() != 3) return std::nullopt;
  Version out;
  auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  out.major = *major;
  out.minor = *minor;
  out.patch = *patch;
  if (!pre.empty()) {
    for (auto id : split(pre, '.')) {
      if (id.empty()) return std::nullopt;
      for (char c : id) {
        // The cast is needed because isalnum is undefined for negative values, which bytes above
        // 0x7F can be.
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return std::nullopt;
      }
      // A numeric identifier has no leading zero ("rc.01" would rank above "rc.2").
      if (all_digits(id) && id.size() > 1 && id.front() == '0') return std::nullopt;
      // Stored as a copy, since `id` points into the local string `t`.
      out.pre.emplace_back(id);
    }
  }
  return out;
}

// Returns -1, 0 or 1 in the order of semantic versioning. Build data is not part of Version, so
// versions that differ only there are equal.
int compare_versions(const Version& a, const Version& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A release without pre-release identifiers ranks above any pre-release of it.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  for (std::size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
    const auto& x = a.pre[i];
    const auto& y = b.pre[i];
    const bool xn = all_digits(x), yn = all_digits(y);
    if (xn && yn) {
      // Numeric identifiers are compared as text, so their length has no limit. Because
      // parse_version refuses leading zeros, the longer one is the larger: "9" ranks below "10" by
      // size, and only equal lengths are compared digit by digit.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (x != y) return x < y ? -1 : 1;
    } else if (xn != yn) {
      return xn ? -1 : 1;  // numeric identifiers rank lower
    } else if (x != y) {
      // Plain byte order, so capitals rank below small letters: "RC" comes before "rc".
      return x < y ? -1 : 1;
    }
  }
  // All shared identifiers are equal here, and the longer list ranks higher: "rc" comes before
  // "rc.1".
  if (a.pre.size() != b.pre.size()) return a.pre.size() < b.pre.size() ? -1 : 1;
  return 0;
}

// Checks the time strictly and rewrites it without converting the zone: a time part of
// "10:20:30.500Z" becomes "10:20:30.5 +00:00:00". Text that does not fit gives no value.
std::optional<std::string> format_pub_date(std::string_view s) {
  // YYYY-MM-DD[T ]HH:MM:SS[.frac](Z|±HH:MM)
  int year, month, day, hour, minute, second;
  // Date and time take 19 characters and the zone at least one more. The size is tested first,
  // which keeps the fixed positions that follow in range.
  if (s.size() < 20 || !read_int(s, 0, 4, year) || s[4] != '-' || !read_int(s, 5, 2, month) || s[7] != '-' ||
      !read_int(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !read_int(s, 11, 2, hour) ||
      s[13] != ':' || !read_int(s, 14, 2, minute) || s[16] != ':' || !read_int(s, 17, 2, second)) {
    return std::nullopt;
  }
  // The day is tested against 31 whatever the month is. A second of 60 is let through for leap
  // seconds.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  // The first position after the seconds, where a fraction or the zone must follow.
  std::size_t at = 19;
  std::string fraction;
  if (at < s.size() && s[at] == '.') {
    ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') fraction.push_back(s[at++]);
    // A dot needs at least one digit after it.
    if (fraction.empty()) return std::nullopt;
  }
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
  // A time without a fraction is written with ".0".
  if (fraction.empty()) fraction = "0";
  char sign = '+';
  int off_h = 0, off_m = 0;
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    sign = s[at];
    // For "+05:30" at 19, the hours are at 20, the colon at 22 and the minutes at 23. The bound is
    // tested before the colon is read, and read_int checks its own range.
    if (!read_int(s, at + 1, 2, off_h) || at + 3 >= s.size() || s[at + 3] != ':' || !read_int(s, at + 4, 2, off_m)) {
      return std::nullopt;
    }
    if (off_h > 23 || off_m > 59) return std::nullopt;
    // Skips the sign and the five characters of the offset, from 19 to 25 in that example.
    at += 6;
  } else {
    return std::nullopt;
  }
  // Anything after the zone makes the time invalid.
  if (at != s.size()) return std::nullopt;
  // An offset of -00:00 is the same moment as +00:00 and is written that way.
  if (sign == '-' && off_h == 0 && off_m == 0) sign = '+';
  return fmt::format("{:04}-{:02}-{:02} {}:{:02}:{:02}.{} {}{:02}:{:02}:00", year, month, day, hour, minute, second,
                     fraction, sign, off_h, off_m);
}

// Has three outcomes: an error, an empty optional when nothing higher than `current` is offered,
// or the release. The caller decides what `current` is; CheckJob passes the version floor, not
// always the running version.
Expected<std::optional<Release>, std::string> read_manifest(std::string_view text, std::string_view platform,
                                                            std::string_view current) {
  Json m = read_json(text);
  if (m.is_discarded() || !m.is_object()) return fail(std::string("the release manifest is not a JSON object"));
  auto version = m.find("version");
  if (version == m.end() || !version->is_string()) return fail(std::string("the release manifest has no version"));
  auto offered = parse_version(version->get<std::string>());
  if (!offered) return fail(fmt::format("the release manifest's version {} is not a version", version->get<std::string>()));
  auto running = parse_version(current);
  if (!running) return fail(fmt::format("the current version {} is not a version", current));
  // Decided before the other fields are read, so a manifest that offers nothing new is not faulted
  // for a missing package or a bad date.
  if (compare_versions(*offered, *running) <= 0) return std::optional<Release>();

  Release r;
  r.version = trim_ascii(version->get<std::string>());
  // Removes the same "v" that parse_version skips, but keeps build data: "v1.3.0+b5" is stored as
  // "1.3.0+b5". check_signed_version later compares this text character by character.
  if (!r.version.empty() && r.version.front() == 'v') r.version.erase(0, 1);
  r.current_version = std::string(current);
  // Notes of another type are ignored, whereas a date that is a string but not a valid time fails
  // the manifest.
  if (auto notes = m.find("notes"); notes != m.end() && notes->is_string()) r.notes = notes->get<std::string>();
  if (auto date = m.find("pub_date"); date != m.end() && date->is_string()) {
    r.date = format_pub_date(date->get<std::string>());
    if (!r.date) return fail(fmt::format("the release manifest's pub_date {} is not an RFC 3339 time", date->get<std::string>()));
  }
  auto platforms = m.find("platforms");
  if (platforms == m.end() || !platforms->is_object()) return fail(std::string("the release manifest has no platforms"));
  auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object()) {
    return fail(fmt::format("the release manifest has no package for {}", platform));
  }
  auto url = entry->find("url");
  auto signature = entry->find("signature");
  if (url == entry->end() || !url->is_string() || url->get<std::string>().empty()) {
    return fail(fmt::format("the package for {} has no url", platform));
  }
  if (signature == entry->end() || !signature->is_string() || signature->get<std::string>().empty()) {
    return fail(fmt::format("the package for {} has no signature", platform));
  }
  // Neither value is judged here: http_get checks the address, and verify_minisign the signature
  // once the package has arrived.
  r.url = url->get<std::string>();
  r.signature = signature->get<std::string>();
  return std::optional<Release>(std::move(r));
}

// Adds a piece and returns the sum when it is time to report it, so that not each piece becomes an
// event. With a step of 100 and pieces of 60, the sum 60 is held back, 120 is reported, 180 is
// held back and 240 is reported. Reaching the total reports in any case.
std::optional<std::uint64_t> ProgressCounter::on_chunk(std::uint64_t length, std::optional<std::uint64_t> total) {
  downloaded_ += length;
  if ((total && downloaded_ >= *total) || downloaded_ - reported_ >= kProgressStep) {
    reported_ = downloaded_;
    return downloaded_;
  }
  return std::nullopt;
}

OrderedJson progress_json(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
  OrderedJson j = OrderedJson::object();
  j["downloaded"] = downloaded;
  // The total is null when the server declared no length.
  j["total"] = total ? OrderedJson(*total) : OrderedJson();
  return j;
}

OrderedJson update_info_json(const Release& r) {
  OrderedJson j = OrderedJson::object();
  j["version"] = r.version;
  j["currentVersion"] = r.current_version;
  j["notes"] = r.notes ? OrderedJson(*r.notes) : OrderedJson();
  j["date"] = r.date ? OrderedJson(*r.date) : OrderedJson();
  // The key is left out, rather than set to false, for a release that still has to be downloaded.
  if (r.pending_restart) j["pendingRestart"] = true;
  return j;
}

// Ties the signed bytes to the offered version. A valid signature alone would also fit an older
// package listed under a higher number, so the trusted comment has to be the executable's name, a
// space and the version.
Expected<void, std::string> check_signed_version(std::string_view comment, std::string_view offered,
                                                 std::string_view running) {
  const std::string prefix = fmt::format("{} ", kExecutableName);
  if (comment.substr(0, prefix.size()) != prefix) {
    return fail(fmt::format("the package's signature names no release (trusted comment \"{}\")", comment));
  }
  const std::string_view signed_version = comment.substr(prefix.size());
  // Compared as text, not as versions: a comment that ends in "v1.3.0" does not match the offered
  // "1.3.0".
  if (signed_version != offered) {
    return fail(fmt::format("the package is signed as version \"{}\", not as the offered {}", signed_version, offered));
  }
  auto version = parse_version(signed_version);
  auto current = parse_version(running);
  // Measured against the running version; InstallJob has already compared the offer with an update
  // that waits for its restart. A version that cannot be parsed is refused too.
  if (!version || !current || compare_versions(*version, *current) <= 0) {
    return fail(fmt::format("the package's version {} is not higher than the running {}", signed_version, running));
  }
  return {};
}

Expected<void, std::string> check_download_url(std::string_view url, bool allow_loopback_http) {
  if (const auto& loaded = curl::api(); !loaded.ok()) return fail(loaded.error());
  // Both stay empty when the address cannot be parsed, and an empty scheme fails the test at the
  // end.
  std::string scheme, host;
  if (CURLU* u = lib().url()) {
    char* part = nullptr;
    // The view need not end in a zero byte, so a string is made for curl. The temporary lives
    // until the call returns.
    if (lib().url_set(u, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK) {
      if (lib().url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) scheme = part;
      lib().free(part);
      // Reset after the release, so that a failed second lookup does not free the same text twice.
      part = nullptr;
      if (lib().url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK) host = part;
      lib().free(part);
    }
    lib().url_cleanup(u);
  }
  // curl parsed the address itself, so the test judges the same scheme and host that the transfer
  // will use. Plain http needs both the option and a loopback host.
  if (scheme == "https" || (allow_loopback_http && scheme == "http" && is_loopback_host(host))) return {};
  return fail(fmt::format("{} is not an https address", url));
}

// Only "--automation" survives a restart; other arguments, such as ones meant for a single start,
// are dropped.
std::vector<std::string> relaunch_arguments(const std::vector<std::string>& args) {
  std::vector<std::string> kept;
  for (const auto& a : args) {
    if (a == "--automation") kept.push_back(a);
  }
  return kept;
}

namespace {

// Endpoint addresses may name the platform, the architecture and the running version.
std::string expand_endpoint(std::string url, std::string_view current) {
  auto replace = [&url](std::string_view key, std::string_view value) {
    // The search goes on behind the inserted value, so a value that contains the key cannot make
    // the loop endless.
    for (auto at = url.find(key); at != std::string::npos; at = url.find(key, at + value.size())) {
      url.replace(at, key.size(), value);
    }
  };
  // Other names in double braces are left in the address as they are.
  replace("{{target}}", "linux");
  replace("{{arch}}", "x86_64");
  replace("{{current_version}}", current);
  return url;
}

// The version nothing may go below or repeat: the running one, or the one installed since that
// waits for the restart.
struct VersionFloor {
  // Always parses as a version: it is either the installed one, tested in version_floor, or the
  // current one, tested when the settings were read.
  std::string version;
  bool installed = false;
};
// Looks at the installation folder anew on each call. Running 1.2.0 with 1.3.0 installed gives
// 1.3.0 and true; after the restart 1.3.0 is running, the folder is no longer ahead, and the flag
// is false.
VersionFloor version_floor(const Settings& settings) {
  if (auto installed = installed_version(settings.install_dir)) {
    auto at = parse_version(*installed);
    auto running = parse_version(settings.current_version);
    if (at && running && compare_versions(*at, *running) > 0) return {*installed, true};
  }
  return {settings.current_version, false};
}

// The blocking halves of the commands. They hold only pointers into the awaiting coroutine's
// frame, which outlives them: GCC 12 relocates non-trivial members of temporaries and captures
// inside coroutines bytewise.
struct CheckJob {
  const Settings* settings_ptr;
  shell::Runtime* runtime;
  Expected<std::optional<Release>, std::string> operator()() const {
    const Settings& settings = *settings_ptr;
    std::vector<std::string> errors;
    // Endpoints are tried in order, and the first 2xx answer decides. A failed request or another
    // status moves on to the next one, but a bad manifest is returned as an error.
    for (const auto& endpoint : settings.endpoints) {
      auto url = expand_endpoint(endpoint, settings.current_version);
      GetOptions options{.accept = "application/json",
                         .timeout = settings.check_timeout,
                         .stop = runtime->stop_token(),
                         .max_bytes = kMaxManifestBytes,
                         .too_large = fmt::format("the release manifest from {} is larger than 1 MiB", url),
                         .allow_loopback_http = settings.allow_loopback_http,
                         .on_chunk = {}};
      auto got = http_get(url, options);
      if (!got.ok()) {
        errors.push_back(got.error());
        continue;
      }
      if (got->status < 200 || got->status >= 300) {
        errors.push_back(fmt::format("{} answered status {}", url, got->status));
        continue;
      }
      // Read after the request, so an installation that finished in the meantime is taken into
      // account.
      const VersionFloor floor = version_floor(settings);
      auto release = read_manifest(got->body, kPlatformKey, floor.version);
      // Without an installed update, the manifest's outcome is already the answer, whether error,
      // nothing or release.
      if (!release.ok() || !floor.installed) return release;
      // The manifest goes beyond even the installed update. It was compared with the floor, so the
      // version that is really running is put back for display.
      if (*release) {
        (*release)->current_version = settings.current_version;
        return release;
      }
      // Nothing is higher than the update already in place, so that one is reported as waiting for
      // its restart. Running 1.2.0 with 1.3.0 installed and 1.3.0 offered ends here. The release
      // has no address or signature, which is why InstallJob must handle it before any download.
      Release installed;
      installed.version = floor.version;
      installed.current_version = settings.current_version;
      installed.pending_restart = true;
      return std::optional<Release>(std::move(installed));
    }
    // Reached only when no endpoint gave a 2xx answer; the message collects the reason for each.
    std::string all = "no release manifest could be fetched";
    for (const auto& e : errors) all += "; " + e;
    return fail(std::move(all));
  }
};

struct InstallJob {
  shell::Shell* shell;
  const Release* release_ptr;
  const Settings* settings;
  Expected<void, std::string> operator()() const {
    const Release& release = *release_ptr;
    // Read again because the check may be long past and another installation may have finished
    // since.
    const VersionFloor floor = version_floor(*settings);
    if (release.pending_restart) {
      // Succeeds without a download only while exactly the reported version is still the installed
      // one.
      if (floor.installed && floor.version == release.version) return {};  // only the restart is left
      return fail(fmt::format("the installed update {} is no longer in place", release.version));
    }
    if (floor.installed) {
      auto offered = parse_version(release.version);
      // The floor can be dereferenced without a test because its version is known to parse. An
      // equal version is refused as well, so the same update is not installed twice.
      if (!offered || compare_versions(*offered, *parse_version(floor.version)) <= 0) {
        return fail(fmt::format("version {} is not higher than the installed {}", release.version, floor.version));
      }
    }
    // The callback below refers to this local counter. That holds because http_get blocks and
    // calls it only before returning.
    ProgressCounter counter;
    shell::Shell* sh = shell;
    GetOptions options{.accept = "application/octet-stream",
                       .timeout = settings->package_timeout,
                       .stall_limit = true,
                       .stop = shell->runtime().stop_token(),
                       .max_bytes = settings->max_package_bytes,
                       .too_large = fmt::format("the package is larger than {} bytes", settings->max_package_bytes),
                       .allow_loopback_http = settings->allow_loopback_http,
                       .on_chunk = [sh, &counter](std::uint64_t length, std::optional<std::uint64_t> total) {
                         // Only sums that are due go to the window, so small pieces do not flood
                         // it with events.
                         if (auto due = counter.on_chunk(length, total)) {
                           sh->emit_to("main", "update:progress", shell::JsonText(progress_json(*due, total)));
                         }
                       }};
    auto got = http_get(release.url, options);
    if (!got.ok()) return fail(got.error());
    if (got->status < 200 || got->status >= 300) {
      return fail(fmt::format("Download request failed with status: {}", got->status));
    }
    // Quitting while the package came in: nothing is installed on the way out.
    if (shell->runtime().stop_token().stop_requested()) return fail(std::string("cancelled: the application is quitting"));
    log::info(kTarget, "indirme bitti, kuruluyor");
    // The whole package is in memory, so the bytes verified here are the same ones that
    // install_package gets. The comment is returned only after its own signature held, which lets
    // the next line rely on it.
    auto comment = verify_minisign(got->body, release.signature, settings->pubkey);
    if (!comment.ok()) return fail(comment.error());
    // Must stay before the installation: up to this point nothing has been unpacked or written.
    if (auto ok = check_signed_version(*comment, release.version, settings->current_version); !ok.ok()) return ok;
    return install_package(got->body, settings->install_dir, release.version);
  }
};

}  // namespace

// Answers null when there is nothing to offer and the release's description otherwise, and stores
// that release for update_install. `shell` and `state` are references held across the wait, so
// they must outlive the task.
shell::Task<Result<OrderedJson>> update_check(shell::Shell& shell, UpdaterState& state) {
  // Settings never change after start-up; they are read without the lock.
  if (state.settings_error) co_return fail(ipc_error_from_message(fmt::format("updater: {}", *state.settings_error)));
  CheckJob job{&state.settings, &shell.runtime()};
  // The job points into this frame, which stays alive while the coroutine is suspended. The lock
  // is not held during the wait.
  auto checked = co_await shell.runtime().run_blocking(job);
  if (!checked.ok()) {
    log::warn(kTarget, "güncelleme denetimi başarısız", {{"error", checked.error()}});
    co_return fail(ipc_error_from_message(fmt::format("updater: {}", checked.error())));
  }
  std::optional<Release> release = std::move(checked).value();
  if (!release) {
    {
      std::lock_guard lock(state.mutex);
      // A release found earlier is dropped once a check finds nothing. A failed check returned
      // above and leaves it in place.
      state.pending.reset();
    }
    log::info(kTarget, "güncelleme yok");
    co_return OrderedJson();
  }
  // Built before the release is moved into the state below.
  OrderedJson info = update_info_json(*release);
  log::info(kTarget, "güncelleme var", {{"version", release->version}, {"current", release->current_version}});
  {
    std::lock_guard lock(state.mutex);
    state.pending = std::move(release);
  }
  co_return info;
}

// Installs the release that the last successful check stored; without one it fails. The new
// version runs only after update_relaunch or another restart.
shell::Task<Result<void>> update_install(shell::Shell& shell, UpdaterState& state) {
  std::optional<Release> release;
  {
    std::lock_guard lock(state.mutex);
    // A copy, so a check that replaces the pending release meanwhile does not change what this job
    // is working on.
    release = state.pending;
  }
  if (!release) co_return fail(ipc_error_from_message("no pending update"));
  if (!release->pending_restart) log::info(kTarget, "güncelleme indiriliyor", {{"version", release->version}});

  // `&*release` points to the copy in this frame, not into the shared state, so the job needs no
  // lock.
  InstallJob job{&shell, &*release, &state.settings};
  auto installed = co_await shell.runtime().run_blocking(job);
  // The pending release stays stored on failure, and the command can be called again without a new
  // check.
  if (!installed.ok()) {
    log::warn(kTarget, "güncelleme kurulamadı", {{"error", installed.error()}});
    co_return fail(ipc_error_from_message(fmt::format("update install: {}", installed.error())));
  }
  {
    std::lock_guard lock(state.mutex);
    // After success a second call reports that nothing is pending. A new check would find the
    // installed version through version_floor.
    state.pending.reset();
  }
  co_return Result<void>();
}

// Installs nothing itself, so update_install has to succeed first. The settings are read without
// the lock because they do not change after start-up.
void update_relaunch(shell::Shell& shell, const UpdaterState& state) {
  log::info("vorlo_wallet_desktop_lib::ipc", "yeniden başlatılıyor (güncelleme)");
  shell.restart(state.settings.relaunch_args);
}

}  // namespace vorlo::updater
