// Lexer, parser and printer of the text form format.
#include "platform/classes/FormParser.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "platform/rtl/Escape.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// ---- messages ---------------------------------------------------------------------------------------------------
constexpr const char* kUnterminatedString = "Unterminated string";
constexpr const char* kInvalidCharCode = "Invalid character code";
constexpr const char* kInvalidNumber = "Invalid number";
constexpr const char* kInvalidBinary = "Invalid binary value";
constexpr const char* kIdentifierExpected = "Identifier expected";
constexpr const char* kObjectExpected = "Object expected";
constexpr const char* kValueExpected = "Property value expected";
constexpr const char* kInvalidCharacter = "Invalid character";
constexpr const char* kTooDeep = "Nesting too deep";
constexpr const char* kTooLarge = "Resource too large";
constexpr const char* kTooMany = "Too many elements";
constexpr const char* kTextAfterEnd = "Text after the end of the object";
constexpr const char* kPropertyAfterChild = "Property after a nested object";

// Every lexer and parser error ends here, so the callers need no else branch after a failed check.
// Line and Column are 1-based, so the message points at the first byte of the offending token or
// character.
[[noreturn]] void Fail(std::string_view Problem, int Line, int Column) {
  throw EParserError(Format("%s at line %d, column %d", {Problem, Line, Column}));
}

// Only ASCII letters and '_' qualify. A byte from 0x80 up outside quotes therefore reaches the
// final branch of Next and fails as an invalid character.
bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c); }
// The -1 result is the stop condition of the hex loops. Peek returns '\0' past the end, which also
// maps to -1, so those loops stop at the end of the text without a separate bounds check.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// ---- lexer ------------------------------------------------------------------------------------------------------

enum TTokenKind { tkEOF, tkSymbol, tkIdent, tkString, tkInteger, tkFloat, tkBinary };
// Identifiers the grammar gives a meaning, recognised once by the lexer (ignoring case).
enum TKeyword { kwNone, kwObject, kwInherited, kwInline, kwEnd, kwItem };

struct TKeywordName {
  std::string_view Text;
  TKeyword Keyword;
};
constexpr TKeywordName kKeywords[] = {
    {"object", kwObject}, {"inherited", kwInherited}, {"inline", kwInline}, {"end", kwEnd}, {"item", kwItem}};

// A linear scan over the five keywords, comparing the whole identifier. A dotted identifier such
// as "Font.End" therefore stays kwNone.
TKeyword KeywordOf(std::string_view Ident) {
  for (const TKeywordName& k : kKeywords)
    if (SameName(k.Text, Ident)) return k.Keyword;
  return kwNone;
}

// The parser keeps one token and refills it on every Next. Only Kind, Keyword, Text, Line and
// Column are reset there, so Symbol, Int and Float hold meaning only for their own kinds.
struct TToken {
  TTokenKind Kind = tkEOF;
  TKeyword Keyword = kwNone;  // tkIdent
  char Symbol = 0;   // tkSymbol
  std::string Text;  // identifier, string value, binary bytes
  std::int64_t Int = 0;
  double Float = 0;
  int Line = 1;
  int Column = 1;
};

// The lexer keeps only a view of the text, so the caller's buffer must outlive it. FLine and
// FLineStart track the position reported in tokens and errors.
class TLexer {
 public:
  explicit TLexer(std::string_view Text) : FText(Text) {}

