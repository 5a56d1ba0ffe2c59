// The request road's path steps: reading the request, normalising its path, the rules that point paths at the
// framework's commands, and the paths that name no command (files by path, URL responders, static files, content
// pages, the unhandled-request responder).
#include "Lib/server/KVRequestRoad.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVProtocol.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVStrings.h"
#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/server/KVAuther.h"
#include "Lib/server/KVBrowserDetection.h"
#include "Lib/server/KVFileParser.h"
#include "Lib/server/KVServerPages.h"
#include "Lib/server/KVServerReplies.h"
#include "Lib/server/KVSessionCookies.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Streams.h"

namespace korvella::road {

namespace {

constexpr std::string_view kFaviconFile = "favicon.ico";
constexpr std::string_view kFaviconResource = "KV_FAVICON";
constexpr std::string_view kFaviconContentType = "image/x-icon";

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

// ---- bodies -------------------------------------------------------------------------------------------------------

// What the road of a path takes of a request body.
enum class TBodyRoad { None, Fields, Uploads };

// The command words whose roads take no body, and those that take form posts carrying files: the submit
// (the empty word) and the upload.
constexpr std::string_view kBodilessWords[] = {"ping", "gfx", "js", "javascript", "css", "cache", "files", "filesnc",
                                               "favicon.ico"};
constexpr std::string_view kUploadWords[] = {"", "upload"};
constexpr std::string_view kFaviconPath = "/favicon.ico";
constexpr std::string_view kCallbackPath = "/callback";
constexpr int kNoBodyStatus = 413;
constexpr int kNoUploadStatus = 415;

bool IsOneOf(std::string_view AWord, std::span<const std::string_view> AWords) {
  return std::any_of(AWords.begin(), AWords.end(), [AWord](std::string_view AOne) { return SameText(AOne, AWord); });
}

// A path outside the framework's commands may be a submit (an application form's path), so it takes files. Paths
// and words compare in any case; nothing is copied, since every request with a body is asked.
TBodyRoad BodyRoadOf(std::string_view APath) {
  if (SameText(APath, kFaviconPath)) return TBodyRoad::None;
  if (SameText(APath, kCallbackPath)) return TBodyRoad::Fields;
  if (!StartsStr(KVCommandPrefix, APath)) return TBodyRoad::Uploads;
  std::string_view word = APath.substr(KVCommandPrefix.size());
  word = word.substr(0, word.find('/'));
  if (IsOneOf(word, kBodilessWords)) return TBodyRoad::None;
  return IsOneOf(word, kUploadWords) ? TBodyRoad::Uploads : TBodyRoad::Fields;
}

// Deletes the character before the first occurrence of AID together with AID.
void CutSessionSegment(std::string& APath, const std::string& AID) {
  if (AID.empty()) return;
  const int at = Pos(AID, APath);
  if (at > 0) Delete(APath, at - 1, static_cast<int>(AID.size()) + 1);
}

// Every line of AList as valid UTF-8: invalid sequences become U+FFFD.
// Whether AText is ASCII only, read eight bytes at a time: most posted lines are, and need no decoding.
bool IsASCII(std::string_view AText) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::size_t at = 0;
  for (; at + sizeof(std::uint64_t) <= AText.size(); at += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, AText.data() + at, sizeof(word));
    if ((word & kHighBits) != 0) return false;
  }
  for (; at < AText.size(); ++at)
    if (static_cast<unsigned char>(AText[at]) >= 0x80) return false;
  return true;
}

void KeepValidUTF8(TStrings& AList) {
  // A plain list's lines are read where they are stored; another list's through copies.
  auto* stored = dynamic_cast<TStringList*>(&AList);
  for (int i = 0; i < AList.Count(); ++i) {
    const std::string copy = stored != nullptr ? std::string() : AList[i];
    const std::string& line = stored != nullptr ? stored->StringRef(i) : copy;
    if (!IsASCII(line) && !IsValidUTF8(line)) AList.Put(i, ValidUTF8(line));
  }
}

}  // namespace

