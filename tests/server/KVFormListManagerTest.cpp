// Data modules created and freed on request threads land in, and leave, the session of that thread; designed data
// modules keep reaching the platform's own hooks; the main thread and threads without a session touch no session.
#include "Lib/server/KVFormListManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

#include "Lib/core/KVGlobal.h"
#include "platform/rtl/Threads.h"

namespace korvella {
namespace {

// A session as the manager sees it: its list of data modules.
struct FakeSession final : IKVDataModuleList {
  // Keeps modules in arrival order; a module added twice would be listed twice.
  std::vector<TDataModule*> Modules;
  void AddDataModule(TDataModule* ADataModule) override { Modules.push_back(ADataModule); }
  // Erase-remove drops every copy of the module, and removing a module that was never added
  // changes nothing.
  void RemoveDataModule(TDataModule* ADataModule) override {
    Modules.erase(std::remove(Modules.begin(), Modules.end(), ADataModule), Modules.end());
  }
  // Lets a test see whether a module reached this session, without caring about its position.
  bool Holds(const TDataModule* ADataModule) const {
    return std::find(Modules.begin(), Modules.end(), ADataModule) != Modules.end();
  }
};

// The session class is not part of this unit; the fake stands behind an opaque session pointer.
TKVApplication* AsSession(FakeSession* ASession) {
  // The manager only ever receives this pointer through the getter and hands it back to ListOf,
  // which casts it back, so the two casts must stay paired.
  return reinterpret_cast<TKVApplication*>(ASession);
}
// The session conversion given to the manager: it turns the pointer the getter returns into the
// list that modules are added to and removed from.
IKVDataModuleList* ListOf(TKVApplication* ASession) {
  return reinterpret_cast<FakeSession*>(ASession);
}

// Each thread starts with its own null copy, so a worker that assigns nothing has no session even
// when the main thread has one.
thread_local TKVApplication* tCurrentSession = nullptr;

// Joins before returning, so every effect of the work is visible to the checks that follow and the
// references it captured are still alive.
void RunOnWorker(const std::function<void()>& AWork) {
  std::thread worker(AWork);
  worker.join();
}

// Installs the per-thread session getter and recording "platform" hooks; puts the process's hooks back after.
class KVFormListManagerTest : public ::testing::Test {
 protected:
  // The process's getter and hooks are saved before they are replaced, because TearDown writes
  // them back; the new getter answers from the calling thread's own pointer, and the new hooks
  // only record what they receive.
  void SetUp() override {
    InitMainThread();
    FSavedGetter = GGetWebApplicationThreadVar;
    FSavedAdd = AddDataModule;
    FSavedRemove = RemoveDataModule;
    GGetWebApplicationThreadVar = [] { return tCurrentSession; };
    AddDataModule = [this](TDataModule* m) { PlatformAdded.push_back(m); };
    RemoveDataModule = [this](TDataModule* m) { PlatformRemoved.push_back(m); };
  }
  // The global manager is freed before the saved getter and hooks are written back, so the saved
  // values are what remains when the test ends.
  void TearDown() override {
    GFormListManager.reset();
    tCurrentSession = nullptr;
    GGetWebApplicationThreadVar = FSavedGetter;
    AddDataModule = FSavedAdd;
    RemoveDataModule = FSavedRemove;
  }

  // Filled only when the manager passes a module on to the platform's hooks, so an empty list
  // shows that a session took the module.
  std::vector<TDataModule*> PlatformAdded;
  std::vector<TDataModule*> PlatformRemoved;

