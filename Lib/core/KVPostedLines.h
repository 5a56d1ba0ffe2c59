// The name=value lines of a request: the one place of the rules by which a line is named, and the look-ups by name in
// one pass. A post is read for several of the framework's own fields (the action, its parameter, the window size, the
// callback, the proof, the form's name), and searching the whole post once per field costs as many passes as there
// are fields. The post's flat table (KVPostTable.h) finds and deletes its lines through these.
//
// A line is named N when its first separator stands right after N (in any case, unless the list is case-sensitive),
// which is the list's own IndexOfName match. A list of a class of its own may compare names its own way: it is read
// through IndexOfName, one name at a time.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

#include "Lib/core/KVNameCase.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

// The name of ALine: the text before its first separator; ANamed is false for a line without one.
inline std::string_view NameOfLine(std::string_view ALine, char ASeparator, bool& ANamed) {
  const std::size_t at = ALine.find(ASeparator);
  ANamed = at != std::string_view::npos;
  return ANamed ? ALine.substr(0, at) : std::string_view();
}

// A byte of a field name as names are compared in any (ASCII) case.
constexpr char FoldedNameChar(char AChar) noexcept {
  return AChar >= 'a' && AChar <= 'z' ? static_cast<char>(AChar - 'a' + 'A') : AChar;
}

// The hash of a field name in any (ASCII) case, the same for every spelling SameText takes as equal (they have one
// length, so their words stand at the same places). Names are hashed eight bytes at a time, and the end mixes the
// high bits into the low ones a table's slot is taken from, so that names differing only late in a word spread too.
inline std::size_t PostedNameHash(std::string_view AName) noexcept {
  constexpr std::uint64_t prime = 1099511628211ull;
  std::uint64_t hash = 14695981039346656037ull;
  std::size_t at = 0;
  for (; at + sizeof(std::uint64_t) <= AName.size(); at += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, AName.data() + at, sizeof word);
    hash = (hash ^ FoldedNameWord(word)) * prime;
  }
  for (; at < AName.size(); ++at) hash = (hash ^ static_cast<unsigned char>(FoldedNameChar(AName[at]))) * prime;
  hash ^= hash >> 31;
  hash *= 0x94d049bb133111ebull;
  hash ^= hash >> 29;
  return static_cast<std::size_t>(hash);
}

// Whether two bytes of names are the same byte, or (unless case-sensitive) the same letter in another case.
constexpr bool SameNameChar(char A, char B, bool ACaseSensitive) noexcept {
  return A == B || (!ACaseSensitive && FoldedNameChar(A) == FoldedNameChar(B));
}

// Names of one length differ in their first or last byte for most (a page's fields share a prefix and end in their
// number), which are read before the whole name is compared; names come mostly in the case they were given, so the
// byte comparison answers before the one in any case.
inline bool SameName(std::string_view A, std::string_view B, bool ACaseSensitive) {
  if (A.size() != B.size()) return false;
  if (A.empty()) return true;
  if (!SameNameChar(A.front(), B.front(), ACaseSensitive) || !SameNameChar(A.back(), B.back(), ACaseSensitive))
    return false;
  return A == B || (!ACaseSensitive && SameText(A, B));
}

// Whether ALine is named AName (which holds no separator): the separator stands right after as many bytes as AName
// has, which is read without searching the line.
inline bool LineIsNamed(std::string_view ALine, std::string_view AName, char ASeparator, bool ACaseSensitive) {
  return ALine.size() > AName.size() && ALine[AName.size()] == ASeparator &&
         SameName(ALine.substr(0, AName.size()), AName, ACaseSensitive);
}

// Whether AList's lines can be read where the list keeps them, with the plain list's name match.
inline bool IsPlainStringList(const TStrings& AList) { return typeid(AList) == typeid(TStringList); }

// Removes entry AAt of the first ACount entries of APending, keeping the others in their order.
template <std::size_t N>
void DropPending(std::array<std::size_t, N>& APending, std::size_t AAt, std::size_t ACount) {
  std::copy(APending.begin() + static_cast<std::ptrdiff_t>(AAt) + 1, APending.begin() + static_cast<std::ptrdiff_t>(ACount),
            APending.begin() + static_cast<std::ptrdiff_t>(AAt));
}

