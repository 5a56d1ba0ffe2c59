// TCollection / TCollectionItem: ownership, IDs, ordering and change notification.
#include "platform/rtl/Collection.h"

#include <algorithm>
#include <memory>

#include "platform/rtl/Exceptions.h"

namespace korvella {

namespace {
constexpr std::size_t kFirstItems = 4;

[[noreturn]] void IndexError(int Index) {
  throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}
}  // namespace

// ---- TCollectionItem ----------------------------------------------------------------------------------------

TCollectionItem::~TCollectionItem() {
  // Deleted without Free: leave the collection without telling it (no virtual calls from here).
  if (FCollection != nullptr) {
    auto& items = FCollection->FItems;
    items.erase(std::remove(items.begin(), items.end(), this), items.end());
    FCollection = nullptr;
  }
}

// Removal comes first, so the item is never in two lists; it is appended with a fresh ID from the
// new collection.
void TCollectionItem::SetCollection(TCollection* Value) {
  if (Value == FCollection) return;
  if (FCollection != nullptr) FCollection->RemoveItem(this);
  if (Value != nullptr) Value->InsertItem(this, Value->Count());
}

int TCollectionItem::Index() const noexcept {
  if (FCollection == nullptr) return -1;
  const auto& items = FCollection->FItems;
  const auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TCollectionItem::SetIndex(int Value) {
  const int current = Index();
  if (current < 0 || Value == current) return;
  auto& items = FCollection->FItems;
  // Only 0..Count-1 are valid targets; moving index 0 to 2 in three items erases it, then inserts
  // at 2, leaving it last.
  if (Value < 0 || Value >= static_cast<int>(items.size())) IndexError(Value);
  items.erase(items.begin() + current);
  items.insert(items.begin() + Value, this);
  // Reordering reports with AllItems, so Update receives nullptr rather than this item.
  Changed(true);
}

void TCollectionItem::Destroy() {
  // Leaving first lets RemoveItem report the change; the destructor later finds FCollection null
  // and skips its own unlinking.
  SetCollection(nullptr);
  inherited::Destroy();
}

void TCollectionItem::Changed(bool AllItems) {
  // Inside an update bracket nothing is reported; EndUpdate's single report covers it.
  if (FCollection == nullptr || FCollection->FUpdateCount != 0) return;
  FCollection->Update(AllItems ? nullptr : this);
}

// ---- TCollection ----------------------------------------------------------------------------------------------

TCollection::TCollection(TClass ItemClass, TPersistent* Owner) : FItemClass(ItemClass), FOwner(Owner) {}

TCollection::~TCollection() {
  // Deleted without Free: free what is left without calling back into this half-destroyed collection.
  while (!FItems.empty()) {
    // Unlinking before Free means the item's Destroy or destructor finds no collection to call
    // back into.
    TCollectionItem* item = FItems.back();
    FItems.pop_back();
    item->FCollection = nullptr;
    korvella::Free(item);
  }
}

void TCollection::Destroy() {
  FUpdateCount = 1;  // nobody needs change reports from a collection on its way out
  while (!FItems.empty()) korvella::Free(FItems.back());
  inherited::Destroy();
}

TCollectionItem* TCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  return FItems[static_cast<size_t>(Index)];
}

TCollectionItem* TCollection::FindItemID(int ID) const noexcept {
  for (TCollectionItem* item : FItems)
    if (item->FID == ID) return item;
  return nullptr;
}

TCollectionItem* TCollection::NewItem(int Index) {
  if (Index < 0 || Index > Count()) IndexError(Index);
  if (FItemClass == nullptr || FItemClass->Factory == nullptr ||
      !FItemClass->InheritsFrom(&TCollectionItem::StaticClass()))
    throw EInvalidOperation("Cannot create an item of this collection");
  // The holder keeps the new object until InsertItem returns; only then does the collection own
  // it.
  TOwned<TObject> object(FItemClass->Factory());
  auto* item = static_cast<TCollectionItem*>(object.get());
  InsertItem(item, Index);
  object.release();
  return item;
}

TCollectionItem* TCollection::Add() { return NewItem(Count()); }

TCollectionItem* TCollection::Insert(int Index) { return NewItem(Index); }

void TCollection::Delete(int Index) { korvella::Free(Items(Index)); }

void TCollection::Clear() {
  if (FItems.empty()) return;
  // The bracket turns one report per removed item into a single report from EndUpdate.
  BeginUpdate();
  while (!FItems.empty()) korvella::Free(FItems.back());
  EndUpdate();
}

void TCollection::EndUpdate() {
  // An unmatched EndUpdate keeps the count at zero, and Changed still runs, reporting with
  // nullptr.
  if (FUpdateCount > 0) --FUpdateCount;
  Changed();
}

void TCollection::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TCollection*>(Source);
  if (source == nullptr) {
    inherited::Assign(Source);
    return;
  }
  // Without this return, Clear would empty the source before its items were copied.
  if (source == this) return;
  BeginUpdate();
  try {
    Clear();
    // Copies get new IDs from this collection; source IDs are not carried over.
    for (TCollectionItem* item : source->FItems) Add()->Assign(item);
  } catch (...) {
    // Ending the update on failure keeps the count from staying raised and muting later reports.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::Update(TCollectionItem* /*Item*/) {}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* Item, int Index) {
  // Collections are mostly short: room for a few items at once saves the first steps of doubling.
  if (FItems.capacity() == 0) FItems.reserve(kFirstItems);
  FItems.insert(FItems.begin() + Index, Item);
  Item->FCollection = this;
  // IDs start at 0 and only grow, so a deleted item's ID is never given out again here.
  Item->FID = FNextID++;
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  const auto it = std::find(FItems.begin(), FItems.end(), Item);
  // An item not in the list is ignored, keeping its FCollection.
  if (it == FItems.end()) return;
  FItems.erase(it);
  Item->FCollection = nullptr;
  Changed();
}

}  // namespace korvella
