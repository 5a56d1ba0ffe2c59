// The session object, its callback registry and the session registry.
#include "Lib/server/KVApplication.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVPostedLines.h"
#include "Lib/core/KVProtocol.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVStreams.h"
#include "Lib/core/KVSystem.h"
#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/forms/KVRenderContext.h"
#include "Lib/server/KVBrowserDetection.h"
#include "Lib/server/KVCallBack.h"
#include "Lib/server/KVPublicHost.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVStartLimiter.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/HeapRelease.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/ContentParser.h"
#include "platform/web/WebRequest.h"
#include "platform/web/WebResponse.h"

namespace korvella {

std::unique_ptr<TKVSessions> GSessions = std::make_unique<TKVSessions>();

namespace {

// ---- texts and settings ----------------------------------------------------------------------------------------

constexpr const char* kAddSessionError = "An internal error occurred in TKVSessions.AddSession.";
constexpr const char* kUnknownConnectionMode = "Unknown Connection mode";
constexpr const char* kUnsafeSessionID =
    "A session id may hold only letters, digits, \"-\" and \"_\", and at most 128 of them.";
constexpr const char* kNoRequest = "The session is not serving a request.";
constexpr const char* kListIndexError = "List index out of bounds (%d)";
constexpr std::string_view kUserCacheFolder = "user/";
constexpr std::string_view kSwitchCall = "call?KVAPP/";
constexpr std::string_view kExceptionTemplate = "KVException.html";
constexpr int kDefaultSessionTimeout = 10;  // minutes, the controller's default, used when there is none
constexpr int kHTTPSPort = 443;
constexpr int kHTTPPort = 80;
// A sweep that frees at least this many sessions makes the registry's tables anew at their present size.
constexpr std::size_t kTrimAfterFreeing = 256;
// Emptying the registry: how many sessions make it worth one more freeing thread, the most threads, and how many
// sessions a thread takes at a time.
constexpr std::size_t kSessionsPerFreeingThread = 512;
constexpr std::size_t kMaxFreeingThreads = 4;
constexpr std::size_t kFreeingBatch = 64;

// The window features of NewWindow, in the order they are written.
constexpr std::array<std::pair<TKVWindowOption, std::string_view>, 7> kWindowOptions{{
    {woButtons, "directories=yes"},
    {woStatusBar, ",status=yes"},
    {woMenuBar, ",menubar=yes"},
    {woScrollBars, ",scrollbars=yes"},
    {woResizable, ",resizable=yes"},
    {woCopyHistory, ",copyhistory=yes"},
    {woFullScreen, ",fullscreen=yes"},
}};
constexpr std::string_view kFocusNewWindow = "if (window.focus) {xNewWindow.focus()};";

// The pop-up page of a message shown in a new window; the text and the title go between the parts.
constexpr std::string_view kMessageWindowOpen =
    "msgWindow=window.open(\"\",\"ShowMessage\",\"menubar=no,scrollbars=yes,status=no,width=300,height=300,"
    "toolbar=no,location=no,resizable=no,directories=no\");\r\nmsgWindow.document.open(\"text/html\", "
    "\"replace\");\r\nmsgWindow.document.write('<HTML><HEAD><TITLE>";
constexpr std::string_view kMessageWindowBody =
    "</TITLE></HEAD>');\r\nmsgWindow.document.write('<BODY>');\r\nmsgWindow.document.write('<CENTER>";
constexpr std::string_view kMessageWindowClose =
    "</CENTER>')\r\nmsgWindow.document.write('<FORM onSubmit=\"window.close();\"><CENTER><INPUT TYPE=\"button\" "
    "NAME=\"butnClose\" VALUE=\"Ok\" onClick=\"window.close();\"></CENTER></FORM>');\r\n"
    "msgWindow.document.write('</BODY>');\r\nmsgWindow.document.close();\r\n";

TKVServerControllerBase* Controller() noexcept { return gServerController; }

bool IsSafeSessionID(std::string_view AID) {
  if (AID.empty() || AID.size() > TKVApplication::MaxSessionIDLength) return false;
  return std::all_of(AID.begin(), AID.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
  });
}

std::uint32_t BigEndian32(const std::uint8_t* ABytes) {
  return (std::uint32_t{ABytes[0]} << 24) | (std::uint32_t{ABytes[1]} << 16) | (std::uint32_t{ABytes[2]} << 8) |
         std::uint32_t{ABytes[3]};
}

// The random bytes behind one generated id or name.
constexpr std::size_t kRandomNameBytes = 16;

// The base-36 digit of a value below 36: "0"-"9", then "a"-"z".
constexpr char Base36Digit(std::uint32_t AValue) {
  return static_cast<char>(AValue < 10 ? '0' + AValue : 'a' + (AValue - 10));
}

// Four base-36 parts of 7 characters from 16 random bytes: each part is a big-endian 32-bit word, zero-padded. A
// word never needs more than the part's 7 digits, so the digits are written in place, from the last one on, in 32-bit
// arithmetic: every start makes two of these names.
std::string RandomName(const std::uint8_t* ABytes) {
  constexpr std::size_t partLength = TKVApplication::SessionIDPartLength;
  constexpr std::size_t parts = kRandomNameBytes / 4;
  static_assert(36ull * 36 * 36 * 36 * 36 * 36 * 36 > 0xFFFFFFFFull, "a 32-bit word fits the digits of a part");
  std::array<char, parts * partLength> name;
  for (std::size_t part = 0; part < parts; ++part) {
    std::uint32_t word = BigEndian32(ABytes + 4 * part);
    for (std::size_t digit = partLength; digit-- > 0; word /= 36) name[part * partLength + digit] = Base36Digit(word % 36);
  }
  return std::string(name.data(), name.size());
}

void FillRandom(std::uint8_t* ABuffer, std::size_t ASize) {
  std::size_t filled = 0;
  while (filled < ASize) {
    const ssize_t got = ::getrandom(ABuffer + filled, ASize - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      RaiseLastOSError();
    }
    filled += static_cast<std::size_t>(got);
  }
}

// A message shown in the pop-up window: HTML text (line feeds become "<br>", carriage returns go) inside a script
// string literal.
std::string MessageWindowText(std::string_view AMessage) {
  std::string result;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = AMessage.find('\n', start);
    std::string line(AMessage.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    result += EscapeJSString(EscapeHTMLText(line));
    if (end == std::string_view::npos) return result;
    result += "<br>";
    start = end + 1;
  }
}

std::string WindowNumber(std::string_view AKey, int AValue) {
  return AValue == -1 ? std::string() : std::string(AKey) + IntToStr(AValue);
}

// The hash of a User-Agent a session keeps (FNV-1a, 32 bits); 0 stands for none, so no text hashes to it.
std::uint32_t UserAgentHash(std::string_view AUserAgent) {
  if (AUserAgent.empty()) return 0;
  std::uint32_t hash = 2166136261U;
  for (const char c : AUserAgent) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619U;
  return hash == 0 ? 1 : hash;
}

// Whether AGiven is ASecret (never empty). Every byte is compared whatever the earlier ones were, so that the time
// taken tells nothing of the secret.
bool SameSecret(std::string_view AGiven, std::string_view ASecret) noexcept {
  if (AGiven.size() != ASecret.size() || ASecret.empty()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < AGiven.size(); ++i) difference |= static_cast<unsigned char>(AGiven[i] ^ ASecret[i]);
  return difference == 0;
}

// Whether AControl lies on AForm: the form itself, or reached from the control through its owners or its parents
// (a control made at run time may be owned by something else and only placed on the form).
bool IsOnForm(const TComponent* AControl, const TKVBaseForm* AForm) {
  if (AControl == nullptr || AForm == nullptr) return false;
  for (const TComponent* c = AControl; c != nullptr; c = c->Owner())
    if (c == AForm) return true;
  for (const TControl* c = dynamic_cast<const TControl*>(AControl); c != nullptr; c = c->Parent())
    if (c == AForm) return true;
  return false;
}

}  // namespace

