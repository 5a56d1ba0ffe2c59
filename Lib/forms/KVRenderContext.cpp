// The HTML page context and the component context: collecting the page's files, start-up code, script,
// validations and styles, and writing the script texts the browser runtime expects.
#include "Lib/forms/KVRenderContext.h"

#include <algorithm>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVSystem.h"
#include "Lib/forms/KVBaseHTMLControl.h"
#include "Lib/forms/KVFormSession.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// ---- exact texts ----------------------------------------------------------------------------------------------

constexpr std::string_view kCRLF = "\r\n";
// The room a collected script text starts with.
constexpr std::size_t kFirstRoom = 256;
// The room of the hidden-input names' table when the first input comes: most pages fit without the table being
// made again as it fills (it lives for one render only).
constexpr std::size_t kFirstHiddenInputSlots = 256;
// The room of the style rules' text when the first rule comes: the rules of a page of some dozens of controls.
constexpr std::size_t kFirstStyleRoom = 4096;
// A text of rules with less room left than one control's rule usually takes is followed by a new one, of twice its
// room up to the largest.
constexpr std::size_t kStyleRuleRoom = 256;
constexpr std::size_t kLargestStyleRoom = 65536;
// The room of the hidden inputs' names when the first comes: a page's names, most of them short.
constexpr std::size_t kFirstHiddenInputNameRoom = 512;

constexpr std::string_view kFormTagName = "FORM";
constexpr std::string_view kBodyTagName = "BODY";
constexpr std::string_view kStyleTagName = "style";
constexpr std::string_view kStyleTypeParam = "type";
constexpr std::string_view kStyleType = "text/css";
// A hidden input of the form, written as the form's child tag would be (on a line of its own, one step in, a void
// element), but kept as text: a page makes one for most of its controls, and a text costs a fraction of a tag.
constexpr std::string_view kHiddenInputOpen = "\r\n  <input type=\"HIDDEN\"";
constexpr std::string_view kHiddenInputNameOpen = " name=\"";
constexpr std::string_view kHiddenInputNameClose = "\"";
constexpr std::string_view kHiddenInputClose = ">";

// Built-in files are served by the runtime under this folder; their URLs carry the version so that browsers
// fetch them again after an upgrade.
constexpr std::string_view kBuiltInScriptFolder = "/js/";
constexpr std::string_view kVersionSeparator = "_";
constexpr std::string_view kScriptFileOpen = "\r\n<script type=\"text/javascript\" src=\"";
constexpr std::string_view kScriptFileClose = "\"></script>\r\n";
constexpr std::string_view kLinkFileOpen = "<link href=\"";
constexpr std::string_view kLinkFileClose = "\" rel=\"stylesheet\" type=\"text/css\"/>";

constexpr std::string_view kReadyOpen = "$(document).ready(function(){";
constexpr std::string_view kReadyClose = "});";
constexpr std::string_view kDeferredOpen = "setTimeout(\"";
constexpr std::string_view kDeferredClose = "\");\r\n";

constexpr std::string_view kValidateOpen = "function Validate() {";
constexpr std::string_view kValidationIf = "  if(";
constexpr std::string_view kValidationThen = ") {\r\n    ReleaseLock();\r\n    window.alert(\"";
constexpr std::string_view kValidationEnd = "\");\r\n    return false;\r\n  }";
constexpr std::string_view kValidateClose = "  return true;\r\n}\r\n";

constexpr std::string_view kImageCachePrefix = "GImageCache_";
constexpr std::string_view kImageCacheNew = "=new Image();\r\n";
constexpr std::string_view kImageCacheSource = ".src=\"";
constexpr std::string_view kImageCacheEnd = "\";";

// ---- helpers --------------------------------------------------------------------------------------------------

// Joins the text constants above with the strings they frame (the standard library joins no string views).
std::string operator+(std::string_view A, std::string_view B) {
  std::string result(A);
  result += B;
  return result;
}

// FNV-1a over the letters in lower case: names that differ only in case hash alike.
std::size_t CaseFreeHash(std::string_view AName) noexcept {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : AName) {
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    hash = (hash ^ static_cast<unsigned char>(lower)) * 0x100000001b3ull;
  }
  return static_cast<std::size_t>(hash ^ (hash >> 29));
}

