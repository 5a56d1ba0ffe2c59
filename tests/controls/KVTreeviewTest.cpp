// The tree view: its item script and item markup in both modes, the picture margins, the expanded list it writes and
// reads back, clicks and toggles (forged ones included), escaping, and re-parenting.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Lib/controls/KVTreeview.h"
#include "platform/classes/FormReader.h"
#include "platform/classes/FormWriter.h"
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

// Items get a generated name, i plus a running number in the order they were added, and the
// caption starts out as that name. SetName turns the blank in "a b" into an underscore.
TEST(KVTreeviewTest, NewItemsAreNamedInOrderAndNamesLoseTheirBlanks) {
  TTreePage p;
  EXPECT_EQ(p.A->Name(), "i1");
  EXPECT_EQ(p.A->Caption(), "i1");
  EXPECT_EQ(p.D->Name(), "i4");
  p.A->SetName("a b");
  EXPECT_EQ(p.A->Name(), "a_b");
}

// In each AddTVItem the third argument is the item's first child and the fourth its next sibling;
// null stands for none. That is why i4 closes i1's call as its sibling while i3 ends with two
// nulls.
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
  // The cases cover even and odd differences between a picture and the sign, pictures smaller than
  // the sign (where margins go negative), and a zero horizontal space, which zeroes all four
  // margins.
  const TMargins cases[] = {
      {16, 16, 3, 3, "margin-top:3px; margin-bottom:7px; margin-left:2px; margin-right:3px"},
      {15, 15, 3, 3, "margin-top:3px; margin-bottom:6px; margin-left:2px; margin-right:2px"},
      {20, 11, 1, 0, "margin-top:1px; margin-bottom:1px; margin-left:4px; margin-right:5px"},
      {16, 16, 0, 3, "margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px"},
      {8, 6, 2, 2, "margin-top:-1px; margin-bottom:2px; margin-left:-1px; margin-right:0px"},
  };
  for (const TMargins& c : cases) {
    // Each case starts from a fresh page, so the sizes set by one case cannot leak into the next.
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
  // Client mode renders every item, including i3 under the collapsed i2; i3 is only hidden with
  // visibility and display styles. Accordingly the status value lists i1, i3 and i4, the items
  // still expanded.
  p.B->SetExpanded(false);
  p.C->SetCaption("<C & co>");
  p.C->SetHint("it's");
  // With a tree click handler set, i3's caption becomes a SubmitClick link. Its caption and hint
  // come out escaped as &lt;, &amp; and &#39;.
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
  // The item script goes into the context's init procedure, not the page. It is assigned to the
  // tree's client object and followed by InitTreeView.
  EXPECT_NE(context.InitProc().find("if (TREE1KVCL){TREE1KVCL.Items = \r\n  new AddTVItem(TREE1KVCL, \"i1\", "),
            std::string::npos)
      << context.InitProc();
  EXPECT_NE(context.InitProc().find(";\r\nInitTreeView(TREE1KVCL, \"TREE1Container\");\r\n}"), std::string::npos);
}

