// Tests of the locks, events, worker threads and the main-thread queue.
#include "platform/rtl/Threads.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/Exceptions.h"

namespace korvella {
namespace {

// Runs Body on another thread and returns its result.
template <class TBody>
auto OnOtherThread(TBody Body) {
  // result is value-initialised and written by the other thread; join completes before it is read.
  decltype(Body()) result{};
  std::thread t([&] { result = Body(); });
  t.join();
  return result;
}

TEST(CriticalSectionTest, IsReentrantAndExcludesOtherThreads) {
  TCriticalSection cs;
  cs.Enter();
  // A second entry by the owner succeeds, so the section now has two holds.
  ASSERT_TRUE(cs.TryEnter());  // the owner enters again
  // While the section is held, TryEnter on another thread fails.
  EXPECT_FALSE(OnOtherThread([&] { return cs.TryEnter(); }));
  cs.Leave();
  // One Leave only drops one of the two holds, so the section stays held.
  EXPECT_FALSE(OnOtherThread([&] { return cs.TryEnter(); })) << "still held once";
  cs.Leave();
  EXPECT_TRUE(OnOtherThread([&] {
    const bool entered = cs.TryEnter();
    // The other thread leaves again, so the section is not left held once that thread has exited.
    if (entered) cs.Leave();
    return entered;
  }));
}

TEST(CriticalSectionTest, StandardGuardsReleaseOnEveryRoad) {
  TCriticalSection cs;
  try {
    // The standard guards need only lock and unlock, and the second guard relies on reentrance to
    // avoid deadlock; both release as the throw unwinds.
    std::lock_guard outer(cs);
    std::unique_lock inner(cs);
    throw std::runtime_error("leave early");
  } catch (const std::runtime_error&) {
  }
  // try_to_lock succeeds only if unwinding released both holds.
  EXPECT_TRUE(OnOtherThread([&] {
    std::unique_lock lock(cs, std::try_to_lock);
    return lock.owns_lock();
  }));
}

TEST(EventTest, ManualAndAutoResetTable) {
  struct TCase {
    bool ManualReset;
    bool InitialState;
    TWaitResult First;
    TWaitResult Second;
  };
  // WaitFor(0) only polls. A successful wait on an auto-reset event clears it, so the second poll
  // times out.
  const TCase cases[] = {
      {true, true, wrSignaled, wrSignaled},   // stays signaled
      {false, true, wrSignaled, wrTimeout},   // resets as the waiter returns
      {true, false, wrTimeout, wrTimeout},
      {false, false, wrTimeout, wrTimeout},
  };
  for (const TCase& c : cases) {
    TEvent event(c.ManualReset, c.InitialState);
    EXPECT_EQ(event.WaitFor(0), c.First) << "manual=" << c.ManualReset << " initial=" << c.InitialState;
    EXPECT_EQ(event.WaitFor(0), c.Second) << "manual=" << c.ManualReset << " initial=" << c.InitialState;
  }
}

TEST(EventTest, ResetClearsAndSetWakesAnInfiniteWaiter) {
  TEvent event(true, true);
  event.ResetEvent();
  EXPECT_EQ(event.WaitFor(0), wrTimeout);
  TWaitResult result = wrTimeout;
  // The waiter may start before or after SetEvent; either order yields wrSignaled.
  std::thread waiter([&] { result = event.WaitFor(INFINITE); });
  event.SetEvent();
  waiter.join();
  EXPECT_EQ(result, wrSignaled);
}

TEST(EventTest, ManualResetReleasesEveryWaiterAutoResetOne) {
  TEvent manual(true, false);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      manual.WaitFor(INFINITE);
      ++released;
    });
  // A single SetEvent on a manual event releases all three waiters.
  manual.SetEvent();
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(released, 3);
  // The manual event stays signaled after releasing them.
  EXPECT_EQ(manual.WaitFor(0), wrSignaled);

