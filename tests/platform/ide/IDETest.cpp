// The development environment's stand-in: the designer's canvas, the registration record's look-ups, the form
// designer's notifications.
#include <gtest/gtest.h>

#include "platform/controls/Controls.h"
#include "platform/ide/Canvas.h"
#include "platform/ide/DesignEditors.h"
#include "platform/ide/DesignIntf.h"

namespace korvella {

// TIDETestDerived derives from TIDETestBase so the registry look-ups below can be checked for
// nearest-class matching; the two editor classes only serve as results that can be told apart.
class TIDETestBase : public TComponent {
 public:
  KV_CLASS(TIDETestBase, TComponent)
};
class TIDETestDerived : public TIDETestBase {
 public:
  KV_CLASS(TIDETestDerived, TIDETestBase)
  int Shade = 0;
  KV_PUBLISHED_VAR(Shade)
};
class TIDETestEditorA : public TPropertyEditor {
 public:
  KV_CLASS(TIDETestEditorA, TPropertyEditor)
};
class TIDETestEditorB : public TPropertyEditor {
 public:
  KV_CLASS(TIDETestEditorB, TPropertyEditor)
};

namespace {

constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;

// Returns a bitmap of the given size painted white through a temporary canvas, so every canvas
// test starts from known pixels.
std::unique_ptr<TBitmap> Blank(int AWidth, int AHeight) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(AWidth, AHeight);
  TCanvas canvas(*bitmap);
  canvas.Brush.Color = clWhite;
  canvas.FillRect(canvas.ClipRect());
  return bitmap;
}

TEST(CanvasTest, RectanglesOutlineTheirInnerEdgeAndFillInside) {
  auto bitmap = Blank(10, 10);
  TCanvas canvas(*bitmap);
  canvas.Pen.Color = kRed;
  canvas.Brush.Color = kBlue;
  // Rectangle(2, 2, 8, 8) covers pixels 2 to 7 on each axis: the pen draws the ring at 2 and 7,
  // and the brush fills 3 to 6.
  canvas.Rectangle(2, 2, 8, 8);
  EXPECT_EQ(bitmap->Pixels(2, 2), kRed);
  EXPECT_EQ(bitmap->Pixels(7, 7), kRed) << "the outline runs along the last pixel inside";
  EXPECT_EQ(bitmap->Pixels(8, 8), clWhite) << "right and bottom lie outside";
  EXPECT_EQ(bitmap->Pixels(5, 5), kBlue);
  // With bsClear, FillRect over the whole bitmap leaves the blue interior as it was.
  canvas.Brush.Style = bsClear;
  canvas.FillRect({0, 0, 10, 10});
  EXPECT_EQ(bitmap->Pixels(5, 5), kBlue) << "a clear brush fills nothing";
}

TEST(CanvasTest, LinesLeaveOutTheirEndAndInvertingTwiceRestores) {
  auto bitmap = Blank(10, 10);
  TCanvas canvas(*bitmap);
  // From (0,5) to (5,5) the default pen colours x = 0 to 4 only; the end point itself stays white.
  canvas.MoveTo(0, 5);
  canvas.LineTo(5, 5);
  EXPECT_EQ(bitmap->Pixels(4, 5), clBlack);
  EXPECT_EQ(bitmap->Pixels(5, 5), clWhite);
  // pmNot inverts each pixel under the pen, so the first pass turns white to black and the same
  // line drawn again turns it back.
  canvas.Pen.Mode = pmNot;
  canvas.MoveTo(0, 2);
  canvas.LineTo(9, 2);
  EXPECT_EQ(bitmap->Pixels(3, 2), clBlack);
  canvas.MoveTo(0, 2);
  canvas.LineTo(9, 2);
  EXPECT_EQ(bitmap->Pixels(3, 2), clWhite);
}

TEST(CanvasTest, PolygonsAreFilledAndTextIsDrawnInTheFontColour) {
  auto bitmap = Blank(60, 30);
  TCanvas canvas(*bitmap);
  canvas.Brush.Color = kBlue;
  // A right triangle with its corner at (2,2): (5,5) lies inside, while (18,18) lies beyond the
  // edge from (20,2) to (2,20), since 18 + 18 > 22.
  canvas.Polygon({{2, 2}, {20, 2}, {2, 20}});
  EXPECT_EQ(bitmap->Pixels(5, 5), kBlue);
  EXPECT_EQ(bitmap->Pixels(18, 18), clWhite);

  canvas.Brush.Style = bsClear;
  canvas.Font.Color = kRed;
  EXPECT_GT(canvas.TextWidth("Wide"), canvas.TextWidth("i"));
  EXPECT_GT(canvas.TextHeight("x"), 0);
  // The text starts at x = 25, left of the clip rectangle's columns 30 to 39, so clipping must cut
  // its start off.
  canvas.TextRect({30, 0, 40, 30}, 25, 5, "MMMMMM");
  // red counts text pixels; outside counts non-white pixels in columns 22 to 29 or from 40 on,
  // where the triangle (x up to 20) cannot reach, so any hit there is text escaping the clip.
  int red = 0, outside = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      const TColor c = bitmap->Pixels(x, y);
      if (c == kRed) ++red;
      if (c != clWhite && ((x >= 22 && x < 30) || x >= 40)) ++outside;
    }
  EXPECT_GT(red, 0);
  EXPECT_EQ(outside, 0) << "text stays inside its clip rectangle";
}

