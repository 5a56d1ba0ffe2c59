// The selection-keeping string list (see KVStringList2.h).
#include "platform/rtl/KVStringList2.h"

#include <utility>

namespace korvella {

void TKVStringList2::SetKeepsSelection(bool AValue) {
  FKeepsSelection = AValue;
  // When keeping is on, every item starts unselected. When it is off, the flag vector is emptied,
  // so Selected answers false and SetSelected changes nothing.
  FSelected.assign(AValue ? static_cast<std::size_t>(GetCount()) : 0, false);
}

bool TKVStringList2::Selected(int AIndex) const noexcept {
  return AIndex >= 0 && static_cast<std::size_t>(AIndex) < FSelected.size() && FSelected[static_cast<std::size_t>(AIndex)];
}

bool TKVStringList2::SetSelected(int AIndex, bool AValue) {
  if (AIndex < 0 || static_cast<std::size_t>(AIndex) >= FSelected.size()) return false;
  const auto index = static_cast<std::size_t>(AIndex);
  // Setting a flag to the value it already has answers false, so callers react only to real
  // changes.
  if (FSelected[index] == AValue) return false;
  FSelected[index] = AValue;
  return true;
}

bool TKVStringList2::ResetSelection() {
  bool any = false;
  // Every flag is read before all of them are cleared.
  for (auto flag : FSelected) any = any || flag;
  FSelected.assign(FSelected.size(), false);
  return any;
}

std::vector<int> TKVStringList2::SelectedIndexes() const {
  std::vector<int> indexes;
  for (std::size_t i = 0; i < FSelected.size(); ++i)
    if (FSelected[i]) indexes.push_back(static_cast<int>(i));
  return indexes;
}

void TKVStringList2::InsertItem(int AIndex, std::string S, TObject* AObject) {
  inherited::InsertItem(AIndex, std::move(S), AObject);
  // AIndex must be at most the old count, which inherited::InsertItem has already accepted.
  if (FKeepsSelection) FSelected.insert(FSelected.begin() + AIndex, false);
}

void TKVStringList2::Delete(int AIndex) {
  inherited::Delete(AIndex);
  // The size check skips the erase when no flag exists at that position.
  if (FKeepsSelection && static_cast<std::size_t>(AIndex) < FSelected.size()) FSelected.erase(FSelected.begin() + AIndex);
  // The flag is removed before OnEmptied runs, so the handler sees a consistent list.
  if (GetCount() == 0 && OnEmptied) OnEmptied();
}

void TKVStringList2::Clear() {
  inherited::Clear();
  FSelected.clear();
}

void TKVStringList2::Exchange(int AIndex1, int AIndex2) {
  inherited::Exchange(AIndex1, AIndex2);
  if (!FKeepsSelection) return;
  const auto a = static_cast<std::size_t>(AIndex1);
  const auto b = static_cast<std::size_t>(AIndex2);
  // The flags are indexed without a bounds check, so both indexes must lie inside the list.
  const bool first = FSelected[a];
  FSelected[a] = FSelected[b];
  FSelected[b] = first;
}

void TKVStringList2::QuickSort(int ALeft, int ARight, const TStringListSortCompare& ACompare) {
  int left = ALeft;
  int i = left;
  do {
    i = left;
    int j = ARight;
    // The pivot is tracked by index, because items move as exchanges happen. For example, with
    // pivot 2, Exchange(2, 5) moves the pivot item to 5, and later comparisons must use 5.
    int pivot = (left + ARight) / 2;
    do {
      while (ACompare(this, i, pivot) < 0) ++i;
      while (ACompare(this, j, pivot) > 0) --j;
      if (i > j) break;
      if (i != j) Exchange(i, j);
      // The pivot item moved with the exchange: follow it.
      if (pivot == i)
        pivot = j;
      else if (pivot == j)
        pivot = i;
      ++i;
      --j;
    } while (i <= j);
    // Only the left part is sorted by recursion. The right part is handled by the next pass of the
    // outer loop, starting at left = i.
    if (left < j) QuickSort(left, j, ACompare);
    left = i;
  } while (i < ARight);
}

void TKVStringList2::CustomSort(const TStringListSortCompare& ACompare) {
  if (Sorted() || GetCount() < 2) return;
  // The whole sort runs inside one update, so listeners see a single change.
  WithUpdate([&] { QuickSort(0, GetCount() - 1, ACompare); });
}

}  // namespace korvella
