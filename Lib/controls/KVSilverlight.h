// The player application control and the video player: a DIV holding the script that asks the page's player
// support script ("/js/Silverlight.js", served from the runtime's files) to create the player object for an
// application package or, for the video player, for a scene written into the cache folder. Current browsers run no
// such player: the support script the runtime serves is a small stand-in of its own that puts a plain OBJECT element
// with the player's settings into the DIV, so the page stays whole.
#pragma once

#include <memory>
#include <string>

#include "Lib/core/KVFileReference.h"
#include "Lib/forms/KVColor.h"
#include "Lib/forms/KVControl.h"
#include "platform/rtl/StringList.h"

namespace korvella {

// Registers the support script under its URL.
void RegisterSilverlightFiles();

class TKVBaseSilverlight : public TKVCustomControl {
 public:
  KV_CLASS(TKVBaseSilverlight, TKVCustomControl)
  bool EnableFramerateCounter = true;
  int Framerate = 24;
  TKVColor BGColor = fromTColor(0xFFFFFF);
  bool Windowless = false;
  TKVFileReference* XAP() const noexcept { return FXAP.get(); }

  KV_PUBLISHED_VAR(EnableFramerateCounter)
  KV_PUBLISHED_VAR(Framerate)
  KV_PUBLISHED_VAR(BGColor)
  KV_PUBLISHED_VAR(Windowless)
  KV_PUBLISHED_READONLY(XAP, XAP)

  // The DIV with the creation script, run where it stands.
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  // The creation script for the package (its location relative to the controller's URL base).
  std::string RenderSilverlight();

 protected:
  // No absolute position in the control's style.
  void InitControl() override;
  void InitDesignTime() override;
  // The creation script for the player content at ASource (a script literal is made of it).
  std::string RenderSilverlight(const std::string& ASource);
  // The DIV holding AScript followed by the call that runs it.
  TOwned<TKVHTMLTag> ScriptDiv(TKVCompContext* AContext, const std::string& AScript);

 private:
  std::unique_ptr<TKVFileReference> FXAP = std::make_unique<TKVFileReference>();
};

class TKVSilverlight : public TKVBaseSilverlight {
 public:
  KV_CLASS(TKVSilverlight, TKVBaseSilverlight)
};

KV_ENUM(TKVSilverlightVideoStretch, stretchNone, stretchUniform, stretchUniformToFill, stretchFill)

class TKVSilverlightVideo : public TKVBaseSilverlight {
 public:
  KV_CLASS(TKVSilverlightVideo, TKVBaseSilverlight)
  bool AutoPlay = true;
  bool Muted = false;
  TKVSilverlightVideoStretch Stretch = stretchFill;
  bool ShowControls = false;
  int Volume() const noexcept { return FVolume; }
  // 0 to 10; other values are ignored.
  void SetVolume(int AValue);
  TKVFileReference* Media() const noexcept { return FMedia.get(); }
  void SetMedia(const TKVFileReference* AValue);

  KV_PUBLISHED_VAR(AutoPlay)
  KV_PUBLISHED_VAR(Muted)
  KV_PUBLISHED_VAR(Stretch)
  KV_PUBLISHED_PROP(Volume, Volume, SetVolume)
  KV_PUBLISHED_READONLY(Media, Media)
  KV_PUBLISHED_VAR(ShowControls)

  // Writes the scene into the cache folder when it changed, adds the buttons' script once, and answers the DIV whose
  // script creates the player for the scene.
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  // The scene's lines: the canvas, the media element and, with ShowControls, the buttons.
  void RenderScene(TStrings* ALines);
  // The three buttons' canvases.
  void RenderShowControls(TStrings* ALines);
  // media_stop, media_pause and media_begin for the media element named AMediaName.
  static std::string RenderVideoControlsJS(const std::string& AMediaName);
  // The scene file last written ("" before the first render).
  const std::string& SceneFile() const noexcept { return FSceneFile; }

 protected:
  // Deletes the scene file this control wrote.
  void Dispose(bool Freeing) override;

 private:
  // The scene file for AScene: the last one when the scene is the same and the file is still there, else a new one
  // (the old one deleted).
  std::string WriteScene(const std::string& AScene);

  int FVolume = 5;
  std::unique_ptr<TKVFileReference> FMedia = std::make_unique<TKVFileReference>();
  std::string FScene;
  std::string FSceneFile;
};

}  // namespace korvella
