// Client script events: the items, the event index, framework hooks and the functions written into the page.
#include "Lib/forms/KVScriptEvents.h"

#include <string_view>

#include "Lib/core/KVResourceStrings.h"
#include "Lib/forms/KVBaseHTMLInterfaces.h"
#include "Lib/forms/KVRenderContext.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kCRLF = "\r\n";
constexpr std::string_view kReturn = "return";
constexpr std::string_view kReturnTrue = "\r\nreturn true";
constexpr std::string_view kStatementEnd = ";";
// The parameter list of the handlers; Explorer passes the event through window.event instead.
constexpr std::string_view kEventParameter = "event";
constexpr std::string_view kEventPrefix = "on";
constexpr std::string_view kLoadEvent = "load";
constexpr std::string_view kOnLoadParam = "onload";
constexpr std::string_view kClientObjectSuffix = "KVCL";

// Only characters up to the blank (control characters and blanks) in every line, as Trim sees them.
bool IsBlank(const TStringList& ALines) {
  for (int i = 0; i < ALines.Count(); ++i)
    for (const char c : ALines.StringRef(i))
      if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

// The text as the lines of a string list give it back: every line followed by CR LF.
std::string AsLines(const std::string& AText) {
  TStringList lines;
  lines.SetText(AText);
  return lines.Text();
}

std::string WithoutLastLineBreak(std::string AText) {
  if (EndsStr(kCRLF, AText)) AText.resize(AText.size() - kCRLF.size());
  return AText;
}

std::string HandlerFunction(const std::string& AName, std::string_view AParameter, const std::string& ABody) {
  std::string text = "function " + AName + "(";
  text += AParameter;
  text += ") {";
  text += kCRLF;
  text += ABody;
  text += "}";
  text += kCRLF;
  return text;
}

std::string HookLine(const std::string& AHTMLName, const std::string& AClientEvent, const std::string& AFunction) {
  const std::string object = AHTMLName + std::string(kClientObjectSuffix);
  return "if (" + object + ") " + object + ".HookEvent(\"" + AClientEvent + "\"," + AFunction + ");";
}

}  // namespace

// ---- TKVScriptEventsItem ------------------------------------------------------------------------------------------

TOwned<TKVScriptEventsItem> TKVScriptEventsItem::Create(const std::string& AEvent, const std::string& ACode) {
  TOwned<TKVScriptEventsItem> item(static_cast<TKVScriptEventsItem*>(StaticClass().Factory()));
  item->FEvent = AEvent;
  item->FEventCode->SetText(ACode);
  return item;
}

TKVScriptEvents* TKVScriptEventsItem::Events() const noexcept { return static_cast<TKVScriptEvents*>(Collection()); }

void TKVScriptEventsItem::SetEvent(const std::string& AName) {
  if (TKVScriptEvents* events = Events()) {
    TStringList& index = events->FIndex;
    const int held = index.IndexOf(AName);
    if (held >= 0 && index.Objects(held) != this) throw Exception(RSDublicateEventHandler);
    const int own = index.IndexOfObject(this);
    if (own >= 0) index.Delete(own);
    if (!AName.empty()) index.AddObject(AName, this);
  }
  FEvent = AName;
}

void TKVScriptEventsItem::SetEventCode(const TStrings* ALines) {
  if (ALines != nullptr)
    FEventCode->Assign(ALines);
  else
    FEventCode->Clear();
  if (TKVScriptEvents* events = Events(); events != nullptr && IsBlank(*FEventCode)) events->Discard(this);
}

std::string TKVScriptEventsItem::CodeText() const { return WithoutLastLineBreak(FEventCode->Text()); }

void TKVScriptEventsItem::AddHookScript(const std::string& AText) { FHookedCode.push_back(AText); }

void TKVScriptEventsItem::Assign(const TPersistent* Source) {
  const auto* source = ObjectAs<TKVScriptEventsItem>(Source);
  if (source == nullptr) {
    inherited::Assign(Source);
    return;
  }
  // A copy keeps even a blank code: it renders nothing, and copying must not take items out of the copy.
  FEventCode->Assign(source->FEventCode.get());
  SetEvent(source->FEvent);
}

void TKVScriptEventsItem::Destroy() {
  if (TKVScriptEvents* events = Events()) {
    const int own = events->FIndex.IndexOfObject(this);
    if (own >= 0) events->FIndex.Delete(own);
  }
  inherited::Destroy();
}

// ---- TKVScriptEvents: items and index -----------------------------------------------------------------------------

TKVScriptEvents::TKVScriptEvents(TPersistent* AOwner) : TCollection(&TKVScriptEventsItem::StaticClass(), AOwner) {}

TOwned<TKVScriptEvents> TKVScriptEvents::Create(TPersistent* AOwner) {
  return TOwned<TKVScriptEvents>(new TKVScriptEvents(AOwner));
}

TKVScriptEventsItem* TKVScriptEvents::Add(const std::string& AEvent) {
  FreeDiscarded();
  auto* item = static_cast<TKVScriptEventsItem*>(Add());
  try {
    item->SetEvent(AEvent);
  } catch (...) {
    Delete(item->Index());
    throw;
  }
  return item;
}

