// The request dispatcher (see KVServer.h): the request road of KVServerDefaultAction with its path rules, command
// roads, failure mapping and caching tail; the dispatch events; and the date, redirect and log helpers.
#include "Lib/server/KVServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdint>
#include <system_error>
#include <utility>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVProtocol.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVStrings.h"
#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVBrowserDetection.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVServerPages.h"
#include "Lib/server/KVSessionCookies.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/WebRequest.h"

namespace korvella {

TKVServer* GKVServer = nullptr;

TKVServerServices& KVServerServices() {
  static TKVServerServices services;
  return services;
}

namespace {

// ---- exact texts -------------------------------------------------------------------------------------------------

constexpr std::string_view kDefaultActionName = "Default";
constexpr std::string_view kDefaultActionPath = "/";
constexpr std::string_view kPragma = "Pragma";
constexpr std::string_view kNoCache = "no-cache";
constexpr std::string_view kCacheControl = "Cache-Control";
constexpr std::string_view kNoStore = "no-store";
constexpr std::string_view kContentSecurityPolicy = "Content-Security-Policy";
constexpr std::string_view kFrameAncestorsSelf = "frame-ancestors 'self'";
constexpr std::string_view kFrameOptions = "X-Frame-Options";
constexpr std::string_view kSameOrigin = "SAMEORIGIN";
constexpr std::string_view kRetryAfter = "Retry-After";
// What the client is told of a word that names no command (the word itself goes to the log only).
constexpr std::string_view kUnrecognizedCommand = "Unrecognized Command";
// Seconds a client is asked to wait: for a place among the live sessions, for its next start, for its session.
constexpr int kFullRetrySeconds = 30;
constexpr int kStartRateRetrySeconds = 1;
constexpr int kBusySessionRetrySeconds = 1;
constexpr std::string_view kExpires = "Expires";
constexpr std::string_view kLastModified = "Last-Modified";
constexpr std::string_view kLocation = "Location";
constexpr std::string_view kRedirecting = "Redirecting";
constexpr std::string_view kServerErrorReason = "Server error";
constexpr std::string_view kHTTPSField = "HTTPS";
constexpr std::string_view kAuthorizationField = "Authorization";
constexpr std::string_view kAuthUserField = "Auth_User";
constexpr std::string_view kAuthPassField = "Auth_Pass";
constexpr std::string_view kBasicScheme = "Basic";
constexpr std::string_view kIndexFile = "index.html";
constexpr std::int64_t kIndexRecheckMs = 1000;  // how long the answer about "index.html" is used
constexpr std::string_view kFaviconFile = "favicon.ico";
constexpr std::string_view kFaviconResource = "KV_FAVICON";
constexpr std::string_view kErrorTemplate = "Error";
constexpr int kTooLargeStatus = 413;
constexpr std::string_view kTimeoutTemplate = "SESSIONTIMEOUT";
constexpr std::string_view kSecureStopMarker = "_s_.";
constexpr std::string_view kLogTimeFormat = "dd mmm yyyy hh:nn:ss ";
constexpr std::string_view kInternetDateFormat = "%s, %d %s %d %s %s";
constexpr std::string_view kInternetTimeFormat = "hh:nn:ss";
constexpr std::string_view kZoneGMT = "GMT";
constexpr std::string_view kZoneLocal = "+0000";  // " %0.2d%0.2d" of a zero offset, its blank made a "+"
constexpr std::string_view kInvalidTimeZone = "Invalid time zone";
constexpr std::string_view kUnexpectedTimeZone = "Invalid Time zone";

constexpr std::string_view kShortDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view kShortMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// What each missing entry is, for the "not available" page.
constexpr std::string_view kNeedFiles = "file serving";
constexpr std::string_view kNeedBuiltIn = "built-in and cached file serving";
constexpr std::string_view kNeedAppForms = "application-form URL responders";

// ---- path rules ---------------------------------------------------------------------------------------------------

// Paths of commands that the path rules treat apart (compared lower-cased).
constexpr std::string_view kStartPath = "/$/start";
constexpr std::string_view kCachePath = "/$/cache/";
constexpr std::string_view kUploadPath = "/$/upload/";
constexpr std::string_view kStopPath = "/$/stop/";
// A path naming the root of the framework's URLs after normalisation.
constexpr std::string_view kRootCommandPath = "/$/";
// The command word a user who gave credentials is sent to instead of a start.
constexpr std::string_view kAuthenticationPath = "authentication";

enum class TPathMatch { ContainsAnyCase, Contains, EqualsAnyCase, StartsWith };
enum class TPathRewrite { Authenticate, Start, DropSlash, DropPrefix, Favicon };

// The rules that point requests at the framework's commands, tested in this order; the first that matches rewrites
// the path (and routing by path is off from then on).
struct TPathRule {
  std::string_view Pattern;
  TPathMatch Match;
  bool OnlyWithUser;  // applies only when the request carries a user name
  TPathRewrite Rewrite;
};
constexpr TPathRule kPathRules[] = {
    {kStartPath, TPathMatch::ContainsAnyCase, true, TPathRewrite::Authenticate},
    {kStartPath, TPathMatch::ContainsAnyCase, false, TPathRewrite::Start},
    {"/$/js", TPathMatch::Contains, false, TPathRewrite::DropPrefix},
    {"/callback", TPathMatch::EqualsAnyCase, false, TPathRewrite::DropSlash},
    {"/$/callback", TPathMatch::EqualsAnyCase, false, TPathRewrite::DropPrefix},
    {"/$/resize", TPathMatch::EqualsAnyCase, false, TPathRewrite::DropPrefix},
    {"/$/favicon.ico", TPathMatch::EqualsAnyCase, false, TPathRewrite::Favicon},
    {"/favicon.ico", TPathMatch::EqualsAnyCase, false, TPathRewrite::Favicon},
    {KVExecPath, TPathMatch::StartsWith, false, TPathRewrite::DropPrefix},
};

bool PathMatches(const TPathRule& ARule, const std::string& APath) {
  switch (ARule.Match) {
    case TPathMatch::ContainsAnyCase:
      return LowerCase(APath).find(ARule.Pattern) != std::string::npos;
    case TPathMatch::Contains:
      return APath.find(ARule.Pattern) != std::string::npos;
    case TPathMatch::EqualsAnyCase:
      return SameText(APath, ARule.Pattern);
    case TPathMatch::StartsWith:
      return StartsStr(ARule.Pattern, APath);
  }
  return false;
}

// ---- command words ------------------------------------------------------------------------------------------------

struct TCommandWord {
  std::string_view Word;
  TCmdCondition Command;
  bool AnyCase;
};

// Tested in this order; the first match wins.
constexpr TCommandWord kCommandWords[] = {
    {"RESIZE", cmdResize, false},     {"UPDATE", cmdUpdate, false},
    {"UPLOAD", cmdUpload, false},     {"CACHE", cmdCache, false},
    {"GFX", cmdGfx, false},           {"JS", cmdJs, false},
    {"JAVASCRIPT", cmdJs, false},     {"FILES", cmdFiles, true},
    {"FILESNC", cmdFilesNC, true},    {"STOP", cmdStop, false},
    {"CSS", cmdCSS, false},           {"CALL", cmdCall, true},
    {"CALLBACK", cmdCallback, true},  {"", cmdStart, true},
    {"PING", cmdPing, true},          {"START", cmdForcedStart, true},
    {"AUTHENTICATION", cmdAuthentication, true},
};

// How the id reading treats each command.
TKVIdCommand IdCommandOf(TCmdCondition ACommand) {
  switch (ACommand) {
    case cmdReentry:
    case cmdStop:
    case cmdExec:
    case cmdUpdate:
    case cmdUpload:
    case cmdCallback:
      return icSession;
    case cmdStart:
      return icStart;
    case cmdResize:
      return icResize;
    case cmdCall:
      return icCall;
    case cmdAuthentication:
      return icAuthentication;
    default:
      return icNone;
  }
}

// The commands that work on a live session found (and locked) by its id.
bool NeedsLockedSession(TCmdCondition ACommand) {
  switch (ACommand) {
    case cmdReentry:
    case cmdStop:
    case cmdExec:
    case cmdUpdate:
    case cmdResize:
    case cmdUpload:
    case cmdCallback:
    case cmdAuthentication:
      return true;
    default:
      return false;
  }
}

// ---- small helpers ------------------------------------------------------------------------------------------------

// A road whose unit is missing: answered 501 with a page naming it, without the caching tail.
class ENotAvailable : public EKVException {
 public:
  using EKVException::EKVException;
};

template <class F>
const F& Need(const F& AEntry, std::string_view AWhat) {
  if (!AEntry) throw ENotAvailable(std::string(AWhat));
  return AEntry;
}

bool Contains(std::string_view AText, std::string_view ASub) { return AText.find(ASub) != std::string_view::npos; }

std::string WithoutBlanks(std::string_view AText) { return KVStringReplace(AText, " ", ""); }

// Deletes the character before the first occurrence of AID together with AID.
void CutSessionSegment(std::string& APath, const std::string& AID) {
  if (AID.empty()) return;
  const int at = Pos(AID, APath);
  if (at > 0) Delete(APath, at - 1, static_cast<int>(AID.size()) + 1);
}

// The text of AInput up to the first "/"; AInput keeps what follows it (all of it is taken when there is none).
std::string TakeSegment(std::string& AInput) { return Fetch(AInput, "/"); }

// The track id of a request: a value outside 0 .. 2^32-1 is as malformed as text that is no number, and counts 0.
std::uint32_t TrackNumber(const std::string& AText) {
  std::int64_t value = 0;
  if (!TryStrToInt64(AText, value) || value < 0 || value > 0xFFFFFFFFLL) return 0;
  return static_cast<std::uint32_t>(value);
}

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

std::string SystemErrorText(int ACode) { return std::system_category().message(ACode); }

// The universal time of a local time, with the zone's offset at that moment (daylight saving included).
TDateTime LocalToUniversal(TDateTime AValue) {
  const std::time_t probe = std::time(nullptr);
  std::tm zone{};
  if (localtime_r(&probe, &zone) == nullptr) throw EKVException(std::string(kInvalidTimeZone));
  TDateTime result = AValue;
  if (!TryLocalTimeToUTC(AValue, result)) throw EKVException(std::string(kUnexpectedTimeZone));
  return result;
}

std::string MessagePage(TWebRequest& ARequest, std::string_view AName, const Exception* AException,
                        const std::string& AMessage) {
  const auto& serve = KVServerServices().ServeMessage;
  if (serve) return serve(ARequest, std::string(AName), AException, {}, AMessage);
  if (AName == kTimeoutTemplate) return PlainTimeoutPage();
  return PlainErrorPage(AMessage);
}

std::string ServeError(TWebRequest& ARequest, const Exception& AException) {
  return MessagePage(ARequest, kErrorTemplate, &AException, AException.Message);
}

// The server-error page shows the framework's own texts only: the message of a framework exception (which
// applications raise to be shown); for any other exception (a run-time layer's conversion, range or file error,
// whose text may hold request data or the server's paths) a general text, the original going to the log.
std::string ServeServerError(TWebRequest& ARequest, const Exception& AException) {
  if (dynamic_cast<const EKVException*>(&AException) != nullptr) return ServeError(ARequest, AException);
  Warning(std::string("A request failed: ") + AException.ClassName() + ": " + AException.Message);
  return MessagePage(ARequest, kErrorTemplate, &AException, RSUnexpectedError);
}

void ClearContentStream(TWebResponse& AResponse) { AResponse.SetContentStream(nullptr); }

void WriteServerError(TWebRequest& ARequest, TWebResponse& AResponse, const Exception& AException) {
  AResponse.Expires = -1;
  AResponse.StatusCode = 500;
  AResponse.ReasonString = std::string(kServerErrorReason);
  AResponse.Content = ServeServerError(ARequest, AException);
  ClearContentStream(AResponse);
  AResponse.SetCustomHeader(kPragma, kNoCache);
}

void WriteSessionTimeout(TWebRequest& ARequest, TWebResponse& AResponse, bool ACallBack) {
  AResponse.Expires = -1;
  AResponse.StatusCode = 500;
  AResponse.ReasonString = std::string(kServerErrorReason);
  const std::string page = MessagePage(ARequest, kTimeoutTemplate, nullptr, {});
  // A callback's script parses the reply as XML: the page travels as character data of the "html" element.
  AResponse.Content = ACallBack ? CallbackPageReply(page) : page;
  if (ACallBack) AResponse.ContentType = std::string(CallbackContentType);
  ClearContentStream(AResponse);
  AResponse.SetCustomHeader(kPragma, kNoCache);
}

void WriteNotAvailable(TWebResponse& AResponse, const std::string& AWhat) {
  AResponse.StatusCode = NotAvailableStatus;
  AResponse.ReasonString.clear();
  AResponse.ContentType = "text/html";
  AResponse.Content = NotAvailablePage(AWhat);
  ClearContentStream(AResponse);
  AResponse.SetCustomHeader(kPragma, kNoCache);
}

void WriteAuthFailed(TWebResponse& AResponse, const TKVServerControllerBase& AController) {
  AResponse.ContentType = std::string(AuthFailedContentType);
  AResponse.Content = AuthFailedPage();
  AResponse.SetContentLength(static_cast<std::int64_t>(AResponse.Content.size()));
  AResponse.WWWAuthenticate = std::string(kBasicScheme);
  AResponse.Realm = WithoutBlanks(AController.AppName());
  AResponse.StatusCode = 401;
}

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

thread_local TClass GPageFormClass = nullptr;

// Only form classes may be chosen by a page name from outside: any other registered class (the server controller,
// a data module) must not be instantiated by a request.
bool IsFormClass(TClass AClass) {
  if (AClass == nullptr) return false;
  for (TClass formType : GKVFormTypes)
    if (formType != nullptr && AClass->InheritsFrom(formType)) return true;
  return false;
}

// ---- the request road ---------------------------------------------------------------------------------------------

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
  void ReadRequest();
  TGo NormalisePath();
  TGo RewritePath();
  void ServeFavicon();
  TGo RouteByPath();
  TGo RouteRawResponder(TComponent* AResponder);
  TGo RouteUnhandled(std::string& ARemembered, bool& VRestored);
  void SplitCommand();
  void ReadSessionIDs();
  void ChooseStartOrSubmit();
  bool LockSession();
  TGo RunCommand();
  bool AdmitStart();
  TGo RunStart();
  void WriteSizeProbe(TKVApplication& ASession);
  TGo RunStop();
  TGo RunExec();
  void OpenAppForm(TKVApplication& ASession);
  TGo RunFiles();
  TGo RunUpdate();
  TGo RunUpload();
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
  void WriteRequestTooLarge(const Exception& AException);
  void Tail();

