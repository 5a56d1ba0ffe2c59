// A list that holds no storage until its first item is added: for the lists most objects leave empty (a control
// owns no components), one pointer in the object instead of a vector's three. It offers the part of a vector's
// interface such lists use; iterators are plain pointers, valid as a vector's are.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace korvella {

template <class T>
class TLazyList {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<T*>;
  using const_reverse_iterator = std::reverse_iterator<const T*>;

  std::size_t size() const noexcept { return FItems ? FItems->size() : 0; }
  bool empty() const noexcept { return size() == 0; }

  T* begin() noexcept { return FItems ? FItems->data() : nullptr; }
  T* end() noexcept { return begin() + size(); }
  const T* begin() const noexcept { return FItems ? FItems->data() : nullptr; }
  const T* end() const noexcept { return begin() + size(); }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

  T& operator[](std::size_t AIndex) noexcept { return (*FItems)[AIndex]; }
  const T& operator[](std::size_t AIndex) const noexcept { return (*FItems)[AIndex]; }
  T& back() noexcept { return FItems->back(); }

  void push_back(const T& AItem) {
    if (!FItems) FItems = std::make_unique<std::vector<T>>();
    FItems->push_back(AItem);
  }
  // Removes the item at APosition (an iterator of this list); answers the position after it.
  T* erase(T* APosition) {
    const std::ptrdiff_t index = APosition - FItems->data();
    FItems->erase(FItems->begin() + index);
    return FItems->data() + index;
  }

 private:
  std::unique_ptr<std::vector<T>> FItems;
};

}  // namespace korvella
