// The bridge between the listener's Beast messages and the web-dispatch layer: a received request becomes a
// TWebRequest, the handler fills a TWebResponse, and what it sends becomes the Beast reply (status, header lines
// built by the web layer, cookies, and the body from Content or streamed from ContentStream).
#pragma once

#include "host/HttpListener.h"
#include "host/HttpServer.h"

namespace korvella {

// Runs Handler for one request and fills Reply with what its response sent (SendResponse is called for a
// handler that did not). Raises what the handler raises, and EHeaderValueError for a reply whose status line or
// header lines would be malformed; the caller then answers 500.
void RunWebHandler(const THttpHandler& Handler, const TConnectionInfo& Connection, TBeastRequest& Request,
                   TBeastResponse& Reply);

// The sink for an upload whose head is Request: the web-layer request made now, whose content parser takes the body
// as it arrives; null when its parser reads only whole bodies (the body is then spooled). The handler later gets
// that same request.
std::shared_ptr<TBodySink> MakeUploadSink(const TConnectionInfo& Connection, const TBeastRequest::header_type& Request);

}  // namespace korvella
