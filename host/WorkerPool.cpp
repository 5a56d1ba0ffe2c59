// The listener's worker threads (see WorkerPool.h).
#include "host/WorkerPool.h"

#include <algorithm>
#include <exception>

namespace korvella {

namespace {

constexpr int MinDefaultWorkers = 4;

}  // namespace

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

void TWorkerPool::Post(TJob Job) {
  {
    std::lock_guard Guard(FMutex);
    if (FStopping) return;
    FJobs.push_back(std::move(Job));
  }
  FWake.notify_one();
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

void TWorkerPool::Run() {
  for (;;) {
    TJob Job;
    {
      std::unique_lock Lock(FMutex);
      FWake.wait(Lock, [this] { return FStopping || !FJobs.empty(); });
      if (FJobs.empty()) return;  // stopping, and nothing left
      Job = std::move(FJobs.front());
      FJobs.pop_front();
    }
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
