// The base of non-visual page components that take part in asynchronous updates (the timer, the asynchronous
// notifier): the refresh flag, and the rendering hooks with their do-nothing defaults.
#pragma once

#include <string>

#include "Lib/forms/KVBaseHTMLComponent.h"
#include "Lib/forms/KVChangeList.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/forms/KVXMLTag.h"

namespace korvella {

class TKVBaseHTML40Component : public TKVBaseHTMLComponent, public virtual IKVHTML40Component {
 public:
  KV_CLASS(TKVBaseHTML40Component, TKVBaseHTMLComponent)
  bool get_DoRefreshControl() const override { return FDoRefreshControl; }
  // Setting it tells the root of the tree (see KVChangeList.h).
  void set_DoRefreshControl(bool AValue) override {
    const bool marked = AValue && !FDoRefreshControl;
    FDoRefreshControl = AValue;
    if (marked) NoteRefreshFlagSet(this);
  }

  // The component's element of an asynchronous reply; nothing to send here.
  virtual TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext);
  // The empty string here.
  std::string RenderCSSClass(TKVCompContext* AContext) override;
  // The empty string here.
  std::string RenderStyle(TKVCompContext* AContext) override;
  // Nothing here.
  void RenderScripts(TKVCompContext* AContext) override;
  // RenderAsync.
  TOwned<TKVXMLTag> RenderAsyncComponent(TKVCompContext* AContext) override;
  // Nothing here.
  void AddAsyncStyle(TKVXMLTag* ATag, const std::string& AStyle) override;
  bool WantsSubmitValidation() override { return false; }

 private:
  bool FDoRefreshControl = false;
};

}  // namespace korvella
