#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "log/log.hpp"
#include "net_fixture.hpp"

namespace vorlo::net {
namespace {

using testing::FakeBackend;
using testing::Reply;
using namespace std::chrono_literals;

constexpr const char* kBalances = "/peatio/account/balances";

TEST(NetStateCreate, OriginAndStartupErrors) {
  struct Case {
    std::string base;
    std::string origin;  // empty: creation fails with `error`
    std::string error;
  } cases[] = {
      {"http://localhost:8080/api/v2", "http://localhost:8080/", ""},
      {"https://localhost:443/api/v2", "https://localhost/", ""},
      {"http://127.0.0.1:8080/api/v2", "http://127.0.0.1:8080/", ""},
      {"https://192.0.2.1:443/api/v2", "https://192.0.2.1/", ""},
      {"HTTPS://API.Example.COM/api/v2", "https://api.example.com/", ""},
      {"http://localhost:80/api/v2", "http://localhost/", ""},
      // Clear text only to this machine; TLS to anywhere.
      {"http://[::1]:8080/api/v2", "http://[::1]:8080/", ""},
      {"http://127.1:9/api/v2", "http://127.0.0.1:9/", ""},
      {"http://127.255.0.1/api/v2", "http://127.255.0.1/", ""},
      {"https://api.example.com/api/v2", "https://api.example.com/", ""},
      {"http://api.example.com/api/v2", "", "base api url"},
      {"http://192.0.2.1:8080/api/v2", "", "base api url"},
      {"http://localhost.example.com/api/v2", "", "base api url"},
      {"http://[::2]/api/v2", "", "base api url"},
      {"ws://127.0.0.1:9/api/v2", "", "base api url"},
      {"ftp://127.0.0.1/api/v2", "", "base api url"},
      {"", "", "base api url"},
      {"not a url", "", "base api url"},
      {"/api/v2", "", "base api url"},
      {"http://", "", "base api url"},
      {"http:?", "", "base api url"},
      // Credentials would reach every window and the log; hosts libcurl would not read at all.
      {"https://user:secret@api.example.com/api/v2", "", "base api url"},
      {"https://user@api.example.com/api/v2", "", "base api url"},
      {"https://:secret@api.example.com/api/v2", "", "base api url"},
      {"https://@api.example.com/api/v2", "https://api.example.com/", ""},
      {"https://&api.vorlo.example/api/v2", "", "base api url"},
      {"https://api.vorlo.example$/api/v2", "", "base api url"},
      {"https://a%2Bb.example/api/v2", "", "base api url"},
      {"https://a_b~c.example/api/v2", "https://a_b~c.example/", ""},
      // Every request's path goes after the base's text: behind a query or a fragment it would
      // be no path.
      {"https://api.example.com/api/v2?x=1", "", "base api url"},
      {"https://api.example.com/api/v2?", "", "base api url"},
      {"https://api.example.com?x=1", "", "base api url"},
      {"https://api.example.com/api/v2#x", "", "base api url"},
  };
  for (const auto& c : cases) {
    auto net = NetState::create(c.base);
    if (c.origin.empty()) {
      ASSERT_FALSE(net.ok()) << c.base;
      EXPECT_EQ(net.error().message, c.error) << c.base;
      EXPECT_EQ(net.error().text().rfind(c.error, 0), 0u);
    } else {
      ASSERT_TRUE(net.ok()) << c.base << ": " << net.error().text();
      EXPECT_EQ((*net)->origin().buffer(), c.origin) << c.base;
      EXPECT_EQ((*net)->user_agent(), "VorloWallet-Desktop (Linux)");
      EXPECT_FALSE((*net)->csrf_token());
    }
  }
  EXPECT_EQ(NetState::create("http://192.0.2.1/api/v2").error().text(),
            "base api url: plain http is allowed only to a loopback address, not to 192.0.2.1");
  EXPECT_EQ(NetState::create("https://user:secret@api.example.com/").error().text(),
            "base api url: user information in the URL");
  EXPECT_EQ(NetState::create("https://&api.vorlo.example/api/v2").error().text(),
            "base api url: the HTTP transport refuses the host &api.vorlo.example");
  EXPECT_EQ(NetState::create("https://api.example.com/api/v2?x=1").error().text(), "base api url: a query in the URL");
}

TEST(RootCertificates, CompiledInMozillaSet) {
  const std::string_view pem = root_certificates_pem();
  EXPECT_EQ(pem.rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
  std::size_t count = 0;
  for (auto at = pem.find("-----BEGIN CERTIFICATE-----"); at != std::string_view::npos;
       at = pem.find("-----BEGIN CERTIFICATE-----", at + 1))
    ++count;
  EXPECT_GT(count, 100u);
  EXPECT_EQ(pem.find('\0'), std::string_view::npos);
}

TEST(NetEncoding, QueryValuesAndRetryAfter) {
  Json query = {{"b", 2}, {"a", "x y"}, {"c", nullptr}, {"t", true}, {"l", {1, 2}}, {"o", {{"k", "v"}}},
                {"u", "\u00fc&=+*-._~/"}};
  EXPECT_EQ(detail::encode_query(query), "a=x+y&b=2&l=%5B1%2C2%5D&o=%7B%22k%22%3A%22v%22%7D&t=true&u=%C3%BC%26%3D%2B*-._%7E%2F");
  EXPECT_EQ(detail::encode_query(Json::object()), "");
  // Names go in byte order, so upper case comes before lower case and "a" before "a b".
  EXPECT_EQ(detail::encode_query(Json{{"b", 1}, {"B", 2}, {"a b", 3}, {"a", 4}}), "B=2&a=4&a+b=3&b=1");

  struct RetryCase {
    std::string value;
    std::optional<std::uint64_t> seconds;
  } retry[] = {
      {"30", 30},
      {"+30", 30},
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {" 30", std::nullopt},
      {"30 ", std::nullopt},
      {"-1", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
      {"3\xC2\xB0", std::nullopt},
  };
  for (const auto& c : retry) EXPECT_EQ(detail::parse_retry_after(c.value), c.seconds) << c.value;
}

TEST(NetEncoding, LossyUtf8) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xBC", "\xC3\xBC"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                        // truncated sequence: one replacement
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: each byte
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::utf8_lossy(c.in), c.out) << ::testing::PrintToString(c.in);
}

using NetRequest = GatewayTest;

TEST_F(NetRequest, JoinsBaseAndPathAndEncodesQuery) {
  backend_.route("GET", ".*", Reply::json(200, Json::object()));
  auto slash = make_net(backend_.origin() + "/api/v2/");
  ASSERT_TRUE(send(slash, req("GET", kBalances)).ok());
  EXPECT_EQ(backend_.last_request()->target, "/api/v2/peatio/account/balances");

  auto r = req("get", kBalances);
  r.query = Json{{"b", 2}, {"a", "x y"}, {"c", nullptr}};
  ASSERT_TRUE(send(r).ok());
  EXPECT_EQ(backend_.last_request()->method, "GET");
  EXPECT_EQ(backend_.last_request()->target, "/api/v2/peatio/account/balances?a=x+y&b=2");

  r.query = Json::object();
  ASSERT_TRUE(send(r).ok());
  EXPECT_EQ(backend_.last_request()->target, "/api/v2/peatio/account/balances?");

  // Digits of another script are no id: refused before anything is sent.
  backend_.clear_requests();
  backend_.route("DELETE", ".*", Reply::empty(204));
  auto unicode = send(req("DELETE", "/peatio/account/beneficiaries/\u0661\u0662"));
  ASSERT_FALSE(unicode.ok());
  EXPECT_EQ(unicode.error(), forbidden_path_error("/peatio/account/beneficiaries/\u0661\u0662"));
  EXPECT_TRUE(backend_.requests().empty());
}

// The transport never rewrites the path it was given: what the allowlist judged is what goes out.
TEST_F(NetRequest, TransportSendsThePathAsIs) {
  backend_.route("GET", ".*", Reply::json(200, Json::object()));
  HttpRequest http;
  http.method = "GET";
  http.url = backend_.base_url() + "/peatio/account/deposit_address/./x/../.";
  auto r = run(perform(net_->client(), std::move(http)));
  ASSERT_EQ(r.failure, TransportFailure::None) << r.failure_text;
  EXPECT_EQ(backend_.last_request()->target, "/api/v2/peatio/account/deposit_address/./x/../.");
}

TEST_F(NetRequest, RefusedPathIsLoggedAndNeverSent) {
  log::Capture logs;
  for (auto [method, path] : {std::pair{"PATCH", "/peatio/account/beneficiaries/12/activate?x=1"},
                              std::pair{"post", kBalances}, std::pair{"GET", "/convert/../peatio/account/balances"},
                              std::pair{"GET", "/peatio/account/deposit_address/."}}) {
    auto result = send(req(method, path));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), forbidden_path_error(path));
    EXPECT_EQ(result.error().message, "forbidden path: " + std::string(path));
  }
  auto lines = logs.find("allowlist dışı istek reddedildi");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].level, log::Level::Warn);
  EXPECT_EQ(lines[1].target, "vorlo_wallet_desktop_lib::net");
  EXPECT_EQ(*lines[1].field("path"), kBalances);
  EXPECT_EQ(*lines[1].field("method"), "POST");
  EXPECT_TRUE(backend_.requests().empty());
}

