// The progress indicator (see KVProgressIndicator.h): the overlay markup and the four scripts.
#include "Lib/forms/KVProgressIndicator.h"

#include <string_view>

#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVFormSession.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/forms/KVRenderContext.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Raised by BuildOverlay when Css is not empty.
constexpr std::string_view kNotImplemented = "not implemented yet";
constexpr std::string_view kOwnerNoForm = "Owner of ProgressIndicator must be a TKVForm descendant";

// The overlay's id is also its class. The show and hide scripts below look the element up by this
// same text, so the two must stay in step.
constexpr std::string_view kOverlayID = "ProgressIndicator";
constexpr std::string_view kOverlayStyle =
    "position:absolute;visibility:hidden;left:0px;top:0px;height:100%;width:100%;z-index:50000;background-color:";
// The box's id is also its class. kShowBox and kHideBox look it up by this text.
constexpr std::string_view kBoxID = "ProgressIndicatorBox";
constexpr std::string_view kBoxStyle =
    "position:relative; visibility:hidden;margin:auto;top:25%; width:20%;height:14%;z-index:50500;background-color:";
constexpr std::string_view kBoxBorder = ";border: 3px solid ";
constexpr std::string_view kBoxTop = "&nbsp;<br>";
constexpr std::string_view kTextID = "ProgressText";
constexpr std::string_view kTextStyle = "width:100%; height:100%";
// The waiting picture is a built-in file: below the session's internal URL base ("/$" without a session).
constexpr std::string_view kImageCellHead = "&nbsp; &nbsp; &nbsp; &nbsp; <img src=\"";
constexpr std::string_view kImageCellTail = "\">";
constexpr std::string_view kLoadingImage = "/gfx/loading.gif";
constexpr std::string_view kDefaultInternalBase = "/$";
constexpr std::string_view kTextCellPrefix = "&nbsp; ";

// Each script line finds its element by id. Renaming kOverlayID or kBoxID without changing these
// lines makes getElementById find nothing.
constexpr std::string_view kShowOverlay = "document.getElementById('ProgressIndicator').style.visibility='visible';";
constexpr std::string_view kHideOverlay = "document.getElementById('ProgressIndicator').style.visibility='hidden';";
constexpr std::string_view kShowBox = "document.getElementById('ProgressIndicatorBox').style.visibility='visible';";
constexpr std::string_view kHideBox = "document.getElementById('ProgressIndicatorBox').style.visibility='hidden';";

// Indexed by TextSettings->TextAlignment, so the order of these strings follows the order of the
// TAlignment values.
constexpr std::string_view kAlignments[] = {"left", "right", "center"};

// The opacity as a fraction of 1 with one digit after the point and none before it: ".6" for 60, ".1" for 5;
// "1" for 100.
std::string OpacityFraction(int APercent) {
  // Only 100 reaches this line, because SetOpacity keeps values within 0..100. "%.1f" would give
  // "1.0" here, and that text keeps its leading digit.
  if (APercent >= 100) return "1";
  std::string fraction = Format("%.1f", APercent / 100.0);
  // Only a leading zero is dropped, so 0 gives "0.0" and then ".0".
  if (fraction.front() == '0') fraction.erase(0, 1);
  return fraction;
}

// The new tag goes into AParent's contents and is marked preformatted like the overlay DIV. The
// returned pointer lets the caller chain the next level.
TKVHTMLTag* AddChild(TKVHTMLTag& AParent, std::string_view AName) {
  TKVHTMLTag* tag = AParent.GetContents().AddTag(AName);
  tag->SetPreformatted(true);
  return tag;
}

// Where the built-in files of the form's session are: a web-server extension serves them below its script name.
std::string InternalURLBase(IKVHTML40Form& AForm) {
  // Only a TKVBaseForm leads to a web application. Any other form, or an application with no
  // session, falls back to kDefaultInternalBase.
  auto* form = dynamic_cast<TKVBaseForm*>(&AForm);
  IKVFormSession* session = form != nullptr ? FormSession(form->GetWebApplication()) : nullptr;
  return session != nullptr ? session->GetInternalURLBase() : std::string(kDefaultInternalBase);
}

void FillPair(TStrings& AShow, TStrings& AHide, bool ABox) {
  // Both lists are cleared first, so rendering again replaces the generated lines instead of
  // adding to them.
  AShow.Clear();
  AShow.Add(std::string(kShowOverlay));
  AHide.Clear();
  AHide.Add(std::string(kHideOverlay));
  // Without the box, BuildOverlay adds no box element, so no script may reach for it.
  if (!ABox) return;
  AShow.Add(std::string(kShowBox));
  AHide.Add(std::string(kHideBox));
}

}  // namespace

// ---- TKVProgressTextSettings ------------------------------------------------------------------------------------

TKVProgressTextSettings::TKVProgressTextSettings() : Text(RSPleaseWait), FFont(std::make_unique<TKVFont>()) {
  // The defaults are set here; a later Assign from other settings overwrites them.
  FFont->SetSize(DefaultFontSize);
  FFont->SetFontFamily(std::string(DefaultFontFamily));
}

