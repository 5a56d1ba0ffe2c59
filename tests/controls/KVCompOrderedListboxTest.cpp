// The ordered list box: its table, and the posted order with marked, partial, crafted and empty posts.
#include <gtest/gtest.h>

#include "tests/controls/KVControlsTestSupport.h"

namespace korvella::test {
namespace {

// Each "name=value" line becomes an option with that value and the escaped name, and a line
// without = serves as both. The first option starts selected, so Move up starts disabled. The
// hidden ORDER1_VALUE field carries the order back to the server.
TEST(KVCompOrderedListboxTest, RendersTheListTheButtonsAndTheField) {
  TControlsPage p;
  auto* list = p.Add<TKVOrderedListbox>("Order1");
  list->SetBounds(0, 0, 300, 100);
  list->GetItems()->SetText("A=1\nB & C=2\nplain");
  EXPECT_EQ(p.Html(list), "<table id=\"ORDER1\"><TR><TD COLSPAN=2><CAPTION STYLE = \"font-style:normal;font-weight:normal;font-size:13px;text-decoration: none;\">Use the Move up and Move down buttons to sort items.</CAPTION></TD></TR>\r\n  <tr><td rowspan=\"2\" valign=\"MIDDLE\" align=\"CENTER\"><select size=\"6\" style=\"font-style:normal;font-weight:normal;font-size:13px;text-decoration: none;width:184;\" id=\"ORDER1list\" onchange=\"DoOrderedListClick(this, 'ORDER1up', 'ORDER1down', 'ORDER1_VALUE')\">\r\n  <option value=\"1\" SELECTED>A</option>\r\n  <option value=\"2\">B &amp; C</option>\r\n  <option value=\"plain\">plain</option></select></td><td valign=\"BOTTOM\" align=\"CENTER\"><input id=\"ORDER1up\" type=\"BUTTON\" value=\"Move up\" disabled=\"true\" style=\"font-style:normal;font-weight:normal;font-size:13px;text-decoration: none;width:100\" onclick=\"MoveOrderedListItem(1, 'ORDER1list', 'ORDER1up', 'ORDER1down', 'ORDER1_VALUE')\"></td></tr>\r\n  <tr><td valign=\"TOP\" align=\"CENTER\"><input id=\"ORDER1down\" type=\"BUTTON\" value=\"Move down\" style=\"font-style:normal;font-weight:normal;font-size:13px;text-decoration: none;width:100\" onclick=\"MoveOrderedListItem(-1, 'ORDER1list', 'ORDER1up', 'ORDER1down', 'ORDER1_VALUE')\"></td></tr>\r\n  <input type=\"HIDDEN\" name=\"ORDER1_VALUE\"></table>");
  // The page links the script that moves the items in the browser.
  EXPECT_NE(p.Page.RenderScriptFiles().find("/js/KVOrderedListbox.js"), std::string::npos);
}

TEST(KVCompOrderedListboxTest, ThePostedOrderRebuildsTheItems) {
  struct TPost {
    const char* What;
    bool MultiSelect;
    std::string Text;
    std::string Items;
    int Index;
  };
  // A post lists values separated by ';', and a leading '*' marks an item as selected. Named items
  // go first in posted order, and the rest follow in their old order. Index is the marked item's
  // new position, or -1 when none is marked or several are. The empty post changes nothing, so its
  // index stays 0.
  const TPost posts[] = {
      {"B moved up", false, "*2;1;3;", "B=2,A=1,C=3", 0},
      {"a partial post keeps the rest after it", false, "1;3;", "A=1,C=3,B=2", -1},
      {"a value twice is used once", false, "2;2;2;1;", "B=2,A=1,C=3", -1},
      {"unknown values are ignored", false, "9;*3;", "C=3,A=1,B=2", 0},
      {"the loop stops at an empty piece", false, "3;;1;", "C=3,A=1,B=2", -1},
      {"empty: nothing changes", false, "", "A=1,B=2,C=3", 0},
      {"several marked", true, "*3;*1;2;", "C=3,A=1,B=2", -1},
  };
  for (const TPost& post : posts) {
    TControlsPage p;
    auto* list = p.Add<TKVOrderedListbox>("Order1");
    list->GetItems()->SetText("A=1\nB=2\nC=3");
    list->SetMultiSelect(post.MultiSelect);
    list->SetValue(post.Text);
    EXPECT_EQ(list->GetItems()->CommaText(), post.Items) << post.What;
    EXPECT_EQ(list->GetItemIndex(), post.Index) << post.What;
  }
  TControlsPage p;
  auto* list = p.Add<TKVOrderedListbox>("Order1");
  list->GetItems()->SetText("A=1\nB=2\nC=3");
  list->SetMultiSelect(true);
  // Both marked items, now at positions 0 and 1, are selected; the unmarked B, now at 2, is not.
  list->SetValue("*3;*1;2;");
  EXPECT_TRUE(list->GetSelected(0));
  EXPECT_TRUE(list->GetSelected(1));
  EXPECT_FALSE(list->GetSelected(2));
  // The hidden field's name routes the post to this control.
  EXPECT_TRUE(list->IsForThisControl("ORDER1_VALUE"));

  // A line without "=" is posted by its whole text, which is its value.
  list->GetItems()->SetText("A=1\nPlain\nC=3");
  // "Plain" is posted first and "3" second, so A=1, which was not named, comes last.
  list->SetValue("Plain;3;");
  EXPECT_EQ(list->GetItems()->CommaText(), "Plain,C=3,A=1");
}

}  // namespace
}  // namespace korvella::test
