// The designer's canvas: pixel drawing on a bitmap, text through FreeType.
#include "platform/ide/Canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace korvella {

namespace {

constexpr const char* kRegularFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Dash and dot patterns, one entry per pixel along the line.
constexpr bool kDash[] = {true, true, true, true, true, true, false, false, false};
constexpr bool kDot[] = {true, false};

// Converts points to pixels at 96 per inch: 12 points give 16 pixels. The result is never below 1.
int PixelSize(const TFont& AFont) { return std::max(1, AFont.Size * 96 / 72); }

// The next code point of UTF-8 text; malformed bytes are taken one by one.
char32_t NextCodePoint(const std::string& AText, std::size_t& AIndex) {
  const auto lead = static_cast<unsigned char>(AText[AIndex++]);
  // The lead byte's high bits give the number of continuation bytes; 0xE2 gives 2. A continuation
  // byte that is missing or not of the form 10xxxxxx ends the sequence early and leaves a partial
  // code.
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  char32_t code = extra == 3 ? lead & 0x07 : extra == 2 ? lead & 0x0F : extra == 1 ? lead & 0x1F : lead;
  while (extra-- > 0 && AIndex < AText.size() && (static_cast<unsigned char>(AText[AIndex]) & 0xC0) == 0x80)
    code = (code << 6) | (static_cast<unsigned char>(AText[AIndex++]) & 0x3F);
  return code;
}

// Mixed per channel: white over black at alpha 128 gives 255 * 128 / 255 = 128.
TColor Blend(TColor ABack, TColor AFore, unsigned AAlpha) {
  auto mix = [AAlpha](unsigned B, unsigned F) { return static_cast<std::uint8_t>((F * AAlpha + B * (255 - AAlpha)) / 255); };
  return RGB(mix(GetRValue(ABack), GetRValue(AFore)), mix(GetGValue(ABack), GetGValue(AFore)),
             mix(GetBValue(ABack), GetBValue(AFore)));
}

}  // namespace

// One FreeType face at one pixel size; released with the canvas.
class TFontFace {
 public:
  // Each face owns its own FreeType library. If either step fails, FFace stays null and text draws
  // nothing.
  TFontFace(bool ABold, int APixels) : FBold(ABold), FPixels(APixels) {
    if (FT_Init_FreeType(&FLibrary) != 0) return;
    if (FT_New_Face(FLibrary, ABold ? kBoldFace : kRegularFace, 0, &FFace) != 0) {
      FFace = nullptr;
      return;
    }
    FT_Set_Pixel_Sizes(FFace, 0, static_cast<FT_UInt>(APixels));
  }
  ~TFontFace() {
    if (FFace != nullptr) FT_Done_Face(FFace);
    if (FLibrary != nullptr) FT_Done_FreeType(FLibrary);
  }
  TFontFace(const TFontFace&) = delete;
  TFontFace& operator=(const TFontFace&) = delete;

  bool Matches(bool ABold, int APixels) const noexcept { return FBold == ABold && FPixels == APixels; }
  FT_Face Face() const noexcept { return FFace; }
  // FreeType metrics are 26.6 fixed point, so shifting by 6 gives whole pixels. Without a face,
  // both Height and Ascender fall back to the pixel size.
  int Height() const { return FFace != nullptr ? static_cast<int>(FFace->size->metrics.height >> 6) : FPixels; }
  int Ascender() const { return FFace != nullptr ? static_cast<int>(FFace->size->metrics.ascender >> 6) : FPixels; }
  // A glyph that fails to load has an advance of zero, so it adds no width.
  int Advance(char32_t ACode) {
    if (FFace == nullptr || FT_Load_Char(FFace, ACode, FT_LOAD_DEFAULT) != 0) return 0;
    return static_cast<int>(FFace->glyph->advance.x >> 6);
  }

 private:
  bool FBold;
  int FPixels;
  FT_Library FLibrary = nullptr;
  FT_Face FFace = nullptr;
};

TCanvas::TCanvas(TBitmap& ATarget) : FTarget(ATarget) {}
TCanvas::~TCanvas() = default;

void TCanvas::Plot(int X, int Y, TColor AColor) {
  if (X < 0 || Y < 0 || X >= FTarget.Width() || Y >= FTarget.Height()) return;
  // Points off the bitmap are dropped, and the colour's top byte is cleared.
  FTarget.SetPixels(X, Y, AColor & 0xFFFFFF);
}

