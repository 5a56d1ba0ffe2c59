// Threads and locks of the run-time layer: the re-entrant critical section, the event, the worker thread base
// class with an interruptible sleep, the main-thread identity, and the queue through which worker threads hand
// log lines and small jobs to the host's main loop.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace korvella {

// A timeout that never ends, for TEvent::WaitFor.
inline constexpr std::uint32_t INFINITE = 0xFFFFFFFFu;

// A re-entrant lock: the thread that holds it may enter it again and must leave it as often as it entered.
// Also a standard Lockable, so std::lock_guard / std::unique_lock / std::scoped_lock hold it on every road.
class TCriticalSection {
 public:
  TCriticalSection() = default;
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;

  void Enter() { FMutex.lock(); }
  void Leave() { FMutex.unlock(); }
  bool TryEnter() { return FMutex.try_lock(); }

  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

 private:
  std::recursive_mutex FMutex;
};

enum TWaitResult { wrSignaled, wrTimeout };

// An event that threads wait for. A manual-reset event stays signaled until ResetEvent and releases every
// waiter; an auto-reset event releases one waiter and resets itself as that waiter returns.
class TEvent {
 public:
  explicit TEvent(bool ManualReset = true, bool InitialState = false);
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void SetEvent();
  void ResetEvent();
  // Waits until the event is signaled or Timeout milliseconds have passed (INFINITE: no limit).
  TWaitResult WaitFor(std::uint32_t Timeout = INFINITE);

 private:
  std::mutex FMutex;
  std::condition_variable FSignal;
  const bool FManualReset;
  bool FSignaled;
};

// A worker thread. Derive, override Execute, construct, then call Start(): the thread never runs before Start(),
// because a thread started from the base constructor could call Execute on a half-built object.
// Execute should test Terminated() (or use SleepInterruptible) and return soon after Terminate().
// An exception escaping Execute is caught and kept (FatalException); it never ends the process.
// Owners stop the thread (Terminate, WaitFor) before the derived object is destroyed: the members Execute uses
// belong to the derived class and die first. The base destructor still terminates and joins a thread that runs,
// so no thread is ever leaked or detached.
class TThread {
 public:
  TThread() = default;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;
  virtual ~TThread();

  // Starts Execute on a new thread; raises EThread when the thread was already started.
  void Start();
  // Asks Execute to stop: sets Terminated and wakes SleepInterruptible at once.
  void Terminate();
  bool Terminated() const;
  // Blocks until Execute has returned; returns at once when the thread was never started or is already joined.
  // Raises EThread when called from the thread itself.
  void WaitFor();
  // True once Execute has returned (normally or by an exception).
  bool Finished() const;
  // The thread's id; a default id before Start().
  std::thread::id ThreadID() const;

  // The exception that escaped Execute (null when none) and its message ("" when none).
  std::exception_ptr FatalException() const;
  std::string FatalExceptionMessage() const;

  // Names the calling thread for debuggers and process listings; the system keeps at most 15 bytes, cut at a
  // character boundary.
  static void NameThreadForDebugging(std::string_view Name);

 protected:
  virtual void Execute() = 0;
  // Sleeps Milliseconds unless the thread is or becomes terminated; false when it was terminated.
  bool SleepInterruptible(std::uint32_t Milliseconds);

 private:
  void Run();
  void StopAndJoin() noexcept;

  mutable std::mutex FMutex;
  std::condition_variable FWake;
  std::mutex FJoinMutex;
  std::thread FThread;
  std::thread::id FThreadID;
  bool FStarted = false;
  bool FTerminated = false;
  bool FFinished = false;
  std::exception_ptr FFatalException;
  std::string FFatalMessage;
};

// The main thread is the one that called InitMainThread(), or, when no thread did, the first thread that asked.
void InitMainThread();
std::thread::id MainThreadID();
bool IsMainThread();

// Log lines and jobs that worker threads hand to the host's main loop, delivered in posting order.
// One instance per host. The queue is unbounded: producers never block; the host is expected to drain it from
// its loop (WaitAndDrain) so that it stays short.
class TMainThreadQueue {
 public:
  TMainThreadQueue() = default;
  TMainThreadQueue(const TMainThreadQueue&) = delete;
  TMainThreadQueue& operator=(const TMainThreadQueue&) = delete;

  void Post(std::function<void()> Job);
  void PostLine(std::string Line);

  // Takes every queued item in posting order: runs the jobs (outside the queue's lock, so a job may post again)
  // and returns the lines. Items posted while draining wait for the next drain. When a job throws, the exception
  // passes on; the lines taken before it are put back at the front and the items after it stay queued.
  std::vector<std::string> Drain();
  // Waits up to Timeout milliseconds for an item (returns at once when one is queued), then drains.
  std::vector<std::string> WaitAndDrain(std::uint32_t Timeout);
  std::size_t Count() const;

 private:
  using TItem = std::variant<std::function<void()>, std::string>;
  void Push(TItem Item);

  mutable std::mutex FMutex;
  std::condition_variable FPosted;
  std::deque<TItem> FItems;
};

}  // namespace korvella
