// The container base and the HTML form base: construction and design-time warnings, parent-change hooks, the
// component list kept through control changes, resizing, client rectangle and visibility, forced alignment of
// nested containers and frames, the design surface, and the page colours.
#include "Lib/forms/KVVCLBaseContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Lib/core/KVException.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVBaseHTMLForm.h"
#include "platform/classes/FormReader.h"
#include "platform/classes/FormWriter.h"
#include "tests/forms/KVControlTestSupport.h"

namespace korvella {

// Placed in namespace korvella so that gtest finds it by argument-dependent lookup and prints a
// failed TRect comparison as position and size.
static void PrintTo(const TRect& R, std::ostream* Os) {
  *Os << "(" << R.Left << ", " << R.Top << ", w " << R.Width() << ", h " << R.Height() << ")";
}

namespace test {
namespace {

// Gives "nil" for a null component, so parent logs stay readable.
std::string NameOf(const TComponent* AComponent) { return AComponent == nullptr ? "nil" : AComponent->Name(); }

// The container base with the canvas it leaves abstract; it records what the base tells it.
class TProbeContainer : public TKVBaseContainer {
 public:
  KV_CLASS(TProbeContainer, TKVBaseContainer)
  int Invalidations = 0;
  int Resizings = 0;
  std::vector<std::string> Loads;
  std::vector<std::string> ParentLog;
  std::function<void()> OnPaint;
  // When set, the container asks for the forced alignment while being freed and records here whether it failed.
  bool* AlignFailedWhileFreed = nullptr;
  // The canvas the base binds to the device during WMPaint; the paint test reads its Handle and
  // lock.
  TKVDesignCanvas Canvas;

  TKVDesignCanvas* get_Canvas() override { return &Canvas; }
  void Invalidate() override {
    ++Invalidations;
    inherited::Invalidate();
  }
  void KVResizingContainer() override {
    ++Resizings;
    inherited::KVResizingContainer();
  }
  // Records whether the loading flag is still set when KVLoaded runs; the load test expects
  // "loaded", so the base clears loading first.
  void KVLoaded() override { Loads.push_back(GetLoading() ? "loading" : "loaded"); }
  void ParentChanging(TWinControl* AOldParent, TWinControl* ANewParent) override {
    // The current parent is logged with each hook, which shows whether the hook ran before or
    // after the platform changed the parent.
    ParentLog.push_back("changing " + NameOf(AOldParent) + ">" + NameOf(ANewParent) + " at " + NameOf(Parent()));
  }
  void AfterParentChanging(TWinControl* AOldParent, TWinControl* ANewParent) override {
    ParentLog.push_back("after " + NameOf(AOldParent) + ">" + NameOf(ANewParent) + " at " + NameOf(Parent()));
  }
  void Paint() override {
    if (OnPaint) OnPaint();
  }

 protected:
  // The alignment is asked for before inherited::Dispose, while the tree is still whole. Only
  // Exception is caught, and the flag is set when one is.
  void Dispose(bool Freeing) override {
    if (AlignFailedWhileFreed != nullptr) {
      try {
        ForceAlign();
      } catch (const Exception&) {
        *AlignFailedWhileFreed = true;
      }
    }
    inherited::Dispose(Freeing);
  }
};

// A container that keeps a component list, as forms and regions do.
class TListingContainer : public TProbeContainer, public virtual IKVBaseContainer {
 public:
  // Implements the container interface with a plain vector; every member other than the list ones
  // is an empty stub.
  KV_CLASS(TListingContainer, TProbeContainer)
  std::vector<TComponent*> Listed;

