// Small sets over enumerations, used for flag parameters: TSet<TReplaceFlag>{rfReplaceAll, rfIgnoreCase}.
// An element is stored as bit number ord(e); every ordinal must be below N. All operations are constexpr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace korvella {

template <class E, int N = 64>
class TSet {
  static_assert(std::is_enum_v<E>, "TSet holds enumeration values");
  static_assert(N > 0 && N <= 256, "TSet supports 1..256 elements");

  static constexpr int kWords = (N + 63) / 64;

 public:
  using element_type = E;
  static constexpr int Capacity = N;

  constexpr TSet() noexcept = default;
  constexpr TSet(std::initializer_list<E> Elements) noexcept {
    for (E e : Elements) Include(e);
  }

  [[nodiscard]] constexpr bool Contains(E e) const noexcept {
    const int i = Ord(e);
    if (i < 0 || i >= N) return false;
    return (FWords[i / 64] >> (i % 64)) & 1u;
  }
  constexpr TSet& Include(E e) noexcept {
    const int i = Ord(e);
    if (i >= 0 && i < N) FWords[i / 64] |= (std::uint64_t{1} << (i % 64));
    return *this;
  }
  constexpr TSet& Exclude(E e) noexcept {
    const int i = Ord(e);
    if (i >= 0 && i < N) FWords[i / 64] &= ~(std::uint64_t{1} << (i % 64));
    return *this;
  }

  [[nodiscard]] constexpr bool Empty() const noexcept {
    for (int w = 0; w < kWords; ++w)
      if (FWords[w] != 0) return false;
    return true;
  }
  // Number of elements in the set.
  [[nodiscard]] constexpr int Count() const noexcept {
    int n = 0;
    for (int w = 0; w < kWords; ++w)
      for (std::uint64_t b = FWords[w]; b != 0; b &= b - 1) ++n;
    return n;
  }

  // The set as a bit mask (bit i = ordinal i); only for sets of at most 64 elements.
  [[nodiscard]] constexpr std::uint64_t Bits() const noexcept
    requires(N <= 64)
  {
    return FWords[0];
  }
  [[nodiscard]] static constexpr TSet FromBits(std::uint64_t Mask) noexcept
    requires(N <= 64)
  {
    TSet s;
    s.FWords[0] = Mask & kLowMask;
    return s;
  }

  // Union, difference, intersection.
  friend constexpr TSet operator+(TSet a, const TSet& b) noexcept {
    for (int w = 0; w < kWords; ++w) a.FWords[w] |= b.FWords[w];
    return a;
  }
  friend constexpr TSet operator-(TSet a, const TSet& b) noexcept {
    for (int w = 0; w < kWords; ++w) a.FWords[w] &= ~b.FWords[w];
    return a;
  }
  friend constexpr TSet operator*(TSet a, const TSet& b) noexcept {
    for (int w = 0; w < kWords; ++w) a.FWords[w] &= b.FWords[w];
    return a;
  }
  constexpr TSet& operator+=(const TSet& b) noexcept { return *this = *this + b; }
  constexpr TSet& operator-=(const TSet& b) noexcept { return *this = *this - b; }
  constexpr TSet& operator*=(const TSet& b) noexcept { return *this = *this * b; }
  friend constexpr bool operator==(const TSet& a, const TSet& b) noexcept {
    for (int w = 0; w < kWords; ++w)
      if (a.FWords[w] != b.FWords[w]) return false;
    return true;
  }
  // a <= b: every element of a is in b.
  friend constexpr bool operator<=(const TSet& a, const TSet& b) noexcept { return (a - b).Empty(); }

 private:
  static constexpr int Ord(E e) noexcept { return static_cast<int>(static_cast<std::underlying_type_t<E>>(e)); }
  static constexpr std::uint64_t kLowMask = N >= 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << (N % 64)) - 1);

  std::uint64_t FWords[kWords] = {};
};

}  // namespace korvella