// ---- TKVApplication: creation and end ------------------------------------------------------------------------

TKVApplication* TKVApplication::Create(TKVBrowserType ABrowserType, const std::string& AUserAgent,
                                       const std::string& ARemoteAddress, const std::string& AUserName,
                                       const std::string& APassword, const std::string& AReferer,
                                       const TStrings* ARunParams, const std::string& AURLBase) {
  TOwned<TKVApplication> session(TComponent::Create<TKVApplication>(nullptr));
  session->InitApplication(ABrowserType, ARemoteAddress, AUserName, APassword, AReferer, ARunParams, AURLBase);
  session->FUserAgentHash = UserAgentHash(AUserAgent);
  session->FConstructed = true;
  return session.release();
}

std::string TKVApplication::GenerateSessionID() {
  std::array<std::uint8_t, kRandomNameBytes> bytes{};
  FillRandom(bytes.data(), bytes.size());
  return RandomName(bytes.data());
}

void TKVApplication::InitApplication(TKVBrowserType ABrowserType, const std::string& ARemoteAddress,
                                     const std::string& AUserName, const std::string& APassword,
                                     const std::string& AReferer, const TStrings* ARunParams,
                                     const std::string& AURLBase) {
  TKVServerControllerBase* controller = Controller();
  FBrowserType = ABrowserType;
  const bool refusedIE6 = (controller == nullptr || !controller->AllowIE6) && ABrowserType.Browser == brIE &&
                          ABrowserType.SubType == brsIE6;
  if (ABrowserType.Browser == brUnknown || refusedIE6) EUnknownBrowserException::Toss(RSUnknownBrowserType);
  MarkAccess();
  FPassword = APassword;
  FUserName = AUserName;
  FRemoteAddress = ARemoteAddress;
  FReferer = AReferer;
  if (ARunParams != nullptr) FRunParams.Assign(ARunParams);
  const std::string urlBase = controller != nullptr ? controller->URLBase : std::string();
  if (!urlBase.empty())
    AppURLBase = urlBase.find("$/") == std::string::npos ? urlBase + "$/" : urlBase;
  else if (GAppType == atISAPI)
    AppURLBase = AURLBase;

  FormWidth = -1;
  FormHeight = -1;
  if (controller != nullptr) MasterTemplate = controller->MasterTemplate;

  if (GSessions && GSessions->OnCreate) {
    FAnnounced = true;
    GSessions->OnCreate(this);
  }

  SessionTimeOut = controller != nullptr ? controller->SessionTimeout() : kDefaultSessionTimeout;
  FSessionStart = Now();
  // One draw from the random source for the id, the proof token and the name of the cache folder.
  std::array<std::uint8_t, 3 * kRandomNameBytes> random{};
  FillRandom(random.data(), random.size());
  AssignAppID(RandomName(random.data()));
  FProofToken = RandomName(random.data() + kRandomNameBytes);
  NameUserCacheDir(RandomName(random.data() + 2 * kRandomNameBytes));

  FCallBackResponse = std::make_unique<TKVCallBackResponse>(this);
  if (controller != nullptr && controller->AllowMultipleSessionsPerUser) {
    if (GAppType == atISAPI)
      AppURLBase = KVStringReplace(AppURLBase, KVExecPath, "/" + FAppID + std::string(KVExecPath));
    else
      AppURLBase += "/" + FAppID;
  }
}

void TKVApplication::AssignAppID(std::string AGenerated) {
  std::string id;
  if (TKVServerControllerBase* controller = Controller()) controller->DoGetSessionID(this, id);
  if (id.empty()) id = std::move(AGenerated);
  // The id names the session's cache folder and travels in URLs and cookies.
  if (!IsSafeSessionID(id)) EKVException::Toss(kUnsafeSessionID);
  FAppID = std::move(id);
}

// Most sessions never write a file: naming the folder costs no file-system call, making it waits for the first
// writer.
void TKVApplication::NameUserCacheDir(std::string_view AName) {
  TKVServerControllerBase* controller = Controller();
  if (controller == nullptr || controller->GetCacheDir().empty()) return;
  FDesignTime = GetDesignMode();
  const std::string& cacheDir = controller->GetCacheDir();
  // One heap block for the whole name, made at once.
  FUserCacheDir.reserve(cacheDir.size() + 1 + kUserCacheFolder.size() + AName.size() + 1);
  FUserCacheDir.assign(cacheDir);
  if (cacheDir.back() != PathDelim) FUserCacheDir += PathDelim;
  if (FDesignTime) return;
  FUserCacheDir.append(kUserCacheFolder).append(AName).append(1, PathDelim);
}

std::string_view TKVApplication::UserCacheName() const noexcept {
  if (FUserCacheDir.empty() || FDesignTime) return {};
  const std::string_view folder = std::string_view(FUserCacheDir).substr(0, FUserCacheDir.size() - 1);
  return folder.substr(folder.rfind(PathDelim) + 1);
}

const std::string& TKVApplication::EnsureUserCacheDir() {
  if (FUserCacheMade || FUserCacheDir.empty() || FDesignTime) return FUserCacheDir;
  MakePrivateDirectory(FUserCacheDir);
  FUserCacheMade = true;
  return FUserCacheDir;
}

// The folder is the session's own (made by it, on first write): it goes whole, whatever its files are named, so
// that nothing a session wrote outlives it. Symbolic links in it are removed, never followed.
void TKVApplication::DeleteUserCacheDir() noexcept {
  if (!FUserCacheMade) return;
  DeleteTree(ExcludeTrailingPathDelimiter(FUserCacheDir));
}

void TKVApplication::Destroy() {
  if (FConstructed && Controller() != nullptr && !FAppID.empty()) {
    try {
      Controller()->DoCloseSession(this);
    } catch (...) {
      // Application code must not stop a session from going.
      ReportSwallowedFailure("OnCloseSession");
    }
  }
  if (FAnnounced && GSessions && GSessions->OnDestroy) {
    try {
      GSessions->OnDestroy(this);
    } catch (...) {
      ReportSwallowedFailure("The session registry's OnDestroy");
    }
  }
  if (TComponent* data = std::exchange(FData, nullptr)) Free(data);
  try {
    inherited::Destroy();
  } catch (...) {
    ReportSwallowedFailure("Freeing a session's forms");
  }
  FActiveForms.clear();
  FReleasedForms.clear();
  FForms.clear();
  FCallBacks.Clear();
  FCallBackResponse.reset();
  DeleteUserCacheDir();
}

