// A whole backend answer through the real HTTP client, on arbitrary bytes sent by a local
// server on 127.0.0.1: curl's reading of the head, chunks and content codings (gzip, deflate,
// br, zstd) under the decoded-size cap, the client's header and body callbacks, the cookie jar,
// and the answer the page would get. A transfer never yields a body over the cap, a failed one
// keeps no body, and the answer agrees with the transfer. A body read as JSON, in an answer or in
// an error, has nothing after its value.
//
// Input: the bytes the server writes after reading the request; then it closes the connection.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "json_end.hpp"
#include "net/net.hpp"
#include "session/session.hpp"

namespace {

namespace asio = boost::asio;
using vorlo::net::TransportFailure;

void check(bool ok) {
  if (!ok) std::abort();
}

// Serves the current answer to every connection, one at a time.
class AnswerServer {
 public:
  AnswerServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      std::abort();
    port_ = ntohs(addr.sin_port);
    std::thread([this] { serve(); }).detach();
  }

  std::uint16_t port() const { return port_; }
  void set_answer(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    answer_.assign(bytes);
  }

 private:
  void serve() {
    for (;;) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      timeval tv{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
      // The whole request head (no body: the client sends a GET), so that closing resets nothing.
      // Nothing of a connection is allocated: the heap holds the same after an input as before,
      // however late this thread gets to its part.
      static char request[65536];
      std::size_t got = 0;
      while (got < sizeof request &&
             std::string_view(request, got).find("\r\n\r\n") == std::string_view::npos) {
        const ssize_t n = ::recv(fd, request + got, sizeof request - got, 0);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      {
        // The next input sets its answer only after this client closed, which ends the sending.
        std::lock_guard lock(mutex_);
        std::size_t sent = 0;
        while (sent < answer_.size()) {
          const ssize_t n = ::send(fd, answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += static_cast<std::size_t>(n);
        }
      }
      ::shutdown(fd, SHUT_WR);
      while (::recv(fd, request, sizeof request, 0) > 0) {
      }
      ::close(fd);
    }
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::string answer_;
};

// A decoded body that is not the body's own text was read as JSON: then only white space
// follows its value.
void check_json_end(const vorlo::net::HttpResponse& response, const vorlo::net::Json& data) {
  const std::string text = vorlo::net::detail::utf8_lossy(response.body);
  if (text.empty() || (data.is_string() && data.get_ref<const std::string&>() == text)) return;
  check(vorlo::fuzz::nothing_after_value(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto* server = new AnswerServer();
  server->set_answer(std::string_view(reinterpret_cast<const char*>(data), size));

  // A client of its own per input: a fresh jar, no connection kept from the last input.
  auto client = vorlo::net::build_http_client(vorlo::net::kUserAgent);
  check(client.ok());
  const std::string origin = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
  vorlo::net::HttpRequest request;
  request.method = "GET";
  request.url = origin + "peatio/account/balances";
  request.headers = {{"connection", "close"}};
  request.timeout = std::chrono::milliseconds(3000);

  asio::io_context context;
  vorlo::net::HttpResponse response;
  bool done = false;
  asio::co_spawn(context, vorlo::net::perform(*client, std::move(request)),
                 [&](std::exception_ptr error, vorlo::net::HttpResponse r) {
                   check(!error);
                   response = std::move(r);
                   done = true;
                 });
  context.run();
  check(done);

  check(response.body.size() <= vorlo::net::kMaxAnswerBytes);
  if (response.failure != TransportFailure::None) check(response.body.empty());
  check(response.failure != TransportFailure::Aborted);

  auto answer = vorlo::net::detail::answer_from_response(response);
  if (response.failure != TransportFailure::None) {
    check(!answer.ok() && !answer.error().status);
  } else if (answer.ok()) {
    check(answer->status < 400 && answer->headers.count("set-cookie") == 0);
    check_json_end(response, answer->data);
    (void)vorlo::session::parse_login_user(answer->data);
  } else {
    check(answer.error().status == response.status && response.status >= 400);
    if (answer.error().data) check_json_end(response, *answer.error().data);
  }

  if (auto cookies = client->cookies_for(origin)) {
    check(!cookies->empty());
    (void)vorlo::session::pick_session_cookie(*cookies);
  }
  return 0;
}
