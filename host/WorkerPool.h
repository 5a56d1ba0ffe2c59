// The listener's worker threads: a fixed set of threads that run queued jobs (one request's handler each) in the
// order they were queued, so that the network threads only ever read and write.
//
// Handing a job over must cost little next to a small request. Idle threads sleep; a job wakes one only when no
// thread awake is bound to take it already, so that a burst of jobs wakes as many threads as it needs and jobs met by
// a thread still awake wake none. One thread at most looks for work for a short while before it sleeps: under load the next job is
// due within microseconds and finding it awake saves a wake-up, while a single such thread never takes more than
// one processor from the network threads and the handlers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvella {

class TWorkerPool {
 public:
  // A job knows how to run itself; the pool holds it until it has run (or is dropped by Stop).
  class TJob {
   public:
    virtual void RunJob() = 0;

   protected:
    ~TJob() = default;
  };
  using TJobPtr = std::shared_ptr<TJob>;

  // Starts Count threads. OnError is told about a job that raised (the job itself should not).
  TWorkerPool(int Count, std::function<void(const std::string&)> OnError);
  ~TWorkerPool();  // Stop
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  // Queues Job; after Stop it is dropped at once.
  void Post(TJobPtr Job);
  // Drops the jobs not yet started and joins the threads once the jobs running now return. Must not be called
  // from one of the pool's own threads.
  void Stop();
  bool IsPoolThread() const;

  // The default size: twice the processor count, at least 4. Handlers wait for sessions and files, so the pool
  // is larger than the number of processors; the threads not needed sleep.
  static int DefaultSize();

 private:
  // The waiting jobs in posting order: a ring that grows but never shrinks, so that a steady flow of jobs costs no
  // allocation.
  class TQueue {
   public:
    bool Empty() const { return FCount == 0; }
    std::size_t Size() const { return FCount; }
    void Push(TJobPtr Job);
    TJobPtr Pop();
    std::vector<TJobPtr> TakeAll();

   private:
    std::vector<TJobPtr> FSlots;
    std::size_t FHead = 0;
    std::size_t FCount = 0;
  };

  void Run();
  void RunJob(TJob& Job);
  bool LookForWork(std::unique_lock<std::mutex>& Lock);
  bool ShouldWakeLocked();

  std::function<void(const std::string&)> FOnError;
  std::mutex FMutex;
  std::condition_variable FWake;
  TQueue FJobs;            // guarded by FMutex
  bool FStopping = false;  // guarded by FMutex
  int FSleeping = 0;       // guarded by FMutex: threads waiting on FWake
  int FWaking = 0;         // guarded by FMutex: sleepers told to wake that have not taken a job yet
  bool FLooking = false;   // guarded by FMutex: a thread looks for work without sleeping
  std::atomic<std::size_t> FQueued{0};  // FJobs.Size(), readable without the lock
  std::vector<std::thread> FThreads;
};

}  // namespace korvella
