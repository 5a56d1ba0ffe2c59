// Request execution on a session (see KVServer.h): starting a session and showing its first form, the three roads
// of Exec (callback, in step, out of step), the browser-size report, and the small replies they write (script pages
// that submit the page again, redirects and termination pages).
//
// Everything runs on the request thread that holds the session's lock. A session that terminates is released by
// this thread first and then freed through the registry, once its reply has been written.
//
// Texts that reach a page or a script here come from the request (the upload flow's control name and parameter)
// or from application code (redirect URLs, termination messages): each is escaped for the context it lands in.
#include <memory>
#include <string>
#include <string_view>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVProtocol.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVStreams.h"
#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVBrowserDetection.h"
#include "Lib/server/KVCallBack.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVServerPages.h"
#include "Lib/server/KVSessionCookies.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/ContentParser.h"
#include "platform/web/WebRequest.h"
#include "platform/web/WebResponse.h"

namespace korvella {

namespace {

// ---- names -----------------------------------------------------------------------------------------------------

constexpr std::string_view kConnectionClose = "Connection: close";

// ---- small helpers ------------------------------------------------------------------------------------------------

// A new session not registered yet: freed on failure, with the thread's current session cleared.
struct TNewSessionFreer {
  void operator()(TKVApplication* ASession) const noexcept { FreeSession(ASession); }
};
using TNewSession = std::unique_ptr<TKVApplication, TNewSessionFreer>;

// Unbinds the session held by VSession from the request pair when the holder goes (the session may have been
// released and freed meanwhile, in which case there is nothing to unbind).
class TRequestBinding {
 public:
  explicit TRequestBinding(TKVSessionLock& ALock) noexcept : FLock(ALock) {}
  ~TRequestBinding() {
    if (FLock) FLock->UnInitialize();
  }
  TRequestBinding(const TRequestBinding&) = delete;
  TRequestBinding& operator=(const TRequestBinding&) = delete;

