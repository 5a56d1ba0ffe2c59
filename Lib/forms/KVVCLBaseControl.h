// The first layer of every visual control of the framework: a platform control with the framework's construction
// order (InitControl, the design flag, InitDesignTime), parent-change hooks, alignment through the container
// base at run time, and the drawing surface of the designer.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/controls/Controls.h"
#include "platform/controls/Types.h"
#include "platform/graphics/Graphics.h"

namespace korvella {

// One line drawn on the design surface: a polyline in one pen colour.
struct TKVDesignStroke {
  TColor Color = clBlack;
  std::vector<TPoint> Points;

  friend bool operator==(const TKVDesignStroke&, const TKVDesignStroke&) = default;
};

// The canvas painters draw a control on in the designer. It is bound to the designer's paint device while a paint
// runs (Handle) and keeps what was drawn, in order. Lock, TryLock and Unlock make it usable with the standard
// lock guards; the lock is re-entrant.
class TKVDesignCanvas : public TObject {
 public:
  KV_CLASS(TKVDesignCanvas, TObject)
  // The designer's paint device; null while the canvas is not bound to one.
  void* Handle = nullptr;
  TColor PenColor = clBlack;
  // Text is drawn without filling its background.
  bool TransparentBackground = false;

  void Polyline(std::vector<TPoint> APoints);
  const std::vector<TKVDesignStroke>& Strokes() const noexcept { return FStrokes; }

  void Lock() { FLock.lock(); }
  bool TryLock() { return FLock.try_lock(); }
  void Unlock() { FLock.unlock(); }
  void lock() { Lock(); }
  bool try_lock() { return TryLock(); }
  void unlock() { Unlock(); }

 private:
  std::recursive_mutex FLock;
  std::vector<TKVDesignStroke> FStrokes;
};

// Binds a canvas to a paint device for the lifetime of the guard, so that a failing paint leaves it unbound.
class TKVCanvasBinding {
 public:
  TKVCanvasBinding(TKVDesignCanvas& ACanvas, void* ADevice) noexcept : FCanvas(ACanvas), FOld(ACanvas.Handle) {
    FCanvas.Handle = ADevice;
  }
  ~TKVCanvasBinding() { FCanvas.Handle = FOld; }
  TKVCanvasBinding(const TKVCanvasBinding&) = delete;
  TKVCanvasBinding& operator=(const TKVCanvasBinding&) = delete;

 private:
  TKVDesignCanvas& FCanvas;
  void* FOld;
};

// What a control asks of its parent when it requests alignment at run time: the container base aligns its whole
// tree of containers and frames.
class IKVAlignContainer {
 public:
  virtual void ForceAlign() = 0;

 protected:
  ~IKVAlignContainer() = default;
};

// The get_/set_ spellings of a platform control's settings through which the capability interfaces (controls,
// containers) reach them.
class IKVControlSettings {
 public:
  virtual TAlign get_Align() const = 0;
  virtual void set_Align(TAlign AValue) = 0;
  virtual TAnchors get_Anchors() const = 0;
  virtual void set_Anchors(TAnchors AValue) = 0;
  virtual bool get_ShowHint() const = 0;
  virtual void set_ShowHint(bool AValue) = 0;
  virtual bool get_ParentShowHint() const = 0;
  virtual void set_ParentShowHint(bool AValue) = 0;
  virtual int get_Width() const = 0;
  virtual int get_Height() const = 0;

 protected:
  ~IKVControlSettings() = default;
};

// The settings of the platform control Base under their get_/set_ spellings, once for the control and the container
// bases (and for every capability interface that asks for them), and the framework's visibility and tab order:
// get_Visible/set_Visible (the platform's Visible here) and get_TabOrder/set_TabOrder (through the class's
// getTabOrder/setTabOrder).
template <class Base>
class TKVControlSettings : public Base, public virtual IKVControlSettings {
 public:
  TAlign get_Align() const final { return this->Align(); }
  void set_Align(TAlign AValue) final { this->SetAlign(AValue); }
  TAnchors get_Anchors() const final { return this->Anchors(); }
  void set_Anchors(TAnchors AValue) final { this->SetAnchors(AValue); }
  bool get_ShowHint() const final { return this->ShowHint(); }
  void set_ShowHint(bool AValue) final { this->SetShowHint(AValue); }
  bool get_ParentShowHint() const final { return this->ParentShowHint(); }
  void set_ParentShowHint(bool AValue) final { this->SetParentShowHint(AValue); }
  int get_Width() const final { return this->Width(); }
  int get_Height() const final { return this->Height(); }
  void set_Width(int AValue) { this->SetWidth(AValue); }
  void set_Height(int AValue) { this->SetHeight(AValue); }
  void set_Left(int AValue) { this->SetLeft(AValue); }
  void set_Top(int AValue) { this->SetTop(AValue); }

  virtual bool get_Visible() const { return this->Visible(); }
  virtual void set_Visible(bool AValue) { this->SetVisible(AValue); }
  virtual int getTabOrder() const = 0;
  virtual void setTabOrder(int AValue) = 0;
  int get_TabOrder() const { return getTabOrder(); }
  void set_TabOrder(int AValue) { setTabOrder(AValue); }
};

class TKVVCLBaseControl : public TKVControlSettings<TControl> {
 public:
  KV_CLASS(TKVVCLBaseControl, TControl)
  // Whether the control was being designed when it was created.
  bool DesignMode() const noexcept { return DesignFlag(); }
  bool GetAutoSize() const noexcept { return AutoSize(); }
  bool GetLoading() const noexcept { return ComponentState().Contains(csLoading); }

  // While designing, warns (GWarningProc) when the new parent is neither a framework container nor a frame; the
  // parent is set anyway. ParentChanging runs before a change, AfterParentChanging after a real one.
  void SetParent(TWinControl* AParent) override;
  // While designing the platform aligns; at run time the parent container aligns its whole tree.
  void RequestAlign() override;
  // The platform's AutoSize, stored; switched on, the control takes the size that fits its content at once.
  void SetAutoSize(bool AValue) override;

  // Invalidates here.
  virtual void ColorChanged();
  virtual void TextChangedNotification() = 0;
  virtual std::string getText() const { return Text(); }
  // Paints through Paint.
  virtual void KVPaint();
  // While designing, outlines the client rectangle in black.
  virtual void Paint();
  virtual TKVDesignCanvas* get_Canvas() = 0;
  virtual void ParentChanging(TWinControl* AOldParent, TWinControl* ANewParent);
  virtual void AfterParentChanging(TWinControl* AOldParent, TWinControl* ANewParent);
  virtual void SetText(const std::string& AValue) { TControl::SetText(AValue); }

  // The designer's paint request for the device ADC: while designing, paints on the control's canvas bound to
  // ADC, with the canvas locked; the canvas is unbound and unlocked again also when painting fails.
  void WMPaint(void* ADC) override;
  // Text on the canvas gets no background.
  void SetTransparent();

  TNotifyEvent OnClick;
  bool HasOnClick() const { return static_cast<bool>(OnClick); }

  KV_PUBLISHED_PROP(Visible, get_Visible, set_Visible)

 protected:
  void CMColorChanged() override { ColorChanged(); }
  void CMTextChanged() override { TextChangedNotification(); }
};

}  // namespace korvella
