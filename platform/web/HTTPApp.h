// The web-dispatch layer in one include: requests and their fields, body parsers, responses with their headers
// and cookies, the dispatcher with its action items, and the in-memory request and response pair.
#pragma once

#include "platform/web/ContentParser.h"
#include "platform/web/MemoryWeb.h"
#include "platform/web/WebDispatch.h"
#include "platform/web/WebRequest.h"
#include "platform/web/WebResponse.h"
