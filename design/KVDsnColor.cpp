// The colour editor and the colour dialog's model.
#include "design/KVDsnColor.h"

#include <cmath>
#include <memory>

#include "platform/classes/TypInfo.h"
#include "platform/ide/Canvas.h"
#include "platform/ide/IDEServices.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr const char* kIdentifierCaption = "Identifier: ";
constexpr const char* kEditCaptions[] = {"Hue:", "Sat:", "Lum:", "Red:", "Green:", "Blue:"};
constexpr int kStatusBarHeight = 19;
constexpr int kEditRow = 26;
constexpr int kMarkerArm = 10;
constexpr int kCustomCells = TKVColorForm::CustomColumns * TKVColorForm::CustomRows;

// The package's custom colours; they stay null before InitializeKVDsnColor and after
// FinalizeKVDsnColor.
std::unique_ptr<TStringList> gCustomColors;

// Resolves the colour to RGB and keeps only the low 24 bits, dropping the top byte.
TColor PlainRGB(TKVColor AColor) { return toTColor(ColorToRGB(AColor)) & 0xFFFFFF; }

}  // namespace

// Null outside the span between package load and unload, in which case the dialog works without
// custom cells.
TStringList* KVDsnCustomColors() { return gCustomColors.get(); }
void InitializeKVDsnColor() { gCustomColors = std::make_unique<TStringList>(); }
void FinalizeKVDsnColor() { gCustomColors.reset(); }

// ---- TKVColorEditor ---------------------------------------------------------------------------------------------------

void TKVColorEditor::GetValues(const TGetStrProc& AProc) {
  // The platform's colour names come first, followed by the framework's.
  GetColorValues(AProc);
  GetKVColorValues(AProc);
}

std::string TKVColorEditor::GetValue() {
  return KVColorToString(TKVColor(static_cast<std::int32_t>(GetOrdValue())));
}

void TKVColorEditor::SetValue(const std::string& AValue) {
  TKVColor color{};
  // A framework identifier sets the ordinal directly; anything else, such as a platform name or a
  // number, goes to the base parser.
  if (IdentToKVColor(AValue, color)) return SetOrdValue(color);
  inherited::SetValue(AValue);
}

void TKVColorEditor::Edit() {
  // The dialog shares the package's list, so colours added in it are still there the next time it
  // opens.
  auto dialog = std::make_unique<TKVColorForm>(KVDsnCustomColors());
  dialog->SetSelectedIdentifier(GetValue());
  // The property is written back only on OK, and through SetValue, so both identifiers and numbers
  // are accepted.
  if (IDEShowModal(*dialog) == mrOk) SetValue(dialog->SelectedIdentifier());
}

void TKVColorEditor::PropDrawValue(TCanvas& ACanvas, const TRect& ARect, bool ASelected) {
  const std::string value = GetValue();
  // An empty value is drawn by the base class, without a swatch.
  if (value.empty()) return inherited::PropDrawValue(ACanvas, ARect, ASelected);
  ListDrawValue(value, ACanvas, ARect, true);
}

void TKVColorEditor::PropDrawName(TCanvas& ACanvas, const TRect& ARect, bool ASelected) {
  inherited::PropDrawName(ACanvas, ARect, ASelected);
}

void TKVColorEditor::ListDrawValue(const std::string& AValue, TCanvas& ACanvas, const TRect& ARect,
                                   bool ASelected) {
  // The swatch is a square as wide as the row is high, at the left; the name is drawn in the rest
  // of the rectangle.
  const int side = ARect.Height();
  const TRect swatch{ARect.Left, ARect.Top, ARect.Left + side, ARect.Bottom};
  const TPen oldPen = ACanvas.Pen;
  const TBrush oldBrush = ACanvas.Brush;
  // The outer square is drawn in the background colour to clear it; the colour itself fills the
  // square inset by one pixel.
  ACanvas.Pen.Color = ACanvas.Brush.Color;
  ACanvas.Rectangle(swatch);
  const TColor color = PlainRGB(StringToKVColor(AValue));
  ACanvas.Brush = {color, bsSolid};
  // A channel above 192 counts as light and gets a black outline; otherwise the outline is white
  // when selected, or else the fill colour. For example, red 200 gives black.
  const bool light = GetRValue(color) > 192 || GetGValue(color) > 192 || GetBValue(color) > 192;
  ACanvas.Pen.Color = light ? clBlack : ASelected ? clWhite : color;
  ACanvas.Rectangle(swatch.Left + 1, swatch.Top + 1, swatch.Right - 1, swatch.Bottom - 1);
  ACanvas.Pen = oldPen;
  ACanvas.Brush = oldBrush;
  inherited::ListDrawValue(AValue, ACanvas, {swatch.Right, ARect.Top, ARect.Right, ARect.Bottom}, ASelected);
}