// Script pieces come in many small appends: a piece of text starts with room for several, not one at a time.
void MakeRoom(std::string& ATarget, std::size_t AMore) {
  const std::size_t needed = ATarget.size() + AMore;
  if (needed > ATarget.capacity()) ATarget.reserve(std::max({needed, 2 * ATarget.capacity(), kFirstRoom}));
}

// The text and a line break; nothing for an empty text.
void AppendLine(std::string& ATarget, const std::string& AText) {
  if (AText.empty()) return;
  MakeRoom(ATarget, AText.size() + kCRLF.size());
  ATarget += AText;
  ATarget += kCRLF;
}

// The text, ended by a line break unless it ends with one already.
void AppendOnce(std::string& ATarget, const std::string& AText) {
  MakeRoom(ATarget, AText.size() + kCRLF.size());
  ATarget += AText;
  if (!EndsStr(kCRLF, AText)) ATarget += kCRLF;
}

// The text of a hidden input named AName (written as given: names are escaped by their makers); an empty name
// writes no name attribute, as an empty attribute value is never written.
std::string HiddenInputText(std::string_view AName) {
  std::string text;
  text.reserve(kHiddenInputOpen.size() + kHiddenInputNameOpen.size() + AName.size() + kHiddenInputNameClose.size() +
               kHiddenInputClose.size());
  text += kHiddenInputOpen;
  if (!AName.empty()) {
    text += kHiddenInputNameOpen;
    text += AName;
    text += kHiddenInputNameClose;
  }
  text += kHiddenInputClose;
  return text;
}

void AddOnce(TStringList& AList, const std::string& AName) {
  if (AList.IndexOf(AName) < 0) AList.Add(AName);
}

// Whether the URLs of built-in files carry the version: when the runtime serves them itself.
bool VersionedBuiltInFiles() {
  const IKVControllerSettings* controller = ServerControllerSettings();
  return GAppType == atStandAlone || (controller != nullptr && controller->GetUseInternalFiles());
}

TKVBrowser BrowserOf(TKVApplication* ASession) {
  const IKVFormSession* session = FormSession(ASession);
  return session != nullptr ? session->GetBrowserType().Browser : brUnknown;
}

template <class F>
std::string JoinNonEmpty(const TStringList& AList, F AWrite) {
  std::string result;
  for (int i = 0; i < AList.Count(); ++i)
    if (!AList.StringRef(i).empty()) result += AWrite(AList.StringRef(i));
  return result;
}

// The list the names an input control posts under are asked into, one control after another. Emptied line by line
// from the end, it keeps its room: a page asks it of most of its controls, and a list emptied as a whole gives its
// room back and takes it anew for the next control's name.
class TInputNameList : public TStringList {
 public:
  void Clear() override {
    for (int i = Count() - 1; i >= 0; --i) Delete(i);
  }
};

}  // namespace

// ---- TKVScriptPieces ----------------------------------------------------------------------------------------------

const std::string& TKVScriptPieces::Text() const {
  if (FPieces.size() == 1) return FPieces.front();
  std::string joined;
  joined.reserve(Size());
  AppendTo(joined);
  FPieces.clear();
  FPieces.push_back(std::move(joined));
  return FPieces.front();
}

std::size_t TKVScriptPieces::Size() const noexcept {
  std::size_t size = 0;
  for (const std::string& piece : FPieces) size += piece.size();
  return size;
}

void TKVScriptPieces::Take(std::string& APiece) {
  if (APiece.empty()) return;
  FPieces.push_back(std::move(APiece));
  APiece.clear();
}

void TKVScriptPieces::AppendTo(std::string& AText) const {
  for (const std::string& piece : FPieces) AText += piece;
}

void TKVScriptPieces::Clear() noexcept {
  FPieces.resize(1);
  FPieces.front().clear();
}

// ---- TKVBaseHTMLPageContext ---------------------------------------------------------------------------------------

TKVBaseHTMLPageContext::TKVBaseHTMLPageContext(TKVApplication* ASession)
    : TKVBasePageContext(ASession),
      FFormTag(TKVHTMLTag::Create(kFormTagName)),
      FBodyTag(TKVHTMLTag::Create(kBodyTagName)),
      FBrowser(BrowserOf(ASession)) {}

