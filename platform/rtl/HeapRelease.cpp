// The allocator's free pages back to the system (see HeapRelease.h).
#include "platform/rtl/HeapRelease.h"

#include <malloc.h>

#include <cstddef>
#include <cstdio>

// jemalloc's control entry point; null unless the program was linked with it.
extern "C" int mallctl(const char* name, void* oldp, std::size_t* oldlenp, void* newp, std::size_t newlen)
    __attribute__((weak));

namespace korvella {
namespace {
// Every arena at once ("arena.<MALLCTL_ARENAS_ALL>.purge").
constexpr const char* kPurgeAllArenas = "arena.4096.purge";
constexpr const char* kFlushThreadCache = "thread.tcache.flush";
constexpr const char* kThreadArena = "thread.arena";
constexpr const char* kPurgeArenaFormat = "arena.%u.purge";
constexpr std::size_t kPurgeNameSize = 32;
}  // namespace

void ReleaseThreadCache() noexcept {
  // The pool's blocks first: they go back through the cache.
  ReleaseKeptPoolBlocks();
  if (mallctl != nullptr) mallctl(kFlushThreadCache, nullptr, nullptr, nullptr, 0);
}

void ReleaseThreadArena() noexcept {
  ReleaseThreadCache();
  if (mallctl == nullptr) return;
  unsigned arena = 0;
  std::size_t length = sizeof(arena);
  if (mallctl(kThreadArena, &arena, &length, nullptr, 0) != 0) return;
  char name[kPurgeNameSize];
  const int written = std::snprintf(name, sizeof name, kPurgeArenaFormat, arena);
  if (written <= 0 || static_cast<std::size_t>(written) >= sizeof name) return;
  mallctl(name, nullptr, nullptr, nullptr, 0);
}

void ReleaseFreeHeap() noexcept {
  // The cache first: the blocks it holds would keep their pages out of the purge.
  ReleaseThreadCache();
  if (mallctl != nullptr) mallctl(kPurgeAllArenas, nullptr, nullptr, nullptr, 0);
  ::malloc_trim(0);
}

}  // namespace korvella
