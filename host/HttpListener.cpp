// The listener's public face (see HttpListener.h): the Beast core with the web-layer bridge as its handler.
#include "host/HttpListener.h"

#include "host/HttpServer.h"
#include "host/WebExchange.h"

namespace korvella {

struct THttpListener::TImpl {
  TImpl(THttpListenerOptions Options, THttpHandler Handler)
      : Server(std::move(Options), [Handler = std::move(Handler)](const TConnectionInfo& Connection,
                                                                  TBeastRequest& Request, TBeastResponse& Reply) {
          RunWebHandler(Handler, Connection, Request, Reply);
        }, MakeUploadSink) {}
  THttpServer Server;
};

THttpListener::THttpListener(THttpListenerOptions Options, THttpHandler Handler)
    : FImpl(std::make_unique<TImpl>(std::move(Options), std::move(Handler))) {}

THttpListener::~THttpListener() = default;

std::uint16_t THttpListener::Bind() { return FImpl->Server.Bind(); }
std::uint16_t THttpListener::Start() { return FImpl->Server.Start(); }
void THttpListener::Stop() { FImpl->Server.Stop(); }
bool THttpListener::Active() const { return FImpl->Server.Active(); }
bool THttpListener::Secure() const { return FImpl->Server.Secure(); }
std::uint16_t THttpListener::Port() const { return FImpl->Server.Port(); }
const THttpListenerOptions& THttpListener::Options() const { return FImpl->Server.Options(); }

}  // namespace korvella
