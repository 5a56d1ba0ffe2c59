// The list box and the combo box (see KVCompListbox.h).
#include "Lib/controls/KVCompListbox.h"

#include <algorithm>
#include <vector>

#include "Lib/controls/KVCompLabel.h"
#include "Lib/controls/KVCompRendering.h"
#include "Lib/core/KVException.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/forms/KVFormSession.h"
#include "Lib/forms/KVRenderContext.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServer.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/WebRequest.h"

namespace korvella {

namespace {

// Caption of the extra "no selection" entry, which posts the value -1.
constexpr std::string_view kNoSelectionText = "-- No Selection --";
constexpr int kComboWidth = 121;
constexpr int kComboHeight = 21;
constexpr int kListWidth = 121;
constexpr int kListHeight = 121;
// Height per line of a list box. SIZE is Height / 16; for example, 121 / 16 = 7 visible rows.
constexpr int kLineHeight = 16;
constexpr std::string_view kComboAsyncType = "KVCOMBOBOX";
constexpr std::string_view kListAsyncType = "KVLISTBOX";
constexpr std::string_view kDblClickParam = "DblClick";
constexpr std::string_view kArrowImage = "/gfx/ComboBoxDownArrow.gif";
constexpr std::string_view kOutOfRange = "The posted choice %s is not one of the %d items.";
constexpr std::string_view kNotANumber = "'%s' is not a valid integer value";
// The enhanced drop-down's list is at most this high, with this much per item and this much around them.
constexpr int kMaxListHeight = 95;
constexpr int kItemHeight = 14;
constexpr int kListExtra = 28;
constexpr std::string_view kWhite = "#FFFFFF";
// Stands for the clicked value in the enhanced drop-down's submit script until it is spliced in.
constexpr std::string_view kValueMark = "\x01";
// Replaces kValueMark in the submit script. The mark sits inside a quoted string there, so the
// splice closes the quote, adds the runtime idx and reopens it.
constexpr std::string_view kValueSplice = "'+idx+'";

bool IsNetscape(TKVBrowser ABrowser) { return ABrowser == brNetscape7 || ABrowser == brNetscape6; }

// The text before the first ",", and the rest after it.
std::pair<std::string_view, std::string_view> FirstElement(std::string_view AText) {
  // For example, "3,5,7" gives "3" and "5,7"; text without a comma gives the whole text and an
  // empty rest.
  const std::size_t comma = AText.find(',');
  if (comma == std::string_view::npos) return {AText, {}};
  return {AText.substr(0, comma), AText.substr(comma + 1)};
}

// True only when the whole text parses as an int; VValue then holds that int.
bool ReadInteger(std::string_view AText, int& VValue) { return TryStrToInt(std::string(AText), VValue); }

}  // namespace

// Registers the drop-down arrow image under an internal name. RenderEnhanced uses its path when no
// button image is set.
void RegisterListboxFiles() { TKVServer::AddInternalFile("KV_GFX_ComboBoxDownArrow", std::string(kArrowImage)); }

// ---- TKVCustomListCombo ---------------------------------------------------------------------------------------------

void TKVCustomListCombo::InitControl() {
  inherited::InitControl();
  FBGColor = clNone;
  FFocusColor = clNone;
  FNeedsFormTag = true;
  FRequireSelection = true;
  // Required stays off by default; when it is set, the renderers add a selection-required
  // validation.
  Required = false;
  NoSelectionText = kNoSelectionText;
  // -1 means nothing is selected.
  FItemIndex = -1;
  FFocusable = true;
  SetEnabled(true);
  SetUseSize(true);
  FItemsHaveValues = false;
  AutoHideOnMenuActivation = false;
}

void TKVCustomListCombo::InitItems() {
  // Created on first use by GetItems. Any change to the list forces a refresh and a repaint of the
  // control.
  FItems = std::make_unique<TKVStringList2>();
  // Combo boxes keep no per-item selection; the list box's InitItems turns this on.
  FItems->SetKeepsSelection(false);
  FItems->OnChange = [this](TObject*) {
    set_DoRefreshControl(true);
    Invalidate();
  };
}

TKVStringList2* TKVCustomListCombo::GetItems() const {
  // Lazy creation from a const getter, so every caller sees a list even before items are assigned.
  if (!FItems) const_cast<TKVCustomListCombo*>(this)->InitItems();
  return FItems.get();
}

void TKVCustomListCombo::SetItems(const TStrings* AValue) {
  // The index survives only when the new list is at least as long. For example, index 3 in a list
  // of 5 items is reset to -1 by a list of 2, but kept by a list of 7.
  if (AValue == nullptr || AValue->Count() == 0 || AValue->Count() < GetItems()->Count()) FItemIndex = -1;
  GetItems()->Assign(AValue);
  Invalidate();
}

void TKVCustomListCombo::SetItemIndex(int AValue) {
  // While loading, the index is stored as it is, without checks, because the items may not be
  // loaded yet.
  if (ComponentState().Contains(csLoading)) {
    FItemIndex = AValue;
    return;
  }
  // An out-of-range index or the current one changes nothing and raises no event. -1 is the only
  // valid value below zero.
  if (AValue < -1 || AValue >= GetItems()->Count() || AValue == FItemIndex) return;
  FItemIndex = AValue;
  set_DoRefreshControl(true);
  Invalidate();
  const IKVFormSession* session = FormSession(CurrentWebApplication());
  // OnChange is raised only while the session is answering a callback; otherwise setting the index
  // raises no event.
  if (session != nullptr && session->AnsweringCallBack() && OnChange) OnChange(this);
}

void TKVCustomListCombo::SetItemsHaveValues(bool AValue) {
  FItemsHaveValues = AValue;
  Invalidate();
}

void TKVCustomListCombo::SetBGColor(TKVColor AValue) {
  FBGColor = AValue;
  Invalidate();
}

void TKVCustomListCombo::SetUseSize(bool AValue) {
  set_RenderSize(AValue);
  FUseSize = AValue;
}

bool TKVCustomListCombo::GetSorted() const { return ReadItems()->Sorted(); }

void TKVCustomListCombo::SetSorted(bool AValue) {
  GetItems()->SetSorted(AValue);
  Invalidate();
}

void TKVCustomListCombo::Clear() {
  // Clears the index before the items, so the index is already -1 when the list empties.
  SetItemIndex(-1);
  GetItems()->Clear();
}

std::string TKVCustomListCombo::ItemText(int AIndex) const {
  const std::string& item = ReadItems()->StringRef(AIndex);
  if (!FItemsHaveValues) return item;
  const std::size_t equals = item.find('=');
  // With values, "Red=1" has the text "Red"; an item without "=" shows whole.
  return equals == std::string::npos ? item : item.substr(0, equals);
}

std::string TKVCustomListCombo::ItemValue(int AIndex) const {
  // Without values, the value is the index itself; for example, item 2 has the value "2".
  if (!FItemsHaveValues) return IntToStr(AIndex);
  const std::string& item = ReadItems()->StringRef(AIndex);
  const std::size_t equals = item.find('=');
  // An item without "=" stands for itself: the page posts the whole item and a post of it selects that item, so
  // that such items keep their selection through a submit and are told apart from each other.
  return equals == std::string::npos ? item : item.substr(equals + 1);
}

int TKVCustomListCombo::IndexOfValue(std::string_view AValue) const {
  // A linear search; with duplicate values the first match wins, and an unknown value gives -1.
  for (int i = 0; i < ReadItems()->Count(); ++i)
    if (ItemValue(i) == AValue) return i;
  return -1;
}

std::string TKVCustomListCombo::getText() const {
  // An index left past the end by a shrunken list is reset to -1 here, and the text is empty.
  if (FItemIndex >= ReadItems()->Count()) {
    const_cast<TKVCustomListCombo*>(this)->SetItemIndex(-1);
    return {};
  }
  return FItemIndex < 0 ? std::string() : ItemText(FItemIndex);
}

// The base never puts OnChange into the tag, so HookEvents hooks it as a script event instead.
bool TKVCustomListCombo::RenderOnChangeIntoTag(const std::string& /*AUserAgent*/) const { return false; }

std::string TKVCustomListCombo::RequestUserAgent(TKVApplication* ASession) {
  TKVApplication* session = ASession != nullptr ? ASession : CurrentWebApplication();
  if (session == nullptr || session->Request() == nullptr) return {};
  return session->Request()->UserAgent();
}

// Text that is not an integer gives -1 and clears the selection. An integer outside -1 to Count-1
// throws; for example, "7" with 5 items throws.
int TKVCustomListCombo::PostedIndex(std::string_view AText) const {
  int index = -1;
  if (!ReadInteger(AText, index)) return -1;
  if (index < -1 || index >= ReadItems()->Count())
    throw EKVException(Format(kOutOfRange, std::string(AText), ReadItems()->Count()));
  return index;
}

void TKVCustomListCombo::RenderScripts(TKVCompContext* AContext) {
  inherited::RenderScripts(AContext);
  if (AContext == nullptr) return;
  // The client object is named by the HTML name plus "KVCL"; the init script sets AutoHide only
  // when that object exists.
  const std::string object = get_HTMLName() + "KVCL";
  AContext->AddToKVCLInitProc("if(" + object + ") { " + object + ".AutoHide = " + BoolText(AutoHideOnMenuActivation) +
                              " }");
}

void TKVCustomListCombo::HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) {
  inherited::HookEvents(APageContext, AEvents);
  if (AEvents == nullptr || !get_Editable()) return;
  // OnChange is hooked here only when the renderer does not put it into the tag itself, so it is
  // never written both ways.
  if (!RenderOnChangeIntoTag(RequestUserAgent(APageContext != nullptr ? APageContext->WebApplication() : nullptr)) && OnChange)
    AEvents->HookEvent("OnChange", SubmitHandler("", get_HTMLName(), false));
  // With a focus colour, focus paints it and blur restores FBGColor.
  if (FFocusColor != clNone) {
    AEvents->HookEvent("OnFocus", "this.style.backgroundColor='" + ColorToRGBString(FFocusColor) + "';");
    AEvents->HookEvent("OnBlur", "this.style.backgroundColor='" + ColorToRGBString(FBGColor) + "';");
  }
}

