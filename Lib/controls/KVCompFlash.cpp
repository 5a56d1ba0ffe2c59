// The Flash movie (see KVCompFlash.h).
#include "Lib/controls/KVCompFlash.h"

#include <array>

#include "Lib/controls/KVCompRendering.h"
#include "Lib/forms/KVHTMLTag.h"

namespace korvella {

namespace {

// Default movie size, 468 by 60 pixels.
constexpr int kWidth = 468;
constexpr int kHeight = 60;
constexpr std::string_view kClassID = "clsid:D27CDB6E-AE6D-11cf-96B8-444553540000";
constexpr std::string_view kCodeBase = "https://download.macromedia.com/flash5/cabs/swflash.cab#version=5,0,0,0";
constexpr std::string_view kPluginsPage =
    "https://www.macromedia.com/shockwave/download/index.cgi?P1_Prod_Version=ShockwaveFlash";
// These tables index by the enum value, so their order must follow the enum declarations. For
// example, Quality fqHigh is 4, and kQualities[4] is "High".
constexpr std::array<std::string_view, 6> kQualities = {"Low", "AutoLow", "AutoHigh", "Medium", "High", "Best"};
constexpr std::array<std::string_view, 5> kAligns = {"None", "Left", "Top", "Right", "Bottom"};
constexpr std::array<std::string_view, 9> kSAligns = {"None",    "Left",     "Top",        "Right",      "Bottom",
                                                      "TopLeft", "TopRight", "BottomLeft", "BottomRight"};
constexpr std::array<std::string_view, 4> kScales = {"Default", "ShowAll", "NoBorder", "ExactFit"};

}  // namespace

TKVCustomFlash::TKVDefaultSize TKVCustomFlash::DefaultSize() const { return {kWidth, kHeight}; }

void TKVCustomFlash::InitControl() {
  inherited::InitControl();
  // Player defaults for the OBJECT tag's class id, code base and plug-in page; InitControl sets
  // them after the inherited defaults.
  ClassID = kClassID;
  CodeBase = kCodeBase;
  PluginsPage = kPluginsPage;
}

void TKVCustomFlash::SetFlashFile(const TKVFileReference* AValue) {
  // Copies into the reference the control owns. A null value, or the control's own reference, is
  // ignored, so the pointer never changes.
  if (AValue != nullptr && AValue != FFlashFile.get()) FFlashFile->Assign(AValue);
}

TOwned<TKVHTMLTag> TKVCustomFlash::RenderHTML(TKVCompContext* AContext) {
  // Decided anew at each render from the requesting browser: IE gets the OBJECT only, and every
  // other browser also gets the EMBED.
  RenderEMBED = RenderBrowser(AContext) != brIE;
  const std::string movie = FileLocation(*FFlashFile);
  SetEmbedSource(movie);
  // Cleared and rebuilt each time, so the parameters always reflect the current properties and a
  // removed one never lingers.
  TKVObjectParams& params = *Params();
  params.Clear();
  params.Add("MOVIE", movie);
  params.Add("PLAY", PlayerBool(AutoPlay));
  params.Add("LOOP", PlayerBool(Loop));
  // at() throws std::out_of_range for a value beyond its table, instead of reading past the array.
  params.Add("QUALITY", std::string(kQualities.at(Quality)));
  params.Add("MENU", PlayerBool(EnableMenu));
  // BGColor is converted even when it is clNone; that value is passed to ColorToRGBString as it
  // is.
  params.Add("BGCOLOR", ColorToRGBString(BGColor));
  params.Add("ALIGN", std::string(kAligns.at(Align)));
  params.Add("SALIGN", std::string(kSAligns.at(SAlign)));
  params.Add("SCALE", std::string(kScales.at(Scale)));
  params.Add("SWLIVECONNECT", PlayerBool(SWLiveConnect));
  return inherited::RenderHTML(AContext);
}

}  // namespace korvella
