// A blocking loopback HTTP client for the listener's tests: raw bytes out (so that malformed and pipelined
// requests can be sent as they are), parsed responses in, every wait bounded by a time-out, optionally over TLS.
#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <openssl/ssl.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvella::test {

using namespace std::chrono_literals;

// The User-Agent header line of a desktop Chrome, for requests written by hand.
inline constexpr const char* kChromeAgentHeader =
    "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
    "Safari/537.36\r\n";

using TResponse = boost::beast::http::response<boost::beast::http::string_body>;

struct TTlsClientOptions {
  int MinVersion = TLS1_2_VERSION;
  int MaxVersion = 0;  // 0: the newest the library has
  int SecurityLevel = -1;  // -1: the library's default
  const char* Ciphers = nullptr;  // the TLS 1.2 cipher suites offered (OpenSSL's list syntax); null: the default
};

class TTestClient {
 public:
  // Connects to 127.0.0.1:Port, from SourceAddress when given (another loopback address, such as 127.0.0.2, is
  // another client to the listener); throws std::runtime_error when that fails.
  explicit TTestClient(std::uint16_t Port, const char* SourceAddress = nullptr);
  ~TTestClient();
  TTestClient(const TTestClient&) = delete;
  TTestClient& operator=(const TTestClient&) = delete;

  // Runs the TLS handshake; answers "" on success, else OpenSSL's reason for the failure.
  std::string StartTls(const TTlsClientOptions& Options = {});
  // The OpenSSL reason code of the last failed handshake (0 when none).
  int TlsFailureReason() const { return FTlsReason; }
  std::string TlsVersion() const;
  std::string TlsCipher() const;
  // The certificate the server showed, DER-encoded; "" before a handshake.
  std::string PeerCertificate() const;

  // Sends all of Bytes; false when the connection is gone.
  bool Send(std::string_view Bytes);
  // Reads one response; nullopt when the connection ended or the time-out passed before it was complete.
  std::optional<TResponse> Read(bool HeadRequest = false, std::chrono::milliseconds Timeout = 10s);
  // Sends Bytes and reads one response.
  std::optional<TResponse> Exchange(std::string_view Bytes, bool HeadRequest = false);
  // Waits until something arrives (without reading it).
  bool WaitForData(std::chrono::milliseconds Timeout = 10s) const { return WaitReadable(Timeout); }
  // Waits until the server closes the connection (end of stream or reset), dropping what arrives before that.
  bool WaitClosed(std::chrono::milliseconds Timeout = 10s);
  // Reads whatever arrives until the connection ends or Timeout passes; answers the byte count.
  std::size_t Drain(std::chrono::milliseconds Timeout);
  // Like Drain, but takes at most Step bytes at a time and pauses between takes: a slow but steady reader.
  std::size_t DrainSlowly(std::size_t Step, std::chrono::milliseconds Pause, std::chrono::milliseconds Timeout);

  void Close();
  int Handle() const { return FSocket; }

 private:
  // Up to Size bytes within Timeout: >0 bytes read, 0 end of stream, -1 failure or time-out.
  long Receive(char* Dest, std::size_t Size, std::chrono::milliseconds Timeout);
  bool WaitReadable(std::chrono::milliseconds Timeout) const;

  int FSocket = -1;
  SSL_CTX* FContext = nullptr;
  SSL* FSsl = nullptr;
  int FTlsReason = 0;
  std::string FPending;  // bytes received beyond the last response (pipelining)
};

// "GET /path HTTP/1.1" with a Host header and the given extra lines, ready to send.
std::string Get(std::string_view Target, std::string_view ExtraHeaders = "");
// A POST with Content-Length.
std::string Post(std::string_view Target, std::string_view Body, std::string_view ExtraHeaders = "");

// A request under way holds its connection's place: only connections that have sent nothing (new ones, idle kept-
// alive ones) are closed to make room for a new one. HoldPlace sends the head of a POST of Body that asks for
// "100 Continue" (with ExtraHeaders) and waits for it, so the listener has read the head and waits for the body;
// SendHeldBody then sends Body and reads the reply.
bool HoldPlace(TTestClient& Client, std::string_view Target, std::string_view Body,
               std::string_view ExtraHeaders = "");
std::optional<TResponse> SendHeldBody(TTestClient& Client, std::string_view Body);

// Raises the soft limit on open files as far as allowed; answers the limit in force.
long RaiseOpenFileLimit();

}  // namespace korvella::test
