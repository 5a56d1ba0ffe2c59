// Tests of the escaping functions: one table per context, each with the attack texts that matter there.
#include "platform/rtl/Escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvella {
namespace {

using namespace std::string_literals;

struct TCase {
  std::string In;
  std::string Out;
};

using TEscapeFunc = std::string (*)(std::string_view);

// Runs every row through Func and compares the result with Out. EXPECT_EQ does not stop the loop,
// so every row is checked, and a mismatch streams the failing input into the message.
void ExpectTable(TEscapeFunc Func, const std::vector<TCase>& Cases) {
  for (const TCase& c : Cases) EXPECT_EQ(Func(c.In), c.Out) << "input: " << c.In;
}

// Holds two-, three- and four-byte UTF-8 sequences. The tables use it to show that multi-byte
// characters pass through whole instead of being escaped byte by byte.
const std::string kUtf8 = "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80";  // German letters, euro, emoji

// CR, LF and tab stay as they are in text content. An already escaped "&amp;" becomes "&amp;amp;",
// so the function must be applied to raw text exactly once.
TEST(EscapeHTMLTest, TextMapsTheFiveMarkupCharacters) {
  ExpectTable(EscapeHTMLText, {
      {"", ""},
      {"plain text", "plain text"},
      {"a & b", "a &amp; b"},
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"\"quoted\"", "&quot;quoted&quot;"},
      {"&amp;", "&amp;amp;"},
      {"line\r\nnext\ttab", "line\r\nnext\ttab"},
      {kUtf8, kUtf8},
  });
}

// Unlike text content, this form turns CR, LF and tab into &#13;, &#10; and &#9;, and the
// apostrophe into &#39;. That way an unquoted or single-quoted value cannot be ended by the input.
TEST(EscapeHTMLTest, AttributeAlsoKeepsLineBreaksAndTabs) {
  ExpectTable(EscapeHTMLAttribute, {
      {"\" onmouseover=\"x", "&quot; onmouseover=&quot;x"},
      {"' onload='x", "&#39; onload=&#39;x"},
      {"a\r\nb\tc", "a&#13;&#10;b&#9;c"},
      {"<&>", "&lt;&amp;&gt;"},
      {kUtf8, kUtf8},
  });
}

// Same mapping as EscapeHTMLAttribute except that apostrophes pass through. The first row's quoted
// script arguments are copied byte for byte, which only holds inside a double-quoted value.
TEST(EscapeHTMLTest, QuotedAttributeKeepsApostrophesForScriptLiterals) {
  ExpectTable(EscapeHTMLQuotedAttribute, {
      {"return SubmitClickConfirm('B1','', true, '');", "return SubmitClickConfirm('B1','', true, '');"},
      {"\" onmouseover=\"x", "&quot; onmouseover=&quot;x"},
      {"a\r\nb\tc", "a&#13;&#10;b&#9;c"},
      {"<&>", "&lt;&amp;&gt;"},
      {kUtf8, kUtf8},
  });
}

// The expected value is built with EscapeHTMLQuotedAttribute rather than a literal. This makes the
// appending form produce exactly what the returning form gives, for every case.
TEST(EscapeHTMLTest, QuotedAttributeAppendedKeepsWhatIsThere) {
  // Escapes at the start, in the middle and at the end of the text, and none at all.
  const std::string cases[] = {"", "left:1px", "\"a\"", "x<y>z", "font-family: \"A & B\";\r\n", kUtf8};
  for (const std::string& in : cases) {
    // Starting from non-empty text checks that the append keeps what is already in out instead of
    // overwriting it.
    std::string out = "style=";
    AppendEscapedHTMLQuotedAttribute(out, in);
    EXPECT_EQ(out, "style=" + EscapeHTMLQuotedAttribute(in)) << "input: " << in;
  }
}

