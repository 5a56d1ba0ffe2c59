// The single radio button (see KVCompRadioButton.h).
#include "Lib/controls/KVCompRadioButton.h"

#include "Lib/controls/KVCompRendering.h"
#include "Lib/forms/KVRenderContext.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr int kWidth = 121;
constexpr int kHeight = 21;
// The default group, so buttons left ungrouped all share it and exclude each other.
constexpr std::string_view kNoGroup = "no group";
constexpr std::string_view kAsyncType = "KVRADIOBUTTON";
// Click handler for a read-only button: it cancels the click, so the browser does not change the
// button's state.
constexpr std::string_view kCancelClick = "return false;";

}  // namespace

TKVCustomRadioButton::TKVDefaultSize TKVCustomRadioButton::DefaultSize() const { return {kWidth, kHeight}; }

void TKVCustomRadioButton::InitControl() {
  inherited::InitControl();
  FNeedsFormTag = true;
  FFocusable = true;
  Group = kNoGroup;
  // Value starts as the control's name; SetName keeps it following later renames.
  Value = Name();
}

void TKVCustomRadioButton::SetChecked(bool AValue) {
  // This invalidates on every call, even with an unchanged value, unlike SetValue.
  FChecked = AValue;
  Invalidate();
}

void TKVCustomRadioButton::SetValue(const std::string& AValue) {
  // A parent with the update-notification interface is told about the posted text before the
  // checked state changes.
  if (IKVUpdateNotified* parent = UpdateNotifiedInterface(Parent())) parent->NotifyUpdate(this, AValue);
  // For example, with Value "Yes", a posted "yes" checks the button and a posted "No" unchecks it.
  // The button is invalidated only when the state actually flips.
  if (ChangeValue(FChecked, SameText(AValue, Value))) Invalidate();
}

void TKVCustomRadioButton::SetName(const std::string& NewName) {
  // A button made in code gets its name after InitControl: an empty Value, or one still equal to the old name,
  // takes the new name then as well.
  if (Value.empty() || Value == Name()) Value = NewName;
  inherited::SetName(NewName);
}

void TKVCustomRadioButton::GetInputControlNames(TStrings* ANames) {
  // Only Group is listed, because the browser posts the group's name rather than the button's.
  ANames->Clear();
  ANames->Add(Group);
}

// Case is ignored, so groups "Colors" and "colors" match the same posted field.
bool TKVCustomRadioButton::IsForThisControl(const std::string& AName) { return SameText(AName, Group); }

void TKVCustomRadioButton::Submit(const std::string& AParam) {
  inherited::Submit(AParam);
  // The base stores the parameter first, so the click handler already sees the posted value.
  DoClick();
}

void TKVCustomRadioButton::HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) {
  inherited::HookEvents(APageContext, AEvents);
  // A submitting OnClick is hooked only for an editable button that has a handler, and only when
  // an events object is given.
  if (get_Editable() && HasOnClick() && AEvents != nullptr)
    AEvents->HookEvent("OnClick", SubmitHandler("", get_HTMLName(), false));
}

std::string TKVCustomRadioButton::SelectScript() const {
  // The group is escaped as a JavaScript literal because it sits inside single quotes; the HTML
  // name is used unchanged.
  return "SelectRadioButton('" + TextToJSStringLiteral(Group) + "','" + get_HTMLName() + "_INPUT');";
}

TOwned<TKVHTMLTag> TKVCustomRadioButton::RenderHTML(TKVCompContext* /*AContext*/) {
  const std::string name = get_HTMLName();
  TOwned<TKVHTMLTag> span = TKVHTMLTag::Create("SPAN");
  span->AddStringParam("ID", name);
  span->AddStringParam("NAME", name + "CustomRadioGroup");
  TKVHTMLTag* input = span->GetContents().AddTag("INPUT");
  input->AddStringParam("TYPE", "RADIO");
  if (FChecked) input->Add("CHECKED");
  // Only an editable, enabled button gets the select script on both its input and its caption.
  const bool active = get_Editable() && Enabled();
  if (get_Editable()) {
    // Group and Value are escaped because they are free text inside quoted attributes. Without
    // editing, the input gets no NAME, so the browser posts nothing for it.
    input->AddStringParam("NAME", EscapeHTMLQuotedAttribute(Group));
    input->AddStringParam("id", name + "_INPUT");
    input->AddStringParam("VALUE", EscapeHTMLQuotedAttribute(Value));
    if (!Enabled()) input->Add("DISABLED");
    if (active) input->AddStringParam("OnClick", EscapeHTMLQuotedAttribute(SelectScript()));
  } else if (!ComponentState().Contains(csDesigning)) {
    input->AddStringParam("OnClick", kCancelClick);
  }
  TKVHTMLTag* caption = span->GetContents().AddTag("SPAN");
  caption->AddStringParam("ID", name + "_CAPTRADIOBUTTON");
  if (active) caption->AddStringParam("OnClick", EscapeHTMLQuotedAttribute(SelectScript()));
  caption->GetContents().AddText(getText());
  return span;
}

TOwned<TKVXMLTag> TKVCustomRadioButton::RenderAsync(TKVCompContext* AContext) {
  TOwned<TKVXMLTag> tag = NewAsyncElement(kAsyncType);
  RenderAsyncPropertyAsString("CHECKED", tag.get(), BoolText(FChecked));
  // The caption is escaped the same way HotKeyCaption escapes text, so line breaks are converted.
  RenderAsyncPropertyAsString("Caption", tag.get(), TextToHTML(getText(), true, false));
  TKVAsyncCommonPropToRender props = AllAsyncCommonProps;
  // CSS and size are not sent; every other common property is.
  props.Exclude(acpCSS);
  props.Exclude(acpHeight);
  props.Exclude(acpWidth);
  RenderAsyncCommonProperties(AContext, tag.get(), props);
  return tag;
}

}  // namespace korvella
