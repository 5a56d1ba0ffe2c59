// The label: a SPAN (or a LABEL bound to the control it names) holding its caption, escaped unless it is raw
// markup; it follows its text's size unless AutoSize is off. Its asynchronous element carries the same text as inner
// HTML, the alignment and background colour as a style, and the common properties.
#pragma once

#include <string>

#include "Lib/forms/KVControl.h"

namespace korvella {

class TKVCustomLabel : public TKVCustomControl {
 public:
  KV_CLASS(TKVCustomLabel, TKVCustomControl)
  KV_NOTIFIED_OF_REMOVALS
  // The caption is the control's text.
  std::string GetCaption() const { return getText(); }
  void SetCaption(const std::string& AValue) { SetText(AValue); }
  TAlignment GetAlignment() const noexcept { return FAlignment; }
  // Invalidates on a change.
  void SetAlignment(TAlignment AValue);
  // The control's colour.
  TKVColor GetBGColor() const { return get_WebColor(); }
  void SetBGColor(TKVColor AValue) { set_WebColor(AValue); }
  // The control the label names; cleared when it goes.
  TKVCustomControl* GetForControl() const noexcept { return FForControl; }
  void SetForControl(TKVCustomControl* AValue);
  bool NoWrap = false;
  bool ConvertSpaces = false;
  // The caption is markup, written unescaped.
  bool RawText = false;
  bool HasTabOrder = false;

  // Switched on, the size is no longer rendered (RenderSize off).
  void SetAutoSize(bool AValue) override;
  bool get_ShouldRenderTabOrder() const override { return HasTabOrder; }
  bool get_HasTabOrder() const override { return HasTabOrder; }

  // The label's content in both renderings: the caption (escaped unless RawText, blanks as set), in NOBR with
  // NoWrap; "<span></span>" for an empty caption.
  std::string RenderLabelText() const;
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  // Writes the size only when RenderSize is on and AutoSize off.
  std::string RenderStyle(TKVCompContext* AContext) override;

  void Notification(TComponent* AComponent, TOperation Operation) override;

  KV_PUBLISHED_PROP(Alignment, GetAlignment, SetAlignment)
  KV_PUBLISHED_PROP(BGColor, GetBGColor, SetBGColor)
  KV_PUBLISHED_READONLY(Font, get_WebFont)
  KV_PUBLISHED_VAR(NoWrap)
  KV_PUBLISHED_VAR(ConvertSpaces)
  KV_PUBLISHED_PROP(ForControl, GetForControl, SetForControl)
  KV_PUBLISHED_VAR(HasTabOrder)

 protected:
  // 121 by 21 pixels, AutoSize on (so no size rendered), left-aligned, no colour, outside the tab order.
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;

 private:
  TAlignment FAlignment = taLeftJustify;
  TKVCustomControl* FForControl = nullptr;
};

class TKVLabel : public TKVCustomLabel {
 public:
  KV_CLASS(TKVLabel, TKVCustomLabel)
  KV_PUBLISHED_PROP(AutoSize, GetAutoSize, SetAutoSize)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_PROP(Caption, GetCaption, SetCaption)
  KV_PUBLISHED_VAR(RawText)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncClick, aeClick)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseDown, aeMouseDown)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseMove, aeMouseMove)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseOver, aeMouseOver)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseOut, aeMouseOut)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseUp, aeMouseUp)
};

}  // namespace korvella
