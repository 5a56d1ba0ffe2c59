// The check box, the radio button and the radio group: their tags per setting, their asynchronous elements, and
// what posted values do to them.
#include <gtest/gtest.h>

#include "tests/controls/KVControlsTestSupport.h"

namespace korvella::test {
namespace {

// One check box setup: What labels the case and Page holds the exact markup expected.
struct TCheckBoxCase {
  const char* What;
  TKVCustomCheckBoxStyle Style;
  bool Checked;
  bool Editable;
  bool Enabled;
  std::string Page;
};

TEST(KVCompCheckboxTest, RendersItsTagAsSet) {
  // The caption goes into the page as markup. CHECKED marks a ticked box, and DISABLED also drops
  // the caption's click. A box that cannot be edited loses its name and id, so the browser posts
  // nothing for it. The cool style swaps the input for a picture link and a hidden field.
  const TCheckBoxCase cases[] = {
      {"normal, editable", stNormal, false, true, true,
       "<span id=\"CHECK1\">\r\n  <input tabindex=\"0\" type=\"CHECKBOX\" name=\"CHECK1_CHECKBOX\" id=\"CHECK1_CHECKBOX\">\r\n"
       "  <span id=\"CHECK1_CHKBCAPTION\" onclick=\"checkBoxClick(event, 'CHECK1');\"><b>Done</b></span></span>"},
      {"normal, checked", stNormal, true, true, true,
       "<span id=\"CHECK1\">\r\n  <input tabindex=\"0\" type=\"CHECKBOX\" CHECKED name=\"CHECK1_CHECKBOX\" id=\"CHECK1_CHECKBOX\">\r\n"
       "  <span id=\"CHECK1_CHKBCAPTION\" onclick=\"checkBoxClick(event, 'CHECK1');\"><b>Done</b></span></span>"},
      {"normal, disabled", stNormal, false, true, false,
       "<span id=\"CHECK1\">\r\n  <input tabindex=\"0\" DISABLED type=\"CHECKBOX\" name=\"CHECK1_CHECKBOX\" id=\"CHECK1_CHECKBOX\">\r\n"
       "  <span id=\"CHECK1_CHKBCAPTION\"><b>Done</b></span></span>"},
      {"normal, not editable: no name, click cancelled", stNormal, true, false, true,
       "<span id=\"CHECK1\">\r\n  <input tabindex=\"0\" type=\"CHECKBOX\" CHECKED onclick=\"return false;\">\r\n"
       "  <span id=\"CHECK1_CHKBCAPTION\"><b>Done</b></span></span>"},
      {"cool, editable", stCool, true, true, true,
       "<span id=\"CHECK1\">\r\n  <a href=\"#\" style=\"text-decoration: none\" onclick=\"CoolCheckBoxToggle('CHECK1_CHECKBOX', "
       "document.images.CHECK1_Image, false)\"><img name=\"CHECK1_Image\" border=\"0\" width=\"10\" height=\"12\"></a>\r\n"
       "  <input type=\"HIDDEN\" name=\"CHECK1_CHECKBOX\" id=\"CHECK1_CHECKBOX\">\r\n"
       "  <span onclick=\"CoolCheckBoxToggle('CHECK1_CHECKBOX', document.images.CHECK1_Image, false)\"><b>Done</b></span></span>"},
      {"cool, not editable: only the picture of its state", stCool, false, false, true,
       "<span id=\"CHECK1\">\r\n  <img src=\"/app/$/gfx/CoolCheckBox_False.gif\" border=\"0\" width=\"10\" height=\"12\">\r\n"
       "  <span><b>Done</b></span></span>"},
  };
  // A fresh page per case, so no setting leaks into the next.
  for (const TCheckBoxCase& c : cases) {
    TControlsPage p;
    auto* box = p.Add<TKVCheckBox>("Check1");
    box->SetCaption("<b>Done</b>");
    box->Style = c.Style;
    box->SetChecked(c.Checked);
    box->set_Editable(c.Editable);
    box->SetEnabled(c.Enabled);
    EXPECT_EQ(p.Html(box), c.Page) << c.What;
  }
}

TEST(KVCompCheckboxTest, TheCoolBoxPreloadsItsPicturesAndSetsItsField) {
  TControlsPage p;
  auto* box = p.Add<TKVCheckBox>("Check1");
  box->Style = stCool;
  box->SetChecked(true);
  // The context is built by hand so the init procedure and the script the render adds can be read
  // back.
  TKVCompContext context(box, &p.Page, &p.Container);
  box->RenderMarkupLanguageTag(&context);
  // Because the box is checked, the init procedure shows the ticked picture and sets the hidden
  // field to "On".
  EXPECT_EQ(context.InitProc(),
            "document.images.CHECK1_Image.src=GImageCache_CoolCheckBox_True.src;\r\n"
            "KVTop().FindElem('CHECK1_CHECKBOX').value=\"On\";\r\n\r\n");
  // Both pictures are loaded into global Image objects, so a toggle needs no new download.
  EXPECT_EQ(context.JavaScript(),
            "GImageCache_CoolCheckBox_False=new Image();\r\nGImageCache_CoolCheckBox_False.src=\"/app/$/gfx/CoolCheckBox_False.gif\";\r\n"
            "GImageCache_CoolCheckBox_True=new Image();\r\nGImageCache_CoolCheckBox_True.src=\"/app/$/gfx/CoolCheckBox_True.gif\";\r\n");
}

TEST(KVCompCheckboxTest, ItsUpdateEscapesTheCaption) {
  TControlsPage p;
  auto* box = p.Add<TKVCheckBox>("Check1");
  box->SetCaption("<b>Done</b>");
  box->SetChecked(true);
  // The caption is escaped as text and then again by the XML. Once parsed, the client reads
  // "&lt;b&gt;Done&lt;/b&gt;" and shows the tags as letters.
  EXPECT_EQ(p.Async(box),
            "<control id=\"CHECK1\" type=\"KVCHECKBOX\">\r\n  <checked>true</checked>\r\n"
            "  <caption>&amp;lt;b&amp;gt;Done&amp;lt;/b&amp;gt;</caption>\r\n  <enabled>true</enabled>\r\n"
            "  <style>\r\n  <attribute name=\"visibility\">inherit</attribute>\r\n"
            "  <attribute name=\"left\">0px</attribute>\r\n  <attribute name=\"top\">0px</attribute>\r\n"
            "  <attribute name=\"zIndex\">100</attribute>\r\n  <attribute name=\"fontStyle\">normal</attribute>\r\n"
            "  <attribute name=\"fontWeight\">normal</attribute>\r\n  <attribute name=\"fontSize\">13px</attribute>\r\n"
            "  <attribute name=\"textDecoration\">none</attribute></style></control>")
      << "no size or class: the box keeps its own";
}

TEST(KVCompCheckboxTest, PostedTextsTickAndUntickWithOneChangeEach) {
  TControlsPage p;
  auto* box = p.Add<TKVCheckBox>("Check1");
  int changes = 0;
  box->OnChange = [&](TObject*) { ++changes; };
  // Any casing of "on" ticks the box. Every other text, "yes" and the empty text included, unticks
  // it.
  const std::pair<std::string, bool> posts[] = {{"on", true}, {"On", true}, {"ON", true}, {"off", false},
                                                {"", false},  {"on", true}, {"yes", false}};
  // The count rises only on a flip: on, On and ON give 1; off gives 2; "" leaves the box unticked
  // at 2; on gives 3; yes gives 4.
  int expected = 0;
  bool state = false;
  for (const auto& [text, checked] : posts) {
    if (checked != state) ++expected;
    state = checked;
    box->SetValue(text);
    EXPECT_EQ(box->GetChecked(), checked) << text;
    EXPECT_EQ(changes, expected) << text;
  }
  // The posted field is the uppercased name plus "_CHECKBOX", matched with case. The bare name is
  // not the box's field.
  EXPECT_TRUE(box->IsForThisControl("CHECK1_CHECKBOX"));
  EXPECT_FALSE(box->IsForThisControl("check1_checkbox"));
  EXPECT_FALSE(box->IsForThisControl("CHECK1"));
}

TEST(KVCompRadioButtonTest, RendersItsTagAsSet) {
  TControlsPage p;
  auto* a = p.Add<TKVRadioButton>("RadioA");
  a->Group = "g";
  a->Value = "a";
  a->SetCaption("Alpha");
  a->SetChecked(true);
  // The input is named after the group and carries Value. The button and its caption both select
  // through SelectRadioButton.
  EXPECT_EQ(p.Html(a),
            "<span id=\"RADIOA\" name=\"RADIOACustomRadioGroup\">\r\n  <input type=\"RADIO\" CHECKED name=\"g\" "
            "id=\"RADIOA_INPUT\" value=\"a\" onclick=\"SelectRadioButton('g','RADIOA_INPUT');\">\r\n"
            "  <span id=\"RADIOA_CAPTRADIOBUTTON\" onclick=\"SelectRadioButton('g','RADIOA_INPUT');\">Alpha</span></span>");
  // A button that cannot be edited has no name, id or value, so nothing is posted, and its click
  // is cancelled.
  a->set_Editable(false);
  EXPECT_EQ(p.Html(a),
            "<span id=\"RADIOA\" name=\"RADIOACustomRadioGroup\">\r\n  <input type=\"RADIO\" CHECKED "
            "onclick=\"return false;\">\r\n  <span id=\"RADIOA_CAPTRADIOBUTTON\">Alpha</span></span>");
  const pugi::xml_document reply = ParseReply(p.Async(a));
  EXPECT_STREQ(reply.child("control").attribute("type").value(), "KVRADIOBUTTON");
  EXPECT_STREQ(reply.child("control").child("checked").text().get(), "true");
  EXPECT_STREQ(reply.child("control").child("caption").text().get(), "Alpha");
  // No width is sent, so the update leaves the button's size as the page has it.
  EXPECT_FALSE(reply.child("control").child("style").find_child_by_attribute("attribute", "name", "width"));
}

TEST(KVCompRadioButtonTest, TheGroupsPostedValueChecksTheMatchingButtonIgnoringCase) {
  TControlsPage p;
  auto* a = p.Add<TKVRadioButton>("RadioA");
  auto* b = p.Add<TKVRadioButton>("RadioB");
  // Both buttons share one group, so the group's posted value reaches each of them.
  for (auto* button : {a, b}) button->Group = "Shade";
  a->Value = "a";
  b->Value = "b";
  b->SetChecked(true);
  for (auto* button : {a, b}) {
    // The group was set as "Shade", yet each button takes the field "SHADE".
    EXPECT_TRUE(button->IsForThisControl("SHADE"));
    // Each button gets the same value "A". Button a matches its "a" ignoring case and is checked;
    // b no longer matches and is unchecked.
    button->SetValue("A");
  }
  EXPECT_TRUE(a->GetChecked());
  EXPECT_FALSE(b->GetChecked());
}

TEST(KVCompRadioButtonTest, AButtonsValueFollowsItsNameUntilChanged) {
  TControlsPage p;
  auto* radio = p.Add<TKVRadioButton>("Radio1");
  // A new button's Value is its name.
  EXPECT_EQ(radio->Value, "Radio1");
  // With designing on, a rename carries the Value along while it still equals the name.
  radio->SetDesigning(true);
  radio->SetName("Choice");
  EXPECT_EQ(radio->Value, "Choice");
  // Once Value is set by hand, a rename leaves it as it is.
  radio->Value = "x";
  radio->SetName("Other");
  EXPECT_EQ(radio->Value, "x");
}

TEST(KVCompRadioGroupTest, RendersItsItemsAndItsUpdate) {
  TControlsPage p;
  auto* group = p.Add<TKVRadioGroup>("Group1");
  EXPECT_EQ(group->GetItemIndex(), 0) << "a fresh group has the first item chosen";
  // The text splits at line breaks into three items.
  group->GetItems()->SetText("Low\nMid & high\nTop");
  group->SetItemIndex(1);
  // Ids count from 1, while values are 0-based indexes. The chosen item carries CHECKED, and "Mid
  // & high" goes out unescaped.
  EXPECT_EQ(p.Html(group),
            "\r\n<div type=\"RADIOGROUP\"><input type=\"RADIO\" name=\"GROUP1_INPUT\" id=\"GROUP1_INPUT_1\" value=\"0\">"
            "<span onclick=\"FindElem('GROUP1_INPUT_1').checked = true;\">Low</span><BR><input type=\"RADIO\"  CHECKED "
            "name=\"GROUP1_INPUT\" id=\"GROUP1_INPUT_2\" value=\"1\"><span onclick=\"FindElem('GROUP1_INPUT_2').checked = "
            "true;\">Mid & high</span><BR><input type=\"RADIO\" name=\"GROUP1_INPUT\" id=\"GROUP1_INPUT_3\" value=\"2\">"
            "<span onclick=\"FindElem('GROUP1_INPUT_3').checked = true;\">Top</span><BR></div>")
      << "items go into the page as markup";
  // The horizontal layout puts a space between items instead of <BR>.
  group->SetLayout(glHorizontal);
  const std::string horizontal = p.Html(group);
  EXPECT_EQ(horizontal.find("<BR>"), std::string::npos);
  EXPECT_NE(horizontal.find("Top</span> </div>"), std::string::npos);
  const pugi::xml_document reply = ParseReply(p.Async(group));
  const pugi::xml_node control = reply.child("control");
  EXPECT_STREQ(control.attribute("layout").value(), "horizontal");
  // The parsed text still reads "&amp;", so the item was escaped once more than the XML needs and
  // arrives ready to be inserted as markup.
  EXPECT_STREQ(control.child("items").find_child_by_attribute("item", "selected", "true").text().get(), "Mid &amp; high")
      << "escaped for the page";
  group->SetEnabled(false);
  // Disabled: no item takes a click, and each input carries DISABLED after its value.
  EXPECT_EQ(p.Html(group).find("onclick"), std::string::npos);
  EXPECT_NE(p.Html(group).find("value=\"0\" DISABLED"), std::string::npos);
}

TEST(KVCompRadioGroupTest, PostedIndexesInRangeSelectAndClickOnce) {
  // Text is posted. Index and Clicks are what the group must show afterwards, with Clicks as a
  // running total. A Refused post must throw.
  struct TPost {
    std::string Text;
    int Index;
    int Clicks;
    bool Refused;
  };
  // "2" selects and clicks. "2" again is the same index, so no click. "x" is no number; it clears
  // to -1 with a click. "0" selects. "3" and "-2" lie outside 0..2, throw and leave 0. "-1" clears
  // with a click. "" maps to -1 again, so it does not click.
  const TPost posts[] = {
      {"2", 2, 1, false},  {"2", 2, 1, false},  {"x", -1, 2, false}, {"0", 0, 3, false},
      {"3", 0, 3, true},   {"-2", 0, 3, true},  {"-1", -1, 4, false}, {"", -1, 4, false},
  };
  TControlsPage p;
  auto* group = p.Add<TKVRadioGroup>("Group1");
  group->GetItems()->SetText("a\nb\nc");
  int clicks = 0;
  group->OnClick = [&](TObject*) { ++clicks; };
  for (const TPost& post : posts) {
    if (post.Refused)
      EXPECT_THROW(group->SetValue(post.Text), EKVException) << post.Text;
    else
      group->SetValue(post.Text);
    EXPECT_EQ(group->GetItemIndex(), post.Index) << post.Text;
    EXPECT_EQ(clicks, post.Clicks) << post.Text;
  }
  // Submit raises no OnClick; only a posted value that changes the index does.
  group->Submit("x");
  EXPECT_EQ(clicks, 4) << "the submit raises nothing";
  // The group takes posts under its uppercased name plus "_INPUT", the name every item's input
  // carries.
  EXPECT_TRUE(group->IsForThisControl("GROUP1_INPUT"));
}

}  // namespace
}  // namespace korvella::test