TEST(EscapeJSTest, StringLiteralTable) {
  ExpectTable(EscapeJSString, {
      {"", ""},
      {"abc", "abc"},
      {"back\\slash", "back\\\\slash"},
      {"say \"hi\" and 'bye'", "say \\\"hi\\\" and \\'bye\\'"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {"</script><script>alert(1)</script>", "\\x3C/script\\x3E\\x3Cscript\\x3Ealert(1)\\x3C/script\\x3E"},
      {"<!--", "\\x3C!--"},
      {"a&b", "a\\x26b"},
      {"nul\0bell\x07" "del\x7F"s, "nul\\x00bell\\x07del\\x7F"},
      {"\x1B\x1F", "\\x1B\\x1F"},
      {"x\xE2\x80\xA8y\xE2\x80\xA9z", "x\\u2028y\\u2029z"},
      // Other characters of the same lead bytes are not line terminators.
      {"\xE2\x80\xA6\xE2\x80\xAA", "\xE2\x80\xA6\xE2\x80\xAA"},
      {kUtf8, kUtf8},
  });
}

// The expected outputs show the order of the two escapes. The apostrophe first becomes \' for the
// script, then its quote becomes &#39;, giving "\&#39;".
TEST(EscapeJSTest, InAttributeEscapesForScriptThenForMarkup) {
  ExpectTable(EscapeJSInAttribute, {
      {"it's", "it\\&#39;s"},
      {"a\"b", "a\\&quot;b"},
      {"</script>", "\\x3C/script\\x3E"},
      {"a\nb", "a\\nb"},
      {kUtf8, kUtf8},
  });
  // The result never holds a character that could end the attribute or the tag.
  const std::string out = EscapeJSInAttribute("\"'<>&\r\n\t\\");
  EXPECT_EQ(out.find_first_of("\"'<>\r\n\t"), std::string::npos) << out;
}

// C0 controls other than tab, LF and CR are dropped rather than escaped, since XML 1.0 text has no
// way to write them. DEL and the three whitespace controls are kept.
TEST(EscapeXMLTest, TextTable) {
  ExpectTable(EscapeXMLText, {
      {"", ""},
      {"<a href=\"x\">Tom & 'Jerry'</a>", "&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt;"},
      {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
      {"a\0b\x01\x08\x0B\x0C\x1F" "c"s, "abc"},
      {"del\x7F", "del\x7F"},
      {kUtf8, kUtf8},
      // U+FFFE and U+FFFF are not XML characters; U+FFFD is.
      {"a\xEF\xBF\xBE" "b\xEF\xBF\xBF" "c\xEF\xBF\xBD", "abc\xEF\xBF\xBD"},
  });
}

// Only <, &, CR and a > that directly follows "]]" are escaped; quotes and a lone > stay. CR
// becomes &#13; so parser line-end handling cannot turn it into LF. "]] >" shows that a space
// breaks the sequence, and the trailing & and CR rows check that the last byte is handled.
TEST(EscapeXMLTest, CharacterDataEscapesOnlyWhatAParserWouldMisread) {
  ExpectTable(EscapeXMLCharacterData, {
      {"", ""},
      {"a < b && \"c\" > 'd'", "a &lt; b &amp;&amp; \"c\" > 'd'"},
      {"two\r\nlines\rand\n", "two&#13;\nlines&#13;and\n"},
      {"x]]>y ]]]> ]] >", "x]]&gt;y ]]]&gt; ]] >"},
      {"]]>", "]]&gt;"},
      {"Plain words, digits 0-9 and ;:!?=/[]{}()~\x7F", "Plain words, digits 0-9 and ;:!?=/[]{}()~\x7F"},
      {"plain until the end&", "plain until the end&amp;"},
      {"plain until the end\r", "plain until the end&#13;"},
      {"a\0b\x1F" "c"s, "abc"},
      {"a\x80z", "a\xEF\xBF\xBDz"},
      {kUtf8, kUtf8},
  });
}

// Each maximal invalid subsequence yields one U+FFFD. A truncated but valid prefix counts once
// ("\xE2\x82" gives one), while bytes that can never be part of a valid sequence count one each
// (the form above U+10FFFF gives four).
TEST(EscapeXMLTest, InvalidUtf8BecomesReplacementCharacter) {
  const std::string R = "\xEF\xBF\xBD";
  ExpectTable(EscapeXMLText, {
      {"a\x80z", "a" + R + "z"},                       // stray continuation byte
      {"a\xC3", "a" + R},                              // truncated at the end
      {"a\xC3z", "a" + R + "z"},                       // truncated before ASCII
      {"\xC0\xAF", R + R},                             // overlong "/" (both bytes invalid)
      {"\xE0\x80\xAF", R + R + R},                     // overlong three-byte form
      {"\xED\xA0\x80", R + R + R},                     // UTF-16 surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},             // above U+10FFFF
      {"\xE2\x82", R},                                 // one maximal invalid subsequence, one U+FFFD
      {"\xE2\x82<", R + "&lt;"},                       // the byte after the broken sequence is still escaped
      {"\xFF\xFE", R + R},
  });
}

// ValidUTF8 repairs only the encoding: markup characters and controls stay as they are. For
// example "\xE2\x82<" keeps "<" here but gets "&lt;" from EscapeXMLText.
TEST(ValidUTF8Test, ReplacesOnlyInvalidSequences) {
  const std::string R = "\xEF\xBF\xBD";
  const std::string text = "Caf\xC3\xA9 \xE2\x80\x93 \xE6\x97\xA5 \xF0\x9F\x98\x80 <&>\x01\t";
  ExpectTable(ValidUTF8, {
      {text, text},                                    // valid text, markup and controls, goes unchanged
      {"a\x80z", "a" + R + "z"},
      {"a\xC3", "a" + R},
      {"\xC0\xAF", R + R},
      {"\xED\xA0\x80", R + R + R},
      {"\xE2\x82<", R + "<"},
  });
  EXPECT_TRUE(IsValidUTF8(text));
  EXPECT_FALSE(IsValidUTF8("a\xC3"));
}

TEST(EscapeXMLTest, FilterKeepsMarkupCharactersAndDropsWhatXMLForbids) {
  // The filter repairs bytes but escapes nothing: <, &, >, quotes and tab are kept, \x01 is
  // dropped and \xff becomes U+FFFD.
  EXPECT_EQ(FilterXMLText(std::string("a<&>\"'\x01\tb\xff", 11)), "a<&>\"'\tb\xEF\xBF\xBD");
}

// Each "]]>" is split by closing the section after "]]" and opening a new one that starts with
// ">". For example "x]]>y" gives "<![CDATA[x]]" + "]]>" + "<![CDATA[" + ">y]]>", so no closing
// sequence stays inside the data.
TEST(EscapeXMLTest, CDataSplitsEveryClosingSequence) {
  ExpectTable(WrapCData, {
      {"", "<![CDATA[]]>"},
      {"if (a < b && c > d)", "<![CDATA[if (a < b && c > d)]]>"},
      {"x]]>y", "<![CDATA[x]]]]><![CDATA[>y]]>"},
      {"]]>]]>", "<![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]>"},
      {"]]]>", "<![CDATA[]]]]]><![CDATA[>]]>"},
      // A removed control character cannot glue a closing sequence together.
      {"]]\x01>", "<![CDATA[]]]]><![CDATA[>]]>"},
      {"a\x80" "b", "<![CDATA[a\xEF\xBF\xBD" "b]]>"},
      {kUtf8, "<![CDATA[" + kUtf8 + "]]>"},
  });
}

// Only A-Z, a-z, 0-9 and "-._~" stay. Every other byte, including space and each byte of a
// multi-byte character, becomes %XX with uppercase hex.
TEST(EscapeURLTest, ComponentKeepsOnlyUnreservedCharacters) {
  ExpectTable(EscapeURLComponent, {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b+c&d=e/f?g#h%", "a%20b%2Bc%26d%3De%2Ff%3Fg%23h%25"},
      {"\xC3\xBC", "%C3%BC"},
      {"\0\r\n"s, "%00%0D%0A"},
  });
}

// Malformed escapes are copied literally: a trailing "%", "%4" and non-hex pairs all stay. In
// "%%41" the first % is kept and the second decodes to "A". Hex digits of either case decode, and
// "%2B" gives "+" even with PlusAsSpace, since only a literal plus turns into a space.
TEST(EscapeURLTest, DecodeTable) {
  struct TDecodeCase {
    std::string In;
    bool PlusAsSpace;
    std::string Out;
  };
  const std::vector<TDecodeCase> cases = {
      {"a%20b", false, "a b"},
      {"a+b", false, "a+b"},
      {"a+b", true, "a b"},
      {"%2B", true, "+"},
      {"%c3%BC", false, "\xC3\xBC"},
      {"100%", false, "100%"},
      {"%4", false, "%4"},
      {"%zz%4g", false, "%zz%4g"},
      {"%%41", false, "%A"},
      {"a%00b", false, "a\0b"s},
      {"%2e%2e%2f", false, "../"},
  };
  for (const TDecodeCase& c : cases)
    EXPECT_EQ(DecodeURLComponent(c.In, c.PlusAsSpace), c.Out) << c.In << " plus=" << c.PlusAsSpace;
}

// Covers all 256 byte values with PlusAsSpace on. This only round-trips because the encoder writes
// "+" as %2B, so no literal plus reaches the decoder to become a space.
TEST(EscapeURLTest, DecodeReversesEscapeForEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(DecodeURLComponent(EscapeURLComponent(all), true), all);
}

// CR, LF and NUL make a value unsafe and are removed outright, not replaced. Tab and UTF-8 bytes
// count as safe, and every sanitized result must pass IsSafeHeaderValue again.
TEST(EscapeHeaderTest, UnsafeBytesAreDetectedAndDropped) {
  struct THeaderCase {
    std::string In;
    bool Safe;
    std::string Sanitized;
  };
  const std::vector<THeaderCase> cases = {
      {"text/html; charset=utf-8", true, "text/html; charset=utf-8"},
      {"", true, ""},
      {"x\r\nSet-Cookie: a=b", false, "xSet-Cookie: a=b"},
      {"x\nLocation: /", false, "xLocation: /"},
      {"x\ry", false, "xy"},
      {"x\0y"s, false, "xy"},
      {"tab\tand \xC3\xBC", true, "tab\tand \xC3\xBC"},
  };
  for (const THeaderCase& c : cases) {
    EXPECT_EQ(IsSafeHeaderValue(c.In), c.Safe) << c.In;
    EXPECT_EQ(SanitizeHeaderValue(c.In), c.Sanitized) << c.In;
    EXPECT_TRUE(IsSafeHeaderValue(SanitizeHeaderValue(c.In)));
  }
}

// The value is wrapped in double quotes, with quote and backslash each escaped by a backslash. CR,
// LF, NUL, tab and DEL are removed, so unlike in SanitizeHeaderValue a tab does not survive here.
TEST(EscapeHeaderTest, QuotedParameterTable) {
  ExpectTable(QuoteHeaderParameter, {
      {"report.pdf", "\"report.pdf\""},
      {"", "\"\""},
      {"a\"b.txt", "\"a\\\"b.txt\""},
      {"a\\b.txt", "\"a\\\\b.txt\""},
      {"x\r\nSet-Cookie: a=b", "\"xSet-Cookie: a=b\""},
      {"a\0b\tc\x7F"s, "\"abc\""},
      {"\xC3\xBC.txt", "\"\xC3\xBC.txt\""},
  });
}

// Log lines: control characters from request data are escaped, everything else stays as it was.
TEST(EscapeForLog, EscapesEveryControlCharacterAndNothingElse) {
  // Name only labels the row in a failure message.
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
  for (const auto& Case : Cases) EXPECT_EQ(EscapeForLog(Case.Text), Case.Logged) << Case.Name;
}

}  // namespace
}  // namespace korvella
