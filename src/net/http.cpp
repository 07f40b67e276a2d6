#include "net/http.hpp"

#include <array>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/url/parse.hpp>

#include "curl/curl.hpp"
#include "net/detail/ascii.hpp"

namespace asio = boost::asio;

namespace vorlo::net {

namespace detail {

// The share holds the jar and the caches of one generation. It is made with the generation's
// first request, so a client built at start-up loads nothing of libcurl until the page asks.
struct ClientCore {
  std::string user_agent;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  ~ClientCore() {
    if (CURLSH* s = made_share()) curl::api()->share_cleanup(s);
  }

  // The share, made on the first call; every call answers the same. Any thread.
  Expected<CURLSH*, std::string> share() {
    std::call_once(once_, [this] {
      made_ = make_share();
      ready_.store(true, std::memory_order_release);
    });
    return *made_;
  }

  // The share if a request made it already, else null. Any thread.
  CURLSH* made_share() const {
    return ready_.load(std::memory_order_acquire) && made_->ok() ? made_->value() : nullptr;
  }

  static void lock_cb(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<ClientCore*>(user)->locks[static_cast<std::size_t>(data)].lock();
  }
  static void unlock_cb(CURL*, curl_lock_data data, void* user) {
    static_cast<ClientCore*>(user)->locks[static_cast<std::size_t>(data)].unlock();
  }

 private:
  Expected<CURLSH*, std::string> make_share() {
    const auto& lib = curl::api();
    if (!lib.ok()) return fail(lib.error());
    CURLSH* s = lib->share_init();
    if (!s) return fail(std::string("curl_share_init"));
    lib->share_setopt(s, CURLSHOPT_LOCKFUNC, &ClientCore::lock_cb);
    lib->share_setopt(s, CURLSHOPT_UNLOCKFUNC, &ClientCore::unlock_cb);
    lib->share_setopt(s, CURLSHOPT_USERDATA, this);
    for (auto data : {CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_CONNECT}) {
      if (lib->share_setopt(s, CURLSHOPT_SHARE, data) != CURLSHE_OK) {
        lib->share_cleanup(s);
        return fail(std::string("curl_share_setopt"));
      }
    }
    return s;
  }

  std::once_flag once_;
  std::atomic<bool> ready_{false};
  std::optional<Expected<CURLSH*, std::string>> made_;
};

}  // namespace detail

namespace {

// libcurl's entry points, once a caller has seen `curl::api()` succeed.
const curl::Api& lib() { return *curl::api(); }

using detail::iequals;
using detail::lower;
using detail::visible_ascii_or_tab;

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// ---------------------------------------------------------------------------------------------
// Completion plumbing.
//
// Every awaiting task's execution context gets a `CompletionService`. Its `Link` is shared with
// the transfers started from that context. A finished transfer posts its completion under the
// link's mutex; the service's shutdown (the context is going away) marks the link dead under the
// same mutex and destroys the completions still waiting. Either the post happens while the
// context can still take it, or the completion is destroyed with the context: never a post into
// a dead context.

struct Op;

struct Link {
  std::mutex mutex;
  bool dead = false;
  std::unordered_set<Op*> pending;
};

using Completion = asio::any_completion_handler<void(HttpResponse)>;

class CompletionService : public asio::execution_context::service {
 public:
  inline static asio::execution_context::id id;

  explicit CompletionService(asio::execution_context& ctx)
      : asio::execution_context::service(ctx), link_(std::make_shared<Link>()) {}

  const std::shared_ptr<Link>& link() const { return link_; }

 private:
  void shutdown() override;
  std::shared_ptr<Link> link_;
};

struct Op {
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  std::string request_body;
  HttpClient client;  // keeps the share (jar, connections) alive while the transfer runs
  char error_buffer[CURL_ERROR_SIZE] = {};

  // Touched by the transfer thread only, until completion.
  HttpResponse response;
  bool too_large = false;

  // Guarded by link->mutex.
  std::shared_ptr<Link> link;
  std::optional<Completion> completion;
  asio::any_io_executor executor;  // tracks work while the transfer runs
  asio::cancellation_slot slot;
  // Set under link->mutex once the completion was taken: nothing of the link's is left here.
  // Read without it by ~Op, which the last owner's release orders after that write.
  bool settled = false;