  std::string ContainerName() override { return Name(); }
  std::string ContainerPrefix() override { return {}; }
  std::string ContainerClassname() override { return ClassName(); }
  void DoRender() override {}
  TComponent* InterfaceInstance() override { return this; }
  void KVAddComponent(TComponent* AComponent) override {
    // A component already listed is not added again, so repeated parent changes never list it
    // twice.
    if (KVFindComponent(AComponent) < 0) Listed.push_back(AComponent);
  }
  void KVRemoveComponent(TComponent* AComponent) override { std::erase(Listed, AComponent); }
  int KVFindComponent(TComponent* AComponent) override {
    const auto it = std::find(Listed.begin(), Listed.end(), AComponent);
    return it == Listed.end() ? -1 : static_cast<int>(it - Listed.begin());
  }
  TComponent* FindComponentByName(const std::string&) override { return nullptr; }
  // at() throws on a bad index instead of reading past the vector.
  TComponent* get_Component(int AIndex) override { return Listed.at(static_cast<std::size_t>(AIndex)); }
  int get_KVComponentsCount() override { return static_cast<int>(Listed.size()); }
  TKVContainerContext* InitContainerContext(TKVApplication*) override { return nullptr; }
  void RenderComponents(TKVContainerContext*, TKVPageContext40*) override {}
  TKVContainerContext* get_ContainerContext() override { return nullptr; }
  void set_ContainerContext(TKVContainerContext*) override {}
  bool CheckComponentForRender(TComponent*) override { return false; }
};

// A nested container that is also a framework component (a region), without a list of its own.
class TComponentContainer : public TProbeContainer, public virtual IKVBaseComponent {
 public:
  // Being an IKVBaseComponent is what makes a listing container put this region on its list when
  // it is parented there.
  KV_CLASS(TComponentContainer, TProbeContainer)
  TComponent* InterfaceInstance() override { return this; }
  TStrings* get_ExtraTagParams() const override { return nullptr; }
  void set_ExtraTagParams(const TStrings*) override {}
  bool SupportsSubmit() override { return false; }
  bool SupportsInput() override { return false; }
  TOwned<TKVMarkupLanguageTag> RenderMarkupLanguageTag(TKVCompContext*) override { return nullptr; }
  void AddFreeNotifier(TObject*) override {}
  void RemoveFreeNotifier(TObject*) override {}
  std::string get_ComponentName() const override { return Name(); }
};

// A region that keeps its own visibility beside the platform's.
class TOwnVisibilityContainer : public TProbeContainer {
 public:
  KV_CLASS(TOwnVisibilityContainer, TProbeContainer)
  bool OwnVisible = true;
  // Reports its own flag, which can differ from the platform's when SetVisible is called directly;
  // set_Visible keeps both in step.
  bool get_Visible() const override { return OwnVisible; }
  void set_Visible(bool AValue) override {
    OwnVisible = AValue;
    SetVisible(AValue);
  }
};

// A frame that records the left-button presses its window receives.
class TRecordingFrame : public TFrame {
 public:
  KV_CLASS(TRecordingFrame, TFrame)
  std::vector<TWMMouse> Received;
  // Records the press instead of handling it, so the mouse test can check what was delivered and
  // when.
  void WMLButtonDown(const TWMMouse& AMessage) override { Received.push_back(AMessage); }
};

// An HTML form that counts its invalidations.
class TProbeHTMLForm : public TKVBaseHTMLForm {
 public:
  KV_CLASS(TProbeHTMLForm, TKVBaseHTMLForm)
  int Invalidations = 0;
  void Invalidate() override {
    ++Invalidations;
    inherited::Invalidate();
  }
};

template <class T>
T* MakeForm(TComponent* AOwner, const std::string& AName) {
  // Built through TKVBaseForm::CreateBare with the class, then named.
  auto* form = static_cast<T*>(TKVBaseForm::CreateBare(&T::StaticClass(), AOwner));
  form->SetName(AName);
  return form;
}

// A component of class T made while designing (owner null) or owned by AOwner.
template <class T>
T* MakeDesigned(TComponent* AOwner, const std::string& AName) {
  // Made with csDesigning in its state, so it behaves as at design time from construction on.
  auto* component = static_cast<T*>(TComponent::CreateComponent(&T::StaticClass(), AOwner, {csDesigning}));
  component->SetName(AName);
  return component;
}

TControl* MakeBox(TComponent* AOwner, TWinControl* AParent, const std::string& AName, TRect ABounds,
                  TAlign AAlign = alNone) {
  // Bounds are set before the parent and the alignment, so the alignment starts from ABounds.
  auto* box = Make<TControl>(AOwner, AName);
  box->SetBoundsRect(ABounds);
  box->SetParent(AParent);
  box->SetAlign(AAlign);
  return box;
}

// Collects what reaches the warning hook while it lives.
class TWarningLog {
 public:
  TWarningLog() {
    // Replaces the global hook. The destructor resets it to null, so no later code writes into a
    // freed log; only one TWarningLog may live at a time.
    GWarningProc = [this](const std::string& AMsg) { Messages.push_back(AMsg); };
  }
  ~TWarningLog() { GWarningProc = nullptr; }
  // Not copyable, because the hook captures this.
  TWarningLog(const TWarningLog&) = delete;
  TWarningLog& operator=(const TWarningLog&) = delete;
  std::vector<std::string> Messages;
};

// ---- construction ---------------------------------------------------------------------------------------------------

enum class TOwnerKind { None, Plain, Container, Frame };

struct TConstructionCase {
  const char* Label;
  TOwnerKind Owner;
  bool Designing;
  // Whether the single message RSCanUseKVControlOnVCLForm is expected.
  bool Warns;
};

class KVBaseContainerConstructionTest : public ::testing::TestWithParam<TConstructionCase> {};

TEST_P(KVBaseContainerConstructionTest, WarnsOnlyWhenDesignedOnANonFrameworkOwner) {
  const TConstructionCase& c = GetParam();
  TWarningLog warnings;
  TFreeList keep;
  // The owner and the container get the same state, so a designed case designs both.
  const TComponentState state = c.Designing ? TComponentState{csDesigning} : TComponentState{};
  TComponent* owner = nullptr;
  switch (c.Owner) {
    case TOwnerKind::None:
      break;
    case TOwnerKind::Plain:
      owner = keep.Keep(TComponent::CreateComponent(&TComponent::StaticClass(), nullptr, state));
      break;
    case TOwnerKind::Container:
      owner = keep.Keep(TComponent::CreateComponent(&TListingContainer::StaticClass(), nullptr, state));
      break;
    case TOwnerKind::Frame:
      owner = keep.Keep(TComponent::CreateComponent(&TFrame::StaticClass(), nullptr, state));
      break;
  }
  auto* container =
      static_cast<TProbeContainer*>(TComponent::CreateComponent(&TProbeContainer::StaticClass(), owner, state));
  // An owned container goes with its owner; only an unowned one needs TFreeList.
  if (owner == nullptr) keep.Keep(container);

  // Only a container designed on a plain component warns: a framework container or a frame as
  // owner is accepted, and at run time nothing is checked.
  EXPECT_EQ(warnings.Messages,
            c.Warns ? std::vector<std::string>{RSCanUseKVControlOnVCLForm} : std::vector<std::string>{});
  // Double buffering and design mode both follow the designing state; rendering invisible controls
  // starts off in every case.
  EXPECT_EQ(container->DoubleBuffered, c.Designing) << "double buffering only while designing";
  EXPECT_EQ(container->GetDesignMode(), c.Designing);
  EXPECT_FALSE(container->GetRenderInvisibleControls());
}

INSTANTIATE_TEST_SUITE_P(
    Owners, KVBaseContainerConstructionTest,
    ::testing::Values(TConstructionCase{"DesignedWithoutOwner", TOwnerKind::None, true, false},
                      TConstructionCase{"DesignedOnAPlainComponent", TOwnerKind::Plain, true, true},
                      TConstructionCase{"DesignedOnAFrameworkContainer", TOwnerKind::Container, true, false},
                      TConstructionCase{"DesignedOnAFrame", TOwnerKind::Frame, true, false},
                      TConstructionCase{"RunTimeOnAPlainComponent", TOwnerKind::Plain, false, false}),
    [](const auto& AInfo) { return std::string(AInfo.param.Label); });

TEST(KVBaseContainerTest, LoadedRunsKVLoadedOnceLoadingHasEnded) {
  TOwned<TProbeContainer> container(static_cast<TProbeContainer*>(
      TComponent::CreateComponent(&TProbeContainer::StaticClass(), nullptr, TComponentState{csLoading})));
  EXPECT_TRUE(container->GetLoading());
  EXPECT_TRUE(container->Loads.empty());
  container->Loaded();
  EXPECT_EQ(container->Loads, std::vector<std::string>{"loaded"});
  EXPECT_FALSE(container->GetLoading());
}

TEST(KVBaseContainerTest, ParentHooksSurroundARealChangeOnly) {
  TFreeList keep;
  auto* panelA = keep.Keep(Make<TWinControl>(nullptr, "A"));
  auto* panelB = keep.Keep(Make<TWinControl>(nullptr, "B"));
  auto* container = keep.Keep(Make<TProbeContainer>(nullptr, "Region"));
  // Inner is the container's own child, so parenting the container to it would make a cycle.
  auto* inner = Make<TWinControl>(container, "Inner");
  inner->SetParent(container);

  container->SetParent(panelA);
  // The second call names the current parent, so no hook runs: the log has no entries for it.
  container->SetParent(panelA);
  container->SetParent(panelB);
  container->SetParent(nullptr);
  EXPECT_EQ(container->ParentLog, (std::vector<std::string>{"changing nil>A at nil", "after nil>A at A",
                                                             "changing A>B at A", "after A>B at B",
                                                             "changing B>nil at B", "after B>nil at nil"}));

  // A parent the platform refuses: the change is announced but never happens.
  container->ParentLog.clear();
  // The platform refuses the cycle with EInvalidOperation after ParentChanging has run;
  // AfterParentChanging does not run and the parent stays null.
  EXPECT_THROW(container->SetParent(inner), EInvalidOperation);
  EXPECT_EQ(container->ParentLog, std::vector<std::string>{"changing nil>Inner at nil"});
  EXPECT_EQ(container->Parent(), nullptr);
}

TEST(KVBaseContainerTest, TakesANameThatControlsRefuse) {
  TOwned<TProbeContainer> container(Make<TProbeContainer>(nullptr, "Region"));
  // The name is taken exactly as given.
  container->SetName("MainForm_2");
  EXPECT_EQ(container->Name(), "MainForm_2");
}

TEST(KVBaseContainerTest, HasNoTabOrderAndItsWebColorIsThePlatformColor) {
  TOwned<TProbeContainer> container(Make<TProbeContainer>(nullptr, "Region"));
  // The tab order stays -1 whatever is set.
  container->set_TabOrder(5);
  EXPECT_EQ(container->get_TabOrder(), -1);

  // WebColor and the platform Color are one value, whichever side sets it.
  container->set_WebColor(clYellow);
  EXPECT_EQ(container->Color(), clYellow);
  container->SetColor(clNavy);
  EXPECT_EQ(container->get_WebColor(), clNavy);

  container->SetRenderInvisibleControls(true);
  EXPECT_TRUE(container->GetRenderInvisibleControls());
}

// ---- the component list ------------------------------------------------------------------------------------------

TEST(KVBaseContainerListTest, FramesAndFrameworkComponentsJoinAndLeaveWithTheirParent) {
  TFreeList keep;
  auto* owner = keep.Keep(Make<TComponent>(nullptr));
  auto* form = keep.Keep(Make<TListingContainer>(nullptr, "Form"));
  auto* other = keep.Keep(Make<TListingContainer>(nullptr, "Other"));
  auto* frame = Make<TFrame>(owner, "Frame1");
  auto* region = Make<TComponentContainer>(owner, "Region1");
  auto* box = Make<TControl>(owner, "Box");

  frame->SetParent(form);
  region->SetParent(form);
  box->SetParent(form);
  // Box is neither a frame nor a framework component, so it is a child without being listed.
  EXPECT_EQ(form->Listed, (std::vector<TComponent*>{frame, region})) << "a plain control is not listed";

  // A move lists the frame on the new container and takes it off the old one.
  frame->SetParent(other);
  EXPECT_EQ(form->Listed, std::vector<TComponent*>{region});
  EXPECT_EQ(other->Listed, std::vector<TComponent*>{frame});
}

TEST(KVBaseContainerListTest, AComponentFreedWhileListedLeavesTheList) {
  TFreeList keep;
  auto* owner = keep.Keep(Make<TComponent>(nullptr));
  auto* form = keep.Keep(Make<TListingContainer>(nullptr, "Form"));
  auto* frame = Make<TFrame>(owner, "Frame1");
  auto* region = Make<TComponentContainer>(owner, "Region1");
  auto* edit = Make<TTestHTMLControl>(owner, "Edit1");
  for (TControl* control : std::vector<TControl*>{frame, region, edit}) control->SetParent(form);
  ASSERT_EQ(form->Listed.size(), 3u);

  // Freeing a listed component takes it off the list; once all three are gone, the form has no
  // controls left either.
  Free(frame);
  Free(region);
  EXPECT_EQ(form->Listed, std::vector<TComponent*>{edit});
  Free(edit);
  EXPECT_TRUE(form->Listed.empty());
  EXPECT_EQ(form->ControlCount(), 0);
}

TEST(KVBaseContainerListTest, AContainerFreedFirstLetsItsFramesGo) {
  TFreeList keep;
  auto* owner = keep.Keep(Make<TComponent>(nullptr));
  auto* frame = Make<TFrame>(owner, "Frame1");
  auto* form = Make<TListingContainer>(nullptr, "Form");
  frame->SetParent(form);
  ASSERT_EQ(form->Listed, std::vector<TComponent*>{frame});
  // The frame is owned elsewhere, so it survives its container with a null parent and is freed
  // later by its owner.
  Free(form);
  EXPECT_EQ(frame->Parent(), nullptr);
}

TEST(KVBaseContainerListTest, AContainerWithoutAListTakesFramesWithoutListingThem) {
  TFreeList keep;
  auto* region = keep.Keep(Make<TProbeContainer>(nullptr, "Region"));
  auto* frame = keep.Keep(Make<TFrame>(nullptr, "Frame1"));
  // TProbeContainer keeps no list, so a frame is parented there without being listed, and leaves
  // without error.
  frame->SetParent(region);
  EXPECT_EQ(frame->Parent(), region);
  frame->SetParent(nullptr);
  EXPECT_EQ(region->ControlCount(), 0);
}

// ---- size, client rectangle and visibility ----------------------------------------------------------------------

TEST(KVBaseContainerTest, AChangeOfSizeRunsTheResizeHookAndInvalidates) {
  TOwned<TProbeContainer> container(Make<TProbeContainer>(nullptr, "Region"));
  // From the default size this is a real resize, so the hook runs once.
  container->SetBounds(0, 0, 100, 50);
  ASSERT_EQ(container->Resizings, 1);
  int before = container->Invalidations;
  // Only the position changes: one invalidation for the new bounds and no resize hook.
  container->SetBounds(10, 10, 100, 50);
  EXPECT_EQ(container->Resizings, 1) << "a move is no resize";
  EXPECT_EQ(container->Invalidations, before + 1);
  before = container->Invalidations;
  container->SetBounds(10, 10, 120, 50);
  EXPECT_EQ(container->Resizings, 2);
  // A change of width runs the hook, and its call to the inherited hook invalidates once more: two
  // in all.
  EXPECT_EQ(container->Invalidations, before + 2) << "the new bounds and the resize hook";
}

struct TClientRectCase {
  const char* Label;
  bool Designing;
  TRect ChildBounds;
};

class KVBaseContainerClientRectTest : public ::testing::TestWithParam<TClientRectCase> {};

TEST_P(KVBaseContainerClientRectTest, BordersReduceTheLayoutAreaOnlyWhileDesigning) {
  const TClientRectCase& c = GetParam();
  TFreeList keep;
  auto* container = keep.Keep(c.Designing ? MakeDesigned<TProbeContainer>(nullptr, "Region")
                                          : Make<TProbeContainer>(nullptr, "Region"));
  container->SetBounds(0, 0, 300, 200);
  // With a border of 8 on 300 x 200, a designed client-aligned child gets 300 - 2 * 8 = 284 by 200
  // - 2 * 8 = 184 at (8, 8). At run time it gets the whole 300 x 200.
  container->SetBorderWidth(8);
  TControl* child = MakeBox(container, container, "Child", Bounds(5, 5, 10, 10), alClient);

  // Both client rectangles stay the full area in either mode; the border only narrows the layout.
  EXPECT_EQ(container->GetClientRect(), Rect(0, 0, 300, 200));
  EXPECT_EQ(container->ClientRect(), Rect(0, 0, 300, 200));
  EXPECT_EQ(child->BoundsRect(), c.ChildBounds);
}

INSTANTIATE_TEST_SUITE_P(Modes, KVBaseContainerClientRectTest,
                         ::testing::Values(TClientRectCase{"RunTime", false, Bounds(0, 0, 300, 200)},
                                           TClientRectCase{"Designing", true, Bounds(8, 8, 284, 184)}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Label); });

TEST(KVBaseContainerTest, AnAlignmentRequestBringsItsOwnVisibilityInLineWithThePlatform) {
  TOwned<TOwnVisibilityContainer> region(Make<TOwnVisibilityContainer>(nullptr, "Region"));
  const int before = region->Invalidations;
  // The direct platform call invalidates once, and the realignment it causes brings OwnVisible in
  // line and invalidates again.
  region->SetVisible(false);
  EXPECT_FALSE(region->get_Visible());
  EXPECT_EQ(region->Invalidations, before + 2) << "the platform's and the one of the realignment";

  // Both flags already agree, so the request changes and invalidates nothing.
  region->RequestAlign();
  EXPECT_EQ(region->Invalidations, before + 2) << "nothing to bring in line";
}

// ---- forced alignment ----------------------------------------------------------------------------------------------

// A form of 640 x 480 at run time with a frame Frame1 on it.
class KVForceAlignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Frames and regions belong to Owner, which is kept apart from the form; Keep frees both when
    // the test ends.
    Owner = Keep.Keep(Make<TComponent>(nullptr));
    Form = Keep.Keep(MakeForm<TKVBaseForm>(nullptr, "Form1"));
    Form->SetBounds(0, 0, 640, 480);
    Frame = Make<TFrame>(Owner, "Frame1");
    Frame->SetParent(Form);
  }

