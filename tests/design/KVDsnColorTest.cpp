// The colour property editor and the colour dialog's model.
#include <gtest/gtest.h>

#include "Lib/controls/KVCompButton.h"
#include "design/KVDsnColor.h"
#include "platform/classes/TypInfo.h"
#include "tests/design/DesignTestSupport.h"

namespace korvella {
namespace {

// Gives each test a fresh designed form and a loaded package, so components come from the designer
// exactly as an environment would make them.
class KVDsnColorTest : public test::TDesignFixture {
 protected:
  // Builds the colour property editor over the button's Color property. The tests then check what
  // it stores through get_WebColor.
  TOwned<TPropertyEditor> ColorEditor(TKVButton* AButton) {
    return TPropertyEditor::NewEditor(&TKVColorEditor::StaticClass(), Designer.get(), {AButton},
                                      FindPropInfo(AButton->ClassType(), "Color"));
  }
};

// The cases are given as brightness, saturation and hue. For example, 0.75, 0.5, 0.1: hue times 6
// is 0.6, which falls in the first sector. Red is the full 0.75 × 255 ≈ 191, blue is 0.75 × (1 −
// 0.5) × 255 ≈ 96, and green rises by the fraction 0.6 to 153.
TEST(KVColorFormTest, ColourConversionsFollowTheHueSectors) {
  struct TCase {
    double B, S, H;
    int R, G, Bl;
  };
  const TCase cases[] = {
      {1, 0, 0, 255, 255, 255}, {0.5, 0, 0.3, 128, 128, 128}, {1, 1, 0, 255, 0, 0},
      {1, 1, 1.0 / 3, 0, 255, 0}, {1, 1, 2.0 / 3, 0, 0, 255}, {1, 1, 0.5, 0, 255, 255},
      {0.75, 0.5, 0.1, 191, 153, 96},
  };
  for (const TCase& c : cases) {
    const TColor rgb = toTColor(TKVColorForm::HSBtoRGB(c.B, c.S, c.H));
    EXPECT_EQ(GetRValue(rgb), c.R) << c.B << " " << c.S << " " << c.H;
    EXPECT_EQ(GetGValue(rgb), c.G);
    EXPECT_EQ(GetBValue(rgb), c.Bl);
  }
  // Magenta's raw hue comes out as −1/6. The test expects it lifted by one turn to 5/6.
  double b = 0, s = 0, h = 0;
  TKVColorForm::RGBToHSB(255, 0, 255, b, s, h);
  EXPECT_DOUBLE_EQ(b, 1);
  EXPECT_DOUBLE_EQ(s, 1);
  EXPECT_DOUBLE_EQ(h, 5.0 / 6) << "a negative hue wraps around";
}

TEST_F(KVDsnColorTest, TheDialogOpensOnTheCustomPageWithItsMarkerAtTheFieldsCorner) {
  TKVColorForm dialog(KVDsnCustomColors());
  EXPECT_EQ(dialog.Lum(), 150);
  EXPECT_EQ(dialog.ActivePage(), cpCustomColors);
  // There are 28 entries, one for each cell of the 14 × 2 custom grid checked in the layout test.
  EXPECT_EQ(KVDsnCustomColors()->Count(), 28) << "one entry per custom cell";
  // The marker has no position (−1) until the field is first painted. Painting places it at (1,
  // 200).
  EXPECT_EQ(dialog.MarkerX(), -1);
  TBitmap field;
  dialog.PaintColorField(field);
  EXPECT_EQ(dialog.MarkerX(), 1);
  EXPECT_EQ(dialog.MarkerY(), 200);
  EXPECT_EQ(field.Pixels(0, 0), clWhite) << "the white frame";
  // The expectation uses the dialog's brightness 150 / 200 = 0.75 for the pixel at (150, 50).
  EXPECT_EQ(field.Pixels(150, 50), toTColor(TKVColorForm::HSBtoRGB(0.75, 150 / 200.0, 149 / 200.0)));
}

// The dialog as its form lays it out: caption, client size, the three pages with their grids, the picker's controls,
// the selection below the pages and the two buttons.
TEST_F(KVDsnColorTest, TheDialogCarriesItsCaptionPagesGridsAndButtons) {
  TKVColorForm dialog(KVDsnCustomColors());
  EXPECT_EQ(dialog.Caption, "TKVColor Editor");
  EXPECT_EQ(TKVColorForm::ClientWidth, 385);
  EXPECT_EQ(TKVColorForm::ClientHeight, 453);
  EXPECT_TRUE(dialog.DialogBorder);
  EXPECT_TRUE(dialog.CentredOnDesktop);
  EXPECT_EQ(dialog.StatusBar.Align, alBottom);
  EXPECT_EQ(dialog.PageControl.Left, 8);
  EXPECT_EQ(dialog.PageControl.Top, 8);
  EXPECT_EQ(dialog.PageControl.Width, 369);
  EXPECT_EQ(dialog.PageControl.Height, 337);
  EXPECT_EQ(dialog.PageCaptions, (std::array<std::string, 3>{"Web Colors", "System Colors", "Custom Colors"}));
  struct TGridCase {
    const char* Name;
    const TKVDialogGrid& Grid;
    int Cols, Rows;
  };
  // The web grid has 144 cells, the system grid 54 and the custom grid 28. The other tests index
  // cells against these sizes.
  const TGridCase grids[] = {{"web", dialog.WebGrid, 12, 12}, {"system", dialog.SystemGrid, 9, 6},
                             {"custom", dialog.CustomGrid, 14, 2}};
  for (const TGridCase& g : grids) {
    EXPECT_EQ(g.Grid.ColCount, g.Cols) << g.Name;
    EXPECT_EQ(g.Grid.RowCount, g.Rows) << g.Name;
  }
  EXPECT_EQ(dialog.WebGrid.DefaultColWidth, 24);
  EXPECT_EQ(dialog.WebGrid.DefaultRowHeight, 24);
  EXPECT_EQ(dialog.ColorFieldBox.Width, 202);
  EXPECT_EQ(dialog.ColorFieldBox.Height, 202);
  EXPECT_TRUE(dialog.BrightnessBar.Vertical);
  EXPECT_EQ(dialog.BrightnessBar.Min, 0);
  // The range 0 to 199 gives 200 steps, the same scale as the /200 divisions used for the picker
  // values.
  EXPECT_EQ(dialog.BrightnessBar.Max, 199);
  EXPECT_EQ(dialog.BrightnessBar.Frequency, 10);
  const char* edits[] = {"Hue:", "Sat:", "Lum:", "Red:", "Green:", "Blue:"};
  for (std::size_t i = 0; i < std::size(edits); ++i) EXPECT_EQ(dialog.EditLabels[i].Caption, edits[i]);
  EXPECT_EQ(dialog.PickedColorLabel.Caption, "Picked Color:");
  EXPECT_EQ(dialog.AddButton.Caption, "Add");
  EXPECT_EQ(dialog.SelectionLabel.Caption, "Selection:");
  EXPECT_EQ(dialog.SelectionBox.Width, 25);
  EXPECT_EQ(dialog.SelectionBox.Height, 25);
  EXPECT_EQ(dialog.OKButton.Caption, "&OK");
  EXPECT_TRUE(dialog.OKButton.Default);
  EXPECT_EQ(dialog.OKButton.ModalResult, mrOk);
  EXPECT_EQ(dialog.CancelButton.Caption, "&Cancel");
  EXPECT_TRUE(dialog.CancelButton.Cancel);
  EXPECT_EQ(dialog.CancelButton.ModalResult, mrCancel);
  EXPECT_EQ(dialog.IdentifierLabel.Caption, "Identifier:");
  // The identifier label's caption follows the selection, with the identifier appended after the
  // colon.
  dialog.SetSelectedIdentifier("clRed");
  EXPECT_EQ(dialog.IdentifierLabel.Caption, "Identifier: clRed");
}

// Text that is out of range or not a number reverts to the edit's previous value, while empty text
// is kept. For example, Lum "−1" shows 200 because the earlier red 255 had raised Lum to 200.
TEST_F(KVDsnColorTest, EditsAcceptValuesInRangeAndRevertOthers) {
  struct TCase {
    TKVColorEdit Edit;
    const char* Text;
    const char* Shown;
  };
  const TCase cases[] = {
      {ceRed, "255", "255"}, {ceRed, "256", "255"}, {ceRed, "abc", "255"}, {ceRed, "", ""},
      {ceHue, "199", "199"}, {ceHue, "200", "199"}, {ceLum, "-1", "200"},
  };
  TKVColorForm dialog(KVDsnCustomColors());
  for (const TCase& c : cases) {
    dialog.SetEditText(c.Edit, c.Text);
    EXPECT_EQ(dialog.EditText(c.Edit), c.Shown) << c.Text;
  }
  EXPECT_EQ(dialog.Hue(), 199);
  EXPECT_EQ(dialog.Lum(), 200) << "typing red 255 made the colour fully bright";
  EXPECT_EQ(dialog.Red(), 255);
  // The picked colour packs red in the low byte, then green × 256, then blue × 65536.
  EXPECT_EQ(dialog.PickedColor(), TKVColor(255 + dialog.Green() * 256 + dialog.Blue() * 65536));
  EXPECT_EQ(dialog.EditText(ceLum), std::to_string(dialog.Lum()));
}

// Custom cell (1, 1) is entry 1 × 14 + 1 = 15, the entry written here. For $00FF0000, pure blue,
// hue is 2/3 × 200 ≈ 133, and saturation and luminance are both full at 200.
TEST_F(KVDsnColorTest, ACustomCellWithANumberSwitchesToThePicker) {
  TKVColorForm dialog(KVDsnCustomColors());
  dialog.SetActivePage(cpWebColors);
  KVDsnCustomColors()->Put(15, "$00FF0000");
  dialog.SelectCustomCell(1, 1);
  EXPECT_EQ(dialog.ActivePage(), cpCustomColors);
  EXPECT_EQ(dialog.SelectedIdentifier(), "$00FF0000");
  EXPECT_EQ(dialog.IdentifierCaption(), "Identifier: $00FF0000");
  EXPECT_EQ(dialog.Blue(), 255);
  EXPECT_EQ(dialog.Red(), 0);
  EXPECT_EQ(dialog.Green(), 0);
  EXPECT_EQ(dialog.Hue(), 133);
  EXPECT_EQ(dialog.Sat(), 200);
  EXPECT_EQ(dialog.Lum(), 200);

  // Cell (2, 1) is entry 16, which is still empty, so selecting it leaves the previous selection
  // unchanged. Adding stores the current colour there.
  dialog.SelectCustomCell(2, 1);
  EXPECT_EQ(dialog.SelectedIdentifier(), "$00FF0000") << "an empty cell selects nothing";
  dialog.AddCustomColor(2, 1);
  EXPECT_EQ(KVDsnCustomColors()->Get(16), "$00FF0000");
  EXPECT_EQ(dialog.CustomCellColor(2, 1), std::optional<TKVColor>(TKVColor(0xFF0000)));
}

TEST_F(KVDsnColorTest, GridsMapCellsToTheirListsAndCrossOutTheRest) {
  TKVColorForm dialog(KVDsnCustomColors());
  // Web cells are indexed as row × 12 + column. Cell (10, 11) is 11 × 12 + 10 = 142, the last
  // colour, so (11, 11) at 143 has none.
  EXPECT_EQ(dialog.WebCellColor(0, 0), std::optional<TKVColor>(KVColors[0].Value));
  EXPECT_EQ(dialog.WebCellColor(10, 11), std::optional<TKVColor>(KVColors[142].Value)) << "cell 142, the last";
  EXPECT_EQ(dialog.WebCellColor(11, 11), std::nullopt);
  dialog.SelectWebCell(1, 0);
  EXPECT_EQ(dialog.SelectedIdentifier(), std::string(KVColors[1].Ident));
  EXPECT_EQ(dialog.SelectedColor(), KVColors[1].Value);
  EXPECT_EQ(dialog.ActivePage(), cpCustomColors) << "a name selects its colour without changing the page";

  const int systemCount = dialog.SystemColorNames().Count();
  ASSERT_GT(systemCount, 0);
  dialog.HoverSystemCell(0, 0);
  EXPECT_EQ(dialog.StatusText(), dialog.SystemColorNames().Get(0));
  // System cell (8, 5) is 5 × 9 + 8 = 53. It shows a name only if the list has more than 53
  // entries.
  dialog.HoverSystemCell(8, 5);
  EXPECT_EQ(dialog.StatusText(), systemCount > 53 ? dialog.SystemColorNames().Get(53) : "");
  dialog.HoverForm();
  EXPECT_EQ(dialog.StatusText(), "");
}

TEST_F(KVDsnColorTest, PointingAtTheFieldMovesTheMarkerAndPicksTheColour) {
  TKVColorForm dialog(KVDsnCustomColors());
  TBitmap field;
  dialog.PaintColorField(field);
  const TColor under = field.Pixels(105, 101);
  // The third argument says whether the button is down. Only presses and drags inside the field
  // move the marker and change the colour.
  dialog.FieldPointer(101, 101, true);
  EXPECT_EQ(dialog.Hue(), 100);
  EXPECT_EQ(dialog.Sat(), 99);
  EXPECT_EQ(dialog.PickedColor(), TKVColorForm::HSBtoRGB(150 / 200.0, 99 / 200.0, 100 / 200.0))
      << "the picked colour keeps the dialog's brightness of 150";
  EXPECT_EQ(field.Pixels(5, 200), toTColor(TKVColorForm::HSBtoRGB(0.75, 0, 4 / 200.0))) << "the old cross is erased";
  // The cross is drawn by inverting the field's colour, so erasing it restores the field colour
  // underneath.
  EXPECT_EQ(field.Pixels(105, 101), ~under & 0xFFFFFF) << "the new cross inverts the field";
  dialog.FieldPointer(150, 150, false);
  EXPECT_EQ(dialog.Hue(), 100) << "moving without the button changes nothing";
  dialog.FieldPointer(201, 50, true);
  EXPECT_EQ(dialog.Hue(), 100) << "outside the field";
}

TEST_F(KVDsnColorTest, TheEditorOffersPlatformThenWebNamesAndTakesNamesOrNumbers) {
  auto* button = Make<TKVButton>("Button1");
  TOwned<TPropertyEditor> editor = ColorEditor(button);
  std::vector<std::string> values;
  editor->GetValues([&](const std::string& S) { values.push_back(S); });
  std::vector<std::string> platform;
  GetColorValues([&](const std::string& S) { platform.push_back(S); });
  // The values list holds the platform's colour names first, followed by one entry for each web
  // colour.
  ASSERT_EQ(values.size(), platform.size() + KVColorCount);
  EXPECT_EQ(values.front(), platform.front());
  EXPECT_EQ(values[platform.size()], std::string(KVColors[0].Ident));

  struct TCase {
    const char* Text;
    TKVColor Stored;
  };
  // Names, $-prefixed hex and decimal are all accepted. clRed stores 0x0000FF because red sits in
  // the low byte.
  const TCase cases[] = {{"clRed", TKVColor(0x0000FF)}, {"$00123456", TKVColor(0x123456)}, {"255", TKVColor(255)}};
  for (const TCase& c : cases) {
    editor->SetValue(c.Text);
    EXPECT_EQ(button->get_WebColor(), c.Stored) << c.Text;
  }
  editor->SetValue(std::string(KVColors[5].Ident));
  EXPECT_EQ(editor->GetValue(), KVColorToString(KVColors[5].Value));
  EXPECT_THROW(editor->SetValue("no such colour"), EPropertyError);
}

TEST_F(KVDsnColorTest, TheDialogsChoiceBecomesTheValueOnlyOnOK) {
  auto* button = Make<TKVButton>("Button1");
  button->set_WebColor(TKVColor(0x0000FF));
  TOwned<TPropertyEditor> editor = ColorEditor(button);
  std::string opened;
  for (const TModalResult answer : {mrCancel, mrOk}) {
    // The hook answers Cancel on the first run and OK on the second, choosing web colour 2 both
    // times. After the Cancel, the second opening still shows the original value.
    IDEUser().ShowModal = [&](TObject& AWindow) {
      auto& dialog = dynamic_cast<TKVColorForm&>(AWindow);
      opened = dialog.SelectedIdentifier();
      dialog.SelectWebCell(2, 0);
      return answer;
    };
    editor->Edit();
  }
  EXPECT_EQ(opened, KVColorToString(TKVColor(0x0000FF)));
  EXPECT_EQ(button->get_WebColor(), KVColors[2].Value);
}

TEST_F(KVDsnColorTest, TheSwatchBorderIsBlackForLightColours) {
  auto* button = Make<TKVButton>("Button1");
  TOwned<TPropertyEditor> editor = ColorEditor(button);
  struct TCase {
    const char* Value;
    bool Selected;
    TColor Border;
  };
  // A light green (200) gets a black border. An unselected dark colour is bordered in its own
  // colour, and a selected one in white.
  const TCase cases[] = {{"$0000C800", false, clBlack},  // green 200
                         {"$00008000", false, 0x008000},
                         {"$00008000", true, clWhite}};
  for (const TCase& c : cases) {
    TBitmap row;
    row.SetSize(120, 16);
    TCanvas canvas(row);
    canvas.Brush.Color = clWhite;
    editor->ListDrawValue(c.Value, canvas, {0, 0, 120, 16}, c.Selected);
    // Pixel (1, 8) lies on the swatch's border and (8, 8) inside the swatch.
    EXPECT_EQ(row.Pixels(1, 8), c.Border) << c.Value;
    EXPECT_EQ(row.Pixels(8, 8), toTColor(StringToKVColor(c.Value))) << "the swatch";
    EXPECT_EQ(canvas.Brush.Color, clWhite) << "the brush is restored";
  }
}

}  // namespace
}  // namespace korvella