TEST_F(NetRequest, DefaultHeadersCsrfAndIdempotencyKey) {
  backend_.route("*", ".*", Reply::json(200, Json::object()));
  const std::string withdraws = "/peatio/account/withdraws";

  ASSERT_TRUE(send(req("POST", withdraws)).ok());  // no token yet
  auto got = *backend_.last_request();
  EXPECT_EQ(got.header("accept"), "application/json");
  EXPECT_EQ(got.header_values("accept").size(), 1u);
  EXPECT_EQ(got.header("user-agent"), "VorloWallet-Desktop (Linux)");
  EXPECT_EQ(got.header("accept-encoding"), "gzip");
  EXPECT_FALSE(got.header("x-csrf-token"));
  EXPECT_FALSE(got.header("content-type"));
  EXPECT_FALSE(got.header("cookie"));

  net_->set_csrf_token("tok-1");
  auto post = req("POST", withdraws);
  post.idempotency_key = "idem-7";
  ASSERT_TRUE(send(post).ok());
  got = *backend_.last_request();
  EXPECT_EQ(got.header("x-csrf-token"), "tok-1");
  EXPECT_EQ(got.header("idempotency-key"), "idem-7");

  ASSERT_TRUE(send(req("GET", kBalances)).ok());
  EXPECT_FALSE(backend_.last_request()->header("x-csrf-token"));

  auto del = req("DELETE", "/barong/identity/sessions");
  ASSERT_TRUE(send(del).ok());
  EXPECT_EQ(backend_.last_request()->header("x-csrf-token"), "tok-1");
}

