// The radio group (see KVExtCtrlsRadioGroup.h).
#include "Lib/controls/KVExtCtrlsRadioGroup.h"

#include "Lib/controls/KVCompRendering.h"
#include "Lib/core/KVException.h"
#include "Lib/forms/KVRenderContext.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Default size in pixels, width then height, returned by DefaultSize.
constexpr int kWidth = 89;
constexpr int kHeight = 112;
constexpr std::string_view kAsyncType = "KVRADIOGROUP";
constexpr std::string_view kNoWrap = " white-space:nowrap;";
// Each item is followed by a break: "<BR>" puts one choice on a line, a space keeps them side by
// side. RenderStyle adds nowrap in the horizontal layout so the row does not wrap.
constexpr std::string_view kVerticalBreak = "<BR>";
constexpr std::string_view kHorizontalBreak = " ";
constexpr std::string_view kOutOfRange = "The posted choice %s is not one of the %d items.";

}  // namespace

TKVCustomRadioGroup::TKVDefaultSize TKVCustomRadioGroup::DefaultSize() const { return {kWidth, kHeight}; }

void TKVCustomRadioGroup::InitControl() {
  inherited::InitControl();
  // Any edit to the list, not only SetItems, marks the group for refresh and invalidates it.
  FItems->OnChange = [this](TObject*) {
    set_DoRefreshControl(true);
    Invalidate();
  };
  FNeedsFormTag = true;
  FItemIndex = 0;
  FLayout = glVertical;
}

void TKVCustomRadioGroup::SetItems(const TStrings* AValue) {
  FItems->Assign(AValue);
  Invalidate();
}

// No range check here: an index outside the items leaves no button checked when rendered.
void TKVCustomRadioGroup::SetItemIndex(int AValue) {
  if (ChangeValue(FItemIndex, AValue)) set_DoRefreshControl(true);
}

void TKVCustomRadioGroup::SetLayout(TKVRadioGroupLayout AValue) {
  FLayout = AValue;
  Invalidate();
}

void TKVCustomRadioGroup::SetValue(const std::string& AValue) {
  // The parent hears the raw posted text before it is parsed or checked.
  if (IKVUpdateNotified* parent = UpdateNotifiedInterface(Parent())) parent->NotifyUpdate(this, AValue);
  // Text that is not a number becomes -1.
  const int index = StrToIntDef(AValue, -1);
  if (index == FItemIndex) return;
  // A forged index would leave the group pointing past its items.
  if (index < -1 || index >= FItems->Count())
    throw EKVException(Format(kOutOfRange, AValue, FItems->Count()));
  // Example with three items and ItemIndex 0: "1" selects the second item, invalidates, and raises
  // OnClick. "3" throws. "0" returns early. OnClick comes from inherited::DoClick, because this
  // class's own DoClick is empty.
  SetItemIndex(index);
  Invalidate();
  inherited::DoClick();
}

void TKVCustomRadioGroup::Submit(const std::string& AParam) { inherited::Submit(AParam); }

// Must equal the NAME that RenderHTML gives every INPUT, so the posted value reaches this control.
void TKVCustomRadioGroup::GetInputControlNames(TStrings* ANames) { ANames->Add(get_HTMLName() + "_INPUT"); }

bool TKVCustomRadioGroup::IsForThisControl(const std::string& AName) { return AName == get_HTMLName() + "_INPUT"; }

void TKVCustomRadioGroup::HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) {
  inherited::HookEvents(APageContext, AEvents);
  // The submit handler is hooked only for an editable group that has an OnClick handler.
  if (get_Editable() && HasOnClick() && AEvents != nullptr)
    AEvents->HookEvent("OnClick", SubmitHandler("", get_HTMLName(), false));
}

TOwned<TKVHTMLTag> TKVCustomRadioGroup::RenderHTML(TKVCompContext* /*AContext*/) {
  const std::string name = get_HTMLName();
  const bool active = Enabled() && get_Editable();
  TOwned<TKVHTMLTag> div = TKVHTMLTag::Create("DIV");
  div->AddStringParam("type", "RADIOGROUP");
  for (int i = 0; i < FItems->Count(); ++i) {
    // Ids count from 1 while VALUE counts from 0: the first item gets id NAME_INPUT_1 and value 0.
    const std::string id = name + "_INPUT_" + IntToStr(i + 1);
    TKVHTMLTag* input = div->GetContents().AddTag("INPUT");
    input->AddStringParam("TYPE", "RADIO");
    if (i == FItemIndex) input->Add(" CHECKED");
    input->AddStringParam("NAME", name + "_INPUT");
    input->AddStringParam("id", id);
    input->AddIntegerParam("VALUE", i);
    if (!active) input->Add("DISABLED");
    TKVHTMLTag* caption = div->GetContents().AddTag("SPAN");
    // Clicking the caption checks its button by id; this only happens while the group is enabled
    // and editable.
    if (active) caption->AddStringParam("OnClick", "FindElem('" + id + "').checked = true;");
    caption->GetContents().AddText(FItems->StringRef(i));
    div->GetContents().AddText(FLayout == glVertical ? kVerticalBreak : kHorizontalBreak);
  }
  return div;
}

std::string TKVCustomRadioGroup::RenderStyle(TKVCompContext* AContext) {
  std::string style = inherited::RenderStyle(AContext);
  if (FLayout == glHorizontal) style += kNoWrap;
  return style;
}

TOwned<TKVXMLTag> TKVCustomRadioGroup::RenderAsync(TKVCompContext* AContext) {
  TOwned<TKVXMLTag> tag = NewAsyncElement(kAsyncType);
  tag->AddStringParam("layout", FLayout == glVertical ? "vertical" : "horizontal");
  TKVMarkupLanguageTag* items = tag->Contents().AddTag("items");
  for (int i = 0; i < FItems->Count(); ++i) {
    TKVMarkupLanguageTag* item = items->Contents().AddTag("item");
    if (i == FItemIndex) item->AddStringParam("selected", "true");
    item->AddIntegerParam("value", i);
    // Each item's text is turned into HTML first, then escaped again as XML character data.
    item->Contents().AddText(EscapeXMLCharacterData(TextToHTML(FItems->StringRef(i), true, false)));
  }
  RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
  return tag;
}

}  // namespace korvella
