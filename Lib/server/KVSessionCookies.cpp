// Session cookies and the reading of a request's session and track ids.
#include "Lib/server/KVSessionCookies.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVPostedLines.h"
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

// What a browser tells about where a request comes from.
constexpr std::string_view kFetchSiteHeader = "Sec-Fetch-Site";
constexpr std::string_view kFetchModeHeader = "Sec-Fetch-Mode";
constexpr std::string_view kFetchDestHeader = "Sec-Fetch-Dest";
constexpr std::string_view kOriginHeader = "Origin";
constexpr std::string_view kHostHeader = "Host";
constexpr std::string_view kCrossSite = "cross-site";
constexpr std::string_view kSameSite = "same-site";
constexpr std::string_view kSameOrigin = "same-origin";
constexpr std::string_view kUserInitiated = "none";
constexpr std::string_view kNavigate = "navigate";
constexpr std::string_view kDocument = "document";
constexpr std::string_view kSchemeSeparator = "://";
// The ports an origin leaves out, by scheme.
constexpr std::string_view kDefaultPorts[][2] = {{"http", ":80"}, {"https", ":443"}};

// "host[:port]" of an origin ("https://www.example.com:8443"), without the default port of its scheme; empty for
// one that names no host ("null"). A host setting without a scheme ("www.example.com:8080") is its own authority.
std::string OriginAuthority(std::string_view AOrigin, bool ASchemeRequired) {
  std::string_view scheme;
  const std::size_t separator = AOrigin.find(kSchemeSeparator);
  if (separator != std::string_view::npos) {
    scheme = AOrigin.substr(0, separator);
    AOrigin.remove_prefix(separator + kSchemeSeparator.size());
  } else if (ASchemeRequired) {
    return {};
  }
  AOrigin = AOrigin.substr(0, AOrigin.find('/'));
  for (const auto& defaults : kDefaultPorts)
    if (SameText(scheme, defaults[0]) && AOrigin.ends_with(defaults[1])) AOrigin.remove_suffix(defaults[1].size());
  return std::string(AOrigin);
}

// Whether the browser says the request loads a whole page into a window (a link followed, an address typed).
bool TopLevelNavigation(TWebRequest& ARequest) {
  return SameText(Trim(ARequest.GetFieldByName(kFetchModeHeader)), kNavigate) &&
         SameText(Trim(ARequest.GetFieldByName(kFetchDestHeader)), kDocument);
}

// The session cookie's base name, made once per thread for the application's name.
const std::string& MadeSessionCookieName();

bool AllowMultipleSessions() { return gServerController != nullptr && gServerController->AllowMultipleSessionsPerUser; }

// Now in universal time + the session's time-out + 1 day.
TDateTime CookieExpiry(const TKVApplication& ASession) {
  return NowUTC() + static_cast<double>(ASession.SessionTimeOut) * 60000.0 / MSecsPerDay + 1;
}

// Sets the cookie on the reply: a cookie of that name set earlier in the same reply is replaced, so that a browser
// gets each cookie once.
void PutCookie(TWebResponse& AResponse, std::string_view ABaseName, std::string AValue, const std::string& APath,
               TDateTime AExpires) {
  // Over plain HTTP the cookie goes by its base name: no name is made for it.
  const bool secure = AResponse.HTTPRequest().IsSecure();
  const std::string prefixed = secure ? SessionCookieName(ABaseName, true) : std::string();
  const std::string_view name = secure ? std::string_view(prefixed) : ABaseName;
  TCookie* found = nullptr;
  for (int i = 0; i < AResponse.Cookies.Count() && found == nullptr; ++i)
    if (AResponse.Cookies[i].Name == name) found = &AResponse.Cookies[i];
  TCookie& cookie = found != nullptr ? *found : AResponse.Cookies.Add();
  cookie.Name.assign(name);
  cookie.Value = std::move(AValue);
  cookie.Path = APath;
  cookie.Expires = AExpires;
}

