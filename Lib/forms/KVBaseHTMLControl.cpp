// The HTML control base: HTML names, tab order, font, colour, extra tag parameters and text escaping.
#include "Lib/forms/KVBaseHTMLControl.h"

#include <algorithm>

#include "Lib/core/KVNameCase.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVFormSession.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kTabIndexParam = "tabindex";

// Escapes of TextToHTML, by character.
constexpr std::string_view kHTMLQuote = "&quot;";
constexpr std::string_view kHTMLAmpersand = "&amp;";
constexpr std::string_view kHTMLApostrophe = "&#39;";
constexpr std::string_view kHTMLLess = "&lt;";
constexpr std::string_view kHTMLGreater = "&gt;";
constexpr std::string_view kHTMLLineBreak = "<br>";
constexpr std::string_view kHTMLBlank = "&nbsp;";
// In a callback reply the text is decoded once more before it reaches the page.
constexpr std::string_view kHTMLCallBackBlank = "&amp;nbsp;";

// Escapes of TextToJSStringLiteral, by character.
constexpr std::string_view kJSLineFeed = "\\n";
constexpr std::string_view kJSQuote = "\\\"";
constexpr std::string_view kJSApostrophe = "\\'";
constexpr std::string_view kJSBackslash = "\\\\";
constexpr std::string_view kJSLess = "\\x3C";
constexpr std::string_view kJSGreater = "\\x3E";

bool IsFrame(const TComponent* AComponent) { return ObjectAs<TFrame>(AComponent) != nullptr; }
bool IsForm(const TComponent* AComponent) { return ObjectAs<TKVBaseForm>(AComponent) != nullptr; }
IKVTabListContainer* TabListContainer(TComponent* AComponent) {
  return KVInterface<IKVTabListContainer>(AComponent);
}

bool AnsweringCallBack() {
  const IKVFormSession* session = FormSession(CurrentWebApplication());
  return session != nullptr && session->AnsweringCallBack();
}

}  // namespace

// ---- text escaping ------------------------------------------------------------------------------------------------

std::string TKVBaseHTMLControl::TextToHTML(std::string_view AText, bool AConvertEOL, bool AConvertSpaces) {
  const std::string_view blank = AConvertSpaces ? (AnsweringCallBack() ? kHTMLCallBackBlank : kHTMLBlank) : " ";
  std::string result;
  result.reserve(AText.size() + AText.size() / 8);
  for (const char c : AText) {
    switch (c) {
      case '"': result += kHTMLQuote; break;
      case '&': result += kHTMLAmpersand; break;
      case '\'': result += kHTMLApostrophe; break;
      case '<': result += kHTMLLess; break;
      case '>': result += kHTMLGreater; break;
      case ' ': result += blank; break;
      case '\n': result += AConvertEOL ? kHTMLLineBreak : "\n"; break;
      case '\r':
        if (!AConvertEOL) result += c;
        break;
      default: result += c;
    }
  }
  return result;
}

std::string TKVBaseHTMLControl::TextToJSStringLiteral(std::string_view AText) {
  std::string result;
  AppendJSStringLiteral(result, AText);
  return result;
}

// The characters written otherwise here are the ones IsPlainLiteral (KVControl.cpp) looks for before it skips this
// for a text that has none of them: the two change together.
void TKVBaseHTMLControl::AppendJSStringLiteral(std::string& AResult, std::string_view AText) {
  AResult.reserve(AResult.size() + AText.size() + AText.size() / 8);
  for (const char c : AText) {
    switch (c) {
      case '\n': AResult += kJSLineFeed; break;
      case '\r': break;
      case '"': AResult += kJSQuote; break;
      case '\'': AResult += kJSApostrophe; break;
      case '\\': AResult += kJSBackslash; break;
      case '<': AResult += kJSLess; break;
      case '>': AResult += kJSGreater; break;
      default: AResult += c;
    }
  }
}

// ---- TKVBaseHTMLControlImplementation -----------------------------------------------------------------------------

TKVBaseHTMLControlImplementation::TKVBaseHTMLControlImplementation(TControl* AControl)
    : TKVBaseHTMLComponentImplementation(AControl) {
  // A class prototype is read by writers on any thread: it makes now what other instances make on first use.
  if (AControl->IsPrototype()) Font();
}

TKVFont* TKVBaseHTMLControlImplementation::Font() const {
  if (FFont) return FFont.get();
  FFont = std::make_unique<TKVFont>();
  TControl* control = Control();
  FFont->OnChange = [control](TObject*) { control->Invalidate(); };
  return FFont.get();
}

