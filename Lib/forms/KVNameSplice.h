// A text made once with the places marked where a control's name goes, written for one control by putting its name
// in. The scripts a kind of control writes on a page often differ from one control to the next only in the name:
// their fixed text is put together once, and each control's lines then take one room in the target and a copy per
// part, instead of being put together again from their pieces for every control on every render.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace korvella {

class TKVNameSplice {
 public:
  // Fixed text, after what is there.
  TKVNameSplice& operator<<(std::string_view AText) {
    FText.append(AText);
    return *this;
  }
  // The name goes here, after what is there.
  TKVNameSplice& Name() {
    FNameAt.push_back(FText.size());
    return *this;
  }

  bool Empty() const noexcept { return FText.empty() && FNameAt.empty(); }
  // The size of the text written for a name of ANameSize characters.
  std::size_t Size(std::size_t ANameSize) const noexcept { return FText.size() + FNameAt.size() * ANameSize; }

  // Appends the text with AName at every marked place.
  void AppendTo(std::string& ATarget, std::string_view AName) const {
    const std::size_t at = ATarget.size();
    ATarget.resize(at + Size(AName.size()));
    char* out = ATarget.data() + at;
    std::size_t from = 0;
    for (const std::size_t nameAt : FNameAt) {
      out = Copy(out, FText.data() + from, nameAt - from);
      out = Copy(out, AName.data(), AName.size());
      from = nameAt;
    }
    Copy(out, FText.data() + from, FText.size() - from);
  }

 private:
  static char* Copy(char* AOut, const char* AFrom, std::size_t ASize) noexcept {
    if (ASize != 0) std::memcpy(AOut, AFrom, ASize);
    return AOut + ASize;
  }

  // The fixed text, and the offsets in it where the name goes (in order; one offset may repeat).
  std::string FText;
  std::vector<std::size_t> FNameAt;
};

}  // namespace korvella
