// The Flash movie: an OBJECT with parameters for Internet Explorer, an EMBED carrying the same names as attributes
// for every other browser.
#pragma once

#include <memory>

#include "Lib/controls/KVCompObject.h"
#include "Lib/core/KVFileReference.h"
#include "Lib/forms/KVColor.h"

namespace korvella {

KV_ENUM(TKVFlashAlign, faNone, faLeft, faTop, faRight, faBottom)
KV_ENUM(TKVFlashQuality, fqLow, fqAutoLow, fqAutoHigh, fqMedium, fqHigh, fqBest)
KV_ENUM(TKVFlashSAlign, fsNone, fsLeft, fsTop, fsRight, fsBottom, fsTopLeft, fsTopRight, fsBottomLeft, fsBottomRight)
KV_ENUM(TKVFlashScale, fsDefault, fsShowAll, fsNoBorder, fsExactFit)

class TKVCustomFlash : public TKVCustomObject {
 public:
  KV_CLASS(TKVCustomFlash, TKVCustomObject)
  TKVFlashAlign Align = faNone;
  bool AutoPlay = true;
  TKVColor BGColor = clNone;
  bool EnableMenu = true;
  bool Loop = true;
  TKVFlashQuality Quality = fqHigh;
  TKVFlashSAlign SAlign = fsNone;
  TKVFlashScale Scale = fsDefault;
  bool SWLiveConnect = false;

  TKVFileReference* FlashFile() const noexcept { return FFlashFile.get(); }
  void SetFlashFile(const TKVFileReference* AValue);
  // EMBED for every browser but Internet Explorer; the parameters rebuilt from the properties.
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;

 protected:
  // The player's defaults: 468 by 60 pixels, its class id, code base and plug-in page.
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;

 private:
  std::unique_ptr<TKVFileReference> FFlashFile = std::make_unique<TKVFileReference>();
};

class TKVFlash : public TKVCustomFlash {
 public:
  KV_CLASS(TKVFlash, TKVCustomFlash)
  KV_PUBLISHED_VAR(Align)
  KV_PUBLISHED_VAR(AutoPlay)
  KV_PUBLISHED_VAR(BGColor)
  KV_PUBLISHED_VAR(EnableMenu)
  KV_PUBLISHED_READONLY(FlashFile, FlashFile)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_VAR(Loop)
  KV_PUBLISHED_VAR(Quality)
  KV_PUBLISHED_VAR(SAlign)
  KV_PUBLISHED_VAR(Scale)
  KV_PUBLISHED_VAR(SWLiveConnect)
};

}  // namespace korvella
