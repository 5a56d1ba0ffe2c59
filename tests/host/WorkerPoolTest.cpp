// The worker pool on its own: every job posted runs once, also when bursts of jobs meet threads that have gone to
// sleep (a lost wake-up would leave a job waiting for ever), a job that raises is reported without ending its
// thread, and a stop drops the jobs not started yet while it waits for the ones running.
#include "host/WorkerPool.h"

#include "TestSync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace korvella::test {
namespace {

class TTestJob final : public TWorkerPool::TJob {
 public:
  explicit TTestJob(std::function<void()> Body) : FBody(std::move(Body)) {}
  void RunJob() override { FBody(); }

 private:
  std::function<void()> FBody;
};

std::shared_ptr<TTestJob> Job(std::function<void()> Body) { return std::make_shared<TTestJob>(std::move(Body)); }

// One thread, then several, post bursts of different sizes and wait for each to be done; between bursts the pool
// often has time to fall asleep, so that a burst has to wake it.
TEST(WorkerPool, BurstsAfterIdleTimesAllRunOnce) {
  constexpr int Rounds = 40;
  const int BurstSizes[] = {1, 2, 3, 7, 17};
  const std::chrono::microseconds Gaps[] = {0us, 200us, 1000us};
  TWorkerPool Pool(6, nullptr);
  for (const int Posters : {1, 4}) {
    std::atomic<int> Failures{0};
    std::vector<std::thread> Threads;
    for (int Poster = 0; Poster < Posters; ++Poster) {
      Threads.emplace_back([&, Poster] {
        for (int Round = 0; Round < Rounds; ++Round) {
          const int Size = BurstSizes[(Poster + Round) % std::size(BurstSizes)];
          TCount Done;
          std::atomic<int> OffPool{0};
          for (int Index = 0; Index < Size; ++Index)
            Pool.Post(Job([&] {
              if (!Pool.IsPoolThread()) ++OffPool;
              Done.Add();
            }));
          if (!Done.WaitFor(Size) || Done.Get() != Size || OffPool > 0) ++Failures;
          std::this_thread::sleep_for(Gaps[Round % std::size(Gaps)]);
        }
      });
    }
    for (std::thread& Thread : Threads) Thread.join();
    EXPECT_EQ(Failures, 0) << Posters << " posting";
  }
}

TEST(WorkerPool, AJobThatRaisesIsReportedAndItsThreadGoesOn) {
  TCount Reported;
  std::string Message;
  TWorkerPool Pool(1, [&](const std::string& Text) {
    Message = Text;
    Reported.Add();
  });
  Pool.Post(Job([] { throw std::runtime_error("broken"); }));
  ASSERT_TRUE(Reported.WaitFor(1));
  EXPECT_EQ(Message, "worker: broken");
  TCount Done;
  Pool.Post(Job([&] { Done.Add(); }));
  EXPECT_TRUE(Done.WaitFor(1));
}

TEST(WorkerPool, StopDropsQueuedJobsAndWaitsForRunningOnes) {
  constexpr int Workers = 2;
  TWorkerPool Pool(Workers, nullptr);
  TGate Gate;
  std::atomic<int> Ran{0};
  for (int Index = 0; Index < Workers; ++Index) Pool.Post(Job([&] {
    Gate.Pass();
    ++Ran;
  }));
  ASSERT_TRUE(Gate.WaitForWaiting(Workers));
  // Tells when the job not started is let go of: the count goes up as the job's function is destroyed.
  TCount Released;
  auto Signal = std::shared_ptr<void>(nullptr, [&](void*) { Released.Add(); });
  Pool.Post(Job([&, Signal] { ++Ran; }));
  Signal.reset();
  std::atomic<bool> Stopped{false};
  std::thread Stopper([&] {
    Pool.Stop();
    Stopped = true;
  });
  EXPECT_TRUE(Released.WaitFor(1)) << "the job not started is let go of at the stop";
  EXPECT_FALSE(Stopped) << "the stop returned while handlers were running";
  Gate.Open();
  Stopper.join();
  EXPECT_EQ(Ran, Workers);
  auto Late = Job([&] { ++Ran; });
  std::weak_ptr<TTestJob> LateRef = Late;
  Pool.Post(std::move(Late));
  EXPECT_TRUE(LateRef.expired()) << "a job posted after the stop is dropped at once";
  EXPECT_EQ(Ran, Workers);
}

}  // namespace
}  // namespace korvella::test