// Credentials, parameters, client address and path of the request.
void TRequestRoad::ReadRequest() {
  TKVServer::GetUserPass(FRequest, FUser, FPass);
  // The list is used as the request holds it, each line read as UTF-8 (rebuilding the list from its whole text
  // would turn a value holding a line break into extra fields). What is not valid UTF-8 is replaced, so that no
  // control, page or XML reply is handed bytes that are no text.
  FParams = FRequest.MethodType() == mtPost ? &FRequest.ContentFields() : &FRequest.QueryFields();
  KeepValidUTF8(*FParams);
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
  // The lower-case path is made again only when a cut changed the path.
  std::string lower = LowerCase(FPath);
  if (Contains(lower, kUploadPath) && FController.AllowMultipleSessionsPerUser) {
    CutSessionSegment(FPath, cookieID);
    lower = LowerCase(FPath);
  }
  // A stop link carries the session id as its argument, followed by the address to go on to: cutting the id
  // would make the first part of that address the argument.
  if (!Contains(lower, kCachePath) && !Contains(lower, kUploadPath) && !Contains(lower, kStopPath) &&
      !cookieID.empty() && Contains(FPath, cookieID)) {
    CutSessionSegment(FPath, cookieID);
    lower = LowerCase(FPath);
  }
  FRouteByPath = !Contains(lower, kCachePath) && !Contains(lower, kUploadPath);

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
  // The icon type browsers show rather than download, whichever of the two icons it is.
  if (FResponse.StatusCode == 200) FResponse.ContentType = std::string(kFaviconContentType);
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
      // A responder that does not answer leaves the path to the roads of a path without one.
      if (RouteRawResponder(match.Responder) == TGo::Finish) return TGo::Finish;
      if (FCommand == cmdNewType) return TGo::On;
      break;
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

// Planted cookies: a request naming the session cookie or the track-id cookie twice with different values is
// refused here as on the form roads, rather than served with whichever value came first.
void TRequestRoad::RefuseConflictingCookies() {
  if (CookiesConflict(FRequest)) EConflictingCookiesException::Toss(RSConflictingCookies);
}

std::string TRequestRoad::BrowserSessionCookie() {
  std::string id = RequestCookie(FRequest, CustomTrackIDCookie);
  if (!id.empty() && GSessions->Known(id, FRequest.UserAgent()) == TKVSessions::TKnown::OtherBrowser) id.clear();
  return id;
}

TKVApplication* TRequestRoad::LocateOrCreate(TKVSessionLock& VLock, TOwnedSession& VOwned) {
  RefuseConflictingCookies();
  bool created = false;
  // A session made for this request starts without credentials; the road records them as for a live one.
  TKVApplication* session = TKVServer::LocateOrCreateSession(created, VLock, BrowserSessionCookie(), FRequest, FResponse,
                                                             {}, {}, FClientAddress);
  if (created) {
    VOwned.reset(session);
    RecordCredentials(*session);
  }
  return session;
}

TGo TRequestRoad::RouteRawResponder(TComponent* AResponder) {
  // No form answers for a responder: the authenticator's policy says whether it is protected.
  FFormRequiresAuth = RequestWithoutFormRequiresAuth();
  if (FController.AuthBeforeNewSession && !CheckAuthentication(nullptr, false)) return TGo::Finish;
  TKVSessionLock lock;
  TOwnedSession owned;
  TKVApplication* session = LocateOrCreate(lock, owned);
  TSessionRelease release(lock);
  session->Initialize(FRequest, FResponse);
  RecordCredentials(*session);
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
  FFormRequiresAuth = RequestWithoutFormRequiresAuth();
  if (FController.AuthBeforeNewSession && !CheckAuthentication(nullptr, false)) return TGo::Finish;
  const bool staticFile = EndsText(".JPG", FPath) || EndsText(".GIF", FPath) || EndsText(".CSS", FPath) ||
                          EndsText(".PNG", FPath);
  if (staticFile && FServices.ServeStaticFile && FServices.ServeStaticFile(FPath, FRequest, FResponse)) {
    FCacheable = true;
    return TGo::On;
  }
  if (!staticFile && ServeContentFile()) return TGo::On;
  if (!staticFile && !ARemembered.empty()) {
    FPath = ARemembered;
    VRestored = true;
    return TGo::On;
  }
  TKVSessionLock lock;
  TOwnedSession owned;
  TKVApplication* session = LocateOrCreate(lock, owned);
  TSessionRelease release(lock);
  if (!staticFile) {
    session->Initialize(FRequest, FResponse);
    RecordCredentials(*session);
    SetCurrentSession(session);
  } else if (!session->Terminated) {
    session->Initialize(FRequest, FResponse);
    RecordCredentials(*session);
  }
  if (!FController.CallResponder(session, FController.UnhandledRequest, FRequest, FResponse)) {
    FResponse.StatusCode = 404;
    FResponse.SendResponse();
  }
  return TGo::On;
}

// A content page needs no session of its own: it is made with the browser's live session when there is one, else
// with none, and so without telling the browser apart (feed readers, crawlers and command-line clients get it too).
bool TRequestRoad::ServeContentFile() {
  if (!FServices.ServeContentFile) return false;
  RefuseConflictingCookies();
  TKVSessionLock live(GSessions->LookupAndLock(BrowserSessionCookie(), 0));
  TSessionRelease release(live);
  TKVApplication* session = live ? live.Get() : nullptr;
  if (session != nullptr) {
    session->Initialize(FRequest, FResponse);
    RecordCredentials(*session);
    SetCurrentSession(session);
  }
  if (!FServices.ServeContentFile(session, FRequest, FPass, FUser, FClientAddress, FPath, FResponse)) return false;
  if (session != nullptr) session->LastReferer = FRequest.Referer();
  FCacheable = false;
  return true;
}

}  // namespace korvella::road

namespace korvella {

int TKVServer::BodyRefusal(std::string_view AMethod, std::string_view APath, std::string_view AContentType) {
  const road::TBodyRoad kind = road::BodyRoadOf(APath);
  if (kind == road::TBodyRoad::None) return road::kNoBodyStatus;
  if (kind != road::TBodyRoad::Uploads && TKVFileParser::IsMultipartPost(AMethod, AContentType))
    return road::kNoUploadStatus;
  return 0;
}

}  // namespace korvella