const TKVFont& TKVBaseHTMLControlImplementation::ReadFont() const noexcept {
  static const TKVFont defaultFont;
  return FFont ? *FFont : defaultFont;
}

std::string TKVBaseHTMLControlImplementation::getHTMLName() const {
  // A render asks for the name several times for every control: the name is copied once, with its parts only when
  // it has any, and upper-cased in place.
  const std::string& own = Control()->Name();
  std::string prefix;
  std::string_view before;
  if (IKVBaseContainer* container = BaseContainerInterface(Control()->Parent()))
    prefix = container->ContainerPrefix();
  else if (const TComponent* owner = Control()->Owner(); IsFrame(owner))
    before = owner->Name();
  std::string name = before.empty() ? std::string(own) : std::string(before).append(own);
  if (!prefix.empty()) name += prefix;
  UpperCaseNameInPlace(name);
  return name;
}

// ---- TKVBaseHTMLControl: life -------------------------------------------------------------------------------------

std::unique_ptr<TKVBaseHTMLControlImplementation> TKVBaseHTMLControl::InitializeImplementation() {
  return std::make_unique<TKVBaseHTMLControlImplementation>(this);
}

void TKVBaseHTMLControl::InitControl() {
  FHTMLImplementation = InitializeImplementation();
  inherited::InitControl();  // it sizes automatically and shows hints already
  FEditable = true;
  FNonEditableAsLabel = true;
  FControlEncode = ceNone;
  HookExtraTagParams();
  FHTMLImplementation->TabOrder = -1;
}

void TKVBaseHTMLControl::Destroy() {
  inherited::Destroy();
  ReleaseImplementation();
}

void TKVBaseHTMLControl::HookExtraTagParams() {
  if (ComponentState().Contains(csDesigning)) return;
  FHTMLImplementation->InvalidateOnExtraTagParamsChange(this);
}

// ---- TKVBaseHTMLControl: components and tags ----------------------------------------------------------------------

void TKVBaseHTMLControl::set_ExtraTagParams(const TStrings* AValue) {
  TKVBaseHTMLComponentDelegation::set_ExtraTagParams(AValue);
  HookExtraTagParams();
}

TOwned<TKVMarkupLanguageTag> TKVBaseHTMLControl::RenderMarkupLanguageTag(TKVCompContext* AContext) {
  return RenderHTML(AContext);
}

void TKVBaseHTMLControl::MakeHTMLTag(TKVHTMLTag* ATag, TKVRenderStream& AStream) {
  if (const IKVTabOrder* tabOrder = TabOrderInterface(this);
      tabOrder != nullptr && tabOrder->get_HasTabOrder() && tabOrder->get_ShouldRenderTabOrder())
    RenderTabOrder(ATag);
  FHTMLImplementation->MakeHTMLTag(ATag, AStream);
}

void TKVBaseHTMLControl::GetInputControlNames(TStrings* ANames) { ANames->Clear(); }

void TKVBaseHTMLControl::RenderTabOrder(TKVHTMLTag* ATag) {
  ATag->AddIntegerParam(kTabIndexParam, get_RealTabOrder() + 1);
}

// ---- TKVBaseHTMLControl: font, colour, visibility -----------------------------------------------------------------

void TKVBaseHTMLControl::set_WebFont(const TKVFont* AValue) { FHTMLImplementation->Font()->Assign(AValue); }
TKVFont* TKVBaseHTMLControl::get_WebFont() const { return FHTMLImplementation->Font(); }
const TKVFont& TKVBaseHTMLControl::ReadWebFont() const noexcept { return FHTMLImplementation->ReadFont(); }

void TKVBaseHTMLControl::set_WebColor(TKVColor AValue) {
  FHTMLImplementation->Color = AValue;
  ColorChanged();
}

TKVColor TKVBaseHTMLControl::get_WebColor() const { return FHTMLImplementation->Color; }

bool TKVBaseHTMLControl::get_Visible() const { return FHTMLImplementation->Visible; }

void TKVBaseHTMLControl::set_Visible(bool AValue) {
  inherited::set_Visible(AValue);
  FHTMLImplementation->Visible = AValue;
}

void TKVBaseHTMLControl::TextChangedNotification() { Invalidate(); }

// ---- TKVBaseHTMLControl: tab order --------------------------------------------------------------------------------

