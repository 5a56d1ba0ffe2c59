// The stream tokenizer of content pages and HTML templates (see KVCopyParser.h).
#include "Lib/core/KVCopyParser.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kParserError = "Parser error";
// Enough for the longest look-ahead of the tag reader ("<link").
constexpr std::size_t kMinBufferSize = 16;

bool IsBlank(char C) { return C != '\0' && static_cast<unsigned char>(C) <= ' '; }
bool IsIdentStart(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_'; }
bool IsIdentChar(char C) { return IsIdentStart(C) || (C >= '0' && C <= '9'); }

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;

// The bytes of AWord equal to AByte, each exactly as the high bit of its byte (no other bit is set, so that the
// lowest set bit is the first such byte).
constexpr std::uint64_t BytesEqual(std::uint64_t AWord, char AByte) noexcept {
  const std::uint64_t word = AWord ^ (kEveryByte * static_cast<unsigned char>(AByte));
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// The first byte of [ABegin, AEnd) that is in AStops or is a NUL; AEnd when there is none. One stop (the common
// case: "{") goes through memchr. Several are looked for eight bytes at a time, each stop compared with all eight
// at once, so that a call needs no table of its stops to be made first.
const char* FindStop(const char* ABegin, const char* AEnd, std::string_view AStops) {
  if (AStops.size() <= 1) {
    const auto* hit =
        AStops.empty() ? nullptr : static_cast<const char*>(std::memchr(ABegin, AStops[0], AEnd - ABegin));
    const char* end = hit != nullptr ? hit : AEnd;
    const auto* nul = static_cast<const char*>(std::memchr(ABegin, '\0', end - ABegin));
    return nul != nullptr ? nul : end;
  }
  static_assert(std::endian::native == std::endian::little, "the first byte found is the lowest one of a word");
  const char* p = ABegin;
  for (; AEnd - p >= 8; p += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    std::uint64_t hits = BytesEqual(word, '\0');
    for (const char stop : AStops) hits |= BytesEqual(word, stop);
    if (hits != 0) return p + __builtin_ctzll(hits) / 8;
  }
  while (p < AEnd && *p != '\0' && AStops.find(*p) == std::string_view::npos) ++p;
  return p;
}

// The line feeds in [ABegin, AEnd), eight bytes at a time.
std::size_t CountLineFeeds(const char* ABegin, const char* AEnd) {
  std::size_t count = 0;
  const char* p = ABegin;
  for (; AEnd - p >= 8; p += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    count += static_cast<std::size_t>(__builtin_popcountll(BytesEqual(word, '\n')));
  }
  return count + static_cast<std::size_t>(std::count(p, AEnd, '\n'));
}

}  // namespace

TKVCopyParser::TKVCopyParser(TStream& AInput, TStream* AOutput, std::size_t ABufferSize)
    : FInput(AInput), FOutput(AOutput), FBuffer(std::max(ABufferSize, kMinBufferSize), '\0') {
  SkipToken(true);
}

TKVCopyParser::~TKVCopyParser() {
  try {
    FInput.Seek(-static_cast<std::int64_t>(FEnd - FTokenStart), soCurrent);
  } catch (...) {
    // A stream that cannot seek back stays where it is; a destructor does not throw.
  }
}

// ---- buffer -------------------------------------------------------------------------------------------------------

void TKVCopyParser::Refill() {
  char* data = FBuffer.data();
  const std::size_t size = FBuffer.size();
  const std::size_t keep = FTokenStart;
  if (keep > 0) {
    std::memmove(data, data + keep, FEnd - keep);
    FEnd -= keep;
    FPos -= keep;
    FTokenStart = 0;
    FOrigin += static_cast<std::int64_t>(keep);
  }
  const std::size_t kept = FEnd;
  while (FEnd < size && !FInputDone) {
    const std::int64_t count = FInput.Read(data + FEnd, static_cast<std::int64_t>(size - FEnd));
    if (count <= 0)
      FInputDone = true;
    else
      FEnd += static_cast<std::size_t>(count);
  }
  // What must stay fills the whole buffer: one token is longer than the buffer can hold.
  if (FEnd == kept && FEnd == size) Error();
}

bool TKVCopyParser::Fill(std::size_t& AIndex) {
  while (AIndex >= FEnd) {
    if (FInputDone) return false;
    const std::size_t shift = FTokenStart;
    Refill();
    AIndex -= shift;
  }
  return true;
}

void TKVCopyParser::PassOver(std::size_t AFrom, std::size_t ATo, bool ACopy) {
  if (ATo <= AFrom) return;
  const char* data = FBuffer.data();
  FLine += static_cast<int>(CountLineFeeds(data + AFrom, data + ATo));
  if (ACopy && FOutput != nullptr) FOutput->WriteBuffer(data + AFrom, static_cast<std::int64_t>(ATo - AFrom));
}

void TKVCopyParser::Write(std::string_view AText) {
  if (FOutput != nullptr && !AText.empty()) FOutput->WriteBuffer(AText.data(), static_cast<std::int64_t>(AText.size()));
}

// ---- tokens -------------------------------------------------------------------------------------------------------

void TKVCopyParser::ReadToken() {
  FTokenStart = FPos;
  std::size_t i = FPos;
  if (!Fill(i)) {
    FToken = toEOF;
    return;
  }
  const char c = FBuffer[i];
  if (c == '\0') {
    FToken = toEOF;
  } else if (c == '\n') {
    FToken = toLineEnd;
    ++FLine;
    FPos = i + 1;
  } else if (IsIdentStart(c)) {
    ++i;
    while (Fill(i) && IsIdentChar(FBuffer[i])) ++i;
    FToken = toSymbol;
    FPos = i;
  } else {
    FToken = c;
    FPos = i + 1;
  }
}

void TKVCopyParser::SkipBlanks(bool ACopy) { SkipBlanksInto(ACopy, nullptr); }

void TKVCopyParser::SkipBlanksInto(bool ACopy, std::string* ACollect) {
  // What lies before the blanks is consumed: nothing before them needs to stay in the buffer.
  FTokenStart = FPos;
  for (;;) {
    std::size_t i = FPos;
    if (!Fill(i)) return;
    std::size_t j = i;
    while (j < FEnd && IsBlank(FBuffer[j])) ++j;
    if (ACollect != nullptr) ACollect->append(FBuffer.data() + i, j - i);
    PassOver(i, j, ACopy);
    FPos = FTokenStart = j;
    if (j < FEnd) return;
  }
}

bool TKVCopyParser::PassUntil(std::string_view AStops, bool ACopy, std::string* ACollect) {
  FTokenStart = FPos;
  for (;;) {
    std::size_t i = FPos;
    if (!Fill(i)) return false;
    const char* data = FBuffer.data();
    const std::size_t hit = static_cast<std::size_t>(FindStop(data + i, data + FEnd, AStops) - data);
    if (ACollect != nullptr) ACollect->append(data + i, hit - i);
    PassOver(i, hit, ACopy);
    FPos = FTokenStart = hit;
    if (hit < FEnd) return true;
  }
}

char TKVCopyParser::SkipToNextToken(bool ACopyBlanks, bool ACopyToken, bool ADoSkipBlanks) {
  FTokenStart = FPos;
  if (ADoSkipBlanks) SkipBlanks(ACopyBlanks);
  ReadToken();
  if (ACopyToken) CopyTokenToOutput();
  return FToken;
}

void TKVCopyParser::CopyTokenToOutput() { Write(std::string_view(FBuffer.data() + FTokenStart, FPos - FTokenStart)); }

std::string TKVCopyParser::TokenString() const { return std::string(FBuffer.data() + FTokenStart, FPos - FTokenStart); }

void TKVCopyParser::CheckToken(char AKind) const {
  if (FToken != AKind) Error();
}

void TKVCopyParser::CheckAndSkipToken(char AKind) {
  CheckToken(AKind);
  SkipToken(true);
}

// ---- look-ahead and runs --------------------------------------------------------------------------------------------

std::string_view TKVCopyParser::PeekFromToken(std::size_t ACount) {
  if (ACount == 0) return {};
  std::size_t last = FTokenStart + ACount - 1;
  Fill(last);
  const std::size_t available = std::min(ACount, FEnd - FTokenStart);
  return std::string_view(FBuffer.data() + FTokenStart, available);
}

// A line feed read as the current token is counted already: passing over it again from the token's start must not
// count it twice.
void TKVCopyParser::UncountToken() {
  if (FToken == toLineEnd && FPos > FTokenStart) --FLine;
  FPos = FTokenStart;
}

std::string TKVCopyParser::CopySkipTo(std::size_t ACount, bool ACopy) {
  UncountToken();
  const std::string text(PeekFromToken(ACount));
  PassOver(FTokenStart, FTokenStart + text.size(), ACopy);
  FPos = FTokenStart = FTokenStart + text.size();
  return text;
}

void TKVCopyParser::AdvanceFromToken(std::size_t ACount, bool ACopy) {
  UncountToken();
  const std::string_view text = PeekFromToken(ACount);
  const std::size_t count = std::min(text.size(), text.find('\0'));
  PassOver(FTokenStart, FTokenStart + count, ACopy);
  FPos = FTokenStart = FTokenStart + count;
}

void TKVCopyParser::CopyTextUntil(std::string_view AStops) {
  UncountToken();
  if (PassUntil(AStops, true, nullptr))
    ReadToken();
  else
    FToken = toEOF;
}

std::string TKVCopyParser::ScanToQuote(char AQuote) {
  std::string text;
  const char quote[] = {AQuote, '\0'};
  if (!PassUntil(std::string_view(quote, 1), false, &text) || FBuffer[FPos] == '\0') {
    FToken = toEOF;
    return text;
  }
  FToken = AQuote;
  ++FPos;
  return text;
}

std::string TKVCopyParser::CopySkipToToken(char AKind, bool ACopy) {
  std::string text;
  bool inDouble = false;
  bool inSingle = false;
  for (;;) {
    SkipBlanksInto(ACopy, &text);  // blanks belong to the text passed over
    ReadToken();
    if (ACopy) CopyTokenToOutput();
    if (FToken == toEOF) return text;
    if (FToken == '"') inDouble = !inDouble && !inSingle;
    if (FToken == '\'') inSingle = !inDouble && !inSingle;
    const bool outside = !inDouble && !inSingle;
    if (FToken == AKind && ((AKind == '"' && !inSingle) || (AKind == '\'' && !inDouble) || outside)) return text;
    text += TokenString();
  }
}

std::string TKVCopyParser::CopySkipToEOL(bool ACopy) {
  std::string text;
  UncountToken();
  if (PassUntil("\n\r", ACopy, &text) && FBuffer[FPos] == '\r') FTokenStart = ++FPos;
  NextToken();
  return text;
}

std::string TKVCopyParser::CopySkipToEOF(bool ACopy) {
  std::string text;
  UncountToken();
  PassUntil({}, ACopy, &text);
  FToken = toEOF;
  return text;
}

void TKVCopyParser::SkipEOL() {
  if (FToken != toLineEnd) return;
  FTokenStart = FPos;
  std::size_t i = FPos;
  while (Fill(i) && (FBuffer[i] == '\r' || FBuffer[i] == '\n')) {
    if (FBuffer[i] == '\n') ++FLine;
    FPos = FTokenStart = ++i;
  }
  SkipToNextToken(false, false, false);
}

// ---- values -------------------------------------------------------------------------------------------------------

std::int64_t TKVCopyParser::TokenInt() const { return StrToInt64(TokenString()); }

double TKVCopyParser::TokenFloat() const { return StrToFloat(TokenString()); }

bool TKVCopyParser::TokenSymbolIs(std::string_view AText) const {
  return FToken == toSymbol && TokenString() == AText;
}

void TKVCopyParser::CheckTokenSymbol(std::string_view AText) const {
  if (!TokenSymbolIs(AText)) Error();
}

std::string TKVCopyParser::TokenComponentIdent() {
  CheckToken(toSymbol);
  std::string ident = TokenString();
  for (;;) {
    std::size_t i = FPos;
    if (!Fill(i) || FBuffer[i] != '.') return ident;
    FPos = i + 1;
    ReadToken();
    CheckToken(toSymbol);
    ident += "." + TokenString();
  }
}

void TKVCopyParser::Error(std::string_view) { throw EParserError(std::string(kParserError)); }

void TKVCopyParser::ErrorStr(std::string_view AMessage) { Error(AMessage); }

}  // namespace korvella
