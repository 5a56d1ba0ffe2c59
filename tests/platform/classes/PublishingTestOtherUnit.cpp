// A second translation unit for the publishing tests: it expands counters before it includes the classes, so that a
// numbering taken from a counter would differ here.
namespace {
[[maybe_unused]] constexpr int kShift[] = {__COUNTER__, __COUNTER__, __COUNTER__, __COUNTER__, __COUNTER__};
}

#include "tests/platform/classes/PublishingTestClasses.h"

namespace korvella::test {

std::vector<int> SlotsSeenByTheOtherUnit() {
  // Worked out while this unit compiles: an inline function that differed between units would be merged.
  constexpr auto slots = PublishedSlots<TSlotProbe>();
  return {slots.begin(), slots.end()};
}

}  // namespace korvella::test
