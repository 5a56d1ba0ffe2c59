// The push button (see KVCompButton.h).
#include "Lib/controls/KVCompButton.h"

#include <array>

#include "Lib/controls/KVCompRendering.h"
#include "Lib/forms/KVRenderContext.h"
#include "platform/rtl/Escape.h"

namespace korvella {

namespace {

// The default size in pixels, as returned by DefaultSize.
constexpr int kWidth = 75;
constexpr int kHeight = 25;
constexpr std::string_view kInputTag = "INPUT";
constexpr std::string_view kButtonTag = "BUTTON";
constexpr std::string_view kAccessKeyParam = "ACCESSKEY";
constexpr std::string_view kValueParam = "VALUE";
constexpr std::string_view kNameParam = "NAME";
constexpr std::string_view kTypeParam = "TYPE";
constexpr std::string_view kStyleParam = "STYLE";
constexpr std::string_view kDisabled = "DISABLED";
// Indexed by the TKVButtonType value: btSubmit 0, btButton 1, btReset 2. The enumeration and this
// array must keep the same order; at() throws for any value outside the array.
constexpr std::array<std::string_view, 3> kTypes = {"submit", "button", "reset"};
// The type name written into the asynchronous control element.
constexpr std::string_view kAsyncType = "KVBUTTON";
constexpr std::string_view kBackground = "background-color";

}  // namespace

TKVCustomButton::TKVDefaultSize TKVCustomButton::DefaultSize() const { return {kWidth, kHeight}; }

void TKVCustomButton::InitControl() {
  inherited::InitControl();
  set_WebColor(clBtnFace);
  FNeedsFormTag = true;
  ButtonType = btButton;
  set_RenderSize(true);
  // With no hot key, RenderHTML writes an INPUT element.
  FHotKey.reset();
  FFocusable = true;
}

void TKVCustomButton::SetHotKey(const std::string& AValue) {
  // An empty value frees the string. GetHotKey then returns the shared empty string, and rendering
  // falls back to INPUT.
  if (AValue.empty()) {
    FHotKey.reset();
    return;
  }
  // An existing string is overwritten in place rather than allocated again.
  if (FHotKey)
    *FHotKey = AValue;
  else
    FHotKey = std::make_unique<std::string>(AValue);
}

// Both conditions must hold: an enabled web font and a colour other than the button face.
// Otherwise no STYLE attribute is written.
bool TKVCustomButton::OwnColor() const { return ReadWebFont().GetEnabled() && get_WebColor() != clBtnFace; }

void TKVCustomButton::Submit(const std::string& AParam) {
  // The inherited Submit runs first, so the parameter is stored before OnClick runs.
  inherited::Submit(AParam);
  DoClick();
}

void TKVCustomButton::HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) {
  inherited::HookEvents(APageContext, AEvents);
  // Only a button with a handler, or a submit button, posts the page on a click; other buttons get
  // no submit script.
  if (HasOnClick() || ButtonType == btSubmit) AEvents->HookEvent("OnClick", SubmitHandler("", get_HTMLName(), false));
}

TOwned<TKVHTMLTag> TKVCustomButton::RenderHTML(TKVCompContext* AContext) {
  const std::string caption = getText();
  TOwned<TKVHTMLTag> tag;
  // A BUTTON element can carry the caption with its access key marked in the content; an INPUT's
  // VALUE holds plain text only.
  if (FHotKey) {
    tag = TKVHTMLTag::Create(kButtonTag);
    tag->AddStringParam(kAccessKeyParam, EscapeHTMLQuotedAttribute(*FHotKey));
    tag->Contents().AddText(HotKeyCaption(caption, *FHotKey));
  } else {
    tag = TKVHTMLTag::Create(kInputTag);
    // The caption is converted to HTML text so that quotes and markup characters cannot break the
    // VALUE attribute.
    tag->AddStringParam(kValueParam, TextToHTML(caption, true, false));
  }
  tag->AddStringParam(kNameParam, get_HTMLName());
  tag->AddStringParam(kTypeParam, kTypes.at(static_cast<std::size_t>(ButtonType)));
  // The STYLE attribute holds the background colour followed by the font style for the rendering
  // browser, quoted as one attribute value.
  if (OwnColor())
    tag->AddStringParam(kStyleParam,
                        EscapeHTMLQuotedAttribute(ColorStyle(kBackground, get_WebColor(), ": ", ";") +
                                                  ReadWebFont().FontToStringStyle(RenderBrowser(AContext))));
  // DISABLED is added as a bare attribute without a value.
  if (!Enabled()) tag->Add(std::string(kDisabled));
  return tag;
}

TOwned<TKVXMLTag> TKVCustomButton::RenderAsync(TKVCompContext* AContext) {
  TOwned<TKVXMLTag> tag = TKVXMLTag::Create("control");
  tag->AddStringParam("id", get_HTMLName());
  tag->AddStringParam("type", kAsyncType);
  RenderAsyncPropertyAsString("Caption", tag.get(), getText());
  // The asynchronous style ends without a semicolon, unlike the HTML one.
  if (OwnColor()) AddAsyncStyle(tag.get(), ColorStyle(kBackground, get_WebColor(), ": ", ""));
  // The colour property is always sent, whereas the background style above is sent only when the
  // button has its own colour.
  RenderAsyncPropertyAsColor("Color", tag.get(), get_WebColor());
  RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
  return tag;
}

}  // namespace korvella
