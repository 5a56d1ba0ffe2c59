// The session lock (see KVFlexLock.h).
#include "Lib/server/KVFlexLock.h"

namespace korvella {

bool TKVFlexLock::TakeIfFree() {
  const std::thread::id self = std::this_thread::get_id();
  if (FDepth > 0 && FOwner != self) return false;
  FOwner = self;
  ++FDepth;
  return true;
}

void TKVFlexLock::Enter() {
  std::unique_lock lock(FMutex);
  FFreed.wait(lock, [this] { return TakeIfFree(); });
}

bool TKVFlexLock::TryEnter() {
  std::lock_guard lock(FMutex);
  return TakeIfFree();
}

bool TKVFlexLock::TryEnterUnheld() {
  std::lock_guard lock(FMutex);
  return FDepth == 0 && TakeIfFree();
}

void TKVFlexLock::Leave() {
  std::lock_guard lock(FMutex);
  if (FDepth == 0 || FOwner != std::this_thread::get_id()) return;  // not the caller's to leave
  if (--FDepth > 0) return;
  FOwner = {};
  // Every waiter looks: one that gave up at its deadline must not swallow the wake-up of another. The wake-up is
  // sent before the mutex is let go: the moment it is, another thread may take the lock and free the session, and
  // this lock with it.
  FFreed.notify_all();
}

bool TKVFlexLock::EnterAsWaiter(std::optional<TClock::time_point> ADeadline) {
  struct TLeaveWaiters {
    std::atomic<int>& Count;
    ~TLeaveWaiters() { Count.fetch_sub(1, std::memory_order_relaxed); }
  } leave{FWaiters};
  std::unique_lock lock(FMutex);
  if (!ADeadline) {
    FFreed.wait(lock, [this] { return TakeIfFree(); });
    return true;
  }
  return FFreed.wait_until(lock, *ADeadline, [this] { return TakeIfFree(); });
}

}  // namespace korvella
