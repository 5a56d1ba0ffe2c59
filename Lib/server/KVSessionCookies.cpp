// Session cookies and the reading of a request's session and track ids.
#include "Lib/server/KVSessionCookies.h"

#include <cstdint>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVProtocol.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVStrings.h"
#include "Lib/core/KVUtils.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/WebRequest.h"
#include "platform/web/WebResponse.h"

namespace korvella {

namespace {

// The expired cookie's date: 1000 days back, 2 days forward again.
constexpr int kExpiredDaysBack = 1000;
constexpr int kExpiredDaysForward = 2;

bool AllowMultipleSessions() { return gServerController != nullptr && gServerController->AllowMultipleSessionsPerUser; }

// Now in universal time + the session's time-out + 1 day.
TDateTime CookieExpiry(const TKVApplication& ASession) {
  return NowUTC() + static_cast<double>(ASession.SessionTimeOut) * 60000.0 / MSecsPerDay + 1;
}

void AddCookie(TWebResponse& AResponse, std::string_view AName, const std::string& AValue, const std::string& APath,
               TDateTime AExpires) {
  TCookie& cookie = AResponse.Cookies.Add();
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

std::string Cookie(TWebRequest& ARequest, std::string_view AName) { return ARequest.CookieFields().Values(AName); }

}  // namespace

std::string SessionCookieName() {
  const std::string appName = gServerController != nullptr ? gServerController->AppName() : std::string();
  return std::string(SessionCookiePrefix) + KVStringReplace(appName, " ", "");
}

std::string SessionCookiePath(const TKVApplication& ASession) {
  if (!AllowMultipleSessions()) return "/";
  return KVStringReplace(ASession.AppURLBase, KVExecPath, "") + "/";
}

void SetAppCookies(const TKVApplication& ASession, TWebResponse& AResponse) {
  const std::string path = SessionCookiePath(ASession);
  const TDateTime expires = CookieExpiry(ASession);
  AddCookie(AResponse, SessionCookieName(), SessionCookieValue(ASession), path,
            ASession.SessionTimeOut > 0 ? expires + 1 : -1);
  AddCookie(AResponse, CookieCheckCookie, std::string(CookieCheckValue), path, expires);
  AddCookie(AResponse, CustomTrackIDCookie, ASession.AppID(), path, expires);
}

void AddExpiredSessionCookie(const TKVApplication& ASession, TWebResponse& AResponse) {
  // A cookie is replaced only by one of the same name and path; any other path would leave the live one in place.
  AddCookie(AResponse, SessionCookieName(), SessionCookieValue(ASession), SessionCookiePath(ASession),
            NowUTC() - kExpiredDaysBack + kExpiredDaysForward);
}

TKVRequestIDs ExtractSessionAndTrackID(TKVIdCommand ACommand, TStrings& AParams, TWebRequest& ARequest,
                                       std::string& APath) {
  TKVRequestIDs ids;
  const bool multiple = AllowMultipleSessions();
  if (ACommand == icResize && !AParams.Values(SessionIDField).empty()) {
    ids.TrackID = AParams.Values(TrackIDField);
    ids.SessionID = multiple ? Cookie(ARequest, CustomTrackIDCookie) : AParams.Values(SessionIDField);
  } else if (ACommand != icNone) {
    if (ACommand == icCall) {
      ids.TrackID = Fetch(APath, "/");
      ids.CallBecomesExec = true;
    } else {
      ids.TrackID = AParams.Values(TrackIDField);
    }
    // The session cookie is the id, "_" and the track id; the id may hold "_" itself.
    const std::string cookie = Cookie(ARequest, SessionCookieName());
    const std::size_t separator = cookie.rfind('_');
    const std::string cookieTrack = separator == std::string::npos ? cookie : cookie.substr(separator + 1);
    const std::string cookieSession = separator == std::string::npos ? std::string() : cookie.substr(0, separator);
    // A callback advances the track id and only its cookie tells the page's next submit.
    if (ids.TrackID.empty() || TrackNumber(ids.TrackID) < TrackNumber(cookieTrack)) ids.TrackID = cookieTrack;
    ids.SessionID = multiple ? Cookie(ARequest, CustomTrackIDCookie) : cookieSession;
    const bool checkCookies =
        ACommand != icAuthentication && !(ACommand == icStart && AParams.Values(TrackIDField).empty());
    if (checkCookies && Cookie(ARequest, CookieCheckCookie) != CookieCheckValue)
      ENoCookieSupportException::Toss(RSNoCookieSupport);
  }
  const bool readOnly = ARequest.MethodType() == mtGet || ARequest.MethodType() == mtHead;
  const std::string bind = readOnly ? ARequest.QueryFields().Values(BindQueryKey) : std::string();
  if (!bind.empty() && GSessions) {
    TKVSessionLock tagged(GSessions->LookupByTaggedNameAndLock(bind));
    if (tagged) ids.SessionID = tagged->AppID();
  }
  return ids;
}

}  // namespace korvella
