// Collections: an owned, ordered list of items of one class (TCollectionItem descendants) with stable IDs,
// change notification and update batching. Form resources stream them as `< item ... end >`.
#pragma once

#include <utility>
#include <vector>

#include "platform/rtl/Object.h"
#include "platform/rtl/UpdateBracket.h"

namespace korvella {

class TCollection;

class TCollectionItem : public TPersistent {
 public:
  KV_CLASS(TCollectionItem, TPersistent)
  ~TCollectionItem() override;

  TCollection* Collection() const noexcept { return FCollection; }
  // Moves the item into another collection (or out of any, with nullptr).
  void SetCollection(TCollection* Value);
  // Unique within its collection for the collection's whole life, never reused.
  int ID() const noexcept { return FID; }
  // Position in the collection, -1 when in none.
  int Index() const noexcept;
  void SetIndex(int Value);
  virtual std::string GetDisplayName() const { return ClassName(); }

  // A freed item leaves its collection.
  void Destroy() override;

 protected:
  // Tells the collection that this item (or, with AllItems, everything) changed.
  void Changed(bool AllItems);

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};

class TCollection : public TPersistent {
 public:
  KV_CLASS(TCollection, TPersistent)
  TCollection() = default;
  // ItemClass must be TCollectionItem or a descendant with a factory.
  explicit TCollection(TClass ItemClass, TPersistent* Owner = nullptr);
  ~TCollection() override;

  TClass ItemClass() const noexcept { return FItemClass; }
  TPersistent* Owner() const noexcept { return FOwner; }
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  // The item at Index; EListError "List index out of bounds (%d)" outside 0..Count-1.
  TCollectionItem* Items(int Index) const;
  TCollectionItem* FindItemID(int ID) const noexcept;

  // A new item of ItemClass at the end / at Index (0..Count).
  TCollectionItem* Add();
  TCollectionItem* Insert(int Index);
  // Frees the item at Index.
  void Delete(int Index);
  void Clear();

  // Changes between BeginUpdate and the matching EndUpdate are reported once, by EndUpdate.
  void BeginUpdate() noexcept { ++FUpdateCount; }
  void EndUpdate();
  int UpdateCount() const noexcept { return FUpdateCount; }
  // Runs Body between BeginUpdate and EndUpdate; the update also ends when Body throws.
  template <class F>
  void WithUpdate(F&& Body) {
    RunInUpdate(*this, std::forward<F>(Body));
  }

  // From another collection: clears this one and assigns each source item to a new item.
  void Assign(const TPersistent* Source) override;
  void Destroy() override;

 protected:
  // Runs after a change outside BeginUpdate/EndUpdate: Item is the changed item, nullptr for all of them.
  virtual void Update(TCollectionItem* Item);
  void Changed();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item, int Index);
  void RemoveItem(TCollectionItem* Item);
  TCollectionItem* NewItem(int Index);

  std::vector<TCollectionItem*> FItems;
  TClass FItemClass = &TCollectionItem::StaticClass();
  TPersistent* FOwner = nullptr;
  int FNextID = 0;
  int FUpdateCount = 0;
};

}  // namespace korvella
