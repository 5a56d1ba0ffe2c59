// The pictures the design-time package carries: the product picture of the splash screen and about box, the blank
// palette picture, the radio-button marks and the navigator's button glyphs. They are drawn when the package
// loads (the package ships no picture files) and looked up by name, ignoring case.
#pragma once

#include <string_view>

#include "platform/graphics/Graphics.h"

namespace korvella {

// The package's picture of that name; null when it holds none.
const TBitmap* FindPackageBitmap(std::string_view AName);

// Package load and unload: draws and frees the pictures.
void InitializeKVDsnResources();
void FinalizeKVDsnResources();

}  // namespace korvella
