// The test program's operator new and delete, with failures on demand (see FailingAllocations.h). Unarmed they are
// malloc and free; the aligned forms stay the library's, which pair among themselves.
#include "FailingAllocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace korvella::test {
namespace {

std::atomic<bool> GFailuresArmed{false};
std::atomic<long> GAllocationsToSkip{0};
std::atomic<long> GAllocationsToFail{0};
std::atomic<long> GAllocationsFailed{0};
thread_local bool tSparedFromFailures = false;

// While armed, each call on a thread that is not spared uses up one skip, and once the skips are
// gone each call uses up one failure. With Skip 2 and Count 1 the skip counter reads 2, then 1,
// then 0. The third call reads 1 from the failure counter and fails, and later calls find both
// counters spent and pass.
bool AllocationFailsNow() noexcept {
  if (!GFailuresArmed.load(std::memory_order_acquire) || tSparedFromFailures) return false;
  if (GAllocationsToSkip.fetch_sub(1) > 0) return false;
  if (GAllocationsToFail.fetch_sub(1) <= 0) return false;
  GAllocationsFailed.fetch_add(1);
  return true;
}

void* AllocateOrFail(std::size_t Size) {
  if (AllocationFailsNow()) throw std::bad_alloc();
  // A zero size asks malloc for one byte, so new still answers a distinct block, and a malloc
  // failure raises bad_alloc just as an armed failure does.
  if (void* Block = std::malloc(Size == 0 ? 1 : Size)) return Block;
  throw std::bad_alloc();
}

void* AllocateOrNothing(std::size_t Size) noexcept {
  if (AllocationFailsNow()) return nullptr;
  return std::malloc(Size == 0 ? 1 : Size);
}

}  // namespace

TFailingAllocations::TFailingAllocations(long Skip, long Count) {
  // The creating thread is spared, so its own allocations never fail.
  tSparedFromFailures = true;
  GAllocationsToSkip = Skip;
  GAllocationsToFail = Count;
  GAllocationsFailed = 0;
  // The counters are stored before arming, and this release store pairs with the acquire load in
  // AllocationFailsNow, so a thread that sees the flag also sees the new counters.
  GFailuresArmed.store(true, std::memory_order_release);
}

TFailingAllocations::~TFailingAllocations() {
  GFailuresArmed.store(false, std::memory_order_release);
  tSparedFromFailures = false;
}

long TFailingAllocations::Failed() { return GAllocationsFailed.load(); }

}  // namespace korvella::test

void* operator new(std::size_t Size) { return korvella::test::AllocateOrFail(Size); }
void* operator new[](std::size_t Size) { return korvella::test::AllocateOrFail(Size); }
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept { return korvella::test::AllocateOrNothing(Size); }
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
  return korvella::test::AllocateOrNothing(Size);
}
// Each replaced new takes its block from malloc, so every delete form hands it to free.
void operator delete(void* Block) noexcept { std::free(Block); }
void operator delete[](void* Block) noexcept { std::free(Block); }
void operator delete(void* Block, std::size_t) noexcept { std::free(Block); }
void operator delete[](void* Block, std::size_t) noexcept { std::free(Block); }
void operator delete(void* Block, const std::nothrow_t&) noexcept { std::free(Block); }
void operator delete[](void* Block, const std::nothrow_t&) noexcept { std::free(Block); }
