// The listener's public face (see HttpListener.h): the Beast core with the web-layer bridge as its handler.
#include "host/HttpListener.h"

#include "host/HttpServer.h"
#include "host/WebExchange.h"
#include "platform/web/WebRequest.h"

namespace korvella {

namespace {

// The owner's body check, asked with the request's decoded path as the web layer reads it.
TBodyAdmission AdmissionOf(const THttpListenerOptions& Options) {
  // With no AdmitBody set, an empty admission goes to the server, whose body check then answers 0
  // and takes every body.
  if (!Options.AdmitBody) return {};
  return [Admit = Options.AdmitBody](const TBeastRequest::header_type& Request) -> unsigned {
    // The check sees the decoded path, as the web layer reads it, and an empty view when the
    // request has no Content-Type.
    const int Status = Admit(Request.method_string(), RequestPathOf(Request.target()),
                             Request[boost::beast::http::field::content_type]);
    // A status of zero or below becomes 0, which takes the body: for example -1 gives 0, while 413
    // refuses the body and closes the connection.
    return Status > 0 ? static_cast<unsigned>(Status) : 0;
  };
}

}  // namespace

struct THttpListener::TImpl {
  // Options reaches the server by copy. AdmissionOf keeps only its own copy of AdmitBody, so the
  // body check lives as long as the server.
  TImpl(THttpListenerOptions Options, THttpHandler Handler)
      : Server(Options,
               [Handler = std::move(Handler)](const TConnectionInfo& Connection, TBeastRequest& Request,
                                              TBeastResponse& Reply) {
                 // Runs on whichever listener thread runs the connection's strand, possibly on
                 // several threads at once for different connections.
                 RunWebHandler(Handler, Connection, Request, Reply);
               },
               MakeUploadSink, AdmissionOf(Options)) {}
  THttpServer Server;
};

THttpListener::THttpListener(THttpListenerOptions Options, THttpHandler Handler)
    : FImpl(std::make_unique<TImpl>(std::move(Options), std::move(Handler))) {}

// Defined here, where TImpl is complete; destroying the server calls its Stop, so an active
// listener is stopped.
THttpListener::~THttpListener() = default;

// Each of these forwards to the server, which serialises Bind, Start and Stop under one lock.
std::uint16_t THttpListener::Bind() { return FImpl->Server.Bind(); }
std::uint16_t THttpListener::Start() { return FImpl->Server.Start(); }
void THttpListener::Stop() { FImpl->Server.Stop(); }
void THttpListener::ReloadCertificate() { FImpl->Server.ReloadCertificate(); }
bool THttpListener::Active() const { return FImpl->Server.Active(); }
int THttpListener::ConnectionCap() const { return FImpl->Server.ConnectionCap(); }
int THttpListener::AddressCap() const { return FImpl->Server.AddressCap(); }
bool THttpListener::Secure() const { return FImpl->Server.Secure(); }
std::uint16_t THttpListener::Port() const { return FImpl->Server.Port(); }
const THttpListenerOptions& THttpListener::Options() const { return FImpl->Server.Options(); }

}  // namespace korvella
