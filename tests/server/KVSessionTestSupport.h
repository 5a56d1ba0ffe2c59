// Shared fixture of the session tests: a private application folder (through the controller fixture), injected
// clocks (the wall clock and the steady clock, moved together as time passing), the per-thread current session,
// page-form stand-ins that record what the session asks of them, and a registry left empty after every test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Lib/core/KVGlobal.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/forms/KVWholePageForm.h"
#include "Lib/server/KVApplication.h"
#include "platform/rtl/DateUtils.h"
#include "platform/web/MemoryWeb.h"
#include "tests/server/KVDispatchTestSupport.h"
#include "tests/server/KVServerControllerTestSupport.h"

namespace korvella::test {

inline thread_local TKVApplication* tCurrentSession = nullptr;

// The injected wall clock: days, moved by the tests (the steady clock is the dispatch tests' one).
inline std::atomic<double> gSessionClock{46000.5};

// A form that the session can only stack and own.
class TPlainTestForm : public TKVBaseForm {
 public:
  KV_CLASS(TPlainTestForm, TKVBaseForm)
};

// Shows messages: remembers what it was asked to show.
class TTestMessageForm : public TKVBaseForm, public IKVMessageForm {
 public:
  KV_CLASS(TTestMessageForm, TKVBaseForm)
  std::string Message, Template;
  TKVShowMessageType Type = smAlert;
  void InitializeAndShow(const std::string& AMessage, const std::string& ATemplate, TKVShowMessageType AType) override {
    Message = AMessage;
    Template = ATemplate;
    Type = AType;
  }
};

// An HTML 4.0 page form that records the bounds and the script it is given.
class TPageTestForm : public TKVWholePageForm<TKVBaseForm> {
 public:
  KV_CLASS(TPageTestForm, TKVBaseForm)
  std::vector<std::string> Bounds;
  std::string InitProc;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override {
    Bounds.push_back(std::to_string(ALeft) + "," + std::to_string(ATop) + "," + std::to_string(AWidth) + "," +
                     std::to_string(AHeight));
  }
  void AddToInitProc(const std::string& AScript) override { InitProc += AScript; }
  // What reached the page context's start-up code (new-window code, in these tests).
  std::string NewWindowCode() { return get_PageContext()->GetInitProc(); }
  TClass MessageForm() const override { return &TTestMessageForm::StaticClass(); }
};

inline const TKVBrowserType kChrome{brChrome, brsNone};

// What a host hands over for a request to APort.
inline TWebRequestInfo RequestInfo(const std::string& ATarget, int APort, THTTPHeaders AHeaders = {},
                                   bool ASecure = false, const std::string& AScriptName = {}) {
  TWebRequestInfo info;
  info.Target = ATarget;
  info.ServerPort = APort;
  info.Headers = std::move(AHeaders);
  info.Secure = ASecure;
  info.ScriptName = AScriptName;
  return info;
}

class SessionFixture : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    FSavedServerType = GServerType;
    FSavedSetter = GSetWebApplicationThreadVar;
    GServerType = stApplication;
    GAppType = atStandAlone;
    GSetWebApplicationThreadVar = [](TKVApplication* ASession) { tCurrentSession = ASession; };
    GGetWebApplicationThreadVar = [] { return tCurrentSession; };
    gSessionClock = 46000.5;
    gTestSteadyMs = 0;
    SetClock([] { return gSessionClock.load(); });
    SetSteadyClock(TestSteadyClock);
    GSessions->OnCreate = [this](TKVApplication*) { ++Created; };
    GSessions->OnDestroy = [this](TKVApplication* ASession) {
      ++Destroyed;
      std::lock_guard guard(FFreedLock);
      CurrentWhileFreed.push_back(tCurrentSession == ASession);
    };
  }

  void TearDown() override {
    GSessions->Clear();
    EXPECT_EQ(Created.load(), Destroyed.load()) << "every session made is freed";
    GSessions->OnCreate = nullptr;
    GSessions->OnDestroy = nullptr;
    Controller.reset();
    SetClock({});
    SetSteadyClock({});
    tCurrentSession = nullptr;
    GServerType = FSavedServerType;
    GSetWebApplicationThreadVar = FSavedSetter;
    ControllerFixture::TearDown();
  }

  // A controller with no handlers, kept until the end of the test.
  TKVServerControllerBase& MakeController() {
    Controller = Make<TPlainController>();
    return *Controller;
  }

  static TKVApplication* NewSession(TKVBrowserType ABrowser = kChrome, const TStrings* ARunParams = nullptr,
                                    const std::string& AURLBase = "/$") {
    return TKVApplication::Create(ABrowser, "agent", "10.0.0.1", "user", "secret", "http://ref/", ARunParams, AURLBase);
  }

  // A new session, registered and unlocked, that its browser came back to (a look-up handed it to a request once).
  static TKVApplication* RegisteredSession() {
    TKVApplication* session = UnansweredSession();
    GSessions->LookupAndLock(session->AppID())->Unlock();
    return session;
  }
  // A new session, registered and unlocked, that no browser came back to yet.
  static TKVApplication* UnansweredSession() {
    TKVApplication* session = NewSession();
    GSessions->AddSessionAndLock(session);
    session->Unlock();
    return session;
  }

  // Time passes: both clocks move.
  static void AdvanceMinutes(double AMinutes) {
    gSessionClock = gSessionClock.load() + AMinutes / 1440.0;
    AdvanceSteady(std::chrono::milliseconds(static_cast<std::int64_t>(AMinutes * 60'000)));
  }
  static void AdvanceSeconds(double ASeconds) { AdvanceMinutes(ASeconds / 60); }

  TOwned<TPlainController> Controller;
  std::atomic<int> Created{0};
  std::atomic<int> Destroyed{0};
  // Whether each freed session was its freeing thread's current session (sessions are freed on any thread).
  std::vector<bool> CurrentWhileFreed;

 private:
  std::mutex FFreedLock;
  TKVServerType FSavedServerType = stPage;
  TKVSetWebApplicationThreadVar FSavedSetter;
};

}  // namespace korvella::test