std::string TKVCustomListCombo::RenderStyle(TKVCompContext* AContext) {
  return inherited::RenderStyle(AContext) + ColorStyle("background-color", FBGColor);
}

TOwned<TKVHTMLTag> TKVCustomListCombo::RenderAsLabel(TKVCompContext* AContext, const std::string& ACaption,
                                                     bool AScriptEvents) {
  // A throwaway label owned by this control. It takes the control's name, colour, font, extra tag
  // parameters and size, and renders the caption in place of the list.
  TOwned<TKVLabel> label(TComponent::Create<TKVLabel>(this));
  label->SetName(Name());
  label->set_WebColor(FBGColor);
  label->set_ExtraTagParams(get_ExtraTagParams());
  label->set_WebFont(&ReadWebFont());
  if (AScriptEvents) label->set_ScriptEvents(get_ScriptEvents());
  label->SetBounds(label->Left(), label->Top(), Width(), Height());
  label->SetCaption(ACaption);
  return label->RenderHTML(AContext);
}

void TKVCustomListCombo::RenderOptions(TKVHTMLTag* ASelect, bool AWithNoSelection) {
  // An empty list gets no options at all, not even the no-selection entry.
  if (GetItems()->Count() == 0) return;
  if (AWithNoSelection) {
    TKVHTMLTag* option = ASelect->GetContents().AddTag("OPTION");
    // The no-selection entry is selected while the index is -1.
    if (FItemIndex == -1) option->Add("SELECTED");
    option->AddIntegerParam("VALUE", -1);
    option->GetContents().AddText(NoSelectionText);
  }
  for (int i = 0; i < GetItems()->Count(); ++i) {
    TKVHTMLTag* option = ASelect->GetContents().AddTag("OPTION");
    if (ItemSelected(i)) option->Add("SELECTED");
    // An empty value too: an option without one posts its text, which is no value of the list.
    const std::string value = EscapeHTMLQuotedAttribute(ItemValue(i));
    // An empty value is written as a bare VALUE=.
    if (value.empty())
      option->Add("VALUE=");
    else
      option->AddStringParam("VALUE", value);
    option->GetContents().AddText(TextToHTML(ItemText(i), false, true));
  }
}