TKVScriptEventsItem* TKVScriptEvents::GetItem(int AIndex) const {
  return static_cast<TKVScriptEventsItem*>(Items(AIndex));
}

void TKVScriptEvents::SetItem(int AIndex, const TKVScriptEventsItem* ASource) { GetItem(AIndex)->Assign(ASource); }

TKVScriptEventsItem* TKVScriptEvents::FindEvent(const std::string& AEvent) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(GetItem(i)->GetEvent(), AEvent)) return GetItem(i);
  return nullptr;
}

std::string TKVScriptEvents::GetItemByEvent(const std::string& AEvent) const {
  const TKVScriptEventsItem* item = FindEvent(AEvent);
  return item != nullptr ? item->CodeText() : std::string();
}

void TKVScriptEvents::SetItemByEvent(const std::string& AEvent, const std::string& AText) {
  FreeDiscarded();
  TKVScriptEventsItem* item = FindEvent(AEvent);
  if (Trim(AText).empty()) {
    if (item != nullptr) Delete(item->Index());
    return;
  }
  if (item == nullptr) item = Add(AEvent);
  item->FEventCode->SetText(AText);
}

std::string TKVScriptEvents::GetEventNames() const { return FIndex.CommaText(); }

void TKVScriptEvents::SetEventNames(const std::string& ACommaText) { FIndex.SetCommaText(ACommaText); }

void TKVScriptEvents::SetEventNamesList(const TStrings* AList) { FIndex.Assign(AList); }

void TKVScriptEvents::RebuildIndex() {
  FIndex.Clear();
  for (int i = 0; i < Count(); ++i)
    if (!GetItem(i)->GetEvent().empty()) FIndex.AddObject(GetItem(i)->GetEvent(), GetItem(i));
}

void TKVScriptEvents::Update(TCollectionItem* AItem) {
  inherited::Update(AItem);
  // The items keep the index as they go; it is rebuilt only when it does not list every named item (after items
  // were read or copied in a batch).
  if (AItem == nullptr && !IndexListsEveryItem()) RebuildIndex();
}

bool TKVScriptEvents::IndexListsEveryItem() const {
  int named = 0;
  for (int i = 0; i < Count(); ++i) {
    const TKVScriptEventsItem* item = GetItem(i);
    if (item->GetEvent().empty()) continue;
    ++named;
    if (FIndex.IndexOfObject(item) < 0) return false;
  }
  return named == FIndex.Count();
}

void TKVScriptEvents::Discard(TKVScriptEventsItem* AItem) {
  const int own = FIndex.IndexOfObject(AItem);
  if (own >= 0) FIndex.Delete(own);
  AItem->SetCollection(nullptr);
  FDiscarded.emplace_back(AItem);
}

void TKVScriptEvents::FreeDiscarded() noexcept { FDiscarded.clear(); }

void TKVScriptEvents::Assign(const TPersistent* Source) {
  FreeDiscarded();
  inherited::Assign(Source);
  RebuildIndex();
}

void TKVScriptEvents::Destroy() {
  FreeDiscarded();
  inherited::Destroy();
}

// ---- TKVScriptEvents: hooks and rendering -------------------------------------------------------------------------

void TKVScriptEvents::HookEvent(const std::string& AEvent, const std::string& AScript) {
  std::string script = Trim(AScript);
  if (script.empty()) return;
  if (script.find(kReturn) == std::string::npos) script += kReturnTrue;
  if (!EndsStr(kStatementEnd, script)) script += kStatementEnd;
  TKVScriptEventsItem* item = FindEvent(AEvent);
  if (item != nullptr && !IsBlank(*item->FEventCode))
    item->AddHookScript(script);
  else
    SetItemByEvent(AEvent, script);
}

void TKVScriptEvents::RenderEvents(TKVCompContext* AContext) {
  auto* control = KVInterface<IKVBaseHTMLComponent>(Owner());
  if (AContext == nullptr || control == nullptr || Count() == 0) return;
  const std::string name = control->get_HTMLName();
  const std::string_view parameter = AContext->Browser() == brIE ? std::string_view() : kEventParameter;
  for (int i = 0; i < Count(); ++i) {
    const TKVScriptEventsItem* item = GetItem(i);
    const std::string event = LowerCase(item->GetEvent());
    const std::string clientEvent = StartsStr(kEventPrefix, event) ? event.substr(kEventPrefix.size()) : event;
    const std::string function = name + "_" + event;
    if (!IsBlank(*item->FEventCode)) {
      AContext->AddToJavaScriptOnce(HandlerFunction(function, parameter, item->GetEventCode()->Text()));
      if (SameText(clientEvent, kLoadEvent))
        control->get_ExtraTagParams()->SetValue(kOnLoadParam, function + "()");
      else
        AContext->AddToKVCLInitProc(HookLine(name, clientEvent, function));
    }
    const std::vector<std::string>& hooks = item->HookedCode();
    for (std::size_t k = 0; k < hooks.size(); ++k) {
      const std::string hookFunction = function + IntToStr(k);
      AContext->AddToJavaScriptOnce(HandlerFunction(hookFunction, parameter, AsLines(hooks[k])));
      AContext->AddToKVCLInitProc(HookLine(name, clientEvent, hookFunction));
    }
  }
}

}  // namespace korvella