  // The authentication check; with ARemove a failing session leaves the registry and is freed.
  bool CheckAuthentication(TKVApplication* ASession, bool ARemove);
  bool ActiveFormRequiresAuth(TKVApplication& ASession);
  bool IsSecureRequest();
  void TerminateCookieSession();
  void KeepSessionOfUnprovenStart();
  // The session a raw responder, a static file or a content file works with: the live session of the
  // "KV_CustomTrackID" cookie, locked for this step, or one made for this request only.
  TKVApplication* LocateOrCreate(TKVSessionLock& VLock, TOwnedSession& VOwned);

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
  bool FUserGiven = false;
  bool FRouteByPath = true;
  bool FBound = false;  // the session was named by its tag ("bind")
  TKVSessionLock FSession;  // the session held from lookup (or registration) to the end of the request
  TKVURLMatch FAppForm;     // the application-form responder matched by the URL map
  std::string FAppFormPath;
  bool FCacheable = true;
  bool FAuthorised = true;
  bool FFormRequiresAuth = true;
};

void TRequestRoad::Run() {
  TSessionRelease release(FSession);
  if (AuthenticateExtension() == TGo::Finish) return;
  if (RedirectToTLS() == TGo::Finish) return;
  // No process-wide component-name check needs switching off here: component names are checked against their
  // owner only.
  try {
    if (Route() == TGo::Finish) return;
  } catch (const ENotAvailable& E) {
    WriteNotAvailable(FResponse, E.Message);
    return;
  }
  Tail();
}

TGo TRequestRoad::AuthenticateExtension() {
  if (GAppType != atISAPI || !FController.AuthActive()) return TGo::On;
  if (!FRequest.Authorization().empty() || !FRequest.GetFieldByName(kAuthorizationField).empty() ||
      !FRequest.GetFieldByName(kAuthUserField).empty())
    return TGo::On;
  WriteAuthFailed(FResponse, FController);
  return TGo::Finish;
}

TGo TRequestRoad::RedirectToTLS() {
  const TKVSSLOptions& ssl = *FController.SSLOptions();
  if (GAppType != atStandAlone || ssl.NonSSLRequest != nsRedirect || FRequest.ServerPort() == ssl.Port)
    return TGo::On;
  FResponse.Content = TLSRedirectPage(FRequest.Host(), ssl.Port);
  FResponse.SendResponse();
  return TGo::Finish;
}

TGo TRequestRoad::Route() {
  try {
    ReadRequest();
    if (NormalisePath() == TGo::Finish) return TGo::Finish;
    if (RewritePath() == TGo::Finish) return TGo::Finish;
    if (FCommand != cmdNewType && FRouteByPath && RouteByPath() == TGo::Finish) return TGo::Finish;
    if (FCommand == cmdNewType) return TGo::On;
    SplitCommand();
    ReadSessionIDs();
    ChooseStartOrSubmit();
    if (!LockSession()) return TGo::On;
    return RunCommand();
  } catch (const ENotAvailable&) {
    throw;
  } catch (const ENoCookieSupportException& E) {
    WriteErrorPage(E);
  } catch (const EUnknownBrowserException& E) {
    WriteErrorPage(E);
  } catch (const EDeviceNotSupported& E) {
    WriteErrorPage(E);
  } catch (const EInvalidSession&) {
    MapInvalidSession();
  } catch (const EWebRequestError& E) {
    WriteRequestTooLarge(E);
  } catch (Exception& E) {
    MapOtherException(E);
  } catch (...) {
    // Not the framework's: its text is no client's business.
    EKVUnexpectedException E = EKVUnexpectedException::FromCurrent();
    MapOtherException(E);
  }
  return TGo::On;
}

// Credentials, parameters, client address and path of the request.
void TRequestRoad::ReadRequest() {
  TKVServer::GetUserPass(FRequest, FUser, FPass);
  // The list is used as the request holds it: the text is UTF-8 already, and rebuilding the list from its whole
  // text would turn a value holding a line break into extra fields.
  FParams = FRequest.MethodType() == mtPost ? &FRequest.ContentFields() : &FRequest.QueryFields();
  // Forwarded-address headers are not read: any client can send them, so the address is the connection's peer.
  FClientAddress = Trim(FRequest.RemoteAddr());
  FResponse.CustomHeaders.Clear();
  FPath = FRequest.PathInfo();
  FUserGiven = !FUser.empty();
}

// Refuses backslashes, forgets stale cookies of a user, cuts the session id out of the path and turns the root into
// a start unless an index page answers it.
TGo TRequestRoad::NormalisePath() {
  if (Contains(FPath, "\\")) {
    FResponse.StatusCode = 404;
    FResponse.SendResponse();
    return TGo::Finish;
  }
  if (FUserGiven && GSessions->LookUp(RequestCookie(FRequest, CustomTrackIDCookie)) == nullptr) {
    FRequest.CookieFields().Clear();
    FUserGiven = false;
  }
  const std::string cookieID = RequestCookie(FRequest, CustomTrackIDCookie);
  if (Contains(LowerCase(FPath), kUploadPath) && FController.AllowMultipleSessionsPerUser)
    CutSessionSegment(FPath, cookieID);
  // A stop link carries the session id as its argument, followed by the address to go on to: cutting the id
  // would make the first part of that address the argument.
  const std::string lower = LowerCase(FPath);
  if (!Contains(lower, kCachePath) && !Contains(lower, kUploadPath) && !Contains(lower, kStopPath) &&
      !cookieID.empty() && Contains(FPath, cookieID))
    CutSessionSegment(FPath, cookieID);
  const std::string cut = LowerCase(FPath);
  FRouteByPath = !Contains(cut, kCachePath) && !Contains(cut, kUploadPath);

  if (FPath.empty()) FPath = "/";
  if (FPath == "/") {
    const bool hasIndex = FServer.HasIndexPage(FController.ContentPath());
    if (!hasIndex || !FParams->Values(ActionField).empty()) FPath = std::string(kRootCommandPath);
  }
  return TGo::On;
}

// The path rules that point requests at the framework's commands (kPathRules).
TGo TRequestRoad::RewritePath() {
  if (StartsStr("/../", FPath)) {
    Delete(FPath, 1, 4);
    return TGo::On;
  }
  for (const TPathRule& rule : kPathRules) {
    if ((rule.OnlyWithUser && !FUserGiven) || !PathMatches(rule, FPath)) continue;
    FRouteByPath = false;
    switch (rule.Rewrite) {
      case TPathRewrite::Authenticate:
        FPath = std::string(kAuthenticationPath);
        break;
      case TPathRewrite::Start:
        if (!FController.AllowMultipleSessionsPerUser) TerminateCookieSession();
        Delete(FPath, 1, static_cast<int>(KVCommandPrefix.size()));
        break;
      case TPathRewrite::DropSlash:
        Delete(FPath, 1, 1);
        break;
      case TPathRewrite::DropPrefix:
        Delete(FPath, 1, static_cast<int>(KVCommandPrefix.size()));
        break;
      case TPathRewrite::Favicon:
        ServeFavicon();
        break;
    }
    return TGo::On;
  }
  return TGo::On;
}

// The content folder's favicon, else the built-in one; the request is answered.
void TRequestRoad::ServeFavicon() {
  const auto& queue = Need(FServices.QueueFile, kNeedFiles);
  if (!queue(FController.ContentPath() + std::string(kFaviconFile), false, FRequest, FResponse))
    FResponse.SetContentStream(Need(FServices.ResourceAsStream, kNeedBuiltIn)(std::string(kFaviconResource)));
  FCommand = cmdNewType;
}

// Starting again ends the browser's live session only when the request proves it comes from that session's page;
// a start from anywhere else leaves it to its time-out.
void TRequestRoad::TerminateCookieSession() {
  const std::string id = RequestCookie(FRequest, CustomTrackIDCookie);
  if (id.empty() || !GSessions->ProofMatches(id, RequestProofToken(*FParams, FRequest))) return;
  SetCurrentSession(nullptr);
  GSessions->Terminate(id);
}

// A path that names no command: a file of the files folder, a URL responder, a static file or a content page.
TGo TRequestRoad::RouteByPath() {
  std::string remembered;
  if (Contains(LowerCase(FPath), kStartPath)) {
    remembered = FPath;
    FPath = "/";
  }
  if (FServices.ServeFileByPath && FServices.ServeFileByPath(FPath, FRequest, FResponse)) return TGo::Finish;

  const TKVURLMatch match = FServices.FindMatch ? FServices.FindMatch(FPath) : TKVURLMatch{};
  switch (match.Kind) {
    case rkAppForm:
      FAppForm = match;
      FAppFormPath = FPath;
      if (CountChr('/', FAppFormPath) > 2 && EndsStr("/", FAppFormPath)) FAppFormPath.pop_back();
      FPath = std::string(KVExecPath);
      return TGo::On;
    case rkRaw:
      return RouteRawResponder(match.Responder);
    case rkOther:
      return TGo::On;
    case rkNone:
      break;
  }
  bool restored = false;
  const TGo go = RouteUnhandled(remembered, restored);
  if (go == TGo::On && !restored) FCommand = cmdNewType;
  return go;
}

TKVApplication* TRequestRoad::LocateOrCreate(TKVSessionLock& VLock, TOwnedSession& VOwned) {
  bool created = false;
  TKVApplication* session = TKVServer::LocateOrCreateSession(created, VLock, RequestCookie(FRequest, CustomTrackIDCookie),
                                                             FRequest, FResponse, FPass, FUser, FClientAddress);
  if (created) VOwned.reset(session);
  return session;
}

TGo TRequestRoad::RouteRawResponder(TComponent* AResponder) {
  if (FController.AuthBeforeNewSession && !CheckAuthentication(nullptr, false)) return TGo::Finish;
  TKVSessionLock lock;
  TOwnedSession owned;
  TKVApplication* session = LocateOrCreate(lock, owned);
  TSessionRelease release(lock);
  session->Initialize(FRequest, FResponse);
  session->SetUserNameAndPassword(FUser, FPass);
  SetCurrentSession(session);
  if (!FController.AuthBeforeNewSession && !CheckAuthentication(session, false)) {
    SetAppCookies(*session, FResponse);
    return TGo::Finish;
  }
  const auto& request = KVServerControllerServices().ResponderRequest;
  if (request && request(AResponder, session, FRequest, FResponse)) FCommand = cmdNewType;
  return TGo::On;
}

// No responder for the path: a static file or a content page, else the unhandled-request responder or 404.
TGo TRequestRoad::RouteUnhandled(std::string& ARemembered, bool& VRestored) {
  if (FController.AuthBeforeNewSession && !CheckAuthentication(nullptr, false)) return TGo::Finish;
  const bool staticFile = EndsText(".JPG", FPath) || EndsText(".GIF", FPath) || EndsText(".CSS", FPath) ||
                          EndsText(".PNG", FPath);
  if (staticFile && FServices.ServeStaticFile && FServices.ServeStaticFile(FPath, FRequest, FResponse)) {
    FCacheable = true;
    return TGo::On;
  }
  TKVSessionLock lock;
  TOwnedSession owned;
  TKVApplication* session = LocateOrCreate(lock, owned);
  TSessionRelease release(lock);
  if (!staticFile) {
    session->Initialize(FRequest, FResponse);
    session->SetUserNameAndPassword(FUser, FPass);
    SetCurrentSession(session);
    if (FServices.ServeContentFile &&
        FServices.ServeContentFile(session, FRequest, FPass, FUser, FClientAddress, FPath, FResponse)) {
      session->LastReferer = FRequest.Referer();
      FCacheable = false;
      return TGo::On;
    }
    if (!ARemembered.empty()) {
      FPath = ARemembered;
      VRestored = true;
      return TGo::On;
    }
  } else if (!session->Terminated) {
    session->Initialize(FRequest, FResponse);
  }
  if (!FController.CallResponder(session, FController.UnhandledRequest, FRequest, FResponse)) {
    FResponse.StatusCode = 404;
    FResponse.SendResponse();
  }
  return TGo::On;
}

// The command word, its argument and what follows.
void TRequestRoad::SplitCommand() {
  FWord = UpperCase(TakeSegment(FPath));
  TKVServer::DoTemplateReference(FRequest, FWord);
  FCommand = CommandOfWord(FWord);
  if (FCommand == cmdCache) {
    FArgument = FPath;
    return;
  }
  if (FCommand == cmdCall || SameText(FPath, "CALL")) {
    FCommand = cmdCall;
    FPath = FRequest.Query();
    if (Contains(FPath, "/")) TakeSegment(FPath);
    return;
  }
  FArgument = TakeSegment(FPath);
}

// The session id and track id of the request (with the cookie check).
void TRequestRoad::ReadSessionIDs() {
  const TKVIdCommand kind = IdCommandOf(FCommand);
  if (kind == icNone) return;
  const TKVRequestIDs ids = ExtractSessionAndTrackID(kind, *FParams, FRequest, FPath);
  FSessionID = ids.SessionID;
  FTrackID = ids.TrackID;
  FBound = ids.Bound;
  if (ids.CallBecomesExec) FCommand = cmdExec;
}

// A start to a live session is a submit; a body posted to a session that is gone is a submit too, so that
// the lookup reports the expired session.
void TRequestRoad::ChooseStartOrSubmit() {
  if (FCommand == cmdForcedStart) return KeepSessionOfUnprovenStart();
  if (FCommand != cmdStart && FCommand != cmdExec) return;
  if (GSessions->LookUp(FSessionID) == nullptr) {
    if (FRequest.Content().empty() || FRequest.URL() == "/" || FSessionID.empty() || FAppForm.Responder != nullptr)
      FCommand = cmdStart;
    else
      FCommand = cmdExec;
    return;
  }
  FCommand = cmdExec;
}

// A forced start from a browser whose cookies name a live session, without that session's proof (a link or an
// image of another site), shows the session's page: it neither replaces the session's cookies nor orphans it.
void TRequestRoad::KeepSessionOfUnprovenStart() {
  if (CookiesConflict(FRequest)) EConflictingCookiesException::Toss(RSConflictingCookies);
  if (FController.AllowMultipleSessionsPerUser) return;
  const std::string id = CookieSessionID(FRequest);
  if (id.empty() || GSessions->LookUp(id) == nullptr) return;
  if (GSessions->ProofMatches(id, RequestProofToken(*FParams, FRequest))) return;
  FSessionID = id;
  FCommand = cmdExec;
}

// The commands that work on a live session find it and hold its lock to the end of the request. A request that
// finds its session busy waits for it, unless too many wait already: then it is answered busy (false).
bool TRequestRoad::LockSession() {
  if (!NeedsLockedSession(FCommand)) return true;
  bool busy = false;
  FSession = TKVSessionLock(
      GSessions->LookupAndLockQueued(FSessionID, std::max(0, FController.MaxWaitingRequestsPerSession), busy));
  if (busy) {
    WriteBusy(kBusySessionRetrySeconds);
    return false;
  }
  if (!FSession) throw EInvalidSession(RSSessionNotFound);
  FSession->LastReferer = FRequest.Referer();
  FSession->Initialize(FRequest, FResponse);
  return true;
}

// Runs the command.
TGo TRequestRoad::RunCommand() {
  switch (FCommand) {
    case cmdStart:
    case cmdForcedStart:
    case cmdAuthentication:
      return RunStart();
    case cmdStop:
      return RunStop();
    case cmdExec:
    case cmdCall:
      return RunExec();
    case cmdFiles:
    case cmdFilesNC:
      return RunFiles();
    case cmdUpdate:
      return RunUpdate();
    case cmdUpload:
      return RunUpload();
    case cmdCallback:
      return RunCallback();
    case cmdResize:
      return RunResize();
    case cmdPing:
      FCacheable = false;
      return TGo::On;
    case cmdCache:
    case cmdGfx:
    case cmdJs:
    case cmdCSS:
      Need(FServices.ServeInternalFile, kNeedBuiltIn)(FCommand, FArgument, FRequest, FResponse, FCacheable);
      return TGo::On;
    case cmdReentry:
    case cmdNewType:
      return TGo::On;
    case cmdUnknown:
      break;
  }
  RunUnknown();
}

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
    const TKVStartRequest start{FRequest.UserAgent(), FClientAddress, FAppFormPath, FAppForm.Responder, FPass, FUser};
    TKVServer::Start(start, startURL, FSession, FRequest, FResponse);
  }
  if (!FSession) return TGo::On;
  TKVApplication& session = *FSession.Get();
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
  TKVServer::Log(FormatDateTime(kLogTimeFormat, Now()) + RSLogNewSession + TKVServer::LogTag(session.AppID()));
  return TGo::On;
}

