// Format, FormatFloat, FloatToStr and FloatToStrF: number-to-text conversions of the run-time layer, without a
// locale ("." decimal point, "," thousands separator).
//
// Every floating-point conversion goes through one decimal form (TFloatRec): up to 17 significant digits (enough
// to tell doubles apart), then rounded half away from zero at the requested digit. Rounding the 17-digit form
// rather than the binary value makes 0.125 show as "0.13" with two decimals, as users of these routines expect.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr int kMaxDigits = 17;      // significant digits a double carries
constexpr int kFixedPrecision = 18; // integer digits shown by %f/%n/%m before switching to scientific form
// Significant digits that FloatToStr and an empty FormatFloat picture round to; 0.1 + 0.2 rounds
// to 15 digits and shows as "0.3".
constexpr int kGeneralPrecision = 15;
// Cap on significant digits for FormatFloat pictures; a scientific picture with fewer placeholders
// uses fewer.
constexpr int kFormatFloatPrecision = 15;
// Decimals that %m shows when the directive gives no precision.
constexpr int kCurrencyDecimals = 2;
// The marks of a picture, and the separators written when no regional settings are given.
constexpr char kDecimalSeparator = '.';
constexpr char kThousandSeparator = ',';

// The separators a number is written with.
struct TSeparators {
  char Decimal = kDecimalSeparator;
  char Thousand = kThousandSeparator;
};
// Separators of the overloads that take no settings.
constexpr TSeparators kPlainSeparators{};
// Returned for NaN; negative infinity gets "-" before kInfText, and no picture is applied to
// either.
constexpr std::string_view kNaNText = "NAN";
constexpr std::string_view kInfText = "INF";

// A finite value as 0.Digits x 10^Exponent; Digits has no trailing zeros and is empty for zero.
struct TFloatRec {
  bool Negative = false;
  // Power of ten for the 0.Digits form: 1234.5 has Exponent 4, 0.0125 has Exponent -1.
  int Exponent = 0;
  std::string Digits;
};

// Rounds to at most Precision significant digits and at most Decimals digits after the decimal point.
TFloatRec FloatToDecimal(double Value, int Precision, int Decimals) {
  TFloatRec rec;
  // signbit is also set for -0.0 and for negatives that round to zero; callers test IsZero before
  // writing a minus.
  rec.Negative = std::signbit(Value);
  if (Value == 0.0) return rec;
  char buf[40];
  // "%.16e" writes 17 significant digits as one digit, a point, 16 digits, 'e' and a signed
  // exponent; the rounding below works on these digits.
  std::snprintf(buf, sizeof buf, "%.*e", kMaxDigits - 1, std::fabs(Value));
  std::string digits;
  digits.push_back(buf[0]);
  digits.append(buf + 2, kMaxDigits - 1);
  // The exponent text starts at buf[19] and atoi reads its sign; +1 moves from d.ddd to 0.dddd, so
  // "1.2345...e+03" gives 4.
  rec.Exponent = std::atoi(buf + kMaxDigits + 2) + 1;  // after "d." + digits + "e"

  int keep = std::min(Precision, kMaxDigits);
  // 9999 means no limit on decimals. For 0.125 with Decimals 2: Exponent 0, keep 2, digits[2] is
  // '5', so "12" rounds up to "13".
  if (Decimals < 9999) keep = std::min(keep, rec.Exponent + Decimals);
  // The value lies wholly below the last requested decimal (0.001 with Decimals 0 gives keep -2),
  // so it becomes zero and keeps only its sign.
  if (keep < 0) {
    rec.Digits.clear();
    rec.Exponent = 0;
    return rec;
  }
  // keep 17 keeps every digit and does no rounding, which also keeps digits[keep] in range; keep 0
  // still looks at the first digit.
  const bool roundUp = keep < kMaxDigits && digits[keep] >= '5';
  digits.resize(keep);
  if (roundUp) {
    // Carry through trailing nines: 9.996 with Precision 3 turns "999" into "000", then into "100"
    // with Exponent 2, which is 10 once zeros are stripped.
    int i = keep - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++rec.Exponent;
      // With keep 0 the string was empty, so 0.6 rounded to 0 decimals becomes "1" with Exponent
      // 1, that is 1.
      if (keep == 0) digits = "1";
    }
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  // A form with no digits left is zero, and its exponent is reset so every zero has the same form.
  if (digits.empty()) rec.Exponent = 0;
  rec.Digits = std::move(digits);
  return rec;
}

