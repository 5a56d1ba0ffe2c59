// Small string and string-list routines shared by the whole runtime; Fetch splits paths, commands, header values
// and template text everywhere.
#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace korvella {

class TStrings;

// The text of AInput before the first ADelim (found ignoring ASCII case unless ACaseSensitive). With ADelete,
// AInput loses that text and the delimiter. When ADelim does not occur the whole input is returned and, with
// ADelete, AInput becomes empty.
std::string Fetch(std::string& AInput, std::string_view ADelim = " ", bool ADelete = true,
                  bool ACaseSensitive = true);

// Clears AList and adds the comma-separated items of AText, each trimmed, skipping empty ones. A comma does not
// separate while exactly one double quote has been seen since the start of the current item; quotes are kept.
void ParseCommaString(TStrings& AList, std::string_view AText);
// The items joined with "," (no trailing comma).
std::string InvParseCommaString(const TStrings& AList);

// AText followed by AChar up to ALength characters; AText itself when it is already that long.
std::string Pad(std::string_view AText, int ALength, char AChar = ' ');
// APath with a trailing "/" (an empty path gives "/").
std::string AddBackSlash(std::string_view APath);
// The last character as a string; "" for empty text.
std::string LastChar(std::string_view AText);
// AText without leading and trailing bytes below 33.
std::string TrimWhiteSpace(std::string_view AText);
std::string ElimNullChars(std::string_view AText);

// AText without the characters that are not in AAllowed.
std::string FilterChars(std::string_view AText, std::string_view AAllowed);
// Letters, digits and the blank.
std::string FilterCharsAlphaNumeric(std::string_view AText);
// Characters of codes 32 to 127.
std::string FilterCharsText(std::string_view AText);

// Deletes every line that is empty after trimming / only such lines at the end.
void RemoveEmptyLines(TStrings& AList);
void RemoveTrailingEmptyLines(TStrings& AList);

int CountChr(char AChar, std::string_view AText);

// Text is UTF-8 throughout, so the system code page and UTF-8 are the same: both return AText.
std::string AnsiToUtf8(std::string_view AText);
std::string Utf8ToAnsi(std::string_view AText);
// A text handed over (a string about to go, such as a whole reply) comes back as it is, without a copy.
template <class T>
  requires std::same_as<T, std::string>
std::string AnsiToUtf8(T&& AText) noexcept {
  return std::move(AText);
}
template <class T>
  requires std::same_as<T, std::string>
std::string Utf8ToAnsi(T&& AText) noexcept {
  return std::move(AText);
}

// The piece of AText after the first AStart, up to the following AStop: its length is the position of AStop in
// the rest of the text minus the length of AStop (exactly the text between the two for a one-character AStop),
// taken whenever that position plus twice the position of AStart is positive; "" otherwise.
std::string Pluck(std::string_view AText, std::string_view AStart, std::string_view AStop,
                  bool ACaseInsensitive = false);

}  // namespace korvella
