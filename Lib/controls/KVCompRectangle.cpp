// The rectangle (see KVCompRectangle.h).
#include "Lib/controls/KVCompRectangle.h"

#include <array>

#include "Lib/controls/KVCompRendering.h"
#include "Lib/forms/KVHTMLTag.h"
#include "Lib/forms/KVRenderContext.h"

namespace korvella {

namespace {

// Default size in pixels, returned by DefaultSize.
constexpr int kWidth = 200;
constexpr int kHeight = 100;
constexpr std::string_view kAsyncType = "KVRECTANGLE";
// Indexed by the TAlignment value, so the order must follow that enum; at() throws
// std::out_of_range past the third entry.
constexpr std::array<std::string_view, 3> kAligns = {"left", "right", "center"};
// Indexed by the TKVGridVAlign value in the same way; at() throws past the fourth entry.
constexpr std::array<std::string_view, 4> kVAligns = {"MIDDLE", "top", "bottom", "baseline"};

}  // namespace

TKVCustomRectangle::TKVDefaultSize TKVCustomRectangle::DefaultSize() const { return {kWidth, kHeight}; }

void TKVCustomRectangle::InitControl() {
  inherited::InitControl();
  // clNone means no background: InnerTable then writes no BGCOLOR.
  set_WebColor(clNone);
  set_RenderSize(true);
  // No border colour and width 0 until changed.
  FBorderOptions = TKVBorderOptions::Create(clNone, 0);
  FBorderOptions->Control = this;
  // Changes made through the options object itself, not only through SetBorderOptions, invalidate
  // the rectangle.
  FBorderOptions->OnChange = [this](TKVBorderOptions*) { Invalidate(); };
}

void TKVCustomRectangle::SetAlignment(TAlignment AValue) {
  FAlignment = AValue;
  Invalidate();
}

void TKVCustomRectangle::SetVAlign(TKVGridVAlign AValue) {
  FVAlign = AValue;
  Invalidate();
}

void TKVCustomRectangle::SetBorderOptions(const TKVBorderOptions* AValue) {
  FBorderOptions->Assign(AValue);
  Invalidate();
}

// Both renderings use this table: RenderHTML places it in a div, and RenderAsync sends its text as
// that div's inner HTML, so the two stay the same.
TOwned<TKVHTMLTag> TKVCustomRectangle::InnerTable() {
  TOwned<TKVHTMLTag> table = TKVHTMLTag::Create("table");
  table->AddStringParam("style", "width:100%;height:100%;");
  // Background and border colour are written only when set; the border width is always written,
  // even when it is 0.
  if (get_WebColor() != clNone) table->AddStringParam("BGCOLOR", ColorToRGBString(get_WebColor()));
  table->AddIntegerParam("BORDER", FBorderOptions->GetWidth());
  if (FBorderOptions->GetColor() != clNone)
    table->AddStringParam("BORDERCOLOR", ColorToRGBString(FBorderOptions->GetColor()));
  table->AddIntegerParam("CELLPADDING", 0);
  table->AddIntegerParam("CELLSPACING", 0);
  TKVHTMLTag* row = table->GetContents().AddTag("TR");
  const std::string text = getText();
  // Without text, the row gets a single empty cell and no alignment attributes.
  if (text.empty()) {
    row->GetContents().AddTag("td");
    return table;
  }
  // Alignment goes on the row, so the single cell inherits it.
  row->AddStringParam("ALIGN", kAligns.at(static_cast<std::size_t>(FAlignment)));
  row->AddStringParam("VALIGN", kVAligns.at(static_cast<std::size_t>(FVAlign)));
  TKVHTMLTag* cell = row->GetContents().AddTag("td");
  // When the font gives a tag wrapping the text, that tag is used; otherwise the plain text is
  // added.
  if (TOwned<TKVHTMLTag> font = ReadWebFont().FontToStringTag(text))
    cell->GetContents().AddTagAsObject(std::move(font));
  else
    cell->GetContents().AddText(text);
  return table;
}

TOwned<TKVHTMLTag> TKVCustomRectangle::RenderHTML(TKVCompContext* /*AContext*/) {
  TOwned<TKVHTMLTag> div = TKVHTMLTag::Create("div");
  div->GetContents().AddTagAsObject(InnerTable());
  return div;
}

TOwned<TKVXMLTag> TKVCustomRectangle::RenderAsync(TKVCompContext* AContext) {
  TOwned<TKVXMLTag> tag = NewAsyncElement(kAsyncType);
  // The table is rendered to text here, which the page puts inside the rectangle's element.
  RenderAsyncPropertyAsString("innerhtml", tag.get(), InnerTable()->Render());
  // Unlike the radio button, the rectangle sends all common properties, size included.
  RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
  return tag;
}

}  // namespace korvella
