// The two text escapers every renderer uses: HTML text (with or without line breaks and blanks converted, during
// a full page or a callback, with or without a current session) and the inside of script string literals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Lib/core/KVGlobal.h"
#include "Lib/forms/KVBaseHTMLControl.h"
#include "Lib/server/KVApplication.h"

namespace korvella::test {
namespace {

// Installs a current session for the thread (or none) and restores the getter afterwards.
class SessionScope {
 public:
  enum TKind { skNoGetter, skNoSession, skFullPage, skCallBack };
  // The current getter is saved and restored by the destructor, and copying is deleted so it is
  // restored exactly once.
  explicit SessionScope(TKind AKind) : FSaved(GGetWebApplicationThreadVar) {
    // skNoGetter leaves no getter at all. skNoSession installs a getter that returns null, and the
    // other two kinds create a session whose IsCallBack marks a callback.
    if (AKind == skNoGetter) {
      GGetWebApplicationThreadVar = nullptr;
      return;
    }
    if (AKind != skNoSession) {
      FSession = TComponent::Create<TKVApplication>();
      FSession->IsCallBack = AKind == skCallBack;
    }
    TKVApplication* session = FSession.get();
    // The lambda captures a raw pointer while FSession owns the session for the scope's lifetime.
    // For skNoSession the pointer is null.
    GGetWebApplicationThreadVar = [session] { return session; };
  }
  ~SessionScope() { GGetWebApplicationThreadVar = FSaved; }
  SessionScope(const SessionScope&) = delete;
  SessionScope& operator=(const SessionScope&) = delete;

