// Sessions: TKVApplication, the state that survives between the requests of one browser user (ids, URL bases, the
// form stack, the request pair being served, executing and rendering the active form, termination, messages, new
// windows and downloads); TKVCallBacks, the session's registry of named callback handlers; and TKVSessions, the
// registry that owns every live session, finds and locks them, and expires the idle ones.
//
// Locks. The registry has one lock, held only inside its own operations. Each session has its own re-entrant lock
// (TKVFlexLock), held by the one request thread that serves the session, from look-up (or registration) to the end
// of its reply. No thread ever waits for a session lock while it holds the registry lock: a look-up that finds the
// session busy releases the registry lock and sleeps on the session's own lock until its holder lets go, then
// checks that the session is still registered. Every session operation below, except Lock, TryLock and Unlock, runs
// on the thread that holds the session's lock. TKVSessionLock holds that lock on every road.
//
// Start-up: the host calls InitializeKVApplication once before requests run (it plugs the registry into the server
// controller: the time-out sweep, the teardown and the session URLs) and FinalizeKVApplication at the end.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Lib/core/KVException.h"
#include "Lib/core/KVTypes.h"
#include "Lib/forms/KVFormSession.h"
#include "Lib/forms/KVVCLComponent.h"
#include "Lib/server/KVFlexLock.h"
#include "Lib/server/KVFormListManager.h"
#include "Lib/server/KVSessionList.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Threads.h"

namespace korvella {

class TAbstractWebRequestFile;
class TAbstractWebRequestFiles;
class TKVApplication;
class TKVBaseForm;
class TKVCallBackResponse;
class TKVRenderStream;
class TStream;
class TWebRequest;
class TWebResponse;

// A request named a session that does not exist (any more).
KV_DECLARE_KV_EXCEPTION(EInvalidSession, EKVException);
// Declared for application code; the runtime raises none of these.
KV_DECLARE_KV_EXCEPTION(EInvalidProcess, EInvalidSession);
KV_DECLARE_KV_EXCEPTION(EInvalidAppID, EInvalidSession);
KV_DECLARE_KV_EXCEPTION(ESessionAlreadyLocked, EKVException);

// What the session writes into the reply of an asynchronous callback: script for the browser to run.
class IKVCallBackReply {
 public:
  virtual ~IKVCallBackReply() = default;
  virtual void AddJavaScriptToExecute(const std::string& AScript) = 0;
};


// One named callback of a session: the handler and, when a control registered it, that control. A control's
// callback runs only while the control is on the session's active form.
class TKVCallback : public TObject {
 public:
  KV_CLASS(TKVCallback, TObject)
  static TOwned<TKVCallback> Create(TKVApplication* ASession, TKVCallBackProc AHandler, const std::string& AName,
                                    TComponent* AControl = nullptr);

  const std::string& Name() const noexcept { return FName; }
  TComponent* Control() const noexcept { return FControl; }

  // Calls the handler with a copy of the active form's posted values; then, when the active form has an
  // asynchronous notification pending, adds its script to the callback reply. Nothing when the callback's control
  // is not on the active form. The callback may be replaced or freed while its handler runs.
  void PerformCallBack();
  // Gives the callback a new handler under AName (the same name, its case perhaps changed): a control registers
  // its callbacks again on every render, and keeps the object it had.
  void Rebind(TKVCallBackProc AHandler, const std::string& AName);

 private:
  TKVCallback(TKVApplication* ASession, TKVCallBackProc AHandler, const std::string& AName, TComponent* AControl);

  TKVApplication* FSession;
  TKVCallBackProc FHandler;
  std::string FName;
  TComponent* FControl;
};

// The named callbacks of a session, one line per name (names compared ignoring case), each with its TKVCallback
// attached; the list owns them.
class TKVCallBacks : public TStringList {
 public:
  KV_CLASS(TKVCallBacks, TStringList)
  explicit TKVCallBacks(TKVApplication* ASession);