  // A container named AName on AParent, owned by Owner.
  TProbeContainer* Region(TWinControl* AParent, const std::string& AName, TAlign AAlign) {
    auto* region = Make<TProbeContainer>(Owner, AName);
    region->SetParent(AParent);
    region->SetAlign(AAlign);
    return region;
  }

  // Returns the message of EKVNoFrameContainer, or "no failure"; any other exception passes
  // through to the test.
  static std::string FailureOf(TKVBaseContainer* AContainer) {
    try {
      AContainer->ForceAlign();
    } catch (const EKVNoFrameContainer& e) {
      return e.Message;
    }
    return "no failure";
  }

  TFreeList Keep;
  TComponent* Owner = nullptr;
  TKVBaseForm* Form = nullptr;
  TFrame* Frame = nullptr;
};

struct TFrameRegionCase {
  const char* Label;
  TAlign FrameAlign;
  TAlign RegionAlign;
  TRect RegionBounds;
  TRect InnerBounds;  // a control aligned alBottom, 20 high, inside the region
};

class KVForceAlignFrameTest : public KVForceAlignTest, public ::testing::WithParamInterface<TFrameRegionCase> {};

TEST_P(KVForceAlignFrameTest, AClientAlignedRegionTakesTheFramesBounds) {
  const TFrameRegionCase& c = GetParam();
  // Worked for FrameInPlace: the region takes the frame's (40, 30, 200 x 100), and the inner
  // control, 20 high and aligned to the bottom, lands at 100 - 20 = 80. FrameFillingTheForm gives
  // 640 x 480 and 480 - 20 = 460, while a region that is not client-aligned keeps its 60 x 60,
  // giving 60 - 20 = 40.
  Frame->SetBounds(40, 30, 200, 100);
  Frame->SetAlign(c.FrameAlign);
  TProbeContainer* region = Region(Frame, "Region1", c.RegionAlign);
  region->SetBounds(5, 5, 50, 50);
  TControl* inner = MakeBox(Owner, region, "Inner", Bounds(0, 0, 10, 20));
  inner->SetAlign(alBottom);
  region->SetBounds(5, 5, 60, 60);  // nothing at run time lays out the region but the form

  Form->ForceAlign();
  EXPECT_EQ(region->BoundsRect(), c.RegionBounds);
  EXPECT_EQ(inner->BoundsRect(), c.InnerBounds);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, KVForceAlignFrameTest,
    ::testing::Values(
        TFrameRegionCase{"FrameInPlace", alNone, alClient, Bounds(40, 30, 200, 100), Bounds(0, 80, 200, 20)},
        TFrameRegionCase{"FrameFillingTheForm", alClient, alClient, Bounds(0, 0, 640, 480), Bounds(0, 460, 640, 20)},
        TFrameRegionCase{"RegionNotClientAligned", alNone, alNone, Bounds(5, 5, 60, 60), Bounds(0, 40, 60, 20)}),
    [](const auto& AInfo) { return std::string(AInfo.param.Label); });