TEST(KVTreeviewTest, ServerModeSendsOnlyExpandedBranches) {
  TTreePage p;
  p.Tree->DoServerSidePlusMinus = true;
  // In server mode a collapsed branch is left out of the page. Only i1, i2 and i4 are sent, so the
  // container height is 3 × 16 = 48 pixels. i2 gets a plus link that posts "opn" plus its name,
  // and i1 a minus link that posts "cls" plus its name.
  p.B->SetExpanded(false);
  const std::string page = p.Html(p.Tree);
  EXPECT_EQ(page.find("id=\"i3\""), std::string::npos) << "a collapsed branch sends none of its descendants";
  EXPECT_NE(page.find("height:48;"), std::string::npos) << "three rendered items of 16 pixels\n" << page;
  EXPECT_NE(page.find(R"(<a href="javascript:SubmitClick('TREE1', 'opni2');" onclick="SubmitClick('TREE1', 'opni2'); return false;"><img src="/app/$/gfx/TreeView_plus.gif")"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find(R"(SubmitClick('TREE1', 'clsi1'))"), std::string::npos);
  EXPECT_NE(page.find(R"(<img src="/app/$/gfx/tp.gif" border="0" width="16" height="16">)"), std::string::npos);
  // A tree without items renders an empty string in both modes.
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
  // Each row gives the mode, the posted value, the item whose click handler should run and the
  // item whose Expanded should change. Unknown names, a bare prefix, an empty value and a name
  // with a stray quote must run nothing and change nothing.
  const TPost posts[] = {
      {false, "i2", "i2", ""},       {false, "clsi1", "", "i1"},  {false, "opni1", "", ""},
      {true, "opni1", "", "i1"},     {false, "nosuch", "", ""},   {false, "clsnosuch", "", ""},
      {true, "opn", "", ""},         {false, "", "", ""},         {false, "i2'", "", ""},
  };
  for (const TPost& post : posts) {
    TTreePage p;
    p.Tree->DoServerSidePlusMinus = post.ServerMode;
    std::string clicked, toggled;
    // Every item gets a handler that records its own name, so the test can see which one ran.
    for (TKVTreeViewItem* item : {p.A, p.B, p.C, p.D}) item->SetOnClick([&clicked, item](TObject*) { clicked = item->Name(); });
    std::vector<bool> before;
    for (TKVTreeViewItem* item : {p.A, p.B, p.C, p.D}) before.push_back(item->Expanded());
    SubmitInterface(p.Tree)->Submit(post.Param);
    int i = 0;
    for (TKVTreeViewItem* item : {p.A, p.B, p.C, p.D})
      if (item->Expanded() != before[i++]) toggled = item->Name();
    EXPECT_EQ(clicked, post.Clicked) << post.Param;
    EXPECT_EQ(toggled, post.Toggled) << post.Param;
    // When a post neither clicks nor toggles, it must also leave the selection empty.
    if (post.Clicked.empty() && post.Toggled.empty()) {
      EXPECT_EQ(p.Tree->SelectedItem, nullptr) << post.Param;
    }
  }
}

// What an item shows (its hint, whether its caption is a link) is the tree's to send again: each change marks the
// tree for the next update.
TEST(KVTreeviewTest, ChangesOfWhatAnItemShowsMarkTheTreeForTheNextUpdate) {
  const std::pair<const char*, std::function<void(TKVTreeViewItem&)>> changes[] = {
      {"hint", [](TKVTreeViewItem& AItem) { AItem.SetHint("new hint"); }},
      {"click handler", [](TKVTreeViewItem& AItem) { AItem.SetOnClick([](TObject*) {}); }},
      {"expanded", [](TKVTreeViewItem& AItem) { AItem.SetExpanded(false); }},
  };
  for (const auto& [what, change] : changes) {
    TTreePage p;
    // The flag is cleared first, so only the change under test can set it again.
    p.Tree->set_DoRefreshControl(false);
    change(*p.C);
    EXPECT_TRUE(p.Tree->get_DoRefreshControl()) << what;
  }
}

TEST(KVTreeviewTest, ThePostedExpandedListSetsExactlyTheNamedItems) {
  TTreePage p;
  EXPECT_TRUE(InputInterface(p.Tree)->IsForThisControl("TREE1status"));
  // The value names i1, i4 and an unknown name. Exactly the named items that exist end up
  // expanded: i2 and i3 become collapsed, and the unknown name is ignored.
  InputInterface(p.Tree)->SetValue("%2Ci1%2C%2Ci4%2C%2Cnosuch%2C");
  EXPECT_TRUE(p.A->Expanded());
  EXPECT_FALSE(p.B->Expanded());
  EXPECT_FALSE(p.C->Expanded());
  EXPECT_TRUE(p.D->Expanded());
  // A value of blanks alone is taken as empty and leaves every item's state as it was.
  InputInterface(p.Tree)->SetValue("  ");
  EXPECT_TRUE(p.A->Expanded()) << "an empty value keeps the state";
  EXPECT_TRUE(p.D->Expanded());
}

TEST(KVTreeviewTest, NamesAreEscapedWhereverTheyAreWritten) {
  TControlsPage p;
  auto* tree = p.Add<TKVTreeView>("Tree1");
  TKVTreeViewItem* item = tree->Items()->Add();
  // The name holds a quote, a closing parenthesis, a double quote and a less-than sign. Each must
  // be escaped wherever the name is written into script or markup.
  item->SetName("x');alert(1);//\"<");
  item->SetCaption("<script>");
  item->SetOnClick([](TObject*) {});
  TKVCompContext context(tree, &p.Page, &p.Container);
  const std::string page = tree->RenderHTML(&context)->Render();
  EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
  EXPECT_EQ(page.find("'x');alert"), std::string::npos) << "no script literal ends early\n" << page;
  // In the link the single quote is backslash-escaped, the double quote becomes &quot; and the
  // less-than sign \x3C. The script literal therefore stays one string.
  EXPECT_NE(page.find(R"(SubmitClick('TREE1', 'x\');alert(1);//\&quot;\x3C'))"), std::string::npos) << page;
  // The init procedure must not carry the name unescaped inside double quotes.
  EXPECT_EQ(context.InitProc().find("\"x');alert(1);//\"<\""), std::string::npos) << context.InitProc();
}

TEST(KVTreeviewTest, AnItemIsNeverPlacedUnderItselfAndFreesItsChildren) {
  TTreePage p;
  // Placing A under C would put A below its own grandchild, and placing B under B makes a one-item
  // loop. Both throw and leave the tree as it was.
  EXPECT_THROW(p.A->SetParentItem(p.C), EKVException);
  EXPECT_THROW(p.B->SetParentItem(p.B), EKVException);
  EXPECT_EQ(p.B->ParentItem(), p.A) << "nothing changed";
  // D moves from being a root to being C's only child.
  p.D->SetParentItem(p.C);
  EXPECT_EQ(p.C->Children(), std::vector<TKVTreeViewItem*>{p.D});
  // Freeing B takes its subtree with it, which by now is C and the moved D. That leaves A alone,
  // with no children.
  korvella::Free(p.B);
  EXPECT_EQ(p.Tree->Items()->Count(), 1) << "b, c and d went with b";
  EXPECT_TRUE(p.A->Children().empty());
  p.Tree->ClearAll();
  EXPECT_EQ(p.Tree->Items()->Count(), 0);
}

// ---- items in form files --------------------------------------------------------------------------------------------

class TTreeForm : public TTestPageForm {
 public:
  // KV_PUBLISHED_FIELD(Tree1) lets a read of the form file fill Tree1 from its "object Tree1"
  // entry, as the tests below rely on.
  KV_CLASS(TTreeForm, TTestPageForm)
  TKVTreeView* Tree1 = nullptr;
  KV_PUBLISHED_FIELD(Tree1)
};

// A form file of one tree whose items are given by AItems (the text between "Items = <" and ">").
std::string TreeFormFile(const std::string& AItems) {
  return "object TreeForm: TTreeForm\n  object Tree1: TKVTreeView\n    Items = <" + AItems + ">\n  end\nend\n";
}

// Each item as "name<parent" ("name" for a root), in collection order.
std::vector<std::string> Shape(const TKVTreeView* ATree) {
  // A child reads as "name<parent", so the order and parent links of the whole collection compare
  // as one vector.
  std::vector<std::string> shape;
  for (int i = 0; i < ATree->Items()->Count(); ++i) {
    const TKVTreeViewItem* item = ATree->Items()->GetItem(i);
    shape.push_back(item->Name() + (item->ParentItem() ? "<" + item->ParentItem()->Name() : ""));
  }
  return shape;
}

struct TTreeFormFixture {
  // The reader finds TTreeForm by class name, so the class is registered for the fixture's
  // lifetime and unregistered afterwards.
  TTreeFormFixture() { RegisterClass(&TTreeForm::StaticClass()); }
  ~TTreeFormFixture() { UnRegisterClass(&TTreeForm::StaticClass()); }
  // Each read gets a session of its own, where the form's name is free.
  TOwned<TTreeForm> Read(const std::string& AText) {
    // Each page fixture stays in Pages until the fixture ends, so the session passed to Create
    // outlives every form read here.
    Pages.push_back(std::make_unique<TPageFormFixture>());
    TOwned<TTreeForm> form(TComponent::Create<TTreeForm>(Pages.back()->Session.get()));
    ReadComponentFromText(AText, form.get());
    return form;
  }
  std::vector<std::unique_ptr<TPageFormFixture>> Pages;
};

// Items that name a parent coming after them in the file: every parent is set once the whole list is read.
constexpr std::string_view kParentsAfterItems = R"(
      item
        Caption = 'Leaf'
        Name = 'leaf'
        Version = 1
        ParentItem = 1
      end
      item
        Caption = 'Branch'
        Name = 'branch'
        Version = 1
        ParentItem = 2
      end
      item
        Caption = 'Root'
        Name = 'root'
        Version = 1
        ParentItem = -1
      end
      item
        Caption = 'Second leaf'
        Name = 'leaf2'
        Version = 1
        ParentItem = 1
      end)";

