// The HTTP/1.1 message-framing rules the listener enforces on top of its parser: where a request's body ends must
// be beyond doubt, or a proxy in front of the host and the host itself could read the same bytes as different
// requests. A request that breaks them is answered and its connection closed; it never reaches a handler.
#pragma once

#include "host/HttpServer.h"

#include <boost/beast/http/status.hpp>

#include <string_view>

namespace korvella {

// The refusal a parsed request head deserves, or status ok:
//   400 for a Transfer-Encoding whose final coding is not "chunked", "chunked" more than once, a Transfer-Encoding
//       beside a Content-Length or in an HTTP/1.0 request; an HTTP/1.1 request without Host; more than one Host;
//       a Host value that is no host[:port];
//   501 for a transfer coding other than "chunked" in front of it (none is understood here).
boost::beast::http::status CheckRequestFraming(const TBeastRequest::header_type& Request);

// Whether the start of a request head (the bytes received so far, up to its blank line) folds a header line onto
// the next (obsolete line folding: a line beginning with a blank or tab). The parser would join such lines; they
// are refused instead.
bool HasFoldedHeaderLine(std::string_view HeadBytes);

}  // namespace korvella
