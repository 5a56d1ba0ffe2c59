// Client script events: the items, the event index, framework hooks and the functions written into the page.
#include "Lib/forms/KVScriptEvents.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>

#include "Lib/core/KVResourceStrings.h"
#include "Lib/forms/KVBaseHTMLInterfaces.h"
#include "Lib/forms/KVLineWriter.h"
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
// The parameter list that ends the first line of a handler function; Explorer passes the event through
// window.event instead.
constexpr std::string_view kEventParameterList = "(event) {\r\n";
constexpr std::string_view kBareParameterList = "() {\r\n";
constexpr std::string_view kEventPrefix = "on";
constexpr std::string_view kLoadEvent = "load";
constexpr std::string_view kOnLoadParam = "onload";
constexpr std::string_view kClientObjectSuffix = "KVCL";
// The room a handler function gets in the script: one of a few lines fits; and a hook line beside twice the
// control's name.
constexpr std::size_t kPieceRoom = 160;
constexpr std::size_t kHookLineRoom = 48;
// The start of a control's hook lines fits this room for names of up to about 40 characters.
constexpr std::size_t kHookOpenRoom = 96;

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

// Whether HookText would give AScript back unchanged: nothing to trim, a "return", ";" at its end.
bool IsHookText(std::string_view AScript) {
  return !AScript.empty() && TrimView(AScript).size() == AScript.size() &&
         AScript.find(kReturn) != std::string_view::npos && AScript.ends_with(kStatementEnd);
}

// The functions and hook lines are appended in place to the component's script and start-up code. A hook's
// function is named after its event's function followed by the hook's number (none for the event's own code).
constexpr std::int64_t kNoHookNumber = -1;

// The fixed parts of a handler function, "function NAME(PARAMETER) {", the body, "}", each ending a line.
constexpr std::string_view kFunctionOpen = "function ";
constexpr std::string_view kFunctionEnd = "}\r\n";

// The body lines of a piece of code: every line followed by CR LF, as a string list gives its text back.
void AppendCodeLines(std::string& AText, const TStringList& ALines) {
  for (int i = 0; i < ALines.Count(); ++i) {
    AText += ALines.StringRef(i);
    AText += kCRLF;
  }
}

// Whether every line break of AText is a CR LF: then its lines, each followed by CR LF, are the text itself with
// a CR LF added unless it ends with one (as every hook script the framework makes does).
bool BreaksAreCRLF(std::string_view AText) {
  // Most hook scripts are one line: two quick searches show that there is no break to look at.
  const auto holds = [AText](char ABreak) { return std::memchr(AText.data(), ABreak, AText.size()) != nullptr; };
  if (!holds('\n') && !holds('\r')) return true;
  for (std::size_t i = 0; i < AText.size(); ++i) {
    const char c = AText[i];
    if (c == '\n') return false;
    if (c != '\r') continue;
    if (i + 1 == AText.size() || AText[i + 1] != '\n') return false;
    ++i;
  }
  return true;
}

void AppendCodeLines(std::string& AText, std::string_view ACode) {
  if (BreaksAreCRLF(ACode)) {
    AppendParts(AText, ACode, !ACode.empty() && !ACode.ends_with(kCRLF) ? kCRLF : std::string_view());
    return;
  }
  ForEachTextLine(ACode, [&AText](std::string_view ALine) {
    AText += ALine;
    AText += kCRLF;
  });
}