  TKVApplication* Session() const noexcept { return FSession; }
  // A new name gets a new line; an existing one keeps its line and position and gets the new handler (the old
  // callback is freed). True when the name is now bound to a control it was not bound to (false when the same
  // control registered it again).
  bool RegisterCallBack(const std::string& AName, TKVCallBackProc AHandler, TComponent* AControl = nullptr);
  // Runs the callback of the name; nothing for a name that is not registered.
  void PerformCallBack(const std::string& AName);
  // Drops every callback that AControl registered (the control is going).
  void RemoveControl(const TComponent* AControl);
  // The callback of the name; null when none.
  TKVCallback* Find(const std::string& AName) const;

 private:
  // The line of AName, or -1. A render registers the same names in the same order as the one before, so the line
  // after the last one registered is tried before the whole list is searched.
  int Locate(const std::string& AName) const;

  TKVApplication* FSession;
  int FNext = 0;
};

class TKVApplication : public TKVVCLComponent, public IKVDataModuleList, public IKVFormSession {
 public:
  KV_CLASS(TKVApplication, TKVVCLComponent)
  static constexpr std::string_view TerminatedText = "Application has terminated";
  static constexpr std::string_view DefaultMessageTemplate = "KVShowMessage.html";
  static constexpr std::string_view UnknownContentType = "application/unknown";
  // Length of each of the four base-36 parts of a generated session id.
  static constexpr int SessionIDPartLength = 7;
  // Longest session id an OnGetSessionID handler may give.
  static constexpr std::size_t MaxSessionIDLength = 128;

  // A new session, neither registered nor locked. In order: the component is built; the browser is checked
  // (EUnknownBrowserException for brUnknown, and for IE 6 unless the controller allows it); the session is marked
  // accessed; the given values are stored and the run parameters copied; AppURLBase is derived (the controller's
  // URLBase with "$/" appended unless it holds one; else, in a web-server extension, AURLBase; else empty);
  // FormWidth/FormHeight are -1 and MasterTemplate the controller's; the registry's OnCreate hook runs; the
  // time-out is the controller's; the id comes from OnGetSessionID or GenerateSessionID (an id that is not a
  // safe folder name raises EKVException); the proof token and the tagged name are drawn; the user cache folder is
  // named (it is made only when something is first written there, see EnsureUserCacheDir); the callback reply is
  // made; with AllowMultipleSessionsPerUser the id joins AppURLBase. A failure frees what was built and passes the
  // exception on. Of the User-Agent only a hash is kept (StartedBy).
  static TKVApplication* Create(TKVBrowserType ABrowserType, const std::string& AUserAgent,
                                const std::string& ARemoteAddress, const std::string& AUserName,
                                const std::string& APassword, const std::string& AReferer, const TStrings* ARunParams,
                                const std::string& AURLBase);

  // 28 characters of lower-case base 36: four parts of 7, from 128 bits of the system's secure random source.
  static std::string GenerateSessionID();
  // A new unguessable text of the same kind (128 random bits, 28 characters): proof tokens and tagged names.
  static std::string GenerateRandomName() { return GenerateSessionID(); }

  // ---- identity (fixed at creation) --------------------------------------------------------------------------
  const std::string& AppID() const noexcept { return FAppID; }
  TKVBrowserType BrowserType() const noexcept { return FBrowserType; }
  // ---- IKVFormSession: what the forms layer asks of its session ------------------------------------------------
  TComponent* SessionComponent() override { return this; }
  bool AnsweringCallBack() const override { return IsCallBack; }
  TKVBrowserType GetBrowserType() const override { return FBrowserType; }
  std::string GetAppURLBase() const override { return AppURLBase; }
  std::string GetProofToken() const override { return FProofToken; }
  std::string GetAcceptLanguage() const override;
  std::string GetAppID() const override { return FAppID; }
  std::uint32_t GetTrackID() const override { return TrackID; }
  std::string GetFormAction() const override { return FormAction; }
  void SetFormSize(int AWidth, int AHeight) override {
    FormWidth = AWidth;
    FormHeight = AHeight;
  }
  void AddCallBackUpdate(std::string AMarkup) override;
  void AddCallBackScript(const std::string& AScript) override;
  bool IsTerminated() const override { return Terminated; }
  const std::string& RemoteAddress() const noexcept { return FRemoteAddress; }
  const std::string& Referer() const noexcept { return FReferer; }
  // The moment the session was made, on the wall clock (for people).
  TDateTime GetSessionTimeStamp() const noexcept { return FSessionStart; }

