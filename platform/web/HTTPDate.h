// Internal helper of the web-dispatch layer: dates in the form HTTP headers and cookies carry them
// ("Sun, 06 Nov 1994 08:49:37 GMT"). The dispatcher's own date texts are its business, not this one's.
#pragma once

#include <string>

#include "platform/rtl/DateUtils.h"

namespace korvella {

// Value as an RFC 1123 date, labelled GMT without any conversion (pass universal time). Milliseconds are dropped.
std::string FormatHTTPDate(TDateTime Value);

}  // namespace korvella