TEST_F(NetRequest, HeaderValuesWithControlCharactersAreNotSent) {
  backend_.route("*", ".*", Reply::json(200, Json::object()));
  net_->set_csrf_token("tok\r\nx-injected: 1");
  auto r = send(req("POST", "/peatio/account/withdraws"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ApiErrorKind::Network);
  EXPECT_EQ(r.error().message, "network");

  net_->set_csrf_token("tok");
  auto k = req("POST", "/peatio/account/withdraws");
  k.idempotency_key = std::string("a\0b", 3);
  EXPECT_EQ(send(k).error().message, "network");
  k.idempotency_key = "tab\tok";
  ASSERT_TRUE(send(k).ok());
  EXPECT_EQ(backend_.requests().size(), 1u);
  EXPECT_EQ(backend_.last_request()->header("idempotency-key"), "tab\tok");
}

TEST_F(NetRequest, JsonAndMultipartBodies) {
  backend_.route("POST", ".*", Reply::json(201, Json{{"ok", true}}));
  auto r = req("POST", "/barong/identity/sessions");
  r.body = JsonBody{Json{{"password", "p w"}, {"email", "a@b.c"}, {"n", 1.5}}};
  auto answer = send(r);
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer->status, 201);
  auto got = *backend_.last_request();
  EXPECT_EQ(got.header("content-type"), "application/json");
  EXPECT_EQ(got.body, R"({"email":"a@b.c","n":1.5,"password":"p w"})");

  r.body = JsonBody{nullptr};
  ASSERT_TRUE(send(r).ok());
  EXPECT_EQ(backend_.last_request()->body, "null");

  r.body = FormBody{{{"plain", "v 1"}, {"na\"me/\u00fc", "v\r\n2"}, {"plain", ""}}};
  ASSERT_TRUE(send(r).ok());
  got = *backend_.last_request();
  std::smatch m;
  const std::string type = got.header("content-type").value_or("");
  ASSERT_TRUE(std::regex_match(type, m, std::regex("multipart/form-data; boundary=([0-9a-f]{16}(-[0-9a-f]{16}){3})")))
      << type;
  const std::string b = m[1];
  EXPECT_EQ(got.body, "--" + b + "\r\nContent-Disposition: form-data; name=\"plain\"\r\n\r\nv 1\r\n" +
                          "--" + b + "\r\nContent-Disposition: form-data; name*=utf-8''na%22me%2F%C3%BC\r\n\r\nv\r\n2\r\n" +
                          "--" + b + "\r\nContent-Disposition: form-data; name=\"plain\"\r\n\r\n\r\n" +
                          "--" + b + "--\r\n");
  EXPECT_EQ(got.header("content-length"), std::to_string(got.body.size()));
  EXPECT_NE(detail::multipart_boundary(), detail::multipart_boundary());
}