  ~Op() {
    std::optional<Completion> leftover;
    asio::any_io_executor work;
    if (link && !settled) {
      std::lock_guard lock(link->mutex);
      link->pending.erase(this);
      leftover = std::move(completion);
      work = std::move(executor);
    }
    leftover.reset();
    work = {};
    if (easy) lib().easy_cleanup(easy);
    if (header_list) lib().slist_free_all(header_list);
  }
};

void CompletionService::shutdown() {
  std::vector<Completion> doomed;
  std::vector<asio::any_io_executor> work;
  {
    std::lock_guard lock(link_->mutex);
    link_->dead = true;
    for (Op* op : link_->pending) {
      if (op->completion) doomed.push_back(std::move(*op->completion));
      op->completion.reset();
      work.push_back(std::move(op->executor));
      op->executor = {};
    }
    link_->pending.clear();
  }
  // Destroying a completion destroys the awaiting coroutine, as the context does with its own
  // pending handlers.
  doomed.clear();
  work.clear();
}

// Hands `response` to the awaiting task exactly once; later calls do nothing. `last`, from the
// transfer thread, is its own hold on the finished op: dropped before the post, so that the easy
// handle, its header list and the op's hold on the client are freed before the awaiting task
// resumes, not while it goes on (or after its context is gone).
void complete(Op& op, HttpResponse response, std::shared_ptr<Op> last = nullptr) {
  const std::shared_ptr<Link> link = op.link;
  std::lock_guard lock(link->mutex);
  if (!op.completion || link->dead) return;
  Completion handler = std::move(*op.completion);
  op.completion.reset();
  link->pending.erase(&op);
  asio::any_io_executor ex = std::move(op.executor);
  op.executor = {};
  asio::cancellation_slot slot = op.slot;
  op.settled = true;
  last.reset();  // ~Op of a settled op leaves the link alone
  asio::post(ex, [handler = std::move(handler), response = std::move(response), slot]() mutable {
    if (slot.is_connected()) slot.clear();
    std::move(handler)(std::move(response));
  });
}

// An answer that never came: the failure and a text for the logs.
HttpResponse failed(TransportFailure failure, std::string text) {
  HttpResponse r;
  r.failure = failure;
  r.failure_text = std::move(text);
  return r;
}

TransportFailure classify(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return TransportFailure::None;
    case CURLE_OPERATION_TIMEDOUT:
      return TransportFailure::Timeout;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_PROXY:
      return TransportFailure::Connect;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP3:
      return TransportFailure::Request;
    default:
      return TransportFailure::Other;
  }
}

// What a finished transfer answers: after any failure (a body over the cap among them) curl's
// text for the logs and no body, since a body not read whole is no answer at all.
HttpResponse settle(Op& op, CURLcode code) {
  HttpResponse r = std::move(op.response);
  r.failure = op.too_large ? TransportFailure::TooLarge : classify(code);
  if (r.failure != TransportFailure::None) {
    r.failure_text = op.too_large ? std::string("answer body too large")
                     : op.error_buffer[0] ? std::string(op.error_buffer)
                                          : std::string(lib().easy_strerror(code));
    r.body.clear();
    r.body.shrink_to_fit();
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// The transfer thread.

// What the transfer thread does, read by tests.
std::atomic<std::uint64_t> transfer_loop_wakeups{0};
std::atomic<bool> transfer_loop_idle{false};

// The longest wait of the transfer thread, about 24 days: only a wake-up ends it.
constexpr int kUntilWoken = std::numeric_limits<int>::max();

class Transport {
 public:
  static Transport& instance() {
    // Never destroyed: the thread serves the process until it exits.
    static Transport* transport = new Transport();
    return *transport;
  }

  void start(std::shared_ptr<Op> op) {
    {
      std::lock_guard lock(mutex_);
      incoming_.push_back(std::move(op));
    }
    lib().multi_wakeup(multi_);
  }

  void cancel(std::shared_ptr<Op> op) {
    {
      std::lock_guard lock(mutex_);
      cancels_.push_back(std::move(op));
    }
    lib().multi_wakeup(multi_);
  }

 private:
  // Made by the first request, after libcurl was loaded. The exit handler is registered after
  // libcurl's own (curl_global_init ran first), so it runs before them and before the static
  // objects made earlier are destroyed.
  Transport() {
    multi_ = lib().multi_init();
    thread_ = std::thread([this] { run(); });
    std::atexit([] { instance().stop(); });
  }

  // At exit: the transfer thread leaves libcurl and ends; transfers still running are abandoned
  // with the process (nothing of theirs is completed, cleaned up or destroyed), and later ones
  // are never started. No callback of a transfer then runs while exit tears the process down.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    lib().multi_wakeup(multi_);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

  void run() {
    for (;;) {
      std::deque<std::shared_ptr<Op>> incoming, cancels;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        incoming.swap(incoming_);
        cancels.swap(cancels_);
      }
      for (auto& op : incoming) {
        if (lib().multi_add_handle(multi_, op->easy) != CURLM_OK) {
          complete(*op, failed(TransportFailure::Other, "curl_multi_add_handle"));
          continue;
        }
        running_.emplace(op->easy, std::move(op));
      }
      for (auto& op : cancels) {
        auto it = running_.find(op->easy);
        if (it == running_.end()) continue;
        lib().multi_remove_handle(multi_, op->easy);
        running_.erase(it);
      }
      int still = 0;
      lib().multi_perform(multi_, &still);
      int left = 0;
      while (CURLMsg* msg = lib().multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        CURLcode code = msg->data.result;
        auto it = running_.find(easy);
        if (it == running_.end()) continue;
        std::shared_ptr<Op> op = std::move(it->second);
        running_.erase(it);
        lib().multi_remove_handle(multi_, easy);
        finish(std::move(op), code);
      }
      const int wait_ms = wait_time();
      transfer_loop_idle.store(wait_ms == kUntilWoken, std::memory_order_relaxed);
      lib().multi_poll(multi_, nullptr, 0, wait_ms, nullptr);
      transfer_loop_idle.store(false, std::memory_order_relaxed);
      transfer_loop_wakeups.fetch_add(1, std::memory_order_relaxed);
    }
  }

  // As long as curl asks for (its next time-out, 0 when work is due now). With nothing in flight
  // and no time-out of curl's the thread sleeps until start, cancel or stop wakes it: an idle
  // client costs no wake-ups at all.
  int wait_time() const {
    long ms = -1;
    if (lib().multi_timeout(multi_, &ms) != CURLM_OK) ms = -1;
    if (ms >= 0) return static_cast<int>(std::min<long>(ms, kUntilWoken));
    // curl names no time-out though transfers run: their sockets wake the poll; this is a backstop.
    return running_.empty() ? kUntilWoken : 1000;
  }

  static void finish(std::shared_ptr<Op> owned, CURLcode code) {
    Op& op = *owned;
    HttpResponse r = settle(op, code);
    complete(op, std::move(r), std::move(owned));
  }

  CURLM* multi_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  bool stopping_ = false;  // under mutex_
  std::deque<std::shared_ptr<Op>> incoming_;
  std::deque<std::shared_ptr<Op>> cancels_;
  std::unordered_map<CURL*, std::shared_ptr<Op>> running_;  // transfer thread only
};

// ---------------------------------------------------------------------------------------------
// One easy handle per request.

std::size_t write_cb(char* data, std::size_t size, std::size_t n, void* user) {
  auto* op = static_cast<Op*>(user);
  const std::size_t len = size * n;
  if (!detail::append_answer_body(op->response.body, std::string_view(data, len))) {
    // Anything but `len` makes curl stop the transfer with a write error.
    op->too_large = true;
    return 0;
  }
  return len;
}

std::size_t header_cb(char* data, std::size_t size, std::size_t n, void* user) {
  const std::size_t len = size * n;
  detail::read_header_line(static_cast<Op*>(user)->response, std::string_view(data, len));
  return len;
}

Expected<std::shared_ptr<Op>, std::string> make_op(const HttpClient& client, HttpRequest& request) {
  auto& core = *client.core();
  auto share = core.share();
  if (!share.ok()) return fail(share.error());
  auto op = std::make_shared<Op>();
  op->client = client;
  op->easy = lib().easy_init();
  if (!op->easy) return fail(std::string("curl_easy_init"));
  CURL* e = op->easy;

  // The client's defaults go first unless the request sets the same header itself.
  auto has = [&](std::string_view header) {
    for (const auto& h : request.headers) {
      if (iequals(h.first, header)) return true;
    }
    return false;
  };
  std::vector<std::string> lines;
  if (!has("accept")) lines.push_back("accept: application/json");
  if (!has("user-agent")) lines.push_back("user-agent: " + core.user_agent);
  const bool has_content_type = has("content-type");
  for (auto& [name, value] : request.headers) {
    // "name;" is curl's form for a header sent with an empty value.
    lines.push_back(value.empty() ? lower(name) + ";" : lower(name) + ": " + value);
  }
  // curl adds neither of these unless asked: no "Expect: 100-continue" wait, and no form
  // content type on a POST that has none of its own.
  lines.push_back("expect:");
  if (!has_content_type) lines.push_back("content-type:");
  for (const auto& l : lines) {
    curl_slist* next = lib().slist_append(op->header_list, l.c_str());
    if (!next) return fail(std::string("curl_slist_append"));
    op->header_list = next;
  }

  const std::string_view pem = root_certificates_pem();
  curl_blob roots{const_cast<char*>(pem.data()), pem.size(), CURL_BLOB_NOCOPY};

  lib().easy_setopt(e, CURLOPT_PRIVATE, op.get());
  lib().easy_setopt(e, CURLOPT_ERRORBUFFER, op->error_buffer);
  lib().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  lib().easy_setopt(e, CURLOPT_URL, request.url.c_str());
  // The path goes out as the allowlist saw it: curl would otherwise squash "." and ".." segments.
  lib().easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  lib().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Clear text is allowed only to a loopback base, because it never leaves this machine; a
  // proxy from the environment (curl proxies 127.0.0.1 too) would carry the password, the
  // session cookie and the CSRF token off it in the clear. https keeps the system's proxies.
  const bool plain = iequals(std::string_view(request.url).substr(0, 7), "http://");
  if (plain) lib().easy_setopt(e, CURLOPT_NOPROXY, "*");
  lib().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  lib().easy_setopt(e, CURLOPT_SHARE, share.value());
  lib().easy_setopt(e, CURLOPT_COOKIEFILE, "");  // the jar's engine, in memory only
  lib().easy_setopt(e, CURLOPT_HTTPHEADER, op->header_list);
  lib().easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
  lib().easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  lib().easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  lib().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  lib().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  // Only the compiled-in roots: no bundle file and no certificate folder of the system. curl
  // copies the roots into every new connection, TLS or not; plain http (to this machine only)
  // has no use for them, and the copy of a few hundred KiB was most of such a connection's cost.
  lib().easy_setopt(e, CURLOPT_CAINFO, nullptr);
  lib().easy_setopt(e, CURLOPT_CAPATH, nullptr);
  if (!plain) lib().easy_setopt(e, CURLOPT_CAINFO_BLOB, &roots);
  lib().easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  lib().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 10'000L);
  lib().easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  lib().easy_setopt(e, CURLOPT_WRITEFUNCTION, &write_cb);
  lib().easy_setopt(e, CURLOPT_WRITEDATA, op.get());
  lib().easy_setopt(e, CURLOPT_HEADERFUNCTION, &header_cb);
  lib().easy_setopt(e, CURLOPT_HEADERDATA, op.get());

  const std::string& m = request.method;
  if (request.body) {
    op->request_body = std::move(*request.body);
    lib().easy_setopt(e, CURLOPT_POSTFIELDS, op->request_body.data());
    lib().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(op->request_body.size()));
    if (m != "POST") lib().easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
  } else if (m == "GET") {
    lib().easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (m == "HEAD") {
    lib().easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (m == "POST") {
    lib().easy_setopt(e, CURLOPT_POST, 1L);
    lib().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
  } else {
    lib().easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
  }
  // When a reused connection closes after taking a request but before any answer, curl sends the
  // request again on a new connection. The backend may have acted on the first one, so only a
  // safe method may ride a pooled connection. PUT and DELETE count as unsafe here: a repeated PIN
  // or password change carries the old secret and is refused, a repeated deletion answers 404,
  // and the user would be told that a change which happened failed. Every other request opens a
  // connection of its own, where curl never resends it; a cut answer is then a transport failure.
  const bool safe = m == "GET" || m == "HEAD" || m == "OPTIONS";
  if (!safe) lib().easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
  return op;
}

// A request's easy handle, or the answer it gets without a transfer: no client, or no time left.
Expected<std::shared_ptr<Op>, HttpResponse> prepare(const HttpClient& client, HttpRequest& request) {
  if (!client.valid()) return fail(failed(TransportFailure::Other, "no client"));
  // curl reads 0 as "no limit"; here it means the time is already up.
  if (request.timeout.count() <= 0) return fail(failed(TransportFailure::Timeout, "timeout"));
  auto made = make_op(client, request);
  if (!made.ok()) return fail(failed(TransportFailure::Other, made.error()));
  return std::move(made).value();
}

struct PerformInitiation {
  std::shared_ptr<Op> op;

  template <class Handler>
  void operator()(Handler&& handler) {
    auto ex = asio::get_associated_executor(handler);
    auto slot = asio::get_associated_cancellation_slot(handler);
    auto& context = asio::query(ex, asio::execution::context);
    op->link = asio::use_service<CompletionService>(context).link();
    {
      std::lock_guard lock(op->link->mutex);
      if (op->link->dead) return;  // the context is shutting down; the handler goes with it
      op->executor = asio::prefer(asio::any_io_executor(ex), asio::execution::outstanding_work.tracked);
      op->completion.emplace(std::forward<Handler>(handler));
      op->slot = slot;
      op->link->pending.insert(op.get());
    }
    if (slot.is_connected()) {
      std::weak_ptr<Op> weak = op;
      slot.assign([weak](asio::cancellation_type type) {
        if ((type & (asio::cancellation_type::terminal | asio::cancellation_type::partial |
                     asio::cancellation_type::total)) == asio::cancellation_type::none)
          return;
        if (auto op = weak.lock()) {
          complete(*op, failed(TransportFailure::Aborted, "cancelled"));
          Transport::instance().cancel(std::move(op));
        }
      });
    }
    Transport::instance().start(std::move(op));
  }
};

// RFC 6265 path-match.
bool path_matches(std::string_view request_path, std::string_view cookie_path) {
  if (request_path == cookie_path) return true;
  if (request_path.size() > cookie_path.size() && request_path.substr(0, cookie_path.size()) == cookie_path)
    return cookie_path.back() == '/' || request_path[cookie_path.size()] == '/';
  return false;
}

bool domain_matches(std::string_view host, std::string_view domain, bool tail) {
  while (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
  if (iequals(host, domain)) return true;
  if (!tail || host.size() <= domain.size()) return false;
  return host[host.size() - domain.size() - 1] == '.' && iequals(host.substr(host.size() - domain.size()), domain);
}

std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> out;
  for (;;) {
    auto tab = line.find('\t');
    out.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  return out;
}

// Runs a transfer's `connected` hook, once its connection stands and before the request goes out.
int run_connected_hook(void* hook, char*, char*, int, int) {
  (*static_cast<const std::function<void()>*>(hook))();
  return CURL_PREREQFUNC_OK;
}

}  // namespace

namespace detail {

TransferLoopState transfer_loop_state() {
  return {transfer_loop_wakeups.load(std::memory_order_relaxed), transfer_loop_idle.load(std::memory_order_relaxed)};
}

HttpResponse perform_here(const HttpClient& client, HttpRequest request, const std::function<void()>& connected) {
  auto prepared = prepare(client, request);
  if (!prepared.ok()) return std::move(prepared).error();
  Op& op = *prepared.value();
  lib().easy_setopt(op.easy, CURLOPT_PREREQFUNCTION, &run_connected_hook);
  lib().easy_setopt(op.easy, CURLOPT_PREREQDATA, &connected);
  return settle(op, lib().easy_perform(op.easy));
}

bool append_answer_body(std::string& body, std::string_view piece) {
  if (piece.size() > kMaxAnswerBytes - body.size()) return false;
  body.append(piece);
  return true;
}

void read_header_line(HttpResponse& r, std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.size() > 5 && line.substr(0, 5) == "HTTP/") {
    // A new status line: an interim (1xx) answer is replaced by the next one.
    r.headers.clear();
    r.head_complete = false;
    r.status = 0;
    auto sp = line.find(' ');
    if (sp != std::string_view::npos) {
      unsigned status = 0;
      for (std::size_t i = sp + 1; i < line.size() && line[i] >= '0' && line[i] <= '9' && i < sp + 4; ++i)
        status = status * 10 + static_cast<unsigned>(line[i] - '0');
      r.status = static_cast<std::uint16_t>(status);
    }
    return;
  }
  if (r.head_complete) return;  // trailers are not headers of the answer
  if (line.empty()) {
    if (r.status >= 200) r.head_complete = true;
    return;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return;
  r.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1))));
}

}  // namespace detail

