// The single-line edit (see KVCompEdit.h).
#include "Lib/controls/KVCompEdit.h"

#include "Lib/controls/KVCompLabel.h"
#include "Lib/controls/KVCompRendering.h"
#include "Lib/forms/KVForm.h"
#include "Lib/forms/KVRenderContext.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr int kWidth = 121;
constexpr int kHeight = 21;
constexpr std::string_view kTextType = "TEXT";
constexpr std::string_view kPasswordType = "PASSWORD";
constexpr std::string_view kInputTag = "INPUT";
constexpr std::string_view kTypeParam = "TYPE";
constexpr std::string_view kNameParam = "NAME";
constexpr std::string_view kDisabledParam = "DISABLED";
constexpr std::string_view kReadOnlyParam = "READONLY";
constexpr std::string_view kMaxLengthParam = "MAXLENGTH";
constexpr std::string_view kValueParam = "VALUE";
constexpr std::string_view kTrue = "true";
// The largest int value. RenderHTML writes it as MAXLENGTH when FMaxLength is 0, meaning no limit.
constexpr int kNoLengthLimit = 2147483647;
constexpr std::string_view kAsyncType = "KVEDIT";
// The asynchronous type used while the edit shows as a label, so the page treats its text as
// markup.
constexpr std::string_view kAsyncLabelType = "KVEDITASLABEL";
constexpr std::string_view kBackground = "background-color";
constexpr char kPasswordMask = '*';

// Returns whether the field was changed. The setters invalidate only on true, so setting an equal
// value causes no redraw.
template <class T>
bool Change(T& AField, const T& AValue) {
  if (AField == AValue) return false;
  AField = AValue;
  return true;
}

}  // namespace

TKVCustomEdit::TKVDefaultSize TKVCustomEdit::DefaultSize() const { return {kWidth, kHeight}; }

void TKVCustomEdit::InitControl() {
  inherited::InitControl();
  FFocusColor = clNone;
  FBGColor = clNone;
  FNeedsFormTag = true;
  FInputType = kTextType;
  FAlignment = taLeftJustify;
  set_RenderSize(true);
  FFocusable = true;
}

// ---- settings -------------------------------------------------------------------------------------------------------

void TKVCustomEdit::SetAlignment(TAlignment AValue) {
  if (Change(FAlignment, AValue)) Invalidate();
}

void TKVCustomEdit::SetBGColor(TKVColor AValue) {
  if (Change(FBGColor, AValue)) Invalidate();
}

void TKVCustomEdit::SetFocusColor(TKVColor AValue) {
  if (Change(FFocusColor, AValue)) Invalidate();
}

void TKVCustomEdit::SetMaxLength(int AValue) {
  if (Change(FMaxLength, AValue)) Invalidate();
}

void TKVCustomEdit::SetReadOnly(bool AValue) {
  if (Change(FReadOnly, AValue)) Invalidate();
}

void TKVCustomEdit::SetRequired(bool AValue) {
  if (Change(FRequired, AValue)) Invalidate();
}

// Keeps FInputType in step with the flag; RenderHTML writes FInputType as the INPUT's TYPE.
void TKVCustomEdit::SetPasswordPrompt(bool AValue) {
  FInputType = AValue ? kPasswordType : kTextType;
  FPasswordPrompt = AValue;
}

// ---- posted values and submits ----------------------------------------------------------------------------------------

void TKVCustomEdit::SetValue(const std::string& APosted) {
  if (!TakesPostedValues()) return;
  // The page's maxlength binds only browsers that keep to it: a longer post is cut to MaxLength characters.
  const std::string AValue = WithinMaxLength(APosted, FMaxLength);
  // The parent is told the value after it has been cut to MaxLength, and before the comparison, so
  // it hears even an unchanged post.
  if (IKVUpdateNotified* parent = UpdateNotifiedInterface(Parent())) parent->NotifyUpdate(this, AValue);
  if (AValue == getText()) return;
  SetText(AValue);
  set_DoRefreshControl(false);
}

// The owner is tried first, then the owning form. The result points at the form's event field, so
// the caller runs it with the edit as sender. It is null when there is no form or its handler is
// unset.
TNotifyEvent* TKVCustomEdit::DefaultAction() const {
  auto* form = ObjectAs<TKVForm>(Owner());
  if (form == nullptr) form = ObjectAs<TKVForm>(OwnerForm());
  return form != nullptr && form->OnDefaultAction ? &form->OnDefaultAction : nullptr;
}

void TKVCustomEdit::Submit(const std::string& AParam) {
  inherited::Submit(AParam);
  // OnSubmit takes precedence: when it is set, the form's default action does not run.
  if (OnSubmit) {
    OnSubmit(this);
    return;
  }
  if (TNotifyEvent* action = DefaultAction()) (*action)(this);
}

// ---- rendering ------------------------------------------------------------------------------------------------------------