void TKVBaseHTMLPageContext::AppendHiddenInput(std::string_view AName) {
  const std::size_t hash = CaseFreeHash(AName);
  if (HasHiddenInput(AName, hash)) return;
  FFormTag->GetContents().AddText({})->TakeText(HiddenInputText(AName));
  if (FHiddenInputNames.capacity() < kFirstHiddenInputNameRoom) FHiddenInputNames.reserve(kFirstHiddenInputNameRoom);
  FHiddenInputs.push_back(THiddenInputName{static_cast<std::uint32_t>(FHiddenInputNames.size()),
                                           static_cast<std::uint32_t>(AName.size()), hash});
  FHiddenInputNames += AName;
  AddHiddenInputSlot(hash, static_cast<std::uint32_t>(FHiddenInputs.size()));
}

void TKVBaseHTMLPageContext::AppendHiddenInputsOf(IKVInputControl& AInput) {
  // Each control is handed an empty list, as a list of its own would be.
  if (!FInputNames) FInputNames = std::make_unique<TInputNameList>();
  TStringList& names = *FInputNames;
  if (names.Count() > 0) names.Clear();
  AInput.GetInputControlNames(&names);
  for (int i = 0; i < names.Count(); ++i) AppendHiddenInput(names.StringRef(i));
}

std::string_view TKVBaseHTMLPageContext::HiddenInputName(std::size_t AIndex) const noexcept {
  const THiddenInputName& name = FHiddenInputs[AIndex];
  return std::string_view(FHiddenInputNames).substr(name.Offset, name.Length);
}

const TStringList& TKVBaseHTMLPageContext::HiddenInputs() const {
  // Names are only ever appended until a clear empties both: a list as long as the names holds them all.
  if (!FHiddenInputList) FHiddenInputList = std::make_unique<TStringList>();
  TStringList& list = *FHiddenInputList;
  if (static_cast<std::size_t>(list.Count()) == FHiddenInputs.size()) return list;
  list.Clear();
  for (std::size_t i = 0; i < FHiddenInputs.size(); ++i) list.Add(std::string(HiddenInputName(i)));
  return list;
}

bool TKVBaseHTMLPageContext::HasHiddenInput(std::string_view AName, std::size_t AHash) const noexcept {
  if (FHiddenInputSlots.empty()) return false;
  const std::size_t mask = FHiddenInputSlots.size() - 1;
  for (std::size_t i = AHash & mask;; i = (i + 1) & mask) {
    const std::uint32_t slot = FHiddenInputSlots[i];
    if (slot == 0) return false;
    if (FHiddenInputs[slot - 1].Hash == AHash && SameText(HiddenInputName(slot - 1), AName)) return true;
  }
}

void TKVBaseHTMLPageContext::AddHiddenInputSlot(std::size_t AHash, std::uint32_t AIndex) {
  if (2 * FHiddenInputs.size() > FHiddenInputSlots.size()) {
    std::size_t size = kFirstHiddenInputSlots;
    while (size < 2 * FHiddenInputs.size()) size *= 2;
    FHiddenInputSlots.assign(size, 0);
    for (std::size_t i = 0; i < FHiddenInputs.size(); ++i) {
      std::size_t at = FHiddenInputs[i].Hash & (size - 1);
      while (FHiddenInputSlots[at] != 0) at = (at + 1) & (size - 1);
      FHiddenInputSlots[at] = static_cast<std::uint32_t>(i + 1);
    }
    return;
  }
  const std::size_t mask = FHiddenInputSlots.size() - 1;
  std::size_t at = AHash & mask;
  while (FHiddenInputSlots[at] != 0) at = (at + 1) & mask;
  FHiddenInputSlots[at] = AIndex;
}

void TKVBaseHTMLPageContext::Clear(bool APartial) {
  inherited::Clear(APartial);
  FBodyTag->Params().Clear();
  if (APartial) return;
  FFormTag->Contents().Clear();
  FHiddenInputNames.clear();
  FHiddenInputs.clear();
  if (FHiddenInputList) FHiddenInputList->Clear();
  std::fill(FHiddenInputSlots.begin(), FHiddenInputSlots.end(), 0);
  FBodyTag->Contents().Clear();
}