// Writes the same entries as RenderOptions into an "items" element for the asynchronous update:
// values are XML-escaped and texts are HTML-converted, then escaped.
void TKVCustomListCombo::RenderAsyncItems(TKVXMLTag* ATag, bool AWithNoSelection) {
  TKVMarkupLanguageTag* items = ATag->Contents().AddTag("items");
  if (AWithNoSelection) {
    TKVMarkupLanguageTag* item = items->Contents().AddTag("item");
    item->AddStringParam("selected", "true");
    item->AddIntegerParam("value", -1);
    item->Contents().AddText(EscapeXMLCharacterData(NoSelectionText));
  }
  for (int i = 0; i < GetItems()->Count(); ++i) {
    TKVMarkupLanguageTag* item = items->Contents().AddTag("item");
    if (ItemSelected(i)) item->AddStringParam("selected", "true");
    item->AddStringParam("value", EscapeXMLText(ItemValue(i)));
    item->Contents().AddText(EscapeXMLCharacterData(TextToHTML(ItemText(i), false, false)));
  }
}

// ---- TKVCustomComboBox ----------------------------------------------------------------------------------------------

TKVCustomComboBox::TKVDefaultSize TKVCustomComboBox::DefaultSize() const { return {kComboWidth, kComboHeight}; }

