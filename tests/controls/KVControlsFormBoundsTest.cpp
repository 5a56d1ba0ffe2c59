// The bounds a form file gives controls: the reader stores Left, Top, Width and Height of a control and sets them
// as one, so what setting them does beside storing them (a region's border moves a control out of it, the anchor
// rules start from them) must hold in whatever order the file sets them and the other settings.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "Lib/forms/KVRegion.h"
#include "tests/controls/KVFormFileFixture.h"

namespace korvella::test {
namespace {

class TBoundsForm : public TTestPageForm {
 public:
  KV_CLASS(TBoundsForm, TTestPageForm)
  TKVRegion* Box = nullptr;
  TKVEdit* Inside = nullptr;
  TKVLabel* Stretched = nullptr;
  KV_PUBLISHED_FIELD(Box)
  KV_PUBLISHED_FIELD(Inside)
  KV_PUBLISHED_FIELD(Stretched)
};

constexpr std::string_view kFormStart = R"(object BoundsForm: TBoundsForm
  Left = 0
  Top = 0
  Width = 640
  Height = 480
  object Box: TKVRegion
    Left = 8
    Top = 8
    Width = 300
    Height = 200
    BorderOptions.Style = cbsSolid
    BorderOptions.BorderWidth = cbwNumeric
    BorderOptions.NumericWidth = 4
)";

// The form file with the region's edit and the anchored label given by their settings.
std::string FormFile(std::string_view AInside, std::string_view AStretched) {
  std::string text(kFormStart);
  text += "    object Inside: TKVEdit\n";
  text += AInside;
  text += "    end\n  end\n  object Stretched: TKVLabel\n";
  text += AStretched;
  text += "  end\nend\n";
  return text;
}

TEST(KVControlsFormBoundsTest, TheBorderAndTheAnchorsActOnTheBoundsReadInAnyOrder) {
  const struct {
    const char* Case;
    const char* Inside;
    const char* Stretched;
  } cases[] = {
      {"bounds first",
       "      Left = 1\n      Top = 2\n      Width = 100\n      Height = 21\n      MaxLength = 9\n",
       "    Left = 16\n    Top = 300\n    Width = 200\n    Height = 21\n    Anchors = [akLeft, akTop, akRight]\n"},
      {"bounds last",
       "      MaxLength = 9\n      Height = 21\n      Width = 100\n      Top = 2\n      Left = 1\n",
       "    Anchors = [akLeft, akTop, akRight]\n    Height = 21\n    Width = 200\n    Top = 300\n    Left = 16\n"},
      {"bounds among the others",
       "      Left = 1\n      MaxLength = 9\n      Top = 2\n      Width = 100\n      Height = 21\n",
       "    Left = 16\n    Anchors = [akLeft, akTop, akRight]\n    Top = 300\n    Width = 200\n    Height = 21\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    TFormFileFixture<TBoundsForm> form(FormFile(c.Inside, c.Stretched));
    ASSERT_NE(form->Inside, nullptr);
    ASSERT_NE(form->Stretched, nullptr);

    EXPECT_EQ(form->Inside->BoundsRect(), Bounds(4, 4, 100, 21)) << "moved out of the region's border";
    EXPECT_EQ(form->Inside->GetMaxLength(), 9);
    EXPECT_EQ(form->Stretched->BoundsRect(), Bounds(16, 300, 200, 21));
    EXPECT_TRUE(form->Inside->get_DoRefreshControl());

    // Anchored left and right, the label grows with the form from the width the file gave it.
    form->SetBounds(0, 0, 740, 480);
    EXPECT_EQ(form->Stretched->BoundsRect(), Bounds(16, 300, 300, 21));
  }
}

}  // namespace
}  // namespace korvella::test
