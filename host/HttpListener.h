// The stand-alone HTTP(S) listener of the hosting program: accepts connections on one address, reads HTTP/1.1
// requests (keep-alive and pipelining included), hands each whole request to the owner's handler as a web-layer
// request and response pair and writes the reply back, all on a set of threads that share every connection. A
// handler that blocks holds its own thread and connection only: the other threads go on reading, handling and
// writing for every other connection. Oversized,
// malformed, slow or vanishing clients are answered with the fitting status or dropped; they never reach the
// handler, and the caps on connections and on body memory keep one client from exhausting the server.
#pragma once

#include "platform/rtl/Exceptions.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace korvella {

class TWebRequest;
class TWebResponse;

KV_DECLARE_EXCEPTION(EHttpListenerError, Exception);

struct THttpListenerOptions {
  std::string Address = "127.0.0.1";   // numeric IPv4 or IPv6 address to bind
  std::uint16_t Port = 0;              // 0: an ephemeral port; Start() answers the one bound
  // The listener has max(Threads, Workers) threads. Threads of them serve at once, each reading requests, running
  // handlers and writing replies; one whose handler blocks (on a session or a file) lends its place to a resting
  // one within a few tens of milliseconds, so that handlers may block on all threads but Threads
  // with Threads still serving everyone else.
  int Threads = 4;                     // threads serving at once
  int Workers = 0;                     // threads in all; 0: twice the processor count, at least 4
  std::uint64_t MaxBodyBytes = 16 * 1024 * 1024;  // larger bodies are answered 413
  // A form post that carries files ("multipart/form-data") is not held in memory: its body goes to an unnamed
  // temporary file as it arrives, and the handler reads it from there (TWebRequest::ReadClient). Such a body may be
  // this large; a larger declared length is answered 413 before the body is read, and a chunked body is cut off
  // with 413 as soon as it passes it. Its read time-out bounds each wait for more bytes, not the whole upload.
  std::uint64_t MaxUploadBytes = std::uint64_t{256} * 1024 * 1024;
  // Such an upload keeps its connection (and what its parser stored) only while it arrives at this many bytes per
  // second at least, measured over each UploadRateWindow: one that falls behind is answered 408 and closed. 0: any
  // rate (its read time-out still bounds each wait for more bytes).
  std::uint64_t MinUploadBytesPerSecond = 1024;
  std::chrono::milliseconds UploadRateWindow{10'000};
  // Asked once the head of a request that has a body is read, before a byte of the body (the method, the decoded
  // path and the Content-Type): 0 takes the body, any other status refuses it and closes the connection without
  // reading it. Unset: every body is taken. Called on any of the listener's threads.
  std::function<int(std::string_view Method, std::string_view Path, std::string_view ContentType)> AdmitBody;
  // Request bodies held in memory at once, all connections together; a body that would go beyond it is answered
  // 503 with Retry-After before it is read. Bodies up to 16 KiB are not counted: like the header buffers, they are
  // bounded by the connection caps. At least MaxBodyBytes.
  std::uint64_t MaxBodyBytesTotal = 128 * 1024 * 1024;
  std::uint32_t MaxHeaderBytes = 16 * 1024;       // request line + header fields; larger: 431
  // Open connections, all together and from one client address. When a new connection finds a cap reached, the
  // connection that has waited longest without sending a byte of a request (a new one that sent nothing yet, an
  // idle kept-alive one), from that address for its cap and from any for the total, is closed to make room: a
  // client with a request is served before connections that send nothing. When there is none, the new connection
  // is answered 503 with Retry-After (on a plain port) and closed at once; those established keep being served. The
  // total is kept below the process's open-file limit, with room left for the files the application opens; the
  // per-address cap is kept to a tenth of the total in force, so that one client cannot take every connection. An
  // IPv6 client counts by its /64 network. A connection from a balancer or trusted proxy (below) counts in the
  // total only; a balancer's counts under its client once its header named that client.
  int MaxConnections = 10'000;
  int MaxConnectionsPerAddress = 1'000;
  // A new connection must have sent the whole head of its first request (after the TLS handshake and the PROXY
  // header, when there are) within this of being accepted, and a later request its head within this of its first
  // byte: a connection that sent nothing by then is closed, one whose head is incomplete is answered 408. Never
  // longer than ReadTimeout.
  std::chrono::milliseconds HeaderTimeout{10'000};
  std::chrono::milliseconds ReadTimeout{30'000};  // to read a whole request once its first byte arrived: 408
  std::chrono::milliseconds IdleTimeout{60'000};  // a kept-alive connection waiting for its next request
  std::chrono::milliseconds WriteTimeout{60'000}; // longest wait for a client to take more of its reply
  std::chrono::milliseconds StopGrace{10'000};    // how long Stop() lets requests under way finish
  // TLS is on when CertFile is set; only TLS 1.2 (its suites with forward secrecy and authenticated encryption) and
  // TLS 1.3 are ever offered. A plain HTTP request to a TLS port is answered 400 with a line that says to use https.
  std::string CertFile;
  std::string KeyFile;
  std::function<std::string()> PasswordCallback;
  // Who the client is behind a balancer or reverse proxy, each a comma-separated list of addresses and networks
  // ("127.0.0.1, 10.0.0.0/8"); an entry that is neither makes Bind and Start raise. A connection from an address of
  // ProxyProtocolFrom must begin with the PROXY protocol header (version 1 or 2, before any TLS), which names the
  // client: its requests come from that client (one the balancer sends for itself, a health check, keeps the
  // connection's address), and a connection without a valid header is closed. A request on a connection from an
  // address of TrustedProxies comes from the client its X-Forwarded-For header names (the rightmost address that is
  // no trusted proxy itself). Both are taken from nobody else: from any other address such a header names nobody.
  std::string ProxyProtocolFrom;
  std::string TrustedProxies;
  // Told about failures that reach no client (handler exceptions, accept errors); called on any thread.
  std::function<void(const std::string&)> OnError;
};

// Called on one of the listener's threads, possibly on several at once; what the handler writes into the response is sent after
// it returns (status, headers, cookies, Content or ContentStream).
using THttpHandler = std::function<void(TWebRequest& Request, TWebResponse& Response)>;

class THttpListener {
 public:
  THttpListener(THttpListenerOptions Options, THttpHandler Handler);
  ~THttpListener();  // stops when still active
  THttpListener(const THttpListener&) = delete;
  THttpListener& operator=(const THttpListener&) = delete;

  // Takes the address and answers the port really bound, without listening yet: a client is refused until Start,
  // so that a host can finish installing what requests need, knowing its port. Raises as Start does.
  std::uint16_t Bind();
  // Binds (unless Bind did), listens, starts the threads and answers the port really bound. Raises
  // EHttpListenerError when the address cannot be bound, the TLS files cannot be loaded or the options contradict
  // each other.
  std::uint16_t Start();
  // Stops accepting, closes idle connections, lets requests under way finish (replying with Connection: close)
  // for at most StopGrace, closes what is left and joins the threads once the handlers running now return.
  // Raises EHttpListenerError when called from a handler (it would wait for itself). A listener only bound gives
  // its address back.
  void Stop();
  // Reads the TLS certificate and key files again (a renewed certificate): the handshakes from now on offer the new
  // pair. Raises EHttpListenerError with the reason when the new pair cannot be used, and the pair in use stays; or
  // when the listener has no TLS or is neither bound nor active.
  void ReloadCertificate();

  bool Active() const;
  // The caps on open connections in force (all together, from one client address), once bound.
  int ConnectionCap() const;
  int AddressCap() const;
  bool Secure() const;
  std::uint16_t Port() const;  // 0 until bound and after Stop
  const THttpListenerOptions& Options() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace korvella
