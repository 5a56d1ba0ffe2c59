// The QuickTime movie (see KVCompQuickTime.h).
#include "Lib/controls/KVCompQuickTime.h"

#include "Lib/forms/KVHTMLTag.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Player identifiers that InitControl writes into the object's ClassID, CodeBase and PluginsPage.
constexpr std::string_view kClassID = "clsid:02BF25D5-8C17-4B23-BC80-D3488ABDDC6B";
constexpr std::string_view kCodeBase = "https://www.apple.com/qtactivex/qtplugin.cab";
constexpr std::string_view kPluginsPage = "https://www.apple.com/quicktime/download/";

}  // namespace

void TKVCustomQuickTime::InitControl() {
  inherited::InitControl();
  ClassID = kClassID;
  CodeBase = kCodeBase;
  PluginsPage = kPluginsPage;
  // Makes the object render as an EMBED.
  RenderEMBED = true;
}

void TKVCustomQuickTime::SetMovFile(const TKVFileReference* AValue) {
  // The reference is copied only when one is given and it is not the held object itself. A null
  // argument leaves the reference as it is, but the EMBED source is still recomputed from it.
  if (AValue != nullptr && AValue != FMovFile.get()) FMovFile->Assign(AValue);
  SetEmbedSource(FileLocation(*FMovFile));
}

TOwned<TKVHTMLTag> TKVCustomQuickTime::RenderHTML(TKVCompContext* AContext) {
  // The source is recomputed on each render, so a reference changed in place takes effect without
  // a call to SetMovFile.
  const std::string source = FileLocation(*FMovFile);
  SetEmbedSource(source);
  TKVObjectParams& params = *Params();
  // The list is cleared first so that it holds only what this render adds from the current
  // property values.
  params.Clear();
  params.Add("AUTOPLAY", PlayerBool(AutoPlay));
  params.Add("BGCOLOR", ColorToRGBString(BGColor));
  params.Add("CACHE", PlayerBool(Cache));
  params.Add("CONTROLLER", PlayerBool(Controller));
  params.Add("HEIGHT", IntToStr(Height()));
  params.Add("HIDDEN", PlayerBool(Hidden));
  params.Add("HREF", HRef);
  params.Add("KIOSKMODE", PlayerBool(KioskMode));
  params.Add("LOOP", PlayerBool(Loop));
  params.Add("SRC", source);
  params.Add("MOVIENAME", MovieName);
  params.Add("PAN", IntToStr(Pan));
  params.Add("PLAYEVERYFRAME", PlayerBool(PlayEveryFrame));
  params.Add("SCALE", Scale);
  params.Add("VOLUME", IntToStr(Volume));
  params.Add("WIDTH", IntToStr(Width()));
  // The base object renders the EMBED with these parameters.
  return inherited::RenderHTML(AContext);
}

}  // namespace korvella
