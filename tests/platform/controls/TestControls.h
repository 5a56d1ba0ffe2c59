// Control classes shared by the control tests: a plain control and a container that publish the layout properties
// (as the framework's controls do) and record what the base classes tell them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Forms.h"

namespace korvella {

inline void PrintTo(const TRect& R, std::ostream* Os) {
  *Os << "(" << R.Left << ", " << R.Top << ", w " << R.Width() << ", h " << R.Height() << ")";
}

namespace test {

class TTestBox : public TControl {
 public:
  KV_CLASS(TTestBox, TControl)
  int Invalidations = 0;
  int Resizes = 0;

  KV_PUBLISHED_PROP(Align, Align, SetAlign)
  KV_PUBLISHED_PROP(Anchors, Anchors, SetAnchors)
  KV_PUBLISHED_PROP(Visible, Visible, SetVisible)

  void Invalidate() override { ++Invalidations; }

 protected:
  void Resize() override {
    ++Resizes;
    inherited::Resize();
  }
};

// Log of control-list changes: "+Child" when Child joined (its Parent already set), "-Child" before it leaves.
inline std::vector<std::string> gControlChanges;

class TTestPanel : public TWinControl {
 public:
  KV_CLASS(TTestPanel, TWinControl)
  int Layouts = 0;
  bool LaidOutWhileLoading = false;

  KV_PUBLISHED_PROP(Align, Align, SetAlign)
  KV_PUBLISHED_PROP(Anchors, Anchors, SetAnchors)
  KV_PUBLISHED_PROP(Visible, Visible, SetVisible)

 protected:
  void AlignControls(TRect& Rect) override {
    ++Layouts;
    if (ComponentState().Contains(csLoading)) LaidOutWhileLoading = true;
    inherited::AlignControls(Rect);
  }
  void CMControlChange(TControl* AControl, bool Inserting) override {
    const bool parented = AControl->Parent() == this;
    gControlChanges.push_back((Inserting ? "+" : "-") + AControl->Name() + (parented ? "" : " (not a child)"));
  }
};

// Children of the given container by name, for short assertions.
inline TControl* Child(TComponent* Owner, const std::string& Name) {
  return static_cast<TControl*>(Owner->FindComponent(Name));
}

}  // namespace test
}  // namespace korvella
