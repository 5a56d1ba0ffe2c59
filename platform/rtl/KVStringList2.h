// A string list that keeps a selection flag per item, for the list controls whose selection must follow the items:
// inserting, deleting, exchanging and sorting move the flags with their items. A list that does not keep a
// selection (KeepsSelection false, as a drop-down's items) behaves as a plain string list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/StringList.h"

namespace korvella {

class TKVStringList2 : public TStringList {
 public:
  KV_CLASS(TKVStringList2, TStringList)
  TKVStringList2() = default;

  // Whether the flags are kept; switching it off forgets them.
  bool KeepsSelection() const noexcept { return FKeepsSelection; }
  void SetKeepsSelection(bool AValue);
  // Called when a deletion leaves the list empty (the owner drops its selected index).
  std::function<void()> OnEmptied;

  // The flag of item AIndex; false for an index outside the list or while no selection is kept.
  bool Selected(int AIndex) const noexcept;
  // Sets the flag of item AIndex; true when it changed. Nothing for an index outside the list.
  bool SetSelected(int AIndex, bool AValue);
  // Clears every flag; true when one was set.
  bool ResetSelection();
  // The indexes of the selected items, in order.
  std::vector<int> SelectedIndexes() const;

  // The flags of AIndex and every later item move one place up; the flag past the last item is cleared.
  void Delete(int AIndex) override;
  void Clear() override;
  // The flags go with their items.
  void Exchange(int AIndex1, int AIndex2) override;
  // A quicksort (middle element as pivot) that moves items only through Exchange, inside one update, so that the
  // flags follow the items. Nothing for a sorted list or one of fewer than two items.
  void CustomSort(const TStringListSortCompare& ACompare) override;

 protected:
  // The item at AIndex and every later one move one place down with their flags; the new item is not selected.
  void InsertItem(int AIndex, std::string S, TObject* AObject) override;

 private:
  void QuickSort(int ALeft, int ARight, const TStringListSortCompare& ACompare);

  bool FKeepsSelection = true;
  std::vector<bool> FSelected;
};

}  // namespace korvella
