// A listener on an ephemeral loopback port for the tests, with a handler that echoes what it was asked, and a
// counter of handler calls (requests the listener refused never reach the handler).
#pragma once

#include "host/HttpListener.h"
#include "platform/web/WebRequest.h"
#include "platform/web/WebResponse.h"

#include <atomic>
#include <cstdint>

namespace korvella::test {

// "METHOD /path?query|body" as text/plain.
inline void Echo(TWebRequest& Request, TWebResponse& Response) {
  Response.ContentType = "text/plain";
  const std::string Query = Request.Query().empty() ? "" : "?" + Request.Query();
  Response.Content = Request.Method() + " " + Request.PathInfo() + Query + "|" + Request.Content();
}

class TTestServer {
 public:
  explicit TTestServer(THttpHandler Handler = Echo, THttpListenerOptions Options = {})
      : Listener(std::move(Options),
                 [this, Handler = std::move(Handler)](TWebRequest& Request, TWebResponse& Response) {
                   ++Calls;
                   Handler(Request, Response);
                 }) {
    Port = Listener.Start();
  }
  ~TTestServer() { Listener.Stop(); }

  std::atomic<int> Calls{0};
  THttpListener Listener;
  std::uint16_t Port = 0;
};

}  // namespace korvella::test
