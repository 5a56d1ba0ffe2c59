// Loopback test client (see TestClient.h).
#include "TestClient.h"

#include <boost/beast/http/parser.hpp>

#include <openssl/err.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace korvella::test {

namespace http = boost::beast::http;

namespace {

using TClock = std::chrono::steady_clock;

// Time left until Deadline, clamped at zero, so an expired deadline makes poll return at once
// rather than get a negative timeout, which would wait forever.
std::chrono::milliseconds Left(TClock::time_point Deadline) {
  return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now()));
}

}  // namespace

// Connects over IPv4 to loopback at Port, optionally from a bound source address. On any failure
// the socket is closed before the exception is thrown.
TTestClient::TTestClient(std::uint16_t Port, const char* SourceAddress) {
  FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FSocket < 0) throw std::runtime_error("socket() failed");
  if (SourceAddress != nullptr) {
    sockaddr_in Source{};
    Source.sin_family = AF_INET;
    if (::inet_pton(AF_INET, SourceAddress, &Source.sin_addr) != 1 ||
        ::bind(FSocket, reinterpret_cast<const sockaddr*>(&Source), sizeof Source) != 0) {
      ::close(FSocket);
      FSocket = -1;
      throw std::runtime_error(std::string("cannot bind ") + SourceAddress);
    }
  }
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(Port);
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(FSocket, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) != 0) {
    const int Error = errno;
    ::close(FSocket);
    FSocket = -1;
    throw std::runtime_error("connect() failed: " + std::to_string(Error));
  }
  // TCP_NODELAY sends each small write at once instead of holding it for Nagle coalescing.
  const int One = 1;
  ::setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, &One, sizeof One);
  // Bounds SSL_connect and SSL_write, which block on the socket.
  const timeval Limit{10, 0};
  ::setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &Limit, sizeof Limit);
  ::setsockopt(FSocket, SOL_SOCKET, SO_SNDTIMEO, &Limit, sizeof Limit);
}

TTestClient::~TTestClient() { Close(); }

// Frees the TLS session before its context, then closes the socket. Resetting each handle makes a
// second call, such as Close followed by the destructor, do nothing.
void TTestClient::Close() {
  if (FSsl) SSL_free(FSsl);
  if (FContext) SSL_CTX_free(FContext);
  FSsl = nullptr;
  FContext = nullptr;
  if (FSocket >= 0) ::close(FSocket);
  FSocket = -1;
}

// Certificate verification is off. Options may set the security level (a negative value keeps the
// default), the protocol range and the cipher list. Returns "" on success, otherwise the OpenSSL
// error text, and keeps the reason code in FTlsReason.
std::string TTestClient::StartTls(const TTlsClientOptions& Options) {
  FContext = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_verify(FContext, SSL_VERIFY_NONE, nullptr);  // the test's self-signed certificate
  if (Options.SecurityLevel >= 0) SSL_CTX_set_security_level(FContext, Options.SecurityLevel);
  SSL_CTX_set_min_proto_version(FContext, Options.MinVersion);
  SSL_CTX_set_max_proto_version(FContext, Options.MaxVersion);
  if (Options.Ciphers != nullptr) SSL_CTX_set_cipher_list(FContext, Options.Ciphers);
  FSsl = SSL_new(FContext);
  SSL_set_fd(FSsl, FSocket);
  // Clears this thread's error queue, so the error peeked after a failed handshake belongs to this
  // handshake.
  ERR_clear_error();
  if (SSL_connect(FSsl) == 1) return {};
  const unsigned long Error = ERR_peek_last_error();
  FTlsReason = ERR_GET_REASON(Error);
  char Text[256] = {};
  ERR_error_string_n(Error, Text, sizeof Text);
  ERR_clear_error();
  // If the queue held no error, a fixed message is returned, so failure is never reported as "".
  return Text[0] ? Text : "handshake failed";
}

std::string TTestClient::TlsVersion() const { return FSsl ? SSL_get_version(FSsl) : ""; }

std::string TTestClient::TlsCipher() const { return FSsl ? SSL_get_cipher_name(FSsl) : ""; }