  // The session's secret that its pages carry (the hidden field "KV_Token" of their form, the query of callbacks
  // and size reports): a request that executes anything must present it, which a page of another site cannot.
  // 128 random bits from the same source as the ids, fixed at creation, never part of a cookie or a URL the server
  // builds for other sites.
  const std::string& ProofToken() const noexcept { return FProofToken; }
  // Whether AToken is the proof token, compared in constant time.
  bool HasProofToken(std::string_view AToken) const noexcept;
  // Whether a request with AUserAgent may come from the browser the session was started by: the session keeps a
  // hash of the User-Agent it was started with (not the text), and a request with another User-Agent is not that
  // browser. True for a session started without a User-Agent.
  bool StartedBy(std::string_view AUserAgent) const noexcept;

  // The name "bind" finds the session by (only when the controller's AllowBindByTag is set): an unguessable random
  // name drawn when it is first asked for (a session whose tag nobody asked for cannot be bound, so it costs
  // nothing), which the application may hand out, or replace with a name of its own (which should be just as hard
  // to guess: whoever holds it gets the session). A name that another live session already answers to is refused
  // (false, the name stays): one name never leads to two sessions. A request never chooses it.
  const std::string& TaggedSessionName();
  bool SetTaggedSessionName(const std::string& AName);

  // The session's cache folder: its name only. Nothing is made on disk until something is written there. The folder
  // is named by a random name of its own (UserCacheName), not by the session id: its files' addresses end up in
  // access logs, and no request can turn the name into the session.
  const std::string& UserCacheDir() const noexcept { return FUserCacheDir; }
  // The folder's own name (the last part of UserCacheDir); empty when the session has no folder of its own.
  std::string_view UserCacheName() const noexcept;
  // Whether AName is the name of the session's cache folder, compared in constant time.
  bool HasUserCacheName(std::string_view AName) const noexcept;
  // The session's cache folder for writing: made on first use, with its parents, readable by the server's user
  // only (0700). Called by the request that holds the session.
  const std::string& EnsureUserCacheDir();

  // ---- state read and written by the request that holds the session ------------------------------------------
  std::string AppURLBase;
  std::string AppFormURL;
  std::string FormAction;
  std::string RedirectURL;
  std::string TerminateMessage;
  // The flags together and before the numbers: a flag between two texts took a word of its own.
  bool Terminated = false;
  bool IsCallBack = false;
  bool CallBackProcessing = false;
  bool SecureMode = false;
  std::uint32_t TrackID = 0;
  int FormWidth = -1;
  int FormHeight = -1;
  std::string MasterTemplate;
  std::string LastReferer;
  // Minutes of idleness after which the time-out sweep frees the session.
  int SessionTimeOut = 0;
  TStringList& RunParams() noexcept { return FRunParams; }
  const TStringList& RunParams() const noexcept { return FRunParams; }

  const std::string& UserName() const noexcept { return FUserName; }
  const std::string& Password() const noexcept { return FPassword; }
  void SetUserNameAndPassword(const std::string& AUserName, const std::string& APassword);
  // Set once a check of the authenticator passed for the session; never cleared.
  bool Authenticated = false;

  // The user-session object; freed with the session.
  TComponent* Data() const noexcept { return FData; }
  void SetData(TComponent* AData);

  // The reply of asynchronous callbacks (from creation on).
  TKVCallBackResponse* CallBackResponse() const noexcept { return FCallBackResponse.get(); }

  // ---- callbacks -----------------------------------------------------------------------------------------------
  TKVCallBacks& CallBacks() noexcept { return FCallBacks; }
  // Registers the handler under the name. A control given here is watched: when it is freed its callbacks go.
  void RegisterCallBack(const std::string& AName, TKVCallBackProc AHandler, TComponent* AControl = nullptr) override;
  // Runs the callback of the name into a freshly initialised callback reply; CallBackProcessing is set meanwhile.
  void PerformCallBack(const std::string& AName) override;

