// One request through a dispatcher on the in-memory web pair, and what the reply carries, for the tests that drive
// the whole request road.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServer.h"
#include "platform/rtl/DateUtils.h"
#include "platform/web/MemoryWeb.h"

namespace korvella::test {

// The User-Agent of a desktop Chrome, and the moment the tests' clock stands at.
inline constexpr const char* kChromeAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";
inline const TDateTime kDispatchNow = EncodeDateTime(2026, 3, 10, 12, 0, 0, 0);

// The tests' steady clock, on which durations are measured: it stands still unless a test moves it, so that no
// time-out runs out by itself however slow the machine is.
inline std::atomic<std::int64_t> gTestSteadyMs{0};
inline TSteadyTime TestSteadyClock() {
  return TSteadyTime(std::chrono::hours(1000)) + std::chrono::milliseconds(gTestSteadyMs.load());
}
inline void AdvanceSteady(std::chrono::milliseconds AStep) { gTestSteadyMs += AStep.count(); }
// Installs the tests' steady clock at its start for as long as it lives.
struct TTestSteadyClock {
  TTestSteadyClock() {
    gTestSteadyMs = 0;
    SetSteadyClock(TestSteadyClock);
  }
  ~TTestSteadyClock() { SetSteadyClock({}); }
  TTestSteadyClock(const TTestSteadyClock&) = delete;
  TTestSteadyClock& operator=(const TTestSteadyClock&) = delete;
};

struct TExchange {
  std::unique_ptr<TMemoryWebRequest> Request;
  std::unique_ptr<TMemoryWebResponse> Response;
  const TCapturedResponse& Reply() const { return Response->Captured(); }
  int Status() const { return Reply().StatusCode; }
  const std::string& Body() const { return Reply().Body; }
  std::string Header(std::string_view AName) const { return Reply().Header(AName); }
  // The whole header line of the last cookie of that name the reply sets, and its value.
  std::string CookieLine(std::string_view AName) const {
    std::string found;
    for (const std::string& line : Reply().HeaderValues("Set-Cookie"))
      if (line.starts_with(std::string(AName) + "=")) found = line;
    return found;
  }
  std::string Cookie(std::string_view AName) const {
    const std::string line = CookieLine(AName);
    return line.empty() ? line : line.substr(AName.size() + 1, line.find(';') - AName.size() - 1);
  }
};

// A browser request with the given User-Agent: posts are form-encoded.
inline TWebRequestInfo BrowserRequest(std::string AMethod, std::string ATarget, THTTPHeaders AHeaders,
                                      std::string ABody, std::string_view AUserAgent, std::string APeer,
                                      int AServerPort = 80) {
  TWebRequestInfo info;
  info.Method = std::move(AMethod);
  info.Target = std::move(ATarget);
  info.Headers = std::move(AHeaders);
  info.Headers.push_back({"User-Agent", std::string(AUserAgent)});
  if (info.Method == "POST") info.Headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
  info.Content = std::move(ABody);
  info.RemoteAddr = std::move(APeer);
  info.ServerPort = AServerPort;
  return info;
}

// Hands the request to the dispatcher and sends the reply the way the host does.
inline TExchange Dispatch(TKVServer& AServer, TWebRequestInfo AInfo) {
  TExchange x;
  x.Request = std::make_unique<TMemoryWebRequest>(std::move(AInfo));
  x.Response = std::make_unique<TMemoryWebResponse>(*x.Request);
  AServer.HandleRequest(*x.Request, *x.Response);
  if (!x.Response->Sent()) x.Response->SendResponse();
  return x;
}

// True when the session's lock is held by some thread (asked from a thread of its own, since the lock is
// re-entrant for its holder).
inline bool LockedElsewhere(TKVApplication* ASession) {
  return std::async(std::launch::async, [ASession] {
           if (!ASession->TryLock()) return true;
           ASession->Unlock();
           return false;
         }).get();
}

}  // namespace korvella::test
