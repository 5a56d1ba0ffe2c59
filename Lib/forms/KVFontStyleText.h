// The style text of a font (TKVFont::FontToStringStyle) kept with what it was made from: the controls of a form
// mostly share one font, and a font that writes the same text as the last one is known by comparing a few values
// instead of writing the text again.
#pragma once

#include <string>

#include "Lib/forms/KVFont.h"

namespace korvella {

class TKVFontStyleText {
 public:
  // FontToStringStyle(ABrowser) of AFont: made again only when AFont differs from the font it was made for last in
  // something the text is made of (all its values, the size as pixels, and the browser).
  const std::string& For(const TKVFont& AFont, TKVBrowser ABrowser);

 private:
  bool Same(const TKVFont& AFont, TKVBrowser ABrowser) const;

  bool FMade = false;
  TKVBrowser FBrowser = brUnknown;
  bool FEnabled = false;
  TKVColor FColor = clNone;
  int FPixelSize = 0;
  TFontStyles FStyle;
  std::string FName;
  std::string FFamily;
  std::string FVariant;
  std::string FText;
};

}  // namespace korvella