std::string SessionCookieValue(const TKVApplication& ASession) {
  // Made in one piece: every reply to a session sets it.
  const std::string& id = ASession.AppID();
  const std::string track = IntToStr(ASession.TrackID);
  std::string value;
  value.reserve(id.size() + 1 + track.size());
  value.append(id).append(1, '_').append(track);
  return value;
}

// The session cookie's two parts: the id before its last "_" (the id may hold "_" itself) and the track id after
// it.
// Views into the cookie's text: a request copies only the part it keeps.
struct TSessionCookie {
  std::string_view SessionID;
  std::string_view TrackID;
};
TSessionCookie SplitSessionCookie(std::string_view ACookie) {
  const std::size_t separator = ACookie.rfind('_');
  if (separator == std::string_view::npos) return {{}, ACookie};
  return {ACookie.substr(0, separator), ACookie.substr(separator + 1)};
}

// What the request's cookies say of its session: the value of the first cookie of each name (matched as the list's
// own look-up matches names) and whether the session cookie or "KV_CustomTrackID" comes twice under its exact name
// with different values. Read in one pass over the cookies: a request with a session asks all of it.
struct TRequestCookies {
  std::string Session;
  std::string CustomTrackID;
  std::string CookieCheck;
  bool Conflict = false;
};

// The names the session's cookies go by in a request: views of the base names, or of prefixed copies over TLS.
class TRequestCookieNames {
 public:
  explicit TRequestCookieNames(bool ASecure) {
    const std::array<std::string_view, 3> bases{MadeSessionCookieName(), CustomTrackIDCookie, CookieCheckCookie};
    for (std::size_t i = 0; i < bases.size(); ++i) {
      if (ASecure) FPrefixed[i] = SessionCookieName(bases[i], true);
      Names[i] = ASecure ? std::string_view(FPrefixed[i]) : bases[i];
    }
  }
  TRequestCookieNames(const TRequestCookieNames&) = delete;
  TRequestCookieNames& operator=(const TRequestCookieNames&) = delete;

  std::array<std::string_view, 3> Names;  // session, custom track id, cookie check

 private:
  std::array<std::string, 3> FPrefixed;
};

TRequestCookies ReadRequestCookies(TWebRequest& ARequest) {
  TRequestCookies found;
  const TRequestCookieNames names(ARequest.IsSecure());
  const std::array<std::string*, 3> values{&found.Session, &found.CustomTrackID, &found.CookieCheck};
  const bool exact = ARequest.CookieNamesCaseSensitive();
  std::array<bool, 3> valueFound{};
  // The first value under the exact name of the session cookie and the custom track id: mostly the value taken
  // above from the same cookie, kept apart only when another spelling of the name came first.
  std::array<bool, 2> exactSeen{};
  std::array<bool, 2> exactIsValue{};
  std::array<std::string, 2> firstExact;
  ARequest.ForEachCookie([&](std::string_view AName, std::string_view AValue) {
    for (std::size_t n = 0; n < names.Names.size(); ++n) {
      bool taken = false;
      if (!valueFound[n] && SameName(AName, names.Names[n], exact)) {
        values[n]->assign(AValue);
        valueFound[n] = taken = true;
      }
      if (n >= firstExact.size() || AName != names.Names[n]) continue;
      if (!exactSeen[n]) {
        exactSeen[n] = true;
        exactIsValue[n] = taken;
        if (!taken) firstExact[n].assign(AValue);
      } else if (AValue != (exactIsValue[n] ? *values[n] : firstExact[n])) {
        found.Conflict = true;
      }
    }
    return false;
  });
  return found;
}

std::string SessionIDOf(const TRequestCookies& ACookies) {
  return AllowMultipleSessions() ? ACookies.CustomTrackID : std::string(SplitSessionCookie(ACookies.Session).SessionID);
}

// Ids match in any ASCII case, as the registry folds them; compared in place, without folded copies.
bool SameID(std::string_view A, std::string_view B) { return SameName(A, B, false); }

