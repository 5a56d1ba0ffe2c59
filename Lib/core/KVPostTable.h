// A post's name=value lines read once into a flat table: for each line where its name ends and whether it has a
// separator at all. The form finds the framework's fields, checks for repeated names
// and hands lines to controls from this one reading, instead of searching and splitting the lines again for every
// field it looks for.
//
// The table reads the lines where the list keeps them and stores no text of its own: names and values are views
// into the list, valid until the list changes. Lines deleted through the table leave the list and the table
// together; after any other change the table is read again (Reread). Names match by the rules of KVPostedLines.h,
// as the list's own IndexOfName matches them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Lib/core/KVPostedLines.h"
#include "platform/rtl/StringList.h"

namespace korvella {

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
    return line.Named && line.NameSize == AName.size() && SameName(Name(AIndex), AName, FList.CaseSensitive());
  }
  // The index of the first line named by each of ANames (-1 for a name no line has, or one holding the separator),
  // found in one pass over the table. The table knows where each name ends: a line whose name has the length of no
  // name sought is passed over with one test of a bit, and only the names still sought are compared.
  template <std::size_t N>
  std::array<int, N> FirstNamed(const std::array<std::string_view, N>& ANames) const {
    std::uint64_t lengths = 0;  // a bit for each length below 64 of a name sought
    bool longNames = false;     // a name of 64 bytes or more is sought
    for (const std::string_view name : ANames) {
      if (name.size() < kLengthBits) lengths |= std::uint64_t{1} << name.size();
      else longNames = true;
    }
    const bool exact = FList.CaseSensitive();
    return FirstMatchOfEach(
        Count(), FList.NameValueSeparator, ANames,
        [this, lengths, longNames](int AIndex) -> std::optional<std::string_view> {
          const TLine& line = FLines[static_cast<std::size_t>(AIndex)];
          if (!line.Named || !(line.NameSize < kLengthBits ? (lengths >> line.NameSize & 1) != 0 : longNames))
            return std::nullopt;
          return Name(AIndex);
        },
        [exact](std::string_view AName, std::string_view ASought) { return SameName(AName, ASought, exact); });
  }
  int FirstNamed(std::string_view AName) const { return FirstNamed(std::array<std::string_view, 1>{AName})[0]; }
  // Whether a named line follows an earlier named line of the same name that has a value (a line without a
  // separator counts as the empty name, which no named line has).
  bool RepeatsAFilledName() const;

  // Deletes the given lines from the list and the table (-1 entries and repeats are skipped), the last first.
  template <std::size_t N>
  void Delete(const std::array<int, N>& AIndices) {
    ForEachLineLastFirst(AIndices, [this](int AIndex) { DeleteLine(AIndex); });
  }
  void DeleteLine(int AIndex);
  // Reads the list again after it changed other than through the table.
  void Reread();

 private:
  static constexpr std::size_t kLengthBits = 64;

  struct TLine {
    std::uint32_t NameSize = 0;
    bool Named = false;
  };

  TStringList& FList;
  std::vector<TLine> FLines;
};

}  // namespace korvella