  // ---- forms ---------------------------------------------------------------------------------------------------
  // The top of the form stack; null when it is empty.
  TKVBaseForm* GetActiveForm() const noexcept override;
  int GetActiveFormCount() const noexcept { return static_cast<int>(FActiveForms.size()); }
  // Pushes the form unless it is already on top; then, once the browser size is known (FormWidth × FormHeight is
  // not 1), an HTML 4.0 form takes the size.
  void SetActiveForm(TKVBaseForm* AForm) override;
  // Removes every occurrence of the form from the stack.
  void RemoveForm(TKVBaseForm* AForm) override;
  // Queues the form to be freed after the current execution (once, however often it is released).
  void ReleaseForm(TKVBaseForm* AForm) override;
  int GetReleasedFormCount() const noexcept { return static_cast<int>(FReleasedForms.size()); }
  // Frees the queued forms, oldest first, and empties the queue.
  void FreeReleasedForms();
  // Every form and data module the session owns.
  TComponent* GetForm(int AIndex) const;
  int GetFormCount() const noexcept { return static_cast<int>(FForms.size()); }
  void AddDataModule(TDataModule* ADataModule) override;
  void RemoveDataModule(TDataModule* ADataModule) override;
  // FormAction := GetExecAction; then the active form's ConnectionMode is enforced (EKVException
  // RSSecureModeRequired / RSNonSecureModeRequired) and an HTML 4.0 form's browsers are checked.
  void ChangeActiveForm();
  // Renders the active form into AStream (null: its asynchronous update into the callback reply). The controller's
  // OnBeforeRender may put another form in its place first; a terminated session writes its termination reply
  // instead; OnAfterRender follows a render.
  void GenerateActiveForm(TKVRenderStream* AStream);
  // Runs a submit on the active form: the posted values are handed to it and it executes; released forms are freed
  // afterwards. An exception of the execution goes to the controller's OnException, or else is shown as a message.
  // Unless the execution wrote a reply of its own or asked for a redirect, the track id advances (a session left
  // without a form terminates).
  void ExecuteActiveForm(const TStrings& AParams);

  // ---- the request being served ------------------------------------------------------------------------------
  void Initialize(TWebRequest& ARequest, TWebResponse& AResponse) noexcept;
  void UnInitialize() noexcept;
  TWebRequest* Request() const noexcept { return FRequest; }
  TWebResponse* Response() const noexcept { return FResponse; }
  // The uploads of the current request (null when none).
  void SetFileList(TAbstractWebRequestFiles* AFiles) noexcept { FFileList = AFiles; }
  TAbstractWebRequestFiles* FileList() const noexcept { return FFileList; }
  // The first upload whose field name matches (any case); null when none.
  TAbstractWebRequestFile* FindFile(std::string_view AFieldName) const override;

  // The session was accessed now: its idle time, measured on the steady clock, starts again.
  void MarkAccess() noexcept;
  // How long the session has been idle at ANow (a reading of SteadyNow).
  TSteadyClock::duration IdleFor(TSteadyTime ANow) const noexcept;
  // The moment of the last access named on the wall clock, for people: the wall clock now less the idle time.
  TDateTime LastAccess() const;
  // Whether the session's browser came back to it after its start (the size probe's post, or any later request that
  // a look-up handed the session to). A session that was never answered is over after the controller's
  // UnansweredSessionTimeout, when that is shorter than its own time-out.
  bool Answered() const noexcept { return FAnswered.load(std::memory_order_relaxed); }
  void IncrementTrackId() noexcept { ++TrackID; }
  // The page the browser holds is the last one the session handed out: a whole page (or the size probe) carries the
  // track id of its moment in its "KV_TrackID_" field, and callbacks advance the track id without a new page. A
  // submit, update or upload is in step when it names that page; a post from any older page (the back button, a
  // reload that sends the post again, a replayed request) is not, however many callbacks went between.
  void PageHandedOut() noexcept { FPageTrackID = TrackID; }
  std::uint32_t PageTrackID() const noexcept { return FPageTrackID; }
  bool PostedFromCurrentPage(std::uint32_t APostedTrack) const noexcept { return APostedTrack == FPageTrackID; }