TEST_F(NetRequest, AnswerBodiesAndHeaders) {
  struct Case {
    const char* name;
    Reply reply;
    std::uint16_t status;
    Json data;
  } cases[] = {
      {"204 empty", Reply::empty(204), 204, nullptr},
      {"html page", Reply::text(200, "<html>hi</html>", "text/html"), 200, "<html>hi</html>"},
      {"json by type", Reply::text(200, " {\"a\":1}", "application/json"), 200, Json{{"a", 1}}},
      {"leading space without json type", Reply::text(200, " {\"a\":1}", "text/plain"), 200, " {\"a\":1}"},
      {"array by first byte", Reply::text(200, "[1,2]", "text/plain"), 200, Json{1, 2}},
      {"broken json stays text", Reply::text(200, "{oops", "application/json"), 200, "{oops"},
      {"type match is case-sensitive", Reply::text(200, "1", "application/JSON"), 200, "1"},
      {"gzip decoded", [] {
         auto r = Reply::json(200, Json{{"z", "zipped"}});
         r.gzip = true;
         return r;
       }(), 200, Json{{"z", "zipped"}}},
      {"invalid utf-8 replaced", Reply::text(200, "a\xFF", "text/plain"), 200, "a\xEF\xBF\xBD"},
      {"too deep for the reader", Reply::text(200, std::string(200, '[') + std::string(200, ']'), "application/json"),
       200, std::string(200, '[') + std::string(200, ']')},
      {"302 not followed", Reply::empty(302).header("Location", "/elsewhere"), 302, nullptr},
  };
  for (auto& c : cases) {
    backend_.route("GET", ".*", c.reply);
    auto r = send(req("GET", kBalances));
    ASSERT_TRUE(r.ok()) << c.name << ": " << api_error_debug(r.error());
    EXPECT_EQ(r->status, c.status) << c.name;
    EXPECT_EQ(r->data, c.data) << c.name;
    // Asked for as text, the answer reads exactly as the value's text.
    auto as_text = req("GET", kBalances);
    as_text.data_as_text = true;
    auto t = send(std::move(as_text));
    ASSERT_TRUE(t.ok()) << c.name;
    ASSERT_TRUE(t->data_text) << c.name;
    EXPECT_TRUE(t->data.is_null()) << c.name;
    // Asked for as text, the answer reads exactly as the value's text, with the tag of that text.
    EXPECT_EQ(t->tag, answer_tag(*t->data_text)) << c.name;
    ApiCallResponse tagged = *r;
    tagged.tag = t->tag;
    EXPECT_EQ(api_call_response_text(*t),
              api_call_response_to_json(tagged).dump(-1, ' ', false, OrderedJson::error_handler_t::replace))
        << c.name;
  }
  EXPECT_EQ(backend_.requests().size(), 2 * std::size(cases));  // the redirect was not followed

  backend_.route("GET", ".*", Reply::json(200, Json::object())
                                  .header("X-Dup", "one")
                                  .header("x-dup", "two")
                                  .header("Set-Cookie", "a=1; Path=/")
                                  .header("Set-Cookie", "b=2; Path=/")
                                  .header("X-Bin", "caf\xC3\xA9")
                                  .header("Location", "/next"));
  auto r = send(req("GET", kBalances));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->headers.at("x-dup"), "two");
  EXPECT_EQ(r->headers.at("location"), "/next");
  EXPECT_EQ(r->headers.at("content-type"), "application/json");
  EXPECT_FALSE(r->headers.contains("set-cookie"));
  EXPECT_FALSE(r->headers.contains("x-bin"));
  for (const auto& [name, value] : r->headers) EXPECT_EQ(name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
  // Both cookies reached the jar.
  auto cookies = net_->session_cookies();
  ASSERT_TRUE(cookies);
  EXPECT_NE(cookies->find("a=1"), std::string::npos);
  EXPECT_NE(cookies->find("b=2"), std::string::npos);

  const auto json = api_call_response_to_json(*r).dump();
  EXPECT_EQ(json.rfind(R"({"status":200,"data":{},"headers":{)", 0), 0u) << json;
}

// The tag the page holds stands for that text only: bytes chosen inside an answer (a note, a
// label) cannot make a changed answer carry it. The two notes below give the same 64-bit FNV-1a
// state after the same prefix, and so the same hash and length for the whole text.
TEST_F(NetRequest, ChangedAnswerNeverCarriesTheTagOfTheOld) {
  auto ask = [&](const std::string& note, std::optional<std::string> same_as) {
    backend_.route("GET", ".*", Reply::json(200, Json{{"note", note}}));
    auto request = req("GET", kBalances);
    request.data_as_text = true;
    request.same_as = std::move(same_as);
    return send(std::move(request));
  };
  auto first = ask("5be918bc9d4fdd14", std::nullopt);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->tag.size(), 32u);  // 128 bits in hex
  auto changed = ask("9309c7ee48573ee1", first->tag);
  ASSERT_TRUE(changed.ok());
  EXPECT_FALSE(changed->unchanged);
  ASSERT_TRUE(changed->data_text);
  EXPECT_EQ(*changed->data_text, R"({"note":"9309c7ee48573ee1"})");
  EXPECT_NE(changed->tag, first->tag);
  auto same = ask("5be918bc9d4fdd14", first->tag);
  ASSERT_TRUE(same.ok());
  EXPECT_TRUE(same->unchanged);
}

