// The control base: the paint-handler registry, painting in the designer, names (refused and automatic), joining
// and leaving containers as the parent changes, the design-time warning and run-time alignment.
#include "Lib/forms/KVBaseControl.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVUtils.h"
#include "platform/classes/FormReader.h"
#include "tests/forms/KVControlTestSupport.h"

namespace korvella::test {
namespace {

// Painters that log which class painted which control, and on which canvas and device.
std::vector<std::string> gPainted;

class TPainterA : public TKVPaintHandler {
 public:
  KV_CLASS(TPainterA, TKVPaintHandler)
  void Paint() override {
    // Paints whatever canvas the control currently holds, so the PaintTo and WMPaint tests see the
    // lent canvas or the device-bound one here.
    TKVDesignCanvas* canvas = GetControlCanvas();
    // The ":bound" suffix is logged only while the canvas has a device handle, which is what the
    // paint-request test checks for.
    gPainted.push_back("A:" + Control()->Name() + (canvas->Handle != nullptr ? ":bound" : ""));
    // One single-point stroke per paint, so tests can count strokes to tell which canvas was drawn
    // on.
    canvas->Polyline({{1, 1}});
  }
};
class TPainterB : public TKVPaintHandler {
 public:
  KV_CLASS(TPainterB, TKVPaintHandler)
  void Paint() override { gPainted.push_back("B:" + Control()->Name()); }
};
class TFailingPainter : public TKVPaintHandler {
 public:
  KV_CLASS(TFailingPainter, TKVPaintHandler)
  void Paint() override {
    // Draws before failing, so a test can see the lent canvas was used and still check what is
    // restored after the exception.
    GetControlCanvas()->Polyline({{2, 2}});
    throw std::runtime_error("painter failed");
  }
};

// The registry, the default painter and the paint log are globals shared by every test, so they
// are reset before and after each one.
class PaintHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    // Finalising drops any registry left by an earlier test; a later lookup then finds no registry
    // at all.
    FinalizeKVBaseControl();
    GDefaultPaintHandler = nullptr;
    gPainted.clear();
  }
  // The class of the painter made for AClassName, or "nil".
  std::string Lookup(const std::string& AClassName) {
    // Null when nothing answers for the class name; the handler is owned here and destroyed when
    // Lookup returns.
    TOwned<TKVPaintHandler> handler = TKVBaseControl::CreatePaintHandler(AClassName, Control);
    if (!handler) return "nil";
    // Every handler made must be bound to the control it was made for.
    EXPECT_EQ(handler->Control(), Control);
    return handler->ClassName();
  }

  TFreeList Keep;
  // A plain component, freed with the fixture through Keep.
  TComponent* Control = Keep.Keep(Make<TComponent>(nullptr, "Edit1"));
};

TEST_F(PaintHandlerTest, LooksUpByClassNameWithTheDefaultForTheRest) {
  struct TStep {
    const char* What;
    std::function<void()> Do;
    std::vector<std::pair<const char*, const char*>> Lookups;  // class name -> painter class
  };
  // The steps run in order and each depends on the registry state left by the one before. The
  // first shows that a default alone gives nothing until a registry exists. Later, unregistering
  // the last name empties the registry without removing it, so the default answers again.
  const std::vector<TStep> steps = {
      {"nothing registered yet: not even the default",
       [] { GDefaultPaintHandler = &TPainterB::StaticClass(); },
       {{"TKVEdit", "nil"}}},
      {"first registration",
       [] { KVRegisterPaintHandler("TKVEdit", &TPainterA::StaticClass()); },
       {{"TKVEdit", "TPainterA"}, {"tkvEDIT", "TPainterA"}, {"TKVButton", "TPainterB"}}},
      {"no default", [] { GDefaultPaintHandler = nullptr; }, {{"TKVButton", "nil"}, {"TKVEdit", "TPainterA"}}},
      {"registering a name again replaces its class",
       [] { KVRegisterPaintHandler("tkvedit", &TPainterB::StaticClass()); },
       {{"TKVEdit", "TPainterB"}}},
      {"unregistering ignores case; a missing name is ignored",
       [] {
         KVUnRegisterPaintHandler("TKVEDIT");
         KVUnRegisterPaintHandler("TKVNothing");
       },
       {{"TKVEdit", "nil"}}},
      {"the emptied registry still exists: the default answers",
       [] { GDefaultPaintHandler = &TPainterA::StaticClass(); },
       {{"TKVEdit", "TPainterA"}}},
      {"finalised: nothing again", [] { FinalizeKVBaseControl(); }, {{"TKVEdit", "nil"}}},
  };
  for (const TStep& step : steps) {
    // Labels any failure below with the step that caused it.
    SCOPED_TRACE(step.What);
    step.Do();
    // The class name is streamed so a failing lookup shows which name it was.
    for (const auto& [className, painter] : step.Lookups) EXPECT_EQ(Lookup(className), painter) << className;
  }
  // Runs after the last step finalised the registry.
  KVUnRegisterPaintHandler("TKVEdit");  // no registry: nothing happens
}