TEST(KVTreeviewTest, ItemsNamingALaterParentLoadAndAreWrittenBackTheSame) {
  TTreeFormFixture f;
  TOwned<TTreeForm> form = f.Read(TreeFormFile(std::string(kParentsAfterItems)));
  // ParentItem is a collection index, with -1 for a root. leaf and leaf2 point at index 1
  // (branch), and branch points at index 2 (root), which only comes after it in the file.
  const std::vector<std::string> expected = {"leaf<branch", "branch<root", "root", "leaf2<branch"};
  EXPECT_EQ(Shape(form->Tree1), expected);
  // A parent's children follow collection order: leaf at index 0, then leaf2 at index 3.
  EXPECT_EQ(form->Tree1->Items()->GetItem(1)->Children(),
            (std::vector<TKVTreeViewItem*>{form->Tree1->Items()->GetItem(0), form->Tree1->Items()->GetItem(3)}));
  EXPECT_EQ(form->Tree1->Items()->GetItem(0)->Caption(), "Leaf");

  const std::string written = WriteComponentToText(form.get());
  // Writing keeps the index form, and reading that text back must give both the same shape and the
  // same text.
  EXPECT_NE(written.find("ParentItem = 1"), std::string::npos) << written;
  TOwned<TTreeForm> again = f.Read(written);
  EXPECT_EQ(Shape(again->Tree1), expected);
  EXPECT_EQ(WriteComponentToText(again.get()), written);
}

