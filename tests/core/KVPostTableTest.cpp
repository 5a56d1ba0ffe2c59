// The flat table of a post's lines against the list's own answers: the same names, values and first lines found
// for posts with odd lines (no separator, empty names, repeats, other case, a separator in a searched name) in a
// case-insensitive and a case-sensitive list; repeated names found as the form joins them; and the table kept in step
// with the list while lines are deleted through it, short lines (kept inside the list's items) among them.
#include "Lib/core/KVPostTable.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace korvella {
namespace {

struct TPost {
  const char* Label;
  std::vector<std::string> Lines;
};

const std::vector<TPost>& Posts() {
  static const std::vector<TPost> posts = {
      {"empty", {}},
      {"plain", {"a=1", "KV_Token=t", "b=2", "KV_Action=go"}},
      {"other case and repeats", {"kv_token=x", "KV_TOKEN=y", "a=", "A=3", "kv_action=", "KV_Action=z"}},
      {"lines without separator", {"KV_Token", "KV_Tokenx=1", "KV_Token=", "=v", "a", "a=b=c"}},
      {"value holds a name", {"x=KV_Token=1", "KV_Token==2", " KV_Token=3", "KV_Token =4"}},
  };
  return posts;
}

constexpr std::array<std::string_view, 5> kNames{"KV_Token", "KV_Action", "a", "", "a=b"};

void Fill(TStringList& AList, const std::vector<std::string>& ALines) {
  for (const std::string& line : ALines) AList.Add(line);
}

// Every line of the table reads as the list's own Names and ValueFromIndex.
void ExpectInStep(const TKVPostTable& ATable, const TStringList& AList) {
  ASSERT_EQ(ATable.Count(), AList.Count());
  for (int i = 0; i < AList.Count(); ++i) {
    EXPECT_EQ(ATable.Name(i), AList.Names(i)) << i;
    EXPECT_EQ(ATable.Value(i), AList.ValueFromIndex(i)) << i;
    EXPECT_EQ(ATable.Named(i), AList.Get(i).find('=') != std::string::npos) << i;
  }
}

TEST(KVPostTable, ReadsAndFindsWhatTheListsOwnLookUpsDo) {
  for (const TPost& post : Posts()) {
    for (const bool caseSensitive : {false, true}) {
      SCOPED_TRACE(std::string(post.Label) + (caseSensitive ? ", case-sensitive" : ""));
      TStringList list;
      list.SetCaseSensitive(caseSensitive);
      Fill(list, post.Lines);
      const TKVPostTable table(list);
      ExpectInStep(table, list);
      const std::array<int, kNames.size()> found = table.FirstNamed(kNames);
      for (std::size_t n = 0; n < kNames.size(); ++n) EXPECT_EQ(found[n], list.IndexOfName(kNames[n])) << kNames[n];
    }
  }
}

TEST(KVPostTable, RepeatsAFilledNameAsTheFormJoinsThem) {
  struct TCase {
    const char* Label;
    std::vector<std::string> Lines;
    bool Repeats;
  };
  std::vector<std::string> many;
  for (int i = 0; i < 100; ++i) many.push_back("f" + std::to_string(i) + "=" + std::to_string(i));
  std::vector<std::string> manyRepeated = many;
  manyRepeated.push_back("F42=again");
  const std::vector<TCase> cases = {
      {"distinct names", {"a=1", "b=2", "ab=3"}, false},
      {"a repeat in other case", {"a=1", "b=2", "A=3"}, true},
      {"the first of the name is empty", {"a=", "a=2", "a=3"}, false},
      {"a line without separator after an empty name with a value", {"=v", "x"}, true},
      {"a line without separator first", {"x", "=v"}, false},
      {"a line without separator is no first of its name", {"a", "a=1", "a=2"}, true},
      {"many distinct names", many, false},
      {"many names, one repeated", manyRepeated, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TStringList list;
    Fill(list, c.Lines);
    EXPECT_EQ(TKVPostTable(list).RepeatsAFilledName(), c.Repeats);
  }
}

TEST(KVPostTable, DeletingThroughTheTableKeepsItInStepWithTheList) {
  TStringList list;
  Fill(list, {"a=1", "KV_Action=a long value that is kept outside the item", "b=2", "c", "KV_width=1280", "d=4"});
  TKVPostTable table(list);
  table.Delete(std::array<int, 3>{4, -1, 1});
  ExpectInStep(table, list);
  EXPECT_EQ(list.Text(), "a=1\r\nb=2\r\nc\r\nd=4\r\n");
  EXPECT_EQ(table.FirstNamed("d"), 3);
  table.DeleteLine(0);
  ExpectInStep(table, list);
  EXPECT_EQ(table.FirstNamed("d"), 2);
  // A change made beside the table is read again.
  list.Insert(0, "e=5");
  table.Reread();
  ExpectInStep(table, list);
  EXPECT_EQ(table.FirstNamed("E"), 0);
}

}  // namespace
}  // namespace korvella