void TKVCustomComboBox::InitControl() {
  inherited::InitControl();
  Style = csNormal;
}

// With values, the posted value is looked up, and an unknown value clears the selection. Without
// values, the first comma element is read as an index.
void TKVCustomComboBox::SetValue(const std::string& AValue) {
  if (IKVUpdateNotified* parent = UpdateNotifiedInterface(Parent())) parent->NotifyUpdate(this, AValue);
  if (GetItemsHaveValues()) {
    const int index = IndexOfValue(AValue);
    if (index != FItemIndex) SetItemIndex(index);
  } else {
    const int index = PostedIndex(FirstElement(AValue).first);
    if (index != FItemIndex) SetItemIndex(index);
  }
  // The posted value came from the page, so the refresh flag that SetItemIndex raised is cleared.
  set_DoRefreshControl(false);
}

void TKVCustomComboBox::Submit(const std::string& AParam) {
  inherited::Submit(AParam);
  // OnChange is raised on every submit, after the inherited Submit, whether or not the index
  // changed.
  if (OnChange) OnChange(this);
}

bool TKVCustomComboBox::RenderOnChangeIntoTag(const std::string& AUserAgent) const {
  const std::string agent = UpperCase(AUserAgent);
  // Compares against the upper-cased agent. Only an agent containing both MSIE and MAC gets
  // OnChange put into the SELECT tag.
  return agent.find("MSIE") != std::string::npos &&
         (agent.find("MACINTOSH") != std::string::npos || agent.find("MAC") != std::string::npos);
}

TKVCustomComboBox::TPageElement TKVCustomComboBox::ElementNow() const {
  // A label takes precedence; otherwise Style picks the plain SELECT or the enhanced drop-down.
  if (ShownAsLabel()) return TPageElement::Label;
  return Style == csNormal ? TPageElement::Select : TPageElement::Enhanced;
}

TOwned<TKVHTMLTag> TKVCustomComboBox::RenderHTML(TKVCompContext* AContext) {
  // Records the kind of element just rendered; RenderAsync compares it with the current kind.
  FPageElement = ElementNow();
  if (ShownAsLabel()) {
    // Shows the selected text only when there are items and the index is 0 or more; otherwise the
    // caption is empty.
    const bool chosen = GetItems()->Count() > 0 && FItemIndex >= 0;
    return RenderAsLabel(AContext, chosen ? getText() : std::string(), false);
  }
  return Style == csNormal ? RenderNormal(AContext) : RenderEnhanced(AContext);
}

TOwned<TKVHTMLTag> TKVCustomComboBox::RenderNormal(TKVCompContext* AContext) {
  const std::string name = get_HTMLName();
  TOwned<TKVHTMLTag> select = TKVHTMLTag::Create("SELECT");
  select->AddStringParam("NAME", name);
  select->AddIntegerParam("SIZE", 1);
  if (!ComponentState().Contains(csDesigning) && OnChange &&
      RenderOnChangeIntoTag(RequestUserAgent(AContext != nullptr ? AContext->WebApplication() : nullptr)))
    select->AddStringParam("OnChange", EscapeHTMLQuotedAttribute(SubmitHandler("", name, false)));
  if (!Enabled()) select->Add("DISABLED");
  // A control that is not editable is written as both disabled and read-only.
  if (!get_Editable()) {
    select->AddStringParam("DISABLED", "true");
    select->AddStringParam("READONLY", "true");
  }
  if (GetUseSize()) select->AddIntegerParam("WIDTH", Width());
  if (Required) AddSelectionRequiredValidation(AContext, name, GetFriendlyName());
  RenderOptions(select.get(), OffersNoSelection());
  return select;
}