 private:
  TKVSessionLock& FLock;
};

// The session serves the request: uploads and the request pair are bound, and it is the thread's current session.
void BindRequest(TKVApplication& ASession, TWebRequest& ARequest, TWebResponse& AResponse) {
  TAbstractWebRequestFiles& files = ARequest.Files();
  ASession.SetFileList(files.Count() > 0 ? &files : nullptr);
  ASession.Initialize(ARequest, AResponse);
  SetCurrentSession(&ASession);
}

std::string ActiveFormName(const TKVApplication& ASession) {
  const TKVBaseForm* form = ASession.GetActiveForm();
  return form != nullptr ? form->Name() : std::string();
}

// A window size the browser reported: a number outside 0 .. 65535 is as malformed as text that is none, and
// ADefault stands.
int WindowSize(const std::string& AText, int ADefault) {
  int value = 0;
  if (!TryStrToInt(AText, value) || value < 0 || value > LargestWindowSize) return ADefault;
  return value;
}

bool HasReply(TWebResponse& AResponse) { return AResponse.ContentStream() != nullptr || !AResponse.Content.empty(); }

// The URL a page submits to again: the URL base ("/" when empty, ending in "/") followed by AQuery, without its
// first "/$".
std::string ResubmitURL(const TKVApplication& ASession, const std::string& AQuery = {}) {
  std::string url = ASession.AppURLBase.empty() ? std::string("/") : ASession.AppURLBase;
  if (url.back() != '/') url += '/';
  url += AQuery;
  const std::size_t at = url.find(KVExecPath);
  if (at != std::string::npos) url.erase(at, KVExecPath.size());
  return url;
}

// Renders the active form into a new render stream, which becomes the reply's content when it holds anything.
void RenderActiveForm(TKVApplication& ASession, TWebResponse& AResponse) {
  auto stream = std::make_unique<TKVRenderStream>();
  ASession.GenerateActiveForm(stream.get());
  if (stream->Size() > 0) AResponse.SetContentStream(std::move(stream));
}

// A terminated session is given up by this thread and freed through the registry (which takes its lock itself).
void EndTerminatedSession(TKVSessionLock& VSession) {
  TKVApplication* session = VSession.Get();
  const std::string id = session->AppID();
  session->UnInitialize();
  SetCurrentSession(nullptr);
  VSession.Unlock();
  GSessions->Terminate(id);
}

// The form a new session starts on, when nothing else named one: the page form of the request's page, or a new
// main form.
TKVBaseForm* MakeStartForm(TKVApplication& ASession, TKVBaseForm* AForm) {
  if (AForm != nullptr || !ASession.AppFormURL.empty()) {
    if (AForm != nullptr && !IsSupportedFormType(AForm) && ASession.AppFormURL.empty())
      throw EKVException(RSMustBeAppForm);
    return AForm;
  }
  if (gMainFormClass == nullptr) throw EDeviceNotSupported(RSDeviceNotSupported);
  TKVBaseForm* form = TKVBaseForm::CreateForm(gMainFormClass, &ASession);
  form->ForceAlign();
  return form;
}

}  // namespace

// ---- start --------------------------------------------------------------------------------------------------------

std::string TKVServer::StartURL(const TKVApplication& ASession, TWebRequest& ARequest) {
  const std::string& base = ASession.AppURLBase;
  if (base.find(KVExecPath) != std::string::npos) return base;
  return ARequest.ScriptName() + base + std::string(KVExecPath);
}

bool TKVServer::Start(const TKVStartRequest& AStart, std::string& VStartURL, TKVSessionLock& VSession,
                      TWebRequest& ARequest, TWebResponse& AResponse) {
  TNewSession created(TKVApplication::Create(DetermineBrowser(AStart.UserAgent), AStart.UserAgent,
                                             AStart.ClientAddress, AStart.UserName, AStart.Password,
                                             ARequest.Referer(), &ARequest.QueryFields(),
                                             ARequest.ScriptName() + std::string(KVExecPath)));
  // A "bind" in the start's query names nothing: a client that chose a session's tag could hand that session to
  // another browser, or take over the one it was handed. The tag stays the session's random one.
  BindRequest(*created, ARequest, AResponse);
  VStartURL = StartURL(*created, ARequest);
  GSessions->AddSessionAndLock(created.get());
  VSession = TKVSessionLock(created.release());
  TRequestBinding binding(VSession);

  TKVApplication& session = *VSession.Get();
  TKVBaseForm* form = nullptr;
  if (gServerController != nullptr) gServerController->DoNewSession(&session, form);
  // The dispatcher matches application-form responders only when the URL-map unit that makes their forms is there.
  const auto& createAppForm = KVServerServices().CreateFormInstance;
  if (AStart.AppFormResponder != nullptr && createAppForm) {
    form = createAppForm(AStart.AppFormResponder, &session, ARequest);
    session.AppFormURL = KVStringReplace(session.AppURLBase + AStart.AppFormPath, KVExecPath, "");
  }
  if (form == nullptr && PageFormClass() != nullptr && session.AppFormURL.empty())
    form = TKVBaseForm::CreateForm(PageFormClass(), &session);
  form = MakeStartForm(session, form);
  if (form != nullptr) form->Show();
  return true;
}

// ---- exec ---------------------------------------------------------------------------------------------------------

void TKVServer::Exec(TKVSessionLock& VSession, std::uint32_t ATrack, TStrings& AParams,
                     const std::string& /*AClientAddress*/, TWebRequest& ARequest, TWebResponse& AResponse,
                     TCmdCondition ACommand) {
  if (gServerController == nullptr) throw EKVException(RSNoServerController);
  TKVApplication* session = VSession.Get();
  if (session == nullptr) return;
  BindRequest(*session, ARequest, AResponse);
  TRequestBinding binding(VSession);
  session->IsCallBack = ACommand == cmdCallback;
  // Callback values arrive as UTF-8, which is this platform's own text: no conversion is due.
  if (session->IsCallBack)
    ExecCallback(VSession, AParams, AResponse);
  else if (session->PostedFromCurrentPage(ATrack))
    ExecWhenTracIDIsInSync(VSession, AParams, AResponse, ACommand);
  else
    ExecWhenTracIDIsNotInSync(VSession, ATrack, AParams, AResponse);
}

void TKVServer::ExecCallback(TKVSessionLock& VSession, TStrings& AParams, TWebResponse& AResponse) {
  TKVApplication& session = *VSession.Get();
  TKVCallBackResponse& reply = *session.CallBackResponse();
  const std::string formName = ActiveFormName(session);
  // Nothing of an earlier callback's reply may go out again, also when this request runs no handler.
  reply.Initialize();
  if (!(session.Terminated && !session.RedirectURL.empty())) session.ExecuteActiveForm(AParams);
  // A live session's cookies are set here, once for the whole reply, with the track id the execution left.
  CheckForTerminated(AResponse, session);
  auto stream = std::make_unique<TKVRenderStream>();
  if (!session.Terminated) {
    if (ActiveFormName(session) != formName) {
      // The track id keeps the URL new; the session id never goes into a URL, where logs and referrers keep it.
      const std::string url = ResubmitURL(session, "?" + IntToStr(session.TrackID));
      reply.AddJavaScriptToExecute(ResubmitScript(CallBackResubmit, url, AParams));
    } else {
      session.GenerateActiveForm(nullptr);
      reply.SetSubmitURL(session.GetExecAction());
    }
  }
  reply.StreamResponse(*stream);
  AResponse.ContentType = std::string(CallbackContentType);
  stream->SetPosition(0);
  if (stream->Size() > 0)
    AResponse.SetContentStream(std::move(stream));
  else if (AResponse.ContentStream() != nullptr && AResponse.ContentStream()->Size() == 0)
    AResponse.SetContentStream(nullptr);
  if (session.Terminated) EndTerminatedSession(VSession);
}

void TKVServer::ExecWhenTracIDIsInSync(TKVSessionLock& VSession, TStrings& AParams, TWebResponse& AResponse,
                                       TCmdCondition ACommand) {
  TKVApplication& session = *VSession.Get();
  const std::string formName = ActiveFormName(session);
  if (!(session.Terminated && !session.RedirectURL.empty())) session.ExecuteActiveForm(AParams);
  // A live session's cookies are set here, once for the whole reply, with the track id the execution left.
  CheckForTerminated(AResponse, session);
  if (!HasReply(AResponse)) {
    if (!session.RedirectURL.empty()) {
      GenerateRedirect(session, AResponse);
    } else if (ACommand == cmdUpdate || ACommand == cmdUpload) {
      if (ActiveFormName(session) != formName || ACommand == cmdUpload) {
        AResponse.SetContentStream(nullptr);
        const TResubmitStyle& style = ACommand == cmdUpdate ? UpdateResubmit : UploadResubmit;
        AResponse.Content = ScriptPage(ResubmitScript(style, ResubmitURL(session), AParams));
      } else {
        RenderActiveForm(session, AResponse);
      }
    } else {
      RenderActiveForm(session, AResponse);
    }
  }
  if (session.Terminated) EndTerminatedSession(VSession);
}

void TKVServer::ExecWhenTracIDIsNotInSync(TKVSessionLock& VSession, std::uint32_t ATrack, TStrings& AParams,
                                          TWebResponse& AResponse) {
  TKVApplication& session = *VSession.Get();
  bool execute = false;
  bool handled = false;
  gServerController->DoBackButton(static_cast<int>(ATrack), static_cast<int>(session.TrackID),
                                  AParams.Values(FormNameField), handled, execute);
  if (execute) session.ExecuteActiveForm(AParams);
  if (session.Terminated) {
    AddExpiredSessionCookie(session, AResponse);
    TerminateApplication(session, AResponse);
  } else if (!session.RedirectURL.empty()) {
    GenerateRedirect(session, AResponse);
  } else if (!HasReply(AResponse)) {
    // A reply the execution wrote itself (a download) is kept.
    RenderActiveForm(session, AResponse);
  }
  if (session.Terminated) EndTerminatedSession(VSession);
}

void TKVServer::ShowActiveForm(TKVSessionLock& VSession, TWebRequest& ARequest, TWebResponse& AResponse,
                               bool ASetCookies) {
  TKVApplication* session = VSession.Get();
  if (session == nullptr) return;
  BindRequest(*session, ARequest, AResponse);
  TRequestBinding binding(VSession);
  session->IsCallBack = false;
  if (ASetCookies) SetAppCookies(*session, AResponse);
  RenderActiveForm(*session, AResponse);
}

// ---- size report --------------------------------------------------------------------------------------------------

void TKVServer::ServeFormResizeCommand(TKVApplication* ASession, std::uint32_t ATrack, TWebRequest& ARequest,
                                       TWebResponse& AResponse, TStrings& AParams,
                                       const std::string& /*AClientAddress*/) {
  if (ASession == nullptr) return;
  BindRequest(*ASession, ARequest, AResponse);
  TKVBaseForm* form = ASession->GetActiveForm();
  if (IKVHTML40Form* page = HTML40FormInterface(form)) {
    const int width = WindowSize(AParams.Values(WidthField), form->Width());
    const int height = WindowSize(AParams.Values(HeightField), form->Height());
    if (IKVHTML40Component* component = HTML40ComponentInterface(form)) component->set_DoRefreshControl(false);
    page->SetBounds(0, 0, width, height);
    ASession->FormWidth = width;
    ASession->FormHeight = height;
    Log(RSLogResizeCommand + IntToStr(width) + "," + IntToStr(height));
  }
  if (ATrack == 0) return;
  IKVHTML40Container* container = HTML40ContainerInterface(form);
  const std::string positions = container != nullptr ? container->GenerateControlPositions() : std::string();
  AResponse.Content = ResizeDonePage(positions);
}

// ---- replies ------------------------------------------------------------------------------------------------------

void TKVServer::CheckForTerminated(TWebResponse& AResponse, TKVApplication& ASession) {
  if (!ASession.Terminated) {
    SetAppCookies(ASession, AResponse);
    return;
  }
  AddExpiredSessionCookie(ASession, AResponse);
  TerminateApplication(ASession, AResponse);
}

void TKVServer::TerminateApplication(TKVApplication& ASession, TWebResponse& AResponse) {
  const std::string& message = ASession.TerminateMessage;
  if (!ASession.RedirectURL.empty()) {
    AResponse.SetContentStream(nullptr);
    if (ASession.IsCallBack) {
      ASession.CallBackResponse()->AddJavaScriptToExecute(LocationScript(ASession.RedirectURL));
      return;
    }
    const int delay = gServerController != nullptr ? gServerController->RedirectMsgDelay * 10 : 0;
    const std::string body = EscapeHTMLText(message);
    AResponse.Content = message.empty() ? RefreshPage(0, ASession.RedirectURL, nullptr)
                                        : RefreshPage(delay, ASession.RedirectURL, &body);
    return;
  }
  if (message.empty()) return;
  AResponse.SetContentStream(nullptr);
  if (ASession.IsCallBack) {
    ASession.CallBackResponse()->AddJavaScriptToExecute(TerminationCallBackScript(message));
    return;
  }
  AResponse.Content = TerminationPage(message);
}

void TKVServer::GenerateRedirect(TKVApplication& ASession, TWebResponse& AResponse) {
  AResponse.CustomHeaders.Add(std::string(kConnectionClose));
  AResponse.Content = RefreshPage(0, ASession.RedirectURL, nullptr);
}

}  // namespace korvella