 private:
  TKVGetWebApplicationThreadVar FSaved;
  TOwned<TKVApplication> FSession;
};

std::string ToHTML(const std::string& AText, bool AEOL, bool ASpaces) {
  return TKVBaseHTMLControl::TextToHTML(AText, AEOL, ASpaces);
}

// ---- TextToHTML -----------------------------------------------------------------------------------------------------

struct THTMLCase {
  const char* Text;
  bool EOL;
  bool Spaces;
  const char* FullPage;  // also without a session
  const char* CallBack;
};

const std::string kMixed = "a \"b\" & 'c' <d>\r\ne";

// In a callback only &nbsp; differs, being written as &amp;nbsp;. With EOL, CR LF and a lone LF
// become <br> and a lone CR is dropped, while without EOL breaks stay as they are. Existing
// entities are escaped again, and tabs and UTF-8 bytes pass unchanged.
const std::vector<THTMLCase> kHTMLCases = {
    {kMixed.c_str(), false, false, "a &quot;b&quot; &amp; &#39;c&#39; &lt;d&gt;\r\ne",
     "a &quot;b&quot; &amp; &#39;c&#39; &lt;d&gt;\r\ne"},
    {kMixed.c_str(), true, false, "a &quot;b&quot; &amp; &#39;c&#39; &lt;d&gt;<br>e",
     "a &quot;b&quot; &amp; &#39;c&#39; &lt;d&gt;<br>e"},
    {kMixed.c_str(), false, true, "a&nbsp;&quot;b&quot;&nbsp;&amp;&nbsp;&#39;c&#39;&nbsp;&lt;d&gt;\r\ne",
     "a&amp;nbsp;&quot;b&quot;&amp;nbsp;&amp;&amp;nbsp;&#39;c&#39;&amp;nbsp;&lt;d&gt;\r\ne"},
    {kMixed.c_str(), true, true, "a&nbsp;&quot;b&quot;&nbsp;&amp;&nbsp;&#39;c&#39;&nbsp;&lt;d&gt;<br>e",
     "a&amp;nbsp;&quot;b&quot;&amp;nbsp;&amp;&amp;nbsp;&#39;c&#39;&amp;nbsp;&lt;d&gt;<br>e"},
    {"a <b>", false, true, "a&nbsp;&lt;b&gt;", "a&amp;nbsp;&lt;b&gt;"},
    {"", true, true, "", ""},
    {"\r\n\r\n", true, false, "<br><br>", "<br><br>"},
    {"a\rb\nc", true, false, "ab<br>c", "ab<br>c"},
    {"a\rb\nc", false, false, "a\rb\nc", "a\rb\nc"},
    {"  ", false, false, "  ", "  "},
    {"&amp; &lt;", false, false, "&amp;amp; &amp;lt;", "&amp;amp; &amp;lt;"},
    {"tab\t\xC3\xA9t\xC3\xA9", true, true, "tab\t\xC3\xA9t\xC3\xA9", "tab\t\xC3\xA9t\xC3\xA9"},
};

TEST(KVTextToHTMLTest, EveryOptionDuringAFullPageAndACallBack) {
  for (const THTMLCase& c : kHTMLCases) {
    SCOPED_TRACE(std::string("text [") + c.Text + "] eol " + std::to_string(c.EOL) + " spaces " +
                 std::to_string(c.Spaces));
    {
      SessionScope scope(SessionScope::skFullPage);
      EXPECT_EQ(ToHTML(c.Text, c.EOL, c.Spaces), c.FullPage);
    }
    {
      SessionScope scope(SessionScope::skCallBack);
      EXPECT_EQ(ToHTML(c.Text, c.EOL, c.Spaces), c.CallBack);
    }
  }
}

// A missing getter and a getter returning null both give the full-page form, with &nbsp; written
// directly.
TEST(KVTextToHTMLTest, WithoutASessionBlanksAreWrittenAsForAFullPage) {
  for (const SessionScope::TKind kind : {SessionScope::skNoGetter, SessionScope::skNoSession}) {
    SessionScope scope(kind);
    EXPECT_EQ(ToHTML("a <b>", true, true), "a&nbsp;&lt;b&gt;") << "kind " << kind;
  }
}

// ---- TextToJSStringLiteral ------------------------------------------------------------------------------------------

struct TJSCase {
  const char* Text;
  const char* Expected;
};

// CRs are dropped and LF becomes \n. Quotes and backslashes are escaped, < and > become \x3C and
// \x3E so the text cannot close a script tag, and & tabs, UTF-8 and / pass unchanged.
const std::vector<TJSCase> kJSCases = {
    {"It's\r\n", "It\\'s\\n"},
    {"say \"hi\"", "say \\\"hi\\\""},
    {"C:\\dir\\", "C:\\\\dir\\\\"},
    {"line1\nline2\r\n", "line1\\nline2\\n"},
    {"\r", ""},
    {"", ""},
    {"a<b>c", "a\\x3Cb\\x3Ec"},
    {"</script><script>alert(1)</script>", "\\x3C/script\\x3E\\x3Cscript\\x3Ealert(1)\\x3C/script\\x3E"},
    {"& tab\t \xC3\xA9 /", "& tab\t \xC3\xA9 /"},
    {"\\'", "\\\\\\'"},
};

TEST(KVTextToJSStringLiteralTest, GoldenStrings) {
  for (const TJSCase& c : kJSCases)
    EXPECT_EQ(TKVBaseHTMLControl::TextToJSStringLiteral(c.Text), c.Expected) << "text [" << c.Text << "]";
}

// Reads a literal's inside back the way a script engine does for the escapes the writer uses.
std::string ReadLiteral(const std::string& AInside) {
  std::string text;
  for (std::size_t i = 0; i < AInside.size(); ++i) {
    if (AInside[i] != '\\') {
      text += AInside[i];
      continue;
    }
    // at() throws on a trailing lone backslash instead of reading past the end.
    const char next = AInside.at(++i);
    if (next == 'n') {
      text += '\n';
    } else if (next == 'x') {
      // \x always takes exactly two hex digits, which i then skips.
      text += static_cast<char>(std::stoi(AInside.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      // Any other escaped character, such as a backslash or a quote, stands for itself.
      text += next;
    }
  }
  return text;
}

TEST(KVTextToJSStringLiteralTest, ReadsBackAsTheTextWithoutCarriageReturnsAndCannotEndTheScript) {
  std::vector<std::string> texts = {"it's \"quoted\"\r\nnext \\ line", "</SCRIPT >", "<!-- x -->"};
  // Each byte from 1 to 255 is placed between letters, and byte 0 is left out.
  for (int byte = 1; byte < 256; ++byte) texts.push_back(std::string("a") + static_cast<char>(byte) + "b");
  for (const std::string& text : texts) {
    const std::string inside = TKVBaseHTMLControl::TextToJSStringLiteral(text);
    std::string expected = text;
    // CRs are removed from the expected text because the writer drops them.
    std::erase(expected, '\r');
    EXPECT_EQ(ReadLiteral(inside), expected);
    EXPECT_EQ(inside.find_first_of("<>\r\n"), std::string::npos) << inside;
    // Every quote in the output must come right after a backslash.
    for (std::size_t i = inside.find_first_of("\"'"); i != std::string::npos; i = inside.find_first_of("\"'", i + 1))
      EXPECT_EQ(inside[i - 1], '\\') << "unescaped quote in " << inside;
  }
}

}  // namespace
}  // namespace korvella::test
