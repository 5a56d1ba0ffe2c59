// The session registry: registration, look-ups that lock (waiting for a busy session without holding the registry),
// tagged names, termination, the time-out sweep and emptying, the guard that unlocks on every road, and the
// controller's use of the registry (its sweep thread and its teardown).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVSessionList.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "tests/server/KVDispatchTestSupport.h"
#include "tests/server/KVSessionTestSupport.h"

namespace korvella::test {
namespace {

using SessionsTest = SessionFixture;

// Runs AWork on another thread and answers what it returned.
template <class F>
auto OnOtherThread(F&& AWork) {
  return std::async(std::launch::async, std::forward<F>(AWork)).get();
}

// ---- the id list -------------------------------------------------------------------------------------------------

TEST(SessionListTest, IdsAreFoundInAnyCaseAndADuplicateInAnotherCaseIsRefused) {
  TKVSessionList list;
  auto* a = reinterpret_cast<TKVApplication*>(0x10);
  auto* b = reinterpret_cast<TKVApplication*>(0x20);
  list.Add("abc", a);
  list.Add("abd", b);
  EXPECT_EQ(list.LookUp("ABC"), a);
  EXPECT_EQ(list.LookUp(""), nullptr);
  EXPECT_EQ(list.LookUp("ab"), nullptr);
  try {
    list.Add("ABC", b);
    ADD_FAILURE() << "duplicate accepted";
  } catch (const EKVSessionListException& e) {
    EXPECT_EQ(e.Message, "Session is already in list!");
  }
  EXPECT_TRUE(list.Exists(b));
  EXPECT_EQ(list.LookUpAndRemove("Abd"), b);
  EXPECT_FALSE(list.Exists(b));
  EXPECT_EQ(list.LookUpAndRemove("abd"), nullptr);
  EXPECT_EQ(list.Count(), 1);
}

// ---- registration and look-up -------------------------------------------------------------------------------------

TEST_F(SessionsTest, ARegisteredSessionIsLockedByItsRegistrarAndFoundByItsId) {
  TKVApplication* session = NewSession();
  GSessions->AddSessionAndLock(session);
  EXPECT_TRUE(LockedElsewhere(session));
  session->Unlock();
  EXPECT_EQ(GSessions->LookUp(session->AppID()), session);
  EXPECT_EQ(GSessions->LookUp(UpperCase(session->AppID())), session);
  EXPECT_EQ(GSessions->LookUp(""), nullptr);
  EXPECT_TRUE(GSessions->IsValidSession(session));
  EXPECT_FALSE(LockedElsewhere(session)) << "LookUp does not lock";
}

TEST_F(SessionsTest, AnIdTakenInAnyCaseIsRefusedAndTheRefusedSessionStaysUnlocked) {
  MakeController().OnGetSessionID = [](TKVApplication*, std::string& AID) { AID = "same-id"; };
  TKVApplication* first = RegisteredSession();
  MakeController().OnGetSessionID = [](TKVApplication*, std::string& AID) { AID = "SAME-ID"; };
  TOwned<TKVApplication> second(NewSession());
  try {
    GSessions->AddSessionAndLock(second.get());
    ADD_FAILURE() << "second session registered under a taken id";
  } catch (const EKVException& e) {
    EXPECT_EQ(e.Message, "An internal error occurred in TKVSessions.AddSession.");
  }
  EXPECT_FALSE(LockedElsewhere(second.get()));
  EXPECT_EQ(GSessions->LookUp("same-id"), first);
}

TEST_F(SessionsTest, LookupAndLockHandsOverALockedSessionOrNothing) {
  TKVApplication* session = RegisteredSession();
  EXPECT_EQ(GSessions->LookupAndLock("no-such-session"), nullptr);
  EXPECT_EQ(GSessions->LookupAndLock(""), nullptr);
  {
    TKVSessionLock held(GSessions->LookupAndLock(session->AppID()));
    ASSERT_EQ(held.Get(), session);
    EXPECT_TRUE(LockedElsewhere(session));
    EXPECT_EQ(OnOtherThread([&] { return GSessions->LookupAndLock(session->AppID(), 30); }), nullptr)
        << "a limited wait gives up on a busy session";
  }
  EXPECT_FALSE(LockedElsewhere(session));
}

TEST_F(SessionsTest, ASecondRequestWaitsForTheFirstWithoutBlockingTheRegistry) {
  TKVApplication* session = RegisteredSession();
  TKVApplication* other = RegisteredSession();
  TKVSessionLock first(GSessions->LookupAndLock(session->AppID()));
  std::atomic<bool> released{false};
  std::atomic<bool> gotItEarly{false};
  std::thread second([&] {
    TKVSessionLock lock(GSessions->LookupAndLock(session->AppID()));
    gotItEarly = !released.load();
  });
  // While the second request waits, the registry serves everyone else.
  for (int i = 0; i < 5; ++i) {
    TKVSessionLock unrelated(GSessions->LookupAndLock(other->AppID()));
    EXPECT_TRUE(unrelated);
    EXPECT_EQ(GSessions->Count(), 2);
    Sleep(5);
  }
  released = true;
  first.Unlock();
  second.join();
  EXPECT_FALSE(gotItEarly.load());
}

// A request that finds its session busy sleeps on the session's own lock; the registry lets only so many queue
// behind one session and tells the next that the session is busy, at once.
TEST_F(SessionsTest, OnlyTheAllowedNumberOfRequestsQueueBehindABusySession) {
  TKVApplication* session = RegisteredSession();
  const std::string id = session->AppID();
  TKVSessionLock holder(GSessions->LookupAndLock(id));
  std::atomic<int> served{0};
  std::vector<std::thread> queued;
  for (int i = 0; i < 2; ++i)
    queued.emplace_back([&] {
      bool busy = true;
      TKVSessionLock lock(GSessions->LookupAndLockQueued(id, 2, busy));
      if (lock && !busy) ++served;
    });
  for (int i = 0; i < 2000 && session->LockWaiters() < 2; ++i) Sleep(1);
  bool busy = false;
  EXPECT_EQ(OnOtherThread([&] { return GSessions->LookupAndLockQueued(id, 2, busy); }), nullptr);
  EXPECT_TRUE(busy) << "a third request is not queued";
  EXPECT_EQ(served.load(), 0);
  holder.Unlock();
  for (std::thread& thread : queued) thread.join();
  EXPECT_EQ(served.load(), 2) << "the queued requests get the session in turn";
  EXPECT_FALSE(LockedElsewhere(session));
}

// The waiting thread holds on to the lock itself, not to the session: a session that ends while a request waits
// for it is simply gone for that request.
TEST_F(SessionsTest, ARequestWaitingForASessionThatEndsMeanwhileGetsNothing) {
  TKVApplication* session = RegisteredSession();
  const std::string id = session->AppID();
  TKVSessionLock holder(GSessions->LookupAndLock(id));
  auto waiter = std::async(std::launch::async, [&id] { return GSessions->LookupAndLock(id); });
  for (int i = 0; i < 2000 && session->LockWaiters() < 1; ++i) Sleep(1);
  TKVApplication* ending = holder.Release();
  GSessions->Remove(ending);
  ending->Unlock();
  FreeSession(ending);
  EXPECT_EQ(waiter.get(), nullptr);
}

TEST_F(SessionsTest, TheGuardMarksAccessAndUnlocksOnEveryRoad) {
  TKVApplication* session = RegisteredSession();
  AdvanceMinutes(3);
  try {
    TKVSessionLock lock(GSessions->LookupAndLock(session->AppID()));
    throw Exception("the request failed");
  } catch (const Exception&) {
  }
  EXPECT_FALSE(LockedElsewhere(session));
  EXPECT_EQ(session->LastAccess(), gSessionClock.load());

  TKVSessionLock moved;
  {
    TKVSessionLock lock(GSessions->LookupAndLock(session->AppID()));
    moved = std::move(lock);
  }
  EXPECT_TRUE(LockedElsewhere(session)) << "moved, not unlocked";
  TKVApplication* released = moved.Release();
  EXPECT_FALSE(moved);
  EXPECT_TRUE(LockedElsewhere(session)) << "released still locked";
  released->Unlock();
}

TEST_F(SessionsTest, TaggedNamesFindOneSessionInAnyCaseAndNeverTwo) {
  TKVApplication* session = RegisteredSession();
  TKVApplication* other = RegisteredSession();
  const std::string otherTag = other->TaggedSessionName();
  EXPECT_TRUE(session->SetTaggedSessionName("Report-Viewer"));
  EXPECT_FALSE(other->SetTaggedSessionName("report-viewer")) << "the name already leads to a session";
  EXPECT_EQ(other->TaggedSessionName(), otherTag);
  {
    TKVSessionLock found(GSessions->LookupByTaggedNameAndLock("REPORT-VIEWER"));
    EXPECT_EQ(found.Get(), session);
    EXPECT_TRUE(LockedElsewhere(session));
  }
  EXPECT_EQ(GSessions->LookupByTaggedNameAndLock(""), nullptr);
  EXPECT_EQ(GSessions->LookupByTaggedNameAndLock("report"), nullptr);

  TKVApplication* late = NewSession();
  EXPECT_TRUE(late->SetTaggedSessionName("late-name"));
  TOwned<TKVApplication> clash(NewSession());
  EXPECT_TRUE(clash->SetTaggedSessionName("LATE-NAME")) << "neither is registered yet";
  GSessions->AddSessionAndLock(late);
  late->Unlock();
  GSessions->AddSessionAndLock(clash.get());
  clash->Unlock();
  EXPECT_NE(UpperCase(clash->TaggedSessionName()), "LATE-NAME") << "the later one gets a random name of its own";
  EXPECT_EQ(clash->TaggedSessionName().size(), 28u);
  clash.release();

  EXPECT_TRUE(GSessions->Terminate(session->AppID()));
  EXPECT_EQ(GSessions->LookupByTaggedNameAndLock("report-viewer"), nullptr) << "a name goes with its session";
  EXPECT_TRUE(other->SetTaggedSessionName("report-viewer"));
  TKVSessionLock found(GSessions->LookupByTaggedNameAndLock("Report-Viewer"));
  EXPECT_EQ(found.Get(), other);
}

// ---- leaving the registry -----------------------------------------------------------------------------------------

TEST_F(SessionsTest, TerminateFreesTheNamedSessionOnlyWithItAsTheCurrentSession) {
  TKVApplication* session = RegisteredSession();
  EXPECT_FALSE(GSessions->Terminate("unknown"));
  EXPECT_EQ(Destroyed.load(), 0);
  const std::string id = session->AppID();
  EXPECT_TRUE(GSessions->Terminate(id));
  EXPECT_EQ(Destroyed.load(), 1);
  EXPECT_EQ(GSessions->LookUp(id), nullptr);
  ASSERT_EQ(CurrentWhileFreed.size(), 1u);
  EXPECT_TRUE(CurrentWhileFreed[0]);
  EXPECT_EQ(tCurrentSession, nullptr) << "the thread's session is restored";

  TKVApplication* current = RegisteredSession();
  tCurrentSession = current;
  EXPECT_TRUE(GSessions->Terminate(current->AppID()));
  EXPECT_EQ(tCurrentSession, nullptr) << "a thread is never left pointing at a freed session";
}

TEST_F(SessionsTest, TerminateWaitsUntilTheRequestOnTheSessionEnds) {
  TKVApplication* session = RegisteredSession();
  const std::string id = session->AppID();
  TKVSessionLock request(GSessions->LookupAndLock(id));
  std::atomic<bool> ended{false};
  std::atomic<bool> freedTooEarly{false};
  std::thread stopper([&] {
    GSessions->Terminate(id);
    freedTooEarly = !ended.load();
  });
  Sleep(30);
  EXPECT_EQ(Destroyed.load(), 0);
  ended = true;
  request.Unlock();
  stopper.join();
  EXPECT_FALSE(freedTooEarly.load());
  EXPECT_EQ(Destroyed.load(), 1);
}

TEST_F(SessionsTest, RemoveTakesTheSessionOutWithoutFreeingIt) {
  TKVApplication* session = RegisteredSession();
  GSessions->Remove(nullptr);
  GSessions->Remove(session);
  EXPECT_EQ(GSessions->LookUp(session->AppID()), nullptr);
  EXPECT_FALSE(GSessions->IsValidSession(session));
  EXPECT_EQ(Destroyed.load(), 0);
  Free(session);
}

TEST_F(SessionsTest, TheListSnapshotHoldsTheRegistryUntilReleased) {
  RegisteredSession();
  RegisteredSession();
  const std::vector<TKVApplication*>& all = GSessions->LockList();
  EXPECT_EQ(all.size(), 2u);
  auto waiting = std::async(std::launch::async, [] {
    std::vector<TKVApplication*> sessions;
    GSessions->GetList(sessions);
    return sessions.size();
  });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout)
      << "another thread waits for the registry while the list is held";
  GSessions->UnLockList();
  EXPECT_EQ(waiting.get(), 2u);
  std::vector<TKVApplication*> copy;
  GSessions->GetList(copy);
  EXPECT_EQ(copy.size(), 2u);
}

// ---- expiry -----------------------------------------------------------------------------------------------------

TEST_F(SessionsTest, TheSweepFreesSessionsIdleForTheirTimeOutButNotOneInUse) {
  TKVApplication* idle = RegisteredSession();
  TKVApplication* fresh = RegisteredSession();
  TKVApplication* busy = RegisteredSession();
  TKVApplication* immediate = RegisteredSession();
  for (TKVApplication* s : {idle, fresh, busy}) s->SessionTimeOut = 10;
  immediate->SessionTimeOut = 0;
  const std::string freshId = fresh->AppID();
  const std::string busyId = busy->AppID();
  AdvanceMinutes(6);
  fresh->MarkAccess();
  TKVSessionLock request(GSessions->LookupAndLock(busyId));  // a request under way since before the time-out
  AdvanceMinutes(4);  // idle and busy: exactly 10 minutes; fresh: 4
  OnOtherThread([] { SweepExpiredSessions(); });  // the sweep has a thread of its own
  EXPECT_EQ(Destroyed.load(), 2) << "the idle one and the one without time-out";
  EXPECT_EQ(GSessions->Count(), 2);
  EXPECT_NE(GSessions->LookUp(freshId), nullptr);
  EXPECT_NE(GSessions->LookUp(busyId), nullptr) << "served while the sweep ran";
  for (bool current : CurrentWhileFreed) EXPECT_TRUE(current) << "freed as the sweeping thread's current session";
  request.Unlock();
  OnOtherThread([] { SweepExpiredSessions(); });
  EXPECT_NE(GSessions->LookUp(busyId), nullptr) << "the request's end counts as access";
}

// The time-out holds from the moment it passes, not from the next sweep, and everywhere at once: every look-up
// answers as if a session idle that long were gone, and ends it there (freed with itself as the thread's current
// session), so that it counts no more anywhere. Each look-up of the table meets a session over its time-out first.
TEST_F(SessionsTest, ASessionPastItsTimeOutIsGoneForEveryLookupAtOnce) {
  const struct {
    const char* Label;
    std::function<bool(const std::string& AID)> Finds;
  } lookups[] = {
      {"LookUp", [](const std::string& AID) { return GSessions->LookUp(AID) != nullptr; }},
      {"Known", [](const std::string& AID) { return GSessions->Known(AID, "agent") != TKVSessions::TKnown::None; }},
      {"ProofMatches",
       [](const std::string& AID) {
         std::vector<TKVApplication*> sessions;
         GSessions->GetList(sessions);
         for (TKVApplication* session : sessions)
           if (session->AppID() == AID) return GSessions->ProofMatches(AID, session->ProofToken());
         return false;
       }},
      {"LookupAndLock",
       [](const std::string& AID) { return TKVSessionLock(GSessions->LookupAndLock(AID)).Get() != nullptr; }},
      {"LookupAndLockQueued",
       [](const std::string& AID) {
         bool busy = false;
         return TKVSessionLock(GSessions->LookupAndLockQueued(AID, 2, busy)).Get() != nullptr || busy;
       }},
      {"LookupByTaggedNameAndLock",
       [](const std::string& AID) {
         return TKVSessionLock(GSessions->LookupByTaggedNameAndLock("tag-" + AID)).Get() != nullptr;
       }},
  };
  for (const auto& lookup : lookups) {
    SCOPED_TRACE(lookup.Label);
    TKVApplication* expiring = RegisteredSession();
    TKVApplication* without = RegisteredSession();
    expiring->SessionTimeOut = 10;
    without->SessionTimeOut = 0;
    const std::string id = expiring->AppID();
    ASSERT_TRUE(expiring->SetTaggedSessionName("tag-" + id));
    AdvanceMinutes(9);
    EXPECT_TRUE(lookup.Finds(id)) << "within the time-out";
    AdvanceMinutes(10);  // a look-up that locks counted as access
    const int destroyed = Destroyed.load();
    EXPECT_FALSE(lookup.Finds(id)) << "idle as long as its time-out";
    EXPECT_EQ(Destroyed.load() - destroyed, 1);
    EXPECT_EQ(GSessions->Count(), 1);
    EXPECT_NE(TKVSessionLock(GSessions->LookupAndLock(without->AppID())).Get(), nullptr) << "no time-out: the sweep's";
    GSessions->Clear();
  }
  for (bool current : CurrentWhileFreed) EXPECT_TRUE(current) << "freed as the thread's current session";
}

// A session its browser never came back to after the start (no size probe's post, no later request) ends after the
// controller's UnansweredSessionTimeout: the starts call EndUnansweredSessions, which ends them in the order they were
// made; the look-ups and the sweep count them over at the same moment. One a request holds is not ended, one without
// time-out is the sweep's, and one that was answered has its session time-out.
TEST_F(SessionsTest, SessionsNoBrowserCameBackToEndAfterAShortTimeOfTheirOwn) {
  MakeController().UnansweredSessionTimeout = 30;
  TKVApplication* unanswered = UnansweredSession();
  TKVApplication* answered = RegisteredSession();
  TKVApplication* held = UnansweredSession();
  TKVApplication* untimed = UnansweredSession();
  TKVApplication* later = nullptr;
  for (TKVApplication* s : {unanswered, answered, held, untimed}) s->SessionTimeOut = 10;
  untimed->SessionTimeOut = 0;
  const std::string unansweredId = unanswered->AppID();
  const std::string heldId = held->AppID();
  held->Lock();  // a request under way
  AdvanceSeconds(10);
  later = UnansweredSession();
  later->SessionTimeOut = 10;
  AdvanceSeconds(19);
  EXPECT_EQ(GSessions->EndUnansweredSessions(), 0u);
  EXPECT_EQ(GSessions->Known(unansweredId, "agent"), TKVSessions::TKnown::Live);
  AdvanceSeconds(1);
  EXPECT_EQ(GSessions->EndUnansweredSessions(), 1u);
  EXPECT_EQ(GSessions->Known(unansweredId, "agent"), TKVSessions::TKnown::None);
  EXPECT_EQ(GSessions->Count(), 4) << "the answered, the held, the untimed and the later one stay";
  held->Unlock();
  EXPECT_EQ(GSessions->LookUp(heldId), nullptr) << "once let go, it is over for every look-up";
  AdvanceSeconds(10);
  OnOtherThread([] { SweepExpiredSessions(); });
  std::vector<TKVApplication*> left;
  GSessions->GetList(left);
  EXPECT_EQ(left, std::vector<TKVApplication*>{answered}) << "the later one ran out too, the untimed one at the sweep";
  AdvanceMinutes(9);
  EXPECT_NE(TKVSessionLock(GSessions->LookupAndLock(answered->AppID())).Get(), nullptr);
}

std::atomic<double> gUniversalTime{0};  // what the wall clock of the zone test reads, in universal time

// Time-outs are measured on the steady clock. The wall clock here is the local time of a zone with summer time (TZ
// set for the test), read from a universal time that passes with the steady clock: the change to summer time (an
// hour forward) or back (an hour back) falls inside the test, 40 s after it starts. Sessions neither die nor live on
// because of it, as they would if their idle time were read on the wall clock.
TEST_F(SessionsTest, SessionsNeitherDieNorLiveOnWhenTheLocalClockChangesItsHour) {
  const TZoneForTest zone(kSummerTimeZone);
  SetClock([] { return UTCToLocalTime(gUniversalTime.load()); });
  const struct {
    const char* Label;
    TDateTime Start;  // universal time; the zone changes its hour at 01:00
    int TimeOutMinutes;
    int Sessions;
    int Seconds;    // how long the sessions then stay idle
    int Survivors;  // left after a sweep
  } cases[] = {
      {"forward an hour: live sessions stay", EncodeDateTime(2026, 3, 29, 0, 59, 20, 0), 10, 100, 60, 100},
      {"back an hour: idle sessions end", EncodeDateTime(2026, 10, 25, 0, 59, 20, 0), 1, 20, 100, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    gUniversalTime = c.Start;
    const TDateTime localStart = Now();
    std::vector<std::string> ids;
    for (int i = 0; i < c.Sessions; ++i) {
      TKVApplication* session = RegisteredSession();
      session->SessionTimeOut = c.TimeOutMinutes;
      ids.push_back(session->AppID());
    }
    gUniversalTime = c.Start + c.Seconds / static_cast<double>(SecsPerDay);
    AdvanceSteady(std::chrono::seconds(c.Seconds));
    ASSERT_GT(std::abs(Now() - localStart) * MinsPerDay, 50) << "the local clock moved by about an hour";
    SweepExpiredSessions();
    EXPECT_EQ(GSessions->Count(), c.Survivors);
    int found = 0;
    for (const std::string& id : ids) found += TKVSessionLock(GSessions->LookupAndLock(id)).Get() != nullptr;
    EXPECT_EQ(found, c.Survivors);
    GSessions->Clear();
  }
}

TEST_F(SessionsTest, ClearFreesEverySessionAndWaitsForOneInUse) {
  RegisteredSession();
  TKVApplication* busy = RegisteredSession();
  TKVSessionLock request(GSessions->LookupAndLock(busy->AppID()));
  std::atomic<bool> ended{false};
  std::atomic<bool> clearedTooEarly{false};
  std::thread clearer([&] {
    GSessions->Clear();
    clearedTooEarly = !ended.load();
  });
  Sleep(30);
  ended = true;
  request.Unlock();
  clearer.join();
  EXPECT_FALSE(clearedTooEarly.load());
  EXPECT_EQ(GSessions->Count(), 0);
  EXPECT_EQ(Destroyed.load(), 2);
}

// Emptying the registry: every session goes with its destroy events (the controller's and the registry's) each run
// exactly once, on the thread that frees it and with the session current there; many sessions are freed on several
// threads; a session in use is freed only after its request ends; a session started meanwhile goes too.
struct TClearCase {
  const char* Name;
  int Sessions;
  bool OneBusy;
  bool OneArrivesMeanwhile;
};

class SessionsClearTest : public SessionFixture, public ::testing::WithParamInterface<TClearCase> {};

TEST_P(SessionsClearTest, EverySessionGoesWithItsDestroyEventsOnce) {
  const TClearCase& row = GetParam();
  const bool severalCores = std::thread::hardware_concurrency() > 1;
  if (row.OneBusy && !severalCores) GTEST_SKIP() << "the others are freed beside the busy one only with two cores";
  struct TEvents {
    int Closed = 0;
    int Destroyed = 0;
  };
  std::mutex lock;
  std::map<std::string, TEvents> events;
  std::set<std::thread::id> freeingThreads;
  std::condition_variable anotherThreadFrees;
  // With many sessions, the first thread to free one waits until another frees one too: the sessions are shared out,
  // so the others go on without it. Waiting for that, rather than hoping the scheduler runs two at once, keeps the
  // check true on a loaded machine.
  const bool holdFirstFreer = row.Sessions > 1000 && severalCores;
  bool allCurrent = true;
  std::string arrivedId;
  MakeController().OnCloseSession = [&](TKVApplication* ASession) {
    std::lock_guard guard(lock);
    ++events[ASession->AppID()].Closed;
  };
  std::vector<std::string> ids;
  for (int i = 0; i < row.Sessions; ++i) ids.push_back(RegisteredSession()->AppID());
  GSessions->OnDestroy = [&](TKVApplication* ASession) {
    ++Destroyed;
    bool arrive = false;
    {
      std::unique_lock guard(lock);
      ++events[ASession->AppID()].Destroyed;
      const bool firstFreer = freeingThreads.empty();
      freeingThreads.insert(std::this_thread::get_id());
      allCurrent = allCurrent && tCurrentSession == ASession;
      arrive = row.OneArrivesMeanwhile && arrivedId.empty();
      if (arrive) arrivedId = "?";
      if (holdFirstFreer && firstFreer) {
        anotherThreadFrees.wait_for(guard, std::chrono::minutes(1), [&] { return freeingThreads.size() > 1; });
      } else if (freeingThreads.size() > 1) {
        anotherThreadFrees.notify_all();
      }
    }
    if (!arrive) return;
    const std::string id = RegisteredSession()->AppID();
    std::lock_guard guard(lock);
    arrivedId = id;
  };
  // The hooks above see this test's locals: the fixture's own count comes back before they go.
  const auto restoreHooks = [this](void*) {
    GSessions->OnDestroy = [this](TKVApplication*) { ++Destroyed; };
    Controller->OnCloseSession = nullptr;
  };
  const std::unique_ptr<void, decltype(restoreHooks)> hooksBack(this, restoreHooks);
  TKVSessionLock request;
  if (row.OneBusy) request = TKVSessionLock(GSessions->LookupAndLock(ids.front()));
  std::thread clearer([] { GSessions->Clear(); });
  if (row.OneBusy) {
    for (int i = 0; i < 100000 && Destroyed.load() == 0; ++i) Sleep(1);
    {
      std::lock_guard guard(lock);
      EXPECT_EQ(events[ids.front()].Destroyed, 0) << "freed while its request still ran";
    }
    request.Unlock();
  }
  clearer.join();
  EXPECT_EQ(GSessions->Count(), 0);
  if (row.OneArrivesMeanwhile) {
    ASSERT_NE(arrivedId, "");
    EXPECT_EQ(GSessions->LookUp(arrivedId), nullptr);
    ids.push_back(arrivedId);
  }
  EXPECT_EQ(events.size(), ids.size());
  for (const std::string& id : ids) {
    EXPECT_EQ(events[id].Closed, 1) << id;
    EXPECT_EQ(events[id].Destroyed, 1) << id;
  }
  EXPECT_TRUE(allCurrent) << "each session is its freeing thread's current one";
  if (holdFirstFreer) {
    EXPECT_GT(freeingThreads.size(), 1U) << "many sessions, one thread";
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, SessionsClearTest,
                         ::testing::Values(TClearCase{"Few", 3, false, false}, TClearCase{"Many", 3000, false, false},
                                           TClearCase{"ManyOneBusy", 3000, true, false},
                                           TClearCase{"ManyOneArriving", 3000, false, true}),
                         [](const ::testing::TestParamInfo<TClearCase>& AInfo) { return AInfo.param.Name; });

// ---- the controller's side ----------------------------------------------------------------------------------------

class TQuickSweepController : public TKVServerControllerBase {
 public:
  KV_CLASS(TQuickSweepController, TKVServerControllerBase)
 protected:
  std::chrono::milliseconds SessionTimeoutInterval() const override { return std::chrono::milliseconds(5); }
};

TEST_F(SessionsTest, TheControllersThreadSweepsAndItsDestructionFreesTheRest) {
  InitializeKVApplication();
  auto controller = Make<TQuickSweepController>();
  std::atomic<int> closed{0};
  controller->OnCloseSession = [&closed](TKVApplication*) { ++closed; };
  TKVApplication* expiring = RegisteredSession();
  TKVApplication* staying = RegisteredSession();
  expiring->SessionTimeOut = 1;
  staying->SessionTimeOut = 60;
  TKVBaseForm* startForm = nullptr;
  controller->DoNewSession(expiring, startForm);
  AdvanceMinutes(2);
  for (int i = 0; i < 2000 && closed.load() == 0; ++i) Sleep(2);
  EXPECT_EQ(closed.load(), 1);
  EXPECT_EQ(GSessions->Count(), 1);
  controller.reset();
  EXPECT_EQ(closed.load(), 2) << "the controller's destruction frees the remaining session";
  EXPECT_EQ(GSessions->Count(), 0);
  FinalizeKVApplication();
  EXPECT_FALSE(KVServerControllerServices().RemoveExpiredSessions);
}

}  // namespace
}  // namespace korvella::test
