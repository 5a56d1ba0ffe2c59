// The bound choice controls over a real database: what each reads from its field, when a post writes back, and
// the lookup lists read from a second data set.
#include <gtest/gtest.h>

#include "db/KVDBExtCtrls.h"
#include "db/KVDBStdCtrlsChoice.h"
#include "tests/db/KVDBControlsTestSupport.h"

namespace korvella::test {
namespace {

using KVDBChoiceTest = TDBControlsTest;

// A lookup combo on APage that files ASource's category under one of the categories AList lists by name.
TKVDBLookupComboBox* CategoryLookup(TControlsPage& APage, TDataSource* ASource, TDataSource* AList) {
  // The lookup shows each category's name, and its key column "id" is what it writes to the task's
  // category field; KeyItems holds those ids in list order.
  auto* lookup = APage.Add<TKVDBLookupComboBox>("Lookup1");
  lookup->SetDataSource(ASource);
  lookup->SetDataField("category");
  lookup->SetListSource(AList);
  lookup->KeyField = "id";
  lookup->ListField = "name";
  return lookup;
}

TEST_P(KVDBChoiceTest, AClosedDataSetLeavesEveryChoiceEmpty) {
  Tasks->AddTask("A");
  auto s = Tasks->Open("tasks");
  // The query is opened and then closed, so the source points at an inactive data set.
  s.Query->Close();
  auto* check = Page.Add<TKVDBCheckBox>("Check1");
  auto* combo = Page.Add<TKVDBComboBox>("Combo1");
  auto* list = Page.Add<TKVDBListbox>("List1");
  auto* radio = Page.Add<TKVDBRadioGroup>("Radio1");
  // Each control gets a selection before binding, so any empty state checked afterwards comes from
  // the render reading the closed data set.
  check->SetChecked(true);
  combo->GetItems()->Add("A");
  combo->SetItemIndex(0);
  list->GetItems()->Add("A");
  list->SetItemIndex(0);
  radio->GetItems()->Add("A");
  // The bindings are set directly, with AutoEditable on, to show that even an auto-editable
  // control stays read-only while its data set is closed.
  for (TKVDBBinding* bound : {&check->Binding(), &combo->Binding(), &list->Binding(), &radio->Binding()}) {
    bound->SetDataSource(s.Source.get());
    bound->DataField = "title";
    bound->AutoEditable = true;
  }
  // Rendering is what makes each control read its field.
  for (TKVCustomControl* control : std::initializer_list<TKVCustomControl*>{check, combo, list, radio})
    Page.Html(control);
  EXPECT_FALSE(check->GetChecked());
  EXPECT_EQ(combo->GetItemIndex(), -1);
  EXPECT_EQ(list->GetItemIndex(), -1);
  EXPECT_EQ(radio->GetItemIndex(), -1);
  for (TKVCustomControl* control : std::initializer_list<TKVCustomControl*>{check, combo, list, radio})
    EXPECT_FALSE(control->get_Editable()) << control->Name();
}

TEST_P(KVDBChoiceTest, TheCheckBoxWritesItsValueOnlyWhenTheFieldDiffers) {
  struct TCase {
    const char* What;
    const char* Stored;  // SQL literal of the done column
    const char* Posted;  // what the browser sends ("" for an unticked box)
    const char* After;   // the field's text afterwards
    TDataSetState State;
  };
  // Each case is traced through the same steps. Stored NULL with an unticked post writes False and
  // enters dsEdit, because null differs from false. Stored TRUE with a ticked post ("on") matches
  // the field, so nothing is written and the set stays in dsBrowse. "On" counts as ticked,
  // whatever its case.
  const TCase cases[] = {
      {"null posted unticked", "NULL", "", "False", dsEdit},
      {"true posted ticked", "TRUE", "on", "True", dsBrowse},
      {"false posted ticked", "FALSE", "On", "True", dsEdit},
      {"true posted unticked", "TRUE", "", "False", dsEdit},
  };
  Tasks->AddTask("A");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Every case rewrites the one row and then opens a new query, so the control reads the newly
    // stored value.
    Tasks->Db->Connection->ExecSQL(std::string("UPDATE tasks SET done = ") + c.Stored);
    auto s = Tasks->Open("tasks");
    auto* check = Page.Add<TKVDBCheckBox>("Check1");
    check->SetDataSource(s.Source.get());
    check->SetDataField("done");
    check->SetAutoEditable(true);
    Page.Html(check);
    // Only TRUE ticks the box; NULL shows unticked.
    EXPECT_EQ(check->GetChecked(), std::string(c.Stored) == "TRUE");
    check->SetValue(c.Posted);
    EXPECT_EQ(s.Query->FieldByName("done")->DisplayText(), c.After);
    EXPECT_EQ(s.Query->State(), c.State);
    // The control is freed before the next case adds another one of the same name.
    Free(check);
  }
}

TEST_P(KVDBChoiceTest, ComboAndListBoxesSelectByTheFieldAndWriteTheirChoice) {
  // The trailing space in the title makes the list box's match against item "A" depend on
  // trimming.
  Tasks->AddTask("A ");
  auto s = Tasks->Open("tasks");
  auto* combo = Page.Add<TKVDBComboBox>("Combo1");
  combo->GetItems()->Add("Low=1");
  combo->GetItems()->Add("High=2");
  // Items read as text=value pairs, so the combo matches and writes the part after "=".
  combo->SetItemsHaveValues(true);
  combo->SetDataSource(s.Source.get());
  combo->SetDataField("category");
  auto* list = Page.Add<TKVDBListbox>("List1");
  list->GetItems()->Add("A");
  list->GetItems()->Add("B");
  list->SetDataSource(s.Source.get());
  list->SetDataField("title");

  Page.Html(list);
  EXPECT_EQ(list->GetItemIndex(), 0) << "the field text is trimmed before the look-up";
  list->TrimValues = false;
  Page.Html(list);
  EXPECT_EQ(list->GetItemIndex(), -1);

  Page.Html(combo);
  EXPECT_EQ(combo->GetItemIndex(), -1);
  // The combo has only two items, so the posted "2" is taken as a value and selects High at index
  // 1. The combo is not auto-editable, so the field stays null.
  combo->SetValue("2");
  EXPECT_EQ(combo->GetItemIndex(), 1) << "the control shows the posted item";
  EXPECT_TRUE(s.Query->FieldByName("category")->IsNull()) << "a browsing data set takes no selection";
  // Once the data set is in edit, the same post writes the value. The Scalar check reads it back
  // from the table after the post.
  s.Query->Edit();
  combo->SetValue("2");
  EXPECT_EQ(s.Query->FieldByName("category")->Text(), "2");
  s.Query->Post();
  EXPECT_EQ(Tasks->Scalar("SELECT category FROM tasks"), "2");
  Page.Html(combo);
  EXPECT_EQ(combo->GetItemIndex(), 1);

  // The list box takes its posts as item indexes: "1" writes "B", the text of the second item, and
  // puts the data set in edit first.
  list->SetAutoEditable(true);
  list->SetValue("1");
  EXPECT_EQ(s.Query->State(), dsEdit) << "the list box writes in any state, editing first";
  EXPECT_EQ(s.Query->FieldByName("title")->Text(), "B");
  // An index past the two items throws, and the field keeps its earlier text.
  EXPECT_THROW(list->SetValue("7"), Exception) << "a forged index";
  EXPECT_EQ(s.Query->FieldByName("title")->Text(), "B");
}

TEST_P(KVDBChoiceTest, TheRadioGroupWritesTheValueOfTheChosenItem) {
  // The title "d " matches value "d" only after trimming, which selects "Done" at index 1.
  Tasks->AddTask("d ");
  auto s = Tasks->Open("tasks");
  auto* radio = Page.Add<TKVDBRadioGroup>("Radio1");
  radio->GetItems()->Add("Open");
  radio->GetItems()->Add("Done");
  radio->GetItems()->Add("Other");
  // There are two values for three items, so "Other" has no value of its own.
  radio->Values()->Add("o");
  radio->Values()->Add("d");
  radio->SetDataSource(s.Source.get());
  radio->SetDataField("title");
  Page.Html(radio);
  EXPECT_EQ(radio->GetItemIndex(), 1) << "by value, trimmed";
  // The radio group takes its posts as indexes: index 0 writes the value "o", not the text "Open".
  radio->SetValue("0");
  EXPECT_EQ(s.Query->FieldByName("title")->Text(), "o");
  radio->SetValue("2");
  EXPECT_EQ(s.Query->FieldByName("title")->Text(), "Other") << "an item without a value writes its text";
  // Index 3 is past the three items, so it throws and leaves the field as it was.
  EXPECT_THROW(radio->SetValue("3"), Exception);
  EXPECT_EQ(s.Query->FieldByName("title")->Text(), "Other");
}

TEST_P(KVDBChoiceTest, TheLookupComboListsTheListSourceAndWritesTheKey) {
  Tasks->AddTask("A");
  Tasks->AddCategory("Home");
  // The quote, <, & and > in this name check that the rendered rows are escaped, and the space in
  // it renders as &nbsp;.
  Tasks->AddCategory("Work \"<&>\"");
  auto s = Tasks->Open("tasks");
  auto categories = Tasks->Open("categories");
  // The list source is moved to its second record to show that filling the lookup list does not
  // move it.
  categories.Query->Last();
  auto* lookup = CategoryLookup(Page, s.Source.get(), categories.Source.get());
  // AutoEditable is on, yet the lookup stays read-only while its data set only browses.
  lookup->SetAutoEditable(true);
  Page.Html(lookup);
  EXPECT_EQ(lookup->GetItems()->Count(), 2);
  EXPECT_EQ(lookup->KeyItems()->Strings(1), Tasks->Scalar("SELECT id FROM categories WHERE name LIKE 'Work%'"));
  EXPECT_EQ(categories.Query->RecNo(), 2) << "the list source stays on its record";
  EXPECT_FALSE(lookup->get_Editable()) << "browsing";
  EXPECT_FALSE(lookup->GetKeyValue().has_value()) << "a null field selects nothing";

  lookup->SetValue("1");
  EXPECT_TRUE(s.Query->FieldByName("category")->IsNull()) << "a post to a browsing, read-only lookup is ignored";
  s.Query->Edit();
  const std::string html = Page.Html(lookup);
  EXPECT_NE(html.find("Work&nbsp;&quot;&lt;&amp;&gt;&quot;"), std::string::npos) << html;
  EXPECT_TRUE(lookup->get_Editable());
  // Index 1 writes the key of "Work", not its name.
  lookup->SetValue("1");
  EXPECT_EQ(s.Query->FieldByName("category")->Text(), lookup->KeyItems()->Strings(1));
  EXPECT_EQ(lookup->GetKeyValue(), lookup->KeyItems()->Strings(1));
  EXPECT_THROW(lookup->SetValue("5"), Exception) << "a forged index";
  EXPECT_EQ(s.Query->FieldByName("category")->Text(), lookup->KeyItems()->Strings(1));
  Page.Html(lookup);
  // "-1" means no selection and sets the field to null.
  lookup->SetValue("-1");
  EXPECT_TRUE(s.Query->FieldByName("category")->IsNull()) << "no selection clears the field";
  Page.Html(lookup);
  // After that render the field is set to key 0. The page last showed no choice, so posting "-1"
  // again is no change, and the newer value stays.
  s.Query->FieldByName("category")->SetText(lookup->KeyItems()->Strings(0));
  lookup->SetValue("-1");
  EXPECT_EQ(s.Query->FieldByName("category")->Text(), lookup->KeyItems()->Strings(0))
      << "a page still showing no choice posts it unchanged: the field keeps the newer value";
}

// The lookup combo in the scripted style goes the combo box's own road: a row's text reaches the page escaped in the
// drop-down and as a script literal in its click, and the clicked text is shown as text, never as markup.
TEST_P(KVDBChoiceTest, TheScriptedLookupComboShowsItsRowsAsText) {
  // This row name is markup with a script handler, so the test can tell text from markup on the
  // page.
  const std::string hostile = "<img src=x onerror='run()'>";
  Tasks->AddCategory(hostile);
  auto categories = Tasks->Open("categories");
  auto* lookup = Page.Add<TKVDBLookupComboBox>("Lookup1");
  lookup->SetListSource(categories.Source.get());
  lookup->KeyField = "id";
  lookup->ListField = "name";
  // csEnhanced is the scripted style, which renders a drop-down and a click script instead of a
  // plain select.
  lookup->Style = csEnhanced;
  const std::string html = Page.Html(lookup);
  EXPECT_NE(html.find("document.getElementById('LOOKUP1_Text').textContent = text;"), std::string::npos) << html;
  EXPECT_EQ(html.find("innerHTML"), std::string::npos) << html;
  EXPECT_NE(html.find("<nobr>&lt;img src=x onerror=&#39;run()&#39;&gt;</nobr>"), std::string::npos) << html;
  // In the click call the row index 0 comes first, then the name as a script literal, with < and >
  // written as \x3C and \x3E and the quotes backslash-escaped.
  EXPECT_NE(html.find("LOOKUP1_doSelectItem(0,'\\x3Cimg src=x onerror=\\'run()\\'\\x3E');"), std::string::npos)
      << html;
}

// A callback that moves the record changes the scripted lookup's choice: the update sends the drop-down whole, with
// the new record's choice shown and in its field (which the next submit posts), and no items that would land in the
// page's field.
TEST_P(KVDBChoiceTest, TheScriptedLookupComboIsSentWholeWithTheChoiceOfTheRecordMovedTo) {
  Tasks->AddCategory("Home");
  Tasks->AddCategory("Work");
  Tasks->AddTasks(2);
  // On fresh tables both sets of ids start at 1, so task 1 points at Home (list index 0) and task
  // 2 at Work (index 1).
  Tasks->Db->Connection->ExecSQL("UPDATE tasks SET category = id");
  auto categories = Tasks->Open("categories");
  auto s = Tasks->Open("tasks", "id, category");
  auto* lookup = CategoryLookup(Page, s.Source.get(), categories.Source.get());
  lookup->Style = csEnhanced;
  // The hidden input carries the selected list index for the current record.
  EXPECT_TRUE(Has(Page.Html(lookup), "<input name=\"LOOKUP1\" type=\"hidden\" value=\"0\">"));
  // The record moves without a post, so only the callback reply can carry the new choice.
  s.Query->Next();
  const pugi::xml_document reply = ParseReply(Page.Async(lookup));
  const pugi::xml_node control = reply.child("control");
  const std::string element = control.child("outerhtml").text().get();
  EXPECT_TRUE(Has(element, "<input name=\"LOOKUP1\" type=\"hidden\" value=\"1\">")) << element;
  EXPECT_TRUE(Has(element, ">Work</div>")) << element;
  // The reply sends the whole element and no separate items node.
  EXPECT_TRUE(control.child("items").empty());
}

TEST_P(KVDBChoiceTest, TheLookupComboIsDisabledOnlyWhileItsListIsEmpty) {
  auto categories = Tasks->Open("categories");
  auto* lookup = Page.Add<TKVDBLookupComboBox>("Lookup1");
  lookup->SetListSource(categories.Source.get());
  lookup->KeyField = "id";
  lookup->ListField = "name";
  Page.Html(lookup);
  // With no rows in the list source, the lookup renders disabled.
  EXPECT_FALSE(lookup->Enabled());
  Tasks->AddCategory("Home");
  // The query only sees the new row after a refresh.
  categories.Query->Refresh();
  Page.Html(lookup);
  EXPECT_TRUE(lookup->Enabled()) << "rows appeared";
  EXPECT_EQ(lookup->GetKeyValue(), std::nullopt);
  // With no data field, selecting by key is kept in the control itself.
  lookup->SetKeyValue(lookup->KeyItems()->Strings(0));
  EXPECT_EQ(lookup->GetItemIndex(), 0);
  EXPECT_EQ(lookup->GetKeyValue(), lookup->KeyItems()->Strings(0)) << "kept without a data field";

  // With this switch off, an emptied list keeps the lookup enabled and shows NoSelectionText in
  // place of rows.
  lookup->SetDisableWhenEmpty(false);
  Tasks->Db->Connection->ExecSQL("DELETE FROM categories");
  categories.Query->Refresh();
  lookup->NoSelectionText = "(none)";
  const std::string html = Page.Html(lookup);
  EXPECT_TRUE(lookup->Enabled());
  EXPECT_NE(html.find("(none)"), std::string::npos) << html;
}

TEST_P(KVDBChoiceTest, TheLookupListBoxWritesTheKeyInAnyState) {
  Tasks->AddTask("A");
  Tasks->AddCategory("Home");
  auto s = Tasks->Open("tasks");
  auto categories = Tasks->Open("categories");
  auto* lookup = Page.Add<TKVDBLookupListBox>("Lookup1");
  lookup->SetDataSource(s.Source.get());
  lookup->SetDataField("category");
  lookup->SetListSource(categories.Source.get());
  lookup->KeyField = "id";
  lookup->ListField = "name";
  Page.Html(lookup);
  EXPECT_EQ(lookup->GetItemIndex(), -1);
  // The lookup list box writes its key while the data set is only browsing, and switches it to
  // edit first.
  lookup->SetValue("0");
  EXPECT_EQ(s.Query->State(), dsEdit);
  EXPECT_EQ(s.Query->FieldByName("category")->Text(), lookup->KeyItems()->Strings(0));
  s.Query->Post();
  // After the post, the render selects index 0 from the stored key.
  Page.Html(lookup);
  EXPECT_EQ(lookup->GetItemIndex(), 0);
}

// Every test runs once for each driver in AllDrivers and is named after that driver. The fixture
// skips the PostgreSQL runs when no server is available.
INSTANTIATE_TEST_SUITE_P(Drivers, KVDBChoiceTest, ::testing::ValuesIn(testing::AllDrivers()), DriverName);

}  // namespace
}  // namespace korvella::test
