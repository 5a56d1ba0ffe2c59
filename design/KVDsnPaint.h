// The base of the design-surface painters: the drawing routines every painter shares (outlines, 3D frames, arrows,
// scroll bars, wrapped text lines, button faces, package pictures), and the generic painter that shows a
// component's palette picture. Painters draw on the designer's canvas bound to the control's design canvas while a
// paint runs, and read the control's settings through its published properties, so one painter serves every
// control class that publishes the same settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Lib/forms/KVBaseControl.h"
#include "Lib/forms/KVColor.h"
#include "platform/ide/Canvas.h"

namespace korvella {

class TKVFont;
class TStrings;

enum TArrowDirection { adUp, adDown, adLeft, adRight };
enum TSide { ssLeft, ssTop, ssRight, ssBottom };
using TSides = TSet<TSide, 4>;

inline constexpr TColor kDsnSilver = 0xC0C0C0;

// Whether AColor stands for no colour: clNone or transparent.
bool IsNoColor(TKVColor AColor);

class TKVPaintHandlerDsn : public TKVPaintHandler {
 public:
  KV_CLASS(TKVPaintHandlerDsn, TKVPaintHandler)
  // The silver outline.
  void Paint() override;
  // In the canvas's font while a paint runs, else in the designer's default font.
  std::optional<int> TextWidth(const std::string& AText) const override;

 protected:
  // The designer's canvas bound to the control's design canvas; null outside a paint.
  TCanvas* Canvas() const;
  int W() const;
  int H() const;

  void SetCanvasFont(const TKVFont* AFont);
  void DrawOutline(TColor AColor);
  void DrawOutline(int ALeft, int ATop, int ARight, int ABottom, TColor AColor);
  void DrawResource(std::string_view AName, int X, int Y);
  // The control's palette picture centred on it.
  void DrawPalettePicture();
  void SetTransparent();
  void Draw3DBox(const TRect& ARect, int AWidth, TSides ASides, TColor AColor);
  void Draw3DBox();
  void DrawArrow(const TRect& ARect, TArrowDirection ADirection);
  void DrawScrollBar(const TRect& ARect);
  void DrawTextLines(const TRect& ARect, const TStrings* ALines, bool AWrap);
  // A raised (or sunken, ADown) button face inside ARect; returns the rectangle inside the bevel.
  TRect DrawButton(const TRect& ARect, int ABevelWidth, bool ADown, bool AFocused);

  // ---- the control's published settings (defaults when it does not publish them) ----------------------------------
  std::string StrProp(std::string_view AName) const;
  // The text a framework control shows (an edit's text, a label's caption), published or not; the published
  // setting AName of any other component.
  std::string ControlText(std::string_view AName) const;
  std::int64_t OrdProp(std::string_view AName, std::int64_t ADefault = 0) const;
  bool BoolProp(std::string_view AName) const { return OrdProp(AName) != 0; }
  // The identifier of an enumeration setting; "" when there is none.
  std::string EnumProp(std::string_view AName) const;
  TObject* ObjProp(std::string_view AName) const;
  TStrings* StringsProp(std::string_view AName) const;
  const TKVFont* FontProp() const;
  // A colour setting resolved to RGB, or AFallback when it is no colour (or missing).
  TColor ColorProp(std::string_view AName, TColor AFallback) const;
};

// The default painter: the outline and the palette picture.
class TKVPaintHandlerComponent : public TKVPaintHandlerDsn {
 public:
  KV_CLASS(TKVPaintHandlerComponent, TKVPaintHandlerDsn)
  void Paint() override;
};

// Resolves a framework colour (system colours included) to the RGB value painters draw with.
TColor DsnRGB(TKVColor AColor);

// Package load and unload: the component painter becomes (and stops being) the runtime's default painter.
void InitializeKVDsnPaint();
void FinalizeKVDsnPaint();

}  // namespace korvella
