// The one-pass look-ups of a request's name=value lines against the list's own one-name-at-a-time answers: the same
// lines found and deleted for posts with odd lines (no separator, empty names, repeats, other case, a separator in a
// searched name), in a case-insensitive, a case-sensitive and a descendant list.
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
  };
  return posts;
}

constexpr std::array<std::string_view, 5> kNames{"KV_Token", "KV_Action", "a", "", "a=b"};

std::unique_ptr<TStringList> MakeList(int AKind, const std::vector<std::string>& ALines) {
  std::unique_ptr<TStringList> list = AKind == 2 ? std::make_unique<TOwnList>() : std::make_unique<TStringList>();
  list->SetCaseSensitive(AKind == 1);
  for (const std::string& line : ALines) list->Add(line);
  return list;
}

std::vector<std::string> LinesOf(const TStrings& AList) {
  std::vector<std::string> lines;
  for (int i = 0; i < AList.Count(); ++i) lines.push_back(AList.Get(i));
  return lines;
}

TEST(KVPostedLines, FindsAndDeletesWhatTheListsOwnLookUpsDo) {
  for (const TPost& post : Posts()) {
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(std::string(post.Label) + ", list kind " + std::to_string(kind));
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
  }
}

}  // namespace
}  // namespace korvella
