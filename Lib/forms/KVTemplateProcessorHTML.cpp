// The HTML template processor (see KVTemplateProcessorHTML.h). The template is read with the runtime's one
// tokenizer (KVCopyParser): plain text is copied up to the next "<" or "{", where a control tag or an HTML tag is
// taken apart.
#include "Lib/forms/KVTemplateProcessorHTML.h"

#include <algorithm>
#include <string_view>

#include "Lib/core/KVCopyParser.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVStreams.h"
#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVBaseHTMLInterfaces.h"
#include "Lib/forms/KVContainer.h"
#include "Lib/forms/KVFormSession.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/forms/KVRenderContext.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kCRLF = "\r\n";
constexpr std::string_view kHTMLExtension = ".html";
// Written at a form's or region's BODY when formOpen holds in WriteTag, and closed by kFormClose
// at the matching /BODY.
constexpr std::string_view kInlineForm =
    "<FORM onSubmit=\"return FormDefaultSubmit();\" style=\"display:inline;\">";
constexpr std::string_view kFormClose = "</FORM>\r\n";
constexpr std::string_view kCharSetOpen = "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=";
constexpr std::string_view kCharSetClose = "\">\r\n";
// Attribute text naming this relative folder is rewritten to the application's files URL, and
// kAppPrefix is removed outright (see RewriteAttributes).
constexpr std::string_view kFilesFolder = "../files/";
constexpr std::string_view kAppPrefix = "/$";
// Longest language code LanguageOf accepts.
constexpr std::size_t kMaxLanguage = 8;
// Style properties the template's layout owns; the rest of a control's style is kept.
constexpr std::string_view kLayoutProperties[] = {"position", "left", "top", "width", "height", "z-index"};

std::string Trimmed(std::string_view AText) {
  const std::size_t first = AText.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = AText.find_last_not_of(" \t\r\n");
  return std::string(AText.substr(first, last - first + 1));
}

// Replaces every occurrence of AOld (ignoring case) by ANew.
std::string ReplaceIgnoringCase(std::string AText, std::string_view AOld, std::string_view ANew) {
  // Searches a lower-cased copy but copies the original text between matches, so text outside the
  // matches keeps its case; positions agree because lower-casing keeps the length. An empty AOld
  // returns the text unchanged. Example: "SRC=../Files/a.gif" with "../files/" → "/app/files/"
  // gives "SRC=/app/files/a.gif".
  if (AOld.empty()) return AText;
  const std::string lowerOld = LowerCase(AOld);
  std::string result;
  std::size_t at = 0;
  const std::string lower = LowerCase(AText);
  for (std::size_t found = lower.find(lowerOld); found != std::string::npos; found = lower.find(lowerOld, at)) {
    result.append(AText, at, found - at);
    result += ANew;
    at = found + AOld.size();
  }
  result.append(AText, at, std::string::npos);
  return result;
}

