// The lock of one session: held by the one request thread that serves the session, re-entrant for that thread, with
// a try-enter that answers at once and a wait that sleeps on the lock itself until its holder lets go (or a
// deadline passes), so that a request queued behind a busy session costs no polling.
//
// The registry hands a waiting thread a shared reference to the lock before it lets go of its own lock, so the wait
// stays valid even when the session is freed meanwhile; the waiter then checks under the registry lock that the
// session it locked is still registered. The lock also counts the threads waiting for it, so that the registry can
// refuse to queue more than a set number behind one session.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace korvella {

class TKVFlexLock {
 public:
  using TClock = std::chrono::steady_clock;

  TKVFlexLock() = default;
  TKVFlexLock(const TKVFlexLock&) = delete;
  TKVFlexLock& operator=(const TKVFlexLock&) = delete;

  // Waits as long as it takes.
  void Enter();
  // Takes the lock when it is free (or already the caller's); never waits.
  bool TryEnter();
  // Takes the lock only when no thread holds it, the caller included; never waits. For a look at the session that
  // must count any holder's use, its own too, as use.
  bool TryEnterUnheld();
  // Leaves once; the lock is free when every Enter of its holder has been left. Waiting threads are woken.
  void Leave();

  // The caller will wait for the lock: it counts among the waiters until its EnterAsWaiter returns. Counted apart
  // from the wait itself so that the registry can check and count under its own lock.
  void JoinWaiters() noexcept { FWaiters.fetch_add(1, std::memory_order_relaxed); }
  // Waits until the lock is free and takes it; false when ADeadline passed first. Ends the caller's count as a
  // waiter either way.
  bool EnterAsWaiter(std::optional<TClock::time_point> ADeadline);
  // Threads that joined the waiters and have not got the lock or given up yet.
  int Waiters() const noexcept { return FWaiters.load(std::memory_order_relaxed); }

 private:
  bool TakeIfFree();  // under FMutex

  std::mutex FMutex;
  std::condition_variable FFreed;
  std::thread::id FOwner;  // guarded by FMutex
  int FDepth = 0;          // guarded by FMutex
  std::atomic<int> FWaiters{0};
};

}  // namespace korvella
