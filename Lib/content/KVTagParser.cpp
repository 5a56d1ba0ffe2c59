// The tag reader of content pages (see KVTagParser.h).
#include "Lib/content/KVTagParser.h"

#include <array>

#include "Lib/core/KVException.h"
#include "Lib/core/KVUtils.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kEscapeOpen = "{%%";
constexpr std::string_view kEscapeClose = "%%}";
constexpr std::string_view kTagOpen = "{%";

// The HTML tags handed out as pseudo-tags, tried in this order on the text from the "<".
struct THTMLTagKind {
  std::string_view Prefix;
  std::string_view Type;
};
constexpr std::array kHTMLTags{
    THTMLTagKind{"<img", "Img"},
    THTMLTagKind{"<link", "Link"},
    THTMLTagKind{"<a", "HRef"},
};

constexpr std::array<std::string_view, 4> kOurTagTypes{"Sys", "Var", "User", "Doc"};

[[noreturn]] void ParsingFailure() { EKVException::Toss(std::string(TKVTagParser::ParsingError)); }

}  // namespace

TKVTagParser::TKVTagParser(TStream& AInput, TStream* AOutput, std::size_t ABufferSize)
    : FParser(AInput, AOutput, ABufferSize) {}

bool TKVTagParser::IsOurTagType(std::string_view ATypeName) {
  for (const std::string_view type : kOurTagTypes)
    if (SameText(type, ATypeName)) return true;
  return false;
}

std::unique_ptr<TKVTag> TKVTagParser::NextTag() {
  const std::string_view stops = IgnoreHTML ? std::string_view("{") : std::string_view("{<");
  for (;;) {
    const char token = FParser.Token();
    if (token == toEOF) return nullptr;
    if (token == '<' && !IgnoreHTML) {
      const std::string_view type = HTMLTagType();
      if (!type.empty()) {
        if (auto tag = ReadHTMLTag(type)) return tag;
        continue;
      }
      FParser.AdvanceFromToken(2, true);
      FParser.SkipToken(true);
    } else if (token == '{') {
      FTagLine = FParser.SourceLine();
      const std::string_view ahead = FParser.PeekFromToken(kEscapeOpen.size());
      if (ahead == kEscapeOpen) {
        CopyEscapedBlock();
      } else if (ahead.starts_with(kTagOpen)) {
        if (auto tag = ReadContentTag()) return tag;
      } else {
        FParser.AdvanceFromToken(2, true);
        FParser.SkipToken(true);
      }
    } else {
      // Plain text up to the next place a tag can begin, in one piece.
      FParser.CopyTextUntil(stops);
    }
  }
}

std::string_view TKVTagParser::HTMLTagType() {
  for (const THTMLTagKind& kind : kHTMLTags)
    if (SameText(FParser.PeekFromToken(kind.Prefix.size()), kind.Prefix)) return kind.Type;
  return {};
}

// The raw text up to and including the first ">" token; at the end of the input without one, the text read is
// written as it stands and no tag comes back.
std::unique_ptr<TKVTag> TKVTagParser::ReadHTMLTag(std::string_view AType) {
  std::string text = FParser.TokenString();
  while (FParser.Token() != '>') {
    if (FParser.SkipToNextToken(false, false, false) == toEOF) {
      WriteString(text);
      return nullptr;
    }
    text += FParser.TokenString();
  }
  FParser.SkipToNextToken(false, false, false);
  return std::make_unique<TKVTag>(std::string(AType), std::move(text));
}

// "{%%" ... "%%}": the content is copied unprocessed; the quote-aware scan finds each "%", and a "%" that does not
// begin "%%}" is copied with the two characters after it. At the end of the input the text read stays written.
void TKVTagParser::CopyEscapedBlock() {
  WriteString(KeepEscapes ? kEscapeOpen : kTagOpen);
  FParser.AdvanceFromToken(kEscapeOpen.size(), false);
  for (;;) {
    FParser.CopyToToken('%');
    if (FParser.Token() == toEOF) return;
    if (FParser.PeekFromToken(kEscapeClose.size()) == kEscapeClose) {
      FParser.AdvanceFromToken(kEscapeClose.size(), false);
      WriteString(KeepEscapes ? std::string_view("%}") : std::string_view("}"));
      break;
    }
    FParser.AdvanceFromToken(1, false);
    FParser.AdvanceFromToken(2, true);
  }
  FParser.SkipToken(true);
}

std::unique_ptr<TKVTag> TKVTagParser::ReadContentTag() {
  FParser.AdvanceFromToken(kTagOpen.size(), false);
  FParser.SkipToken(true);
  std::string type = FParser.TokenString();
  if (FParser.SkipToken(true) != '.') {
    DropConstruct();
    return nullptr;
  }
  FParser.SkipToken(false);
  auto tag = std::make_unique<TKVTag>(std::move(type), FParser.TokenString());
  FParser.SkipToken(true);
  while (FParser.Token() != '%') {
    if (FParser.Token() != toSymbol && FParser.Token() != '.') ParsingFailure();
    ReadParam(tag->Params);
  }
  FParser.SkipToken(true);
  FParser.CheckToken('}');
  FParser.SkipToNextToken(false, false, false);
  return tag;
}

// "{%" and a type without a dot: everything up to the next "}" goes. The end of the input before it is a failure,
// like the end of the input inside a tag.
void TKVTagParser::DropConstruct() {
  while (FParser.Token() != '}') {
    if (FParser.Token() == toEOF) ParsingFailure();
    FParser.SkipToken(false);
  }
  FParser.SkipToken(true);
}

// A value ends at the next quote of its own kind: a quote of the other kind inside it is text.
void TKVTagParser::ReadParam(TStrings& AParams) {
  std::string name;
  if (FParser.Token() == '.') {
    name = ".";
    FParser.SkipToken(false);
  }
  name += FParser.TokenString();
  FParser.SkipToken(false);
  FParser.CheckToken('=');
  FParser.SkipToken(true);
  std::string value = FParser.ScanToQuote(name.starts_with('.') ? '\'' : '"');
  FParser.SkipToken(false);
  value = KVStringReplace(KVStringReplace(value, "&lt;", "<"), "&gt;", ">");
  AParams.Add(name + "=" + value);
}

}  // namespace korvella