// A selection bar or a field drawn with TextRect is as wide as its clip rectangle, whatever the text's width;
// TextOut fills only the text's own box.
TEST(CanvasTest, TextRectFillsItsWholeClipRectangleAndTextOutOnlyTheTextsBox) {
  auto bitmap = Blank(60, 40);
  TCanvas canvas(*bitmap);
  canvas.Brush.Color = kBlue;
  // The clip rectangle spans columns 10 to 49 and rows 2 to 17; its far corner turns blue although
  // "i" is narrow, while columns 9 and 50 stay white.
  canvas.TextRect({10, 2, 50, 18}, 12, 2, "i");
  EXPECT_EQ(bitmap->Pixels(10, 2), kBlue);
  EXPECT_EQ(bitmap->Pixels(49, 17), kBlue) << "the far corner of the clip rectangle";
  EXPECT_EQ(bitmap->Pixels(50, 10), clWhite);
  EXPECT_EQ(bitmap->Pixels(9, 10), clWhite);

  // TextOut fills only the text's box, so the pixel at x = 10 + TextWidth("i") stays white.
  canvas.TextOut(10, 20, "i");
  EXPECT_EQ(bitmap->Pixels(10, 20), kBlue);
  EXPECT_EQ(bitmap->Pixels(10 + canvas.TextWidth("i"), 21), clWhite);

  canvas.Brush.Style = bsClear;
  // Empty text over a clear brush: a solid brush would have filled the rectangle even with no
  // text.
  canvas.TextRect({0, 30, 60, 40}, 0, 30, "");
  EXPECT_EQ(bitmap->Pixels(30, 35), clWhite) << "a clear brush fills nothing";
}

