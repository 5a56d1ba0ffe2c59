// The object inspector's editor of framework colours and its colour dialog. The editor offers the platform's and
// the framework's colour names with a swatch in front of each and takes names or numbers; its ellipsis opens the
// dialog, whose three pages pick a named web colour, a system colour, or a colour from a hue/saturation field with
// a brightness bar and a row of custom colours kept while the package is loaded. The dialog here is its model:
// the environment's modal hook stands for the user working on it.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "Lib/forms/KVColor.h"
#include "design/KVDsnDialogControl.h"
#include "platform/ide/DesignEditors.h"
#include "platform/rtl/StringList.h"

namespace korvella {

class TCanvas;

class TKVColorEditor : public TColorProperty {
 public:
  KV_CLASS(TKVColorEditor, TColorProperty)
  void GetValues(const TGetStrProc& AProc) override;
  std::string GetValue() override;
  void SetValue(const std::string& AValue) override;
  void Edit() override;
  void PropDrawValue(TCanvas& ACanvas, const TRect& ARect, bool ASelected) override;
  void PropDrawName(TCanvas& ACanvas, const TRect& ARect, bool ASelected) override;
  void ListDrawValue(const std::string& AValue, TCanvas& ACanvas, const TRect& ARect, bool ASelected) override;
};

enum TKVColorPage { cpWebColors, cpSystemColors, cpCustomColors };
enum TKVColorEdit { ceHue, ceSat, ceLum, ceRed, ceGreen, ceBlue };

class TKVColorForm : public TObject {
 public:
  KV_CLASS(TKVColorForm, TObject)
  static constexpr int HueSteps = 200;
  static constexpr int SatSteps = 200;
  static constexpr int LumSteps = 200;
  static constexpr int ChannelValues = 256;
  static constexpr int WebColumns = 12;
  static constexpr int SystemColumns = 9;
  static constexpr int CustomColumns = 14;
  static constexpr int CustomRows = 2;
  static constexpr int FieldSize = 202;

  static constexpr int ClientWidth = 385;
  static constexpr int ClientHeight = 453;

  TKVColorForm();
  // The dialog as it opens, sharing ACustomColors (which it extends to one entry per custom cell).
  explicit TKVColorForm(TStringList* ACustomColors);

  // ---- the window: its caption, border and controls (places on a page are within the page) ------------------------
  std::string Caption = "TKVColor Editor";
  bool DialogBorder = true;
  bool CentredOnDesktop = true;
  TKVDialogControl StatusBar, PageControl;
  // The pages' captions, by TKVColorPage.
  std::array<std::string, 3> PageCaptions = {"Web Colors", "System Colors", "Custom Colors"};
  TKVDialogGrid WebGrid, SystemGrid, CustomGrid;
  TKVDialogControl ColorFieldBox, PickedColorLabel, PickedColorBox, AddButton;
  TKVDialogTrackBar BrightnessBar;
  // The edits of the "Custom Colors" page and their labels, by TKVColorEdit (their texts: EditText).
  std::array<TKVDialogControl, 6> EditLabels, EditBoxes;
  // Below the pages: the selected colour's swatch and identifier, and the buttons.
  TKVDialogControl SelectionLabel, SelectionBox, IdentifierLabel, OKButton, CancelButton;

  void SetSelectedIdentifier(const std::string& AText);
  const std::string& SelectedIdentifier() const noexcept { return FSelectedIdentifier; }
  // "Identifier: " and the selected identifier.
  std::string IdentifierCaption() const;
  TKVColor SelectedColor() const noexcept { return FSelectedColor; }

  static TKVColor HSBtoRGB(double ABrightness, double ASaturation, double AHue);
  static void RGBToHSB(int ARed, int AGreen, int ABlue, double& ABrightness, double& ASaturation, double& AHue);
  static int HueToX(int AHue) { return AHue + 1; }
  static int XToHue(int X) { return X - 1; }
  static int SatToY(int ASat) { return 200 - ASat; }
  static int YToSat(int Y) { return 200 - Y; }

  // ---- the "Custom Colors" page --------------------------------------------------------------------------------
  int Red() const noexcept { return FRed; }
  int Green() const noexcept { return FGreen; }
  int Blue() const noexcept { return FBlue; }
  int Hue() const noexcept { return FHue; }
  int Sat() const noexcept { return FSat; }
  int Lum() const noexcept { return FLum; }
  TKVColor PickedColor() const noexcept { return FPickedColor; }
  int MarkerX() const noexcept { return FMarkerX; }
  int MarkerY() const noexcept { return FMarkerY; }
  // The user types AText into an edit; the edit ends up showing EditText.
  void SetEditText(TKVColorEdit AEdit, const std::string& AText);
  const std::string& EditText(TKVColorEdit AEdit) const { return FEdits[AEdit]; }
  void SetBrightnessTrack(int APosition);
  // Paints the colour field (its paint box is FieldSize square) and then the marker.
  void PaintColorField(TBitmap& AField);
  // The pointer at (X, Y) on the colour field, with or without the left button down.
  void FieldPointer(int X, int Y, bool ALeftDown);
  // "Add": the picked colour into the current custom cell.
  void AddCustomColor(int ACol, int ARow);

  // ---- grids ------------------------------------------------------------------------------------------------------
  // A cell's colour; none for a cell beyond its list (drawn with a black cross) or an empty custom entry.
  std::optional<TKVColor> WebCellColor(int ACol, int ARow) const;
  std::optional<TKVColor> SystemCellColor(int ACol, int ARow) const;
  std::optional<TKVColor> CustomCellColor(int ACol, int ARow) const;
  void SelectWebCell(int ACol, int ARow);
  void SelectSystemCell(int ACol, int ARow);
  void SelectCustomCell(int ACol, int ARow);
  void HoverWebCell(int ACol, int ARow);
  void HoverSystemCell(int ACol, int ARow);
  // The pointer over the form outside the grids.
  void HoverForm() { FStatus.clear(); }
  const std::string& StatusText() const noexcept { return FStatus; }
  TKVColorPage ActivePage() const noexcept { return FPage; }
  void SetActivePage(TKVColorPage APage) noexcept { FPage = APage; }
  const TStringList& SystemColorNames() const noexcept { return FSystemColors; }

 private:
  void LayOut();
  void PickerToRGB();
  void RGBToPicker();
  void UpdateEdits();
  int EditValue(TKVColorEdit AEdit) const;
  void MoveMarker();

  int FRed = 0, FGreen = 0, FBlue = 0;
  bool FInternalUpdate = false;
  TStringList FSystemColors;
  TStringList* FCustomColors = nullptr;
  std::string FSelectedIdentifier;
  TKVColor FSelectedColor{};
  int FHue = 0, FSat = 0, FLum = 0;
  TKVColor FPickedColor{};
  int FMarkerX = -1, FMarkerY = -1;
  bool FMarkerEnabled = false;
  TBitmap* FField = nullptr;
  TKVColorPage FPage = cpCustomColors;
  std::array<std::string, 6> FEdits;
  std::string FStatus;
};

// The custom colours of this package load (created at load, freed at unload).
TStringList* KVDsnCustomColors();
void InitializeKVDsnColor();
void FinalizeKVDsnColor();

}  // namespace korvella
