// Tests of the per-thread pool of small blocks: a block given back at one size serves every later size of its list
// whole, blocks kept by an ending thread or one falling idle go back, and sizes beyond the pool still work.
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/rtl/HeapRelease.h"
#include "platform/rtl/NodePool.h"

namespace korvella {
namespace {

// Every block is written whole, so that a block too small for its request shows up at once as a usable size below it.
void* Filled(std::size_t ASize) {
  void* block = TNodePool::Allocate(ASize);
  EXPECT_GE(malloc_usable_size(block), ASize) << ASize;
  std::memset(block, 0xA5, ASize);
  return block;
}

TEST(NodePool, ABlockGivenBackServesEveryLaterSizeOfItsListWhole) {
  struct Case {
    std::size_t Freed, Asked;
  };
  const Case cases[] = {
      {1, 16}, {17, 32}, {145, 160}, {150, 152}, {241, 256}, {256, 256}, {48, 33}, {257, 300}, {4000, 4096},
  };
  for (const Case& c : cases) {
    TNodePool::Release(Filled(c.Freed), c.Freed);
    void* again = Filled(c.Asked);
    TNodePool::Release(again, c.Asked);
  }
}

TEST(NodePool, BlocksBeyondWhatAThreadKeepsAndThoseOfAnEndedThreadGoBack) {
  std::thread worker([] {
    constexpr std::size_t count = TNodePool::kKeptPerSize + 40;
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < count; ++i) blocks.push_back(Filled(64));
    for (void* block : blocks) TNodePool::Release(block, 64);
    // Taken again from what the thread kept: each block still whole.
    for (std::size_t i = 0; i < TNodePool::kKeptPerSize; ++i) blocks[i] = Filled(64);
    for (std::size_t i = 0; i < TNodePool::kKeptPerSize; ++i) TNodePool::Release(blocks[i], 64);
  });
  worker.join();
  TNodePool::Release(nullptr, 64);
}

// A thread falling idle hands back what it keeps: otherwise blocks freed late in a burst stay kept while it sleeps,
// each holding its page from the system after the burst's other objects are gone.
TEST(NodePool, AThreadFallingIdleHandsBackEveryBlockItKeeps) {
  std::thread worker([] {
    const std::size_t sizes[] = {16, 40, 64, 200, 256};
    std::vector<void*> blocks;
    for (std::size_t size : sizes)
      for (int i = 0; i < 3; ++i) blocks.push_back(Filled(size));
    for (std::size_t i = 0; i < blocks.size(); ++i) TNodePool::Release(blocks[i], sizes[i / 3]);
    if (KeptPoolBlocks() == 0) GTEST_SKIP() << "no pooling in this build";
    EXPECT_EQ(KeptPoolBlocks(), blocks.size());

    ReleaseThreadCache();
    EXPECT_EQ(KeptPoolBlocks(), 0u);
    // The pool keeps serving and keeping afterwards.
    TNodePool::Release(Filled(64), 64);
    EXPECT_EQ(KeptPoolBlocks(), 1u);
    ReleaseFreeHeap();
    EXPECT_EQ(KeptPoolBlocks(), 0u);
  });
  worker.join();
}

// Arrays through the allocator give their blocks back at the size they were made with: a block given back at
// another size would later serve a list it is too small for, which the blocks taken afterwards show.
TEST(NodePool, ArraysThroughTheAllocatorGiveTheirBlocksBackWhole) {
  std::thread worker([] {
    {
      std::vector<std::uint64_t, TNodePoolAllocator<std::uint64_t>> values;
      for (std::uint64_t i = 0; i < 100; ++i) values.push_back(i * 7);
      for (std::uint64_t i = 0; i < 100; ++i) ASSERT_EQ(values[i], i * 7);
    }
    for (std::size_t size = 8; size <= TNodePool::kLargestKept; size += 8) TNodePool::Release(Filled(size), size);
  });
  worker.join();
}

}  // namespace
}  // namespace korvella