// ---- TKVColorForm: conversions -----------------------------------------------------------------------------------------

TKVColor TKVColorForm::HSBtoRGB(double ABrightness, double ASaturation, double AHue) {
  // All three inputs are fractions from 0 to 1; adding 0.5 and then truncating rounds the
  // brightness to 0..255, and zero saturation gives a grey of that value.
  const double v = ABrightness * 255 + 0.5;
  int r = 0, g = 0, b = 0;
  if (ASaturation == 0) {
    r = g = b = static_cast<int>(v);
  } else {
    // The hue is wrapped into [0, 1) and scaled into six sectors. For example, hue 0.5 with full
    // saturation and brightness gives sector 3 and f = 0, so p = 0, q = 255 and vi = 255, which is
    // (0, 255, 255).
    const double h6 = (AHue - std::floor(AHue)) * 6;
    const int sector = static_cast<int>(h6);
    const double f = h6 - std::floor(h6);
    const int vi = static_cast<int>(v);
    const int p = static_cast<int>(ABrightness * (1 - ASaturation) * 255 + 0.5);
    const int q = static_cast<int>(ABrightness * (1 - ASaturation * f) * 255 + 0.5);
    const int t = static_cast<int>(ABrightness * (1 - ASaturation * (1 - f)) * 255 + 0.5);
    switch (sector) {
      case 0: r = vi, g = t, b = p; break;
      case 1: r = q, g = vi, b = p; break;
      case 2: r = p, g = vi, b = t; break;
      case 3: r = p, g = q, b = vi; break;
      case 4: r = t, g = p, b = vi; break;
      case 5: r = vi, g = p, b = q; break;
      // A sector outside 0..5 leaves all channels at 0.
      default: break;
    }
  }
  // Packed with red in the low byte and blue in the third: (0, 255, 255) becomes 0xFFFF00.
  return TKVColor(r + g * 256 + b * 65536);
}

void TKVColorForm::RGBToHSB(int ARed, int AGreen, int ABlue, double& ABrightness, double& ASaturation,
                            double& AHue) {
  // Brightness is max/255 and saturation is (max - min)/max; black and greys return with hue 0.
  const int max = std::max({ARed, AGreen, ABlue}), min = std::min({ARed, AGreen, ABlue});
  ABrightness = max / 255.0;
  ASaturation = max != 0 ? static_cast<double>(max - min) / max : 0;
  AHue = 0;
  if (ASaturation == 0) return;
  const double range = max - min;
  const double rc = (max - ARed) / range, gc = (max - AGreen) / range, bc = (max - ABlue) / range;
  // The hue is taken from the distances to the largest channel. For (0, 0, 255), blue is largest
  // with gc = rc = 1, so 4 + 1 - 1 = 4, which becomes 4/6 ≈ 0.667 after the division below.
  AHue = ARed == max ? bc - gc : AGreen == max ? 2 + rc - bc : 4 + gc - rc;
  AHue /= 6;
  if (AHue < 0) AHue += 1;
}

void TKVColorForm::PickerToRGB() {
  // The picker works on a 0..200 scale, so each value is divided by 200.
  FPickedColor = HSBtoRGB(FLum / 200.0, FSat / 200.0, FHue / 200.0);
  FRed = GetRValue(FPickedColor), FGreen = GetGValue(FPickedColor), FBlue = GetBValue(FPickedColor);
}

void TKVColorForm::RGBToPicker() {
  double b = 0, s = 0, h = 0;
  RGBToHSB(FRed, FGreen, FBlue, b, s, h);
  // Converted back to the 0..200 scale with rounding, so a round trip through RGB can shift a
  // value by one step.
  FHue = static_cast<int>(std::lround(200 * h));
  FSat = static_cast<int>(std::lround(200 * s));
  FLum = static_cast<int>(std::lround(200 * b));
  // The picked colour is rebuilt from the exact channels rather than from the HSB values, so typed
  // RGB values do not drift.
  FPickedColor = TKVColor(FRed + FGreen * 256 + FBlue * 65536);
}

// ---- TKVColorForm: opening and selection ------------------------------------------------------------------------------

