// The message variables and the catalogue that fills them.
#include "Lib/core/KVResourceStrings.h"

#include <array>

namespace korvella {

// Each row becomes a global std::string holding its default text, from the same list as the
// header's extern declarations.
#define KV_DEFINE_RESOURCE_STRING(Name, Text) std::string Name = Text;
KV_RESOURCE_STRINGS(KV_DEFINE_RESOURCE_STRING)
#undef KV_DEFINE_RESOURCE_STRING

namespace {

#define KV_RESOURCE_STRING_ENTRY(Name, Text) TResourceStringEntry{#Name, Text, &Name},
// The array's type and size are deduced from the rows, so there is one entry per message, in table
// order.
const std::array kCatalogue{KV_RESOURCE_STRINGS(KV_RESOURCE_STRING_ENTRY)};
#undef KV_RESOURCE_STRING_ENTRY

}  // namespace

std::span<const TResourceStringEntry> ResourceStrings() { return kCatalogue; }

void InitResourceStrings() {
  for (const TResourceStringEntry& entry : kCatalogue) entry.Variable->assign(entry.DefaultText);
}

// Variables are emptied, not destroyed: later readers get "", and InitResourceStrings restores
// them.
void FinalizeResourceStrings() {
  for (const TResourceStringEntry& entry : kCatalogue) entry.Variable->clear();
}

}  // namespace korvella
