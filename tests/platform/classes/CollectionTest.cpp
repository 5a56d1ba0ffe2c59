// Collections: item IDs and positions, ownership, change reports and assignment.
#include <gtest/gtest.h>

#include "TestComponents.h"
#include "platform/rtl/Exceptions.h"

namespace korvella::test {
namespace {

// An item whose caption setter reports the change to its collection. Its Assign copies Caption and
// Width from any TTestItem.
class TCaptionItem : public TTestItem {
 public:
  KV_CLASS(TCaptionItem, TTestItem)
  void SetCaption(const std::string& Value) {
    Caption = Value;
    // Changed(false) reports this item alone. AnItemReportsItsOwnChange shows it reaching Update
    // with the item, recorded as its caption rather than "*".
    Changed(false);
  }
  void Assign(const TPersistent* Source) override {
    // Any TTestItem source is accepted, not only a TCaptionItem. Every other source falls through
    // to the inherited Assign.
    if (const auto* item = dynamic_cast<const TTestItem*>(Source)) {
      Caption = item->Caption;
      Width = item->Width;
      return;
    }
    inherited::Assign(Source);
  }
};

// Records every Update call: the item's caption, or "*" for all items.
class TRecordingCollection : public TCollection {
 public:
  KV_CLASS(TRecordingCollection, TCollection)
  TRecordingCollection() : TCollection(&TCaptionItem::StaticClass()) {}
  std::vector<std::string> Updates;

 protected:
  // A null Item means the whole collection changed and is recorded as "*". The static_cast holds
  // because this collection's item class is TCaptionItem, a TTestItem.
  void Update(TCollectionItem* Item) override {
    Updates.push_back(Item == nullptr ? "*" : static_cast<TTestItem*>(Item)->Caption);
  }
};

std::vector<std::string> Captions(const TCollection& Collection) {
  std::vector<std::string> out;
  for (int i = 0; i < Collection.Count(); ++i) out.push_back(static_cast<TTestItem*>(Collection.Items(i))->Caption);
  return out;
}

TTestItem* AddItem(TCollection& Collection, const std::string& Caption) {
  auto* item = static_cast<TTestItem*>(Collection.Add());
  item->Caption = Caption;
  return item;
}

// IDs come from a counter that only grows. a gets 0 and b gets 1, and after b is deleted c gets 2,
// not the freed 1. FindItemID(1) then finds nothing.
TEST(CollectionTest, ItemsGetIncreasingIdsThatAreNeverReused) {
  TCollection items(&TTestItem::StaticClass());
  TTestItem* a = AddItem(items, "a");
  TTestItem* b = AddItem(items, "b");
  items.Delete(1);
  TTestItem* c = AddItem(items, "c");
  EXPECT_EQ(a->ID(), 0);
  EXPECT_EQ(c->ID(), 2);
  EXPECT_EQ(items.FindItemID(2), c);
  EXPECT_EQ(items.FindItemID(1), nullptr);
  (void)b;
}

TEST(CollectionTest, InsertDeleteAndIndexKeepTheOrder) {
  TCollection items(&TTestItem::StaticClass());
  AddItem(items, "a");
  AddItem(items, "c");
  // Insert(1) puts the new item between "a" and "c", which gives a, b, c.
  static_cast<TTestItem*>(items.Insert(1))->Caption = "b";
  EXPECT_EQ(Captions(items), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(items.Items(2)->Index(), 2);

  // Moving the first item to index 2 turns a, b, c into b, c, a. Deleting index 0 then leaves c,
  // a.
  items.Items(0)->SetIndex(2);
  EXPECT_EQ(Captions(items), (std::vector<std::string>{"b", "c", "a"}));
  items.Delete(0);
  EXPECT_EQ(Captions(items), (std::vector<std::string>{"c", "a"}));
  // With two items left, index 2 and insert position 5 are both out of range and raise EListError.
  EXPECT_THROW(items.Items(2), EListError);
  EXPECT_THROW(items.Insert(5), EListError);
  EXPECT_EQ(items.Items(0)->Collection(), &items);
}

TEST(CollectionTest, AFreedItemLeavesItsCollection) {
  TCollection items(&TTestItem::StaticClass());
  AddItem(items, "a");
  TTestItem* b = AddItem(items, "b");
  Free(b);
  EXPECT_EQ(Captions(items), (std::vector<std::string>{"a"}));
}

TEST(CollectionTest, SetCollectionMovesAnItem) {
  TCollection first(&TTestItem::StaticClass());
  TCollection second(&TTestItem::StaticClass());
  TTestItem* item = AddItem(first, "x");
  item->SetCollection(&second);
  EXPECT_EQ(first.Count(), 0);
  EXPECT_EQ(second.Items(0), item);
  EXPECT_EQ(item->Index(), 0);
}

// Outside an update, a single add is reported once as "*". Inside nested BeginUpdate calls, the
// inner EndUpdate reports nothing. Only the outermost EndUpdate reports, once, for the add and the
// delete together.
TEST(CollectionTest, ChangesAreReportedOnceInsideAnUpdate) {
  TRecordingCollection items;
  AddItem(items, "a");
  EXPECT_EQ(items.Updates, (std::vector<std::string>{"*"}));

  items.Updates.clear();
  items.BeginUpdate();
  AddItem(items, "b");
  items.Delete(0);
  items.BeginUpdate();
  items.EndUpdate();
  EXPECT_TRUE(items.Updates.empty());
  items.EndUpdate();
  EXPECT_EQ(items.Updates, (std::vector<std::string>{"*"}));
}

TEST(CollectionTest, AnItemReportsItsOwnChange) {
  TRecordingCollection items;
  auto* item = static_cast<TCaptionItem*>(items.Add());
  items.Updates.clear();
  item->SetCaption("new");
  EXPECT_EQ(items.Updates, (std::vector<std::string>{"new"}));
}

TEST(CollectionTest, AssignCopiesEveryItemAndRefusesOtherClasses) {
  TCollection source(&TCaptionItem::StaticClass());
  AddItem(source, "a")->Width = 1;
  AddItem(source, "b")->Width = 2;
  TCollection dest(&TCaptionItem::StaticClass());
  AddItem(dest, "old");
  // The destination's "old" item is replaced, not kept, and the source items are copied with their
  // Width.
  dest.Assign(&source);
  EXPECT_EQ(Captions(dest), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(static_cast<TTestItem*>(dest.Items(1))->Width, 2);

  TTestFont font;
  // A source that is not a collection raises EConvertError.
  EXPECT_THROW(dest.Assign(&font), EConvertError);
}

TEST(CollectionTest, AnItemClassWithoutFactoryCannotBeAdded) {
  // TPersistent as the item class cannot build items, so Add raises EInvalidOperation instead of
  // returning null.
  TCollection items(&TPersistent::StaticClass());
  EXPECT_THROW(items.Add(), EInvalidOperation);
}

}  // namespace
}  // namespace korvella::test
