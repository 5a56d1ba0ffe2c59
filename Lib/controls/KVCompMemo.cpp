// The multi-line input (see KVCompMemo.h).
#include "Lib/controls/KVCompMemo.h"

#include "Lib/controls/KVCompRendering.h"
#include "Lib/forms/KVRenderContext.h"

namespace korvella {

namespace {

constexpr int kSize = 121;
constexpr std::string_view kTextAreaTag = "TEXTAREA";
constexpr std::string_view kNameParam = "NAME";
constexpr std::string_view kReadOnlyParam = "READONLY";
constexpr std::string_view kDisabledParam = "DISABLED";
constexpr std::string_view kWrapParam = "WRAP";
constexpr std::string_view kMaxLengthParam = "MAXLENGTH";
constexpr std::string_view kWrapOff = "OFF";
constexpr std::string_view kTrue = "true";
constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kAsyncType = "KVMEMO";
constexpr std::string_view kBackground = "background-color";

// Every CR dropped and every LF made CR LF.
std::string WithCRLF(std::string_view AText) {
  std::string text;
  text.reserve(AText.size() + AText.size() / 16);
  for (const char c : AText) {
    if (c == '\r') continue;
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

// AText without its CRs, so that a line break counts one character, as the browser counts it for maxlength.
std::string WithoutCR(std::string_view AText) {
  std::string text;
  text.reserve(AText.size());
  for (const char c : AText)
    if (c != '\r') text += c;
  return text;
}

}  // namespace

TKVCustomMemo::TKVDefaultSize TKVCustomMemo::DefaultSize() const { return {kSize, kSize}; }

void TKVCustomMemo::InitControl() {
  inherited::InitControl();
  FLines->OnChange = [this](TObject*) { Invalidate(); };
  FNeedsFormTag = true;
  FEndsWithBreak = true;
  FBGColor = clNone;
  set_RenderSize(true);
  FFocusable = true;
  FVertScrollBar = true;
  InvisibleBorder = false;
  HorizScrollBar = false;
}

void TKVCustomMemo::SetLines(const TStrings* AValue) {
  FLines->Assign(AValue);
  FEndsWithBreak = true;
  Invalidate();
}

void TKVCustomMemo::SetBGColor(TKVColor AValue) {
  if (AValue == FBGColor) return;
  FBGColor = AValue;
  Invalidate();
}

void TKVCustomMemo::SetVertScrollBar(bool AValue) {
  if (AValue == FVertScrollBar) return;
  FVertScrollBar = AValue;
  Invalidate();
}

void TKVCustomMemo::SetMaxLength(int AValue) {
  if (AValue == FMaxLength) return;
  FMaxLength = AValue;
  FMaxLengthChanged = true;
  Invalidate();
}

void TKVCustomMemo::Clear() { FLines->Clear(); }

std::string TKVCustomMemo::getText() const { return FLines->Text(); }

void TKVCustomMemo::SetText(const std::string& AValue) { FLines->SetText(AValue); }

void TKVCustomMemo::TextChangedNotification() {
  inherited::TextChangedNotification();
  FLines->SetText(Text());
}

void TKVCustomMemo::SetValue(const std::string& AValue) {
  if (!Enabled()) return;
  // The page's maxlength binds only browsers that keep to it: a longer post is cut to MaxLength characters.
  const std::string posted = FMaxLength > 0 ? WithinMaxLength(WithoutCR(AValue), FMaxLength) : AValue;
  if (IKVUpdateNotified* parent = UpdateNotifiedInterface(Parent())) parent->NotifyUpdate(this, posted);
  const std::string text = WithCRLF(posted);
  FLines->SetText(text);
  FEndsWithBreak = FLines->Text() == text;
  Invalidate();
}

std::string TKVCustomMemo::PreparedText() const {
  std::string text = FLines->Text();
  if (!FEndsWithBreak && text.size() > 1) text.resize(text.size() - kLineBreak.size());
  return text;
}

TOwned<TKVHTMLTag> TKVCustomMemo::RenderHTML(TKVCompContext* AContext) {
  TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create(kTextAreaTag);
  tag->AddStringParam(kNameParam, get_HTMLName());
  if (!get_Editable()) tag->Add(std::string(kReadOnlyParam));
  if (!Enabled()) tag->AddStringParam(kDisabledParam, kTrue);
  if (HorizScrollBar) tag->AddStringParam(kWrapParam, kWrapOff);
  if (FMaxLength > 0) tag->AddIntegerParam(kMaxLengthParam, FMaxLength);
  const std::string text = PreparedText();
  // The browser drops a line break right after the opening tag: one is written for the text's own leading break.
  if (text.starts_with(kLineBreak)) tag->Contents().AddText(kLineBreak);
  tag->Contents().AddText(TextToHTML(text, false, false));
  // A memo is never framed: the frame would cover its scroll bars.
  if (get_UseFrame()) {
    const bool refresh = get_DoRefreshControl();
    set_UseFrame(false);
    set_DoRefreshControl(refresh);
  }
  if (Required) AddRequiredValidation(AContext, get_HTMLName(), GetFriendlyName());
  return tag;
}

std::string TKVCustomMemo::RenderStyle(TKVCompContext* AContext) {
  std::string style = inherited::RenderStyle(AContext) + ColorStyle(kBackground, FBGColor, ": ", "; ");
  if (!FVertScrollBar) style += "overflow: hidden;";
  if (InvisibleBorder) style += "border-style: none;border-color: #000000";
  return style;
}

TOwned<TKVXMLTag> TKVCustomMemo::RenderAsync(TKVCompContext* AContext) {
  TOwned<TKVXMLTag> tag = TKVXMLTag::Create("control");
  tag->AddStringParam("id", get_HTMLName());
  tag->AddStringParam("type", kAsyncType);
  AddAsyncStyle(tag.get(), ColorStyle(kBackground, FBGColor));
  RenderAsyncProperty("ReadOnly", tag.get(), !get_Editable());
  // Sent once a maximum was set, so that lifting it (0) reaches the page as well.
  if (FMaxLength > 0 || FMaxLengthChanged) RenderAsyncProperty("MaxLength", tag.get(), FMaxLength);
  RenderAsyncPropertyAsString("Text", tag.get(), PreparedText());
  RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
  return tag;
}

}  // namespace korvella