// A new session only while the live sessions (all of them and this address's) and this address's recent starts stay
// within their caps; otherwise the busy reply.
bool TRequestRoad::AdmitStart() {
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
}

// An explicit stop from the session's own page: the session ends and the browser goes on to the target after the
// argument, when that lies on the application's own host.
TGo TRequestRoad::RunStop() {
  FCacheable = false;
  if (!Proven()) return Refuse();
  TKVApplication* session = FSession.Get();
  const std::string id = session->AppID();
  TKVServer::Log(RSLogExplicitStop + TKVServer::LogTag(id));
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

// A submit.
TGo TRequestRoad::RunExec() {
  const std::uint32_t track = TrackNumber(FTrackID);
  // A session's page is its own and changes with every request: never kept by a cache.
  FCacheable = false;
  if (FSession && FAppForm.Kind == rkAppForm && !FController.AllowMultipleSessionsPerUser) {
    TKVApplication& session = *FSession.Get();
    SetCurrentSession(&session);
    session.RunParams().Assign(FParams);
    if (session.AppFormURL != session.AppURLBase + FAppFormPath || session.GetActiveForm() == nullptr) {
      OpenAppForm(session);
      FParams->Clear();
    }
  }
  TKVApplication* session = FSession.Get();
  if (session == nullptr) return TGo::On;
  // A link, an image or a form of another site, a bookmark, a reload, a tag's holder: the page as it stands. A
  // submit is a post of the page's form with its proof.
  if (FRequest.MethodType() != mtPost || !Proven()) {
    TKVServer::ShowActiveForm(FSession, FRequest, FResponse, FBound);
    return TGo::On;
  }
  if (track == 0 && HTML40FormInterface(session->GetActiveForm()) != nullptr)
    FServer.ServeFormResizeCommand(session, 0, FRequest, FResponse, *FParams, FClientAddress);
  TKVBaseForm* form = session->GetActiveForm();
  if (FParams->Values(FormNameField) != (form != nullptr ? form->Name() : std::string())) FParams->Clear();
  FFormRequiresAuth = ActiveFormRequiresAuth(*session);
  FAuthorised = CheckAuthentication(session, false);
  if (!FAuthorised) {
    SetAppCookies(*session, FResponse);
    return TGo::Finish;
  }
  const std::string id = session->AppID();
  TKVServer::Exec(FSession, track, *FParams, FClientAddress, FRequest, FResponse, FCommand);
  TKVServer::Log(RSLogExecute + TKVServer::LogTag(id));
  return TGo::On;
}

// The session moves to the application form of the responder's path: its active form goes, the responder makes the
// new one, which is shown.
void TRequestRoad::OpenAppForm(TKVApplication& ASession) {
  if (TKVBaseForm* active = ASession.GetActiveForm()) active->Release();
  ASession.AppFormURL = KVStringReplace(ASession.AppURLBase + FAppFormPath, KVExecPath, "");
  TKVBaseForm* form = Need(FServices.CreateFormInstance, kNeedAppForms)(FAppForm.Responder, &ASession, FRequest);
  if (form != nullptr) form->Show();
}

// A file of the files folder named after the argument segment.
TGo TRequestRoad::RunFiles() {
  const std::string file = URLPathToFilePath(FController.FilesDir(), FPath);
  Need(FServices.QueueFile, kNeedFiles)(file, true, FRequest, FResponse);
  FCacheable = FCommand == cmdFiles;
  return TGo::On;
}

// Updates, uploads, callbacks and size reports on the held session.
TGo TRequestRoad::RunUpdate() {
  FCacheable = false;
  if (!Proven()) return Refuse();
  TKVServer::Log(RSLogUpdateCommand + TKVServer::LogTag(FSession->AppID()));
  TKVServer::Exec(FSession, TrackNumber(FTrackID), *FParams, FClientAddress, FRequest, FResponse, cmdUpdate);
  return TGo::On;
}

TGo TRequestRoad::RunUpload() {
  FCacheable = false;
  if (!Proven()) return Refuse();
  TKVApplication* session = FSession.Get();
  if (!CheckAuthentication(session, true)) return TGo::Finish;
  session->SetUserNameAndPassword(FUser, FPass);
  TKVServer::Exec(FSession, TrackNumber(FTrackID), *FParams, FClientAddress, FRequest, FResponse, cmdUpload);
  return TGo::On;
}

TGo TRequestRoad::RunCallback() {
  const std::uint32_t track = TrackNumber(FTrackID);
  FCacheable = false;
  if (!Proven()) return Refuse();
  if (GAppType == atISAPI && FRequest.MethodType() == mtPost) FParams->AddStrings(FRequest.QueryFields());
  TKVServer::Exec(FSession, track, *FParams, FClientAddress, FRequest, FResponse, cmdCallback);
  return TGo::On;
}

TGo TRequestRoad::RunResize() {
  const std::uint32_t track = TrackNumber(FTrackID);
  FCacheable = false;
  if (!Proven()) return Refuse();
  FServer.ServeFormResizeCommand(FSession.Get(), track, FRequest, FResponse, *FParams, FClientAddress);
  return TGo::On;
}

// A word that names no command. The word goes to the log only: the client's error page never repeats what the
// client sent.
void TRequestRoad::RunUnknown() {
  TKVServer::Log(RSLogUnrecognizedCommand + FWord + ":" + TKVServer::LogTag(FSessionID));
  throw EKVException(std::string(kUnrecognizedCommand));
}

bool TRequestRoad::Proven() {
  if (!FSession || FBound || !RequestProves(*FSession.Get(), *FParams, FRequest)) return false;
  // The proof has done its work: it reaches no form, handler or log as a posted value.
  for (int at = FParams->IndexOfName(ProofTokenField); at >= 0; at = FParams->IndexOfName(ProofTokenField))
    FParams->Delete(at);
  return true;
}

TGo TRequestRoad::Refuse() {
  FResponse.StatusCode = RefusedStatus;
  FResponse.ContentType = "text/html";
  FResponse.Content = RefusedPage();
  ClearContentStream(FResponse);
  return TGo::On;
}

void TRequestRoad::WriteBusy(int ARetryAfterSeconds) {
  FCacheable = false;
  FResponse.StatusCode = BusyStatus;
  FResponse.ContentType = "text/html";
  FResponse.Content = BusyPage();
  ClearContentStream(FResponse);
  FResponse.SetCustomHeader(kRetryAfter, IntToStr(ARetryAfterSeconds));
}

// Cookies refused, a browser or device the application cannot serve. The page goes out with status 200,
// so it is kept out of caches: the browser must ask again once the user has fixed the cause.
void TRequestRoad::WriteErrorPage(const Exception& AException) {
  FResponse.Content = ServeError(FRequest, AException);
  ClearContentStream(FResponse);
  FCacheable = false;
}

// A request beyond the web layer's limits (too many fields): refused as too large, with the layer's own text.
void TRequestRoad::WriteRequestTooLarge(const Exception& AException) {
  FResponse.StatusCode = kTooLargeStatus;
  FResponse.Content = ServeError(FRequest, AException);
  ClearContentStream(FResponse);
  FCacheable = false;
}

// A session command named a session that does not exist (any more).
// The time-out responder works with a session made for this request; a client the framework cannot make one for
// (an unknown browser) gets the time-out reply all the same.
void TRequestRoad::MapInvalidSession() {
  bool answered = false;
  if (FController.TimeoutResponse != nullptr) {
    TOwnedSession fresh;
    try {
      fresh.reset(TKVServer::CreateSession(FRequest, FResponse, FPass, FUser, FClientAddress));
    } catch (const EUnknownBrowserException&) {
    } catch (const EDeviceNotSupported&) {
    }
    if (fresh) {
      fresh->IsCallBack = FCommand == cmdCallback;
      answered = FController.CallResponder(fresh.get(), FController.TimeoutResponse, FRequest, FResponse);
    }
  }
  if (!answered) WriteSessionTimeout(FRequest, FResponse, FCommand == cmdCallback);
}

void TRequestRoad::MapOtherException(Exception& AException) {
  bool handled = false;
  const bool assigned = FController.DoException(FSession.Get(), AException, handled);
  if (assigned && handled) return;
  ReportUnhandledException(AException);
  WriteServerError(FRequest, FResponse, AException);
}

// The caching headers of every reply that went through the road.
void TRequestRoad::Tail() {
  if (!FCacheable) FResponse.LastModified = -1;
  if (FResponse.StatusCode != 200) FCacheable = false;
  const TDateTime now = Now();
  TDateTime expiry;
  if (FCacheable) {
    expiry = now + FController.CacheExpiry() / static_cast<double>(MinsPerDay);
  } else {
    if (!IsSecureRequest()) FResponse.SetCustomHeader(kPragma, kNoCache);
    // A session's pages and replies are the user's alone: no cache, shared or the browser's, keeps them.
    FResponse.SetCustomHeader(kCacheControl, kNoStore);
    expiry = now - 1;
  }
  if (!FController.AllowFraming) {
    FResponse.SetCustomHeader(kContentSecurityPolicy, kFrameAncestorsSelf);
    FResponse.SetCustomHeader(kFrameOptions, kSameOrigin);
  }
  FResponse.Expires = expiry;
  if (expiry < now) FResponse.SetCustomHeader(kExpires, "");
  if (FResponse.LastModified > 0) {
    FResponse.SetCustomHeader(kLastModified, TKVServer::DateTimeToInternetStr(FResponse.LastModified, true));
    FResponse.LastModified = -1;
  }
  if (TStream* stream = FResponse.ContentStream()) {
    stream->SetPosition(0);
    FResponse.SetContentLength(stream->Size());
  }
}

bool TRequestRoad::IsSecureRequest() {
  if (GAppType == atISAPI) return SameText(FRequest.GetFieldByName(kHTTPSField), "ON");
  return FRequest.ServerPort() == FController.SSLOptions()->Port;
}

bool TRequestRoad::ActiveFormRequiresAuth(TKVApplication& ASession) {
  if (FServices.RequestAuth) return FServices.RequestAuth(ASession.GetActiveForm(), FRequest);
  return FController.AuthActive();
}

bool TRequestRoad::CheckAuthentication(TKVApplication* ASession, bool ARemove) {
  if (!FController.AuthActive()) return true;
  bool authorised = false;
  if (!FUser.empty()) {
    if (ASession != nullptr) SetCurrentSession(ASession);
    authorised = FServices.CheckUser && FServices.CheckUser(FController.Auther, FUser, FPass);
    if (ASession != nullptr) ASession->SetUserNameAndPassword(FUser, FPass);
  }
  if (authorised || !FFormRequiresAuth) return true;
  WriteAuthFailed(FResponse, FController);
  if (ASession != nullptr && ARemove && ASession == FSession.Get()) {
    GSessions->Remove(ASession);
    ASession->UnInitialize();
    FSession.Unlock();
    TOwnedSession gone(ASession);
  }
  return false;
}

}  // namespace