  void Lock() { FLock->Enter(); }
  bool TryLock() { return FLock->TryEnter(); }
  // Locks only when no thread holds the session, the caller included.
  bool TryLockUnheld() { return FLock->TryEnterUnheld(); }
  void Unlock() { FLock->Leave(); }
  // Requests waiting for the session's lock now.
  int LockWaiters() const noexcept { return FLock->Waiters(); }

  // ---- URLs and modes ------------------------------------------------------------------------------------------
  // AppFormURL when set; else AppURLBase followed by "/$" unless it holds "/$".
  std::string GetExecAction() const;
  // Where pages find the built-in scripts, images and styles.
  std::string GetInternalURLBase() const override;
  // "http(s)://" + host + ":" + port (+ the script name in a web-server extension). Host and port are the
  // controller's PublicHost when set; otherwise the port is the one the request came in on and the host the Host
  // header's name only when it names this server (PublicOrigin).
  static std::string FullApplicationURL(const TWebRequest& ARequest);
  // The same without the script name: the origin that absolute URLs carrying the application's path go behind.
  static std::string ServerOrigin(const TWebRequest& ARequest);
  std::string GetApplicationURL() const;
  std::string GetUserCacheURL() const;
  // The application folder, read once.
  std::string GetApplicationPath();
  // Whether the current request came over the secure port (stored in SecureMode).
  bool GetSecureMode();
  // Redirect the browser to the same form over the secure / plain port, when it is not already there.
  void SwitchToSecure();
  void SwitchToNonSecure();
  std::string GetActiveMasterTemplate() const override;
  // True while the server controller is being designed.
  bool GetDesignMode() const noexcept;

  // ---- ending and redirecting ------------------------------------------------------------------------------------
  // The three are refused in page mode (EKVException RSInvalidFunction).
  void Terminate(const std::string& AMessage = {});
  void TerminateAndRedirect(const std::string& AURL);
  void TerminateAndRedirect(const std::string& AURL, const std::string& AMessage);
  // The next reply redirects to the URL.
  void GoToURL(const std::string& AURL) { RedirectURL = AURL; }

  // ---- messages and windows ------------------------------------------------------------------------------------
  // Refused in page mode. The text is escaped for where it goes (script literal, HTML in a new window).
  void ShowMessage(const std::string& AMessage, TKVShowMessageType AType = smAlert, const std::string& ATemplate = {});
  // -1 leaves a number out. Refused in page mode. The script goes to the callback reply during a callback, else to
  // the active HTML 4.0 form's new-window code (nothing happens without such a form).
  void NewWindow(const std::string& AURL, const std::string& AName = {}, int AHeight = -1, int AWidth = -1,
                 TKVWindowOptions AOptions = {}, int ATop = -1, int ALeft = -1);

  // ---- downloads -------------------------------------------------------------------------------------------------
  // The stream becomes the reply's content with its type ("application/unknown" when empty) and a
  // Content-Disposition naming the file; the file name is written as a quoted header parameter.
  void SendStream(std::unique_ptr<TStream> AStream, bool AAttachment, const std::string& AContentType,
                  const std::string& AFileName);
  // Opens the file for reading (others may read, not write); the file name defaults to the file's own, the type to
  // the one of its extension.
  void SendFile(const std::string& APath, bool AAttachment, const std::string& AContentType = {},
                const std::string& AFileName = {});

  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Destroy() override;
  // Only Create makes sessions; these are out of line because the callback reply is complete only there.
  TKVApplication();
  ~TKVApplication() override;

 private:
  friend class TKVSessions;  // keeps the tagged names, under its own lock

  void InitApplication(TKVBrowserType ABrowserType, const std::string& ARemoteAddress, const std::string& AUserName,
                       const std::string& APassword, const std::string& AReferer, const TStrings* ARunParams,
                       const std::string& AURLBase);
  void AssignAppID(std::string AGenerated);
  void NameUserCacheDir(std::string_view AName);
  void DeleteUserCacheDir() noexcept;
  void AddToForms(TComponent* AComponent);
  void RemoveFromForms(TComponent* AComponent) noexcept;
  void SwitchTo(const std::string& AScheme, int APort, int ADefaultPort);
  void ShowMessageInSameWindow(const std::string& AMessage, TKVShowMessageType AType, const std::string& ATemplate);
  void RequireResponse() const;