// A history polled every few seconds: a large body read again byte for byte takes the text made
// for it before, within one client generation only; anything else is decoded as it comes.
TEST_F(NetRequest, LargeBodyReadAgainKeepsItsText) {
  Json rows = Json::array();
  for (int i = 0; i < 400; ++i)
    rows.push_back({{"conversion_id", "cv_" + std::to_string(i)}, {"amount_in", "250.0"}, {"state", "done"}});
  Json history{{"conversions", rows}};
  auto text_of = [&](const Json& body, unsigned status = 200) {
    backend_.route("GET", ".*", Reply::json(status, body));
    auto request = req("GET", "/convert/history");
    request.data_as_text = true;
    return send(std::move(request));
  };
  auto first = text_of(history);
  ASSERT_TRUE(first.ok() && first->data_text);
  ASSERT_GE(first->data_text->size(), AnswerTexts::kMinBytes);
  EXPECT_EQ(*first->data_text, history.dump());
  auto again = text_of(history);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->data_text, first->data_text);
  EXPECT_EQ(again->tag, first->tag);
  EXPECT_EQ(again->tag, answer_tag(history.dump()));

  // A changed row is new data.
  Json changed = history;
  changed["conversions"][7]["state"] = "failed";
  auto fresh = text_of(changed);
  ASSERT_TRUE(fresh.ok());
  EXPECT_NE(fresh->data_text, first->data_text);
  EXPECT_EQ(*fresh->data_text, changed.dump());
  EXPECT_EQ(fresh->tag, answer_tag(changed.dump()));
  EXPECT_EQ(text_of(history)->data_text, first->data_text);

  // Small answers are not kept.
  Json small{{"conversions", Json::array({rows[0]})}};
  auto a = text_of(small), b = text_of(small);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a->data_text, *b->data_text);
  EXPECT_NE(a->data_text, b->data_text);

  // An error is decoded as a value, with its body.
  auto refused = text_of(history, 422);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().data, history);

  // A new session reads everything afresh.
  rebuild_http_client(*net_);
  auto later = text_of(history);
  ASSERT_TRUE(later.ok());
  EXPECT_NE(later->data_text, first->data_text);
  EXPECT_EQ(*later->data_text, *first->data_text);
  // An answer of the old client generation is neither found nor kept.
  AnswerTexts& texts = net_->answer_texts();
  const int old_generation = 0;
  auto stale = texts.text_of(&old_generation, "application/json", history.dump()).text;
  EXPECT_NE(stale, later->data_text);
  EXPECT_NE(texts.text_of(&old_generation, "application/json", history.dump()).text, stale);
}

TEST_F(NetRequest, HttpErrors) {
  struct Case {
    const char* name;
    Reply reply;
    ApiError expected;
  } cases[] = {
      {"422 with codes and until",
       Reply::json(422, Json{{"errors", {"a.b", 5, "c.d"}}, {"until", "2026-01-01T00:00:00Z"}}),
       [] {
         ApiError e;
         e.kind = ApiErrorKind::Http;
         e.status = 422;
         e.codes = {"a.b", "c.d"};
         e.data = Json{{"errors", {"a.b", 5, "c.d"}}, {"until", "2026-01-01T00:00:00Z"}};
         e.until = "2026-01-01T00:00:00Z";
         e.message = "http 422";
         return e;
       }()},
      {"500 empty", Reply::empty(500), [] {
         ApiError e;
         e.kind = ApiErrorKind::Http;
         e.status = 500;
         e.message = "http 500";
         return e;
       }()},
      {"429 retry-after seconds", Reply::empty(429).header("Retry-After", "30"), [] {
         ApiError e;
         e.kind = ApiErrorKind::Http;
         e.status = 429;
         e.retry_after_s = 30;
         e.message = "http 429";
         return e;
       }()},
      {"429 retry-after date", Reply::text(429, "slow down").header("Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"),
       [] {
         ApiError e;
         e.kind = ApiErrorKind::Http;
         e.status = 429;
         e.data = "slow down";
         e.message = "http 429";
         return e;
       }()},
      {"errors not an array", Reply::json(404, Json{{"errors", "x"}, {"until", 5}}), [] {
         ApiError e;
         e.kind = ApiErrorKind::Http;
         e.status = 404;
         e.data = Json{{"errors", "x"}, {"until", 5}};
         e.message = "http 404";
         return e;
       }()},
  };
  for (auto& c : cases) {
    backend_.route("GET", ".*", c.reply);
    auto r = send(req("GET", kBalances));
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.expected) << c.name << ": " << api_error_debug(r.error());
  }
}

