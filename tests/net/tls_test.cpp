// Server certificates are checked: a loopback TLS server with a self-signed certificate (which no
// built-in root vouches for) fails the request as a connection failure.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

#include "net_fixture.hpp"

namespace vorlo::net {
namespace {

namespace asio = boost::asio;

// Holds both halves as PEM text, which the test loads straight from memory into the server's TLS
// context, so no file is written.
struct SelfSigned {
  std::string cert_pem, key_pem;
};

// Subject and issuer are the same name and the signature comes from the certificate's own key,
// which is what makes it self-signed. The key and certificate are freed before returning; the
// result is plain copied text.
SelfSigned make_self_signed() {
  SelfSigned out;
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from one minute ago to one hour ahead, so the dates are not what makes the client refuse
  // it.
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  // This pointer belongs to the certificate, so it is filled in place and not freed on its own.
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  // Signing comes after the fields are set because the signature covers them; a later change would
  // invalidate it.
  X509_sign(cert, key, EVP_sha256());
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(b, cert);
  char* data = nullptr;
  long n = BIO_get_mem_data(b, &data);
  // `data` points into the BIO's own buffer, so the text is copied out before BIO_free.
  out.cert_pem.assign(data, static_cast<std::size_t>(n));
  BIO_free(b);
  b = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
  n = BIO_get_mem_data(b, &data);
  out.key_pem.assign(data, static_cast<std::size_t>(n));
  BIO_free(b);
  X509_free(cert);
  EVP_PKEY_free(key);
  return out;
}

using Tls = GatewayTest;

TEST_F(Tls, UntrustedCertificateIsAConnectFailure) {
  const SelfSigned pair = make_self_signed();
  ASSERT_FALSE(pair.cert_pem.empty());
  asio::io_context io;
  asio::ssl::context ctx(asio::ssl::context::tls_server);
  ctx.use_certificate_chain(asio::buffer(pair.cert_pem));
  ctx.use_private_key(asio::buffer(pair.key_pem), asio::ssl::context::pem);
  // Port 0 lets the system pick a free port. The acceptor listens from here on, so a client may
  // connect before the server thread reaches accept().
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  const auto port = acceptor.local_endpoint().port();
  std::atomic<bool> handshake_reached{false};
  std::thread server([&] {
    asio::ssl::stream<asio::ip::tcp::socket> stream(io, ctx);
    boost::system::error_code ec;
    acceptor.accept(stream.lowest_layer(), ec);
    if (ec) return;
    // Set between accept and handshake: it proves that TCP worked, so the failure seen by the
    // client comes from the TLS step.
    handshake_reached = true;
    stream.handshake(asio::ssl::stream_base::server, ec);  // the client gives up here
  });

  auto r = send(make_net("https://127.0.0.1:" + std::to_string(port) + "/api/v2"), req("GET", "/barong/identity/ping"));
  // Joined before the checks: a failing ASSERT returns early, and destroying a std::thread that is
  // still joinable ends the process.
  server.join();
  EXPECT_TRUE(handshake_reached);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ApiErrorKind::Network);
  EXPECT_EQ(r.error().message, "connect");
}

}  // namespace
}  // namespace vorlo::net
