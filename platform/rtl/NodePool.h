// Blocks for the small objects a render makes and frees by the hundred (markup elements and their content lists).
// Each thread keeps a bounded number of freed blocks of each small size and hands them out again before it asks the
// allocator, so that building and freeing an element tree per reply costs little more than a list push and pop.
// At most kKeptPerSize blocks of each size are kept per thread (enough for the element trees of a reply, which the
// next reply frees); the rest go back to the allocator at once, and a
// thread that ends gives back what it kept. Builds with a memory checker pass every block straight to the allocator,
// so that a block used after it was freed is still found.
#pragma once

#include <cstddef>

namespace korvella {

class TNodePool {
 public:
  // Largest block kept, and how many of each size a thread keeps.
  static constexpr std::size_t kLargestKept = 256;
  static constexpr std::size_t kKeptPerSize = 1024;

  // A block of ASize bytes (aligned as operator new aligns); raises std::bad_alloc as operator new does.
  static void* Allocate(std::size_t ASize);
  // Gives back a block Allocate made with the same ASize.
  static void Release(void* ABlock, std::size_t ASize) noexcept;
};

// Class-scope allocation through the pool, for a class (and its descendants) whose objects are made and freed often.
#define KV_POOLED_ALLOCATION                                                                                         \
  static void* operator new(std::size_t ASize) { return ::korvella::TNodePool::Allocate(ASize); }                  \
  static void operator delete(void* ABlock, std::size_t ASize) noexcept { ::korvella::TNodePool::Release(ABlock, ASize); }

// A standard allocator over the pool, for the small arrays that belong to pooled objects (the item list of a
// markup element's contents): arrays of up to kLargestKept bytes then come from the pool too.
template <class T>
struct TNodePoolAllocator {
  using value_type = T;
  TNodePoolAllocator() noexcept = default;
  template <class U>
  TNodePoolAllocator(const TNodePoolAllocator<U>& /*AOther*/) noexcept {}
  T* allocate(std::size_t ACount) { return static_cast<T*>(TNodePool::Allocate(ACount * sizeof(T))); }
  void deallocate(T* ABlock, std::size_t ACount) noexcept { TNodePool::Release(ABlock, ACount * sizeof(T)); }
  template <class U>
  bool operator==(const TNodePoolAllocator<U>& /*AOther*/) const noexcept {
    return true;
  }
};

}  // namespace korvella