// ---- application events outside the request road --------------------------------------------------------------------

namespace {

// Runs an event handler of the application around the road; whatever it raises goes to the controller's exception
// event and, unless handled there, becomes the server-error reply. False when it raised.
template <class F>
bool RunApplicationEvent(TWebRequest& ARequest, TWebResponse& AResponse, F&& AEvent) {
  bool ok = true;
  CatchAsFrameworkException(AEvent, [&](Exception& E) {
    ok = false;
    bool handled = false;
    const bool assigned = gServerController != nullptr && gServerController->DoException(nullptr, E, handled);
    if (assigned && handled) return;
    ReportUnhandledException(E);
    WriteServerError(ARequest, AResponse, E);
  });
  return ok;
}

}  // namespace

// ---- command words ------------------------------------------------------------------------------------------------

TCmdCondition CommandOfWord(std::string_view AWord) {
  const std::string word = UpperCase(AWord);
  for (const TCommandWord& entry : kCommandWords) {
    const bool match = entry.AnyCase ? AnsiSameText(word, entry.Word) : word == entry.Word;
    if (match) return entry.Command;
  }
  return cmdUnknown;
}

// ---- TKVServer ----------------------------------------------------------------------------------------------------

void TKVServer::InitControl() {
  inherited::InitControl();
  TWebActionItem& item = Actions().Add();
  item.Name = std::string(kDefaultActionName);
  item.PathInfo = std::string(kDefaultActionPath);
  item.SetDefault(true);
  item.OnAction = [this](TObject* Sender, TWebRequest& Request, TWebResponse& Response, bool& Handled) {
    KVServerDefaultAction(Sender, Request, Response, Handled);
  };
  BeforeDispatch = [this](TObject* Sender, TWebRequest& Request, TWebResponse& Response, bool& Handled) {
    KVServerBeforeDispatch(Sender, Request, Response, Handled);
  };
  AfterDispatch = [this](TObject* Sender, TWebRequest& Request, TWebResponse& Response, bool& Handled) {
    KVServerAfterDispatch(Sender, Request, Response, Handled);
  };
  GKVServer = this;
}