void TKVProgressTextSettings::AssignTo(TPersistent* Dest) const {
  // Only another TKVProgressTextSettings is filled field by field. Any other Dest is passed to the
  // inherited handling.
  auto* other = dynamic_cast<TKVProgressTextSettings*>(Dest);
  if (other == nullptr) {
    inherited::AssignTo(Dest);
    return;
  }
  other->Text = Text;
  other->TextAlignment = TextAlignment;
  // The font is copied into the destination's own font object; the pointer is not shared.
  other->FFont->Assign(FFont.get());
}

// ---- TKVProgressIndicator -----------------------------------------------------------------------------------------

TKVProgressIndicator::TKVProgressIndicator() : FDiv(TKVHTMLTag::Create("DIV")) { FDiv->SetPreformatted(true); }

void TKVProgressIndicator::SetOpacity(int AValue) noexcept {
  // A value outside 0..100 leaves the previous opacity in place.
  if (AValue >= 0 && AValue <= 100) FOpacity = AValue;
}

// Render rebuilds FDiv whenever UserDefined is false, so markup set here only survives when
// UserDefined is true.
void TKVProgressIndicator::SetDiv(const TKVHTMLTag& ATag) { FDiv->Assign(&ATag); }

std::string TKVProgressIndicator::Render() {
  // When UserDefined is true, FDiv and all four script lists are rendered exactly as the developer
  // left them.
  if (!UserDefined) {
    BuildOverlay();
    FillScripts();
  }
  // The markup is one line of the body: the serializer's line breaks in front of tags are left out.
  return KVStringReplace(FDiv->Render(), "\r\n<", "<");
}

void TKVProgressIndicator::BuildOverlay() {
  // Params, contents and tag name are all reset, because FDiv may still hold markup copied in by
  // SetDiv.
  FDiv->Params().Clear();
  FDiv->Contents().Clear();
  FDiv->SetTag("DIV");
  FDiv->SetPreformatted(true);
  FDiv->AddStringParam("id", kOverlayID);
  FDiv->AddStringParam("class", kOverlayID);
  // For the default opacity of 60, this appends the background colour, then
  // ";filter:alpha(opacity=60);opacity:.6;".
  FDiv->AddStringParam("style", std::string(kOverlayStyle) + ColorToRGBString(BGColor) + ";filter:alpha(opacity=" +
                                    IntToStr(FOpacity) + ");opacity:" + OpacityFraction(FOpacity) + ";");
  if (!Css.empty()) throw Exception(std::string(kNotImplemented));
  const std::string alignment = "text-align:" + std::string(kAlignments[FTextSettings->TextAlignment]) + ";";
  IKVHTML40Form* form = dynamic_cast<IKVHTML40Form*>(Owner());
  // This check comes before any box is built. On an owner that is not a form, FDiv keeps only the
  // overlay's params.
  if (form == nullptr) throw Exception(std::string(kOwnerNoForm));
  const TKVPageContext40* page = form->get_PageContext();
  // Without a page context, the font style is made for brUnknown.
  const std::string fontStyle = FTextSettings->Font()->FontToStringStyle(page != nullptr ? page->Browser() : brUnknown);
  // With BoxVisible false, the overlay alone is the whole markup.
  if (!BoxVisible) return;

  TKVHTMLTag* box = AddChild(*FDiv, "DIV");
  box->AddStringParam("id", kBoxID);
  box->AddStringParam("class", kBoxID);
  // The text-align rule comes first, so the fixed box style follows it.
  box->AddStringParam("style", alignment + std::string(kBoxStyle) + ColorToRGBString(BoxColor) +
                                   std::string(kBoxBorder) + ColorToRGBString(BoxBorderColor));
  box->GetContents().AddText(kBoxTop);
  TKVHTMLTag* table = AddChild(*box, "TABLE");
  // If the font gives no style, the table simply fills the box.
  table->AddStringParam("style", fontStyle.empty() ? std::string(kTextStyle) : fontStyle);
  table->AddStringParam("id", kTextID);
  table->AddStringParam("class", kTextID);
  TKVHTMLTag* row = AddChild(*AddChild(*table, "TBODY"), "TR");
  // The URL base comes from the session and is not fixed text, so it is escaped before being
  // placed in the src attribute.
  AddChild(*row, "TD")->GetContents().AddText(std::string(kImageCellHead) +
                                              EscapeHTMLAttribute(InternalURLBase(*form) + std::string(kLoadingImage)) +
                                              std::string(kImageCellTail));
  const std::string& text = FTextSettings->Text;
  // With no text, the row holds only the image cell.
  if (text.empty()) return;
  TKVHTMLTag* cell = AddChild(*row, "TD");
  cell->AddStringParam("valign", "middle");
  // The waiting text is text, never markup.
  cell->GetContents().AddText(std::string(kTextCellPrefix) + EscapeHTMLText(text));
}

void TKVProgressIndicator::FillScripts() {
  // pimBoth fills both pairs. A pair the mode does not name is not cleared, so it keeps whatever
  // it held before.
  if (Mode == pimSync || Mode == pimBoth) FillPair(*FPreScript, *FPostScript, BoxVisible);
  if (Mode == pimAsync || Mode == pimBoth) FillPair(*FPreAsyncScript, *FPostAsyncScript, BoxVisible);
}

}  // namespace korvella