std::string TKVCustomComboBox::ScriptValue(int AIndex) const {
  // Indexes are written bare, and -1 always as a number. Values are written as quoted JS string
  // literals; for example, item "Red=r" gives 'r'.
  if (!GetItemsHaveValues() || AIndex < 0) return IntToStr(AIndex);
  return "'" + TextToJSStringLiteral(ItemValue(AIndex)) + "'";
}

TOwned<TKVHTMLTag> TKVCustomComboBox::RenderEnhanced(TKVCompContext* AContext) {
  const std::string n = get_HTMLName();
  const TKVBrowser browser = RenderBrowser(AContext);
  const bool netscape = IsNetscape(browser);
  const int w = Width();
  const int h = Height();
  const std::string f = ReadWebFont().FontToStringStyle(browser);
  const std::string b = ColorToRGBString(GetBGColor());
  const std::string listColor = GetBGColor() == clNone ? std::string(kWhite) : b;
  const int fontSize = ReadWebFont().GetSize();
  const int count = GetItems()->Count();

  TOwned<TKVHTMLTag> span = TKVHTMLTag::Create("SPAN");
  TKVHTMLTag* field = span->GetContents().AddTag("INPUT");
  field->AddStringParam("NAME", n);
  field->AddStringParam("type", "hidden");
  // The selected item's value, so that a submit without a click keeps the selection.
  field->AddStringParam("value", EscapeHTMLQuotedAttribute(GetItemsHaveValues() && FItemIndex >= 0
                                                               ? ItemValue(FItemIndex)
                                                               : IntToStr(FItemIndex)));

  // The script keeps an open or closed state per control. _doClick toggles the button's border and
  // the list's visibility, and it does nothing when the control is disabled.
  std::string script = "  var " + n + "_state = 'closed';\r\n  function " + n + "_doClick() {\r\n";
  if (Enabled()) {
    script += "    if (" + n + "_state =='closed') {\r\n";
    script += "      document.getElementById('" + n + "_Button').style.borderStyle = 'inset';\r\n";
    script += "      document.getElementById('" + n + "_DropDown').style.visibility = 'visible';\r\n";
    script += "      " + n + "_state = 'open';\r\n    } else {\r\n";
    script += "      document.getElementById('" + n + "_Button').style.borderStyle = 'outset';\r\n";
    script += "      document.getElementById('" + n + "_DropDown').style.visibility = 'hidden';\r\n";
    script += "      " + n + "_state = 'closed';\r\n    }\r\n";
  }
  script += "  }\r\n  function " + n + "_doSelectItem(idx, text) {\r\n    " + n + "_doClick();\r\n";
  // The clicked item's text is shown as text: an item is the application's or its data's, never markup to run.
  script += "    document.getElementById('" + n + "_Text').textContent = text;\r\n";
  // Stores the clicked value in the hidden field, so the next post carries it.
  script += "    FindElem('" + n + "').value = idx;\r\n";
  // The hidden field is written by the script: marked changed, so that the next callback carries the choice.
  script += "    if (typeof AddChangedControl == 'function') AddChangedControl('" + n + "');\r\n";
  if (OnChange)
    script += StringReplace(SubmitHandler(std::string(kValueMark), n, false), kValueMark, kValueSplice,
                            {rfReplaceAll}) +
              "\r\n";
  script += "  }\r\n";
  TKVHTMLTag* scriptTag = span->GetContents().AddTag("SCRIPT");
  scriptTag->AddStringParam("type", "text/javascript");
  scriptTag->GetContents().AddText(script);

  // Box sizes for a 121 by 21 control: the box is 103 wide, or 99 under Netscape, and 22 high, 21
  // under Opera or 17 under Netscape. The clip stops at w-18, where the button starts.
  const int boxWidth = netscape ? w - 22 : w - 18;
  const int boxHeight = netscape ? h - 4 : browser == brOpera ? h : h + 1;
  const int clipHeight = netscape ? h + 1 : boxHeight;
  const std::string boxStyle = "position:absolute; cursor: pointer; border-style: inset; border-width:2px; z-index: "
                               "1;top: 0px; left: 0px; width:" + IntToStr(boxWidth) + "px; height: " +
                               IntToStr(boxHeight) + "px; " + f + "; padding-left: 5; background-color: " + b +
                               "; clip:rect(0px," + IntToStr(w - 18) + "px," + IntToStr(clipHeight) + "px,0px);";
  TKVHTMLTag* selected = span->GetContents().AddTag("SPAN");
  selected->AddStringParam("ID", n + "_Selected");
  selected->AddStringParam("style", EscapeHTMLQuotedAttribute(boxStyle));
  selected->AddStringParam("onClick", n + "_doClick();");
  TKVHTMLTag* text = selected->GetContents().AddTag("DIV");
  text->AddStringParam("ID", n + "_Text");
  text->AddStringParam("style", EscapeHTMLQuotedAttribute("background-color:" + b + "; height:" + IntToStr(fontSize) +
                                                          "px; width:" + IntToStr(w - 18) + "px;clip:rect(0px," +
                                                          IntToStr(w - 18) + "px," + IntToStr(fontSize) + "px,0px);"));
  text->GetContents().AddText(TextToHTML(FItemIndex < 0 ? NoSelectionText : getText(), false, true));

  // An 18-pixel button at left w-18, above the box (z-index 2) and as high as the control.
  TKVHTMLTag* button = span->GetContents().AddTag("SPAN");
  button->AddStringParam("ID", n + "_Button");
  button->AddStringParam("style", EscapeHTMLQuotedAttribute(
                                      "position:absolute; cursor :pointer; border-width: 1px; border-style: outset;  "
                                      "z-index: 2;top: 0px; left:" + IntToStr(w - 18) + "px; width:18px;height:" +
                                      IntToStr(h) + "px; clip:rect(0px,22px," + IntToStr(h) + "px,0px); " +
                                      "background-color: " + ColorToRGBString(ButtonColor)));
  button->AddStringParam("onClick", n + "_doClick();");
  TKVHTMLTag* image = button->GetContents().AddTag("IMG");
  image->AddIntegerParam("width", 17);
  image->AddIntegerParam("height", 18);
  image->AddStringParam("style", "position: absolute;left: -1px;top:1px;");
  const IKVControllerSettings* settings = ServerControllerSettings();
  // A set button image is located under the controller's files URL. Without one, the built-in
  // arrow under the internal URL base is used.
  const std::string src = FButtonImage->Empty()
                              ? InternalURLBase(AContext) + std::string(kArrowImage)
                              : FButtonImage->Location(settings != nullptr ? settings->GetFilesURL() : std::string());
  image->AddStringParam("src", EscapeHTMLQuotedAttribute(src));

  const std::string itemStyle = "background-color:" + listColor + "; cursor :pointer;";
  TKVHTMLTag* list = span->GetContents().AddTag("SPAN");
  list->AddStringParam("ID", n + "_DropDown");
  // The hidden list sits just below the control, on top (z-index 3). Its height is min(95,
  // 14*count+28): 3 items give 70, and 5 items give 98, capped at 95.
  list->AddStringParam("Style", EscapeHTMLQuotedAttribute(
                                    "position:absolute; border-style:inset; padding-left:5; visibility: hidden; "
                                    "overflow:auto; border-width:2px;  z-index: 3;top: " + IntToStr(h) +
                                    "px; left: 0px; width:" + IntToStr(netscape ? w - 8 : w) + "px; height: " +
                                    IntToStr(std::min(kMaxListHeight, kItemHeight * count + kListExtra)) +
                                    "px; clip:rect(0px," + IntToStr(w + 1) + "px,100px,0px); background-color:" +
                                    listColor + "; " + f));
  const auto addItem = [&](const std::string& AId, const std::string& AValue, const std::string& AText) {
    TKVHTMLTag* item = list->GetContents().AddTag("DIV");
    item->AddStringParam("ID", AId);
    item->AddStringParam("Style", itemStyle);
    // The value is passed as script (a bare index or a quoted literal), the text as a JS literal,
    // and the whole handler is escaped for the attribute.
    item->AddStringParam("onClick", EscapeHTMLQuotedAttribute(n + "_doSelectItem(" + AValue + ",'" +
                                                              TextToJSStringLiteral(AText) + "');"));
    item->GetContents().AddTag("NOBR")->GetContents().AddText(TextToHTML(AText, true, false));
  };
  // The no-selection entry comes first and posts -1; each item's ID carries its index.
  if (OffersNoSelection()) addItem(n + "_item_noselect", "-1", NoSelectionText);
  for (int i = 0; i < count; ++i) addItem(n + "_item_" + IntToStr(i), ScriptValue(i), ItemText(i));
  if (Required) AddSelectionRequiredValidation(AContext, n, GetFriendlyName());
  return span;
}

