// The progress bar (see KVCompProgressBar.h).
#include "Lib/controls/KVCompProgressBar.h"

#include "Lib/controls/KVCompRendering.h"
#include "Lib/forms/KVFormSession.h"
#include "Lib/forms/KVHTMLTag.h"
#include "Lib/forms/KVRenderContext.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Default size in pixels, returned by DefaultSize.
constexpr int kWidth = 225;
constexpr int kHeight = 17;
// A non-breaking space, so that a cell with no other content is still drawn by the browser.
constexpr std::string_view kSpace = "&nbsp;";
// The percentage at which the coloured cell fills the whole inner table, so the trailing spacer
// cell is left out.
constexpr int kFull = 100;

}  // namespace

TKVProgressBar::TKVDefaultSize TKVProgressBar::DefaultSize() const { return {kWidth, kHeight}; }

void TKVProgressBar::InitControl() {
  inherited::InitControl();
  // These colours are set after the base initialisation has run.
  FBGColor = clSilver;
  set_WebColor(clBlue);
}

void TKVProgressBar::SetBGColor(TKVColor AValue) {
  // ChangeValue returns true only when the colour differs, so setting the same colour again does
  // not invalidate.
  if (ChangeValue(FBGColor, AValue)) Invalidate();
}

void TKVProgressBar::SetPercent(int AValue) {
  if (ChangeValue(FPercent, AValue)) Invalidate();
}

// Nested tables: the outer cell has the control's size and the background colour, and the inner
// full-width row splits into the bar cell and a spacer cell. For example, at Percent 40 the bar
// cell is "40%" wide and coloured, and the spacer cell takes the other 60%.
TOwned<TKVHTMLTag> TKVProgressBar::RenderHTML(TKVCompContext* AContext) {
  TOwned<TKVHTMLTag> outer = TKVHTMLTag::Create("TABLE");
  outer->AddIntegerParam("cellpadding", 0);
  outer->AddIntegerParam("cellspacing", 0);
  TKVHTMLTag* back = outer->GetContents().AddTag("TR")->GetContents().AddTag("TD");
  back->AddStringParam("bgcolor", ColorToRGBString(FBGColor));
  back->AddIntegerParam("width", Width());
  back->AddIntegerParam("height", Height());
  TKVHTMLTag* inner = back->GetContents().AddTag("TABLE");
  inner->AddIntegerParam("cellpadding", 0);
  inner->AddIntegerParam("cellspacing", 0);
  inner->AddStringParam("width", "100%");
  inner->AddIntegerParam("height", Height());
  TKVHTMLTag* row = inner->GetContents().AddTag("TR");
  TKVHTMLTag* bar = row->GetContents().AddTag("TD");
  // RenderAsync's script addresses this id (HTMLName plus "Percentage"), so the two must stay
  // alike.
  bar->AddStringParam("id", get_HTMLName() + "Percentage");
  bar->AddStringParam("align", "center");
  bar->AddStringParam("valign", "middle");
  // Zero and negative values give a 1-pixel cell with no colour, so only the background shows.
  // Values above 100 are written as they are.
  if (FPercent <= 0) {
    bar->AddIntegerParam("width", 1);
  } else {
    bar->AddStringParam("width", IntToStr(FPercent) + "%");
    bar->AddStringParam("bgcolor", ColorToRGBString(get_WebColor()));
  }
  bar->AddStringParam("height", "100%");
  if (ShowText) {
    TKVHTMLTag* text = bar->GetContents().AddTag("span");
    // The text takes the web font's style for the browser of this rendering.
    text->AddStringParam("style", ReadWebFont().FontToStringStyle(RenderBrowser(AContext)));
    text->GetContents().AddText(IntToStr(FPercent) + "%");
  } else {
    bar->GetContents().AddText(kSpace);
  }
  // The spacer cell is left out only at exactly 100; every other value, negative or above 100
  // included, gets one.
  if (FPercent != kFull) row->GetContents().AddTag("TD")->GetContents().AddText(kSpace);
  return outer;
}

TOwned<TKVXMLTag> TKVProgressBar::RenderAsync(TKVCompContext* AContext) {
  // Without a context, the session is looked up from the current web application; with no session,
  // nothing is sent.
  IKVFormSession* session = FormSession(AContext != nullptr ? AContext->WebApplication() : CurrentWebApplication());
  if (session == nullptr) return nullptr;
  // The width, and what the page would show at the new percentage: the colour (none at 0 %) and the text.
  session->AddCallBackScript("kvSetProgress(\"" + get_HTMLName() + "Percentage\", " + IntToStr(FPercent) + ", \"" +
                             ColorToRGBString(get_WebColor()) + "\", " + BoolText(ShowText) + ");");
  // No element is returned: the bar changes only through the callback script added above.
  return nullptr;
}

}  // namespace korvella
