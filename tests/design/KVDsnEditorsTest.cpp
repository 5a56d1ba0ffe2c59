// The script-events editor, the tab control's verbs and the tree view's node window.
#include <gtest/gtest.h>

#include "Lib/controls/KVCompEdit.h"
#include "Lib/controls/KVCompTabControl.h"
#include "Lib/controls/KVTreeview.h"
#include "design/KVDsnEventsEditor.h"
#include "design/KVDsnTabControl.h"
#include "design/KVDsnTreeView.h"
#include "tests/design/DesignTestSupport.h"

namespace korvella {
namespace {

using KVDsnEditorsTest = test::TDesignFixture;

// A window with no stored event opens on entry 0 with an empty memo. One whose only stored event
// is onKeyUp opens on that event's entry, 10, with its code in the memo. Entries that carry an
// item are drawn bold, so entry 10 is bold and entry 0 is not.
TEST_F(KVDsnEditorsTest, TheEventsEditorStartsOnTheFirstEventOrTheFirstEntry) {
  TfrmEventsEditor empty;
  empty.Show();
  EXPECT_EQ(empty.SelectedIndex(), 0);
  EXPECT_TRUE(empty.Memo().Text().empty());

  TfrmEventsEditor filled;
  filled.Events().SetItemByEvent("onKeyUp", "x = 1;");
  filled.Show();
  EXPECT_EQ(filled.SelectedIndex(), 10);
  EXPECT_EQ(filled.Memo().Get(0), "x = 1;");
  EXPECT_TRUE(filled.EntryBold(10));
  EXPECT_FALSE(filled.EntryBold(0));
}

TEST_F(KVDsnEditorsTest, VisitedEventsKeepAnItemEvenWithoutCode) {
  auto* edit = Make<TKVEdit>("Edit1");
  // EditScriptEvents runs the window modally through IDEUser().ShowModal, so this lambda plays the
  // user. It clicks onClick (entry 3), then onBlur (entry 1), and confirms without typing
  // anything.
  IDEUser().ShowModal = [](TObject& AWindow) {
    auto& editor = dynamic_cast<TfrmEventsEditor&>(AWindow);
    editor.ClickEvent(3);  // onClick
    editor.ClickEvent(1);  // onBlur
    return editor.OK();
  };
  ASSERT_TRUE(TfrmEventsEditor::EditScriptEvents(edit));
  // Every entry that was shown keeps an item, including onAbort, where the window opened. The
  // names follow the order of visiting rather than the order of the list, where onBlur would come
  // before onClick.
  EXPECT_EQ(edit->get_ScriptEvents()->GetEventNames(), "onAbort,onClick,onBlur");
}

TEST_F(KVDsnEditorsTest, CodeTypedForAnEventGoesBackOnlyWithOK) {
  auto* edit = Make<TKVEdit>("Edit1");
  edit->get_ScriptEvents()->SetItemByEvent("onChange", "old();");
  // The same session runs twice, first cancelled and then confirmed, so the confirmed pass starts
  // from the untouched "old();".
  for (const bool confirm : {false, true}) {
    IDEUser().ShowModal = [confirm](TObject& AWindow) {
      auto& editor = dynamic_cast<TfrmEventsEditor&>(AWindow);
      // The window opens on onChange, the one event with code, so this text replaces its code. The
      // click on entry 0 then moves the memo to onAbort, which receives the second text.
      editor.Memo().SetText("changed();");
      editor.ClickEvent(0);
      editor.Memo().SetText("aborted();");
      return confirm ? editor.OK() : editor.Cancel();
    };
    // EditScriptEvents reports whether the user confirmed, and only then are the edits copied
    // back. On Cancel, onChange keeps "old();" and onAbort gets no item.
    EXPECT_EQ(TfrmEventsEditor::EditScriptEvents(edit), confirm);
    EXPECT_EQ(edit->get_ScriptEvents()->GetItemByEvent("onChange"), confirm ? "changed();" : "old();");
    EXPECT_EQ(edit->get_ScriptEvents()->GetItemByEvent("onAbort"), confirm ? "aborted();" : "");
  }
}

// The editor's window as it is laid out: its texts from the message table, places, anchors, buttons and tab order.
TEST(KVDsnEventsEditorLayoutTest, TheWindowCarriesItsTextsPlacesAndButtons) {
  TfrmEventsEditor editor;
  EXPECT_EQ(editor.Caption, "Korvella Event Scripts Editor");
  EXPECT_EQ(editor.Width, 475);
  EXPECT_EQ(editor.Height, 342);
  EXPECT_TRUE(editor.CentredOnScreen);
  struct TCase {
    const char* Name;
    const TKVDialogControl& Control;
    const char* Caption;
    int Left, Top, Width, Height, TabOrder;
    TAnchors Anchors;
  };
  // The numbers line up. The memo ends at 140 + 321 = 461, as Cancel does at 386 + 75. The memo's
  // bottom, 24 + 230 = 254, leaves 8 pixels above the buttons at 262. The memo is anchored on all
  // four sides so it grows with the window, the list stretches only downwards, and the buttons
  // keep to the bottom-right corner. Labels carry tab order -1, and the memo comes after the two
  // buttons and before the list.
  const TCase cases[] = {
      {"event label", editor.EventLabel, "Event", 8, 8, 28, 13, -1, {akLeft, akTop}},
      {"code label", editor.CodeLabel, "Code", 140, 8, 25, 13, -1, {akLeft, akTop}},
      {"event list", editor.EventList, "", 8, 24, 128, 257, 3, {akLeft, akTop, akBottom}},
      {"code memo", editor.CodeMemo, "", 140, 24, 321, 230, 2, {akLeft, akTop, akRight, akBottom}},
      {"OK", editor.OKButton, "OK", 300, 262, 75, 25, 0, {akRight, akBottom}},
      {"Cancel", editor.CancelButton, "Cancel", 386, 262, 75, 25, 1, {akRight, akBottom}},
  };
  for (const TCase& c : cases) {
    // SCOPED_TRACE adds the control's name to any failure inside this pass.
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Control.Caption, c.Caption);
    EXPECT_EQ(c.Control.Left, c.Left);
    EXPECT_EQ(c.Control.Top, c.Top);
    EXPECT_EQ(c.Control.Width, c.Width);
    EXPECT_EQ(c.Control.Height, c.Height);
    EXPECT_EQ(c.Control.TabOrder, c.TabOrder);
    EXPECT_EQ(c.Control.Anchors, c.Anchors);
  }
  EXPECT_EQ(TfrmEventsEditor::kItemHeight, 15);
  // OK is the default button and Cancel the cancel button, and each closes the modal window with
  // its own modal result. The status bar sits at the bottom as a simple panel.
  EXPECT_TRUE(editor.OKButton.Default);
  EXPECT_EQ(editor.OKButton.ModalResult, mrOk);
  EXPECT_TRUE(editor.CancelButton.Cancel);
  EXPECT_EQ(editor.CancelButton.ModalResult, mrCancel);
  EXPECT_EQ(editor.StatusBar.Align, alBottom);
  EXPECT_TRUE(editor.SimplePanel);
}

// ---- tab control verbs -------------------------------------------------------------------------------------------------

TEST_F(KVDsnEditorsTest, AddedPagesTakeTheFirstFreeNumber) {
  auto* tabs = Make<TKVTabControl>("TabControl1");
  tabs->SetBounds(0, 0, 300, 200);
  TOwned<TDefaultEditor> made = TDefaultEditor::NewEditor(&TKVDsnTabControl::StaticClass(), tabs, Designer.get());
  auto* editor = static_cast<TKVDsnTabControl*>(made.get());
  // The control offers exactly two verbs: index 0 adds a page and index 1 removes one.
  ASSERT_EQ(editor->GetVerbCount(), 2);
  EXPECT_EQ(editor->GetVerb(0), "Add page");
  EXPECT_EQ(editor->GetVerb(1), "Remove page");

  editor->ExecuteVerb(0);
  editor->ExecuteVerb(0);
  editor->ExecuteVerb(0);
  std::vector<TKVTabPage*> pages = tabs->SortedPages();
  ASSERT_EQ(pages.size(), 3u);
  Free(pages[1]);  // TabControl1Page1 goes: the next page fills its number
  // Pages are named after the control with the first unused number. Once TabControl1Page1 is
  // freed, the next page takes that name again, while its title, Page2, does not follow the name.
  TKVTabPage* page = editor->AddPage();
  EXPECT_EQ(page->Name(), "TabControl1Page1");
  EXPECT_EQ(page->GetTitle(), "Page2");
  // The new page fills the control below the 20-pixel tab strip, so it is 300 wide and 200 - 20 =
  // 180 high. The designer then selects it alone.
  EXPECT_EQ(page->Top(), 20);
  EXPECT_EQ(page->Width(), 300);
  EXPECT_EQ(page->Height(), 180);
  EXPECT_EQ(Designer->Selection(), std::vector<TPersistent*>{page});
}

TEST_F(KVDsnEditorsTest, RemovingThePageWithoutPagesDoesNothing) {
  auto* tabs = Make<TKVTabControl>("TabControl1");
  TOwned<TDefaultEditor> editor = TDefaultEditor::NewEditor(&TKVDsnTabControl::StaticClass(), tabs, Designer.get());
  // With no page to remove, verb 1 must not mark the form modified. After one add, one remove
  // leaves no pages.
  const int modified = Designer->ModifiedCount();
  editor->ExecuteVerb(1);
  EXPECT_EQ(Designer->ModifiedCount(), modified);
  editor->ExecuteVerb(0);
  editor->ExecuteVerb(1);
  EXPECT_TRUE(tabs->SortedPages().empty());
}

// ---- tree view node window ------------------------------------------------------------------------------------------

TEST_F(KVDsnEditorsTest, TheNodeWindowEditsTheTreeAndIsOpenOnlyOnce) {
  auto* tree = Make<TKVTreeView>("Tree1");
  TKVTreeViewItem* root = tree->Items()->Add(nullptr);
  tree->Items()->Add(root);
  TOwned<TDefaultEditor> editor = TDefaultEditor::NewEditor(&TKVTreeViewComponent::StaticClass(), tree, Designer.get());
  // Verb 1 opens the node window, which KVDsnTreeViewWindow finds. Its caption is the tree's name,
  // and each node records its parent as the index of the parent's node, 0 here for the root.
  editor->ExecuteVerb(1);
  TKVDsnTreeView* window = KVDsnTreeViewWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Caption(), "Tree1");
  ASSERT_EQ(window->Nodes().size(), 2u);
  EXPECT_EQ(window->Nodes()[1].Parent, 0);
  editor->Edit();
  EXPECT_EQ(KVDsnTreeViewWindow(), window) << "a second edit brings the same window forward";

