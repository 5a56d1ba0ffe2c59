// The HTML control base: HTML names, the tab order within the lists of forms and frames, the tab index on the tag,
// font, colour, visibility and the extra tag parameters.
#include "Lib/forms/KVBaseHTMLControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/forms/KVControlTestSupport.h"

namespace korvella::test {
namespace {

// ---- HTML names -----------------------------------------------------------------------------------------------------

struct THTMLNameCase {
  const char* Where;
  const char* Name;
  // Places the control (created by the test under Root) and returns it.
  std::function<TTestEdit*(TComponent* ARoot, const std::string& AName)> Place;
  const char* Expected;
};

// Builds a container named "Holder" with the given prefix on ARoot. It then creates the edit,
// owned by AOwner when one is given and by ARoot otherwise, and parents the edit on that
// container.
TTestEdit* OnContainer(TComponent* ARoot, const std::string& AName, const std::string& APrefix,
                       TComponent* AOwner = nullptr) {
  auto* container = Make<TTestContainer>(ARoot, "Holder");
  container->Prefix = APrefix;
  auto* edit = Make<TTestEdit>(AOwner != nullptr ? AOwner : ARoot, AName);
  edit->SetParent(container);
  return edit;
}

// The expected names are the control's name upper-cased. A parent container's prefix is appended
// after it; when the parent is not a container, the owning frame's name comes first. The prefix is
// upper-cased too: "Reg" gives "EDIT1REG".
const std::vector<THTMLNameCase> kHTMLNames = {
    {"on a form", "Edit1", [](TComponent* r, const std::string& n) { return OnContainer(r, n, ""); }, "EDIT1"},
    {"on the region of frame Frame1", "Edit1",
     [](TComponent* r, const std::string& n) { return OnContainer(r, n, "FRAME1"); }, "EDIT1FRAME1"},
    {"prefix in any case", "eDit1", [](TComponent* r, const std::string& n) { return OnContainer(r, n, "Reg"); },
     "EDIT1REG"},
    {"owned by frame Frame1, its parent no container", "Edit1",
     [](TComponent* r, const std::string& n) {
       auto* frame = Make<TFrame>(r, "Frame1");
       auto* edit = Make<TTestEdit>(frame, n);
       edit->SetParent(frame);
       return edit;
     },
     "FRAME1EDIT1"},
    {"owned by a frame but placed on a container: the container decides", "Edit1",
     [](TComponent* r, const std::string& n) { return OnContainer(r, n, "", Make<TFrame>(r, "Frame1")); },
     "EDIT1"},
    {"without parent", "edit1", [](TComponent* r, const std::string& n) { return Make<TTestEdit>(r, n); }, "EDIT1"},
};

TEST(KVHTMLNameTest, NameWithTheContainersPrefixOrAfterTheOwnerFrameUpperCased) {
  for (const THTMLNameCase& c : kHTMLNames) {
    SCOPED_TRACE(c.Where);
    TFreeList keep;
    // The root is handed to keep. Every control and frame built by the case is owned by the root
    // or by a frame the root owns.
    TComponent* root = keep.Keep(Make<TComponent>(nullptr));
    TTestEdit* edit = c.Place(root, c.Name);
    EXPECT_EQ(edit->get_HTMLName(), c.Expected);
    EXPECT_EQ(edit->get_ComponentName(), c.Expected);
  }
}

// ---- tab order ------------------------------------------------------------------------------------------------------

// A control that takes no part in the tab order.
class TNoTabControl : public TTestHTMLControl {
 public:
  KV_CLASS(TNoTabControl, TTestHTMLControl)
  bool get_HasTabOrder() const override { return false; }
};

// A form-like container whose controls keep their tab order in its list, and which renders page-wide positions.
class TabOrderTest : public ::testing::Test {
 protected:
  // The form names itself as the owner form for tabs. Controls parented on it therefore find Form
  // and keep their order in Form->Tabs.
  void SetUp() override {
    Form = Make<TTestContainer>(nullptr, "Form1");
    Form->OwnerFormOfTabs = Form;
  }
  void TearDown() override { Free(Form); }

