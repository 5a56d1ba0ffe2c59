// Border settings, the frame DIV around a rendered control, and the simple border.
#include "Lib/forms/KVContainerBorderOptions.h"

#include <array>
#include <string_view>

#include "Lib/forms/KVBaseHTMLInterfaces.h"
#include "Lib/forms/KVFont.h"
#include "Lib/forms/KVFormSession.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/forms/KVRenderContext.h"
#include "platform/controls/Controls.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// The tag name of every frame made by TKVFrameHTMLTag::Create.
constexpr std::string_view kFrameTagName = "div";
constexpr std::string_view kStyleParam = "style";
constexpr std::string_view kUnknownBorderWidth = "Unkown border width.";

// Indexed by TKVContainerBorderStyle in declaration order, cbsNone first; each entry already
// carries the ";" that ends its style part.
constexpr std::array<std::string_view, 10> kBorderStyles = {"none;",   "hidden;", "dotted;", "dashed;", "solid;",
                                                            "double;", "groove;", "ridge;",  "inset;",  "outset;"};
// Indexed by cbwThin, cbwMedium and cbwThick; cbwNumeric has no entry here and is written in
// pixels instead.
constexpr std::array<std::string_view, 3> kBorderWidths = {"thin;", "medium;", "thick;"};
// Parallel to kBorderWidths; GetPixelWidth reads it for the three named widths.
constexpr std::array<int, 3> kBorderPixels = {1, 3, 5};
// The parts of a frame's style.
constexpr std::string_view kBorderColorPart = "border-color:";
constexpr std::string_view kBorderStylePart = "border-style:";
constexpr std::string_view kBorderWidthPart = "border-width:";
constexpr std::string_view kBackgroundColorPart = "background-color:";
constexpr std::string_view kPixelsEnd = "px;";
constexpr std::string_view kPartEnd = ";";
constexpr std::string_view kNoPadding = "padding:0;";
constexpr std::string_view kClipOpen = "clip:rect(0px,";
constexpr std::string_view kClipBetween = "px,";
constexpr std::string_view kClipClose = "px,0px);";
// Room for the longest usual frame style (colours, both overflows and a clip rectangle).
constexpr std::size_t kFrameStyleRoom = 192;

// Browsers that take one overflow setting for both directions.
bool HasSingleOverflow(TKVBrowser ABrowser) {
  // For these browsers CreateFrame writes one "overflow:" part; every other browser gets separate
  // "overflow-x:" and "overflow-y:" parts.
  return ABrowser == brGecko || ABrowser == brOpera || ABrowser == brSafari || ABrowser == brNetscape6;
}

void AppendColorPart(std::string& AStyle, std::string_view APart, TKVColor AColor) {
  AStyle += APart;
  AStyle += ColorToRGBString(AColor);
  AStyle += kPartEnd;
}

TKVBrowserType BrowserTypeOf(const TKVPageContext40* APageContext) {
  // With no page context, or no form session behind it, the result is a default-constructed
  // browser type.
  const IKVFormSession* session = FormSession(APageContext != nullptr ? APageContext->WebApplication() : nullptr);
  return session != nullptr ? session->GetBrowserType() : TKVBrowserType{};
}

// Stores a value that differs; true when it did.
template <class T>
bool Store(T& AField, T AValue) {
  // An unchanged value is not stored again, so the setters that use this call Changed, and with it
  // OnChange, only on a real change.
  if (AField == AValue) return false;
  AField = AValue;
  return true;
}

// Sets the clip setting of an HTML 4.0 control for the lifetime of the guard.
class TClipGuard {
 public:
  // A null control makes the guard do nothing, in both the constructor and the destructor.
  TClipGuard(IKVHTML40Control* AControl, bool AClip) : FControl(AControl) {
    if (FControl == nullptr) return;
    FOld = FControl->get_Clip();
    FControl->set_Clip(AClip);
  }
  // Restores the clip setting read at construction, also when CreateFrame throws.
  ~TClipGuard() {
    if (FControl != nullptr) FControl->set_Clip(FOld);
  }
  TClipGuard(const TClipGuard&) = delete;
  TClipGuard& operator=(const TClipGuard&) = delete;

 private:
  IKVHTML40Control* FControl;
  bool FOld = false;
};

}  // namespace

// ---- TKVFrameHTMLTag ------------------------------------------------------------------------------------------------

TOwned<TKVFrameHTMLTag> TKVFrameHTMLTag::Create(TOwned<TKVMarkupLanguageTag> AControlTag) {
  TOwned<TKVFrameHTMLTag> frame = MakeTag<TKVFrameHTMLTag>(kFrameTagName, nullptr);
  // The embedded tag is recorded before it is moved into the contents, which own it from then on.
  frame->FControlTag = AControlTag.get();
  if (AControlTag) frame->Contents().AddTagAsObject(std::move(AControlTag));
  return frame;
}

// ---- TKVContainerBorderOptions --------------------------------------------------------------------------------------

