// The bridge between Apache's request_rec and the web-dispatch layer, the web-server module's counterpart of the
// listener's WebExchange: the request Apache received becomes a TWebRequest (method, the target below the script
// name, headers, cookies, client and local address, port, TLS, and the server's own fields "HTTPS", "Auth_User",
// "Auth_Pass"); its body is read under the stand-alone host's limits and on its roads (a body its road takes none of
// is refused before a byte of it is read; a form post carrying files goes to its content parser as it arrives, or
// into an unnamed spool file; any other body into memory); what the handler sends becomes Apache's reply (status,
// header lines, cookies, the body from Content or ContentStream).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <httpd.h>

namespace korvella {

class TWebRequest;
class TWebResponse;

// The body limits of the stand-alone host (THttpListenerOptions), with the same meaning.
struct TExtensionLimits {
  std::uint64_t MaxBodyBytes = 0;       // a body held in memory; larger: 413
  std::uint64_t MaxUploadBytes = 0;     // a form post carrying files; larger: 413
  std::uint64_t MaxBodyBytesTotal = 0;  // bodies held in memory at once, all requests together; beyond: 503
};

using TExtensionHandler = std::function<void(TWebRequest& ARequest, TWebResponse& AResponse)>;

// Serves ARequest through AHandler; AScriptName is the location the application is mounted at ("" for the root).
// Answers the status for Apache's handler hook: OK once the reply is written, or an HTTP status that Apache answers
// with its own page (413 or 415 for a body its road takes none of, 413 past the limits, 503, 400 for a body that
// could not be read, 500 when the handler failed or its reply was refused).
int ServeApacheRequest(request_rec* ARequest, const std::string& AScriptName, const TExtensionLimits& ALimits,
                       const TExtensionHandler& AHandler);

}  // namespace korvella