// SSL_get1_peer_certificate hands over a reference that is freed below. "" means no TLS session or
// no peer certificate.
std::string TTestClient::PeerCertificate() const {
  X509* Cert = FSsl ? SSL_get1_peer_certificate(FSsl) : nullptr;
  if (Cert == nullptr) return {};
  unsigned char* Der = nullptr;
  const int Length = i2d_X509(Cert, &Der);
  std::string Bytes = Length > 0 ? std::string(reinterpret_cast<const char*>(Der), static_cast<std::size_t>(Length))
                                 : std::string();
  OPENSSL_free(Der);
  X509_free(Cert);
  return Bytes;
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL makes a write to a closed peer
// fail instead of raising SIGPIPE.
bool TTestClient::Send(std::string_view Bytes) {
  while (!Bytes.empty()) {
    long Sent;
    if (FSsl)
      Sent = SSL_write(FSsl, Bytes.data(), static_cast<int>(Bytes.size()));
    else
      Sent = ::send(FSocket, Bytes.data(), Bytes.size(), MSG_NOSIGNAL);
    if (Sent <= 0) return false;
    Bytes.remove_prefix(static_cast<std::size_t>(Sent));
  }
  return true;
}

// Bytes OpenSSL has already decrypted do not show on the socket, so SSL_pending is checked first
// or poll would wait for data that has already arrived.
bool TTestClient::WaitReadable(std::chrono::milliseconds Timeout) const {
  if (FSsl && SSL_pending(FSsl) > 0) return true;
  pollfd Poll{FSocket, POLLIN, 0};
  return ::poll(&Poll, 1, static_cast<int>(Timeout.count())) > 0;
}

// Returns the byte count, 0 on an orderly close and -1 on timeout or error. A plain recv
// interrupted by a signal is retried. Over TLS, WANT_READ means a record is incomplete, so it
// loops until the deadline.
long TTestClient::Receive(char* Dest, std::size_t Size, std::chrono::milliseconds Timeout) {
  const auto Deadline = TClock::now() + Timeout;
  for (;;) {
    if (!WaitReadable(Left(Deadline))) return -1;
    if (!FSsl) {
      const long Got = ::recv(FSocket, Dest, Size, 0);
      if (Got < 0 && errno == EINTR) continue;
      return Got;
    }
    const int Got = SSL_read(FSsl, Dest, static_cast<int>(Size));
    if (Got > 0) return Got;
    const int Error = SSL_get_error(FSsl, Got);
    if (Error == SSL_ERROR_WANT_READ && Left(Deadline) > 0ms) continue;  // a record not yet complete
    ERR_clear_error();
    return Error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
  }
}

// Feeds buffered bytes to a Beast parser until one response is complete. Bytes after it stay in
// FPending for the next Read, e.g. a final response that arrives together with a 100 Continue. The
// 2^40 body limit keeps large bodies from failing the parse, and skip tells the parser a HEAD
// reply has no body.
std::optional<TResponse> TTestClient::Read(bool HeadRequest, std::chrono::milliseconds Timeout) {
  const auto Deadline = TClock::now() + Timeout;
  http::response_parser<http::string_body> Parser;
  Parser.body_limit(std::uint64_t{1} << 40);
  Parser.skip(HeadRequest);
  char Chunk[16 * 1024];
  for (;;) {
    while (!FPending.empty() && !Parser.is_done()) {
      boost::beast::error_code Ec;
      const std::size_t Used = Parser.put(boost::asio::buffer(FPending), Ec);
      if (Ec == http::error::need_more) break;
      if (Ec) return std::nullopt;
      FPending.erase(0, Used);
      // A parser that consumed nothing cannot advance on what is buffered, so more bytes are read.
      if (Used == 0) break;
    }
    if (Parser.is_done()) return Parser.release();
    const long Got = Receive(Chunk, sizeof Chunk, Left(Deadline));
    // A timeout, or the peer closing before the response is complete, gives nullopt.
    if (Got <= 0) return std::nullopt;
    FPending.append(Chunk, static_cast<std::size_t>(Got));
  }
}

std::optional<TResponse> TTestClient::Exchange(std::string_view Bytes, bool HeadRequest) {
  if (!Send(Bytes)) return std::nullopt;
  return Read(HeadRequest);
}

// True when the peer closes: a read of 0 bytes, a reset, or over TLS any read error before the
// deadline. Data that arrives meanwhile is discarded, and a timeout gives false.
bool TTestClient::WaitClosed(std::chrono::milliseconds Timeout) {
  const auto Deadline = TClock::now() + Timeout;
  char Chunk[16 * 1024];
  for (;;) {
    if (!WaitReadable(Left(Deadline))) return false;
    const long Got = Receive(Chunk, sizeof Chunk, Left(Deadline));
    if (Got == 0) return true;
    if (Got < 0) return errno == ECONNRESET || (FSsl != nullptr && Left(Deadline) > 0ms);
  }
}

// Reads and counts bytes until a timeout, a close or an error. The count alone does not tell which
// of these ended it.
std::size_t TTestClient::Drain(std::chrono::milliseconds Timeout) {
  const auto Deadline = TClock::now() + Timeout;
  std::size_t Total = 0;
  char Chunk[64 * 1024];
  for (;;) {
    const long Got = Receive(Chunk, sizeof Chunk, Left(Deadline));
    if (Got <= 0) return Total;
    Total += static_cast<std::size_t>(Got);
  }
}

// Reads Step bytes, then pauses, so the server's writes back up behind a slow reader. Returns the
// total once the peer closes, the deadline passes or a read fails.
std::size_t TTestClient::DrainSlowly(std::size_t Step, std::chrono::milliseconds Pause,
                                     std::chrono::milliseconds Timeout) {
  const auto Deadline = TClock::now() + Timeout;
  std::string Chunk(Step, '\0');
  std::size_t Total = 0;
  for (;;) {
    std::size_t Taken = 0;
    while (Taken < Step) {
      const long Got = Receive(Chunk.data(), Step - Taken, Left(Deadline));
      if (Got <= 0) return Total;
      Taken += static_cast<std::size_t>(Got);
      Total += static_cast<std::size_t>(Got);
    }
    std::this_thread::sleep_for(Pause);
  }
}

// The request ends with the blank line, so each header in ExtraHeaders must carry its own CRLF.
std::string Get(std::string_view Target, std::string_view ExtraHeaders) {
  return "GET " + std::string(Target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(ExtraHeaders) + "\r\n";
}

// Content-Length is the body's byte count, e.g. 5 for "hello" and 0 for an empty body.
std::string Post(std::string_view Target, std::string_view Body, std::string_view ExtraHeaders) {
  return "POST " + std::string(Target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
         std::to_string(Body.size()) + "\r\n" + std::string(ExtraHeaders) + "\r\n" + std::string(Body);
}

// Sends only the head with Expect: 100-continue. Returns true once the server answers 100
// Continue, and the connection then waits for the body that SendHeldBody sends, which also reads
// the final response.
bool HoldPlace(TTestClient& Client, std::string_view Target, std::string_view Body, std::string_view ExtraHeaders) {
  const std::string Head = "POST " + std::string(Target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                           std::to_string(Body.size()) + "\r\nExpect: 100-continue\r\n" + std::string(ExtraHeaders) +
                           "\r\n";
  if (!Client.Send(Head)) return false;
  const auto Interim = Client.Read();
  return Interim && Interim->result_int() == 100;
}

std::optional<TResponse> SendHeldBody(TTestClient& Client, std::string_view Body) { return Client.Exchange(Body); }

// Raises the soft descriptor limit to the hard limit and reports the limit then in force: 1024 if
// it cannot be read, 1,000,000 if unlimited. Reading it again after setrlimit reports what
// actually applies, even if the raise failed.
long RaiseOpenFileLimit() {
  rlimit Limit{};
  if (::getrlimit(RLIMIT_NOFILE, &Limit) != 0) return 1024;
  if (Limit.rlim_cur < Limit.rlim_max) {
    Limit.rlim_cur = Limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &Limit);
    ::getrlimit(RLIMIT_NOFILE, &Limit);
  }
  return Limit.rlim_cur == RLIM_INFINITY ? 1'000'000 : static_cast<long>(Limit.rlim_cur);
}

}  // namespace korvella::test
