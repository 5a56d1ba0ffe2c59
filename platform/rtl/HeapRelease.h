// Giving the memory of many freed objects back to the system, whichever allocator the program was linked with.
#pragma once

#include <cstddef>

namespace korvella {

// Returns the free pages the allocator keeps to the system: the calling thread's cache of freed blocks, the system
// allocator's trim, and, when the program runs on jemalloc (linked into release builds of the serving programs), a
// purge of all its arenas, which otherwise give pages back only as later allocations pass through them.
void ReleaseFreeHeap() noexcept;

// Hands the blocks the calling thread keeps for its next allocations back: those of the node pool (TNodePool), with
// either allocator, and those of the allocator's own cache (jemalloc only; the system allocator has no such call).
// A thread that falls idle after a burst calls it: otherwise those blocks stay kept as long as it sleeps, and each
// keeps the page it lies in from going back to the system.
void ReleaseThreadCache() noexcept;

// ReleaseThreadCache, then the free pages of the arena the calling thread allocates from go back to the system
// (jemalloc only: the system allocator's trim is ReleaseFreeHeap's). A serving thread that falls idle calls it: the
// release allocator gives no pages back on its own, so a quiet server would otherwise hold the pages its last burst
// freed for as long as it stays quiet.
void ReleaseThreadArena() noexcept;

// The node pool's share of it (kept with the pool's lists, platform/rtl/NodePool.cpp): hands every block the calling
// thread keeps for its next markup elements back to the allocator; and how many it keeps now.
void ReleaseKeptPoolBlocks() noexcept;
std::size_t KeptPoolBlocks() noexcept;

}  // namespace korvella
