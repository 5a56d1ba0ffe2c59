// Decoding of the request line, the Host header and the field lists of TWebRequest.
#include "platform/web/WebRequest.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Escape.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/ContentParser.h"

namespace korvella {

namespace {

constexpr std::string_view TooManyFieldsMsg = "Too many fields in request (more than %d)";
// The room made for a list's lines before they are read: enough for any usual form. A body of separators alone
// makes no more room than this; a list of more lines grows as it reads them.
constexpr std::size_t LinesReservedAtMost = 1024;

struct TMethodName {
  std::string_view Name;
  TMethodType Type;
};
constexpr std::array<TMethodName, 4> MethodNames{{
    {"GET", mtGet},
    {"PUT", mtPut},
    {"POST", mtPost},
    {"HEAD", mtHead},
}};

// The decoded lines of one list, gathered before they go into it: a plain list takes them over in one step.
class TFieldLines {
 public:
  // The list does not change while its lines are gathered: its count is read once. Room is made for AExpected
  // lines at once (up to LinesReservedAtMost), so that the gathering does not grow step by step.
  TFieldLines(TStrings& Fields, std::size_t AExpected)
      : FFields(Fields), FCount(static_cast<std::size_t>(Fields.Count())) {
    FLines.reserve(std::min(AExpected, LinesReservedAtMost));
  }
  // Raises EWebRequestError when the list would hold more than MaxRequestFields entries; the list is then left as
  // it was.
  void Add(std::string Line) {
    if (FCount + FLines.size() >= static_cast<std::size_t>(MaxRequestFields))
      throw TooManyRequestFields();
    FLines.push_back(std::move(Line));
  }
  void Commit() {
    if (auto* List = dynamic_cast<TStringList*>(&FFields)) {
      List->AppendLines(FLines);
      return;
    }
    for (const std::string& Line : FLines) FFields.Add(Line);
    FLines.clear();
  }

