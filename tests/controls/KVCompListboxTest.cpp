// The combo box and the list box: their tags per setting (normal and enhanced combo, per browser), their
// asynchronous elements, and the posted-value rules with out-of-range, negative, duplicate and empty posts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/controls/KVControlsTestSupport.h"

namespace korvella::test {
namespace {

// Until an item is chosen, the select leads with a "-- No Selection --" option whose value is -1.
// With no items at all, the select is written empty.
TEST(KVCompComboBoxTest, RendersTheNoSelectionEntryUntilAnItemIsChosen) {
  TControlsPage p;
  auto* combo = p.Add<TKVComboBox>("Combo1");
  EXPECT_EQ(p.Html(combo), "<select name=\"COMBO1\" size=\"1\" width=\"121\"></select>") << "no items: an empty select";
  combo->GetItems()->SetText("Low\nHigh & mighty");
  // Item text is escaped and its blanks become &nbsp;, so "High & mighty" is written as
  // "High&nbsp;&amp;&nbsp;mighty". Each option's value is its index.
  EXPECT_EQ(p.Html(combo), "<select name=\"COMBO1\" size=\"1\" width=\"121\">\r\n  <option SELECTED value=\"-1\">-- No Selection --</option>\r\n  <option value=\"0\">Low</option>\r\n  <option value=\"1\">High&nbsp;&amp;&nbsp;mighty</option></select>");
  combo->SetItemIndex(1);
  // Selection is required by default, so once an index is set the entry disappears. Clearing
  // RequireSelection brings it back, though it is no longer selected.
  EXPECT_EQ(p.Html(combo), "<select name=\"COMBO1\" size=\"1\" width=\"121\">\r\n  <option value=\"0\">Low</option>\r\n  <option SELECTED value=\"1\">High&nbsp;&amp;&nbsp;mighty</option></select>") << "with a selection required the entry goes";
  combo->SetRequireSelection(false);
  EXPECT_NE(p.Html(combo).find("value=\"-1\""), std::string::npos);
  combo->SetItemsHaveValues(true);
  // With ItemsHaveValues, "Name=value" gives the option text Name and the value value. The quotes
  // in "2" are escaped in the attribute. The index stays 1, so Pear is the selected item.
  combo->GetItems()->SetText("Apple=1\nPear=\"2\"");
  EXPECT_EQ(p.Html(combo), "<select name=\"COMBO1\" size=\"1\" width=\"121\">\r\n  <option value=\"-1\">-- No Selection --</option>\r\n  <option value=\"1\">Apple</option>\r\n  <option SELECTED value=\"&quot;2&quot;\">Pear</option></select>");
  // The update lists the same entries as item elements and writes enabled state, position, size
  // and font as style attributes. The 121px width here is the same number as the select's width
  // attribute.
  EXPECT_EQ(p.Async(combo), "<control id=\"COMBO1\" type=\"KVCOMBOBOX\">\r\n  <readonly>false</readonly>\r\n  <items>\r\n  <item selected=\"true\" value=\"-1\">-- No Selection --</item>\r\n  <item value=\"1\">Apple</item>\r\n  <item selected=\"true\" value=\"&quot;2&quot;\">Pear</item></items>\r\n  <enabled>true</enabled>\r\n  <style>\r\n  <attribute name=\"visibility\">inherit</attribute>\r\n  <attribute name=\"left\">0px</attribute>\r\n  <attribute name=\"top\">0px</attribute>\r\n  <attribute name=\"height\">21px</attribute>\r\n  <attribute name=\"width\">121px</attribute>\r\n  <attribute name=\"zIndex\">100</attribute>\r\n  <attribute name=\"fontStyle\">normal</attribute>\r\n  <attribute name=\"fontWeight\">normal</attribute>\r\n  <attribute name=\"fontSize\">13px</attribute>\r\n  <attribute name=\"textDecoration\">none</attribute></style></control>");
}

TEST(KVCompComboBoxTest, TheEnhancedStyleWritesItsScriptedDropDown) {
  // The two browsers get the same script. Gecko writes the selected box as 103x22 and the
  // drop-down 121 wide, while Netscape7 writes 99x17 and 113.
  const std::pair<TKVBrowser, std::string> cases[] = {
      {brGecko, "<span>\r\n  <input name=\"COMBO1\" type=\"hidden\" value=\"0\">\r\n  <script type=\"text/javascript\">  var COMBO1_state = 'closed';\r\n  function COMBO1_doClick() {\r\n    if (COMBO1_state =='closed') {\r\n      document.getElementById('COMBO1_Button').style.borderStyle = 'inset';\r\n      document.getElementById('COMBO1_DropDown').style.visibility = 'visible';\r\n      COMBO1_state = 'open';\r\n    } else {\r\n      document.getElementById('COMBO1_Button').style.borderStyle = 'outset';\r\n      document.getElementById('COMBO1_DropDown').style.visibility = 'hidden';\r\n      COMBO1_state = 'closed';\r\n    }\r\n  }\r\n  function COMBO1_doSelectItem(idx, text) {\r\n    COMBO1_doClick();\r\n    document.getElementById('COMBO1_Text').textContent = text;\r\n    FindElem('COMBO1').value = idx;\r\n    if (typeof AddChangedControl == 'function') AddChangedControl('COMBO1');\r\nreturn SubmitClickConfirm('COMBO1',''+idx+'', true, '');\r\n  }\r\n</script>\r\n  <span id=\"COMBO1_Selected\" style=\"position:absolute; cursor: pointer; border-style: inset; border-width:2px; z-index: 1;top: 0px; left: 0px; width:103px; height: 22px; font-style:normal;font-weight:normal;font-size:13px;text-decoration: none;; padding-left: 5; background-color: ; clip:rect(0px,103px,22px,0px);\" onclick=\"COMBO1_doClick();\">\r\n  \r\n<div id=\"COMBO1_Text\" style=\"background-color:; height:10px; width:103px;clip:rect(0px,103px,10px,0px);\">Tom&#39;s</div></span>\r\n  <span id=\"COMBO1_Button\" style=\"position:absolute; cursor :pointer; border-width: 1px; border-style: outset;  z-index: 2;top: 0px; left:103px; width:18px;height:21px; clip:rect(0px,22px,21px,0px); background-color: #F0F0F0\" onclick=\"COMBO1_doClick();\">\r\n  <img width=\"17\" height=\"18\" style=\"position: absolute;left: -1px;top:1px;\" src=\"/app/$/gfx/ComboBoxDownArrow.gif\"></span>\r\n  <span id=\"COMBO1_DropDown\" style=\"position:absolute; border-style:inset; padding-left:5; visibility: hidden; overflow:auto; border-width:2px;  z-index: 3;top: 21px; left: 0px; width:121px; height: 95px; clip:rect(0px,122px,100px,0px); background-color:#FFFFFF; font-style:normal;font-weight:normal;font-size:13px;text-decoration: none;\">\r\n  \r\n<div id=\"COMBO1_item_0\" style=\"background-color:#FFFFFF; cursor :pointer;\" onclick=\"COMBO1_doSelectItem(0,'Tom\\'s');\"><nobr>Tom&#39;s</nobr></div>\r\n  \r\n<div id=\"COMBO1_item_1\" style=\"background-color:#FFFFFF; cursor :pointer;\" onclick=\"COMBO1_doSelectItem(1,'B');\"><nobr>B</nobr></div>\r\n  \r\n<div id=\"COMBO1_item_2\" style=\"background-color:#FFFFFF; cursor :pointer;\" onclick=\"COMBO1_doSelectItem(2,'C');\"><nobr>C</nobr></div>\r\n  \r\n<div id=\"COMBO1_item_3\" style=\"background-color:#FFFFFF; cursor :pointer;\" onclick=\"COMBO1_doSelectItem(3,'D');\"><nobr>D</nobr></div>\r\n  \r\n<div id=\"COMBO1_item_4\" style=\"background-color:#FFFFFF; cursor :pointer;\" onclick=\"COMBO1_doSelectItem(4,'E');\"><nobr>E</nobr></div></span></span>"},
      {brNetscape7, "<span>\r\n  <input name=\"COMBO1\" type=\"hidden\" value=\"0\">\r\n  <script type=\"text/javascript\">  var COMBO1_state = 'closed';\r\n  function COMBO1_doClick() {\r\n    if (COMBO1_state =='closed') {\r\n      document.getElementById('COMBO1_Button').style.borderStyle = 'inset';\r\n      document.getElementById('COMBO1_DropDown').style.visibility = 'visible';\r\n      COMBO1_state = 'open';\r\n    } else {\r\n      document.getElementById('COMBO1_Button').style.borderStyle = 'outset';\r\n      document.getElementById('COMBO1_DropDown').style.visibility = 'hidden';\r\n      COMBO1_state = 'closed';\r\n    }\r\n  }\r\n  function COMBO1_doSelectItem(idx, text) {\r\n    COMBO1_doClick();\r\n    document.getElementById('COMBO1_Text').textContent = text;\r\n    FindElem('COMBO1').value = idx;\r\n    if (typeof AddChangedControl == 'function') AddChangedControl('COMBO1');\r\nreturn SubmitClickConfirm('COMBO1',''+idx+'', true, '');\r\n  }\r\n</script>\r\n  <span id=\"COMBO1_Selected\" style=\"position:absolute; cursor: pointer; border-style: inset; border-width:2px; z-index: 1;top: 0px; left: 0px; width:99px; height: 17px; font-style:normal;font-weight:normal;font-size:13px;text-decoration: none;; padding-left: 5; background-color: ; clip:rect(0px,103px,22px,0px);\" onclick=\"COMBO1_doClick();\">\r\n  \r\n<div id=\"COMBO1_Text\" style=\"background-color:; height:10px; width:103px;clip:rect(0px,103px,10px,0px);\">Tom&#39;s</div></span>\r\n  <span id=\"COMBO1_Button\" style=\"position:absolute; cursor :pointer; border-width: 1px; border-style: outset;  z-index: 2;top: 0px; left:103px; width:18px;height:21px; clip:rect(0px,22px,21px,0px); background-color: #F0F0F0\" onclick=\"COMBO1_doClick();\">\r\n  <img width=\"17\" height=\"18\" style=\"position: absolute;left: -1px;top:1px;\" src=\"/app/$/gfx/ComboBoxDownArrow.gif\"></span>\r\n  <span id=\"COMBO1_DropDown\" style=\"position:absolute; border-style:inset; padding-left:5; visibility: hidden; overflow:auto; border-width:2px;  z-index: 3;top: 21px; left: 0px; width:113px; height: 95px; clip:rect(0px,122px,100px,0px); background-color:#FFFFFF; font-style:normal;font-weight:normal;font-size:13px;text-decoration: none;\">\r\n  \r\n<div id=\"COMBO1_item_0\" style=\"background-color:#FFFFFF; cursor :pointer;\" onclick=\"COMBO1_doSelectItem(0,'Tom\\'s');\"><nobr>Tom&#39;s</nobr></div>\r\n  \r\n<div id=\"COMBO1_item_1\" style=\"background-color:#FFFFFF; cursor :pointer;\" onclick=\"COMBO1_doSelectItem(1,'B');\"><nobr>B</nobr></div>\r\n  \r\n<div id=\"COMBO1_item_2\" style=\"background-color:#FFFFFF; cursor :pointer;\" onclick=\"COMBO1_doSelectItem(2,'C');\"><nobr>C</nobr></div>\r\n  \r\n<div id=\"COMBO1_item_3\" style=\"background-color:#FFFFFF; cursor :pointer;\" onclick=\"COMBO1_doSelectItem(3,'D');\"><nobr>D</nobr></div>\r\n  \r\n<div id=\"COMBO1_item_4\" style=\"background-color:#FFFFFF; cursor :pointer;\" onclick=\"COMBO1_doSelectItem(4,'E');\"><nobr>E</nobr></div></span></span>"},
  };
  for (const auto& [browser, page] : cases) {
    // The page is built for the given browser, with brsNone as the second setting.
    TControlsPage p({browser, brsNone});
    auto* combo = p.Add<TKVComboBox>("Combo1");
    combo->Style = csEnhanced;
    // "Tom's" is written as Tom&#39;s in markup and as 'Tom\'s' inside the onclick script string.
    combo->GetItems()->SetText("Tom's\nB\nC\nD\nE");
    combo->SetItemIndex(0);
    combo->OnChange = [](TObject*) {};
    EXPECT_EQ(p.Html(combo), page) << browser << ": five items would need 98 pixels, the list stops at 95";
  }
}

// In the enhanced style with values, the hidden input starts with the selected item's value,
// HTML-escaped. Each item's onclick passes its value as a script string: the single quote is
// backslash-escaped and the double quote becomes &quot;.
TEST(KVCompComboBoxTest, TheEnhancedFieldStartsWithTheSelectedValue) {
  TControlsPage p;
  auto* combo = p.Add<TKVComboBox>("Combo1");
  combo->Style = csEnhanced;
  combo->SetItemsHaveValues(true);
  combo->GetItems()->SetText("Apple=a'1\nPear=p\"2");
  combo->SetItemIndex(1);
  const std::string page = p.Html(combo);
  EXPECT_NE(page.find("<input name=\"COMBO1\" type=\"hidden\" value=\"p&quot;2\">"), std::string::npos) << page;
  EXPECT_NE(page.find("COMBO1_doSelectItem('a\\'1','Apple');"), std::string::npos) << page;
  EXPECT_NE(page.find("COMBO1_doSelectItem('p\\&quot;2','Pear');"), std::string::npos) << page;
}

TEST(KVCompComboBoxTest, PostedValuesSelectWithinTheItems) {
  // One posted string: whether items carry values, the text posted, the index expected afterwards,
  // and whether SetValue must throw EKVException.
  struct TPost {
    const char* What;
    bool HaveValues;
    std::string Text;
    int Index;
    bool Refused;
  };
  const TPost posts[] = {
      {"an index", false, "2", 2, false},
      {"the part before the first comma", false, "1,5", 1, false},
      {"no number selects nothing", false, "x", -1, false},
      {"past the items: refused", false, "3", -1, true},
      {"below -1: refused", false, "-2", -1, true},
      {"empty selects nothing", false, "", -1, false},
      {"a value", true, "p", 1, false},
      {"a value matching no item clears the selection", true, "zz", -1, false},
      {"values are matched exactly", true, "P", -1, false},
  };
  for (const TPost& post : posts) {
    TControlsPage p;
    auto* combo = p.Add<TKVComboBox>("Combo1");
    combo->SetItemsHaveValues(post.HaveValues);
    combo->GetItems()->SetText(post.HaveValues ? "Apple=a\nPear=p\nPlum=q" : "a\nb\nc");
    // Starting from index 0 makes it visible that a refused post leaves the selection untouched.
    combo->SetItemIndex(0);
    if (post.Refused) {
      EXPECT_THROW(combo->SetValue(post.Text), EKVException) << post.What;
      EXPECT_EQ(combo->GetItemIndex(), 0) << post.What << ": left as it was";
      continue;
    }
    combo->SetValue(post.Text);
    EXPECT_EQ(combo->GetItemIndex(), post.Index) << post.What;
    // A selection set from a post does not mark the combo for the next update.
    EXPECT_FALSE(combo->get_DoRefreshControl()) << post.What;
  }
}

// Items with values, with and without "=": the page writes every option's value, an empty one too, and the post of
// the option the page selected selects that item again, for the combo box and the list box alike.
TEST(KVCompComboBoxTest, ItemsWithValuesKeepTheirSelectionThroughASubmit) {
  // The three value forms: "Apple=1" gives the value 1, "Pear" with no "=" uses its whole text as
  // the value, and "Plum=" gives an empty value, which is still written.
  const struct {
    int Chosen;
    const char* Option;  // the selected option as the page writes it
    const char* Posted;  // what the browser posts for it
  } cases[] = {
      {0, "<option SELECTED value=\"1\">Apple</option>", "1"},
      {1, "<option SELECTED value=\"Pear\">Pear</option>", "Pear"},
      {2, "<option SELECTED value=\"\">Plum</option>", ""},
  };
  // Both control kinds run through the same steps via their shared base. SetValue is reached
  // through the concrete pointer each lambda captures.
  for (const bool list : {false, true}) {
    for (const auto& c : cases) {
      const std::string what = std::string(list ? "list box, " : "combo box, ") + c.Option;
      TControlsPage p;
      TKVCustomListCombo* control = nullptr;
      std::function<void(const std::string&)> post;
      if (list) {
        auto* box = p.Add<TKVListbox>("Choice1");
        post = [box](const std::string& AValue) { box->SetValue(AValue); };
        control = box;
      } else {
        auto* combo = p.Add<TKVComboBox>("Choice1");
        post = [combo](const std::string& AValue) { combo->SetValue(AValue); };
        control = combo;
      }
      control->SetItemsHaveValues(true);
      control->GetItems()->SetText("Apple=1\nPear\nPlum=");
      control->SetItemIndex(c.Chosen);
      const std::string page = p.Html(control);
      EXPECT_NE(page.find(c.Option), std::string::npos) << what << ": " << page;
      // Moves the selection to the next item, wrapping 2 to 0, so the post has to restore the
      // chosen index rather than find it already set.
      control->SetItemIndex((c.Chosen + 1) % 3);
      post(c.Posted);
      EXPECT_EQ(control->GetItemIndex(), c.Chosen) << what;
    }
  }
}

// Setting the index outside a callback raises no OnChange. Inside one, with IsCallBack set, it
// raises OnChange once, and Submit raises it again regardless.
TEST(KVCompComboBoxTest, OnChangeFollowsTheIndexOnlyDuringACallback) {
  TControlsPage p;
  auto* combo = p.Add<TKVComboBox>("Combo1");
  combo->GetItems()->SetText("a\nb");
  int changes = 0;
  combo->OnChange = [&](TObject*) { ++changes; };
  combo->SetItemIndex(1);
  EXPECT_EQ(changes, 0);
  p.Session->IsCallBack = true;
  combo->SetItemIndex(0);
  p.Session->IsCallBack = false;
  EXPECT_EQ(changes, 1);
  combo->Submit("");
  EXPECT_EQ(changes, 2);
}

// A non-editable combo renders only the selected item's text, in a span.
TEST(KVCompComboBoxTest, ANonEditableComboShowsAsALabel) {
  TControlsPage p;
  auto* combo = p.Add<TKVComboBox>("Combo1");
  combo->GetItems()->SetText("Low\nHigh");
  combo->SetItemIndex(1);
  combo->set_Editable(false);
  EXPECT_EQ(p.Html(combo), "<span>High</span>");
}

// The page builds the scripted drop-down and a label from markup that items do not update: such a combo, or one
// that changed from one kind of element into another, is sent whole and takes the place of the page's element. A
// drop-down of the browser's own that stays one takes its items.
TEST(KVCompComboBoxTest, AnUpdateSendsTheScriptedDropDownOrAChangedElementWhole) {
  // PageEditable is the editable state at the page render and Editable its state at the update.
  // Element holds the pieces the sent outerhtml must contain, and Items says whether an items
  // child is expected.
  struct TCase {
    const char* What;
    TKVCustomComboBoxStyle Style;
    bool PageEditable;
    bool Editable;
    std::vector<std::string> Element;  // pieces of the new element; none when no element is sent
    bool Items;
  };
  const TCase cases[] = {
      {"the scripted drop-down", csEnhanced, true, true,
       {"<span id=\"COMBO1\" name=\"COMBO1\" class=\"COMBO1CSS\" tabindex=\"0\">",
        "<input name=\"COMBO1\" type=\"hidden\" value=\"2\">", "<div id=\"COMBO1_Text\"", ">Cy</div>",
        "<div id=\"COMBO1_item_2\""},
       false},
      {"a drop-down that became a label", csNormal, true, false,
       {"<span id=\"COMBO1\" name=\"COMBO1\" class=\"COMBO1CSS\">Cy</span>"}, false},
      {"a label that became a drop-down", csNormal, false, true,
       {"<select name=\"COMBO1\" size=\"1\" width=\"121\" id=\"COMBO1\" class=\"COMBO1CSS\" tabindex=\"0\">",
        "<option SELECTED value=\"2\">Cy</option>"},
       true},
      {"a drop-down that stays one", csNormal, true, true, {}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TControlsPage p;
    auto* combo = p.Add<TKVComboBox>("Combo1");
    combo->Style = c.Style;
    combo->GetItems()->SetText("Ann\nBo\nCy");
    combo->SetItemIndex(0);
    combo->set_Editable(c.PageEditable);
    // The page render comes first, and the update that follows is judged against the element that
    // render produced.
    p.Html(combo);
    combo->SetItemIndex(2);
    combo->set_Editable(c.Editable);
    const std::string update = p.Async(combo);
    const pugi::xml_document reply = ParseReply(update);
    const pugi::xml_node control = reply.child("control");
    const std::string element = control.child("outerhtml").text().get();
    // An outerhtml is sent exactly when pieces are expected. The items child is checked on its
    // own, since a label turned drop-down gets both.
    EXPECT_EQ(element.empty(), c.Element.empty()) << update;
    for (const std::string& piece : c.Element) EXPECT_TRUE(Has(element, piece)) << piece << " in " << element;
    EXPECT_EQ(!control.child("items").empty(), c.Items) << update;
  }
}

// No height is set; the 121-pixel height gives a size of seven lines. Only with multiple selection
// does the no-selection entry go.
TEST(KVCompListboxTest, RendersItsSelectAndUpdate) {
  TControlsPage p;
  auto* list = p.Add<TKVListbox>("List1");
  list->GetItems()->SetText("a\nb\nc");
  EXPECT_EQ(p.Html(list), "<select name=\"LIST1\" size=\"7\" width=\"121\">\r\n  <option SELECTED value=\"-1\">-- No Selection --</option>\r\n  <option value=\"0\">a</option>\r\n  <option value=\"1\">b</option>\r\n  <option value=\"2\">c</option></select>") << "height 121: seven lines";
  list->SetMultiSelect(true);
  list->SetSelected(0, true);
  list->SetSelected(2, true);
  EXPECT_EQ(p.Html(list), "<select name=\"LIST1\" size=\"7\" MULTIPLE width=\"121\">\r\n  <option SELECTED value=\"0\">a</option>\r\n  <option value=\"1\">b</option>\r\n  <option SELECTED value=\"2\">c</option></select>");
  // Unlike the combo, the list's update carries select_type instead of readonly. Every selected
  // item is marked.
  EXPECT_EQ(p.Async(list), "<control id=\"LIST1\" type=\"KVLISTBOX\">\r\n  <select_type>select-multiple</select_type>\r\n  <items>\r\n  <item selected=\"true\" value=\"0\">a</item>\r\n  <item value=\"1\">b</item>\r\n  <item selected=\"true\" value=\"2\">c</item></items>\r\n  <enabled>true</enabled>\r\n  <style>\r\n  <attribute name=\"visibility\">inherit</attribute>\r\n  <attribute name=\"left\">0px</attribute>\r\n  <attribute name=\"top\">0px</attribute>\r\n  <attribute name=\"height\">121px</attribute>\r\n  <attribute name=\"width\">121px</attribute>\r\n  <attribute name=\"zIndex\">100</attribute>\r\n  <attribute name=\"fontStyle\">normal</attribute>\r\n  <attribute name=\"fontWeight\">normal</attribute>\r\n  <attribute name=\"fontSize\">13px</attribute>\r\n  <attribute name=\"textDecoration\">none</attribute></style></control>");
}

TEST(KVCompListboxTest, AMultipleSelectionIsPostedAndReadBack) {
  // Each post is a comma list as the page sends it. The first element becomes the item index and
  // the whole list gives the selected set. Refused posts must throw EKVException.
  struct TPost {
    const char* What;
    std::string Text;
    int Index;
    std::vector<int> Selected;
    bool Refused;
  };
  const TPost posts[] = {
      {"as the page posts it: the first twice", "1,1,3,", 1, {1, 3}, false},
      {"an item not posted is unselected", "0,0,", 0, {0}, false},
      {"duplicates select once", "2,2,2,0,", 2, {0, 2}, false},
      {"past the items: refused, nothing changes", "1,1,9,", 0, {0}, true},
      {"a negative element: refused", "1,1,-5,", 0, {0}, true},
      {"no number: refused", "1,1,x,", 0, {0}, true},
      {"nothing chosen", "-1", -1, {}, false},
  };
  for (const TPost& post : posts) {
    TControlsPage p;
    auto* list = p.Add<TKVListbox>("List1");
    list->GetItems()->SetText("a\nb\nc\nd");
    list->SetMultiSelect(true);
    // In multiple-select mode, setting index 0 also selects item 0. That is the state every
    // refused post must leave in place.
    list->SetItemIndex(0);
    if (post.Refused)
      EXPECT_THROW(list->SetValue(post.Text), EKVException) << post.What;
    else
      list->SetValue(post.Text);
    EXPECT_EQ(list->GetItemIndex(), post.Index) << post.What;
    std::vector<int> selected;
    // Collects the selected indexes in ascending order so the comparison does not depend on the
    // order they were posted.
    for (int i = 0; i < 4; ++i)
      if (list->GetSelected(i)) selected.push_back(i);
    EXPECT_EQ(selected, post.Selected) << post.What;
  }
}

// Selection stays with the item, not the position. "c" is selected at 0, moves to 1 when "z" is
// inserted in front, and to 2 once sorting gives a,b,c,z.
TEST(KVCompListboxTest, TheSelectionFollowsItsItems) {
  TControlsPage p;
  auto* list = p.Add<TKVListbox>("List1");
  list->GetItems()->SetText("c\na\nb");
  list->SetMultiSelect(true);
  list->SetSelected(0, true);
  list->GetItems()->Insert(0, "z");
  EXPECT_TRUE(list->GetSelected(1)) << "inserting before keeps the same item selected";
  list->SetSorted(true);
  EXPECT_EQ(list->GetItems()->CommaText(), "a,b,c,z");
  EXPECT_TRUE(list->GetSelected(2));
  EXPECT_FALSE(list->GetSelected(0));
  list->SetItemIndex(1);
  while (list->GetItems()->Count() > 0) list->GetItems()->Delete(0);
  EXPECT_EQ(list->GetItemIndex(), -1) << "an emptied list selects nothing";
}

// An update of the items that begins and a mouse press each mark the list for the next update at once: a callback
// that fills the list inside an update it has not ended yet still sends the list. The mouse press is the list's
// asynchronous mouse-down event, whose callback marks the list before the application's handler runs.
TEST(KVCompListboxTest, BeginningChangesAndMousePressesMarkTheListForTheNextUpdate) {
  TControlsPage p;
  auto* list = p.Add<TKVListbox>("List1");
  list->GetItems()->SetText("b\na");
  list->set_DoRefreshControl(false);
  list->GetItems()->BeginUpdate();
  EXPECT_TRUE(list->get_DoRefreshControl()) << "the update has begun";
  list->GetItems()->EndUpdate();
  bool markedFirst = false;
  // The handler records the mark as it stands when the handler starts, so markedFirst shows
  // whether the list was marked before the application's code ran.
  list->SetAsyncEvent(aeMouseDown, [&](TObject*, TStringList*) { markedFirst = list->get_DoRefreshControl(); });
  EXPECT_TRUE(Has(p.Scripts(list), "LIST1.DoOnAsyncMouseDown")) << "the page sends the press";
  list->set_DoRefreshControl(false);
  // The callback is run by the name the page script uses, with the mark cleared beforehand so any
  // new mark comes from this press.
  p.Session->PerformCallBack("LIST1.DoOnAsyncMouseDown");
  EXPECT_TRUE(list->get_DoRefreshControl()) << "a mouse press";
  EXPECT_TRUE(markedFirst) << "marked before the application's handler runs";
}

// An empty submit raises change and then click, and a "DblClick" submit raises change and then the
// double-click handler.
TEST(KVCompListboxTest, SubmitsRaiseChangeThenClickOrDoubleClick) {
  TControlsPage p;
  auto* list = p.Add<TKVListbox>("List1");
  std::string events;
  list->OnChange = [&](TObject*) { events += "change,"; };
  list->OnClick = [&](TObject*) { events += "click,"; };
  list->OnDblClick = [&](TObject*) { events += "dbl,"; };
  list->Submit("");
  list->Submit("DblClick");
  EXPECT_EQ(events, "change,click,change,dbl,");
}

}  // namespace
}  // namespace korvella::test
