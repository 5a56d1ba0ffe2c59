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
// The cookies a collection makes room for at its first cookie.
constexpr std::size_t CookiesReserved = 4;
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
// local second it wrote, with the zone it was written in. The zone is told by what the C library took from the TZ
// setting, not by reading the setting (a walk of the whole environment on every reply): a changed setting shows once
// tzset has read it, as it does in every local time the C library turns.
const std::string& HeaderDate(TDateTime Value) {
  struct TLastSecond {
    std::array<int, 6> Fields{0, 0, 0, 0, 0, -1};
    TZoneStamp Zone;
    std::string Text;
  };
  thread_local TLastSecond Last;
  std::array<int, 6> Fields{};
  int MSec = 0;
  DecodeDateTime(Value, Fields[0], Fields[1], Fields[2], Fields[3], Fields[4], Fields[5], MSec);
  if (Fields == Last.Fields && CurrentZoneStamp() == Last.Zone) return Last.Text;
  Last.Fields[5] = -1;  // until the text below is written
  // Copied into the text's own block rather than taking the new one: a block taken during a flood of sessions
  // would stay among the flood's pages for as long as the thread lives, holding them from the system.
  const std::string Text = FormatHTTPDate(LocalTimeToUTC(Value));
  Last.Text.assign(Text.data(), Text.size());
  Last.Fields = Fields;
  // Taken after the conversion: the first one reads the setting.
  Last.Zone = CurrentZoneStamp();
  return Last.Text;
}

// A custom header line as name and value; false for a marker line that names no header.
bool SplitCustomHeader(std::string_view Line, THTTPHeaderView& Header) {
  // Searched byte by byte: a search for any of a set of bytes looks up the set for every byte.
  const auto At = std::find_if(Line.begin(), Line.end(), [](char C) { return C == '=' || C == ':'; });
  if (At == Line.end()) return false;
  const std::size_t Sep = static_cast<std::size_t>(At - Line.begin());
  Header.Name = TrimBlanks(Line.substr(0, Sep));
  Header.Value = TrimBlanks(Line.substr(Sep + 1));
  return true;
}

// The text of a date header, kept without a heap block: an HTTP date takes 29 bytes.
class TDateText {
 public:
  std::string_view Set(const std::string& Text) {
    if (Text.size() > FBytes.size()) return FLong = Text;
    FSize = Text.size();
    std::copy(Text.begin(), Text.end(), FBytes.begin());
    return {FBytes.data(), FSize};
  }

 private:
  std::array<char, 32> FBytes{};
  std::size_t FSize = 0;
  std::string FLong;
};