void TKVServer::Destroy() {
  if (GKVServer == this) GKVServer = nullptr;
  inherited::Destroy();
}

// There is no COM on this platform: ComInitialization initialises nothing for the request thread.
void TKVServer::KVServerBeforeDispatch(TObject* Sender, TWebRequest& Request, TWebResponse& Response, bool& Handled) {
  if (gServerController == nullptr || !gServerController->OnBeforeDispatch) return;
  // A failing handler answers the request with the server-error reply (unless OnException took it).
  if (!RunApplicationEvent(Request, Response,
                           [&] { gServerController->OnBeforeDispatch(Sender, Request, Response, Handled); }))
    Handled = true;
}

void TKVServer::KVServerDefaultAction(TObject* /*Sender*/, TWebRequest& Request, TWebResponse& Response,
                                      bool& Handled) {
  Handled = true;
  if (gServerController == nullptr) {
    WriteServerError(Request, Response, EKVException(RSNoServerController));
    return;
  }
  TRequestRoad(*this, *gServerController, Request, Response).Run();
}

void TKVServer::KVServerAfterDispatch(TObject* Sender, TWebRequest& Request, TWebResponse& Response, bool& Handled) {
  TKVServerControllerBase* controller = gServerController;
  if (controller != nullptr) {
    if (controller->Compression()->Enabled() && !Response.NoCompression)
      controller->Compress(Sender, Request, Response, Handled);
    if (controller->OnAfterDispatch)
      RunApplicationEvent(Request, Response, [&] { controller->OnAfterDispatch(Sender, Request, Response, Handled); });
  }
  TStream* stream = Response.ContentStream();
  LogBytes(static_cast<int>(stream != nullptr ? stream->Size() : Response.ContentLength()));
}

