// Tests of the per-thread pool of small blocks: a block given back at one size serves every later size of its list
// whole, blocks kept by an ending thread go back, and sizes beyond the pool still work.
#include <malloc.h>

#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace korvella
