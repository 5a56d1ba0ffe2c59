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

using namespace std::string_view_literals;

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
// The room the buffer of the handler functions starts with: a function of a few lines fits.
constexpr std::size_t kPieceRoom = 256;

// Only characters up to the blank (control characters and blanks) in every line, as Trim sees them.
bool IsBlank(const TStringList& ALines) {
  for (int i = 0; i < ALines.Count(); ++i)
    if (!TrimView(ALines.StringRef(i)).empty()) return false;
  return true;
}

std::string WithoutLastLineBreak(std::string AText) {
  if (EndsStr(kCRLF, AText)) AText.resize(AText.size() - kCRLF.size());
  return AText;
}


// A script as a hook stores it: trimmed, "return true" on a line of its own when it holds no "return", ";" at its
// end; empty for a blank script.
std::string HookText(std::string_view AScript) {
  const std::string_view trimmed = TrimView(AScript);
  if (trimmed.empty()) return {};
  std::string script;
  script.reserve(trimmed.size() + kReturnTrue.size() + kStatementEnd.size());
  script = trimmed;
  if (trimmed.find(kReturn) == std::string_view::npos) script += kReturnTrue;
  if (!EndsStr(kStatementEnd, script)) script += kStatementEnd;
  return script;
}

// The functions and hook lines are written into one reused buffer each, and handed to the context from there.

// "function NAME(PARAMETER) {", the body, "}", each ending a line.
void StartHandlerFunction(std::string& AText, std::string_view AName, std::string_view AParameter) {
  AText.clear();
  AText += "function "sv;
  AText += AName;
  AText += '(';
  AText += AParameter;
  AText += ") {"sv;
  AText += kCRLF;
}

void EndHandlerFunction(std::string& AText) {
  AText += '}';
  AText += kCRLF;
}

// The body lines of a piece of code: every line followed by CR LF, as a string list gives its text back.
void AppendCodeLines(std::string& AText, const TStringList& ALines) {
  for (int i = 0; i < ALines.Count(); ++i) {
    AText += ALines.StringRef(i);
    AText += kCRLF;
  }
}

void AppendCodeLines(std::string& AText, std::string_view ACode) {
  ForEachTextLine(ACode, [&AText](std::string_view ALine) {
    AText += ALine;
    AText += kCRLF;
  });
}

// "if (NAMEKVCL) NAMEKVCL.HookEvent("EVENT",FUNCTION);"
void WriteHookLine(std::string& AText, std::string_view AHTMLName, std::string_view AClientEvent,
                   std::string_view AFunction) {
  AText.clear();
  AText += "if ("sv;
  AText += AHTMLName;
  AText += kClientObjectSuffix;
  AText += ") "sv;
  AText += AHTMLName;
  AText += kClientObjectSuffix;
  AText += ".HookEvent(\""sv;
  AText += AClientEvent;
  AText += "\","sv;
  AText += AFunction;
  AText += ");"sv;
}

}  // namespace

// ---- TKVScriptEventsItem ------------------------------------------------------------------------------------------

TOwned<TKVScriptEventsItem> TKVScriptEventsItem::Create(const std::string& AEvent, const std::string& ACode) {
  TOwned<TKVScriptEventsItem> item(static_cast<TKVScriptEventsItem*>(StaticClass().Factory()));
  item->FEvent = AEvent;
  item->FEventCode.SetText(ACode);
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
    FEventCode.Assign(ALines);
  else
    FEventCode.Clear();
  if (TKVScriptEvents* events = Events(); events != nullptr && IsBlank(FEventCode)) events->Discard(this);
}

std::string TKVScriptEventsItem::CodeText() const { return WithoutLastLineBreak(FEventCode.Text()); }

void TKVScriptEventsItem::AddHookScript(const std::string& AText) { FHookedCode.push_back(AText); }

void TKVScriptEventsItem::Assign(const TPersistent* Source) {
  const auto* source = ObjectAs<TKVScriptEventsItem>(Source);
  if (source == nullptr) {
    inherited::Assign(Source);
    return;
  }
  // A copy keeps even a blank code: it renders nothing, and copying must not take items out of the copy.
  FEventCode.Assign(&source->FEventCode);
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
  if (TrimView(AText).empty()) {
    if (item != nullptr) Delete(item->Index());
    return;
  }
  SetCode(item, AEvent, AText);
}

