// A heap apart for the small blocks a server keeps for good once it has made them: the per-thread caches that a
// request fills the first time a thread meets a class or a name. Such a block, made among the objects of a burst of
// sessions, would keep the run of pages it lies in from going back once the burst's objects are freed; kept apart,
// it leaves those pages free. With the release allocator (jemalloc) the blocks come from an arena of their own and
// bypass the thread's cache; with any other allocator they are ordinary blocks.
#pragma once

#include <cstddef>

namespace korvella {

// A block of ASize bytes (aligned as operator new aligns) from the kept heap; raises std::bad_alloc as operator new
// does. Meant for cold paths: each call takes the allocator's arena lock.
void* AllocateKept(std::size_t ASize);
// Gives back a block AllocateKept made with the same ASize.
void ReleaseKept(void* ABlock, std::size_t ASize) noexcept;
// Whether kept blocks really lie apart from ordinary ones (false with the system allocator).
bool KeptHeapIsApart() noexcept;

// A standard allocator over the kept heap, for the containers of such caches.
template <class T>
struct TKeptAllocator {
  using value_type = T;
  TKeptAllocator() noexcept = default;
  template <class U>
  TKeptAllocator(const TKeptAllocator<U>& /*AOther*/) noexcept {}
  T* allocate(std::size_t ACount) { return static_cast<T*>(AllocateKept(ACount * sizeof(T))); }
  void deallocate(T* ABlock, std::size_t ACount) noexcept { ReleaseKept(ABlock, ACount * sizeof(T)); }
  template <class U>
  bool operator==(const TKeptAllocator<U>& /*AOther*/) const noexcept {
    return true;
  }
};

}  // namespace korvella