 private:
  TKVGetWebApplicationThreadVar FSavedGetter;
  std::function<void(TDataModule*)> FSavedAdd;
  std::function<void(TDataModule*)> FSavedRemove;
};

TEST_F(KVFormListManagerTest, DataModuleOfARequestThreadJoinsAndLeavesThatThreadsSession) {
  TKVFormListManager manager(ListOf);
  FakeSession served;
  FakeSession other;
  RunOnWorker([&] {
    tCurrentSession = AsSession(&served);
    auto module = TComponent::Create<TDataModule>();
    EXPECT_TRUE(served.Holds(module.get()));
    EXPECT_TRUE(other.Modules.empty());
    // Freeing on the same worker thread lets the manager find the same session for the removal.
    module.reset();
    EXPECT_TRUE(served.Modules.empty());
  });
  // A module that went to a session reaches neither the platform's add hook nor its remove hook.
  EXPECT_TRUE(PlatformAdded.empty());
  EXPECT_TRUE(PlatformRemoved.empty());
}

TEST_F(KVFormListManagerTest, DataModuleMadeWithoutASessionReachesNoSession) {
  struct Case {
    const char* Name;
    bool GetterInstalled;
    bool ConverterGiven;
  };
  // Each case takes away one link: the thread's session, the per-thread getter, or the session
  // conversion.
  const Case cases[] = {
      {"thread has no session", true, true},
      {"no per-thread getter installed", false, true},
      {"manager made without a session conversion", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FakeSession mainThreadSession;
    // If a lookup crossed over to another thread, it would find this session and the check after
    // the inner scope would fail.
    tCurrentSession = AsSession(&mainThreadSession);  // a session of another thread must not be reached
    // The getter cleared here is put back at the end of the loop body, so the next case starts
    // with it installed.
    if (!c.GetterInstalled) GGetWebApplicationThreadVar = nullptr;
    {
      TKVFormListManager manager(c.ConverterGiven ? TKVSessionDataModules(ListOf) : TKVSessionDataModules());
      FakeSession workerSession;
      RunOnWorker([&] {
        // In the first case the worker keeps its null session; in the other two it does have one,
        // and that session must still go unused because the getter or the conversion is missing.
        if (!c.GetterInstalled || !c.ConverterGiven) tCurrentSession = AsSession(&workerSession);
        auto module = TComponent::Create<TDataModule>();
        module.reset();
      });
      EXPECT_TRUE(workerSession.Modules.empty());
    }
    // The inner scope has ended, so the manager is already gone when the main thread's session is
    // checked.
    EXPECT_TRUE(mainThreadSession.Modules.empty());
    EXPECT_TRUE(PlatformAdded.empty());
    // Reinstalls the getter that case two cleared, so the next case starts from the same state.
    GGetWebApplicationThreadVar = [] { return tCurrentSession; };
  }
}

TEST_F(KVFormListManagerTest, DesignedDataModuleReachesThePlatformsOwnHooks) {
  TKVFormListManager manager(ListOf);
  FakeSession served;
  RunOnWorker([&] {
    tCurrentSession = AsSession(&served);
    auto designer = TComponent::Create<TComponent>();
    designer->SetDesigning(true);
    // The designer owns the module, so freeing the designer frees it; that is why only a raw
    // pointer is kept.
    TDataModule* module = TComponent::Create<TDataModule>(designer.get());
    EXPECT_EQ(PlatformAdded, std::vector<TDataModule*>{module});
    EXPECT_TRUE(served.Modules.empty());
    // Freeing the owner frees the module, and its removal goes to the platform's hook, not to the
    // session.
    designer.reset();
    EXPECT_EQ(PlatformRemoved, std::vector<TDataModule*>{module});
  });
  EXPECT_TRUE(served.Modules.empty());
}

TEST_F(KVFormListManagerTest, RemovalOnTheMainThreadLeavesSessionsUnchanged) {
  TKVFormListManager manager(ListOf);
  FakeSession served;
  TDataModule* module = nullptr;
  RunOnWorker([&] {
    tCurrentSession = AsSession(&served);
    // Releasing ownership keeps the module alive after the worker's scope ends.
    module = TComponent::Create<TDataModule>().release();  // freed below, on the main thread
  });
  ASSERT_TRUE(served.Holds(module));

  // Even with the same session set on the main thread, freeing the module there must leave the
  // session's list as it was.
  tCurrentSession = AsSession(&served);
  const std::vector<TDataModule*> before = served.Modules;
  Free(module);
  EXPECT_EQ(served.Modules, before);
  EXPECT_TRUE(PlatformRemoved.empty());
}

TEST_F(KVFormListManagerTest, FreeingTheManagerPutsThePlatformHooksBack) {
  // The module created first must go to the session and not to the platform's hooks, because the
  // global manager is now in place.
  InitializeKVFormListManager();
  GFormListManager = std::make_unique<TKVFormListManager>(ListOf);
  FakeSession served;
  tCurrentSession = AsSession(&served);
  auto first = TComponent::Create<TDataModule>();
  EXPECT_TRUE(PlatformAdded.empty());
  EXPECT_TRUE(served.Holds(first.get()));

  // Once the manager is finalized, creating and freeing a module go to the platform's hooks again;
  // the first module stays in the session because nothing removed it.
  FinalizeKVFormListManager();
  EXPECT_EQ(GFormListManager, nullptr);
  auto second = TComponent::Create<TDataModule>();
  EXPECT_EQ(PlatformAdded, std::vector<TDataModule*>{second.get()});
  EXPECT_EQ(served.Modules, std::vector<TDataModule*>{first.get()});
  // The pointer is kept before the reset, because after it get() returns null and could not be
  // compared with the recorded removal.
  TDataModule* const secondModule = second.get();
  second.reset();
  EXPECT_EQ(PlatformRemoved, std::vector<TDataModule*>{secondModule});
}

}  // namespace
}  // namespace korvella
