// Parents, children and z-order: parent changes, the control-change notification, freeing on either side,
// inherited hint settings, and which setters report a change.
#include <gtest/gtest.h>

#include <functional>

#include "TestControls.h"
#include "platform/rtl/Exceptions.h"

namespace korvella::test {
namespace {

class ControlTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // gControlChanges outlives each test, so it is emptied here; each test then compares only the
    // "+Name" and "-Name" entries its own steps produced.
    gControlChanges.clear();
    Form = TComponent::Create<TTestPanel>();
    Form->SetBounds(0, 0, 200, 100);
  }
  // Form owns every control made here, whatever Parent is given. A null Parent leaves the control
  // unparented but still freed with the form.
  template <class T = TTestBox>
  T* Add(const std::string& Name, TWinControl* Parent) {
    T* c = TComponent::Create<T>(Form.get());
    c->SetName(Name);
    c->SetParent(Parent);
    return c;
  }
  // Reads the children through Controls(i) by index, so the names come out in z-order, back first,
  // as the expected lists are written.
  std::vector<std::string> Names(const TWinControl* Parent) const {
    std::vector<std::string> names;
    for (int i = 0; i < Parent->ControlCount(); ++i) names.push_back(Parent->Controls(i)->Name());
    return names;
  }
  TOwned<TTestPanel> Form;
};

using TNames = std::vector<std::string>;

TEST_F(ControlTreeTest, ChildrenKeepInsertionOrderAndMoveInZOrder) {
  TTestBox* a = Add("A", Form.get());
  Add("B", Form.get());
  TTestBox* c = Add("C", Form.get());
  EXPECT_EQ(Names(Form.get()), (TNames{"A", "B", "C"}));
  a->BringToFront();
  EXPECT_EQ(Names(Form.get()), (TNames{"B", "C", "A"}));
  c->SendToBack();
  EXPECT_EQ(Names(Form.get()), (TNames{"C", "B", "A"}));
  // The control is already at the back, so a second SendToBack must change nothing, and the count
  // taken here has to stay the same.
  const int before = c->Invalidations;
  c->SendToBack();  // already there
  EXPECT_EQ(c->Invalidations, before);
}

