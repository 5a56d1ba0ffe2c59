// The listener's worker threads (see WorkerPool.h).
#include "host/WorkerPool.h"

#include <algorithm>
#include <exception>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace korvella {

namespace {

constexpr int MinDefaultWorkers = 4;
// A thread that found no job looks again for a short while (up to about a millisecond) before it sleeps: under load
// the next request is due within microseconds, and waking a sleeping thread costs more than a small request
// itself. Only a few threads spin at once (about one per three processors), so that idle workers do not take the
// processors from the network threads.
constexpr int SpinRounds = 20000;
constexpr int MaxSpinningLimit = 4;

int MaxSpinningFor(unsigned Processors) {
  return std::clamp((static_cast<int>(Processors) + 1) / 3, 1, MaxSpinningLimit);
}

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

TWorkerPool::TWorkerPool(int Count, std::function<void(const std::string&)> OnError)
    : FOnError(std::move(OnError)), FMaxSpinning(MaxSpinningFor(std::thread::hardware_concurrency())) {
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

void TWorkerPool::Post(TJob Job) {
  bool Wake = false;
  {
    std::lock_guard Guard(FMutex);
    if (FStopping) return;
    FJobs.push_back(std::move(Job));
    FQueued.store(FJobs.size(), std::memory_order_release);
    // The threads spinning take what they can; a sleeper is woken only for the jobs beyond them.
    Wake = FSleeping > 0 && FJobs.size() > static_cast<std::size_t>(FSpinning);
  }
  if (Wake) FWake.notify_one();
}

void TWorkerPool::Stop() {
  std::deque<TJob> Dropped;
  {
    std::lock_guard Guard(FMutex);
    FStopping = true;
    Dropped.swap(FJobs);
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

// Takes the first job while spinning; the spinner counts as one no longer as soon as it has one.
bool TWorkerPool::TryTake(TJob& Job) {
  std::lock_guard Guard(FMutex);
  if (FJobs.empty()) return false;
  Job = std::move(FJobs.front());
  FJobs.pop_front();
  FQueued.store(FJobs.size(), std::memory_order_release);
  --FSpinning;
  return true;
}

// The next job; false once the pool stops.
bool TWorkerPool::Take(TJob& Job) {
  bool Spin;
  {
    std::lock_guard Guard(FMutex);
    Spin = FSpinning < FMaxSpinning;
    FSpinning += Spin;
  }
  for (int Round = 0; Spin && Round < SpinRounds; ++Round) {
    if (FQueued.load(std::memory_order_acquire) > 0 && TryTake(Job)) return true;
    CpuRelax();
  }
  std::unique_lock Lock(FMutex);
  FSpinning -= Spin;
  ++FSleeping;
  FWake.wait(Lock, [this] { return FStopping || !FJobs.empty(); });
  --FSleeping;
  if (FJobs.empty()) return false;  // stopping, and nothing left
  Job = std::move(FJobs.front());
  FJobs.pop_front();
  FQueued.store(FJobs.size(), std::memory_order_release);
  return true;
}

void TWorkerPool::Run() {
  for (;;) {
    TJob Job;
    if (!Take(Job)) return;
    try {
      Job();
    } catch (const std::exception& E) {
      if (FOnError) FOnError(std::string("worker: ") + E.what());
    } catch (...) {
      if (FOnError) FOnError("worker: unknown failure");
    }
  }
}

}  // namespace korvella
