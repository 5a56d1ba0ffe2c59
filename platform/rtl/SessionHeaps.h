// Heaps of their own for sessions, so that the memory of many sessions gone at once goes back to the system whole,
// with the allocator's bookkeeping of it.
//
// The release allocator keeps a record for every run of pages it ever had in use at once, and never frees one
// unless the heap it belongs to goes: after a flood of sessions that bookkeeping alone outweighed the whole server
// before it. So a session and its first form (the bulk of its memory) are made in a heap for new sessions, a new
// one every kSessionsPerHeap sessions, and a heap that holds nothing any more once newer ones took over is freed
// with its bookkeeping. Nothing of this happens without that
// allocator (the system allocator has no separate heaps to free); then every call here does nothing.
//
// A heap is freed only when the allocator counts no block of it in use (blocks kept in threads' caches count as
// in use), so whatever else lands in a session heap (a cache filled during a session's request) only keeps that
// heap, never breaks it.
#pragma once

#include <cstddef>

namespace korvella {

// Sessions made in one heap before the next is started: small enough that a heap one long-lived session keeps
// costs little, large enough that a flood needs few heaps at once (about 11 MiB of sessions each).
inline constexpr int kSessionsPerHeap = 512;

// While alive, what the calling thread allocates goes to the heap of new sessions; then back to where it went before.
class TNewSessionHeap {
 public:
  TNewSessionHeap() noexcept;
  ~TNewSessionHeap();
  TNewSessionHeap(const TNewSessionHeap&) = delete;
  TNewSessionHeap& operator=(const TNewSessionHeap&) = delete;

 private:
  unsigned FLeft = ~0U;  // the heap to go back to; none when the thread was not moved
};

// While alive (and AWhen holds), what the calling thread allocates goes to the thread's own heap, even while it
// makes a session: for what outlives the session, a thread's cache above all (a block of it left in a
// session heap would keep that heap, with its bookkeeping, after all its sessions went).
class TOwnHeap {
 public:
  explicit TOwnHeap(bool AWhen = true) noexcept;
  ~TOwnHeap();
  TOwnHeap(const TOwnHeap&) = delete;
  TOwnHeap& operator=(const TOwnHeap&) = delete;

 private:
  unsigned FLeft = ~0U;  // the heap to go back to; none when the thread was not moved
};

// Frees the session heaps that newer ones took over and that hold nothing any more; answers how many it freed.
// Blocks in the calling thread's cache are handed back first (other threads hand theirs back when they fall idle).
std::size_t FreeEmptySessionHeaps() noexcept;

// The session heaps in being now (the one new sessions go to, and older ones not yet freed); 0 without the
// allocator.
std::size_t SessionHeapCount() noexcept;

}  // namespace korvella
