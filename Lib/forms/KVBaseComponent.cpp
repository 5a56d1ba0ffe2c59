// The non-visual page component and the delegate shared by components and controls.
#include "Lib/forms/KVBaseComponent.h"

#include <algorithm>

#include "Lib/forms/KVContainer.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

// ---- TKVBaseComponentImplementation -----------------------------------------------------------------------------

TKVBaseComponentImplementation::TKVBaseComponentImplementation(TComponent* AComponent)
    : FComponent(AComponent) {
  // A class prototype is read by writers on any thread: it makes now what other instances make on first use.
  if (AComponent != nullptr && AComponent->IsPrototype()) ExtraTagParams();
}

TStringList* TKVBaseComponentImplementation::ExtraTagParams() const {
  // The first call makes the list, and every later call returns the same one. The list is mutable,
  // so readers holding a const delegate can make it.
  if (FExtraTagParams) return FExtraTagParams.get();
  FExtraTagParams = std::make_unique<TStringList>();
  // A control named by InvalidateOnExtraTagParamsChange before the list existed gets its handler
  // now. The result is the same whichever of the two calls comes first.
  if (TControl* control = FInvalidatedControl) FExtraTagParams->OnChange = [control](TObject*) { control->Invalidate(); };
  return FExtraTagParams.get();
}

void TKVBaseComponentImplementation::InvalidateOnExtraTagParamsChange(TControl* AControl) {
  FInvalidatedControl = AControl;
  // Replaces the handler of a list that already exists. A list made later takes the control from
  // FInvalidatedControl.
  if (FExtraTagParams) FExtraTagParams->OnChange = [AControl](TObject*) { AControl->Invalidate(); };
}

bool TKVBaseComponentImplementation::SupportsInput() const {
  const IKVInputControl* input = InputInterface(FComponent);
  // An input control that is not editable gives false.
  return input != nullptr && input->get_Editable();
}

bool TKVBaseComponentImplementation::SupportsSubmit() const { return isSubmitControl(FComponent); }

void TKVBaseComponentImplementation::AddFreeNotifier(TObject* AObject) {
  // An object without the interface is dropped, since DoFreeNotification could not tell it anyway.
  if (FreeNotificationInterface(AObject) == nullptr) return;
  // The first notifier takes the single slot; the vector is made only for a second one. Adding the
  // same object twice lists it twice.
  if (FFirstFreeNotifier == nullptr) {
    FFirstFreeNotifier = AObject;
    return;
  }
  if (!FMoreFreeNotifiers) FMoreFreeNotifiers = std::make_unique<std::vector<TObject*>>();
  FMoreFreeNotifiers->push_back(AObject);
}

void TKVBaseComponentImplementation::RemoveFreeNotifier(TObject* AObject) {
  if (AObject == nullptr || FFirstFreeNotifier == nullptr) return;
  std::vector<TObject*>* more = FMoreFreeNotifiers.get();
  if (AObject == FFirstFreeNotifier) {
    // Removing the first notifier promotes the vector's head and keeps the order: slot A with [B,
    // C], minus A, gives slot B with [C]. This keeps the rule that the vector is empty whenever
    // the slot is null.
    FFirstFreeNotifier = more != nullptr && !more->empty() ? more->front() : nullptr;
    if (FFirstFreeNotifier != nullptr) more->erase(more->begin());
    return;
  }
  if (more == nullptr) return;
  const auto it = std::find(more->begin(), more->end(), AObject);
  // Removes only the first occurrence of a duplicate.
  if (it != more->end()) more->erase(it);
}

std::vector<TObject*> TKVBaseComponentImplementation::FreeNotifiers() const {
  std::vector<TObject*> notifiers;
  if (FFirstFreeNotifier == nullptr) return notifiers;
  notifiers.push_back(FFirstFreeNotifier);
  if (FMoreFreeNotifiers) notifiers.insert(notifiers.end(), FMoreFreeNotifiers->begin(), FMoreFreeNotifiers->end());
  return notifiers;
}

void TKVBaseComponentImplementation::DoFreeNotification() {
  if (FFirstFreeNotifier == nullptr) return;
  // Works on a copy, so removals made by Freeing calls cannot disturb the loop. An object removed
  // meanwhile is still told.
  const std::vector<TObject*> notifiers = FreeNotifiers();
  for (TObject* notifier : notifiers)
    if (IKVFreeNotification* target = FreeNotificationInterface(notifier)) target->Freeing(FComponent);
}

// ---- TKVBaseComponentDelegation ---------------------------------------------------------------------------------

void TKVBaseComponentDelegation::set_ExtraTagParams(const TStrings* AValue) {
  // The list is made even when AValue is null, so clearing also creates it.
  TStringList* lines = ComponentImplementation()->ExtraTagParams();
  if (AValue == nullptr)
    lines->Clear();
  else
    lines->Assign(AValue);
}

// ---- TKVBaseComponent -------------------------------------------------------------------------------------------

void TKVBaseComponent::InitControl() {
  inherited::InitControl();
  // The delegate comes first: joining the container registers the container as a free notifier in it.
  FImplementation = InitializeImplementation();
  // Only after the delegate exists can the container register itself as a free notifier in it.
  if (IKVBaseContainer* container = OwnerContainer()) container->KVAddComponent(this);
}

std::unique_ptr<TKVBaseComponentImplementation> TKVBaseComponent::InitializeImplementation() {
  return std::make_unique<TKVBaseComponentImplementation>(this);
}

void TKVBaseComponent::Dispose(bool Freeing) {
  // Leaves the container before the inherited teardown runs, while the component is still whole.
  if (IKVBaseContainer* container = OwnerContainer()) container->KVRemoveComponent(this);
  inherited::Dispose(Freeing);
}

void TKVBaseComponent::Destroy() {
  inherited::Destroy();
  // Reset only after the inherited Destroy, which may still reach the delegate.
  FImplementation.reset();
}

IKVBaseContainer* TKVBaseComponent::OwnerContainer() const {
  TComponent* owner = Owner();
  if (IKVBaseContainer* container = BaseContainerInterface(owner)) return container;
  // A frame owner is looked through one level only: the container must be the frame's own owner.
  if (ObjectAs<TFrame>(owner) != nullptr) return BaseContainerInterface(owner->Owner());
  return nullptr;
}

TOwned<TKVMarkupLanguageTag> TKVBaseComponent::RenderMarkupLanguageTag(TKVCompContext* /*AContext*/) {
  return nullptr;
}

// The name "btnOk" gives "BTNOK".
std::string TKVBaseComponent::get_ComponentName() const { return UpperCase(Name()); }

bool TKVBaseComponent::RequiresRefresh() { return false; }

void TKVBaseComponent::SetName(const std::string& NewName) {
  inherited::SetName(NewName);
  // Runs after the new name is set, so the container's listing uses the new name.
  NoteListedComponentRenamed(this);
}

}  // namespace korvella