void TCanvas::PenDot(int X, int Y) {
  // The step counts every dot, drawn or skipped, so the pattern carries on along the path. With
  // psDash, steps 0 to 5 draw and 6 to 8 skip.
  const int step = FDashStep++;
  if (Pen.Style == psDash && !kDash[step % std::size(kDash)]) return;
  if (Pen.Style == psDot && !kDot[step % std::size(kDot)]) return;
  // Width applies only to solid pens; dashed and dotted pens are always one pixel wide.
  const int width = Pen.Style == psSolid ? std::max(1, Pen.Width) : 1;
  // Centres the square on the point: width 3 covers -1 to 1, and width 4 covers -1 to 2.
  const int from = -(width - 1) / 2;
  for (int dy = from; dy < from + width; ++dy)
    for (int dx = from; dx < from + width; ++dx) {
      if (Pen.Mode == pmNot) {
        const TColor old = FTarget.Pixels(X + dx, Y + dy);
        // A pixel the bitmap reports as clInvalid is left alone.
        if (old != clInvalid) Plot(X + dx, Y + dy, ~old & 0xFFFFFF);
      } else {
        Plot(X + dx, Y + dy, Pen.Color);
      }
    }
}

// Bresenham from AFrom up to, not including, ATo.
void TCanvas::Line(TPoint AFrom, TPoint ATo) {
  if (Pen.Style == psClear) return;
  // Bresenham with one error term for both axes; dy is kept negative so a single err can be
  // compared against both.
  const int dx = std::abs(ATo.X - AFrom.X), dy = -std::abs(ATo.Y - AFrom.Y);
  const int sx = AFrom.X < ATo.X ? 1 : -1, sy = AFrom.Y < ATo.Y ? 1 : -1;
  int err = dx + dy, x = AFrom.X, y = AFrom.Y;
  // The loop stops on reaching ATo before plotting it, so equal end points draw nothing.
  while (x != ATo.X || y != ATo.Y) {
    PenDot(x, y);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void TCanvas::LineTo(int X, int Y) {
  Line(FPenPos, {X, Y});
  FPenPos = {X, Y};
}

void TCanvas::Polyline(const std::vector<TPoint>& APoints) {
  if (APoints.empty()) return;
  // Each polyline restarts the dash pattern at its first dot.
  FDashStep = 0;
  MoveTo(APoints.front().X, APoints.front().Y);
  for (std::size_t i = 1; i < APoints.size(); ++i) LineTo(APoints[i].X, APoints[i].Y);
  // The last point is added by hand because Line leaves out its end point; a single point draws
  // nothing.
  if (APoints.size() > 1) PenDot(APoints.back().X, APoints.back().Y);
}

void TCanvas::FillRect(const TRect& ARect) {
  if (Brush.Style == bsClear) return;
  for (int y = ARect.Top; y < ARect.Bottom; ++y)
    for (int x = ARect.Left; x < ARect.Right; ++x) Plot(x, y, Brush.Color);
}

void TCanvas::Rectangle(int ALeft, int ATop, int ARight, int ABottom) {
  FillRect({ALeft, ATop, ARight, ABottom});
  // An empty or inverted rectangle is still passed to FillRect but gets no outline.
  if (ARight - ALeft < 1 || ABottom - ATop < 1) return;
  // The outline runs along Right - 1 and Bottom - 1, the last pixels inside the rectangle.
  Polyline({{ALeft, ATop}, {ARight - 1, ATop}, {ARight - 1, ABottom - 1}, {ALeft, ABottom - 1}, {ALeft, ATop}});
}

void TCanvas::Polygon(const std::vector<TPoint>& APoints) {
  // Fewer than three points enclose no area, so only the pen line is drawn.
  if (APoints.size() < 3) return Polyline(APoints);
  if (Brush.Style != bsClear) {
    int top = APoints[0].Y, bottom = APoints[0].Y;
    for (const TPoint& p : APoints) top = std::min(top, p.Y), bottom = std::max(bottom, p.Y);
    // Even-odd scan-line fill through pixel centres.
    for (int y = top; y <= bottom; ++y) {
      std::vector<double> crossings;
      for (std::size_t i = 0; i < APoints.size(); ++i) {
        const TPoint a = APoints[i], b = APoints[(i + 1) % APoints.size()];
        // Each edge counts at y with only its lower end included, so a shared vertex is counted
        // once and horizontal edges never.
        if ((a.Y <= y && b.Y > y) || (b.Y <= y && a.Y > y))
          crossings.push_back(a.X + static_cast<double>(y - a.Y) * (b.X - a.X) / (b.Y - a.Y));
      }
      std::sort(crossings.begin(), crossings.end());
      // Each pair of crossings bounds one filled run: crossings 2.3 and 7.8 fill x from 2 to 7.
      for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
        for (int x = static_cast<int>(crossings[i] + 0.5); x <= static_cast<int>(crossings[i + 1]); ++x)
          Plot(x, y, Brush.Color);
    }
  }
  std::vector<TPoint> closed = APoints;
  closed.push_back(APoints.front());
  Polyline(closed);
}

TFontFace& TCanvas::Face() {
  const bool bold = Font.Style.Contains(fsBold);
  const int pixels = PixelSize(Font);
  // The face is cached and rebuilt only when the bold flag or the pixel size changes.
  if (!FFace || !FFace->Matches(bold, pixels)) FFace = std::make_unique<TFontFace>(bold, pixels);
  return *FFace;
}

int TCanvas::TextWidth(const std::string& AText) {
  TFontFace& face = Face();
  int width = 0;
  // Sums the glyph advances with no kerning.
  for (std::size_t i = 0; i < AText.size();) width += face.Advance(NextCodePoint(AText, i));
  return width;
}

int TCanvas::TextHeight(const std::string& /*AText*/) { return Face().Height(); }

void TCanvas::TextOut(int X, int Y, const std::string& AText) {
  if (Brush.Style != bsClear) {
    const int height = Face().Height();
    // The background box is the text's advance width by the face height.
    FillRect({X, Y, X + TextWidth(AText), Y + height});
  }
  DrawGlyphs(ClipRect(), X, Y, AText);
}

void TCanvas::TextRect(const TRect& AClip, int X, int Y, const std::string& AText) {
  const TRect all = ClipRect();
  // The caller's clip is cut down to the bitmap.
  const TRect clip{std::max(AClip.Left, all.Left), std::max(AClip.Top, all.Top), std::min(AClip.Right, all.Right),
                   std::min(AClip.Bottom, all.Bottom)};
  // The opaque form: the whole clip rectangle takes the brush, not only the text's own box (a selection bar, a
  // field's background).
  FillRect(clip);
  DrawGlyphs(clip, X, Y, AText);
}

void TCanvas::DrawGlyphs(const TRect& AClip, int X, int Y, const std::string& AText) {
  TFontFace& face = Face();
  FT_Face ft = face.Face();
  if (ft == nullptr) return;
  // bitmap_top is measured upward from the baseline, hence the subtraction for each row.
  const int baseline = Y + face.Ascender();
  int penX = X;
  for (std::size_t i = 0; i < AText.size();) {
    // A glyph that fails to load is skipped without moving the pen.
    if (FT_Load_Char(ft, NextCodePoint(AText, i), FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot glyph = ft->glyph;
    const FT_Bitmap& bits = glyph->bitmap;
    for (unsigned row = 0; row < bits.rows; ++row)
      for (unsigned col = 0; col < bits.width; ++col) {
        // The row stride comes from the glyph bitmap's pitch taken as a positive count of bytes.
        const unsigned alpha = bits.buffer[row * static_cast<unsigned>(std::abs(bits.pitch)) + col];
        const int x = penX + glyph->bitmap_left + static_cast<int>(col);
        const int y = baseline - glyph->bitmap_top + static_cast<int>(row);
        if (alpha == 0 || x < AClip.Left || y < AClip.Top || x >= AClip.Right || y >= AClip.Bottom) continue;
        // Glyph coverage blends the font colour over the pixel that is already there.
        Plot(x, y, Blend(FTarget.Pixels(x, y), Font.Color, alpha));
      }
    penX += static_cast<int>(glyph->advance.x >> 6);
  }
}

void TCanvas::Draw(int X, int Y, const TGraphic& AGraphic) {
  // Scales at one to one, so each pixel maps to itself.
  StretchDraw({X, Y, X + AGraphic.Width(), Y + AGraphic.Height()}, AGraphic);
}

void TCanvas::StretchDraw(const TRect& ARect, const TGraphic& AGraphic) {
  if (AGraphic.Empty() || ARect.Width() <= 0 || ARect.Height() <= 0) return;
  TBitmap source;
  AGraphic.DrawTo(source);
  const bool transparent = AGraphic.Transparent();
  const auto* bitmap = dynamic_cast<const TBitmap*>(&AGraphic);
  // A bitmap's own transparent colour is used directly; any other graphic takes it from its drawn
  // copy.
  const TColor key = bitmap != nullptr ? bitmap->TransparentColor() : source.TransparentColor();
  for (int y = 0; y < ARect.Height(); ++y)
    for (int x = 0; x < ARect.Width(); ++x) {
      // Nearest-neighbour scaling: with a 10-pixel source in a 20-pixel rectangle, x 5 maps to
      // source pixel 2.
      const TColor c = source.Pixels(x * source.Width() / ARect.Width(), y * source.Height() / ARect.Height());
      const int sx = x * source.Width() / ARect.Width(), sy = y * source.Height() / ARect.Height();
      // Fully clear pixels are always skipped; with transparency on, pixels of the key colour are
      // skipped too.
      if (source.Alpha(sx, sy) == 0 || (transparent && c == key)) continue;
      Plot(ARect.Left + x, ARect.Top + y, c);
    }
}

}  // namespace korvella
