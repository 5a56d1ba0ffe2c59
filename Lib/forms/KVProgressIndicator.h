// The progress indicator: a non-visual component a page form refers to through its ProgressIndicator property. It
// makes a hidden overlay over the whole page, with a centred box holding a waiting text and the loading image, and
// the scripts that show and hide it around submits (PreScript, PostScript) and asynchronous callbacks
// (PreAsyncScript, PostAsyncScript). The form writes the markup into the page's body and turns the scripts into
// the page functions the browser runtime calls.
#pragma once

#include <memory>
#include <string>

#include "Lib/forms/KVColor.h"
#include "Lib/forms/KVFont.h"
#include "Lib/forms/KVHTMLTag.h"
#include "platform/classes/Classes.h"
#include "platform/classes/TypInfo.h"
#include "platform/controls/Controls.h"
#include "platform/rtl/StringList.h"

namespace korvella {

// Which pair of scripts the indicator writes: around asynchronous callbacks, around submits, or both.
KV_ENUM(TKVProgressIndicatorMode, pimAsync, pimSync, pimBoth)

// The waiting text of the box: the text, its font and its alignment.
class TKVProgressTextSettings : public TPersistent {
 public:
  KV_CLASS(TKVProgressTextSettings, TPersistent)
  static constexpr int DefaultFontSize = 12;
  static constexpr std::string_view DefaultFontFamily = "Calibir,Verdana,Times New Roman";

  TKVProgressTextSettings();

  std::string Text;
  TAlignment TextAlignment = taCenter;
  TKVFont* Font() const noexcept { return FFont.get(); }

  KV_PUBLISHED_VAR(Text)
  KV_PUBLISHED_READONLY(Font, FFont)
  KV_PUBLISHED_VAR(TextAlignment)

 protected:
  void AssignTo(TPersistent* Dest) const override;

 private:
  std::unique_ptr<TKVFont> FFont;
};

class TKVProgressIndicator : public TComponent {
 public:
  KV_CLASS(TKVProgressIndicator, TComponent)
  static constexpr TKVColor DefaultBGColor = TKVColor(0x808080);
  static constexpr TKVColor DefaultBoxColor = TKVColor(0xFFFFFF);
  static constexpr int DefaultOpacity = 60;

  TKVProgressIndicator();

  // Must stay empty: a style class of its own is not supported.
  std::string Css;
  TKVColor BGColor = DefaultBGColor;
  TKVColor BoxColor = DefaultBoxColor;
  TKVColor BoxBorderColor = TKVColor(0);
  // The markup (SetDiv) and the four scripts are the developer's; nothing is generated.
  bool UserDefined = false;
  TKVProgressIndicatorMode Mode = pimSync;
  bool BoxVisible = true;

  int Opacity() const noexcept { return FOpacity; }
  // Percent; values outside 0..100 are ignored.
  void SetOpacity(int AValue) noexcept;

  TStrings* PreScript() const noexcept { return FPreScript.get(); }
  TStrings* PostScript() const noexcept { return FPostScript.get(); }
  TStrings* PreAsyncScript() const noexcept { return FPreAsyncScript.get(); }
  TStrings* PostAsyncScript() const noexcept { return FPostAsyncScript.get(); }
  TKVProgressTextSettings* ProgressTextSettings() const noexcept { return FTextSettings.get(); }

  KV_PUBLISHED_VAR(Css)
  KV_PUBLISHED_VAR(BGColor)
  KV_PUBLISHED_VAR(BoxColor)
  KV_PUBLISHED_VAR(BoxBorderColor)
  KV_PUBLISHED_PROP(Opacity, Opacity, SetOpacity)
  KV_PUBLISHED_VAR(UserDefined)
  KV_PUBLISHED_VAR(Mode)
  KV_PUBLISHED_VAR(BoxVisible)
  KV_PUBLISHED_READONLY(PreScript, FPreScript)
  KV_PUBLISHED_READONLY(PostScript, FPostScript)
  KV_PUBLISHED_READONLY(PreAsyncScript, FPreAsyncScript)
  KV_PUBLISHED_READONLY(PostAsyncScript, FPostAsyncScript)
  KV_PUBLISHED_READONLY(ProgressTextSettings, FTextSettings)

  // Copies ATag into the overlay, for a developer's own markup (UserDefined).
  void SetDiv(const TKVHTMLTag& ATag);
  // The overlay markup; unless UserDefined, the markup and the scripts are made anew first. Raises for a Css (not
  // supported) and for an owner that is no page form.
  std::string Render();

 private:
  void BuildOverlay();
  void FillScripts();

  int FOpacity = DefaultOpacity;
  std::unique_ptr<TStringList> FPreScript = std::make_unique<TStringList>();
  std::unique_ptr<TStringList> FPostScript = std::make_unique<TStringList>();
  std::unique_ptr<TStringList> FPreAsyncScript = std::make_unique<TStringList>();
  std::unique_ptr<TStringList> FPostAsyncScript = std::make_unique<TStringList>();
  std::unique_ptr<TKVProgressTextSettings> FTextSettings = std::make_unique<TKVProgressTextSettings>();
  TOwned<TKVHTMLTag> FDiv;
};

}  // namespace korvella
