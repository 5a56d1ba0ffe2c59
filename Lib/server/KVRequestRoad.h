// The request road: what the dispatcher does with one request, from reading it to the caching headers of its
// reply. TKVServer::KVServerDefaultAction runs one road per request. Its steps live in units by subject:
// KVRequestRoad.cpp (the road, command dispatch, failure mapping, caching tail), KVRequestRoadPaths.cpp (path
// normalisation, path rules, responders, static and content files), KVRequestRoadStart.cpp (start and stop),
// KVRequestRoadSession.cpp (submits, files, updates, uploads, callbacks, size reports) and KVRequestRoadAuth.cpp
// (authentication and the plain-to-TLS redirect). Internal to the dispatcher.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Lib/core/KVStrings.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVSessionHold.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

namespace korvella::road {

// What each missing entry is, for the "not available" page.
inline constexpr std::string_view kNeedFiles = "file serving";
inline constexpr std::string_view kNeedBuiltIn = "built-in and cached file serving";
inline constexpr std::string_view kNeedAppForms = "application-form URL responders";

// Seconds a client is asked to wait: for a place among the live sessions, for its next start, for its session.
inline constexpr int kFullRetrySeconds = 30;
inline constexpr int kStartRateRetrySeconds = 1;
inline constexpr int kBusySessionRetrySeconds = 1;
// A request that found no memory for its session (or its start) is refused like one beyond a cap; the server goes on.
inline constexpr int kOutOfMemoryRetrySeconds = 2;

inline bool Contains(std::string_view AText, std::string_view ASub) {
  return AText.find(ASub) != std::string_view::npos;
}

// The text of AInput up to the first "/"; AInput keeps what follows it (all of it is taken when there is none).
inline std::string TakeSegment(std::string& AInput) { return Fetch(AInput, "/"); }

enum class TGo { On, Finish };

class TRequestRoad {
 public:
  TRequestRoad(TKVServer& AServer, TKVServerControllerBase& AController, TWebRequest& ARequest,
               TWebResponse& AResponse)
      : FServer(AServer), FController(AController), FRequest(ARequest), FResponse(AResponse) {}

  void Run();

 private:
  // Before the road proper: credentials of a web-server extension, the plain-to-TLS redirect.
  TGo AuthenticateExtension();
  TGo RedirectToTLS();
  // The road proper, then the mapping of its exceptions and the caching tail.
  TGo Route();
  // A body the request's road does not take is refused before it is read (true: answered).
  bool RefuseBody();
  void ReadRequest();
  TGo NormalisePath();
  TGo RewritePath();
  void ServeFavicon();
  TGo RouteByPath();
  TGo RouteRawResponder(TComponent* AResponder);
  TGo RouteUnhandled(std::string& ARemembered, bool& VRestored);
  bool ServeContentFile();
  void SplitCommand();
  void ReadSessionIDs();
  // The session the cookies name, as the registry knows it for this browser (see ChooseStartOrSubmit).
  TKVSessions::TKnown KnownSession();
  void ChooseStartOrSubmit();
  bool LockSession();
  TGo RunCommand();
  bool AdmitStart();
  TGo RunStart();
  void WriteSizeProbe(TKVApplication& ASession);
  TGo RunStop();
  TGo RunExec();
  void OpenAppForm(TKVApplication& ASession);
  bool AuthoriseActiveForm(TKVApplication& ASession);
  std::string AppFormURLOf(const TKVApplication& ASession) const;
  TGo RunFiles();
  TGo RunUpdate();
  TGo RunUpload();
  // The control a broken upload was for lets its earlier file go.
  void LetGoOfBrokenUpload();
  TGo RunCallback();
  TGo RunResize();
  [[noreturn]] void RunUnknown();
  // Whether the request proves it comes from the held session's own page (then the proof field leaves the
  // parameters); without the proof the roads that execute change nothing (a submit shows the current page, the
  // others are refused).
  bool Proven();
  TGo Refuse();
  void WriteBusy(int ARetryAfterSeconds);
  void WriteErrorPage(const Exception& AException);
  void MapInvalidSession();
  void MapOtherException(Exception& AException);
  // A request refused for its body (too large, not taken here, broken), with the text of the refusal.
  void WriteRequestRefused(int AStatus, const Exception& AException);
  void Tail();

  // The authentication check; with ARemove a failing session leaves the registry and is freed.
  bool CheckAuthentication(TKVApplication* ASession, bool ARemove);
  bool CheckUserThrottled();
  // The 429 reply to credentials whose check was refused for too many failures, with Retry-After.
  void WriteTooManyFailedChecks();
  bool ActiveFormRequiresAuth(TKVApplication& ASession);
  // A session whose form requires authentication is served only once a check passed for it: the request's own
  // credentials get one now. False after the 401 reply.
  bool AdmitUnauthenticated();
  // A check passed: the session is authenticated and keeps the user name (the password only when the
  // authenticator asks for it).
  void RecordAuthenticated(TKVApplication& ASession);
  // What a road records of the request's credentials on the session it works with: without an authenticator
  // what the request gave (server variables of a web server); with one, only credentials whose check passed in this
  // request, so that no road lets a request without them, or with wrong ones, change the user of a session.
  void RecordCredentials(TKVApplication& ASession);
  bool IsSecureRequest();
  void TerminateCookieSession();
  void KeepSessionOfUnprovenStart();
  // Raises the cookie error when the request names a session cookie twice with different values.
  void RefuseConflictingCookies();
  // The session a raw responder, a static file or a content file works with: the live session of the
  // "KV_CustomTrackID" cookie, locked for this step, or one made for this request only.
  TKVApplication* LocateOrCreate(TKVSessionLock& VLock, TOwnedSession& VOwned);
  // The id the "KV_CustomTrackID" cookie names, or "" when it names a live session that another browser started
  // (cookies of a session planted by another page of this host name no session here).
  std::string BrowserSessionCookie();

  TKVServer& FServer;
  TKVServerControllerBase& FController;
  TWebRequest& FRequest;
  TWebResponse& FResponse;
  TKVServerServices& FServices = KVServerServices();

  TCmdCondition FCommand = cmdStart;
  std::string FPath;
  std::string FWord;
  std::string FArgument;
  TStrings* FParams = nullptr;
  std::string FUser;
  std::string FPass;
  std::string FClientAddress;
  std::string FSessionID;
  std::string FTrackID;
  std::optional<std::string> FCookieSessionID;  // the session id the cookies name, once read with the ids
  bool FUserGiven = false;
  bool FRouteByPath = true;
  bool FBound = false;  // the session was named by its tag ("bind")
  TKVSessionLock FSession;  // the session held from lookup (or registration) to the end of the request
  TKVURLMatch FAppForm;     // the application-form responder matched by the URL map
  std::string FAppFormPath;
  bool FCacheable = true;
  bool FAuthorised = true;
  bool FFormRequiresAuth = true;
  bool FUserChecked = false;  // the authenticator has answered for the request's credentials
  bool FUserPassed = false;   // and let them pass
  int FThrottledFor = 0;      // the check was refused for too many failures: seconds until it may be tried again
};

}  // namespace korvella::road