TOwned<TKVXMLTag> TKVCustomComboBox::RenderAsync(TKVCompContext* AContext) {
  TOwned<TKVXMLTag> tag = NewAsyncElement(kComboAsyncType);
  const TPageElement now = ElementNow();
  const TPageElement shown = FPageElement;
  // Full markup is sent again when something was rendered before and the element now is not a
  // plain SELECT or has changed kind. A SELECT that stays a SELECT is only refreshed through its
  // items.
  if (shown != TPageElement::None && (now != TPageElement::Select || shown != now)) {
    TOwned<TKVHTMLTag> element = RenderHTML(AContext);
    RenderAsyncPropertyAsString("outerHTML", tag.get(), PageElementMarkup(this, AContext, element.get()));
  }
  if (now == TPageElement::Select) {
    RenderAsyncPropertyAsString("ReadOnly", tag.get(), BoolText(!get_Editable()));
    RenderAsyncItems(tag.get(), OffersNoSelection());
  }
  RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
  return tag;
}

// ---- TKVCustomListbox -----------------------------------------------------------------------------------------------

TKVCustomListbox::TKVDefaultSize TKVCustomListbox::DefaultSize() const { return {kListWidth, kListHeight}; }

void TKVCustomListbox::InitControl() {
  inherited::InitControl();
  FMultiSelect = false;
}