TEST_F(KVForceAlignTest, NestedContainersAreAlignedAtAnyDepth) {
  // The frame leaves the form first, so it can be placed deeper in the tree.
  Frame->SetParent(nullptr);
  TProbeContainer* outer = Region(Form, "Outer", alLeft);
  outer->SetWidth(300);
  TProbeContainer* middle = Region(outer, "Middle", alTop);
  middle->SetHeight(150);
  Frame->SetBounds(10, 20, 100, 80);
  Frame->SetParent(middle);
  TProbeContainer* deep = Region(Frame, "Deep", alClient);

  // Outer, aligned left and 300 wide, spans the form's 480 in height; middle takes the top 150 of
  // outer; deep, inside the frame, takes the frame's own (10, 20, 100 x 80).
  Form->ForceAlign();
  EXPECT_EQ(outer->BoundsRect(), Bounds(0, 0, 300, 480));
  EXPECT_EQ(middle->BoundsRect(), Bounds(0, 0, 300, 150));
  EXPECT_EQ(deep->BoundsRect(), Bounds(10, 20, 100, 80));
}

TEST_F(KVForceAlignTest, AFrameWithoutAContainerFailsTheAlignment) {
  // A frame with no container inside it fails the alignment, and a plain control inside it does
  // not count as one.
  EXPECT_EQ(FailureOf(Form), RSMissingContainerOnFrame);
  MakeBox(Owner, Frame, "Box", Bounds(0, 0, 10, 10), alClient);
  EXPECT_EQ(FailureOf(Form), "Frame container not found.") << "a plain control is no container";

  TProbeContainer* nested = Region(Form, "Nested", alNone);
  Frame->SetParent(nested);
  EXPECT_EQ(FailureOf(Form), RSMissingContainerOnFrame) << "also deeper in the tree";
  // The failure can also be caught as EKVException.
  EXPECT_THROW(Form->ForceAlign(), EKVException);
}

