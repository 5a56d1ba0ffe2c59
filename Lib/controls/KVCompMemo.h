// The multi-line input: a TEXTAREA whose text the browser posts back, applied through SetValue (line breaks become
// CR LF). Its asynchronous element carries the text, the read-only flag, the colour and the common properties; a
// posted text is always sent back.
//
// A disabled memo takes no posted value. With a MaxLength, a longer posted text is cut to it (a line break counts one
// character), whatever the browser let through.
#pragma once

#include <memory>
#include <string>

#include "Lib/forms/KVControl.h"

namespace korvella {

class TKVCustomMemo : public TKVCustomControl, public virtual IKVInputControl, public virtual IKVInputControl40 {
 public:
  KV_CLASS(TKVCustomMemo, TKVCustomControl)
  // The text, one entry a line; its changes mark the control for the next update.
  TStringList* GetLines() const noexcept { return FLines.get(); }
  // Copies the lines of AValue; the text ends with a line break from now on.
  void SetLines(const TStrings* AValue);
  TKVColor GetBGColor() const noexcept { return FBGColor; }
  bool GetVertScrollBar() const noexcept { return FVertScrollBar; }
  // Both invalidate on a change.
  void SetBGColor(TKVColor AValue);
  void SetVertScrollBar(bool AValue);
  // The longest text in characters, a line break counting one; 0: no limit. Invalidates on a change.
  int GetMaxLength() const noexcept { return FMaxLength; }
  void SetMaxLength(int AValue);
  // No word wrap; a horizontal scroll bar.
  bool HorizScrollBar = false;
  bool InvisibleBorder = false;
  // The page refuses to submit while the memo is empty.
  bool Required = false;
  // Whether the text last posted or set ended with a line break.
  bool EndsWithBreak() const noexcept { return FEndsWithBreak; }

  // A posted text: the parent is told first when it asks to be; line breaks become CR LF; the lines take the text
  // and the memo is sent back. Nothing happens while the memo is disabled.
  void SetValue(const std::string& AValue) override;
  // Empties the lines.
  virtual void Clear();
  std::string getText() const override;
  void SetText(const std::string& AValue) override;
  void TextChangedNotification() override;

  // The text as both renderings show it: without its final line break unless the text ended with one.
  std::string PreparedText() const;
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  // The inherited style, the background colour, the hidden scroll bar and the invisible border.
  std::string RenderStyle(TKVCompContext* AContext) override;

  KV_PUBLISHED_PROP(BGColor, GetBGColor, SetBGColor)
  KV_PUBLISHED_PROP(Editable, get_Editable, set_Editable)
  KV_PUBLISHED_READONLY(Font, get_WebFont)
  KV_PUBLISHED_VAR(InvisibleBorder)
  KV_PUBLISHED_VAR(HorizScrollBar)
  KV_PUBLISHED_PROP(VertScrollBar, GetVertScrollBar, SetVertScrollBar)
  KV_PUBLISHED_VAR(Required)
  KV_PUBLISHED_PROP(TabOrder, get_TabOrder, set_TabOrder)
  KV_PUBLISHED_PROP(SubmitOnAsyncEvent, get_SubmitOnAsyncEvent, set_SubmitOnAsyncEvent)
  KV_PUBLISHED_PROP(MaxLength, GetMaxLength, SetMaxLength)

 protected:
  // A form tag, 121 by 121 pixels with the size rendered, no colour, a vertical scroll bar, focusable.
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;
  // For controls that fill the lines from elsewhere (a bound memo): whether the text they stand for ends with a break.
  void SetEndsWithBreak(bool AValue) noexcept { FEndsWithBreak = AValue; }

 private:
  std::unique_ptr<TStringList> FLines = std::make_unique<TStringList>();
  TKVColor FBGColor = clNone;
  bool FVertScrollBar = true;
  bool FEndsWithBreak = true;
  int FMaxLength = 0;
  bool FMaxLengthChanged = false;
};

class TKVMemo : public TKVCustomMemo {
 public:
  KV_CLASS(TKVMemo, TKVCustomMemo)
  KV_PUBLISHED_PROP(Enabled, Enabled, SetEnabled)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_READONLY(Lines, GetLines)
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
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncSelect, aeSelect)
};

}  // namespace korvella