  // Reads the next token into Token, reusing its text buffer.
  void Next(TToken& Token) {
    // Blanks are skipped first, so Line and Column point at the token's first byte rather than at
    // the blanks before it.
    SkipBlanks();
    Token.Kind = tkEOF;
    Token.Keyword = kwNone;
    Token.Text.clear();
    Token.Line = FLine;
    Token.Column = Column();
    // At the end the token stays tkEOF. Later calls keep returning tkEOF, and the parser relies on
    // that kind as its end marker.
    if (AtEnd()) return;
    TToken& token = Token;
    const char c = Peek();
    if (IsIdentStart(c)) return Ident(token);
    if (c == '\'' || c == '#') return String(token);
    // A '-' that is followed by neither a digit nor '$' is rejected inside Number, not here.
    if (IsDigit(c) || c == '-' || c == '$') return Number(token);
    if (c == '{') return Binary(token);
    if (c == '=' || c == ':' || c == '[' || c == ']' || c == ',' || c == '(' || c == ')' || c == '<' || c == '>' ||
        c == '+') {
      ++FPos;
      token.Kind = tkSymbol;
      token.Symbol = c;
      return;
    }
    // This branch catches any byte no rule above claims, such as '.', '/', '}' or bytes from 0x80
    // up.
    Fail(kInvalidCharacter, token.Line, token.Column);
  }


 private:
  bool AtEnd() const { return FPos >= FText.size(); }
  // Returning '\0' past the end lets scanning loops stop without bounds checks. An embedded NUL in
  // the text stops them the same way.
  char Peek(std::size_t Ahead = 0) const { return FPos + Ahead < FText.size() ? FText[FPos + Ahead] : '\0'; }
  // Columns count bytes from the line start. A UTF-8 character of two bytes therefore advances the
  // column by 2.
  int Column() const { return static_cast<int>(FPos - FLineStart) + 1; }

  // FPos must already be past the '\n', so that the first byte of the new line gets column 1.
  void NewLine() {
    ++FLine;
    FLineStart = FPos;
  }

  // Only '\n' starts a new line. '\r' is treated as a blank, so CR LF text counts one line per
  // pair. The format has no comment syntax.
  void SkipBlanks() {
    while (!AtEnd()) {
      const char c = Peek();
      if (c == '\n') {
        ++FPos;
        NewLine();
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++FPos;
      } else {
        return;
      }
    }
  }

  // A qualified identifier: parts joined by "." (Font.Size, OtherForm.Button1).
  void Ident(TToken& Token) {
    // A dot joins parts only when an identifier start follows it. "Font.Size" is one token, while
    // "a.1" stops after "a" and the lone '.' then fails in Next.
    const std::size_t start = FPos;
    while (true) {
      while (IsIdentChar(Peek())) ++FPos;
      if (Peek() != '.' || !IsIdentStart(Peek(1))) break;
      ++FPos;
    }
    Token.Kind = tkIdent;
    Token.Text.assign(FText.substr(start, FPos - start));
    Token.Keyword = KeywordOf(Token.Text);
  }

  // Quoted parts and #nn codes side by side make one string; "+" between strings is the parser's business.
  void String(TToken& Token) {
    // Parts must touch: 'a'#13'b' is one token holding a, CR and b. A blank ends the token, which
    // is how ('a' 'b') yields two list elements.
    Token.Kind = tkString;
    while (true) {
      if (Peek() == '\'') {
        Quoted(Token);
      } else if (Peek() == '#') {
        CharCode(Token);
      } else {
        return;
      }
    }
  }

  // The position of the opening quote is saved so an unterminated string is reported where it
  // began.
  void Quoted(TToken& Token) {
    const int line = FLine;
    const int column = Column();
    ++FPos;
    while (true) {
      // Copy the run up to the next quote or line end in one piece.
      std::size_t end = FPos;
      while (end < FText.size() && FText[end] != '\'' && FText[end] != '\n' && FText[end] != '\r') ++end;
      // A string may not span lines. Reaching CR, LF or the end of the text before a closing quote
      // fails.
      if (end == FText.size() || FText[end] != '\'') Fail(kUnterminatedString, line, column);
      Token.Text.append(FText.substr(FPos, end - FPos));
      FPos = end + 1;
      // A doubled quote stands for one quote, so 'It''s' yields It's, and scanning continues after
      // it.
      if (Peek() != '\'') return;
      Token.Text += '\'';
      ++FPos;
    }
  }

