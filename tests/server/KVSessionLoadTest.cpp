// Many browsers at once: each starts a session and makes a run of requests through the id reading, the registry
// and the session, the way the dispatcher does, while the controller's time-out thread expires idle sessions
// against a clock that keeps moving. No reply may carry another session's id or data, nothing may deadlock, and
// every session must be freed at the end. Bounded in size; run it under the thread sanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVSessionCookies.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/MemoryWeb.h"
#include "tests/server/KVSessionTestSupport.h"

#if defined(__SANITIZE_THREAD__)
// The C library's mktime re-reads the time zone under a lock of its own that the thread sanitizer cannot see; the
// cookies' universal-time dates reach it from every browser thread here.
extern "C" const char* __tsan_default_suppressions() { return "race:tzset_internal\n"; }
#endif

namespace korvella::test {
namespace {

constexpr int kBrowsers = 200;
constexpr int kRequestsPerBrowser = 50;
// Every tenth browser leaves its session idle half-way until the sweep has taken it.
constexpr int kIdlerEvery = 10;
// Every seventh browser ends its session itself once, as a stop command would.
constexpr int kStopperEvery = 7;
// The clock moves this many minutes every millisecond: a 1-minute session idle for ~20 ms expires.
constexpr double kClockStepMinutes = 0.05;
// A liveness bound, not a speed check: how long an idler waits for the sweep at most.
constexpr int kIdleWaitLimitMs = 20000;

class TFastSweepController : public TKVServerControllerBase {
 public:
  KV_CLASS(TFastSweepController, TKVServerControllerBase)
 protected:
  std::chrono::milliseconds SessionTimeoutInterval() const override { return std::chrono::milliseconds(1); }
};

struct Totals {
  std::atomic<int> Requests{0};
  std::atomic<int> Expired{0};
  std::atomic<int> Restarts{0};
  std::atomic<int> WrongSession{0};
  std::atomic<int> OutOfStep{0};
  std::atomic<int> IdlersNotSwept{0};
};

// One browser: a cookie jar, the page's track id, and who it is.
class Browser {
 public:
  Browser(int ANumber, Totals& ATotals) : FNumber(ANumber), FTotals(ATotals), FRandom(ANumber) {}

  void Run() {
    Start();
    for (int i = 0; i < kRequestsPerBrowser; ++i) {
      if (i == kRequestsPerBrowser / 2 && FNumber % kIdlerEvery == 0) WaitUntilSwept();
      if (i == kRequestsPerBrowser / 3 && FNumber % kStopperEvery == 0) Stop();
      Submit();
      if (FRandom() % 8 == 0) std::this_thread::yield();
    }
  }

 private:
  // A new session: made, registered and locked, answered with its cookies, released.
  void Start() {
    TStringList params;
    params.Add("browser=" + std::to_string(FNumber));
    TKVApplication* session = TKVApplication::Create(kChrome, "agent", "127.0.0.1", "", "", "", &params, "/$");
    GSessions->AddSessionAndLock(session);
    TKVSessionLock lock(session);
    session->SessionTimeOut = FNumber % kIdlerEvery == 0 ? 1 : 600;
    TMemoryWebRequest request("GET", "/$/");
    TMemoryWebResponse reply(request);
    SetAppCookies(*session, reply);
    FSessionID = session->AppID();
    lock.Unlock();
    Keep(reply);
    FTrack = "0";
  }