TEST_F(NetRequest, TimeOuts) {
  EXPECT_EQ(detail::request_timeout(std::nullopt), 10'000ms);
  EXPECT_EQ(detail::request_timeout(0), 0ms);
  EXPECT_EQ(detail::request_timeout(59'999), 59'999ms);
  EXPECT_EQ(detail::request_timeout(120'000), 60'000ms);
  EXPECT_EQ(detail::request_timeout(UINT64_MAX), 60'000ms);

  backend_.route("GET", "/api/v2/peatio/account/balances", Reply::stall());
  auto r = req("GET", kBalances);
  r.timeout_ms = 0;
  auto zero = send(r);
  ASSERT_FALSE(zero.ok());
  EXPECT_EQ(zero.error().kind, ApiErrorKind::Timeout);
  EXPECT_EQ(zero.error().message, "timeout");
  EXPECT_TRUE(backend_.requests().empty());

  r.timeout_ms = 150;
  const auto start = std::chrono::steady_clock::now();
  auto stalled = send(r);
  ASSERT_FALSE(stalled.ok());
  EXPECT_EQ(stalled.error().kind, ApiErrorKind::Timeout);
  EXPECT_EQ(stalled.error().message, "timeout");
  EXPECT_EQ(stalled.error().status, std::nullopt);
  // Well under the default 10 s, with room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 9s);

}

// An answer whose body cannot be read whole is a failure, never a success with no data.
TEST_F(NetRequest, BodiesNotReadWholeFailTheRequest) {
  // Announces 1000 bytes, sends 30 and hangs up.
  backend_.takeover("GET", "/api/v2/peatio/account/balances",
                    [](boost::beast::tcp_stream stream, FakeBackend::Request) -> boost::asio::awaitable<void> {
                      static const std::string raw =
                          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n"
                          "[{\"currency\":\"btc\",\"balance\":";
                      boost::system::error_code ec;
                      co_await boost::asio::async_write(stream.socket(), boost::asio::buffer(raw),
                                                        boost::asio::redirect_error(boost::asio::use_awaitable, ec));
                      stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
                    });
  auto cut = send(req("GET", kBalances));
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().kind, ApiErrorKind::Network);
  EXPECT_EQ(cut.error().message, "request");

  // The head arrived, then the body stalled past the time-out.
  backend_.route("GET", "/api/v2/peatio/account/transactions", [] {
    auto reply = Reply::json(200, Json{{"long", std::string(2000, 'x')}});
    reply.mode = Reply::Mode::StallBody;
    return reply;
  }());
  auto body = req("GET", "/peatio/account/transactions");
  body.timeout_ms = 300;
  auto stalled = send(body);
  ASSERT_FALSE(stalled.ok());
  EXPECT_EQ(stalled.error().kind, ApiErrorKind::Timeout);
  EXPECT_EQ(stalled.error().message, "timeout");

  // A small gzip body that inflates past the cap stops the transfer long before its end; an
  // answer just under the cap still passes.
  auto bomb = Reply::text(200, std::string(64u << 20, ' '));
  bomb.gzip = true;
  backend_.route("GET", "/api/v2/barong/identity/ping", bomb);
  // Inflating under the sanitizers on a loaded machine is slow: the time-out only catches a hang.
  auto bombed = req("GET", "/barong/identity/ping");
  bombed.timeout_ms = 60000;
  auto inflated = send(bombed);
  ASSERT_FALSE(inflated.ok());
  EXPECT_EQ(inflated.error().kind, ApiErrorKind::Network);
  EXPECT_EQ(inflated.error().message, "network");

  auto fits = Reply::text(200, std::string(kMaxAnswerBytes - 16, 'a'));
  fits.gzip = true;
  backend_.route("GET", "/api/v2/barong/resource/users/me", fits);
  // Reading and inflating the whole answer is slow under the sanitizers on a loaded machine: this
  // case is about the cap, not the time.
  auto large = req("GET", "/barong/resource/users/me");
  large.timeout_ms = 60000;
  auto whole = send(large);
  ASSERT_TRUE(whole.ok()) << api_error_debug(whole.error());
  EXPECT_EQ(whole->data.get_ref<const std::string&>().size(), kMaxAnswerBytes - 16);
}

TEST_F(NetRequest, TransportFailures) {
  // A port that nobody listens on: bind one, then close it.
  std::uint16_t closed_port;
  {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    closed_port = a.local_endpoint().port();
  }
  auto refused = send(make_net("http://127.0.0.1:" + std::to_string(closed_port) + "/api/v2"), req("GET", kBalances));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ApiErrorKind::Network);
  EXPECT_EQ(refused.error().message, "connect");

  backend_.route("GET", ".*", Reply::drop());
  auto dropped = send(req("GET", kBalances));
  ASSERT_FALSE(dropped.ok());
  EXPECT_EQ(dropped.error().kind, ApiErrorKind::Network);
  EXPECT_EQ(dropped.error().message, "request");

  // A scheme the client does not speak (no gateway is built on one; the transport refuses it too).
  HttpRequest ftp;
  ftp.method = "GET";
  ftp.url = "ftp://127.0.0.1:" + std::to_string(backend_.port()) + "/api/v2" + kBalances;
  auto answer = detail::answer_from_response(run(perform(net_->client(), std::move(ftp))));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message, "network");
}

// A server that reads a request on a kept-alive connection and hangs up without answering. curl
// resends a request that died so on a reused connection; only a GET may be resent.
TEST_F(NetRequest, CutAnswerOnPooledConnectionIsNeverResentUnlessSafe) {
  backend_.route("GET", "/api/v2/sonic/public/config", Reply::json(200, Json::object()));
  backend_.route("*", "/api/v2/(peatio|barong)/.*", Reply::drop());
  struct Case {
    const char* method;
    const char* path;
    std::optional<Json> body;
    std::size_t sent;  // how often the server reads it
  } cases[] = {
      {"POST", "/peatio/account/withdraws", Json{{"amount", "1.5"}}, 1},
      {"POST", "/peatio/account/withdraws", std::nullopt, 1},
      {"PATCH", "/peatio/account/beneficiaries/12/activate", Json{{"pin", "123456"}}, 1},
      {"PUT", "/barong/resource/devices/d1/pin", Json{{"old_pin", "1111"}, {"new_pin", "2222"}}, 1},
      {"DELETE", "/peatio/account/beneficiaries/12", std::nullopt, 1},
      {"GET", kBalances, std::nullopt, 2},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.method) + " " + c.path;
    ASSERT_TRUE(send(req("GET", "/sonic/public/config")).ok()) << label;
    const std::size_t pooled = backend_.last_request()->connection;
    backend_.clear_requests();

    auto r = req(c.method, c.path);
    if (c.body) r.body = JsonBody{*c.body};
    auto cut = send(r);
    ASSERT_FALSE(cut.ok()) << label;
    EXPECT_EQ(cut.error().kind, ApiErrorKind::Network) << label;
    EXPECT_EQ(cut.error().message, "request") << label;

    const auto seen = backend_.requests();
    EXPECT_EQ(seen.size(), c.sent) << label;
    if (seen.empty()) continue;
    // The first attempt of a GET rides the pooled connection; nothing else ever does.
    EXPECT_EQ(seen.front().connection == pooled, c.sent > 1) << label;
    EXPECT_NE(seen.back().connection, pooled) << label;
  }
}

