// The compact lists that long and short component lists stand on: a list that keeps its first items inside the
// object and a flat set of addresses. Each runs scripts of additions and removals beside a standard container and
// must answer like it after every step: the faults they guard against are items lost or kept when a list moves to
// memory of its own, and addresses a set no longer finds after others were taken out of the same run of slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/InlineList.h"
#include "platform/rtl/PointerSet.h"

namespace korvella::test {
namespace {

// Objects whose addresses the scripts use; 16-byte aligned like any allocated object.
struct alignas(16) TItem {
  int Value = 0;
};

// One step of a script: add the item at Index, or take it out.
struct TStep {
  bool Add;
  int Index;
};

// Adds AFirst..ALast-1 in order, then takes every Stride-th out, then the rest from the end.
std::vector<TStep> FillAndDrain(int ACount, int AStride) {
  std::vector<TStep> steps;
  for (int i = 0; i < ACount; ++i) steps.push_back({true, i});
  for (int i = 0; i < ACount; i += AStride) steps.push_back({false, i});
  for (int i = ACount - 1; i >= 0; --i)
    if (i % AStride != 0) steps.push_back({false, i});
  return steps;
}

// Adds and takes out in turns, so that a set's runs of slots are broken up and filled again many times.
std::vector<TStep> Churn(int ACount) {
  std::vector<TStep> steps;
  for (int round = 0; round < 4; ++round) {
    for (int i = round; i < ACount; i += 2) steps.push_back({true, i});
    for (int i = ACount - 1 - round; i >= 0; i -= 3) steps.push_back({false, i});
  }
  return steps;
}

struct TScript {
  std::string Name;
  std::vector<TStep> Steps;
};

std::vector<TScript> Scripts() {
  return {{"two items, the inline room", FillAndDrain(2, 1)},
          {"three items, one past the room", FillAndDrain(3, 2)},
          {"the first table's size", FillAndDrain(16, 3)},
          {"a long list, every third taken first", FillAndDrain(300, 3)},
          {"churn of a few", Churn(12)},
          {"churn of many", Churn(500)}};
}

TEST(CompactListsTest, AnInlineListAnswersLikeAVectorThroughEveryScript) {
  std::array<TItem, 512> items{};
  for (const TScript& script : Scripts()) {
    SCOPED_TRACE(script.Name);
    TInlineList<TItem*, 2> list;
    std::vector<TItem*> model;
    for (const TStep& step : script.Steps) {
      TItem* item = &items[static_cast<std::size_t>(step.Index)];
      if (step.Add) {
        if (std::find(model.begin(), model.end(), item) != model.end()) continue;
        list.push_back(item);
        model.push_back(item);
      } else {
        const auto found = std::find(model.begin(), model.end(), item);
        if (found == model.end()) continue;
        model.erase(found);
        // The list's own removal is by position, from its end as its users do.
        const auto at = std::find(list.rbegin(), list.rend(), item);
        ASSERT_NE(at, list.rend());
        list.erase(std::next(at).base());
      }
      ASSERT_EQ(std::vector<TItem*>(list.begin(), list.end()), model);
    }
    while (!list.empty()) {
      ASSERT_EQ(list.back(), model.back());
      list.pop_back();
      model.pop_back();
    }
  }
}

TEST(CompactListsTest, APointerSetFindsWhatItHoldsThroughEveryScript) {
  std::array<TItem, 512> items{};
  for (const TScript& script : Scripts()) {
    SCOPED_TRACE(script.Name);
    TPointerSet<TItem> set;
    std::set<const TItem*> model;
    for (const TStep& step : script.Steps) {
      const TItem* item = &items[static_cast<std::size_t>(step.Index)];
      if (step.Add)
        ASSERT_EQ(set.insert(item), model.insert(item).second);
      else
        ASSERT_EQ(set.erase(item), model.erase(item));
      ASSERT_EQ(set.size(), model.size());
      // Every address is asked after every step: one lost behind a removal shows at once.
      for (const TItem& other : items) ASSERT_EQ(set.count(&other), model.count(&other)) << &other - items.data();
    }
  }
}

}  // namespace
}  // namespace korvella::test