// Zero is recognised by empty Digits, not by its sign or exponent.
bool IsZero(const TFloatRec& r) { return r.Digits.empty(); }

std::string SpecialText(double Value) {
  if (std::isnan(Value)) return std::string(kNaNText);
  return std::string(Value < 0 ? "-" : "") + std::string(kInfText);
}

// Digit i of the decimal form (0-based, counting from the first significant digit), '0' past its end.
char DigitAt(const TFloatRec& r, int i) {
  return i >= 0 && i < static_cast<int>(r.Digits.size()) ? r.Digits[i] : '0';
}

// Exp -5 with MinDigits 3 gives "E-005"; Exp 2 gives "E+002" with PlusSign and "E002" without;
// MinDigits 0 adds no padding.
std::string ExponentText(int Exp, int MinDigits, bool PlusSign, char Letter = 'E') {
  std::string s(1, Letter);
  if (Exp < 0)
    s += '-';
  else if (PlusSign)
    s += '+';
  std::string n = std::to_string(std::abs(Exp));
  if (static_cast<int>(n.size()) < MinDigits) n.insert(0, MinDigits - n.size(), '0');
  return s + n;
}

std::string GroupThousands(const std::string& IntDigits, const TSeparators& Sep = kPlainSeparators) {
  std::string out;
  const int n = static_cast<int>(IntDigits.size());
  for (int i = 0; i < n; ++i) {
    // A separator goes before each digit that starts a group of three counted from the right:
    // "1234567" becomes "1,234,567".
    if (i > 0 && (n - i) % 3 == 0) out += Sep.Thousand;
    out += IntDigits[i];
  }
  return out;
}

// Integer and fraction digits of a rounded decimal form, the fraction exactly Decimals long.
void SplitFixed(const TFloatRec& r, int Decimals, std::string& Int, std::string& Frac) {
  Int.clear();
  // Takes the first Exponent digits and pads with '0' past the end: digits "12" with Exponent 4
  // give "1200"; an Exponent of 0 or less leaves "0".
  for (int i = 0; i < r.Exponent; ++i) Int += DigitAt(r, i);
  if (Int.empty()) Int = "0";
  Frac.clear();
  // Fraction digits start at index Exponent, which may be negative: digits "5" with Exponent -1
  // and Decimals 3 give "050".
  for (int i = 0; i < Decimals; ++i) Frac += DigitAt(r, r.Exponent + i);
}

std::string FormatExponentForm(const TFloatRec& r, int Precision, int ExpDigits) {
  // Exactly Precision mantissa digits, padded with '0'; the exponent is Exponent - 1 for the d.ddd
  // form, or 0 for zero, so 1234.5 at Precision 3 with ExpDigits 3 gives "1.23E+003".
  std::string s(1, DigitAt(r, 0));
  if (Precision > 1) {
    s += kDecimalSeparator;
    for (int i = 1; i < Precision; ++i) s += DigitAt(r, i);
  }
  return s + ExponentText(IsZero(r) ? 0 : r.Exponent - 1, ExpDigits, true);
}

