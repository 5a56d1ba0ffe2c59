// One line of a control's start-up code, script or inline style, put together before it goes into its text: such a
// line is made of several short parts (names, fixed words, a number), and appending each part on its own checks and
// grows the text again every time. The parts are copied into room on the stack (a fixed part in a move or two) and
// the line is appended once; a part that no longer fits sends what is there first and goes in on its own, so that
// a line of any length comes out in order.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace korvella {

class TKVLineWriter {
 public:
  explicit TKVLineWriter(std::string& ATarget) noexcept : FTarget(ATarget) {}
  TKVLineWriter(const TKVLineWriter&) = delete;
  TKVLineWriter& operator=(const TKVLineWriter&) = delete;

  TKVLineWriter& operator<<(std::string_view APart) {
    // Never more than the room: saying so keeps the compiler from warning of a copy past it.
    if (FSize > kRoom) __builtin_unreachable();
    if (APart.size() > kRoom - FSize) {
      Flush();
      FTarget.append(APart);
      return *this;
    }
    if (!APart.empty()) std::memcpy(FText + FSize, APart.data(), APart.size());
    FSize += APart.size();
    return *this;
  }
  TKVLineWriter& operator<<(long long AValue) {
    if (kRoom - FSize < kDigitsRoom) Flush();
    FSize = static_cast<std::size_t>(std::to_chars(FText + FSize, FText + kRoom, AValue).ptr - FText);
    return *this;
  }
  // Appends what was put together to the target; the writer can go on with another line.
  void Flush() {
    if (FSize == 0) return;
    FTarget.append(FText, FSize);
    FSize = 0;
  }

 private:
  static constexpr std::size_t kRoom = 192;
  // A long long with its sign.
  static constexpr std::size_t kDigitsRoom = 20;

  std::string& FTarget;
  std::size_t FSize = 0;
  char FText[kRoom];
};

// Copies a part of a line: names and fixed words are mostly short, and a copy of a known size is a move or two where
// a call of the library's copy costs more than the copy itself.
[[gnu::always_inline]] inline char* CopyPart(char* AOut, std::string_view APart) noexcept {
  const char* from = APart.data();
  const std::size_t size = APart.size();
  if (size > 16) {
    std::memcpy(AOut, from, size);
  } else if (size >= 8) {
    std::memcpy(AOut, from, 8);
    std::memcpy(AOut + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(AOut, from, 4);
    std::memcpy(AOut + size - 4, from + size - 4, 4);
  } else {
    for (std::size_t i = 0; i < size; ++i) AOut[i] = from[i];
  }
  return AOut + size;
}

// Appends a line whose parts are all at hand: the room for all of them is made in the target once, and each part
// is copied into it. Given one by one, the parts of a fixed size (the words between names) are copied in a move or
// two that the compiler sizes; in a list, each part's size is looked at as the line is written.
template <class... TParts>
[[gnu::always_inline]] inline void AppendParts(std::string& ATarget, const TParts&... AParts) {
  const std::size_t at = ATarget.size();
  ATarget.resize(at + (std::string_view(AParts).size() + ... + 0));
  char* out = ATarget.data() + at;
  ((out = CopyPart(out, std::string_view(AParts))), ...);
}
inline void AppendParts(std::string& ATarget, std::initializer_list<std::string_view> AParts) {
  std::size_t size = 0;
  for (const std::string_view part : AParts) size += part.size();
  const std::size_t at = ATarget.size();
  ATarget.resize(at + size);
  char* out = ATarget.data() + at;
  for (const std::string_view part : AParts) out = CopyPart(out, part);
}

}  // namespace korvella
