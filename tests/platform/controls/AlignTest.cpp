// The layout of a container's children: alignment groups and their order, anchoring on resize, visibility,
// nesting, and when the layout runs.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "TestControls.h"

namespace korvella::test {
namespace {

struct TChildSpec {
  TAlign Align;
  TRect Bounds;
  bool Visible = true;
};

struct TAlignCase {
  const char* Name;
  std::vector<TChildSpec> Children;  // in z-order
  std::vector<TRect> Expected;       // bounds after the layout, one per child
};

// Container 200 x 100.
const TAlignCase kAlignCases[] = {
    {"TopAlone", {{alTop, Bounds(5, 7, 50, 20)}}, {Bounds(0, 0, 200, 20)}},
    {"BottomAlone", {{alBottom, Bounds(5, 7, 50, 20)}}, {Bounds(0, 80, 200, 20)}},
    {"LeftAlone", {{alLeft, Bounds(5, 7, 30, 20)}}, {Bounds(0, 0, 30, 100)}},
    {"RightAlone", {{alRight, Bounds(5, 7, 30, 20)}}, {Bounds(170, 0, 30, 100)}},
    {"ClientAlone", {{alClient, Bounds(5, 7, 30, 20)}}, {Bounds(0, 0, 200, 100)}},
    {"CustomStaysWhereItIs", {{alCustom, Bounds(5, 7, 30, 20)}}, {Bounds(5, 7, 30, 20)}},
    {"NoneStaysWhereItIs", {{alNone, Bounds(5, 7, 30, 20)}}, {Bounds(5, 7, 30, 20)}},
    // Created in the reverse order of placement: the groups go top, bottom, left, right, client whatever the
    // z-order, and each takes its place from what the earlier ones left.
    {"AllGroupsShareTheArea",
     {{alClient, Bounds(0, 0, 10, 10)},
      {alRight, Bounds(0, 0, 40, 10)},
      {alLeft, Bounds(0, 0, 30, 10)},
      {alBottom, Bounds(0, 0, 10, 10)},
      {alTop, Bounds(0, 0, 10, 20)}},
     {Bounds(30, 20, 130, 70), Bounds(160, 20, 40, 70), Bounds(0, 20, 30, 70), Bounds(0, 90, 200, 10),
      Bounds(0, 0, 200, 20)}},
    {"TopsByAscendingTop",
     {{alTop, Bounds(0, 50, 10, 10)}, {alTop, Bounds(0, 10, 10, 20)}},
     {Bounds(0, 20, 200, 10), Bounds(0, 0, 200, 20)}},
    {"BottomsByDescendingBottom",
     {{alBottom, Bounds(0, 50, 10, 10)}, {alBottom, Bounds(0, 85, 10, 10)}},
     {Bounds(0, 80, 200, 10), Bounds(0, 90, 200, 10)}},
    {"LeftsByAscendingLeft",
     {{alLeft, Bounds(60, 0, 10, 10)}, {alLeft, Bounds(20, 0, 30, 10)}},
     {Bounds(30, 0, 10, 100), Bounds(0, 0, 30, 100)}},
    // The wider one starts further left but ends further right: rights decide.
    {"RightsByDescendingRight",
     {{alRight, Bounds(100, 0, 20, 10)}, {alRight, Bounds(50, 0, 80, 10)}},
     {Bounds(100, 0, 20, 100), Bounds(120, 0, 80, 100)}},
    {"EqualPositionsKeepZOrder",
     {{alTop, Bounds(0, 0, 10, 15)}, {alTop, Bounds(0, 0, 10, 25)}},
     {Bounds(0, 0, 200, 15), Bounds(0, 15, 200, 25)}},
    {"InvisibleChildrenTakeNoPart",
     {{alTop, Bounds(3, 4, 10, 30), false}, {alTop, Bounds(0, 50, 10, 20)}, {alNone, Bounds(1, 2, 3, 4), false}},
     {Bounds(3, 4, 10, 30), Bounds(0, 0, 200, 20), Bounds(1, 2, 3, 4)}},
    {"ClientChildrenShareTheRemainingArea",
     {{alClient, Bounds(0, 0, 10, 10)}, {alTop, Bounds(0, 0, 10, 20)}, {alClient, Bounds(0, 5, 10, 10)}},
     {Bounds(0, 20, 200, 80), Bounds(0, 0, 200, 20), Bounds(0, 20, 200, 80)}},
    {"OverfullAreaGivesEmptyClient",
     {{alTop, Bounds(0, 0, 10, 70)}, {alTop, Bounds(0, 1, 10, 70)}, {alClient, Bounds(0, 0, 10, 10)}},
     {Bounds(0, 0, 200, 70), Bounds(0, 70, 200, 70), Bounds(0, 140, 200, 0)}},
};

void PrintTo(const TAlignCase& C, std::ostream* Os) { *Os << C.Name; }

class AlignCaseTest : public ::testing::TestWithParam<TAlignCase> {};

TEST_P(AlignCaseTest, PlacesEveryChild) {
  const TAlignCase& c = GetParam();
  auto root = TComponent::Create<TWinControl>();
  root->SetBounds(0, 0, 200, 100);
  // Set everything first and lay out once, so that the starting positions are the ones in the table.
  root->DisableAlign();
  std::vector<TControl*> children;
  for (const TChildSpec& spec : c.Children) {
    TControl* child = TComponent::Create<TControl>(root.get());
    child->SetBoundsRect(spec.Bounds);
    child->SetAlign(spec.Align);
    child->SetVisible(spec.Visible);
    child->SetParent(root.get());
    children.push_back(child);
  }
  for (std::size_t i = 0; i < children.size(); ++i) EXPECT_EQ(children[i]->BoundsRect(), c.Children[i].Bounds);
  root->EnableAlign();
  for (std::size_t i = 0; i < children.size(); ++i)
    EXPECT_EQ(children[i]->BoundsRect(), c.Expected[i]) << "child " << i;
}

INSTANTIATE_TEST_SUITE_P(Table, AlignCaseTest, ::testing::ValuesIn(kAlignCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- anchoring ------------------------------------------------------------------------------------------------------

struct TAnchorCase {
  const char* Name;
  TAnchors Anchors;
  TRect Start;        // in a 200 x 100 container
  TPoint NewSize;     // of the container
  TRect Expected;
};

const TAnchorCase kAnchorCases[] = {
    {"LeftTopStays", {akLeft, akTop}, Bounds(20, 10, 40, 30), {300, 160}, Bounds(20, 10, 40, 30)},
    {"RightMoves", {akRight, akTop}, Bounds(20, 10, 40, 30), {300, 160}, Bounds(120, 10, 40, 30)},
    {"LeftRightStretches", {akLeft, akTop, akRight}, Bounds(20, 10, 40, 30), {300, 160}, Bounds(20, 10, 140, 30)},
    {"BottomMoves", {akLeft, akBottom}, Bounds(20, 10, 40, 30), {300, 160}, Bounds(20, 70, 40, 30)},
    {"TopBottomStretches", {akLeft, akTop, akBottom}, Bounds(20, 10, 40, 30), {300, 160}, Bounds(20, 10, 40, 90)},
    {"AllFourStretchBothWays",
     {akLeft, akTop, akRight, akBottom}, Bounds(20, 10, 40, 30), {300, 160}, Bounds(20, 10, 140, 90)},
    // Centre (40, 25) scales to (60, 40); the size stays.
    {"NoneKeepsTheCentreProportion", {}, Bounds(20, 10, 40, 30), {300, 160}, Bounds(40, 25, 40, 30)},
    // Centre 15 scales to 22.5, left 17.5: halves go up.
    {"ProportionalHalfRoundsUp", {}, Bounds(10, 0, 10, 10), {300, 100}, Bounds(18, 0, 10, 10)},
    {"ShrinkingMovesRightAnchoredBack",
     {akRight, akBottom}, Bounds(150, 60, 40, 30), {120, 70}, Bounds(70, 30, 40, 30)},
    {"ShrinkingBelowNothingGivesZeroSize",
     {akLeft, akTop, akRight, akBottom}, Bounds(20, 10, 40, 30), {100, 50}, Bounds(20, 10, 0, 0)},
};

void PrintTo(const TAnchorCase& C, std::ostream* Os) { *Os << C.Name; }

class AnchorCaseTest : public ::testing::TestWithParam<TAnchorCase> {};

TEST_P(AnchorCaseTest, FollowsTheContainersResize) {
  const TAnchorCase& c = GetParam();
  auto root = TComponent::Create<TWinControl>();
  root->SetBounds(0, 0, 200, 100);
  TControl* child = TComponent::Create<TControl>(root.get());
  child->SetParent(root.get());
  child->SetBoundsRect(c.Start);
  child->SetAnchors(c.Anchors);
  root->SetBounds(0, 0, c.NewSize.X, c.NewSize.Y);
  EXPECT_EQ(child->BoundsRect(), c.Expected);
  // The rules stay those recorded before the resizes, so going back restores the start exactly.
  root->SetBounds(0, 0, 200, 100);
  EXPECT_EQ(child->BoundsRect(), c.Start);
}

INSTANTIATE_TEST_SUITE_P(Table, AnchorCaseTest, ::testing::ValuesIn(kAnchorCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Children that are neither aligned nor anchored otherwise than left and top stay where they are in a layout, and a
// container of only such children is not laid out child by child: the anchor rules are taken again whenever a child
// is aligned or anchored later, and an aligned child among them is placed as before. 200 x 100 resized to 300 x 160.
struct TStayCase {
  const char* Name;
  std::vector<TChildSpec> Children;                                  // in z-order
  void (*BetweenResizes)(std::vector<TControl*>& Children);          // then the container is resized once more
  std::vector<TRect> Expected;                                       // after 300 x 160, then 350 x 160
};

const TStayCase kStayCases[] = {
    {"UnalignedChildrenStay",
     {{alNone, Bounds(5, 7, 30, 20)}, {alNone, Bounds(50, 60, 40, 20)}, {alNone, Bounds(-5, 90, 10, 30), false}},
     [](std::vector<TControl*>&) {},
     {Bounds(5, 7, 30, 20), Bounds(50, 60, 40, 20), Bounds(-5, 90, 10, 30)}},
    {"AChildAnchoredRightAfterAResizeFollowsOnlyTheNextOne",
     {{alNone, Bounds(5, 7, 30, 20)}, {alNone, Bounds(50, 60, 40, 20)}},
     [](std::vector<TControl*>& Children) { Children[1]->SetAnchors({akRight, akTop}); },
     {Bounds(5, 7, 30, 20), Bounds(100, 60, 40, 20)}},
    {"AChildAlignedAfterAResizeTakesItsStrip",
     {{alNone, Bounds(5, 7, 30, 20)}, {alNone, Bounds(50, 60, 40, 20)}},
     [](std::vector<TControl*>& Children) { Children[0]->SetAlign(alTop); },
     {Bounds(0, 0, 350, 20), Bounds(50, 60, 40, 20)}},
    {"AnAlignedChildAmongThemIsPlaced",
     {{alNone, Bounds(5, 7, 30, 20)}, {alBottom, Bounds(0, 0, 10, 10)}},
     [](std::vector<TControl*>&) {},
     {Bounds(5, 7, 30, 20), Bounds(0, 150, 350, 10)}},
};

void PrintTo(const TStayCase& C, std::ostream* Os) { *Os << C.Name; }

class StayCaseTest : public ::testing::TestWithParam<TStayCase> {};

TEST_P(StayCaseTest, UnalignedChildrenStayAndTheOthersArePlaced) {
  const TStayCase& c = GetParam();
  auto root = TComponent::Create<TWinControl>();
  root->SetBounds(0, 0, 200, 100);
  std::vector<TControl*> children;
  for (const TChildSpec& spec : c.Children) {
    TControl* child = TComponent::Create<TControl>(root.get());
    child->SetBoundsRect(spec.Bounds);
    child->SetVisible(spec.Visible);
    child->SetParent(root.get());
    child->SetAlign(spec.Align);
    children.push_back(child);
  }
  root->SetBounds(0, 0, 300, 160);
  c.BetweenResizes(children);
  root->SetBounds(0, 0, 350, 160);
  for (std::size_t i = 0; i < children.size(); ++i) EXPECT_EQ(children[i]->BoundsRect(), c.Expected[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Table, StayCaseTest, ::testing::ValuesIn(kStayCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = TComponent::Create<TWinControl>();
    Root->SetBounds(0, 0, 200, 100);
  }
  TControl* AddChild(TRect Bounds, TAlign Align = alNone, TAnchors Anchors = AnchorAlign[alNone]) {
    TControl* child = TComponent::Create<TControl>(Root.get());
    child->SetBoundsRect(Bounds);
    child->SetAnchors(Anchors);
    child->SetParent(Root.get());
    child->SetAlign(Align);
    return child;
  }
  TOwned<TWinControl> Root;
};

TEST_F(LayoutTest, ManyResizesDoNotDriftAProportionalChild) {
  TControl* child = AddChild(Bounds(33, 17, 11, 7), alNone, {});
  for (int width : {333, 211, 999, 7, 200}) Root->SetBounds(0, 0, width, 100);
  EXPECT_EQ(child->BoundsRect(), Bounds(33, 17, 11, 7));
}

TEST_F(LayoutTest, BoundsSetFromOutsideBecomeTheNewAnchorStart) {
  TControl* child = AddChild(Bounds(20, 10, 40, 30), alNone, {akRight, akTop});
  Root->SetBounds(0, 0, 300, 100);
  ASSERT_EQ(child->Left(), 120);
  child->SetLeft(50);
  Root->SetBounds(0, 0, 250, 100);
  EXPECT_EQ(child->Left(), 0);
}

TEST_F(LayoutTest, AnAlignedChildWithAnExtraAnchorIsAnchoredBeforeItIsPlaced) {
  TControl* top = AddChild(Bounds(0, 0, 10, 20), alTop, {akLeft, akTop, akRight, akBottom});
  TControl* plain = AddChild(Bounds(0, 0, 10, 20), alBottom, AnchorAlign[alBottom]);
  Root->SetBounds(0, 0, 300, 160);
  EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, 300, 80));
  EXPECT_EQ(plain->BoundsRect(), Bounds(0, 140, 300, 20));
}

TEST_F(LayoutTest, RulesWaitForAContainerWithAnArea) {
  Root->SetBounds(0, 0, 0, 0);
  TControl* child = AddChild(Bounds(10, 10, 40, 30), alNone, {akRight, akBottom});
  Root->SetBounds(0, 0, 200, 100);
  EXPECT_EQ(child->BoundsRect(), Bounds(10, 10, 40, 30));
  Root->SetBounds(0, 0, 300, 100);
  EXPECT_EQ(child->BoundsRect(), Bounds(110, 10, 40, 30));
}

TEST_F(LayoutTest, AHiddenChildIsAnchoredWhenItIsShownAgain) {
  TControl* child = AddChild(Bounds(20, 10, 40, 30), alNone, {akRight, akTop});
  child->SetVisible(false);
  Root->SetBounds(0, 0, 300, 100);
  EXPECT_EQ(child->Left(), 20);
  child->SetVisible(true);
  EXPECT_EQ(child->Left(), 120);
}

TEST_F(LayoutTest, WhileDesigningInvisibleChildrenTakePart) {
  Root->SetDesigning(true);
  TControl* hidden = AddChild(Bounds(5, 5, 10, 20), alTop);
  hidden->SetVisible(false);
  TControl* shown = AddChild(Bounds(5, 50, 10, 20), alTop);
  EXPECT_EQ(hidden->BoundsRect(), Bounds(0, 0, 200, 20));
  EXPECT_EQ(shown->BoundsRect(), Bounds(0, 20, 200, 20));
}

TEST_F(LayoutTest, SiblingsReflowWhenAnAlignedChildChanges) {
  TControl* a = AddChild(Bounds(0, 0, 10, 20), alTop);
  TControl* b = AddChild(Bounds(0, 50, 10, 30), alTop);
  TControl* rest = AddChild(Bounds(0, 0, 10, 10), alClient);
  ASSERT_EQ(b->Top(), 20);

  a->SetHeight(40);
  EXPECT_EQ(b->BoundsRect(), Bounds(0, 40, 200, 30));
  EXPECT_EQ(rest->BoundsRect(), Bounds(0, 70, 200, 30));

  a->SetVisible(false);
  EXPECT_EQ(b->Top(), 0);
  EXPECT_EQ(rest->BoundsRect(), Bounds(0, 30, 200, 70));

  // Shown again at its old top 0, equal to b's: z-order puts it first.
  a->SetVisible(true);
  EXPECT_EQ(a->Top(), 0);
  EXPECT_EQ(b->Top(), 40);

  b->SetAlign(alNone);
  EXPECT_EQ(rest->BoundsRect(), Bounds(0, 40, 200, 60));

  Free(a);
  EXPECT_EQ(rest->BoundsRect(), Bounds(0, 0, 200, 100));
}

TEST_F(LayoutTest, NestedContainersLayOutTheirOwnChildrenWhenTheyAreResized) {
  auto* panel = TComponent::Create<TWinControl>(Root.get());
  panel->SetParent(Root.get());
  panel->SetAlign(alClient);
  auto* bar = TComponent::Create<TControl>(Root.get());
  bar->SetBounds(0, 0, 10, 10);
  bar->SetParent(panel);
  bar->SetAlign(alBottom);
  auto* corner = TComponent::Create<TControl>(Root.get());
  corner->SetParent(panel);
  corner->SetBounds(150, 0, 40, 20);
  corner->SetAnchors({akRight, akTop});

  Root->SetBounds(0, 0, 300, 150);
  EXPECT_EQ(panel->BoundsRect(), Bounds(0, 0, 300, 150));
  EXPECT_EQ(bar->BoundsRect(), Bounds(0, 140, 300, 10));
  EXPECT_EQ(corner->BoundsRect(), Bounds(250, 0, 40, 20));
}

TEST_F(LayoutTest, DisabledAlignmentWaitsForTheLastEnable) {
  auto root = TComponent::Create<TTestPanel>();
  root->SetBounds(0, 0, 200, 100);
  auto* child = TComponent::Create<TControl>(root.get());
  child->SetParent(root.get());
  child->SetBounds(0, 30, 10, 10);

  root->DisableAlign();
  root->DisableAlign();
  const int before = root->Layouts;
  child->SetAlign(alTop);
  root->SetBounds(0, 0, 250, 100);
  root->EnableAlign();
  EXPECT_TRUE(root->AlignDisabled());
  EXPECT_EQ(child->BoundsRect(), Bounds(0, 30, 10, 10));
  root->EnableAlign();
  EXPECT_FALSE(root->AlignDisabled());
  EXPECT_EQ(child->BoundsRect(), Bounds(0, 0, 250, 10));
  EXPECT_EQ(root->Layouts, before + 1);
  // An unbalanced enable does nothing.
  root->EnableAlign();
  EXPECT_FALSE(root->AlignDisabled());
}

// A handler run while the container lays out its children frees a sibling that is still to be placed.
TEST_F(LayoutTest, AChildFreedDuringTheLayoutIsSkipped) {
  TControl* first = AddChild(Bounds(0, 0, 10, 20), alTop);
  TControl* second = AddChild(Bounds(0, 50, 10, 20), alTop);
  TControl* doomed = AddChild(Bounds(0, 90, 10, 10), alTop);
  second->OnResize = [&](TObject*) { FreeAndNil(doomed); };
  Root->SetBounds(0, 0, 300, 100);
  EXPECT_EQ(doomed, nullptr);
  EXPECT_EQ(first->BoundsRect(), Bounds(0, 0, 300, 20));
  EXPECT_EQ(second->BoundsRect(), Bounds(0, 20, 300, 20));
  EXPECT_EQ(Root->ControlCount(), 2);
}


// A layout is made again only when something it reads changed. Each change below must make the next Realign lay the
// children out again (a change that went unnoticed would leave them where the old layout put them), and a Realign
// right after that must not.
struct TLayoutChange {
  const char* Name;
  void (*Change)(TTestPanel& Panel, TControl& First, TControl& Second);
};

const TLayoutChange kLayoutChanges[] = {
    {"a child moved from outside", [](TTestPanel&, TControl& First, TControl&) { First.SetBounds(5, 5, 10, 10); }},
    {"a child resized from outside", [](TTestPanel&, TControl& First, TControl&) { First.SetWidth(40); }},
    {"a child aligned", [](TTestPanel&, TControl& First, TControl&) { First.SetAlign(alTop); }},
    {"a child anchored", [](TTestPanel&, TControl& First, TControl&) { First.SetAnchors({akLeft, akRight}); }},
    {"a child hidden", [](TTestPanel&, TControl& First, TControl&) { First.SetVisible(false); }},
    {"a child sent back", [](TTestPanel&, TControl&, TControl& Second) { Second.SendToBack(); }},
    {"a child inserted",
     [](TTestPanel& Panel, TControl&, TControl&) {
       TComponent::Create<TControl>(&Panel)->SetParent(&Panel);
     }},
    {"a child removed", [](TTestPanel&, TControl&, TControl& Second) { Second.SetParent(nullptr); }},
    {"the container resized", [](TTestPanel& Panel, TControl&, TControl&) { Panel.SetBounds(0, 0, 300, 100); }},
    {"the container's border widened", [](TTestPanel& Panel, TControl&, TControl&) { Panel.SetBorderWidth(4); }},
};

class LayoutChangeTest : public ::testing::TestWithParam<TLayoutChange> {};

TEST_P(LayoutChangeTest, LaysOutAgainOnlyAfterAChange) {
  auto panel = TComponent::Create<TTestPanel>();
  panel->SetBounds(0, 0, 200, 100);
  auto* first = TComponent::Create<TControl>(panel.get());
  first->SetBounds(0, 0, 20, 20);
  first->SetParent(panel.get());
  auto* second = TComponent::Create<TControl>(panel.get());
  second->SetBounds(0, 0, 30, 10);
  second->SetParent(panel.get());
  second->SetAlign(alBottom);
  panel->Realign();
  const int laidOut = panel->Layouts;
  panel->Realign();
  EXPECT_EQ(panel->Layouts, laidOut) << "nothing changed";

  GetParam().Change(*panel, *first, *second);
  panel->Realign();
  EXPECT_GT(panel->Layouts, laidOut) << GetParam().Name;
  const int again = panel->Layouts;
  panel->Realign();
  EXPECT_EQ(panel->Layouts, again) << GetParam().Name;
}

INSTANTIATE_TEST_SUITE_P(Changes, LayoutChangeTest, ::testing::ValuesIn(kLayoutChanges),
                         [](const auto& Info) {
                           std::string name;
                           for (const char* c = Info.param.Name; *c != 0; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

// A layout that holds still leaves out a child that is being destroyed: its place goes to the others at once.
TEST_F(LayoutTest, AChildBeingDestroyedIsLaidOutWithoutEvenWhenNothingElseChanged) {
  TControl* top = AddChild(Bounds(0, 0, 10, 20), alTop);
  TControl* next = AddChild(Bounds(0, 50, 10, 20), alTop);
  Root->Realign();
  EXPECT_EQ(next->BoundsRect(), Bounds(0, 20, 200, 20));
  top->BeforeDestruction();
  Root->Realign();
  EXPECT_EQ(next->BoundsRect(), Bounds(0, 0, 200, 20));
  Free(top);
}

// A control that its own resize handler moves while the layout places it did not take its place: the next layout
// places it again.
TEST_F(LayoutTest, AControlMovedByItsOwnHandlerWhilePlacedIsPlacedAgain) {
  TControl* bar = AddChild(Bounds(0, 0, 10, 20), alTop);
  bool moved = false;
  bar->OnResize = [&](TObject*) {
    if (moved) return;
    moved = true;
    bar->SetBounds(0, 50, 5, 20);
  };
  Root->SetBounds(0, 0, 300, 100);
  ASSERT_TRUE(moved);
  Root->Realign();
  EXPECT_EQ(bar->BoundsRect(), Bounds(0, 0, 300, 20));
}

// The parent counts the children that hold children of their own, whatever way they come and go.
TEST_F(LayoutTest, ThePanelsAmongTheChildrenAreCounted) {
  EXPECT_FALSE(Root->HasWinControlChildren());
  AddChild(Bounds(0, 0, 10, 10));
  EXPECT_FALSE(Root->HasWinControlChildren());
  auto* panel = TComponent::Create<TWinControl>(Root.get());
  panel->SetParent(Root.get());
  EXPECT_TRUE(Root->HasWinControlChildren());
  panel->SetParent(nullptr);
  EXPECT_FALSE(Root->HasWinControlChildren());
  Root->InsertControl(panel);
  EXPECT_TRUE(Root->HasWinControlChildren());
  Free(panel);
  EXPECT_FALSE(Root->HasWinControlChildren());
}

}  // namespace
}  // namespace korvella::test
