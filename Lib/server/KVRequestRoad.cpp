// The request road (see KVRequestRoad.h): the order of its steps, the command dispatch, the session lookup, the
// mapping of failures to replies and the caching headers of every reply.
#include <algorithm>
#include <array>
#include <new>
#include <span>

#include "platform/web/WebRequest.h"

#include "Lib/server/KVRequestRoad.h"

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVPostedLines.h"
#include "Lib/core/KVProtocol.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVStrings.h"
#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/server/KVBrowserDetection.h"
#include "Lib/server/KVFileParser.h"
#include "Lib/server/KVServerPages.h"
#include "Lib/server/KVServerReplies.h"
#include "Lib/server/KVSessionCookies.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Streams.h"

namespace korvella::road {

namespace {

constexpr std::string_view kRetryAfter = "Retry-After";
constexpr std::string_view kCacheControl = "Cache-Control";
constexpr std::string_view kNoStore = "no-store";
constexpr std::string_view kContentSecurityPolicy = "Content-Security-Policy";
constexpr std::string_view kFrameAncestorsSelf = "frame-ancestors 'self'";
constexpr std::string_view kFrameOptions = "X-Frame-Options";
constexpr std::string_view kSameOrigin = "SAMEORIGIN";
constexpr std::string_view kStrictTransportSecurity = "Strict-Transport-Security";
constexpr std::string_view kMaxAge = "max-age=";
constexpr std::string_view kExpires = "Expires";
constexpr std::string_view kLastModified = "Last-Modified";
// What the client is told of a word that names no command (the word itself goes to the log only).
constexpr std::string_view kUnrecognizedCommand = "Unrecognized Command";
constexpr int kTooLargeStatus = 413;
constexpr int kBadRequestStatus = 400;
constexpr int kUnsupportedTypeStatus = 415;
// What a client is told of a body refused before it was read, and of one that broke off.
constexpr std::string_view kNoBodyTaken = "This address takes no request body.";
constexpr std::string_view kNoUploadTaken =
    "A form post that carries files is taken only by a session's submit and upload addresses.";
constexpr std::string_view kBrokenBody = "The form post was cut off or malformed; nothing of it was done.";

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

// The value of line AIndex of AParams, a line named AName: read where a plain list keeps it, else copied into VCopy.
std::string_view ValueOfNamedLine(const TStrings& AParams, int AIndex, std::string_view AName, std::string& VCopy) {
  if (IsPlainStringList(AParams))
    return std::string_view(static_cast<const TStringList&>(AParams).StringRef(AIndex)).substr(AName.size() + 1);
  VCopy = AParams.ValueFromIndex(AIndex);
  return VCopy;
}

}  // namespace

void TRequestRoad::Run() {
  TSessionRelease release(FSession);
  // Text replies go out as UTF-8, or in the character set the application names on purpose.
  if (!FController.CharSet.empty()) FResponse.CharSet = FController.CharSet;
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

TGo TRequestRoad::Route() {
  try {
    if (RefuseBody()) return TGo::On;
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
    WriteRequestRefused(kTooLargeStatus, E);
  } catch (const EKVUploadTooLarge& E) {
    WriteRequestRefused(kTooLargeStatus, E);
  } catch (const EKVUploadRefused&) {
    Refuse();
  } catch (const EKVBadRequest& E) {
    WriteRequestRefused(kBadRequestStatus, E);
  } catch (Exception& E) {
    MapOtherException(E);
  } catch (const std::bad_alloc&) {
    WriteBusy(kOutOfMemoryRetrySeconds);
  } catch (...) {
    // Not the framework's: its text is no client's business.
    EKVUnexpectedException E = EKVUnexpectedException::FromCurrent();
    MapOtherException(E);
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
  TKVRequestIDs ids = ExtractSessionAndTrackID(kind, *FParams, FRequest, FPath);
  FSessionID = std::move(ids.SessionID);
  FTrackID = std::move(ids.TrackID);
  FBound = ids.Bound;
  FCookieSessionID = std::move(ids.CookieSessionID);
  if (ids.CallBecomesExec) FCommand = cmdExec;
}

// Cookies naming a session that a browser with another User-Agent started were not set for this browser: another
// page of this host (another port) can hand a browser the cookies of a session its owner started, and watch what
// the user does in it. They name no session here, so the request goes on as one without cookies: a page starts a
// session of its own (whose cookies replace the planted ones), a command on a session gets the time-out reply
// (LockSession). A session opened by its tag is meant for another browser.
TKVSessions::TKnown TRequestRoad::KnownSession() {
  const TKVSessions::TKnown known = GSessions->Known(FSessionID, FRequest.UserAgent());
  if (known != TKVSessions::TKnown::OtherBrowser) return known;
  if (FBound) return TKVSessions::TKnown::Live;
  FSessionID.clear();
  FCookieSessionID = std::string();
  return known;
}

// A start to a live session is a submit; a body posted to a session that is gone is a submit too, so that
// the lookup reports the expired session.
void TRequestRoad::ChooseStartOrSubmit() {
  if (FCommand == cmdForcedStart) return KeepSessionOfUnprovenStart();
  if (FCommand != cmdStart && FCommand != cmdExec) return;
  if (KnownSession() != TKVSessions::TKnown::Live) {
    if (FRequest.ContentLength() == 0 || FRequest.URL() == "/" || FSessionID.empty() || FAppForm.Responder != nullptr)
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
  if (id.empty() || GSessions->Known(id, FRequest.UserAgent()) != TKVSessions::TKnown::Live) return;
  if (GSessions->ProofMatches(id, RequestProofToken(*FParams, FRequest))) return;
  FSessionID = id;
  FCommand = cmdExec;
}

// The commands that work on a live session find it and hold its lock to the end of the request. A request that
// finds its session busy waits for it, unless too many wait already: then it is answered busy (false). A session
// that has still to authenticate is answered 401 (false) unless the request's credentials pass.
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
  // Cookies of a session another browser started name no session (KnownSession).
  if (!FBound && !FSession->StartedBy(FRequest.UserAgent())) {
    FSession.Unlock();
    throw EInvalidSession(RSSessionNotFound);
  }
  if (!AdmitUnauthenticated()) return false;
  FSession->LastReferer = FRequest.Referer();
  FSession->Initialize(FRequest, FResponse);
  return true;
}

bool TRequestRoad::RefuseBody() {
  if (FRequest.ContentLength() == 0) return false;
  const int status = TKVServer::BodyRefusal(FRequest.Method(), FRequest.PathInfo(), FRequest.ContentType());
  if (status == 0) return false;
  const std::string_view text = status == kUnsupportedTypeStatus ? kNoUploadTaken : kNoBodyTaken;
  WriteRequestRefused(status, EKVException(std::string(text)));
  return true;
}

// Runs the command. A form post that broke off executes nothing; on the upload road its control still lets go of
// its earlier file (RunUpload).
TGo TRequestRoad::RunCommand() {
  if (FCommand != cmdUpload && FRequest.MethodType() == mtPost && FRequest.ContentBroken()) {
    WriteRequestRefused(kBadRequestStatus, EKVException(std::string(kBrokenBody)));
    return TGo::On;
  }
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

// A word that names no command. The word goes to the log only: the client's error page never repeats what the
// client sent.
void TRequestRoad::RunUnknown() {
  TKVServer::Log(RSLogUnrecognizedCommand + FWord + ":" + TKVServer::LogTag(FSessionID));
  throw EKVException(std::string(kUnrecognizedCommand));
}

bool TRequestRoad::Proven() {
  if (!FSession || FBound) return false;
  const bool named = FCookieSessionID ? CookiesNameSession(*FSession.Get(), *FCookieSessionID)
                                      : CookiesNameSession(*FSession.Get(), FRequest);
  if (!named) return false;
  // As RequestProves: the post's first proof line is the proof, else the query's; the post is searched once.
  const int first = FirstLinesNamed(*FParams, std::array<std::string_view, 1>{ProofTokenField})[0];
  std::string copy;
  const std::string_view token = first >= 0 ? ValueOfNamedLine(*FParams, first, ProofTokenField, copy)
                                            : std::string_view(copy = FRequest.QueryFields().Values(ProofTokenField));
  if (!FSession->HasProofToken(token)) return false;
  // The proof has done its work: it reaches no form, handler or log as a posted value.
  DeleteLinesNamed(*FParams, ProofTokenField, first);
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

// A request beyond the web layer's limits (too many fields, an upload over a limit), a body its road does not take,
// a body that broke off: refused with the text of the refusal.
void TRequestRoad::WriteRequestRefused(int AStatus, const Exception& AException) {
  FResponse.StatusCode = AStatus;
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
  // The headers are set together, in this order: the new ones join the reply's list in one step.
  std::array<THTTPHeaderView, 7> headers;
  std::size_t count = 0;
  if (FCacheable) {
    expiry = now + FController.CacheExpiry() / static_cast<double>(MinsPerDay);
  } else {
    if (!IsSecureRequest()) headers[count++] = {kPragma, kNoCache};
    // A session's pages and replies are the user's alone: no cache, shared or the browser's, keeps them.
    headers[count++] = {kCacheControl, kNoStore};
    expiry = now - 1;
  }
  if (!FController.AllowFraming) {
    headers[count++] = {kContentSecurityPolicy, kFrameAncestorsSelf};
    headers[count++] = {kFrameOptions, kSameOrigin};
  }
  std::string strictTransport;
  if (FRequest.IsSecure() && FController.StrictTransportSecurity > 0) {
    strictTransport = std::string(kMaxAge) + std::to_string(FController.StrictTransportSecurity);
    headers[count++] = {kStrictTransportSecurity, strictTransport};
  }
  FResponse.Expires = expiry;
  if (expiry < now) headers[count++] = {kExpires, ""};
  std::string lastModified;
  if (FResponse.LastModified > 0) {
    lastModified = TKVServer::DateTimeToInternetStr(FResponse.LastModified, true);
    headers[count++] = {kLastModified, lastModified};
    FResponse.LastModified = -1;
  }
  FResponse.SetCustomHeaders(std::span<const THTTPHeaderView>(headers.data(), count));
  if (TStream* stream = FResponse.ContentStream()) {
    stream->SetPosition(0);
    FResponse.SetContentLength(stream->Size());
  }
}

}  // namespace korvella::road
