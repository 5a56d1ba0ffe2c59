// The PNG picture: decoded into a 32-bit bitmap with its alpha, and written as an 8-bit RGBA file. The decoder's
// errors come back as exceptions with its message; a truncated or corrupt file never ends the process.
#pragma once

#include "platform/graphics/Graphics.h"

namespace korvella {

class TPNGImage : public TGraphic {
 public:
  KV_CLASS(TPNGImage, TGraphic)

  int Width() const override { return FBitmap.Width(); }
  int Height() const override { return FBitmap.Height(); }

  void LoadFromStream(TStream& AStream) override;
  void SaveToStream(TStream& AStream) const override;
  void DrawTo(TBitmap& ADest) const override { FBitmap.DrawTo(ADest); }
  const TBitmap* PixelsBitmap() const override { return &FBitmap; }
  void Assign(const TPersistent* Source) override;

 private:
  TBitmap FBitmap;  // pf32bit
};

}  // namespace korvella