  // With nothing selected New Item is disabled, since a new item goes under the selected one.
  // Selecting node 1, the child, enables Delete, and NewItem then adds item 2 under item 1.
  EXPECT_FALSE(window->MenuItemEnabled(TKVDsnTreeView::miNewItem));
  window->SelectNode(1);
  EXPECT_TRUE(window->MenuItemEnabled(TKVDsnTreeView::miDeleteItem));
  window->NewItem();
  EXPECT_EQ(tree->Items()->Count(), 3);
  EXPECT_EQ(tree->Items()->GetItem(2)->ParentItem(), tree->Items()->GetItem(1));
  // EditCaption writes straight to the selected item, here the one just added.
  window->EditCaption("Leaf");
  EXPECT_EQ(tree->Items()->GetItem(2)->Caption(), "Leaf");

  // DeleteItem asks through IDEUser().Confirm with the item's caption in quotes. mrNo leaves the
  // tree as it was; mrYes removes the item and its node.
  IDEUser().Confirm = [](const std::string& AText) {
    EXPECT_EQ(AText, "Delete \"Leaf\"?");
    return mrNo;
  };
  window->DeleteItem();
  EXPECT_EQ(tree->Items()->Count(), 3);
  IDEUser().Confirm = [](const std::string&) { return mrYes; };
  window->DeleteItem();
  EXPECT_EQ(tree->Items()->Count(), 2);
  EXPECT_EQ(window->Nodes().size(), 2u);
}

