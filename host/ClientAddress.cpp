// Trusted peers and the client they name (see ClientAddress.h).
#include "host/ClientAddress.h"

#include "host/HttpListener.h"

#include <algorithm>
#include <charconv>

namespace korvella {

namespace {

namespace ip = boost::asio::ip;

constexpr int IPv4Bits = 32;
constexpr int IPv6Bits = 128;
constexpr int MappedPrefixBits = IPv6Bits - IPv4Bits;

// Only spaces and tabs are trimmed.
std::string_view Trimmed(std::string_view Text) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t')) Text.remove_suffix(1);
  return Text;
}

// Both families come out as 16 bytes, IPv4 and IPv4-mapped alike as the mapped form, so a listed
// network and a peer compare the same whichever way the peer arrived.
std::array<std::uint8_t, 16> BytesOf(const ip::address& Address) {
  const ip::address Plain = Unmapped(Address);
  if (Plain.is_v6()) return Plain.to_v6().to_bytes();
  return ip::make_address_v6(ip::v4_mapped, Plain.to_v4()).to_bytes();
}

// No exception: false on any text make_address refuses, an empty one included.
bool Parsed(std::string_view Text, ip::address& Address) {
  boost::system::error_code Ec;
  Address = ip::make_address(std::string(Text), Ec);
  return !Ec;
}

// An entry of a forwarded list without its port: "a.b.c.d:port", "[v6]:port" and "[v6]" give the address alone.
std::string_view WithoutPort(std::string_view Entry) {
  // Bracketed: the text inside up to ']'; without a ']' the entry stays whole and fails to parse
  // later.
  if (Entry.starts_with('[')) {
    const std::size_t Close = Entry.find(']');
    return Close == std::string_view::npos ? Entry : Entry.substr(1, Close - 1);
  }
  // Exactly one colon is IPv4 with a port; two or more is a bare IPv6 address, kept whole, e.g.
  // "2001:db8::7".
  const std::size_t Colon = Entry.find(':');
  if (Colon != std::string_view::npos && Entry.find(':', Colon + 1) == std::string_view::npos)
    return Entry.substr(0, Colon);
  return Entry;
}

}  // namespace

ip::address Unmapped(const ip::address& Address) {
  if (Address.is_v6() && Address.to_v6().is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, Address.to_v6());
  return Address;
}

TNetworkList TNetworkList::Parse(std::string_view List, std::string_view Setting) {
  TNetworkList Result;
  while (!List.empty()) {
    // Up to the next comma or the end; the prefix removed is clamped so the last entry empties
    // List, and empty entries such as ",," or a trailing comma are skipped.
    const std::size_t Comma = std::min(List.find(','), List.size());
    const std::string_view Entry = Trimmed(List.substr(0, Comma));
    List.remove_prefix(std::min(Comma + 1, List.size()));
    if (Entry.empty()) continue;
    const auto Refuse = [&] {
      return EHttpListenerError(std::string(Setting) + ": \"" + std::string(Entry) +
                                "\" is no address or network (such as 10.0.0.5 or 10.0.0.0/8)");
    };
    const std::size_t Slash = Entry.find('/');
    ip::address Address;
    // Without a slash, substr takes the whole entry as the address.
    if (!Parsed(Entry.substr(0, Slash), Address)) throw Refuse();
    const bool V4 = Unmapped(Address).is_v4();
    int Bits = V4 ? IPv4Bits : IPv6Bits;
    if (Slash != std::string_view::npos) {
      const std::string_view Digits = Entry.substr(Slash + 1);
      const auto [End, Ec] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Bits);
      // The digits must fill the rest of the entry: "/8x", a bare "/" and "/33" on IPv4 are
      // refused.
      if (Ec != std::errc() || End != Digits.data() + Digits.size() || Bits < 0 || Bits > (V4 ? IPv4Bits : IPv6Bits))
        throw Refuse();
    }
    // With no prefix the entry is a single host: 32 bits become 128, as does an IPv6 address's own
    // 128.
    Result.FNetworks.push_back({BytesOf(Address), V4 ? Bits + MappedPrefixBits : Bits});
  }
  return Result;
}

bool TNetworkList::Contains(const ip::address& Address) const {
  const std::array<std::uint8_t, 16> Bytes = BytesOf(Address);
  return std::any_of(FNetworks.begin(), FNetworks.end(), [&Bytes](const TNetwork& Network) {
    const int Whole = Network.Bits / 8;
    if (!std::equal(Bytes.begin(), Bytes.begin() + Whole, Network.Bytes.begin())) return false;
    const int Rest = Network.Bits % 8;
    if (Rest == 0) return true;
    const auto Mask = static_cast<std::uint8_t>(0xFF << (8 - Rest));
    return (Bytes[Whole] & Mask) == (Network.Bytes[Whole] & Mask);
  });
}

std::string ForwardedClient(std::string_view Forwarded, const TNetworkList& Trusted, const std::string& Peer) {
  std::string Client = Peer;
  while (!Forwarded.empty()) {
    const std::size_t Comma = Forwarded.rfind(',');
    const std::size_t Start = Comma == std::string_view::npos ? 0 : Comma + 1;
    const std::string_view Entry = Trimmed(Forwarded.substr(Start));
    // Cuts the list from the comma on; with no comma left it cuts all, which ends the loop.
    Forwarded.remove_suffix(Forwarded.size() - (Comma == std::string_view::npos ? 0 : Comma));
    ip::address Address;
    if (!Parsed(WithoutPort(Entry), Address)) break;
    Client = Unmapped(Address).to_string();
    // The client is set before the trust check, so when every entry is trusted the leftmost is
    // returned.
    if (!Trusted.Contains(Address)) break;
  }
  return Client;
}

}  // namespace korvella
