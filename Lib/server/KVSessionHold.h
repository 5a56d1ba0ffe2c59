// How the dispatcher holds a session for the length of one request: a session made for that request only is freed
// when its holder goes, and a held session is released (unbound, no longer current, unlocked) on every road.
#pragma once

#include <memory>

#include "Lib/core/KVGlobal.h"
#include "Lib/server/KVApplication.h"
#include "Lib/core/KVException.h"

namespace korvella::road {

// A session made for one request only: freed when the holder goes, after it stopped being the thread's current
// session (so that the thread is never left pointing at a freed session).
struct TSessionFreer {
  void operator()(TKVApplication* ASession) const noexcept {
    try {
      if (GGetWebApplicationThreadVar && GGetWebApplicationThreadVar() == ASession) SetCurrentSession(nullptr);
    } catch (...) {
      ReportSwallowedFailure("Clearing the thread's session");
    }
    FreeSession(ASession);
  }
};
using TOwnedSession = std::unique_ptr<TKVApplication, TSessionFreer>;

// Ends the held session's part in the request on every road: unbound from the request pair, no longer the thread's
// current session, marked accessed and unlocked.
class TSessionRelease {
 public:
  explicit TSessionRelease(TKVSessionLock& ALock) noexcept : FLock(ALock) {}
  ~TSessionRelease() {
    if (FLock) FLock->UnInitialize();
    try {
      SetCurrentSession(nullptr);
    } catch (...) {
      ReportSwallowedFailure("Clearing the thread's session");
    }
    FLock.Unlock();
  }
  TSessionRelease(const TSessionRelease&) = delete;
  TSessionRelease& operator=(const TSessionRelease&) = delete;

 private:
  TKVSessionLock& FLock;
};

}  // namespace korvella::road
