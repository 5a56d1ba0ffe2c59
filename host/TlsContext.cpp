// OpenSSL server context for the listener (see TlsContext.h).
#include "host/TlsContext.h"

#include "host/HttpListener.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstring>

namespace korvella {

namespace ssl = boost::asio::ssl;

namespace {

constexpr const char* SCannotLoadCert = "Cannot load TLS certificate '%s': %s";
constexpr const char* SCannotLoadKey = "Cannot load TLS private key '%s': %s";
constexpr const char* SCannotConfigure = "Cannot configure TLS: ";
// TLS 1.2 suites with an ephemeral key exchange (forward secrecy) and an AEAD cipher only: no CBC suite (whose
// padding checks leak timing), no static RSA key exchange, nothing without authentication.
constexpr const char* Tls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
    "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384:DHE-RSA-CHACHA20-POLY1305";
constexpr const char* Tls13Suites = "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";
constexpr const char* KeyExchangeGroups = "X25519:prime256v1:secp384r1";

std::string Fill(const char* Pattern, const std::string& File, const std::string& Reason) {
  std::string Text(Pattern);
  Text.replace(Text.find("%s"), 2, File);
  Text.replace(Text.find("%s"), 2, Reason);
  return Text;
}

// The reason OpenSSL gave (the system's for a file it could not open, the PEM reader's for a file that holds no
// certificate), which says more than the error code's own text. The context's calls put OpenSSL's first error into
// the code and leave the rest queued.
std::string ReasonOf(const boost::system::error_code& Ec) {
  const unsigned long Error =
      Ec.category() == boost::asio::error::get_ssl_category() ? static_cast<unsigned int>(Ec.value()) : 0;
  ERR_clear_error();
  const char* Reason = Error == 0                ? nullptr
                       : ERR_SYSTEM_ERROR(Error) ? std::strerror(ERR_GET_REASON(Error))
                                                 : ERR_reason_error_string(Error);
  return Reason != nullptr ? std::string(Reason) : Ec.message();
}

void Require(bool Ok, const char* Step) {
  if (Ok) return;
  ERR_clear_error();
  throw EHttpListenerError(SCannotConfigure + std::string(Step));
}

// The protocols and suites offered.
void Restrict(SSL_CTX* Context) {
  SSL_CTX_set_options(Context, SSL_OP_ALL | SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
  Require(SSL_CTX_set_min_proto_version(Context, TLS1_2_VERSION) == 1, "the minimum protocol version");
  Require(SSL_CTX_set_cipher_list(Context, Tls12Ciphers) == 1, "the TLS 1.2 cipher suites");
  Require(SSL_CTX_set_ciphersuites(Context, Tls13Suites) == 1, "the TLS 1.3 cipher suites");
  Require(SSL_CTX_set1_groups_list(Context, KeyExchangeGroups) == 1, "the key exchange groups");
  Require(SSL_CTX_set_dh_auto(Context, 1) == 1, "the DHE parameters");
}

// A context with the protocols, suites and the pair of files in Settings; raises with the reason a file is refused.
std::unique_ptr<ssl::context> LoadContext(const TTlsSettings& Settings) {
  auto Context = std::make_unique<ssl::context>(ssl::context::tls_server);
  Restrict(Context->native_handle());
  SSL_CTX_set_session_cache_mode(Context->native_handle(), SSL_SESS_CACHE_SERVER);

  if (Settings.PasswordCallback) {
    Context->set_password_callback(
        [Callback = Settings.PasswordCallback](std::size_t, ssl::context::password_purpose) { return Callback(); });
  }

  boost::system::error_code Ec;
  Context->use_certificate_chain_file(Settings.CertFile, Ec);
  if (Ec) throw EHttpListenerError(Fill(SCannotLoadCert, Settings.CertFile, ReasonOf(Ec)));
  Context->use_private_key_file(Settings.KeyFile, ssl::context::pem, Ec);
  if (Ec) throw EHttpListenerError(Fill(SCannotLoadKey, Settings.KeyFile, ReasonOf(Ec)));
  if (SSL_CTX_check_private_key(Context->native_handle()) != 1) {
    ERR_clear_error();
    throw EHttpListenerError(Fill(SCannotLoadKey, Settings.KeyFile, "key does not match the certificate"));
  }
  return Context;
}

}  // namespace

// A certificate with its chain and key, held for as long as a handshake may still put them into its connection.
struct TTlsContext::TPair {
  X509* Cert = nullptr;
  EVP_PKEY* Key = nullptr;
  STACK_OF(X509)* Chain = nullptr;

  explicit TPair(SSL_CTX* AContext) {
    Cert = SSL_CTX_get0_certificate(AContext);
    X509_up_ref(Cert);
    Key = SSL_CTX_get0_privatekey(AContext);
    EVP_PKEY_up_ref(Key);
    STACK_OF(X509)* chain = nullptr;
    SSL_CTX_get0_chain_certs(AContext, &chain);
    if (chain != nullptr) Chain = X509_chain_up_ref(chain);
  }
  ~TPair() {
    X509_free(Cert);
    EVP_PKEY_free(Key);
    sk_X509_pop_free(Chain, X509_free);
  }
  TPair(const TPair&) = delete;
  TPair& operator=(const TPair&) = delete;
};

TTlsContext::TTlsContext(TTlsSettings ASettings)
    : FSettings(std::move(ASettings)), FContext(LoadContext(FSettings)) {
  FPair = std::make_shared<const TPair>(FContext->native_handle());
  SSL_CTX_set_cert_cb(FContext->native_handle(), &TTlsContext::OfferCurrent, this);
}

TTlsContext::~TTlsContext() = default;

void TTlsContext::Reload() {
  const auto Fresh = LoadContext(FSettings);
  auto Pair = std::make_shared<const TPair>(Fresh->native_handle());
  std::lock_guard Guard(FLock);
  FPair = std::move(Pair);
  FReloaded = true;
}

int TTlsContext::OfferCurrent(SSL* ASsl, void* AContext) {
  auto& Self = *static_cast<TTlsContext*>(AContext);
  if (!Self.FReloaded) return 1;
  std::shared_ptr<const TPair> Pair;
  {
    std::lock_guard Guard(Self.FLock);
    Pair = Self.FPair;
  }
  // Only the new pair is offered: one of another key type left beside it could be chosen instead.
  SSL_certs_clear(ASsl);
  return SSL_use_cert_and_key(ASsl, Pair->Cert, Pair->Key, Pair->Chain, 1) == 1 ? 1 : 0;
}

}  // namespace korvella
