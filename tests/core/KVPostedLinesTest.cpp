// The look-ups of a request's name=value lines, one pass and the post's flat table alike, against the list's own
// one-name-at-a-time answers: the same names, values and lines found and deleted for posts with odd lines (no
// separator, empty names, repeats, other case, a separator in a searched name), in a case-insensitive, a
// case-sensitive and a descendant list; repeated names found as the form joins them; and the table kept in step with
// the list while lines are deleted through it, short lines (kept inside the list's items) among them.
#include "Lib/core/KVPostTable.h"
#include "Lib/core/KVPostedLines.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvella {
namespace {

// A list of a class of its own: the look-ups must go through its own name match.
class TOwnList : public TStringList {};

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
      {"marker lines", {"S1", "s1", "S1=", "S10", "S1"}},
      // Names of 64 bytes and more pass the table's test by length another way than short ones do.
      {"long names", {std::string(64, 'L') + "=1", std::string(69, 'L') + "=2", std::string(70, 'l') + "=3",
                      std::string(70, 'L') + "=4", "L=5"}},
  };
  return posts;
}

constexpr std::string_view kLongName = "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL";
constexpr std::array<std::string_view, 6> kNames{"KV_Token", "KV_Action", "a", "", "a=b", kLongName};

// The list kinds every post is read in.
enum TListKind { lkPlain, lkCaseSensitive, lkOwnClass };
constexpr std::array<TListKind, 3> kListKinds{lkPlain, lkCaseSensitive, lkOwnClass};

std::unique_ptr<TStringList> MakeList(TListKind AKind, const std::vector<std::string>& ALines) {
  std::unique_ptr<TStringList> list =
      AKind == lkOwnClass ? std::make_unique<TOwnList>() : std::make_unique<TStringList>();
  list->SetCaseSensitive(AKind == lkCaseSensitive);
  for (const std::string& line : ALines) list->Add(line);
  return list;
}

std::string Described(const TPost& APost, TListKind AKind) {
  return std::string(APost.Label) + ", list kind " + std::to_string(static_cast<int>(AKind));
}