// Freeing cannot fail: a tree on its way out is not aligned (a frame in it may have lost its container already).
TEST(KVForceAlignLoadingTest, NothingHappensWhileTheContainerIsFreed) {
  TOwned<TComponent> owner(Make<TComponent>(nullptr));
  auto* container = Make<TProbeContainer>(owner.get(), "Region");
  auto* frame = Make<TFrame>(container, "Frame1");
  frame->SetParent(container);
  // Checked first: this tree fails when it is aligned normally.
  ASSERT_THROW(container->ForceAlign(), EKVNoFrameContainer);
  bool failed = false;
  container->AlignFailedWhileFreed = &failed;
  // Free runs Dispose, and Dispose asks for the alignment. Because failed stays false, the
  // alignment does nothing while the container is freed, and the container still leaves its
  // owner's list.
  Free(container);
  EXPECT_FALSE(failed);
  EXPECT_EQ(owner->ComponentCount(), 0);
}

TEST(KVForceAlignLoadingTest, NothingHappensWhileTheContainerLoads) {
  TFreeList keep;
  auto* container = keep.Keep(static_cast<TProbeContainer*>(
      TComponent::CreateComponent(&TProbeContainer::StaticClass(), nullptr, TComponentState{csLoading})));
  container->SetBounds(0, 0, 100, 100);
  auto* frame = keep.Keep(Make<TFrame>(nullptr, "Frame1"));
  frame->SetParent(container);
  // While loading, the alignment is skipped; after Loaded, the same tree fails.
  EXPECT_NO_THROW(container->ForceAlign());
  container->Loaded();
  EXPECT_THROW(container->ForceAlign(), EKVNoFrameContainer);
}