TOwned<TKVContainerBorderOptions> TKVContainerBorderOptions::Create(TComponent* AOwner) {
  TOwned<TKVContainerBorderOptions> options(static_cast<TKVContainerBorderOptions*>(StaticClass().Factory()));
  options->Control = AOwner;
  options->FColor = fromTColor(clBlack);
  // clNone leaves out the background-color part in CreateFrame.
  options->FBackgroundColor = clNone;
  options->FHorzScrollBar = true;
  options->FVertScrollBar = true;
  return options;
}

TOwned<TKVContainerBorderOptions> TKVContainerBorderOptions::Create(int ANumericWidth, TKVColor AColor,
                                                                    TKVContainerBorderStyle AStyle,
                                                                    TKVContainerBorderWidth ABorderWidth) {
  TOwned<TKVContainerBorderOptions> options(static_cast<TKVContainerBorderOptions*>(StaticClass().Factory()));
  options->FNumericWidth = ANumericWidth;
  options->FColor = AColor;
  options->FStyle = AStyle;
  options->FBorderWidth = ABorderWidth;
  return options;
}

void TKVContainerBorderOptions::Changed() {
  if (OnChange) OnChange(this);
}

void TKVContainerBorderOptions::SetColor(TKVColor AValue) {
  if (Store(FColor, AValue)) Changed();
}
void TKVContainerBorderOptions::SetStyle(TKVContainerBorderStyle AValue) {
  if (Store(FStyle, AValue)) Changed();
}
void TKVContainerBorderOptions::SetBorderWidth(TKVContainerBorderWidth AValue) {
  if (Store(FBorderWidth, AValue)) Changed();
}
void TKVContainerBorderOptions::SetNumericWidth(int AValue) {
  if (Store(FNumericWidth, AValue)) Changed();
}
void TKVContainerBorderOptions::SetBackgroundColor(TKVColor AValue) {
  if (Store(FBackgroundColor, AValue)) Changed();
}
void TKVContainerBorderOptions::SetHorzScrollBar(bool AValue) {
  if (Store(FHorzScrollBar, AValue)) Changed();
}
void TKVContainerBorderOptions::SetVertScrollBar(bool AValue) {
  if (Store(FVertScrollBar, AValue)) Changed();
}

// Goes through the setters, so OnChange fires once for each of the three values that actually
// differs.
void TKVContainerBorderOptions::InitalizeForRendering(TKVColor ABackground, bool AHorzScrollBar, bool AVertScrollBar) {
  SetBackgroundColor(ABackground);
  SetHorzScrollBar(AHorzScrollBar);
  SetVertScrollBar(AVertScrollBar);
}

int TKVContainerBorderOptions::GetPixelWidth() const {
  // A border that is not drawn takes no room, whatever width is set.
  if (FStyle == cbsNone || FStyle == cbsHidden) return 0;
  if (FBorderWidth == cbwNumeric) return FNumericWidth;
  // cbwNumeric was handled above, so only values outside the three named widths reach this and
  // throw.
  if (FBorderWidth < 0 || FBorderWidth >= static_cast<int>(kBorderPixels.size())) throw Exception(std::string(kUnknownBorderWidth));
  return kBorderPixels[FBorderWidth];
}

void TKVContainerBorderOptions::AssignTo(TPersistent* Dest) const {
  auto* dest = ObjectAs<TKVContainerBorderOptions>(Dest);
  if (dest == nullptr) {
    inherited::AssignTo(Dest);
    return;
  }
  // These three are copied without their setters, so dest's OnChange does not fire for them; the
  // other four values go through the setters and may fire it.
  dest->FStyle = FStyle;
  dest->FColor = FColor;
  dest->FBorderWidth = FBorderWidth;
  dest->SetNumericWidth(FNumericWidth);
  dest->SetBackgroundColor(FBackgroundColor);
  dest->SetHorzScrollBar(FHorzScrollBar);
  dest->SetVertScrollBar(FVertScrollBar);
}