IKVFormSession* FormSession(TKVApplication* ASession) noexcept { return ASession; }

void TKVApplication::AddCallBackUpdate(std::string AMarkup) {
  CallBackResponse()->AddTagToUpdate(std::move(AMarkup));
}

void TKVApplication::AddCallBackScript(const std::string& AScript) {
  CallBackResponse()->AddJavaScriptToExecute(AScript);
}

TKVApplication::TKVApplication() = default;
TKVApplication::~TKVApplication() = default;

// ---- TKVApplication: tagged name, user, data ---------------------------------------------------------------------

const std::string& TKVApplication::TaggedSessionName() {
  if (FTagChosen || !FTaggedSessionName.empty()) return FTaggedSessionName;
  // A random name is taken by no other session, save by a chance of 2^-128.
  if (!GSessions)
    FTaggedSessionName = GenerateRandomName();
  else
    while (!GSessions->Retag(this, GenerateRandomName())) {
    }
  return FTaggedSessionName;
}

bool TKVApplication::SetTaggedSessionName(const std::string& AName) {
  if (!GSessions) {
    FTaggedSessionName = AName;
    FTagChosen = true;
    return true;
  }
  const bool taken = GSessions->Retag(this, AName);
  if (taken) FTagChosen = true;
  return taken;
}

bool TKVApplication::HasProofToken(std::string_view AToken) const noexcept { return SameSecret(AToken, FProofToken); }

bool TKVApplication::HasUserCacheName(std::string_view AName) const noexcept {
  return SameSecret(AName, UserCacheName());
}

bool TKVApplication::StartedBy(std::string_view AUserAgent) const noexcept {
  return FUserAgentHash == 0 || UserAgentHash(AUserAgent) == FUserAgentHash;
}

void TKVApplication::SetUserNameAndPassword(const std::string& AUserName, const std::string& APassword) {
  FUserName = AUserName;
  FPassword = APassword;
}

void TKVApplication::SetData(TComponent* AData) {
  FData = AData;
  if (AData != nullptr && AData->Owner() != this) FreeNotification(AData);
}

// ---- TKVApplication: callbacks ---------------------------------------------------------------------------------------

void TKVApplication::RegisterCallBack(const std::string& AName, TKVCallBackProc AHandler, TComponent* AControl) {
  // A control registers its callbacks again on every render: the session watches it from its first one on.
  const bool bound = FCallBacks.RegisterCallBack(AName, std::move(AHandler), AControl);
  if (bound && AControl != nullptr) FreeNotification(AControl);
}

void TKVApplication::PerformCallBack(const std::string& AName) {
  CallBackProcessing = true;
  try {
    if (FCallBackResponse) FCallBackResponse->Initialize();
    FCallBacks.PerformCallBack(AName);
  } catch (...) {
    CallBackProcessing = false;
    throw;
  }
  CallBackProcessing = false;
}

// ---- TKVApplication: forms -----------------------------------------------------------------------------------------

TKVBaseForm* TKVApplication::GetActiveForm() const noexcept {
  return FActiveForms.empty() ? nullptr : FActiveForms.back();
}

void TKVApplication::SetActiveForm(TKVBaseForm* AForm) {
  if (AForm == nullptr) return;
  if (GetActiveForm() != AForm) {
    if (AForm->Owner() != this) FreeNotification(AForm);
    FActiveForms.push_back(AForm);
  }
  // Both sizes are -1 until the browser reported its window (and a 1 x 1 report is no size either).
  if (static_cast<std::int64_t>(FormWidth) * FormHeight == 1) return;
  if (IKVHTML40Form* form = HTML40FormInterface(AForm)) form->SetBounds(0, 0, FormWidth, FormHeight);
}

void TKVApplication::RemoveForm(TKVBaseForm* AForm) { std::erase(FActiveForms, AForm); }

void TKVApplication::ReleaseForm(TKVBaseForm* AForm) {
  if (AForm == nullptr || std::find(FReleasedForms.begin(), FReleasedForms.end(), AForm) != FReleasedForms.end())
    return;
  if (AForm->Owner() != this) FreeNotification(AForm);
  FReleasedForms.push_back(AForm);
}

void TKVApplication::FreeReleasedForms() {
  // One at a time: freeing a form may free later entries too, and their notifications take them off the queue.
  while (!FReleasedForms.empty()) {
    TKVBaseForm* form = FReleasedForms.front();
    FReleasedForms.erase(FReleasedForms.begin());
    Free(form);
  }
}

TComponent* TKVApplication::GetForm(int AIndex) const {
  if (AIndex < 0 || AIndex >= GetFormCount()) throw EListError(Format(kListIndexError, AIndex));
  return FForms[static_cast<std::size_t>(AIndex)];
}

void TKVApplication::AddToForms(TComponent* AComponent) {
  if (std::find(FForms.begin(), FForms.end(), AComponent) == FForms.end()) FForms.push_back(AComponent);
}

void TKVApplication::RemoveFromForms(TComponent* AComponent) noexcept { std::erase(FForms, AComponent); }

void TKVApplication::AddDataModule(TDataModule* ADataModule) {
  if (ADataModule == nullptr || ADataModule->Is<TKVServerControllerBase>()) return;
  AddToForms(ADataModule);
}

void TKVApplication::RemoveDataModule(TDataModule* ADataModule) {
  if (ADataModule == nullptr || ADataModule->Is<TKVServerControllerBase>()) return;
  RemoveFromForms(ADataModule);
}

void TKVApplication::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (AComponent == nullptr) return;
  // The class descriptor answers: a run-time type search through a form's many bases cost several times the rest
  // of this function.
  auto* form = ObjectAs<TKVBaseForm>(AComponent);
  const bool listed = form != nullptr || AComponent->Is<TDataModule>();
  if (Operation == opInsert) {
    if (listed) AddToForms(AComponent);
    return;
  }
  // A component that goes leaves every list that refers to it.
  if (listed) RemoveFromForms(AComponent);
  if (form != nullptr) {
    RemoveForm(form);
    std::erase(FReleasedForms, form);
  }
  if (AComponent == FData) FData = nullptr;
  // A callback never outlives the control it calls into.
  FCallBacks.RemoveControl(AComponent);
}

void TKVApplication::ChangeActiveForm() {
  FormAction = GetExecAction();
  TKVBaseForm* form = GetActiveForm();
  if (form == nullptr) return;
  switch (form->ConnectionMode) {
    case cmAny:
      break;
    case cmSecure:
      if (!GetSecureMode()) EKVException::Toss(RSSecureModeRequired);
      break;
    case cmNonSecure:
      if (GetSecureMode()) EKVException::Toss(RSNonSecureModeRequired);
      break;
    default:
      EKVException::Toss(kUnknownConnectionMode);
  }
  if (HTML40FormInterface(form) != nullptr)
    CheckBrowser(FBrowserType.Browser, form->SupportedBrowsers, FRequest != nullptr ? FRequest->UserAgent() : "", true);
}