void TKVCustomEdit::HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) {
  inherited::HookEvents(APageContext, AEvents);
  if (OnSubmit || DefaultAction() != nullptr) {
    // Browsers that are not IE report the key in event.which. The HTML name is escaped as a script
    // string literal, and DoSubmitValidation is passed through as true or false.
    const char* key = RenderBrowser(APageContext) == brIE ? "event.keyCode" : "event.which";
    AEvents->HookEvent("OnKeyPress", std::string("var res = CheckReturnKey(") + key + ", '" +
                                         TextToJSStringLiteral(get_HTMLName()) + "', " +
                                         (DoSubmitValidation ? "true" : "false") + ")\r\nreturn res;");
  }
  // The focus colour is hooked only when one is set and the edit is editable. On blur the colour
  // goes back to FBGColor.
  if (FFocusColor != clNone && get_Editable()) {
    AEvents->HookEvent("OnFocus", "this.style.backgroundColor='" + ColorToRGBString(FFocusColor) + "'; return true;");
    AEvents->HookEvent("OnBlur", "this.style.backgroundColor='" + ColorToRGBString(FBGColor) + "'; return true;");
  }
}

// The password mask is one "*" per character as CharacterCount counts them: "abc" becomes "***".
std::string TKVCustomEdit::LabelText() const {
  if (!FPasswordPrompt) return getText();
  return std::string(CharacterCount(getText()), kPasswordMask);
}

// A label owned by the edit takes its name, alignment, font, size and shown text, and its HTML is
// returned in place of an INPUT.
TOwned<TKVHTMLTag> TKVCustomEdit::RenderAsLabel(TKVCompContext* AContext) {
  TOwned<TKVLabel> label(TComponent::Create<TKVLabel>(this));
  label->SetName(Name());
  label->SetAlignment(FAlignment);
  label->set_WebFont(&ReadWebFont());
  label->SetBounds(label->Left(), label->Top(), Width(), Height());
  label->SetCaption(LabelText());
  return label->RenderHTML(AContext);
}

TOwned<TKVHTMLTag> TKVCustomEdit::RenderHTML(TKVCompContext* AContext) {
  // Records which kind of element the page now holds, so RenderAsync can tell when that kind has
  // changed.
  FPageElement = ShownAsLabel() ? TPageElement::Label : TPageElement::Input;
  if (ShownAsLabel()) return RenderAsLabel(AContext);
  TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create(kInputTag);
  tag->AddStringParam(kTypeParam, FInputType);
  tag->AddStringParam(kNameParam, get_HTMLName());
  if (!get_Editable()) {
    tag->AddStringParam(kDisabledParam, kTrue);
    tag->AddStringParam(kReadOnlyParam, kTrue);
  }
  if (!Enabled()) tag->AddStringParam(kDisabledParam, kTrue);
  // A MaxLength of 0 is written as kNoLengthLimit.
  tag->AddIntegerParam(kMaxLengthParam, FMaxLength == 0 ? kNoLengthLimit : FMaxLength);
  tag->AddStringParam(kValueParam, TextToHTML(getText(), true, false));
  // In the designer the INPUT is also read-only.
  if (FReadOnly || ComponentState().Contains(csDesigning)) tag->Add(std::string(kReadOnlyParam));
  if (FRequired) AddRequiredValidation(AContext, get_HTMLName(), GetFriendlyName());
  return tag;
}

std::string TKVCustomEdit::RenderStyle(TKVCompContext* AContext) {
  return inherited::RenderStyle(AContext) + ColorStyle("color", ReadWebFont().GetColor()) +
         ColorStyle(kBackground, FBGColor) + std::string(TextAlignStyle(FAlignment));
}

TOwned<TKVXMLTag> TKVCustomEdit::RenderAsync(TKVCompContext* AContext) {
  const bool asLabel = ShownAsLabel();
  TOwned<TKVXMLTag> tag = TKVXMLTag::Create("control");
  tag->AddStringParam("id", get_HTMLName());
  tag->AddStringParam("type", asLabel ? kAsyncLabelType : kAsyncType);
  // An input cannot show as a label, nor a label take typing: the page gets the other element, the properties below
  // going to it.
  const TPageElement shown = FPageElement;
  // Example: the edit was rendered as an input, then Editable becomes false with
  // NonEditableAsLabel set. Now asLabel is true and shown is Input, so the label's markup is sent.
  // RenderHTML sets FPageElement to Label, so the next update sends no markup. Nothing is sent
  // before the first render (None).
  if (shown != TPageElement::None && (shown == TPageElement::Label) != asLabel) {
    TOwned<TKVHTMLTag> element = RenderHTML(AContext);
    RenderAsyncPropertyAsString("outerHTML", tag.get(), PageElementMarkup(this, AContext, element.get()));
  }
  AddAsyncStyle(tag.get(), ColorStyle(kBackground, FBGColor));
  AddAsyncStyle(tag.get(), std::string(TextAlignStyle(FAlignment)));
  // An edit that cannot be edited is locked on the page as it is when rendered whole.
  RenderAsyncProperty("ReadOnly", tag.get(), FReadOnly || !get_Editable());
  // The label's text goes into the page as markup, the edit's as the input's value.
  RenderAsyncPropertyAsString("Text", tag.get(), asLabel ? TextToHTML(LabelText(), true, false) : getText());
  // The raw value is sent here, so 0 goes out as 0 rather than as kNoLengthLimit.
  RenderAsyncProperty("MaxLength", tag.get(), FMaxLength);
  RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
  return tag;
}

}  // namespace korvella
