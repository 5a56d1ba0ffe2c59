// The player application control and the video player (see KVSilverlight.h).
#include "Lib/controls/KVSilverlight.h"

#include <array>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVSystem.h"
#include "Lib/forms/KVHTMLTag.h"
#include "Lib/forms/KVRenderContext.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kScriptFile = "/js/Silverlight.js";
constexpr std::string_view kScriptResource = "KV_JS_SILVERLIGHT";
constexpr std::string_view kCRLF = "\r\n";
constexpr std::string_view kScenePrefix = "SVIDEO";
constexpr std::string_view kSceneExtension = ".xaml";
constexpr std::string_view kMediaSuffix = "media";
// A volume equal to this value is not written into the scene, so the player keeps its own default;
// accepted volumes run from 0 to kMaxVolume.
constexpr int kDefaultVolume = 5;
constexpr int kMaxVolume = 10;
// Indexed by the Stretch value; .at() throws std::out_of_range for any value above 2.
constexpr std::array<std::string_view, 3> kStretches = {"None", "Uniform", "UniformToFill"};

struct TVideoButton {
  std::string_view Handler;
  std::string_view Left;
  std::string_view From;
  std::string_view To;
  std::string_view Text;
};
// Each Handler must match a function name that RenderVideoControlsJS defines, or the button's
// click calls nothing. The Left offsets 10, 70 and 130, with 55-pixel-wide rectangles, leave 5
// pixels between buttons.
constexpr std::array<TVideoButton, 3> kButtons = {{{"media_stop", "10", "Orange", "Red", "stop"},
                                                   {"media_pause", "70", "Yellow", "Orange", "pause"},
                                                   {"media_begin", "130", "LimeGreen", "Green", "play"}}};
constexpr std::string_view kButtonTop = "265";

// Escapes a value for use inside a double-quoted XAML attribute, such as the media name and
// source.
std::string Attr(std::string_view AValue) { return EscapeHTMLQuotedAttribute(AValue); }

}  // namespace

// Serves the embedded script resource at kScriptFile, so the path that ScriptDiv adds to the page
// resolves.
void RegisterSilverlightFiles() { TKVServer::AddInternalFile(std::string(kScriptResource), std::string(kScriptFile)); }

// ---- TKVBaseSilverlight ---------------------------------------------------------------------------------------------

void TKVBaseSilverlight::InitControl() {
  inherited::InitControl();
  // Absolute positioning is switched off both at run time and at design time.
  get_StyleRenderOptions()->RenderAbsolute = false;
}

void TKVBaseSilverlight::InitDesignTime() {
  inherited::InitDesignTime();
  get_StyleRenderOptions()->RenderAbsolute = false;
}

std::string TKVBaseSilverlight::RenderSilverlight() {
  // Resolves FXAP against the controller's URLBase, using "" when there is no controller, and
  // renders the script for that address.
  return RenderSilverlight(FXAP->Location(gServerController != nullptr ? gServerController->URLBase : std::string()));
}

std::string TKVBaseSilverlight::RenderSilverlight(const std::string& ASource) {
  const std::string name = get_HTMLName();
  // Only the source is JS-escaped. Width, height, background colour, windowless mode, frame rate
  // and the counter flag come from the control, and every line ends in CR LF.
  const std::string lines[] = {
      "function createSilverlight()",
      "{",
      " Silverlight.createObjectEx({",
      "   source: '" + EscapeJSString(ASource) + "',",
      "   parentElement:document.getElementById(\"" + name + "\"),",
      "   id: '" + name + "',",
      "   properties:{",
      "     width:'" + IntToStr(Width()) + "',",
      "     height:'" + IntToStr(Height()) + "',",
      "     background:'" + ColorToRGBString(BGColor) + "',",
      "     isWindowless:'" + std::string(Windowless ? "true" : "false") + "',",
      "     framerate:'" + IntToStr(Framerate) + "',",
      "     enableFramerateCounter:'" + std::string(EnableFramerateCounter ? "true" : "false") + "',",
      "     version:'1.1'",
      "   }, events:{onError:null,onLoad:null,OnResize:null},context:null});",
      "};",
  };
  std::string script;
  for (const std::string& line : lines) script.append(line).append(kCRLF);
  return script;
}

TOwned<TKVHTMLTag> TKVBaseSilverlight::ScriptDiv(TKVCompContext* AContext, const std::string& AScript) {
  // Adds the library script to the page so that Silverlight.createObjectEx exists when the inline
  // script defines createSilverlight and then calls it straight away.
  if (AContext != nullptr) AContext->AddScriptFile(std::string(kScriptFile));
  TOwned<TKVHTMLTag> div = TKVHTMLTag::Create("DIV");
  div->GetContents().AddText("<script type=\"text/javascript\">" + AScript + ";createSilverlight();</script>");
  return div;
}

TOwned<TKVHTMLTag> TKVBaseSilverlight::RenderHTML(TKVCompContext* AContext) {
  return ScriptDiv(AContext, RenderSilverlight());
}

// ---- TKVSilverlightVideo ----------------------------------------------------------------------------------------------

void TKVSilverlightVideo::SetVolume(int AValue) {
  // Volumes outside 0..10 are ignored and the previous volume stays.
  if (AValue >= 0 && AValue <= kMaxVolume) FVolume = AValue;
}

void TKVSilverlightVideo::SetMedia(const TKVFileReference* AValue) {
  // A null reference, or the reference itself, is ignored.
  if (AValue != nullptr && AValue != FMedia.get()) FMedia->Assign(AValue);
}

