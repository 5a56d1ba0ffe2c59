// The single radio button: buttons that share a Group exclude each other in the browser, which posts the chosen
// button's Value under the group's name. Every button of the group takes that posted value and is checked when it
// equals its own Value (ignoring case). Its asynchronous element carries the state and the caption (escaped).
#pragma once

#include <string>

#include "Lib/forms/KVControl.h"

namespace korvella {

class TKVCustomRadioButton : public TKVCustomControl,
                             public virtual IKVInputControl,
                             public virtual IKVInputControl40,
                             public virtual IKVSubmitControl {
 public:
  KV_CLASS(TKVCustomRadioButton, TKVCustomControl)
  // The name the buttons that exclude each other share; also the posted field.
  std::string Group;
  // What the button posts when chosen.
  std::string Value;

  bool GetChecked() const noexcept { return FChecked; }
  // Stores and invalidates.
  void SetChecked(bool AValue);
  std::string GetCaption() const { return getText(); }
  void SetCaption(const std::string& AValue) { SetText(AValue); }

  // Checked becomes whether the posted text equals Value (ignoring case); no event.
  void SetValue(const std::string& AValue) override;
  // While designed, a Value that is empty or still the old name follows the new name.
  void SetName(const std::string& NewName) override;
  // Radio buttons report no tab order of their own: the browser moves between the buttons of a group itself.
  int getTabOrder() const override { return 0; }
  // Group, compared ignoring case: every button of the group gets the group's posted value.
  void GetInputControlNames(TStrings* ANames) override;
  bool IsForThisControl(const std::string& AName) override;
  // Stores the parameter and raises OnClick.
  void Submit(const std::string& AParam) override;
  void HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) override;
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;

  KV_PUBLISHED_PROP(Caption, GetCaption, SetCaption)
  KV_PUBLISHED_READONLY(Font, get_WebFont)
  KV_PUBLISHED_VAR(DoSubmitValidation)
  KV_PUBLISHED_VAR(OnClick)

 protected:
  // A form tag, 121 by 21 pixels, focusable, Group "no group", Value the control's Name.
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;

 private:
  std::string SelectScript() const;
  bool FChecked = false;
};

class TKVRadioButton : public TKVCustomRadioButton {
 public:
  KV_CLASS(TKVRadioButton, TKVCustomRadioButton)
  KV_PUBLISHED_PROP(Editable, get_Editable, set_Editable)
  KV_PUBLISHED_PROP(Checked, GetChecked, SetChecked)
  KV_PUBLISHED_VAR(Group)
  KV_PUBLISHED_VAR(Value)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_PROP(SubmitOnAsyncEvent, get_SubmitOnAsyncEvent, set_SubmitOnAsyncEvent)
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

}  // namespace korvella
