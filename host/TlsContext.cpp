// OpenSSL server context for the listener (see TlsContext.h).
#include "host/TlsContext.h"

#include "host/HttpListener.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace korvella {

namespace ssl = boost::asio::ssl;

namespace {

constexpr const char* SCannotLoadCert = "Cannot load TLS certificate '%s': %s";
constexpr const char* SCannotLoadKey = "Cannot load TLS private key '%s': %s";

std::string Fill(const char* Pattern, const std::string& File, const std::string& Reason) {
  std::string Text(Pattern);
  Text.replace(Text.find("%s"), 2, File);
  Text.replace(Text.find("%s"), 2, Reason);
  return Text;
}

std::string ReasonOf(const boost::system::error_code& Ec) {
  std::string Reason = Ec.message();
  ERR_clear_error();
  return Reason;
}

}  // namespace

std::unique_ptr<ssl::context> CreateServerTlsContext(const TTlsSettings& Settings) {
  auto Context = std::make_unique<ssl::context>(ssl::context::tls_server);
  Context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                       ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
  // The option bits above are deprecated in OpenSSL 3; the minimum version is what really holds.
  SSL_CTX_set_min_proto_version(Context->native_handle(), TLS1_2_VERSION);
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

}  // namespace korvella