  // Accepts #decimal or #$hex. The range check runs after every digit, so code never exceeds
  // 0x10FFFF*16+15 and cannot overflow 32 bits. For example, #13 gives 13 and #$41 gives 65.
  void CharCode(TToken& Token) {
    const int column = Column();
    ++FPos;
    std::uint32_t code = 0;
    int digits = 0;
    if (Peek() == '$') {
      ++FPos;
      for (int d; (d = HexDigit(Peek())) >= 0; ++FPos, ++digits) {
        code = code * 16 + static_cast<std::uint32_t>(d);
        if (code > 0x10FFFF) Fail(kInvalidCharCode, FLine, column);
      }
    } else {
      for (; IsDigit(Peek()); ++FPos, ++digits) {
        code = code * 10 + static_cast<std::uint32_t>(Peek() - '0');
        if (code > 0x10FFFF) Fail(kInvalidCharCode, FLine, column);
      }
    }
    // "#" without digits and surrogate values 0xD800 to 0xDFFF are rejected. Errors are reported
    // at the column of the '#'.
    if (digits == 0 || (code >= 0xD800 && code <= 0xDFFF)) Fail(kInvalidCharCode, FLine, column);
    AppendUTF8(Token.Text, code);
  }

  // start includes any '-', so from_chars parses the sign together with the digits.
  void Number(TToken& Token) {
    const std::size_t start = FPos;
    const bool negative = Peek() == '-';
    if (negative) ++FPos;
    if (Peek() == '$') return Hex(Token, negative);
    if (!IsDigit(Peek())) Fail(kInvalidNumber, Token.Line, Token.Column);
    while (IsDigit(Peek())) ++FPos;
    bool isFloat = false;
    // A '.' counts only when a digit follows it. In "1." the dot stays unread and the check at 216
    // rejects it.
    if (Peek() == '.' && IsDigit(Peek(1))) {
      isFloat = true;
      ++FPos;
      while (IsDigit(Peek())) ++FPos;
    }
    if (Peek() == 'E' || Peek() == 'e') {
      isFloat = true;
      ++FPos;
      if (Peek() == '+' || Peek() == '-') ++FPos;
      if (!IsDigit(Peek())) Fail(kInvalidNumber, Token.Line, Token.Column);
      while (IsDigit(Peek())) ++FPos;
    }
    // Trailing letters or dots make the whole token fail, so "12px" or "1.2.3" do not split into
    // two tokens.
    if (IsIdentChar(Peek()) || Peek() == '.') Fail(kInvalidNumber, Token.Line, Token.Column);
    const char* first = FText.data() + start;
    const char* last = FText.data() + FPos;
    if (isFloat) {
      Token.Kind = tkFloat;
      const auto [end, ec] = std::from_chars(first, last, Token.Float);
      // from_chars reports out-of-range magnitudes through ec. isfinite additionally rejects any
      // infinite or NaN result.
      if (ec != std::errc() || end != last || !std::isfinite(Token.Float))
        Fail(kInvalidNumber, Token.Line, Token.Column);
      return;
    }
    Token.Kind = tkInteger;
    const auto [end, ec] = std::from_chars(first, last, Token.Int);
    // Integers outside int64 fail here. 9223372036854775808 is rejected, while
    // -9223372036854775808 parses because the sign is part of the text.
    if (ec != std::errc() || end != last) Fail(kInvalidNumber, Token.Line, Token.Column);
  }

  // At most 16 digits are accepted, so value always fits in 64 bits. The bits are then read as
  // int64: $FFFFFFFFFFFFFFFF gives -1.
  void Hex(TToken& Token, bool Negative) {
    ++FPos;  // "$"
    std::uint64_t value = 0;
    int digits = 0;
    for (int d; (d = HexDigit(Peek())) >= 0; ++FPos, ++digits) {
      if (digits == 16) Fail(kInvalidNumber, Token.Line, Token.Column);
      value = value * 16 + static_cast<std::uint64_t>(d);
    }
    if (digits == 0 || IsIdentChar(Peek())) Fail(kInvalidNumber, Token.Line, Token.Column);
    Token.Kind = tkInteger;
    Token.Int = static_cast<std::int64_t>(value);
    // Negation is done in unsigned arithmetic, so it wraps instead of overflowing. -$1 becomes 0 -
    // 1 = $FFFFFFFFFFFFFFFF, which is -1.
    if (Negative) Token.Int = static_cast<std::int64_t>(0 - value);
  }

