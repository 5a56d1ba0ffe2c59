// Header serialisation, cookies and the send step of TWebResponse.
#include "platform/web/WebResponse.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/HTTPDate.h"

namespace korvella {

namespace {

constexpr std::string_view UnsafeValueMsg = "Header \"%s\" holds CR, LF or NUL";
constexpr std::string_view BadNameMsg = "\"%s\" is not a valid header name";
constexpr std::string_view BadCookieAttrMsg = "Cookie %s \"%s\" holds a character that is not allowed there";
constexpr std::string_view HexDigits = "0123456789ABCDEF";
// Media types outside "text/" (and "+xml") whose bodies are text.
constexpr std::string_view TextApplicationTypes[] = {"application/javascript", "application/x-javascript",
                                                     "application/json", "application/xml"};

// The headers BuildHeaders can take from the response's properties (Location ... Server).
constexpr std::size_t kPropertyHeaders = 8;

struct TStatusText {
  int Code;
  std::string_view Text;
};
constexpr std::array<TStatusText, 37> StatusTexts{{
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {431, "Request Header Fields Too Large"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
}};

// Headers that frame the body: the host writes them from the final body, never from the reply's properties.
constexpr std::array<std::string_view, 2> FramingHeaders{"Content-Length", "Transfer-Encoding"};

// The token bytes of header and cookie names, as a table: every header name of every reply is checked byte by byte.
constexpr std::array<bool, 256> TokenBytes = [] {
  std::array<bool, 256> Table{};
  for (int C = 0; C < 256; ++C)
    Table[static_cast<std::size_t>(C)] = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') ||
                                         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(C)) !=
                                             std::string_view::npos;
  return Table;
}();

bool IsTokenChar(unsigned char C) { return TokenBytes[C]; }

char LowerASCII(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

bool IsCookieOctet(unsigned char C) {
  return C == 0x21 || (C >= 0x23 && C <= 0x2B && C != '%') || (C >= 0x2D && C <= 0x3A) || (C >= 0x3C && C <= 0x5B) ||
         (C >= 0x5D && C <= 0x7E);
}

bool IsControl(unsigned char C) { return C < 0x20 || C == 0x7F; }

template <class Keep>
std::string PercentEncode(std::string_view S, Keep&& KeepChar) {
  std::string Out;
  Out.reserve(S.size());
  for (const char Ch : S) {
    const auto C = static_cast<unsigned char>(Ch);
    if (KeepChar(C)) {
      Out += Ch;
      continue;
    }
    Out += '%';
    Out += HexDigits[C >> 4];
    Out += HexDigits[C & 0x0F];
  }
  return Out;
}

void CheckName(std::string_view Name) {
  const bool Valid = !Name.empty() && std::all_of(Name.begin(), Name.end(), [](char C) {
    return IsTokenChar(static_cast<unsigned char>(C));
  });
  if (!Valid) throw EHeaderValueError(Format(BadNameMsg, Name));
}

void CheckValue(std::string_view Name, std::string_view Value) {
  if (!IsSafeHeaderValue(Value)) throw EHeaderValueError(Format(UnsafeValueMsg, Name));
}

void CheckCookieAttribute(std::string_view Attribute, std::string_view Value) {
  const bool Valid = std::none_of(Value.begin(), Value.end(), [](char C) {
    return C == ';' || IsControl(static_cast<unsigned char>(C));
  });
  if (!Valid) throw EHeaderValueError(Format(BadCookieAttrMsg, Attribute, SanitizeHeaderValue(Value)));
}

std::string_view TrimBlanks(std::string_view S) {
  const auto IsBlank = [](char C) { return C == ' ' || C == '\t'; };
  while (!S.empty() && IsBlank(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back())) S.remove_suffix(1);
  return S;
}

// The header text of a local time. Many replies are stamped within one second, and turning a local time into UTC
// makes the C library read the zone's settings under a process-wide lock: each thread keeps the text of the last
// local second it wrote, with the zone it was written in (a changed TZ setting makes it write anew).
const std::string& HeaderDate(TDateTime Value) {
  struct TLastSecond {
    std::array<int, 6> Fields{0, 0, 0, 0, 0, -1};
    bool Zoned = false;
    std::string Zone;
    std::string Text;
  };
  thread_local TLastSecond Last;
  std::array<int, 6> Fields{};
  int MSec = 0;
  DecodeDateTime(Value, Fields[0], Fields[1], Fields[2], Fields[3], Fields[4], Fields[5], MSec);
  const char* Zone = std::getenv("TZ");
  const bool SameZone = (Zone != nullptr) == Last.Zoned && (Zone == nullptr || Last.Zone == Zone);
  if (Fields != Last.Fields || !SameZone) {
    Last.Text = FormatHTTPDate(LocalTimeToUTC(Value));
    Last.Fields = Fields;
    Last.Zoned = Zone != nullptr;
    Last.Zone = Zone != nullptr ? Zone : "";
  }
  return Last.Text;
}

// A custom header line as name and value; false for a marker line that names no header.
bool SplitCustomHeader(std::string_view Line, THTTPHeader& Header) {
  // Searched byte by byte: a search for any of a set of bytes looks up the set for every byte.
  const auto At = std::find_if(Line.begin(), Line.end(), [](char C) { return C == '=' || C == ':'; });
  if (At == Line.end()) return false;
  const std::size_t Sep = static_cast<std::size_t>(At - Line.begin());
  Header.Name = std::string(TrimBlanks(Line.substr(0, Sep)));
  Header.Value = std::string(TrimBlanks(Line.substr(Sep + 1)));
  return true;
}

bool IsFramingHeader(std::string_view Name) {
  return std::any_of(FramingHeaders.begin(), FramingHeaders.end(),
                     [Name](std::string_view Framing) { return SameText(Framing, Name); });
}

// A quoted-string for a header parameter; CR, LF and NUL are left for the value check to refuse.
std::string QuotedParameter(std::string_view S) {
  std::string Out = "\"";
  for (const char C : S) {
    if (C == '"' || C == '\\') Out += '\\';
    Out += C;
  }
  return Out + "\"";
}

std::string_view SameSiteText(TCookieSameSite SameSite) {
  switch (SameSite) {
    case cssLax: return "Lax";
    case cssStrict: return "Strict";
    case cssNone: return "None";
    case cssDefault: break;
  }
  return {};
}

}  // namespace

std::string StatusText(int StatusCode) {
  for (const TStatusText& Entry : StatusTexts)
    if (Entry.Code == StatusCode) return std::string(Entry.Text);
  return {};
}

// --- TCookie ------------------------------------------------------------------------------------------------------

std::string TCookie::HeaderValue() const {
  CheckCookieAttribute("domain", Domain);
  CheckCookieAttribute("path", Path);
  std::string Result = PercentEncode(Name, [](unsigned char C) { return IsTokenChar(C) && C != '%'; }) + "=" +
                       PercentEncode(Value, IsCookieOctet);
  if (!Domain.empty()) Result += "; domain=" + Domain;
  if (!Path.empty()) Result += "; path=" + Path;
  if (Expires > 0) Result += "; expires=" + FormatHTTPDate(Expires);
  if (HttpOnly) Result += "; HttpOnly";
  if (Secure) Result += "; Secure";
  if (const std::string_view Site = SameSiteText(SameSite); !Site.empty()) Result += "; SameSite=" + std::string(Site);
  return Result;
}

// --- TCookieCollection --------------------------------------------------------------------------------------------

TCookie& TCookieCollection::Add() {
  auto Cookie = std::make_unique<TCookie>();
  Cookie->Secure = FResponse != nullptr && FResponse->HTTPRequest().IsSecure();
  FItems.push_back(std::move(Cookie));
  return *FItems.back();
}

TCookie& TCookieCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", Index));
  return *FItems[static_cast<std::size_t>(Index)];
}

void TCookieCollection::Delete(int Index) {
  Items(Index);
  FItems.erase(FItems.begin() + Index);
}

// --- TWebResponse -------------------------------------------------------------------------------------------------

TWebResponse::TWebResponse(TWebRequest& Request)
    : Version(Request.ProtocolVersion() == "HTTP/1.0" ? "HTTP/1.0" : "HTTP/1.1"), FHTTPRequest(Request) {}

TWebResponse::~TWebResponse() { ReleaseContentStream(); }

std::string TWebResponse::ReasonPhrase() const { return ReasonString.empty() ? StatusText(StatusCode) : ReasonString; }

void TWebResponse::ReleaseContentStream() noexcept {
  if (!FreeContentStream) (void)FContentStream.release();
  FContentStream.reset();
}

void TWebResponse::SetContentStream(std::unique_ptr<TStream> Stream) {
  FContentLength = -1;
  if (Stream.get() == FContentStream.get()) {
    (void)Stream.release();  // the same stream handed in again stays ours
    return;
  }
  ReleaseContentStream();
  FContentStream = std::move(Stream);
}

std::int64_t TWebResponse::ContentLength() const {
  if (FContentLength >= 0) return FContentLength;
  if (FContentStream) return FContentStream->Size();
  return static_cast<std::int64_t>(Content.size());
}

void TWebResponse::SetCustomHeader(std::string_view Name, std::string_view Value) {
  CustomHeaders.SetValue(Name, Value);
}

std::string TWebResponse::DeclaredContentType() const {
  if (CharSet.empty() || ContentType.empty()) return ContentType;
  // Compared ignoring case where the type stands, without lower-case copies: every text reply comes through here.
  const std::string_view Declared(ContentType);
  const auto SameLetter = [](char A, char B) { return LowerASCII(A) == LowerASCII(B); };
  constexpr std::string_view CharSetParameter = "charset=";
  if (std::search(Declared.begin(), Declared.end(), CharSetParameter.begin(), CharSetParameter.end(), SameLetter) !=
      Declared.end())
    return ContentType;
  const std::string_view MediaType = TrimView(Declared.substr(0, Declared.find(';')));
  const bool Text = StartsText("text/", MediaType) || EndsText("+xml", MediaType) ||
                    std::any_of(std::begin(TextApplicationTypes), std::end(TextApplicationTypes),
                                [MediaType](std::string_view Type) { return SameText(Type, MediaType); });
  return Text ? ContentType + "; charset=" + CharSet : ContentType;
}

THTTPHeaders TWebResponse::BuildHeaders() const {
  CheckValue("status", ReasonString);

  THTTPHeaders Custom;
  Custom.reserve(static_cast<std::size_t>(CustomHeaders.Count()));
  for (const std::string& Line : CustomHeaders) {
    THTTPHeader Header;
    if (!SplitCustomHeader(Line, Header)) continue;
    CheckName(Header.Name);
    if (IsFramingHeader(Header.Name)) continue;
    Custom.push_back(std::move(Header));
  }
  const auto Overridden = [&Custom](std::string_view Name) {
    return std::any_of(Custom.begin(), Custom.end(), [Name](const THTTPHeader& H) { return SameText(H.Name, Name); });
  };

  THTTPHeaders Headers;
  Headers.reserve(kPropertyHeaders + Custom.size() + static_cast<std::size_t>(Cookies.Count()));
  const auto AddProperty = [&](std::string_view Name, std::string Value) {
    if (Value.empty() || Overridden(Name)) return;
    Headers.push_back({std::string(Name), std::move(Value)});
  };
  const auto DateText = [](TDateTime Value) { return Value > 0 ? HeaderDate(Value) : std::string(); };

  AddProperty("Location", Location);
  AddProperty("Content-Type", DeclaredContentType());
  AddProperty("Content-Encoding", ContentEncoding);
  if (!WWWAuthenticate.empty())
    AddProperty("WWW-Authenticate", Realm.empty() ? WWWAuthenticate : WWWAuthenticate + " realm=" + QuotedParameter(Realm));
  AddProperty("Date", DateText(Date));
  AddProperty("Expires", DateText(Expires));
  AddProperty("Last-Modified", DateText(LastModified));
  AddProperty("Server", Server);
  for (THTTPHeader& Header : Custom) Headers.push_back(std::move(Header));
  for (int I = 0; I < Cookies.Count(); ++I) Headers.push_back({"Set-Cookie", Cookies[I].HeaderValue()});

  for (const THTTPHeader& Header : Headers) CheckValue(Header.Name, Header.Value);
  return Headers;
}

void TWebResponse::SendResponse() {
  if (FSent) return;
  const THTTPHeaders Headers = BuildHeaders();
  FSent = true;
  DoSendResponse(Headers);
}

void TWebResponse::SendRedirect(std::string_view URI) {
  StatusCode = 302;
  Location = std::string(URI);
  SendResponse();
}

}  // namespace korvella
