// The HTTP/1.1 message-framing rules the listener enforces on top of its parser: where a request's body ends must
// be beyond doubt, or a proxy in front of the host and the host itself could read the same bytes as different
// requests. A request that breaks them is answered and its connection closed; it never reaches a handler.
#pragma once

#include "host/HttpServer.h"

#include <boost/beast/http/status.hpp>

#include <cstddef>
#include <string_view>

namespace korvella {

// The refusal a parsed request head deserves, or status ok:
//   400 for a Transfer-Encoding whose final coding is not "chunked", "chunked" more than once or with parameters
//       ("chunked" takes none, so a proxy may read "chunked;x=y" otherwise), a Transfer-Encoding
//       beside a Content-Length or in an HTTP/1.0 request; an HTTP/1.1 request without Host; more than one Host;
//       a Host value that is no host[:port];
//   501 for a transfer coding other than "chunked" in front of it (none is understood here).
boost::beast::http::status CheckRequestFraming(const TBeastRequest::header_type& Request);

// Whether the start of a request head (the bytes received so far, up to its blank line) folds a header line onto
// the next (obsolete line folding: a line beginning with a blank or tab). The parser would join such lines; they
// are refused instead.
bool HasFoldedHeaderLine(std::string_view HeadBytes);

// The parser keeps a chunk-size line (with its extensions) and the trailer section in its buffer until each is
// whole; these bound them, so that a client cannot make a connection hold any amount of memory.
constexpr std::size_t MaxChunkLineBytes = 4 * 1024;
constexpr std::size_t MaxTrailerBytes = 8 * 1024;

// Whether the bytes of a chunked body the parser has left unconsumed (a chunk line or the trailer section still
// incomplete) already go beyond MaxChunkLineBytes or MaxTrailerBytes.
bool ChunkFramingTooLong(std::string_view Pending);

}  // namespace korvella
