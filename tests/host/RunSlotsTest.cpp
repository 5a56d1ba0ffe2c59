// The places of the listener's threads: a thread held in a handler lends its place to a parked one, takes a place
// again only once one is free, and stopping wakes every parked thread.
#include "host/RunSlots.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace korvella {
namespace {

using namespace std::chrono_literals;

constexpr auto kPeriod = 1ms;
constexpr auto kBound = 30s;  // turns a hang into a failure

TEST(RunSlots, AThreadHeldInAHandlerLendsItsPlaceAndTakesOneAgainOnlyWhenFree) {
  TRunSlots Slots(1, 2, kPeriod);
  std::promise<void> Entered, Finish;
  std::atomic<bool> HeldAfterLeave{true};
  std::promise<bool> Reacquired;
  std::thread First([&] {
    ASSERT_TRUE(Slots.Acquire(0));
    Slots.Enter();
    Entered.set_value();
    Finish.get_future().wait();  // the handler blocks
    Slots.Leave();
    HeldAfterLeave = Slots.HoldsPlace();
    Reacquired.set_value(Slots.Acquire(0));
  });
  Entered.get_future().wait();
  // The only place is taken; the second thread gets it once the first one's handler has run a while.
  auto Second = std::async(std::launch::async, [&] { return Slots.Acquire(1); });
  ASSERT_EQ(Second.wait_for(kBound), std::future_status::ready);
  EXPECT_TRUE(Second.get());
  EXPECT_FALSE(Slots.HoldsPlace()) << "the test's own thread holds no place";

  Finish.set_value();
  auto Again = Reacquired.get_future();
  Slots.Stop();
  ASSERT_EQ(Again.wait_for(kBound), std::future_status::ready);
  EXPECT_FALSE(Again.get()) << "no place was free: the thread parked until the stop";
  First.join();
  EXPECT_FALSE(HeldAfterLeave);
}

// Only a waiting thread lends its place. The kernel's view of a thread follows its name in parentheses, and a name
// may itself hold ") R ": read from the first parenthesis, a waiting thread so named would look as if it ran.
TEST(RunSlots, TellsAWaitingThreadFromARunningOne) {
  EXPECT_FALSE(TRunSlots::Waiting(static_cast<int>(::gettid()))) << "the calling thread runs";
  EXPECT_TRUE(TRunSlots::Waiting(0)) << "no such thread: lend rather than hold";
  for (const char* Name : {"plain", "x) R (y"}) {
    std::promise<int> Id;
    std::promise<void> Finish;
    std::thread Sleeper([&] {
      pthread_setname_np(pthread_self(), Name);
      Id.set_value(static_cast<int>(::gettid()));
      Finish.get_future().wait();
    });
    const int SleeperId = Id.get_future().get();
    const auto Bound = std::chrono::steady_clock::now() + kBound;
    bool Seen = false;
    while (!(Seen = TRunSlots::Waiting(SleeperId)) && std::chrono::steady_clock::now() < Bound)
      std::this_thread::yield();
    EXPECT_TRUE(Seen) << Name;
    Finish.set_value();
    Sleeper.join();
  }
}

}  // namespace
}  // namespace korvella
