// Giving the memory of many freed objects back to the system, whichever allocator the program was linked with.
#pragma once

namespace korvella {

// Returns the free pages the allocator keeps to the system: the system allocator's trim, and, when the program runs
// on jemalloc (linked into release builds of the serving programs), a purge of all its arenas, which otherwise give
// pages back only as later allocations pass through them.
void ReleaseFreeHeap() noexcept;

}  // namespace korvella