std::string FormatGeneralForm(const TFloatRec& r, int Precision, int ExpDigits,
                              const TSeparators& Sep = kPlainSeparators) {
  if (IsZero(r)) return "0";
  const int n = static_cast<int>(r.Digits.size());
  // Switches to scientific when the integer part needs more than Precision digits or the value is
  // below 0.0001: 0.0001 (Exponent -3) stays "0.0001", while 0.00001 gives "1E-5".
  if (r.Exponent > Precision || r.Exponent < -3) {
    std::string s(1, r.Digits[0]);
    if (n > 1) s += Sep.Decimal + r.Digits.substr(1);
    return s + ExponentText(r.Exponent - 1, ExpDigits, false);
  }
  // Below 1: -Exponent zeros after the point, then the digits.
  if (r.Exponent <= 0) return "0" + std::string(1, Sep.Decimal) + std::string(-r.Exponent, '0') + r.Digits;
  std::string s;
  for (int i = 0; i < r.Exponent; ++i) s += DigitAt(r, i);
  if (n > r.Exponent) s += Sep.Decimal + r.Digits.substr(r.Exponent);
  return s;
}

std::string WithSign(bool Negative, std::string Body) { return Negative ? "-" + Body : Body; }

// The body of a fixed, number or currency form (no sign); falls back to the general form for huge values.
std::string FormatFixedBody(double Value, TFloatFormat Fmt, int Precision, int Digits, bool& Negative) {
  // Decimals are limited to 0..18 before rounding.
  Digits = std::clamp(Digits, 0, 18);
  const TFloatRec r = FloatToDecimal(Value, Precision, Digits);
  // The sign comes from the rounded form, so -0.001 with two decimals is "0.00", not "-0.00".
  Negative = r.Negative && !IsZero(r);
  // More integer digits than Precision switches to the general form, so 1e20 with Precision 18 is
  // "1E20".
  if (r.Exponent > Precision) return FormatGeneralForm(r, Precision, 0);
  std::string intPart, frac;
  SplitFixed(r, Digits, intPart, frac);
  // Only ffNumber and ffCurrency group; no currency symbol is added here.
  if (Fmt != ffFixed) intPart = GroupThousands(intPart);
  return Digits > 0 ? intPart + kDecimalSeparator + frac : intPart;
}

}  // namespace

std::string FloatToStrF(double Value, TFloatFormat Fmt, int Precision, int Digits) {
  if (!std::isfinite(Value)) return SpecialText(Value);
  // A Precision of 0 or less acts as 1, and one above 18 acts as 18.
  Precision = std::clamp(Precision, 1, kFixedPrecision);
  switch (Fmt) {
    case ffGeneral: {
      const TFloatRec r = FloatToDecimal(Value, Precision, 9999);
      // Here Digits is the minimum count of exponent digits, limited to 0..4.
      return WithSign(r.Negative && !IsZero(r), FormatGeneralForm(r, Precision, std::clamp(Digits, 0, 4)));
    }
    case ffExponent: {
      const TFloatRec r = FloatToDecimal(Value, Precision, 9999);
      return WithSign(r.Negative && !IsZero(r), FormatExponentForm(r, Precision, std::clamp(Digits, 0, 4)));
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      bool negative = false;
      std::string body = FormatFixedBody(Value, Fmt, Precision, Digits, negative);
      return WithSign(negative, std::move(body));
    }
  }
  // Reached only for a Fmt outside the enumerators.
  return {};
}

std::string FloatToStr(double Value) { return FloatToStrF(Value, ffGeneral, kGeneralPrecision, 0); }

// ---------------------------------------------------------------------------------------------------------------
// FormatFloat

