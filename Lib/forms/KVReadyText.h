// A text that many controls write and that differs between them only in the control's name, kept ready to be
// written: made once from the text with a mark at every place where the name goes, and written for one control with
// one room made in its target. The fixed parts are kept in blocks of a fixed size, so that each is copied a whole
// block at a time without a call of the library's copy; only the name, whose end must not be read past, is copied
// part by part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvella {

class TKVReadyText {
 public:
  TKVReadyText() = default;
  // AMarked: the text with AMark wherever the name goes (the mark stands for nothing else).
  TKVReadyText(std::string_view AMarked, char AMark);

  // Whether it writes nothing, whatever the name.
  bool Empty() const noexcept { return FFixedSize == 0 && FParts.size() <= 1; }
  // The size of the text written for a name of ANameSize characters.
  std::size_t Size(std::size_t ANameSize) const noexcept {
    return FFixedSize + (FParts.empty() ? 0 : (FParts.size() - 1) * ANameSize);
  }
  // The room the target needs beyond the text it is given: a block copied whole may run past the text's end.
  static constexpr std::size_t kSlack = 16;

  // Appends the text with AName at every marked place.
  void AppendTo(std::string& ATarget, std::string_view AName) const;

 private:
  // A fixed part: where it starts in the blocks and how long it is. The name goes between two parts.
  struct TPart {
    std::uint32_t At;
    std::uint32_t Size;
  };
  // The fixed parts, each starting a block and followed by what fills its last block.
  std::string FBlocks;
  std::vector<TPart> FParts;
  std::size_t FFixedSize = 0;
};

}  // namespace korvella
