/* The release allocator's settings, read by jemalloc when the program starts.
 *
 * Freed pages are not handed back to the system on a timer: a server stopping with many thousands of sessions made
 * on several threads otherwise spends seconds advising the kernel of each freed run while other threads free into
 * the same arenas. The sweep of expired sessions hands the free pages back in one step (ReleaseFreeHeap), so a
 * flood's memory still returns. */
const char* malloc_conf = "dirty_decay_ms:-1,muzzy_decay_ms:-1";