  void Submit() {
    auto request = std::make_unique<TMemoryWebRequest>(
        "POST", "/$/", THTTPHeaders{{"Cookie", CookieHeader()}, {"Content-Type", "application/x-www-form-urlencoded"}},
        "KV_TrackID_=" + FTrack + "&KV_FormName=Main");
    TMemoryWebResponse reply(*request);
    std::string path;
    const TKVRequestIDs ids = ExtractSessionAndTrackID(icSession, request->ContentFields(), *request, path);
    ++FTotals.Requests;
    TKVSessionLock lock(GSessions->LookupAndLock(ids.SessionID));
    if (!lock) {
      // The time-out reply; the browser starts again.
      ++FTotals.Expired;
      Restart();
      return;
    }
    TKVApplication* session = lock.Get();
    session->Initialize(*request, reply);
    if (!SameText(session->AppID(), FSessionID) || session->RunParams().Values("browser") != std::to_string(FNumber))
      ++FTotals.WrongSession;
    if (std::to_string(session->TrackID) != ids.TrackID) ++FTotals.OutOfStep;
    session->IncrementTrackId();
    reply.Content = "browser=" + session->RunParams().Values("browser") + ";session=" + session->AppID();
    SetAppCookies(*session, reply);
    session->UnInitialize();
    lock.Unlock();
    // What reaches the browser must be its own.
    if (reply.Content != "browser=" + std::to_string(FNumber) + ";session=" + FSessionID) ++FTotals.WrongSession;
    Keep(reply);
    if (FJar["KV_CustomTrackID"] != FSessionID) ++FTotals.WrongSession;
    FTrack = FJar[SessionCookieName()].substr(FSessionID.size() + 1);
  }

  void Stop() {
    TKVSessionLock lock(GSessions->LookupAndLock(FSessionID));
    if (!lock) return;
    const std::string id = lock->AppID();
    lock.Unlock();  // never terminate a session this thread still holds
    GSessions->Terminate(id);
    Restart();
  }

  void WaitUntilSwept() {
    for (int waited = 0; GSessions->LookUp(FSessionID) != nullptr; ++waited) {
      if (waited >= kIdleWaitLimitMs) {
        ++FTotals.IdlersNotSwept;
        return;
      }
      Sleep(1);
    }
  }

  void Restart() {
    ++FTotals.Restarts;
    FJar.clear();
    Start();
  }

  void Keep(const TWebResponse& AReply) {
    for (int i = 0; i < AReply.Cookies.Count(); ++i) FJar[AReply.Cookies[i].Name] = AReply.Cookies[i].Value;
  }

  std::string CookieHeader() const {
    std::string header;
    for (const auto& [name, value] : FJar) header += (header.empty() ? "" : "; ") + name + "=" + value;
    return header;
  }

  const int FNumber;
  Totals& FTotals;
  std::minstd_rand FRandom;
  std::map<std::string, std::string> FJar;
  std::string FSessionID;
  std::string FTrack;
};

using SessionLoadTest = SessionFixture;

TEST_F(SessionLoadTest, ManyBrowsersNeverSeeEachOthersSessionsWhileIdleOnesExpire) {
  InitializeKVApplication();
  auto controller = Make<TFastSweepController>();
  TKVBaseForm* startForm = nullptr;
  controller->DoNewSession(nullptr, startForm);  // starts the time-out thread
  ASSERT_NE(controller->SessionTimeoutThread(), nullptr);

  std::atomic<bool> running{true};
  std::thread clock([&running] {
    while (running.load()) {
      AdvanceMinutes(kClockStepMinutes);
      Sleep(1);
    }
  });
  Totals totals;
  std::vector<std::thread> browsers;
  browsers.reserve(kBrowsers);
  for (int b = 0; b < kBrowsers; ++b) browsers.emplace_back([b, &totals] { Browser(b, totals).Run(); });
  for (std::thread& browser : browsers) browser.join();
  running = false;
  clock.join();

  EXPECT_EQ(totals.Requests.load(), kBrowsers * kRequestsPerBrowser);
  EXPECT_EQ(totals.WrongSession.load(), 0);
  EXPECT_EQ(totals.OutOfStep.load(), 0);
  EXPECT_EQ(totals.IdlersNotSwept.load(), 0);
  EXPECT_GE(totals.Expired.load(), kBrowsers / kIdlerEvery) << "every idler's session expired under it";
  EXPECT_GE(totals.Restarts.load(), kBrowsers / kIdlerEvery + kBrowsers / kStopperEvery);

  controller.reset();  // stops the sweep and frees every session left
  EXPECT_EQ(GSessions->Count(), 0);
  EXPECT_EQ(Created.load(), Destroyed.load());
  FinalizeKVApplication();
}

}  // namespace
}  // namespace korvella::test