// ---- TKVPageContext40: files --------------------------------------------------------------------------------------

TKVPageContext40::TKVPageContext40(TKVApplication* ASession)
    : TKVBaseHTMLPageContext(ASession), FStyleTag(TKVHTMLTag::Create(kStyleTagName)) {
  ResetStyleTag();
}

void TKVPageContext40::ResetStyleTag() {
  FStyleRules = nullptr;
  FStyleTag->Params().Clear();
  FStyleTag->Contents().Clear();
  FStyleTag->AddStringParam(kStyleTypeParam, kStyleType);
  FStyleTag->Contents().AddText(kCRLF);
}

void TKVPageContext40::AddScriptFile(const std::string& AName) { AddOnce(FScriptFiles, AName); }

void TKVPageContext40::AddPreScriptFile(const std::string& AName) { AddOnce(FPreScriptFiles, AName); }

void TKVPageContext40::AddLinkFile(const std::string& AName) { AddOnce(FLinkFiles, AName); }

namespace {

// The URL bases and the versioning of the script elements of one page, asked for once for all of its files.
struct TScriptFileBases {
  std::string Internal;
  std::string Application;
  bool Versioned = false;
};

TScriptFileBases ScriptFileBasesOf(TKVApplication* ASession) {
  TScriptFileBases bases;
  if (const IKVFormSession* session = FormSession(ASession)) {
    bases.Internal = session->GetInternalURLBase();
    bases.Application = session->GetAppURLBase();
  }
  bases.Versioned = VersionedBuiltInFiles();
  return bases;
}

void AppendScriptFile(std::string& AText, const TScriptFileBases& ABases, const std::string& AName) {
  AText += kScriptFileOpen;
  if (StartsStr(kBuiltInScriptFolder, AName)) {
    AText += ABases.Internal;
    AText += AName;
    if (ABases.Versioned) {
      AText += kVersionSeparator;
      AText += KVRuntimeVersion;
    }
  } else {
    AText += ABases.Application;
    AText += AName;
  }
  AText += kScriptFileClose;
}

std::string ScriptFilesOf(const TStringList& ANames, TKVApplication* ASession) {
  std::string text;
  bool any = false;
  for (int i = 0; i < ANames.Count() && !any; ++i) any = !ANames.StringRef(i).empty();
  if (!any) return text;
  const TScriptFileBases bases = ScriptFileBasesOf(ASession);
  for (int i = 0; i < ANames.Count(); ++i)
    if (!ANames.StringRef(i).empty()) AppendScriptFile(text, bases, ANames.StringRef(i));
  return text;
}

}  // namespace

std::string TKVPageContext40::ScriptFile(const std::string& AName) const {
  std::string text;
  AppendScriptFile(text, ScriptFileBasesOf(WebApplication()), AName);
  return text;
}

std::string TKVPageContext40::LinkFile(const std::string& AName) const {
  return kLinkFileOpen + AName + kLinkFileClose;
}

std::string TKVPageContext40::RenderScriptFiles() const { return ScriptFilesOf(FScriptFiles, WebApplication()); }

std::string TKVPageContext40::RenderPreScriptFiles() const { return ScriptFilesOf(FPreScriptFiles, WebApplication()); }

std::string TKVPageContext40::RenderLinkFiles() const {
  return JoinNonEmpty(FLinkFiles, [this](const std::string& AName) { return LinkFile(AName); });
}

// ---- TKVPageContext40: start-up code ------------------------------------------------------------------------------

void TKVPageContext40::AddToInitProc(const std::string& AText) { AppendLine(FInitProc, AText); }

void TKVPageContext40::AddToInitProcFocusCode(const std::string& AText) { AppendLine(FInitProcFocusCode, AText); }

void TKVPageContext40::AddToInitProcNewWindowCode(const std::string& AText) {
  AppendLine(FInitProcNewWindowCode, AText);
}

void TKVPageContext40::AddToInitProcPageUnlockCode(const std::string& AText) {
  AppendLine(FInitProcPageUnlockCode, AText);
}

