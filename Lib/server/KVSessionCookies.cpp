// Session cookies and the reading of a request's session and track ids.
#include "Lib/server/KVSessionCookies.h"

#include <cstdint>
#include <optional>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVProtocol.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVStrings.h"
#include "Lib/core/KVUtils.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/WebRequest.h"
#include "platform/web/WebResponse.h"

namespace korvella {

namespace {

// The expired cookie's date: 1000 days back, 2 days forward again.
constexpr int kExpiredDaysBack = 1000;
constexpr int kExpiredDaysForward = 2;

// Cookie-name prefixes a browser honours only for cookies a secure origin set Secure (and, for the first, on path
// "/" without a domain).
constexpr std::string_view kHostPrefix = "__Host-";
constexpr std::string_view kSecurePrefix = "__Secure-";

bool AllowMultipleSessions() { return gServerController != nullptr && gServerController->AllowMultipleSessionsPerUser; }

// Now in universal time + the session's time-out + 1 day.
TDateTime CookieExpiry(const TKVApplication& ASession) {
  return NowUTC() + static_cast<double>(ASession.SessionTimeOut) * 60000.0 / MSecsPerDay + 1;
}

// Sets the cookie on the reply: a cookie of that name set earlier in the same reply is replaced, so that a browser
// gets each cookie once.
void PutCookie(TWebResponse& AResponse, std::string_view ABaseName, const std::string& AValue,
               const std::string& APath, TDateTime AExpires) {
  const std::string name = SessionCookieName(ABaseName, AResponse.HTTPRequest().IsSecure());
  const std::string_view AName = name;
  TCookie* found = nullptr;
  for (int i = 0; i < AResponse.Cookies.Count() && found == nullptr; ++i)
    if (AResponse.Cookies[i].Name == AName) found = &AResponse.Cookies[i];
  TCookie& cookie = found != nullptr ? *found : AResponse.Cookies.Add();
  cookie.Name = std::string(AName);
  cookie.Value = AValue;
  cookie.Path = APath;
  cookie.Expires = AExpires;
}

std::string SessionCookieValue(const TKVApplication& ASession) {
  return ASession.AppID() + "_" + IntToStr(ASession.TrackID);
}

// A track id text as a number for the comparison; text that is no number counts -1.
std::int64_t TrackNumber(const std::string& AText) { return StrToInt64Def(AText, -1); }

std::string Cookie(TWebRequest& ARequest, std::string_view ABaseName) { return RequestCookie(ARequest, ABaseName); }

// Whether the request's cookie list names ABaseName's cookie with two different values. The lines are read where
// the list keeps them: every request with a session asks this twice.
bool ConflictsIn(TWebRequest& ARequest, std::string_view ABaseName) {
  const std::string name = SessionCookieName(ABaseName, ARequest.IsSecure());
  const TStrings& cookies = ARequest.CookieFields();
  const auto* list = ObjectAs<TStringList>(&cookies);
  std::string scratch;
  std::optional<std::string> first;
  for (int i = 0; i < cookies.Count(); ++i) {
    const std::string_view line = list != nullptr ? std::string_view(list->StringRef(i)) : (scratch = cookies.Get(i));
    const std::size_t separator = line.find(cookies.NameValueSeparator);
    if (separator == std::string_view::npos || line.substr(0, separator) != name) continue;
    const std::string_view value = line.substr(separator + 1);
    if (!first) first = std::string(value);
    else if (value != *first) return true;
  }
  return false;
}

// The session cookie's two parts: the id before its last "_" (the id may hold "_" itself) and the track id after
// it.
struct TSessionCookie {
  std::string SessionID;
  std::string TrackID;
};
TSessionCookie ReadSessionCookie(TWebRequest& ARequest) {
  const std::string cookie = Cookie(ARequest, SessionCookieName());
  const std::size_t separator = cookie.rfind('_');
  if (separator == std::string::npos) return {{}, cookie};
  return {cookie.substr(0, separator), cookie.substr(separator + 1)};
}

bool SameID(std::string_view A, std::string_view B) {
  std::string foldedA, foldedB;
  return KVFoldedName(A, foldedA) == KVFoldedName(B, foldedB);
}

// "bind": the session tagged with the name of a reading request, when the controller allows binding.
std::string BoundSessionID(TWebRequest& ARequest) {
  if (gServerController == nullptr || !gServerController->AllowBindByTag || !GSessions) return {};
  if (ARequest.MethodType() != mtGet && ARequest.MethodType() != mtHead) return {};
  const std::string bind = ARequest.QueryFields().Values(BindQueryKey);
  if (bind.empty()) return {};
  TKVSessionLock tagged(GSessions->LookupByTaggedNameAndLock(bind));
  return tagged ? tagged->AppID() : std::string();
}

}  // namespace

std::string SessionCookieName() {
  // Every request with a session reads the name a few times: each thread keeps the last one it made, with the
  // application name it made it from.
  struct TMadeName {
    bool Made = false;
    std::string AppName;
    std::string Name;
  };
  thread_local TMadeName last;
  static const std::string kNoAppName;
  const std::string& appName = gServerController != nullptr ? gServerController->AppName() : kNoAppName;
  if (!last.Made || last.AppName != appName) {
    last.Made = false;  // until both are set again
    last.Name = std::string(SessionCookiePrefix) + KVStringReplace(appName, " ", "");
    last.AppName = appName;
    last.Made = true;
  }
  return last.Name;
}

std::string SessionCookieName(std::string_view ABaseName, bool ASecure) {
  if (!ASecure) return std::string(ABaseName);
  return std::string(AllowMultipleSessions() ? kSecurePrefix : kHostPrefix) + std::string(ABaseName);
}

std::string RequestCookie(TWebRequest& ARequest, std::string_view ABaseName) {
  return ARequest.CookieFields().Values(SessionCookieName(ABaseName, ARequest.IsSecure()));
}

bool CookiesConflict(TWebRequest& ARequest) {
  return ConflictsIn(ARequest, SessionCookieName()) || ConflictsIn(ARequest, CustomTrackIDCookie);
}

std::string SessionCookiePath(const TKVApplication& ASession) {
  if (!AllowMultipleSessions()) return "/";
  return KVStringReplace(ASession.AppURLBase, KVExecPath, "") + "/";
}

void SetAppCookies(const TKVApplication& ASession, TWebResponse& AResponse) {
  const std::string path = SessionCookiePath(ASession);
  const TDateTime expires = CookieExpiry(ASession);
  PutCookie(AResponse, SessionCookieName(), SessionCookieValue(ASession), path,
            ASession.SessionTimeOut > 0 ? expires + 1 : -1);
  PutCookie(AResponse, CookieCheckCookie, std::string(CookieCheckValue), path, expires);
  PutCookie(AResponse, CustomTrackIDCookie, ASession.AppID(), path, expires);
}

void AddExpiredSessionCookie(const TKVApplication& ASession, TWebResponse& AResponse) {
  // A cookie is replaced only by one of the same name and path; any other path would leave the live one in place.
  PutCookie(AResponse, SessionCookieName(), SessionCookieValue(ASession), SessionCookiePath(ASession),
            NowUTC() - kExpiredDaysBack + kExpiredDaysForward);
}

std::string CookieSessionID(TWebRequest& ARequest) {
  return AllowMultipleSessions() ? Cookie(ARequest, CustomTrackIDCookie) : ReadSessionCookie(ARequest).SessionID;
}

std::string RequestProofToken(const TStrings& AParams, TWebRequest& ARequest) {
  const int at = AParams.IndexOfName(ProofTokenField);
  if (at >= 0) return AParams.ValueFromIndex(at);
  return ARequest.QueryFields().Values(ProofTokenField);
}

bool RequestProves(const TKVApplication& ASession, const TStrings& AParams, TWebRequest& ARequest) {
  return SameID(CookieSessionID(ARequest), ASession.AppID()) &&
         ASession.HasProofToken(RequestProofToken(AParams, ARequest));
}

TKVRequestIDs ExtractSessionAndTrackID(TKVIdCommand ACommand, TStrings& AParams, TWebRequest& ARequest,
                                       std::string& APath) {
  TKVRequestIDs ids;
  if (ACommand != icNone && CookiesConflict(ARequest)) EConflictingCookiesException::Toss(RSConflictingCookies);
  if (ACommand == icResize && !AParams.Values(SessionIDField).empty()) {
    // A size report names its session itself; it counts only for the browser whose cookies hold that session.
    ids.TrackID = AParams.Values(TrackIDField);
    const std::string named = AllowMultipleSessions() ? Cookie(ARequest, CustomTrackIDCookie)
                                                      : AParams.Values(SessionIDField);
    if (SameID(named, CookieSessionID(ARequest))) ids.SessionID = named;
  } else if (ACommand != icNone) {
    if (ACommand == icCall) {
      ids.TrackID = Fetch(APath, "/");
      ids.CallBecomesExec = true;
    } else {
      ids.TrackID = AParams.Values(TrackIDField);
    }
    const TSessionCookie cookie = ReadSessionCookie(ARequest);
    // A callback advances the track id and only its cookie tells the page's next submit.
    if (ids.TrackID.empty() || TrackNumber(ids.TrackID) < TrackNumber(cookie.TrackID)) ids.TrackID = cookie.TrackID;
    ids.SessionID = AllowMultipleSessions() ? Cookie(ARequest, CustomTrackIDCookie) : cookie.SessionID;
    const bool checkCookies =
        ACommand != icAuthentication && !(ACommand == icStart && AParams.Values(TrackIDField).empty());
    if (checkCookies && Cookie(ARequest, CookieCheckCookie) != CookieCheckValue)
      ENoCookieSupportException::Toss(RSNoCookieSupport);
  }
  if (ACommand == icStart) {
    const std::string bound = BoundSessionID(ARequest);
    if (!bound.empty()) {
      ids.SessionID = bound;
      ids.Bound = true;
    }
  }
  return ids;
}

}  // namespace korvella
