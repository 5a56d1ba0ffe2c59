// A list of trivially copyable items that keeps its first few items inside the object: for the short lists most
// objects hold (a control has two notification partners), no memory of its own, in the room of a vector (a list of
// two pointers is three words). Longer lists move to memory that grows by doubling. It offers the part of a vector's
// interface such lists use; iterators are plain pointers, valid until the list grows or an item is erased.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <type_traits>

namespace korvella {

template <class T, std::size_t N>
class TInlineList {
  static_assert(std::is_trivially_copyable_v<T>, "items are moved as bytes");
  static_assert(N > 0, "at least one item is kept inside");

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<T*>;
  using const_reverse_iterator = std::reverse_iterator<const T*>;

  TInlineList() noexcept {}
  ~TInlineList() { Release(); }
  TInlineList(const TInlineList&) = delete;
  TInlineList& operator=(const TInlineList&) = delete;

  std::size_t size() const noexcept { return FSize; }
  bool empty() const noexcept { return FSize == 0; }
  std::size_t capacity() const noexcept { return FCapacity; }

  T* data() noexcept { return OnHeap() ? FHeap : FInline; }
  const T* data() const noexcept { return OnHeap() ? FHeap : FInline; }
  T* begin() noexcept { return data(); }
  T* end() noexcept { return data() + FSize; }
  const T* begin() const noexcept { return data(); }
  const T* end() const noexcept { return data() + FSize; }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

  T& operator[](std::size_t AIndex) noexcept { return data()[AIndex]; }
  const T& operator[](std::size_t AIndex) const noexcept { return data()[AIndex]; }
  T& back() noexcept { return data()[FSize - 1]; }

  void push_back(const T& AItem) {
    if (FSize == FCapacity) Grow();
    data()[FSize++] = AItem;
  }
  void pop_back() noexcept { --FSize; }
  // Removes the item at APosition (an iterator of this list); answers the position after it.
  T* erase(T* APosition) noexcept {
    T* last = end();
    std::memmove(static_cast<void*>(APosition), APosition + 1, static_cast<std::size_t>(last - APosition - 1) * sizeof(T));
    --FSize;
    return APosition;
  }

 private:
  bool OnHeap() const noexcept { return FCapacity > N; }
  void Grow() {
    const std::uint32_t capacity = FCapacity * 2;
    T* items = std::allocator<T>().allocate(capacity);
    std::memcpy(static_cast<void*>(items), data(), FSize * sizeof(T));
    Release();
    FHeap = items;
    FCapacity = capacity;
  }
  void Release() noexcept {
    if (OnHeap()) std::allocator<T>().deallocate(FHeap, FCapacity);
  }

  union {
    T FInline[N];
    T* FHeap;
  };
  std::uint32_t FSize = 0;
  std::uint32_t FCapacity = N;
};

}  // namespace korvella