namespace {

// What a picture section asks for.
struct TPicture {
  // A view into the caller's format string, valid only while that string lives.
  std::string_view Text;
  int IntPlaces = 0;      // digit placeholders before the decimal point
  int MinInt = 0;         // integer digits always shown (from the first '0' to the point)
  int FracPlaces = 0;     // placeholders after the point
  int MinFrac = 0;        // fraction digits always shown (up to the last '0')
  bool HasPoint = false;
  bool Thousands = false;
  bool Scientific = false;
  bool ExpPlus = false;
  char ExpLetter = 'E';  // as written in the picture
  // Count of '0' after the exponent sign: the minimum number of exponent digits.
  int ExpDigits = 0;
};

bool IsPlaceholder(char c) { return c == '0' || c == '#'; }

// Calls Each(index) for every character of Section outside quoted literals, skipping the literals.
template <class F>
void ScanUnquoted(std::string_view Section, F&& Each) {
  for (size_t i = 0; i < Section.size(); ++i) {
    const char c = Section[i];
    // Text inside single or double quotes is literal; an unclosed quote makes the rest of the
    // section literal.
    if (c == '\'' || c == '"') {
      const size_t close = Section.find(c, i + 1);
      i = close == std::string_view::npos ? Section.size() : close;
      continue;
    }
    // Each returns false to stop the scan early.
    if (!Each(i)) return;
  }
}

// Length of the exponent marker at i ("E+00"...), 0 when there is none.
int ExponentMarkerAt(std::string_view s, size_t i, bool& Plus, int& Zeros) {
  // A marker needs a sign after the letter: "E+00" returns 4 with Zeros 2, while a bare "E" or
  // "E5" is not a marker and is copied as text.
  if (i + 1 >= s.size() || (s[i] != 'E' && s[i] != 'e') || (s[i + 1] != '+' && s[i + 1] != '-')) return 0;
  Plus = s[i + 1] == '+';
  size_t j = i + 2;
  while (j < s.size() && s[j] == '0') ++j;
  Zeros = static_cast<int>(j - i - 2);
  return static_cast<int>(j - i);
}

// For "#,##0.00#": IntPlaces 4, MinInt 1, Thousands set, FracPlaces 3, MinFrac 2. Placeholders
// after an exponent marker are not counted.
TPicture AnalysePicture(std::string_view Section) {
  TPicture p;
  p.Text = Section;
  int firstZero = -1;
  ScanUnquoted(Section, [&](size_t i) {
    const char c = Section[i];
    bool plus = false;
    int zeros = 0;
    if (ExponentMarkerAt(Section, i, plus, zeros) > 0) {
      p.Scientific = true;
      p.ExpPlus = plus;
      p.ExpLetter = c;
      p.ExpDigits = zeros;
      return false;  // the exponent ends the number part
    }
    // Only the first '.' is the decimal point, and a ',' after it does not turn on grouping.
    if (c == kDecimalSeparator && !p.HasPoint) {
      p.HasPoint = true;
    } else if (c == kThousandSeparator && !p.HasPoint) {
      p.Thousands = true;
    } else if (IsPlaceholder(c)) {
      if (p.HasPoint) {
        ++p.FracPlaces;
        if (c == '0') p.MinFrac = p.FracPlaces;
      } else {
        if (c == '0' && firstZero < 0) firstZero = p.IntPlaces;
        ++p.IntPlaces;
      }
    }
    return true;
  });
  if (firstZero >= 0) p.MinInt = p.IntPlaces - firstZero;
  return p;
}

// Splits on unquoted ';' into positive, negative and zero sections: "0.00;(0.00);zero" gives
// three. Scanning stops after the second ';', so the third section keeps any later text.
std::vector<std::string_view> SplitSections(std::string_view Fmt) {
  std::vector<std::string_view> sections;
  size_t start = 0;
  ScanUnquoted(Fmt, [&](size_t i) {
    if (Fmt[i] == ';') {
      sections.push_back(Fmt.substr(start, i - start));
      start = i + 1;
    }
    return sections.size() < 2;
  });
  sections.push_back(Fmt.substr(start));
  if (sections.size() > 3) sections.resize(3);
  return sections;
}

// Writes the picture with its placeholders replaced by IntText (right-aligned over the integer placeholders)
// and FracText (left-aligned over the fraction placeholders), then the exponent where the marker stands.
std::string ApplyPicture(const TPicture& p, const std::string& IntText, bool GroupedInt, const std::string& FracText,
                         const std::string& ExpText, const TSeparators& Sep) {
  std::string out;
  const std::string_view s = p.Text;
  const int intLen = static_cast<int>(IntText.size());
  int intSeen = 0;
  size_t fracPos = 0;
  bool afterPoint = false;
  bool expDone = false;
  auto emitInt = [&]() {
    // Placeholder number intSeen (0-based) of IntPlaces; the first one takes every surplus digit.
    if (GroupedInt) {
      // Grouped text goes out whole at the first placeholder and later integer placeholders write
      // nothing, so the picture's comma positions do not matter.
      if (intSeen == 0) out += IntText;
    } else {
      // Picture "###0" with IntText "7": shift 3, and only placeholder 3 writes "7". Picture "00"
      // with "12345": shift -3, placeholder 0 writes "1234" and placeholder 1 writes "5".
      const int shift = p.IntPlaces - intLen;  // >0: leading placeholders stay empty
      const int from = intSeen == 0 ? 0 : intSeen - shift;
      const int to = intSeen - shift + 1;
      for (int k = std::max(from, 0); k < to && k < intLen; ++k) out += IntText[k];
    }
    ++intSeen;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\'' || c == '"') {
      const size_t close = s.find(c, i + 1);
      const size_t end = close == std::string_view::npos ? s.size() : close;
      out.append(s.substr(i + 1, end - i - 1));
      i = end;
      continue;
    }
    bool plus = false;
    int zeros = 0;
    // Only the first marker is replaced; after it every character, placeholders included, is
    // copied as written.
    const int markerLen = expDone ? 0 : ExponentMarkerAt(s, i, plus, zeros);
    if (p.Scientific && markerLen > 0) {
      out += ExpText;
      expDone = true;
      i += markerLen - 1;
      continue;
    }
    if (expDone) {
      out += c;
      continue;
    }
    if (IsPlaceholder(c)) {
      if (afterPoint) {
        // Fraction placeholders beyond the trimmed FracText write nothing.
        if (fracPos < FracText.size()) out += FracText[fracPos++];
      } else {
        emitInt();
      }
    } else if (c == kDecimalSeparator && !afterPoint) {
      afterPoint = true;
      // The point appears only when fraction digits remain, and it uses the output separator:
      // "0.##" with 3 gives "3".
      if (!FracText.empty()) out += Sep.Decimal;
    } else if (c == kThousandSeparator && p.Thousands && !afterPoint) {
      // grouping is applied to the digits, the comma itself is not copied
    } else {
      out += c;
    }
  }
  return out;
}