  // The control is owned by Form; SetParent is the step that puts it into a tab list.
  TTestHTMLControl* Placed(const std::string& AName, TWinControl* AParent) {
    auto* control = Make<TTestHTMLControl>(Form, AName);
    control->SetParent(AParent);
    return control;
  }
  std::vector<std::string> Names(const TIndexedList<TComponent>& AList) {
    std::vector<std::string> names;
    for (TComponent* c : AList) names.push_back(c->Name());
    return names;
  }

  TTestContainer* Form = nullptr;
};

// Parenting appends A, B, C. set_TabOrder(0) moves C to the front (C, A, B), so A's position
// becomes 1 and C stores 0. set_TabOrder(-1) then moves C to the end and stores its new position,
// 2.
TEST_F(TabOrderTest, AFirstParentAppendsAndSetTabOrderMovesWithinTheList) {
  TTestHTMLControl* a = Placed("A", Form);
  TTestHTMLControl* b = Placed("B", Form);
  TTestHTMLControl* c = Placed("C", Form);
  EXPECT_EQ(Names(Form->Tabs), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(b->get_TabOrder(), 1);

  c->set_TabOrder(0);
  EXPECT_EQ(Names(Form->Tabs), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_EQ(a->get_TabOrder(), 1);
  EXPECT_EQ(c->HTMLImplementation()->TabOrder, 0);

  c->set_TabOrder(-1);
  EXPECT_EQ(Names(Form->Tabs), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(c->HTMLImplementation()->TabOrder, 2) << "-1 stores the new position";
}

// With A, B, C, D in the list, index 5 lies beyond the end. D stays last, so get_TabOrder answers
// its list position 3, while the stored order keeps the requested 5.
TEST_F(TabOrderTest, AnIndexBeyondTheListAppendsButIsStored) {
  Placed("A", Form);
  Placed("B", Form);
  Placed("C", Form);
  TTestHTMLControl* d = Placed("D", Form);
  d->set_TabOrder(5);
  EXPECT_EQ(d->get_TabOrder(), 3);
  EXPECT_EQ(d->HTMLImplementation()->TabOrder, 5);
  d->set_TabOrder(-7);
  EXPECT_EQ(Names(Form->Tabs), (std::vector<std::string>{"A", "B", "C", "D"})) << "a negative index appends";
}

// A control created in csLoading state does not move when given an index. It stays at the end of
// the list, yet the requested 0 is stored.
TEST_F(TabOrderTest, WhileLoadingEveryIndexAppends) {
  Placed("A", Form);
  auto* loading = static_cast<TTestHTMLControl*>(
      TComponent::CreateComponent(&TTestHTMLControl::StaticClass(), Form, TComponentState{csLoading}));
  loading->SetParent(Form);
  loading->set_TabOrder(0);
  EXPECT_EQ(Form->Tabs.back(), loading);
  EXPECT_EQ(loading->HTMLImplementation()->TabOrder, 0);
}

// This container is both owner form and owner frame for tabs. Its own list takes the control, and
// Form's list stays empty.
TEST_F(TabOrderTest, TheOwnerFramesListComesBeforeTheFormsAndAFrameParentReappends) {
  auto* frameRegion = Make<TTestContainer>(Form, "FrameRegion");
  frameRegion->OwnerFormOfTabs = Form;
  frameRegion->OwnerFrameOfTabs = frameRegion;
  TTestHTMLControl* inFrame = Placed("InFrame", frameRegion);
  EXPECT_EQ(Names(frameRegion->Tabs), std::vector<std::string>{"InFrame"});
  EXPECT_TRUE(Form->Tabs.empty());
  EXPECT_EQ(inFrame->OwnerForm(), Form);
  EXPECT_EQ(inFrame->OwnerFrame(), frameRegion);

  // Moving onto a frame lying on the form: the form's list takes it (at the end).
  Placed("A", Form);
  auto* frame = Make<TFrame>(Form, "Frame1");
  frame->SetParent(Form);
  // Reparenting onto a frame that lies on the form takes the control out of the region's list and
  // appends it to Form's list after A. OwnerFrame becomes null.
  inFrame->SetParent(frame);
  EXPECT_EQ(Names(Form->Tabs), (std::vector<std::string>{"A", "InFrame"}));
  EXPECT_EQ(inFrame->OwnerForm(), Form);
  EXPECT_EQ(inFrame->OwnerFrame(), nullptr);
}

TEST_F(TabOrderTest, WithoutAListTheStoredOrderIsTheAnswer) {
  // A plain TWinControl gives the control no owner form and no list. get_TabOrder then answers the
  // stored value, which starts at -1, and RealTabOrder stays -1.
  auto* panel = Make<TWinControl>(Form, "Panel1");
  TTestHTMLControl* loose = Placed("Loose", panel);
  EXPECT_EQ(loose->get_TabOrder(), -1);
  loose->set_TabOrder(7);
  EXPECT_EQ(loose->get_TabOrder(), 7);
  EXPECT_EQ(loose->OwnerForm(), nullptr);
  EXPECT_EQ(loose->get_RealTabOrder(), -1);

  auto* none = Make<TNoTabControl>(Form, "None");
  none->SetParent(Form);
  // A control without a tab order ignores the request: its stored order stays -1 and it never
  // enters Form's list.
  none->set_TabOrder(3);
  EXPECT_EQ(none->HTMLImplementation()->TabOrder, -1);
  EXPECT_EQ(std::count(Form->Tabs.begin(), Form->Tabs.end(), none), 0);
}

// ---- the tag --------------------------------------------------------------------------------------------------------

// A control that writes no tab index of its own.
class TSilentTabControl : public TTestHTMLControl {
 public:
  KV_CLASS(TSilentTabControl, TTestHTMLControl)
  bool get_ShouldRenderTabOrder() const override { return false; }
};

// RealTabOrders stands for the page-wide order. b sits at index 2, so its tabindex is 3. a is
// absent and gets 0. silent writes no tabindex at all.
TEST_F(TabOrderTest, TheTagGetsThePageWideTabIndexBeforeTheExtraParameters) {
  TTestHTMLControl* a = Placed("A", Form);
  TTestHTMLControl* b = Placed("B", Form);
  auto* silent = Make<TSilentTabControl>(Form, "S");
  silent->SetParent(Form);
  Form->RealTabOrders = {nullptr, nullptr, b};
  TStringList extra;
  extra.Add("data-x=1");
  // All three controls get the same list. The expected tags show "data-x=1" rendered as a quoted
  // attribute after any tabindex.
  for (TTestHTMLControl* control : {a, b, static_cast<TTestHTMLControl*>(silent)}) control->set_ExtraTagParams(&extra);

  struct TCase {
    TTestHTMLControl* Control;
    const char* Expected;
  };
  for (const TCase& c : std::vector<TCase>{
           {a, "<input id=\"A\" tabindex=\"0\" data-x=\"1\">"},  // not in the page's tab list
           {b, "<input id=\"B\" tabindex=\"3\" data-x=\"1\">"},
           {silent, "<input id=\"S\" data-x=\"1\">"},
       }) {
    // A fresh tag per case keeps the attributes from piling up across cases.
    TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create("input");
    tag->AddStringParam("id", c.Control->Name());
    EXPECT_EQ(c.Control->MakeHTMLTag(tag.get()), c.Expected);
  }
}

// ---- font, colour, visibility, extra parameters --------------------------------------------------------------------

TEST(KVBaseHTMLControlTest, FontColourAndTextChangesInvalidate) {
  TFreeList keep;
  auto* control = keep.Keep(Make<TTestHTMLControl>(nullptr, "Edit1"));
  int before = control->Invalidations;
  // Setting the colour invalidates exactly once.
  control->set_WebColor(clRed);
  EXPECT_EQ(control->get_WebColor(), clRed);
  EXPECT_EQ(control->Invalidations, ++before);

  TKVFont font;
  font.SetSize(14);
  control->set_WebFont(&font);
  EXPECT_GT(control->Invalidations, before);
  // This changes only the caller's font. The control holds its own copy, so the control's size
  // stays 14.
  font.SetSize(20);
  EXPECT_EQ(control->get_WebFont()->GetSize(), 14) << "the control keeps a copy";
  before = control->Invalidations;
  // A change made through the control's own font invalidates once more.
  control->get_WebFont()->SetSize(9);
  EXPECT_EQ(control->Invalidations, before + 1);

  // Setting the text adds a second invalidation on top of the font change.
  control->SetText("new text");
  EXPECT_EQ(control->Invalidations, before + 2);
}

TEST(KVBaseHTMLControlTest, VisibilityIsKeptByTheDelegateAndThePlatform) {
  TFreeList keep;
  auto* control = keep.Keep(Make<TTestHTMLControl>(nullptr, "Edit1"));
  EXPECT_TRUE(control->get_Visible());
  control->Hide();
  EXPECT_FALSE(control->get_Visible());
  // Hide must be seen both through get_Visible and through the platform's Visible.
  EXPECT_FALSE(control->Visible());
  control->Show();
  EXPECT_TRUE(control->Visible());
}

TEST(KVBaseHTMLControlTest, ExtraParameterChangesInvalidateAtRunTimeOnly) {
  TFreeList keep;
  auto* control = keep.Keep(Make<TTestHTMLControl>(nullptr, "Edit1"));
  int before = control->Invalidations;
  // Changing the extra parameter list invalidates once per change.
  control->get_ExtraTagParams()->Add("a=1");
  EXPECT_EQ(control->Invalidations, before + 1);
  TStringList lines;
  lines.Add("b=2");
  // Assigning a new list must keep the control hooked to changes of its own list, as the next
  // check shows.
  control->set_ExtraTagParams(&lines);
  before = control->Invalidations;
  control->get_ExtraTagParams()->Add("c=3");
  EXPECT_EQ(control->Invalidations, before + 1) << "still hooked after the list was assigned";

  auto* designer = keep.Keep(Make<TComponent>(nullptr));
  designer->SetDesigning(true);
  // Under a designing owner the same change invalidates nothing.
  auto* designed = Make<TTestHTMLControl>(designer, "Edit2");
  before = designed->Invalidations;
  designed->get_ExtraTagParams()->Add("a=1");
  EXPECT_EQ(designed->Invalidations, before);
}

TEST(KVBaseHTMLControlTest, StartsEditableWithoutFormEncodingOrTabOrder) {
  TFreeList keep;
  auto* control = keep.Keep(Make<TTestHTMLControl>(nullptr, "Edit1"));
  EXPECT_TRUE(control->get_Editable());
  EXPECT_TRUE(control->get_NonEditableAsLabel());
  EXPECT_EQ(control->get_ControlEncode(), ceNone);
  EXPECT_TRUE(control->GetAutoSize());
  EXPECT_TRUE(control->ShowHint());
  EXPECT_FALSE(control->NeedsFormTag());
  EXPECT_EQ(control->HTMLImplementation()->TabOrder, -1);
}

// A control whose content asks for a size of its own (as a label's caption does).
class TFittingControl : public TTestHTMLControl {
 public:
  // Reports a fitted size only when FitWidth is non-zero; the height is always 17.
  KV_CLASS(TFittingControl, TTestHTMLControl)
  int FitWidth = 0;
  bool CanAutoSize(int& NewWidth, int& NewHeight) override {
    if (FitWidth == 0) return false;
    NewWidth = FitWidth;
    NewHeight = 17;
    return true;
  }
};

// With auto size off, the control keeps 100×40 even though a fit is available. Switching it on
// fits at once to 61×17 and keeps the position 4,5. When CanAutoSize reports nothing, the bounds
// stay unchanged.
TEST(KVBaseHTMLControlTest, SwitchingAutoSizeOnFitsTheControlAtOnce) {
  TFreeList keep;
  auto* control = keep.Keep(Make<TFittingControl>(nullptr, "Label1"));
  control->SetBounds(4, 5, 100, 40);
  control->SetAutoSize(false);
  control->FitWidth = 61;
  EXPECT_EQ(control->BoundsRect(), Bounds(4, 5, 100, 40)) << "switched off, the size stays";
  control->SetAutoSize(true);
  EXPECT_EQ(control->BoundsRect(), Bounds(4, 5, 61, 17));
  control->FitWidth = 0;
  control->SetAutoSize(true);
  EXPECT_EQ(control->BoundsRect(), Bounds(4, 5, 61, 17)) << "nothing to fit: unchanged";
}

}  // namespace
}  // namespace korvella::test