  // Blanks and line breaks may appear anywhere between the digits, even between the two halves of
  // a byte. high holds the pending upper nibble or -1.
  void Binary(TToken& Token) {
    ++FPos;  // "{"
    Token.Kind = tkBinary;
    int high = -1;
    while (true) {
      SkipBlanks();
      if (AtEnd()) Fail(kInvalidBinary, Token.Line, Token.Column);
      const char c = Peek();
      if (c == '}') {
        ++FPos;
        // An odd digit count leaves a nibble pending at '}'. { 0A 1B } yields the bytes 0x0A and
        // 0x1B, whereas { 0A1 } fails.
        if (high >= 0) Fail(kInvalidBinary, Token.Line, Token.Column);
        return;
      }
      const int d = HexDigit(c);
      if (d < 0) Fail(kInvalidBinary, FLine, Column());
      ++FPos;
      if (high < 0) {
        high = d;
      } else {
        Token.Text += static_cast<char>(high * 16 + d);
        high = -1;
      }
    }
  }

  std::string_view FText;
  std::size_t FPos = 0;
  std::size_t FLineStart = 0;
  int FLine = 1;
};

// ---- parser -----------------------------------------------------------------------------------------------------

class TParser {
 public:
  // The constructor reads the first token, so FToken always holds the lookahead. Each method
  // inspects FToken and calls Advance only to consume it.
  TParser(std::string_view Text, TFormHandler& Handler) : FLexer(Text), FHandler(Handler) { Advance(); }

  void Root() {
    Object(0);
    // After the root's "end", only the end of the text may follow.
    if (FToken.Kind != tkEOF) Fail(kTextAfterEnd, FToken.Line, FToken.Column);
  }

 private:
  void Advance() { FLexer.Next(FToken); }

  bool IsKeyword(TKeyword Word) const { return FToken.Kind == tkIdent && FToken.Keyword == Word; }
  bool IsSymbol(char c) const { return FToken.Kind == tkSymbol && FToken.Symbol == c; }
  [[noreturn]] void FailHere(std::string_view Problem) const { Fail(Problem, FToken.Line, FToken.Column); }

  void Expect(char Symbol) {
    if (!IsSymbol(Symbol)) FailHere(Format("'%s' expected", {std::string(1, Symbol)}));
    Advance();
  }

  void ExpectIdent(std::string& Out) {
    if (FToken.Kind != tkIdent) FailHere(kIdentifierExpected);
    // Swapping hands the text over without copying. The token gets Out's old buffer back, and Next
    // clears it.
    Out.swap(FToken.Text);
    Advance();
  }

  // A single counter covers the whole parse: every object, property, value, set element and
  // collection item adds one.
  void Count() {
    if (++FNodes > kMaxFormNodes) FailHere(kTooMany);
  }
  // The root has depth 0. A property's value is one level below its object, and list elements and
  // collection items one level further. 64 passes and 65 fails, which bounds the recursion.
  void CheckDepth(int Depth) const {
    if (Depth > kMaxFormNesting) FailHere(kTooDeep);
  }

  bool AtObjectStart() const { return IsKeyword(kwObject) || IsKeyword(kwInherited) || IsKeyword(kwInline); }

