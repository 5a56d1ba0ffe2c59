// Builds the OpenSSL server context of the listener: certificate chain and private key from PEM files, an optional
// pass-phrase callback, and never a protocol older than TLS 1.2 whatever the caller asks for.
#pragma once

#include <boost/asio/ssl/context.hpp>

#include <functional>
#include <memory>
#include <string>

namespace korvella {

struct TTlsSettings {
  std::string CertFile;                          // PEM certificate chain, leaf first
  std::string KeyFile;                           // PEM private key, possibly encrypted
  std::function<std::string()> PasswordCallback; // answers the key's pass-phrase; empty: key is not encrypted
};

// Raises EHttpListenerError (with OpenSSL's reason) when a file cannot be read or the key does not match.
std::unique_ptr<boost::asio::ssl::context> CreateServerTlsContext(const TTlsSettings& Settings);

}  // namespace korvella
