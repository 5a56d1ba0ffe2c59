// The default layout manager and the page writer.
#include "Lib/forms/KVLayoutMgrForm.h"

#include <string_view>

#include "Lib/core/KVGlobal.h"
#include "Lib/forms/KVBaseHTMLInterfaces.h"
#include "Lib/forms/KVContainer.h"
#include "Lib/forms/KVFormSession.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/forms/KVHTMLContainer.h"
#include "Lib/forms/KVLineWriter.h"
#include "Lib/forms/KVRenderContext.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kCRLF = "\r\n";
constexpr std::string_view kFormWrapper = "FORM";
constexpr std::string_view kDivWrapper = "DIV";
constexpr std::string_view kSubmitParam = "onSubmit";
constexpr std::string_view kSubmitScript = "return FormDefaultSubmit();";
constexpr std::string_view kResizeParam = "onResize";
constexpr std::string_view kResizeScript = "return Body_OnResize();";
constexpr std::string_view kResizeInit = "Body_OnResize();";

// The page's head, in order.
constexpr std::string_view kHTMLOpen = "<html><head>\r\n";
constexpr std::string_view kCharSetOpen = "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=";
constexpr std::string_view kCharSetClose = "\">";
constexpr std::string_view kNoCache =
    "<meta http-equiv=\"cache-control\" content=\"no-cache\">\r\n<meta http-equiv=\"pragma\" content=\"no-cache\">\r\n";
constexpr std::string_view kCompatibility = "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=5\">";
constexpr std::string_view kHTML5DocType = "<!doctype html>";
constexpr std::string_view kScriptType = "<meta http-equiv=\"Content-Script-Type\" content=\"text/javascript\">\r\n";
constexpr std::string_view kTitleOpen = "<Title>";
constexpr std::string_view kTitleClose = "</Title>\r\n";
constexpr std::string_view kPageEnter = "<meta http-equiv=\"Page-Enter\" content=\"blendTrans(Duration=0.25)\">\r\n";
constexpr std::string_view kHeadClose = "</head>\r\n";
constexpr std::string_view kHTMLClose = "</html>\r\n";
// The position of a control in its style, in order.
constexpr std::string_view kPositionAbsolute = "position: absolute; ";
constexpr std::string_view kPositionRelative = "position: relative; ";
constexpr std::string_view kLeftOpen = "left:";
constexpr std::string_view kTopOpen = "px; top:";
constexpr std::string_view kPositionClose = "px; ";
// Room for the page's styles, the body tag and the closing texts beyond the parts whose sizes are known.
constexpr std::size_t kPageSlack = 8192;

// Browser versions that need to be told not to emulate an older engine (unless the page is HTML 5).
bool NeedsCompatibilityMeta(TKVBrowserSubtype ASubType) {
  return ASubType == brsIE10 || ASubType == brsIE11 || ASubType == brsEdge;
}

// Consecutive input and submit controls share one wrapper element; anything else closes it. The wrapper's opening
// and closing texts frame the controls, which write themselves straight into the page's body: the markup is not
// copied out of a buffer of the wrapper's own.
class TWrapper {
 public:
  TWrapper(bool ADiv, TKVRenderStream& ABody) : FDiv(ADiv), FBody(ABody) {}

  void Add(IKVBaseHTMLComponent* AComponent, TKVHTMLTag* ATag) {
    if (!FTag) Start();
    AComponent->MakeHTMLTag(ATag, FBody);
  }
  // Closes an open wrapper; the next control starts a new one.
  void Flush() {
    if (!FTag) return;
    FTag->RenderClosing(FBody);
    FTag.reset();
  }

 private:
  void Start() {
    FTag = TKVHTMLTag::Create(FDiv ? kDivWrapper : kFormWrapper);
    if (!FDiv) FTag->AddStringParam(kSubmitParam, kSubmitScript);
    FTag->RenderOpening(FBody);
  }

  bool FDiv;
  TKVRenderStream& FBody;
  TOwned<TKVHTMLTag> FTag;
};

