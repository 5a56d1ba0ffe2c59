// Text, number and file-name routines of the run-time layer. Locale-free: the decimal separator is always ".",
// the thousands separator ",", and case-insensitive operations fold ASCII letters only. Strings are UTF-8 held in
// std::string; positions that the routines take or return are 1-based byte positions.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Sets.h"

namespace korvella {

struct TFormatSettings;  // platform/rtl/DateUtils.h

// ---------------------------------------------------------------------------------------------------------------
// Format arguments

// One argument of Format: the value and the kind it was given as, so that a directive can refuse an argument of
// the wrong kind (%d of a string, %s of a number or of a bool) instead of guessing a conversion.
class TVarRec {
 public:
  enum TKind { vtInt64, vtUInt64, vtExtended, vtString, vtChar, vtBoolean, vtPointer };

  TVarRec(bool v) : Kind(vtBoolean), FInt(v ? 1 : 0) {}
  TVarRec(char v) : Kind(vtChar), FStr(1, v) {}
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  TVarRec(T v) {
    FWide = sizeof(T) > 4;
    if constexpr (std::is_signed_v<T>) {
      Kind = vtInt64;
      FInt = static_cast<std::int64_t>(v);
    } else {
      Kind = vtUInt64;
      FUInt = static_cast<std::uint64_t>(v);
    }
  }
  TVarRec(double v) : Kind(vtExtended), FFloat(v) {}
  TVarRec(long double v) : Kind(vtExtended), FFloat(static_cast<double>(v)) {}
  TVarRec(float v) : Kind(vtExtended), FFloat(v) {}
  TVarRec(const char* v) : Kind(vtString), FStr(v != nullptr ? v : "") {}
  TVarRec(std::string v) : Kind(vtString), FStr(std::move(v)) {}
  TVarRec(std::string_view v) : Kind(vtString), FStr(v) {}
  TVarRec(const void* v) : Kind(vtPointer), FPtr(v) {}

  TKind Kind;
  std::int64_t AsInt64() const noexcept { return FInt; }
  std::uint64_t AsUInt64() const noexcept { return FUInt; }
  double AsFloat() const noexcept { return FFloat; }
  const std::string& AsString() const noexcept { return FStr; }
  const void* AsPointer() const noexcept { return FPtr; }
  // True for 64-bit integers: a negative one shows 64 bits in %x and %u, a narrower one 32 bits.
  bool IsWide() const noexcept { return FWide; }

