// How many of the listener's threads run its I/O context at once. All of them could, but every extra thread that
// runs it is woken for work another thread would have done a moment later, and those hand-overs cost more than the
// work of a small request. So only Active threads hold a place; the others park. A thread that stays in a handler
// (waiting for a session or a file) beyond a short while lends its place to a parked thread, which goes on serving
// every other connection, and takes a place again once its handler is done. Handlers that do not block therefore
// run where their request was read, with no hand-over, and a handler that blocks holds its own thread only.
// Only a handler whose thread is waiting (asleep in the kernel) lends its place: one that computes, or that waits for
// a processor on a busy machine, would gain nothing from one more thread competing for the same processors.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace korvella {

class TRunSlots {
 public:
  // Active places for Threads threads; a handler still waiting after one to two Period has its place lent.
  TRunSlots(int Active, int Threads, std::chrono::milliseconds Period);
  ~TRunSlots();  // Stop
  TRunSlots(const TRunSlots&) = delete;
  TRunSlots& operator=(const TRunSlots&) = delete;

  // Thread Index (0 <= Index < Threads) waits for a place; false once stopping.
  bool Acquire(int Index);
  // The calling thread (one that acquired as Index) runs a handler from Enter until Leave.
  void Enter();
  void Leave();
  // False once the calling thread's place was lent while it ran a handler: it must Acquire again before it serves
  // anything else.
  bool HoldsPlace() const;
  // Wakes every parked thread (Acquire answers false) and ends the watch.
  void Stop();

  // Whether the kernel has the thread ThreadId (of this process) asleep in a wait of any kind rather than running or
  // ready to run; true when that cannot be told, so that a place is lent rather than held.
  static bool Waiting(int ThreadId);

 private:
  // A thread's state: Idle, Lent, or the watch's round in which its handler began (counted from FirstRound).
  static constexpr std::int64_t Idle = 0;
  static constexpr std::int64_t Lent = -1;
  static constexpr std::int64_t FirstRound = 1;
  // Quiet rounds (no handler under way) before the watch sleeps longer, and how many periods it then sleeps.
  static constexpr int IdleRounds = 10;
  static constexpr int IdleStretch = 5;

  void Watch();
  void Release();

  std::chrono::milliseconds FPeriod;
  std::vector<std::atomic<std::int64_t>> FStates;
  std::vector<std::atomic<int>> FThreadIds;  // the kernel's id of the thread serving as each index; 0 before it
  std::atomic<std::int64_t> FRound{FirstRound};
  std::mutex FMutex;
  std::condition_variable FFree;   // a place came free, or stopping
  std::condition_variable FTick;   // the watch's sleep, cut short by Stop
  int FFreePlaces;                 // guarded by FMutex
  bool FStopping = false;          // guarded by FMutex
  std::thread FWatch;              // only when there are threads to lend places to
};

}  // namespace korvella