const std::string& HttpClient::user_agent() const {
  static const std::string none;
  return core_ ? core_->user_agent : none;
}

std::optional<std::string> HttpClient::cookies_for(std::string_view url) const {
  if (!core_) return std::nullopt;
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return std::nullopt;
  const std::string scheme = lower(parsed->scheme());
  const std::string host = lower(parsed->encoded_host());
  std::string path = std::string(parsed->encoded_path());
  if (path.empty()) path = "/";
  const bool secure_context = scheme == "https" || host == "localhost" || host == "127.0.0.1" || host == "[::1]";

  // No request yet, no cookie. Otherwise a transfer-less handle on the share reads the jar under
  // the share's cookie lock.
  CURLSH* share = core_->made_share();
  if (!share) return std::nullopt;
  CURL* e = lib().easy_init();
  if (!e) return std::nullopt;
  lib().easy_setopt(e, CURLOPT_SHARE, share);
  curl_slist* list = nullptr;
  lib().easy_getinfo(e, CURLINFO_COOKIELIST, &list);
  std::string out;
  const auto now = static_cast<long long>(std::time(nullptr));
  for (curl_slist* it = list; it; it = it->next) {
    std::string_view line(it->data);
    if (line.substr(0, 10) == "#HttpOnly_") line.remove_prefix(10);
    auto f = split_tabs(line);
    if (f.size() < 7) continue;
    const bool tail = f[1] == "TRUE";
    const bool secure = f[3] == "TRUE";
    long long expires = 0;
    for (char c : f[4]) {
      if (c < '0' || c > '9') break;
      expires = expires * 10 + (c - '0');
    }
    if (!domain_matches(host, f[0], tail) || !path_matches(path, f[2])) continue;
    if (secure && !secure_context) continue;
    if (expires != 0 && expires <= now) continue;
    if (!out.empty()) out += "; ";
    out += std::string(f[5]) + "=" + std::string(f[6]);
  }
  lib().slist_free_all(list);
  lib().easy_cleanup(e);
  if (out.empty()) return std::nullopt;
  return out;
}

Expected<HttpClient, std::string> build_http_client(std::string_view user_agent) {
  if (!visible_ascii_or_tab(user_agent)) return fail(std::string("user agent is not visible ASCII"));
  auto core = std::make_shared<detail::ClientCore>();
  core->user_agent = std::string(user_agent);
  HttpClient client;
  client.core_ = std::move(core);
  return client;
}

shell::Task<HttpResponse> perform(HttpClient client, HttpRequest request) {
  auto prepared = prepare(client, request);
  if (!prepared.ok()) co_return std::move(prepared).error();
  // A named initiation: GCC 12 mishandles non-trivial temporaries inside a co_await operand.
  PerformInitiation initiation{std::move(prepared).value()};
  HttpResponse response = co_await asio::async_initiate<const asio::use_awaitable_t<>, void(HttpResponse)>(
      std::move(initiation), asio::use_awaitable);
  co_return response;
}

}  // namespace vorlo::net
