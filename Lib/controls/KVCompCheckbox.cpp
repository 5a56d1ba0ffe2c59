// The check box (see KVCompCheckbox.h).
#include "Lib/controls/KVCompCheckbox.h"

#include "Lib/controls/KVCompRendering.h"
#include "Lib/forms/KVRenderContext.h"
#include "Lib/server/KVServer.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// The default size DefaultSize hands out for a new box, 121 by 21 pixels.
constexpr int kWidth = 121;
constexpr int kHeight = 21;
// Both cool pictures are drawn at 10 by 12 pixels, whether or not the box is editable.
constexpr int kImageWidth = 10;
constexpr int kImageHeight = 12;
constexpr std::string_view kAsyncType = "KVCHECKBOX";
// The texts the cool box's hidden field is set to. SetValue compares a post with kOn ignoring
// case, so the "on" a browser check box posts also ticks the box.
constexpr std::string_view kOn = "On";
constexpr std::string_view kOff = "Off";
// Set as the OnClick of a non-editable box outside the designer, so the browser cancels the click
// and the tick on the page stays as rendered.
constexpr std::string_view kCancelClick = "return false;";
// Prefixes to which StateName appends "True" or "False". A ticked box's URL ends in
// "/gfx/CoolCheckBox_True.gif", as registered in kImages. Its cache name "CoolCheckBox_True" is
// read back by the init script as GImageCache_CoolCheckBox_True, so these three spellings must
// stay in step.
constexpr std::string_view kImagePath = "/gfx/CoolCheckBox_";
constexpr std::string_view kImageCacheName = "CoolCheckBox_";

// The cool box's pictures as built-in files: resource name and URL.
constexpr std::pair<std::string_view, std::string_view> kImages[] = {
    {"KV_GFX_CoolCheckBox_False", "/gfx/CoolCheckBox_False.gif"},
    {"KV_GFX_CoolCheckBox_True", "/gfx/CoolCheckBox_True.gif"},
};

// The suffix shared by the picture files, the cache names and the script variable.
std::string StateName(bool AChecked) { return AChecked ? "True" : "False"; }

}  // namespace

// Registers each entry of kImages under its URL, the same URLs RenderCool builds from kImagePath.
void RegisterCheckBoxFiles() {
  for (const auto& [name, url] : kImages) TKVServer::AddInternalFile(std::string(name), std::string(url));
}

TKVCustomCheckBox::TKVDefaultSize TKVCustomCheckBox::DefaultSize() const { return {kWidth, kHeight}; }

// The inherited setup runs first; the box's own defaults then overwrite it.
void TKVCustomCheckBox::InitControl() {
  inherited::InitControl();
  FNeedsFormTag = true;
  FFocusable = true;
  Style = stNormal;
  FChecked = false;
}

// Setting the state the box already has does nothing: it neither invalidates nor raises OnChange.
// The state is stored before OnChange runs, so a handler reads the new value.
void TKVCustomCheckBox::SetChecked(bool AValue) {
  if (!ChangeValue(FChecked, AValue)) return;
  Invalidate();
  if (OnChange) OnChange(this);
}

// The parent hears the raw posted text even when the state stays the same. For example, "ON" ticks
// the box, while "Off" or an empty text unticks it.
void TKVCustomCheckBox::SetValue(const std::string& AValue) {
  if (IKVUpdateNotified* parent = UpdateNotifiedInterface(Parent())) parent->NotifyUpdate(this, AValue);
  const bool checked = SameText(AValue, kOn);
  if (checked != GetChecked()) SetChecked(checked);
}

// The inherited Submit runs before DoClick, so OnClick sees the parameter already stored.
void TKVCustomCheckBox::Submit(const std::string& AParam) {
  inherited::Submit(AParam);
  DoClick();
}

// The single name is the HTML name plus "_CHECKBOX". IsForThisControl matches it exactly, so
// "Box1_checkbox" is not taken for Box1.
void TKVCustomCheckBox::GetInputControlNames(TStrings* ANames) { ANames->Add(InputName()); }

bool TKVCustomCheckBox::IsForThisControl(const std::string& AName) { return AName == InputName(); }

// A click submits only in normal style, while the box is editable and has an OnClick handler. The
// cool style submits from CoolToggleScript instead.
void TKVCustomCheckBox::HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) {
  inherited::HookEvents(APageContext, AEvents);
  if (Style == stNormal && get_Editable() && HasOnClick() && AEvents != nullptr)
    AEvents->HookEvent("OnClick", SubmitHandler("", get_HTMLName(), false));
}

// For HTML name Box1 this gives CoolCheckBoxToggle('Box1_CHECKBOX', document.images.Box1_Image,
// …), with BoolText(HasOnClick()) as the last argument.
std::string TKVCustomCheckBox::CoolToggleScript() const {
  const std::string name = get_HTMLName();
  return "CoolCheckBoxToggle('" + name + "_CHECKBOX', document.images." + name + "_Image, " +
         BoolText(HasOnClick()) + ")";
}

