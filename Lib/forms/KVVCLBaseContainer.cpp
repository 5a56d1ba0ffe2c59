// The container base: construction, design-time warnings, the component list hook, forced alignment and the
// design surface.
#include "Lib/forms/KVVCLBaseContainer.h"

#include <mutex>
#include <vector>

#include "Lib/core/KVException.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVControl.h"
#include "platform/rtl/FlagGuard.h"

namespace korvella {

namespace {

bool IsFrame(const TObject* AObject) { return AObject != nullptr && AObject->Is<TFrame>(); }

// The child containers and frames of AParent as they are now (aligning may move or re-parent them): the only
// children the forced alignment goes into. A form of plain controls has none, and the list takes no memory (nor is
// any child asked its class: both are window controls, which the parent counts).
std::vector<TControl*> NestedContainers(const TWinControl& AParent) {
  std::vector<TControl*> nested;
  if (!AParent.HasWinControlChildren()) return nested;
  for (int i = 0; i < AParent.ControlCount(); ++i) {
    TControl* child = AParent.Controls(i);
    if (child->Is<TKVBaseContainer>() || child->Is<TFrame>()) nested.push_back(child);
  }
  return nested;
}

}  // namespace

// ---- construction --------------------------------------------------------------------------------------------------

void TKVBaseContainer::Construct() {
  if (GetDesignMode()) DoubleBuffered = true;
  inherited::Construct();
}

void TKVBaseContainer::InitControl() {
  inherited::InitControl();
  FRenderInvisibleControls = false;
}

void TKVBaseContainer::InitDesignTime() {
  inherited::InitDesignTime();
  TComponent* owner = Owner();
  if (GetDesignMode() && owner != nullptr && !isBaseContainer(owner) && !IsFrame(owner))
    Warning(RSCanUseKVControlOnVCLForm);
}

// ---- platform behaviour --------------------------------------------------------------------------------------------

void TKVBaseContainer::Loaded() {
  inherited::Loaded();
  KVLoaded();
}

void TKVBaseContainer::SetParent(TWinControl* AParent) {
  TWinControl* oldParent = Parent();
  if (oldParent == AParent) return;
  ParentChanging(oldParent, AParent);
  inherited::SetParent(AParent);
  if (Parent() != oldParent) AfterParentChanging(oldParent, Parent());
}

void TKVBaseContainer::RequestAlign() {
  if (GetDesignMode())
    inherited::RequestAlign();
  else if (auto* container = dynamic_cast<IKVAlignContainer*>(Parent()))
    container->ForceAlign();
  if (get_Visible() == Visible()) return;
  set_Visible(Visible());
  Invalidate();
}

TRect TKVBaseContainer::GetClientRect() const { return Rect(0, 0, Width(), Height()); }

void TKVBaseContainer::AdjustClientRect(TRect& ARect) {
  if (GetDesignMode()) inherited::AdjustClientRect(ARect);
}

bool TKVBaseContainer::AdjustsChildBounds() const { return KVInterface<IKVRegion>(this) != nullptr; }

void TKVBaseContainer::Resizing(TWindowState AState) {
  inherited::Resizing(AState);
  KVResizingContainer();
}

void TKVBaseContainer::KVResizingContainer() { Invalidate(); }

void TKVBaseContainer::CMControlChange(TControl* AControl, bool AInserting) {
  inherited::CMControlChange(AControl, AInserting);
  IKVBaseContainer* self = BaseContainerInterface(this);
  if (self == nullptr) return;
  // A framework control joins the list as its parent changes, before it is inserted here: nothing is left to do.
  if (AInserting && self->KVFindComponent(AControl) >= 0) return;
  const bool frameOnThis = IsFrame(AControl) && AControl->Parent() == this;
  if (!frameOnThis && !isBaseComponent(AControl)) return;
  if (AInserting)
    self->KVAddComponent(AControl);
  else
    self->KVRemoveComponent(AControl);
}

// ---- alignment -----------------------------------------------------------------------------------------------------

void TKVBaseContainer::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
  inherited::GetChildren(Proc, Root);
  if (Root == this) TComponent::GetChildren(Proc, Root);
}

void TKVBaseContainer::ForceAlign() {
  // A tree that is being read or freed is incomplete: a frame may not hold its container yet, or any more.
  if (GetLoading() || ComponentState().Contains(csDestroying)) return;
  Realign();
  // The class descriptors answer which children are containers or frames: a run-time type search through a
  // control's many interfaces costs more than aligning it.
  for (TControl* child : NestedContainers(*this)) {
    if (child->Parent() != this) continue;
    if (auto* container = child->As<TKVBaseContainer>())
      container->ForceAlign();
    else if (auto* frame = child->As<TFrame>())
      AlignFrameContainers(frame);
  }
}

void TKVBaseContainer::AlignFrameContainers(TFrame* AFrame) {
  bool found = false;
  for (TControl* child : NestedContainers(*AFrame)) {
    auto* container = child->As<TKVBaseContainer>();
    if (container == nullptr || container->Parent() != AFrame) continue;
    found = true;
    // The container stands for the frame in the page: it takes the frame's place in the frame's parent.
    if (container->Align() == alClient)
      container->SetBounds(AFrame->Left(), AFrame->Top(), AFrame->Width(), AFrame->Height());
    container->ForceAlign();
  }
  if (!found) EKVNoFrameContainer::Toss(RSMissingContainerOnFrame);
}

// ---- design surface ------------------------------------------------------------------------------------------------

void TKVBaseContainer::WMPaint(void* ADC) {
  TFlagGuard customPaint(FCustomPainting);
  TKVDesignCanvas* canvas = get_Canvas();
  std::lock_guard<TKVDesignCanvas> lock(*canvas);
  TKVCanvasBinding binding(*canvas, ADC);
  Paint();
}

void TKVBaseContainer::WMLButtonDown(const TWMMouse& AMessage) {
  if (AMessage.Keys != TMouseKeys{mkLButton}) return;
  auto* frame = dynamic_cast<TFrame*>(Parent());
  if (frame == nullptr || dynamic_cast<TKVBaseForm*>(frame->Parent()) == nullptr) return;
  frame->PostLButtonDown({TMouseKeys{}, AMessage.Pos});
}

}  // namespace korvella