namespace {

TKVDialogGrid Grid(int ALeft, int ATop, int ACols, int ARows, int ACell) {
  TKVDialogGrid grid;
  // Sized to the cells plus a 2-pixel border: the web grid is 12 × 24 + 2 = 290 square.
  static_cast<TKVDialogControl&>(grid) = DialogControl("", ALeft, ATop, ACols * ACell + 2, ARows * ACell + 2);
  grid.ColCount = ACols;
  grid.RowCount = ARows;
  grid.DefaultColWidth = ACell;
  grid.DefaultRowHeight = ACell;
  return grid;
}

TKVDialogControl DialogButton(const char* ACaption, int ALeft, TModalResult AResult) {
  // Every dialog button sits on the row at y = 392; OK answers Enter and Cancel answers Escape.
  TKVDialogControl button = DialogControl(ACaption, ALeft, 392, 75, 25);
  button.ModalResult = AResult;
  button.Default = AResult == mrOk;
  button.Cancel = AResult == mrCancel;
  return button;
}

}  // namespace

void TKVColorForm::LayOut() {
  // Placed against the bottom of the client area: 453 - 19 = 434.
  StatusBar = DialogControl("", 0, ClientHeight - kStatusBarHeight, ClientWidth, kStatusBarHeight);
  StatusBar.Align = alBottom;
  PageControl = DialogControl("", 8, 8, 369, 337);
  WebGrid = Grid(8, 8, WebColumns, WebColumns, 24);
  SystemGrid = Grid(8, 8, SystemColumns, 6, 36);
  // The colour field's paint box is made FieldSize square when the dialog opens, the frame around the field included.
  ColorFieldBox = DialogControl("", 8, 8, FieldSize, FieldSize);
  static_cast<TKVDialogControl&>(BrightnessBar) = DialogControl("", 216, 4, 30, 210);
  BrightnessBar.Min = 0;
  // The bar runs from 0 to 199, the same range as the Lum edit.
  BrightnessBar.Max = LumSteps - 1;
  BrightnessBar.Frequency = 10;
  BrightnessBar.Vertical = true;
  for (std::size_t i = 0; i < EditLabels.size(); ++i) {
    // The rows are 26 apart, so Hue sits at 8 and Blue at 8 + 5 × 26 = 138; each label is 4 pixels
    // lower than its edit.
    const int top = 8 + static_cast<int>(i) * kEditRow;
    EditLabels[i] = DialogControl(kEditCaptions[i], 256, top + 4, 40, 13);
    EditBoxes[i] = DialogControl("", 300, top, 50, 21, static_cast<int>(i));
  }
  PickedColorLabel = DialogControl("Picked Color:", 256, 170, 70, 13);
  PickedColorBox = DialogControl("", 256, 186, 60, 28);
  AddButton = DialogControl("Add", 322, 188, 36, 25);
  CustomGrid = Grid(8, 222, CustomColumns, CustomRows, 24);
  SelectionLabel = DialogControl("Selection:", 8, 356, 50, 13);
  SelectionBox = DialogControl("", 64, 352, 25, 25);
  IdentifierLabel = DialogControl("Identifier:", 100, 356, 200, 13);
  OKButton = DialogButton("&OK", 216, mrOk);
  CancelButton = DialogButton("&Cancel", 302, mrCancel);
}

// This constructor only lays out the controls: there are no custom colours, and the picker values
// stay at 0.
TKVColorForm::TKVColorForm() { LayOut(); }

TKVColorForm::TKVColorForm(TStringList* ACustomColors) : FCustomColors(ACustomColors) {
  LayOut();
  FHue = 0;
  FSat = 0;
  // The picker starts at brightness 150/200 with no saturation, which is grey: 0.75 × 255 + 0.5
  // truncates to 191, so PickedColor is (191, 191, 191).
  FLum = LumSteps / 2 + LumSteps / 4;
  PickerToRGB();
  GetColorValues([this](const std::string& AName) { FSystemColors.Add(AName); });
  if (FCustomColors != nullptr)
    while (FCustomColors->Count() < kCustomCells) FCustomColors->Add("");
  UpdateEdits();
}

std::string TKVColorForm::IdentifierCaption() const { return kIdentifierCaption + FSelectedIdentifier; }