  TEvent automatic(false, false);
  // Whether the waiter blocks first or arrives after SetEvent, its wait clears the auto-reset
  // event.
  std::thread waiter([&] { automatic.WaitFor(INFINITE); });
  automatic.SetEvent();
  waiter.join();
  EXPECT_EQ(automatic.WaitFor(0), wrTimeout) << "the released waiter reset the event";
}

// A thread whose Execute runs a given body; signals Running once Execute has begun.
class TLambdaThread : public TThread {
 public:
  // The body receives the thread so that it can call Sleep and Terminate on itself.
  explicit TLambdaThread(std::function<void(TLambdaThread&)> Body) : FBody(std::move(Body)) {}
  ~TLambdaThread() override {
    // Terminating and joining here keep FBody and Running alive while Execute may still use them;
    // they are destroyed before the base destructor runs.
    Terminate();
    WaitFor();
  }
  // By the tests below, this returns true when the full time passes and false when the thread is
  // terminated.
  bool Sleep(std::uint32_t Milliseconds) { return SleepInterruptible(Milliseconds); }
  TEvent Running{true, false};

 protected:
  void Execute() override {
    // Signalled before the body runs, so a test knows Execute has begun.
    Running.SetEvent();
    FBody(*this);
  }

 private:
  std::function<void(TLambdaThread&)> FBody;
};

constexpr std::uint32_t kOneHour = 60 * 60 * 1000;

TEST(ThreadTest, TerminateInterruptsALongSleep) {
  std::atomic<int> sleepResult{-1};
  TLambdaThread thread([&](TLambdaThread& self) { sleepResult = self.Sleep(kOneHour) ? 1 : 0; });
  thread.Start();
  // Terminate is issued only after Execute has started, so it falls during or just before the
  // hour-long sleep.
  thread.Running.WaitFor(INFINITE);
  thread.Terminate();
  thread.WaitFor();  // would hang for an hour if the sleep were not interrupted
  EXPECT_TRUE(thread.Finished());
  EXPECT_TRUE(thread.Terminated());
  EXPECT_EQ(sleepResult, 0);
}

TEST(ThreadTest, SleepEndsNormallyWhenNotTerminated) {
  std::atomic<int> sleepResult{-1};
  TLambdaThread thread([&](TLambdaThread& self) { sleepResult = self.Sleep(1) ? 1 : 0; });
  thread.Start();
  thread.WaitFor();
  EXPECT_EQ(sleepResult, 1);
}

TEST(ThreadTest, SleepAfterTerminateReturnsAtOnce) {
  std::atomic<int> sleepResult{-1};
  TLambdaThread thread([&](TLambdaThread& self) {
    // After a self-terminate, Sleep returns false at once without waiting.
    self.Terminate();
    sleepResult = self.Sleep(kOneHour) ? 1 : 0;
  });
  thread.Start();
  thread.WaitFor();
  EXPECT_EQ(sleepResult, 0);
}

TEST(ThreadTest, ExceptionEscapingExecuteIsKept) {
  struct TCase {
    std::function<void(TLambdaThread&)> Body;
    std::string Message;
  };
  // An exception's own message is kept; a thrown non-exception value gives "Unknown exception"; a
  // normal return leaves the message empty and FatalException null.
  const std::vector<TCase> cases = {
      {[](TLambdaThread&) { throw EConvertError("'x' is not a valid integer value"); },
       "'x' is not a valid integer value"},
      {[](TLambdaThread&) { throw std::runtime_error("disk full"); }, "disk full"},
      {[](TLambdaThread&) { throw 42; }, "Unknown exception"},
      {[](TLambdaThread&) {}, ""},
  };
  for (const TCase& c : cases) {
    TLambdaThread thread(c.Body);
    thread.Start();
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
    EXPECT_EQ(thread.FatalExceptionMessage(), c.Message);
    EXPECT_EQ(thread.FatalException() != nullptr, !c.Message.empty()) << c.Message;
  }
}