namespace {

void PostLog(std::string AText, int ACount) {
  TKVServer* server = GKVServer;
  if (server == nullptr || gServerController == nullptr || !gServerController->GUIActive()) return;
  server->LogQueue().Post([Text = std::move(AText), ACount] {
    if (!GLogProcedure) return;
    GLogProcedure(Text, true);
    if (GLogBytesProcedure) GLogBytesProcedure(ACount);
  });
}

}  // namespace

void TKVServer::Log(const std::string& AText) { PostLog(AText, 0); }

std::string TKVServer::LogTag(std::string_view ASessionID) {
  if (ASessionID.empty()) return {};
  // FNV-1a over the id, folded to 32 bits.
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : ASessionID) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  char text[10];
  std::snprintf(text, sizeof(text), "#%08x", static_cast<unsigned>((hash >> 32) ^ hash));
  return text;
}

// A count notification shows nothing without a receiver of counts: none is posted then.
void TKVServer::LogBytes(int ACount) {
  if (GLogBytesProcedure) PostLog({}, ACount);
}

double TKVServer::TimeZoneBias() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) throw EKVException(SystemErrorText(errno));
  const double biasMinutes = -static_cast<double>(local.tm_gmtoff) / SecsPerMin;
  return biasMinutes / MinsPerDay;
}

