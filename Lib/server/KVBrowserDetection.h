// Which browser a session serves: the browser kind and its version or device, read once from the User-Agent header
// when the session is made, the display names of the kinds, and the check a page form asks before it becomes
// active.
//
// Free functions of their own unit, so that the dispatcher (which detects the browser of a new session) and the
// session (which checks it when a form becomes active) use them alike.
#pragma once

#include <string>
#include <string_view>

#include "Lib/core/KVException.h"
#include "Lib/core/KVTypes.h"

namespace korvella {

// A session was asked for a browser it cannot serve.
KV_DECLARE_KV_EXCEPTION(EUnknownBrowserException, EKVException);

// The browser kind and subtype of a User-Agent text. The first rule that applies decides, in a fixed order (see the
// rule table in the implementation); an empty or unknown agent is (brUnknown, brsNone).
TKVBrowserType DetermineBrowser(std::string_view AUserAgent);

// The display text of a browser kind from the message table. Raises EKVException RSUnrecognizable for a kind that
// has no display text (every kind but brUnknown, brIE, brGecko, brSafari, brChrome and brOther).
std::string BrowserName(TKVBrowser ABrowser);

// Asked each time a page form becomes active with the form's supported browsers. It refuses no browser: the answer is
// always empty.
std::string CheckBrowser(TKVBrowser ABrowser, const TKVBrowsers& ASupported, std::string_view AUserAgent, bool AFlag);

}  // namespace korvella
