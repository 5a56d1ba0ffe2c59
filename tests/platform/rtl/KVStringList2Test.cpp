// The selection-keeping string list: random runs of inserts, deletes, exchanges, moves, sorts and selection changes
// checked step by step against a plain model of (text, selected) pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/KVStringList2.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {
namespace {

using TModel = std::vector<std::pair<std::string, bool>>;

void ExpectSame(const TKVStringList2& AList, const TModel& AModel, const std::string& AStep) {
  // The count is checked first with ASSERT, so the loop below never indexes past the shorter of
  // the two.
  ASSERT_EQ(AList.Count(), static_cast<int>(AModel.size())) << AStep;
  for (int i = 0; i < AList.Count(); ++i) {
    EXPECT_EQ(AList[i], AModel[static_cast<std::size_t>(i)].first) << AStep << " at " << i;
    EXPECT_EQ(AList.Selected(i), AModel[static_cast<std::size_t>(i)].second) << AStep << " at " << i;
  }
}

TEST(KVStringList2Test, SelectionFollowsItemsThroughRandomEdits) {
  // There are 40 fixed seeds of 300 steps each, so a failure can be replayed from the seed and
  // step in its message.
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    TKVStringList2 list;
    TModel model;
    int emptied = 0;
    // The handler counts real OnEmptied calls. The expected count grows only when a delete leaves
    // the model empty.
    list.OnEmptied = [&] { ++emptied; };
    int expectedEmptied = 0;
    // pick(n) draws uniformly from 0 to n-1, so pick(count + 1) lets an insert go at the end as
    // well.
    const auto pick = [&](int ACount) { return std::uniform_int_distribution<int>(0, ACount - 1)(random); };
    for (int step = 0; step < 300; ++step) {
      const int count = static_cast<int>(model.size());
      const int op = pick(7);
      std::string what = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " op " + std::to_string(op);
      // On an empty list every operation becomes an insert, since the others need an existing
      // index.
      if (op == 0 || count == 0) {
        const int at = pick(count + 1);
        // Texts come from only 50 names, so duplicates arise, which the sort check must allow for.
        const std::string text = "item" + std::to_string(pick(50));
        list.Insert(at, text);
        model.insert(model.begin() + at, {text, false});
      } else if (op == 1) {
        const int at = pick(count);
        list.Delete(at);
        model.erase(model.begin() + at);
        if (model.empty()) ++expectedEmptied;
      } else if (op == 2) {
        // a may equal b, in which case the swap leaves the model unchanged.
        const int a = pick(count), b = pick(count);
        list.Exchange(a, b);
        std::swap(model[static_cast<std::size_t>(a)], model[static_cast<std::size_t>(b)]);
      } else if (op == 3 || op == 4) {
        const int at = pick(count);
        const bool value = op == 3;
        list.SetSelected(at, value);
        model[static_cast<std::size_t>(at)].second = value;
      } else if (op == 5) {
        // A move is a delete and an insert: the moved item arrives unselected.
        const int from = pick(count), to = pick(count);
        list.Move(from, to);
        // When from equals to the model stays as it is, so the item keeps its flag.
        if (from != to) {
          auto item = model[static_cast<std::size_t>(from)];
          model.erase(model.begin() + from);
          // to indexes the shortened vector: moving index 0 to index 2 in [x,y,z] gives [y,z,x].
          model.insert(model.begin() + to, {item.first, false});
        }
      } else {
        list.Sort();
        // Any order that sorts the texts will do for equal texts; compare the texts in order, and the selected
        // count per text.
        TModel sorted = model;
        // Only the texts are compared, with CompareText, so the relative order of equal texts is
        // left open.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return CompareText(a.first, b.first) < 0; });
        for (int i = 0; i < list.Count(); ++i) ASSERT_EQ(list[i], sorted[static_cast<std::size_t>(i)].first) << what;
        for (const auto& [text, selected] : model) {
          (void)selected;
          int inModel = 0, inList = 0;
          for (const auto& item : model) inModel += item.first == text && item.second;
          for (int i = 0; i < list.Count(); ++i) inList += list[i] == text && list.Selected(i);
          ASSERT_EQ(inList, inModel) << what << " " << text;
        }
        model.clear();
        // The model is rebuilt from the list, so later steps follow whatever order the list gave
        // equal texts.
        for (int i = 0; i < list.Count(); ++i) model.push_back({list[i], list.Selected(i)});
      }
      ExpectSame(list, model, what);
      // One seed stops at its first failure, so a single bad step does not flood the output.
      if (HasFailure()) return;
    }
    EXPECT_EQ(emptied, expectedEmptied) << seed;
  }
}

TEST(KVStringList2Test, ASortedListKeepsFlagsOnInsertAndSortsOnlyOnce) {
  TKVStringList2 list;
  list.Add("c");
  list.Add("a");
  list.Add("b");
  list.SetSelected(0, true);  // c
  int changes = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  // Turning sorting on moves "c" from index 0 to index 2. Its selection follows it, and OnChange
  // fires once for the whole sort.
  list.SetSorted(true);
  EXPECT_EQ(list.CommaText(), "a,b,c");
  EXPECT_EQ(changes, 1) << "one change for the whole sort";
  EXPECT_EQ(list.SelectedIndexes(), std::vector<int>{2});
  // In a sorted list, Add places "bb" at index 2, which pushes the selected "c" to index 3.
  list.Add("bb");
  EXPECT_EQ(list.CommaText(), "a,b,bb,c");
  EXPECT_EQ(list.SelectedIndexes(), std::vector<int>{3});
}

TEST(KVStringList2Test, WithoutSelectionItIsAPlainList) {
  TKVStringList2 list;
  list.SetKeepsSelection(false);
  list.Add("a");
  // With selection keeping off, SetSelected reports false and stores nothing.
  EXPECT_FALSE(list.SetSelected(0, true));
  EXPECT_FALSE(list.Selected(0));
  list.Delete(0);
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace korvella
