// HTTP/1.1 framing rules of the listener (see RequestFraming.h).
#include "host/RequestFraming.h"

#include <boost/beast/core/string.hpp>

#include <algorithm>
#include <array>

namespace korvella {

namespace http = boost::beast::http;

namespace {

constexpr std::string_view Chunked = "chunked";
constexpr std::string_view Blanks = " \t";
constexpr std::string_view HeadEnd = "\r\n\r\n";
constexpr std::string_view LineEnd = "\r\n";

std::string_view TrimBlanks(std::string_view Text) {
  const std::size_t First = Text.find_first_not_of(Blanks);
  if (First == std::string_view::npos) return {};
  return Text.substr(First, Text.find_last_not_of(Blanks) - First + 1);
}

// The transfer codings named by every Transfer-Encoding line, in order, without their parameters; empty list
// elements are skipped as list syntax allows.
struct TCodings {
  int Total = 0;
  int ChunkedCount = 0;
  bool LastIsChunked = false;
  bool ChunkedHasParameters = false;
};

TCodings ReadCodings(const TBeastRequest::header_type& Request) {
  TCodings Result;
  const auto [First, Last] = Request.equal_range(http::field::transfer_encoding);
  for (auto Field = First; Field != Last; ++Field) {
    std::string_view Rest = Field->value();
    for (;;) {
      const std::size_t Comma = Rest.find(',');
      const std::string_view Item = Rest.substr(0, Comma);
      const std::size_t Semicolon = Item.find(';');
      const std::string_view Element = TrimBlanks(Item.substr(0, Semicolon));
      if (!Element.empty()) {
        const bool IsChunked = boost::beast::iequals(Element, Chunked);
        ++Result.Total;
        Result.ChunkedCount += IsChunked;
        Result.ChunkedHasParameters |= IsChunked && Semicolon != std::string_view::npos;
        Result.LastIsChunked = IsChunked;
      }
      if (Comma == std::string_view::npos) break;
      Rest.remove_prefix(Comma + 1);
    }
  }
  return Result;
}

http::status CheckTransferEncoding(const TBeastRequest::header_type& Request) {
  if (Request.find(http::field::transfer_encoding) == Request.end()) return http::status::ok;
  // An HTTP/1.0 recipient cannot know the coding; a length beside it leaves two answers to where the body ends.
  if (Request.version() < 11 || Request.find(http::field::content_length) != Request.end())
    return http::status::bad_request;
  const TCodings Codings = ReadCodings(Request);
  if (!Codings.LastIsChunked || Codings.ChunkedCount != 1 || Codings.ChunkedHasParameters)
    return http::status::bad_request;
  return Codings.Total == 1 ? http::status::ok : http::status::not_implemented;
}

// A table of the bytes that are ASCII letters and digits (as far as Letters reaches: "f" for hexadecimal digits) or
// one of Others: the Host line of every request is checked byte by byte.
constexpr std::array<bool, 256> ByteTable(char LastLetter, std::string_view Others) {
  std::array<bool, 256> Table{};
  for (char C = '0'; C <= '9'; ++C) Table[static_cast<unsigned char>(C)] = true;
  for (char C = 'a'; C <= LastLetter; ++C) Table[static_cast<unsigned char>(C)] = Table[static_cast<unsigned char>(C - 'a' + 'A')] = true;
  for (const char C : Others) Table[static_cast<unsigned char>(C)] = true;
  return Table;
}

constexpr std::array<bool, 256> RegNameBytes = ByteTable('z', "-._~!$&'()*+,;=%");
constexpr std::array<bool, 256> AddressLiteralBytes = ByteTable('f', ":.");

bool IsRegNameChar(char C) { return RegNameBytes[static_cast<unsigned char>(C)]; }

bool IsAddressLiteralChar(char C) { return AddressLiteralBytes[static_cast<unsigned char>(C)]; }

bool IsPort(std::string_view Text) {
  return std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; });
}

// host [":" port], where host is a bracketed IPv6 literal or a name/IPv4 address; empty is allowed (a target
// without authority).
bool IsValidHost(std::string_view Value) {
  if (Value.starts_with('[')) {
    const std::size_t Close = Value.find(']');
    if (Close == std::string_view::npos || Close == 1) return false;
    const std::string_view Literal = Value.substr(1, Close - 1);
    const std::string_view After = Value.substr(Close + 1);
    return std::all_of(Literal.begin(), Literal.end(), IsAddressLiteralChar) &&
           (After.empty() || (After.front() == ':' && IsPort(After.substr(1))));
  }
  const std::size_t Colon = Value.find(':');
  const std::string_view Name = Value.substr(0, Colon);
  return std::all_of(Name.begin(), Name.end(), IsRegNameChar) &&
         (Colon == std::string_view::npos || IsPort(Value.substr(Colon + 1)));
}

http::status CheckHost(const TBeastRequest::header_type& Request) {
  const auto Hosts = Request.equal_range(http::field::host);
  const auto Count = std::distance(Hosts.first, Hosts.second);
  if (Count > 1 || (Count == 0 && Request.version() >= 11)) return http::status::bad_request;
  if (Count == 1 && !IsValidHost(Hosts.first->value())) return http::status::bad_request;
  return http::status::ok;
}

}  // namespace

http::status CheckRequestFraming(const TBeastRequest::header_type& Request) {
  const http::status Framing = CheckTransferEncoding(Request);
  return Framing != http::status::ok ? Framing : CheckHost(Request);
}

bool HasFoldedHeaderLine(std::string_view HeadBytes) {
  // The parser takes the request line on its own; what is left may start with the blank line that ends the head.
  if (HeadBytes.starts_with(LineEnd)) return false;
  const std::size_t End = HeadBytes.find(HeadEnd);
  const std::string_view Head = End == std::string_view::npos ? HeadBytes : HeadBytes.substr(0, End + LineEnd.size());
  for (std::size_t At = Head.find('\n'); At != std::string_view::npos; At = Head.find('\n', At + 1))
    if (At + 1 < Head.size() && Blanks.find(Head[At + 1]) != std::string_view::npos) return true;
  return false;
}

bool ChunkFramingTooLong(std::string_view Pending) {
  // What follows the data of the chunk before; the parser takes it together with the next chunk line.
  if (Pending.starts_with(LineEnd)) Pending.remove_prefix(LineEnd.size());
  const std::size_t LineLength = Pending.find(LineEnd);
  if (LineLength == std::string_view::npos) return Pending.size() > MaxChunkLineBytes;
  // A whole line the parser did not take is the last chunk's: the trailer section follows it.
  return LineLength > MaxChunkLineBytes || Pending.size() - LineLength - LineEnd.size() > MaxTrailerBytes;
}

}  // namespace korvella