struct TRequestCase {
  const char* Label;
  bool Designing;
  TRect RegionBounds;
};

class KVContainerAlignRequestTest : public ::testing::TestWithParam<TRequestCase> {};

// A frame region stands in the frame's place only through the forced alignment of the run time; while designing
// the platform keeps it inside the frame.
TEST_P(KVContainerAlignRequestTest, AtRunTimeARequestAlignsTheParentContainersTree) {
  const TRequestCase& c = GetParam();
  TFreeList keep;
  auto* designer = keep.Keep(Make<TComponent>(nullptr));
  // The owner's designing state decides the mode of the test.
  if (c.Designing) designer->SetDesigning(true);
  auto* form = MakeForm<TKVBaseForm>(designer, "Form1");
  form->SetBounds(0, 0, 640, 480);
  auto* frame = Make<TFrame>(designer, "Frame1");
  frame->SetBounds(40, 30, 200, 100);
  frame->SetParent(form);
  auto* region = Make<TProbeContainer>(designer, "Region1");
  region->SetParent(frame);
  region->SetAlign(alClient);
  auto* side = Make<TProbeContainer>(designer, "Side");
  side->SetParent(form);

  // Aligning Side asks for an alignment. At run time this forces the form's tree, so the region
  // takes the frame's place at (40, 30). While designing, the region stays inside the frame at (0,
  // 0).
  side->SetAlign(alRight);
  EXPECT_EQ(region->BoundsRect(), c.RegionBounds);
}

