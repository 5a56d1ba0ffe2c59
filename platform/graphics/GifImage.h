// The GIF picture: the first image of a file decoded into a 32-bit bitmap (transparent pixels get alpha 0), and
// written as a one-image GIF with at most 256 colours and an optional transparent colour.
#pragma once

#include <optional>

#include "platform/graphics/Graphics.h"

namespace korvella {

class TGIFImage : public TGraphic {
 public:
  KV_CLASS(TGIFImage, TGraphic)

  int Width() const override { return FBitmap.Width(); }
  int Height() const override { return FBitmap.Height(); }

  void LoadFromStream(TStream& AStream) override;
  // Pictures of up to 256 colours keep them exactly; others are reduced to a fixed palette of 252 colours. Pixels
  // of the transparent colour, and pixels with alpha below one half, are written as the transparent index.
  void SaveToStream(TStream& AStream) const override;
  void DrawTo(TBitmap& ADest) const override { FBitmap.DrawTo(ADest); }
  const TBitmap* PixelsBitmap() const override { return &FBitmap; }
  // From any graphic: its pixels; from a transparent bitmap also its transparent colour.
  void Assign(const TPersistent* Source) override;

  // The colour written as transparent; none: only pixels that are transparent already.
  const std::optional<TColor>& TransparentColor() const { return FTransparentColor; }
  void SetTransparentColor(std::optional<TColor> AColor);

 private:
  TBitmap FBitmap;  // pf32bit
  std::optional<TColor> FTransparentColor;
};

}  // namespace korvella