TEST_F(PaintHandlerTest, AClassThatIsNoPainterCannotBeMade) {
  // Registration accepts any class; the check that it can be made as a painter happens only at
  // creation, as EInvalidCast.
  KVRegisterPaintHandler("TKVEdit", &TKVPaintHandler::StaticClass());  // abstract
  KVRegisterPaintHandler("TKVMemo", &TComponent::StaticClass());
  EXPECT_THROW(Lookup("TKVEdit"), EInvalidCast);
  EXPECT_THROW(Lookup("TKVMemo"), EInvalidCast);
}

TEST_F(PaintHandlerTest, AControlWithoutTheControlInterfaceHasNoCanvas) {
  // Control is a plain component, so the painter is made but finds no canvas; only the canvas is
  // checked and Paint is not called.
  KVRegisterPaintHandler("TComponent", &TPainterA::StaticClass());
  TOwned<TKVPaintHandler> handler = TKVBaseControl::CreatePaintHandler("TComponent", Control);
  EXPECT_EQ(handler->GetControlCanvas(), nullptr);
}

// ---- painting in the designer ---------------------------------------------------------------------------------------

class DesignSurfaceTest : public PaintHandlerTest {
 protected:
  TTestHTMLControl* DesignedControl(const std::string& AName) {
    // The owner must be designing before the control is made, since only a designed control gets a
    // painter.
    Designer->SetDesigning(true);
    auto* control = Make<TTestHTMLControl>(Designer, AName);
    // The 30 by 20 size gives the outline corners checked below.
    control->SetBounds(0, 0, 30, 20);
    return control;
  }
  TComponent* Designer = Keep.Keep(Make<TComponent>(nullptr, "Designer"));
};

TEST_F(DesignSurfaceTest, ADesignedControlPaintsThroughThePainterOfItsClass) {
  KVRegisterPaintHandler("TTestHTMLControl", &TPainterA::StaticClass());
  TTestHTMLControl* control = DesignedControl("Edit1");
  ASSERT_NE(control->PaintHandler(), nullptr);
  control->Paint();
  EXPECT_EQ(gPainted, std::vector<std::string>{"A:Edit1"});

  // At run time there is no painter and nothing is painted.
  auto* runTime = Make<TTestHTMLControl>(Control, "Edit2");
  EXPECT_EQ(runTime->PaintHandler(), nullptr);
  runTime->Paint();
  // Not even the outline is drawn at run time.
  EXPECT_TRUE(runTime->get_Canvas()->Strokes().empty());
}

TEST_F(DesignSurfaceTest, WithoutAPainterTheClientRectangleIsOutlinedInBlack) {
  TTestHTMLControl* control = DesignedControl("Edit1");
  EXPECT_EQ(control->PaintHandler(), nullptr);
  // The white pen is overridden: the outline below is black, so Paint sets its own pen color.
  control->get_Canvas()->PenColor = clWhite;
  control->Paint();
  // Bounds of 30 by 20 give a right edge of 29 and a bottom edge of 19; the closed outline runs
  // (0,0), (29,0), (29,19), (0,19) and back to (0,0).
  const std::vector<TKVDesignStroke> expected = {{clBlack, {{0, 0}, {29, 0}, {29, 19}, {0, 19}, {0, 0}}}};
  EXPECT_EQ(control->get_Canvas()->Strokes(), expected);
}