// The index of the first of ACount lines that each of ANames matches (-1 for a name no line matches), in one pass
// that ends once every name is found. ALine(i) reads line i once and gives what its names are compared with, or
// nothing for a line no name sought can match; AMatch(read, name) says whether that line is named name. A name
// holding ASeparator names no line. Only the names still looked for are compared, in their order.
template <std::size_t N, class TLine, class TMatch>
std::array<int, N> FirstMatchOfEach(int ACount, char ASeparator, const std::array<std::string_view, N>& ANames,
                                    TLine ALine, TMatch AMatch) {
  std::array<int, N> found;
  found.fill(-1);
  std::array<std::size_t, N> pending;  // indices into ANames, in their order
  std::size_t missing = 0;
  for (std::size_t n = 0; n < N; ++n)
    if (ANames[n].find(ASeparator) == std::string_view::npos) pending[missing++] = n;
  for (int i = 0; i < ACount && missing > 0; ++i) {
    const auto read = ALine(i);
    if (!read) continue;
    for (std::size_t p = 0; p < missing; ++p) {
      if (!AMatch(*read, ANames[pending[p]])) continue;
      found[pending[p]] = i;
      DropPending(pending, p, missing--);
      break;
    }
  }
  return found;
}

// The index of the first of ACount lines named by each of ANames (-1 for a name no line has); ALineAt(i) is the text
// of line i, and a line is named as LineIsNamed says: the separator where each name would end is read before any
// letter.
template <std::size_t N, class TLineAt>
std::array<int, N> FirstOfEachName(int ACount, char ASeparator, bool ACaseSensitive,
                                   const std::array<std::string_view, N>& ANames, TLineAt ALineAt) {
  return FirstMatchOfEach(
      ACount, ASeparator, ANames, [&ALineAt](int AIndex) { return std::optional<std::string_view>(ALineAt(AIndex)); },
      [ASeparator, ACaseSensitive](std::string_view ALine, std::string_view AName) {
        return LineIsNamed(ALine, AName, ASeparator, ACaseSensitive);
      });
}

// The index of the first line of AList named by each of ANames (-1 for a name no line has); a name holding the
// separator names no line.
template <std::size_t N>
std::array<int, N> FirstLinesNamed(const TStrings& AList, const std::array<std::string_view, N>& ANames) {
  if (!IsPlainStringList(AList)) {
    std::array<int, N> found;
    for (std::size_t n = 0; n < N; ++n) found[n] = AList.IndexOfName(ANames[n]);
    return found;
  }
  const auto& list = static_cast<const TStringList&>(AList);
  return FirstOfEachName(list.Count(), list.NameValueSeparator, list.CaseSensitive(), ANames,
                         [&list](int AIndex) { return std::string_view(list.StringRef(AIndex)); });
}

// The value of line AIndex of AList; "" for -1.
inline std::string ValueOfLine(const TStrings& AList, int AIndex) {
  return AIndex < 0 ? std::string() : AList.ValueFromIndex(AIndex);
}

// Calls ADelete(index) once for each of the given lines (-1 entries and repeats are skipped), the last first so that
// the others keep their indices.
template <std::size_t N, class TDelete>
void ForEachLineLastFirst(std::array<int, N> AIndices, TDelete ADelete) {
  std::sort(AIndices.begin(), AIndices.end(), std::greater<int>());
  for (std::size_t n = 0; n < N; ++n)
    if (AIndices[n] >= 0 && (n == 0 || AIndices[n] != AIndices[n - 1])) ADelete(AIndices[n]);
}

// Deletes the given lines (-1 entries and repeats are skipped), the last first.
template <std::size_t N>
void DeleteLines(TStrings& AList, const std::array<int, N>& AIndices) {
  ForEachLineLastFirst(AIndices, [&AList](int AIndex) { AList.Delete(AIndex); });
}

// Deletes every line named AName, from line AFrom on (the first of them, found before), the last first.
inline void DeleteLinesNamed(TStrings& AList, std::string_view AName, int AFrom) {
  if (AFrom < 0) return;
  if (!IsPlainStringList(AList)) {
    for (int at = AList.IndexOfName(AName); at >= 0; at = AList.IndexOfName(AName)) AList.Delete(at);
    return;
  }
  const auto& list = static_cast<const TStringList&>(AList);
  const char separator = list.NameValueSeparator;
  if (AName.find(separator) != std::string_view::npos) return;
  const bool exact = list.CaseSensitive();
  for (int i = list.Count() - 1; i >= AFrom; --i)
    if (LineIsNamed(list.StringRef(i), AName, separator, exact)) AList.Delete(i);
}

// Deletes every line that is AText as a whole (in any case, unless the list is case-sensitive), the last first.
inline void DeleteLinesEqual(TStrings& AList, std::string_view AText) {
  if (!IsPlainStringList(AList)) {
    for (int at = AList.IndexOf(AText); at >= 0; at = AList.IndexOf(AText)) AList.Delete(at);
    return;
  }
  const auto& list = static_cast<const TStringList&>(AList);
  const bool exact = list.CaseSensitive();
  for (int i = list.Count() - 1; i >= 0; --i) {
    const std::string_view line = list.StringRef(i);
    if (SameName(line, AText, exact)) AList.Delete(i);
  }
}

}  // namespace korvella