// "bind": the session tagged with the name of a reading request, when the controller allows binding.
std::string BoundSessionID(TWebRequest& ARequest) {
  if (gServerController == nullptr || !gServerController->AllowBindByTag || !GSessions) return {};
  if (ARequest.MethodType() != mtGet && ARequest.MethodType() != mtHead) return {};
  const std::string bind = ARequest.QueryFields().Values(BindQueryKey);
  if (bind.empty()) return {};
  TKVSessionLock tagged(GSessions->LookupByTaggedNameAndLock(bind));
  return tagged ? tagged->AppID() : std::string();
}

// The ids of a request whose command names a session, from its parameters and its cookies (see
// ExtractSessionAndTrackID).
void ReadIDs(TKVIdCommand ACommand, TStrings& AParams, const TRequestCookies& ACookies, std::string& APath,
             TKVRequestIDs& VIds) {
  constexpr std::array<std::string_view, 2> kIDFields{SessionIDField, TrackIDField};
  const std::array<int, 2> posted = FirstLinesNamed(AParams, kIDFields);
  const std::string postedTrackID = ValueOfLine(AParams, posted[1]);
  if (ACommand == icResize && !ValueOfLine(AParams, posted[0]).empty()) {
    // A size report names its session itself; it counts only for the browser whose cookies hold that session.
    VIds.TrackID = postedTrackID;
    const std::string named = AllowMultipleSessions() ? ACookies.CustomTrackID : ValueOfLine(AParams, posted[0]);
    if (SameID(named, SessionIDOf(ACookies))) VIds.SessionID = named;
    return;
  }
  if (ACommand == icCall) {
    VIds.TrackID = Fetch(APath, "/");
    VIds.CallBecomesExec = true;
  } else {
    VIds.TrackID = postedTrackID;
  }
  const TSessionCookie cookie = SplitSessionCookie(ACookies.Session);
  // The posted track id names the page the request comes from, even when callbacks have advanced the session's
  // track id (and its cookie) since: the session tells a current page from an older one by it. The cookie's stands
  // in only for a request that posts none.
  if (VIds.TrackID.empty()) VIds.TrackID = cookie.TrackID;
  if (AllowMultipleSessions())
    VIds.SessionID = ACookies.CustomTrackID;
  else
    VIds.SessionID = cookie.SessionID;
  const bool checkCookies = ACommand != icAuthentication && !(ACommand == icStart && postedTrackID.empty());
  if (checkCookies && ACookies.CookieCheck != CookieCheckValue) ENoCookieSupportException::Toss(RSNoCookieSupport);
}

}  // namespace

std::string SessionCookieName() { return MadeSessionCookieName(); }

