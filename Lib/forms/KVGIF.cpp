// The GIF file writer: encoded into memory first, so that a failing encoder leaves no half-written file.
#include "Lib/forms/KVGIF.h"

#include "platform/graphics/GifImage.h"
#include "platform/rtl/Streams.h"

namespace korvella {

void ToGifFile(const TGraphic& AGraphic, const std::string& AFileName, TKVColor ATransparentColor) {
  TGIFImage gif;
  gif.Assign(&AGraphic);
  if (ATransparentColor != clNone) gif.SetTransparentColor(static_cast<TColor>(ColorToRGB(ATransparentColor)));
  TMemoryStream stream;
  gif.SaveToStream(stream);
  stream.SaveToFile(AFileName);
}

}  // namespace korvella
