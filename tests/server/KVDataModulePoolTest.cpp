// The data-module pool: its refusals, loans and the stop protocol (lent objects come back before they are destroyed,
// each exactly once), and a stress of many request threads against starts and stops (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Lib/server/KVDataModulePool.h"

namespace korvella {

// A data module that knows whether a request is using it (outside the unnamed namespace: its class descriptor is
// used by the class registry's templates only).
class TCountedModule : public TDataModule {
 public:
  KV_CLASS(TCountedModule, TDataModule)
  std::atomic<bool> Busy{false};
};

namespace {

// Records every module made and freed under Guard, since the pool's events may fire on whichever
// thread starts or stops it.
struct TPoolFixture {
  TPoolFixture() {
    Pool = TComponent::Create<TKVDataModulePool>();
    Pool->OnCreateDataModule = [this](TDataModule*& M) {
      // Modules get no owner, so only the pool's free event, through FreeAndNil below, destroys
      // them.
      M = TDataModule::CreateNew<TCountedModule>(static_cast<TComponent*>(nullptr));
      std::lock_guard lock(Guard);
      Live.insert(M);
      ++Created;
    };
    Pool->OnFreeDataModule = [this](TDataModule*& M) {
      {
        std::lock_guard lock(Guard);
        // erase returns 1 only for a module still in Live, so a second free, or a module the
        // fixture never made, fails here.
        EXPECT_EQ(Live.erase(M), 1u) << "a module freed twice or never made";
        // A request sets Busy while it uses the module, so this catches a module freed while still
        // lent out.
        EXPECT_FALSE(static_cast<TCountedModule*>(M)->Busy.load()) << "a module freed while its request uses it";
        ++Freed;
      }
      FreeAndNil(M);
    };
  }
  std::mutex Guard;
  std::set<TDataModule*> Live;
  int Created = 0;
  int Freed = 0;
  TOwned<TKVDataModulePool> Pool;
};

// Returns the Message of the Exception the action throws, or an empty string when it throws none;
// other exception types pass through.
std::string MessageOf(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const Exception& E) {
    return E.Message;
  }
  return "";
}

TEST(KVDataModulePoolTest, LendsAndRefusesAsTold) {
  TPoolFixture f;
  // The count can only change while the pool is inactive, as the refusal after activation shows.
  f.Pool->SetPoolCount(2);
  EXPECT_EQ(MessageOf([&] { f.Pool->Lock(); }), "You cannot perform this operation on an inactive TKVDataModulePool");
  f.Pool->SetActive(true);
  // Activation makes the whole pool up front: two modules before any loan.
  EXPECT_EQ(f.Created, 2);
  EXPECT_EQ(MessageOf([&] { f.Pool->SetPoolCount(3); }),
            "You cannot perform this operation on an active TKVDataModulePool");
  TDataModule* a = f.Pool->Lock();
  TDataModule* b = f.Pool->Lock();
  EXPECT_NE(a, b);
  EXPECT_EQ(f.Pool->CurrentThreadsInUse(), 2);
  EXPECT_EQ(MessageOf([&] { f.Pool->Lock(); }), "There are no available objects in the pool");
  EXPECT_EQ(f.Pool->CurrentThreadsInUse(), 2);
  // The copy is kept because Unlock clears the variable it is given.
  TDataModule* again = a;
  f.Pool->Unlock(a);
  EXPECT_EQ(a, nullptr) << "Unlock clears the caller's variable";
  EXPECT_EQ(MessageOf([&] { f.Pool->Unlock(again); }), "Cannot release an object that is not in use")
      << "a second release is refused";
  EXPECT_EQ(f.Pool->CurrentThreadsInUse(), 1);
  // This module is made outside the pool, so the pool must refuse it as a stranger.
  auto stranger = TDataModule::CreateNew<TDataModule>(nullptr);
  TDataModule* s = stranger.get();
  EXPECT_EQ(MessageOf([&] { f.Pool->Unlock(s); }), "Cannot release an object that is not in the pool");
  TDataModule* none = nullptr;
  EXPECT_EQ(MessageOf([&] { f.Pool->Unlock(none); }), "Cannot release an object before calling Start");
  TDataModule* c = f.Pool->Lock();
  // With b still lent, the only free module is the one a returned, so the next loan yields it.
  EXPECT_EQ(c, again) << "a returned module is lent again";
  f.Pool->Unlock(b);
  f.Pool->Unlock(c);
  f.Pool.reset();
  EXPECT_EQ(f.Freed, 2) << "freeing the active pool stops it";
}

TEST(KVDataModulePoolTest, DoesNotStartWithoutModules) {
  TPoolFixture f;
  f.Pool->OnCreateDataModule = nullptr;
  EXPECT_EQ(MessageOf([&] { f.Pool->SetActive(true); }),
            "There must be an OnCreateDataModule event before activating the pool");
  EXPECT_FALSE(f.Pool->GetActive());
  int calls = 0;
  f.Pool->OnCreateDataModule = [&](TDataModule*& M) {
    // The comma expression supplies modules on the first two calls only. The third leaves M null,
    // so activation fails after two modules were made.
    if (++calls < 3) M = TDataModule::CreateNew<TCountedModule>(static_cast<TComponent*>(nullptr)), f.Live.insert(M);
  };
  EXPECT_EQ(MessageOf([&] { f.Pool->SetActive(true); }), "The OnCreateObject event supplied no object");
  EXPECT_FALSE(f.Pool->GetActive());
  // Live empties only if the fixture's free event erased both early modules.
  EXPECT_TRUE(f.Live.empty()) << "the modules made before the failure are freed";

  TObjectPool plain;
  EXPECT_EQ(MessageOf([&] { plain.Start(true); }), "There must be an OnCreateObject event before calling Start");
  // A plain TObjectPool needs both events set before Start, so setting only the creator moves the
  // refusal on to the destroy event.
  plain.OnCreateObject = [](TObjectPool*, TObject*& O) { O = TDataModule::CreateNew<TDataModule>(static_cast<TComponent*>(nullptr)); };
  EXPECT_EQ(MessageOf([&] { plain.Start(true); }), "There must be an OnDestroyObject event before calling Start");
  EXPECT_EQ(MessageOf([&] { plain.Acquire(); }), "Cannot acquire an object before calling Start");
}

TEST(KVDataModulePoolTest, StopWaitsForALentModuleAndFreesItOnce) {
  TPoolFixture f;
  f.Pool->SetPoolCount(2);
  f.Pool->SetActive(true);
  auto* module = static_cast<TCountedModule*>(f.Pool->Lock());
  // Marked busy so the fixture's free event fails if the stop destroys the module before it comes
  // back.
  module->Busy = true;
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    f.Pool->SetActive(false);
    stopped = true;
  });
  // The stop is under way once the pool refuses loans; the request finishes its work and gives the module back.
  while (f.Pool->GetActive()) std::this_thread::yield();
  EXPECT_FALSE(stopped.load()) << "Stop returned while a module was lent";
  module->Busy = false;
  TDataModule* m = module;
  f.Pool->Unlock(m);
  stopper.join();
  // Both modules, the lent one included, are freed once the stop has them back.
  EXPECT_EQ(f.Freed, 2);
  EXPECT_TRUE(f.Live.empty());
}

