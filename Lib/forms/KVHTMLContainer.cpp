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

}  // namespace

TComponent* TKVHTMLContainer::OwnerForm() const {
  TWinControl* parent = Parent();
  if (parent == nullptr) return nullptr;
  if (IsFormContainer(parent)) return parent;
  if (const auto* container = ObjectAs<TKVHTMLContainer>(parent)) return container->OwnerForm();
  if (!IsFrame(parent)) return nullptr;
  TWinControl* frameParent = parent->Parent();
  if (IsFormContainer(frameParent)) return frameParent;
  if (const auto* container = ObjectAs<TKVHTMLContainer>(frameParent)) return container->OwnerForm();
  return nullptr;
}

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

void TKVHTMLContainer::setTabOrder(int AValue) {
  if (TIndexedList<TComponent>* list = TabListOf(OwnerForm())) {
    list->Remove(this);
    if (GetLoading() || AValue < 0 || AValue >= static_cast<int>(list->size())) {
      list->push_back(this);
      FTabOrder = static_cast<std::int16_t>(list->size() - 1);
    } else {
      list->Insert(static_cast<std::size_t>(AValue), this);
    }
  }
  if (AValue != -1) FTabOrder = static_cast<std::int16_t>(AValue);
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
  if (IsFrame(AOldParent) || IsFrame(ANewParent) || (AOldParent == nullptr && ANewParent != nullptr)) setTabOrder(-1);
}

}  // namespace korvella
