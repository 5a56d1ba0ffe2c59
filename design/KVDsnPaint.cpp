// The painters' shared drawing routines.
#include "design/KVDsnPaint.h"

#include <algorithm>

#include "Lib/forms/KVFont.h"
#include "design/KVDsnResources.h"
#include "platform/classes/TypInfo.h"
#include "platform/controls/Controls.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

// Both clNone and the web transparent value count as no colour; callers then use their own
// fallback.
bool IsNoColor(TKVColor AColor) { return AColor == clNone || AColor == clWebTransparent; }

// ColorToRGB resolves system colours; the mask drops the top byte, so a result of 0xFF123456
// yields 0x123456.
TColor DsnRGB(TKVColor AColor) { return toTColor(ColorToRGB(AColor)) & 0xFFFFFF; }

// ---- access to the control ----------------------------------------------------------------------------------------

TCanvas* TKVPaintHandlerDsn::Canvas() const {
  // The design canvas carries the designer's TCanvas in its Handle; with no design canvas every
  // drawing routine below returns without drawing.
  TKVDesignCanvas* canvas = GetControlCanvas();
  return canvas != nullptr ? static_cast<TCanvas*>(canvas->Handle) : nullptr;
}

int TKVPaintHandlerDsn::W() const {
  // 0 when the control is not a TControl, so whole-control outlines and boxes collapse to nothing.
  const auto* control = ObjectAs<TControl>(Control());
  return control != nullptr ? control->Width() : 0;
}

int TKVPaintHandlerDsn::H() const {
  const auto* control = ObjectAs<TControl>(Control());
  return control != nullptr ? control->Height() : 0;
}

namespace {

const TPropInfo* Prop(const TComponent* AControl, std::string_view AName) {
  // Looks the published property up on the control's runtime class; null for a null control or an
  // unknown name.
  return AControl != nullptr ? FindPropInfo(AControl->ClassType(), AName) : nullptr;
}

}  // namespace

std::string TKVPaintHandlerDsn::StrProp(std::string_view AName) const {
  const TPropInfo* prop = Prop(Control(), AName);
  // A missing property and a property without a string getter both yield an empty string.
  return prop != nullptr && prop->GetStr != nullptr ? prop->GetStr(Control()) : std::string();
}

std::string TKVPaintHandlerDsn::ControlText(std::string_view AName) const {
  // Framework controls report their shown text directly, whether published or not; only other
  // components go through the named property.
  if (const auto* control = ObjectAs<TKVVCLBaseControl>(Control())) return control->getText();
  return StrProp(AName);
}

std::int64_t TKVPaintHandlerDsn::OrdProp(std::string_view AName, std::int64_t ADefault) const {
  const TPropInfo* prop = Prop(Control(), AName);
  // ADefault covers both a missing property and one with no ordinal getter.
  return prop != nullptr && prop->GetOrd != nullptr ? prop->GetOrd(Control()) : ADefault;
}

std::string TKVPaintHandlerDsn::EnumProp(std::string_view AName) const {
  const TPropInfo* prop = Prop(Control(), AName);
  // NameOf maps the ordinal to its identifier, such as "glHorizontal"; empty unless the property,
  // its enumeration info and its getter all exist.
  if (prop == nullptr || prop->EnumInfo == nullptr || prop->GetOrd == nullptr) return {};
  return std::string(prop->EnumInfo->NameOf(prop->GetOrd(Control())));
}

TObject* TKVPaintHandlerDsn::ObjProp(std::string_view AName) const {
  const TPropInfo* prop = Prop(Control(), AName);
  return prop != nullptr && prop->GetObj != nullptr ? prop->GetObj(Control()) : nullptr;
}

TStrings* TKVPaintHandlerDsn::StringsProp(std::string_view AName) const { return ObjectAs<TStrings>(ObjProp(AName)); }

const TKVFont* TKVPaintHandlerDsn::FontProp() const { return ObjectAs<TKVFont>(ObjProp("Font")); }

TColor TKVPaintHandlerDsn::ColorProp(std::string_view AName, TColor AFallback) const {
  // A missing property reads as clNone through the default, so the fallback is used for missing
  // and no-colour settings alike.
  const TKVColor color{static_cast<std::int32_t>(OrdProp(AName, clNone))};
  return IsNoColor(color) ? AFallback : DsnRGB(color);
}

// ---- drawing routines ----------------------------------------------------------------------------------------------

void TKVPaintHandlerDsn::Paint() { DrawOutline(kDsnSilver); }

std::optional<int> TKVPaintHandlerDsn::TextWidth(const std::string& AText) const {
  // Outside a paint there is no canvas, so a 1x1 scratch bitmap supplies one to measure with.
  if (TCanvas* canvas = Canvas()) return canvas->TextWidth(AText);
  TBitmap scratch;
  scratch.SetSize(1, 1);
  TCanvas canvas(scratch);
  return canvas.TextWidth(AText);
}

