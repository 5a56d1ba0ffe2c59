// The places of the listener's threads (see RunSlots.h).
#include "host/RunSlots.h"

namespace korvella {

namespace {

// The thread's own index, for Enter and Leave; each thread serves one listener.
thread_local const TRunSlots* tOwner = nullptr;
thread_local int tIndex = 0;
thread_local bool tLent = false;

}  // namespace

TRunSlots::TRunSlots(int Active, int Threads, std::chrono::milliseconds Period)
    : FPeriod(Period), FStates(static_cast<std::size_t>(Threads)), FFreePlaces(Active) {
  for (auto& State : FStates) State = Idle;
  if (Threads > Active) FWatch = std::thread([this] { Watch(); });
}

TRunSlots::~TRunSlots() { Stop(); }

bool TRunSlots::Acquire(int Index) {
  tOwner = this;
  tIndex = Index;
  tLent = false;
  std::unique_lock Lock(FMutex);
  FFree.wait(Lock, [this] { return FStopping || FFreePlaces > 0; });
  if (FStopping) return false;
  --FFreePlaces;
  return true;
}

void TRunSlots::Release() {
  {
    std::lock_guard Guard(FMutex);
    ++FFreePlaces;
  }
  FFree.notify_one();
}

void TRunSlots::Enter() {
  if (tOwner != this) return;
  FStates[static_cast<std::size_t>(tIndex)].store(FRound.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void TRunSlots::Leave() {
  if (tOwner != this) return;
  if (FStates[static_cast<std::size_t>(tIndex)].exchange(Idle) == Lent) tLent = true;
}

bool TRunSlots::HoldsPlace() const { return tOwner == this && !tLent; }

void TRunSlots::Stop() {
  {
    std::lock_guard Guard(FMutex);
    FStopping = true;
  }
  FFree.notify_all();
  FTick.notify_all();
  if (FWatch.joinable() && FWatch.get_id() != std::this_thread::get_id()) FWatch.join();
}

// Each round lends the places of the threads whose handler began before the round that ended: they have run for at
// least one period. The exchange settles a race with Leave: either the thread sees Lent and acquires again, or the
// place was never lent.
// An idle server is not woken hundreds of times a second: after IdleRounds rounds without a handler under way the
// watch sleeps IdleStretch periods, so a handler that blocks right after a quiet spell is lent out that much later.
void TRunSlots::Watch() {
  int idleRounds = 0;
  std::unique_lock Lock(FMutex);
  for (;;) {
    const auto period = idleRounds >= IdleRounds ? FPeriod * IdleStretch : FPeriod;
    if (FTick.wait_for(Lock, period, [this] { return FStopping; })) return;
    Lock.unlock();
    const std::int64_t Ended = FRound.fetch_add(1, std::memory_order_relaxed);
    bool busy = false;
    for (auto& State : FStates) {
      std::int64_t Began = State.load(std::memory_order_relaxed);
      if (Began != Idle) busy = true;
      if (Began >= FirstRound && Began < Ended && State.compare_exchange_strong(Began, Lent)) Release();
    }
    idleRounds = busy ? 0 : idleRounds + 1;
    Lock.lock();
  }
}

}  // namespace korvella