INSTANTIATE_TEST_SUITE_P(Modes, KVContainerAlignRequestTest,
                         ::testing::Values(TRequestCase{"RunTime", false, Bounds(40, 30, 200, 100)},
                                           TRequestCase{"Designing", true, Bounds(0, 0, 200, 100)}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Label); });

// ---- design surface ------------------------------------------------------------------------------------------------

bool LockedElsewhere(TKVDesignCanvas& ACanvas) {
  // A second thread tries the lock, so the answer does not depend on the test's own thread holding
  // it. The lock is released at once if taken, and the result is true only when the other thread
  // failed.
  bool taken = false;
  std::thread([&] {
    taken = ACanvas.TryLock();
    if (taken) ACanvas.Unlock();
  }).join();
  return !taken;
}

class KVContainerPaintTest : public ::testing::TestWithParam<bool> {};

TEST_P(KVContainerPaintTest, PaintingBindsLocksAndMarksTheCanvasForItsDurationOnly) {
  // When true, Paint throws, to show that binding, lock and marking are all undone on failure too.
  const bool fails = GetParam();
  TOwned<TProbeContainer> container(Make<TProbeContainer>(nullptr, "Region"));
  int device = 0;
  bool bound = false;
  bool locked = false;
  bool custom = false;
  container->OnPaint = [&] {
    bound = container->Canvas.Handle == &device;
    locked = LockedElsewhere(container->Canvas);
    custom = container->CustomPainting();
    if (fails) throw std::runtime_error("paint failed");
  };

  if (fails)
    EXPECT_THROW(container->WMPaint(&device), std::runtime_error);
  else
    container->WMPaint(&device);
  // Read inside Paint: the device was bound, the lock was held, and CustomPainting was set.
  EXPECT_TRUE(bound);
  EXPECT_TRUE(locked);
  EXPECT_TRUE(custom);
  // Afterwards the handle is unbound, the lock is free and the marking is cleared.
  EXPECT_EQ(container->Canvas.Handle, nullptr);
  EXPECT_FALSE(LockedElsewhere(container->Canvas));
  EXPECT_FALSE(container->CustomPainting());
}

INSTANTIATE_TEST_SUITE_P(Outcomes, KVContainerPaintTest, ::testing::Values(false, true),
                         [](const auto& AInfo) { return std::string(AInfo.param ? "Failing" : "Succeeding"); });

enum class TPressPlacement { FrameOnForm, FrameOnPanel, OnFormDirectly };

struct TPressCase {
  const char* Label;
  TPressPlacement Placement;
  TMouseKeys Keys;
  bool PassedOn;
};

class KVContainerMouseTest : public ::testing::TestWithParam<TPressCase> {};

TEST_P(KVContainerMouseTest, OnlyAPlainLeftPressOnAFrameOnAFormIsPassedToTheFrame) {
  const TPressCase& c = GetParam();
  TFreeList keep;
  auto* designer = keep.Keep(Make<TComponent>(nullptr));
  designer->SetDesigning(true);
  auto* form = MakeForm<TKVBaseForm>(designer, "Form1");
  auto* panel = Make<TWinControl>(designer, "Panel1");
  auto* frame = Make<TRecordingFrame>(designer, "Frame1");
  auto* region = Make<TProbeContainer>(designer, "Region1");
  // FrameOnPanel puts the frame on a plain control instead of the form.
  frame->SetParent(c.Placement == TPressPlacement::FrameOnPanel ? static_cast<TWinControl*>(panel) : form);
  // OnFormDirectly puts the region on the form, with no frame between.
  region->SetParent(c.Placement == TPressPlacement::OnFormDirectly ? static_cast<TWinControl*>(form) : frame);

  region->WMLButtonDown({c.Keys, Point(12, 34)});
  // Passing on posts one message to the frame; nothing arrives until the posted messages are
  // dispatched.
  ASSERT_EQ(frame->PostedMessageCount(), c.PassedOn ? 1 : 0);
  EXPECT_TRUE(frame->Received.empty()) << "posted, not sent";
  frame->DispatchPostedMessages();
  EXPECT_EQ(frame->PostedMessageCount(), 0);
  // The frame receives no key flags and the same point (12, 34), untranslated.
  const std::vector<TWMMouse> expected =
      c.PassedOn ? std::vector<TWMMouse>{{TMouseKeys{}, Point(12, 34)}} : std::vector<TWMMouse>{};
  EXPECT_EQ(frame->Received, expected) << "no key flags, the same position";
}