void TKVCustomListbox::InitItems() {
  inherited::InitItems();
  // Unlike the combo box, the list box keeps a selection flag per item for multi-select.
  FItems->SetKeepsSelection(true);
  // Changes that are about to happen trigger the same refresh as completed changes.
  FItems->OnChanging = FItems->OnChange;
  // Emptying the list clears the index too.
  FItems->OnEmptied = [this] { SetItemIndex(-1); };
}

void TKVCustomListbox::MouseDownEvent(TObject* /*ASender*/, TKVApplication* /*ASession*/) { Invalidate(); }

void TKVCustomListbox::AsyncEventHook(TKVAsyncEventKind AKind, TStringList& /*AParams*/) {
  if (AKind == aeMouseDown) MouseDownEvent(this, CurrentWebApplication());
}

void TKVCustomListbox::SetMultiSelect(bool AValue) {
  // Multi-select and required selection exclude each other: turning on either one turns the other
  // off.
  if (AValue) inherited::SetRequireSelection(false);
  FMultiSelect = AValue;
  Invalidate();
}

void TKVCustomListbox::SetRequireSelection(bool AValue) {
  inherited::SetRequireSelection(AValue);
  if (AValue) FMultiSelect = false;
}

bool TKVCustomListbox::GetSelected(int AIndex) const {
  // In single-select mode an item is selected only when it is the index.
  return FMultiSelect ? ReadItems()->Selected(AIndex) : AIndex == FItemIndex;
}

void TKVCustomListbox::SetSelected(int AIndex, bool AValue) {
  // Invalidates only when the item list reports that the flag changed.
  if (GetItems()->SetSelected(AIndex, AValue)) Invalidate();
}

void TKVCustomListbox::ResetSelection() {
  GetItems()->ResetSelection();
  Invalidate();
}

void TKVCustomListbox::SetItemIndex(int AValue) {
  inherited::SetItemIndex(AValue);
  // In multi-select mode the new index is also marked as selected, so the index is always among
  // the marks.
  if (FMultiSelect && FItemIndex >= 0) SetSelected(FItemIndex, true);
}

int TKVCustomListbox::ElementIndex(std::string_view AElement) const {
  if (GetItemsHaveValues()) return IndexOfValue(AElement);
  int index = 0;
  // Unlike PostedIndex, a non-number throws here instead of giving -1. With values, an unknown
  // value gives -1, and the caller skips it.
  if (!ReadInteger(AElement, index)) throw EKVException(Format(kNotANumber, std::string(AElement)));
  if (index < -1 || index >= ReadItems()->Count())
    throw EKVException(Format(kOutOfRange, std::string(AElement), ReadItems()->Count()));
  return index;
}

