// Escaping of text for HTML, script literals, XML, URLs and header values (see Escape.h for the exact mappings).
#include "platform/rtl/Escape.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace korvella {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";    // U+2028
constexpr std::string_view kParagraphSeparator = "\xE2\x80\xA9";  // U+2029
constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";
constexpr std::string_view kCDataSplitClose = "]]]]><![CDATA[>";

// The entity (or other replacement) for each byte; an empty entry means "copy the byte".
using TByteTable = std::array<std::string_view, 256>;

constexpr TByteTable MakeMarkupTable(bool Attribute) {
  TByteTable t{};
  t['&'] = "&amp;";
  t['<'] = "&lt;";
  t['>'] = "&gt;";
  t['"'] = "&quot;";
  t['\''] = "&#39;";
  if (Attribute) {
    t['\r'] = "&#13;";
    t['\n'] = "&#10;";
    t['\t'] = "&#9;";
  }
  return t;
}

constexpr TByteTable kHTMLTextTable = MakeMarkupTable(false);
constexpr TByteTable kHTMLAttributeTable = MakeMarkupTable(true);

constexpr TByteTable kHTMLQuotedAttributeTable = [] {
  TByteTable t = MakeMarkupTable(true);
  t['\''] = {};
  return t;
}();

// Character data needs only these: the rest of the markup characters read back the same either way.
constexpr TByteTable kXMLCharacterDataTable = [] {
  TByteTable t{};
  t['&'] = "&amp;";
  t['<'] = "&lt;";
  t['\r'] = "&#13;";
  return t;
}();
constexpr std::string_view kCDataEndGuarded = "]]&gt;";

// S with each byte that Table names replaced, appended to Out. Runs of bytes that stay as they are go over in one
// piece.
void AppendReplacedBytes(std::string& Out, std::string_view S, const TByteTable& Table) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < S.size(); ++i) {
    const std::string_view r = Table[static_cast<unsigned char>(S[i])];
    if (r.empty()) continue;
    Out.append(S.data() + start, i - start);
    Out += r;
    start = i + 1;
  }
  Out.append(S.data() + start, S.size() - start);
}

std::string ReplaceBytes(std::string_view S, const TByteTable& Table) {
  std::string out;
  out.reserve(S.size() + S.size() / 8);
  AppendReplacedBytes(out, S, Table);
  return out;
}

void AppendHexEscape(std::string& Out, std::string_view Prefix, unsigned char C) {
  Out += Prefix;
  Out += kHexDigits[C >> 4];
  Out += kHexDigits[C & 0x0F];
}

bool IsControlByte(unsigned char C) { return C < 0x20 || C == 0x7F; }

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

bool IsUnreserved(unsigned char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-' || C == '.' ||
         C == '_' || C == '~';
}

// --- UTF-8 decoding for the XML filter --------------------------------------------------------------------------

// One step of decoding at a position: either a valid code point of Length bytes, or an invalid subsequence of
// Length bytes (the maximal prefix of a well-formed sequence, at least one byte).
struct TUtf8Step {
  bool Valid;
  std::size_t Length;
  char32_t CodePoint;
};

// The allowed range of the second byte, which is what rules out overlongs, surrogates and values past U+10FFFF.
struct TLeadRule {
  std::size_t Length;
  unsigned char SecondMin;
  unsigned char SecondMax;
};