std::string TKVServer::DateTimeToInternetStr(TDateTime AValue, bool AGMT) {
  const TDateTime value = AGMT ? LocalToUniversal(AValue) : AValue;
  int year, month, day;
  DecodeDate(value, year, month, day);
  return Format(kInternetDateFormat, std::string(kShortDayNames[DayOfWeek(value) - 1]), day,
                std::string(kShortMonthNames[month - 1]), year, FormatDateTime(kInternetTimeFormat, value),
                std::string(AGMT ? kZoneGMT : kZoneLocal));
}

void TKVServer::SendRedirect(const std::string& AURL, TWebResponse& AResponse) {
  if (GAppType != atISAPI) {
    AResponse.SendRedirect(AURL);
    return;
  }
  AResponse.SetCustomHeader(kLocation, AURL);
  AResponse.StatusCode = 302;
  AResponse.ReasonString = std::string(kRedirecting);
}

std::string TKVServer::RedirectAsPartial(const std::string& AURL) {
  return PartialRedirectPage(AURL);
}

void TKVServer::GetUserPass(TWebRequest& ARequest, std::string& VUser, std::string& VPass) {
  std::string authorization = ARequest.Authorization();
  if (authorization.empty()) authorization = ARequest.GetFieldByName(kAuthorizationField);
  if (authorization.empty() && !ARequest.GetFieldByName(kAuthUserField).empty()) {
    VUser = ARequest.GetFieldByName(kAuthUserField);
    VPass = ARequest.GetFieldByName(kAuthPassField);
  }
  if (authorization.empty()) return;
  std::string credentials = authorization;
  if (!SameText(Fetch(credentials, " "), kBasicScheme) || !GMimeDecoder) return;
  std::string decoded = GMimeDecoder(Trim(credentials));
  VUser = Fetch(decoded, ":");
  VPass = decoded;
}

