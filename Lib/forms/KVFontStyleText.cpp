// The style text of a font kept with what it was made from (see KVFontStyleText.h).
#include "Lib/forms/KVFontStyleText.h"

namespace korvella {

// Only a call after the first can hit the cache. A miss rebuilds the text and stores the pixel
// size, not the point size, together with every other value Same compares. The returned reference
// stays valid until a later call rebuilds it.
const std::string& TKVFontStyleText::For(const TKVFont& AFont, TKVBrowser ABrowser) {
  if (FMade && Same(AFont, ABrowser)) return FText;
  FText = AFont.FontToStringStyle(ABrowser);
  FMade = true;
  FBrowser = ABrowser;
  FEnabled = AFont.GetEnabled();
  FColor = AFont.GetColor();
  FPixelSize = AFont.PixelSize();
  FStyle = AFont.GetStyle();
  FName = AFont.GetFontName();
  FFamily = AFont.GetFontFamily();
  FVariant = AFont.GetFontVariant();
  return FText;
}

// The font name is compared case-sensitively.
bool TKVFontStyleText::Same(const TKVFont& AFont, TKVBrowser ABrowser) const {
  return ABrowser == FBrowser && AFont.GetEnabled() == FEnabled && AFont.GetColor() == FColor &&
         AFont.PixelSize() == FPixelSize && AFont.GetStyle() == FStyle && AFont.GetFontName() == FName &&
         AFont.GetFontFamily() == FFamily && AFont.GetFontVariant() == FVariant;
}

}  // namespace korvella
