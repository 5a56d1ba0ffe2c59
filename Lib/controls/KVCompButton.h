// The push button: an INPUT of type submit, button or reset, or a BUTTON whose caption underlines its access key.
// A click submits the page for the button when it has an OnClick handler or is a submit button; the submit raises
// OnClick on the server. Its asynchronous element carries the caption, the colour and the common properties.
#pragma once

#include <memory>
#include <string>

#include "Lib/forms/KVControl.h"

namespace korvella {

// The HTML button kind.
KV_ENUM(TKVButtonType, btSubmit, btButton, btReset)

class TKVCustomButton : public TKVCustomControl, public virtual IKVSubmitControl {
 public:
  KV_CLASS(TKVCustomButton, TKVCustomControl)
  TKVButtonType ButtonType = btButton;
  // The access key; empty for none.
  const std::string& GetHotKey() const noexcept { return FHotKey ? *FHotKey : kNoHotKey; }
  void SetHotKey(const std::string& AValue);

  // The caption is the control's text.
  std::string GetCaption() const { return getText(); }
  void SetCaption(const std::string& AValue) { SetText(AValue); }

  // Stores the parameter and raises OnClick.
  void Submit(const std::string& AParam) override;
  // The inherited hooks; then the submit script on the client's click when the button has an OnClick handler or is a
  // submit button.
  void HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) override;
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;

 protected:
  // The button face colour, a form tag, 75 by 25 pixels with its size rendered, focusable.
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;

 private:
  // Whether the button writes its own background colour (and font): a colour other than the button face.
  bool OwnColor() const;

  // Kept apart while set: most buttons have none, and the text in place moved a button up one of the allocator's
  // size classes.
  inline static const std::string kNoHotKey;
  std::unique_ptr<std::string> FHotKey;
};

class TKVButton : public TKVCustomButton {
 public:
  KV_CLASS(TKVButton, TKVCustomButton)
  KV_PUBLISHED_VAR(ButtonType)
  KV_PUBLISHED_PROP(Caption, GetCaption, SetCaption)
  KV_PUBLISHED_PROP(Confirmation, GetConfirmation, SetConfirmation)
  KV_PUBLISHED_VAR(DoSubmitValidation)
  KV_PUBLISHED_PROP(Enabled, Enabled, SetEnabled)
  KV_PUBLISHED_PROP(Color, get_WebColor, set_WebColor)
  KV_PUBLISHED_READONLY(Font, get_WebFont)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_PROP(HotKey, GetHotKey, SetHotKey)
  KV_PUBLISHED_PROP(TabOrder, get_TabOrder, set_TabOrder)
  KV_PUBLISHED_VAR(OnClick)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncClick, aeClick)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncDoubleClick, aeDoubleClick)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncEnter, aeEnter)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncExit, aeExit)
};

}  // namespace korvella
