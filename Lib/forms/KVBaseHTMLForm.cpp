// The HTML form base: page colours.
#include "Lib/forms/KVBaseHTMLForm.h"

namespace korvella {

namespace {
// The colour a form without a background colour is drawn in.
constexpr TKVColor kNoBGColorWebColor = fromTColor(clWhite);
}  // namespace

void TKVBaseHTMLForm::InitControl() {
  inherited::InitControl();
  SetBGColor(clNone);
  FLinkColor = clNone;
  FTextColor = clNone;
  FVLinkColor = clNone;
}

void TKVBaseHTMLForm::SetBGColor(TKVColor AValue) {
  FBGColor = AValue;
  set_WebColor(AValue == clNone ? kNoBGColorWebColor : AValue);
  Invalidate();
}

}  // namespace korvella
