// The request dispatcher (see KVServer.h): the command words, the dispatch events that run a request road per
// request (KVRequestRoad.h), redirects, and the session helpers the roads share. Dates are in KVServerDates.cpp,
// log notifications in KVServerLog.cpp, failure replies in KVServerReplies.cpp.
#include "Lib/server/KVServer.h"

#include <chrono>
#include <utility>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVProtocol.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVStrings.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVBrowserDetection.h"
#include "Lib/server/KVRequestRoad.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVServerPages.h"
#include "Lib/server/KVServerReplies.h"
#include "Lib/server/KVSessionHold.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

using road::TOwnedSession;
using road::TakeSegment;
using road::WriteServerError;

// Wires the web dispatcher's events so that every request falling to the default action runs
// through its own request road, while the application's before and after handlers run wrapped so
// that whatever they raise becomes the server-error reply unless the controller's exception event
// handles it. InitControl adds the default action at "/" and records the instance in GKVServer,
// which Destroy clears only while it still points here. Command words turn a path segment into a
// command by table order. The session helpers lock an existing session or create one, the template
// reference may pick a form class by page name, kept per thread, and the index page's existence is
// cached for a second and shared across threads through atomics.
TKVServer* GKVServer = nullptr;

// A function-local static: built on first use and shared by every caller for the life of the
// process.
TKVServerServices& KVServerServices() {
  static TKVServerServices services;
  return services;
}

