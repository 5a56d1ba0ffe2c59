// Scrolling containers and frames: TScrollingWinControl (a container with scroll-bar settings) and TFrame (a
// container that is the root of its own components and form resource, placed inline on forms).
//
// Nothing scrolls on the server: the scroll-bar positions are settings that renderers read and the designer
// streams, and the layout of the children does not depend on them.
//
// A frame of a derived class reads the form resources of its class and of its ancestors below TFrame when it is
// constructed (not while designing), like a data module; without any it raises EResNotFound
// "Resource %s not found". Inside a form resource a frame appears as an `inline` object whose properties (bounds,
// alignment, anchors) are applied after the frame's own resource; the layout of its children waits until the
// frame's loading ends, so anchored children follow the frame's new size.
#pragma once

#include <memory>

#include "platform/controls/Controls.h"

namespace korvella {

class TControlScrollBar : public TPersistent {
 public:
  KV_CLASS(TControlScrollBar, TPersistent)
  int Position = 0;
  bool Visible = true;
  KV_PUBLISHED_VAR(Position)
  KV_PUBLISHED_VAR(Visible)

  void Assign(const TPersistent* Source) override;
};

class TScrollingWinControl : public TWinControl {
 public:
  KV_CLASS(TScrollingWinControl, TWinControl)
  TControlScrollBar* HorzScrollBar() const noexcept { return FHorzScrollBar.get(); }
  TControlScrollBar* VertScrollBar() const noexcept { return FVertScrollBar.get(); }
  bool AutoScroll = true;

 private:
  std::unique_ptr<TControlScrollBar> FHorzScrollBar = std::make_unique<TControlScrollBar>();
  std::unique_ptr<TControlScrollBar> FVertScrollBar = std::make_unique<TControlScrollBar>();
};

class TFrame : public TScrollingWinControl {
 public:
  KV_CLASS(TFrame, TScrollingWinControl)
  // The frame's place in its parent's keyboard order, kept for the designer's form resources.
  int TabOrder = -1;

  KV_PUBLISHED_PROP(Align, Align, SetAlign)
  KV_PUBLISHED_PROP(Anchors, Anchors, SetAnchors)
  KV_PUBLISHED_VAR(AutoScroll)
  KV_PUBLISHED_PROP(Enabled, Enabled, SetEnabled)
  KV_PUBLISHED_READONLY(HorzScrollBar, HorzScrollBar)
  KV_PUBLISHED_PROP(ParentShowHint, ParentShowHint, SetParentShowHint)
  KV_PUBLISHED_PROP(ShowHint, ShowHint, SetShowHint)
  KV_PUBLISHED_VAR(TabOrder)
  KV_PUBLISHED_READONLY(VertScrollBar, VertScrollBar)
  KV_PUBLISHED_PROP(Visible, Visible, SetVisible)
  KV_PUBLISHED_VAR(OnResize)

  // The controls Root owns and, for the frame itself as root, its components without a parent.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;

 protected:
  void InitControl() override;
  // The init chain, then the form resources.
  void Construct() override;
};

}  // namespace korvella
