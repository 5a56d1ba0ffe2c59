// The style-render options' copy; the rest of the shared types lives in the header.
#include "Lib/core/KVTypes.h"

namespace korvella {

void TKVStyleRenderOptions::Assign(const TPersistent* Source) {
  const auto* other = dynamic_cast<const TKVStyleRenderOptions*>(Source);
  if (other == nullptr) {
    inherited::Assign(Source);
    return;
  }
  RenderSize = other->RenderSize;
  RenderPosition = other->RenderPosition;
  RenderFont = other->RenderFont;
  RenderZIndex = other->RenderZIndex;
  RenderVisibility = other->RenderVisibility;
  RenderStatus = other->RenderStatus;
  RenderAbsolute = other->RenderAbsolute;
}

}  // namespace korvella