void TKVApplication::GenerateActiveForm(TKVRenderStream* AStream) {
  TKVServerControllerBase* controller = Controller();
  TKVBaseForm* form = GetActiveForm();
  if (controller != nullptr && controller->OnBeforeRender && !Terminated) {
    TKVBaseForm* newForm = nullptr;
    controller->OnBeforeRender(this, form, newForm);
    if (newForm != nullptr) {
      newForm->Show();
      ChangeActiveForm();
      form = newForm;
    }
  }
  if (Terminated) {
    RequireResponse();
    TKVServer::TerminateApplication(*this, *FResponse);
    return;
  }
  if (form == nullptr) return;
  if (AStream != nullptr) PageHandedOut();
  form->GenerateForm(AStream);
  if (controller != nullptr && controller->OnAfterRender) controller->OnAfterRender(this, form);
}

void TKVApplication::ExecuteActiveForm(const TStrings& AParams) {
  // The marker a callback's re-submit URL carries in its query is no posted value.
  const std::string marker = FAppID + IntToStr(TrackID);
  RedirectURL.clear();
  // Whatever the application raises (its own exceptions or any other) goes to the controller's exception event;
  // unless that handles it, the message is shown: the exception's own for a framework exception, else a general
  // text, the detail going to the log.
  CatchAsFrameworkException(
      [&] {
        if (TKVBaseForm* form = GetActiveForm()) {
          TStringList& params = form->PostedValues();
          params.Assign(&AParams);
          DeleteLinesEqual(params, marker);
          form->ExecuteForm();
        }
        FreeReleasedForms();
      },
      [this](Exception& E) {
        TKVServerControllerBase* controller = Controller();
        bool handled = false;
        const bool assigned = controller != nullptr && controller->DoException(this, E, handled);
        if (assigned && handled) return;
        ReportUnhandledException(E);
        ShowMessage(E.Message, controller != nullptr ? controller->ExceptionDisplayMode : smAlert,
                    std::string(kExceptionTemplate));
      });
  const bool ownReply =
      FResponse != nullptr && (FResponse->ContentStream() != nullptr || !FResponse->Content.empty());
  if (ownReply || !RedirectURL.empty()) return;
  if (GetActiveForm() == nullptr) {
    Terminate();
    return;
  }
  IncrementTrackId();
  ChangeActiveForm();
}

// ---- TKVApplication: requests
// ----------------------------------------------------------------------------------------

void TKVApplication::Initialize(TWebRequest& ARequest, TWebResponse& AResponse) noexcept {
  FRequest = &ARequest;
  FResponse = &AResponse;
}

void TKVApplication::UnInitialize() noexcept {
  FRequest = nullptr;
  FResponse = nullptr;
  // The uploads belong to the request: they go with it.
  FFileList = nullptr;
}

TAbstractWebRequestFile* TKVApplication::FindFile(std::string_view AFieldName) const {
  if (FFileList == nullptr) return nullptr;
  for (int i = 0; i < FFileList->Count(); ++i) {
    TAbstractWebRequestFile* file = FFileList->Items(i);
    if (SameText(file->FieldName(), AFieldName)) return file;
  }
  return nullptr;
}

void TKVApplication::MarkAccess() noexcept {
  FLastAccess.store(SteadyNow().time_since_epoch().count(), std::memory_order_relaxed);
}

TSteadyClock::duration TKVApplication::IdleFor(TSteadyTime ANow) const noexcept {
  return ANow - TSteadyTime(TSteadyClock::duration(FLastAccess.load(std::memory_order_relaxed)));
}

TDateTime TKVApplication::LastAccess() const {
  const double idleDays = std::chrono::duration<double>(IdleFor(SteadyNow())).count() / SecsPerDay;
  return Now() - idleDays;
}

void TKVApplication::RequireResponse() const {
  if (FRequest == nullptr || FResponse == nullptr) EKVException::Toss(kNoRequest);
}

// ---- TKVApplication: URLs and modes
// ----------------------------------------------------------------------------------

std::string TKVApplication::GetExecAction() const {
  if (!AppFormURL.empty()) return AppFormURL;
  return AppURLBase.find(KVExecPath) == std::string::npos ? AppURLBase + std::string(KVExecPath) : AppURLBase;
}

std::string TKVApplication::GetInternalURLBase() const {
  TKVServerControllerBase* controller = Controller();
  if (GAppType == atISAPI && controller != nullptr && !controller->UseInternalFiles())
    return controller->InternalFilesURL();
  return AppURLBase.find(KVExecPath) == std::string::npos ? AppURLBase + std::string(KVExecPath) : AppURLBase;
}

std::string TKVApplication::ServerOrigin(const TWebRequest& ARequest) {
  const TKVServerControllerBase* controller = Controller();
  const int sslPort = controller != nullptr ? controller->SSLOptions()->Port : 0;
  const bool secure = sslPort > 0 && ARequest.ServerPort() == sslPort;
  TKVServerNames names;
  if (controller != nullptr) names = {controller->PublicHost, controller->BoundIP, controller->MachineName()};
  return PublicOrigin(ARequest, secure ? "https" : "http", names);
}

std::string TKVApplication::FullApplicationURL(const TWebRequest& ARequest) {
  std::string url = ServerOrigin(ARequest);
  if (GAppType == atISAPI) url += ARequest.ScriptName();
  return url;
}

std::string TKVApplication::GetApplicationURL() const {
  RequireResponse();
  return FullApplicationURL(*FRequest);
}

std::string TKVApplication::GetUserCacheURL() const {
  std::string cacheURL = Controller() != nullptr ? Controller()->GetCacheURL() : std::string();
  if (GAppType == atISAPI) cacheURL = KVStringReplace(cacheURL, FAppID + "/", "");
  return KVStringReplace(cacheURL + std::string(kUserCacheFolder) + std::string(UserCacheName()) + "/", "\\", "/");
}

std::string TKVApplication::GetApplicationPath() {
  if (FApplicationPath.empty())
    FApplicationPath = GGetAppPath ? GGetAppPath() : TKVServerControllerBase::GetAppPath();
  return FApplicationPath;
}

bool TKVApplication::GetSecureMode() {
  if (FRequest == nullptr) {
    SecureMode = false;
  } else if (GAppType == atISAPI) {
    // The web server tells whether it received the request over TLS; a request header cannot claim it.
    SecureMode = FRequest->IsSecure();
  } else {
    const int sslPort = Controller() != nullptr ? Controller()->SSLOptions()->Port : 0;
    SecureMode = sslPort >= 1 && sslPort == FRequest->ServerPort();
  }
  return SecureMode;
}

void TKVApplication::SwitchTo(const std::string& AScheme, int APort, int ADefaultPort) {
  RequireResponse();
  const std::string port = APort == ADefaultPort ? std::string() : ":" + IntToStr(APort);
  GoToURL(AScheme + FRequest->Host() + port + IncludeURLPathDelimiter(FormAction) + std::string(kSwitchCall) +
          IntToStr(TrackID) + "/" + FAppID);
}

void TKVApplication::SwitchToSecure() {
  const int sslPort = Controller() != nullptr ? Controller()->SSLOptions()->Port : 0;
  if (!GetSecureMode() && sslPort > 0) SwitchTo("https://", sslPort, kHTTPSPort);
}