// Items added, renamed or freed outside the window (by code, by the object inspector) reach its nodes at once, so
// that opening the window again reads no freed item; the tree view keeps one destroyer however often the window
// opens; a collection that goes takes the window's nodes with it.
TEST_F(KVDsnEditorsTest, TheNodeWindowFollowsItemsChangedOutsideIt) {
  auto* tree = Make<TKVTreeView>("Tree1");
  // Root, its child and a second root "Other" give nodes 0, 1 and 2. Node 2, Other, is selected
  // before the child is freed outside the window.
  TKVTreeViewItem* root = tree->Items()->Add(nullptr);
  TKVTreeViewItem* child = tree->Items()->Add(root);
  TKVTreeViewItem* other = tree->Items()->Add(nullptr);
  other->SetCaption("Other");
  TOwned<TDefaultEditor> editor = TDefaultEditor::NewEditor(&TKVTreeViewComponent::StaticClass(), tree, Designer.get());
  editor->Edit();
  TKVDsnTreeView* window = KVDsnTreeViewWindow();
  ASSERT_NE(window, nullptr);
  window->SelectNode(2);

  // Freeing the child drops its node at once. Other moves to node 1 and the selection moves with
  // it, so reopening the window reads only living items.
  Free(child);
  ASSERT_EQ(window->Nodes().size(), 2u);
  EXPECT_EQ(window->Nodes()[1].Text, "Other");
  ASSERT_EQ(window->Selected(), 1) << "the selected item stays selected";
  EXPECT_EQ(window->Nodes()[1].Item, other);
  editor->Edit();  // opened again: every node's item is alive

  // An item added in code under the root is appended as node 2 with parent 0, and a rename made in
  // code reaches node 0's text.
  tree->Items()->Add(root)->SetCaption("Added in code");
  root->SetCaption("Renamed");
  ASSERT_EQ(window->Nodes().size(), 3u);
  EXPECT_EQ(window->Nodes()[0].Text, "Renamed");
  EXPECT_EQ(window->Nodes()[2].Text, "Added in code");
  EXPECT_EQ(window->Nodes()[2].Parent, 0);

  // Closing and reopening the window three times must not add a destroyer to the tree's components
  // on each opening; exactly one is counted.
  for (int i = 0; i < 3; ++i) {
    KVDsnTreeViewWindow()->Close();
    editor->Edit();
  }
  int destroyers = 0;
  for (int i = 0; i < tree->ComponentCount(); ++i)
    if (ObjectAs<TKVDesignerDestroyer>(tree->Components(i)) != nullptr) ++destroyers;
  EXPECT_EQ(destroyers, 1);

  window = KVDsnTreeViewWindow();
  // ClearAll replaces the items collection. The window drops its tree view and its nodes, and
  // items added to the new collection do not reach it. Deleting the tree then closes the window.
  tree->ClearAll();
  EXPECT_EQ(window->TreeView(), nullptr) << "the collection went: the window forgets the tree view";
  EXPECT_TRUE(window->Nodes().empty());
  tree->Items()->Add(nullptr);
  EXPECT_TRUE(window->Nodes().empty()) << "the new collection has no window hooked into it";
  Designer->DeleteComponent(tree);
  EXPECT_EQ(KVDsnTreeViewWindow(), nullptr);
}