TEST(ThreadTest, FatalExceptionKeepsItsClass) {
  TLambdaThread thread([](TLambdaThread&) { throw EConvertError("bad"); });
  thread.Start();
  thread.WaitFor();
  // FatalException holds the thrown object, so rethrowing it keeps its class.
  EXPECT_THROW(std::rethrow_exception(thread.FatalException()), EConvertError);
}

TEST(ThreadTest, StartTwiceAndWaitForSelfRaise) {
  std::atomic<bool> selfWaitRaised{false};
  TLambdaThread thread([&](TLambdaThread& self) {
    try {
      // Waiting on itself raises EThread instead of joining its own thread.
      self.WaitFor();
    } catch (const EThread&) {
      selfWaitRaised = true;
    }
  });
  // Before Start there is nothing to join, and ThreadID is the default id.
  thread.WaitFor();  // never started: returns at once
  EXPECT_EQ(thread.ThreadID(), std::thread::id());
  thread.Start();
  // A second Start raises EThread.
  EXPECT_THROW(thread.Start(), EThread);
  thread.WaitFor();
  thread.WaitFor();  // already joined
  EXPECT_TRUE(selfWaitRaised);
  EXPECT_NE(thread.ThreadID(), std::thread::id());
  EXPECT_NE(thread.ThreadID(), std::this_thread::get_id());
}

// Loops until terminated and owns no members, so that the base destructor alone may stop it.
class TLoopThread : public TThread {
 public:
  TEvent Running{true, false};

 protected:
  void Execute() override {
    Running.SetEvent();
    // Each full hour of sleep continues the loop; Terminate makes the sleep return false and ends
    // it.
    while (SleepInterruptible(kOneHour)) {
    }
  }
};

TEST(ThreadTest, DestroyingARunningThreadStopsAndJoinsIt) {
  // The base destructor alone has to terminate and join, because TLoopThread adds no destructor.
  auto thread = std::make_unique<TLoopThread>();
  thread->Start();
  thread->Running.WaitFor(INFINITE);
  thread.reset();  // must neither hang for an hour nor abort on a joinable std::thread
  SUCCEED();
}

TEST(ThreadTest, NameForDebuggingIsCutToFifteenBytesOnACharacterBoundary) {
  struct TCase {
    std::string Name;
    std::string Expected;
  };
  // Names are cut to 15 bytes, the pthread limit of 16 less the terminator. The cut backs up to a
  // character boundary, so the two-byte ü that would straddle byte 15 is dropped, leaving 14
  // bytes.
  const std::vector<TCase> cases = {
      {"Cache Purge", "Cache Purge"},
      {"Session Timeout", "Session Timeout"},
      {"A much longer thread name", "A much longer t"},
      // 14 ASCII bytes, then a two-byte letter that would straddle the limit.
      {"abcdefghijklmn\xC3\xBCz", "abcdefghijklmn"},
      {"", ""},
  };
  for (const TCase& c : cases) {
    // The name is set and read on a fresh thread, and pthread_getname_np reads the name of the
    // calling thread.
    const std::string actual = OnOtherThread([&] {
      TThread::NameThreadForDebugging(c.Name);
      char buffer[32] = {};
      pthread_getname_np(pthread_self(), buffer, sizeof buffer);
      return std::string(buffer);
    });
    EXPECT_EQ(actual, c.Expected);
  }
}

TEST(MainThreadTest, TheInitialisingThreadIsTheMainThread) {
  // The calling thread is recorded as main, and other threads read the same recorded id.
  InitMainThread();
  EXPECT_TRUE(IsMainThread());
  EXPECT_EQ(MainThreadID(), std::this_thread::get_id());
  EXPECT_FALSE(OnOtherThread([] { return IsMainThread(); }));
  EXPECT_EQ(OnOtherThread([] { return MainThreadID(); }), std::this_thread::get_id());
}

