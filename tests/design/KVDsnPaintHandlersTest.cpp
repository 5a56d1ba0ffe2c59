// The design-surface painters: each control painted into a picture shows the regions and colours it would show in
// the browser; pictures of equivalent settings are compared with each other rather than with stored pictures.
#include <gtest/gtest.h>

#include "Lib/controls/KVCompButton.h"
#include "Lib/controls/KVCompCheckbox.h"
#include "Lib/controls/KVCompEdit.h"
#include "Lib/controls/KVCompLabel.h"
#include "Lib/controls/KVCompListbox.h"
#include "Lib/controls/KVCompMemo.h"
#include "Lib/controls/KVCompProgressBar.h"
#include "Lib/controls/KVCompTabControl.h"
#include "Lib/controls/KVExtCtrlsRadioGroup.h"
#include "Lib/controls/KVHTMLControls.h"
#include "Lib/forms/KVFont.h"
#include "Lib/forms/KVRegion.h"
#include "Lib/server/KVDataModulePool.h"
#include "db/KVDBStdCtrls.h"
#include "db/KVDBStdCtrlsNavigator.h"
#include "design/KVDsnPaintHandlers.h"
#include "tests/design/DesignTestSupport.h"

namespace korvella {
namespace {

using test::kBackdrop;
using test::PaintControl;
using test::PaintOnSurface;

// TColor keeps red in its low byte, so kRed is 0x0000FF and kBlue is 0xFF0000; kSilver is C0 in
// each channel.
constexpr TColor kSilver = 0xC0C0C0;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;

class KVDsnPaintHandlersTest : public test::TDesignFixture {
 protected:
  // The width of AText in the control's font, as the painters measure it.
  static int TextWidth(const TKVFont* AFont, const std::string& AText) {
    // Only the font's size and style are copied onto a fresh 1 x 1 canvas, so the face used is the
    // canvas's own.
    TBitmap scratch;
    scratch.SetSize(1, 1);
    TCanvas canvas(scratch);
    canvas.Font.Size = AFont->GetSize();
    canvas.Font.Style = AFont->GetStyle();
    return canvas.TextWidth(AText);
  }
  static bool Same(const TBitmap& A, const TBitmap& B) {
    // Two pictures count as equal only when they have the same size and every pixel matches; the
    // first difference ends the comparison.
    if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
    for (int y = 0; y < A.Height(); ++y)
      for (int x = 0; x < A.Width(); ++x)
        if (A.Pixels(x, y) != B.Pixels(x, y)) return false;
    return true;
  }
  // Whether any pixel of the rows ATop up to ABottom differs from AColor.
  static bool InkInRows(const TBitmap& APicture, int ATop, int ABottom, TColor AColor) {
    for (int y = ATop; y < ABottom; ++y)
      for (int x = 0; x < APicture.Width(); ++x)
        if (APicture.Pixels(x, y) != AColor) return true;
    return false;
  }
};

TEST_F(KVDsnPaintHandlersTest, AComponentWithoutPainterShowsTheOutlineAndItsPalettePicture) {
  auto* pool = Make<TKVDataModulePool>("Pool1");
  auto* radio = Make<TKVRadioGroup>("Radio1");
  // The radio group without items is painted with a black outline, black at corners (0, 0) and
  // (39, 39), and silver just inside. The pool gets a painter of the TKVPaintHandlerComponent
  // class from the default handler.
  const auto picture = PaintControl(radio, 40, 40);
  EXPECT_EQ(picture->Pixels(0, 0), clBlack);
  EXPECT_EQ(picture->Pixels(39, 39), clBlack);
  EXPECT_EQ(picture->Pixels(2, 2), kSilver) << "a radio group without items shows only the silver outline";
  TOwned<TKVPaintHandler> painter = TKVPaintHandler::NewPaintHandler(GDefaultPaintHandler, pool);
  EXPECT_EQ(painter->ClassType(), &TKVPaintHandlerComponent::StaticClass());
}

TEST_F(KVDsnPaintHandlersTest, RadioGroupItemsSitInOneRowOrOneColumn) {
  for (const TKVRadioGroupLayout layout : {glHorizontal, glVertical}) {
    auto* radio = Make<TKVRadioGroup>(layout == glHorizontal ? "Across" : "Down");
    radio->GetItems()->SetText("One\nTwo\nThree");
    radio->SetLayout(layout);
    const auto picture = PaintControl(radio, 200, 60);
    // Each mark with its text takes a column of "One"'s width plus 18. If "One" measures 20
    // pixels, the marks start at 0, 38 and 76, so in a row the pixels at x 2, 40 and 78 of row 6
    // are white. In a column, the second mark lies at row 20 instead.
    const int column = TextWidth(radio->get_WebFont(), "One") + 18;
    // The inside of each mark is white at its left; the backdrop stays where no item lies.
    const bool across = layout == glHorizontal;
    EXPECT_EQ(picture->Pixels(2, 6), clWhite);
    EXPECT_EQ(picture->Pixels(column + 2, 6), across ? clWhite : kBackdrop);
    EXPECT_EQ(picture->Pixels(2 * column + 2, 6), across ? clWhite : kBackdrop);
    EXPECT_EQ(picture->Pixels(2, 20), across ? kBackdrop : clWhite);
  }
}

TEST_F(KVDsnPaintHandlersTest, AnAutoSizedLabelTakesTheSizeOfItsCaption) {
  struct TCase {
    TAlignment Alignment;
    double Factor;
  };
  // A left-justified auto-sized label takes its caption's width times 1.1, truncated; a
  // right-justified one takes the width itself. A 65-pixel caption gives 71 and 65.
  for (const TCase& c : {TCase{taLeftJustify, 1.1}, TCase{taRightJustify, 1.0}}) {
    auto* label = Make<TKVLabel>(c.Alignment == taLeftJustify ? "Left" : "Right");
    label->SetCaption("Hello world");
    label->SetAlignment(c.Alignment);
    label->SetAutoSize(true);
    PaintControl(label, 300, 50);
    // The width is set by painting itself, so it is read after PaintControl. The height stays
    // within the 50 asked for.
    EXPECT_EQ(label->Width(), static_cast<int>(TextWidth(label->get_WebFont(), "Hello world") * c.Factor));
    EXPECT_LT(label->Height(), 50);
    EXPECT_GT(label->Height(), 0);
  }
}

TEST_F(KVDsnPaintHandlersTest, AComboBoxShowsItsSelectedValueOrAnEmptyField) {
  // Each call makes a red-backed combo box from a newline-separated item list, selects AIndex and
  // paints it at 120 x 22.
  auto combo = [&](const char* AName, const char* AItems, int AIndex, bool AValues) {
    auto* control = Make<TKVComboBox>(AName);
    control->GetItems()->SetText(AItems);
    control->SetItemsHaveValues(AValues);
    control->SetItemIndex(AIndex);
    control->SetBGColor(TKVColor(kRed));
    return PaintControl(control, 120, 22);
  };
  auto* empty = Make<TKVComboBox>("Empty");
  empty->SetBGColor(TKVColor(kRed));
  const auto field = PaintControl(empty, 120, 22);
  EXPECT_EQ(field->Pixels(10, 10), kRed) << "no selection: a filled field";
  // (111, 17) lies in the drop-down button at the right end, which does not take the field colour.
  EXPECT_NE(field->Pixels(120 - 9, 22 - 5), kRed) << "the drop-down button";

  // With values on, "Apple=1" paints exactly like a plain item "1". The one-letter selection below
  // still shows red at x 100, so the background reaches the button.
  EXPECT_TRUE(Same(*combo("Valued", "Apple=1", 0, true), *combo("Plain", "1", 0, false)))
      << "with values the field shows the value part";
  EXPECT_EQ(combo("Selected", "a", 0, false)->Pixels(120 - 20, 11), kRed)
      << "the field behind a selected item is filled to its end, not only behind the text";
}

TEST_F(KVDsnPaintHandlersTest, AListBoxSelectionBarIsAsWideAsTheList) {
  auto* list = Make<TKVListbox>("List1");
  list->GetItems()->SetText("a\nb");
  list->SetItemIndex(0);
  // Item 0 is selected, and its bar is black at x 90. Row 30 lies below the two items and stays
  // white.
  const auto picture = PaintControl(list, 100, 60);
  EXPECT_EQ(picture->Pixels(90, 8), clBlack) << "the selected item's bar";
  EXPECT_EQ(picture->Pixels(90, 30), clWhite) << "below the items";
}

TEST_F(KVDsnPaintHandlersTest, AListBoxShowsTheNamePartOfValuedItems) {
  auto list = [&](const char* AName, const char* AItems, bool AValues) {
    auto* control = Make<TKVListbox>(AName);
    control->GetItems()->SetText(AItems);
    control->SetItemsHaveValues(AValues);
    return PaintControl(control, 100, 60);
  };
  // With values on, "Apple=1" shows as "Apple". With values off the whole "Apple=1" is shown, so
  // the pictures differ.
  EXPECT_TRUE(Same(*list("Valued", "Apple=1", true), *list("Plain", "Apple", false)));
  EXPECT_FALSE(Same(*list("Valued2", "Apple=1", false), *list("Plain2", "Apple", false)));
}

TEST_F(KVDsnPaintHandlersTest, AMemoWrapsAtTheLastBlankAndDrawsAScrollBarOnlyWhenAsked) {
  auto memo = [&](const char* AName, const char* ALines, bool AScrollBar) {
    auto* control = Make<TKVMemo>(AName);
    control->GetLines()->SetText(ALines);
    control->SetVertScrollBar(AScrollBar);
    return PaintControl(control, 80, 60);
  };
  // Both memos are empty, so x 72, inside the 15-pixel band at the right edge, differs only by the
  // scroll bar.
  const auto plain = memo("Plain", "", false);
  const auto scrolled = memo("Scrolled", "", true);
  EXPECT_EQ(plain->Pixels(72, 8), kBackdrop) << "no scroll bar without VertScrollBar";
  EXPECT_NE(scrolled->Pixels(72, 8), kBackdrop);

  // The text area is 80 - 15 - 3 pixels wide: "alpha beta gamma" does not fit and breaks after "beta ".
  EXPECT_TRUE(Same(*memo("Long", "alpha beta gamma delta", false), *memo("Broken", "alpha beta \ngamma delta", false)));
}

TEST_F(KVDsnPaintHandlersTest, AWordWiderThanTheAreaBreaksWhereItStopsFitting) {
  auto* probe = Make<TKVMemo>("Probe");
  const std::string word = "WWWWWWWWWWWWWWWWWWWW";
  // The loop shortens the run of W's until it fits the 62-pixel text area, and the ASSERT makes
  // sure the whole word does not fit. If five W's measure 60 and six measure 72, fits is 5, and
  // the wide memo must look like one holding five W's, a break and the other fifteen.
  std::size_t fits = word.size();
  while (fits > 1 && TextWidth(probe->get_WebFont(), word.substr(0, fits)) > 80 - 15 - 3) --fits;
  ASSERT_LT(fits, word.size());
  auto memo = [&](const char* AName, const std::string& ALines) {
    auto* control = Make<TKVMemo>(AName);
    control->GetLines()->SetText(ALines);
    return PaintControl(control, 80, 60);
  };
  EXPECT_TRUE(Same(*memo("Wide", word), *memo("Cut", word.substr(0, fits) + "\n" + word.substr(fits))));
}

TEST_F(KVDsnPaintHandlersTest, ANavigatorWithFirstAndLastIsSixtyPixelsWide) {
  auto* navigator = Make<TKVDBNavigator>("Navigator1");
  navigator->SetVisibleButtons({nbFirst, nbLast});
  navigator->ImageWidth = 24;
  // Painting sizes the navigator itself: with only First and Last visible and 24-pixel images, the
  // 300 asked for becomes 60.
  PaintControl(navigator, 300, 30);
  EXPECT_EQ(navigator->Width(), 60);
}

TEST_F(KVDsnPaintHandlersTest, AProgressBarFillsItsShareOfTheWidth) {
  auto* bar = Make<TKVProgressBar>("Bar1");
  bar->SetPercent(50);
  bar->set_WebColor(TKVColor(kBlue));
  // At 50 percent of 200 pixels the fill reaches about x 100. x 98 is blue, x 101 shows the same
  // unfilled background as x 190, and x 0 is the black frame.
  const auto picture = PaintControl(bar, 200, 20);
  EXPECT_EQ(picture->Pixels(0, 10), clBlack) << "the frame";
  EXPECT_EQ(picture->Pixels(98, 10), kBlue);
  EXPECT_NE(picture->Pixels(101, 10), kBlue) << "the rest keeps the background";
  EXPECT_EQ(picture->Pixels(101, 10), picture->Pixels(190, 10));
}

TEST_F(KVDsnPaintHandlersTest, CheckBoxEditButtonAndRuleShowTheirColours) {
  auto* checked = Make<TKVCheckBox>("Checked");
  checked->SetChecked(true);
  auto* unchecked = Make<TKVCheckBox>("Unchecked");
  // The box's pixel (8, 8) is black when checked and white when not.
  EXPECT_EQ(PaintControl(checked, 100, 20)->Pixels(8, 8), clBlack);
  EXPECT_EQ(PaintControl(unchecked, 100, 20)->Pixels(8, 8), clWhite);

  auto* edit = Make<TKVEdit>("Edit1");
  const auto field = PaintControl(edit, 100, 22);
  // The edit's frame is black at the right edge, x 99, and silver at x 98. The left edge, x 0, is
  // 0x606060: each channel of silver's C0 halved to 60.
  EXPECT_EQ(field->Pixels(99, 10), clBlack) << "the black frame";
  EXPECT_EQ(field->Pixels(0, 10), 0x606060) << "the sunken side is silver halved";
  EXPECT_EQ(field->Pixels(98, 10), kSilver);

  auto* button = Make<TKVButton>("Button1");
  // A red web colour fills the button, read at (4, 4). A rule 3 pixels high draws its middle row
  // black, read at (25, 1).
  button->set_WebColor(TKVColor(kRed));
  EXPECT_EQ(PaintControl(button, 80, 24)->Pixels(4, 4), kRed) << "the face inside the bevel";

  auto* rule = Make<TKVHRule>("Rule1");
  EXPECT_EQ(PaintControl(rule, 50, 3)->Pixels(25, 1), clBlack);
}

// Bound controls have no data while designed: an edit shows its field's name, a label its field's name or its own
// name, each painted as the plain control showing that text is (a label without any text would be 0 pixels wide).
TEST_F(KVDsnPaintHandlersTest, BoundEditsAndLabelsShowWhatTheyAreBoundTo) {
  auto* bound = Make<TKVDBEdit>("DBEdit1");
  bound->SetDataField("name");
  auto* plain = Make<TKVEdit>("Edit1");
  plain->SetText("name");
  // Painted on the surface, a bound edit with field "name" must match a plain edit whose text is
  // "name".
  EXPECT_TRUE(Same(*PaintOnSurface(bound, 80, 22), *PaintOnSurface(plain, 80, 22)));

  struct TCase {
    const char* DataField;
    const char* Shown;
  };
  // Without a data field the label shows its own name, DBLabel1; with one, it shows the field's
  // name. Its width is that text's width times 1.1, truncated, as for a left-justified auto-sized
  // label. Both components are deleted so that the next pass can make them again under the same
  // names.
  for (const TCase& c : {TCase{"", "DBLabel1"}, TCase{"born", "born"}}) {
    SCOPED_TRACE(c.Shown);
    auto* label = Make<TKVDBLabel>("DBLabel1");
    label->SetDataField(c.DataField);
    auto* shown = Make<TKVLabel>("Label1");
    shown->SetCaption(c.Shown);
    EXPECT_TRUE(Same(*PaintOnSurface(label, 200, 30), *PaintOnSurface(shown, 200, 30)));
    EXPECT_EQ(label->Width(), static_cast<int>(TextWidth(label->get_WebFont(), c.Shown) * 1.1));
    EXPECT_GT(label->Width(), 0);
    Designer->DeleteComponent(label);
    Designer->DeleteComponent(shown);
  }
}

TEST_F(KVDsnPaintHandlersTest, ARegionWithoutBorderDrawsOnlyItsBackground) {
  // Each style is painted by the region's own painter, with a red background and a blue border
  // colour. The binding ties the region's canvas to the 40 x 30 picture while it lives, so Paint
  // draws into that picture. Only the solid style puts blue at (0, 0); with none and hidden the
  // red background shows there, and the centre is red every time.
  for (const TKVContainerBorderStyle style : {cbsNone, cbsHidden, cbsSolid}) {
    auto* region = Make<TKVRegion>(style == cbsNone ? "None" : style == cbsHidden ? "Hidden" : "Solid");
    region->set_WebColor(TKVColor(kRed));
    region->BorderOptions()->SetStyle(style);
    region->BorderOptions()->SetColor(TKVColor(kBlue));
    TOwned<TKVPaintHandler> painter =
        TKVPaintHandler::NewPaintHandler(&TKVPaintHandlerRegion::StaticClass(), region);
    region->SetBounds(0, 0, 40, 30);
    TBitmap picture;
    picture.SetSize(40, 30);
    TCanvas canvas(picture);
    TKVCanvasBinding binding(*region->get_Canvas(), &canvas);
    painter->Paint();
    EXPECT_EQ(picture.Pixels(0, 0), style == cbsSolid ? kBlue : kRed);
    EXPECT_EQ(picture.Pixels(20, 15), kRed);
  }
}

// ---- containers on the design surface ---------------------------------------------------------------------------------

// A tab control "Tabs1" of 200 x 100 with the pages Alpha (made first) and Beta, Beta first in tab order.
class KVDsnTabPaintTest : public KVDsnPaintHandlersTest {
 protected:
  void SetUp() override {
    KVDsnPaintHandlersTest::SetUp();
    // Alpha is made first but takes tab order 1, while Beta takes tab order 0, so tab order and
    // creation order disagree. Every page sits at y 20, under the 20-pixel strip, and fills the
    // rest of the 100.
    Tabs = Make<TKVTabControl>("Tabs1");
    Tabs->SetBounds(0, 0, 200, 100);
    Alpha = Page("Alpha", 1);
    Beta = Page("Beta", 0);
  }
  TKVTabPage* Page(const char* ATitle, int ATabOrder) {
    auto* page = Make<TKVTabPage>(std::string("Page") + ATitle, Tabs);
    page->SetTitle(ATitle);
    page->set_TabOrder(ATabOrder);
    page->SetBounds(0, 20, 200, 80);
    return page;
  }
  // A title's width in the designer's default font.
  static int TitleWidth(const std::string& ATitle) {
    // No font is set here, unlike in TextWidth, so the width is measured in the fresh canvas's
    // default font.
    TBitmap scratch;
    scratch.SetSize(1, 1);
    TCanvas canvas(scratch);
    return canvas.TextWidth(ATitle);
  }
  TKVTabControl* Tabs = nullptr;
  TKVTabPage* Alpha = nullptr;
  TKVTabPage* Beta = nullptr;
};

// Regions, tab controls and tab pages are painted on the design surface by the painters of their classes.
TEST_F(KVDsnTabPaintTest, ContainersAreDrawnOnTheDesignSurfaceByTheirPainters) {
  auto* region = Make<TKVRegion>("Region1");
  region->set_WebColor(TKVColor(kRed));
  // Painted on the surface, the region is filled in its red web colour.
  EXPECT_EQ(PaintOnSurface(region, 40, 30)->Pixels(20, 15), kRed);

  // The strip holds the titles in tab order: Beta, the active page, open below; Alpha closed. Nothing else of the
  // control is filled.
  const auto strip = PaintOnSurface(Tabs, 200, 100);
  // Each tab is its title width plus 4, the first starting at x 1 and the next 3 pixels after it.
  // If "Beta" measures 24, Beta's tab spans 28 pixels from x 1 and Alpha's starts at 32.
  const int beta = TitleWidth("Beta") + 4, alphaLeft = 1 + beta + 3, alpha = TitleWidth("Alpha") + 4;
  EXPECT_EQ(strip->Pixels(1, 10), clBlack);
  EXPECT_EQ(strip->Pixels(1 + beta / 2, 0), clBlack);
  EXPECT_NE(strip->Pixels(1 + beta / 2, 20), clBlack) << "the active tab is open below";
  EXPECT_EQ(strip->Pixels(alphaLeft + alpha / 2, 20), clBlack);
  EXPECT_EQ(strip->Pixels(150, 60), kBackdrop);
  EXPECT_EQ(strip->Pixels(alphaLeft + alpha + 20, 10), kBackdrop);
  // Counts the silver pixels inside Alpha's title, from two pixels in from its left edge and over
  // rows 2 to 13.
  int titleBackground = 0;
  for (int y = 2; y < 14; ++y)
    for (int x = alphaLeft + 2; x < alphaLeft + alpha; ++x) titleBackground += strip->Pixels(x, y) == kSilver;
  EXPECT_GT(titleBackground, 0) << "the titles' background takes the control's colour";
  // Pages stays in creation order, Alpha before Beta, even though the strip is drawn in tab order.
  EXPECT_EQ(Tabs->Pages(), (std::vector<TKVTabPage*>{Alpha, Beta})) << "painting changes nothing it paints";

  // Each page walks the pages in tab order: the active one draws its frame with the gap under its tab, the other
  // nothing.
  const auto active = PaintOnSurface(Beta, 200, 80);
  // Beta's frame is black at the left (x 1), the right (x 199), the bottom (row 79) and the top
  // row at x 150. Under Beta's tab, at half its width, the top row shows the backdrop. Alpha,
  // being inactive, leaves even its frame lines to the backdrop.
  EXPECT_EQ(active->Pixels(1, 40), clBlack);
  EXPECT_EQ(active->Pixels(199, 40), clBlack);
  EXPECT_EQ(active->Pixels(100, 79), clBlack);
  EXPECT_EQ(active->Pixels(150, 0), clBlack);
  EXPECT_EQ(active->Pixels(beta / 2, 0), kBackdrop) << "the gap under the active tab";
  const auto inactive = PaintOnSurface(Alpha, 200, 80);
  EXPECT_EQ(inactive->Pixels(1, 40), kBackdrop);
  EXPECT_EQ(inactive->Pixels(150, 0), kBackdrop);
}

// A click on a title of the strip on the design surface shows that page; the designer keeps every other click.
TEST_F(KVDsnTabPaintTest, AClickOnATitleShowsItsPage) {
  // Title width plus 7 is Beta's tab (title width plus 4) and the 3-pixel gap. So Alpha's tab
  // starts at 1 + beta, and 1 + beta + 2 lies inside it.
  const int beta = TitleWidth("Beta") + 7;
  struct TCase {
    const char* Label;
    TWMMouse Message;
    bool Handled;
    int ActivePage;
  };
  // The cases run in order, and the active page carries from one case to the next. A click in
  // Alpha's title shows page 1, a click in Beta's shows page 0 again, and the four refused clicks
  // leave page 0. Row 20 still belongs to the strip; row 21 does not.
  const TCase cases[] = {
      {"the second title", {TMouseKeys{mkLButton}, Point(1 + beta + 2, 10)}, true, 1},
      {"the first title", {TMouseKeys{mkLButton}, Point(2, 20)}, true, 0},
      {"beyond the last title", {TMouseKeys{mkLButton}, Point(1 + beta + TitleWidth("Alpha") + 8, 10)}, false, 0},
      {"below the strip", {TMouseKeys{mkLButton}, Point(1 + beta + 2, 21)}, false, 0},
      {"left of the first title", {TMouseKeys{mkLButton}, Point(0, 10)}, false, 0},
      {"the right button", {TMouseKeys{mkRButton}, Point(1 + beta + 2, 10)}, false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    EXPECT_EQ(Tabs->CMDesignHitTest(c.Message), c.Handled);
    EXPECT_EQ(Tabs->GetActivePage(), c.ActivePage);
  }
  // Showing Alpha moves it to the end of the control list, which is the front.
  Tabs->CMDesignHitTest({TMouseKeys{mkLButton}, Point(1 + beta + 2, 10)});
  EXPECT_EQ(Tabs->Controls(Tabs->ControlCount() - 1), Alpha) << "the shown page comes to the front";
  EXPECT_FALSE(Make<TKVRegion>("Region1")->CMDesignHitTest({TMouseKeys{mkLButton}, Point(2, 2)})) << "other containers: the designer's";
}

}  // namespace
}  // namespace korvella
