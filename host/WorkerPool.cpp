// The listener's worker threads (see WorkerPool.h).
#include "host/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <exception>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace korvella {

namespace {

constexpr int MinDefaultWorkers = 4;
// How long the one thread that looks for work keeps looking before it sleeps: about the time a wake-up costs the
// thread that is woken. Longer would take a processor from others for jobs that are not coming.
constexpr std::chrono::microseconds LookTime{50};
// The clock is read once per this many looks.
constexpr unsigned LooksPerClockRead = 64;
constexpr std::size_t FirstQueueSize = 64;

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

void TWorkerPool::TQueue::Push(TJobPtr Job) {
  if (FCount == FSlots.size()) {
    std::vector<TJobPtr> Grown(std::max(FirstQueueSize, 2 * FSlots.size()));
    for (std::size_t Index = 0; Index < FCount; ++Index)
      Grown[Index] = std::move(FSlots[(FHead + Index) & (FSlots.size() - 1)]);
    FSlots.swap(Grown);
    FHead = 0;
  }
  FSlots[(FHead + FCount) & (FSlots.size() - 1)] = std::move(Job);
  ++FCount;
}

TWorkerPool::TJobPtr TWorkerPool::TQueue::Pop() {
  TJobPtr Job = std::move(FSlots[FHead]);
  FHead = (FHead + 1) & (FSlots.size() - 1);
  --FCount;
  return Job;
}

std::vector<TWorkerPool::TJobPtr> TWorkerPool::TQueue::TakeAll() {
  std::vector<TJobPtr> All;
  All.reserve(FCount);
  while (FCount > 0) All.push_back(Pop());
  return All;
}

TWorkerPool::TWorkerPool(int Count, std::function<void(const std::string&)> OnError) : FOnError(std::move(OnError)) {
  FThreads.reserve(static_cast<std::size_t>(Count));
  try {
    for (int Index = 0; Index < Count; ++Index) FThreads.emplace_back([this] { Run(); });
  } catch (...) {
    Stop();
    throw;
  }
}

TWorkerPool::~TWorkerPool() { Stop(); }

int TWorkerPool::DefaultSize() {
  return std::max(MinDefaultWorkers, 2 * static_cast<int>(std::thread::hardware_concurrency()));
}

void TWorkerPool::Post(TJobPtr Job) {
  bool Wake = false;
  {
    std::lock_guard Guard(FMutex);
    if (FStopping) return;
    FJobs.Push(std::move(Job));
    FQueued.store(FJobs.Size(), std::memory_order_release);
    Wake = ShouldWakeLocked();
  }
  if (Wake) FWake.notify_one();
}

// Whether a sleeper is to be woken for the jobs waiting: one for each job that no thread awake is bound to take
// already (the one looking for work, the ones woken and not yet there). Counts the wake-up about to be given.
bool TWorkerPool::ShouldWakeLocked() {
  const std::size_t Covered = static_cast<std::size_t>(FWaking) + (FLooking ? 1 : 0);
  if (FJobs.Size() <= Covered || FSleeping <= FWaking) return false;
  ++FWaking;
  return true;
}

void TWorkerPool::Stop() {
  std::vector<TJobPtr> Dropped;
  {
    std::lock_guard Guard(FMutex);
    FStopping = true;
    Dropped = FJobs.TakeAll();
    FQueued.store(0, std::memory_order_release);
  }
  FWake.notify_all();
  Dropped.clear();  // outside the lock: what the jobs hold may take a while to free
  for (std::thread& Thread : FThreads)
    if (Thread.joinable()) Thread.join();
  FThreads.clear();
}

bool TWorkerPool::IsPoolThread() const {
  const std::thread::id Self = std::this_thread::get_id();
  return std::any_of(FThreads.begin(), FThreads.end(), [Self](const std::thread& T) { return T.get_id() == Self; });
}

void TWorkerPool::Run() {
  std::unique_lock Lock(FMutex);
  for (;;) {
    if (FJobs.Empty()) {
      if (FStopping) return;
      if (LookForWork(Lock)) continue;
      ++FSleeping;
      FWake.wait(Lock);
      --FSleeping;
      if (FWaking > 0) --FWaking;  // this thread, or one woken without cause standing in for it
      continue;
    }
    TJobPtr Job = FJobs.Pop();
    FQueued.store(FJobs.Size(), std::memory_order_release);
    // Jobs posted while every thread was busy and none was asleep: a thread now free may find more of them than
    // threads awake, and wakes one for them.
    const bool Wake = ShouldWakeLocked();
    Lock.unlock();
    if (Wake) FWake.notify_one();
    RunJob(*Job);
    Job.reset();  // outside the lock: the last hold on a connection frees it
    Lock.lock();
  }
}

// One thread at a time looks for work a little longer before sleeping; true when it found some (or the pool
// stops), false when it is to sleep.
bool TWorkerPool::LookForWork(std::unique_lock<std::mutex>& Lock) {
  if (FLooking) return false;
  FLooking = true;
  Lock.unlock();
  const auto Until = std::chrono::steady_clock::now() + LookTime;
  for (unsigned Look = 1; FQueued.load(std::memory_order_acquire) == 0; ++Look) {
    CpuRelax();
    if (Look % LooksPerClockRead == 0 && std::chrono::steady_clock::now() >= Until) break;
  }
  Lock.lock();
  FLooking = false;
  return !FJobs.Empty() || FStopping;
}

void TWorkerPool::RunJob(TJob& Job) {
  try {
    Job.RunJob();
  } catch (const std::exception& E) {
    if (FOnError) FOnError(std::string("worker: ") + E.what());
  } catch (...) {
    if (FOnError) FOnError("worker: unknown failure");
  }
}

}  // namespace korvella
