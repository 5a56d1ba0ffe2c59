// Heaps of their own for sessions (see SessionHeaps.h), on jemalloc's arenas: a session heap is an arena made for
// it, a thread is moved between arenas with "thread.arena", and an arena that holds nothing is destroyed, which
// gives back its pages and its bookkeeping. A move costs some 5,000 instructions (the thread's cache changes
// arena), so a thread is moved only around the making of a session.
#include "platform/rtl/SessionHeaps.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/rtl/HeapRelease.h"

// jemalloc's control entry points; null unless the program was linked with it.
extern "C" int mallctl(const char* name, void* oldp, std::size_t* oldlenp, void* newp, std::size_t newlen)
    __attribute__((weak));
extern "C" int mallctlnametomib(const char* name, std::size_t* mibp, std::size_t* miblenp) __attribute__((weak));
extern "C" int mallctlbymib(const std::size_t* mib, std::size_t miblen, void* oldp, std::size_t* oldlenp, void* newp,
                            std::size_t newlen) __attribute__((weak));

namespace korvella {
namespace {

constexpr unsigned kNoHeap = ~0U;
constexpr std::size_t kMaxMib = 6;
// Where the arena's index goes in the names below.
constexpr std::size_t kArenaIndexAt = 1;
constexpr std::size_t kStatsArenaIndexAt = 2;

// A control name looked up once, for calls with an arena index put in.
struct TControl {
  std::array<std::size_t, kMaxMib> Mib{};
  std::size_t Length = 0;
  bool Load(const char* AName) noexcept {
    Length = Mib.size();
    return mallctlnametomib(AName, Mib.data(), &Length) == 0;
  }
  int Call(void* AOld, std::size_t* AOldLength, void* ANew, std::size_t ANewLength) const noexcept {
    return mallctlbymib(Mib.data(), Length, AOld, AOldLength, ANew, ANewLength);
  }
  TControl ForArena(std::size_t AAt, unsigned AIndex) const noexcept {
    TControl control = *this;
    control.Mib[AAt] = AIndex;
    return control;
  }
};

// The controls, looked up when first needed; Ready is false without jemalloc or without its statistics (which
// tell when a heap is empty: without them no heap could ever be freed, so none is made).
struct TControls {
  bool Ready = false;
  TControl ThreadArena, Create, Destroy, Epoch, SmallAllocated, LargeAllocated;
  TControls() noexcept {
    if (mallctl == nullptr || mallctlnametomib == nullptr || mallctlbymib == nullptr) return;
    bool stats = false;
    std::size_t length = sizeof(stats);
    if (mallctl("config.stats", &stats, &length, nullptr, 0) != 0 || !stats) return;
    Ready = ThreadArena.Load("thread.arena") && Create.Load("arenas.create") &&
            Destroy.Load("arena.0.destroy") && Epoch.Load("epoch") &&
            SmallAllocated.Load("stats.arenas.0.small.allocated") &&
            LargeAllocated.Load("stats.arenas.0.large.allocated");
  }
};

const TControls& Controls() noexcept {
  static const TControls controls;
  return controls;
}

// The heap new sessions go to and the older ones not yet freed; one lock for making, entering and freeing heaps,
// so that a heap is never freed between being picked and being entered.
struct THeaps {
  std::mutex Lock;
  unsigned Current = kNoHeap;
  int SessionsInCurrent = 0;
  std::vector<unsigned> Older;
};

THeaps& Heaps() noexcept {
  static THeaps heaps;
  return heaps;
}

// The calling thread's own arena (the one the allocator gave it) and the one it allocates in now; kNoHeap until
// the thread was first moved. Per thread by nature: each thread is moved on its own.
thread_local unsigned tOwnHeap = kNoHeap;
thread_local unsigned tHeap = kNoHeap;

bool MoveThreadTo(unsigned AHeap) noexcept {
  if (AHeap == tHeap) return true;
  unsigned previous = kNoHeap;
  std::size_t length = sizeof(previous);
  if (Controls().ThreadArena.Call(&previous, &length, &AHeap, sizeof(AHeap)) != 0) return false;
  if (tOwnHeap == kNoHeap) tOwnHeap = previous;
  tHeap = AHeap;
  return true;
}

// The heap for the next session: a new one when the current one has had its share of sessions (or there is none).
unsigned HeapForNewSession(THeaps& AHeaps) noexcept {
  if (AHeaps.Current == kNoHeap || AHeaps.SessionsInCurrent >= kSessionsPerHeap) {
    unsigned made = kNoHeap;
    std::size_t length = sizeof(made);
    if (Controls().Create.Call(&made, &length, nullptr, 0) != 0) return AHeaps.Current;
    try {
      if (AHeaps.Current != kNoHeap) AHeaps.Older.push_back(AHeaps.Current);
    } catch (...) {
      return AHeaps.Current;  // no room to list it: the older heap stays current (the new one stays empty)
    }
    AHeaps.Current = made;
    AHeaps.SessionsInCurrent = 0;
  }
  ++AHeaps.SessionsInCurrent;
  return AHeaps.Current;
}

std::size_t Allocated(unsigned AHeap) noexcept {
  std::size_t small = 0;
  std::size_t large = 0;
  std::size_t length = sizeof(small);
  const TControls& controls = Controls();
  if (controls.SmallAllocated.ForArena(kStatsArenaIndexAt, AHeap).Call(&small, &length, nullptr, 0) != 0)
    return SIZE_MAX;
  length = sizeof(large);
  if (controls.LargeAllocated.ForArena(kStatsArenaIndexAt, AHeap).Call(&large, &length, nullptr, 0) != 0)
    return SIZE_MAX;
  return small + large;
}

// Destroys the heap when it holds nothing; the allocator refuses while a thread still allocates in it.
bool FreeIfEmpty(unsigned AHeap) noexcept {
  if (Allocated(AHeap) != 0) return false;
  return Controls().Destroy.ForArena(kArenaIndexAt, AHeap).Call(nullptr, nullptr, nullptr, 0) == 0;
}

}  // namespace

TNewSessionHeap::TNewSessionHeap() noexcept {
  if (!Controls().Ready) return;
  THeaps& heaps = Heaps();
  std::lock_guard guard(heaps.Lock);
  const unsigned heap = HeapForNewSession(heaps);
  const unsigned left = tHeap;
  if (heap != kNoHeap && heap != left && MoveThreadTo(heap)) FLeft = left == kNoHeap ? tOwnHeap : left;
}

TNewSessionHeap::~TNewSessionHeap() {
  if (FLeft != kNoHeap) MoveThreadTo(FLeft);
}

TOwnHeap::TOwnHeap(bool AWhen) noexcept {
  if (!AWhen || tHeap == kNoHeap || tHeap == tOwnHeap) return;
  const unsigned left = tHeap;
  if (MoveThreadTo(tOwnHeap)) FLeft = left;
}

TOwnHeap::~TOwnHeap() {
  if (FLeft != kNoHeap) MoveThreadTo(FLeft);
}

std::size_t FreeEmptySessionHeaps() noexcept {
  if (!Controls().Ready) return 0;
  // Blocks of the heaps kept in this thread's cache count as in use.
  ReleaseThreadCache();
  THeaps& heaps = Heaps();
  std::lock_guard guard(heaps.Lock);
  if (heaps.Older.empty()) return 0;
  // The statistics are read as of now.
  std::uint64_t epoch = 1;
  std::size_t length = sizeof(epoch);
  if (Controls().Epoch.Call(&epoch, &length, &epoch, sizeof(epoch)) != 0) return 0;
  const std::size_t before = heaps.Older.size();
  std::erase_if(heaps.Older, [](unsigned AHeap) { return FreeIfEmpty(AHeap); });
  return before - heaps.Older.size();
}

std::size_t SessionHeapCount() noexcept {
  if (!Controls().Ready) return 0;
  THeaps& heaps = Heaps();
  std::lock_guard guard(heaps.Lock);
  return heaps.Older.size() + (heaps.Current != kNoHeap ? 1 : 0);
}

}  // namespace korvella
