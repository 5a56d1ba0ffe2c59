// The edit and the memo: their tags per setting, their updates, posted values (also refused ones), Enter and the
// focus colour, and the memo's line breaks.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/controls/KVControlsTestSupport.h"

namespace korvella::test {
namespace {

// One edit setup: Set changes the edit after its text is set, and Page holds the exact markup
// expected.
struct TEditCase {
  const char* What;
  std::function<void(TKVEdit*)> Set;
  std::string Page;
};

TEST(KVCompEditTest, RendersItsTagAsSet) {
  // Without a limit, maxlength carries the largest int. A non-editable edit becomes a span unless
  // it is kept as an input, which is then both disabled and readonly. The password label counts
  // characters, not bytes: "pässwörd" is 10 bytes in UTF-8 but gives 8 asterisks.
  const TEditCase cases[] = {
      {"plain: no limit on the page", [](TKVEdit*) {},
       R"(<input type="TEXT" name="EDIT1" maxlength="2147483647" value="a &quot;b&quot; &lt;c&gt; &amp; d">)"},
      {"a limit", [](TKVEdit* E) { E->SetMaxLength(5); },
       R"(<input type="TEXT" name="EDIT1" maxlength="5" value="a &quot;b&quot; &lt;c&gt; &amp; d">)"},
      {"a password", [](TKVEdit* E) { E->SetPasswordPrompt(true); },
       R"(<input type="PASSWORD" name="EDIT1" maxlength="2147483647" value="a &quot;b&quot; &lt;c&gt; &amp; d">)"},
      {"read-only: a bare attribute", [](TKVEdit* E) { E->SetReadOnly(true); },
       R"(<input type="TEXT" name="EDIT1" maxlength="2147483647" value="a &quot;b&quot; &lt;c&gt; &amp; d" READONLY>)"},
      {"disabled", [](TKVEdit* E) { E->SetEnabled(false); },
       R"(<input type="TEXT" name="EDIT1" disabled="true" maxlength="2147483647" value="a &quot;b&quot; &lt;c&gt; &amp; d">)"},
      {"not editable and not shown as a label",
       [](TKVEdit* E) {
         E->set_Editable(false);
         E->set_NonEditableAsLabel(false);
       },
       R"(<input type="TEXT" name="EDIT1" disabled="true" readonly="true" maxlength="2147483647" value="a &quot;b&quot; &lt;c&gt; &amp; d">)"},
      {"not editable: a label", [](TKVEdit* E) { E->set_Editable(false); },
       "<span>a &quot;b&quot; &lt;c&gt; &amp; d</span>"},
      {"a password as a label: one asterisk a character",
       [](TKVEdit* E) {
         E->set_Editable(false);
         E->SetPasswordPrompt(true);
         // The text set here replaces the one every case starts with.
         E->SetText("pässwörd");
       },
       "<span>********</span>"},
      {"as a label, aligned like the edit",
       [](TKVEdit* E) {
         E->set_Editable(false);
         E->SetAlignment(taRightJustify);
       },
       "<span style=\"text-align:right;\">a &quot;b&quot; &lt;c&gt; &amp; d</span>"},
  };
  for (const TEditCase& c : cases) {
    TControlsPage p;
    auto* edit = p.Add<TKVEdit>("Edit1");
    // Quotes, angle brackets and & all need escaping inside the value attribute.
    edit->SetText("a \"b\" <c> & d");
    c.Set(edit);
    EXPECT_EQ(p.Html(edit), c.Page) << c.What;
  }
}

TEST(KVCompEditTest, ARequiredEditAddsItsCheckWithALiteralMessage) {
  TControlsPage p;
  auto* edit = p.Add<TKVEdit>("Edit1");
  edit->SetRequired(true);
  // The friendly name holds single quotes, so the message's escaping shows.
  edit->SetFriendlyName("Your 'name'");
  // Rendering registers the check with the page; before the render the page holds none.
  p.Html(edit);
  ASSERT_EQ(p.Page.ValidationConditions().Count(), 1);
  // The check first makes sure the element exists, then tests for an empty value.
  EXPECT_EQ(p.Page.ValidationConditions()[0], "EDIT1KVCL != null && EDIT1KVCL.value.length==0");
  // The single quotes get backslashes because the message is written into a script string.
  EXPECT_EQ(p.Page.ValidationMessages()[0], "Your \\'name\\' is a required field.");
}

TEST(KVCompEditTest, ItsUpdateSendsTheValueAsTextOrTheLabelAsMarkup) {
  TControlsPage p;
  auto* edit = p.Add<TKVEdit>("Edit1");
  edit->SetText("a <b> & c");
  edit->SetBGColor(clRed);
  edit->SetAlignment(taCenter);
  // Only the start of the update is compared. Colour and alignment come as separate style blocks.
  // "<" and "&" are escaped but ">" is left as it is. No limit goes out as 0, where the page
  // writes the largest int.
  EXPECT_PRED2([](const std::string& AText, const std::string& AStart) { return AText.starts_with(AStart); }, p.Async(edit),
            "<control id=\"EDIT1\" type=\"KVEDIT\">\r\n"
            "  <style>\r\n"
            "  <attribute name=\"backgroundColor\">#FF0000</attribute></style>\r\n"
            "  <style>\r\n"
            "  <attribute name=\"textAlign\">center</attribute></style>\r\n"
            "  <readonly>false</readonly>\r\n"
            "  <text>a &lt;b> &amp; c</text>\r\n"
            "  <maxlength>0</maxlength>\r\n"
            "  <enabled>true</enabled>\r\n"
            "  <style>\r\n"
            "  <attribute name=\"visibility\">inherit</attribute>\r\n"
            "  <attribute name=\"left\">0px</attribute>\r\n"
            "  <attribute name=\"top\">0px</attribute>\r\n"
            "  <attribute name=\"height\">21px</attribute>\r\n");
  // A non-editable edit reports itself as a label.
  edit->set_Editable(false);
  const pugi::xml_document label = ParseReply(p.Async(edit));
  EXPECT_STREQ(label.child("control").attribute("type").value(), "KVEDITASLABEL");
  // Once parsed, the text still shows &lt; and &gt;, so the label's text reaches the page as
  // escaped markup.
  EXPECT_STREQ(label.child("control").child("text").text().get(), "a &lt;b&gt; &amp; c");
  edit->SetReadOnly(true);
  // The readonly element now reflects the read-only flag.
  EXPECT_STREQ(ParseReply(p.Async(edit)).child("control").child("readonly").text().get(), "true");
}

// A label takes no typing and an input shows no label: an update after the edit turned from one into the other
// sends the new element whole, as the page writes it, and the page's element gives way to it.
TEST(KVCompEditTest, AnUpdateThatTurnsTheEditIntoALabelOrBackSendsTheNewElement) {
  struct TCase {
    const char* What;
    bool PageEditable;  // how the page rendered the edit (nothing rendered when the page never showed it)
    // False when the page never rendered the edit.
    bool Rendered;
    bool Editable;      // what the edit is when the update is rendered
    // Passed to set_NonEditableAsLabel before the update.
    bool AsLabel;
    std::string Element;  // the new element, "" for none
    // What the update's readonly element must read.
    const char* ReadOnly;
  };
  // Only a change between input and label sends an element. A non-editable edit not shown as a
  // label stays an input. An edit no page rendered has no element to replace.
  const TCase cases[] = {
      {"an input that became a label", true, true, false, true,
       "<span id=\"EDIT1\" name=\"EDIT1\" class=\"EDIT1CSS\">a &lt;b&gt;</span>", "true"},
      {"a label that became an input", false, true, true, true,
       "<input type=\"TEXT\" name=\"EDIT1\" maxlength=\"2147483647\" value=\"a &lt;b&gt;\" id=\"EDIT1\" "
       "class=\"EDIT1CSS\" tabindex=\"0\">",
       "false"},
      {"an input that stays one", true, true, true, true, "", "false"},
      {"a label that stays one", false, true, false, true, "", "true"},
      {"an input locked in place", true, true, false, false, "", "true"},
      {"an edit no page showed", true, false, false, true, "", "true"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TControlsPage p;
    auto* edit = p.Add<TKVEdit>("Edit1");
    edit->SetText("a <b>");
    edit->set_Editable(c.PageEditable);
    // The render is skipped when the page never showed the edit; that case must send no element.
    if (c.Rendered) p.Html(edit);
    edit->set_Editable(c.Editable);
    edit->set_NonEditableAsLabel(c.AsLabel);
    const std::string update = p.Async(edit);
    const pugi::xml_document reply = ParseReply(update);
    const pugi::xml_node control = reply.child("control");
    // An absent outerhtml reads as "", which the cases use for no element.
    EXPECT_EQ(std::string(control.child("outerhtml").text().get()), c.Element) << update;
    EXPECT_STREQ(control.child("readonly").text().get(), c.ReadOnly);
    if (!c.Element.empty()) {
      // The new element must come first, so the settings after it reach the element that replaced
      // the old one.
      EXPECT_EQ(std::string(control.first_child().name()), "outerhtml") << "the element first, then what goes to it";
    }
  }
}

TEST(KVCompEditTest, APostedValueIsTakenOnlyWhenItChangesAndTheEditCanBeChanged) {
  TControlsPage p;
  auto* edit = p.Add<TKVEdit>("Edit1");
  IKVInputControl* input = InputInterface(edit);
  ASSERT_NE(input, nullptr);
  edit->SetText("same");
  // The mark is set by hand so that its clearing can be seen.
  edit->set_DoRefreshControl(true);
  input->SetValue("same");
  EXPECT_TRUE(edit->get_DoRefreshControl()) << "the same value changes nothing";
  // A different value is taken, and the mark is cleared because the browser already shows that
  // text.
  input->SetValue("new");
  EXPECT_EQ(edit->getText(), "new");
  EXPECT_FALSE(edit->get_DoRefreshControl()) << "the browser shows it already";

  // Read-only and disabled edits both keep their text whatever is posted.
  edit->SetReadOnly(true);
  input->SetValue("forged");
  EXPECT_EQ(edit->getText(), "new") << "read-only";
  edit->SetReadOnly(false);
  edit->SetEnabled(false);
  input->SetValue("forged");
  EXPECT_EQ(edit->getText(), "new") << "disabled";

  // The page's maxlength binds only a browser that keeps to it: the server cuts a longer post to MaxLength
  // characters, never inside one.
  edit->SetEnabled(true);
  edit->SetMaxLength(3);
  // Characters are counted, not bytes. "äöüß" is 8 bytes but 4 characters and is cut to 3. The
  // four-byte emoji counts as one, so a, the emoji and b are kept and c is dropped.
  for (const auto& [posted, kept] : std::vector<std::pair<std::string, std::string>>{
           {"abcdef", "abc"}, {"ab", "ab"}, {"\u00e4\u00f6\u00fc\u00df", "\u00e4\u00f6\u00fc"}, {"a\U0001F600bc", "a\U0001F600b"}}) {
    input->SetValue(posted);
    EXPECT_EQ(edit->getText(), kept) << posted;
  }
}

TEST(KVCompEditTest, EnterSubmitsForTheEditWhichRaisesOnSubmit) {
  // A page for IE, where the key comes from event.keyCode.
  TControlsPage ie({brIE, brsNone});
  auto* edit = ie.Add<TKVEdit>("Edit1");
  // Without OnSubmit, no Enter handler is written.
  EXPECT_EQ(ie.Scripts(edit).find("CheckReturnKey"), std::string::npos) << "nothing to run on Enter";
  TObject* sender = nullptr;
  edit->OnSubmit = [&sender](TObject* ASender) { sender = ASender; };
  // With this switched off, the third argument reads false. The Gecko edit below leaves it at its
  // default and writes true, taking the key from event.which.
  edit->DoSubmitValidation = false;
  EXPECT_NE(ie.Scripts(edit).find("var res = CheckReturnKey(event.keyCode, 'EDIT1', false)\r\nreturn res;"),
            std::string::npos);
  TControlsPage gecko;
  auto* other = gecko.Add<TKVEdit>("Edit1");
  other->OnSubmit = [](TObject*) {};
  EXPECT_NE(gecko.Scripts(other).find("var res = CheckReturnKey(event.which, 'EDIT1', true)\r\nreturn res;"),
            std::string::npos);

  // The submit procedure runs OnSubmit with the edit as sender and keeps the param.
  SubmitInterface(edit)->getSubmitProc()("x");
  EXPECT_EQ(sender, edit);
  EXPECT_EQ(SubmitInterface(edit)->GetSubmitParam(), "x");
}

TEST(KVCompEditTest, TheFocusColourComesAndGoesWithTheFocus) {
  TControlsPage p;
  auto* edit = p.Add<TKVEdit>("Edit1");
  edit->SetFocusColor(clYellow);
  const std::string scripts = p.Scripts(edit);
  // Focus paints the focus colour and blur clears it back to the style's own background; both
  // handlers return true.
  EXPECT_NE(scripts.find("function EDIT1_onfocus(event) {\r\nthis.style.backgroundColor='#FFFF00'; return true;\r\n}"),
            std::string::npos);
  EXPECT_NE(scripts.find("function EDIT1_onblur(event) {\r\nthis.style.backgroundColor=''; return true;\r\n}"),
            std::string::npos);
  edit->set_Editable(false);
  // A non-editable edit gets no focus handlers.
  EXPECT_EQ(p.Scripts(edit).find("onfocus"), std::string::npos);
}

TEST(KVCompEditTest, ItsStyleCarriesFontColourBackgroundAndAlignment) {
  TControlsPage p;
  auto* edit = p.Add<TKVEdit>("Edit1");
  // With no colour or background set, the style ends with left alignment.
  EXPECT_TRUE(edit->RenderStyle(nullptr).ends_with("px; text-align:left;"));
  edit->get_WebFont()->SetColor(clBlue);
  edit->SetBGColor(clRed);
  edit->SetAlignment(taRightJustify);
  // The font's own style names the colour too.
  EXPECT_TRUE(edit->RenderStyle(nullptr).ends_with(
      "font-size:13px; color:#0000FF;color:#0000FF;background-color:#FF0000;text-align:right;"));
}

TEST(KVCompEditTest, SettersMarkTheEditOnlyWhenTheValueChanges) {
  TControlsPage p;
  auto* edit = p.Add<TKVEdit>("Edit1");
  // Called with false, each setter sets the value a new edit already has (0, false, clNone,
  // taLeftJustify); called with true, it sets a different one.
  const std::pair<const char*, std::function<void(bool)>> setters[] = {
      {"MaxLength", [edit](bool AChange) { edit->SetMaxLength(AChange ? 9 : 0); }},
      {"ReadOnly", [edit](bool AChange) { edit->SetReadOnly(AChange); }},
      {"Required", [edit](bool AChange) { edit->SetRequired(AChange); }},
      {"BGColor", [edit](bool AChange) { edit->SetBGColor(AChange ? clRed : clNone); }},
      {"FocusColor", [edit](bool AChange) { edit->SetFocusColor(AChange ? clRed : clNone); }},
      {"Alignment", [edit](bool AChange) { edit->SetAlignment(AChange ? taCenter : taLeftJustify); }},
  };
  for (const auto& [name, set] : setters) {
    // The mark is cleared first so each setter is judged on its own.
    edit->set_DoRefreshControl(false);
    set(false);
    // Setting the value the edit already has leaves it unmarked.
    EXPECT_FALSE(edit->get_DoRefreshControl()) << name;
    set(true);
    EXPECT_TRUE(edit->get_DoRefreshControl()) << name;
    set(false);
  }
}

// ---- memo -------------------------------------------------------------------------------------------------------------

struct TMemoCase {
  // Posted is the raw post, Lines the number of lines kept, and Content the expected textarea
  // body.
  const char* What;
  std::string Posted;
  int Lines;
  std::string Content;
};

TEST(KVCompMemoTest, APostedTextKeepsItsLineBreaksAndIsSentBack) {
  // Lone CRs are dropped, so "a\r\rb" becomes the single line "ab". The last case writes an extra
  // CRLF after the tag because browsers drop a break right after <textarea>, and the extra one
  // keeps the empty first line.
  const TMemoCase cases[] = {
      {"two lines without a final break", "a\nb", 2, "a\r\nb"},
      {"a final break is kept", "a\r\nb\r\n", 2, "a\r\nb\r\n"},
      {"CR alone is dropped", "a\r\rb", 1, "ab"},
      {"escaped once", "<b> & \"c\"", 1, "&lt;b&gt; &amp; &quot;c&quot;"},
      {"a leading empty line survives the browser dropping the first break", "\nx", 2, "\r\n\r\nx"},
  };
  for (const TMemoCase& c : cases) {
    TControlsPage p;
    auto* memo = p.Add<TKVMemo>("Memo1");
    // The mark is cleared first to see the post set it.
    memo->set_DoRefreshControl(false);
    InputInterface(memo)->SetValue(c.Posted);
    EXPECT_EQ(memo->GetLines()->Count(), c.Lines) << c.What;
    // Unlike the edit, a memo marks itself after a post, so its text goes back with its breaks
    // normalised.
    EXPECT_TRUE(memo->get_DoRefreshControl()) << c.What;
    EXPECT_EQ(p.Html(memo), "<textarea name=\"MEMO1\">" + c.Content + "</textarea>") << c.What;
  }
}

TEST(KVCompMemoTest, ItsUpdateSendsTheTextAsTheBrowserReadsIt) {
  TControlsPage p;
  auto* memo = p.Add<TKVMemo>("Memo1");
  InputInterface(memo)->SetValue("one <&>\ntwo \"2\"");
  memo->SetBGColor(clRed);
  const std::string update = p.Async(memo);
  // Inside the update, "<" and "&" are escaped and ">" is not. The CR goes out as &#13; because an
  // XML parser turns a raw CRLF into LF.
  EXPECT_NE(update.find("<control id=\"MEMO1\" type=\"KVMEMO\">\r\n  <style>\r\n  <attribute name=\"backgroundColor\">"
                        "#FF0000</attribute></style>\r\n  <readonly>false</readonly>\r\n"
                        "  <text>one &lt;&amp;>&#13;\ntwo \"2\"</text>\r\n"),
            std::string::npos)
      << update;
  // Once parsed, the character reference restores the CRLF.
  EXPECT_EQ(std::string(ParseReply(update).child("control").child("text").text().get()), "one <&>\r\ntwo \"2\"");
  memo->set_Editable(false);
  EXPECT_STREQ(ParseReply(p.Async(memo)).child("control").child("readonly").text().get(), "true");
}

TEST(KVCompMemoTest, RendersItsTagAndStyleAsSet) {
  TControlsPage p;
  auto* memo = p.Add<TKVMemo>("Memo1");
  // A horizontal scroll bar turns wrapping off.
  memo->HorizScrollBar = true;
  memo->set_Editable(false);
  memo->SetEnabled(false);
  // A required memo still registers its check while disabled and read-only.
  memo->Required = true;
  EXPECT_EQ(p.Html(memo), "<textarea name=\"MEMO1\" READONLY disabled=\"true\" wrap=\"OFF\"></textarea>");
  EXPECT_EQ(p.Page.ValidationConditions().Count(), 1);
  memo->set_UseFrame(true);
  memo->set_DoRefreshControl(false);
  p.Html(memo);
  // Rendering switches the frame off and does not mark the memo.
  EXPECT_FALSE(memo->get_UseFrame()) << "a memo is never framed";
  EXPECT_FALSE(memo->get_DoRefreshControl());
  memo->SetVertScrollBar(false);
  memo->InvisibleBorder = true;
  memo->SetBGColor(clRed);
  // Without a vertical bar, overflow is hidden. An invisible border sets border-style none, and
  // the border colour is black.
  EXPECT_TRUE(memo->RenderStyle(nullptr).ends_with(
      "px; background-color: #FF0000; overflow: hidden;border-style: none;border-color: #000000"));
}

// The page's maxlength binds only a browser that keeps to it: the server cuts a longer post to MaxLength characters
// (a line break counting one, as the browser counts it, never inside a UTF-8 sequence), and the page and its update
// carry the maximum.
TEST(KVCompMemoTest, APostLongerThanMaxLengthIsCutOnTheServer) {
  // With a maximum of 4, a CRLF counts as one. "ab\r\nc" is exactly 4 and stays whole, while
  // "a\r\nb\r\nc" loses its c. Five two-byte letters keep four. The emoji counts as one, so "ab",
  // the emoji and "c" are kept.
  const struct {
    const char* Posted;
    const char* Kept;
  } cases[] = {
      {"abcdef", "abcd"},
      {"ab\r\nc", "ab\r\nc"},
      {"a\r\nb\r\nc", "a\r\nb\r\n"},
      {"\u00e4\u00f6\u00fc\u00df\u00e9", "\u00e4\u00f6\u00fc\u00df"},
      {"ab\U0001F600cd", "ab\U0001F600c"},
      {"", ""},
  };
  for (const auto& c : cases) {
    TControlsPage p;
    auto* memo = p.Add<TKVMemo>("Memo1");
    memo->SetMaxLength(4);
    InputInterface(memo)->SetValue(c.Posted);
    EXPECT_EQ(memo->PreparedText(), c.Kept) << c.Posted;
  }
  TControlsPage p;
  auto* memo = p.Add<TKVMemo>("Memo1");
  // Without a maximum, no attribute is written at all.
  EXPECT_EQ(p.Html(memo), "<textarea name=\"MEMO1\"></textarea>") << "no maximum: no attribute";
  EXPECT_EQ(p.Async(memo).find("maxlength"), std::string::npos);
  memo->set_DoRefreshControl(false);
  memo->SetMaxLength(4);
  // A new maximum marks the memo, so it reaches the page.
  EXPECT_TRUE(memo->get_DoRefreshControl());
  EXPECT_EQ(p.Html(memo), "<textarea name=\"MEMO1\" maxlength=\"4\"></textarea>");
  EXPECT_STREQ(ParseReply(p.Async(memo)).child("control").child("maxlength").text().get(), "4");
  memo->SetMaxLength(0);
  // Sending 0 lets the page drop a maximum it had.
  EXPECT_STREQ(ParseReply(p.Async(memo)).child("control").child("maxlength").text().get(), "0")
      << "a lifted maximum reaches the page";
  // With the maximum at 0, nothing is cut.
  InputInterface(memo)->SetValue("abcdef");
  EXPECT_EQ(memo->PreparedText(), "abcdef");
}

TEST(KVCompMemoTest, ADisabledMemoTakesNoPostedText) {
  TControlsPage p;
  auto* memo = p.Add<TKVMemo>("Memo1");
  memo->SetText("kept");
  memo->SetEnabled(false);
  InputInterface(memo)->SetValue("forged");
  // getText joins the lines with a break after each, hence the trailing CRLF; the posted text is
  // not taken.
  EXPECT_EQ(memo->getText(), "kept\r\n");
}

}  // namespace
}  // namespace korvella::test
