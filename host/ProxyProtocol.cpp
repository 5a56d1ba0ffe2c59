// The balancer's connection header (see ProxyProtocol.h).
#include "host/ProxyProtocol.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

namespace korvella {

namespace {

// Version 1: "PROXY TCP4 192.0.2.7 198.51.100.1 4711 80\r\n", "PROXY TCP6 ...", "PROXY UNKNOWN ...\r\n".
constexpr std::string_view TextPrefix = "PROXY ";
constexpr std::string_view TextEnd = "\r\n";
constexpr std::size_t MaxTextBytes = 107;
constexpr std::string_view Tcp4 = "TCP4";
constexpr std::string_view Tcp6 = "TCP6";
constexpr std::string_view Unknown = "UNKNOWN";

// Version 2: the signature, the version and command, the family and protocol, the length of what follows.
constexpr std::string_view Signature{"\r\n\r\n\0\r\nQUIT\n", 12};
// The 12-byte signature, then one byte of version and command, one of family and protocol, and a
// two-byte big-endian length.
constexpr std::size_t BinaryHeadBytes = 16;
constexpr unsigned char Version2 = 0x20;
constexpr unsigned char CommandLocal = 0x0;
constexpr unsigned char CommandProxy = 0x1;
constexpr unsigned char TcpOverIPv4 = 0x11;
constexpr unsigned char TcpOverIPv6 = 0x21;
constexpr std::size_t IPv4Bytes = 4;
constexpr std::size_t IPv6Bytes = 16;
constexpr std::size_t PortBytes = 2;

// Whether Bytes, as far as they go, agree with Expected.
bool Begins(std::string_view Bytes, std::string_view Expected) {
  const std::size_t Common = std::min(Bytes.size(), Expected.size());
  return Bytes.substr(0, Common) == Expected.substr(0, Common);
}

// Decimal digits only, with no leading zero ("0" alone is taken, "080" is not); from_chars into a
// uint16_t fails above 65535, and a leftover byte, such as the blank before a further word, fails
// too.
bool Port(std::string_view Digits, std::uint16_t& Value) {
  if (Digits.empty() || (Digits.size() > 1 && Digits.front() == '0')) return false;
  const auto [End, Ec] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value);
  return Ec == std::errc() && End == Digits.data() + Digits.size();
}

// The address in its family's text form, as the listener writes addresses.
bool Address(int Family, std::string_view Text, std::string& Value) {
  unsigned char Bytes[IPv6Bytes];
  // Parsing and writing back gives the canonical text form ("2001:DB8::0001" is kept as
  // "2001:db8::1"); Bytes has room for either family.
  if (::inet_pton(Family, std::string(Text).c_str(), Bytes) != 1) return false;
  char Written[INET6_ADDRSTRLEN];
  if (::inet_ntop(Family, Bytes, Written, sizeof Written) == nullptr) return false;
  Value = Written;
  return true;
}

// The next word of a version 1 line and what follows its blank.
std::string_view Word(std::string_view& Line) {
  // Without a further blank the whole rest is the word and Line is left empty.
  const std::size_t Blank = std::min(Line.find(' '), Line.size());
  const std::string_view Result = Line.substr(0, Blank);
  Line.remove_prefix(std::min(Blank + 1, Line.size()));
  return Result;
}

TProxyParse ParseText(std::string_view Bytes, TProxyHeader& Header) {
  const std::size_t End = Bytes.substr(0, MaxTextBytes).find(TextEnd);
  // No line end within the first 107 bytes: with 50 bytes so far more may still come, with 107 or
  // more the line is too long.
  if (End == std::string_view::npos) return Bytes.size() < MaxTextBytes ? TProxyParse::NeedMore : TProxyParse::Invalid;
  std::string_view Line = Bytes.substr(TextPrefix.size(), End - TextPrefix.size());
  // Counts the prefix, the line and its line end, and is set before the words are checked; for
  // UNKNOWN the rest of the line is never read.
  Header.Length = End + TextEnd.size();
  const std::string_view Protocol = Word(Line);
  if (Protocol == Unknown) {
    Header.Local = true;
    return TProxyParse::Done;
  }
  if (Protocol != Tcp4 && Protocol != Tcp6) return TProxyParse::Invalid;
  const int Family = Protocol == Tcp4 ? AF_INET : AF_INET6;
  std::string Destination;
  std::uint16_t DestinationPort = 0;
  // Source address, destination address, source port, then the remainder as destination port; the
  // destination values are checked but not kept.
  const bool Good = Address(Family, Word(Line), Header.Address) && Address(Family, Word(Line), Destination) &&
                    Port(Word(Line), Header.Port) && Port(Line, DestinationPort);
  return Good ? TProxyParse::Done : TProxyParse::Invalid;
}

TProxyParse ParseBinary(std::string_view Bytes, TProxyHeader& Header) {
  if (Bytes.size() < BinaryHeadBytes) return TProxyParse::NeedMore;
  const auto Byte = [Bytes](std::size_t At) { return static_cast<unsigned char>(Bytes[At]); };
  const unsigned char VersionCommand = Byte(12);
  const unsigned char Family = Byte(13);
  // Bytes 14 and 15 give the length after the 16-byte head: 0 and 12 make 28, two IPv4 addresses
  // and two ports.
  const std::size_t Length = BinaryHeadBytes + (std::size_t{Byte(14)} << 8 | Byte(15));
  if ((VersionCommand & 0xF0) != Version2) return TProxyParse::Invalid;
  const unsigned char Command = VersionCommand & 0x0F;
  if (Command != CommandLocal && Command != CommandProxy) return TProxyParse::Invalid;
  // Checked before NeedMore, so a header announcing more than 4096 bytes is refused at once
  // instead of waited for.
  if (Length > MaxProxyHeaderBytes) return TProxyParse::Invalid;
  if (Bytes.size() < Length) return TProxyParse::NeedMore;
  Header.Length = Length;
  // Header.Length already covers the whole block, so the connection's data starts after it even
  // when the addresses are ignored.
  if (Command == CommandLocal || (Family != TcpOverIPv4 && Family != TcpOverIPv6)) {
    Header.Local = true;
    return TProxyParse::Done;
  }
  const std::size_t AddressBytes = Family == TcpOverIPv4 ? IPv4Bytes : IPv6Bytes;
  if (Length < BinaryHeadBytes + 2 * AddressBytes + 2 * PortBytes) return TProxyParse::Invalid;
  char Written[INET6_ADDRSTRLEN];
  if (::inet_ntop(Family == TcpOverIPv4 ? AF_INET : AF_INET6, Bytes.data() + BinaryHeadBytes, Written,
                  sizeof Written) == nullptr)
    return TProxyParse::Invalid;
  Header.Address = Written;
  // Source and destination addresses come first, then the source port: for IPv4 it sits at 16 + 8
  // = 24, big-endian.
  const std::size_t PortAt = BinaryHeadBytes + 2 * AddressBytes;
  Header.Port = static_cast<std::uint16_t>(Byte(PortAt) << 8 | Byte(PortAt + 1));
  return TProxyParse::Done;
}

}  // namespace

TProxyParse ParseProxyHeader(std::string_view Bytes, TProxyHeader& Header) {
  Header = {};
  if (Bytes.empty()) return TProxyParse::NeedMore;
  // Begins compares only the bytes present, so five bytes of the signature still answer NeedMore.
  if (Begins(Bytes, Signature)) return Bytes.size() < Signature.size() ? TProxyParse::NeedMore : ParseBinary(Bytes, Header);
  // Bytes matching neither form, such as a client's "GET", are Invalid as soon as they differ.
  if (!Begins(Bytes, TextPrefix)) return TProxyParse::Invalid;
  if (Bytes.size() < TextPrefix.size()) return TProxyParse::NeedMore;
  return ParseText(Bytes, Header);
}

}  // namespace korvella
