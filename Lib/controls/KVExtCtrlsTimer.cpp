// The timer and the asynchronous notifier (see KVExtCtrlsTimer.h).
#include "Lib/controls/KVExtCtrlsTimer.h"

#include "Lib/controls/KVCompRendering.h"
#include "Lib/core/KVException.h"
#include "Lib/forms/KVFormSession.h"
#include "Lib/forms/KVRenderContext.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVCallBack.h"
#include "Lib/forms/KVXMLTag.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr int kInterval = 1000;
constexpr std::string_view kTimerCallBack = ".DoOnAsyncTimer";
constexpr std::string_view kNotifyCallBack = ".DoOnNotify";
constexpr std::string_view kAsyncOnly = "You only can use %s in Async calls.";

// The page variable that holds a synchronous timer's pending submit, and the script that arms it: after the interval
// the page submits with the timer as the submitting control.
std::string PendingSubmit(const std::string& AName) { return "KVTop()." + AName + "_ID"; }
std::string ArmSubmit(const std::string& AName, int AInterval) {
  return PendingSubmit(AName) + "=setTimeout('KVTop().SubmitClickConfirm(\"" + AName + "\",\"\", false,\"\")'," +
         IntToStr(AInterval) + ");";
}

}  // namespace

// ---- TKVTimer -------------------------------------------------------------------------------------------------------

void TKVTimer::InitControl() {
  inherited::InitControl();
  FEnabled = true;
  Interval = kInterval;
}

void TKVTimer::SetEnabled(bool AValue) {
  FEnabled = AValue;
  set_DoRefreshControl(true);
}

void TKVTimer::DoOnAsyncTimer(TStringList& AParams) {
  SetEnabled(true);
  if (OnAsyncTimer) OnAsyncTimer(this, &AParams);
}

void TKVTimer::Submit(const std::string& AParam) {
  // A submit that was under way when the timer was switched off is not a tick of the timer.
  if (!FEnabled) return;
  FSubmitParam = AParam;
  if (OnTimer) OnTimer(this);
}

TKVSubmitProc TKVTimer::getSubmitProc() {
  return [this](const std::string& AParam) { Submit(AParam); };
}

void TKVTimer::RenderScripts(TKVCompContext* AContext) {
  inherited::RenderScripts(AContext);
  if (AContext == nullptr) return;
  const std::string name = get_HTMLName();
  if (OnAsyncTimer) {
    if (IKVFormSession* session = FormSession(AContext->WebApplication()))
      session->RegisterCallBack(name + std::string(kTimerCallBack),
                                [this](TStringList& AParams) { DoOnAsyncTimer(AParams); }, this);
    AContext->AddToInitProc("window." + name + " = new KVTimer(" + BoolText(FEnabled) + ", " + IntToStr(Interval) +
                            ", \"" + name + std::string(kTimerCallBack) + "\");");
  } else if (FEnabled && Interval > 0) {
    AContext->AddToInitProcDoLastCode(ArmSubmit(name, Interval) + "\r\n");
  } else {
    AContext->AddToInitProc(PendingSubmit(name) + "=null;\r\n");
  }
}

TOwned<TKVXMLTag> TKVTimer::RenderAsync(TKVCompContext* AContext) {
  auto* session = AContext != nullptr ? AContext->WebApplication() : CurrentWebApplication();
  if (session == nullptr || session->CallBackResponse() == nullptr) return nullptr;
  const std::string name = get_HTMLName();
  std::string script;
  if (OnAsyncTimer) {
    script = "window." + name + (FEnabled ? ".startTimer();" : ".stopTimer();");
  } else {
    // A synchronous timer's page holds its pending submit, not a client timer: switched on, the interval starts
    // again from now; switched off, the pending submit is dropped.
    script = "clearTimeout(" + PendingSubmit(name) + ");" +
             (FEnabled && Interval > 0 ? ArmSubmit(name, Interval) : PendingSubmit(name) + "=null;");
  }
  TOwned<TKVXMLTag> tag = TKVXMLTag::Create("timer");
  tag->Contents().AddText(script);
  session->CallBackResponse()->AddTagToExecute(std::move(tag));
  return nullptr;
}

// ---- TKVAJAXNotifier ------------------------------------------------------------------------------------------------

void TKVAJAXNotifier::Notify() {
  const IKVFormSession* session = FormSession(CurrentWebApplication());
  if (session == nullptr || !session->AnsweringCallBack()) throw EKVException(Format(kAsyncOnly, ClassName()));
  if (auto* form = ObjectAs<TKVForm>(Owner())) form->SetKVAJAXNotifier(this);
  FNotify = true;
}

void TKVAJAXNotifier::DoOnNotify(TStringList& /*AParams*/) {
  if (!FNotify) return;
  FNotify = false;
  if (OnNotify) OnNotify(this);
}

void TKVAJAXNotifier::RenderScripts(TKVCompContext* AContext) {
  inherited::RenderScripts(AContext);
  if (AContext == nullptr) return;
  if (IKVFormSession* session = FormSession(AContext->WebApplication()))
    session->RegisterCallBack(get_HTMLName() + std::string(kNotifyCallBack),
                              [this](TStringList& AParams) { DoOnNotify(AParams); }, this);
}

}  // namespace korvella
