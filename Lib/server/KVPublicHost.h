// The origin ("scheme://host:port") that absolute links written by the server name: a feed's channel and item
// links, a page's alternate link to its feed, the application URL. It is the configured public host when one is
// set; otherwise the request's Host header, but only when that names this server (its machine name, an address the
// listener binds, the address the request came in on, or "localhost" when it came in over loopback); otherwise the
// address the request came in on. A Host header of anyone's choosing never reaches a link, so a cached page or
// feed cannot be made to point its readers elsewhere.
#pragma once

#include <string>
#include <string_view>

namespace korvella {

class TWebRequest;

// What the check of a Host header knows about this server.
struct TKVServerNames {
  std::string PublicHost;   // the setting ("" for none); see IsPublicHostSetting
  std::string BoundIP;      // the listener's addresses, comma-separated
  std::string MachineName;  // the host's own name
};

// Whether AValue can be a public host: empty (none), a name ("www.example.com", "[2001:db8::1]") with an optional
// ":port", optionally after "http://" or "https://" (any case) and before one "/". Names hold letters, digits, ".",
// "-" and "_"; nothing else (no user part, no path, no query) is taken.
bool IsPublicHostSetting(std::string_view AValue);

// The origin of links in the reply to ARequest, without a trailing "/". AScheme ("http" or "https") and the port the
// request came in on apply unless the public host names its own: "name" keeps both, "name:port" keeps the scheme,
// "scheme://name[:port]" is taken as it is (no port: the scheme's default).
std::string PublicOrigin(const TWebRequest& ARequest, std::string_view AScheme, const TKVServerNames& ANames);

}  // namespace korvella