void TKVPaintHandlerDsn::SetCanvasFont(const TKVFont* AFont) {
  TCanvas* canvas = Canvas();
  // Nothing changes without a canvas or a font, so the canvas keeps whatever font it had.
  if (canvas == nullptr || AFont == nullptr) return;
  canvas->Font.Name = AFont->GetFontName();
  canvas->Font.Size = AFont->GetSize();
  canvas->Font.Style = AFont->GetStyle();
  // A font colour of no colour is drawn black.
  canvas->Font.Color = IsNoColor(AFont->GetColor()) ? clBlack : DsnRGB(AFont->GetColor());
}

void TKVPaintHandlerDsn::DrawOutline(TColor AColor) { DrawOutline(0, 0, W(), H(), AColor); }

void TKVPaintHandlerDsn::DrawOutline(int ALeft, int ATop, int ARight, int ABottom, TColor AColor) {
  TCanvas* canvas = Canvas();
  if (canvas == nullptr) return;
  canvas->Brush = {AColor, bsSolid};
  // FillRect leaves out the right and bottom edges, so the frame's far sides sit at Right-1 and
  // Bottom-1, and the last point repeats the first to close it.
  canvas->FillRect({ALeft, ATop, ARight, ABottom});
  canvas->Pen = {clBlack, 1, psSolid, pmCopy};
  canvas->Polyline({{ALeft, ATop}, {ARight - 1, ATop}, {ARight - 1, ABottom - 1}, {ALeft, ABottom - 1},
                    {ALeft, ATop}});
}

void TKVPaintHandlerDsn::DrawResource(std::string_view AName, int X, int Y) {
  TCanvas* canvas = Canvas();
  if (canvas == nullptr) return;
  // Names are looked up upper-cased; a missing picture falls back to BLANK, and nothing is drawn
  // when that is missing too.
  const TBitmap* picture = FindPackageBitmap(UpperCase(AName));
  if (picture == nullptr) picture = FindPackageBitmap("BLANK");
  if (picture != nullptr) canvas->Draw(X, Y, *picture);
}

void TKVPaintHandlerDsn::DrawPalettePicture() {
  // The offsets centre a 24x24 picture: a 100x40 control draws it at (38, 8).
  DrawResource(Control()->ClassName(), (W() - 24) / 2, (H() - 24) / 2);
}

void TKVPaintHandlerDsn::SetTransparent() {
  if (TCanvas* canvas = Canvas()) canvas->Brush.Style = bsClear;
}

void TKVPaintHandlerDsn::Draw3DBox(const TRect& ARect, int AWidth, TSides ASides, TColor AColor) {
  TCanvas* canvas = Canvas();
  if (canvas == nullptr) return;
  const TColor rgb = AColor & 0xFFFFFF;
  // The shadow halves each channel: silver C0C0C0 gives 606060.
  const TColor shadow = RGB(GetRValue(rgb) / 2, GetGValue(rgb) / 2, GetBValue(rgb) / 2);
  const int L = ARect.Left, T = ARect.Top, R = ARect.Right, B = ARect.Bottom;
  canvas->Pen = {clBlack, 1, psSolid, pmCopy};
  // Each side is drawn AWidth times, one pixel further in per pass; sides listed in ASides take
  // the colour and the rest the shadow, so {ssRight, ssBottom} lights only those two.
  auto side = [&](TSide ASide, auto ALine) {
    canvas->Pen.Color = ASides.Contains(ASide) ? rgb : shadow;
    for (int i = 0; i < AWidth; ++i) ALine(i);
  };
  auto line = [canvas](int X1, int Y1, int X2, int Y2) {
    canvas->MoveTo(X1, Y1);
    canvas->LineTo(X2, Y2);
  };
  side(ssLeft, [&](int i) { line(L + i, T + i, L + i, B - i); });
  side(ssTop, [&](int i) { line(L + i, T + i, R - i, T + i); });
  side(ssRight, [&](int i) { line(R - i, T + i, R - i, B - i); });
  // The bottom line runs one pixel past R - i so the bottom-right corner pixel is drawn, because
  // LineTo stops before its end point.
  side(ssBottom, [&](int i) { line(L + i, B - i, R - i + 1, B - i); });
}

// Frames the whole control with a 1-pixel silver right and bottom and shadowed left and top.
void TKVPaintHandlerDsn::Draw3DBox() { Draw3DBox({0, 0, W() - 1, H() - 1}, 1, {ssRight, ssBottom}, kDsnSilver); }

