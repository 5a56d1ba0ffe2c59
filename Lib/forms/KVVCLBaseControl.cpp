// The visual control base: construction order, parent changes, run-time alignment and the design surface.
#include "Lib/forms/KVVCLBaseControl.h"

#include <utility>

#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVBaseInterfaces.h"
#include "platform/controls/Forms.h"

namespace korvella {

// ---- TKVDesignCanvas ---------------------------------------------------------------------------------------------

void TKVDesignCanvas::Polyline(std::vector<TPoint> APoints) { FStrokes.push_back({PenColor, std::move(APoints)}); }

// ---- TKVVCLBaseControl -------------------------------------------------------------------------------------------

void TKVVCLBaseControl::SetParent(TWinControl* AParent) {
  // The warning comes before the same-parent check, so re-setting an unchanged parent while
  // designing still warns; the parent is set anyway.
  if (DesignMode() && AParent != nullptr && !isBaseContainer(AParent) && dynamic_cast<TFrame*>(AParent) == nullptr)
    Warning(RSCanUseKVControlOnVCLForm);
  TWinControl* oldParent = Parent();
  // Setting the current parent again returns here without running either hook.
  if (oldParent == AParent) return;
  ParentChanging(oldParent, AParent);
  inherited::SetParent(AParent);
  // Compares with the parent in place after the platform call, so AfterParentChanging runs only
  // when the change took effect.
  if (Parent() != oldParent) AfterParentChanging(oldParent, Parent());
}

void TKVVCLBaseControl::RequestAlign() {
  // At run time a parent that is not an IKVAlignContainer gets no request, and the control lays
  // nothing out itself.
  if (DesignMode()) return inherited::RequestAlign();
  if (auto* container = dynamic_cast<IKVAlignContainer*>(Parent())) container->ForceAlign();
}

void TKVVCLBaseControl::SetAutoSize(bool AValue) {
  inherited::SetAutoSize(AValue);
  // Switching AutoSize off keeps the current size; only switching it on resizes at once.
  if (AValue) AdjustSize();
}

void TKVVCLBaseControl::ColorChanged() { Invalidate(); }

void TKVVCLBaseControl::KVPaint() { Paint(); }

void TKVVCLBaseControl::Paint() {
  if (!DesignMode()) return;
  TKVDesignCanvas* canvas = get_Canvas();
  const TRect r = ClientRect();
  canvas->PenColor = clBlack;
  // A 10x5 client rect gives (0,0),(9,0),(9,4),(0,4),(0,0): Right and Bottom lie one past the last
  // pixel, so the outline stays inside.
  canvas->Polyline({{r.Left, r.Top},
                    {r.Right - 1, r.Top},
                    {r.Right - 1, r.Bottom - 1},
                    {r.Left, r.Bottom - 1},
                    {r.Left, r.Top}});
}

void TKVVCLBaseControl::ParentChanging(TWinControl* /*AOldParent*/, TWinControl* /*ANewParent*/) {}

void TKVVCLBaseControl::AfterParentChanging(TWinControl* /*AOldParent*/, TWinControl* /*ANewParent*/) {}

void TKVVCLBaseControl::WMPaint(void* ADC) {
  if (!DesignMode() || ADC == nullptr) return;
  TKVDesignCanvas* canvas = get_Canvas();
  // Locked before bound, so the guards unwind in reverse: the canvas is unbound before it is
  // unlocked, even when KVPaint throws.
  std::lock_guard<TKVDesignCanvas> lock(*canvas);
  TKVCanvasBinding binding(*canvas, ADC);
  KVPaint();
}

void TKVVCLBaseControl::SetTransparent() { get_Canvas()->TransparentBackground = true; }

}  // namespace korvella