TEST(MainThreadQueueTest, KeepsEachProducersOrderWhileTheMainThreadDrains) {
  constexpr int kProducers = 4;
  constexpr int kLinesEach = 500;
  TMainThreadQueue queue;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([&queue, p] {
      // Each line carries its producer and sequence number so that per-producer order can be
      // checked.
      for (int n = 0; n < kLinesEach; ++n) queue.PostLine(std::to_string(p) + ":" + std::to_string(n));
    });
  std::vector<std::string> received;
  std::atomic<bool> done{false};
  std::thread closer([&] {
    for (std::thread& t : producers) t.join();
    done = true;
    // The job wakes a WaitAndDrain that may be blocked after done is set; the loop also checks
    // Count so lines posted just before done are not missed.
    queue.Post([] {});  // wakes the drain loop
  });
  while (!done || queue.Count() > 0)
    for (std::string& line : queue.WaitAndDrain(INFINITE)) received.push_back(std::move(line));
  closer.join();

  ASSERT_EQ(received.size(), static_cast<std::size_t>(kProducers * kLinesEach));
  std::map<int, int> next;
  // Lines from different producers may interleave, but each producer's numbers must appear as 0,
  // 1, 2 and so on.
  for (const std::string& line : received) {
    const int producer = std::stoi(line.substr(0, line.find(':')));
    const int n = std::stoi(line.substr(line.find(':') + 1));
    EXPECT_EQ(n, next[producer]) << "producer " << producer;
    next[producer] = n + 1;
  }
}

TEST(MainThreadQueueTest, RunsJobsOnTheDrainingThreadInPostingOrder) {
  TMainThreadQueue queue;
  std::vector<std::string> trace;
  std::thread producer([&] {
    // The job runs on the thread that drains, not on the one that posted it, so it sees the main
    // thread.
    queue.Post([&] { trace.push_back("job1 main=" + std::to_string(IsMainThread())); });
    queue.PostLine("line1");
    queue.Post([&] { trace.push_back("job2"); });
    queue.PostLine("line2");
  });
  producer.join();
  InitMainThread();
  // Drain runs the jobs and returns the lines, both in posting order.
  EXPECT_EQ(queue.Drain(), (std::vector<std::string>{"line1", "line2"}));
  EXPECT_EQ(trace, (std::vector<std::string>{"job1 main=1", "job2"}));
  EXPECT_EQ(queue.Count(), 0u);
  EXPECT_TRUE(queue.Drain().empty());
}

TEST(MainThreadQueueTest, ItemsPostedWhileDrainingWaitForTheNextDrain) {
  TMainThreadQueue queue;
  // The job posts while the drain runs, so its line waits for the next drain.
  queue.Post([&] { queue.PostLine("posted by a job"); });
  queue.PostLine("first");
  EXPECT_EQ(queue.Drain(), std::vector<std::string>{"first"});
  EXPECT_EQ(queue.Drain(), std::vector<std::string>{"posted by a job"});
}

TEST(MainThreadQueueTest, AThrowingJobLosesNothingElse) {
  TMainThreadQueue queue;
  int ran = 0;
  queue.PostLine("before");
  queue.Post([] { throw std::runtime_error("job failed"); });
  queue.PostLine("after");
  queue.Post([&] { ++ran; });
  // The throw propagates out of Drain before the later job runs; the lines and that job are kept
  // and handled by the next Drain.
  EXPECT_THROW(queue.Drain(), std::runtime_error);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(queue.Drain(), (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(ran, 1);
}

TEST(MainThreadQueueTest, WaitAndDrainReturnsEmptyAfterTheTimeout) {
  TMainThreadQueue queue;
  // With nothing posted, the call returns empty after the 1 ms wait.
  EXPECT_TRUE(queue.WaitAndDrain(1).empty());
  std::thread producer([&] { queue.PostLine("late"); });
  std::vector<std::string> lines;
  while (lines.empty()) lines = queue.WaitAndDrain(INFINITE);
  producer.join();
  EXPECT_EQ(lines, std::vector<std::string>{"late"});
}

}  // namespace
}  // namespace korvella
