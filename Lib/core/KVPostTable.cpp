// The flat table of a post's lines (see KVPostTable.h).
#include "Lib/core/KVPostTable.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// A post of up to this many lines is checked for repeats in a table on the stack: for a page's usual few dozen
// fields that is cheaper than one on the heap.
constexpr std::size_t kRepeatSlotsOnTheStack = 128;  // a power of two

// The smallest power of two that is at least twice ACount.
std::size_t RepeatSlotsFor(std::size_t ACount) {
  std::size_t slots = 2;
  while (slots < 2 * ACount) slots *= 2;
  return slots;
}

}  // namespace

TKVPostTable::TKVPostTable(TStringList& AList) : FList(AList) { Reread(); }

void TKVPostTable::Reread() {
  FLines.clear();
  FLines.reserve(static_cast<std::size_t>(FList.Count()));
  const char separator = FList.NameValueSeparator;
  for (int i = 0; i < FList.Count(); ++i) {
    const std::string_view line = FList.StringRef(i);
    const std::size_t at = line.find(separator);
    TLine entry;
    entry.Named = at != std::string_view::npos;
    entry.NameSize = entry.Named ? static_cast<std::uint32_t>(at) : 0;
    FLines.push_back(entry);
  }
}

bool TKVPostTable::RepeatsAFilledName() const {
  // Open addressing by hash: each slot holds the first named line of a name, -1 for none. The names are hashed here
  // only: the other look-ups of a post compare a few names, which their lengths mostly tell apart.
  const std::size_t count = FLines.size();
  const std::size_t slotCount = RepeatSlotsFor(count);
  std::array<int, kRepeatSlotsOnTheStack> onStack;
  std::vector<int> onHeap;
  int* slots = onStack.data();
  if (slotCount > kRepeatSlotsOnTheStack) {
    onHeap.resize(slotCount);
    slots = onHeap.data();
  }
  std::fill(slots, slots + slotCount, -1);
  for (std::size_t i = 0; i < count; ++i) {
    const TLine& line = FLines[i];
    const std::string_view name = Name(static_cast<int>(i));
    for (std::size_t slot = PostedNameHash(name);; ++slot) {
      int& first = slots[slot & (slotCount - 1)];
      if (first < 0) {
        if (line.Named) first = static_cast<int>(i);
        break;
      }
      if (!SameName(Name(first), name, false)) continue;
      if (Filled(first)) return true;
      break;
    }
  }
  return false;
}

void TKVPostTable::DeleteLine(int AIndex) {
  FList.Delete(AIndex);
  FLines.erase(FLines.begin() + AIndex);
}

}  // namespace korvella