void TKVPageContext40::AddToInitProcDoLastCode(const std::string& AText) { AppendLine(FInitProcDoLastCode, AText); }

void TKVPageContext40::AddToUpdateInitProc(const std::string& AText) { AppendLine(FUpdateInitProc, AText); }

void TKVPageContext40::AddToUpdateInitProcFocusCode(const std::string& AText) {
  AppendLine(FUpdateInitProcFocusCode, AText);
}

void TKVPageContext40::AddToUpdateInitProcNewWindowCode(const std::string& AText) {
  AppendLine(FUpdateInitProcNewWindowCode, AText);
}

void TKVPageContext40::AddToUpdateInitProcPageUnlockCode(const std::string& AText) {
  AppendLine(FUpdateInitProcPageUnlockCode, AText);
}

void TKVPageContext40::AddToUpdateControlsProc(const std::string& AText) { AppendLine(FUpdateControlsProc, AText); }

void TKVPageContext40::AddToKVCLInitProc(const std::string& AText) { AppendLine(FKVCLInitProc.Tail(), AText); }

void TKVPageContext40::AddToOnReady(const std::string& AText) { FOnReady += AText; }

std::string TKVPageContext40::GetInitProc() const {
  return FInitProc + FInitProcPageUnlockCode + FInitProcFocusCode + FInitProcNewWindowCode + FInitProcDoLastCode;
}

std::string TKVPageContext40::GetUpdateInitProc() const {
  // The focus and new-window code run after the browser has applied the update.
  return FUpdateInitProc + FUpdateInitProcPageUnlockCode + kDeferredOpen +
         TKVBaseHTMLControl::TextToJSStringLiteral(FUpdateInitProcFocusCode + FUpdateInitProcNewWindowCode) +
         kDeferredClose;
}

std::string TKVPageContext40::GetOnReadyProc() const {
  if (FOnReady.empty()) return {};
  return kReadyOpen + FOnReady + kReadyClose;
}

// ---- TKVPageContext40: page script, validations, styles -----------------------------------------------------------

void TKVPageContext40::AddToJavaScriptOnce(const std::string& AText) { AppendOnce(FJavaScript.Tail(), AText); }

void TKVPageContext40::AddValidation(const std::string& ACondition, const std::string& AMessage) {
  FValidationConditions.Add(ACondition);
  FValidationMessages.Add(AMessage);
}

void TKVPageContext40::AddStyle(const std::string& AText) { FStyleTag->Contents().AddText(AText); }

void TKVPageContext40::TakeStyle(std::string&& AText) { FStyleTag->Contents().AddText({})->TakeText(std::move(AText)); }

std::string& TKVPageContext40::StyleRulesToAppend() {
  TKVMarkupLanguageTagCollection& contents = FStyleTag->Contents();
  // Texts side by side are written one after the other, exactly as one text holding both. A text whose room is
  // nearly used up is followed by a new one twice its size instead of growing: growing would copy every rule
  // written so far again (a page of many controls did so several times per render).
  std::size_t room = kFirstStyleRoom;
  if (FStyleRules != nullptr && contents.Count() > 0) {
    const TKVMarkupLanguageElement* last = contents.GetHTMLElement(contents.Count() - 1);
    if (last == FStyleRules && last->ClassType() == &TKVTextElement::StaticClass()) {
      std::string& text = FStyleRules->TextToAppend();
      if (text.capacity() - text.size() >= kStyleRuleRoom) return text;
      room = std::min(2 * text.capacity(), kLargestStyleRoom);
    }
  }
  FStyleRules = contents.AddText({});
  FStyleRules->TextToAppend().reserve(room);
  return FStyleRules->TextToAppend();
}

void TKVPageContext40::FinalizeContext() {
  AddToJavaScriptOnce(std::string(kValidateOpen));
  for (int i = 0; i < FValidationConditions.Count(); ++i)
    AddToJavaScriptOnce(kValidationIf + FValidationConditions.StringRef(i) + kValidationThen +
                        FValidationMessages.StringRef(i) + kValidationEnd);
  AddToJavaScriptOnce(std::string(kValidateClose));
}