void TKVColorForm::SetSelectedIdentifier(const std::string& AText) {
  FSelectedIdentifier = AText;
  IdentifierLabel.Caption = IdentifierCaption();
  TKVColor color{};
  // A known framework identifier only sets the selected colour; the page and the picker are left
  // as they are.
  if (IdentToKVColor(AText, color)) {
    FSelectedColor = color;
    return;
  }
  std::int64_t value = 0;
  // Text that is neither an identifier nor a number changes only the caption; the previous
  // selected colour stays.
  if (!TryStrToInt64(AText, value)) return;
  FSelectedColor = TKVColor(static_cast<std::int32_t>(value));
  // A numeric selection switches to the custom page and loads its channels into the picker, the
  // edits and the marker.
  FPage = cpCustomColors;
  FRed = GetRValue(toTColor(FSelectedColor));
  FGreen = GetGValue(toTColor(FSelectedColor));
  FBlue = GetBValue(toTColor(FSelectedColor));
  RGBToPicker();
  // Set after RGBToPicker so that the picked colour keeps the full 32-bit value rather than one
  // rebuilt from its three channels.
  FPickedColor = FSelectedColor;
  UpdateEdits();
  MoveMarker();
}

// ---- TKVColorForm: the picker ------------------------------------------------------------------------------------------

void TKVColorForm::UpdateEdits() {
  // While this flag is set, SetEditText stores its text without acting on it.
  FInternalUpdate = true;
  const std::array<int, 6> values = {FHue, FSat, FLum, FRed, FGreen, FBlue};
  for (std::size_t i = 0; i < values.size(); ++i) FEdits[i] = IntToStr(values[i]);
  FInternalUpdate = false;
}

int TKVColorForm::EditValue(TKVColorEdit AEdit) const {
  const std::array<int, 6> values = {FHue, FSat, FLum, FRed, FGreen, FBlue};
  return values[AEdit];
}

void TKVColorForm::SetEditText(TKVColorEdit AEdit, const std::string& AText) {
  FEdits[AEdit] = AText;
  if (FInternalUpdate) return;
  // The HSB edits accept 0..199 and the RGB edits 0..255.
  const int limit = AEdit <= ceLum ? 200 : ChannelValues;
  int value = 0;
  // A non-empty invalid value is put back to the current value ("300" in Red shows the old red
  // again), while an empty edit is left empty so the user can clear it while typing.
  if (!TryStrToInt(AText, value) || value < 0 || value >= limit) {
    if (!AText.empty()) FEdits[AEdit] = IntToStr(EditValue(AEdit));
    return;
  }
  switch (AEdit) {
    case ceHue: FHue = value; break;
    case ceSat: FSat = value; break;
    case ceLum: FLum = value; break;
    case ceRed: FRed = value; break;
    case ceGreen: FGreen = value; break;
    case ceBlue: FBlue = value; break;
  }
  // A change to an HSB value recomputes the channels and a change to an RGB value recomputes the
  // picker; then all six edits are refreshed.
  if (AEdit <= ceLum)
    PickerToRGB();
  else
    RGBToPicker();
  UpdateEdits();
  // The field spans only hue and saturation, so a change of brightness leaves the marker where it
  // is.
  if (AEdit != ceLum) MoveMarker();
}

void TKVColorForm::SetBrightnessTrack(int APosition) {
  FLum = std::clamp(APosition, 0, LumSteps - 1);
  PickerToRGB();
  UpdateEdits();
}

void TKVColorForm::MoveMarker() {
  // Nothing is drawn until PaintColorField has supplied the bitmap.
  if (!FMarkerEnabled || FField == nullptr) return;
  TCanvas canvas(*FField);
  // The pen inverts the pixels under it, so drawing the old cross a second time erases it.
  canvas.Pen = {clBlack, 1, psSolid, pmNot};
  auto cross = [&canvas](int X, int Y) {
    canvas.MoveTo(X - kMarkerArm, Y);
    canvas.LineTo(X + kMarkerArm + 1, Y);
    canvas.MoveTo(X, Y - kMarkerArm);
    canvas.LineTo(X, Y + kMarkerArm + 1);
  };
  // An FMarkerX of -1 means no cross is on the field yet, so there is nothing to erase.
  if (FMarkerX >= 0) cross(FMarkerX, FMarkerY);
  // For example, hue 50 and saturation 100 put the cross at (51, 100).
  FMarkerX = HueToX(FHue);
  FMarkerY = SatToY(FSat);
  cross(FMarkerX, FMarkerY);
}

void TKVColorForm::PaintColorField(TBitmap& AField) {
  AField.SetSize(FieldSize, FieldSize);
  TCanvas canvas(AField);
  canvas.Pen.Color = clWhite;
  canvas.Brush.Style = bsClear;
  // A white frame around the 202-pixel square leaves pixels 1..200 for the colours.
  canvas.Rectangle(0, 0, FieldSize, FieldSize);
  // Column x = j + 1 has hue j/200 and row y = 200 - i has saturation i/200, both at brightness
  // 0.75, so saturation 199 is at the top row and 0 at the bottom.
  for (int i = SatSteps - 1; i >= 0; --i)
    for (int j = 0; j < HueSteps; ++j) AField.SetPixels(j + 1, 200 - i, toTColor(HSBtoRGB(0.75, i / 200.0, j / 200.0)));
  FField = &AField;
  FMarkerEnabled = true;
  // The marker position is reset so that MoveMarker draws a fresh cross without erasing an old
  // one.
  FMarkerX = FMarkerY = -1;
  MoveMarker();
}

