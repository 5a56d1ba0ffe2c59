// The multi-line text (see KVCompText.h).
#include "Lib/controls/KVCompText.h"

#include "Lib/controls/KVCompRendering.h"
#include "Lib/forms/KVRenderContext.h"

namespace korvella {

namespace {

// Used for both width and height of the default size.
constexpr int kSize = 121;
constexpr std::string_view kDivTag = "DIV";
constexpr std::string_view kAsyncType = "KVTEXT";
constexpr std::string_view kBackground = "background-color";

}  // namespace

TKVCustomText::TKVDefaultSize TKVCustomText::DefaultSize() const { return {kSize, kSize}; }

void TKVCustomText::InitControl() {
  inherited::InitControl();
  FBGColor = clNone;
  // Any change to the lines, from code or from the text setters, invalidates the control.
  FLines->OnChange = [this](TObject*) { Invalidate(); };
  WantReturns = true;
  ConvertSpaces = false;
  RawText = false;
}

void TKVCustomText::SetLines(const TStrings* AValue) { FLines->Assign(AValue); }

void TKVCustomText::SetBGColor(TKVColor AValue) {
  if (AValue == FBGColor) return;
  FBGColor = AValue;
  Invalidate();
}

void TKVCustomText::Clear() { FLines->Clear(); }

std::string TKVCustomText::getText() const { return FLines->Text(); }

void TKVCustomText::SetText(const std::string& AValue) { FLines->SetText(AValue); }

void TKVCustomText::TextChangedNotification() {
  inherited::TextChangedNotification();
  // Keeps the lines in step when the platform text is set directly rather than through SetText.
  FLines->SetText(Text());
}

// Escaped (line breaks as set by WantReturns, blanks by ConvertSpaces); raw markup keeps its line breaks with
// WantReturns and runs the lines together without.
std::string TKVCustomText::RetrieveLinesForRendering() const {
  // By default, the text is escaped by TextToHTML, which turns line breaks and blanks into markup
  // as WantReturns and ConvertSpaces say.
  if (!RawText) return TextToHTML(FLines->Text(), WantReturns, ConvertSpaces);
  if (WantReturns) return FLines->Text();
  std::string text;
  // Raw lines are joined with no separator. For example, "<b>a" and "</b>" become "<b>a</b>".
  for (int i = 0; i < FLines->Count(); ++i) text += FLines->StringRef(i);
  return text;
}

TOwned<TKVHTMLTag> TKVCustomText::RenderHTML(TKVCompContext* /*AContext*/) {
  TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create(kDivTag);
  tag->Contents().AddText(RetrieveLinesForRendering());
  return tag;
}

std::string TKVCustomText::RenderStyle(TKVCompContext* AContext) {
  return inherited::RenderStyle(AContext) + ColorStyle(" " + std::string(kBackground), FBGColor, ": ", ";");
}

TOwned<TKVXMLTag> TKVCustomText::RenderAsync(TKVCompContext* AContext) {
  TOwned<TKVXMLTag> tag = TKVXMLTag::Create("control");
  tag->AddStringParam("id", get_HTMLName());
  tag->AddStringParam("type", kAsyncType);
  AddAsyncStyle(tag.get(), ColorStyle(kBackground, FBGColor));
  // The asynchronous update replaces the inner HTML with the same content RenderHTML writes.
  RenderAsyncPropertyAsString("innerHTML", tag.get(), RetrieveLinesForRendering());
  RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
  return tag;
}

}  // namespace korvella