// The body of a hook: a hook of an item's, or a page hook (a prepared script's body, or a script of its own).
void AppendHookLines(std::string& AText, const std::string& AHook) { AppendCodeLines(AText, AHook); }
template <class THook>
void AppendHookLines(std::string& AText, const THook& AHook) {
  if (AHook.Shared != nullptr)
    AText += AHook.Shared->Body();
  else
    AppendCodeLines(AText, AHook.Script);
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
  AppendCodeLines(FBody, FLines);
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

namespace {

// The client event of an event's lower-cased name: the name without its "on".
std::string_view ClientEvent(std::string_view ALowerEvent) {
  if (ALowerEvent.starts_with(kEventPrefix)) ALowerEvent.remove_prefix(kEventPrefix.size());
  return ALowerEvent;
}

bool IsLoadEvent(std::string_view AClientEvent) { return SameText(AClientEvent, kLoadEvent); }

// Writes the events of one control straight into its context's script and start-up code, one event at a time.
// What every function and hook line of the control shares (the start of a hook line with the client object's
// name, the parameter list) is put together once, so that each line takes a few appends.
class TEventWriter {
 public:
  // APieces: about how many functions will be written, for the room the texts get at once.
  // AName: the control's HTML name; it must outlive the writer.
  TEventWriter(TKVCompContext* AContext, IKVBaseHTMLComponent* AControl, std::string_view AName, std::size_t APieces)
      : TEventWriter(AContext->JavaScriptToAppend(), AContext->KVCLInitProcToAppend(), AControl, AName,
                     AContext->Browser(), APieces) {}
  // Into the texts given, for ABrowser's parameter list. AControl takes the load event's attribute: it may be null
  // when no event written is the load event.
  TEventWriter(std::string& AScript, std::string& AInitProc, IKVBaseHTMLComponent* AControl, std::string_view AName,
               TKVBrowser ABrowser, std::size_t APieces)
      : FControl(AControl),
        FName(AName),
        FScript(AScript),
        FInitProc(AInitProc),
        FParameterList(ABrowser == brIE ? kBareParameterList : kEventParameterList) {
    FScript.reserve(FScript.size() + APieces * kPieceRoom);
    FInitProc.reserve(FInitProc.size() + APieces * (2 * FName.size() + kHookLineRoom));
    // "if (NAMEKVCL) NAMEKVCL.HookEvent(": in the writer's own room for the usual names, no block of its own.
    const std::string_view parts[] = {"if ("sv, FName, kClientObjectSuffix, ") "sv, FName, kClientObjectSuffix,
                                      ".HookEvent(\""sv};
    std::size_t size = 0;
    for (const std::string_view part : parts) size += part.size();
    char* out = FHookOpenRoom.data();
    if (size > FHookOpenRoom.size()) {
      FHookOpenLong.resize(size);
      out = FHookOpenLong.data();
    }
    FHookOpen = std::string_view(out, size);
    for (const std::string_view part : parts) out = CopyPart(out, part);
    FFunction.append(FName).append("_"sv);
  }

  // The event's function when it has code (AAppendCode writes the body lines into the text it is given), then one
  // function per hook (AppendHookLines writes each hook's body).
  template <class FCode, class THooks>
  void Write(std::string_view AEvent, bool AHasCode, FCode&& AAppendCode, const THooks& AHooks) {
    // NAME_event: the event part lower-cased in place; the client event is that part without its "on".
    const std::size_t eventStart = FName.size() + 1;
    FFunction.resize(eventStart + AEvent.size());
    std::transform(AEvent.begin(), AEvent.end(), FFunction.begin() + static_cast<std::ptrdiff_t>(eventStart),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    const std::string_view clientEvent = ClientEvent(std::string_view(FFunction).substr(eventStart));
    if (AHasCode) {
      StartFunction(kNoHookNumber);
      AAppendCode(FScript);
      FScript += kFunctionEnd;
      if (IsLoadEvent(clientEvent))
        FControl->get_ExtraTagParams()->SetValue(kOnLoadParam, FFunction + "()");
      else
        WriteHookLine(clientEvent, kNoHookNumber);
    }
    for (std::size_t k = 0; k < AHooks.size(); ++k) {
      const auto number = static_cast<std::int64_t>(k);
      StartFunction(number);
      AppendHookLines(FScript, AHooks[k]);
      FScript += kFunctionEnd;
      WriteHookLine(clientEvent, number);
    }
  }

 private:
  // "function NAME_event[NUMBER](PARAMETER) {" ending a line.
  void StartFunction(std::int64_t AHookNumber) {
    TNumber number(AHookNumber);
    AppendParts(FScript, kFunctionOpen, FFunction, number.Text(), FParameterList);
  }
  // "if (NAMEKVCL) NAMEKVCL.HookEvent("EVENT",NAME_event[NUMBER]);" ending a line.
  void WriteHookLine(std::string_view AClientEvent, std::int64_t AHookNumber) {
    TNumber number(AHookNumber);
    AppendParts(FInitProc, FHookOpen, AClientEvent, "\","sv, FFunction, number.Text(), ");\r\n"sv);
  }

  // A hook's number as text; none for the event's own code.
  class TNumber {
   public:
    explicit TNumber(std::int64_t AValue) noexcept {
      if (AValue != kNoHookNumber) FSize = static_cast<std::size_t>(std::to_chars(FText, FText + sizeof FText, AValue).ptr - FText);
    }
    std::string_view Text() const noexcept { return {FText, FSize}; }

   private:
    char FText[24];
    std::size_t FSize = 0;
  };

  IKVBaseHTMLComponent* FControl;
  const std::string_view FName;
  std::string& FScript;
  std::string& FInitProc;
  // "(PARAMETER) {" ending a line; Explorer passes the event through window.event instead.
  const std::string_view FParameterList;
  std::array<char, kHookOpenRoom> FHookOpenRoom;
  std::string FHookOpenLong;
  std::string_view FHookOpen;
  // NAME_event of the event being written; short names stay in the string's own room.
  std::string FFunction;
};

}  // namespace

void TKVScriptEvents::RenderEvents(TKVCompContext* AContext) {
  auto* control = KVInterface<IKVBaseHTMLComponent>(Owner());
  if (AContext == nullptr || control == nullptr || Count() == 0) return;
  const std::string name = control->get_HTMLName();
  TEventWriter writer(AContext, control, name, static_cast<std::size_t>(Count()));
  for (int i = 0; i < Count(); ++i) {
    const TKVScriptEventsItem* item = GetItem(i);
    const TStringList& lines = item->FEventCode;
    writer.Write(item->GetEvent(), !IsBlank(lines), [&lines](std::string& AText) { AppendCodeLines(AText, lines); },
                 item->HookedCode());
  }
}

// ---- TKVScriptEvents::THookSet -------------------------------------------------------------------------------------

namespace {

// The name the ready texts of a set are written under: a character no event name or prepared script of a set may
// hold, so that every place it stands in the written text is a place where a control's name goes.
constexpr char kNameMark = '\x01';

TKVNameSplice SpliceAtNameMarks(std::string_view AText) {
  TKVNameSplice splice;
  for (std::size_t mark = AText.find(kNameMark); mark != std::string_view::npos; mark = AText.find(kNameMark)) {
    splice << AText.substr(0, mark);
    splice.Name();
    AText.remove_prefix(mark + 1);
  }
  splice << AText;
  return splice;
}

bool HoldsNameMark(std::string_view AText) { return AText.find(kNameMark) != std::string_view::npos; }

}  // namespace

TKVScriptEvents::THookSet::THookSet(std::vector<std::string> AEvents, std::string_view AScript)
    : FEvents(std::move(AEvents)), FScript(AScript) {
  // Only events that each write one function and one client-object line: an event named twice makes a hook of
  // the second, numbered.
  if (FScript.Text().empty() || HoldsNameMark(FScript.Body())) return;
  for (std::size_t i = 0; i < FEvents.size(); ++i) {
    std::string lower = FEvents[i];
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (HoldsNameMark(lower) || IsLoadEvent(ClientEvent(lower))) return;
    for (std::size_t k = 0; k < i; ++k)
      if (SameText(FEvents[k], FEvents[i])) return;
  }
  // The texts are written by the writer every control's events go through, under the mark for a name.
  const std::string_view mark(&kNameMark, 1);
  const auto write = [this, mark](TKVBrowser ABrowser, std::string& AScript, std::string& AObjectLines) {
    TEventWriter writer(AScript, AObjectLines, nullptr, mark, ABrowser, FEvents.size());
    const std::string& body = FScript.Body();
    for (const std::string& event : FEvents)
      writer.Write(event, true, [&body](std::string& AText) { AText += body; }, std::vector<std::string>());
  };
  std::string functions, bareFunctions, objectLines, bareObjectLines;
  write(brGecko, functions, objectLines);
  write(brIE, bareFunctions, bareObjectLines);
  FFunctions = SpliceAtNameMarks(functions);
  FBareFunctions = SpliceAtNameMarks(bareFunctions);
  FObjectLines = SpliceAtNameMarks(objectLines);
  FReady = true;
}

const TKVNameSplice& TKVScriptEvents::THookSet::Functions(TKVBrowser ABrowser) const noexcept {
  return ABrowser == brIE ? FBareFunctions : FFunctions;
}

void TKVScriptEvents::HookEventSet(const THookSet& ASet) {
  for (const std::string& event : ASet.Events()) HookEvent(event, ASet.Script());
}

// ---- TKVPageScriptEvents ------------------------------------------------------------------------------------------

TKVPageScriptEvents::TKVPageScriptEvents(TPersistent* AOwner, const TKVScriptEvents* ASource, std::string_view AHTMLName)
    : TKVScriptEvents(AOwner), FHTMLName(AHTMLName) {
  if (ASource == nullptr) return;
  FEvents.reserve(static_cast<std::size_t>(ASource->Count()));
  for (int i = 0; i < ASource->Count(); ++i) {
    const TKVScriptEventsItem* item = ASource->GetItem(i);
    TEvent& event = FEvents.emplace_back();
    event.Name = item->GetEvent();
    // A copy keeps an item of blank code: it writes nothing until a hook gives it code.
    if (!IsBlank(item->FEventCode)) event.Lines = &item->FEventCode;
  }
}

TOwned<TKVPageScriptEvents> TKVPageScriptEvents::Create(TPersistent* AOwner, const TKVScriptEvents* ASource) {
  return TOwned<TKVPageScriptEvents>(new TKVPageScriptEvents(AOwner, ASource));
}

TKVPageScriptEvents::TEvent* TKVPageScriptEvents::Find(const std::string& AEvent) {
  for (TEvent& event : FEvents)
    if (SameText(event.Name, AEvent)) return &event;
  return nullptr;
}

TKVPageScriptEvents::TEvent& TKVPageScriptEvents::Named(const std::string& AEvent) {
  if (TEvent* found = Find(AEvent)) return *found;
  // The few events of a control fit the first room.
  if (FEvents.empty()) FEvents.reserve(8);
  TEvent& event = FEvents.emplace_back();
  event.Name = AEvent;
  return event;
}

void TKVPageScriptEvents::HookEvent(const std::string& AEvent, const std::string& AScript) {
  UnfoldSet();
  AddHook(AEvent, HookText(AScript));
}

void TKVPageScriptEvents::HookEvent(const std::string& AEvent, std::string&& AScript) {
  UnfoldSet();
  // The framework's own scripts are mostly in a hook's form already: then the text is kept as it came.
  if (IsHookText(AScript))
    AddHook(AEvent, std::move(AScript));
  else
    AddHook(AEvent, HookText(AScript));
}

void TKVPageScriptEvents::AddHook(const std::string& AEvent, std::string&& AScript) {
  if (AScript.empty()) return;
  TEvent& event = Named(AEvent);
  if (event.HasCode())
    event.Hooks.push_back({nullptr, std::move(AScript)});
  else
    event.Script = std::move(AScript);
}

void TKVPageScriptEvents::HookEvent(const std::string& AEvent, const THookScript& AScript) {
  UnfoldSet();
  if (AScript.Text().empty()) return;
  TEvent& event = Named(AEvent);
  if (event.HasCode())
    event.Hooks.push_back({&AScript, {}});
  else
    event.Shared = &AScript;
}

void TKVPageScriptEvents::HookEventSet(const THookSet& ASet) {
  if (ASet.Script().Text().empty()) return;
  if (FEvents.empty() && FSet == nullptr) {
    FSet = &ASet;
    return;
  }
  UnfoldSet();
  for (const std::string& event : ASet.Events()) HookEvent(event, ASet.Script());
}

void TKVPageScriptEvents::UnfoldSet() {
  if (FSet == nullptr) return;
  const THookSet& set = *std::exchange(FSet, nullptr);
  for (const std::string& event : set.Events()) HookEvent(event, set.Script());
}

std::size_t TKVPageScriptEvents::PieceCount() const noexcept {
  if (FSet != nullptr) return FSet->Events().size();
  std::size_t pieces = 0;
  for (const TEvent& event : FEvents) pieces += (event.HasCode() ? 1 : 0) + event.Hooks.size();
  return pieces;
}

void TKVPageScriptEvents::RenderEvents(TKVCompContext* AContext) {
  auto* control = KVInterface<IKVBaseHTMLComponent>(Owner());
  if (AContext == nullptr || control == nullptr) return;
  if (FSet != nullptr && !FSet->Ready()) UnfoldSet();
  if (FEvents.empty() && FSet == nullptr) return;
  const std::size_t pieces = PieceCount();
  std::string ownName;
  if (FHTMLName.empty()) ownName = control->get_HTMLName();
  if (FSet != nullptr) {
    const std::string_view name = FHTMLName.empty() ? std::string_view(ownName) : FHTMLName;
    FSet->Functions(AContext->Browser()).AppendTo(AContext->JavaScriptToAppend(), name);
    FSet->ObjectLines().AppendTo(AContext->KVCLInitProcToAppend(), name);
    return;
  }
  TEventWriter writer(AContext, control, FHTMLName.empty() ? std::string_view(ownName) : FHTMLName, pieces);
  for (const TEvent& event : FEvents) {
    writer.Write(
        event.Name, event.HasCode(),
        [&event](std::string& AText) {
          if (event.Lines != nullptr)
            AppendCodeLines(AText, *event.Lines);
          else if (event.Shared != nullptr)
            AText += event.Shared->Body();
          else
            AppendCodeLines(AText, event.Script);
        },
        event.Hooks);
  }
}

}  // namespace korvella