void TKVSilverlightVideo::RenderScene(TStrings* ALines) {
  const std::string width = IntToStr(Width());
  const std::string height = IntToStr(Height());
  const IKVControllerSettings* settings = ServerControllerSettings();
  // The media address is resolved against the files URL from the controller settings, or "" when
  // there are none.
  const std::string source = FMedia->Location(settings != nullptr ? settings->GetFilesURL() : std::string());
  ALines->Add("<Canvas xmlns=\"http://schemas.microsoft.com/client/2007\" "
              "xmlns:x=\"http://schemas.microsoft.com/winfx/2006/xaml\"");
  ALines->Add(" Width=\"" + width + "\" Height=\"" + height + "\">");
  ALines->Add("<MediaElement x:Name=\"" + Attr(get_HTMLName() + std::string(kMediaSuffix)) + "\" Source=\"" +
              Attr(source) + "\" Width=\"" + width + "\" Height=\"" + height + "\"");
  // These lines carry on the MediaElement's opening tag until "/>" closes it, so they must come
  // between the two. Each is written only when it differs from the default: volume 7 gives
  // Volume="7", while volume 5 writes nothing.
  if (!AutoPlay) ALines->Add("AutoPlay=\"false\"");
  if (Muted) ALines->Add("IsMuted=\"true\"");
  if (FVolume != kDefaultVolume) ALines->Add("Volume=\"" + IntToStr(FVolume) + "\"");
  if (Stretch != stretchFill) ALines->Add("Stretch=\"" + std::string(kStretches.at(Stretch)) + "\"");
  ALines->Add("/>");
  // The button canvases follow the MediaElement inside the outer Canvas.
  if (ShowControls) RenderShowControls(ALines);
  ALines->Add("</Canvas>");
}

void TKVSilverlightVideo::RenderShowControls(TStrings* ALines) {
  for (const TVideoButton& button : kButtons) {
    ALines->Add("<Canvas MouseLeftButtonDown=\"" + std::string(button.Handler) + "\" Canvas.Left=\"" +
                std::string(button.Left) + "\" Canvas.Top=\"" + std::string(kButtonTop) + "\">");
    ALines->Add("<Rectangle Stroke=\"Black\" Height=\"30\" Width=\"55\" RadiusX=\"5\" RadiusY=\"5\">");
    ALines->Add("<Rectangle.Fill>");
    ALines->Add("<RadialGradientBrush GradientOrigin=\"0.75,0.25\">");
    ALines->Add("<GradientStop Color=\"" + std::string(button.From) + "\" Offset=\"0.0\" />");
    ALines->Add("<GradientStop Color=\"" + std::string(button.To) + "\" Offset=\"1.0\" />");
    ALines->Add("</RadialGradientBrush>");
    ALines->Add("</Rectangle.Fill>");
    ALines->Add("</Rectangle>");
    ALines->Add("<TextBlock Canvas.Left=\"5\" Canvas.Top=\"5\">" + std::string(button.Text) + "</TextBlock>");
    ALines->Add("</Canvas>");
  }
}

// Defines one handler per button: each finds the media element by name and calls stop, pause or
// play on it. RenderHTML adds these once per page.
std::string TKVSilverlightVideo::RenderVideoControlsJS(const std::string& AMediaName) {
  const std::string media = EscapeJSString(AMediaName);
  std::string script;
  for (const auto& [function, call] : {std::pair<const char*, const char*>{"media_stop", "stop"},
                                       {"media_pause", "pause"},
                                       {"media_begin", "play"}})
    script += "function " + std::string(function) + "(sender, args) {\r\n  sender.findName(\"" + media + "\")." +
              call + "();\r\n}\r\n";
  return script;
}

std::string TKVSilverlightVideo::WriteScene(const std::string& AScene) {
  // An unchanged scene whose file still exists reuses that file, so no new file is created on each
  // render.
  if (AScene == FScene && !FSceneFile.empty() && FileExists(FSceneFile)) return FSceneFile;
  // NewCacheFile gives a name without an extension, which is renamed to .xaml. If the rename
  // fails, the new file is deleted and EInOutError is raised, leaving the state as it was.
  const std::string created = TKVServerControllerBase::NewCacheFile(std::string(kScenePrefix), false);
  const std::string file = created + std::string(kSceneExtension);
  if (!RenameFile(created, file)) {
    DeleteFile(created);
    throw EInOutError("Cannot create " + file);
  }
  FileMake(file, AScene, true);
  // The old file is deleted only after the new one is written, and FScene and FSceneFile change
  // only once every step has succeeded.
  if (!FSceneFile.empty()) DeleteFile(FSceneFile);
  FScene = AScene;
  FSceneFile = file;
  return file;
}

TOwned<TKVHTMLTag> TKVSilverlightVideo::RenderHTML(TKVCompContext* AContext) {
  TStringList lines;
  RenderScene(&lines);
  const std::string file = WriteScene(lines.Text());
  if (AContext != nullptr) AContext->AddToJavaScriptOnce(RenderVideoControlsJS(get_HTMLName() + std::string(kMediaSuffix)));
  // Only the scene file's name is appended to the cache URL.
  const std::string url =
      (gServerController != nullptr ? gServerController->GetCacheURL() : std::string()) + ExtractFileName(file);
  return ScriptDiv(AContext, RenderSilverlight(url));
}

void TKVSilverlightVideo::Dispose(bool Freeing) {
  // std::exchange empties the member, so the scene file is deleted no more than once.
  if (!FSceneFile.empty()) DeleteFile(std::exchange(FSceneFile, std::string()));
  inherited::Dispose(Freeing);
}

}  // namespace korvella
