// The two non-visual page components: the timer, which submits the page after an interval or (with OnAsyncTimer)
// makes a callback after an interval and is armed again by the reply; and the asynchronous notifier, which lets code
// running in one callback ask the page for a further callback that raises OnNotify.
#pragma once

#include <string>

#include "Lib/forms/KVBaseHTML40Component.h"
#include "Lib/forms/KVForm.h"
#include "Lib/forms/KVScriptEvents.h"

namespace korvella {

class TKVTimer : public TKVBaseHTML40Component, public virtual IKVSubmitControl {
 public:
  KV_CLASS(TKVTimer, TKVBaseHTML40Component)
  // Milliseconds.
  int Interval = 1000;
  // Raised by a submit of the timer (the synchronous timer).
  TNotifyEvent OnTimer;
  // Raised by the timer's callback; assigned, the timer works asynchronously.
  TKVAsyncEvent OnAsyncTimer;

  bool GetEnabled() const noexcept { return FEnabled; }
  // Stores the value and sets the refresh flag: the next callback reply starts or stops the page's timer.
  void SetEnabled(bool AValue);
  // The timer's callback: Enabled becomes true, then OnAsyncTimer is raised.
  void DoOnAsyncTimer(TStringList& AParams);

  // Stores the parameter and raises OnTimer, only while the timer is enabled.
  virtual void Submit(const std::string& AParam) override;
  TKVSubmitProc getSubmitProc() override;
  std::string GetSubmitParam() const override { return FSubmitParam; }
  // The page's timer: the client object of an asynchronous timer, or the delayed submit of a synchronous one.
  void RenderScripts(TKVCompContext* AContext) override;
  // No element: the reply gets the script that starts or stops the page's timer (the client timer of an
  // asynchronous one, the pending submit of a synchronous one).
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;

  KV_PUBLISHED_PROP(Enabled, GetEnabled, SetEnabled)
  KV_PUBLISHED_VAR(Interval)
  KV_PUBLISHED_VAR(OnTimer)
  KV_PUBLISHED_VAR(OnAsyncTimer)

 protected:
  // Enabled, every second.
  void InitControl() override;

 private:
  bool FEnabled = true;
  std::string FSubmitParam;
};

class TKVAJAXNotifier : public TKVBaseHTML40Component, public virtual IKVAJAXNotifier {
 public:
  KV_CLASS(TKVAJAXNotifier, TKVBaseHTML40Component)
  TNotifyEvent OnNotify;

  // Asks the page for a callback that raises OnNotify; only while a callback is answered (EKVException otherwise).
  void Notify();
  // The notifier's callback: raises OnNotify once per Notify.
  void DoOnNotify(TStringList& AParams);
  bool NotifyPending() const override { return FNotify; }
  std::string NotifyCallBackName() const override { return get_HTMLName() + ".DoOnNotify"; }
  // Registers the callback.
  void RenderScripts(TKVCompContext* AContext) override;

  KV_PUBLISHED_VAR(OnNotify)

 private:
  bool FNotify = false;
};

}  // namespace korvella