// The attributes of a tag as (name, value) pairs; values may be quoted with double or single quotes and hold blanks.
std::vector<std::pair<std::string, std::string>> SplitAttributes(std::string_view AText) {
  // Names keep their case, line breaks count as blanks and blanks may surround "=": bgcolor =
  // "#fff" onLoad='init()' nowrap gives (bgcolor, #fff), (onLoad, init()), (nowrap, ""). An
  // unclosed quote takes the rest.
  std::vector<std::pair<std::string, std::string>> result;
  std::size_t i = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (i < AText.size()) {
    while (i < AText.size() && blank(AText[i])) ++i;
    const std::size_t start = i;
    while (i < AText.size() && !blank(AText[i]) && AText[i] != '=') ++i;
    std::string name(AText.substr(start, i - start));
    std::string value;
    while (i < AText.size() && blank(AText[i])) ++i;
    if (i < AText.size() && AText[i] == '=') {
      ++i;
      while (i < AText.size() && blank(AText[i])) ++i;
      if (i < AText.size() && (AText[i] == '"' || AText[i] == '\'')) {
        const char quote = AText[i++];
        const std::size_t end = AText.find(quote, i);
        value = std::string(AText.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
        i = end == std::string_view::npos ? AText.size() : end + 1;
      } else {
        const std::size_t vstart = i;
        while (i < AText.size() && !blank(AText[i])) ++i;
        value = std::string(AText.substr(vstart, i - vstart));
      }
    }
    if (!name.empty()) result.emplace_back(std::move(name), std::move(value));
  }
  return result;
}

// A style text split at ":" and ";" into (name, value) pairs, both trimmed.
std::vector<std::pair<std::string, std::string>> SplitStyle(std::string_view AStyle) {
  // Declarations without ":" are skipped and the last need not end with ";": "position:absolute;
  // color : red;;x" gives (position, absolute), (color, red).
  std::vector<std::pair<std::string, std::string>> result;
  while (!AStyle.empty()) {
    const std::size_t end = AStyle.find(';');
    const std::string_view declaration = AStyle.substr(0, end);
    // AStyle moves past the declaration before the colon test, so skipping a declaration still
    // advances the loop.
    AStyle = end == std::string_view::npos ? std::string_view() : AStyle.substr(end + 1);
    const std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = Trimmed(declaration.substr(0, colon));
    if (!name.empty()) result.emplace_back(std::move(name), Trimmed(declaration.substr(colon + 1)));
  }
  return result;
}

// Accepts ASCII letters only; the empty string passes, which is why LanguageOf rejects it
// separately.
bool IsLetters(std::string_view AText) {
  return std::all_of(AText.begin(), AText.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

}  // namespace

// ---- TKVTemplateFiles ---------------------------------------------------------------------------------------------------

TKVTemplateFiles::TKVTemplateFiles(std::string ADefault, std::string AIE, std::string ANetscape6,
                                   std::string ANetscape7, std::string AOpera)
    : Default(std::move(ADefault)), IE(std::move(AIE)), Netscape6(std::move(ANetscape6)),
      Netscape7(std::move(ANetscape7)), Opera(std::move(AOpera)) {}

void TKVTemplateFiles::AssignTo(TPersistent* Dest) const {
  // Copies the five names when Dest is another TKVTemplateFiles; any other destination goes to the
  // inherited AssignTo.
  auto* target = dynamic_cast<TKVTemplateFiles*>(Dest);
  if (target == nullptr) {
    inherited::AssignTo(Dest);
    return;
  }
  target->Default = Default;
  target->IE = IE;
  target->Netscape6 = Netscape6;
  target->Netscape7 = Netscape7;
  target->Opera = Opera;
}

// ---- the working state of one run -----------------------------------------------------------------------------------------

struct TKVTemplateProcessorHTML::TRun {
  TKVRenderStream* Stream = nullptr;
  TKVPageContext40* Page = nullptr;
  TKVContainerContext* Container = nullptr;
  // Names the template places, upper-cased.
  std::set<std::string> Placed;
  // Set once output may begin: after the head is written for a form, or at BODY for a region or
  // frame. Until then flush and WriteTag write nothing unless IsForm.
  bool HeadWritten = false;
  bool IsForm = false;
  bool IsRegion = false;
  // A terminated session gets neither the inline form nor the page form at /BODY.
  bool Terminated = false;
  // False in the collecting pass, when Write drops everything; WriteControl and
  // MergeBodyAttributes also act on it.
  bool Writing = false;
  std::string AppURLBase;

  void Write(std::string_view AText) const {
    // Empty text and a missing stream are ignored as well.
    if (Writing && Stream != nullptr && !AText.empty()) Stream->WriteString(AText);
  }
};

// ---- TKVTemplateProcessorHTML ------------------------------------------------------------------------------------------

void TKVTemplateProcessorHTML::InitControl() {
  inherited::InitControl();
  // Defaults for a template processor: a master form tag, no frames, flow layout and rendered
  // styles.
  MasterFormTag = true;
  AllowFrames = false;
  LayoutType = ltFlow;
  RenderStyles = true;
}

void TKVTemplateProcessorHTML::SetTemplates(const TKVTemplateFiles* AValue) {
  // Copies the given names into the owned FTemplates rather than keeping the pointer; null or the
  // same object changes nothing.
  if (AValue != nullptr && AValue != FTemplates.get()) FTemplates->Assign(AValue);
}

bool TKVTemplateProcessorHTML::Able() {
  if (!Enabled) return false;
  const std::string path = TemplatePathname();
  // Able when enabled and either the template file exists or an OnBeforeProcess handler is set,
  // which can supply the stream itself.
  return (!path.empty() && FileExists(path)) || static_cast<bool>(OnBeforeProcess);
}

std::string TKVTemplateProcessorHTML::TemplatePathname() {
  const IKVControllerSettings* settings = ServerControllerSettings();
  const std::string folder = settings != nullptr ? settings->GetTemplateDir() : std::string();
  // With no Default name, one is derived from the container's class name, its first "." removed
  // and a leading T dropped: "TMainForm" gives "MainForm.html". It is stored in Default only when
  // that file exists, so later calls reuse it.
  if (FTemplates->Default.empty()) {
    if (IKVBaseContainer* container = CurrentContainer()) {
      std::string name = container->ContainerClassname();
      if (const std::size_t dot = name.find('.'); dot != std::string::npos) name.erase(dot, 1);
      if (!name.empty() && (name[0] == 'T' || name[0] == 't')) name.erase(0, 1);
      name += kHTMLExtension;
      std::string path;
      if (settings != nullptr && TryResolveContained(folder, name, path) && FileExists(path))
        FTemplates->Default = name;
    }
  }
  const std::string* chosen = &FTemplates->Default;
  const struct {
    TKVBrowser Browser;
    const std::string& Name;
  } variants[] = {{brNetscape7, FTemplates->Netscape7},
                  {brNetscape6, FTemplates->Netscape6},
                  {brIE, FTemplates->IE},
                  {brOpera, FTemplates->Opera}};
  // A name set for the session's browser replaces Default; Browser() matches at most one entry, so
  // the order does not matter.
  for (const auto& variant : variants)
    if (Browser() == variant.Browser && !variant.Name.empty()) chosen = &variant.Name;
  // No name at all gives "", which Process and Able treat as no template file.
  if (chosen->empty()) return {};
  // A template name never leads out of the template folder.
  std::string path;
  if (!TryResolveContained(folder, *chosen, path)) return {};
  return path;
}

std::string TKVTemplateProcessorHTML::LanguageOf(std::string_view AAcceptLanguage) {
  // Keeps the first entry of an Accept-Language header and its primary subtag: "de-CH,de;q=0.9"
  // gives "de". Anything with non-letters or over eight letters, such as "*", gives "", so only
  // letters reach the file name built from it.
  std::string_view language = AAcceptLanguage.substr(0, AAcceptLanguage.find(','));
  language = language.substr(0, language.find(';'));
  language = language.substr(0, language.find('-'));
  const std::string trimmed = Trimmed(language);
  if (trimmed.empty() || trimmed.size() > kMaxLanguage || !IsLetters(trimmed)) return {};
  return LowerCase(trimmed);
}

std::string TKVTemplateProcessorHTML::LanguageVariant(const std::string& APath, const std::string& ALanguage) {
  // The language goes before the first dot of the file name, not of the folders: "tpl/Main.html"
  // gives "tpl/Main.de.html", "tpl.v2/Main" gives "tpl.v2/Main.de". Only "/" separates folders
  // here.
  const std::size_t slash = APath.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = APath.find('.', nameStart);
  if (dot == std::string::npos) return APath + "." + ALanguage;
  return APath.substr(0, dot) + "." + ALanguage + APath.substr(dot);
}

void TKVTemplateProcessorHTML::Process(TKVRenderStream& AStream, TKVContainerContext* AContainerContext,
                                       TKVPageContext40* APageContext) {
  TKVApplication* application = APageContext != nullptr ? APageContext->WebApplication() : nullptr;
  const IKVFormSession* session = FormSession(application);
  // The browser type picks the browser-specific template in TemplatePathname.
  Initialize(session != nullptr ? session->GetBrowserType().Browser : brUnknown);
  std::string path = TemplatePathname();
  if (!path.empty() && session != nullptr) {
    const std::string language = LanguageOf(session->GetAcceptLanguage());
    if (!language.empty()) {
      const std::string variant = LanguageVariant(path, language);
      // The language variant replaces the plain template only when its file exists.
      if (FileExists(variant)) path = variant;
    }
  }
  std::unique_ptr<TStream> input;
  if (!path.empty() && FileExists(path)) input = std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyWrite);
  if (OnBeforeProcess) {
    // The handler receives the opened stream, or null when there is no file, together with its
    // ownership. Whatever it hands back, whether the same stream, another or null, is owned and
    // deleted here.
    TStream* handed = input.release();
    OnBeforeProcess(handed);
    input.reset(handed);
  }
  if (input) {
    const IKVControllerSettings* settings = ServerControllerSettings();
    const std::string master = session != nullptr ? session->GetActiveMasterTemplate() : std::string();
    std::string masterPath;
    // Only a form whose session names a master template resolving inside the template folder
    // passes its template and the master to MergeTemplates.
    if (HTML40FormInterface(GetCurrentContainer()) != nullptr && !master.empty() && settings != nullptr &&
        TryResolveContained(settings->GetTemplateDir(), master, masterPath) && FileExists(masterPath)) {
      TFileStream masterStream(masterPath, fmOpenRead | fmShareDenyWrite);
      MergeTemplates(input, masterStream);
    }
    // Rendering starts at the beginning of the stream, whatever position the handler or
    // MergeTemplates left.
    input->SetPosition(0);
    ProcessStream(AStream, *input, APageContext, AContainerContext);
  }
  if (!OnAfterProcess) return;
  TStream* handed = &AStream;
  OnAfterProcess(handed);
  // When a different stream comes back, it is taken over and deleted, and its whole content
  // replaces what was rendered; null or the render stream itself keeps the output.
  if (handed == nullptr || handed == &AStream) return;
  const std::unique_ptr<TStream> replaced(handed);
  replaced->SetPosition(0);
  AStream.SetSize(0);
  AStream.WriteString(ReadContentsFromStream(*replaced, replaced->Size()));
}

void TKVTemplateProcessorHTML::ProcessStream(TKVRenderStream& AStream, TStream& ATemplate,
                                             TKVPageContext40* APageContext, TKVContainerContext* AContainerContext) {
  TRun run;
  run.Stream = &AStream;
  run.Page = APageContext;
  run.Container = AContainerContext;
  TComponent* container = GetCurrentContainer();
  run.IsForm = HTML40FormInterface(container) != nullptr;
  run.IsRegion = !run.IsForm && HTML40ContainerInterface(container) != nullptr;
  const IKVFormSession* session = FormSession(APageContext != nullptr ? APageContext->WebApplication() : nullptr);
  run.Terminated = session != nullptr && session->IsTerminated();
  run.AppURLBase = session != nullptr ? session->GetAppURLBase() : std::string();
  const std::int64_t start = ATemplate.Position();
  // The first pass writes nothing but records placed controls and merges BODY attributes into the
  // page. The second writes, so WritePageForm knows the unplaced inputs and the head carries
  // OnLoad.
  RunPass(run, ATemplate, false);
  ATemplate.SetPosition(start > 0 ? 0 : start);
  // Reset so a region again drops everything before its BODY in the writing pass.
  run.HeadWritten = false;
  RunPass(run, ATemplate, true);
}

void TKVTemplateProcessorHTML::RunPass(TRun& ARun, TStream& ATemplate, bool AWrite) {
  ARun.Writing = AWrite;
  // Plain text the parser copies collects in pending and reaches the render stream only through
  // flush, so text outside a region's body can be discarded.
  TStringStream pending;
  TKVCopyParser parser(ATemplate, &pending);
  const auto flush = [&] {
    // Text before a region's or frame's BODY is not theirs.
    if (ARun.IsForm || ARun.HeadWritten) ARun.Write(pending.DataString());
    pending.Clear();
  };
  // Only the Korvella tag type stops at "{"; Borland tags "<#Name>" already start at "<".
  const std::string_view stops = TagType == ttKorvella ? "<{" : "<";
  for (;;) {
    parser.CopyTextUntil(stops);
    flush();
    const char token = parser.Token();
    if (token == toEOF) break;
    const std::string_view ahead = parser.PeekFromToken(2);
    const bool korvellaTag = token == '{' && ahead == "{%";
    const bool borlandTag = token == '<' && TagType == ttBorland && ahead == "<#";
    if (korvellaTag || borlandTag) {
      parser.AdvanceFromToken(2, false);
      const std::string name = Trimmed(parser.CopySkipToToken(korvellaTag ? '%' : '>', false));
      // An unclosed control tag, "{%" without "%" or "<#" without ">", is a parser error.
      if (parser.Token() == toEOF) TKVCopyParser::Error();
      parser.AdvanceFromToken(1, false);
      if (korvellaTag) {
        parser.SkipToNextToken(false, false, false);
        parser.CheckToken('}');
        parser.AdvanceFromToken(1, false);
      }
      WriteControl(ARun, name);
      continue;
    }
    if (token == '{') {
      // A lone "{" is copied into pending like plain text.
      parser.AdvanceFromToken(1, true);
      flush();
      continue;
    }
    // An HTML tag: everything up to its closing ">" outside quotes.
    const std::string inner = parser.CopySkipToToken('>', false);
    if (parser.Token() == toEOF) {
      // An unclosed HTML tag is written raw, under the same rule as flushed text, and ends the
      // pass.
      if (ARun.IsForm || ARun.HeadWritten) ARun.Write("<" + inner);
      break;
    }
    parser.AdvanceFromToken(1, false);
    WriteTag(ARun, parser, inner);
  }
}

void TKVTemplateProcessorHTML::WriteControl(TRun& ARun, const std::string& AName) {
  TKVContainerContext* context = ARun.Container;
  // Controls are looked up by upper-cased name. With no context, an empty name or an unknown
  // control, OnUnknownTag supplies the text, which is "" by default.
  TComponent* component = context != nullptr && !AName.empty() ? context->GetControlInstance(UpperCase(AName)) : nullptr;
  if (component == nullptr) {
    std::string value;
    DoUnknownTag(AName, value);
    ARun.Write(value);
    return;
  }
  std::string placed = UpperCase(AName);
  // Only the part after the last "." is recorded: "FRAME1.EDIT1" records "EDIT1", the form
  // WritePageForm compares with upper-cased HTML names.
  if (const std::size_t dot = placed.rfind('.'); dot != std::string::npos) placed.erase(0, dot + 1);
  ARun.Placed.insert(placed);
  IKVBaseHTMLComponent* html = BaseHTMLComponentInterface(component);
  // In the collecting pass, recording is all that happens.
  if (!ARun.Writing || html == nullptr) return;
  TKVBaseComponentContext* componentContext = context->GetComponentContext(UpperCase(AName));
  auto* tag = componentContext != nullptr ? ObjectAs<TKVHTMLTag>(componentContext->GetMLTag()) : nullptr;
  if (tag == nullptr) return;
  try {
    ARun.Write(html->MakeHTMLTag(tag));
  } catch (const EAbort&) {
    // An aborted control is left out of the page.
  }
}

std::string TKVTemplateProcessorHTML::RewriteAttributes(const TRun& ARun, std::string AAttributes) const {
  // With AppURLBase "/app", src="../Files/a.gif" becomes src="/app/files/a.gif" and href="/$/x"
  // becomes href="/x"; the "/$" removal also runs over the inserted base.
  AAttributes = ReplaceIgnoringCase(std::move(AAttributes), kFilesFolder, ARun.AppURLBase + "/files/");
  return KVStringReplace(AAttributes, kAppPrefix, "");
}

void TKVTemplateProcessorHTML::WriteTag(TRun& ARun, TKVCopyParser& AParser, const std::string& AInner) {
  const std::size_t blank = AInner.find_first_of(" \t\r\n");
  const std::string name = AInner.substr(0, blank);
  const std::string attributes =
      blank == std::string::npos ? std::string() : RewriteAttributes(ARun, AInner.substr(blank + 1));
  const std::string upper = UpperCase(name);
  if (upper == "HEAD") {
    // The template's HEAD tag is never copied; a form writes its own head at most once per pass,
    // and regions and frames write none.
    if (ARun.IsForm && !ARun.HeadWritten) WriteHead(ARun);
    return;
  }
  if (upper == "TITLE" && ARun.IsForm) {
    const std::string title = ARun.Page != nullptr ? ARun.Page->Title : std::string();
    // With no page title, the template's TITLE opening is written without its attributes and the
    // template's title text follows.
    if (title.empty()) {
      ARun.Write("<TITLE>");
      return;
    }
    // The form's title replaces the template's TITLE element.
    const bool writing = ARun.Writing;
    ARun.Writing = false;
    // Skips text and tags up to /TITLE or the end with writing off; the text the parser copied
    // meanwhile sits in pending.
    for (;;) {
      AParser.CopyTextUntil("<");
      if (AParser.Token() == toEOF) break;
      const std::string inner = AParser.CopySkipToToken('>', false);
      if (AParser.Token() != toEOF) AParser.AdvanceFromToken(1, false);
      if (UpperCase(Trimmed(inner)) == "/TITLE" || AParser.Token() == toEOF) break;
    }
    // Clears that copied title text so flush does not write it; this relies on the parser's output
    // being RunPass's TStringStream.
    static_cast<TStringStream*>(AParser.Output())->Clear();
    ARun.Writing = writing;
    ARun.Write("<TITLE>" + title + "</TITLE>" + std::string(kCRLF));
    return;
  }
  // The inline form is written unless the session is terminated, MasterFormTag is off or
  // GetNoFormTag holds.
  const bool formOpen = !ARun.Terminated && MasterFormTag && !GetNoFormTag();
  if (upper == "BODY") {
    if (ARun.IsForm) {
      // For a form, BODY writes the head if the template had none, then the page's body tag cut at
      // its last "</", then the inline form.
      MergeBodyAttributes(ARun, attributes);
      if (!ARun.HeadWritten) WriteHead(ARun);
      if (ARun.Writing && ARun.Page != nullptr) {
        std::string body = ARun.Page->BodyTag()->Render();
        if (const std::size_t close = body.rfind("</"); close != std::string::npos) body.erase(close);
        ARun.Write(body);
      }
      if (formOpen) ARun.Write(kInlineForm);
    } else if (ARun.IsRegion && formOpen) {
      ARun.HeadWritten = true;
      ARun.Write(kInlineForm);
    }
    // From here on a region or frame copies text as well.
    ARun.HeadWritten = true;
    return;
  }
  if (upper == "/BODY") {
    if (ARun.IsForm) {
      // At a form's /BODY the inline form is closed and the page form follows; a terminated
      // session gets neither.
      if (!ARun.Terminated) {
        if (formOpen) ARun.Write(kFormClose);
        WritePageForm(ARun);
      }
      ARun.Write("</BODY>");
    } else {
      if (ARun.IsRegion && formOpen) ARun.Write(kFormClose);
      // Copying stops for a region or frame, so text after its body is dropped until another BODY.
      ARun.HeadWritten = false;
    }
    return;
  }
  // Tags outside a region's body are dropped; the rest are written back with their rewritten
  // attributes trimmed.
  if (!ARun.IsForm && !ARun.HeadWritten) return;
  const std::string trimmed = Trimmed(attributes);
  ARun.Write("<" + name + (trimmed.empty() ? std::string() : " " + trimmed) + ">");
}

void TKVTemplateProcessorHTML::WriteHead(TRun& ARun) {
  // Set first so a later BODY does not write a second head.
  ARun.HeadWritten = true;
  std::string head = "<HEAD>" + std::string(kCRLF);
  const IKVControllerSettings* settings = ServerControllerSettings();
  const std::string charSet = settings != nullptr ? settings->GetCharSet() : std::string();
  // The charset META appears only when settings give a charset, and the page's STYLE only when it
  // has contents.
  if (!charSet.empty())
    head += std::string(kCharSetOpen) + EscapeHTMLQuotedAttribute(charSet) + std::string(kCharSetClose);
  head += HeadContent + std::string(kCRLF);
  if (ARun.Page != nullptr) {
    if (ARun.Page->StyleTag()->Contents().Count() > 0) head += ARun.Page->StyleTag()->Render();
    head += ScriptSection(ARun.Page);
  }
  ARun.Write(head);
}

void TKVTemplateProcessorHTML::MergeBodyAttributes(TRun& ARun, const std::string& AAttributes) {
  // Taken in the collecting pass, so that the start-up code the head carries holds OnLoad.
  if (ARun.Page == nullptr || ARun.Writing) return;
  TKVHTMLTag* body = ARun.Page->BodyTag();
  for (const auto& [name, value] : SplitAttributes(AAttributes)) {
    const std::string upper = UpperCase(name);
    // BGCOLOR is set only if the page's body has none, and ONLOAD goes into the page's init code
    // with ";" added. ONBLUR is appended to any existing onblur, and any other attribute replaces
    // the page's value under its lower-cased name. Values are HTML-escaped.
    if (upper == "BGCOLOR") {
      if (body->Params().ValueRef("bgcolor").empty()) body->AddStringParam("BGCOLOR", EscapeHTMLQuotedAttribute(value));
    } else if (upper == "ONLOAD") {
      ARun.Page->AddToInitProc(value + ";");
    } else if (upper == "ONBLUR") {
      body->Params().SetValue("onblur", std::string(body->Params().ValueRef("onblur")) + EscapeHTMLQuotedAttribute(value) + ";");
    } else {
      body->Params().SetValue(LowerCase(name), EscapeHTMLQuotedAttribute(value));
    }
  }
}

void TKVTemplateProcessorHTML::WritePageForm(TRun& ARun) {
  if (ARun.Page == nullptr || !ARun.Writing) return;
  std::string form = ARun.Page->FormTag()->Render();
  // An input control the template does not place posts nothing: its hidden field goes.
  TKVContainerContext* context = ARun.Container;
  for (int i = 0; context != nullptr && i < context->GetControlsCount(); ++i) {
    TComponent* component = context->GetControlInstanceFromIndex(i);
    IKVInputControl* input = InputInterface(component);
    IKVBaseHTMLComponent* html = BaseHTMLComponentInterface(component);
    // Input controls the template placed, and controls that are not HTML components, keep their
    // fields.
    if (input == nullptr || html == nullptr || ARun.Placed.contains(UpperCase(html->get_HTMLName()))) continue;
    TStringList names;
    input->GetInputControlNames(&names);
    for (int k = 0; k < names.Count(); ++k)
      form = KVStringReplace(form, "<input type=\"HIDDEN\" name=\"" + names.StringRef(k) + "\">", "");
  }
  ARun.Write(form);
}

void TKVTemplateProcessorHTML::ProcessControl(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext,
                                              TComponent* AComponent) {
  IKVHTML40Component* component = HTML40ComponentInterface(AComponent);
  TKVBaseComponentContext* context =
      component != nullptr && AContainerContext != nullptr ? AContainerContext->GetComponentContext(component->get_HTMLName())
                                                           : nullptr;
  auto* compContext = ObjectAs<TKVCompContext>(context);
  TKVMarkupLanguageTag* tag = context != nullptr ? context->GetMLTag() : nullptr;
  // The control's tag gets its rendered CSS class and a style: the rendered style, then its old
  // style minus layout properties. Old "position:absolute; left:10px; color:red" with rendered
  // "font-weight:bold;" gives "font-weight:bold;color:red;". Without RenderStyles the old style is
  // dropped; an empty result leaves no style.
  if (tag != nullptr && compContext != nullptr) {
    tag->Params().SetValue("class", EscapeHTMLQuotedAttribute(component->RenderCSSClass(compContext)));
    const std::string old = tag->Params().GetValue("style");
    tag->Params().SetValue("style", "");
    std::string kept;
    if (RenderStyles) {
      for (const auto& [name, value] : SplitStyle(old)) {
        // Property names compare case-sensitively, so "Left" is kept.
        if (std::find(std::begin(kLayoutProperties), std::end(kLayoutProperties), name) != std::end(kLayoutProperties))
          continue;
        kept.append(name).append(":").append(value).append(";");
      }
    }
    const std::string style = EscapeHTMLQuotedAttribute(component->RenderStyle(compContext)) + kept;
    if (!style.empty()) tag->Params().SetValue("style", style);
  }
  inherited::ProcessControl(AContainerContext, APageContext, AComponent);
}

std::string TKVTemplateProcessorHTML::RenderStyle(TComponent* AControl) {
  std::string style = inherited::RenderStyle(AControl);
  // Containers get position:relative added to the inherited style.
  if (HTML40ContainerInterface(AControl) != nullptr) style += "position:relative;";
  return style;
}

void TKVTemplateProcessorHTML::DoUnknownTag(const std::string& AName, std::string& VValue) {
  // Cleared first, so with no handler an unknown tag writes nothing.
  VValue.clear();
  if (OnUnknownTag) OnUnknownTag(AName, VValue);
}

}  // namespace korvella