 private:
  TStrings& FFields;
  std::size_t FCount = 0;
  std::vector<std::string> FLines;
};

// How many pieces Text has at most between Separator bytes.
std::size_t PiecesOf(std::string_view Text, char Separator) {
  // Found one after the other: each search passes over many bytes at a time.
  std::size_t Pieces = 1;
  for (std::size_t At = Text.find(Separator); At != std::string_view::npos; At = Text.find(Separator, At + 1))
    ++Pieces;
  return Pieces;
}

// Whether Item holds anything a form decoding changes: an escape or a "+". Two searches for one byte each: they
// pass over many bytes at a time, where a test of every byte for either of the two does not.
bool NeedsFormDecoding(std::string_view Item) {
  return Item.find('%') != std::string_view::npos || Item.find('+') != std::string_view::npos;
}

// Calls Item for every non-empty piece of Text between separators.
template <class F>
void ForEachItem(std::string_view Text, char Separator, F&& Item) {
  std::size_t Start = 0;
  while (Start <= Text.size()) {
    std::size_t End = Text.find(Separator, Start);
    if (End == std::string_view::npos) End = Text.size();
    if (End > Start) Item(Text.substr(Start, End - Start));
    Start = End + 1;
  }
}

std::string_view TrimBlanks(std::string_view S) {
  const auto IsBlank = [](char C) { return C == ' ' || C == '\t'; };
  while (!S.empty() && IsBlank(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back())) S.remove_suffix(1);
  return S;
}

// "http://host:8080/a?b" -> "/a?b": the scheme and authority of an absolute-form target are not ours to use.
std::string_view OriginForm(std::string_view Target) {
  const std::size_t SchemeEnd = Target.find("://");
  if (SchemeEnd == std::string_view::npos || !(StartsText("http://", Target) || StartsText("https://", Target)))
    return Target;
  const std::size_t PathStart = Target.find_first_of("/?", SchemeEnd + 3);
  if (PathStart == std::string_view::npos) return "/";
  return Target.substr(PathStart);  // "http://h?x" gives "?x": the empty path becomes "/" below
}

bool IsHostNameChar(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '.' || C == '-' ||
         C == '_';
}

bool IsIPv6LiteralChar(char C) {
  return (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F') || (C >= '0' && C <= '9') || C == ':' || C == '.';
}

// The host part of a Host header value, or "" when it is not a plain host name or IP literal.
std::string HostNameOf(std::string_view Value) {
  Value = TrimBlanks(Value);
  if (!Value.empty() && Value.front() == '[') {
    const std::size_t Close = Value.find(']');
    if (Close == std::string_view::npos) return {};
    const std::string_view Literal = Value.substr(1, Close - 1);
    if (Literal.empty() || !std::all_of(Literal.begin(), Literal.end(), IsIPv6LiteralChar)) return {};
    return std::string(Value.substr(0, Close + 1));
  }
  const std::string_view Name = Value.substr(0, Value.find(':'));
  if (!std::all_of(Name.begin(), Name.end(), IsHostNameChar)) return {};
  return std::string(Name);
}

// The path below ScriptName when Path lies below it on a whole segment, else Path itself.
std::string_view BelowScriptName(std::string_view Path, std::string_view ScriptName) {
  if (ScriptName.empty() || !StartsStr(ScriptName, Path)) return Path;
  const std::string_view Rest = Path.substr(ScriptName.size());
  if (!Rest.empty() && Rest.front() != '/') return Path;
  return Rest;
}

}  // namespace

std::string RequestPathOf(std::string_view Target, std::string_view ScriptName) {
  const std::string_view Origin = OriginForm(Target);
  std::string_view Path = Origin.substr(0, Origin.find('?'));
  if (Path.empty()) Path = "/";
  return DecodeURLComponent(BelowScriptName(Path, ScriptName), false);
}

EWebRequestError TooManyRequestFields() { return EWebRequestError(Format(TooManyFieldsMsg, MaxRequestFields)); }

TMethodType MethodTypeOf(std::string_view Method) {
  for (const TMethodName& Entry : MethodNames)
    if (Entry.Name == Method) return Entry.Type;
  return mtAny;
}

void ExtractFormFields(std::string_view Text, TStrings& Fields) {
  // An escape never spans the "=" (it is no hexadecimal digit), so a field decodes as a whole; most fields hold
  // nothing to decode and are copied once, straight into their line.
  TFieldLines Lines(Fields, PiecesOf(Text, '&'));
  ForEachItem(Text, '&', [&Lines](std::string_view Item) {
    if (NeedsFormDecoding(Item))
      Lines.Add(DecodeURLComponent(Item, true));
    else
      Lines.Add(std::string(Item));
  });
  Lines.Commit();
}

namespace {

// A Cookie header this long may hold more cookies than a list takes: it is read through the list, which refuses it.
constexpr std::size_t CookieHeaderListedFrom = 2 * static_cast<std::size_t>(MaxRequestFields) - 1;

// A cookie of a Cookie header: its name and value with the blanks around them dropped and one pair of double quotes
// around the value removed, still encoded. Name is Item itself when it has no "=" (Named false).
struct TCookiePart {
  std::string_view Name;
  std::string_view Value;
  bool Named = false;
};

TCookiePart SplitCookie(std::string_view Item) {
  const std::size_t Eq = Item.find('=');
  if (Eq == std::string_view::npos) return {Item, {}, false};
  std::string_view Value = TrimBlanks(Item.substr(Eq + 1));
  if (Value.size() >= 2 && Value.front() == '"' && Value.back() == '"') Value = Value.substr(1, Value.size() - 2);
  return {TrimBlanks(Item.substr(0, Eq)), Value, true};
}

void AppendCookieText(std::string& Line, std::string_view Part) {
  if (Part.find('%') == std::string_view::npos)
    Line.append(Part);
  else
    Line.append(DecodeURLComponent(Part, false));
}

// The list line of one trimmed, non-empty cookie item, built in Line.
void MakeCookieLine(std::string_view Item, std::string& Line) {
  Line.clear();
  const TCookiePart Part = SplitCookie(Item);
  AppendCookieText(Line, Part.Name);
  if (!Part.Named) return;
  Line += '=';
  AppendCookieText(Line, Part.Value);
}

}  // namespace

void ExtractCookieFields(std::string_view Header, TStrings& Fields) {
  // Each cookie is decoded straight into its line; a part without an escape is copied once.
  TFieldLines Lines(Fields, PiecesOf(Header, ';'));
  std::string Line;
  ForEachItem(Header, ';', [&](std::string_view Item) {
    Item = TrimBlanks(Item);
    if (Item.empty()) return;
    MakeCookieLine(Item, Line);
    Lines.Add(Line);
  });
  Lines.Commit();
}

TWebRequest::TWebRequest(TWebRequestInfo Info) : FInfo(std::move(Info)) {
  FMethodType = MethodTypeOf(FInfo.Method);
  const std::string_view Target = OriginForm(FInfo.Target);
  const std::size_t QueryStart = Target.find('?');
  FURL = std::string(Target.substr(0, QueryStart));
  if (QueryStart != std::string_view::npos) FQuery = std::string(Target.substr(QueryStart + 1));
  if (FURL.empty()) FURL.assign(1, '/');
  FPathInfo = DecodeURLComponent(BelowScriptName(FURL, FInfo.ScriptName), false);
  FHost = HostNameOf(HeaderValue("Host"));
}

TWebRequest::~TWebRequest() = default;

std::int64_t TWebRequest::ContentLength() const {
  return static_cast<std::int64_t>(FInfo.Content.size()) + UnreadContentLength() + PushedContentLength();
}

int TWebRequest::ReadClient(void*, int) { return 0; }

std::string TWebRequest::GetFieldByName(std::string_view Name) const { return HeaderValue(Name); }

std::string TWebRequest::HeaderValue(std::string_view Name) const {
  std::string Result;
  bool Found = false;
  for (const THTTPHeader& Header : FInfo.Headers) {
    // Most headers differ in length from the one looked for: that is told before the names are compared.
    if (Header.Name.size() != Name.size() || !SameText(Header.Name, Name)) continue;
    // Which joiner is asked only of a header that comes more than once: most come once.
    if (Found) Result += SameText(Name, "Cookie") ? "; " : ", ";
    Result += Header.Value;
    Found = true;
  }
  return Result;
}

TStrings& TWebRequest::QueryFields() {
  if (!FQueryFields) {
    auto Fields = std::make_unique<TStringList>();
    ExtractFormFields(FQuery, *Fields);
    FQueryFields = std::move(Fields);
  }
  return *FQueryFields;
}

TStrings& TWebRequest::CookieFields() {
  if (!FCookieFields) {
    auto Fields = std::make_unique<TStringList>();
    ExtractCookieFields(CookieHeader(), *Fields);
    FCookieFields = std::move(Fields);
  }
  return *FCookieFields;
}

const std::string& TWebRequest::CookieHeader() {
  if (!FCookieHeaderRead) {
    FCookieHeader = GetFieldByName("Cookie");
    FCookieHeaderRead = true;
  }
  return FCookieHeader;
}

void TWebRequest::VisitCookies(TCookieVisitor AVisitor, void* AVisit) {
  if (!FCookieFields && CookieHeader().size() >= CookieHeaderListedFrom) CookieFields();
  if (FCookieFields) {
    const char Separator = FCookieFields->NameValueSeparator;
    for (int I = 0; I < FCookieFields->Count(); ++I) {
      const std::string_view Line = FCookieFields->StringRef(I);
      const std::size_t At = Line.find(Separator);
      if (At != std::string_view::npos && AVisitor(AVisit, Line.substr(0, At), Line.substr(At + 1))) return;
    }
    return;
  }
  bool Done = false;
  ForEachItem(FCookieHeader, ';', [&](std::string_view Item) {
    if (Done) return;
    Item = TrimBlanks(Item);
    if (Item.empty()) return;
    if (Item.find('%') == std::string_view::npos) {
      const TCookiePart Part = SplitCookie(Item);
      if (Part.Named) Done = AVisitor(AVisit, Part.Name, Part.Value);
      return;
    }
    // An escape may stand for the "=" itself: the decoded line is split as the list splits it.
    MakeCookieLine(Item, FCookieScratch);
    const std::string_view Line = FCookieScratch;
    const std::size_t At = Line.find('=');
    if (At != std::string_view::npos) Done = AVisitor(AVisit, Line.substr(0, At), Line.substr(At + 1));
  });
}

TAbstractContentParser& TWebRequest::ContentParser() {
  if (!FContentParser) FContentParser = CreateContentParser(*this);
  return *FContentParser;
}

TStrings& TWebRequest::ContentFields() { return ContentParser().GetContentFields(); }

TAbstractWebRequestFiles& TWebRequest::Files() { return ContentParser().GetFiles(); }

bool TWebRequest::ContentBroken() { return ContentParser().ContentBroken(); }

TAbstractContentParser* TWebRequest::PushedContentParser() {
  TAbstractContentParser& Parser = ContentParser();
  return Parser.TakesPushedContent() ? &Parser : nullptr;
}

}  // namespace korvella
