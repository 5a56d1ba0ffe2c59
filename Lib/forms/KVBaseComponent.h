// The non-visual page component (base of the timer and the asynchronous notifier) and the delegate that
// components and controls forward their common state to: extra tag parameters and the free notifiers.
//
// A component joins the container that owns it (or the container that owns its owner frame) while it is being
// created, and leaves it first thing when it is freed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Lib/forms/KVBaseInterfaces.h"
#include "platform/classes/Classes.h"
#include "platform/rtl/StringList.h"

namespace korvella {

class TControl;

// The delegate of components and controls.
class TKVBaseComponentImplementation : public TObject {
 public:
  KV_CLASS(TKVBaseComponentImplementation, TObject)
  explicit TKVBaseComponentImplementation(TComponent* AComponent);

  TComponent* Component() const noexcept { return FComponent; }
  // Made on first use: most components never get extra tag parameters.
  TStringList* ExtraTagParams() const;
  // The list when it was made; null otherwise (for readers that must not make it).
  const TStringList* ExtraTagParamsIfMade() const noexcept { return FExtraTagParams.get(); }
  // Invalidates AControl on every change of the list, made now or later.
  void InvalidateOnExtraTagParamsChange(TControl* AControl);

  // True when the component is an input control that can be edited.
  bool SupportsInput() const;
  // True when the component is a submit control.
  bool SupportsSubmit() const;

  // Lists AObject only when it implements IKVFreeNotification.
  void AddFreeNotifier(TObject* AObject);
  // Takes AObject off the list when it is there.
  void RemoveFreeNotifier(TObject* AObject);
  // Tells every listed object, in list order, that the component is being freed. An object may take itself (or
  // another) off the list meanwhile: the objects told are those listed when the call began.
  void DoFreeNotification();
  std::vector<TObject*> FreeNotifiers() const;

 private:
  TComponent* FComponent;
  mutable std::unique_ptr<TStringList> FExtraTagParams;
  // The control that InvalidateOnExtraTagParamsChange named; null for none.
  TControl* FInvalidatedControl = nullptr;
  // The list: nearly every component has one notifier (its container), kept here without a list of its own;
  // the others follow it in FMoreFreeNotifiers. Null when there is none.
  TObject* FFirstFreeNotifier = nullptr;
  std::unique_ptr<std::vector<TObject*>> FMoreFreeNotifiers;
};

// IKVBaseComponent's operations that the delegate keeps, once for components and controls: a class answers
// ComponentImplementation() and inherits these.
class TKVBaseComponentDelegation : public virtual IKVBaseComponent {
 public:
  TComponent* InterfaceInstance() override { return ComponentImplementation()->Component(); }
  TStrings* get_ExtraTagParams() const override { return ComponentImplementation()->ExtraTagParams(); }
  // Copies the lines of AValue into the component's own list (nil clears it).
  void set_ExtraTagParams(const TStrings* AValue) override;
  bool SupportsSubmit() override { return ComponentImplementation()->SupportsSubmit(); }
  bool SupportsInput() override { return ComponentImplementation()->SupportsInput(); }
  void AddFreeNotifier(TObject* AObject) override { ComponentImplementation()->AddFreeNotifier(AObject); }
  void RemoveFreeNotifier(TObject* AObject) override { ComponentImplementation()->RemoveFreeNotifier(AObject); }

 protected:
  ~TKVBaseComponentDelegation() = default;
  virtual TKVBaseComponentImplementation* ComponentImplementation() const = 0;
};

class TKVBaseComponent : public TComponent, public virtual TKVBaseComponentDelegation {
 public:
  KV_CLASS(TKVBaseComponent, TComponent)
  // Nothing here.
  TOwned<TKVMarkupLanguageTag> RenderMarkupLanguageTag(TKVCompContext* AContext) override;
  // The upper-cased Name.
  std::string get_ComponentName() const override;
  // False here.
  virtual bool RequiresRefresh();
  // The container the component joined as it was made lists it under its name from now on.
  void SetName(const std::string& NewName) override;

  KV_PUBLISHED_READONLY(ExtraTagParams, get_ExtraTagParams)

  TKVBaseComponentImplementation* Implementation() const noexcept { return FImplementation.get(); }

  // The delegate is freed last, after the platform's teardown: the owner and the containers told of the
  // component's end may still call into it.
  void Destroy() override;

 protected:
  // Creates the delegate, then joins the container.
  void InitControl() override;
  // Leaves the container.
  void Dispose(bool Freeing) override;
  // The delegate this class works with; descendants make their own kind.
  virtual std::unique_ptr<TKVBaseComponentImplementation> InitializeImplementation();
  TKVBaseComponentImplementation* ComponentImplementation() const override { return FImplementation.get(); }

 private:
  // The container the component belongs to: the owner, or the owner of the owner frame; null when neither is one.
  IKVBaseContainer* OwnerContainer() const;

  std::unique_ptr<TKVBaseComponentImplementation> FImplementation;
};

}  // namespace korvella
