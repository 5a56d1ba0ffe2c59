// The tree-wide routines: setting the refresh flag of everything inside a form (through regions, frames and
// regions on frames), and handing a focus request up to the container that holds the control.
#include "Lib/forms/KVHTML40Interfaces.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Lib/core/KVResourceStrings.h"
#include "tests/forms/KVControlTestSupport.h"

namespace korvella::test {
namespace {

// A form with a control, a timer, a region holding a control, and a frame that holds a control directly and a
// region with another control; frames and regions are listed by hand as the container layer does.
class RefreshTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Form = Make<TTestRegion>(nullptr, "Form1");
    Flagged.push_back(Form);
    Flagged.push_back(Place(Make<TTestEdit>(Form, "Edit1"), Form));
    Flagged.push_back(Make<TKVBaseHTML40Component>(Form, "Timer1"));
    auto* region = Make<TTestRegion>(Form, "Region1");
    region->SetParent(Form);
    Form->KVAddComponent(region);
    Flagged.push_back(region);
    Flagged.push_back(Place(Make<TTestEdit>(Form, "Edit2"), region));

    auto* frame = Make<TFrame>(Form, "Frame1");
    frame->SetParent(Form);
    Form->KVAddComponent(frame);
    Flagged.push_back(Place(Make<TTestEdit>(frame, "Edit3"), frame));
    auto* frameRegion = Make<TTestRegion>(frame, "KVFrameRegion");
    frameRegion->SetParent(frame);
    Flagged.push_back(frameRegion);
    Flagged.push_back(Place(Make<TTestEdit>(frame, "Edit4"), frameRegion));
    // Listed but without a refresh flag.
    Form->KVAddComponent(Make<TComponent>(Form, "Plain1"));
  }
  void TearDown() override { Free(Form); }

  TComponent* Place(TTestEdit* AControl, TWinControl* AParent) {
    AControl->SetParent(AParent);
    return AControl;
  }
  std::vector<std::string> FlagsDifferentFrom(bool AValue) {
    std::vector<std::string> names;
    for (TComponent* c : Flagged)
      if (HTML40ComponentInterface(c)->get_DoRefreshControl() != AValue) names.push_back(c->Name());
    return names;
  }

  TTestRegion* Form = nullptr;
  std::vector<TComponent*> Flagged;
};

TEST_F(RefreshTreeTest, ReachesEveryComponentInsideAndTheFormItself) {
  for (const bool value : {true, false, true}) {
    SetDoRefreshControl(Form, value);
    EXPECT_EQ(FlagsDifferentFrom(value), std::vector<std::string>{}) << "value " << value;
  }
}

TEST_F(RefreshTreeTest, ANestedContainerSetsOnlyWhatIsInsideIt) {
  SetDoRefreshControl(Form, false);
  SetDoRefreshControl(Form->FindComponent("Region1"), true);
  EXPECT_EQ(FlagsDifferentFrom(false), (std::vector<std::string>{"Region1", "Edit2"}));
}

// ---- focus requests -------------------------------------------------------------------------------------------------

TEST(KVSetActiveControlTest, GoesUpThroughFramesToTheContainer) {
  TFreeList keep;
  auto* form = keep.Keep(Make<TTestContainer>(nullptr, "Form1"));
  auto* outer = Make<TFrame>(form, "Outer");
  outer->SetParent(form);
  auto* inner = Make<TFrame>(form, "Inner");
  inner->SetParent(outer);
  auto* edit = Make<TTestEdit>(form, "Edit1");

  for (TComponent* start : std::vector<TComponent*>{form, outer, inner}) SetActiveControl(start, edit);
  EXPECT_EQ(form->ActiveControls.size(), 3u);
  EXPECT_EQ(form->ActiveControls.back(), static_cast<IKVHTML40Control*>(edit));
}

TEST(KVSetActiveControlTest, WithoutAContainerOnTheWayTheControlCannotReceiveFocus) {
  TFreeList keep;
  auto* root = keep.Keep(Make<TComponent>(nullptr));
  auto* loose = Make<TFrame>(root, "Loose");
  auto* edit = Make<TTestEdit>(root, "Edit1");
  for (TComponent* start : std::vector<TComponent*>{nullptr, root, loose, edit}) {
    try {
      SetActiveControl(start, edit);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message, "Control cannot receive focus");
      EXPECT_EQ(e.Message, RSCannotReceiveFocus);
    }
  }
}

}  // namespace
}  // namespace korvella::test