void TKVApplication::SwitchToNonSecure() {
  const int port = Controller() != nullptr ? Controller()->Port : 0;
  if (GetSecureMode() && port > 0) SwitchTo("http://", port, kHTTPPort);
}

std::string TKVApplication::GetAcceptLanguage() const {
  return FRequest != nullptr ? FRequest->GetFieldByName("Accept-Language") : std::string();
}

std::string TKVApplication::GetActiveMasterTemplate() const {
  return HTML40FormInterface(GetActiveForm()) != nullptr ? MasterTemplate : std::string();
}

bool TKVApplication::GetDesignMode() const noexcept { return Controller() != nullptr && Controller()->GetDesignMode(); }

// ---- TKVApplication: ending and redirecting ----------------------------------------------------------------------

void TKVApplication::Terminate(const std::string& AMessage) { TerminateAndRedirect({}, AMessage); }

void TKVApplication::TerminateAndRedirect(const std::string& AURL) { TerminateAndRedirect(AURL, {}); }

void TKVApplication::TerminateAndRedirect(const std::string& AURL, const std::string& AMessage) {
  CheckNotServerType(stPage);
  Terminated = true;
  if (!AURL.empty()) {
    RedirectURL = AURL;
    TerminateMessage = AMessage;
    return;
  }
  TerminateMessage = AMessage.empty() ? std::string(TerminatedText) : AMessage;
}

// ---- TKVApplication: messages and windows --------------------------------------------------------------------------

void TKVApplication::ShowMessage(const std::string& AMessage, TKVShowMessageType AType, const std::string& ATemplate) {
  CheckNotServerType(stPage);
  TKVBaseForm* active = GetActiveForm();
  IKVHTML40Form* form = HTML40FormInterface(active);
  const bool sameWindow = AType == smSameWindow || AType == smSameWindowFrame;
  if ((active == nullptr && !sameWindow) || (active != nullptr && form == nullptr)) AType = smSameWindow;
  switch (AType) {
    case smAlert:
      form->AddToInitProc("window.alert(\"" + EscapeJSString(AMessage) + "\");\r\n");
      return;
    case smNewWindow:
      form->get_PageContext()->AddToInitProcNewWindowCode(
          std::string(kMessageWindowOpen) + MessageWindowText(RSMessageDialog) + std::string(kMessageWindowBody) +
          MessageWindowText(AMessage) + std::string(kMessageWindowClose));
      return;
    default:
      ShowMessageInSameWindow(AMessage, AType, ATemplate);
  }
}

void TKVApplication::ShowMessageInSameWindow(const std::string& AMessage, TKVShowMessageType AType,
                                             const std::string& ATemplate) {
  TKVBaseForm* active = GetActiveForm();
  TClass messageClass = active != nullptr ? active->MessageForm() : nullptr;
  // Without a message form there is nowhere to show the text; losing it silently would hide the message.
  if (messageClass == nullptr) EKVException::Toss(RSShowMessageNotSupported);
  TKVBaseForm* messageForm = TKVBaseForm::CreateBare(messageClass, this);
  IKVMessageForm* shower = MessageFormInterface(messageForm);
  if (shower == nullptr) {
    Free(messageForm);
    EKVException::Toss(RSShowMessageNotSupported);
  }
  shower->InitializeAndShow(AMessage, ATemplate.empty() ? std::string(DefaultMessageTemplate) : ATemplate, AType);
}

void TKVApplication::NewWindow(const std::string& AURL, const std::string& AName, int AHeight, int AWidth,
                               TKVWindowOptions AOptions, int ATop, int ALeft) {
  CheckNotServerType(stPage);
  std::string options;
  for (const auto& [option, text] : kWindowOptions)
    if (AOptions.Contains(option)) options += text;
  if (!options.empty() && options.front() == ',') options.erase(0, 1);
  const std::string height = WindowNumber("height=", AHeight);
  const std::string width = WindowNumber("width=", AWidth);
  const std::string top = WindowNumber("top=", ATop);
  const std::string left = WindowNumber("left=", ALeft);
  std::string script = "xNewWindow = window.open(\"" + EscapeJSString(AURL) + "\",\"" + EscapeJSString(AName) +
                       "\",\"" + height + "," + width + ",";
  if (!options.empty())
    script += "," + top + "," + left + "," + options + "\");";
  else
    script += top + "," + left + "," + "\");";
  script += kFocusNewWindow;
  if (IsCallBack) {
    if (FCallBackResponse) FCallBackResponse->AddJavaScriptToExecute(script);
    return;
  }
  if (IKVHTML40Form* form = HTML40FormInterface(GetActiveForm()))
    form->get_PageContext()->AddToInitProcNewWindowCode(script);
}

// ---- TKVApplication: downloads
// ---------------------------------------------------------------------------------------

void TKVApplication::SendStream(std::unique_ptr<TStream> AStream, bool AAttachment, const std::string& AContentType,
                                const std::string& AFileName) {
  RequireResponse();
  FResponse->SetContentStream(std::move(AStream));
  const std::string type = Trim(AContentType);
  FResponse->ContentType = type.empty() ? std::string(UnknownContentType) : type;
  FResponse->SetCustomHeader("Content-Disposition", std::string(AAttachment ? "attachment" : "inline") +
                                                        ";filename=" + QuoteHeaderParameter(AFileName));
  FResponse->SetCustomHeader("Expires", TKVServer::DateTimeToInternetStr(Now(), false));
}

void TKVApplication::SendFile(const std::string& APath, bool AAttachment, const std::string& AContentType,
                              const std::string& AFileName) {
  const std::string fileName = AFileName.empty() ? ExtractFileName(APath) : AFileName;
  const std::string type = AContentType.empty() ? GetContentType(ExtractFileExt(APath)) : AContentType;
  SendStream(std::make_unique<TFileStream>(APath, fmOpenRead | fmShareDenyWrite), AAttachment, type, fileName);
}

// ---- TKVCallback and TKVCallBacks ------------------------------------------------------------------------------------

TKVCallback::TKVCallback(TKVApplication* ASession, TKVCallBackProc AHandler, const std::string& AName,
                         TComponent* AControl)
    : FSession(ASession), FHandler(std::move(AHandler)), FName(AName), FControl(AControl) {}

TOwned<TKVCallback> TKVCallback::Create(TKVApplication* ASession, TKVCallBackProc AHandler, const std::string& AName,
                                        TComponent* AControl) {
  return TOwned<TKVCallback>(new TKVCallback(ASession, std::move(AHandler), AName, AControl));
}

void TKVCallback::PerformCallBack() {
  // The handler may register this name again or free the control, which frees this callback: everything needed
  // afterwards is taken first.
  TKVApplication* session = FSession;
  const TKVCallBackProc handler = FHandler;
  TKVBaseForm* form = session != nullptr ? session->GetActiveForm() : nullptr;
  if (FControl != nullptr && !IsOnForm(FControl, form)) return;
  if (!handler) return;
  TStringList params;
  if (form != nullptr) params.Assign(&form->PostedValues());
  handler(params);
  if (session == nullptr) return;
  IKVAJAXNotificationForm* notifier = AJAXNotificationFormInterface(session->GetActiveForm());
  if (notifier != nullptr && notifier->SendAJAXNotification() && session->CallBackResponse() != nullptr)
    session->CallBackResponse()->AddJavaScriptToExecute(notifier->GetKVAJAXNotificationJSCode());
}