  std::string FAppID;
  std::string FTaggedSessionName;
  std::string FProofToken;
  std::string FRemoteAddress;
  std::string FReferer;
  std::string FUserName;
  std::string FPassword;
  std::string FUserCacheDir;
  std::string FApplicationPath;
  TDateTime FSessionStart = 0;
  // SteadyNow at the last access, in the clock's ticks: read without the session's lock by the registry.
  std::atomic<TSteadyClock::rep> FLastAccess{0};
  std::uint32_t FPageTrackID = 0;
  TStringList FRunParams;
  std::vector<TKVBaseForm*> FActiveForms;
  std::vector<TComponent*> FForms;
  std::vector<TKVBaseForm*> FReleasedForms;
  TComponent* FData = nullptr;
  std::unique_ptr<TKVCallBackResponse> FCallBackResponse;
  TKVCallBacks FCallBacks{this};
  TWebRequest* FRequest = nullptr;
  TWebResponse* FResponse = nullptr;
  TAbstractWebRequestFiles* FFileList = nullptr;
  // Shared with the threads waiting for it, which may outlive the session.
  std::shared_ptr<TKVFlexLock> FLock = std::make_shared<TKVFlexLock>();
  // The small fields last, together: the session's block is near the top of its allocator size class.
  TKVBrowserType FBrowserType;
  std::uint32_t FUserAgentHash = 0;  // 0: started without a User-Agent
  // The session's place in the registry's queue of sessions not yet answered (see TKVSessions), counted in 32 bits
  // that may wrap; meaningful only while the queue's entry there is this session.
  std::uint32_t FUnansweredPlace = 0;
  bool FTagChosen = false;  // the application set the tag (perhaps to nothing)
  bool FUserCacheMade = false;
  std::atomic<bool> FAnswered{false};  // set by the registry's look-ups, under the session's lock
  // Set once creation went through (the destruction announces only such sessions); the registry's OnCreate hook
  // having run is remembered apart, so that its OnDestroy hook always matches it.
  bool FConstructed = false;
  bool FAnnounced = false;
  // Whether the session was made while the controller was designed; read again when the session goes, which may be
  // on the time-out thread while the controller is being torn down.
  bool FDesignTime = false;
};

// The registry of live sessions, keyed by session id (any case). It owns the sessions it holds.
//
// Expiry. A session is over once it has been idle, on the steady clock, for its time-out (SessionTimeOut minutes),
// or, while its browser never came back to it after the start (TKVApplication::Answered), for the controller's
// UnansweredSessionTimeout seconds when that is shorter. It is over everywhere at once: from that moment every
// look-up (LookUp, Known and ProofMatches as well as the look-ups that lock) answers as if it were gone, and ends it
// there and then (it is freed on the calling thread); the sweep frees those nobody asks for. A session with no
// time-out (SessionTimeOut 0) is left to the sweep, and one that a request holds is not idle.
class TKVSessions {
 public:
  using TSessionEvent = std::function<void(TKVApplication* ASession)>;
  // Told by every session's creation and destruction (the stand-alone component counts sessions with them). Set
  // before requests run.
  TSessionEvent OnCreate;
  TSessionEvent OnDestroy;

  TKVSessions() = default;
  TKVSessions(const TKVSessions&) = delete;
  TKVSessions& operator=(const TKVSessions&) = delete;
  // Frees every session still registered.
  ~TKVSessions();