void TKVScriptEvents::SetCode(TKVScriptEventsItem* AItem, const std::string& AEvent, const std::string& AText) {
  if (AItem == nullptr) AItem = Add(AEvent);
  AItem->FEventCode.SetText(AText);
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
  if (IndexFollowsItems()) return true;
  int named = 0;
  for (int i = 0; i < Count(); ++i) {
    const TKVScriptEventsItem* item = GetItem(i);
    if (item->GetEvent().empty()) continue;
    ++named;
    if (FIndex.IndexOfObject(item) < 0) return false;
  }
  return named == FIndex.Count();
}

bool TKVScriptEvents::IndexFollowsItems() const {
  int listed = 0;
  for (int i = 0; i < Count(); ++i) {
    const TKVScriptEventsItem* item = GetItem(i);
    if (item->GetEvent().empty()) continue;
    if (listed >= FIndex.Count() || FIndex.Objects(listed) != item) return false;
    ++listed;
  }
  return listed == FIndex.Count();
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
  // Every item goes: none needs to leave the event index one by one.
  FIndex.Clear();
  inherited::Destroy();
}

// ---- TKVScriptEvents: hooks and rendering -------------------------------------------------------------------------

void TKVScriptEvents::HookEvent(const std::string& AEvent, const std::string& AScript) {
  const std::string script = HookText(AScript);
  if (script.empty()) return;
  TKVScriptEventsItem* item = FindEvent(AEvent);
  if (item != nullptr && !IsBlank(item->FEventCode)) {
    item->AddHookScript(script);
    return;
  }
  FreeDiscarded();
  SetCode(item, AEvent, script);
}

TKVScriptEvents::THookScript::THookScript(std::string_view AScript) : FText(HookText(AScript)) {
  FLines.SetText(FText);
}

void TKVScriptEvents::HookEvent(const std::string& AEvent, const THookScript& AScript) {
  if (AScript.Text().empty()) return;
  TKVScriptEventsItem* item = FindEvent(AEvent);
  if (item != nullptr && !IsBlank(item->FEventCode)) {
    item->AddHookScript(AScript.Text());
    return;
  }
  FreeDiscarded();
  if (item == nullptr) item = Add(AEvent);
  item->FEventCode.Assign(&AScript.Lines());
}

void TKVScriptEvents::RenderEvents(TKVCompContext* AContext) {
  auto* control = KVInterface<IKVBaseHTMLComponent>(Owner());
  if (AContext == nullptr || control == nullptr || Count() == 0) return;
  const std::string name = control->get_HTMLName();
  const std::string_view parameter = AContext->Browser() == brIE ? std::string_view() : kEventParameter;
  std::string text;
  text.reserve(kPieceRoom);
  std::string function;
  function.reserve(name.size() + 32);
  std::string hookFunction;
  hookFunction.reserve(name.size() + 40);
  for (int i = 0; i < Count(); ++i) {
    const TKVScriptEventsItem* item = GetItem(i);
    // NAME_event: the event part lower-cased in place; the client event is that part without its "on".
    function.assign(name).append("_"sv);
    const std::size_t eventStart = function.size();
    AppendLowerCase(function, item->GetEvent());
    std::string_view clientEvent = std::string_view(function).substr(eventStart);
    if (clientEvent.starts_with(kEventPrefix)) clientEvent.remove_prefix(kEventPrefix.size());
    if (!IsBlank(item->FEventCode)) {
      StartHandlerFunction(text, function, parameter);
      AppendCodeLines(text, item->FEventCode);
      EndHandlerFunction(text);
      AContext->AddToJavaScriptOnce(text);
      if (SameText(clientEvent, kLoadEvent)) {
        control->get_ExtraTagParams()->SetValue(kOnLoadParam, function + "()");
      } else {
        WriteHookLine(text, name, clientEvent, function);
        AContext->AddToKVCLInitProc(text);
      }
    }
    const std::vector<std::string>& hooks = item->HookedCode();
    for (std::size_t k = 0; k < hooks.size(); ++k) {
      hookFunction.assign(function);
      AppendInt(hookFunction, static_cast<std::int64_t>(k));
      StartHandlerFunction(text, hookFunction, parameter);
      AppendCodeLines(text, hooks[k]);
      EndHandlerFunction(text);
      AContext->AddToJavaScriptOnce(text);
      WriteHookLine(text, name, clientEvent, hookFunction);
      AContext->AddToKVCLInitProc(text);
    }
  }
}

}  // namespace korvella
