// The tree view: its item script and item markup in both modes, the picture margins, the expanded list it writes and
// reads back, clicks and toggles (forged ones included), escaping, and re-parenting.
#include <gtest/gtest.h>

#include <vector>

#include "Lib/controls/KVTreeview.h"
#include "tests/controls/KVControlsTestSupport.h"

namespace korvella::test {
namespace {

// A tree "Tree1" with a > b > c and a second root d.
struct TTreePage : TControlsPage {
  TTreePage() {
    Tree = Add<TKVTreeView>("Tree1");
    A = Tree->Items()->Add();
    B = Tree->Items()->Add(A);
    C = Tree->Items()->Add(B);
    D = Tree->Items()->Add();
  }
  TKVTreeView* Tree;
  TKVTreeViewItem* A;
  TKVTreeViewItem* B;
  TKVTreeViewItem* C;
  TKVTreeViewItem* D;
};

TEST(KVTreeviewTest, NewItemsAreNamedInOrderAndNamesLoseTheirBlanks) {
  TTreePage p;
  EXPECT_EQ(p.A->Name(), "i1");
  EXPECT_EQ(p.A->Caption, "i1");
  EXPECT_EQ(p.D->Name(), "i4");
  p.A->SetName("a b");
  EXPECT_EQ(p.A->Name(), "a_b");
}

TEST(KVTreeviewTest, TheItemScriptNestsFirstChildAndNextSibling) {
  TTreePage p;
  EXPECT_EQ(p.Tree->ItemScript(),
            "  new AddTVItem(TREE1KVCL, \"i1\", \r\n"
            "    new AddTVItem(TREE1KVCL, \"i2\", \r\n"
            "      new AddTVItem(TREE1KVCL, \"i3\", null, null), null), \r\n"
            "  new AddTVItem(TREE1KVCL, \"i4\", null, null))");
}

TEST(KVTreeviewTest, ThePlusAndMinusMarginsCentreThemOnThePictures) {
  struct TMargins {
    int Width, Height, Horizontal, Vertical;
    std::string Style;
  };
  const TMargins cases[] = {
      {16, 16, 3, 3, "margin-top:3px; margin-bottom:7px; margin-left:2px; margin-right:3px"},
      {15, 15, 3, 3, "margin-top:3px; margin-bottom:6px; margin-left:2px; margin-right:2px"},
      {20, 11, 1, 0, "margin-top:1px; margin-bottom:1px; margin-left:4px; margin-right:5px"},
      {16, 16, 0, 3, "margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px"},
      {8, 6, 2, 2, "margin-top:-1px; margin-bottom:2px; margin-left:-1px; margin-right:0px"},
  };
  for (const TMargins& c : cases) {
    TTreePage p;
    p.Tree->SetTreeViewImagesWidth(c.Width);
    p.Tree->SetTreeViewImagesHeigth(c.Height);
    p.Tree->ItemSpace()->HorizontalSpace = c.Horizontal;
    p.Tree->ItemSpace()->VerticalSpace = c.Vertical;
    const std::string page = p.Html(p.Tree);
    EXPECT_NE(page.find("vertical-align:middle;  " + c.Style + "\""), std::string::npos)
        << c.Width << "x" << c.Height << "\n" << page;
  }
}

TEST(KVTreeviewTest, ClientModeWritesEveryItemAndItsScript) {
  TTreePage p;
  p.B->SetExpanded(false);
  p.C->Caption = "<C & co>";
  p.C->Hint = "it's";
  p.Tree->TreeItemClick = [](TObject*, TKVTreeViewItem*) {};
  TKVCompContext context(p.Tree, &p.Page, &p.Container);
  const std::string page = p.Tree->RenderHTML(&context)->Render();
  const std::string expected[] = {
      R"(<input type="hidden" name="TREE1status" id="TREE1status" value="%2Ci1%2C%2Ci3%2C%2Ci4%2C">)",
      R"(<div id="TREE1Container" style="position: absolute; left: 0; top: 0;white-space:nowrap;">)",
      R"(<span id="i1" class="Container"><a href="javascript:TREE1KVCL.OpenTreeItem('i1');" id="plusImg_i1" style="visibility:hidden; display:none;">)",
      R"(<a href="javascript:TREE1KVCL.CloseTreeItem('i1');" id="minusImg_i1"><img src="/app/$/gfx/TreeView_minus.gif" border="0" width="11" height="9" style="vertical-align:middle;  margin-top:3px; margin-bottom:7px; margin-left:2px; margin-right:3px">)",
      R"(<span id="i3" class="Container" style="visibility:hidden; display:none;"><img src="/app/$/gfx/Tp.gif" border="0" width="32" height="16" style="vertical-align:middle">)",
      R"(<img src="/app/$/gfx/TreeView_document.gif" border="0" width="16" height="16" style="vertical-align: middle;margin-bottom: 3px;">)",
      R"(<a href="javascript:SubmitClick('TREE1', 'i3');" onclick="SubmitClick('TREE1', 'i3'); return false;" title="it&#39;s" style=")",
      R"(">&lt;C &amp; co&gt;</a><br></span>)",
      R"(<script language="javascript">function positionTREE1Tree( iNodeID ) {)",
  };
  for (const std::string& piece : expected) EXPECT_NE(page.find(piece), std::string::npos) << piece << "\nin\n" << page;
  EXPECT_NE(context.InitProc().find("if (TREE1KVCL){TREE1KVCL.Items = \r\n  new AddTVItem(TREE1KVCL, \"i1\", "),
            std::string::npos)
      << context.InitProc();
  EXPECT_NE(context.InitProc().find(";\r\nInitTreeView(TREE1KVCL, \"TREE1Container\");\r\n}"), std::string::npos);
}

TEST(KVTreeviewTest, ServerModeSendsOnlyExpandedBranches) {
  TTreePage p;
  p.Tree->DoServerSidePlusMinus = true;
  p.B->SetExpanded(false);
  const std::string page = p.Html(p.Tree);
  EXPECT_EQ(page.find("id=\"i3\""), std::string::npos) << "a collapsed branch sends none of its descendants";
  EXPECT_NE(page.find("height:48;"), std::string::npos) << "three rendered items of 16 pixels\n" << page;
  EXPECT_NE(page.find(R"(<a href="javascript:SubmitClick('TREE1', 'opni2');" onclick="SubmitClick('TREE1', 'opni2'); return false;"><img src="/app/$/gfx/TreeView_plus.gif")"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find(R"(SubmitClick('TREE1', 'clsi1'))"), std::string::npos);
  EXPECT_NE(page.find(R"(<img src="/app/$/gfx/tp.gif" border="0" width="16" height="16">)"), std::string::npos);
  TControlsPage empty;
  auto* tree = empty.Add<TKVTreeView>("Tree2");
  EXPECT_EQ(empty.Html(tree), "") << "an empty tree writes nothing";
  tree->DoServerSidePlusMinus = false;
  EXPECT_EQ(empty.Html(tree), "");
}

TEST(KVTreeviewTest, ClicksAndTogglesAsPostedEvenWhenForged) {
  struct TPost {
    bool ServerMode;
    std::string Param;
    std::string Clicked;   // the item OnClick ran for
    std::string Toggled;   // the item whose Expanded changed
  };
  const TPost posts[] = {
      {false, "i2", "i2", ""},       {false, "clsi1", "", "i1"},  {false, "opni1", "", ""},
      {true, "opni1", "", "i1"},     {false, "nosuch", "", ""},   {false, "clsnosuch", "", ""},
      {true, "opn", "", ""},         {false, "", "", ""},         {false, "i2'", "", ""},
  };
  for (const TPost& post : posts) {
    TTreePage p;
    p.Tree->DoServerSidePlusMinus = post.ServerMode;
    std::string clicked, toggled;
    for (TKVTreeViewItem* item : {p.A, p.B, p.C, p.D}) item->OnClick = [&clicked, item](TObject*) { clicked = item->Name(); };
    std::vector<bool> before;
    for (TKVTreeViewItem* item : {p.A, p.B, p.C, p.D}) before.push_back(item->Expanded());
    SubmitInterface(p.Tree)->Submit(post.Param);
    int i = 0;
    for (TKVTreeViewItem* item : {p.A, p.B, p.C, p.D})
      if (item->Expanded() != before[i++]) toggled = item->Name();
    EXPECT_EQ(clicked, post.Clicked) << post.Param;
    EXPECT_EQ(toggled, post.Toggled) << post.Param;
    if (post.Clicked.empty() && post.Toggled.empty()) {
      EXPECT_EQ(p.Tree->SelectedItem, nullptr) << post.Param;
    }
  }
}

TEST(KVTreeviewTest, ThePostedExpandedListSetsExactlyTheNamedItems) {
  TTreePage p;
  EXPECT_TRUE(InputInterface(p.Tree)->IsForThisControl("TREE1status"));
  InputInterface(p.Tree)->SetValue("%2Ci1%2C%2Ci4%2C%2Cnosuch%2C");
  EXPECT_TRUE(p.A->Expanded());
  EXPECT_FALSE(p.B->Expanded());
  EXPECT_FALSE(p.C->Expanded());
  EXPECT_TRUE(p.D->Expanded());
  InputInterface(p.Tree)->SetValue("  ");
  EXPECT_TRUE(p.A->Expanded()) << "an empty value keeps the state";
  EXPECT_TRUE(p.D->Expanded());
}

TEST(KVTreeviewTest, NamesAreEscapedWhereverTheyAreWritten) {
  TControlsPage p;
  auto* tree = p.Add<TKVTreeView>("Tree1");
  TKVTreeViewItem* item = tree->Items()->Add();
  item->SetName("x');alert(1);//\"<");
  item->Caption = "<script>";
  item->OnClick = [](TObject*) {};
  TKVCompContext context(tree, &p.Page, &p.Container);
  const std::string page = tree->RenderHTML(&context)->Render();
  EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
  EXPECT_EQ(page.find("'x');alert"), std::string::npos) << "no script literal ends early\n" << page;
  EXPECT_NE(page.find(R"(SubmitClick('TREE1', 'x\');alert(1);//\&quot;\x3C'))"), std::string::npos) << page;
  EXPECT_EQ(context.InitProc().find("\"x');alert(1);//\"<\""), std::string::npos) << context.InitProc();
}

TEST(KVTreeviewTest, AnItemIsNeverPlacedUnderItselfAndFreesItsChildren) {
  TTreePage p;
  EXPECT_THROW(p.A->SetParentItem(p.C), EKVException);
  EXPECT_THROW(p.B->SetParentItem(p.B), EKVException);
  EXPECT_EQ(p.B->ParentItem(), p.A) << "nothing changed";
  p.D->SetParentItem(p.C);
  EXPECT_EQ(p.C->Children(), std::vector<TKVTreeViewItem*>{p.D});
  korvella::Free(p.B);
  EXPECT_EQ(p.Tree->Items()->Count(), 1) << "b, c and d went with b";
  EXPECT_TRUE(p.A->Children().empty());
  p.Tree->ClearAll();
  EXPECT_EQ(p.Tree->Items()->Count(), 0);
}

}  // namespace
}  // namespace korvella::test
