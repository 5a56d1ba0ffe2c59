// Sessions' own heaps on the serving programs' allocator: where a session's blocks go, and that a heap is freed
// only once nothing in it is in use any more (freeing it earlier would pull memory from under a live session).
#include "platform/rtl/SessionHeaps.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/rtl/HeapRelease.h"

extern "C" int mallctl(const char* name, void* oldp, std::size_t* oldlenp, void* newp, std::size_t newlen)
    __attribute__((weak));

namespace korvella {
namespace {

constexpr unsigned kNoHeap = ~0U;
constexpr std::size_t kBlockSizes[] = {24, 200, 3000, 40000};

// The allocator's heap (arena) the block lies in.
unsigned HeapOf(const void* ABlock) {
  unsigned heap = kNoHeap;
  std::size_t length = sizeof(heap);
  return mallctl("arenas.lookup", &heap, &length, &ABlock, sizeof(ABlock)) == 0 ? heap : kNoHeap;
}

struct TFree {
  void operator()(void* ABlock) const noexcept { std::free(ABlock); }
};
using TBlock = std::unique_ptr<void, TFree>;

// Nothing in the thread's cache, so that every block below comes from the heap the thread allocates in.
TBlock Allocate(std::size_t ASize) {
  ReleaseThreadCache();
  return TBlock(std::malloc(ASize));
}

// Blocks made while the first session of a fresh heap is made.
std::vector<TBlock> BlocksOfFreshHeap(std::size_t ASize, int ACount) {
  std::vector<TBlock> blocks;
  blocks.reserve(static_cast<std::size_t>(ACount));  // the list itself is none of the session's
  for (int i = 0; i <= kSessionsPerHeap && blocks.empty(); ++i) {
    const std::size_t heaps = SessionHeapCount();
    const TNewSessionHeap scope;
    if (SessionHeapCount() == heaps) continue;
    for (int j = 0; j < ACount; ++j) blocks.push_back(Allocate(ASize));
  }
  return blocks;
}

// The current heap takes its full share of sessions, so that the next session starts a new one.
void FillCurrentHeap() {
  for (int i = 0; i < kSessionsPerHeap; ++i) const TNewSessionHeap scope;
}

// Whether there are session heaps at all (entering one makes the first).
bool HeapsInUse() {
  { const TNewSessionHeap probe; }
  return mallctl != nullptr && SessionHeapCount() > 0;
}

class SessionHeaps : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HeapsInUse()) GTEST_SKIP() << "the program runs without the release allocator (or without its statistics)";
  }
};

TEST_F(SessionHeaps, ASessionsBlocksGoToItsHeapAndTheThreadsOwnBlocksDoNot) {
  for (const std::size_t size : kBlockSizes) {
    SCOPED_TRACE(size);
    const TBlock own = Allocate(size);
    TBlock session, cached, notMoved, resumed;
    for (int i = 0; i <= kSessionsPerHeap && session == nullptr; ++i) {
      const std::size_t heaps = SessionHeapCount();
      const TNewSessionHeap scope;
      if (SessionHeapCount() == heaps) continue;
      session = Allocate(size);
      {
        const TOwnHeap ownHeap;
        cached = Allocate(size);
      }
      {
        const TOwnHeap ownHeap(false);
        notMoved = Allocate(size);
      }
      resumed = Allocate(size);
    }
    ASSERT_NE(session, nullptr);
    const TBlock after = Allocate(size);
    const unsigned heap = HeapOf(session.get());
    EXPECT_NE(heap, HeapOf(own.get()));
    EXPECT_EQ(HeapOf(cached.get()), HeapOf(own.get())) << "a thread's cache grew in the heap of new sessions";
    EXPECT_EQ(HeapOf(notMoved.get()), heap);
    EXPECT_EQ(HeapOf(resumed.get()), heap) << "the heap of new sessions was left for good";
    EXPECT_EQ(HeapOf(after.get()), HeapOf(own.get()));
  }
}

TEST_F(SessionHeaps, AnOlderHeapIsFreedOnlyOnceNothingInItIsInUse) {
  for (const std::size_t size : kBlockSizes) {
    SCOPED_TRACE(size);
    std::vector<TBlock> blocks = BlocksOfFreshHeap(size, 2);
    ASSERT_EQ(blocks.size(), 2U);
    FillCurrentHeap();
    FreeEmptySessionHeaps();  // any older heap of earlier cases
    const std::size_t heaps = SessionHeapCount();

    blocks[0].reset();
    EXPECT_EQ(FreeEmptySessionHeaps(), 0U) << "freed while a block in it was in use";
    EXPECT_EQ(SessionHeapCount(), heaps);
    blocks[1].reset();
    EXPECT_EQ(FreeEmptySessionHeaps(), 1U);
    EXPECT_EQ(SessionHeapCount(), heaps - 1);
  }
}

TEST_F(SessionHeaps, TheHeapNewSessionsGoToIsKeptEvenWhenEmpty) {
  std::vector<TBlock> blocks = BlocksOfFreshHeap(kBlockSizes[0], 1);
  ASSERT_EQ(blocks.size(), 1U);
  FreeEmptySessionHeaps();
  const std::size_t heaps = SessionHeapCount();
  blocks.clear();
  EXPECT_EQ(FreeEmptySessionHeaps(), 0U);
  EXPECT_EQ(SessionHeapCount(), heaps);
}

}  // namespace
}  // namespace korvella
