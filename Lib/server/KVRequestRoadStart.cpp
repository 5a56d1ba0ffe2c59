// The request road's start and stop: admitting a new session within the caps, starting it and answering the size
// probe (or the start URL), the authenticated return to a live session, and the explicit stop.
#include <algorithm>

#include "Lib/server/KVRequestRoad.h"

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVProtocol.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVStrings.h"
#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/server/KVBrowserDetection.h"
#include "Lib/server/KVServerPages.h"
#include "Lib/server/KVServerReplies.h"
#include "Lib/server/KVSessionCookies.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Streams.h"

namespace korvella::road {

namespace {

constexpr std::string_view kSecureStopMarker = "_s_.";

// Where a stop sends the browser: the target "host/path" ("_s_." first for https) only when its host is the request's
// own host name (any port), or a target that is a path of this host ("/path"). Anything else (another host, a
// target the request's host cannot be told from): nowhere, "".
std::string StopRedirectURL(const std::string& ATarget, const std::string& ARequestHost) {
  if (ATarget.empty()) return {};
  if (ATarget.front() == '/') return ATarget.size() > 1 && ATarget[1] == '/' ? std::string() : ATarget;
  const bool secure = StartsText(kSecureStopMarker, ATarget);
  const std::string rest = secure ? ATarget.substr(kSecureStopMarker.size()) : ATarget;
  const std::string authority = rest.substr(0, rest.find('/'));
  const std::size_t colon = authority.find(':');
  const std::string host = authority.substr(0, colon);
  const std::string port = colon == std::string::npos ? std::string() : authority.substr(colon + 1);
  const bool digitsOnly =
      std::all_of(port.begin(), port.end(), [](char C) { return C >= '0' && C <= '9'; }) && port.size() <= 5;
  if (ARequestHost.empty() || !SameText(host, ARequestHost) || !digitsOnly) return {};
  return (secure ? "https://" : "http://") + rest;
}

}  // namespace

// A start (also a forced one) or the return of an authenticated user to the live session.
TGo TRequestRoad::RunStart() {
  if (FCommand == cmdForcedStart && !FController.AllowMultipleSessionsPerUser) TerminateCookieSession();
  if (FController.Compression()->Enabled()) FResponse.NoCompression = true;
  FCacheable = false;
  if (FController.AuthBeforeNewSession && !CheckAuthentication(nullptr, false)) return TGo::Finish;
  std::string startURL;
  if (FAppForm.Responder != nullptr) Need(FServices.CreateFormInstance, kNeedAppForms);
  if (FCommand != cmdAuthentication && !AdmitStart()) return TGo::On;
  if (FCommand != cmdAuthentication) {
    // With an authenticator a session records the user only once a check passed.
    const bool unchecked = !FController.AuthActive();
    const TKVStartRequest start{FRequest.UserAgent(),  FClientAddress,
                                FAppFormPath,          FAppForm.Responder,
                                unchecked ? FPass : std::string(), unchecked ? FUser : std::string()};
    TKVServer::Start(start, startURL, FSession, FRequest, FResponse);
  }
  if (!FSession) return TGo::On;
  TKVApplication& session = *FSession.Get();
  // Credentials that passed before the session existed authenticate it.
  if (FUserPassed) RecordAuthenticated(session);
  FFormRequiresAuth = ActiveFormRequiresAuth(session);
  if (!FController.AuthBeforeNewSession && !CheckAuthentication(&session, false)) {
    SetAppCookies(session, FResponse);
    return TGo::Finish;
  }
  // An authenticated return to a live session comes back to it like a start: a page form through the size probe's
  // post, any other form through its start URL.
  if (FCommand == cmdAuthentication) startURL = TKVServer::StartURL(session, FRequest);
  if (HTML40FormInterface(session.GetActiveForm()) != nullptr) {
    WriteSizeProbe(session);
    SetAppCookies(session, FResponse);
  } else {
    SetAppCookies(session, FResponse);
    TKVServer::SendRedirect(startURL, FResponse);
  }
  // The line's date costs more than the rest of it: it is made only for a log that is read.
  if (TKVServer::LogWanted()) TKVServer::LogDated(RSLogNewSession + TKVServer::LogTag(session.AppID()));
  return TGo::On;
}

// A new session only while the live sessions (all of them and this address's) and this address's recent starts stay
// within their caps; otherwise the busy reply. The sessions whose browsers never came back in time go first, so that
// starts that never become a page take no place from the next start.
bool TRequestRoad::AdmitStart() {
  GSessions->EndUnansweredSessions();
  const int maxSessions = FController.MaxSessions;
  if (maxSessions > 0 && GSessions->Count() >= maxSessions) {
    WriteBusy(kFullRetrySeconds);
    return false;
  }
  const int perAddress = FController.MaxSessionsPerAddress;
  if (perAddress > 0 && GSessions->CountFrom(FClientAddress) >= perAddress) {
    WriteBusy(kFullRetrySeconds);
    return false;
  }
  if (!FServer.StartLimiter().Admit(FClientAddress, FController.MaxSessionStartsPerSecond)) {
    WriteBusy(kStartRateRetrySeconds);
    return false;
  }
  return true;
}

// The page that measures the browser window and posts the size with the session's ids.
void TRequestRoad::WriteSizeProbe(TKVApplication& ASession) {
  // Never cacheable: the tail gives the reply an expiry in the past and drops any "Expires" line of its own, so the
  // page's "now" would only be written to be taken out again.
  FCacheable = false;
  const std::string base =
      GAppType == atISAPI ? KVStringReplace(ASession.GetInternalURLBase(), KVExecPath, "") : ASession.AppURLBase;
  const std::string action = base + (FAppFormPath.empty() ? std::string("/") : FAppFormPath);
  FResponse.Content =
      SizeProbePage(action, SizeProbeQuery(*FParams), ASession.AppID(), ASession.TrackID, ASession.ProofToken());
  // Its post is the next submit of the session.
  ASession.PageHandedOut();
}

// An explicit stop from the session's own page: the session ends and the browser goes on to the target after the
// argument, when that lies on the application's own host.
TGo TRequestRoad::RunStop() {
  FCacheable = false;
  if (!Proven()) return Refuse();
  TKVApplication* session = FSession.Get();
  const std::string id = session->AppID();
  TKVServer::Log(RSLogExplicitStop + TKVServer::LogTag(id));
  FFormRequiresAuth = ActiveFormRequiresAuth(*session);
  if (!CheckAuthentication(session, true)) return TGo::Finish;
  AddExpiredSessionCookie(*session, FResponse);
  const std::string target = StopRedirectURL(FPath, FRequest.Host());
  if (!target.empty()) TKVServer::SendRedirect(target, FResponse);
  // The registry takes the session's lock itself: this thread gives its own up first.
  session->UnInitialize();
  SetCurrentSession(nullptr);
  FSession.Unlock();
  GSessions->Terminate(id);
  return TGo::On;
}

}  // namespace korvella::road