TLeadRule LeadRule(unsigned char Lead) {
  if (Lead >= 0xC2 && Lead <= 0xDF) return {2, 0x80, 0xBF};
  if (Lead == 0xE0) return {3, 0xA0, 0xBF};
  if (Lead == 0xED) return {3, 0x80, 0x9F};
  if (Lead >= 0xE1 && Lead <= 0xEF) return {3, 0x80, 0xBF};
  if (Lead == 0xF0) return {4, 0x90, 0xBF};
  if (Lead >= 0xF1 && Lead <= 0xF3) return {4, 0x80, 0xBF};
  if (Lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

TUtf8Step DecodeUtf8(std::string_view S, std::size_t I) {
  const auto lead = static_cast<unsigned char>(S[I]);
  if (lead < 0x80) return {true, 1, lead};
  const TLeadRule rule = LeadRule(lead);
  if (rule.Length == 0) return {false, 1, 0};
  char32_t cp = lead & (0xFF >> (rule.Length + 1));
  for (std::size_t k = 1; k < rule.Length; ++k) {
    if (I + k >= S.size()) return {false, k, 0};
    const auto b = static_cast<unsigned char>(S[I + k]);
    const unsigned char lo = k == 1 ? rule.SecondMin : 0x80;
    const unsigned char hi = k == 1 ? rule.SecondMax : 0xBF;
    if (b < lo || b > hi) return {false, k, 0};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {true, rule.Length, cp};
}

bool IsXmlForbidden(char32_t C) {
  if (C < 0x20) return C != '\t' && C != '\n' && C != '\r';
  return C == 0xFFFE || C == 0xFFFF;
}

// For each byte: whether it goes over unchanged without a closer look, being printable ASCII (which XML allows
// throughout) that the table leaves alone. One look-up per byte decides the common case.
using TPlainBytes = std::array<bool, 256>;

constexpr TPlainBytes PlainBytesOf(const TByteTable* Table) {
  TPlainBytes plain{};
  for (std::size_t c = 0x20; c < 0x80; ++c) plain[c] = Table == nullptr || (*Table)[c].empty();
  return plain;
}

constexpr TPlainBytes kPlainUnescaped = PlainBytesOf(nullptr);
constexpr TPlainBytes kPlainHTMLText = PlainBytesOf(&kHTMLTextTable);
constexpr TPlainBytes kPlainCharacterData = PlainBytesOf(&kXMLCharacterDataTable);

// A filter: the byte table it maps with (null copies every byte) and, made once with the table, which bytes go over
// unchanged. Every filter of this unit is one of the constants below, so no call builds an answer table of its own.
struct TXmlFilter {
  const TByteTable* Table;
  const TPlainBytes* Plain;
};

constexpr TXmlFilter kUnescapedFilter{nullptr, &kPlainUnescaped};
constexpr TXmlFilter kHTMLTextFilter{&kHTMLTextTable, &kPlainHTMLText};
constexpr TXmlFilter kCharacterDataFilter{&kXMLCharacterDataTable, &kPlainCharacterData};

// S with the characters XML 1.0 forbids removed and invalid UTF-8 replaced by U+FFFD; the filter's table maps the
// remaining ASCII bytes (a null table copies them).
void AppendFilteredXml(std::string& out, std::string_view S, const TXmlFilter& Filter) {
  out.reserve(out.size() + S.size());
  const TByteTable* Table = Filter.Table;
  const TPlainBytes& plain = *Filter.Plain;
  // Runs of printable ASCII that the table leaves alone go over in one piece; every other byte is decoded and
  // decided on its own.
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < S.size()) {
    const auto c = static_cast<unsigned char>(S[i]);
    if (plain[c]) {
      ++i;
      continue;
    }
    out.append(S.data() + start, i - start);
    const TUtf8Step step = DecodeUtf8(S, i);
    if (!step.Valid) {
      out += kReplacementChar;
    } else if (IsXmlForbidden(step.CodePoint)) {
      // dropped
    } else if (step.Length == 1 && Table != nullptr && !(*Table)[c].empty()) {
      out += (*Table)[c];
    } else {
      out.append(S, i, step.Length);
    }
    i += step.Length;
    start = i;
  }
  out.append(S.data() + start, S.size() - start);
}

std::string FilterXml(std::string_view S, const TXmlFilter& Filter) {
  std::string out;
  AppendFilteredXml(out, S, Filter);
  return out;
}

// Guards every "]]>" from position AFrom on, so that character data never ends a CDATA section it is put into.
void GuardCDataEnds(std::string& AText, std::size_t AFrom) {
  for (std::size_t at = AText.find(kCDataClose, AFrom); at != std::string::npos; at = AText.find(kCDataClose, at))
    AText.replace(at, kCDataClose.size(), kCDataEndGuarded);
}

// ---- log lines: control characters by name or in lower-case hexadecimal ----------------------------------------
constexpr char kLogHexDigits[] = "0123456789abcdef";
constexpr unsigned char kC1Lead = 0xC2;  // UTF-8 lead byte of U+0080 to U+00BF
constexpr unsigned char kC1Last = 0x9F;

struct TNamedEscape {
  char Control;
  std::string_view Escape;
};
constexpr TNamedEscape kNamedLogEscapes[] = {{'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}};

bool IsC1At(std::string_view S, std::size_t At) {
  return static_cast<unsigned char>(S[At]) == kC1Lead && At + 1 < S.size() &&
         static_cast<unsigned char>(S[At + 1]) >= 0x80 && static_cast<unsigned char>(S[At + 1]) <= kC1Last;
}

void AppendLogHex(std::string& Out, std::string_view Prefix, unsigned char C) {
  Out += Prefix;
  Out += kLogHexDigits[C >> 4];
  Out += kLogHexDigits[C & 0x0F];
}

void AppendLogControl(std::string& Out, unsigned char C) {
  const auto* named = std::find_if(std::begin(kNamedLogEscapes), std::end(kNamedLogEscapes),
                                   [C](const TNamedEscape& E) { return E.Control == static_cast<char>(C); });
  if (named != std::end(kNamedLogEscapes)) {
    Out += named->Escape;
    return;
  }
  AppendLogHex(Out, "\\x", C);
}

}  // namespace

std::string EscapeHTMLText(std::string_view S) { return ReplaceBytes(S, kHTMLTextTable); }

std::string EscapeHTMLAttribute(std::string_view S) { return ReplaceBytes(S, kHTMLAttributeTable); }

void AppendEscapedHTMLAttribute(std::string& Out, std::string_view S) {
  AppendReplacedBytes(Out, S, kHTMLAttributeTable);
}

std::string EscapeHTMLQuotedAttribute(std::string_view S) { return ReplaceBytes(S, kHTMLQuotedAttributeTable); }

void AppendEscapedHTMLQuotedAttribute(std::string& Out, std::string_view S) {
  AppendReplacedBytes(Out, S, kHTMLQuotedAttributeTable);
}

std::string EscapeJSString(std::string_view S) {
  static constexpr TByteTable kNamed = [] {
    TByteTable t{};
    t['\\'] = "\\\\";
    t['"'] = "\\\"";
    t['\''] = "\\'";
    t['\r'] = "\\r";
    t['\n'] = "\\n";
    t['\t'] = "\\t";
    t['<'] = "\\x3C";
    t['>'] = "\\x3E";
    t['&'] = "\\x26";
    return t;
  }();
  std::string out;
  out.reserve(S.size() + S.size() / 8);
  for (std::size_t i = 0; i < S.size(); ++i) {
    const auto c = static_cast<unsigned char>(S[i]);
    const std::string_view rest = S.substr(i);
    if (rest.starts_with(kLineSeparator)) {
      out += "\\u2028";
      i += kLineSeparator.size() - 1;
    } else if (rest.starts_with(kParagraphSeparator)) {
      out += "\\u2029";
      i += kParagraphSeparator.size() - 1;
    } else if (!kNamed[c].empty()) {
      out += kNamed[c];
    } else if (IsControlByte(c)) {
      AppendHexEscape(out, "\\x", c);
    } else {
      out += S[i];
    }
  }
  return out;
}

std::string EscapeJSInAttribute(std::string_view S) { return EscapeHTMLAttribute(EscapeJSString(S)); }

std::string EscapeXMLText(std::string_view S) { return FilterXml(S, kHTMLTextFilter); }

std::string FilterXMLText(std::string_view S) { return FilterXml(S, kUnescapedFilter); }

bool IsValidUTF8(std::string_view S) {
  for (std::size_t i = 0; i < S.size();) {
    if (static_cast<unsigned char>(S[i]) < 0x80) {
      ++i;
      continue;
    }
    const TUtf8Step step = DecodeUtf8(S, i);
    if (!step.Valid) return false;
    i += step.Length;
  }
  return true;
}

void AppendUTF8(std::string& Out, std::uint32_t Code) {
  if (Code < 0x80) {
    Out += static_cast<char>(Code);
  } else if (Code < 0x800) {
    Out += static_cast<char>(0xC0 | (Code >> 6));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Out += static_cast<char>(0xE0 | (Code >> 12));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Code >> 18));
    Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

std::string ValidUTF8(std::string_view S) {
  if (IsValidUTF8(S)) return std::string(S);
  std::string out;
  out.reserve(S.size() + 8);
  for (std::size_t i = 0; i < S.size();) {
    const TUtf8Step step = DecodeUtf8(S, i);
    if (step.Valid)
      out.append(S, i, step.Length);
    else
      out += kReplacementChar;
    i += step.Length;
  }
  return out;
}

std::string EscapeXMLCharacterData(std::string_view S) {
  std::string out;
  AppendEscapedXMLCharacterData(out, S);
  return out;
}

void AppendEscapedXMLText(std::string& Out, std::string_view S) { AppendFilteredXml(Out, S, kHTMLTextFilter); }

void AppendEscapedXMLCharacterData(std::string& Out, std::string_view S) {
  // Most values are printable ASCII with nothing to replace and no ">" that could close a CDATA section: they go
  // over whole, without the filter's set-up and the search for section ends.
  if (std::all_of(S.begin(), S.end(),
                  [](char c) { return c != '>' && kPlainCharacterData[static_cast<unsigned char>(c)]; })) {
    Out.append(S);
    return;
  }
  const std::size_t from = Out.size();
  AppendFilteredXml(Out, S, kCharacterDataFilter);
  GuardCDataEnds(Out, from);
}

std::string WrapCData(std::string_view S) {
  const std::string body = FilterXml(S, kUnescapedFilter);
  std::string out(kCDataOpen);
  out.reserve(body.size() + kCDataOpen.size() + kCDataClose.size());
  std::size_t from = 0;
  for (std::size_t at = body.find(kCDataClose); at != std::string::npos; at = body.find(kCDataClose, from)) {
    out.append(body, from, at - from);
    out += kCDataSplitClose;
    from = at + kCDataClose.size();
  }
  out.append(body, from);
  out += kCDataClose;
  return out;
}

std::string EscapeURLComponent(std::string_view S) {
  std::string out;
  out.reserve(S.size() * 3 / 2);
  for (char c : S) {
    const auto b = static_cast<unsigned char>(c);
    if (IsUnreserved(b))
      out += c;
    else
      AppendHexEscape(out, "%", b);
  }
  return out;
}

std::string DecodeURLComponent(std::string_view S, bool PlusAsSpace) {
  std::string out;
  out.reserve(S.size());
  for (std::size_t i = 0; i < S.size(); ++i) {
    const char c = S[i];
    if (c == '+' && PlusAsSpace) {
      out += ' ';
      continue;
    }
    if (c == '%' && i + 2 < S.size() && HexValue(S[i + 1]) >= 0 && HexValue(S[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(S[i + 1]) * 16 + HexValue(S[i + 2]));
      i += 2;
      continue;
    }
    out += c;
  }
  return out;
}

// One pass over the bytes: a search for a set of three would look each byte up in the set.
bool IsSafeHeaderValue(std::string_view S) {
  return std::none_of(S.begin(), S.end(), [](char C) { return C == '\r' || C == '\n' || C == '\0'; });
}

std::string SanitizeHeaderValue(std::string_view S) {
  std::string out;
  out.reserve(S.size());
  for (char c : S)
    if (c != '\r' && c != '\n' && c != '\0') out += c;
  return out;
}

std::string QuoteHeaderParameter(std::string_view S) {
  std::string out = "\"";
  out.reserve(S.size() + 2);
  for (char c : S) {
    if (IsControlByte(static_cast<unsigned char>(c))) continue;
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string EscapeForLog(std::string_view S) {
  std::string out;
  out.reserve(S.size());
  for (std::size_t at = 0; at < S.size(); ++at) {
    const auto c = static_cast<unsigned char>(S[at]);
    if (IsControlByte(c))
      AppendLogControl(out, c);
    else if (IsC1At(S, at))
      AppendLogHex(out, "\\u00", static_cast<unsigned char>(S[++at]));
    else
      out += S[at];
  }
  return out;
}

}  // namespace korvella