TEST(KVTreeviewTest, ATreeBuiltInCodeIsWrittenAndReadBack) {
  TTreeFormFixture f;
  // A file with an empty item list yields an empty tree, which is then built in code: i1 > i2 >
  // i3, plus a root i4.
  TOwned<TTreeForm> form = f.Read(TreeFormFile(""));
  TKVTreeViewItem* a = form->Tree1->Items()->Add();
  TKVTreeViewItem* b = form->Tree1->Items()->Add(a);
  form->Tree1->Items()->Add(b)->SetCaption("Deep & low");
  form->Tree1->Items()->Add();
  b->SetExpanded(false);
  TOwned<TTreeForm> again = f.Read(WriteComponentToText(form.get()));
  EXPECT_EQ(Shape(again->Tree1), (std::vector<std::string>{"i1", "i2<i1", "i3<i2", "i4"}));
  EXPECT_FALSE(again->Tree1->Items()->GetItem(1)->Expanded());
  EXPECT_EQ(again->Tree1->Items()->GetItem(2)->Caption(), "Deep & low");
  // After loading i1 to i4, the next generated name continues at i5 rather than restarting at i1.
  EXPECT_EQ(again->Tree1->Items()->Add()->Name(), "i5") << "generated names do not repeat the loaded ones";
}

