// The rectangle: a coloured box with an optional border and an optional text placed by Alignment and VAlign,
// written as a one-cell table. Display only: no place in the tab order. Its asynchronous element carries the same
// table as inner HTML.
#pragma once

#include <memory>
#include <string>

#include "Lib/controls/KVGridCommon.h"
#include "Lib/forms/KVContainerBorderOptions.h"
#include "Lib/forms/KVControl.h"

namespace korvella {

class TKVCustomRectangle : public TKVCustomControl {
 public:
  KV_CLASS(TKVCustomRectangle, TKVCustomControl)
  std::string GetText() const { return getText(); }
  TAlignment GetAlignment() const noexcept { return FAlignment; }
  void SetAlignment(TAlignment AValue);
  TKVGridVAlign GetVAlign() const noexcept { return FVAlign; }
  void SetVAlign(TKVGridVAlign AValue);
  TKVBorderOptions* GetBorderOptions() const noexcept { return FBorderOptions.get(); }
  // Copies the options and invalidates.
  void SetBorderOptions(const TKVBorderOptions* AValue);

  // Display only: no place in the tab order.
  bool get_HasTabOrder() const override { return false; }
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;

  KV_PUBLISHED_PROP(Text, GetText, SetText)
  KV_PUBLISHED_READONLY(Font, get_WebFont)

 protected:
  // No colour, 200 by 100 pixels with the size rendered, border options whose changes invalidate.
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;

 private:
  // The table that both renderings carry.
  TOwned<TKVHTMLTag> InnerTable();

  TOwned<TKVBorderOptions> FBorderOptions;
  TAlignment FAlignment = taLeftJustify;
  TKVGridVAlign FVAlign = vaMiddle;
};

class TKVRectangle : public TKVCustomRectangle {
 public:
  KV_CLASS(TKVRectangle, TKVCustomRectangle)
  KV_PUBLISHED_READONLY(BorderOptions, GetBorderOptions)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_PROP(Color, get_WebColor, set_WebColor)
  KV_PUBLISHED_PROP(Alignment, GetAlignment, SetAlignment)
  KV_PUBLISHED_PROP(VAlign, GetVAlign, SetVAlign)
};

}  // namespace korvella
