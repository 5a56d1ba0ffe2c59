/* The release allocator's settings, read by jemalloc when the program starts.
 *
 * Freed pages are not handed back to the system on a timer: a server stopping with many thousands of sessions made
 * on several threads otherwise spends seconds advising the kernel of each freed run while other threads free into
 * the same arenas. The sweep of expired sessions hands the free pages back in one step (ReleaseFreeHeap), and a
 * serving thread that falls idle those of its arena (ReleaseThreadArena), so a flood's memory still returns and a
 * quiet server holds no pages it freed.
 *
 * What a flood leaves behind once its sessions are freed and purged is the allocator's own bookkeeping, kept for
 * good: a record of about 130 bytes for every run of pages it ever had in use at once, and the map from pages to
 * runs. Small objects live in runs of one to seven pages by default, so a flood that peaked at 1.1 GB left 109,000
 * records (14 MB); runs of up to 8 pages (never more than 512 objects each) cut their number about threefold.
 * Four arenas instead of four per processor: each arena keeps a partly filled run of every size it has served
 * and records of its own, and the listener's many threads, only a few of which serve at once (four by default),
 * would each get one. A server running many more threads at once may want more arenas ("narenas:N" in MALLOC_CONF). */
const char* malloc_conf = "dirty_decay_ms:-1,muzzy_decay_ms:-1,narenas:4,slab_sizes:1-4096:8";
