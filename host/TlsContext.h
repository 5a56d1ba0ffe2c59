// The OpenSSL server context of the listener: certificate chain and private key from PEM files, an optional
// pass-phrase callback, TLS 1.2 (with forward secrecy and authenticated encryption only) and TLS 1.3, never an older
// protocol whatever the caller asks for. The certificate and key can be read again while the listener serves (a
// renewed certificate), for the handshakes that follow; a new pair that cannot be used leaves the old one in use.
#pragma once

#include <boost/asio/ssl/context.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace korvella {

struct TTlsSettings {
  std::string CertFile;                          // PEM certificate chain, leaf first
  std::string KeyFile;                           // PEM private key, possibly encrypted
  std::function<std::string()> PasswordCallback; // answers the key's pass-phrase; empty: key is not encrypted
};

class TTlsContext {
 public:
  // Raises EHttpListenerError (with OpenSSL's reason) when a file cannot be read or the key does not match.
  explicit TTlsContext(TTlsSettings ASettings);
  ~TTlsContext();
  TTlsContext(const TTlsContext&) = delete;
  TTlsContext& operator=(const TTlsContext&) = delete;

  // What each new connection's stream is made with.
  boost::asio::ssl::context& Context() noexcept { return *FContext; }
  // Reads the certificate and key files again; the handshakes from now on offer them, those under way finish with
  // the pair they began with. Raises EHttpListenerError as the constructor does, and then the pair in use stays.
  // May be called on any thread while connections are served.
  void Reload();

 private:
  struct TPair;
  // Puts the pair read last into a handshake's connection (OpenSSL's certificate callback).
  static int OfferCurrent(SSL* ASsl, void* AContext);

  const TTlsSettings FSettings;
  std::unique_ptr<boost::asio::ssl::context> FContext;
  std::atomic<bool> FReloaded{false};  // until then every connection offers the pair the context was made with
  std::mutex FLock;
  std::shared_ptr<const TPair> FPair;  // guarded by FLock
};

}  // namespace korvella
