// The listener's worker threads: a fixed set of threads that run queued jobs (one request's handler each) in the
// order they were queued, so that the network threads only ever read and write. A thread that runs out of jobs
// spins briefly before it sleeps, as a wake-up costs more than a small request.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvella {

class TWorkerPool {
 public:
  using TJob = std::function<void()>;

  // Starts Count threads. OnError is told about a job that raised (the job itself should not).
  TWorkerPool(int Count, std::function<void(const std::string&)> OnError);
  ~TWorkerPool();  // Stop
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  // Queues Job; after Stop it is dropped at once.
  void Post(TJob Job);
  // Drops the jobs not yet started and joins the threads once the jobs running now return. Must not be called
  // from one of the pool's own threads.
  void Stop();
  bool IsPoolThread() const;

  // The default size: twice the processor count, at least 4. Handlers wait for sessions and files, so the pool
  // is larger than the number of processors.
  static int DefaultSize();

 private:
  void Run();
  bool Take(TJob& Job);
  bool TryTake(TJob& Job);

  std::function<void(const std::string&)> FOnError;
  const int FMaxSpinning;
  std::mutex FMutex;
  std::condition_variable FWake;
  std::deque<TJob> FJobs;  // guarded by FMutex
  bool FStopping = false;  // guarded by FMutex
  int FSleeping = 0;       // guarded by FMutex: threads waiting on FWake
  int FSpinning = 0;       // guarded by FMutex: threads looking for a job without sleeping
  std::atomic<std::size_t> FQueued{0};  // FJobs.size(), readable without the lock
  std::vector<std::thread> FThreads;
};

}  // namespace korvella
