// The icon picture: the largest image of an icon file (a device-independent bitmap of 1, 4, 8, 24 or 32 bits per
// pixel with its transparency mask, or an embedded PNG) decoded into a 32-bit bitmap with its alpha, and written as
// an icon file of one 32-bit image. Outside files are checked before anything is allocated.
#pragma once

#include "platform/graphics/Graphics.h"

namespace korvella {

class TIcon : public TGraphic {
 public:
  KV_CLASS(TIcon, TGraphic)

  int Width() const override { return FBitmap.Width(); }
  int Height() const override { return FBitmap.Height(); }

  // EInvalidGraphic "Icon image is not valid" for a file that is no icon or whose entries its data cannot hold;
  // the decoders' own errors for an embedded PNG. The icon is unchanged on failure.
  void LoadFromStream(TStream& AStream) override;
  void SaveToStream(TStream& AStream) const override;
  void DrawTo(TBitmap& ADest) const override { FBitmap.DrawTo(ADest); }
  const TBitmap* PixelsBitmap() const override { return &FBitmap; }
  // From another graphic: its pixels drawn.
  void Assign(const TPersistent* Source) override;

 private:
  TBitmap FBitmap;  // pf32bit
};

}  // namespace korvella
