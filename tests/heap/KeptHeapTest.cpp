// Tests of the kept heap: caches filled during a burst of short-lived objects, from the kept heap, leave the burst's
// pages free once its objects are gone; and its allocator serves a container as the standard one does.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "platform/rtl/HeapRelease.h"
#include "platform/rtl/KeptHeap.h"
#include "tests/heap/ArenaStats.h"

namespace korvella {
namespace {

// Pages in use in the calling thread's arena, its cache of freed blocks handed back first.
std::size_t ActivePagesOfThisThread() {
  mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
  return PagesOfThisThreadsArena("pactive");
}

template <class Allocator>
using TCache = std::unordered_map<std::uintptr_t, std::uintptr_t, std::hash<std::uintptr_t>,
                                  std::equal_to<std::uintptr_t>, Allocator>;

// A burst of small blocks of mixed sizes, with one cache entry (and now and then its table's growth) made every
// thousand blocks, as a request fills a thread's cache while a flood of sessions is served; then the burst goes.
// Answers the pages the burst left in use.
template <class Allocator>
std::size_t PagesLeftByABurst(TCache<Allocator>& ACache) {
  constexpr std::size_t kBlocks = 60000;
  constexpr std::size_t kSizes[] = {16, 24, 32, 48, 64};
  const std::size_t before = ActivePagesOfThisThread();
  {
    std::vector<void*> burst;
    burst.reserve(kBlocks);
    for (std::size_t i = 0; i < kBlocks; ++i) {
      burst.push_back(::operator new(kSizes[i % std::size(kSizes)]));
      if (i % 1000 == 999) ACache.emplace(i, i);
    }
    for (std::size_t i = 0; i < kBlocks; ++i) ::operator delete(burst[i], kSizes[i % std::size(kSizes)]);
  }
  return ActivePagesOfThisThread() - before;
}

TEST(KeptHeap, ACacheFilledDuringABurstLeavesTheBurstsPagesFree) {
  if (!KeptHeapIsApart()) GTEST_SKIP() << "the system allocator has one heap for all blocks";
  // The fixture shows the fault first: the same cache on the ordinary heap keeps pages of the burst in use.
  TCache<std::allocator<std::pair<const std::uintptr_t, std::uintptr_t>>> ordinary;
  const std::size_t pinned = PagesLeftByABurst(ordinary);
  EXPECT_GE(pinned, 100u);
  ordinary.clear();

  TCache<TKeptAllocator<std::pair<const std::uintptr_t, std::uintptr_t>>> kept;
  EXPECT_LE(PagesLeftByABurst(kept), 8u) << "with the ordinary heap: " << pinned;
  EXPECT_EQ(kept.size(), 60u);
  ReleaseFreeHeap();
}

TEST(KeptHeap, ItsAllocatorServesAContainerThroughGrowthAndErasure) {
  TCache<TKeptAllocator<std::pair<const std::uintptr_t, std::uintptr_t>>> cache;
  for (std::uintptr_t i = 0; i < 5000; ++i) cache.emplace(i, i * 3);
  for (std::uintptr_t i = 0; i < 5000; i += 2) cache.erase(i);
  ASSERT_EQ(cache.size(), 2500u);
  for (std::uintptr_t i = 1; i < 5000; i += 2) EXPECT_EQ(cache.at(i), i * 3);
  cache.rehash(0);
  std::vector<int, TKeptAllocator<int>> numbers(1000, 7);
  numbers.resize(10);
  numbers.shrink_to_fit();
  EXPECT_EQ(numbers.back(), 7);
}

}  // namespace
}  // namespace korvella
