// An ordered list of distinct pointers that tells whether it holds one without walking it once it is long. Forms of
// many controls keep such lists (tab lists, component lists): asking "is it listed?" or taking one out is then not a
// walk of all the others, while a short list (most of them) is walked and carries no index at all.
//
// Items are taken out searching from the end, where lists are mostly emptied. Reordering through the iterators
// (a sort) is allowed; replacing an item through them is not (the index would not know).
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/rtl/PointerSet.h"

namespace korvella {

template <class T>
class TIndexedList {
 public:
  using value_type = T*;
  using iterator = typename std::vector<T*>::iterator;
  using const_iterator = typename std::vector<T*>::const_iterator;
  // From this length on the list keeps an index of its items.
  static constexpr std::size_t kIndexFrom = 128;

  TIndexedList() = default;
  TIndexedList(const TIndexedList& AOther) : FItems(AOther.FItems) { Reindex(); }
  TIndexedList& operator=(const TIndexedList& AOther) {
    if (this != &AOther) {
      FItems = AOther.FItems;
      Reindex();
    }
    return *this;
  }
  TIndexedList(TIndexedList&&) noexcept = default;
  TIndexedList& operator=(TIndexedList&&) noexcept = default;

  bool Contains(const T* AItem) const noexcept {
    if (FIndex) return FIndex->count(AItem) != 0;
    return std::find(FItems.begin(), FItems.end(), AItem) != FItems.end();
  }
  // The position of AItem; -1 when it is not listed.
  int IndexOf(const T* AItem) const noexcept {
    if (FIndex && FIndex->count(AItem) == 0) return -1;
    for (std::size_t i = FItems.size(); i > 0; --i)
      if (FItems[i - 1] == AItem) return static_cast<int>(i - 1);
    return -1;
  }
  // Appends AItem, which must not be listed yet.
  void push_back(T* AItem) {
    FItems.push_back(AItem);
    Indexed(AItem);
  }
  // Puts AItem, which must not be listed yet, before position APosition (at the end when beyond it).
  void Insert(std::size_t APosition, T* AItem) {
    FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(std::min(APosition, FItems.size())), AItem);
    Indexed(AItem);
  }
  // Takes AItem out; false when it was not listed.
  bool Remove(const T* AItem) {
    const int position = IndexOf(AItem);
    if (position < 0) return false;
    FItems.erase(FItems.begin() + position);
    if (FIndex) FIndex->erase(AItem);
    return true;
  }
  T* PopBack() {
    T* last = FItems.back();
    FItems.pop_back();
    if (FIndex) FIndex->erase(last);
    return last;
  }
  void clear() noexcept {
    FItems.clear();
    FIndex.reset();
  }

  std::size_t size() const noexcept { return FItems.size(); }
  bool empty() const noexcept { return FItems.empty(); }
  T* operator[](std::size_t AIndex) const noexcept { return FItems[AIndex]; }
  T* front() const noexcept { return FItems.front(); }
  T* back() const noexcept { return FItems.back(); }
  iterator begin() noexcept { return FItems.begin(); }
  iterator end() noexcept { return FItems.end(); }
  const_iterator begin() const noexcept { return FItems.begin(); }
  const_iterator end() const noexcept { return FItems.end(); }

 private:
  void Indexed(const T* AItem) {
    if (FIndex) {
      FIndex->insert(AItem);
    } else if (FItems.size() >= kIndexFrom) {
      Reindex();
    }
  }
  void Reindex() {
    if (FItems.size() < kIndexFrom) {
      FIndex.reset();
      return;
    }
    FIndex = std::make_unique<TPointerSet<T>>(FItems.begin(), FItems.end());
  }

  std::vector<T*> FItems;
  std::unique_ptr<TPointerSet<T>> FIndex;
};

}  // namespace korvella
