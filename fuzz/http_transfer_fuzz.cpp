// A whole backend answer through the real HTTP client, on arbitrary bytes as its server sent
// them: curl's reading of the head, chunks and content codings (gzip, deflate, br, zstd) under
// the decoded-size cap, the client's header and body callbacks, the cookie jar, and the answer
// the page would get. A transfer never yields a body over the cap, a failed one keeps no body,
// and the answer agrees with the transfer. A body read as JSON, in an answer or in an error, has
// nothing after its value.
//
// Input: the bytes the server writes after the request; then it closes its side.
//
// Speed: everything runs on this thread. The request goes through `perform_here` (the transfer
// thread's own handle set-up, callbacks and settling) to a listener on 127.0.0.1 that this thread
// accepts on once curl is connected, writing the whole answer at once. Through the transfer
// thread and a server thread of its own an input cost three threads handing it on to one
// another; nothing of that depends on the input.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json_end.hpp"
#include "net/net.hpp"
#include "session/session.hpp"

namespace {

using vorlo::net::TransportFailure;

void check(bool ok) {
  if (!ok) std::abort();
}

// A listener on 127.0.0.1 that answers one connection at a time, on the caller's thread.
class AnswerServer {
 public:
  AnswerServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    check(listener_ >= 0 && ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
          ::listen(listener_, 4) == 0 && ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) == 0);
    port_ = ntohs(addr.sin_port);
  }

  std::uint16_t port() const { return port_; }

  // Takes the connection curl just made and writes `answer` into it, then closes the sending
  // side. No one reads yet, so an answer is cut where the socket's buffers are full (hundreds of
  // KiB, far above libFuzzer's default input size) rather than wait for ever. The request that
  // follows lands unread in the socket's buffer; the connection is closed by `hang_up` once the
  // transfer is over, so that closing resets nothing curl still reads.
  void answer(std::string_view bytes) {
    connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    check(connection_ >= 0);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(connection_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::shutdown(connection_, SHUT_WR);
  }

  void hang_up() {
    if (connection_ >= 0) ::close(connection_);
    connection_ = -1;
  }

 private:
  int listener_ = -1;
  int connection_ = -1;
  std::uint16_t port_ = 0;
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
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // A client of its own per input: a fresh jar, no connection kept from the last input.
  auto client = vorlo::net::build_http_client(vorlo::net::kUserAgent);
  check(client.ok());
  const std::string origin = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
  vorlo::net::HttpRequest request;
  request.method = "GET";
  request.url = origin + "peatio/account/balances";
  request.headers = {{"connection", "close"}};
  request.timeout = std::chrono::milliseconds(3000);
  const vorlo::net::HttpResponse response =
      vorlo::net::detail::perform_here(*client, std::move(request), [&] { server->answer(bytes); });
  server->hang_up();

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
