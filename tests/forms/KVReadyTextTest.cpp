// A ready text with marked places for a name: written for a name, it is the text with the name at every mark, after
// what the target held, whatever the lengths of its parts and of the name (the parts are copied in blocks, so the
// lengths around a block's size are the ones that would show a part written short or long).
#include "Lib/forms/KVReadyText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvella::test {
namespace {

constexpr char kMark = '@';

std::string ExpectedText(const std::string& APattern, const std::string& AName) {
  std::string text;
  for (const char c : APattern) text += c == kMark ? AName : std::string(1, c);
  return text;
}

TEST(KVReadyTextTest, WritesTheTextWithTheNameAtEveryMark) {
  const std::vector<std::string> patterns = {
      "function f() {}\r\n",
      "if (@KVCL) @KVCL.HookEvent(\"click\",@_onclick);\r\n",
      "@ between @",
      "@@x@@",
      "@",
      "",
      std::string(15, 'a') + "@" + std::string(16, 'b') + "@" + std::string(17, 'c') + "@" + std::string(32, 'd'),
      std::string(300, 'a') + "@" + std::string(31, 'b'),
  };
  const std::vector<std::string> names = {"C12", "", std::string(15, 'N'), std::string(16, 'N'),
                                          std::string(17, 'N'), std::string(64, 'N'), std::string(65, 'N'),
                                          std::string(200, 'N')};
  for (const std::string& name : names) {
    for (const std::string& pattern : patterns) {
      SCOPED_TRACE("\"" + pattern + "\", name of " + std::to_string(name.size()));
      const TKVReadyText ready(pattern, kMark);
      std::string target = "before|";
      // No room to spare: the text makes the room it needs.
      target.shrink_to_fit();
      ready.AppendTo(target, name);
      EXPECT_EQ(target, "before|" + ExpectedText(pattern, name));
      EXPECT_EQ(ready.Size(name.size()), target.size() - 7);
      EXPECT_EQ(ready.Empty(), pattern.empty());
      ready.AppendTo(target, "X");
      EXPECT_EQ(target, "before|" + ExpectedText(pattern, name) + ExpectedText(pattern, "X")) << "a second write follows";
    }
  }
}

TEST(KVReadyTextTest, ATextMadeFromNothingWritesNothing) {
  const TKVReadyText none;
  std::string target = "kept";
  none.AppendTo(target, "NAME");
  EXPECT_EQ(target, "kept");
  EXPECT_TRUE(none.Empty());
  EXPECT_EQ(none.Size(4), 0u);
}

}  // namespace
}  // namespace korvella::test
