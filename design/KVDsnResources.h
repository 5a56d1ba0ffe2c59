// The pictures the design-time package carries: the product picture of the splash screen and about box, the palette
// pictures (24 x 24, one per component class on the palette, named by the upper-cased class name, embedded from
// design/pictures) and the blank one for other classes, the radio-button marks and the navigator's button glyphs.
// The palette pictures are read and the others drawn when the package loads; all are looked up by name, ignoring
// case.
#pragma once

#include <string_view>

#include "platform/graphics/Graphics.h"

namespace korvella {

// The package's picture of that name; null when it holds none.
const TBitmap* FindPackageBitmap(std::string_view AName);

// Package load and unload: reads and draws the pictures, and frees them (the embedded palette pictures leave the
// resource registry with the package, whose memory holds them).
void InitializeKVDsnResources();
void FinalizeKVDsnResources();

}  // namespace korvella
