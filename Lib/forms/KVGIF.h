// The GIF file writer of controls that write pictures into the cache.
#pragma once

#include <string>

#include "Lib/forms/KVColor.h"
#include "platform/graphics/Graphics.h"

namespace korvella {

// Writes AGraphic to AFileName (overwritten) as GIF; pixels of ATransparentColor become transparent unless it is
// clNone. The graphic itself is left as it is.
void ToGifFile(const TGraphic& AGraphic, const std::string& AFileName, TKVColor ATransparentColor);

}  // namespace korvella
