// Who the client of a request is when a balancer or reverse proxy stands between it and the listener: the peers the
// operator trusts to say so (addresses and networks named in a setting), and the client an "X-Forwarded-For" header
// names when it came from one of them. Nothing here is taken from a peer that is not named.
#pragma once

#include <boost/asio/ip/address.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvella {

class TNetworkList {
 public:
  // Entries separated by commas (blanks around them allowed): an address ("10.0.0.5", "::1") or a network in CIDR
  // form ("10.0.0.0/8", "fd00::/8"). Raises EHttpListenerError naming Setting and the first entry that is neither.
  static TNetworkList Parse(std::string_view List, std::string_view Setting);

  // An IPv4-mapped IPv6 address counts as its IPv4 address.
  bool Contains(const boost::asio::ip::address& Address) const;
  bool Empty() const { return FNetworks.empty(); }

 private:
  struct TNetwork {
    std::array<std::uint8_t, 16> Bytes{};  // IPv6, an IPv4 network as its mapped form
    int Bits = 0;
  };
  std::vector<TNetwork> FNetworks;
};

// The address of an "X-Forwarded-For" value (a comma-separated list, several header lines joined by commas, the
// client first and each proxy appending the address it received from): read from the right, the first address that
// is not itself a trusted proxy; when every one is trusted, the leftmost. An entry that is no address ends the
// search there: the client is the last address read before it, or Peer when there was none. An entry may carry a
// port ("192.0.2.7:4711", "[2001:db8::7]:4711"), which is dropped.
std::string ForwardedClient(std::string_view Forwarded, const TNetworkList& Trusted, const std::string& Peer);

// An address as the listener reports it: an IPv4-mapped IPv6 address as its IPv4 address.
boost::asio::ip::address Unmapped(const boost::asio::ip::address& Address);

}  // namespace korvella