TEST(IDERegistryTest, LookUpsFindTheNearestAndLatestRegistration) {
  TIDERegistry& registry = IDERegistry();
  // The registry is global, so clearing it before and after keeps this test apart from others'
  // registrations.
  registry.Clear();
  RegisterPropertyEditor("Integer", &TIDETestBase::StaticClass(), "", &TIDETestEditorA::StaticClass());
  RegisterPropertyEditor("Integer", &TIDETestDerived::StaticClass(), "Shade", &TIDETestEditorB::StaticClass());
  RegisterComponentEditor(&TComponent::StaticClass(), &TIDETestEditorA::StaticClass());
  RegisterComponentEditor(&TIDETestBase::StaticClass(), &TIDETestEditorB::StaticClass());
  RegisterComponents("Page", {&TIDETestBase::StaticClass()});
  RegisterComponents("page", {&TIDETestBase::StaticClass(), &TIDETestDerived::StaticClass()});

  const TClass derived = &TIDETestDerived::StaticClass();
  // Look-ups ignore case in type and property names; the derived class's Shade finds the narrower
  // registration B, its Tag falls back to the base class's registration with no property name, the
  // base class's Shade gets A, and TComponent, above both, gets nothing.
  EXPECT_EQ(registry.FindPropertyEditor(derived, "integer", "shade"), &TIDETestEditorB::StaticClass());
  EXPECT_EQ(registry.FindPropertyEditor(derived, "Integer", "Tag"), &TIDETestEditorA::StaticClass());
  EXPECT_EQ(registry.FindPropertyEditor(&TIDETestBase::StaticClass(), "Integer", "Shade"),
            &TIDETestEditorA::StaticClass());
  EXPECT_EQ(registry.FindPropertyEditor(&TComponent::StaticClass(), "Integer", "Tag"), nullptr);
  // The derived class inherits TIDETestBase's editor B; TControl is no TIDETestBase and falls back
  // to TComponent's A.
  EXPECT_EQ(registry.FindComponentEditor(derived), &TIDETestEditorB::StaticClass());
  EXPECT_EQ(registry.FindComponentEditor(&TControl::StaticClass()), &TIDETestEditorA::StaticClass());
  // "Page" and "page" merge into one palette page, and TIDETestBase, listed in both calls, appears
  // once, leaving two classes.
  ASSERT_EQ(registry.Palette.size(), 1u);
  EXPECT_EQ(registry.Palette[0].Classes.size(), 2u) << "a class listed twice stays once";
  registry.Clear();
}

// Records each notification as text in call order so the whole sequence can be compared at once.
struct TRecordingNotification : IDesignNotification {
  std::vector<std::string> Calls;
  void ItemDeleted(IDesigner*, TPersistent* AItem) override {
    Calls.push_back("deleted " + static_cast<TComponent*>(AItem)->Name());
  }
  void ItemInserted(IDesigner*, TPersistent* AItem) override {
    Calls.push_back("inserted " + static_cast<TComponent*>(AItem)->Name());
  }
  void ItemsModified(IDesigner*) override { Calls.push_back("modified"); }
  void SelectionChanged(IDesigner*, const TDesignerSelections& ASelection) override {
    Calls.push_back("selected " + std::to_string(ASelection.Count()));
  }
  void DesignerOpened(IDesigner*, bool) override { Calls.push_back("opened"); }
  void DesignerClosed(IDesigner*, bool) override { Calls.push_back("closed"); }
};

TEST(FormDesignerTest, TheDesignerTellsTheNotificationsWhatHappens) {
  TRecordingNotification notification;
  // Registered before the designer exists and unregistered after it is destroyed, so "opened" and
  // "closed" are both recorded.
  RegisterDesignNotification(&notification);
  {
    TOwned<TComponent> root = TComponent::Create<TComponent>();
    TFormDesigner designer(*root);
    // Names are the class name without its leading T plus a counter, giving 1 then 2.
    TComponent* first = designer.CreateComponent(&TIDETestDerived::StaticClass(), nullptr, 0, 0, 0, 0);
    EXPECT_EQ(first->Name(), "IDETestDerived1");
    EXPECT_TRUE(first->ComponentState().Contains(csDesigning));
    TComponent* second = designer.CreateComponent(&TIDETestDerived::StaticClass(), nullptr, 0, 0, 0, 0);
    EXPECT_EQ(second->Name(), "IDETestDerived2");
    designer.SetSelection({first, second});
    // Deleting reports each item and then an empty selection; ModifiedCount of 1 afterwards shows
    // only the explicit Modified call was counted.
    designer.DeleteSelection(false);
    designer.Modified();
    EXPECT_EQ(root->ComponentCount(), 0);
    EXPECT_EQ(designer.ModifiedCount(), 1);
  }
  UnregisterDesignNotification(&notification);
  EXPECT_EQ(notification.Calls,
            (std::vector<std::string>{"opened", "inserted IDETestDerived1", "inserted IDETestDerived2", "selected 2",
                                      "deleted IDETestDerived1", "deleted IDETestDerived2", "selected 0", "modified",
                                      "closed"}));
}

}  // namespace
}  // namespace korvella