void TKVCallback::Rebind(TKVCallBackProc AHandler, const std::string& AName) {
  FHandler = std::move(AHandler);
  if (FName != AName) FName = AName;
}

TKVCallBacks::TKVCallBacks(TKVApplication* ASession) : TStringList(true), FSession(ASession) {}

bool TKVCallBacks::RegisterCallBack(const std::string& AName, TKVCallBackProc AHandler, TComponent* AControl) {
  const int at = Locate(AName);
  FNext = at < 0 ? Count() + 1 : at + 1;
  if (at < 0) {
    AddObject(AName, TKVCallback::Create(FSession, std::move(AHandler), AName, AControl).release());
    return true;
  }
  // The same control registering the name again keeps its callback object: only the handler changes.
  auto* same = static_cast<TKVCallback*>(Objects(at));
  if (same != nullptr && same->Control() == AControl) {
    same->Rebind(std::move(AHandler), AName);
    return false;
  }
  TOwned<TKVCallback> callback = TKVCallback::Create(FSession, std::move(AHandler), AName, AControl);
  TObject* old = Objects(at);
  PutObject(at, callback.release());
  Free(old);
  return true;
}

int TKVCallBacks::Locate(const std::string& AName) const {
  if (FNext < Count()) {
    const std::string* next = StoredString(FNext);
    if (next != nullptr && CompareStrings(*next, AName) == 0) return FNext;
  }
  return IndexOf(AName);
}

TKVCallback* TKVCallBacks::Find(const std::string& AName) const {
  const int at = IndexOf(AName);
  return at < 0 ? nullptr : static_cast<TKVCallback*>(Objects(at));
}

void TKVCallBacks::PerformCallBack(const std::string& AName) {
  if (TKVCallback* callback = Find(AName)) callback->PerformCallBack();
}

void TKVCallBacks::RemoveControl(const TComponent* AControl) {
  if (AControl == nullptr) return;
  for (int i = Count() - 1; i >= 0; --i) {
    const auto* callback = static_cast<const TKVCallback*>(Objects(i));
    if (callback != nullptr && callback->Control() == AControl) Delete(i);
  }
}

// ---- TKVSessions ----------------------------------------------------------------------------------------------------

TKVSessions::~TKVSessions() { Clear(); }

template <class F>
TKVApplication* TKVSessions::FindAndLock(F AFind, TDeadline ADeadline, int AMaxWaiting, bool* VBusy, bool AHandOut,
                                         TKVApplication** VEnded) {
  // A session found and locked is handed out, or, when it is over, taken out of the registry for the caller to end.
  const auto handOut = [this, AHandOut, VEnded](TKVApplication* ASession) -> TKVApplication* {
    if (ASession == nullptr || !AHandOut || HandOut(ASession)) return ASession;
    *VEnded = ASession;
    return nullptr;
  };
  for (;;) {
    std::shared_ptr<TKVFlexLock> lock;
    {
      std::lock_guard guard(FLock);
      TKVApplication* session = AFind();
      if (session == nullptr || session->TryLock()) return handOut(session);
      lock = session->FLock;
      if (AMaxWaiting > 0 && lock->Waiters() >= AMaxWaiting) {
        if (VBusy != nullptr) *VBusy = true;
        return nullptr;
      }
      lock->JoinWaiters();
    }
    // The wait holds only the lock object: the session itself may be freed meanwhile.
    if (!lock->EnterAsWaiter(ADeadline)) return nullptr;
    {
      std::lock_guard guard(FLock);
      TKVApplication* session = AFind();
      if (session != nullptr && session->FLock == lock) return handOut(session);
    }
    // The session went (or another took its place) while this thread waited: look again.
    lock->Leave();
  }
}

void TKVSessions::AddSessionAndLock(TKVApplication* ASession) {
  // The session is new and nobody else can reach it, so this never waits; it is still taken before the registry
  // lock, which is never held while waiting for a session.
  ASession->Lock();
  std::lock_guard guard(FLock);
  try {
    if (FList.LookUp(ASession->AppID()) != nullptr) EKVException::Toss(kAddSessionError);
    // A name another session answers to falls back to a random one, drawn when first asked for.
    std::string& tag = ASession->FTaggedSessionName;
    if (TagTakenByOther(ASession, tag)) {
      tag.clear();
      ASession->FTagChosen = false;
    }
    FList.Add(ASession->AppID(), ASession);
    if (!tag.empty()) FTags.Add(tag, ASession);
    FCount.fetch_add(1, std::memory_order_relaxed);
    ++FPerClient[TKVStartLimiter::ClientKey(ASession->RemoteAddress())];
    if (!ASession->Answered()) {
      ASession->FUnansweredPlace = FUnansweredBase + static_cast<std::uint32_t>(FUnanswered.size());
      FUnanswered.push_back(ASession);
    }
  } catch (...) {
    ASession->Unlock();
    throw;
  }
}

namespace {

// How long the session may stay idle: its time-out, or, while its browser never came back to it, the controller's
// UnansweredSessionTimeout when that is shorter. Read under the session's lock.
TSteadyClock::duration IdleLimit(const TKVApplication& ASession) {
  const TSteadyClock::duration timeout = std::chrono::minutes(std::max(0, ASession.SessionTimeOut));
  if (ASession.Answered()) return timeout;
  const int unanswered = Controller() != nullptr ? Controller()->UnansweredSessionTimeout : 0;
  return unanswered > 0 ? std::min<TSteadyClock::duration>(timeout, std::chrono::seconds(unanswered)) : timeout;
}

// Whether the session has been idle, on the steady clock, for as long as it may; read under its own lock.
bool PastTimeOut(const TKVApplication& ASession, TSteadyTime ANow) {
  return ASession.IdleFor(ANow) >= IdleLimit(ASession);
}

// A session past its time-out is over, whether or not the sweep has come by yet: every look-up answers as if it were
// gone. A session without time-out is left to the sweep.
bool Over(const TKVApplication& ASession, TSteadyTime ANow) {
  return ASession.SessionTimeOut > 0 && PastTimeOut(ASession, ANow);
}

// Ends a session that a look-up found over and took out of the registry, still locked by the calling thread: it is
// freed on this thread, with the threads that waited for it finding it gone.
void EndOver(TKVApplication* AEnded) {
  if (AEnded == nullptr) return;
  AEnded->Unlock();
  FreeSession(AEnded);
}

}  // namespace

TKVApplication* TKVSessions::LookUp(std::string_view AID) {
  if (AID.empty()) return nullptr;
  TKVApplication* ended = nullptr;
  TKVApplication* session = nullptr;
  {
    std::lock_guard guard(FLock);
    session = FindLive(AID, ended);
  }
  EndOver(ended);
  return session;
}