  void Object(int Depth) {
    CheckDepth(Depth);
    Count();
    TFormObjectHeader header;
    header.Line = FToken.Line;
    header.Column = FToken.Column;
    if (IsKeyword(kwObject))
      header.Kind = okObject;
    else if (IsKeyword(kwInherited))
      header.Kind = okInherited;
    else if (IsKeyword(kwInline))
      header.Kind = okInline;
    else
      FailHere(kObjectExpected);
    Advance();
    std::string first;
    ExpectIdent(first);
    // The first identifier is the name only when ':' follows it. Otherwise it is the class of an
    // unnamed object.
    if (IsSymbol(':')) {
      Advance();
      header.Name = std::move(first);
      ExpectIdent(header.ClassName);
    } else {
      header.ClassName = std::move(first);
    }
    if (IsSymbol('[')) {  // creation order index written by some designers; position is enough here
      Advance();
      if (FToken.Kind != tkInteger) FailHere(kInvalidNumber);
      Advance();
      Expect(']');
    }
    // BeginObject precedes every property and child, so the handler always knows which object the
    // following calls belong to.
    FHandler.BeginObject(header);
    bool hasChildren = false;
    while (!IsKeyword(kwEnd)) {
      if (AtObjectStart()) {
        hasChildren = true;
        Object(Depth + 1);
        continue;
      }
      // Once a child has appeared, any further property fails, so properties always precede
      // children. Reaching the end of the text inside an object reports a missing object instead.
      if (hasChildren) FailHere(FToken.Kind == tkEOF ? kObjectExpected : kPropertyAfterChild);
      if (FToken.Kind == tkEOF) FailHere(kObjectExpected);
      // One property object serves every property: its buffers are reused unless the handler takes them.
      Reset(FProperty);
      // Reset is needed because the handler may have moved from FProperty, leaving its members in
      // an unspecified state.
      Property(FProperty, Depth);
      FHandler.Property(FProperty);
    }
    // "end" is consumed before EndObject, so the lookahead is already past this object.
    Advance();
    FHandler.EndObject();
  }

  // Clearing rather than reassigning keeps the buffers' capacity whenever the handler did not take
  // them.
  static void Reset(TFormProperty& Prop) {
    Prop.Path.clear();
    TFormValue& v = Prop.Value;
    v.Type = vaNull;
    v.Int = 0;
    v.Float = 0;
    v.Str.clear();
    v.Set.clear();
    v.List.clear();
    v.Items.clear();
  }

  // Parses "Path = Value" into Prop, in place.
  void Property(TFormProperty& Prop, int Depth) {
    Count();
    Prop.Line = FToken.Line;
    Prop.Column = FToken.Column;
    ExpectIdent(Prop.Path);
    Expect('=');
    Value(Prop.Value, Depth + 1);
  }

  // Every scalar case consumes its token. The string case leaves that to JoinedString, which also
  // consumes any "+" parts.
  void Value(TFormValue& Out, int Depth) {
    CheckDepth(Depth);
    Count();
    TFormValue& value = Out;
    value.Line = FToken.Line;
    value.Column = FToken.Column;
    switch (FToken.Kind) {
      case tkInteger:
        value.Type = vaInt;
        value.Int = FToken.Int;
        Advance();
        return;
      case tkFloat:
        value.Type = vaFloat;
        value.Float = FToken.Float;
        Advance();
        return;
      case tkString:
        value.Type = vaString;
        value.Str = JoinedString();
        return;
      case tkIdent:
        value.Type = vaIdent;
        value.Str = std::move(FToken.Text);
        Advance();
        return;
      case tkBinary:
        value.Type = vaBinary;
        value.Str = std::move(FToken.Text);
        Advance();
        return;
      case tkSymbol:
        break;
      case tkEOF:
        // FailHere never returns, so tkEOF cannot fall into the symbol dispatch below.
        FailHere(kValueExpected);
    }
    if (IsSymbol('[')) return SetValue(value);
    if (IsSymbol('(')) return ListValue(value, Depth);
    if (IsSymbol('<')) return CollectionValue(value, Depth);
    FailHere(kValueExpected);
  }

  // 'a' + 'b' + #13, even across lines, yields "ab" followed by CR. Anything other than a string
  // after '+' fails.
  std::string JoinedString() {
    std::string text = std::move(FToken.Text);
    Advance();
    while (IsSymbol('+')) {
      Advance();
      if (FToken.Kind != tkString) FailHere("String expected");
      text += FToken.Text;
      Advance();
    }
    return text;
  }

