// The single-line edit (also a password field): an INPUT whose value the browser posts back, applied through
// SetValue; Enter in it submits the page for the edit, which raises OnSubmit or the form's default action. An edit
// that cannot be edited shows as a label when NonEditableAsLabel is set. Its asynchronous element carries the text,
// the read-only flag (also set while the edit cannot be edited), the length limit, colour and alignment, and the
// common properties; when the edit turned from an input into a label or back since its element was rendered, the
// element also carries the new element's markup ("outerhtml"), which takes the old one's place on the page.
//
// A read-only or disabled edit takes no posted value: the browser offers no way to change it, so a value posted for
// it is not the user's.
#pragma once

#include <string>

#include "Lib/forms/KVControl.h"

namespace korvella {

class TKVCustomEdit : public TKVCustomControl,
                      public virtual IKVInputControl,
                      public virtual IKVInputControl40,
                      public virtual IKVSubmitControl {
 public:
  KV_CLASS(TKVCustomEdit, TKVCustomControl)
  TAlignment GetAlignment() const noexcept { return FAlignment; }
  TKVColor GetBGColor() const noexcept { return FBGColor; }
  // The background colour while the edit has the focus; clNone for none.
  TKVColor GetFocusColor() const noexcept { return FFocusColor; }
  // The longest text; 0 for no limit.
  int GetMaxLength() const noexcept { return FMaxLength; }
  bool GetReadOnly() const noexcept { return FReadOnly; }
  // The page refuses to submit while the edit is empty.
  bool GetRequired() const noexcept { return FRequired; }
  bool GetPasswordPrompt() const noexcept { return FPasswordPrompt; }
  // Each stores the value and, when it changed, invalidates.
  void SetAlignment(TAlignment AValue);
  void SetBGColor(TKVColor AValue);
  void SetFocusColor(TKVColor AValue);
  void SetMaxLength(int AValue);
  void SetReadOnly(bool AValue);
  void SetRequired(bool AValue);
  // The input type follows: "PASSWORD" or "TEXT".
  void SetPasswordPrompt(bool AValue);
  const std::string& InputType() const noexcept { return FInputType; }
  // Raised when Enter is pressed in the edit.
  TNotifyEvent OnSubmit;

  // A posted value: the parent is told first when it asks to be; then, when it differs from the text, the text takes
  // it and the edit is not sent back (the browser shows it already). Nothing happens while the edit is read-only or
  // disabled.
  void SetValue(const std::string& AValue) override;
  // Stores the parameter; raises OnSubmit, or without it the form's OnDefaultAction, with the edit as sender.
  void Submit(const std::string& AParam) override;
  bool get_ShouldRenderTabOrder() const override { return get_Editable() || !get_NonEditableAsLabel(); }

  // The inherited hooks; the return key submits when there is an OnSubmit handler or a default action; the focus
  // colour comes and goes with the focus.
  void HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) override;
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  // The inherited style, the font colour, the background colour and the alignment.
  std::string RenderStyle(TKVCompContext* AContext) override;

  KV_PUBLISHED_PROP(Alignment, GetAlignment, SetAlignment)
  KV_PUBLISHED_PROP(BGColor, GetBGColor, SetBGColor)
  KV_PUBLISHED_PROP(FocusColor, GetFocusColor, SetFocusColor)
  KV_PUBLISHED_VAR(DoSubmitValidation)
  KV_PUBLISHED_PROP(Editable, get_Editable, set_Editable)
  KV_PUBLISHED_PROP(NonEditableAsLabel, get_NonEditableAsLabel, set_NonEditableAsLabel)
  KV_PUBLISHED_READONLY(Font, get_WebFont)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_PROP(MaxLength, GetMaxLength, SetMaxLength)
  KV_PUBLISHED_PROP(ReadOnly, GetReadOnly, SetReadOnly)
  KV_PUBLISHED_PROP(Required, GetRequired, SetRequired)
  KV_PUBLISHED_PROP(SubmitOnAsyncEvent, get_SubmitOnAsyncEvent, set_SubmitOnAsyncEvent)
  KV_PUBLISHED_PROP(TabOrder, get_TabOrder, set_TabOrder)
  KV_PUBLISHED_VAR(OnSubmit)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncClick, aeClick)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncDoubleClick, aeDoubleClick)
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

 protected:
  // No colours, a form tag, input type "TEXT", 121 by 21 pixels with the size rendered, left-aligned, focusable.
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;
  // Whether a posted value may change the edit: not while it is read-only or disabled.
  bool TakesPostedValues() const { return !FReadOnly && Enabled(); }

 private:
  // The form's default action that Enter runs without OnSubmit; null when there is none.
  TNotifyEvent* DefaultAction() const;
  // What the edit shows when it is rendered as a label: its text, or one "*" per character of a password.
  std::string LabelText() const;
  TOwned<TKVHTMLTag> RenderAsLabel(TKVCompContext* AContext);
  bool ShownAsLabel() const { return !get_Editable() && get_NonEditableAsLabel(); }

  // What the edit's element on the page is: none rendered yet, an input or a label.
  enum class TPageElement { None, Input, Label };
  TPageElement FPageElement = TPageElement::None;

  TAlignment FAlignment = taLeftJustify;
  TKVColor FBGColor = clNone;
  TKVColor FFocusColor = clNone;
  int FMaxLength = 0;
  bool FReadOnly = false;
  bool FRequired = false;
  bool FPasswordPrompt = false;
  std::string FInputType;
};

class TKVEdit : public TKVCustomEdit {
 public:
  KV_CLASS(TKVEdit, TKVCustomEdit)
  // Empties the text.
  void Clear() { SetText({}); }
  KV_PUBLISHED_PROP(Enabled, Enabled, SetEnabled)
  KV_PUBLISHED_PROP(PasswordPrompt, GetPasswordPrompt, SetPasswordPrompt)
  KV_PUBLISHED_PROP(Text, getText, SetText)
};

}  // namespace korvella
