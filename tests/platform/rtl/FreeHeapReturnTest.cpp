// Tests of ReleaseFreeHeap on the system allocator: a burst made on several threads and freed on another, as the
// sweep frees a flood's sessions, goes back to the system although a few scattered blocks of it live on (the
// browser's session, log lines). The allocator gives back only the top of each arena on its own, so a survivor near
// the top would otherwise hold every free page below it.
#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/rtl/HeapRelease.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVELLA_TEST_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KORVELLA_TEST_OWN_ALLOCATOR 1
#endif
#endif

namespace korvella {
namespace {

constexpr int kThreads = 4;
constexpr std::size_t kBlocksPerThread = 120000;  // about 24 MiB a thread in the sizes below
constexpr std::size_t kKeepEvery = 2000;          // one survivor in so many blocks: one every few hundred KiB
constexpr std::size_t kKiB = 1024;

// The process's anonymous resident memory in KiB (its heap, with every arena).
std::size_t ResidentAnonKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "RssAnon:") {
      std::size_t kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

// Sizes of a session's small objects, in turn.
std::size_t BlockSize(std::size_t AIndex) { return 32 + (AIndex % 12) * 32; }

// Fills AInto with blocks, each written to, as a request's objects are.
void MakeBurst(std::vector<void*>& AInto) {
  for (std::size_t i = 0; i < AInto.size(); ++i) {
    AInto[i] = ::operator new(BlockSize(i));
    std::memset(AInto[i], 0x5a, BlockSize(i));
  }
}

TEST(FreeHeapReturn, ABurstFreedElsewhereGoesBackDespiteScatteredSurvivors) {
#ifdef KORVELLA_TEST_OWN_ALLOCATOR
  GTEST_SKIP() << "the sanitizer's allocator holds freed blocks in quarantine";
#endif
  std::vector<std::vector<void*>> bursts(kThreads, std::vector<void*>(kBlocksPerThread, nullptr));
  ReleaseFreeHeap();
  const std::size_t before = ResidentAnonKiB();

  // Each on a thread of its own, and so in an arena of its own.
  std::vector<std::thread> makers;
  for (auto& burst : bursts) makers.emplace_back([&burst] { MakeBurst(burst); });
  for (auto& maker : makers) maker.join();
  const std::size_t peak = ResidentAnonKiB();
  ASSERT_GT(peak, before + 48 * kKiB) << "the burst grew the heap too little: the fixture shows nothing";

  std::vector<void*> survivors;
  for (auto& burst : bursts) {
    for (std::size_t i = 0; i < burst.size(); ++i) {
      if (i % kKeepEvery == kKeepEvery - 1)
        survivors.push_back(burst[i]);
      else
        ::operator delete(burst[i]);
    }
  }
  ReleaseFreeHeap();
  const std::size_t after = ResidentAnonKiB();
  const std::size_t left = after > before ? after - before : 0;  // giving back more than the burst is no fault
  EXPECT_LT(left, (peak - before) / 10)
      << "before " << before << " KiB, peak " << peak << " KiB, after " << after << " KiB";
  for (void* block : survivors) ::operator delete(block);
}

}  // namespace
}  // namespace korvella
