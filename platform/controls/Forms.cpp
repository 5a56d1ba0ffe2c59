// Scrolling containers and frames.
#include "platform/controls/Forms.h"

#include "platform/classes/FormReader.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {
// Message of the EResNotFound that Construct raises; the frame's class name fills the %s.
constexpr const char* kResourceNotFound = "Resource %s not found";
// The default size, 320 by 240 pixels, that InitControl gives every frame before any form resource
// can set its bounds.
constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 240;
}  // namespace

void TControlScrollBar::Assign(const TPersistent* Source) {
  // A null source or one of another class goes to the base Assign; only Position and Visible are
  // copied from another scroll bar.
  if (Source == nullptr || !Source->Is<TControlScrollBar>()) return inherited::Assign(Source);
  const auto* other = static_cast<const TControlScrollBar*>(Source);
  Position = other->Position;
  Visible = other->Visible;
}

void TFrame::InitControl() {
  inherited::InitControl();
  // Keeps the current position and replaces only the size.
  SetBounds(Left(), Top(), kFrameWidth, kFrameHeight);
}

void TFrame::Construct() {
  inherited::Construct();
  // A plain TFrame, or any frame in the designer, reads no resource; only derived classes at run
  // time do.
  if (ClassType() == &TFrame::StaticClass() || ComponentState().Contains(csDesigning)) return;
  TNameSpaceReadLock lock;
  // A false result means no form resource was read for the class chain, which raises EResNotFound
  // with the class name.
  if (!InitInheritedComponent(this, &TFrame::StaticClass()))
    throw EResNotFound(Format(kResourceNotFound, {ClassName()}));
}

void TFrame::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
  inherited::GetChildren(Proc, Root);
  // When the frame is itself the root being listed, TComponent's listing of owned components runs
  // as well.
  if (Root == this) TComponent::GetChildren(Proc, Root);
}

}  // namespace korvella
