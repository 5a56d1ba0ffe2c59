// Small sets over enumerations, used for flag parameters: TSet<TReplaceFlag>{rfReplaceAll, rfIgnoreCase}.
// An element is stored as bit number ord(e); every ordinal must be below N. All operations are constexpr. A set of
// at most 8, 16 or 32 elements takes that many bits: every component carries one (its state), so its size counts.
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

  // The narrowest word that holds N bits, and as many 64-bit words as larger sets need.
  using TWord = std::conditional_t<N <= 8, std::uint8_t,
                                   std::conditional_t<N <= 16, std::uint16_t,
                                                      std::conditional_t<N <= 32, std::uint32_t, std::uint64_t>>>;
  static constexpr int kBits = static_cast<int>(sizeof(TWord)) * 8;
  static constexpr int kWords = (N + kBits - 1) / kBits;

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
    return (FWords[i / kBits] >> (i % kBits)) & 1u;
  }
  constexpr TSet& Include(E e) noexcept {
    const int i = Ord(e);
    if (i >= 0 && i < N) FWords[i / kBits] |= Bit(i);
    return *this;
  }
  constexpr TSet& Exclude(E e) noexcept {
    const int i = Ord(e);
    if (i >= 0 && i < N) FWords[i / kBits] &= static_cast<TWord>(~Bit(i));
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
    s.FWords[0] = static_cast<TWord>(Mask & kLowMask);
    return s;
  }

  // Union, difference, intersection.
  friend constexpr TSet operator+(TSet a, const TSet& b) noexcept {
    for (int w = 0; w < kWords; ++w) a.FWords[w] |= b.FWords[w];
    return a;
  }
  friend constexpr TSet operator-(TSet a, const TSet& b) noexcept {
    for (int w = 0; w < kWords; ++w) a.FWords[w] &= static_cast<TWord>(~b.FWords[w]);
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
  static constexpr TWord Bit(int i) noexcept { return static_cast<TWord>(std::uint64_t{1} << (i % kBits)); }
  static constexpr std::uint64_t kLowMask = N >= 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << (N % 64)) - 1);

  TWord FWords[kWords] = {};
};

}  // namespace korvella