TEST_F(ControlTreeTest, ControlsOutsideTheRangeRaise) {
  Add("A", Form.get());
  // With a single child only index 0 is valid, so both -1 and 1 must throw, and the message
  // carries the rejected index.
  for (int index : {-1, 1}) {
    try {
      Form->Controls(index);
      ADD_FAILURE() << "no exception for " << index;
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message, "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
}

TEST_F(ControlTreeTest, ChangingTheParentMovesTheChildBetweenLists) {
  auto* left = Add<TTestPanel>("Left", Form.get());
  auto* right = Add<TTestPanel>("Right", Form.get());
  TTestBox* box = Add("Box", left);
  // Building the panels and the box already logged insertions; clearing here leaves only the
  // entries caused by the move below.
  gControlChanges.clear();

  box->SetParentComponent(right);
  EXPECT_EQ(box->Parent(), right);
  EXPECT_EQ(box->GetParentComponent(), right);
  EXPECT_EQ(Names(left), TNames{});
  EXPECT_EQ(Names(right), TNames{"Box"});
  // The old container hears of it while the child is still its own, the new one once it is.
  EXPECT_EQ(gControlChanges, (TNames{"-Box", "+Box"}));

  // InsertControl of a control that is already a child must not add it a second time.
  right->InsertControl(box);  // already there
  EXPECT_EQ(Names(right), TNames{"Box"});

  // The new parent is a TTestBox, which cannot hold children, so the request is dropped and the
  // box stays in right.
  box->SetParentComponent(Add("Plain", nullptr));  // a control that holds no children: ignored
  EXPECT_EQ(box->Parent(), right);

  box->SetParent(nullptr);
  EXPECT_EQ(box->Parent(), nullptr);
  EXPECT_EQ(Names(right), TNames{});
  // Nothing is logged for removing a control that is not a child, so the list ends with the single
  // "-Box" from SetParent(nullptr).
  right->RemoveControl(box);  // not a child: nothing
  EXPECT_EQ(gControlChanges, (TNames{"-Box", "+Box", "-Box"}));
}

TEST_F(ControlTreeTest, AControlCannotBePlacedInsideItself) {
  auto* outer = Add<TTestPanel>("Outer", Form.get());
  auto* inner = Add<TTestPanel>("Inner", outer);
  auto* deepest = Add<TTestPanel>("Deepest", inner);
  struct TCase {
    TWinControl* Control;
    TWinControl* NewParent;
    const char* Message;
  };
  // Each case would make a cycle. Moving a control into itself and moving it into a descendant at
  // any depth raise different messages.
  const TCase cases[] = {
      {outer, outer, "A control cannot have itself as its parent"},
      {outer, inner, "A control cannot be placed inside one of its own children"},
      {outer, deepest, "A control cannot be placed inside one of its own children"},
  };
  for (const TCase& c : cases) {
    try {
      c.Control->SetParent(c.NewParent);
      ADD_FAILURE() << c.Control->Name() << " into " << c.NewParent->Name();
    } catch (const EInvalidOperation& e) {
      EXPECT_EQ(e.Message, c.Message);
    }
    // After the throw, the control must still sit under Form, with no half-finished move left
    // behind.
    EXPECT_EQ(c.Control->Parent(), Form.get()) << "the failed move left the control where it was";
  }
  EXPECT_EQ(Names(Form.get()), (TNames{"Outer"}));
}

TEST_F(ControlTreeTest, AFreedChildLeavesItsParent) {
  auto* panel = Add<TTestPanel>("Panel", Form.get());
  TTestBox* box = Add("Box", panel);
  gControlChanges.clear();
  Free(box);
  EXPECT_EQ(panel->ControlCount(), 0);
  EXPECT_EQ(gControlChanges, TNames{"-Box"});
  EXPECT_EQ(Form->FindComponent("Box"), nullptr);
}

// A container freed before the children that another component owns: the children survive, un-parented, and
// can be freed afterwards (the sanitizer build shows that nothing still points at the container).
TEST_F(ControlTreeTest, AFreedParentLetsChildrenOwnedElsewhereGo) {
  // Stranger is owned by Form but will be parented into the panel. Owned is owned by the panel
  // itself, so it dies with it.
  TTestBox* stranger = Add("Stranger", nullptr);
  auto panel = TComponent::Create<TTestPanel>();
  panel->SetName("Panel");
  TTestBox* owned = TComponent::Create<TTestBox>(panel.get());
  owned->SetName("Owned");
  owned->SetParent(panel.get());
  stranger->SetParent(panel.get());
  panel->SetParent(Form.get());
  gControlChanges.clear();

  // Freeing the panel frees Owned along with it. Stranger only loses its parent and can be
  // parented again below.
  panel.reset();
  EXPECT_EQ(stranger->Parent(), nullptr);
  EXPECT_EQ(Form->ControlCount(), 0);
  // Only the surviving form heard of it; the dying panel was told nothing about its own children.
  EXPECT_EQ(gControlChanges, TNames{"-Panel"});
  stranger->SetParent(Form.get());
  EXPECT_EQ(Names(Form.get()), TNames{"Stranger"});
}

// Ownership frees last-first, so the container goes before the child created ahead of it; under the sanitizer
// build a pointer left behind either way shows up.
TEST_F(ControlTreeTest, FreeingTheRootFreesEveryOwnedControlInAnyParentOrder) {
  // Early is created before Inner but placed inside it. Because freeing runs last-first, Inner
  // goes before Early.
  TTestBox* early = Add("Early", nullptr);
  auto* inner = Add<TTestPanel>("Inner", Form.get());
  early->SetParent(inner);
  Add("Late", inner);
  Form.reset();
  // Only the "+" entries from building remain, because no removal is logged while the containers
  // themselves are being destroyed.
  EXPECT_EQ(gControlChanges, (TNames{"+Inner", "+Early", "+Late"})) << "the dying containers were told nothing";
}

TEST_F(ControlTreeTest, DeletingWithoutFreeStillUnlinksBothWays) {
  auto* panel = Add<TTestPanel>("Panel", Form.get());
  // The box is taken out of its owning handle and destroyed by plain delete rather than Free, so
  // the parent link must be undone on that path as well.
  std::unique_ptr<TTestBox> child(TComponent::Create<TTestBox>().release());  // deleted, not freed
  child->SetParent(panel);
  child.reset();
  EXPECT_EQ(panel->ControlCount(), 0);
  auto orphan = TComponent::Create<TTestBox>();
  orphan->SetParent(panel);
  // The panel is removed from Form's owned list first, so Form does not destroy it a second time
  // when the fixture ends.
  Form->RemoveComponent(panel);
  delete panel;
  EXPECT_EQ(orphan->Parent(), nullptr);
  EXPECT_EQ(Form->ControlCount(), 0);
  orphan.reset();
}

// ---- hints ----------------------------------------------------------------------------------------------------------

TEST_F(ControlTreeTest, ShowHintFollowsTheParentWhileParentShowHintIsOn) {
  auto* panel = Add<TTestPanel>("Panel", Form.get());
  TTestBox* box = Add("Box", panel);
  // A new child follows its parent by default. Form starts with ShowHint off, so the box's value
  // is off too.
  EXPECT_TRUE(box->ParentShowHint());
  EXPECT_FALSE(box->ShowHint());

  Form->SetShowHint(true);
  EXPECT_TRUE(panel->ShowHint());
  EXPECT_TRUE(box->ShowHint()) << "passed on through the panel";
  EXPECT_FALSE(Form->ParentShowHint()) << "setting ShowHint ends following the parent";

  box->SetShowHint(false);
  EXPECT_FALSE(box->ParentShowHint());
  // Turning the form's ShowHint off and on again would reach the box if it still followed; it must
  // stay off.
  Form->SetShowHint(false);
  Form->SetShowHint(true);
  EXPECT_FALSE(box->ShowHint()) << "no longer follows";

  box->SetParentShowHint(true);
  EXPECT_TRUE(box->ShowHint()) << "takes the parent's at once";

  // Late starts unparented, so it only picks up the panel's setting when SetParent links it in.
  TTestBox* late = Add("Late", nullptr);
  late->SetParent(panel);
  EXPECT_TRUE(late->ShowHint()) << "takes it when it joins";
}

// ---- change reports ------------------------------------------------------------------------------------------------

struct TSetterCase {
  const char* Name;
  std::function<void(TTestBox&)> Set;
};

// Each setter is applied twice: the first call changes the value, the second repeats it.
const TSetterCase kSetterCases[] = {
    {"Bounds", [](TTestBox& b) { b.SetBounds(1, 2, 3, 4); }},
    {"Left", [](TTestBox& b) { b.SetLeft(9); }},
    {"Visible", [](TTestBox& b) { b.SetVisible(false); }},
    {"Enabled", [](TTestBox& b) { b.SetEnabled(false); }},
    {"Text", [](TTestBox& b) { b.SetText("caption"); }},
    {"Color", [](TTestBox& b) { b.SetColor(0x123456); }},
};

void PrintTo(const TSetterCase& C, std::ostream* Os) { *Os << C.Name; }

// Reuses the fixture so each parameterised case gets its own Form and Add.
class SetterTest : public ControlTreeTest, public ::testing::WithParamInterface<TSetterCase> {};

TEST_P(SetterTest, InvalidatesOnlyWhenTheValueChanges) {
  TTestBox* box = Add("Box", Form.get());
  // Creating and parenting the box may already have invalidated it, so the count starts from zero
  // before the first set.
  box->Invalidations = 0;
  GetParam().Set(*box);
  EXPECT_EQ(box->Invalidations, 1);
  GetParam().Set(*box);
  EXPECT_EQ(box->Invalidations, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, SetterTest, ::testing::ValuesIn(kSetterCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ControlTreeTest, OnResizeFiresForSizeChangesOnly) {
  TTestBox* box = Add("Box", Form.get());
  box->SetBounds(0, 0, 10, 10);
  int fired = 0;
  box->OnResize = [&](TObject* Sender) {
    EXPECT_EQ(Sender, box);
    ++fired;
  };
  // Moving the box without changing its size must not fire the handler. Changing the width from 10
  // to 11 fires it once.
  box->SetBounds(5, 5, 10, 10);
  EXPECT_EQ(fired, 0);
  box->SetBounds(5, 5, 11, 10);
  EXPECT_EQ(fired, 1);
  // alClient stretches the box from 11 by 10 to the form's full 200 by 100, a size change that
  // fires the handler a second time.
  box->SetAlign(alClient);  // resized by the layout
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(box->BoundsRect(), Bounds(0, 0, 200, 100));
}

}  // namespace
}  // namespace korvella::test
