// Upper-casing of registered names: names are registered and looked up in upper case, ASCII letters only, so that
// every render context and container compares them alike and no locale is consulted. A name is turned eight bytes at
// a time; the posted lines' name hash folds its words the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace korvella {

// Eight bytes of a name at once with their lower-case ASCII letters made upper-case (bytes from 0x80 up stay as they
// are): per byte, the high bit of b + 0x1f says b >= 'a', that of b + 0x05 says b > 'z', neither sum carries into the
// next byte, and the letter's 0x20 is the high bit shifted down.
constexpr std::uint64_t FoldedNameWord(std::uint64_t AWord) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  const std::uint64_t low = AWord & (0x7f * ones);
  const std::uint64_t fromA = low + (0x80 - 'a') * ones;
  const std::uint64_t pastZ = low + (0x80 - 'z' - 1) * ones;
  return AWord ^ ((fromA & ~pastZ & ~AWord & (0x80 * ones)) >> 2);
}

// Turns the ASCII letters a-z of AName into A-Z; every other byte stays as it is.
inline void UpperCaseNameInPlace(std::string& AName) noexcept {
  char* p = AName.data();
  char* const end = p + AName.size();
  for (; end - p >= static_cast<std::ptrdiff_t>(sizeof(std::uint64_t)); p += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    word = FoldedNameWord(word);
    std::memcpy(p, &word, sizeof word);
  }
  for (; p < end; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}

}  // namespace korvella