namespace {

// The form whose tab list holds the controls placed on AParent: AParent when it is a form, else the one its tab list
// container names, else, for a frame, its parent or the one the frame's parent names.
TComponent* FormOfParent(TWinControl* AParent) {
  if (AParent == nullptr) return nullptr;
  if (IsForm(AParent)) return AParent;
  if (IKVTabListContainer* container = TabListContainer(AParent)) return container->TabOwnerForm();
  if (!IsFrame(AParent)) return nullptr;
  TWinControl* frameParent = AParent->Parent();
  if (IsForm(frameParent)) return frameParent;
  if (IKVTabListContainer* container = TabListContainer(frameParent)) return container->TabOwnerForm();
  return nullptr;
}

// The frame container whose tab list comes first for the controls placed on AParent.
TComponent* FrameOfParent(TWinControl* AParent) {
  if (IsForm(AParent)) return nullptr;
  IKVTabListContainer* container = TabListContainer(AParent);
  return container != nullptr ? container->TabOwnerFrame() : nullptr;
}

TIndexedList<TComponent>* TabListOfParent(TWinControl* AParent) {
  // Controls placed straight on a form, the most of them, take the form's list: no frame comes first, and the form
  // is told as such once rather than by each look-up below.
  if (AParent != nullptr && IsForm(AParent)) {
    IKVTabListContainer* form = TabListContainer(AParent);
    return form != nullptr ? &form->TabList() : nullptr;
  }
  if (IKVTabListContainer* frame = TabListContainer(FrameOfParent(AParent))) return &frame->TabList();
  if (IKVTabListContainer* form = TabListContainer(FormOfParent(AParent))) return &form->TabList();
  return nullptr;
}

}  // namespace

TComponent* TKVBaseHTMLControl::OwnerForm() const { return FormOfParent(Parent()); }

TComponent* TKVBaseHTMLControl::OwnerFrame() const { return FrameOfParent(Parent()); }

TIndexedList<TComponent>* TKVBaseHTMLControl::TabList() const { return TabListOfParent(Parent()); }

int TKVBaseHTMLControl::getTabOrder() const {
  const TIndexedList<TComponent>* list = TabList();
  if (list == nullptr) return FHTMLImplementation->TabOrder;
  if (FTabListHint < list->size() && (*list)[FTabListHint] == this) return static_cast<int>(FTabListHint);
  const int position = list->IndexOf(this);
  if (position < 0) return -1;
  FTabListHint = static_cast<std::uint32_t>(position);
  return position;
}

int TKVBaseHTMLControl::get_RealTabOrder() const {
  IKVTabListContainer* form = TabListContainer(OwnerForm());
  return form != nullptr ? form->RealTabOrder(this) : -1;
}

void TKVBaseHTMLControl::setTabOrder(int AValue) { TakeTabPlace(AValue); }

bool TKVBaseHTMLControl::TakeTabPlace(int AValue) {
  const IKVTabOrder* tabOrder = TabOrderInterface(this);
  if (tabOrder == nullptr || !tabOrder->get_HasTabOrder()) {
    FHTMLImplementation->TabOrder = -1;
    return true;
  }
  TIndexedList<TComponent>* list = TabList();
  if (list != nullptr) {
    list->Remove(this);
    // A negative index other than -1 has no place in the list either: it appends too.
    if (GetLoading() || AValue < 0 || AValue >= static_cast<int>(list->size())) {
      list->push_back(this);
      FHTMLImplementation->TabOrder = static_cast<int>(list->size()) - 1;
    } else {
      list->Insert(static_cast<std::size_t>(AValue), this);
    }
  }
  if (AValue != -1) FHTMLImplementation->TabOrder = AValue;
  return list != nullptr;
}

void TKVBaseHTMLControl::AfterParentChanging(TWinControl* AOldParent, TWinControl* ANewParent) {
  inherited::AfterParentChanging(AOldParent, ANewParent);
  // The first parent first: a control joins one once, and asking both parents' classes costs more than the join.
  if (AOldParent == nullptr && ANewParent != nullptr) {
    // Without a tab list the control's place in its container's list is its tab order; a control being read is given
    // it only now (see TKVContainerImplementation::AddComponent).
    if (TakeTabPlace(-1) || !ComponentState().Contains(csLoading)) return;
    if (IKVBaseContainer* container = BaseContainerInterface(ANewParent))
      if (const int place = container->KVFindComponent(this); place >= 0) FHTMLImplementation->TabOrder = place;
    return;
  }
  if (IsFrame(AOldParent) || IsFrame(ANewParent)) return setTabOrder(-1);
  if (AOldParent == nullptr || ANewParent == nullptr) return;
  // Moved from one container to another: the new one listed the control while the old parent was still its parent,
  // which put it back into the old parent's tab list. It leaves that list for its new one.
  TIndexedList<TComponent>* old = TabListOfParent(AOldParent);
  if (old == TabList()) return;
  if (old != nullptr) old->Remove(this);
  setTabOrder(-1);
}

}  // namespace korvella