TOwned<TKVFrameHTMLTag> TKVContainerBorderOptions::CreateFrame(TOwned<TKVMarkupLanguageTag> ATag,
                                                               TKVPageContext40* APageContext,
                                                               TComponent* AControl) const {
  const TKVBrowser browser = APageContext != nullptr ? APageContext->Browser() : brUnknown;
  auto* htmlControl = KVInterface<IKVBaseHTMLControl>(AControl);
  // Only a tag with a name gets the font style, and only when the control is an HTML control with
  // a web font; the style is escaped for a quoted attribute.
  if (ATag && !ATag->GetTag().empty() && htmlControl != nullptr && htmlControl->get_WebFont() != nullptr)
    ATag->SetParamValue(kStyleParam, EscapeHTMLQuotedAttribute(htmlControl->get_WebFont()->FontToStringStyle(browser)));

  // The style is appended part by part into one text: a page frames many of its controls.
  std::string style;
  style.reserve(kFrameStyleRoom);
  // With clNone the border colour is left to the browser.
  if (FColor != clNone) AppendColorPart(style, kBorderColorPart, FColor);
  style += kBorderStylePart;
  // at() throws std::out_of_range for a style value outside the table.
  style += kBorderStyles.at(static_cast<std::size_t>(FStyle));
  style += kBorderWidthPart;
  // Example: cbwNumeric with NumericWidth 2 writes "border-width:2px;".
  if (FBorderWidth == cbwNumeric) {
    AppendInt(style, FNumericWidth);
    style += kPixelsEnd;  // a unitless length is void under a document type
  } else {
    style += kBorderWidths.at(static_cast<std::size_t>(FBorderWidth));
  }
  IKVHTML40Control* html40 = HTML40ControlInterface(AControl);
  // A component that is not an HTML 4.0 control always counts as clipping; an HTML 4.0 control
  // with Clip off gets no overflow part at all.
  const bool clips = html40 == nullptr || html40->get_Clip();
  // Example: on Gecko with only the horizontal scroll bar on, the style gets "overflow:auto;"; on
  // other browsers it gets "overflow-x:auto;overflow-y:hidden;".
  if (clips && HasSingleOverflow(browser)) {
    style += FHorzScrollBar || FVertScrollBar ? "overflow:auto;" : "overflow:hidden;";
  } else if (clips) {
    style += FHorzScrollBar ? "overflow-x:auto;" : "overflow-x:hidden;";
    style += FVertScrollBar ? "overflow-y:auto;" : "overflow-y:hidden;";
  }
  if (FBackgroundColor != clNone) AppendColorPart(style, kBackgroundColorPart, FBackgroundColor);
  style += kNoPadding;
  const auto* control = ObjectAs<TControl>(AControl);
  // The clip rectangle needs a TControl for the size and an HTML 4.0 control whose Clip is on; it
  // is skipped when the browser subtype is Edge.
  if (html40 != nullptr && html40->get_Clip() && control != nullptr &&
      BrowserTypeOf(APageContext).SubType != brsEdge) {
    // Other browsers count the border in the clipped size. Example: a 100x20 control with a
    // 2-pixel numeric border gets extra 4 and "clip:rect(0px,104px,24px,0px);"; on IE or Opera it
    // gets "clip:rect(0px,100px,20px,0px);".
    const int extra = browser == brIE || browser == brOpera ? 0 : 2 * GetPixelWidth();
    style += kClipOpen;
    AppendInt(style, control->Width() + extra);
    style += kClipBetween;
    AppendInt(style, control->Height() + extra);
    style += kClipClose;
  }
  // The control tag is moved into the frame, and the whole style is added to the DIV in one
  // parameter.
  TOwned<TKVFrameHTMLTag> frame = TKVFrameHTMLTag::Create(std::move(ATag));
  frame->AddStringParam(kStyleParam, style);
  return frame;
}

TOwned<TKVFrameHTMLTag> TKVContainerBorderOptions::CreateDefaultFrame(TOwned<TKVMarkupLanguageTag> ATag,
                                                                      TKVPageContext40* APageContext,
                                                                      TComponent* AControl) {
  // An inset border of USE_FRAME_WIDTH pixels with no colour, so CreateFrame writes no
  // border-color part. The options are not tied to a control and are freed on return.
  const TOwned<TKVContainerBorderOptions> options = Create(USE_FRAME_WIDTH, clNone, cbsInset, cbwNumeric);
  options->FBackgroundColor = clNone;
  options->FHorzScrollBar = true;
  options->FVertScrollBar = true;
  IKVHTML40Control* html40 = HTML40ControlInterface(AControl);
  // Clip follows UseFrame only while CreateFrame runs; the guard then restores the control's own
  // setting.
  const TClipGuard clip(html40, html40 != nullptr && html40->get_UseFrame());
  return options->CreateFrame(std::move(ATag), APageContext, AControl);
}

// ---- TKVBorderOptions ---------------------------------------------------------------------------------------------------

TOwned<TKVBorderOptions> TKVBorderOptions::Create(TKVColor AColor, int AWidth) {
  TOwned<TKVBorderOptions> options(static_cast<TKVBorderOptions*>(StaticClass().Factory()));
  options->FColor = AColor;
  options->FWidth = AWidth;
  return options;
}

void TKVBorderOptions::Changed() {
  if (OnChange) OnChange(this);
  // Unlike the container border options, a change here also repaints the owning control when it is
  // a TControl.
  if (auto* control = ObjectAs<TControl>(Control)) control->Invalidate();
}

void TKVBorderOptions::SetColor(TKVColor AValue) {
  if (Store(FColor, AValue)) Changed();
}

void TKVBorderOptions::SetWidth(int AValue) {
  if (Store(FWidth, AValue)) Changed();
}

void TKVBorderOptions::AssignTo(TPersistent* Dest) const {
  auto* dest = ObjectAs<TKVBorderOptions>(Dest);
  if (dest == nullptr) {
    inherited::AssignTo(Dest);
    return;
  }
  // Through the setters, so dest's OnChange fires and its control is invalidated only for values
  // that differ.
  dest->SetColor(FColor);
  dest->SetWidth(FWidth);
}

}  // namespace korvella