std::string FormatWithPicture(const TPicture& p, double Value, bool& Negative, const TSeparators& Sep) {
  std::string intText, fracText, expText;
  TFloatRec r;
  if (p.Scientific) {
    // Uses one significant digit per placeholder (at least 1, at most 15); the integer
    // placeholders take that many leading digits and the exponent covers the rest: 1234.5 with
    // "0.00E+00" gives "1.23E+03".
    const int total = std::max(p.IntPlaces + p.FracPlaces, 1);
    r = FloatToDecimal(Value, std::min(total, kFormatFloatPrecision), 9999);
    const int intDigits = std::max(p.IntPlaces, 1);
    const int exp = IsZero(r) ? 0 : r.Exponent - intDigits;
    for (int i = 0; i < intDigits; ++i) intText += DigitAt(r, i);
    while (static_cast<int>(intText.size()) > std::max(p.MinInt, 1) && intText[0] == '0') intText.erase(0, 1);
    for (int i = 0; i < p.FracPlaces; ++i) fracText += DigitAt(r, intDigits + i);
    expText = ExponentText(exp, p.ExpDigits, p.ExpPlus, p.ExpLetter);
  } else {
    r = FloatToDecimal(Value, kFormatFloatPrecision, p.FracPlaces);
    // With more than 18 integer digits the picture is dropped in favour of the general form.
    if (r.Exponent > kFixedPrecision) {
      Negative = r.Negative;
      return FormatGeneralForm(FloatToDecimal(Value, kFormatFloatPrecision, 9999), kFormatFloatPrecision, 0, Sep);
    }
    for (int i = 0; i < r.Exponent; ++i) intText += DigitAt(r, i);
    // Zero-padded to MinInt: 0.5 with "#.##" has an empty integer part and shows ".5", while
    // "0.##" shows "0.5".
    if (static_cast<int>(intText.size()) < p.MinInt) intText.insert(0, p.MinInt - intText.size(), '0');
    for (int i = 0; i < p.FracPlaces; ++i) fracText += DigitAt(r, r.Exponent + i);
  }
  // Trailing zeros beyond MinFrac are dropped: 1.5 with "0.0#" gives "1.5", and with "0.00" gives
  // "1.50".
  while (static_cast<int>(fracText.size()) > p.MinFrac && !fracText.empty() && fracText.back() == '0')
    fracText.pop_back();
  const bool grouped = p.Thousands && !p.Scientific;
  if (grouped) intText = GroupThousands(intText, Sep);
  // As in FormatFixedBody, a value that rounds to zero gets no sign.
  Negative = r.Negative && !IsZero(r);
  return ApplyPicture(p, intText, grouped, fracText, expText, Sep);
}

}  // namespace