  // Locks the new session and registers it; EKVException "An internal error occurred in TKVSessions.AddSession."
  // (and the session unlocked again) when its id is taken. A tagged name another session answers to gives way to a
  // random one, drawn when first asked for.
  void AddSessionAndLock(TKVApplication* ASession);
  // The session of the id, not locked; null for an empty or unknown id, and for a session that is over.
  TKVApplication* LookUp(std::string_view AID);
  // The session of the id, locked by the calling thread; null when there is none. A busy session is waited for on
  // its own lock (never while holding the registry); ATimeoutMs 0 waits without limit, a positive value gives up
  // (null) after that many milliseconds.
  TKVApplication* LookupAndLock(std::string_view AID, int ATimeoutMs = 0);
  // As LookupAndLock without limit, but a request joins the queue of a busy session only while fewer than
  // AMaxWaiting others wait there (0: no limit); otherwise null with VBusy set.
  TKVApplication* LookupAndLockQueued(std::string_view AID, int AMaxWaiting, bool& VBusy);
  // The session whose tagged name equals AName (any case), locked; null when none or AName is empty.
  TKVApplication* LookupByTaggedNameAndLock(std::string_view AName);
  // Whether the session of the id is registered and AToken is its proof token (compared in constant time).
  bool ProofMatches(std::string_view AID, std::string_view AToken);
  // Whether the session of the id is registered and not over, and whether it was started by a browser with another
  // User-Agent than AUserAgent (TKVApplication::StartedBy): cookies naming such a session were not set for the
  // browser that sends them.
  enum class TKnown { None, OtherBrowser, Live };
  TKnown Known(std::string_view AID, std::string_view AUserAgent);
  // Takes the session out of the registry without freeing it (nothing for null).
  void Remove(TKVApplication* ASession);
  // Locks, removes, unlocks and frees the session of the id; false when there is none. The caller must not hold
  // the session's lock.
  bool Terminate(std::string_view AID);
  bool IsValidSession(const TKVApplication* ASession);
  // The number of registered sessions; without taking the registry lock.
  int Count() const noexcept { return FCount.load(std::memory_order_relaxed); }
  // The number of registered sessions started from the client address (an IPv6 client by its /64 network).
  int CountFrom(std::string_view AClientAddress);

  // Takes the registry lock and returns every registered session; UnLockList releases it. Pairs, on one thread.
  const std::vector<TKVApplication*>& LockList();
  void UnLockList();
  // Appends every registered session.
  void GetList(std::vector<TKVApplication*>& AList);

  // Moves the sessions that are over from the registry into AList (the caller frees them). A session that is busy
  // with a request is skipped.
  void RemoveExpiredSessions(std::vector<TKVApplication*>& AList);
  // Ends and frees the sessions whose browser never came back to them within the controller's
  // UnansweredSessionTimeout: they leave in the order they were made, each found in constant time, so that a start
  // can call it (a flood of starts that never post their first page makes room for the next start as fast as it
  // comes, instead of filling the session caps until the sweep). Answers how many went.
  std::size_t EndUnansweredSessions();
  // Frees every session, each with itself as the thread's current session. Sessions busy with a request are
  // waited for (on their own lock, never while holding the registry lock). The registry lets go of them all at
  // once; many sessions are freed on several threads together (each session, with its destroy events, on one of
  // them), as requests and the time-out sweep free sessions on theirs. Sessions registered meanwhile go too.
  void Clear();
  // Gives back the memory of the look-up tables that many sessions leaving at once have left empty.
  void Compact();

 private:
  friend class TKVApplication;
  using TDeadline = std::optional<TKVFlexLock::TClock::time_point>;
  // The session AFind picks under the registry lock, locked by the calling thread: at once when it is free;
  // otherwise (unless AMaxWaiting others wait for it already: VBusy) the thread sleeps on the session's own lock
  // outside the registry lock and, once it holds it, checks that AFind still picks that session. Null when AFind
  // picks none, or the deadline passed. With AHandOut the session is for a request: one that is over is taken out
  // of the registry instead and left in VEnded (still locked) for the caller to end; one that is not counts as
  // answered.
  template <class F>
  TKVApplication* FindAndLock(F AFind, TDeadline ADeadline, int AMaxWaiting, bool* VBusy, bool AHandOut = false,
                              TKVApplication** VEnded = nullptr);
  // FindAndLock for a request, ending a session that is over.
  template <class F>
  TKVApplication* FindForRequest(F AFind, TDeadline ADeadline, int AMaxWaiting, bool* VBusy);
  // The session of the id when it is registered and not over (under FLock); null otherwise. One that is over is
  // taken out of the registry and left in VEnded (locked by the caller) for the caller to end after FLock.
  TKVApplication* FindLive(std::string_view AID, TKVApplication*& VEnded);
  // The session, held by the caller, is for a request now (under FLock): false when it is over (it has left the
  // registry then); otherwise it counts as answered.
  bool HandOut(TKVApplication* ASession);
  // Takes the session out of the queue of sessions not yet answered (under FLock).
  void DropUnanswered(TKVApplication* ASession);
  bool TagTakenByOther(const TKVApplication* ASession, std::string_view AName) const;
  bool Retag(TKVApplication* ASession, const std::string& AName);
  // Takes the session out of the id list and the name index (under FLock).
  void Unlist(TKVApplication* ASession);
  // Takes every registered session out of the registry at once; the caller frees them.
  std::vector<TKVApplication*> UnlistAll();