namespace {

// Waits for a request still using the session (it is no longer registered, so no other can start), then frees it.
void FreeWhenIdle(TKVApplication* ASession) {
  ASession->Lock();
  ASession->Unlock();
  FreeSession(ASession);
}

// Threads that free ASessions sessions together: one for a few, one more per kSessionsPerFreeingThread, no more than
// the cores (nor kMaxFreeingThreads).
unsigned FreeingThreads(std::size_t ASessions) {
  const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
  return static_cast<unsigned>(
      std::clamp<std::size_t>(ASessions / kSessionsPerFreeingThread, 1, std::min(cores, kMaxFreeingThreads)));
}

// Frees sessions taken out of the registry. Freeing a session is mostly giving back its forms' memory, one session
// at a time and independent of the others: many sessions are shared out in batches among helper threads and the
// calling one, each session (with its destroy events) freed on one of them. When no helper can be started, the
// calling thread frees them all.
void FreeUnlisted(const std::vector<TKVApplication*>& ASessions) {
  std::atomic<std::size_t> next{0};
  const auto work = [&ASessions, &next] {
    for (;;) {
      const std::size_t first = next.fetch_add(kFreeingBatch, std::memory_order_relaxed);
      if (first >= ASessions.size()) return;
      const std::size_t end = std::min(first + kFreeingBatch, ASessions.size());
      for (std::size_t i = first; i < end; ++i) FreeWhenIdle(ASessions[i]);
    }
  };
  std::vector<std::jthread> helpers;
  const unsigned threads = FreeingThreads(ASessions.size());
  for (unsigned i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
}

}  // namespace

template <class F>
TKVApplication* TKVSessions::FindForRequest(F AFind, TDeadline ADeadline, int AMaxWaiting, bool* VBusy) {
  TKVApplication* ended = nullptr;
  TKVApplication* session = FindAndLock(AFind, ADeadline, AMaxWaiting, VBusy, true, &ended);
  EndOver(ended);
  return session;
}

bool TKVSessions::HandOut(TKVApplication* ASession) {
  if (Over(*ASession, SteadyNow())) {
    Unlist(ASession);
    return false;
  }
  ASession->FAnswered.store(true, std::memory_order_relaxed);
  DropUnanswered(ASession);
  return true;
}

TKVApplication* TKVSessions::FindLive(std::string_view AID, TKVApplication*& VEnded) {
  TKVApplication* session = FList.LookUp(AID);
  // A session a request holds is in use. Any other is looked at under its own lock, which is free.
  if (session == nullptr || !session->TryLockUnheld()) return session;
  if (!Over(*session, SteadyNow())) {
    session->Unlock();
    return session;
  }
  Unlist(session);
  VEnded = session;
  return nullptr;
}

void TKVSessions::DropUnanswered(TKVApplication* ASession) {
  // A place taken off the front already, or never given, points past the queue or at another session's entry.
  const std::uint32_t index = ASession->FUnansweredPlace - FUnansweredBase;  // wraps as the places do
  if (index < FUnanswered.size() && FUnanswered[index] == ASession) FUnanswered[index] = nullptr;
}

TKVApplication* TKVSessions::LookupAndLock(std::string_view AID, int ATimeoutMs) {
  if (AID.empty()) return nullptr;
  TDeadline deadline;
  if (ATimeoutMs > 0) deadline = TKVFlexLock::TClock::now() + std::chrono::milliseconds(ATimeoutMs);
  return FindForRequest([this, AID] { return FList.LookUp(AID); }, deadline, 0, nullptr);
}

TKVApplication* TKVSessions::LookupAndLockQueued(std::string_view AID, int AMaxWaiting, bool& VBusy) {
  VBusy = false;
  if (AID.empty()) return nullptr;
  return FindForRequest([this, AID] { return FList.LookUp(AID); }, std::nullopt, AMaxWaiting, &VBusy);
}

TKVApplication* TKVSessions::LookupByTaggedNameAndLock(std::string_view AName) {
  if (AName.empty()) return nullptr;
  return FindForRequest([this, AName] { return FTags.Find(AName); }, std::nullopt, 0, nullptr);
}

TKVSessions::TKnown TKVSessions::Known(std::string_view AID, std::string_view AUserAgent) {
  TKVApplication* ended = nullptr;
  TKnown known = TKnown::None;
  {
    std::lock_guard guard(FLock);
    // The hash is fixed at creation, and a listed session is not freed while the registry lock is held.
    if (const TKVApplication* session = FindLive(AID, ended))
      known = session->StartedBy(AUserAgent) ? TKnown::Live : TKnown::OtherBrowser;
  }
  EndOver(ended);
  return known;
}

bool TKVSessions::ProofMatches(std::string_view AID, std::string_view AToken) {
  TKVApplication* ended = nullptr;
  bool matches = false;
  {
    std::lock_guard guard(FLock);
    // The token is fixed at creation, and a listed session is not freed while the registry lock is held.
    const TKVApplication* session = FindLive(AID, ended);
    matches = session != nullptr && session->HasProofToken(AToken);
  }
  EndOver(ended);
  return matches;
}

void TKVSessions::Remove(TKVApplication* ASession) {
  if (ASession == nullptr) return;
  std::lock_guard guard(FLock);
  if (FList.LookUp(ASession->AppID()) == ASession) Unlist(ASession);
}

bool TKVSessions::Terminate(std::string_view AID) {
  if (AID.empty()) return false;
  TKVApplication* session = FindAndLock([this, AID] { return FList.LookUp(AID); }, std::nullopt, 0, nullptr);
  if (session == nullptr) return false;
  {
    std::lock_guard guard(FLock);
    Unlist(session);
  }
  session->Unlock();
  FreeSession(session);
  return true;
}

bool TKVSessions::IsValidSession(const TKVApplication* ASession) {
  std::lock_guard guard(FLock);
  return FList.Exists(ASession);
}

const std::vector<TKVApplication*>& TKVSessions::LockList() {
  FLock.Enter();
  FSnapshot.clear();
  FList.GetObjectList(FSnapshot);
  return FSnapshot;
}

void TKVSessions::UnLockList() {
  FSnapshot.clear();
  FLock.Leave();
}

void TKVSessions::GetList(std::vector<TKVApplication*>& AList) {
  std::lock_guard guard(FLock);
  FList.GetObjectList(AList);
}

void TKVSessions::RemoveExpiredSessions(std::vector<TKVApplication*>& AList) {
  const TSteadyTime now = SteadyNow();
  std::vector<TKVApplication*> sessions;
  std::lock_guard guard(FLock);
  FList.GetObjectList(sessions);
  for (TKVApplication* session : sessions) {
    // A session busy with a request is not idle; the next sweep looks again.
    if (!session->TryLock()) continue;
    if (PastTimeOut(*session, now)) {
      Unlist(session);
      AList.push_back(session);
    }
    session->Unlock();
  }
}

std::size_t TKVSessions::EndUnansweredSessions() {
  std::vector<TKVApplication*> ended;
  {
    const TSteadyTime now = SteadyNow();
    std::lock_guard guard(FLock);
    while (!FUnanswered.empty()) {
      TKVApplication* session = FUnanswered.front();
      // A session a request holds is being answered (or its start is still under way), and one without time-out is
      // the sweep's: each leaves the queue, as an empty place does.
      if (session != nullptr && session->TryLockUnheld()) {
        const bool timed = session->SessionTimeOut > 0;
        if (timed && !PastTimeOut(*session, now)) {
          session->Unlock();
          break;  // the first one still within its time holds back the rest, made after it
        }
        if (timed) {
          Unlist(session);  // which empties its place
          ended.push_back(session);
          continue;
        }
        session->Unlock();
      }
      FUnanswered.pop_front();
      ++FUnansweredBase;
    }
  }
  for (TKVApplication* session : ended) EndOver(session);
  return ended.size();
}

std::vector<TKVApplication*> TKVSessions::UnlistAll() {
  // The tables' memory goes after the registry lock is released.
  TKVSessionList ids;
  TKVNameIndex<TKVApplication*> tags;
  std::deque<TKVApplication*> unanswered;
  {
    std::lock_guard guard(FLock);
    ids = std::exchange(FList, TKVSessionList());
    tags = std::exchange(FTags, TKVNameIndex<TKVApplication*>());
    unanswered = std::exchange(FUnanswered, std::deque<TKVApplication*>());
    FUnansweredBase += static_cast<std::uint32_t>(unanswered.size());
    FPerClient.clear();
    FCount.store(0, std::memory_order_relaxed);
  }
  std::vector<TKVApplication*> sessions;
  ids.GetObjectList(sessions);
  return sessions;
}

void TKVSessions::Clear() {
  // A request starting a session while the registry empties adds it after the take; the next round frees it.
  for (std::vector<TKVApplication*> sessions = UnlistAll(); !sessions.empty(); sessions = UnlistAll())
    FreeUnlisted(sessions);
}

void TKVSessions::Compact() {
  std::lock_guard guard(FLock);
  FList.Compact();
  FTags.Compact();
  // The count per client address loses its entries as their sessions go, but not the buckets that a flood from
  // many addresses made it grow to.
  FPerClient.rehash(0);
}

bool TKVSessions::TagTakenByOther(const TKVApplication* ASession, std::string_view AName) const {
  const TKVApplication* holder = FTags.Find(AName);
  return holder != nullptr && holder != ASession;
}

bool TKVSessions::Retag(TKVApplication* ASession, const std::string& AName) {
  std::lock_guard guard(FLock);
  if (!AName.empty() && TagTakenByOther(ASession, AName)) return false;
  const bool registered = FList.LookUp(ASession->AppID()) == ASession;
  if (registered && FTags.Find(ASession->FTaggedSessionName) == ASession) FTags.Remove(ASession->FTaggedSessionName);
  ASession->FTaggedSessionName = AName;
  if (registered && !AName.empty()) FTags.Add(AName, ASession);
  return true;
}

int TKVSessions::CountFrom(std::string_view AClientAddress) {
  const std::string key = TKVStartLimiter::ClientKey(AClientAddress);
  std::lock_guard guard(FLock);
  const auto found = FPerClient.find(key);
  return found != FPerClient.end() ? found->second : 0;
}

void TKVSessions::Unlist(TKVApplication* ASession) {
  DropUnanswered(ASession);
  if (FList.LookUpAndRemove(ASession->AppID()) == ASession) {
    FCount.fetch_sub(1, std::memory_order_relaxed);
    const auto client = FPerClient.find(TKVStartLimiter::ClientKey(ASession->RemoteAddress()));
    if (client != FPerClient.end() && --client->second <= 0) FPerClient.erase(client);
  }
  if (FTags.Find(ASession->FTaggedSessionName) == ASession) FTags.Remove(ASession->FTaggedSessionName);
}

// ---- TKVSessionLock
// --------------------------------------------------------------------------------------------------

TKVSessionLock& TKVSessionLock::operator=(TKVSessionLock&& AOther) noexcept {
  if (this != &AOther) {
    Unlock();
    FSession = AOther.Release();
  }
  return *this;
}

void TKVSessionLock::Unlock() noexcept {
  TKVApplication* session = std::exchange(FSession, nullptr);
  if (session == nullptr) return;
  session->MarkAccess();
  session->Unlock();
}

TKVApplication* TKVSessionLock::Release() noexcept { return std::exchange(FSession, nullptr); }

// ---- unit functions
// --------------------------------------------------------------------------------------------------

IKVDataModuleList* SessionDataModules(TKVApplication* ASession) { return ASession; }

void SetCurrentSession(TKVApplication* ASession) {
  if (GSetWebApplicationThreadVar) GSetWebApplicationThreadVar(ASession);
}

void FreeSession(TKVApplication* ASession) noexcept {
  if (ASession == nullptr) return;
  TKVApplication* previous = nullptr;
  try {
    if (GGetWebApplicationThreadVar) previous = GGetWebApplicationThreadVar();
    if (previous == ASession) previous = nullptr;  // never left pointing at the freed session
    SetCurrentSession(ASession);
  } catch (...) {
    ReportSwallowedFailure("Making a freed session the thread's");
  }
  Free(ASession);
  try {
    SetCurrentSession(previous);
  } catch (...) {
    ReportSwallowedFailure("Restoring the thread's session");
  }
}

namespace {

// Frees the sessions past their time-out; answers how many.
std::size_t FreeExpiredSessions() {
  std::vector<TKVApplication*> expired;
  GSessions->RemoveExpiredSessions(expired);
  for (TKVApplication* session : expired) FreeSession(session);
  return expired.size();
}

}  // namespace

void SweepExpiredSessions() {
  if (!GSessions) return;
  // The list of expired sessions goes before the heap is given back, so that its pages go too.
  const std::size_t freed = FreeExpiredSessions();
  if (freed == 0) return;
  // The registry's tables grew with the sessions; after many are gone they are made anew at their present size.
  if (freed >= kTrimAfterFreeing) GSessions->Compact();
  // The freed sessions' pages go back to the system: the allocator keeps free pages otherwise (the release build's
  // gives none back on its own), and a sweep after a flood that freed only the last few hundred sessions would leave
  // the pages the first sweep did not find free.
  ReleaseFreeHeap();
}

namespace {
int GInitCount = 0;  // nesting of InitializeKVApplication; touched only by the host's start-up and shutdown
}

void InitializeKVApplication() {
  if (GInitCount++ > 0) return;
  if (!GSessions) GSessions = std::make_unique<TKVSessions>();
  TKVServerControllerServices& services = KVServerControllerServices();
  services.RemoveExpiredSessions = SweepExpiredSessions;
  services.FreeSessions = [] {
    if (GSessions) GSessions->Clear();
  };
  services.SessionAppURLBase = [](TKVApplication* ASession) { return ASession->AppURLBase; };
  // The controller hands the folder to writers: it is made now, on first use.
  services.SessionUserCacheDir = [](TKVApplication* ASession) { return ASession->EnsureUserCacheDir(); };
  services.SessionUserCacheURL = [](TKVApplication* ASession) { return ASession->GetUserCacheURL(); };
}

void FinalizeKVApplication() {
  if (GInitCount > 0 && --GInitCount > 0) return;  // an outer start-up still holds the unit
  if (GSessions) GSessions->Clear();
  TKVServerControllerServices& services = KVServerControllerServices();
  services.RemoveExpiredSessions = nullptr;
  services.FreeSessions = nullptr;
  services.SessionAppURLBase = nullptr;
  services.SessionUserCacheDir = nullptr;
  services.SessionUserCacheURL = nullptr;
}

}  // namespace korvella