TEST_F(NetRequest, RebuildDropsCookiesAndToken) {
  backend_.route("POST", ".*", Reply::json(200, Json::object()).header("Set-Cookie", "_session=s1; Path=/; HttpOnly"));
  backend_.route("GET", ".*", Reply::json(200, Json::object()));
  EXPECT_FALSE(net_->session_cookies());
  ASSERT_TRUE(run(login_request(net_, "/barong/identity/sessions", Json{{"email", "a@b.c"}}, 15000)).ok());
  EXPECT_EQ(net_->session_cookies(), "_session=s1");
  net_->set_csrf_token("tok");

  // A copy taken before the rebuild keeps the old jar.
  HttpClient before = net_->client();
  ASSERT_TRUE(send(req("GET", kBalances)).ok());
  EXPECT_EQ(backend_.last_request()->header("cookie"), "_session=s1");

  rebuild_http_client(*net_);
  EXPECT_FALSE(net_->session_cookies());
  EXPECT_FALSE(net_->csrf_token());
  ASSERT_TRUE(send(req("GET", kBalances)).ok());
  EXPECT_FALSE(backend_.last_request()->header("cookie"));
  EXPECT_EQ(before.cookies_for(net_->origin().buffer()), "_session=s1");

  // Racing rebuilds leave one fresh client and no token.
  net_->set_csrf_token("tok2");
  std::vector<std::thread> racers;
  for (int i = 0; i < 4; ++i) racers.emplace_back([&] { rebuild_http_client(*net_); });
  for (auto& t : racers) t.join();
  EXPECT_FALSE(net_->csrf_token());
  EXPECT_TRUE(net_->client().valid());
}

// Clear text goes to loopback only because it stays on this machine: a proxy of the environment
// (a second listener here, recording what reaches it) never sees a plain-http request, while
// https still asks it for the connection.
TEST_F(NetRequest, PlainLoopbackNeverGoesThroughAProxy) {
  FakeBackend proxy;
  proxy.route("*", ".*", Reply::json(200, Json{{"via", "proxy"}}));
  proxy.route("CONNECT", ".*", Reply::empty(403));
  for (const char* name : {"no_proxy", "NO_PROXY"}) home_.set(name, std::nullopt);
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    home_.set(name, proxy.origin());
  backend_.route("*", ".*", Reply::json(200, Json{{"via", "backend"}}).header("Set-Cookie", "_session=s1; Path=/"));

  auto login = run(login_request(net_, "/barong/identity/sessions", Json{{"email", "a@b.c"}, {"password", "pw"}}, 15000));
  ASSERT_TRUE(login.ok()) << api_error_display(login.error());
  ASSERT_EQ(login->data["via"], "backend");
  net_->set_csrf_token("tok");
  auto r = req("POST", "/peatio/account/withdraws");
  r.body = JsonBody{Json{{"amount", "1"}}};
  ASSERT_TRUE(send(r).ok());
  EXPECT_EQ(backend_.last_request()->header("x-csrf-token"), "tok");
  EXPECT_EQ(backend_.last_request()->header("cookie"), "_session=s1");
  EXPECT_TRUE(proxy.requests().empty());

  auto tls = make_net("https://127.0.0.1:" + std::to_string(backend_.port()) + "/api/v2");
  EXPECT_FALSE(send(tls, req("GET", kBalances)).ok());
  auto seen = proxy.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "CONNECT");
  EXPECT_EQ(seen[0].target, "127.0.0.1:" + std::to_string(backend_.port()));
}

