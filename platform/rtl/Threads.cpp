// Threads, events, the main-thread identity and the main-thread queue (see Threads.h).
#include "platform/rtl/Threads.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "platform/rtl/Exceptions.h"

namespace korvella {

namespace {

// Messages carried by the EThread exceptions raised below and by the fatal-exception record when a
// thread throws something that is neither an Exception nor a std::exception.
constexpr std::string_view kStartTwice = "Cannot call Start on a running or finished thread";
constexpr std::string_view kWaitForSelf = "Cannot call WaitFor on the current thread";
constexpr std::string_view kCannotCreate = "Thread creation error: ";
constexpr std::string_view kUnknownException = "Unknown exception";
// The system's limit for a thread name, without the terminating NUL.
constexpr std::size_t kMaxThreadNameBytes = 15;

// Waits on Signal until Ready() holds or Timeout milliseconds have passed; true when Ready() holds.
template <class TPredicate>
bool WaitUntil(std::condition_variable& Signal, std::unique_lock<std::mutex>& Lock, std::uint32_t Timeout,
               TPredicate Ready) {
  // INFINITE waits with no deadline; giving the predicate to the wait means spurious wake-ups go
  // back to sleep instead of returning.
  if (Timeout == INFINITE) {
    Signal.wait(Lock, Ready);
    return true;
  }
  // wait_for with a predicate returns the predicate's value when it gives up, so a signal that
  // lands right at the deadline still counts as ready.
  return Signal.wait_for(Lock, std::chrono::milliseconds(Timeout), Ready);
}

// Continuation bytes have the form 10xxxxxx, e.g. 0xA9 & 0xC0 == 0x80, while a lead or ASCII byte
// never does.
bool IsUtf8Continuation(char C) { return (static_cast<unsigned char>(C) & 0xC0) == 0x80; }

struct TMainThreadState {
  std::mutex Lock;
  std::thread::id Id;
  bool Known = false;
};

// A function-local static is built on first use with thread-safe initialisation, so the state
// exists before any caller needs it.
TMainThreadState& MainThreadState() {
  static TMainThreadState state;
  return state;
}

}  // namespace

// --- TEvent -------------------------------------------------------------------------------------------------------

TEvent::TEvent(bool ManualReset, bool InitialState) : FManualReset(ManualReset), FSignaled(InitialState) {}

// A manual-reset event stays signaled and releases every waiter; an auto-reset event wakes one
// waiter, which clears the flag in WaitFor.
void TEvent::SetEvent() {
  std::lock_guard lock(FMutex);
  FSignaled = true;
  if (FManualReset)
    FSignal.notify_all();
  else
    FSignal.notify_one();
}

void TEvent::ResetEvent() {
  std::lock_guard lock(FMutex);
  FSignaled = false;
}

TWaitResult TEvent::WaitFor(std::uint32_t Timeout) {
  std::unique_lock lock(FMutex);
  // Under the same lock as the wait, so with auto-reset exactly one waiter consumes each SetEvent.
  if (!WaitUntil(FSignal, lock, Timeout, [this] { return FSignaled; })) return wrTimeout;
  if (!FManualReset) FSignaled = false;
  return wrSignaled;
}

// --- TThread ------------------------------------------------------------------------------------------------------

TThread::~TThread() { StopAndJoin(); }

void TThread::Start() {
  // Holding the join lock keeps WaitFor and StopAndJoin from touching FThread while it is
  // assigned.
  std::lock_guard joinLock(FJoinMutex);
  std::lock_guard lock(FMutex);
  if (FStarted) throw EThread(std::string(kStartTwice));
  try {
    // FMutex is still held, so if Execute calls ThreadID it blocks until the id below is stored
    // and sees the real value.
    FThread = std::thread(&TThread::Run, this);
  } catch (const std::system_error& e) {
    throw EThread(std::string(kCannotCreate) + e.what());
  }
  // Set only after creation succeeded, so a failed Start can be retried.
  FStarted = true;
  FThreadID = FThread.get_id();
}

void TThread::Terminate() {
  std::lock_guard lock(FMutex);
  FTerminated = true;
  // Wakes a SleepInterruptible in progress so the thread notices termination without sleeping out
  // its full time.
  FWake.notify_all();
}

bool TThread::Terminated() const {
  std::lock_guard lock(FMutex);
  return FTerminated;
}

void TThread::WaitFor() {
  // Checked before taking the join lock, which another thread may hold while it joins this one.
  if (ThreadID() == std::this_thread::get_id()) throw EThread(std::string(kWaitForSelf));
  std::lock_guard joinLock(FJoinMutex);
  // joinable is false when never started or already joined, so a repeated WaitFor returns at once.
  if (FThread.joinable()) FThread.join();
}

bool TThread::Finished() const {
  std::lock_guard lock(FMutex);
  return FFinished;
}

std::thread::id TThread::ThreadID() const {
  std::lock_guard lock(FMutex);
  return FThreadID;
}

std::exception_ptr TThread::FatalException() const {
  std::lock_guard lock(FMutex);
  return FFatalException;
}

std::string TThread::FatalExceptionMessage() const {
  std::lock_guard lock(FMutex);
  return FFatalMessage;
}

void TThread::NameThreadForDebugging(std::string_view Name) {
  // A 20-byte name is cut to 15; if byte 15 continues a character, the cut moves back to that
  // character's first byte.
  std::size_t length = std::min(Name.size(), kMaxThreadNameBytes);
  // Never cut a UTF-8 character in half.
  while (length > 0 && length < Name.size() && IsUtf8Continuation(Name[length])) --length;
  const std::string name(Name.substr(0, length));
  pthread_setname_np(pthread_self(), name.c_str());
}

bool TThread::SleepInterruptible(std::uint32_t Milliseconds) {
  std::unique_lock lock(FMutex);
  // True means the whole time passed without Terminate.
  WaitUntil(FWake, lock, Milliseconds, [this] { return FTerminated; });
  return !FTerminated;
}

// Every exception is caught here because one escaping a thread function would call std::terminate;
// the result is stored under FMutex together with FFinished.
void TThread::Run() {
  std::exception_ptr fatal;
  std::string message;
  try {
    Execute();
  } catch (const Exception& e) {
    fatal = std::current_exception();
    message = e.Message;
  } catch (const std::exception& e) {
    fatal = std::current_exception();
    message = e.what();
  } catch (...) {
    fatal = std::current_exception();
    message = kUnknownException;
  }
  std::lock_guard lock(FMutex);
  FFatalException = std::move(fatal);
  FFatalMessage = std::move(message);
  FFinished = true;
}

void TThread::StopAndJoin() noexcept {
  Terminate();
  // Read before the join lock, since ThreadID takes FMutex.
  const bool self = ThreadID() == std::this_thread::get_id();
  std::lock_guard joinLock(FJoinMutex);
  if (!FThread.joinable()) return;
  // A thread that destroys its own object cannot join itself; detaching is the only way left not to abort.
  if (self)
    FThread.detach();
  else
    FThread.join();
}

// --- Main thread --------------------------------------------------------------------------------------------------

void InitMainThread() {
  // Overrides any thread that MainThreadID recorded earlier by default.
  TMainThreadState& state = MainThreadState();
  std::lock_guard lock(state.Lock);
  state.Id = std::this_thread::get_id();
  state.Known = true;
}

std::thread::id MainThreadID() {
  TMainThreadState& state = MainThreadState();
  std::lock_guard lock(state.Lock);
  // Without InitMainThread, the first thread that asks becomes the main thread.
  if (!state.Known) {
    state.Id = std::this_thread::get_id();
    state.Known = true;
  }
  return state.Id;
}

bool IsMainThread() { return MainThreadID() == std::this_thread::get_id(); }

// --- TMainThreadQueue ---------------------------------------------------------------------------------------------

void TMainThreadQueue::Post(std::function<void()> Job) { Push(TItem(std::move(Job))); }

void TMainThreadQueue::PostLine(std::string Line) { Push(TItem(std::move(Line))); }

void TMainThreadQueue::Push(TItem Item) {
  {
    std::lock_guard lock(FMutex);
    FItems.push_back(std::move(Item));
  }
  // Notified after the lock is released, so a woken waiter does not immediately block on it.
  FPosted.notify_all();
}

std::vector<std::string> TMainThreadQueue::Drain() {
  std::deque<TItem> batch;
  {
    std::lock_guard lock(FMutex);
    // The whole queue is taken at once; jobs then run unlocked, and anything they post waits for
    // the next drain.
    batch.swap(FItems);
  }
  std::vector<std::string> lines;
  while (!batch.empty()) {
    TItem item = std::move(batch.front());
    batch.pop_front();
    if (auto* line = std::get_if<std::string>(&item)) {
      lines.push_back(std::move(*line));
      continue;
    }
    try {
      std::get<std::function<void()>>(item)();
    } catch (...) {
      // Give back what this drain took but did not deliver, ahead of anything posted meanwhile.
      std::lock_guard lock(FMutex);
      // The throwing job is not returned. Example: batch [L1, J1 throws, L2] with X posted
      // meanwhile gives [L2, X], then [L1, L2, X].
      FItems.insert(FItems.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
      FItems.insert(FItems.begin(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
      throw;
    }
  }
  return lines;
}

std::vector<std::string> TMainThreadQueue::WaitAndDrain(std::uint32_t Timeout) {
  {
    std::unique_lock lock(FMutex);
    // Waits only for something to arrive; after a timeout, or when only jobs were queued, Drain
    // returns no lines.
    WaitUntil(FPosted, lock, Timeout, [this] { return !FItems.empty(); });
  }
  return Drain();
}

std::size_t TMainThreadQueue::Count() const {
  std::lock_guard lock(FMutex);
  // Counts queued jobs and lines alike, not what a running Drain has already taken.
  return FItems.size();
}

}  // namespace korvella