namespace {

std::string FormatFloatWith(std::string_view Fmt, double Value, const TSeparators& Sep) {
  if (!std::isfinite(Value)) return SpecialText(Value);
  if (Fmt.empty()) {
    const TFloatRec r = FloatToDecimal(Value, kGeneralPrecision, 9999);
    return WithSign(r.Negative && !IsZero(r), FormatGeneralForm(r, kGeneralPrecision, 0, Sep));
  }
  const std::vector<std::string_view> sections = SplitSections(Fmt);
  std::string_view section = sections[0];
  bool ownSign = false;  // the negative section carries its own sign
  // Value == 0.0 also holds for -0.0. The choice uses the unrounded value, so -0.001 with
  // "0.00;(0.00)" takes the negative section and gives "(0.00)".
  if (Value == 0.0 && sections.size() >= 3 && !sections[2].empty()) {
    section = sections[2];
  } else if (Value < 0.0 && sections.size() >= 2 && !sections[1].empty()) {
    section = sections[1];
    ownSign = true;
  }
  bool negative = false;
  // The negative section gets the magnitude and its literals carry the sign: -1.5 with
  // "0.00;(0.00)" gives "(1.50)". An empty negative section falls back to the first section with
  // "-" prepended.
  std::string body = FormatWithPicture(AnalysePicture(section), ownSign ? -Value : Value, negative, Sep);
  return negative && !ownSign ? "-" + body : body;
}

TSeparators SeparatorsOf(const TFormatSettings& Settings) {
  return TSeparators{Settings.DecimalSeparator, Settings.ThousandSeparator};
}

}  // namespace

std::string FormatFloat(std::string_view Fmt, double Value) { return FormatFloatWith(Fmt, Value, kPlainSeparators); }

std::string FormatFloat(std::string_view Fmt, double Value, const TFormatSettings& Settings) {
  return FormatFloatWith(Fmt, Value, SeparatorsOf(Settings));
}

// Takes the empty-picture path, so the result matches FloatToStr without settings except for the
// separators.
std::string FloatToStr(double Value, const TFormatSettings& Settings) {
  return FormatFloatWith({}, Value, SeparatorsOf(Settings));
}

// ---------------------------------------------------------------------------------------------------------------
// Format

namespace {

// Marks a width, precision or index that the directive leaves out.
constexpr int kNoValue = -1;

class TFormatter {
 public:
  TFormatter(std::string_view Fmt, const TVarRec* Args, size_t Count) : FFmt(Fmt), FArgs(Args), FCount(Count) {}

