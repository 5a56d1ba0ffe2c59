// The second layer of every visual control: it joins the container it is placed on, refuses names the page
// cannot use, names itself when created at run time without a name, and paints itself in the designer through
// the painter registered for its class name.
//
// Paint handlers: the design-time package registers a painter class per control class name
// (KVRegisterPaintHandler) and may set GDefaultPaintHandler for the rest. The registry is filled and read on the
// designer's main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Lib/forms/KVBaseInterfaces.h"
#include "Lib/forms/KVVCLBaseControl.h"

namespace korvella {

class TKVBaseControl;

// Draws one control on the design surface.
class TKVPaintHandler : public TObject {
 public:
  KV_CLASS(TKVPaintHandler, TObject)
  // The virtual constructor Create(control) through a class reference: a painter of AClass (a descendant of this
  // class) for AControl. Raises EInvalidCast when AClass is not a paint-handler class that can be made.
  static TOwned<TKVPaintHandler> NewPaintHandler(TClass AClass, TComponent* AControl);

  TComponent* Control() const noexcept { return FControl; }
  virtual void Paint() = 0;
  // The width of AText as the painter writes it on the design surface, for a control that places things by its
  // texts' widths outside a paint (a tab control's titles); none when the painter does not measure text.
  virtual std::optional<int> TextWidth(const std::string& /*AText*/) const { return std::nullopt; }
  // The control's canvas, through its IKVBaseControl; null when the control lacks that interface.
  TKVDesignCanvas* GetControlCanvas() const;

 protected:
  // The body of the virtual constructor: stores the control.
  virtual void CreateHandler(TComponent* AControl) { FControl = AControl; }

 private:
  TComponent* FControl = nullptr;
};

// The painter class for controls whose class has no entry of its own; null when the design package set none.
extern TClass GDefaultPaintHandler;

// Registers AHandlerClass for the control class named AClassName (compared ignoring case), replacing an earlier
// registration of that name. The registry is created by the first registration.
void KVRegisterPaintHandler(const std::string& AClassName, TClass AHandlerClass);
// Removes the entry of AClassName when the registry exists and holds it.
void KVUnRegisterPaintHandler(const std::string& AClassName);
// Unit shutdown: frees the registry (a later registration creates it again).
void FinalizeKVBaseControl();

class TKVBaseControl : public TKVVCLBaseControl, public virtual IKVBaseControl {
 public:
  KV_CLASS(TKVBaseControl, TKVVCLBaseControl)
  KV_NOTIFIED_ON_REQUEST
  // A painter for AControl: of the class registered for AClassName; of GDefaultPaintHandler when the registry
  // lacks the name (null when that is not set either); null while nothing has been registered at all.
  static TOwned<TKVPaintHandler> CreatePaintHandler(std::string_view AClassName, TComponent* AControl);

  // Leaves the old parent's container and joins the new parent's.
  void ParentChanging(TWinControl* AOldParent, TWinControl* ANewParent) override;
  IKVBaseContainer* ParentContainer() override;
  // While designing: the painter, or the outline when there is none.
  void Paint() override;
  void Invalidate() override { inherited::Invalidate(); }
  // Paints on ACanvas instead of the control's own canvas (restored afterwards, also on failure).
  void PaintTo(TKVDesignCanvas* ACanvas) override;
  TKVDesignCanvas* get_Canvas() override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override {
    inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  }
  bool get_Visible() const override { return inherited::get_Visible(); }
  void set_Visible(bool AValue) override { inherited::set_Visible(AValue); }

  // Raises Exception RSInvalidComponentName for a name holding "_".
  void SetName(const std::string& NewName) override;
  void Show() { set_Visible(true); }
  void Hide() { set_Visible(false); }

  // The painter made for the control while it is designed.
  virtual TOwned<TKVPaintHandler> InitPainthandler();
  // Raises OnClick when assigned.
  virtual void DoClick();

  TKVPaintHandler* PaintHandler() const noexcept { return FDesignTime ? FDesignTime->PaintHandler.get() : nullptr; }

  // Forgets a stored parent that is being freed.
  void Notification(TComponent* AComponent, TOperation Operation) override;

 protected:
  // AutoSize and ShowHint on.
  void InitControl() override;
  // The painter while designing; at run time, a name for an unnamed control that has an owner (unless a form read
  // names it).
  void InitDesignTime() override;
  // Frees the painter; leaves the container.
  void Dispose(bool Freeing) override;

 private:
  // The first free name of the class name followed by 1, 2, 3 ... among the owner's components.
  std::string AutomaticName() const;
  // Made by a form read that names it next.
  bool NamedByReader() const;

  // What only a designed control uses: its painter, and the canvas painters draw on (the one PaintTo lent, else the
  // control's own, made on first use). Made on first use: controls at run time have none of it.
  struct TDesignTime {
    TOwned<TKVPaintHandler> PaintHandler;
    std::unique_ptr<TKVDesignCanvas> Canvas;
    TKVDesignCanvas* LentCanvas = nullptr;
  };
  TDesignTime& DesignTime();

  // The last parent given that is a container (null once the control is taken off its parent, or when that parent
  // is freed). Held alone, not in a delegate object with a pointer back to the control: every control carries it,
  // and the two words a delegate adds moved most controls up one of the allocator's size classes.
  TWinControl* FStoredParent = nullptr;
  std::unique_ptr<TDesignTime> FDesignTime;
};

}  // namespace korvella
