// The host's log lines: control characters from request data are escaped, everything else stays as it was.
#include "host/LogText.h"

#include <gtest/gtest.h>

#include <string>

namespace korvella::test {
namespace {

TEST(LogText, EscapesEveryControlCharacterAndNothingElse) {
  const struct {
    const char* Name;
    std::string Text;
    std::string Logged;
  } Cases[] = {
      {"plain", "GET /index.html", "GET /index.html"},
      {"forged line", "/x\r\n12:00:00 New session admin", "/x\\r\\n12:00:00 New session admin"},
      {"tab", "a\tb", "a\\tb"},
      {"escape sequence", "\x1b[2J\x1b[31mred", "\\x1b[2J\\x1b[31mred"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"C1 control in UTF-8", "a\xc2\x9b" "31mb\xc2\x85", "a\\u009b31mb\\u0085"},
      {"other UTF-8", "gr\xc3\xbc\xc3\x9f \xc2\xa0\xe2\x82\xac", "gr\xc3\xbc\xc3\x9f \xc2\xa0\xe2\x82\xac"},
      {"lone lead byte at the end", "a\xc2", "a\xc2"},
      {"backslash", "C:\\n", "C:\\n"},
  };
  // The case name goes into the failure message, so a mismatch shows which input broke.
  for (const auto& Case : Cases) EXPECT_EQ(EscapeForLog(Case.Text), Case.Logged) << Case.Name;
}

}  // namespace
}  // namespace korvella::test