TKVApplication* TKVServer::CreateSession(TWebRequest& ARequest, TWebResponse& AResponse, const std::string& APassword,
                                         const std::string& AUserName, const std::string& AClientAddress) {
  const std::string userAgent = ARequest.UserAgent();
  TOwnedSession session(TKVApplication::Create(DetermineBrowser(userAgent), userAgent, AClientAddress, AUserName,
                                               APassword, ARequest.Referer(), &ARequest.QueryFields(),
                                               ARequest.ScriptName() + std::string(KVExecPath)));
  session->Initialize(ARequest, AResponse);
  if (gServerController != nullptr) {
    TKVBaseForm* startForm = nullptr;  // a start form named here is not used
    gServerController->DoNewSession(session.get(), startForm);
  }
  return session.release();
}

TKVApplication* TKVServer::LocateOrCreateSession(bool& VCreated, TKVSessionLock& VLock, const std::string& ASessionID,
                                                 TWebRequest& ARequest, TWebResponse& AResponse,
                                                 const std::string& APassword, const std::string& AUserName,
                                                 const std::string& AClientAddress) {
  VCreated = false;
  VLock = TKVSessionLock(GSessions->LookupAndLock(ASessionID, 0));
  if (VLock) return VLock.Get();
  VCreated = true;
  return CreateSession(ARequest, AResponse, APassword, AUserName, AClientAddress);
}

void TKVServer::DoTemplateReference(TWebRequest& ARequest, std::string& AWord) {
  GPageFormClass = nullptr;
  std::string page;
  if (GServerType == stPage) {
    if (!AWord.empty()) return;
    page = ARequest.ScriptName();
    TakeSegment(page);
    TakeSegment(page);
  } else {
    page = AWord;
  }
  std::string name = Fetch(page, ".");
  if (!SameText(page, "kvp") && !SameText(page, "html")) return;
  name = UpperCase(name);
  if (!StartsStr("T", name)) name = "T" + name;
  const TClass formClass = GetClass(name);
  if (!IsFormClass(formClass)) return;
  GPageFormClass = formClass;
  Free(TComponent::CreateComponent(formClass, nullptr));
}

TClass TKVServer::PageFormClass() noexcept { return GPageFormClass; }

bool TKVServer::HasIndexPage(const std::string& AContentPath) {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count() +
                           1;  // never 0, which stands for "never looked"
  const std::int64_t checked = FIndexCheckedAt.load(std::memory_order_acquire);
  if (checked != 0 && now - checked < kIndexRecheckMs) return FIndexExists.load(std::memory_order_relaxed);
  FIndexExists.store(FileExists(AContentPath + std::string(kIndexFile)), std::memory_order_relaxed);
  FIndexCheckedAt.store(now, std::memory_order_release);
  return FIndexExists.load(std::memory_order_relaxed);
}

}  // namespace korvella
