// A framework container with a place in its form's tab order.
#include "Lib/forms/KVHTMLContainer.h"

#include <algorithm>

#include "platform/controls/Forms.h"

namespace korvella {

namespace {

bool IsFormContainer(const TComponent* AComponent) {
  const auto* container = ObjectAs<TKVContainer>(AComponent);
  return container != nullptr && container->IsForm();
}

bool IsFrame(const TComponent* AComponent) { return ObjectAs<TFrame>(AComponent) != nullptr; }

TIndexedList<TComponent>* TabListOf(TComponent* AComponent) {
  auto* container = KVInterface<IKVTabListContainer>(AComponent);
  return container != nullptr ? &container->TabList() : nullptr;
}

// The form whose tab list orders a container placed on AParent (see OwnerForm).
TComponent* FormOfParent(TWinControl* AParent) {
  if (AParent == nullptr) return nullptr;
  if (IsFormContainer(AParent)) return AParent;
  if (const auto* container = ObjectAs<TKVHTMLContainer>(AParent)) return container->OwnerForm();
  if (!IsFrame(AParent)) return nullptr;
  TWinControl* frameParent = AParent->Parent();
  if (IsFormContainer(frameParent)) return frameParent;
  if (const auto* container = ObjectAs<TKVHTMLContainer>(frameParent)) return container->OwnerForm();
  return nullptr;
}

}  // namespace

TComponent* TKVHTMLContainer::OwnerForm() const { return FormOfParent(Parent()); }

TComponent* TKVHTMLContainer::OwnerFrame() const {
  TWinControl* parent = Parent();
  if (const auto* container = ObjectAs<TKVHTMLContainer>(parent)) return container->OwnerFrame();
  if (IsFrame(parent)) return const_cast<TKVHTMLContainer*>(this);
  return nullptr;
}

int TKVHTMLContainer::getTabOrder() const {
  TIndexedList<TComponent>* list = TabListOf(OwnerForm());
  if (list == nullptr) return FTabOrder;
  if (const int position = list->IndexOf(this); position >= 0) return position;
  const_cast<TKVHTMLContainer*>(this)->setTabOrder(-1);
  return list->IndexOf(this);
}

void TKVHTMLContainer::setTabOrder(int AValue) { TakeTabPlace(AValue); }

bool TKVHTMLContainer::TakeTabPlace(int AValue) {
  TIndexedList<TComponent>* list = TabListOf(OwnerForm());
  if (list != nullptr) {
    list->Remove(this);
    if (GetLoading() || AValue < 0 || AValue >= static_cast<int>(list->size())) {
      list->push_back(this);
      FTabOrder = static_cast<std::int16_t>(list->size() - 1);
    } else {
      list->Insert(static_cast<std::size_t>(AValue), this);
    }
  }
  if (AValue != -1) FTabOrder = static_cast<std::int16_t>(AValue);
  return list != nullptr;
}

int TKVHTMLContainer::get_RealTabOrder() const {
  auto* form = KVInterface<IKVTabListContainer>(OwnerForm());
  return form != nullptr ? form->RealTabOrder(this) : -1;
}

TOwned<TKVHTMLTag> TKVHTMLContainer::RenderHTML(TKVCompContext* /*AContext*/) { return nullptr; }

TOwned<TKVMarkupLanguageTag> TKVHTMLContainer::RenderMarkupLanguageTag(TKVCompContext* AContext) {
  return RenderHTML(AContext);
}

void TKVHTMLContainer::AfterParentChanging(TWinControl* AOldParent, TWinControl* ANewParent) {
  inherited::AfterParentChanging(AOldParent, ANewParent);
  if (AOldParent == nullptr && ANewParent != nullptr) {
    // Without a form's tab list the place in the parent container's list is the tab order; a container being read
    // is given it only now (see TKVContainerImplementation::AddComponent).
    if (TakeTabPlace(-1) || !ComponentState().Contains(csLoading)) return;
    IKVBaseContainer* container = BaseContainerInterface(ANewParent);
    const int place = container != nullptr ? container->KVFindComponent(this) : -1;
    if (place >= 0) FTabOrder = static_cast<std::int16_t>(place);
    return;
  }
  if (IsFrame(AOldParent) || IsFrame(ANewParent)) return setTabOrder(-1);
  if (AOldParent == nullptr || ANewParent == nullptr) return;
  // Moved from one container to another: the new one listed the container while the old parent was still its
  // parent, which put it back into the old form's tab list. It leaves that list for its new form's.
  TIndexedList<TComponent>* old = TabListOf(FormOfParent(AOldParent));
  if (old == TabListOf(OwnerForm())) return;
  if (old != nullptr) old->Remove(this);
  setTabOrder(-1);
}

}  // namespace korvella