TEST_F(KVDsnEditorsTest, TheNodeWindowIsAToolWindowFilledByTheTreeWithItsMenu) {
  auto* tree = Make<TKVTreeView>("Tree1");
  // EditTreeNodes opens the same window directly. It is a sizeable tool window with only a system
  // menu; the tree fills it, keeps its selection visible and selects on a right click.
  EditTreeNodes(Designer.get(), tree);
  TKVDsnTreeView* window = KVDsnTreeViewWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->BorderStyle, "bsSizeToolWin");
  EXPECT_EQ(window->BorderIcons, "[biSystemMenu]");
  EXPECT_EQ(window->Position, "poDefault");
  EXPECT_EQ(window->Tree.Align, alClient);
  EXPECT_FALSE(window->HideSelection);
  EXPECT_TRUE(window->RightClickSelect);
  EXPECT_EQ(window->MenuItemCaption(TKVDsnTreeView::miNewRoot), "New &Root Item");
  EXPECT_EQ(window->MenuItemCaption(TKVDsnTreeView::miNewItem), "&New Item");
  EXPECT_EQ(window->MenuItemCaption(TKVDsnTreeView::miDeleteItem), "&Delete Item");
  EXPECT_EQ(window->MenuItemCaption(TKVDsnTreeView::miEditCaption), "&Edit Caption");
  window->Close();
}

TEST_F(KVDsnEditorsTest, DeletingTheTreeViewClosesItsNodeWindow) {
  auto* tree = Make<TKVTreeView>("Tree1");
  TOwned<TPropertyEditor> property =
      TPropertyEditor::NewEditor(&TTreeViewItemsProperty::StaticClass(), Designer.get(), {tree}, nullptr);
  // The Items property editor shows "(Items)" and opens the node window on Edit. Deleting the tree
  // then closes that window.
  EXPECT_EQ(property->GetValue(), "(Items)");
  property->Edit();
  ASSERT_NE(KVDsnTreeViewWindow(), nullptr);
  Designer->DeleteComponent(tree);
  EXPECT_EQ(KVDsnTreeViewWindow(), nullptr);

  auto* other = Make<TKVTreeView>("Tree2");
  property = TPropertyEditor::NewEditor(&TTreeViewItemsProperty::StaticClass(), Designer.get(), {other}, nullptr);
  property->Edit();
  // Here the window is closed before the tree goes, so the deletion must find no window to close.
  KVDsnTreeViewWindow()->Close();
  EXPECT_EQ(KVDsnTreeViewWindow(), nullptr);
  Designer->DeleteComponent(other);  // the destroyer no longer points at the closed window
}

}  // namespace
}  // namespace korvella
