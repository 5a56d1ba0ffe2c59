// The header a balancer sends first on each connection it opens to the listener on behalf of a client (the PROXY
// protocol, in its text form, version 1, and its binary form, version 2): the client's address and port as the
// balancer received them. Read only on connections from balancers the operator named (THttpListenerOptions::
// ProxyProtocolFrom); from anyone else such bytes are no header but a malformed request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvella {

// The longest header taken: a version 1 line is at most 107 bytes; a version 2 header carries the addresses and
// extensions that a balancer adds, which stay far below this.
inline constexpr std::size_t MaxProxyHeaderBytes = 4096;

struct TProxyHeader {
  std::size_t Length = 0;  // bytes of the header, which the connection's data follows
  // The balancer speaks for itself (a health check: version 1 "UNKNOWN", version 2 "LOCAL", or an address family
  // other than TCP over IPv4 or IPv6): the connection's own addresses stand.
  bool Local = false;
  std::string Address;  // the client's, when not Local
  std::uint16_t Port = 0;
};

enum class TProxyParse { NeedMore, Done, Invalid };

// Reads the header at the start of Bytes (what has arrived so far). NeedMore while it may still become one;
// Invalid once it cannot, or once it would be longer than MaxProxyHeaderBytes.
TProxyParse ParseProxyHeader(std::string_view Bytes, TProxyHeader& Header);

}  // namespace korvella
