// The check box: a browser check box, or ("cool" style) two pictures that toggle a hidden field. The box posts
// "on" or "On" when ticked under HTML name + "_CHECKBOX"; any other posted text unticks it. OnChange follows every
// change of Checked; OnClick follows a submit for the box. Its asynchronous element carries the state and the
// caption (escaped); the page writes the caption as markup.
#pragma once

#include <string>

#include "Lib/forms/KVControl.h"

namespace korvella {

// A browser check box, or two pictures that toggle.
KV_ENUM(TKVCustomCheckBoxStyle, stNormal, stCool)

class TKVCustomCheckBox : public TKVCustomControl,
                          public virtual IKVInputControl,
                          public virtual IKVInputControl40,
                          public virtual IKVSubmitControl {
 public:
  KV_CLASS(TKVCustomCheckBox, TKVCustomControl)
  TKVCustomCheckBoxStyle Style = stNormal;
  // Raised when Checked changes.
  TNotifyEvent OnChange;

  // A posted text: "On" in any case ticks the box, anything else unticks it; a change goes through SetChecked.
  void SetValue(const std::string& AValue) override;
  // On a change: stores, invalidates, raises OnChange.
  virtual void SetChecked(bool AValue);
  virtual bool GetChecked() const { return FChecked; }
  std::string GetCaption() const { return getText(); }
  void SetCaption(const std::string& AValue) { SetText(AValue); }

  // The INPUT carries its own tab index, not the outer SPAN.
  bool get_ShouldRenderTabOrder() const override { return false; }
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  void HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) override;
  // HTML name + "_CHECKBOX", matched exactly.
  void GetInputControlNames(TStrings* ANames) override;
  bool IsForThisControl(const std::string& AName) override;
  // Stores the parameter and raises OnClick.
  void Submit(const std::string& AParam) override;

  KV_PUBLISHED_PROP(Caption, GetCaption, SetCaption)
  KV_PUBLISHED_PROP(Editable, get_Editable, set_Editable)
  KV_PUBLISHED_READONLY(Font, get_WebFont)
  KV_PUBLISHED_PROP(SubmitOnAsyncEvent, get_SubmitOnAsyncEvent, set_SubmitOnAsyncEvent)
  KV_PUBLISHED_VAR(DoSubmitValidation)
  KV_PUBLISHED_VAR(Style)
  KV_PUBLISHED_PROP(TabOrder, get_TabOrder, set_TabOrder)
  KV_PUBLISHED_VAR(OnClick)
  KV_PUBLISHED_VAR(OnChange)

 protected:
  // A form tag, 121 by 21 pixels, focusable, normal style, not checked.
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;

 private:
  std::string InputName() const { return get_HTMLName() + "_CHECKBOX"; }
  // The script that toggles the cool box's field and picture (and submits when there is an OnClick handler).
  std::string CoolToggleScript() const;
  void RenderNormal(TKVCompContext* AContext, TKVHTMLTag* ASpan);
  void RenderCool(TKVCompContext* AContext, TKVHTMLTag* ASpan);

  bool FChecked = false;
};

class TKVCheckBox : public TKVCustomCheckBox {
 public:
  KV_CLASS(TKVCheckBox, TKVCustomCheckBox)
  KV_PUBLISHED_PROP(Checked, GetChecked, SetChecked)
  KV_PUBLISHED_PROP(Confirmation, GetConfirmation, SetConfirmation)
  KV_PUBLISHED_PROP(Enabled, Enabled, SetEnabled)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncClick, aeClick)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncChange, aeChange)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncEnter, aeEnter)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncExit, aeExit)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncKeyDown, aeKeyDown)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncKeyUp, aeKeyUp)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncKeyPress, aeKeyPress)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseDown, aeMouseDown)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseMove, aeMouseMove)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseOver, aeMouseOver)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseOut, aeMouseOut)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseUp, aeMouseUp)
};

// Registers the cool box's two pictures as built-in files.
void RegisterCheckBoxFiles();

}  // namespace korvella
