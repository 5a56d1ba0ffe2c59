// The push button: its tag per setting, its asynchronous element, its click script and its submit.
#include <gtest/gtest.h>

#include "tests/controls/KVControlsTestSupport.h"

namespace korvella::test {
namespace {

// One row of RendersItsTagAsSet: the settings applied to a fresh button named Button1, and Page,
// the whole tag p.Html must return.
struct TButtonCase {
  const char* What;
  std::string Caption;
  std::string HotKey;
  TKVButtonType Type;
  TKVColor Color;
  bool Enabled;
  std::string Page;
};

TEST(KVCompButtonTest, RendersItsTagAsSet) {
  // The font style written after background-color when the button has a colour of its own, in the
  // declaration order the Gecko and Safari rows of the next test also expect.
  const std::string font = "font-style:normal;font-weight:normal;font-size:13px;text-decoration: none;";
  // Without a hot key the caption is an input's value; with one the button becomes a <button> with
  // accesskey and the first match underlined as the key is spelt ("s" in "Save all" gives
  // "<u>s</u>ave all"). Matching runs on the escaped caption but skips entities, so the "a" of
  // "&amp;" is passed over.
  const TButtonCase cases[] = {
      {"plain", "Save", "", btButton, clBtnFace, true, R"(<input value="Save" name="BUTTON1" type="button">)"},
      {"submit", "Go", "", btSubmit, clBtnFace, true, R"(<input value="Go" name="BUTTON1" type="submit">)"},
      {"reset", "Clear", "", btReset, clBtnFace, true, R"(<input value="Clear" name="BUTTON1" type="reset">)"},
      {"a hot key underlined as the key is spelt", "Save all", "s", btButton, clBtnFace, true,
       R"(<button accesskey="s" name="BUTTON1" type="button"><u>s</u>ave all</button>)"},
      {"only the first match", "Sass", "S", btButton, clBtnFace, true,
       R"(<button accesskey="S" name="BUTTON1" type="button"><u>S</u>ass</button>)"},
      {"a key found only inside an escape is not underlined", "R&D", "a", btButton, clBtnFace, true,
       R"(<button accesskey="a" name="BUTTON1" type="button">R&amp;D</button>)"},
      {"a key after an escape", "R&D Lab", "a", btButton, clBtnFace, true,
       R"(<button accesskey="a" name="BUTTON1" type="button">R&amp;D L<u>a</u>b</button>)"},
      {"a key that needs escaping", "Tom & Jerry", "&", btButton, clBtnFace, true,
       R"(<button accesskey="&amp;" name="BUTTON1" type="button">Tom <u>&amp;</u> Jerry</button>)"},
      {"the caption escaped once", "Say \"<hi>\" & 'bye'", "", btButton, clBtnFace, true,
       R"(<input value="Say &quot;&lt;hi&gt;&quot; &amp; &#39;bye&#39;" name="BUTTON1" type="button">)"},
      {"its own colour brings its font", "Red", "", btButton, clRed, true,
       R"(<input value="Red" name="BUTTON1" type="button" style="background-color: #FF0000;)" + font + "\">"},
      {"disabled: a bare attribute", "Off", "", btButton, clBtnFace, false,
       R"(<input value="Off" name="BUTTON1" type="button" DISABLED>)"},
  };
  // A fresh page per case keeps each button named BUTTON1 and stops settings from carrying over
  // between rows.
  for (const TButtonCase& c : cases) {
    TControlsPage p;
    auto* button = p.Add<TKVButton>("Button1");
    button->SetCaption(c.Caption);
    button->SetHotKey(c.HotKey);
    button->ButtonType = c.Type;
    button->set_WebColor(c.Color);
    button->SetEnabled(c.Enabled);
    EXPECT_EQ(p.Html(button), c.Page) << c.What;
  }
}

// Each browser gets the same declarations in its own order; the IE string also puts font-weight
// first and ends with a blank.
TEST(KVCompButtonTest, ItsOwnColourComesWithTheFontAsTheBrowserReadsIt) {
  const std::pair<TKVBrowser, std::string> cases[] = {
      {brIE, "background-color: #FF0000;font-weight:normal;font-style:normal;text-decoration: none;font-size:13px; "},
      {brGecko, "background-color: #FF0000;font-style:normal;font-weight:normal;font-size:13px;text-decoration: none;"},
      {brSafari, "background-color: #FF0000;font-style:normal;font-weight:normal;font-size:13px;text-decoration: none;"},
  };
  for (const auto& [browser, style] : cases) {
    TControlsPage p({browser, brsNone});
    auto* button = p.Add<TKVButton>("Button1");
    button->set_WebColor(clRed);
    EXPECT_EQ(p.Html(button), R"(<input name="BUTTON1" type="button" style=")" + style + "\">") << browser;
  }
}

// Only a colour of its own brings a style: a larger font alone writes none.
TEST(KVCompButtonTest, TheButtonFaceWritesNoStyleWhateverTheFont) {
  TControlsPage p;
  auto* button = p.Add<TKVButton>("Button1");
  button->get_WebFont()->SetSize(20);
  EXPECT_EQ(p.Html(button).find("style"), std::string::npos);
  button->set_WebColor(clRed);
  button->get_WebFont()->SetEnabled(false);
  EXPECT_EQ(p.Html(button).find("style"), std::string::npos) << "a disabled font takes the colour along";
}

// In the update XML the caption escapes "<" and "&", writes CR as "&#13;", keeps LF and quotes,
// and escapes ">" only in "]]>"; parsing the reply gives back the caption exactly. SetBounds(10,
// 20, 80, 30) reads as left, top, width, height.
TEST(KVCompButtonTest, ItsUpdateCarriesTheCaptionAsTextAndItsColour) {
  TControlsPage p;
  auto* button = p.Add<TKVButton>("Button1");
  button->SetBounds(10, 20, 80, 30);
  button->SetCaption("Say \"<hi>\" & 'bye'\r\n]]>");
  EXPECT_EQ(p.Async(button),
            "<control id=\"BUTTON1\" type=\"KVBUTTON\">\r\n"
            "  <caption>Say \"&lt;hi>\" &amp; 'bye'&#13;\n]]&gt;</caption>\r\n"
            "  <color>#F0F0F0</color>\r\n"
            "  <enabled>true</enabled>\r\n"
            "  <style>\r\n"
            "  <attribute name=\"visibility\">inherit</attribute>\r\n"
            "  <attribute name=\"left\">10px</attribute>\r\n"
            "  <attribute name=\"top\">20px</attribute>\r\n"
            "  <attribute name=\"height\">30px</attribute>\r\n"
            "  <attribute name=\"width\">80px</attribute>\r\n"
            "  <attribute name=\"zIndex\">100</attribute>\r\n"
            "  <attribute name=\"fontStyle\">normal</attribute>\r\n"
            "  <attribute name=\"fontWeight\">normal</attribute>\r\n"
            "  <attribute name=\"fontSize\">13px</attribute>\r\n"
            "  <attribute name=\"textDecoration\">none</attribute></style></control>");
  const pugi::xml_document reply = ParseReply(p.Async(button));
  EXPECT_EQ(std::string(reply.child("control").child("caption").text().get()), "Say \"<hi>\" & 'bye'\r\n]]>");

  // With its own colour the style's first attribute becomes backgroundColor and the color element
  // follows it, replacing the default #F0F0F0.
  button->set_WebColor(clRed);
  const pugi::xml_document red = ParseReply(p.Async(button));
  const pugi::xml_node style = red.child("control").child("style");
  EXPECT_STREQ(style.child("attribute").attribute("name").value(), "backgroundColor");
  EXPECT_STREQ(style.child("attribute").text().get(), "#FF0000");
  EXPECT_STREQ(red.child("control").child("color").text().get(), "#FF0000");
}

// A plain button without OnClick writes no click script; a submit type or an OnClick handler each
// writes the same SubmitClickConfirm function, hooked to the click event.
TEST(KVCompButtonTest, AClickSubmitsOnlyWithAHandlerOrAsASubmitButton) {
  TControlsPage p;
  auto* button = p.Add<TKVButton>("Button1");
  const std::string submit = "function BUTTON1_onclick(event) {\r\nreturn SubmitClickConfirm('BUTTON1','', true, '');\r\n}";
  EXPECT_EQ(p.Scripts(button).find("onclick"), std::string::npos) << "a plain button without OnClick";
  button->ButtonType = btSubmit;
  EXPECT_NE(p.Scripts(button).find(submit), std::string::npos);
  button->ButtonType = btButton;
  button->OnClick = [](TObject*) {};
  EXPECT_NE(p.Scripts(button).find(submit), std::string::npos);
  EXPECT_NE(p.Scripts(button).find("BUTTON1KVCL.HookEvent(\"click\",BUTTON1_onclick);"), std::string::npos);
}

// Calling the submit procedure with "p1" raises OnClick with the button as sender and keeps "p1"
// as the submit parameter.
TEST(KVCompButtonTest, ASubmitKeepsItsParameterAndRaisesOnClick) {
  TControlsPage p;
  auto* button = p.Add<TKVButton>("Button1");
  TObject* sender = nullptr;
  button->OnClick = [&sender](TObject* ASender) { sender = ASender; };
  IKVSubmitControl* submit = SubmitInterface(button);
  ASSERT_NE(submit, nullptr);
  submit->getSubmitProc()("p1");
  EXPECT_EQ(sender, button);
  EXPECT_EQ(submit->GetSubmitParam(), "p1");
  EXPECT_FALSE(isInputControl(button)) << "a button takes no posted value";
}

}  // namespace
}  // namespace korvella::test
