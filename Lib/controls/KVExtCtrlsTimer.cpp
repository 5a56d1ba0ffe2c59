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
    AContext->AddToInitProcDoLastCode("KVTop()." + name + "_ID=setTimeout('KVTop().SubmitClickConfirm(\"" + name +
                                      "\",\"\", false,\"\")'," + IntToStr(Interval) + ");\r\n");
  } else {
    AContext->AddToInitProc("KVTop()." + name + "_ID=null;\r\n");
  }
}

TOwned<TKVXMLTag> TKVTimer::RenderAsync(TKVCompContext* AContext) {
  auto* session = AContext != nullptr ? AContext->WebApplication() : CurrentWebApplication();
  if (session == nullptr || session->CallBackResponse() == nullptr) return nullptr;
  TOwned<TKVXMLTag> tag = TKVXMLTag::Create("timer");
  tag->Contents().AddText("window." + get_HTMLName() + (FEnabled ? ".startTimer();" : ".stopTimer();"));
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