namespace {

constexpr std::string_view kDefaultActionName = "Default";
constexpr std::string_view kDefaultActionPath = "/";
constexpr std::string_view kLocation = "Location";
constexpr std::string_view kRedirecting = "Redirecting";
constexpr std::string_view kIndexFile = "index.html";
constexpr std::int64_t kIndexRecheckMs = 1000;  // how long the answer about "index.html" is used

// ---- command words ------------------------------------------------------------------------------------------------

struct TCommandWord {
  std::string_view Word;
  TCmdCondition Command;
  // Chooses AnsiSameText over an exact comparison of the upper-cased word with Word.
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

// Per thread, so concurrent requests each see only the class their own DoTemplateReference chose;
// PageFormClass reads it back.
thread_local TClass GPageFormClass = nullptr;

// Only form classes may be chosen by a page name from outside: any other registered class (the server controller,
// a data module) must not be instantiated by a request.
bool IsFormClass(TClass AClass) {
  if (AClass == nullptr) return false;
  // A class qualifies when it inherits from any registered form type; null entries in GKVFormTypes
  // are skipped.
  for (TClass formType : GKVFormTypes)
    if (formType != nullptr && AClass->InheritsFrom(formType)) return true;
  return false;
}

// Runs an event handler of the application around the road; whatever it raises goes to the controller's exception
// event and, unless handled there, becomes the server-error reply. False when it raised.
template <class F>
bool RunApplicationEvent(TWebRequest& ARequest, TWebResponse& AResponse, F&& AEvent) {
  // Stays true unless AEvent raised; a raise handled by the controller still returns false.
  bool ok = true;
  CatchAsFrameworkException(AEvent, [&](Exception& E) {
    ok = false;
    bool handled = false;
    // The reply is written only when no controller exists, its exception event reports nothing, or
    // the event left handled false.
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
  // Example: "files" becomes "FILES" and gives cmdFiles; "CALLBACK" does not match "CALL" and
  // gives cmdCallback; "" passes every earlier entry and gives cmdStart; "PINGS" gives cmdUnknown.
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
  // Set last, so GKVServer points at an instance whose actions and events are already in place.
  GKVServer = this;
}

void TKVServer::Destroy() {
  // A second instance being destroyed leaves another instance's registration alone.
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
  // Set before anything else, so that even the missing-controller error reply counts as the
  // answer.
  Handled = true;
  if (gServerController == nullptr) {
    WriteServerError(Request, Response, EKVException(RSNoServerController));
    return;
  }
  // A fresh road per request, living only for this call.
  road::TRequestRoad(*this, *gServerController, Request, Response).Run();
}

void TKVServer::KVServerAfterDispatch(TObject* Sender, TWebRequest& Request, TWebResponse& Response, bool& Handled) {
  TKVServerControllerBase* controller = gServerController;
  if (controller != nullptr) {
    // A road can opt out through NoCompression; the start road does so whenever compression is
    // enabled.
    if (controller->Compression()->Enabled() && !Response.NoCompression)
      controller->Compress(Sender, Request, Response, Handled);
    if (controller->OnAfterDispatch)
      RunApplicationEvent(Request, Response, [&] { controller->OnAfterDispatch(Sender, Request, Response, Handled); });
  }
  TStream* stream = Response.ContentStream();
  // The logged size comes from the content stream when there is one, otherwise from ContentLength,
  // narrowed to int.
  LogBytes(static_cast<int>(stream != nullptr ? stream->Size() : Response.ContentLength()));
}

void TKVServer::SendRedirect(const std::string& AURL, TWebResponse& AResponse) {
  // Outside ISAPI the response's own redirect is used; under ISAPI the Location header, status 302
  // and reason are written directly.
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

TKVApplication* TKVServer::CreateSession(TWebRequest& ARequest, TWebResponse& AResponse, const std::string& APassword,
                                         const std::string& AUserName, const std::string& AClientAddress) {
  const std::string userAgent = ARequest.UserAgent();
  // TOwnedSession holds the new session until release hands the raw pointer to the caller, who
  // then owns it.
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
  // Found: the session comes back locked in VLock with VCreated false. Otherwise a new session is
  // returned, which this code does not lock.
  if (VLock) return VLock.Get();
  VCreated = true;
  return CreateSession(ARequest, AResponse, APassword, AUserName, AClientAddress);
}

void TKVServer::DoTemplateReference(TWebRequest& ARequest, std::string& AWord) {
  // Reset first, so that a word naming no form leaves no class behind from an earlier request on
  // this thread.
  GPageFormClass = nullptr;
  std::string page;
  if (GServerType == stPage) {
    // A page server handles only an empty word; the page name then comes from the script name once
    // two segments are taken off.
    if (!AWord.empty()) return;
    page = ARequest.ScriptName();
    TakeSegment(page);
    TakeSegment(page);
  } else {
    page = AWord;
  }
  std::string name = Fetch(page, ".");
  // Example: "main.kvp" gives name "main" and extension "kvp", which passes; "main.txt" leaves no
  // class.
  if (!SameText(page, "kvp") && !SameText(page, "html")) return;
  name = UpperCase(name);
  // After upper-casing, "main" becomes "TMAIN", while "TMain" stays "TMAIN".
  if (!StartsStr("T", name)) name = "T" + name;
  const TClass formClass = GetClass(name);
  if (!IsFormClass(formClass)) return;
  GPageFormClass = formClass;
  // The class is recorded before an instance is created and freed again at once.
  Free(TComponent::CreateComponent(formClass, nullptr));
}

TClass TKVServer::PageFormClass() noexcept { return GPageFormClass; }

bool TKVServer::HasIndexPage(const std::string& AContentPath) {
  // Adding 1 keeps a real time from ever equalling 0, the value that means no check has been made
  // yet.
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count() +
                           1;  // never 0, which stands for "never looked"
  const std::int64_t checked = FIndexCheckedAt.load(std::memory_order_acquire);
  // Example: a check at 5000 ms serves calls up to 5999 from the cache; a call at 6000 looks at
  // the disk again. The acquire load pairs with the release store below, so a reader that sees the
  // new time also sees its answer.
  if (checked != 0 && now - checked < kIndexRecheckMs) return FIndexExists.load(std::memory_order_relaxed);
  // The file name is appended directly, so AContentPath must already end with a path separator.
  FIndexExists.store(FileExists(AContentPath + std::string(kIndexFile)), std::memory_order_relaxed);
  FIndexCheckedAt.store(now, std::memory_order_release);
  return FIndexExists.load(std::memory_order_relaxed);
}

}  // namespace korvella

