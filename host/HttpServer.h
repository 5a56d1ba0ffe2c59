// The Beast/Asio core of the listener: accept loop under the connection caps, the threads running its I/O context and
// the per-connection state machine (idle wait, request read under limits and deadlines, handler call, reply write,
// keep-alive or close). It knows nothing of the web layer; HttpListener adapts its Beast messages to
// TWebRequest/TWebResponse.
#pragma once

#include "host/HttpListener.h"
#include "host/RequestBody.h"
#include "host/SourceBody.h"

#include <boost/beast/http/message.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korvella {

using TBeastRequest = boost::beast::http::request<TRequestBody>;
using TBeastResponse = boost::beast::http::response<TSourceBody>;

struct TConnectionInfo {
  std::string RemoteAddr;
  std::uint16_t RemotePort = 0;
  std::uint16_t LocalPort = 0;
  bool Secure = false;
  std::string LocalAddr;  // the address the connection came in on
};

// Fills the response for one complete request, on one of the listener's threads. Status, headers and body are set by the
// handler; the core sets the version, Content-Length and Connection afterwards. An exception escaping it becomes a
// bare 500.
using TBeastHandler = std::function<void(const TConnectionInfo&, TBeastRequest&, TBeastResponse&)>;

// Where the body of a request on the upload road (a form post carrying files) goes as it arrives, asked once its
// head is read; null (or no factory) sends it to a spool file. Called on one of the listener's threads.
using TBodySinkFactory =
    std::function<std::shared_ptr<TBodySink>(const TConnectionInfo&, const TBeastRequest::header_type&)>;

// The status a request's body is refused with once its head is read, before a byte of the body; 0 takes it. Asked
// only for a request that has a body. Called on one of the listener's threads.
using TBodyAdmission = std::function<unsigned(const TBeastRequest::header_type&)>;

// What a client address counts under for the per-address connection cap: the address itself; an IPv6 address by its
// /64 network ("2001:db8::/64"), since one host commonly owns a whole such network; an IPv4-mapped address as its
// IPv4 address.
std::string ConnectionGroup(const std::string& Address);

class THttpServer {
 public:
  THttpServer(THttpListenerOptions Options, TBeastHandler Handler, TBodySinkFactory UploadSink = {},
              TBodyAdmission Admission = {});
  ~THttpServer();
  THttpServer(const THttpServer&) = delete;
  THttpServer& operator=(const THttpServer&) = delete;

  // As THttpListener's members of the same names.
  std::uint16_t Bind();
  std::uint16_t Start();
  void Stop();
  void ReloadCertificate();
  bool Active() const;
  int ConnectionCap() const;
  int AddressCap() const;
  bool Secure() const;
  std::uint16_t Port() const;
  const THttpListenerOptions& Options() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace korvella