// The context the HTML name of the control at AIndex leads to. The control processing of this rendering noted it on
// the context when it found it so: it is taken from there, and asked for by name otherwise.
TKVBaseComponentContext* ContextByHTMLName(TKVContainerContext* AContainerContext, int AIndex, TComponent* AComponent,
                                           IKVBaseHTMLComponent* AHTML) {
  TKVBaseComponentContext* registered = AContainerContext->RegisteredContextFromIndex(AIndex);
  if (registered != nullptr && registered->NamedByHTMLName() && registered->Component() == AComponent)
    return registered;
  return AContainerContext->GetComponentContext(AHTML->get_HTMLName());
}

}  // namespace

void TKVLayoutMgrForm::InitControl() {
  inherited::InitControl();
  AllowFrames = true;
  LayoutType = ltGrid;
}

std::string TKVLayoutMgrForm::RenderStyle(TComponent* AControl) {
  std::string style;
  style.reserve(48);
  WritePosition(style, AControl);
  return style;
}

void TKVLayoutMgrForm::AppendRenderStyle(std::string& AText, TComponent* AControl) {
  if (ClassType() != &StaticClass()) {
    inherited::AppendRenderStyle(AText, AControl);
    return;
  }
  WritePosition(AText, AControl);
}

void TKVLayoutMgrForm::WritePosition(std::string& AText, TComponent* AControl) {
  IKVHTML40Control* control = HTML40ControlInterface(AControl);
  IKVBaseControl* base = BaseControlInterface(AControl);
  TComponent* container = GetCurrentContainer();
  if (control == nullptr || base == nullptr) return;
  if (HTML40FormInterface(container) == nullptr && HTML40ContainerInterface(container) == nullptr) return;
  const TKVStyleRenderOptions* options = control->get_StyleRenderOptions();
  if (options == nullptr || !options->RenderPosition || base->ParentContainer() == nullptr) return;
  // The position goes in as one line: its parts are put together on the stack and appended once; left and top come
  // from one look-up of the parent and the browser.
  const TPoint position = control->get_HTMLPosition();
  TKVLineWriter line(AText);
  line << (options->RenderAbsolute ? kPositionAbsolute : kPositionRelative) << kLeftOpen << position.X << kTopOpen
       << position.Y << kPositionClose;
  line.Flush();
}

void TKVLayoutMgrForm::ProcessControl(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext,
                                      TComponent* AComponent) {
  IKVHTML40Component* html40 = HTML40ComponentInterface(AComponent);
  if (AContainerContext == nullptr || html40 == nullptr || BaseComponentInterface(AComponent) == nullptr) {
    InsertClassID(AContainerContext, APageContext, true, AComponent);
    inherited::ProcessControl(AContainerContext, APageContext, AComponent);
    return;
  }
  // Both steps name the component by its HTML name and look its context up under it: that is done once.
  const std::string name = html40->get_HTMLName();
  TKVBaseComponentContext* context = AContainerContext->GetComponentContext(name);
  if (context != nullptr && context->Component() == AComponent) context->NoteNamedByHTMLName();
  InsertClassID(APageContext, true, html40, name, context);
  ProcessNamedControl(APageContext, AComponent, name, context);
}

void TKVLayoutMgrForm::ProcessControls(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) {
  inherited::ProcessControls(AContainerContext, APageContext);
  if (APageContext == nullptr || HTML40FormInterface(GetCurrentContainer()) == nullptr) return;
  APageContext->BodyTag()->AddStringParam(kResizeParam, kResizeScript);
  APageContext->AddToInitProc(std::string(kResizeInit));
}

