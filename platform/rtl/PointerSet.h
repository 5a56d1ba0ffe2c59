// A set of object addresses in one flat table (open addressing, linear probing, at most half full): the look-up that
// long lists keep beside them. Unlike a node-based set it takes memory only when the table doubles, not for every
// address added, so filling it is linear in its addresses with a few allocations in all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace korvella {

template <class T>
class TPointerSet {
 public:
  TPointerSet() = default;
  template <class It>
  TPointerSet(It AFirst, It ALast) {
    for (; AFirst != ALast; ++AFirst) insert(*AFirst);
  }

  std::size_t size() const noexcept { return FCount; }
  bool empty() const noexcept { return FCount == 0; }
  std::size_t count(const T* AItem) const noexcept { return Find(AItem) != kNone ? 1 : 0; }

  // Adds AItem (not null); false when it was there already.
  bool insert(const T* AItem) {
    if ((FCount + 1) * 2 > FSlots.size()) Rehash(FSlots.empty() ? kFirstSize : FSlots.size() * 2);
    const std::size_t mask = FSlots.size() - 1;
    for (std::size_t i = SlotOf(AItem, mask);; i = (i + 1) & mask) {
      if (FSlots[i] == AItem) return false;
      if (FSlots[i] != nullptr) continue;
      FSlots[i] = AItem;
      ++FCount;
      return true;
    }
  }
  template <class It>
  void insert(It AFirst, It ALast) {
    for (; AFirst != ALast; ++AFirst) insert(*AFirst);
  }

  // Takes AItem out; 0 when it was not there. The items after it in its run move back, so that no look-up stops
  // early at the hole.
  std::size_t erase(const T* AItem) noexcept {
    std::size_t hole = Find(AItem);
    if (hole == kNone) return 0;
    const std::size_t mask = FSlots.size() - 1;
    FSlots[hole] = nullptr;
    --FCount;
    for (std::size_t i = (hole + 1) & mask; FSlots[i] != nullptr; i = (i + 1) & mask) {
      const std::size_t home = SlotOf(FSlots[i], mask);
      // The item stays when its home lies cyclically in (hole, i].
      const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
      if (stays) continue;
      FSlots[hole] = FSlots[i];
      FSlots[i] = nullptr;
      hole = i;
    }
    return 1;
  }

  void clear() noexcept {
    FSlots.clear();
    FCount = 0;
  }

 private:
  static constexpr std::size_t kNone = ~std::size_t{0};
  static constexpr std::size_t kFirstSize = 16;

  static std::size_t SlotOf(const T* AItem, std::size_t AMask) noexcept {
    // Objects are at least 16-byte aligned: the low bits say nothing.
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(AItem) >> 4) * 0x9E3779B97F4A7C15ull) & AMask;
  }
  std::size_t Find(const T* AItem) const noexcept {
    if (FSlots.empty() || AItem == nullptr) return kNone;
    const std::size_t mask = FSlots.size() - 1;
    for (std::size_t i = SlotOf(AItem, mask);; i = (i + 1) & mask) {
      if (FSlots[i] == AItem) return i;
      if (FSlots[i] == nullptr) return kNone;
    }
  }
  void Rehash(std::size_t ASize) {
    std::vector<const T*> old = std::exchange(FSlots, std::vector<const T*>(ASize, nullptr));
    FCount = 0;
    for (const T* item : old)
      if (item != nullptr) insert(item);
  }

  std::vector<const T*> FSlots;
  std::size_t FCount = 0;
};

}  // namespace korvella