  std::string Run() {
    std::string out;
    size_t i = 0;
    while (i < FFmt.size()) {
      const size_t pct = FFmt.find('%', i);
      if (pct == std::string_view::npos) {
        out.append(FFmt.substr(i));
        break;
      }
      out.append(FFmt.substr(i, pct - i));
      i = pct + 1;
      out += Directive(i);
    }
    return out;
  }

 private:
  [[noreturn]] void Fail() const {
    // Any syntax error, missing argument or argument of the wrong kind ends the whole call with
    // EConvertError.
    throw EConvertError("Format '" + std::string(FFmt) + "' invalid or incompatible with argument");
  }

  const TVarRec& NextArg() {
    if (FNext >= FCount) Fail();
    // Arguments are read in order from FNext, which an index directive can move.
    return FArgs[FNext++];
  }

  bool IsIntegerArg(const TVarRec& a) const { return a.Kind == TVarRec::vtInt64 || a.Kind == TVarRec::vtUInt64; }

  // A number in the directive, or "*" taking one from the arguments; kNoValue when absent.
  int ReadNumber(size_t& i) {
    if (i < FFmt.size() && FFmt[i] == '*') {
      ++i;
      const TVarRec& a = NextArg();
      if (a.Kind != TVarRec::vtInt64) Fail();
      // "*" needs an integer argument; values below -1 become -1, meaning absent, and values above
      // 2^20 become 2^20.
      return static_cast<int>(std::clamp<std::int64_t>(a.AsInt64(), kNoValue, 1 << 20));
    }
    if (i >= FFmt.size() || FFmt[i] < '0' || FFmt[i] > '9') return kNoValue;
    int n = 0;
    while (i < FFmt.size() && FFmt[i] >= '0' && FFmt[i] <= '9') {
      n = n * 10 + (FFmt[i++] - '0');
      if (n > (1 << 20)) Fail();
    }
    return n;
  }

  // Accepts "%" [index ":"] ["-"] [width] ["." prec] letter, or "%%"; i ends past the letter.
  std::string Directive(size_t& i) {
    if (i >= FFmt.size()) Fail();
    if (FFmt[i] == '%') {
      ++i;
      return "%";
    }
    int number = ReadNumber(i);
    if (i < FFmt.size() && FFmt[i] == ':') {  // argument index
      // An index sets the 0-based argument position for this and every following directive, and
      // "%:d" means 0: "%1:s %s" reads arguments 1 and 2.
      if (number == kNoValue) number = 0;
      FNext = static_cast<size_t>(number);
      ++i;
      number = kNoValue;
    }
    bool left = false;
    // A "-" counts only when no number came first, because a number not followed by ":" is already
    // the width.
    if (number == kNoValue && i < FFmt.size() && FFmt[i] == '-') {
      left = true;
      ++i;
    }
    const int width = number != kNoValue ? number : ReadNumber(i);
    int prec = kNoValue;
    if (i < FFmt.size() && FFmt[i] == '.') {
      ++i;
      prec = ReadNumber(i);
      if (prec == kNoValue) prec = 0;
    }
    if (i >= FFmt.size()) Fail();
    const char type = static_cast<char>(FFmt[i++] | 0x20);  // directive letters in either case
    std::string text = Convert(type, prec);
    // Pads with spaces, on the right when "-" was given; text longer than the width is never cut.
    if (width != kNoValue && static_cast<int>(text.size()) < width) {
      const std::string pad(width - text.size(), ' ');
      text = left ? text + pad : pad + text;
    }
    return text;
  }