void TKVLayoutMgrForm::Process(TKVRenderStream& AStream, TKVContainerContext* AContainerContext,
                               TKVPageContext40* APageContext) {
  // What this container's layout wrote last time gives the room, at once, for what it writes now.
  auto* container = ObjectAs<TKVContainer>(GetCurrentContainer());
  const std::int64_t start = AStream.Size();
  TKVRenderStream body;
  if (container != nullptr) {
    body.Reserve(container->RenderRoom());
    AStream.Reserve(static_cast<std::size_t>(start) + container->RenderRoom());
  }
  TWrapper wrapper(GetNoFormTag(), body);
  for (int i = 0; AContainerContext != nullptr && i < AContainerContext->GetControlsCount(); ++i) {
    TComponent* component = AContainerContext->GetControlInstanceFromIndex(i);
    IKVBaseHTMLComponent* html = BaseHTMLComponentInterface(component);
    if (html == nullptr) continue;
    auto* context = ObjectAs<TKVCompContext>(ContextByHTMLName(AContainerContext, i, component, html));
    if (context == nullptr) continue;
    if (!AContainerContext->CacheControls()) {
      context->SetMLTag(html->RenderMarkupLanguageTag(context));
      InsertClassID(AContainerContext, APageContext, false, component);
    }
    TKVHTMLTag* tag = context->GetHTMLTag();
    const bool inputOrSubmit = html->SupportsInput() || html->SupportsSubmit();
    if (BaseContainerInterface(component) != nullptr) {
      wrapper.Flush();
      if (tag == nullptr) continue;
      if (inputOrSubmit && ObjectAs<TKVHTMLContainer>(component) == nullptr)
        wrapper.Add(html, tag);
      else
        html->MakeHTMLTag(tag, body);
    } else if (tag != nullptr) {
      if (inputOrSubmit) {
        wrapper.Add(html, tag);
        continue;
      }
      wrapper.Flush();
      html->MakeHTMLTag(tag, body);
    }
  }
  wrapper.Flush();
  if (APageContext != nullptr && HTML40FormInterface(GetCurrentContainer()) != nullptr)
    WritePage(AStream, body, APageContext);
  else
    AStream.WriteRenderStream(body);
  if (container != nullptr) container->NoteRenderSize(static_cast<std::size_t>(AStream.Size() - start));
}

void TKVLayoutMgrForm::WritePage(TKVRenderStream& AStream, TKVRenderStream& ABody, TKVPageContext40* APageContext) {
  const IKVControllerSettings* settings = ServerControllerSettings();
  const IKVFormSession* session = FormSession(APageContext->WebApplication());
  const std::string docType = settings != nullptr ? settings->GetDocType() : std::string();
  const std::string charSet = settings != nullptr ? settings->GetCharSet() : std::string(KVDefaultCharSet);
  const TKVBrowserSubtype subType = session != nullptr ? session->GetBrowserType().SubType : brsNone;

  std::string head;
  if (!docType.empty()) head += docType + std::string(kCRLF);
  head += kHTMLOpen;
  if (!charSet.empty()) head += std::string(kCharSetOpen) + EscapeHTMLQuotedAttribute(charSet) + std::string(kCharSetClose);
  head += kNoCache;
  if (NeedsCompatibilityMeta(subType) && LowerCase(docType) != kHTML5DocType) head += kCompatibility;
  head += kScriptType;
  if (!APageContext->Title.empty()) head += std::string(kTitleOpen) + APageContext->Title + std::string(kTitleClose);
  // The page's script and its start-up code are the bulk of the head. With them and the body known, the page gets
  // its room before the first byte (the styles, the script files and the closing texts fit the slack); the script
  // section is then written straight into the page.
  const std::size_t scripts = APageContext->ScriptsSize();
  AStream.Reserve(static_cast<std::size_t>(AStream.Size() + ABody.Size()) + head.size() + scripts +
                  HeadContent.size() + kPageSlack);
  AStream.WriteString(head);
  APageContext->StyleTag()->Render(AStream);

  if (settings != nullptr && settings->GetPageTransitions()) AStream.WriteString(kPageEnter);
  if (std::string* text = AStream.BeginAppend()) {
    AppendScriptSection(*text, APageContext);
    AStream.EndAppend();
  } else {
    AStream.WriteString(ScriptSection(APageContext));
  }
  head.assign(HeadContent);
  head += kCRLF;
  head += kHeadClose;
  AStream.WriteString(head);

  if (session == nullptr || !session->IsTerminated()) APageContext->FormTag()->Render(ABody);
  APageContext->BodyTag()->Contents().TakeBuffer(ABody);
  APageContext->BodyTag()->Render(AStream);
  AStream.WriteString(kHTMLClose);
}

}  // namespace korvella