THTTPHeaders CopyHeaders(const THTTPHeaderViews& Views) {
  THTTPHeaders Headers;
  Headers.reserve(Views.size());
  for (const THTTPHeaderView& View : Views) Headers.push_back({std::string(View.Name), std::string(View.Value)});
  return Headers;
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
  // A session's reply sets three cookies: room for them is made once, not grown twice.
  if (FItems.capacity() == 0) FItems.reserve(CookiesReserved);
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

// As CustomHeaders.SetValue, without the list's general search: every reply of the framework sets a few.
void TWebResponse::SetCustomHeader(std::string_view Name, std::string_view Value) {
  const int At = CustomHeaderIndex(Name);
  if (Value.empty()) {
    if (At >= 0) CustomHeaders.Delete(At);
    return;
  }
  std::string Line;
  Line.reserve(Name.size() + 1 + Value.size());
  Line.append(Name).append(1, CustomHeaders.NameValueSeparator).append(Value);
  if (At < 0)
    CustomHeaders.Add(Line);
  else
    CustomHeaders.Put(At, Line);
}

void TWebResponse::SetCustomHeaders(std::span<const THTTPHeaderView> Headers) {
  std::vector<std::string> Added;
  for (const THTTPHeaderView& Header : Headers) {
    // A header already listed is changed where it stands, as SetCustomHeader changes it.
    if (CustomHeaderIndex(Header.Name) >= 0) {
      SetCustomHeader(Header.Name, Header.Value);
      continue;
    }
    // One added earlier in this call is matched by the list's rule as well.
    const bool Nameable = Header.Name.find(CustomHeaders.NameValueSeparator) == std::string_view::npos;
    const auto Earlier = std::find_if(Added.begin(), Added.end(), [&](const std::string& Line) {
      return Nameable && Line.size() > Header.Name.size() && Line[Header.Name.size()] == CustomHeaders.NameValueSeparator &&
             (CustomHeaders.CaseSensitive() ? std::string_view(Line).substr(0, Header.Name.size()) == Header.Name
                                            : SameText(std::string_view(Line).substr(0, Header.Name.size()), Header.Name));
    });
    if (Header.Value.empty()) {
      if (Earlier != Added.end()) Added.erase(Earlier);
      continue;
    }
    std::string Line;
    Line.reserve(Header.Name.size() + 1 + Header.Value.size());
    Line.append(Header.Name).append(1, CustomHeaders.NameValueSeparator).append(Header.Value);
    if (Earlier != Added.end())
      *Earlier = std::move(Line);
    else
      Added.push_back(std::move(Line));
  }
  CustomHeaders.AppendLines(Added);
}

// The list's own match: the text before a line's first separator against Name, ignoring case unless the list is
// case-sensitive. A name holding the separator matches no line.
int TWebResponse::CustomHeaderIndex(std::string_view Name) const {
  const char Separator = CustomHeaders.NameValueSeparator;
  if (Name.find(Separator) != std::string_view::npos) return -1;
  const bool Exact = CustomHeaders.CaseSensitive();
  for (int Index = 0; Index < CustomHeaders.Count(); ++Index) {
    const std::string_view Line = CustomHeaders.StringRef(Index);
    if (Line.size() <= Name.size() || Line[Name.size()] != Separator) continue;
    const std::string_view LineName = Line.substr(0, Name.size());
    // Names come mostly in the case they were set in: the byte comparison answers first.
    if (LineName == Name || (!Exact && SameText(LineName, Name))) return Index;
  }
  return -1;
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

struct TWebResponse::THeaderTexts {
  std::string ContentType;
  std::string Authenticate;
  TDateText Date, Expires, LastModified;
  std::vector<std::string> Cookies;
};

void TWebResponse::CollectHeaders(THeaderTexts& Texts, THTTPHeaderViews& Headers) const {
  CheckValue("status", ReasonString);

  // The custom lines go first into Headers, to be looked up by the properties they replace; the properties are
  // put in front of them afterwards.
  Headers.clear();
  Headers.reserve(kPropertyHeaders + static_cast<std::size_t>(CustomHeaders.Count()) +
                  static_cast<std::size_t>(Cookies.Count()));
  for (int Index = 0; Index < CustomHeaders.Count(); ++Index) {
    THTTPHeaderView Header;
    if (!SplitCustomHeader(CustomHeaders.StringRef(Index), Header)) continue;
    CheckName(Header.Name);
    if (IsFramingHeader(Header.Name)) continue;
    Headers.push_back(Header);
  }
  const std::size_t CustomCount = Headers.size();
  const auto Overridden = [&Headers, CustomCount](std::string_view Name) {
    return std::any_of(Headers.begin(), Headers.begin() + static_cast<std::ptrdiff_t>(CustomCount),
                       [Name](const THTTPHeaderView& H) { return SameText(H.Name, Name); });
  };

  std::array<THTTPHeaderView, kPropertyHeaders> Properties;
  std::size_t PropertyCount = 0;
  const auto AddProperty = [&](std::string_view Name, std::string_view Value) {
    if (Value.empty() || Overridden(Name)) return;
    Properties[PropertyCount++] = {Name, Value};
  };
  const auto DateText = [](TDateTime Value, TDateText& Text) {
    return Value > 0 ? Text.Set(HeaderDate(Value)) : std::string_view();
  };

  AddProperty("Location", Location);
  Texts.ContentType = DeclaredContentType();
  AddProperty("Content-Type", Texts.ContentType);
  AddProperty("Content-Encoding", ContentEncoding);
  if (!WWWAuthenticate.empty()) {
    Texts.Authenticate = Realm.empty() ? WWWAuthenticate : WWWAuthenticate + " realm=" + QuotedParameter(Realm);
    AddProperty("WWW-Authenticate", Texts.Authenticate);
  }
  AddProperty("Date", DateText(Date, Texts.Date));
  AddProperty("Expires", DateText(Expires, Texts.Expires));
  AddProperty("Last-Modified", DateText(LastModified, Texts.LastModified));
  AddProperty("Server", Server);
  Headers.insert(Headers.begin(), Properties.begin(), Properties.begin() + static_cast<std::ptrdiff_t>(PropertyCount));
  Texts.Cookies.reserve(static_cast<std::size_t>(Cookies.Count()));
  for (int I = 0; I < Cookies.Count(); ++I) Texts.Cookies.push_back(Cookies[I].HeaderValue());
  for (const std::string& Cookie : Texts.Cookies) Headers.push_back({"Set-Cookie", Cookie});

  for (const THTTPHeaderView& Header : Headers) CheckValue(Header.Name, Header.Value);
}

THTTPHeaders TWebResponse::BuildHeaders() const {
  THeaderTexts Texts;
  THTTPHeaderViews Headers;
  CollectHeaders(Texts, Headers);
  return CopyHeaders(Headers);
}

void TWebResponse::DoSendHeaderViews(const THTTPHeaderViews& Headers) { DoSendResponse(CopyHeaders(Headers)); }

void TWebResponse::SendResponse() {
  if (FSent) return;
  THeaderTexts Texts;
  THTTPHeaderViews Headers;
  CollectHeaders(Texts, Headers);
  FSent = true;
  DoSendHeaderViews(Headers);
}

void TWebResponse::SendRedirect(std::string_view URI) {
  StatusCode = 302;
  Location = std::string(URI);
  SendResponse();
}

}  // namespace korvella
