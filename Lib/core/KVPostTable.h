// A post's name=value lines read once into a flat table: for each line where its name ends and whether it has a
// separator at all. The form finds the framework's fields, checks for repeated names
// and hands lines to controls from this one reading, instead of searching and splitting the lines again for every
// field it looks for.
//
// The table reads the lines where the list keeps them and stores no text of its own: names and values are views
// into the list, valid until the list changes. Lines deleted through the table leave the list and the table
// together; after any other change the table is read again (Reread). A line is named N as the list's own
// IndexOfName matches it: the text before its first separator is N, in any case unless the list is case-sensitive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

// A byte of a field name as names are compared in any (ASCII) case.
constexpr char FoldedNameChar(char AChar) noexcept {
  return AChar >= 'a' && AChar <= 'z' ? static_cast<char>(AChar - 'a' + 'A') : AChar;
}

// The hash of a field name in any (ASCII) case, the same for every spelling SameText takes as equal.
constexpr std::size_t PostedNameHash(std::string_view AName) noexcept {
  std::size_t hash = 14695981039346656037ull;
  for (const char c : AName) hash = (hash ^ static_cast<unsigned char>(FoldedNameChar(c))) * 1099511628211ull;
  return hash;
}

class TKVPostTable {
 public:
  explicit TKVPostTable(TStringList& AList);

  TStringList& List() const noexcept { return FList; }
  int Count() const noexcept { return static_cast<int>(FLines.size()); }
  // The text before the first separator; "" for a line without one.
  std::string_view Name(int AIndex) const {
    return std::string_view(FList.StringRef(AIndex)).substr(0, FLines[static_cast<std::size_t>(AIndex)].NameSize);
  }
  // The text after the first separator; "" for a line without one.
  std::string_view Value(int AIndex) const {
    const TLine& line = FLines[static_cast<std::size_t>(AIndex)];
    if (!line.Named) return {};
    return std::string_view(FList.StringRef(AIndex)).substr(line.NameSize + 1);
  }
  bool Named(int AIndex) const noexcept { return FLines[static_cast<std::size_t>(AIndex)].Named; }
  bool Filled(int AIndex) const noexcept { return Named(AIndex) && !Value(AIndex).empty(); }

  // Whether line AIndex is named AName (which holds no separator).
  bool IsNamed(int AIndex, std::string_view AName) const {
    const TLine& line = FLines[static_cast<std::size_t>(AIndex)];
    return line.Named && line.NameSize == AName.size() && SameName(Name(AIndex), AName);
  }
  // The index of the first line named by each of ANames (-1 for a name no line has, or one holding the separator),
  // found in one pass over the table.
  template <std::size_t N>
  std::array<int, N> FirstNamed(const std::array<std::string_view, N>& ANames) const {
    std::array<int, N> found;
    found.fill(-1);
    std::array<bool, N> wanted;
    std::size_t missing = 0;
    for (std::size_t n = 0; n < N; ++n) {
      wanted[n] = ANames[n].find(FList.NameValueSeparator) == std::string_view::npos;
      missing += wanted[n] ? 1 : 0;
    }
    for (int i = 0; i < Count() && missing > 0; ++i) {
      for (std::size_t n = 0; n < N; ++n) {
        if (!wanted[n] || !IsNamed(i, ANames[n])) continue;
        found[n] = i;
        wanted[n] = false;
        --missing;
        break;
      }
    }
    return found;
  }
  int FirstNamed(std::string_view AName) const { return FirstNamed(std::array<std::string_view, 1>{AName})[0]; }
  // Whether a named line follows an earlier named line of the same name that has a value (a line without a
  // separator counts as the empty name, which no named line has).
  bool RepeatsAFilledName() const;

  // Deletes the given lines from the list and the table (-1 entries and repeats are skipped), the last first.
  template <std::size_t N>
  void Delete(std::array<int, N> AIndices) {
    SortDescending(AIndices.data(), N);
    for (std::size_t n = 0; n < N; ++n)
      if (AIndices[n] >= 0 && (n == 0 || AIndices[n] != AIndices[n - 1])) DeleteLine(AIndices[n]);
  }
  void DeleteLine(int AIndex);
  // Reads the list again after it changed other than through the table.
  void Reread();

 private:
  struct TLine {
    std::uint32_t NameSize = 0;
    bool Named = false;
  };
  static void SortDescending(int* AIndices, std::size_t ACount);
  // Names of one length: the first bytes differ for most, which is read before the whole name is compared.
  bool SameName(std::string_view AName, std::string_view AWanted) const {
    if (AName.empty()) return true;
    if (AName.front() != AWanted.front() && 
        (FList.CaseSensitive() || FoldedNameChar(AName.front()) != FoldedNameChar(AWanted.front())))
      return false;
    return AName == AWanted || (!FList.CaseSensitive() && SameText(AName, AWanted));
  }

  TStringList& FList;
  std::vector<TLine> FLines;
};

}  // namespace korvella