// Another thread turning the pool on while a stop still waits for a lent module would replace the list that holds
// it: refused, and the stop goes on to free every module once.
TEST(KVDataModulePoolTest, AStartBesideAWaitingStopIsRefusedAndLosesNoModule) {
  TPoolFixture f;
  f.Pool->SetPoolCount(2);
  f.Pool->SetActive(true);
  TDataModule* lent = f.Pool->Lock();
  std::thread stopper([&] { f.Pool->SetActive(false); });
  while (f.Pool->GetActive()) std::this_thread::yield();
  EXPECT_EQ(MessageOf([&] { f.Pool->SetActive(true); }),
            "You cannot perform this operation while another thread starts or stops the TKVDataModulePool");
  EXPECT_EQ(f.Created, 2) << "nothing was made beside the stop";
  // An empty message means Unlock threw nothing, and this return lets the waiting stop finish.
  EXPECT_EQ(MessageOf([&] { f.Pool->Unlock(lent); }), "") << "the request gives its module back";
  stopper.join();
  EXPECT_EQ(f.Freed, 2);
  EXPECT_TRUE(f.Live.empty());
  f.Pool->SetActive(true);
  EXPECT_TRUE(f.Pool->GetActive()) << "once the stop is over the pool starts again";
  f.Pool->SetActive(false);
  EXPECT_EQ(f.Created, f.Freed);
}

