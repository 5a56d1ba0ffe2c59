// The label and the multi-line text: their content per setting in both renderings, their styles, the label's size.
#include <gtest/gtest.h>

#include "tests/controls/KVControlsTestSupport.h"

namespace korvella::test {
namespace {

// One row of the label table: the caption and its three flags, then the markup expected from the
// page render (inside the label's own span) and the text expected in the update reply, where that
// outer span is absent.
struct TLabelCase {
  const char* What;
  std::string Caption;
  bool RawText;
  bool NoWrap;
  bool ConvertSpaces;
  std::string Page;
  std::string Update;  // the inner HTML of the asynchronous element
};

// Each row gets a fresh page, so no flag set by an earlier row carries over. The row is checked in
// both renderings: the full page markup and the innerhtml child of the asynchronous reply.
TEST(KVCompLabelTest, TheLabelTextInBothRenderings) {
  const TLabelCase cases[] = {
      {"escaped once", "a <b> & \"c\"", false, false, false, "<span>a &lt;b&gt; &amp; &quot;c&quot;</span>",
       "a &lt;b&gt; &amp; &quot;c&quot;"},
      {"line breaks", "one\r\ntwo", false, false, false, "<span>one<br>two</span>", "one<br>two"},
      {"blanks converted; a callback escapes them once more", "a b", false, false, true, "<span>a&nbsp;b</span>",
       "a&amp;nbsp;b"},
      {"raw markup", "<b>bold</b>", true, false, false, "<span><b>bold</b></span>", "<b>bold</b>"},
      {"kept on one line", "a b", false, true, false, "<span><nobr>a b</nobr></span>", "<nobr>a b</nobr>"},
      {"empty, and NoWrap does not wrap it", "", false, true, false, "<span><span></span></span>", "<span></span>"},
  };
  for (const TLabelCase& c : cases) {
    TControlsPage p;
    auto* label = p.Add<TKVLabel>("Label1");
    label->SetCaption(c.Caption);
    label->RawText = c.RawText;
    label->NoWrap = c.NoWrap;
    label->ConvertSpaces = c.ConvertSpaces;
    EXPECT_EQ(p.Html(label), c.Page) << c.What;
    // ParseReply reads the update as XML, and text().get() returns the node's text after one level
    // of XML unescaping. So each Update value is what the page receives, not the bytes on the
    // wire.
    const pugi::xml_document reply = ParseReply(p.Async(label));
    EXPECT_EQ(std::string(reply.child("control").child("innerhtml").text().get()), c.Update) << c.What;
  }
}

// The ids come from the control names in upper case. The style keeps a fixed order: text-align
// first, then background-color.
TEST(KVCompLabelTest, AlignmentAndColourGoIntoTheStyleUnlessAClassTakesTheAlignment) {
  TControlsPage p;
  auto* label = p.Add<TKVLabel>("Label1");
  label->SetCaption("x");
  auto* target = p.Add<TKVEdit>("Edit1");
  label->SetForControl(target);
  EXPECT_EQ(p.Html(label), "<label for=\"EDIT1\">x</label>");
  label->SetAlignment(taCenter);
  label->SetBGColor(clRed);
  EXPECT_EQ(p.Html(label), "<label for=\"EDIT1\" style=\"text-align:center;background-color:#FF0000;\">x</label>");
  // Once a CSS class is set, the page render drops text-align but still writes the colour. The
  // asynchronous update below keeps both.
  label->set_Css("note");
  EXPECT_EQ(p.Html(label), "<label for=\"EDIT1\" style=\"background-color:#FF0000;\">x</label>");
  EXPECT_NE(p.Async(label).find("<style>\r\n  <attribute name=\"textAlign\">center</attribute>\r\n"
                                "  <attribute name=\"backgroundColor\">#FF0000</attribute></style>"),
            std::string::npos)
      << "the update keeps the alignment whatever the class";

  // Freeing the target clears the label's reference to it, and without a target the label renders
  // as a span instead of a label element.
  Free(target);
  EXPECT_EQ(label->GetForControl(), nullptr) << "the control named goes, the reference with it";
  EXPECT_EQ(p.Html(label).substr(0, 5), "<span");
}

// SetBounds gives a width of 200 and a height of 30. Those numbers reach the style only in one
// case: AutoSize is off and RenderSize is on.
TEST(KVCompLabelTest, TheSizeIsWrittenOnlyWithRenderSizeAndWithoutAutoSize) {
  TControlsPage p;
  auto* label = p.Add<TKVLabel>("Label1");
  label->SetBounds(5, 6, 200, 30);
  // Each call renders the style afresh, so every check sees the settings as they stand at that
  // moment.
  const auto sized = [&] { return label->RenderStyle(nullptr).find("width: 200px; height: 30px;") != std::string::npos; };
  EXPECT_FALSE(sized()) << "AutoSize is on by default";
  label->SetAutoSize(false);
  // Turning AutoSize off leaves RenderSize at its default of true, so the size appears.
  EXPECT_TRUE(label->get_RenderSize());
  EXPECT_TRUE(sized());
  label->set_RenderSize(false);
  EXPECT_FALSE(sized());
  label->SetAutoSize(true);
  label->set_RenderSize(true);
  // The mark is cleared before the render so that the last check can show the render does not set
  // it.
  label->set_DoRefreshControl(false);
  EXPECT_FALSE(sized());
  EXPECT_TRUE(label->get_RenderSize() && label->GetAutoSize()) << "the settings are back after the render";
  EXPECT_FALSE(label->get_DoRefreshControl()) << "a render marks nothing for the next update";
}

// A label has no tab order until HasTabOrder is set, and then it renders one too.
TEST(KVCompLabelTest, TakesATabOrderOnlyWhenAskedTo) {
  TControlsPage p;
  auto* label = p.Add<TKVLabel>("Label1");
  EXPECT_FALSE(label->get_HasTabOrder());
  EXPECT_FALSE(label->get_ShouldRenderTabOrder());
  label->HasTabOrder = true;
  EXPECT_TRUE(label->get_HasTabOrder() && label->get_ShouldRenderTabOrder());
}

// Content is the expected inside of the div in the page render. The expected update text is
// derived from it in the test body.
struct TTextCase {
  const char* What;
  bool RawText;
  bool WantReturns;
  bool ConvertSpaces;
  std::string Content;
};

TEST(KVCompTextTest, TheLinesInBothRenderings) {
  const TTextCase cases[] = {
      {"escaped, line breaks converted", false, true, false, "one &lt;1&gt;<br>two  2<br>"},
      {"escaped, line breaks kept as text", false, false, false, "one &lt;1&gt;\r\ntwo  2\r\n"},
      {"escaped, blanks converted", false, true, true, "one&nbsp;&lt;1&gt;<br>two&nbsp;&nbsp;2<br>"},
      {"raw with line breaks", true, true, false, "one <1>\r\ntwo  2\r\n"},
      {"raw run together", true, false, false, "one <1>two  2"},
  };
  for (const TTextCase& c : cases) {
    TControlsPage p;
    auto* text = p.Add<TKVText>("Text1");
    // The source has no trailing line break, yet every escaped result ends with a break. Each line
    // gets its own terminator, <br> or CRLF, and only the raw text without WantReturns has none.
    text->GetLines()->SetText("one <1>\r\ntwo  2");
    text->RawText = c.RawText;
    text->WantReturns = c.WantReturns;
    text->ConvertSpaces = c.ConvertSpaces;
    // A DIV starts on a line of its own.
    EXPECT_EQ(p.Html(text), "\r\n<div>" + c.Content + "</div>") << c.What;
    const pugi::xml_document reply = ParseReply(p.Async(text));
    // The reply's markup reaches the page as the XML parser reads it: with LF line ends.
    std::string update = c.Content;
    // Drops every CR, so "<br>\r\n"-style endings compare against the LF-only text the parser
    // yields.
    std::erase(update, '\r');
    // Each &nbsp; is rewritten as &amp;nbsp;. The search then resumes 10 characters on, past the
    // replacement just inserted, so for example "two&nbsp;&nbsp;2" becomes
    // "two&amp;nbsp;&amp;nbsp;2".
    for (std::size_t at = 0; (at = update.find("&nbsp;", at)) != std::string::npos; at += 10) update.replace(at, 6, "&amp;nbsp;");
    EXPECT_EQ(std::string(reply.child("control").child("innerhtml").text().get()), update) << c.What;
  }
}

// SetText splits on CRLF into lines. getText joins them back and ends every line with CRLF, so
// "a\r\nb" reads as "a\r\nb\r\n".
TEST(KVCompTextTest, ItsLinesAreItsTextAndTheirChangesMarkIt) {
  TControlsPage p;
  auto* text = p.Add<TKVText>("Text1");
  text->SetText("a\r\nb");
  EXPECT_EQ(text->GetLines()->Count(), 2);
  EXPECT_EQ(text->getText(), "a\r\nb\r\n");
  text->set_DoRefreshControl(false);
  // Adding a line through the lines object marks the text control for the next update.
  text->GetLines()->Add("c");
  EXPECT_TRUE(text->get_DoRefreshControl());
  text->set_DoRefreshControl(false);
  // The colour of a new control is already clNone here, so setting it again leaves the mark
  // cleared.
  text->SetBGColor(clNone);
  EXPECT_FALSE(text->get_DoRefreshControl()) << "an unchanged colour";
  text->SetBGColor(clRed);
  EXPECT_TRUE(text->get_DoRefreshControl());
  EXPECT_NE(text->RenderStyle(nullptr).find(" background-color: #FF0000;"), std::string::npos);
  EXPECT_NE(p.Async(text).find("<style>\r\n  <attribute name=\"backgroundColor\">#FF0000</attribute></style>"),
            std::string::npos);
  // Clear empties the lines, and the text control still takes no tab order.
  text->Clear();
  EXPECT_EQ(text->GetLines()->Count(), 0);
  EXPECT_FALSE(text->get_HasTabOrder());
}

}  // namespace
}  // namespace korvella::test