void TKVCustomListbox::SetValue(const std::string& AValue) {
  if (IKVUpdateNotified* parent = UpdateNotifiedInterface(Parent())) parent->NotifyUpdate(this, AValue);
  auto [first, rest] = FirstElement(AValue);
  // Every element is read before anything changes: a post with a bad element leaves the list as it was.
  int index = FItemIndex;
  if (!GetItemsHaveValues()) {
    // Without values the first element must be an index. With values, only the whole post "-1"
    // clears the selection, and an unknown first value keeps the current index.
    index = PostedIndex(first);
  } else if (AValue == "-1") {
    index = -1;
  } else if (const int found = IndexOfValue(first); found >= 0) {
    index = found;
  }
  std::vector<int> marked;
  if (FMultiSelect) {
    while (!rest.empty()) {
      auto [element, after] = FirstElement(rest);
      rest = after;
      // An empty element at the end of the post is dropped.
      if (element.empty() && rest.empty()) break;
      // Can throw for a bad element. Nothing has changed yet, since SetItemIndex runs only after
      // this loop.
      const int at = ElementIndex(element);
      if (at >= 0) marked.push_back(at);
    }
  }
  SetItemIndex(index);
  if (FMultiSelect) {
    // Rebuilds every flag. For example, "2,4,5" in multi-select mode selects items 2, 4 and 5 and
    // clears every other item.
    std::vector<bool> flags(static_cast<std::size_t>(GetItems()->Count()), false);
    if (FItemIndex >= 0) flags[static_cast<std::size_t>(FItemIndex)] = true;
    for (const int at : marked) flags[static_cast<std::size_t>(at)] = true;
    for (std::size_t i = 0; i < flags.size(); ++i) SetSelected(static_cast<int>(i), flags[i]);
  }
  set_DoRefreshControl(false);
}

void TKVCustomListbox::Submit(const std::string& AParam) {
  inherited::Submit(AParam);
  if (OnChange) OnChange(this);
  // The DblClick parameter raises OnDblClick; any other parameter runs DoClick. OnChange is raised
  // before either.
  if (AParam == kDblClickParam) {
    if (OnDblClick) OnDblClick(this);
  } else {
    DoClick();
  }
}

void TKVCustomListbox::HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) {
  inherited::HookEvents(APageContext, AEvents);
  if (AEvents == nullptr || !get_Editable()) return;
  if (HasOnClick()) AEvents->HookEvent("OnClick", SubmitHandler("", get_HTMLName(), false));
  if (OnDblClick) AEvents->HookEvent("OnDblClick", SubmitHandler(std::string(kDblClickParam), get_HTMLName(), false));
}

TOwned<TKVHTMLTag> TKVCustomListbox::RenderHTML(TKVCompContext* AContext) {
  if (ShownAsLabel()) {
    std::string caption;
    if (FItemIndex >= 0 && FItemIndex < GetItems()->Count())
      caption = GetItemsHaveValues() ? ItemValue(FItemIndex) : GetItems()->StringRef(FItemIndex);
    return RenderAsLabel(AContext, caption, true);
  }
  const std::string name = get_HTMLName();
  TOwned<TKVHTMLTag> select = TKVHTMLTag::Create("SELECT");
  select->AddStringParam("NAME", name);
  select->AddIntegerParam("SIZE", Height() / kLineHeight);
  if (FMultiSelect) select->Add("MULTIPLE");
  if (GetUseSize()) select->AddIntegerParam("WIDTH", Width());
  if (!Enabled()) select->Add("DISABLED");
  if (!get_Editable()) {
    select->AddStringParam("DISABLED", "true");
    select->AddStringParam("READONLY", "true");
  }
  if (Required) AddSelectionRequiredValidation(AContext, name, GetFriendlyName());
  // The no-selection entry is only offered in single-select mode.
  RenderOptions(select.get(), OffersNoSelection() && !FMultiSelect);
  return select;
}

TOwned<TKVXMLTag> TKVCustomListbox::RenderAsync(TKVCompContext* AContext) {
  TOwned<TKVXMLTag> tag = NewAsyncElement(kListAsyncType);
  // Tells the page which kind of SELECT to update, since MultiSelect can change between renders.
  RenderAsyncPropertyAsString("select_type", tag.get(), FMultiSelect ? "select-multiple" : "select-one");
  RenderAsyncItems(tag.get(), OffersNoSelection() && !FMultiSelect);
  RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
  return tag;
}

}  // namespace korvella