TEST_F(DesignSurfaceTest, PaintToLendsTheCanvasAndTakesItBackAlsoOnFailure) {
  KVRegisterPaintHandler("TTestHTMLControl", &TPainterA::StaticClass());
  TTestHTMLControl* control = DesignedControl("Edit1");
  TKVDesignCanvas* own = control->get_Canvas();
  TKVDesignCanvas lent;
  // The painter's stroke lands on the lent canvas, the control's own canvas stays empty, and
  // get_Canvas returns the own canvas afterwards.
  control->PaintTo(&lent);
  EXPECT_EQ(lent.Strokes().size(), 1u);
  EXPECT_TRUE(own->Strokes().empty());
  EXPECT_EQ(control->get_Canvas(), own);

  // Re-registering the class name means the next control made gets the failing painter.
  KVRegisterPaintHandler("TTestHTMLControl", &TFailingPainter::StaticClass());
  TTestHTMLControl* failing = DesignedControl("Edit2");
  TKVDesignCanvas other;
  // The stroke drawn before the throw is on the lent canvas, and the control no longer holds it
  // after the exception.
  EXPECT_THROW(failing->PaintTo(&other), std::runtime_error);
  EXPECT_EQ(other.Strokes().size(), 1u);
  EXPECT_NE(failing->get_Canvas(), &other);
}

TEST_F(DesignSurfaceTest, APaintRequestBindsTheCanvasToTheDeviceForItsDuration) {
  KVRegisterPaintHandler("TTestHTMLControl", &TPainterA::StaticClass());
  TTestHTMLControl* control = DesignedControl("Edit1");
  int device = 0;
  // Any non-null pointer serves as the device; the painter sees the canvas bound, and the handle
  // is cleared once the request ends.
  control->WMPaint(&device);
  EXPECT_EQ(gPainted, std::vector<std::string>{"A:Edit1:bound"});
  EXPECT_EQ(control->get_Canvas()->Handle, nullptr);
  // A null device skips painting entirely, so the log keeps its single entry.
  control->WMPaint(nullptr);
  EXPECT_EQ(gPainted.size(), 1u) << "no device: no paint";

  KVRegisterPaintHandler("TTestHTMLControl", &TFailingPainter::StaticClass());
  TTestHTMLControl* failing = DesignedControl("Edit2");
  EXPECT_THROW(failing->WMPaint(&device), std::runtime_error);
  // The device binding is undone even when the painter throws.
  EXPECT_EQ(failing->get_Canvas()->Handle, nullptr);
  // The canvas lock was released: another thread can take it.
  bool locked = false;
  // The lock is tried from another thread so that a lock still held by this thread would make
  // TryLock fail. The join completes before the flag is read.
  std::thread([&] {
    TKVDesignCanvas* canvas = failing->get_Canvas();
    locked = canvas->TryLock();
    if (locked) canvas->Unlock();
  }).join();
  EXPECT_TRUE(locked);
}

// ---- names ----------------------------------------------------------------------------------------------------------

TEST(KVBaseControlNameTest, ANameWithAnUnderscoreIsRefused) {
  TFreeList keep;
  auto* owner = keep.Keep(Make<TComponent>(nullptr));
  auto* edit = Make<TTestEdit>(owner, "Edit1");
  // An underscore anywhere is refused, including a name that is only an underscore or ends with
  // one.
  for (const char* bad : {"MY_EDIT", "_", "Edit_"}) {
    try {
      edit->SetName(bad);
      ADD_FAILURE() << bad << " was taken";
    } catch (const Exception& e) {
      // The message quotes the refused name exactly as given.
      EXPECT_EQ(e.Message, "\"" + std::string(bad) + "\" is not a valid component name.");
    }
    // A refused name leaves the earlier name in place.
    EXPECT_EQ(edit->Name(), "Edit1");
  }
}

TEST(KVBaseControlNameTest, UnnamedRunTimeControlsTakeTheFirstFreeNumber) {
  TFreeList keep;
  auto* owner = keep.Keep(Make<TComponent>(nullptr));
  // Plain components still occupy names that the numbering must skip.
  Make<TComponent>(owner, "TTestEdit1");
  Make<TComponent>(owner, "ttestedit3");  // taken too: names compare ignoring case
  // The first free number is 2; the next control skips the taken 3 and gets 4.
  auto* second = Make<TTestEdit>(owner);
  auto* fourth = Make<TTestEdit>(owner);
  // Numbering is by class name, so the label starts at 1.
  auto* label = Make<TTestLabel>(owner);
  EXPECT_EQ(second->Name(), "TTestEdit2");
  EXPECT_EQ(fourth->Name(), "TTestEdit4");
  EXPECT_EQ(label->Name(), "TTestLabel1");

  auto* ownerless = keep.Keep(Make<TTestEdit>(nullptr));
  // Without an owner there is nothing to number against, so the name stays empty.
  EXPECT_EQ(ownerless->Name(), "");
  owner->SetDesigning(true);
  EXPECT_EQ(Make<TTestEdit>(owner)->Name(), "") << "the designer names what it places";
}