TEST(KVTreeviewTest, TheOlderFormNestsChildrenAsSubItems) {
  TTreeFormFixture f;
  TOwned<TTreeForm> form = f.Read(TreeFormFile(R"(
      item
        Caption = 'Root'
        Name = 'root'
        SubItems = <
          item
            Caption = 'Branch'
            Name = 'branch'
            SubItems = <
              item
                Caption = 'Leaf'
                Name = 'leaf'
              end>
          end
          item
            Caption = 'Second'
            Name = 'second'
          end>
      end
      item
        Caption = 'Other'
        Name = 'other'
      end)"));
  // Only the parent links are asserted for items nested under SubItems, not their collection
  // order, so the shapes are sorted before comparing.
  std::vector<std::string> shape = Shape(form->Tree1);
  std::sort(shape.begin(), shape.end());
  EXPECT_EQ(shape, (std::vector<std::string>{"branch<root", "leaf<branch", "other", "root", "second<root"}));
  for (int i = 0; i < form->Tree1->Items()->Count(); ++i)
    if (form->Tree1->Items()->GetItem(i)->Name() == "root") {
      EXPECT_EQ(form->Tree1->Items()->GetItem(i)->Children().size(), 2u);
      // A nested item that was placed under a parent, or given children, comes out as version 1,
      // the flat form.
      EXPECT_EQ(form->Tree1->Items()->GetItem(i)->Version(), 1);
    }
  // Written back in the flat form, which reads to the same tree.
  TOwned<TTreeForm> again = f.Read(WriteComponentToText(form.get()));
  std::vector<std::string> reread = Shape(again->Tree1);
  std::sort(reread.begin(), reread.end());
  EXPECT_EQ(reread, shape);
}

// An item of the older form that was never placed (a root without children) stays of that form until something
// asks for its name, as the collection's designer does: from then on it is written in the flat form.
TEST(KVTreeviewTest, AskingAnOlderItemsNameMovesItToTheFlatForm) {
  TTreeFormFixture f;
  TOwned<TTreeForm> form = f.Read(TreeFormFile(R"(
      item
        Caption = 'Other'
        Name = 'other'
      end)"));
  TKVTreeViewItem* other = form->Tree1->Items()->GetItem(0);
  // Version 0 items are written without ParentItem. Asking for the display name moves the item to
  // version 1, after which it is written as a root with ParentItem = -1.
  EXPECT_EQ(other->Version(), 0);
  EXPECT_EQ(WriteComponentToText(form.get()).find("ParentItem"), std::string::npos);
  EXPECT_EQ(other->GetDisplayName(), "other");
  EXPECT_EQ(other->Version(), 1);
  EXPECT_NE(WriteComponentToText(form.get()).find("ParentItem = -1"), std::string::npos);
}

TEST(KVTreeviewTest, AForgedParentIndexLeavesTheItemARoot) {
  struct TCase {
    const char* What;
    std::string Items;
    std::vector<std::string> Shape;
  };
  const auto item = [](const char* AName, const char* AParent) {
    return std::string("\n      item\n        Name = '") + AName + "'\n        Version = 1\n        ParentItem = " +
           AParent + "\n      end";
  };
  // Indices beyond the list, negative ones, an item's own index and values too large for the index
  // all leave the item a root. In the loop case a takes b as its parent, so b's pointer back at a
  // is refused and b stays a root.
  const TCase cases[] = {
      {"beyond the list", item("a", "5") + item("b", "0"), {"a", "b<a"}},
      {"negative", item("a", "-7"), {"a"}},
      {"itself", item("a", "0"), {"a"}},
      {"a loop", item("a", "1") + item("b", "0"), {"a<b", "b"}},
      {"huge", item("a", "99999999999"), {"a"}},
  };
  for (const TCase& c : cases) {
    TTreeFormFixture f;
    TOwned<TTreeForm> form = f.Read(TreeFormFile(c.Items));
    EXPECT_EQ(Shape(form->Tree1), c.Shape) << c.What;
  }
  TTreeFormFixture f;
  // A ParentItem that is not a number fails the read with EReadError, rather than being treated as
  // a root.
  EXPECT_THROW(f.Read(TreeFormFile("\n      item\n        Version = 1\n        ParentItem = 'x'\n      end")), EReadError);
}

// The design-time hook: the editor hooked into the items hears of every item that comes or goes and of every
// caption change, and of the end of the collection, once; after that it hears nothing more.
TEST(KVTreeviewTest, TheItemsTellTheirDesignerOfChangesAndOfTheirEnd) {
  struct TRecordingDesigner : IKVTreeViewDesigner {
    int Refreshed = 0;
    int Freed = 0;
    void RefreshItems() override { ++Refreshed; }
    void ItemsFreed() override { ++Freed; }
  };
  struct TCase {
    const char* Change;
    std::function<void(TTreePage&)> Apply;
  };
  const TCase cases[] = {
      {"an item added", [](TTreePage& p) { p.Tree->Items()->Add(p.D); }},
      {"a caption changed", [](TTreePage& p) { p.C->SetCaption("Leaf"); }},
      {"an item freed", [](TTreePage& p) { Free(p.C); }},
      {"a branch freed", [](TTreePage& p) { Free(p.A); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Change);
    TTreePage p;
    TRecordingDesigner designer;
    // The designer sees changes to the collection only through this pointer; it is never owned by
    // the collection.
    p.Tree->Items()->SetDesigner(&designer);
    c.Apply(p);
    EXPECT_GT(designer.Refreshed, 0);
    EXPECT_EQ(designer.Freed, 0);
    // ClearAll ends the collection. The designer hears ItemsFreed once, and the collection that
    // replaces it starts with no designer.
    p.Tree->ClearAll();
    EXPECT_EQ(designer.Freed, 1) << "the collection went";
    const int refreshed = designer.Refreshed;
    p.Tree->Items()->Add();
    EXPECT_EQ(designer.Refreshed, refreshed) << "the new collection has no designer";
  }
  TTreePage p;
  TRecordingDesigner designer;
  p.Tree->Items()->SetDesigner(&designer);
  // Freeing the tree view also ends its collection, so the designer is told once.
  Free(p.Tree);
  EXPECT_EQ(designer.Freed, 1) << "freed with the tree view";
}

}  // namespace
}  // namespace korvella::test
