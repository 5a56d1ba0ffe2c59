// Small string and string-list routines shared by the whole runtime.
#include "Lib/core/KVStrings.h"

#include <bitset>

#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Only the byte values listed here pass FilterCharsAlphaNumeric; a byte listed twice simply sets
// its bit again.
constexpr std::string_view kAlphaNumeric = "ABCDDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890 ";
// Both bounds are inclusive in TextCharSet, so the kept range runs from code 32 through code 127.
constexpr unsigned char kFirstTextChar = 32;
constexpr unsigned char kLastTextChar = 127;

using TCharSet = std::bitset<256>;

TCharSet MakeCharSet(std::string_view AChars) {
  TCharSet set;
  for (unsigned char c : AChars) set.set(c);
  return set;
}

std::string KeepOnly(std::string_view AText, const TCharSet& AAllowed) {
  std::string result;
  // The result can only shrink, so reserving the input's size avoids any regrowth while appending.
  result.reserve(AText.size());
  for (char c : AText)
    if (AAllowed.test(static_cast<unsigned char>(c))) result += c;
  return result;
}

const TCharSet& TextCharSet() {
  // A function-local static is built once, on first use, and the language makes that
  // initialisation thread-safe.
  static const TCharSet set = [] {
    TCharSet s;
    for (unsigned c = kFirstTextChar; c <= kLastTextChar; ++c) s.set(c);
    return s;
  }();
  return set;
}

bool IsBlankLine(const std::string& ALine) { return Trim(ALine).empty(); }

}  // namespace

std::string Fetch(std::string& AInput, std::string_view ADelim, bool ADelete, bool ACaseSensitive) {
  // Pos is 1-based and answers 0 when nothing is found; the case-insensitive search runs on
  // lowered copies, whose positions still index AInput.
  const int pos = ACaseSensitive ? Pos(ADelim, AInput) : Pos(LowerCase(ADelim), LowerCase(AInput));
  if (pos == 0) {
    std::string result = AInput;
    if (ADelete) AInput.clear();
    return result;
  }
  // Example: AInput "GET /x" with ADelim " " gives pos 4, returns "GET" and, with ADelete, leaves
  // "/x" in AInput.
  std::string result = AInput.substr(0, pos - 1);
  if (ADelete) AInput.erase(0, pos - 1 + ADelim.size());
  return result;
}

void ParseCommaString(TStrings& AList, std::string_view AText) {
  AList.Clear();
  std::string item;
  // Counts the double quotes of the current item; only the count 1 stops a comma from splitting,
  // so "a,b",c keeps the inner comma and splits at the one after the closing quote (count 2),
  // giving two items.
  int quotes = 0;
  auto flush = [&] {
    std::string trimmed = Trim(item);
    if (!trimmed.empty()) AList.Add(trimmed);
    item.clear();
    quotes = 0;
  };
  for (char c : AText) {
    if (c == ',' && quotes != 1) {
      flush();
      continue;
    }
    if (c == '"') ++quotes;
    item += c;
  }
  flush();
}

// Items are joined as they stand: no quotes are added around an item that holds a comma.
std::string InvParseCommaString(const TStrings& AList) {
  std::string result;
  for (int i = 0; i < AList.Count(); ++i) {
    if (i > 0) result += ',';
    result += AList[i];
  }
  return result;
}

std::string Pad(std::string_view AText, int ALength, char AChar) {
  std::string result(AText);
  // A zero or negative ALength, or text already that long, leaves the text unchanged; nothing is
  // ever cut off.
  if (ALength > 0 && result.size() < static_cast<std::size_t>(ALength)) result.append(ALength - result.size(), AChar);
  return result;
}

std::string AddBackSlash(std::string_view APath) {
  std::string result(APath);
  // Unlike IncludeTrailingPathDelim, an empty path gets a delimiter here.
  if (result.empty() || result.back() != PathDelim) result += PathDelim;
  return result;
}

std::string LastChar(std::string_view AText) { return AText.empty() ? std::string() : std::string(1, AText.back()); }

std::string TrimWhiteSpace(std::string_view AText) {
  // The unsigned cast keeps bytes 128 and above, such as parts of UTF-8 sequences, from counting
  // as white space.
  auto isWhite = [](char c) { return static_cast<unsigned char>(c) < 33; };
  std::size_t first = 0;
  std::size_t last = AText.size();
  while (first < last && isWhite(AText[first])) ++first;
  while (last > first && isWhite(AText[last - 1])) --last;
  return std::string(AText.substr(first, last - first));
}

std::string ElimNullChars(std::string_view AText) {
  std::string result;
  result.reserve(AText.size());
  for (char c : AText)
    if (c != '\0') result += c;
  return result;
}

std::string FilterChars(std::string_view AText, std::string_view AAllowed) {
  return KeepOnly(AText, MakeCharSet(AAllowed));
}

std::string FilterCharsAlphaNumeric(std::string_view AText) {
  // Built once, on the first call, and reused by every later call.
  static const TCharSet set = MakeCharSet(kAlphaNumeric);
  return KeepOnly(AText, set);
}

std::string FilterCharsText(std::string_view AText) { return KeepOnly(AText, TextCharSet()); }

void RemoveEmptyLines(TStrings& AList) {
  // Walking from the end means that deleting a line never shifts a line that has not been examined
  // yet.
  for (int i = AList.Count() - 1; i >= 0; --i)
    if (IsBlankLine(AList[i])) AList.Delete(i);
}

void RemoveTrailingEmptyLines(TStrings& AList) {
  while (AList.Count() > 0 && IsBlankLine(AList[AList.Count() - 1])) AList.Delete(AList.Count() - 1);
}

int CountChr(char AChar, std::string_view AText) {
  int count = 0;
  for (char c : AText)
    if (c == AChar) ++count;
  return count;
}

// No conversion takes place: both directions return a copy of the same bytes.
std::string AnsiToUtf8(std::string_view AText) { return std::string(AText); }

std::string Utf8ToAnsi(std::string_view AText) { return std::string(AText); }

std::string Pluck(std::string_view AText, std::string_view AStart, std::string_view AStop, bool ACaseInsensitive) {
  // Only the searches use lowered copies; the piece is cut from the original AText, so it keeps
  // its case.
  const std::string text = ACaseInsensitive ? LowerCase(AText) : std::string(AText);
  const std::string start = ACaseInsensitive ? LowerCase(AStart) : std::string(AStart);
  const std::string stop = ACaseInsensitive ? LowerCase(AStop) : std::string(AStop);
  const int startPos = Pos(start, text);
  // restIndex is the 1-based index of the first character after AStart.
  const int restIndex = startPos + static_cast<int>(start.size());
  const int stopPos = Pos(stop, Copy(text, restIndex));
  if (stopPos + 2 * startPos <= 0) return {};
  // Example: Pluck("a[b]c", "[", "]") finds startPos 2 and restIndex 3, then stopPos 2 in "b]c",
  // and returns its first 2 - 1 = 1 character, "b".
  return Copy(Copy(AText, restIndex), 1, stopPos - static_cast<int>(stop.size()));
}

}  // namespace korvella
