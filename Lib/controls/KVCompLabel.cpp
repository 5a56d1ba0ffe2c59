// The label (see KVCompLabel.h).
#include "Lib/controls/KVCompLabel.h"

#include "Lib/controls/KVCompRendering.h"
#include "Lib/forms/KVRenderContext.h"
#include "platform/rtl/Escape.h"

namespace korvella {

namespace {

// Default size, 121 by 21 pixels. It is rendered only when AutoSize is off.
constexpr int kWidth = 121;
constexpr int kHeight = 21;
constexpr std::string_view kSpanTag = "SPAN";
constexpr std::string_view kLabelTag = "LABEL";
constexpr std::string_view kForParam = "for";
constexpr std::string_view kStyleParam = "style";
// Stands in for an empty caption, so the tag and the async innerHTML never come out empty.
constexpr std::string_view kEmptyText = "<span></span>";
constexpr std::string_view kNoWrapOpen = "<nobr>";
constexpr std::string_view kNoWrapClose = "</nobr>";
constexpr std::string_view kAsyncType = "KVLABEL";
constexpr std::string_view kBackground = "background-color";

// The page style's alignment (nothing for the left, the default); the asynchronous one has blanks after the colon
// and the semicolon.
std::string_view PageAlignStyle(TAlignment AAlignment) { return AAlignment == taLeftJustify ? "" : TextAlignStyle(AAlignment); }

// The asynchronous alignment style. Left and justified alignment give nothing, and each rule ends
// in "; " so the background rule can follow it.
std::string_view AsyncAlignStyle(TAlignment AAlignment) {
  switch (AAlignment) {
    case taRightJustify:
      return "text-align: right; ";
    case taCenter:
      return "text-align: center; ";
    default:
      return "";
  }
}

// Renders the label's style as one without its own size (RenderSize off, AutoSize on) and puts both settings, and the
// refresh flag their setters touch, back as they were, on every way out.
class TKVUnsizedStyle {
 public:
  // Reads all three settings before changing any, so the destructor can put back exactly the
  // values it found.
  explicit TKVUnsizedStyle(TKVCustomLabel& ALabel)
      : FLabel(ALabel),
        FRenderSize(ALabel.get_RenderSize()),
        FAutoSize(ALabel.GetAutoSize()),
        FRefresh(ALabel.get_DoRefreshControl()) {
    FLabel.set_RenderSize(false);
    // Calls TControl's setter directly, bypassing the label's override, which would turn
    // RenderSize back on when AutoSize changes.
    FLabel.TControl::SetAutoSize(true);
  }
  // Restores AutoSize, then RenderSize, and last the refresh flag, which the two setters may have
  // changed.
  ~TKVUnsizedStyle() {
    FLabel.TControl::SetAutoSize(FAutoSize);
    FLabel.set_RenderSize(FRenderSize);
    FLabel.set_DoRefreshControl(FRefresh);
  }
  TKVUnsizedStyle(const TKVUnsizedStyle&) = delete;
  TKVUnsizedStyle& operator=(const TKVUnsizedStyle&) = delete;

 private:
  TKVCustomLabel& FLabel;
  bool FRenderSize;
  bool FAutoSize;
  bool FRefresh;
};

}  // namespace

TKVCustomLabel::TKVDefaultSize TKVCustomLabel::DefaultSize() const { return {kWidth, kHeight}; }

void TKVCustomLabel::InitControl() {
  inherited::InitControl();
  // AutoSize on also turns RenderSize off through the override below.
  SetAutoSize(true);
  RawText = false;
  FAlignment = taLeftJustify;
  set_WebColor(clNone);
  HasTabOrder = false;
}

void TKVCustomLabel::SetAutoSize(bool AValue) {
  inherited::SetAutoSize(AValue);
  // RenderSize always ends up as the opposite of AutoSize.
  set_RenderSize(!AValue);
}

void TKVCustomLabel::SetAlignment(TAlignment AValue) {
  if (AValue == FAlignment) return;
  FAlignment = AValue;
  Invalidate();
}

void TKVCustomLabel::SetForControl(TKVCustomControl* AValue) {
  if (AValue == FForControl) return;
  // Moves the free notification from the old control to the new one, so Notification can clear the
  // pointer when the bound control is freed.
  if (FForControl != nullptr) FForControl->RemoveFreeNotification(this);
  FForControl = AValue;
  if (FForControl != nullptr) FForControl->FreeNotification(this);
}

void TKVCustomLabel::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // Clears the pointer when the bound control is freed; a later render then writes a SPAN, not a
  // LABEL pointing at a control that is gone.
  if (Operation == opRemove && AComponent == FForControl) FForControl = nullptr;
}

std::string TKVCustomLabel::RenderLabelText() const {
  const std::string caption = getText();
  if (caption.empty()) return std::string(kEmptyText);
  // With RawText the caption is written as markup unescaped. Otherwise it is escaped, and
  // ConvertSpaces decides how blanks are written.
  std::string text = RawText ? caption : TextToHTML(caption, true, ConvertSpaces);
  if (!NoWrap) return text;
  return std::string(kNoWrapOpen) + text + std::string(kNoWrapClose);
}

TOwned<TKVHTMLTag> TKVCustomLabel::RenderHTML(TKVCompContext* /*AContext*/) {
  // A bound label renders as LABEL with a for attribute naming the control's HTML name; an unbound
  // one renders as a SPAN.
  TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create(FForControl != nullptr ? kLabelTag : kSpanTag);
  if (FForControl != nullptr) tag->AddStringParam(kForParam, FForControl->get_HTMLName());
  tag->Contents().AddText(RenderLabelText());
  std::string style;
  // With a CSS class the alignment is left to the class, but the background colour is still
  // written.
  if (get_Css().empty()) style += PageAlignStyle(FAlignment);
  style += ColorStyle(kBackground, GetBGColor());
  tag->AddStringParam(kStyleParam, EscapeHTMLQuotedAttribute(style));
  return tag;
}

TOwned<TKVXMLTag> TKVCustomLabel::RenderAsync(TKVCompContext* AContext) {
  TOwned<TKVXMLTag> tag = TKVXMLTag::Create("control");
  tag->AddStringParam("id", get_HTMLName());
  tag->AddStringParam("type", kAsyncType);
  RenderAsyncPropertyAsString("innerHTML", tag.get(), RenderLabelText());
  AddAsyncStyle(tag.get(), std::string(AsyncAlignStyle(FAlignment)) + ColorStyle(kBackground, GetBGColor(), ": ", "; "));
  RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
  return tag;
}

std::string TKVCustomLabel::RenderStyle(TKVCompContext* AContext) {
  // When the settings already differ, the inherited style applies as it is. When they are equal
  // (both on or both off), the style is rendered as unsized: TKVUnsizedStyle forces RenderSize off
  // for the call and restores it when it goes out of scope.
  if (get_RenderSize() != GetAutoSize()) return inherited::RenderStyle(AContext);
  const TKVUnsizedStyle unsized(*this);
  return inherited::RenderStyle(AContext);
}

}  // namespace korvella
