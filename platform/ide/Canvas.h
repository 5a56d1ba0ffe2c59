// The small drawing surface the designer hands to painters: pen, brush and font over a true-colour bitmap, with
// rectangles, fills, lines, polygons, pictures and text. Text is set with FreeType from the DejaVu faces that the
// machine carries; colours are plain 0x00BBGGRR values (callers resolve system colours first).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/controls/Types.h"
#include "platform/graphics/Graphics.h"

namespace korvella {

enum TPenStyle { psSolid, psDash, psDot, psClear };
// pmNot inverts the pixels under the pen (drawing the same line twice restores them).
enum TPenMode { pmCopy, pmNot };
enum TBrushStyle { bsSolid, bsClear };

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
  TPenStyle Style = psSolid;
  TPenMode Mode = pmCopy;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

class TFontFace;

// Draws on a bitmap it does not own; the bitmap must outlive the canvas. Coordinates follow the platform: a
// rectangle's right and bottom edges lie just outside it, a line leaves out its end point.
class TCanvas {
 public:
  explicit TCanvas(TBitmap& ATarget);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TPen Pen;
  TBrush Brush;
  TFont Font;

  TBitmap& Target() const noexcept { return FTarget; }
  TRect ClipRect() const noexcept { return {0, 0, FTarget.Width(), FTarget.Height()}; }
  TColor Pixels(int X, int Y) const { return FTarget.Pixels(X, Y); }

  // The brush's colour over ARect (nothing with a clear brush).
  void FillRect(const TRect& ARect);
  // The pen's outline along the rectangle's inner edge, the brush inside it.
  void Rectangle(int ALeft, int ATop, int ARight, int ABottom);
  void Rectangle(const TRect& ARect) { Rectangle(ARect.Left, ARect.Top, ARect.Right, ARect.Bottom); }
  void MoveTo(int X, int Y) noexcept { FPenPos = {X, Y}; }
  void LineTo(int X, int Y);
  void Polyline(const std::vector<TPoint>& APoints);
  // Filled with the brush, outlined with the pen, closed on the first point.
  void Polygon(const std::vector<TPoint>& APoints);

  int TextWidth(const std::string& AText);
  int TextHeight(const std::string& AText);
  // The text with its top-left corner at (X, Y); the background takes the brush unless the brush is clear.
  void TextOut(int X, int Y, const std::string& AText);
  // The text drawn only inside AClip; unless the brush is clear, the whole of AClip takes the brush first.
  void TextRect(const TRect& AClip, int X, int Y, const std::string& AText);

  // A picture at (X, Y) at its own size; pixels of its transparent colour are skipped when it is transparent.
  void Draw(int X, int Y, const TGraphic& AGraphic);
  // A picture scaled into ARect.
  void StretchDraw(const TRect& ARect, const TGraphic& AGraphic);

 private:
  void Plot(int X, int Y, TColor AColor);
  void PenDot(int X, int Y);
  void Line(TPoint AFrom, TPoint ATo);
  TFontFace& Face();
  // The glyphs of AText in the font colour, inside AClip; no background.
  void DrawGlyphs(const TRect& AClip, int X, int Y, const std::string& AText);

  TBitmap& FTarget;
  TPoint FPenPos;
  int FDashStep = 0;
  std::unique_ptr<TFontFace> FFace;
};

}  // namespace korvella