  std::string Convert(char Type, int Prec) {
    const TVarRec& a = NextArg();
    switch (Type) {
      case 'd': return Decimal(a, Prec);
      case 'u': return Unsigned(a, Prec);
      case 'x': return Hex(a, Prec);
      // %e and %g default to 15 digits with at least 3 exponent digits; %f, %n and %m read the
      // precision as decimals and default to 2.
      case 'e': return Float(a, ffExponent, Prec == kNoValue ? 15 : Prec, 3);
      case 'f': return Float(a, ffFixed, kFixedPrecision, Prec == kNoValue ? 2 : Prec);
      case 'g': return Float(a, ffGeneral, Prec == kNoValue ? 15 : Prec, 3);
      case 'n': return Float(a, ffNumber, kFixedPrecision, Prec == kNoValue ? 2 : Prec);
      case 'm': return Float(a, ffCurrency, kFixedPrecision, Prec == kNoValue ? kCurrencyDecimals : Prec);
      case 's': return String(a, Prec);
      case 'p': return Pointer(a);
      default: Fail();
    }
  }

  // For integers the precision is a minimum digit count, zero-padded after any sign: -5 with
  // "%.3d" gives "-005".
  static std::string ZeroPad(std::string Digits, int Prec) {
    if (Prec != kNoValue && static_cast<int>(Digits.size()) < Prec) Digits.insert(0, Prec - Digits.size(), '0');
    return Digits;
  }

  std::string Decimal(const TVarRec& a, int Prec) {
    if (!IsIntegerArg(a)) Fail();
    if (a.Kind == TVarRec::vtUInt64) return ZeroPad(std::to_string(a.AsUInt64()), Prec);
    const std::int64_t v = a.AsInt64();
    // The magnitude is computed in unsigned arithmetic so that INT64_MIN converts without
    // overflow.
    const std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    return (v < 0 ? "-" : "") + ZeroPad(std::to_string(mag), Prec);
  }

  // A negative integer read as unsigned shows its two's complement in its own width (at least 32 bits).
  std::uint64_t AsUnsigned(const TVarRec& a) {
    if (!IsIntegerArg(a)) Fail();
    if (a.Kind == TVarRec::vtUInt64) return a.AsUInt64();
    const std::int64_t v = a.AsInt64();
    // Maps -1 to 4294967295 here; a wide argument gives 18446744073709551615.
    if (v < 0 && !a.IsWide()) return static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
    return static_cast<std::uint64_t>(v);
  }

  std::string Unsigned(const TVarRec& a, int Prec) { return ZeroPad(std::to_string(AsUnsigned(a)), Prec); }
  std::string Hex(const TVarRec& a, int Prec) { return ZeroPad(IntToHexBits(AsUnsigned(a), 0), Prec); }

  std::string Float(const TVarRec& a, TFloatFormat Fmt, int Precision, int Digits) {
    // Accepts only floating arguments, so an integer given to %f fails instead of being converted.
    if (a.Kind != TVarRec::vtExtended) Fail();
    return FloatToStrF(a.AsFloat(), Fmt, Precision, Digits);
  }

  std::string String(const TVarRec& a, int Prec) {
    if (a.Kind != TVarRec::vtString && a.Kind != TVarRec::vtChar) Fail();
    const std::string& s = a.AsString();
    // For %s the precision is a maximum length: "%.2s" of "abc" gives "ab".
    if (Prec != kNoValue && static_cast<size_t>(Prec) < s.size()) return s.substr(0, Prec);
    return s;
  }

  std::string Pointer(const TVarRec& a) {
    if (a.Kind != TVarRec::vtPointer) Fail();
    return IntToHexBits(reinterpret_cast<std::uintptr_t>(a.AsPointer()), sizeof(void*) * 2);
  }

  std::string_view FFmt;
  const TVarRec* FArgs;
  size_t FCount;
  size_t FNext = 0;
};

}  // namespace

// The list's storage lives until the full expression ends, so the pointer TFormatter holds stays
// valid through Run.
std::string Format(std::string_view Fmt, std::initializer_list<TVarRec> Args) {
  return TFormatter(Fmt, Args.begin(), Args.size()).Run();
}

std::string Format(std::string_view Fmt, const std::vector<TVarRec>& Args) {
  return TFormatter(Fmt, Args.data(), Args.size()).Run();
}

}  // namespace korvella
