// The progress bar: a table whose first cell is as wide as Percent and coloured, optionally showing the
// percentage. An asynchronous update sends only the script that sets the first cell's width.
#pragma once

#include "Lib/forms/KVControl.h"

namespace korvella {

class TKVProgressBar : public TKVCustomControl {
 public:
  KV_CLASS(TKVProgressBar, TKVCustomControl)
  // Shows Percent + "%" in the bar.
  bool ShowText = false;

  TKVColor GetBGColor() const noexcept { return FBGColor; }
  int GetPercent() const noexcept { return FPercent; }
  // Store and invalidate on a change.
  void SetBGColor(TKVColor AValue);
  void SetPercent(int AValue);

  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  // No element: the reply gets the script that sets the bar's width, colour and text.
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;

  KV_PUBLISHED_PROP(BGColor, GetBGColor, SetBGColor)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_PROP(Color, get_WebColor, set_WebColor)
  KV_PUBLISHED_READONLY(Font, get_WebFont)
  KV_PUBLISHED_PROP(Percent, GetPercent, SetPercent)
  KV_PUBLISHED_VAR(ShowText)

 protected:
  // Silver behind, blue bar, 225 by 17 pixels.
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;

 private:
  TKVColor FBGColor = clSilver;
  int FPercent = 0;
};

}  // namespace korvella