namespace {

const std::string& MadeSessionCookieName() {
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

}  // namespace

std::string SessionCookieName(std::string_view ABaseName, bool ASecure) {
  if (!ASecure) return std::string(ABaseName);
  return std::string(AllowMultipleSessions() ? kSecurePrefix : kHostPrefix) + std::string(ABaseName);
}

std::string RequestCookie(TWebRequest& ARequest, std::string_view ABaseName) {
  // Over plain HTTP the cookie goes by its base name: no name is made for the look-up.
  const std::string prefixed = ARequest.IsSecure() ? SessionCookieName(ABaseName, true) : std::string();
  const std::string_view name = ARequest.IsSecure() ? std::string_view(prefixed) : ABaseName;
  const bool exact = ARequest.CookieNamesCaseSensitive();
  std::string value;
  ARequest.ForEachCookie([&](std::string_view AName, std::string_view AValue) {
    if (!SameName(AName, name, exact)) return false;
    value.assign(AValue);
    return true;
  });
  return value;
}

bool CookiesConflict(TWebRequest& ARequest) { return ReadRequestCookies(ARequest).Conflict; }

std::string SessionCookiePath(const TKVApplication& ASession) {
  if (!AllowMultipleSessions()) return "/";
  return KVStringReplace(ASession.AppURLBase, KVExecPath, "") + "/";
}

bool RequestFromAnotherOrigin(TWebRequest& ARequest) {
  const std::string site = Trim(ARequest.GetFieldByName(kFetchSiteHeader));
  if (!site.empty()) return SameText(site, kCrossSite) || SameText(site, kSameSite);
  const std::string origin = Trim(ARequest.GetFieldByName(kOriginHeader));
  if (origin.empty()) return false;
  const std::string authority = OriginAuthority(origin, true);
  if (authority.empty()) return true;  // "null" and anything else that names no host
  if (SameText(authority, Trim(ARequest.GetFieldByName(kHostHeader)))) return false;
  const std::string publicHost = gServerController != nullptr ? gServerController->PublicHost : std::string();
  return publicHost.empty() || !SameText(authority, OriginAuthority(publicHost, false));
}

bool RepliesMaySetSessionCookies(TWebRequest& ARequest) {
  if (!RequestFromAnotherOrigin(ARequest)) return true;
  const TMethodType method = ARequest.MethodType();
  return (method == mtGet || method == mtHead) && TopLevelNavigation(ARequest);
}

bool NavigationOfTheUserOrThisOrigin(TWebRequest& ARequest) {
  if (ARequest.MethodType() != mtGet || !TopLevelNavigation(ARequest)) return false;
  const std::string site = Trim(ARequest.GetFieldByName(kFetchSiteHeader));
  return SameText(site, kUserInitiated) || SameText(site, kSameOrigin);
}

void SetAppCookies(const TKVApplication& ASession, TWebResponse& AResponse) {
  if (!RepliesMaySetSessionCookies(AResponse.HTTPRequest())) return;
  const std::string path = SessionCookiePath(ASession);
  const TDateTime expires = CookieExpiry(ASession);
  PutCookie(AResponse, MadeSessionCookieName(), SessionCookieValue(ASession), path,
            ASession.SessionTimeOut > 0 ? expires + 1 : -1);
  PutCookie(AResponse, CookieCheckCookie, std::string(CookieCheckValue), path, expires);
  PutCookie(AResponse, CustomTrackIDCookie, ASession.AppID(), path, expires);
}

void AddExpiredSessionCookie(const TKVApplication& ASession, TWebResponse& AResponse) {
  if (!RepliesMaySetSessionCookies(AResponse.HTTPRequest())) return;
  // A cookie is replaced only by one of the same name and path; any other path would leave the live one in place.
  PutCookie(AResponse, MadeSessionCookieName(), SessionCookieValue(ASession), SessionCookiePath(ASession),
            NowUTC() - kExpiredDaysBack + kExpiredDaysForward);
}

std::string CookieSessionID(TWebRequest& ARequest) { return SessionIDOf(ReadRequestCookies(ARequest)); }

std::string RequestProofToken(const TStrings& AParams, TWebRequest& ARequest) {
  const int at = AParams.IndexOfName(ProofTokenField);
  if (at >= 0) return AParams.ValueFromIndex(at);
  return ARequest.QueryFields().Values(ProofTokenField);
}

bool RequestProves(const TKVApplication& ASession, const TStrings& AParams, TWebRequest& ARequest) {
  return CookiesNameSession(ASession, ARequest) && ASession.HasProofToken(RequestProofToken(AParams, ARequest));
}

bool CookiesNameSession(const TKVApplication& ASession, TWebRequest& ARequest) {
  return CookiesNameSession(ASession, CookieSessionID(ARequest));
}

bool CookiesNameSession(const TKVApplication& ASession, std::string_view ACookieSessionID) {
  return SameID(ACookieSessionID, ASession.AppID());
}

TKVRequestIDs ExtractSessionAndTrackID(TKVIdCommand ACommand, TStrings& AParams, TWebRequest& ARequest,
                                       std::string& APath) {
  TKVRequestIDs ids;
  if (ACommand != icNone) {
    const TRequestCookies cookies = ReadRequestCookies(ARequest);
    if (cookies.Conflict) EConflictingCookiesException::Toss(RSConflictingCookies);
    ids.CookieSessionID = SessionIDOf(cookies);
    ReadIDs(ACommand, AParams, cookies, APath, ids);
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