  // "[]" is the empty set. Elements are identifiers separated by commas, so a trailing comma as in
  // "[a,]" fails at ExpectIdent.
  void SetValue(TFormValue& Value) {
    Value.Type = vaSet;
    Advance();
    if (IsSymbol(']')) {
      Advance();
      return;
    }
    while (true) {
      Count();
      ExpectIdent(Value.Set.emplace_back());
      if (IsSymbol(']')) break;
      Expect(',');
    }
    Advance();
  }

  // Elements are separated only by blanks. Each element is a full value, so lists may nest up to
  // the depth limit. Reaching the end of the text inside a list fails in Value.
  void ListValue(TFormValue& Value, int Depth) {
    Value.Type = vaList;
    Advance();
    while (!IsSymbol(')')) this->Value(Value.List.emplace_back(), Depth + 1);
    Advance();
  }

  // Properties inside an item are parsed one level below the item, so their values sit at Depth +
  // 2.
  void CollectionValue(TFormValue& Value, int Depth) {
    Value.Type = vaCollection;
    Advance();
    while (!IsSymbol('>')) {
      CheckDepth(Depth + 1);
      Count();
      if (!IsKeyword(kwItem)) FailHere("'item' expected");
      TFormItem item;
      item.Line = FToken.Line;
      item.Column = FToken.Column;
      Advance();
      while (!IsKeyword(kwEnd)) {
        if (FToken.Kind == tkEOF) FailHere("'end' expected");
        Property(item.Props.emplace_back(), Depth + 1);
      }
      Advance();
      // Each item is built locally, then moved into the value once its "end" has been read.
      Value.Items.push_back(std::move(item));
    }
    Advance();
  }

  TLexer FLexer;
  TFormHandler& FHandler;
  TToken FToken;
  TFormProperty FProperty;
  std::size_t FNodes = 0;
};

// Builds the tree of a resource.
class TTreeBuilder : public TFormHandler {
 public:
  // Take moves the root out, so a builder yields its tree once.
  TFormObject Take() { return std::move(FRoot); }

  void BeginObject(const TFormObjectHeader& Header) override {
    // The first header fills FRoot, and later ones become children of the innermost open object.
    // The stored pointers stay valid because a Children vector grows only while none of its
    // elements is still on the stack.
    TFormObject* object = FStack.empty() ? &FRoot : &FStack.back()->Children.emplace_back();
    // Only the header part of the object is assigned. Props and Children are left as they are.
    static_cast<TFormObjectHeader&>(*object) = Header;
    FStack.push_back(object);
  }
  // Taking the property by move is allowed by the handler contract. The parser resets FProperty
  // before reuse.
  void Property(TFormProperty& Prop) override { FStack.back()->Props.push_back(std::move(Prop)); }
  void EndObject() override { FStack.pop_back(); }

 private:
  TFormObject FRoot;
  std::vector<TFormObject*> FStack;
};

// ---- printer ----------------------------------------------------------------------------------------------------

// Quoted runs for printable text, #nn for control characters; bytes from 0x80 up are written as they are.
std::string QuoteString(std::string_view Text) {
  // A control character or 0x7F closes any open quoted run and is written as #nn. "It's" followed
  // by CR LF becomes 'It''s'#13#10.
  if (Text.empty()) return "''";
  std::string out;
  bool quoted = false;
  for (const char ch : Text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      if (quoted) out += '\'';
      quoted = false;
      out += '#';
      out += std::to_string(c);
      continue;
    }
    if (!quoted) out += '\'';
    quoted = true;
    out += ch;
    // The quote is doubled, matching the lexer's reading of '' as one quote.
    if (ch == '\'') out += '\'';
  }
  if (quoted) out += '\'';
  return out;
}

std::string FloatText(double Value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, Value);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  // to_chars writes 2.0 as "2". The appended ".0" makes the lexer read it back as a float rather
  // than an integer.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

class TPrinter {
 public:
  std::string Take() { return std::move(FOut); }