void TKVColorForm::FieldPointer(int X, int Y, bool ALeftDown) {
  // The pointer counts only with the left button down and within 1..200 on both axes, which keeps
  // the frame out: x = 200 gives hue 199, and y = 1 gives saturation 199.
  if (!ALeftDown || X <= 0 || X > FieldSize - 2 || Y <= 0 || Y > FieldSize - 2) return;
  FHue = XToHue(X);
  FSat = YToSat(Y);
  MoveMarker();
  PickerToRGB();
  UpdateEdits();
}

// ---- TKVColorForm: grids -----------------------------------------------------------------------------------------------

std::optional<TKVColor> TKVColorForm::WebCellColor(int ACol, int ARow) const {
  // Cells are numbered row by row; cells past the end of the framework's colour list have no
  // colour.
  const int index = ARow * WebColumns + ACol;
  if (index < 0 || index >= KVColorCount) return std::nullopt;
  return KVColors[static_cast<std::size_t>(index)].Value;
}

std::optional<TKVColor> TKVColorForm::SystemCellColor(int ACol, int ARow) const {
  const int index = ARow * SystemColumns + ACol;
  TKVColor color{};
  // A system cell has no colour when it lies beyond the list or its name is not a colour
  // identifier.
  if (index < 0 || index >= FSystemColors.Count() || !IdentToColor(FSystemColors.Get(index), color))
    return std::nullopt;
  return color;
}

std::optional<TKVColor> TKVColorForm::CustomCellColor(int ACol, int ARow) const {
  const int index = ARow * CustomColumns + ACol;
  std::int64_t value = 0;
  // A custom entry is parsed as a 64-bit integer and truncated to 32 bits; an empty or unreadable
  // entry has no colour.
  if (FCustomColors == nullptr || index < 0 || index >= FCustomColors->Count() ||
      !TryStrToInt64(FCustomColors->Get(index), value))
    return std::nullopt;
  return TKVColor(static_cast<std::int32_t>(value));
}

void TKVColorForm::SelectWebCell(int ACol, int ARow) {
  const int index = ARow * WebColumns + ACol;
  // The cell is selected by its identifier, so SetSelectedIdentifier takes its named-colour path.
  if (index >= 0 && index < KVColorCount) SetSelectedIdentifier(std::string(KVColors[static_cast<std::size_t>(index)].Ident));
}

void TKVColorForm::SelectSystemCell(int ACol, int ARow) {
  const int index = ARow * SystemColumns + ACol;
  if (index >= 0 && index < FSystemColors.Count()) SetSelectedIdentifier(FSystemColors.Get(index));
}

void TKVColorForm::SelectCustomCell(int ACol, int ARow) {
  const int index = ARow * CustomColumns + ACol;
  if (FCustomColors == nullptr || index < 0 || index >= FCustomColors->Count()) return;
  // A click on an empty custom cell changes nothing.
  if (!FCustomColors->Get(index).empty()) SetSelectedIdentifier(FCustomColors->Get(index));
}

void TKVColorForm::HoverWebCell(int ACol, int ARow) {
  const int index = ARow * WebColumns + ACol;
  // The status shows the hovered colour's name, or is cleared beyond the list.
  FStatus = index >= 0 && index < KVColorCount ? std::string(KVColors[static_cast<std::size_t>(index)].Ident) : "";
}

void TKVColorForm::HoverSystemCell(int ACol, int ARow) {
  const int index = ARow * SystemColumns + ACol;
  FStatus = index >= 0 && index < FSystemColors.Count() ? FSystemColors.Get(index) : "";
}

void TKVColorForm::AddCustomColor(int ACol, int ARow) {
  const int index = ARow * CustomColumns + ACol;
  if (FCustomColors == nullptr || index < 0 || index >= FCustomColors->Count()) return;
  // The picked colour is stored as "$" and eight hex digits: the starting grey (191, 191, 191)
  // becomes "$00BFBFBF".
  FCustomColors->Put(index, "$" + IntToHex(static_cast<std::uint32_t>(FPickedColor), 8));
}

}  // namespace korvella