 private:
  std::int64_t FInt = 0;
  std::uint64_t FUInt = 0;
  double FFloat = 0.0;
  std::string FStr;
  const void* FPtr = nullptr;
  bool FWide = false;
};

// Format(Fmt, {args}) / Format(Fmt, args...): directives "%" [index ":"] ["-"] [width] ["." prec] type, with
// types d u x e f g n m s p and "%%"; "*" takes a width or precision from the arguments. A missing argument or
// one of the wrong kind raises EConvertError "Format 'Fmt' invalid or incompatible with argument".
std::string Format(std::string_view Fmt, std::initializer_list<TVarRec> Args);
std::string Format(std::string_view Fmt, const std::vector<TVarRec>& Args);
template <class... A>
std::string Format(std::string_view Fmt, const A&... Args) {
  return Format(Fmt, {TVarRec(Args)...});
}

// ---------------------------------------------------------------------------------------------------------------
// Floating-point text

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Picture format: "0" digit, "#" optional digit, "." decimal point, "," thousands separators, "E+"/"E-"/"e+"/"e-"
// exponent, '...' and "..." literal text, up to three sections "positive;negative;zero".
std::string FormatFloat(std::string_view Fmt, double Value);
// Shortest text with at most 15 significant digits: 1.5 -> "1.5", 1e20 -> "1E20", 1e-5 -> "1E-5".
std::string FloatToStr(double Value);
// The same two written with the decimal and thousands separators of regional settings (the picture still marks
// them with "." and ",").
std::string FormatFloat(std::string_view Fmt, double Value, const TFormatSettings& Settings);
std::string FloatToStr(double Value, const TFormatSettings& Settings);
std::string FloatToStrF(double Value, TFloatFormat Fmt, int Precision, int Digits);

// ---------------------------------------------------------------------------------------------------------------
// Integers and booleans

std::string IntToStrSigned(std::int64_t Value);
std::string IntToStrUnsigned(std::uint64_t Value);
template <std::integral T>
  requires(!std::same_as<T, bool>)
std::string IntToStr(T Value) {
  if constexpr (std::is_signed_v<T>)
    return IntToStrSigned(Value);
  else
    return IntToStrUnsigned(Value);
}

// Appends the decimal digits of Value (as IntToStr writes them) to Target, without a string of their own.
void AppendInt(std::string& Target, std::int64_t Value);

// Upper-case hexadecimal, at least Digits digits; a negative value shows its two's complement in 32 bits, or in
// 64 bits for a 64-bit type.
std::string IntToHexBits(std::uint64_t Value, int Digits);
template <std::integral T>
  requires(!std::same_as<T, bool>)
std::string IntToHex(T Value, int Digits = 0) {
  if constexpr (sizeof(T) > 4)
    return IntToHexBits(static_cast<std::uint64_t>(Value), Digits);
  else if constexpr (std::is_signed_v<T>)
    return IntToHexBits(static_cast<std::uint32_t>(static_cast<std::int32_t>(Value)), Digits);
  else
    return IntToHexBits(static_cast<std::uint32_t>(Value), Digits);
}

// Integer text: leading blanks, an optional sign, decimal digits or hexadecimal after "$", "0x" or "x".
// Failure raises EConvertError "'S' is not a valid integer value".
int StrToInt(std::string_view S);
int StrToIntDef(std::string_view S, int Default);
bool TryStrToInt(std::string_view S, int& Value);
std::int64_t StrToInt64(std::string_view S);
std::int64_t StrToInt64Def(std::string_view S, std::int64_t Default);
bool TryStrToInt64(std::string_view S, std::int64_t& Value);

// Decimal text with an optional exponent; blanks around it are ignored.
// Failure raises EConvertError "'S' is not a valid floating point value".
double StrToFloat(std::string_view S);
double StrToFloatDef(std::string_view S, double Default);
bool TryStrToFloat(std::string_view S, double& Value);

// "True"/"False" (any case) or a number (non-zero is true).
// Failure raises EConvertError "'S' is not a valid boolean value".
bool StrToBool(std::string_view S);
bool StrToBoolDef(std::string_view S, bool Default);
bool TryStrToBool(std::string_view S, bool& Value);
// "True"/"False" with UseBoolStrs, otherwise "-1"/"0".
std::string BoolToStr(bool B, bool UseBoolStrs = false);

// ---------------------------------------------------------------------------------------------------------------
// Case and comparison

std::string Trim(std::string_view S);       // removes characters <= ' ' at both ends
std::string_view TrimView(std::string_view S) noexcept;  // the same part of S, without a copy
std::string TrimLeft(std::string_view S);
std::string TrimRight(std::string_view S);
std::string UpperCase(std::string_view S);
std::string LowerCase(std::string_view S);
// Appends S lower-cased as LowerCase does to Target, without a string of its own.
void AppendLowerCase(std::string& Target, std::string_view S);
std::string AnsiUpperCase(std::string_view S);
std::string AnsiLowerCase(std::string_view S);

int CompareStr(std::string_view S1, std::string_view S2);   // <0, 0, >0 by bytes
int CompareText(std::string_view S1, std::string_view S2);  // same, ASCII letters folded to upper case
int AnsiCompareStr(std::string_view S1, std::string_view S2);
int AnsiCompareText(std::string_view S1, std::string_view S2);
bool SameStr(std::string_view S1, std::string_view S2);
bool SameText(std::string_view S1, std::string_view S2);
bool AnsiSameStr(std::string_view S1, std::string_view S2);
bool AnsiSameText(std::string_view S1, std::string_view S2);
bool StartsStr(std::string_view SubText, std::string_view Text);
bool StartsText(std::string_view SubText, std::string_view Text);
bool EndsStr(std::string_view SubText, std::string_view Text);
bool EndsText(std::string_view SubText, std::string_view Text);
bool ContainsStr(std::string_view Text, std::string_view SubText);
bool ContainsText(std::string_view Text, std::string_view SubText);

// ---------------------------------------------------------------------------------------------------------------
// Positions (1-based) and pieces

// Position of Sub in S at or after Offset; 0 when absent, when Sub is empty or Offset is out of range.
int Pos(std::string_view Sub, std::string_view S, int Offset = 1);
int PosEx(std::string_view Sub, std::string_view S, int Offset = 1);
int AnsiPos(std::string_view Sub, std::string_view S);
// Count characters from Index; Index < 1 acts as 1, a start past the end or Count <= 0 gives "".
std::string Copy(std::string_view S, int Index, int Count = 0x7FFFFFFF);
// Removes Count characters from Index; an Index outside 1..Length(S) changes nothing.
void Delete(std::string& S, int Index, int Count);
// Inserts Sub before Index; Index < 1 acts as 1, past the end appends.
void Insert(std::string_view Sub, std::string& S, int Index);
// Position of the last character of S that is one of Delimiters; 0 when none.
int LastDelimiter(std::string_view Delimiters, std::string_view S);
bool IsDelimiter(std::string_view Delimiters, std::string_view S, int Index);
std::string StringOfChar(char C, int Count);
std::string DupeString(std::string_view S, int Count);
std::string ReverseString(std::string_view S);  // reverses characters (UTF-8 sequences stay intact)
std::string LeftStr(std::string_view S, int Count);
std::string RightStr(std::string_view S, int Count);
std::string MidStr(std::string_view S, int Start, int Count);

enum TReplaceFlag { rfReplaceAll, rfIgnoreCase };
using TReplaceFlags = TSet<TReplaceFlag>;
// Replaces the first (or, with rfReplaceAll, every non-overlapping, left to right) occurrence of OldPattern.
std::string StringReplace(std::string_view S, std::string_view OldPattern, std::string_view NewPattern,
                          TReplaceFlags Flags = {});

// ---------------------------------------------------------------------------------------------------------------
// Quoting

std::string QuotedStr(std::string_view S);                    // 'It''s'
std::string AnsiQuotedStr(std::string_view S, char Quote);
// Reads a quoted string at Src (which must start with Quote), undoubling inner quotes, and moves Src past the
// closing quote. Returns "" and leaves Src unchanged when Src does not start with Quote.
std::string AnsiExtractQuotedStr(std::string_view& Src, char Quote);
std::string AnsiExtractQuotedStr(const char*& Src, char Quote);
// S without its quotes; S itself when it is not a quoted string.
std::string AnsiDequotedStr(std::string_view S, char Quote);

// ---------------------------------------------------------------------------------------------------------------
// File names ("/" separated)

inline constexpr char PathDelim = '/';
inline constexpr char DriveDelim = '\0';  // no drives here
inline constexpr char PathSep = ':';

std::string IncludeTrailingPathDelimiter(std::string_view S);
std::string ExcludeTrailingPathDelimiter(std::string_view S);
bool IsPathDelimiter(std::string_view S, int Index);
std::string ExtractFilePath(std::string_view FileName);  // folder with its trailing "/"
std::string ExtractFileDir(std::string_view FileName);   // folder without the trailing "/" (except "/")
std::string ExtractFileName(std::string_view FileName);
std::string ExtractFileExt(std::string_view FileName);   // ".ext", "" when none
std::string ChangeFileExt(std::string_view FileName, std::string_view Extension);
std::string ExtractFileDrive(std::string_view FileName);  // always ""
// Absolute form of FileName against the current folder, "." and ".." resolved lexically.
std::string ExpandFileName(std::string_view FileName);
bool SameFileName(std::string_view S1, std::string_view S2);

// ---------------------------------------------------------------------------------------------------------------
// System

void Sleep(unsigned Milliseconds);
// The variable's value; "" when it is not set.
std::string GetEnvironmentVariable(std::string_view Name);

}  // namespace korvella