  void Object(const TFormObject& Object, int Level) {
    // The array is indexed by Kind, so its order must match okObject, okInherited and okInline.
    static constexpr const char* kKeywords[] = {"object", "inherited", "inline"};
    Indent(Level);
    FOut += kKeywords[Object.Kind];
    FOut += ' ';
    if (!Object.Name.empty()) {
      FOut += Object.Name;
      FOut += ": ";
    }
    FOut += Object.ClassName;
    FOut += '\n';
    // Properties are written before children, the order the parser requires.
    for (const TFormProperty& prop : Object.Props) Property(prop, Level + 1);
    for (const TFormObject& child : Object.Children) this->Object(child, Level + 1);
    Indent(Level);
    FOut += "end\n";
  }

 private:
  // Each level indents by two blanks.
  void Indent(int Level) { FOut.append(static_cast<std::size_t>(Level) * 2, ' '); }

  void Property(const TFormProperty& Prop, int Level) {
    Indent(Level);
    FOut += Prop.Path;
    FOut += " = ";
    Value(Prop.Value, Level);
    FOut += '\n';
  }

  void Value(const TFormValue& Value, int Level) {
    switch (Value.Type) {
      case vaNull:
        FOut += "nil";
        return;
      case vaInt:
        FOut += std::to_string(Value.Int);
        return;
      case vaFloat:
        FOut += FloatText(Value.Float);
        return;
      case vaString:
        FOut += QuoteString(Value.Str);
        return;
      case vaIdent:
        FOut += Value.Str;
        return;
      case vaSet:
        SetValue(Value);
        return;
      case vaList:
        ListValue(Value, Level);
        return;
      case vaCollection:
        CollectionValue(Value, Level);
        return;
      case vaBinary:
        BinaryValue(Value, Level);
        return;
    }
  }

  void SetValue(const TFormValue& Value) {
    FOut += '[';
    for (std::size_t i = 0; i < Value.Set.size(); ++i) {
      if (i > 0) FOut += ", ";
      FOut += Value.Set[i];
    }
    FOut += ']';
  }

  // Each element goes on its own line, one level deeper, with ')' directly after the last one. The
  // lexer accepts these line breaks as blanks.
  void ListValue(const TFormValue& Value, int Level) {
    FOut += '(';
    for (const TFormValue& item : Value.List) {
      FOut += '\n';
      Indent(Level + 1);
      this->Value(item, Level + 1);
    }
    FOut += ')';
  }

  // Each item is written as "item", then its properties two levels deeper, then "end" one level
  // deeper than the property.
  void CollectionValue(const TFormValue& Value, int Level) {
    FOut += '<';
    for (const TFormItem& item : Value.Items) {
      FOut += '\n';
      Indent(Level + 1);
      FOut += "item\n";
      for (const TFormProperty& prop : item.Props) Property(prop, Level + 2);
      Indent(Level + 1);
      FOut += "end";
    }
    FOut += '>';
  }

  // Bytes are written as upper-case hex, 32 bytes (64 digits) per line. Empty data prints "{}".
  void BinaryValue(const TFormValue& Value, int Level) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr std::size_t kBytesPerLine = 32;
    FOut += '{';
    for (std::size_t i = 0; i < Value.Str.size(); ++i) {
      if (i % kBytesPerLine == 0) {
        FOut += '\n';
        Indent(Level + 1);
      }
      const auto b = static_cast<unsigned char>(Value.Str[i]);
      FOut += kHex[b >> 4];
      FOut += kHex[b & 0x0F];
    }
    FOut += '}';
  }

  std::string FOut;
};

}  // namespace

void ParseFormText(std::string_view Text, TFormHandler& Handler) {
  if (Text.size() > kMaxFormResourceSize) Fail(kTooLarge, 1, 1);
  TParser parser(Text, Handler);
  parser.Root();
}

// Builds the tree through the handler interface, so both overloads apply the same rules and
// limits.
TFormObject ParseFormText(std::string_view Text) {
  TTreeBuilder builder;
  ParseFormText(Text, builder);
  return builder.Take();
}

// The root starts at level 0, and the text ends with its "end" and a newline.
std::string FormObjectToText(const TFormObject& Object) {
  TPrinter printer;
  printer.Object(Object, 0);
  return printer.Take();
}

}  // namespace korvella
