// Tests of giving free pages back on the serving programs' allocator: a thread falling idle after a burst leaves no
// free pages in its arena, which the allocator (set to give none back on its own) would otherwise hold for good.
#include <cstddef>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/rtl/HeapRelease.h"
#include "platform/rtl/KeptHeap.h"
#include "tests/heap/ArenaStats.h"

namespace korvella {
namespace {

TEST(HeapRelease, AThreadFallingIdleGivesItsArenasFreePagesBack) {
  if (!KeptHeapIsApart()) GTEST_SKIP() << "not on the release allocator";
  std::thread worker([] {
    // A burst of small objects and a few large ones, then all freed: their pages stay with the arena.
    std::vector<void*> burst;
    for (int i = 0; i < 40000; ++i) burst.push_back(::operator new(48));
    for (int i = 0; i < 8; ++i) burst.push_back(::operator new(200000));
    for (void* block : burst) ::operator delete(block);
    ReleaseThreadCache();
    ASSERT_GT(PagesOfThisThreadsArena("pdirty"), 100u) << "the burst left no free pages: the fixture shows nothing";

    ReleaseThreadArena();
    EXPECT_EQ(PagesOfThisThreadsArena("pdirty"), 0u);
  });
  worker.join();
}

}  // namespace
}  // namespace korvella
