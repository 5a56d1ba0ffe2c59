// The common base of forms, regions, tab pages and the grid's cell holder: a scrolling container of the platform
// with the framework's construction order, its design-time behaviour, the registration of the frames and
// components placed on it, and the forced alignment of the tree of nested containers and frames.
//
// At run time nothing lays the controls out by itself the way a window system would: a control or container that
// asks for alignment goes to its parent container, which aligns its whole tree (ForceAlign). While designing, the
// platform's own alignment answers.
#pragma once

#include "Lib/forms/KVBaseInterfaces.h"
#include "Lib/forms/KVColor.h"
#include "Lib/forms/KVVCLBaseControl.h"
#include "platform/controls/Forms.h"

namespace korvella {

class TKVBaseContainer : public TKVControlSettings<TScrollingWinControl>,
                         public virtual IKVInvisibleControlRenderer,
                         public virtual IKVAlignContainer {
 public:
  KV_CLASS(TKVBaseContainer, TScrollingWinControl)
  // ---- state --------------------------------------------------------------------------------------------------------
  bool GetDesignMode() const noexcept { return ComponentState().Contains(csDesigning); }
  bool GetLoading() const noexcept { return ComponentState().Contains(csLoading); }

  // Whether invisible child controls are rendered too (hidden).
  void SetRenderInvisibleControls(bool AValue) override { FRenderInvisibleControls = AValue; }
  bool GetRenderInvisibleControls() const override { return FRenderInvisibleControls; }

  // ---- platform behaviour the container extends ---------------------------------------------------------------------
  // The platform's, then KVLoaded.
  void Loaded() override;
  // ParentChanging before a change, AfterParentChanging after a real one.
  void SetParent(TWinControl* AParent) override;
  // While designing, the platform's: the parent lays out its children again. At run time the parent container
  // aligns its tree. Then a visibility that the container keeps apart from the platform's is brought in line.
  void RequestAlign() override;
  // Always (0, 0, Width, Height).
  TRect GetClientRect() const override;
  // The controls Root owns and, for the container itself as the root (a form written to its form file), then its
  // components without a parent: the non-visual ones (a timer, a layout manager, a query and its data source), as
  // the platform's forms and frames write them.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;

  // Aligns the controls within the client rectangle, then every nested container, and gives each container
  // aligned alClient on a frame the frame's bounds. Nothing while loading or being destroyed. Raises
  // EKVNoFrameContainer (RSMissingContainerOnFrame) for a frame in the tree that holds no container.
  void ForceAlign() override;

  // ---- new operations -----------------------------------------------------------------------------------------------
  // Runs after the platform's resize handling; invalidates here.
  virtual void KVResizingContainer();
  // Draws the container on the design surface; nothing here.
  virtual void Paint() {}
  // Runs after the platform's Loaded; nothing here.
  virtual void KVLoaded() {}
  virtual void ParentChanging(TWinControl* /*AOldParent*/, TWinControl* /*ANewParent*/) {}
  virtual void AfterParentChanging(TWinControl* /*AOldParent*/, TWinControl* /*ANewParent*/) {}
  // The platform's Color.
  virtual TKVColor get_WebColor() const { return fromTColor(Color()); }
  virtual void set_WebColor(TKVColor AValue) { SetColor(toTColor(AValue)); }
  // A container has no tab order of its own here: -1, and setting it does nothing.
  int getTabOrder() const override { return -1; }
  void setTabOrder(int /*AValue*/) override {}
  virtual TKVDesignCanvas* get_Canvas() = 0;

  // ---- design surface -----------------------------------------------------------------------------------------------
  // The designer's paint request for the device ADC: Paint on the container's canvas, locked and bound to ADC for
  // the duration (unbound and unlocked again also when painting fails); the container counts as custom-painted
  // meanwhile.
  void WMPaint(void* ADC) override;
  bool CustomPainting() const noexcept { return FCustomPainting; }
  // A left-button press does nothing on the container itself; a plain one (no other button or key held) on a
  // container lying on a frame that lies on a form is posted on to the frame's window, without key flags.
  void WMLButtonDown(const TWMMouse& AMessage) override;

 protected:
  // While designing, double buffering on; then the init chain.
  void Construct() override;
  // Invisible controls are not rendered.
  void InitControl() override;
  // While designing, warns (GWarningProc) when the owner is neither a framework container nor a frame.
  void InitDesignTime() override;
  // A frame whose parent is this container, or a framework component, joins or leaves the container's component
  // list when the container keeps one (IKVBaseContainer).
  void CMControlChange(TControl* AControl, bool AInserting) override;
  // The platform's resize handling, then KVResizingContainer.
  void Resizing(TWindowState AState) override;
  // The platform's adjustment only while designing: at run time borders and scroll bars take nothing off.
  void AdjustClientRect(TRect& ARect) override;
  // A region: a control on one keeps inside its border (see TKVCustomControl::SetBounds), so every layout places
  // the children.
  bool AdjustsChildBounds() const override;

 private:
  // Aligns the containers placed directly on a child frame: a client-aligned one takes the frame's bounds, then each
  // aligns its own children. A frame without such a container raises EKVNoFrameContainer.
  static void AlignFrameContainers(TFrame* AFrame);

  bool FRenderInvisibleControls = false;
  bool FCustomPainting = false;
};

}  // namespace korvella