  TCriticalSection FLock;
  TKVSessionList FList;
  std::atomic<int> FCount{0};
  // The tagged names of the registered sessions, each naming one session.
  TKVNameIndex<TKVApplication*> FTags;
  // Registered sessions per client key (TKVStartLimiter::ClientKey of the session's address).
  std::unordered_map<std::string, int> FPerClient;
  std::vector<TKVApplication*> FSnapshot;
  // The sessions not yet answered, in the order they were registered (so in the order their unanswered time runs
  // out); an entry whose session was answered or left is null. FUnansweredBase counts the entries taken off the
  // front, so a session's place (FUnansweredPlace) less the base is its index (both in 32 bits: the difference
  // holds while fewer than 2^32 sessions wait, and the entry is checked to be the session's own).
  std::deque<TKVApplication*> FUnanswered;
  std::uint32_t FUnansweredBase = 0;
};

// The registry of the process. Never null between InitializeKVApplication and FinalizeKVApplication (it exists
// from the start, so that a program that never calls them still works).
extern std::unique_ptr<TKVSessions> GSessions;

// Holds a session that the calling thread has locked (through LookupAndLock, AddSessionAndLock or Lock). When the
// holder goes, or Unlock is called, the session is marked accessed and unlocked, so that no road leaves a session
// locked. Release gives the session up without touching it (after it was removed and freed).
class TKVSessionLock {
 public:
  TKVSessionLock() noexcept = default;
  explicit TKVSessionLock(TKVApplication* ALockedSession) noexcept : FSession(ALockedSession) {}
  ~TKVSessionLock() { Unlock(); }
  TKVSessionLock(TKVSessionLock&& AOther) noexcept : FSession(AOther.Release()) {}
  TKVSessionLock& operator=(TKVSessionLock&& AOther) noexcept;
  TKVSessionLock(const TKVSessionLock&) = delete;
  TKVSessionLock& operator=(const TKVSessionLock&) = delete;

  TKVApplication* Get() const noexcept { return FSession; }
  TKVApplication* operator->() const noexcept { return FSession; }
  explicit operator bool() const noexcept { return FSession != nullptr; }

  // Marks the session accessed and unlocks it now; then holds nothing.
  void Unlock() noexcept;
  // Holds nothing any more and returns the session, still locked.
  TKVApplication* Release() noexcept;

 private:
  TKVApplication* FSession = nullptr;
};

// The data-module list of a session, for the form-list manager the host creates
// (GFormListManager = std::make_unique<TKVFormListManager>(SessionDataModules)).
IKVDataModuleList* SessionDataModules(TKVApplication* ASession);

// Makes the session the calling thread's current one through the host's hook (nothing when none is installed).
void SetCurrentSession(TKVApplication* ASession);

// Frees a session that no one else can reach any more, with it as the thread's current session meanwhile; the
// thread's previous current session is restored afterwards.
void FreeSession(TKVApplication* ASession) noexcept;

// One pass of the session time-out sweep: frees every session idle for at least its time-out.
void SweepExpiredSessions();

// Unit start-up and shutdown, called by the host in pairs: start-up plugs the registry into the server controller;
// the outermost shutdown frees every remaining session and unplugs it.
void InitializeKVApplication();
void FinalizeKVApplication();

}  // namespace korvella
