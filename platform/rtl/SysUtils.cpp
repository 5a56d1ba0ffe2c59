// Text, integer, boolean and file-name routines of the run-time layer (see SysUtils.h). Number-to-text
// formatting lives in Format.cpp.
#include "platform/rtl/SysUtils.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <charconv>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace korvella {

namespace {

// The four texts are shared by TryStrToBool, which reads them, and BoolToStr, which writes them;
// in the numeric form true is "-1".
constexpr std::string_view kTrueText = "True";
constexpr std::string_view kFalseText = "False";
constexpr std::string_view kTrueNumber = "-1";
constexpr std::string_view kFalseNumber = "0";
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// For example StrToInt("abc") raises EConvertError with the message 'abc' is not a valid integer
// value.
[[noreturn]] void RaiseConvert(std::string_view S, std::string_view What) {
  throw EConvertError("'" + std::string(S) + "' is not a valid " + std::string(What));
}

// ASCII only: any byte outside a-z, including every byte of a multi-byte UTF-8 character, passes
// through unchanged, so the length of a string never changes.
char UpChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char LowChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// Any byte up to and including the space counts, so tabs, line breaks and other control characters
// are trimmed too; bytes of 0x80 and above are never blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Reads A.size() bytes of B, so B must be at least as long as A; each caller checks the sizes
// first.
bool SameTextPrefix(std::string_view A, std::string_view B) {
  for (size_t i = 0; i < A.size(); ++i)
    if (UpChar(A[i]) != UpChar(B[i])) return false;
  return true;
}

int Sign(int v) { return (v > 0) - (v < 0); }

// Reads an integer: leading blanks, a sign, then decimal digits or hexadecimal
// digits after "$", "0x" or "x". Decimal values must fit Max/Min; hexadecimal ones may use the whole unsigned
// width (so "$FFFFFFFF" is -1 as a 32-bit value) and wrap.
bool ParseInteger(std::string_view S, std::uint64_t UnsignedMax, std::int64_t Min, std::int64_t Max,
                  std::int64_t& Value) {
  // Only spaces and tabs may come before the number, and nothing at all may follow it.
  size_t i = 0;
  while (i < S.size() && (S[i] == ' ' || S[i] == '\t')) ++i;
  bool negative = false;
  if (i < S.size() && (S[i] == '+' || S[i] == '-')) negative = S[i++] == '-';
  bool hex = false;
  if (i < S.size() && S[i] == '$') {
    hex = true;
    ++i;
  } else if (i < S.size() && (S[i] == 'x' || S[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Text that ends after the sign or prefix, such as "-" or "$", is rejected.
  if (i >= S.size()) return false;
  std::uint64_t mag = 0;
  // A negative decimal may reach one past Max: for int that is 2147483648, so "-2147483648" is
  // read while "2147483648" is not.
  const std::uint64_t limit = hex ? UnsignedMax : static_cast<std::uint64_t>(Max) + (negative ? 1 : 0);
  const unsigned base = hex ? 16 : 10;
  for (; i < S.size(); ++i) {
    const char c = UpChar(S[i]);
    unsigned d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    // Rejects before mag * base + d could pass the limit: for "2147483648" against 2147483647, the
    // last step has mag 214748364 and d 8, and (2147483647 - 8) / 10 is 214748363, so the text is
    // rejected.
    if (mag > (limit - d) / base) return false;
    mag = mag * base + d;
  }
  // In the 32-bit width, "$FFFFFFFF" becomes -1, and "-$80000000" first becomes -2147483648, then
  // is negated to 2147483648 and wrapped back to -2147483648.
  if (hex) {
    // Reinterpret in the target width, then apply the sign.
    std::int64_t v = UnsignedMax == std::numeric_limits<std::uint32_t>::max()
                         ? static_cast<std::int32_t>(static_cast<std::uint32_t>(mag))
                         : static_cast<std::int64_t>(mag);
    if (negative) v = static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(v));
    if (UnsignedMax == std::numeric_limits<std::uint32_t>::max()) v = static_cast<std::int32_t>(v);
    Value = v;
    return true;
  }
  // The negation is done on the unsigned magnitude so that the most negative value can be formed.
  Value = negative ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
  return Value >= Min && Value <= Max;
}

// For a well-formed decimal number that does not fit a double: true when it is too small (reads as 0) rather
// than too large (an error).
bool IsUnderflow(std::string_view T) {
  // Called only after the conversion reports out of range, with the text already trimmed and
  // without its sign.
  const size_t ePos = T.find_first_of("Ee");
  const std::string_view mantissa = T.substr(0, ePos);
  long exp = 0;
  if (ePos != std::string_view::npos) {
    std::string_view e = T.substr(ePos + 1);
    const bool negExp = !e.empty() && e.front() == '-';
    if (!e.empty() && (e.front() == '+' || e.front() == '-')) e.remove_prefix(1);
    // The exponent stops growing at 100000 so that a very long run of digits cannot overflow a
    // long.
    for (char c : e) exp = std::min(exp * 10 + (c - '0'), 100000L);
    if (negExp) exp = -exp;
  }
  // Decimal position of the first non-zero digit: 1 for "1.5", 0 for "0.5", -1 for "0.05".
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  const size_t first = mantissa.find_first_of("123456789");
  // A mantissa made only of zeros counts as too small.
  if (first == std::string_view::npos) return true;
  const long position = first < point ? static_cast<long>(point - first) : -static_cast<long>(first - point - 1);
  // For "1e-400" the position is 1 and the exponent -400, so the sum -399 means too small; "1e400"
  // gives 401, too large.
  return position + exp <= 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Integers and booleans

std::string IntToStrSigned(std::int64_t Value) { return std::to_string(Value); }

void AppendInt(std::string& Target, std::int64_t Value) {
  // Numbers of a page (positions, sizes, indexes) are short: the digits are written from the end of a small
  // buffer and appended in one piece.
  char digits[24];
  char* const end = std::end(digits);
  char* start = end;
  // Negating in unsigned arithmetic also handles the most negative value: -9223372036854775808
  // gives the magnitude 9223372036854775808.
  std::uint64_t magnitude = Value < 0 ? 0 - static_cast<std::uint64_t>(Value) : static_cast<std::uint64_t>(Value);
  // The do-while writes a single "0" for zero. Twenty-four bytes hold the longest result, which is
  // 19 digits and a sign.
  do {
    *--start = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (Value < 0) *--start = '-';
  Target.append(start, static_cast<std::size_t>(end - start));
}
std::string IntToStrUnsigned(std::uint64_t Value) { return std::to_string(Value); }

// Upper-case digits, padded on the left with zeros to Digits but never cut: 0x1F with 4 gives
// "001F", 0x12345 with 2 gives "12345".
std::string IntToHexBits(std::uint64_t Value, int Digits) {
  std::string s;
  do {
    s.insert(s.begin(), kHexDigits[Value & 0xF]);
    Value >>= 4;
  } while (Value != 0);
  if (static_cast<int>(s.size()) < Digits) s.insert(0, Digits - s.size(), '0');
  return s;
}

// Hexadecimal text wraps in 32 bits and decimal text must fit int; Value is left as it was when
// the text is rejected.
bool TryStrToInt(std::string_view S, int& Value) {
  std::int64_t v = 0;
  if (!ParseInteger(S, std::numeric_limits<std::uint32_t>::max(), std::numeric_limits<int>::min(),
                    std::numeric_limits<int>::max(), v))
    return false;
  Value = static_cast<int>(v);
  return true;
}

int StrToInt(std::string_view S) {
  int v = 0;
  if (!TryStrToInt(S, v)) RaiseConvert(S, "integer value");
  return v;
}

int StrToIntDef(std::string_view S, int Default) {
  int v = 0;
  return TryStrToInt(S, v) ? v : Default;
}

// Hexadecimal text may use all 64 bits and wraps to a negative value when the top bit is set.
bool TryStrToInt64(std::string_view S, std::int64_t& Value) {
  return ParseInteger(S, std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int64_t>::min(),
                      std::numeric_limits<std::int64_t>::max(), Value);
}

std::int64_t StrToInt64(std::string_view S) {
  std::int64_t v = 0;
  if (!TryStrToInt64(S, v)) RaiseConvert(S, "integer value");
  return v;
}

std::int64_t StrToInt64Def(std::string_view S, std::int64_t Default) {
  std::int64_t v = 0;
  return TryStrToInt64(S, v) ? v : Default;
}

bool TryStrToFloat(std::string_view S, double& Value) {
  // Unlike the integer readers, blanks are trimmed from both ends.
  std::string_view t = S;
  while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
  while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
  // The sign is removed here, so "+1.5" is read as well; a second sign, as in "--1", fails the
  // check below.
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  // Accept only [digits][.digits][(E|e)[sign]digits] with at least one mantissa digit: from_chars alone would
  // also take "inf", "nan" and hexadecimal forms.
  size_t i = 0, mantissaDigits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++mantissaDigits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++mantissaDigits;
  }
  // The decimal separator is always '.'; at least one digit must appear before or after it.
  if (mantissaDigits == 0) return false;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
    size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    const size_t expStart = j;
    while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) ++j;
    if (j == expStart) return false;
    i = j;
  }
  if (i != t.size()) return false;
  double v = 0.0;
  const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  // A value too small for a double reads as 0 (keeping the sign, so "-1e-400" gives -0.0); one too
  // large is rejected.
  if (ec == std::errc::result_out_of_range) {
    if (!IsUnderflow(t)) return false;
    v = 0.0;
  } else if (ec != std::errc() || ptr != t.data() + t.size()) {
    return false;
  }
  Value = negative ? -v : v;
  return true;
}

double StrToFloat(std::string_view S) {
  double v = 0.0;
  if (!TryStrToFloat(S, v)) RaiseConvert(S, "floating point value");
  return v;
}

double StrToFloatDef(std::string_view S, double Default) {
  double v = 0.0;
  return TryStrToFloat(S, v) ? v : Default;
}

bool TryStrToBool(std::string_view S, bool& Value) {
  // "True" and "False" match in any ASCII case. Any other text must be a number, and every
  // non-zero number is true, so "-1" and "2.5" are true while "0.0" is false.
  if (SameText(S, kTrueText)) {
    Value = true;
    return true;
  }
  if (SameText(S, kFalseText)) {
    Value = false;
    return true;
  }
  double d = 0.0;
  if (!TryStrToFloat(S, d)) return false;
  Value = d != 0.0;
  return true;
}

bool StrToBool(std::string_view S) {
  bool v = false;
  if (!TryStrToBool(S, v)) RaiseConvert(S, "boolean value");
  return v;
}

bool StrToBoolDef(std::string_view S, bool Default) {
  bool v = false;
  return TryStrToBool(S, v) ? v : Default;
}

// Without UseBoolStrs the result is "-1" or "0", which TryStrToBool reads back to the same value.
std::string BoolToStr(bool B, bool UseBoolStrs) {
  if (UseBoolStrs) return std::string(B ? kTrueText : kFalseText);
  return std::string(B ? kTrueNumber : kFalseNumber);
}

// ---------------------------------------------------------------------------------------------------------------
// Case and comparison

std::string TrimLeft(std::string_view S) {
  size_t i = 0;
  while (i < S.size() && IsBlank(S[i])) ++i;
  return std::string(S.substr(i));
}

std::string TrimRight(std::string_view S) {
  size_t n = S.size();
  while (n > 0 && IsBlank(S[n - 1])) --n;
  return std::string(S.substr(0, n));
}

// Returns a view into S, valid only as long as the text S refers to.
std::string_view TrimView(std::string_view S) noexcept {
  size_t i = 0, n = S.size();
  while (i < n && IsBlank(S[i])) ++i;
  while (n > i && IsBlank(S[n - 1])) --n;
  return S.substr(i, n - i);
}

std::string Trim(std::string_view S) { return std::string(TrimView(S)); }

std::string UpperCase(std::string_view S) {
  std::string r(S);
  std::transform(r.begin(), r.end(), r.begin(), UpChar);
  return r;
}

std::string LowerCase(std::string_view S) {
  std::string r(S);
  std::transform(r.begin(), r.end(), r.begin(), LowChar);
  return r;
}

void AppendLowerCase(std::string& Target, std::string_view S) {
  // The start is kept as an index because appending may reallocate Target and invalidate
  // iterators; only the appended part is lowered.
  const auto start = static_cast<std::ptrdiff_t>(Target.size());
  Target += S;
  std::transform(Target.begin() + start, Target.end(), Target.begin() + start, LowChar);
}

// The Ansi forms map to the ASCII routines, so bytes above 0x7F are never changed in case.
std::string AnsiUpperCase(std::string_view S) { return UpperCase(S); }
std::string AnsiLowerCase(std::string_view S) { return LowerCase(S); }

// Returns the difference of the first unequal bytes, not just its sign (CompareStr("a", "c") is
// -2); when one string is a prefix of the other, the shorter one is less by 1.
int CompareStr(std::string_view S1, std::string_view S2) {
  const size_t n = std::min(S1.size(), S2.size());
  for (size_t i = 0; i < n; ++i) {
    const int d = static_cast<unsigned char>(S1[i]) - static_cast<unsigned char>(S2[i]);
    if (d != 0) return d;
  }
  return Sign(static_cast<int>(S1.size() > S2.size()) - static_cast<int>(S1.size() < S2.size()));
}

// Compares upper-cased bytes, so '_' (0x5F) sorts after 'a' (read as 0x41) here but before it in
// CompareStr.
int CompareText(std::string_view S1, std::string_view S2) {
  const size_t n = std::min(S1.size(), S2.size());
  for (size_t i = 0; i < n; ++i) {
    const int d = static_cast<unsigned char>(UpChar(S1[i])) - static_cast<unsigned char>(UpChar(S2[i]));
    if (d != 0) return d;
  }
  return Sign(static_cast<int>(S1.size() > S2.size()) - static_cast<int>(S1.size() < S2.size()));
}

int AnsiCompareStr(std::string_view S1, std::string_view S2) { return CompareStr(S1, S2); }
int AnsiCompareText(std::string_view S1, std::string_view S2) { return CompareText(S1, S2); }
bool SameStr(std::string_view S1, std::string_view S2) { return S1 == S2; }
bool SameText(std::string_view S1, std::string_view S2) { return S1.size() == S2.size() && SameTextPrefix(S1, S2); }
bool AnsiSameStr(std::string_view S1, std::string_view S2) { return S1 == S2; }
bool AnsiSameText(std::string_view S1, std::string_view S2) { return SameText(S1, S2); }

bool StartsStr(std::string_view SubText, std::string_view Text) { return Text.starts_with(SubText); }
bool EndsStr(std::string_view SubText, std::string_view Text) { return Text.ends_with(SubText); }

// The size check keeps SameTextPrefix within Text.
bool StartsText(std::string_view SubText, std::string_view Text) {
  return SubText.size() <= Text.size() && SameTextPrefix(SubText, Text.substr(0, SubText.size()));
}

bool EndsText(std::string_view SubText, std::string_view Text) {
  return SubText.size() <= Text.size() && SameTextPrefix(SubText, Text.substr(Text.size() - SubText.size()));
}

bool ContainsStr(std::string_view Text, std::string_view SubText) {
  return Text.find(SubText) != std::string_view::npos;
}

// Both texts are copied and upper-cased for the search; an empty SubText is always found, as it is
// in ContainsStr.
bool ContainsText(std::string_view Text, std::string_view SubText) {
  return UpperCase(Text).find(UpperCase(SubText)) != std::string::npos;
}

// ---------------------------------------------------------------------------------------------------------------
// Positions and pieces

int Pos(std::string_view Sub, std::string_view S, int Offset) {
  if (Sub.empty() || Offset < 1 || static_cast<size_t>(Offset) > S.size()) return 0;
  const size_t p = S.find(Sub, static_cast<size_t>(Offset) - 1);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

int PosEx(std::string_view Sub, std::string_view S, int Offset) { return Pos(Sub, S, Offset); }
int AnsiPos(std::string_view Sub, std::string_view S) { return Pos(Sub, S); }

std::string Copy(std::string_view S, int Index, int Count) {
  // Only the start is raised to 1; Count is not shortened, so Copy("abc", 0, 2) gives "ab". A
  // Count past the end is cut at the end.
  if (Index < 1) Index = 1;
  if (Count <= 0 || static_cast<size_t>(Index) > S.size()) return {};
  return std::string(S.substr(static_cast<size_t>(Index) - 1, static_cast<size_t>(Count)));
}

void Delete(std::string& S, int Index, int Count) {
  // A start outside the string does nothing; a Count past the end deletes up to the end.
  if (Index < 1 || static_cast<size_t>(Index) > S.size() || Count <= 0) return;
  S.erase(static_cast<size_t>(Index) - 1, static_cast<size_t>(Count));
}

void Insert(std::string_view Sub, std::string& S, int Index) {
  if (Index < 1) Index = 1;
  // An Index before the start inserts at the front and one past the end appends.
  const size_t at = std::min(static_cast<size_t>(Index) - 1, S.size());
  S.insert(at, Sub);
}

// The 1-based position of the last byte of S found in Delimiters, or 0 when S holds none.
int LastDelimiter(std::string_view Delimiters, std::string_view S) {
  const size_t p = S.find_last_of(Delimiters);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

bool IsDelimiter(std::string_view Delimiters, std::string_view S, int Index) {
  if (Index < 1 || static_cast<size_t>(Index) > S.size()) return false;
  return Delimiters.find(S[Index - 1]) != std::string_view::npos;
}

std::string StringOfChar(char C, int Count) { return Count > 0 ? std::string(Count, C) : std::string(); }

std::string DupeString(std::string_view S, int Count) {
  std::string r;
  if (Count <= 0) return r;
  r.reserve(S.size() * Count);
  for (int i = 0; i < Count; ++i) r.append(S);
  return r;
}

std::string ReverseString(std::string_view S) {
  // Reverse whole UTF-8 sequences so that a multi-byte character survives; stray bytes move one by one.
  std::string r;
  r.reserve(S.size());
  size_t end = S.size();
  while (end > 0) {
    size_t start = end - 1;
    size_t back = 0;
    while (start > 0 && back < 3 && (static_cast<unsigned char>(S[start]) & 0xC0) == 0x80) --start, ++back;
    const unsigned char lead = static_cast<unsigned char>(S[start]);
    const size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // For "aé" (C3 A9) the two bytes of é form one sequence of the expected length, so the result
    // is "éa"; a broken sequence moves only its last byte.
    if (expected != end - start) start = end - 1;  // not one well-formed sequence
    r.append(S.substr(start, end - start));
    end = start;
  }
  return r;
}

std::string LeftStr(std::string_view S, int Count) { return Count > 0 ? std::string(S.substr(0, Count)) : ""; }

std::string RightStr(std::string_view S, int Count) {
  if (Count <= 0) return {};
  const size_t n = std::min(static_cast<size_t>(Count), S.size());
  return std::string(S.substr(S.size() - n));
}

std::string MidStr(std::string_view S, int Start, int Count) { return Copy(S, Start, Count); }

std::string StringReplace(std::string_view S, std::string_view OldPattern, std::string_view NewPattern,
                          TReplaceFlags Flags) {
  // An empty pattern would match at the same position again and again without advancing.
  if (OldPattern.empty()) return std::string(S);
  const bool ignoreCase = Flags.Contains(rfIgnoreCase);
  const std::string folded = ignoreCase ? UpperCase(S) : std::string();
  const std::string oldFolded = ignoreCase ? UpperCase(OldPattern) : std::string();
  // Matches are found in the upper-cased copy but the pieces come from S; upper-casing keeps every
  // byte in place, so the positions agree.
  const std::string_view hay = ignoreCase ? std::string_view(folded) : S;
  const std::string_view needle = ignoreCase ? std::string_view(oldFolded) : OldPattern;
  std::string r;
  size_t from = 0;
  // Matches do not overlap and are taken from the left: replacing "aa" with "b" in "aaa" gives
  // "ba".
  while (true) {
    const size_t p = hay.find(needle, from);
    if (p == std::string_view::npos) break;
    r.append(S.substr(from, p - from));
    r.append(NewPattern);
    from = p + needle.size();
    if (!Flags.Contains(rfReplaceAll)) break;
  }
  r.append(S.substr(from));
  return r;
}

// ---------------------------------------------------------------------------------------------------------------
// Quoting

std::string AnsiQuotedStr(std::string_view S, char Quote) {
  // Each quote inside S is doubled: "it's" with ' gives 'it''s'.
  std::string r(1, Quote);
  for (char c : S) {
    r += c;
    if (c == Quote) r += c;
  }
  r += Quote;
  return r;
}

std::string QuotedStr(std::string_view S) { return AnsiQuotedStr(S, '\''); }

// Returns "" and leaves Src as it is when Src does not start with Quote; otherwise consumes
// through the closing quote, or to the end when there is none. From 'a''b'c it returns a'b and
// leaves c in Src.
std::string AnsiExtractQuotedStr(std::string_view& Src, char Quote) {
  if (Src.empty() || Src.front() != Quote) return {};
  std::string r;
  size_t i = 1;
  while (i < Src.size()) {
    if (Src[i] == Quote) {
      ++i;
      if (i >= Src.size() || Src[i] != Quote) break;  // closing quote; a doubled one stands for itself
    }
    r += Src[i++];
  }
  Src.remove_prefix(i);
  return r;
}

std::string AnsiExtractQuotedStr(const char*& Src, char Quote) {
  // A null Src gives "" and stays null; otherwise Src is advanced into its own buffer past what
  // was read.
  if (Src == nullptr) return {};
  std::string_view view(Src);
  std::string r = AnsiExtractQuotedStr(view, Quote);
  Src = view.data();
  return r;
}

std::string AnsiDequotedStr(std::string_view S, char Quote) {
  std::string_view rest = S;
  std::string r = AnsiExtractQuotedStr(rest, Quote);
  const bool quotedWhole = !S.empty() && S.front() == Quote && S.back() == Quote;
  // S comes back unchanged when it has no leading quote ("abc") or when a quoted part reaches the
  // end without closing ("'ab"); "'a'b" gives "a".
  if ((r.empty() || rest.empty()) && !S.empty() && !quotedWhole) return std::string(S);
  return r;
}

// ---------------------------------------------------------------------------------------------------------------
// File names

std::string IncludeTrailingPathDelimiter(std::string_view S) {
  std::string r(S);
  // An empty name becomes the delimiter alone.
  if (r.empty() || r.back() != PathDelim) r += PathDelim;
  return r;
}

std::string ExcludeTrailingPathDelimiter(std::string_view S) {
  // Removes one trailing delimiter only.
  if (!S.empty() && S.back() == PathDelim) S.remove_suffix(1);
  return std::string(S);
}

bool IsPathDelimiter(std::string_view S, int Index) {
  return Index >= 1 && static_cast<size_t>(Index) <= S.size() && S[Index - 1] == PathDelim;
}

std::string ExtractFilePath(std::string_view FileName) {
  // Keeps the trailing delimiter: "/a/b.txt" gives "/a/"; a name without a delimiter gives "".
  return Copy(FileName, 1, LastDelimiter(std::string_view(&PathDelim, 1), FileName));
}

std::string ExtractFileDir(std::string_view FileName) {
  int i = LastDelimiter(std::string_view(&PathDelim, 1), FileName);
  // Keep the delimiter of the root ("/x" -> "/") and of a doubled delimiter.
  if (i > 1 && !IsPathDelimiter(FileName, i - 1)) --i;
  return Copy(FileName, 1, i);
}

std::string ExtractFileName(std::string_view FileName) {
  // Starts one past the last delimiter, or at the first character when there is none.
  return Copy(FileName, LastDelimiter(std::string_view(&PathDelim, 1), FileName) + 1);
}

std::string ExtractFileExt(std::string_view FileName) {
  // Searching for '/' as well keeps a dot in a directory name from counting: "/a.d/b" has no
  // extension, while "b.tar.gz" gives ".gz" with its dot.
  const int i = LastDelimiter("./", FileName);
  if (i > 0 && FileName[i - 1] == '.') return Copy(FileName, i);
  return {};
}

std::string ChangeFileExt(std::string_view FileName, std::string_view Extension) {
  const int i = LastDelimiter("./", FileName);
  const size_t keep = i > 0 && FileName[i - 1] == '.' ? static_cast<size_t>(i - 1) : FileName.size();
  // Extension is appended as given, so it carries its own dot: "a.txt" with ".md" gives "a.md".
  return std::string(FileName.substr(0, keep)) + std::string(Extension);
}

// Always empty: names have no drive part here.
std::string ExtractFileDrive(std::string_view) { return {}; }

std::string ExpandFileName(std::string_view FileName) {
  if (FileName.empty()) return {};
  std::string full;
  if (FileName.front() != PathDelim) {
    std::vector<char> buf(4096);
    // The buffer doubles while the working directory is too long for it; any other failure returns
    // FileName as given.
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
      if (errno != ERANGE) return std::string(FileName);
      buf.resize(buf.size() * 2);
    }
    full = IncludeTrailingPathDelimiter(buf.data());
  }
  full.append(FileName);
  // The path is normalized as text only: links are not followed. With the working directory
  // "/home/u", "../x/./y" gives "/home/x/y".
  std::vector<std::string_view> parts;
  std::string_view rest = full;
  while (!rest.empty()) {
    const size_t slash = rest.find(PathDelim);
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();  // ".." above the root stays at the root
      continue;
    }
    parts.push_back(part);
  }
  std::string r;
  for (std::string_view part : parts) {
    r += PathDelim;
    r.append(part);
  }
  // An empty result stands for the root, and a trailing delimiter in FileName is kept.
  if (r.empty() || FileName.back() == PathDelim) r += PathDelim;
  return r;
}

// Exact byte comparison, so case matters.
bool SameFileName(std::string_view S1, std::string_view S2) { return S1 == S2; }

// ---------------------------------------------------------------------------------------------------------------
// System

void Sleep(unsigned Milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds)); }

std::string GetEnvironmentVariable(std::string_view Name) {
  // An unset variable and an empty one both give "".
  const char* v = std::getenv(std::string(Name).c_str());
  return v != nullptr ? std::string(v) : std::string();
}

}  // namespace korvella