TEST(KVDataModulePoolTest, AModuleStillLentWhenStopGivesUpIsFreedAtItsRelease) {
  TObjectPool pool;
  std::vector<TObject*> destroyed;
  pool.OnCreateObject = [](TObjectPool*, TObject*& O) { O = TDataModule::CreateNew<TDataModule>(static_cast<TComponent*>(nullptr)); };
  pool.OnDestroyObject = [&](TObjectPool*, TObject*& O) {
    destroyed.push_back(O);
    FreeAndNil(O);
  };
  pool.SetSize(2);
  pool.Start(true);
  TObject* lent = pool.Acquire();
  // With no wait the stop destroys only the free module and leaves the lent one in the pool's
  // keeping.
  pool.StopWaitMs = 0;
  pool.Stop();
  EXPECT_EQ(destroyed.size(), 1u) << "only the free module is destroyed";
  EXPECT_TRUE(pool.IsLent(lent));
  // Releasing after the stop destroys the lent module instead of keeping it for another loan.
  pool.Release(lent);
  ASSERT_EQ(destroyed.size(), 2u);
  EXPECT_EQ(destroyed[1], lent);
  EXPECT_THROW(pool.Release(lent), Exception) << "and only once";
}

TEST(KVDataModulePoolTest, ManyRequestsAgainstStartsAndStops) {
  TPoolFixture f;
  f.Pool->SetPoolCount(4);
  f.Pool->SetActive(true);
  std::atomic<bool> done{false};
  std::atomic<int> loans{0};
  std::vector<std::thread> requests;
  // Eight request threads share four modules, so loans are refused both while all four are lent
  // and during each stop.
  for (int t = 0; t < 8; ++t)
    requests.emplace_back([&] {
      while (!done) {
        TDataModule* m = nullptr;
        try {
          m = f.Pool->Lock();
        } catch (const Exception&) {
          continue;  // inactive or all lent: the request is refused, as a busy server answers
        }
        auto* counted = static_cast<TCountedModule*>(m);
        // exchange returns the earlier value, so true means another request held this module at
        // the same time.
        EXPECT_FALSE(counted->Busy.exchange(true)) << "a module lent to two requests";
        counted->Busy = false;
        f.Pool->Unlock(m);
        ++loans;
      }
    });
  // Twenty stop and start cycles run while the requests keep borrowing.
  for (int round = 0; round < 20; ++round) {
    f.Pool->SetActive(false);
    f.Pool->SetActive(true);
  }
  while (loans < 1000) std::this_thread::yield();
  // Set only after 1000 successful loans in all, so requests also run after the last start.
  done = true;
  for (auto& r : requests) r.join();
  // The final stop frees every module, so the made and freed counts must match and no module stays
  // live.
  f.Pool->SetActive(false);
  EXPECT_EQ(f.Created, f.Freed);
  EXPECT_TRUE(f.Live.empty());
}

TEST(KVDataModulePoolTest, NamesPerThread) {
  // An empty prefix falls back to DB, and a name made on another thread differs from one made
  // here.
  EXPECT_TRUE(MakeUniqueDBName("").starts_with("DB"));
  EXPECT_TRUE(MakeUniqueDBName("Tasks").starts_with("Tasks"));
  std::string other;
  std::thread([&] { other = MakeUniqueDBName(""); }).join();
  EXPECT_NE(other, MakeUniqueDBName(""));
}

}  // namespace
}  // namespace korvella