// Any extra key or button stops the press; so does a frame that is not on a form, or a region that
// is not on a frame.
INSTANTIATE_TEST_SUITE_P(
    Presses, KVContainerMouseTest,
    ::testing::Values(TPressCase{"PlainOnFrameOnForm", TPressPlacement::FrameOnForm, {mkLButton}, true},
                      TPressCase{"WithShift", TPressPlacement::FrameOnForm, {mkLButton, mkShift}, false},
                      TPressCase{"WithControl", TPressPlacement::FrameOnForm, {mkLButton, mkControl}, false},
                      TPressCase{"WithRightButton", TPressPlacement::FrameOnForm, {mkLButton, mkRButton}, false},
                      TPressCase{"WithMiddleButton", TPressPlacement::FrameOnForm, {mkLButton, mkMButton}, false},
                      TPressCase{"FrameOnAPlainPanel", TPressPlacement::FrameOnPanel, {mkLButton}, false},
                      TPressCase{"ContainerOnTheForm", TPressPlacement::OnFormDirectly, {mkLButton}, false}),
    [](const auto& AInfo) { return std::string(AInfo.param.Label); });

// ---- HTML form colours ---------------------------------------------------------------------------------------------

TEST(KVBaseHTMLFormTest, ANewFormHasNoColoursAndIsWhite) {
  TOwned<TProbeHTMLForm> form(MakeForm<TProbeHTMLForm>(nullptr, "Form1"));
  EXPECT_EQ(form->BGColor(), clNone);
  EXPECT_EQ(form->LinkColor(), clNone);
  EXPECT_EQ(form->TextColor(), clNone);
  EXPECT_EQ(form->VLinkColor(), clNone);
  // With no background colour, the web colour is white.
  EXPECT_EQ(form->get_WebColor(), clWhite);
}

TEST(KVBaseHTMLFormTest, TheBackgroundColourIsTheFormColourOrWhiteWithoutOne) {
  struct TStep {
    TKVColor BGColor;
    TKVColor WebColor;
  };
  const TKVColor white = fromTColor(clWhite);
  const TKVColor black = fromTColor(clBlack);
  // Setting clNone falls back to white each time; black, white and clBtnFace pass through as set.
  const TStep steps[] = {{clRed, clRed},     {clNone, white}, {clNone, white}, {black, black},
                         {white, white},     {clBtnFace, clBtnFace}};
  TOwned<TProbeHTMLForm> form(MakeForm<TProbeHTMLForm>(nullptr, "Form1"));
  for (const TStep& step : steps) {
    const int before = form->Invalidations;
    form->SetBGColor(step.BGColor);
    EXPECT_EQ(form->BGColor(), step.BGColor);
    EXPECT_EQ(form->get_WebColor(), step.WebColor) << "BGColor " << step.BGColor;
    // Every set invalidates, even when the value is unchanged, as with the second clNone.
    EXPECT_GT(form->Invalidations, before);
  }
}

TEST(KVBaseHTMLFormTest, ColoursStreamThroughTheFormResourceAndDefaultsAreLeftOut) {
  // Colour support and the class registration bracket the round trip; the inner block frees both
  // forms before they are undone.
  InitializeKVColor();
  RegisterClass(&TProbeHTMLForm::StaticClass());
  {
    TOwned<TProbeHTMLForm> form(MakeForm<TProbeHTMLForm>(nullptr, "Form1"));
    form->SetBGColor(clYellow);
    form->SetLinkColor(clNavy);
    const std::string text = WriteComponentToText(form.get());
    // TextColor and VLinkColor keep their default clNone, so they are left out of the text.
    EXPECT_EQ(text.find("TextColor"), std::string::npos) << text;
    EXPECT_EQ(text.find("VLinkColor"), std::string::npos) << text;

    TOwned<TProbeHTMLForm> copy(MakeForm<TProbeHTMLForm>(nullptr, "Copy"));
    ReadComponentFromText(text, copy.get());
    EXPECT_EQ(copy->BGColor(), clYellow);
    // The web colour follows the background colour read back from the text.
    EXPECT_EQ(copy->get_WebColor(), clYellow);
    EXPECT_EQ(copy->LinkColor(), clNavy);
    EXPECT_EQ(copy->TextColor(), clNone);
  }
  UnRegisterClass(&TProbeHTMLForm::StaticClass());
  FinalizeKVColor();
}

}  // namespace
}  // namespace test
}  // namespace korvella
