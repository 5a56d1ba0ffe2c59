// The demonstration application's stand-in controls (see DemoControls.h).
#include "demo/DemoControls.h"

#include "Lib/forms/KVScriptEvents.h"
#include "Lib/forms/KVXMLTag.h"
#include "platform/classes/Classes.h"
#include "platform/rtl/Escape.h"

namespace korvella::demo {

namespace {

// The common start of an asynchronous update: a "control" element with the control's HTML name as
// id and AType as kind. Each RenderAsync adds its own properties to it.
TOwned<TKVXMLTag> UpdateElement(TKVCustomControl& AControl, std::string_view AType) {
  TOwned<TKVXMLTag> tag = TKVXMLTag::Create("control");
  tag->AddStringParam("id", AControl.get_HTMLName());
  tag->AddStringParam("type", AType);
  return tag;
}

}  // namespace

// ---- TDemoLabel -----------------------------------------------------------------------------------------------------

void TDemoLabel::SetCaption(const std::string& AValue) {
  // An unchanged caption neither sets the text nor marks the control for redrawing.
  if (AValue == Text()) return;
  SetText(AValue);
  Invalidate();
}

TOwned<TKVHTMLTag> TDemoLabel::RenderHTML(TKVCompContext* /*AContext*/) {
  // An h1 when Heading is set, else a span. TextToHTML escapes the text, so it never turns into
  // markup.
  TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create(Heading ? "h1" : "span");
  tag->Contents().AddText(TextToHTML(Text(), true, false));
  return tag;
}

TOwned<TKVXMLTag> TDemoLabel::RenderAsync(TKVCompContext* AContext) {
  TOwned<TKVXMLTag> tag = UpdateElement(*this, "KVLABEL");
  RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
  RenderAsyncPropertyAsString("Caption", tag.get(), Text());
  return tag;
}

// ---- TDemoEdit ------------------------------------------------------------------------------------------------------

void TDemoEdit::InitControl() {
  // The base initialises first. The edit then takes focus and needs the form tag, so that its
  // value is posted with the form.
  inherited::InitControl();
  FFocusable = true;
  FNeedsFormTag = true;
}

TOwned<TKVHTMLTag> TDemoEdit::RenderHTML(TKVCompContext* /*AContext*/) {
  TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create("input");
  tag->AddStringParam("type", "text");
  // The text is escaped for a quoted attribute, so a quote in it cannot end the value early.
  tag->AddStringParam("value", EscapeHTMLQuotedAttribute(Text()));
  return tag;
}

TOwned<TKVXMLTag> TDemoEdit::RenderAsync(TKVCompContext* AContext) {
  TOwned<TKVXMLTag> tag = UpdateElement(*this, "KVEDIT");
  RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
  RenderAsyncPropertyAsString("Text", tag.get(), Text());
  return tag;
}

void TDemoEdit::SetValue(const std::string& AValue) {
  inherited::SetValue(AValue);
  SetText(AValue);
  // The value came from the browser, so the control is not marked for a refresh that would send it
  // back.
  set_DoRefreshControl(false);
}

// ---- TDemoButton ----------------------------------------------------------------------------------------------------

void TDemoButton::InitControl() {
  inherited::InitControl();
  // The button needs the form tag to submit the page, and an asynchronous event does not submit
  // it.
  FNeedsFormTag = true;
  set_SubmitOnAsyncEvent(false);
}

TOwned<TKVHTMLTag> TDemoButton::RenderHTML(TKVCompContext* /*AContext*/) {
  TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create("input");
  tag->AddStringParam("type", "submit");
  tag->AddStringParam("value", EscapeHTMLQuotedAttribute(Text()));
  return tag;
}

void TDemoButton::HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) {
  inherited::HookEvents(APageContext, AEvents);
  // A click submits the page for this button; Submit then raises OnClick.
  AEvents->HookEvent("OnClick", SubmitHandler("", "", true));
}

void TDemoButton::Submit(const std::string& AParam) {
  inherited::Submit(AParam);
  // The base's Submit runs first; OnClick may be unset.
  if (OnClick) OnClick(this);
}

void RegisterDemoControls() {
  RegisterClasses({&TDemoLabel::StaticClass(), &TDemoEdit::StaticClass(), &TDemoButton::StaticClass()});
}

}  // namespace korvella::demo