void TKVPageContext40::AppendContext(TKVBaseComponentContext* AContext) {
  auto* component = ObjectAs<TKVCompContext>(AContext);
  if (component == nullptr) return;
  // Most components bring script and client-object code only: the empty parts are passed over here.
  if (!component->FInitProc.empty()) AddToInitProc(component->FInitProc);
  // The script pieces are handed over, ended as AddToJavaScriptOnce and AddToKVCLInitProc end them.
  if (std::string& script = component->FJavaScript; !script.empty()) {
    if (!std::string_view(script).ends_with(kCRLF)) script += kCRLF;
    FJavaScript.Take(script);
  }
  if (std::string& initProc = component->FKVCLInitProc; !initProc.empty()) {
    initProc += kCRLF;
    FKVCLInitProc.Take(initProc);
  }
  if (!component->FUpdateInitProc.empty()) AddToUpdateInitProc(component->FUpdateInitProc);
  if (!component->FInitProcDoLastCode.empty()) AddToInitProcDoLastCode(component->FInitProcDoLastCode);
  // Moved, not copied: a context that reaches the page twice (a control placed by a template of another
  // container) must not repeat its script.
  component->FInitProc.clear();
  component->FJavaScript.clear();
  component->FKVCLInitProc.clear();
  component->FUpdateInitProc.clear();
  component->FInitProcDoLastCode.clear();
}

void TKVPageContext40::Clear(bool APartial) {
  inherited::Clear(APartial);
  FScriptFiles.Clear();
  FJavaScript.Clear();
  FInitProc.clear();
  FKVCLInitProc.Clear();
  FValidationConditions.Clear();
  FValidationMessages.Clear();
  if (!APartial) ResetStyleTag();
  FUpdateControlsProc.clear();
  FUpdateInitProc.clear();
}

// ---- TKVCompContext -----------------------------------------------------------------------------------------------

TKVCompContext::TKVCompContext(TComponent* AComponent, TKVBasePageContext* APageContext,
                               TKVContainerContext* AContainerContext)
    : TKVBaseComponentContext(AComponent, APageContext, AContainerContext), FBrowser(BrowserOf(WebApplication())) {}

TKVBaseHTMLPageContext* TKVCompContext::HTMLPageContext() const noexcept {
  return ObjectAs<TKVBaseHTMLPageContext>(PageContext());
}

TKVPageContext40* TKVCompContext::PageContext40() const noexcept {
  return ObjectAs<TKVPageContext40>(PageContext());
}

TKVHTMLTag* TKVCompContext::GetHTMLTag() const noexcept { return ObjectAs<TKVHTMLTag>(GetMLTag()); }

void TKVCompContext::SetHTMLTag(TOwned<TKVHTMLTag> ATag) { SetMLTag(std::move(ATag)); }

void TKVCompContext::AddScriptFile(const std::string& AName) {
  if (TKVPageContext40* page = PageContext40()) page->AddScriptFile(AName);
}

void TKVCompContext::AddStyle(const std::string& AText) {
  if (TKVPageContext40* page = PageContext40()) page->AddStyle(AText);
}

void TKVCompContext::AddValidation(const std::string& ACondition, const std::string& AMessage) {
  if (TKVPageContext40* page = PageContext40()) page->AddValidation(ACondition, AMessage);
}

void TKVCompContext::AddToInitProc(const std::string& AText) { AppendLine(FInitProc, AText); }

void TKVCompContext::AddToInitProcDoLastCode(const std::string& AText) { AppendLine(FInitProcDoLastCode, AText); }

void TKVCompContext::AddToKVCLInitProc(const std::string& AText) { AppendLine(FKVCLInitProc, AText); }

void TKVCompContext::AddToUpdateInitProc(const std::string& AText) { FUpdateInitProc += AText; }

void TKVCompContext::AddToJavaScriptOnce(const std::string& AText) { AppendOnce(FJavaScript, AText); }

void TKVCompContext::CacheImage(const std::string& AName, const std::string& AURL) {
  AddToJavaScriptOnce(kImageCachePrefix + AName + kImageCacheNew + kImageCachePrefix + AName + kImageCacheSource +
                      AURL + kImageCacheEnd);
}

}  // namespace korvella
