// The size each control class of the library is made with: form files leave out what they do not change, and a
// control made in code keeps this size until it is given another, so a class must not lose its own size to its
// base's (or a derived class take its base's).
#include <gtest/gtest.h>

#include "tests/controls/KVControlsTestSupport.h"

namespace korvella::test {
namespace {

TEST(KVControlsDefaultSizeTest, EveryControlClassIsMadeWithItsOwnSize) {
  const struct {
    const char* ClassName;
    int Width;
    int Height;
  } cases[] = {
      {"TKVButton", 75, 25},         {"TKVLabel", 121, 21},         {"TKVText", 121, 121},
      {"TKVEdit", 121, 21},          {"TKVTimeEdit", 121, 21},      {"TKVMemo", 121, 121},
      {"TKVGrid", 300, 150},         {"TKVCalendar", 300, 150},     {"TKVTreeView", 200, 200},
      {"TKVMenu", 200, 20},          {"TKVCheckBox", 121, 21},      {"TKVRadioButton", 121, 21},
      {"TKVRadioGroup", 89, 112},    {"TKVComboBox", 121, 21},      {"TKVListbox", 121, 121},
      {"TKVOrderedListbox", 24, 24}, {"TKVRectangle", 200, 100},    {"TKVProgressBar", 225, 17},
      {"TKVHRule", 100, 3},          {"TKVList", 116, 24},          {"TKVLink", 65, 17},
      {"TKVURL", 65, 17},            {"TKVURLWindow", 150, 100},    {"TKVApplet", 200, 200},
      {"TKVRegion", 60, 60},         {"TKVTabControl", 60, 60},     {"TKVTabPage", 60, 60},
      {"TKVActiveX", 24, 24},        {"TKVFlash", 468, 60},         {"TKVMPEG", 24, 24},
      {"TKVQuickTime", 24, 24},      {"TKVSilverlight", 24, 24},    {"TKVSilverlightVideo", 24, 24},
      {"TKVFile", 260, 80},          {"TKVImage", 89, 112},         {"TKVImageFile", 89, 112},
      {"TKVImageButton", 89, 112},
  };
  for (const auto& c : cases) {
    const TClass cls = GetClass(c.ClassName);
    ASSERT_NE(cls, nullptr) << c.ClassName;
    const TOwned<TComponent> made(TComponent::CreateComponent(cls, nullptr, {}));
    const auto* control = ObjectAs<TControl>(made.get());
    ASSERT_NE(control, nullptr) << c.ClassName;
    EXPECT_EQ(control->Width(), c.Width) << c.ClassName;
    EXPECT_EQ(control->Height(), c.Height) << c.ClassName;
    EXPECT_EQ(control->Left(), 0) << c.ClassName;
    EXPECT_EQ(control->Top(), 0) << c.ClassName;
  }
}

}  // namespace
}  // namespace korvella::test