// A form read names what it makes as its resource says (an unnamed object stays unnamed, its friendly name empty);
// a control made once the read is over is named automatically again.
TEST(KVBaseControlNameTest, ReadControlsTakeTheirResourceNamesAndLaterOnesAnAutomaticOne) {
  // The reader finds classes by name, so TTestEdit is registered for the read and unregistered at
  // the end.
  RegisterClass(&TTestEdit::StaticClass());
  TFreeList keep;
  auto* owner = keep.Keep(Make<TComponent>(nullptr));
  ReadComponentFromText(
      "object Holder: TComponent\n"
      "  object Named: TTestEdit\n"
      "  end\n"
      "  object TTestEdit\n"
      "  end\n"
      "end\n",
      owner);
  // The two inner objects become the owner's components in resource order.
  ASSERT_EQ(owner->ComponentCount(), 2);
  const auto* named = dynamic_cast<TTestEdit*>(owner->Components(0));
  const auto* unnamed = dynamic_cast<TTestEdit*>(owner->Components(1));
  ASSERT_NE(named, nullptr);
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(named->Name(), "Named");
  EXPECT_EQ(named->GetFriendlyName(), "Named");
  EXPECT_EQ(unnamed->Name(), "");
  EXPECT_EQ(unnamed->GetFriendlyName(), "");
  // Neither read name occupies TTestEdit1, so the first automatic number is free.
  EXPECT_EQ(Make<TTestEdit>(owner)->Name(), "TTestEdit1");
  UnRegisterClass(&TTestEdit::StaticClass());
}

// ---- parents and containers -----------------------------------------------------------------------------------------

TEST(KVBaseControlParentTest, LeavesTheOldContainerAndJoinsTheNewOne) {
  TFreeList keep;
  auto* form = keep.Keep(Make<TTestContainer>(nullptr, "Form1"));
  auto* first = Make<TTestContainer>(form, "First");
  auto* second = Make<TTestContainer>(form, "Second");
  auto* frame = Make<TFrame>(form, "Frame1");
  // The frame sits on the second container, for the last move below.
  frame->SetParent(second);
  auto* edit = Make<TTestEdit>(form, "Edit1");
  // A parentless control belongs to no container.
  EXPECT_EQ(edit->ParentContainer(), nullptr);

  edit->SetParent(first);
  // Joining a container lists the control in it.
  EXPECT_EQ(first->Listed, std::vector<TComponent*>{edit});
  EXPECT_EQ(edit->ParentContainer(), static_cast<IKVBaseContainer*>(first));

  edit->SetParent(second);
  // Moving to a new container takes the control out of the old container's list.
  EXPECT_TRUE(first->Listed.empty());
  EXPECT_EQ(second->Listed, std::vector<TComponent*>{edit});
  EXPECT_EQ(edit->ParentContainer(), static_cast<IKVBaseContainer*>(second));

  // A frame is no container: the control leaves the list and stays with the container it last had.
  edit->SetParent(frame);
  EXPECT_TRUE(second->Listed.empty());
  EXPECT_EQ(edit->ParentContainer(), static_cast<IKVBaseContainer*>(second));

  edit->SetParent(nullptr);
  // A null parent clears the stored container.
  EXPECT_EQ(edit->ParentContainer(), nullptr);
}

TEST(KVBaseControlParentTest, AControlOnAFrameBelongsToTheContainerUnderTheFrame) {
  TFreeList keep;
  auto* form = keep.Keep(Make<TTestContainer>(nullptr, "Form1"));
  auto* frame = Make<TFrame>(form, "Frame1");
  frame->SetParent(form);
  auto* edit = Make<TTestEdit>(frame, "Edit1");
  edit->SetParent(frame);
  // The container is found through the frame's own parent.
  EXPECT_EQ(edit->ParentContainer(), static_cast<IKVBaseContainer*>(form));
}