std::vector<std::string> LinesOf(const TStrings& AList) {
  std::vector<std::string> lines;
  for (int i = 0; i < AList.Count(); ++i) lines.push_back(AList.Get(i));
  return lines;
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

TEST(KVPostedLines, FindsAndDeletesWhatTheListsOwnLookUpsDo) {
  for (const TPost& post : Posts()) {
    for (const TListKind kind : kListKinds) {
      SCOPED_TRACE(Described(post, kind));
      const std::unique_ptr<TStringList> list = MakeList(kind, post.Lines);
      const std::array<int, kNames.size()> found = FirstLinesNamed(*list, kNames);
      for (std::size_t n = 0; n < kNames.size(); ++n) {
        EXPECT_EQ(found[n], list->IndexOfName(kNames[n])) << kNames[n];
        EXPECT_EQ(ValueOfLine(*list, found[n]), list->Values(kNames[n])) << kNames[n];
      }

      for (std::string_view name : kNames) {
        const std::unique_ptr<TStringList> ours = MakeList(kind, post.Lines);
        const std::unique_ptr<TStringList> theirs = MakeList(kind, post.Lines);
        DeleteLinesNamed(*ours, name, ours->IndexOfName(name));
        for (int at = theirs->IndexOfName(name); at >= 0; at = theirs->IndexOfName(name)) theirs->Delete(at);
        EXPECT_EQ(LinesOf(*ours), LinesOf(*theirs)) << "named " << name;
      }

      for (std::string_view text : {"S1", "KV_Token", "a=b=c", ""}) {
        const std::unique_ptr<TStringList> ours = MakeList(kind, post.Lines);
        const std::unique_ptr<TStringList> theirs = MakeList(kind, post.Lines);
        DeleteLinesEqual(*ours, text);
        for (int at = theirs->IndexOf(text); at >= 0; at = theirs->IndexOf(text)) theirs->Delete(at);
        EXPECT_EQ(LinesOf(*ours), LinesOf(*theirs)) << "equal to " << text;
      }
    }
  }
}

TEST(KVPostedLines, TheTableReadsAndFindsWhatTheListsOwnLookUpsDo) {
  for (const TPost& post : Posts()) {
    for (const TListKind kind : kListKinds) {
      SCOPED_TRACE(Described(post, kind));
      const std::unique_ptr<TStringList> list = MakeList(kind, post.Lines);
      const TKVPostTable table(*list);
      ExpectInStep(table, *list);
      const std::array<int, kNames.size()> found = table.FirstNamed(kNames);
      for (std::size_t n = 0; n < kNames.size(); ++n) EXPECT_EQ(found[n], list->IndexOfName(kNames[n])) << kNames[n];
    }
  }
}

TEST(KVPostedLines, DeletesEachGivenLineOnceWhateverTheOrder) {
  struct TCase {
    std::array<int, 3> Indices;
    std::vector<std::string> Left;
  };
  const std::vector<TCase> cases = {
      {{-1, -1, -1}, {"0", "1", "2", "3"}},
      {{0, 3, -1}, {"1", "2"}},
      {{3, 0, 1}, {"2"}},
      {{2, 2, -1}, {"0", "1", "3"}},  // one line named twice is deleted once
  };
  for (const TCase& c : cases) {
    TStringList list;
    for (const char* line : {"0", "1", "2", "3"}) list.Add(line);
    DeleteLines(list, c.Indices);
    EXPECT_EQ(LinesOf(list), c.Left);
    // The table deletes the same lines and stays in step with the list.
    TStringList tabled;
    for (const char* line : {"0", "1", "2", "3"}) tabled.Add(line);
    TKVPostTable table(tabled);
    table.Delete(c.Indices);
    EXPECT_EQ(LinesOf(tabled), c.Left);
    ExpectInStep(table, tabled);
  }
}

TEST(KVPostedLines, TheTableFindsRepeatsOfAFilledNameAsTheFormJoinsThem) {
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
      // Names longer than a word, differing in case in and after the first eight bytes.
      {"a long name repeated in other case", {"KV_Edit_Field_12=a", "x=1", "kv_EDIT_field_12=b"}, true},
      {"long names differing only in their last byte", {"KV_Edit_Field_12=a", "KV_Edit_Field_13=b"}, false},
      {"long names differing only in their first word", {"KV_Edit_Field_12=a", "KV_Edit-Field_12=b"}, false},
      {"bytes beyond ASCII are not folded", {"\xC3\xA9t\xC3\xA9_value=a", "\xC3\x89T\xC3\x89_VALUE=b"}, false},
      {"bytes beyond ASCII repeated", {"\xC3\xA9t\xC3\xA9_value=a", "\xC3\xA9T\xC3\xA9_VALUE=b"}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    const std::unique_ptr<TStringList> list = MakeList(lkPlain, c.Lines);
    EXPECT_EQ(TKVPostTable(*list).RepeatsAFilledName(), c.Repeats);
  }
}

// Every spelling of a name in any ASCII case hashes alike, whatever its length and where the cases differ; the
// hashes of distinct names spread over the low bits a table's slot is taken from.
TEST(KVPostedLines, NamesInAnyCaseHashAlikeAndDistinctNamesSpread) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789_-@[`{~";
  for (std::size_t length = 0; length <= letters.size(); ++length) {
    const std::string name = letters.substr(0, length);
    for (std::size_t at = 0; at < length; ++at) {
      std::string spelled = name;
      spelled[at] = FoldedNameChar(spelled[at]);
      EXPECT_EQ(PostedNameHash(spelled), PostedNameHash(name)) << spelled;
    }
    std::string upper = name;
    for (char& c : upper) c = FoldedNameChar(c);
    EXPECT_EQ(PostedNameHash(upper), PostedNameHash(name)) << upper;
  }
  // Names of one shape that differ only in the last byte of their first word: a page's numbered fields.
  std::vector<bool> slotTaken(64, false);
  int slotsTaken = 0;
  for (char last = 'A'; last < 'A' + 32; ++last) {
    const std::size_t slot = PostedNameHash(std::string("KV_Fiel") + last + "_value") & 63;
    slotsTaken += slotTaken[slot] ? 0 : 1;
    slotTaken[slot] = true;
  }
  EXPECT_GT(slotsTaken, 16);
}

TEST(KVPostedLines, DeletingThroughTheTableKeepsItInStepWithTheList) {
  const std::unique_ptr<TStringList> list = MakeList(
      lkPlain, {"a=1", "KV_Action=a long value that is kept outside the item", "b=2", "c", "KV_width=1280", "d=4"});
  TKVPostTable table(*list);
  table.Delete(std::array<int, 3>{4, -1, 1});
  ExpectInStep(table, *list);
  EXPECT_EQ(list->Text(), "a=1\r\nb=2\r\nc\r\nd=4\r\n");
  EXPECT_EQ(table.FirstNamed("d"), 3);
  table.DeleteLine(0);
  ExpectInStep(table, *list);
  EXPECT_EQ(table.FirstNamed("d"), 2);
  // A change made beside the table is read again.
  list->Insert(0, "e=5");
  table.Reread();
  ExpectInStep(table, *list);
  EXPECT_EQ(table.FirstNamed("E"), 0);
}

}  // namespace
}  // namespace korvella
