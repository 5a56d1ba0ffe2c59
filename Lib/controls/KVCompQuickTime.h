// The QuickTime movie: always an EMBED whose attributes are the player's parameters.
#pragma once

#include <memory>

#include "Lib/controls/KVCompObject.h"
#include "Lib/core/KVFileReference.h"
#include "Lib/forms/KVColor.h"

namespace korvella {

class TKVCustomQuickTime : public TKVCustomObject {
 public:
  KV_CLASS(TKVCustomQuickTime, TKVCustomObject)
  bool AutoPlay = false;
  TKVColor BGColor = fromTColor(clBlack);
  bool Cache = false;
  bool Controller = false;
  bool Hidden = false;
  std::string HRef;
  bool KioskMode = false;
  bool Loop = false;
  std::string MovieName;
  int Pan = 0;
  bool PlayEveryFrame = false;
  std::string Scale;
  int Volume = 0;

  TKVFileReference* MovFile() const noexcept { return FMovFile.get(); }
  // Assigns the reference; the EMBED source becomes its location relative to the files URL.
  void SetMovFile(const TKVFileReference* AValue);
  // The parameters rebuilt from the properties, then the EMBED.
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;

 protected:
  // The player's class id, code base and plug-in page; EMBED.
  void InitControl() override;

 private:
  std::unique_ptr<TKVFileReference> FMovFile = std::make_unique<TKVFileReference>();
};

class TKVQuickTime : public TKVCustomQuickTime {
 public:
  KV_CLASS(TKVQuickTime, TKVCustomQuickTime)
  KV_PUBLISHED_VAR(AutoPlay)
  KV_PUBLISHED_VAR(BGColor)
  KV_PUBLISHED_VAR(Cache)
  KV_PUBLISHED_VAR(Controller)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_VAR(Hidden)
  KV_PUBLISHED_VAR(HRef)
  KV_PUBLISHED_VAR(KioskMode)
  KV_PUBLISHED_VAR(Loop)
  KV_PUBLISHED_VAR(PluginsPage)
  KV_PUBLISHED_READONLY(MovFile, MovFile)
  KV_PUBLISHED_VAR(MovieName)
  KV_PUBLISHED_VAR(Pan)
  KV_PUBLISHED_VAR(PlayEveryFrame)
  KV_PUBLISHED_VAR(Scale)
  KV_PUBLISHED_VAR(Volume)
};

}  // namespace korvella
