// The design-surface painters that imitate how each framework control will look in the browser, and their
// registration by control class name when the package loads.
#pragma once

#include "design/KVDsnPaint.h"

namespace korvella {

#define KV_DSN_PAINTER(Name)                   \
  class Name : public TKVPaintHandlerDsn {     \
   public:                                     \
    KV_CLASS(Name, TKVPaintHandlerDsn)         \
    void Paint() override;                     \
  };

KV_DSN_PAINTER(TKVPaintHandlerRadioGroup)
KV_DSN_PAINTER(TKVPaintHandlerRectangle)
KV_DSN_PAINTER(TKVPaintHandlerLabel)
KV_DSN_PAINTER(TKVPaintHandlerButton)
KV_DSN_PAINTER(TKVPaintHandlerEdit)
KV_DSN_PAINTER(TKVPaintHandlerCheckBox)
KV_DSN_PAINTER(TKVPaintHandlerComboBox)
KV_DSN_PAINTER(TKVPaintHandlerListBox)
KV_DSN_PAINTER(TKVPaintHandlerMemo)
KV_DSN_PAINTER(TKVPaintHandlerLink)
KV_DSN_PAINTER(TKVPaintHandlerText)
KV_DSN_PAINTER(TKVPaintHandlerImage)
KV_DSN_PAINTER(TKVPaintHandlerHRule)
KV_DSN_PAINTER(TKVPaintHandlerList)
KV_DSN_PAINTER(TKVPaintHandlerDBNavigator)
KV_DSN_PAINTER(TKVPaintHandlerProgressBar)
KV_DSN_PAINTER(TKVPaintHandlerRadioButton)
KV_DSN_PAINTER(TKVPaintHandlerFile)
KV_DSN_PAINTER(TKVPaintHandlerRegion)
KV_DSN_PAINTER(TKVPaintHandlerTabControl)
KV_DSN_PAINTER(TKVPaintHandlerTabPage)

#undef KV_DSN_PAINTER

// Package load: registers every painter under the control class names it serves. Unload withdraws them.
void InitializeKVDsnPaintHandlers();
void FinalizeKVDsnPaintHandlers();

}  // namespace korvella