TEST_F(NetRequest, CookieLookupFollowsCookieRules) {
  backend_.route("POST", ".*", Reply::json(200, Json::object())
                                   .header("Set-Cookie", "root=1; Path=/")
                                   .header("Set-Cookie", "deep=2; Path=/api/v2")
                                   .header("Set-Cookie", "gone=3; Path=/; Max-Age=0")
                                   .header("Set-Cookie", "other=4; Path=/; Domain=example.com"));
  ASSERT_TRUE(run(login_request(net_, "/barong/identity/sessions", Json::object(), 5000)).ok());
  // The origin's path is "/": a cookie scoped to /api/v2 is not sent there.
  EXPECT_EQ(net_->session_cookies(), "root=1");
  auto deep = net_->client().cookies_for(backend_.base_url() + "/peatio");
  ASSERT_TRUE(deep);
  EXPECT_NE(deep->find("deep=2"), std::string::npos);
  EXPECT_NE(deep->find("root=1"), std::string::npos);
}

TEST_F(NetRequest, ManyConcurrentRequests) {
  backend_.route("GET", ".*", [](const testing::ReceivedRequest& r) { return Reply::json(200, Json{{"q", r.query}}); });
  constexpr int kCount = 40;
  std::vector<std::future<Result<ApiCallResponse>>> futures;
  for (int i = 0; i < kCount; ++i) {
    auto r = req("GET", kBalances);
    r.query = Json{{"i", i}};
    futures.push_back(boost::asio::co_spawn(runtime_.io(), net_request(net_, r), boost::asio::use_future));
  }
  for (int i = 0; i < kCount; ++i) {
    auto r = futures[i].get();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->data, Json({{"q", "i=" + std::to_string(i)}}));
  }
  // Idle connections are pooled: requests one after another reuse one of them.
  const auto opened = backend_.connections();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(send(req("GET", kBalances)).ok());
  EXPECT_EQ(backend_.connections(), opened);
}

// Once nothing is in flight the transfer thread sleeps until a request wakes it: no wake-up a
// second for nothing.
TEST_F(NetRequest, AnIdleTransportSleepsUntilARequestWakesIt) {
  backend_.route("GET", ".*", Reply::json(200, Json{{"ok", 1}}));
  ASSERT_TRUE(send(req("GET", kBalances)).ok());
  // The finished transfer is taken off the thread's list before it waits again.
  for (int i = 0; i < 1000 && !detail::transfer_loop_state().idle; ++i) std::this_thread::sleep_for(10ms);
  const auto before = detail::transfer_loop_state();
  ASSERT_TRUE(before.idle);
  std::this_thread::sleep_for(2500ms);
  const auto after = detail::transfer_loop_state();
  EXPECT_TRUE(after.idle);
  EXPECT_EQ(after.wakeups, before.wakeups);
  // A new request wakes it, and the request's own time-out is still kept while it waits.
  backend_.route("GET", "/api/v2/peatio/account/balances", Reply::stall());
  auto timed = req("GET", kBalances);
  timed.timeout_ms = 200;
  auto r = send(timed);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ApiErrorKind::Timeout);
  EXPECT_GT(detail::transfer_loop_state().wakeups, after.wakeups);
}

TEST_F(NetRequest, CancelledAwaitAndVanishedRuntime) {
  using namespace boost::asio::experimental::awaitable_operators;
  backend_.route("GET", "/api/v2/peatio/account/balances", Reply::stall());
  backend_.route("GET", "/api/v2/sonic/public/config", Reply::json(200, Json{{"ok", 1}}));

  // The timer wins; the request's await is cancelled and its transfer removed.
  auto raced = run([](std::shared_ptr<NetState> net) -> shell::Task<int> {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, 50ms);
    auto r = req("GET", kBalances);
    auto v = co_await (net_request(net, r) || timer.async_wait(boost::asio::use_awaitable));
    co_return static_cast<int>(v.index());
  }(net_));
  EXPECT_EQ(raced, 1);

  // A runtime that goes away while its request waits takes the request with it. Under load the
  // cancelled request above may never have reached the server, so count from what it has seen.
  const auto seen = backend_.requests().size();
  {
    shell::Runtime doomed(1, 1);
    doomed.spawn([](std::shared_ptr<NetState> net) -> shell::Task<void> {
      (void)co_await net_request(net, req("GET", kBalances));
    }(net_));
    ASSERT_TRUE(backend_.wait_for_requests(seen + 1));
  }
  // The stalled transfers end when the server closes; nobody is there to hear it.
  backend_.stop();
  std::this_thread::sleep_for(50ms);

  // The transfer thread still serves others.
  FakeBackend fresh;
  fresh.route("GET", ".*", Reply::json(200, Json{{"ok", 2}}));
  auto after = send(make_net(fresh.base_url()), req("GET", "/sonic/public/config"));
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(after->data, Json({{"ok", 2}}));
}

}  // namespace
}  // namespace vorlo::net