// The old container is told to forget the control through a free notice when it has another owner, and through
// their common owner when it is the control's sibling.
TEST(KVBaseControlParentTest, AContainerFreedAfterTheControlLeftItIsForgotten) {
  for (const bool sibling : {false, true}) {
    SCOPED_TRACE(sibling ? "a sibling container" : "a container of another owner");
    TFreeList keep;
    auto* root = keep.Keep(Make<TComponent>(nullptr));
    // Owned by the root in the sibling case, or ownerless otherwise, covering both ways the notice
    // reaches the control.
    auto* old = Make<TTestContainer>(sibling ? root : nullptr, "Old");
    auto* form = Make<TTestContainer>(root, "Form1");
    auto* frame = Make<TFrame>(root, "Frame1");
    frame->SetParent(form);
    auto* edit = Make<TTestEdit>(root, "Edit1");
    edit->SetParent(old);
    edit->SetParent(frame);  // the old container stays stored
    // Freeing the stored container clears it from the control, so the lookup below goes through
    // the frame to the form.
    Free(old);
    EXPECT_EQ(edit->ParentContainer(), static_cast<IKVBaseContainer*>(form));
    // Listed by hand so the free below can be seen to unlist it.
    form->KVAddComponent(edit);
    Free(edit);
    EXPECT_TRUE(form->Listed.empty()) << "leaves the container found through the frame";
  }
}

TEST(KVBaseControlParentTest, FreeingTheControlTakesItOutOfItsContainer) {
  TFreeList keep;
  auto* form = keep.Keep(Make<TTestContainer>(nullptr, "Form1"));
  // Unlists controls that leave its children too, as the container base does: the control is unlisted once.
  form->ListsOnControlChange = true;
  auto* edit = Make<TTestHTMLControl>(form, "Edit1");
  edit->SetParent(form);
  ASSERT_EQ(form->Listed.size(), 1u);
  Free(edit);
  EXPECT_TRUE(form->Listed.empty());
  EXPECT_EQ(form->ControlCount(), 0);
}

TEST(KVBaseControlParentTest, WhileDesigningANonFrameworkParentOnlyWarns) {
  std::vector<std::string> warnings;
  // A global hook capturing a local vector; it is reset at the end, before the vector goes out of
  // scope.
  GWarningProc = [&](const std::string& AMsg) { warnings.push_back(AMsg); };
  TFreeList keep;
  auto* designer = keep.Keep(Make<TComponent>(nullptr));
  designer->SetDesigning(true);
  auto* plain = Make<TWinControl>(designer, "Panel1");
  auto* form = Make<TTestContainer>(designer, "Form1");
  auto* frame = Make<TFrame>(designer, "Frame1");
  auto* edit = Make<TTestEdit>(designer, "Edit1");

  edit->SetParent(form);
  edit->SetParent(frame);
  EXPECT_TRUE(warnings.empty());
  // Only a parent that is neither a framework container nor a frame warns, and the parent is still
  // set.
  edit->SetParent(plain);
  EXPECT_EQ(warnings, std::vector<std::string>{RSCanUseKVControlOnVCLForm});
  EXPECT_EQ(edit->Parent(), plain);

  auto* runTime = keep.Keep(Make<TTestEdit>(nullptr, "Edit2"));
  auto* otherPanel = keep.Keep(Make<TWinControl>(nullptr, "Panel2"));
  // Not designing, so this parent brings no second warning.
  runTime->SetParent(otherPanel);
  EXPECT_EQ(warnings.size(), 1u);
  GWarningProc = nullptr;
}

// A container that counts the alignment requests of its controls.
class TAligningContainer : public TWinControl, public IKVAlignContainer {
 public:
  KV_CLASS(TAligningContainer, TWinControl)
  int Forced = 0;
  void ForceAlign() override { ++Forced; }
};

TEST(KVBaseControlParentTest, AtRunTimeAnAlignedControlAsksItsContainerToAlignTheTree) {
  TFreeList keep;
  auto* container = keep.Keep(Make<TAligningContainer>(nullptr, "Form1"));
  // The width of 200 is what the designed control is stretched to below.
  container->SetBounds(0, 0, 200, 100);
  auto* edit = Make<TTestEdit>(container, "Edit1");
  edit->SetParent(container);
  // Earlier steps may already have asked for alignment, so only the increase from this snapshot is
  // checked.
  const int before = container->Forced;
  edit->set_Align(alTop);
  EXPECT_GT(container->Forced, before);

  // While designing the platform aligns: the control is stretched across the top.
  container->SetDesigning(true);
  auto* designed = Make<TTestEdit>(container, "Edit2");
  designed->SetParent(container);
  const int designedBefore = container->Forced;
  designed->set_Align(alTop);
  // While designing, the container is not asked to align.
  EXPECT_EQ(container->Forced, designedBefore);
  EXPECT_EQ(designed->Width(), 200);
}

}  // namespace
}  // namespace korvella::test
