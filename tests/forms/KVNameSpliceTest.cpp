// A text with marked places for a name: written for a name, it is the fixed text with the name at every mark, after
// what the target held, for marks at the ends, side by side or absent, and names of any length.
#include "Lib/forms/KVNameSplice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvella::test {
namespace {

struct TSpliceCase {
  const char* Name;
  // "@" marks a place for the name.
  std::string Pattern;
};

TKVNameSplice Splice(const std::string& APattern) {
  TKVNameSplice splice;
  std::string text;
  for (const char c : APattern) {
    if (c != '@') {
      text += c;
      continue;
    }
    splice << text;
    splice.Name();
    text.clear();
  }
  splice << text;
  return splice;
}

std::string Expected(const std::string& APattern, const std::string& AName) {
  std::string text;
  for (const char c : APattern) text += c == '@' ? AName : std::string(1, c);
  return text;
}

TEST(KVNameSpliceTest, WritesTheFixedTextWithTheNameAtEveryMark) {
  const std::vector<TSpliceCase> cases = {
      {"no mark", "function f() {}\r\n"},
      {"marks inside", "if (@KVCL) @KVCL.HookEvent(\"click\",@_onclick);\r\n"},
      {"marks at both ends", "@ between @"},
      {"marks side by side", "@@x@@"},
      {"only a mark", "@"},
      {"nothing", ""},
      {"a long text", std::string(300, 'a') + "@" + std::string(300, 'b')},
  };
  for (const std::string& name : {std::string("C12"), std::string(), std::string(80, 'N')}) {
    for (const TSpliceCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + ", name of " + std::to_string(name.size()));
      const TKVNameSplice splice = Splice(c.Pattern);
      std::string target = "before|";
      splice.AppendTo(target, name);
      EXPECT_EQ(target, "before|" + Expected(c.Pattern, name));
      EXPECT_EQ(splice.Size(name.size()), target.size() - 7);
      EXPECT_EQ(splice.Empty(), c.Pattern.empty());
      splice.AppendTo(target, "X");
      EXPECT_EQ(target, "before|" + Expected(c.Pattern, name) + Expected(c.Pattern, "X")) << "a second write follows";
    }
  }
}

}  // namespace
}  // namespace korvella::test