// NAME and ID are written only while the box is editable, so a non-editable box posts no value.
// Clicking the caption calls checkBoxClick only while the box is both editable and enabled.
void TKVCustomCheckBox::RenderNormal(TKVCompContext* /*AContext*/, TKVHTMLTag* ASpan) {
  const std::string name = get_HTMLName();
  TKVHTMLTag* input = ASpan->GetContents().AddTag("INPUT");
  if (get_HasTabOrder()) RenderTabOrder(input);
  if (!Enabled()) input->Add("DISABLED");
  input->AddStringParam("TYPE", "CHECKBOX");
  if (FChecked) input->Add("CHECKED");
  if (get_Editable()) {
    input->AddStringParam("NAME", InputName());
    input->AddStringParam("ID", InputName());
  } else if (!ComponentState().Contains(csDesigning)) {
    input->AddStringParam("OnClick", kCancelClick);
  }
  TKVHTMLTag* caption = ASpan->GetContents().AddTag("SPAN");
  caption->AddStringParam("ID", name + "_CHKBCAPTION");
  if (get_Editable() && Enabled())
    caption->AddStringParam("OnClick", "checkBoxClick(event, '" + name + "');");
  caption->GetContents().AddText(getText());
}

// An editable cool box renders its IMG without SRC. The init script fills it from the picture
// cache and sets the hidden field to "On" or "Off". A non-editable box gets a fixed picture for
// its current state and no field, so it posts nothing.
void TKVCustomCheckBox::RenderCool(TKVCompContext* AContext, TKVHTMLTag* ASpan) {
  const std::string name = get_HTMLName();
  const std::string base = InternalURLBase(AContext);
  if (get_Editable()) {
    for (const bool state : {false, true})
      AContext->CacheImage(std::string(kImageCacheName) + StateName(state),
                           base + std::string(kImagePath) + StateName(state) + ".gif");
    AContext->AddToInitProc("document.images." + name + "_Image.src=GImageCache_CoolCheckBox_" + StateName(FChecked) +
                            ".src;\r\nKVTop().FindElem('" + name + "_CHECKBOX').value=\"" +
                            std::string(FChecked ? kOn : kOff) + "\";\r\n");
    TKVHTMLTag* link = ASpan->GetContents().AddTag("A");
    link->AddStringParam("HREF", "#");
    link->AddStringParam("style", "text-decoration: none");
    link->AddStringParam("OnClick", CoolToggleScript());
    TKVHTMLTag* image = link->GetContents().AddTag("IMG");
    image->AddStringParam("NAME", name + "_Image");
    image->AddIntegerParam("BORDER", 0);
    image->AddIntegerParam("WIDTH", kImageWidth);
    image->AddIntegerParam("HEIGHT", kImageHeight);
    TKVHTMLTag* field = ASpan->GetContents().AddTag("INPUT");
    field->AddStringParam("TYPE", "HIDDEN");
    field->AddStringParam("NAME", InputName());
    field->AddStringParam("ID", InputName());
  } else {
    TKVHTMLTag* image = ASpan->GetContents().AddTag("IMG");
    image->AddStringParam("SRC", base + std::string(kImagePath) + StateName(FChecked) + ".gif");
    image->AddIntegerParam("BORDER", 0);
    image->AddIntegerParam("WIDTH", kImageWidth);
    image->AddIntegerParam("HEIGHT", kImageHeight);
  }
  TKVHTMLTag* caption = ASpan->GetContents().AddTag("SPAN");
  if (get_Editable() && Enabled()) caption->AddStringParam("OnClick", CoolToggleScript());
  caption->GetContents().AddText(getText());
}

// The outer SPAN carries the HTML name as its ID; Style decides which of the two renderings goes
// inside it.
TOwned<TKVHTMLTag> TKVCustomCheckBox::RenderHTML(TKVCompContext* AContext) {
  TOwned<TKVHTMLTag> span = TKVHTMLTag::Create("SPAN");
  span->AddStringParam("ID", get_HTMLName());
  if (Style == stNormal)
    RenderNormal(AContext, span.get());
  else
    RenderCool(AContext, span.get());
  return span;
}

// The CSS class, height and width are left out of the common properties.
TOwned<TKVXMLTag> TKVCustomCheckBox::RenderAsync(TKVCompContext* AContext) {
  TOwned<TKVXMLTag> tag = NewAsyncElement(kAsyncType);
  RenderAsyncPropertyAsString("Checked", tag.get(), BoolText(FChecked));
  RenderAsyncPropertyAsString("Caption", tag.get(), TextToHTML(getText(), true, false));
  TKVAsyncCommonPropToRender props = AllAsyncCommonProps;
  props.Exclude(acpCSS);
  props.Exclude(acpHeight);
  props.Exclude(acpWidth);
  RenderAsyncCommonProperties(AContext, tag.get(), props);
  return tag;
}

}  // namespace korvella
