// The menu model (see Menus.h).
#include "platform/controls/Menus.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"

namespace korvella {

TMenuItem* TMenuItem::Items(int AIndex) const {
  // Raises EListError naming the bad index; the valid range is 0..Count-1.
  if (AIndex < 0 || AIndex >= Count()) throw EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
  return FItems[static_cast<std::size_t>(AIndex)];
}

void TMenuItem::Add(TMenuItem* AItem) {
  if (AItem == nullptr) return;
  // Detaching first keeps an item under one parent at a time, so adding an item to its own parent
  // moves it to the end.
  if (AItem->FParent != nullptr) AItem->FParent->Remove(AItem);
  FItems.push_back(AItem);
  AItem->FParent = this;
}

void TMenuItem::Insert(int AIndex, TMenuItem* AItem) {
  if (AItem == nullptr) return;
  if (AIndex < 0 || AIndex > Count()) throw EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
  // When the item already sits earlier in this list, removing it shifts later positions down by
  // one. For children A, B, C, Insert(2, A) lowers the index to 1, which gives B, A, C: A lands
  // before C, the item that was at 2.
  if (AItem->FParent == this && IndexOf(AItem) < AIndex) --AIndex;
  if (AItem->FParent != nullptr) AItem->FParent->Remove(AItem);
  FItems.insert(FItems.begin() + AIndex, AItem);
  AItem->FParent = this;
}

int TMenuItem::IndexOf(const TMenuItem* AItem) const {
  const auto it = std::find(FItems.begin(), FItems.end(), AItem);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TMenuItem::Remove(TMenuItem* AItem) {
  const auto it = std::find(FItems.begin(), FItems.end(), AItem);
  // An item that is not a child is ignored, and its parent link is left as it is.
  if (it == FItems.end()) return;
  FItems.erase(it);
  AItem->FParent = nullptr;
}

TMenuItem* TMenuItem::AddItem(const std::string& ACaption) {
  // The new item is owned by this item's owner, not by this item.
  TMenuItem* item = TComponent::Create<TMenuItem>(Owner());
  item->Caption = ACaption;
  Add(item);
  return item;
}

void TMenuItem::Click() {
  if (Enabled && OnClick) OnClick(this);
}

void TMenuItem::Destroy() {
  if (FParent != nullptr) FParent->Remove(this);
  // Children are unlinked but not freed here.
  for (TMenuItem* child : FItems) child->FParent = nullptr;
  FItems.clear();
  inherited::Destroy();
}

void TMainMenu::AfterConstruction() {
  inherited::AfterConstruction();
  // The root item is owned by the menu itself and exists from AfterConstruction on.
  FItems = TComponent::Create<TMenuItem>(this);
}

void TMainMenu::Destroy() {
  FItems = nullptr;
  inherited::Destroy();
}

}  // namespace korvella