void TKVPaintHandlerDsn::DrawArrow(const TRect& ARect, TArrowDirection ADirection) {
  TCanvas* canvas = Canvas();
  if (canvas == nullptr) return;
  const auto [L, T, R, B] = ARect;
  const int midX = (L + R) / 2, midY = (T + B) / 2;
  canvas->Pen = {clBlack, 1, psSolid, pmCopy};
  canvas->Brush = {clBlack, bsSolid};
  switch (ADirection) {
    // Vertical arrows are inset 3 pixels from the sides and 5 from the top and bottom; horizontal
    // ones 3 from the sides and 2 from the top and bottom.
    case adUp: return canvas->Polygon({{midX, T + 5}, {R - 3, B - 5}, {L + 3, B - 5}});
    case adDown: return canvas->Polygon({{midX, B - 5}, {R - 3, T + 5}, {L + 3, T + 5}});
    case adLeft: return canvas->Polygon({{L + 3, midY}, {R - 3, T + 2}, {R - 3, B - 2}});
    case adRight: return canvas->Polygon({{L + 3, T + 2}, {R - 3, midY}, {L + 3, B - 2}});
  }
}

void TKVPaintHandlerDsn::DrawScrollBar(const TRect& ARect) {
  const auto [L, T, R, B] = ARect;
  // Each arrow sits in the inner rectangle that DrawButton returns.
  DrawArrow(DrawButton({L, T + 1, R, 18}, 1, false, false), adUp);
  DrawArrow(DrawButton({L, B - 16, R, B - T + 1}, 1, false, false), adDown);
}

TRect TKVPaintHandlerDsn::DrawButton(const TRect& ARect, int ABevelWidth, bool ADown, bool AFocused) {
  TCanvas* canvas = Canvas();
  // Without a canvas the rectangle comes back unchanged, so callers still get an area to work
  // with.
  if (canvas == nullptr) return ARect;
  const auto [L, T, R, B] = ARect;
  canvas->Brush = {DsnRGB(clBtnFace), bsSolid};
  canvas->FillRect(ARect);
  canvas->Pen = {AFocused ? clBlack : DsnRGB(cl3DDkShadow), 1, psSolid, pmCopy};
  canvas->Brush.Style = bsClear;
  canvas->Rectangle(ARect);
  // A negative bevel counts as 0: the loop draws nothing and the result is ARect shrunk by 1 on
  // every side.
  const int bevel = std::max(ABevelWidth, 0);
  const TColor light = DsnRGB(clBtnHighlight), dark = DsnRGB(clBtnShadow);
  // Pass i draws ring i inside the border, top-left light and bottom-right dark for a raised face,
  // swapped when ADown.
  for (int i = 1; i <= bevel; ++i) {
    canvas->Pen.Color = ADown ? dark : light;
    canvas->Polyline({{L + i, B - 1 - i}, {L + i, T + i}, {R - 1 - i, T + i}});
    canvas->Pen.Color = ADown ? light : dark;
    canvas->Polyline({{R - 1 - i, T + i}, {R - 1 - i, B - 1 - i}, {L + i, B - 1 - i}});
  }
  // Restores the solid brush that the bsClear outline step switched off.
  canvas->Brush.Style = bsSolid;
  // With bevel 1, {0, 0, 80, 24} gives {2, 2, 78, 22}.
  return {L + bevel + 1, T + bevel + 1, R - bevel - 1, B - bevel - 1};
}

void TKVPaintHandlerDsn::DrawTextLines(const TRect& ARect, const TStrings* ALines, bool AWrap) {
  TCanvas* canvas = Canvas();
  if (canvas == nullptr || ALines == nullptr) return;
  const auto [L, T, R, B] = ARect;
  canvas->Brush.Style = bsClear;
  int y = T, index = 0;
  std::string carried;
  // Stops at the bottom edge or after the last line; when wrapping, the part of a line that did
  // not fit is carried to the next row before the next line is read.
  while (y < B && index < ALines->Count()) {
    std::string text = AWrap && !carried.empty() ? carried : ALines->Get(index);
    carried.clear();
    // An empty line becomes one blank so that TextHeight still advances a full row.
    if (text.empty()) text.push_back(' ');
    const int next = y + canvas->TextHeight(text);
    if (AWrap) {
      std::size_t cut = text.size();
      while (cut > 1 && canvas->TextWidth(text.substr(0, cut)) > R - L) --cut;
      if (cut < text.size()) {
        // When a blank lies before the cut, the cut moves to just after the last whitespace, so
        // words are not split; with no blank the line breaks inside a word.
        const std::size_t blank = text.find_last_of(" \t", cut - 1);
        if (blank != std::string::npos) cut = text.find_last_of(" \t\r\n", cut - 1) + 1;
        carried = text.substr(cut);
        text.resize(cut);
      }
    }
    canvas->TextRect({L, y, R - L, next}, L, y, text);
    // The line index advances only once nothing is left to carry.
    if (carried.empty()) ++index;
    y = next;
  }
}

// ---- TKVPaintHandlerComponent --------------------------------------------------------------------------------------

void TKVPaintHandlerComponent::Paint() {
  DrawOutline(kDsnSilver);
  DrawPalettePicture();
}

// Classes that have no painter of their own then show an outline and their palette picture.
void InitializeKVDsnPaint() { GDefaultPaintHandler = &TKVPaintHandlerComponent::StaticClass(); }

void FinalizeKVDsnPaint() { GDefaultPaintHandler = nullptr; }

}  // namespace korvella
