// The HTML 4.0 page form (see KVForm.h): its settings, the whole page and the asynchronous reply it renders, and the
// processing of the requests its page sends.
#include "Lib/forms/KVForm.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Lib/core/KVException.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVPostTable.h"
#include "Lib/core/KVProtocol.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVSystem.h"
#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVBaseHTMLControl.h"
#include "Lib/forms/KVContainerLayout.h"
#include "Lib/forms/KVControl.h"
#include "Lib/forms/KVFormSession.h"
#include "Lib/forms/KVProgressIndicator.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// A window size the browser posted; a number outside 0 .. LargestWindowSize is as malformed as text that is none,
// and ADefault stands.
int PostedWindowSize(const std::string& AText, int ADefault) {
  int value = 0;
  if (!TryStrToInt(AText, value) || value < 0 || value > LargestWindowSize) return ADefault;
  return value;
}

// ---- exact texts ------------------------------------------------------------------------------------------------

constexpr std::string_view kCRLF = "\r\n";
// Tab orders of this many controls or more are indexed for a render, as the other component lists are.
constexpr std::size_t kRealTabIndexFrom = 128;
constexpr std::string_view kReleaseLock = "ReleaseLock();";
constexpr std::string_view kStaticInit = "StaticInit();";
constexpr std::string_view kActivateLockOn = "GActivateLock = true;";
constexpr std::string_view kActivateLockOff = "GActivateLock = false;";
constexpr std::string_view kInitRects = "InitRects(%d, %d);";
constexpr std::string_view kInitObjects = "InitKVCLObjects();";
constexpr std::string_view kPageScripts[] = {"/js/KVCommon.js", "/js/KVCL.js", "/js/KVAjax.js"};
constexpr std::string_view kMarginFix =
    "if (document.body.leftMargin < 0 && document.body.topMargin < 0) {\r\n  document.body.leftMargin = 0;\r\n"
    "  document.body.topMargin = 0;\r\n}";

constexpr std::string_view kXPThemeMeta = "<META HTTP-EQUIV=\"MSThemeCompatible\" Content=\"";
constexpr std::string_view kGeneratorMeta = "<META Name=\"GENERATOR\" content=\"Korvella v";
constexpr std::string_view kViewportMeta =
    "<meta name=\"viewport\" content=\"width=320; initial-scale=1.0; maximum-scale=1.0; user-scalable=0;\"/>";
constexpr std::string_view kImageToolbarMeta = "<META HTTP-EQUIV=\"imagetoolbar\" CONTENT=\"no\">";
constexpr std::string_view kExpiresMeta = "<META HTTP-EQUIV=\"Expires\" CONTENT=\"-1\">";
constexpr std::string_view kStyleSheetOpen =
    "<div id=\"submitform_stylesheet\"><link rel=\"stylesheet\" type=\"text/css\" href=\"";
constexpr std::string_view kStyleSheetClose = "\"></div>";

constexpr std::string_view kLockerOpen = "createKVLocker(\"";
constexpr std::string_view kLockerClose = "\");";
constexpr std::string_view kActivateLock = "ActivateLock();";
constexpr std::string_view kLoadingImage = "/gfx/loading.gif";
constexpr std::string_view kResizeFrameStyle = "position: absolute; left: -1000px; top: -1000px;";
// The size-report frame is off screen and only carries requests: keyboard users never tab into it, and assistive
// technology can name it.
constexpr std::string_view kResizeFrameTabIndex = "-1";
constexpr std::string_view kResizeFrameTitle = "Window size report";

constexpr std::string_view kScriptOpen = "<script language=\"Javascript\">";
constexpr std::string_view kScriptClose = "</script>";
constexpr std::string_view kNoProgressScripts =
    "<script language=\"Javascript\">var PreScript=false; PostScript=false;</script>";
constexpr std::string_view kNoAsyncProgressScripts =
    "<script language=\"Javascript\">var PreAsyncScript=false; PostAsyncScript=false;</script>";

// The default action (Enter in an edit) submits through the framework: the first submit element of the form the
// event came from names the submit, else the form's default action runs. Written for every current browser (the
// event of the window, its target or source element, the form's elements); a failure inside is reported
// asynchronously, so the handler still answers false and the browser never submits the bare form by itself.
constexpr std::string_view kDefaultSubmitWithHandler =
    "function FormDefaultSubmit()\r\n{ \r\n  try {\r\n    var ev = window.event;\r\n"
    "    var form = ev ? (ev.target || ev.srcElement) : null;\r\n"
    "    var items = form ? (form.elements || form.all) : null;\r\n    var i;\r\n"
    "    for (i = 0; items && i < items.length; i++) {\r\n"
    "      if (items[i].type == \"submit\") {\r\n"
    "        SubmitClickConfirm(items[i].name, \"default\", true, \"\");\r\n        return false;\r\n      }\r\n"
    "    }\r\n    SubmitClickConfirm(\"\", \"default\", true, \"\");\r\n"
    "  } catch (e) {\r\n    setTimeout(function () { throw e; }, 0);\r\n  }\r\n  return false;\r\n}";
constexpr std::string_view kDefaultSubmitWithout = "function FormDefaultSubmit()\r\n{return false;}";
constexpr std::string_view kPartialUpdate = "var GIsPartialUpdate=false;";
constexpr std::string_view kTopFunction = "function KVTop(){return window;}";
constexpr std::string_view kActiveControlGlobal = "var GActiveControl = null;";
constexpr std::string_view kFocusCode =
    "if (GActiveControl) { var xElem; xElem = FindFocus(GActiveControl); if (xElem != null) { xElem.focus();}}";
constexpr std::string_view kHistoryForward = "history.go(1);";
constexpr int kDefaultResizeTimeout = 1000;

constexpr std::string_view kHiddenPrefix = "HIDDEN_";
constexpr std::string_view kActionField = "KV_Action";
constexpr std::string_view kActionParamField = "KV_ActionParam";
constexpr std::string_view kFormClassField = "KV_FormClass";
constexpr std::string_view kDefaultParam = "default";
constexpr std::string_view kPreScriptExtension = ".JS";
constexpr std::string_view kFrameRectangleSuffix = "ParentRectangle";

// The form's own element of an asynchronous reply, and its hidden fields (each on a line of its own, one step in).
constexpr std::string_view kAsyncFormType = "KVFORM";
constexpr std::string_view kAsyncElementOpen = "<control";
constexpr std::string_view kAsyncElementClose = "</control>";
constexpr std::string_view kHiddenFieldOpen = "\r\n  <hiddenfield";
constexpr std::string_view kHiddenFieldClose = "</hiddenfield>";
constexpr std::string_view kIdAttribute = "id";
constexpr std::string_view kTypeAttribute = "type";
constexpr std::string_view kNoSubmitComponent = "Cannot find submit component.";
constexpr std::string_view kNoSubmitHandler = "Submit control (%s) does not have a handler.";
constexpr std::string_view kTrappedExceptions = "The following exception%s occured\r\n%s";

// ---- helpers ----------------------------------------------------------------------------------------------------

IKVFormSession* SessionOf(TKVApplication* ASession) { return FormSession(ASession); }

const IKVControllerSettings* Settings() { return ServerControllerSettings(); }

std::string Joined(const TStrings& AList) {
  std::string text = AList.Text();
  while (EndsStr(kCRLF, text)) text.erase(text.size() - kCRLF.size());
  return text;
}

// A hidden input of the page's form with its value as written (escaped by the caller).
// Tag and attribute names are written lower-case, as they are given here, which spares a lower-cased copy of each.
TKVHTMLTag* AddHiddenField(TKVHTMLTag& AForm, std::string_view AName, const std::string& AValue) {
  TKVHTMLTag* input = AForm.GetContents().AddTag("input");
  input->AddStringParam("type", "HIDDEN");
  input->AddStringParam("name", EscapeHTMLAttribute(AName));
  input->AddStringParam("value", AValue);
  return input;
}

// A script piece of the progress indicator: the function that runs the list, or "false" for an empty list.
std::string ProgressScript(std::string_view AGlobal, std::string_view AFunction, const TStrings& AList,
                           bool AReleaseLock) {
  if (AList.Count() == 0) return std::string(kScriptOpen) + "var " + std::string(AGlobal) + "=false;" + std::string(kScriptClose);
  return std::string(kScriptOpen) + "var " + std::string(AGlobal) + "=true; function " + std::string(AFunction) +
         "() {" + (AReleaseLock ? std::string(kReleaseLock) + std::string(kCRLF) : std::string()) + AList.Text() +
         "}" + std::string(kScriptClose);
}

bool IsVisibleControl(TComponent* AComponent) {
  IKVBaseControl* control = BaseControlInterface(AComponent);
  return control != nullptr && control->get_Visible();
}

bool IsEnabledControl(TComponent* AComponent) {
  auto* control = ObjectAs<TControl>(AComponent);
  return control == nullptr || control->Enabled();
}

std::string HTMLNameOf(TComponent* AComponent) {
  const auto* html = dynamic_cast<IKVBaseHTMLComponent*>(AComponent);
  return html != nullptr ? html->get_HTMLName() : AComponent->Name();
}

// Whether the page shows the component: a control that is not visible is not there for the browser, unless it is
// declared to take posts while invisible.
bool ShownToThePage(TComponent* AComponent) {
  return !isBaseControl(AComponent) || IsVisibleControl(AComponent) ||
         KVInterface<IKVSubmitInvisible>(AComponent) != nullptr;
}

// Whether a posted value may reach the component: shown to the page and enabled (its editability is the input
// interface's to tell).
bool TakesPostedValues(TComponent* AComponent) { return ShownToThePage(AComponent) && IsEnabledControl(AComponent); }

// The frame among a form's components that a component lies on, for the positions script.
TFrame* FrameOf(TComponent* AComponent) { return ObjectAs<TFrame>(AComponent); }

}  // namespace

// ---- TKVBackground ------------------------------------------------------------------------------------------------

TKVBackground::TKVBackground(std::string AFilename, bool AFixed, std::string AURL)
    : TKVFileReference(std::move(AFilename), std::move(AURL)), Fixed(AFixed) {}

void TKVBackground::AssignTo(TPersistent* Dest) const {
  inherited::AssignTo(Dest);
  if (auto* other = dynamic_cast<TKVBackground*>(Dest)) other->Fixed = Fixed;
}

// ---- settings -----------------------------------------------------------------------------------------------------

void TKVForm::InitControl() {
  inherited::InitControl();
  SetShowHint(true);
  FHTML40Implementation = std::make_unique<TKVHTML40ContainerImplementation>(this);
}

void TKVForm::Dispose(bool AFreeing) {
  FPageContext.reset();
  // The render context that waits between requests goes before the controls: it would otherwise hear of each one
  // freed and search its watch for it, which makes freeing a big form quadratic in its controls.
  set_ContainerContext(nullptr);
  inherited::Dispose(AFreeing);
}

void TKVForm::SetProgressIndicator(TKVProgressIndicator* AValue) {
  if (FProgressIndicator == AValue) return;
  if (FProgressIndicator != nullptr) FProgressIndicator->RemoveFreeNotification(this);
  FProgressIndicator = AValue;
  if (AValue != nullptr) AValue->FreeNotification(this);
  if (FPageContext) FPageContext->ProgressIndicator = AValue;
}

void TKVForm::SetActiveControlComponent(TComponent* AControl) {
  if (FActiveControl == AControl) return;
  if (FActiveControl != nullptr) FActiveControl->RemoveFreeNotification(this);
  FActiveControl = AControl;
  if (AControl != nullptr) AControl->FreeNotification(this);
  IKVFormSession* session = SessionOf(GetWebApplication());
  if (AControl != nullptr && session != nullptr && session->AnsweringCallBack()) FFocusName = HTMLNameOf(AControl);
}

void TKVForm::SetActiveControl(IKVHTML40Control* AControl) {
  SetActiveControlComponent(AControl != nullptr ? dynamic_cast<TComponent*>(AControl) : nullptr);
}

void TKVForm::set_LayoutMgr(TKVContainerLayout* AValue) { BindLayoutMgr(AValue); }

void TKVForm::Loaded() {
  if (!ComponentState().Contains(csDesigning)) {
    RequestAlign();
    const IKVControllerSettings* settings = Settings();
    if (FStyleSheet->Empty() && settings != nullptr && settings->GetStyleSheet() != nullptr)
      FStyleSheet->Assign(settings->GetStyleSheet());
  }
  inherited::Loaded();
}

void TKVForm::SetKVAJAXNotifier(TComponent* ANotifier) {
  if (ANotifier == FNotifier) return;
  if (FNotifier != nullptr) FNotifier->RemoveFreeNotification(this);
  FNotifier = ANotifier;
  if (FNotifier != nullptr) FNotifier->FreeNotification(this);
}

bool TKVForm::SendAJAXNotification() {
  const auto* notifier = dynamic_cast<const IKVAJAXNotifier*>(FNotifier);
  return notifier != nullptr && notifier->NotifyPending();
}

std::string TKVForm::GetKVAJAXNotificationJSCode() {
  const auto* notifier = dynamic_cast<const IKVAJAXNotifier*>(FNotifier);
  if (notifier == nullptr) return {};
  return "executeAjaxEvent(\"\", null, \"" + TKVBaseHTMLControl::TextToJSStringLiteral(notifier->NotifyCallBackName()) +
         "\" , true);";
}

void TKVForm::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FActiveControl) FActiveControl = nullptr;
  if (AComponent == FNotifier) FNotifier = nullptr;
  if (AComponent == FProgressIndicator) {
    FProgressIndicator = nullptr;
    if (FPageContext) FPageContext->ProgressIndicator = nullptr;
  }
  if (!ComponentState().Contains(csDestroying) && ObjectAs<TFrame>(AComponent) != nullptr)
    if (TComponent* rectangle = FindComponent(AComponent->Name() + std::string(kFrameRectangleSuffix)))
      Free(rectangle);
}

// ---- IKVHTML40Form ------------------------------------------------------------------------------------------------

void TKVForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (ComponentState().Contains(csDesigning) || (AWidth == Width() && AHeight == Height())) {
    if (ComponentState().Contains(csDesigning)) inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
    return;
  }
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  ForceAlign();
  for (int i = 0; i < ComponentCount(); ++i)
    if (TFrame* frame = FrameOf(Components(i)); frame != nullptr && frame->OnResize) frame->OnResize(frame);
}

void TKVForm::AddToInitProc(const std::string& AScript) { FInitProc += AScript; }

TKVPageContext40* TKVForm::get_PageContext() { return EnsurePageContext(true); }

TKVPageContext40* TKVForm::EnsurePageContext(bool AWithIndicator) {
  if (!FPageContext) {
    FPageContext = std::make_unique<TKVPageContext40>(GetWebApplication());
    FPageContext->ServerResize = true;
    if (AWithIndicator) FPageContext->ProgressIndicator = FProgressIndicator;
  }
  return FPageContext.get();
}

std::string TKVForm::GenerateControlPositions() {
  std::string text;
  for (int i = 0; i < get_KVComponentsCount(); ++i) {
    TComponent* component = get_Component(i);
    IKVHTML40Component* html40 = HTML40ComponentInterface(component);
    IKVHTML40Control* control = HTML40ControlInterface(component);
    if (html40 != nullptr && html40->get_DoRefreshControl() && IsVisibleControl(component) && control != nullptr) {
      const std::string name = control->get_HTMLName();
      const TPoint position = control->get_HTMLPosition();
      text += std::string(kCRLF) + "var lRect = new parent.Rect(" + IntToStr(position.X) + ", " +
              IntToStr(position.Y) + ", " + IntToStr(control->get_HTMLWidth()) + ", " +
              IntToStr(control->get_HTMLHeight()) + ");" + std::string(kCRLF) + "KVTop()." + name +
              "KVCL.SetRect(lRect);" + std::string(kCRLF) + "KVTop()." + name +
              "KVCL.Rect = KVTop().CopyRect(lRect);" + std::string(kCRLF);
    }
    if (IKVHTML40Container* container = HTML40ContainerInterface(component))
      text += std::string(kCRLF) + container->GenerateControlPositions();
    if (auto* frame = dynamic_cast<TFrame*>(component); frame != nullptr && frame->Visible())
      if (IKVHTML40Container* region = HTML40ContainerInterface(frame->FindComponent(KVFrameRegionName)))
        text += std::string(kCRLF) + region->GenerateControlPositions();
  }
  return text;
}

void TKVForm::RenderAsyncComponents(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) {
  FHTML40Implementation->RenderAsyncComponents(AContainerContext, APageContext);
}

// ---- the container's part in a render -------------------------------------------------------------------------------

TKVContainerContext* TKVForm::InitContainerContext(TKVApplication* ASession) { return NewRenderContext(ASession); }

void TKVForm::RenderComponents(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) {
  inherited::RenderComponents(AContainerContext, APageContext);
  if (AContainerContext != nullptr && AContainerContext->LayoutMgr != nullptr)
    AContainerContext->LayoutMgr->ProcessControls(AContainerContext, APageContext);
}

void TKVForm::DoPostRenderProcessing(TKVCompContext* AContext, TComponent* AComponent) {
  FrameAndRenderScripts(AContext, AComponent);
}

bool TKVForm::CheckUpdateTree(TComponent* AComponent) {
  IKVHTML40Component* component = HTML40ComponentInterface(AComponent);
  return component != nullptr && component->get_DoRefreshControl();
}

int TKVForm::RealTabOrder(const TComponent* AComponent) {
  if (FRealTabIndex) {
    const auto indexed = FRealTabIndex->find(AComponent);
    return indexed != FRealTabIndex->end() ? indexed->second : -1;
  }
  const auto found = std::find(FRealTabOrders.begin(), FRealTabOrders.end(), AComponent);
  return found != FRealTabOrders.end() ? static_cast<int>(found - FRealTabOrders.begin()) : -1;
}

void TKVForm::FillRealTabOrders() {
  ForgetRealTabOrders();
  const auto walk = [this](auto&& ASelf, TIndexedList<TComponent>& AList) -> void {
    for (TComponent* entry : AList) {
      // Asked through the interface look-up, whose answers are kept per class: a cast across the class tree costs
      // a search of it for every control of every page.
      if (auto* nested = KVInterface<IKVTabListContainer>(entry); nested != nullptr && entry != this) {
        ASelf(ASelf, nested->TabList());
        continue;
      }
      IKVTabOrder* order = TabOrderInterface(entry);
      if (order != nullptr && order->get_HasTabOrder()) FRealTabOrders.push_back(entry);
    }
  };
  walk(walk, TabList());
  if (FRealTabOrders.size() < kRealTabIndexFrom) return;
  FRealTabIndex = std::make_unique<std::unordered_map<const TComponent*, int>>();
  FRealTabIndex->reserve(FRealTabOrders.size());
  // The first place wins, as a search from the front finds it.
  for (std::size_t i = 0; i < FRealTabOrders.size(); ++i)
    FRealTabIndex->emplace(FRealTabOrders[i], static_cast<int>(i));
}

// ---- the whole page -------------------------------------------------------------------------------------------------

void TKVForm::GenerateForm(TKVRenderStream* AStream) {
  IKVFormSession* session = SessionOf(GetWebApplication());
  if (session != nullptr && session->AnsweringCallBack()) {
    RenderAsyncReply();
    return;
  }
  if (AStream == nullptr) return;
  FillRealTabOrders();
  try {
    RenderPage(*AStream);
  } catch (...) {
    // The render failed: the form still hears of it, and nothing of this render is kept for the next one.
    try {
      DoAfterRender();
    } catch (...) {
      ReportSwallowedFailure("OnAfterRender of form " + Name());
    }
    FPageContext.reset();
    ForgetRealTabOrders();
    FInitProc.clear();
    throw;
  }
  DoAfterRender();
  FPageContext.reset();
  ForgetRealTabOrders();
}

void TKVForm::ForgetRealTabOrders() {
  FRealTabOrders.clear();
  FRealTabIndex.reset();
}

void TKVForm::RenderPage(TKVRenderStream& AStream) {
  TKVApplication* application = GetWebApplication();
  IKVFormSession* session = SessionOf(application);
  const IKVControllerSettings* settings = Settings();
  TKVPageContext40& page = *EnsurePageContext(true);
  DoRender();

  page.DocType = settings != nullptr ? settings->GetDocType() : std::string();
  page.Title = TKVBaseHTMLControl::TextToHTML(Title, true, false);
  page.AppURLBase = session != nullptr ? session->GetAppURLBase() : std::string();

  if (LockUntilLoaded) page.AddToInitProcPageUnlockCode(std::string(kReleaseLock));
  page.AddToInitProc(std::string(kStaticInit));
  page.AddToInitProc(std::string(LockOnSubmit ? kActivateLockOn : kActivateLockOff));
  page.AddToInitProc(Format(kInitRects, Width(), Height()));
  page.AddToInitProc(std::string(kInitObjects));
  for (std::string_view script : kPageScripts) page.AddScriptFile(std::string(script));
  const std::string upload = UploadScript();
  if (!upload.empty()) page.AddToJavaScriptOnce(upload);

  TKVContainerContext* context = InitContainerContext(application);
  RenderComponents(context, &page);
  RenderWidgets(page);
  if (settings != nullptr && settings->GetContentFiles() != nullptr)
    for (int i = 0; i < settings->GetContentFiles()->Count(); ++i) ProcessContentFile((*settings->GetContentFiles())[i]);
  for (int i = 0; i < ContentFiles().Count(); ++i) ProcessContentFile(ContentFiles()[i]);

  WriteHiddenFields(page, *context);
  const std::string head = HeadText();
  switch (page.Browser()) {
    case brIE:
      page.AddScriptFile("/js/KVExplorer.js");
      break;
    case brGecko:
    case brSafari:
    case brChrome:
      page.AddScriptFile("/js/KVGecko.js");
      break;
    case brOpera:
      page.AddScriptFile("/js/KVOpera.js");
      break;
    default:
      break;
  }
  WriteBody(page);
  page.AddToInitProc(std::string(kMarginFix));
  AddPageScript(page);

  TKVContainerLayout* layout = context->LayoutMgr;
  layout->HeadContent = Joined(ExtraHeader()) + std::string(kCRLF) + Joined(page.ExtraHeader()) +
                        std::string(kCRLF) + head + page.RenderScriptFiles();
  page.AddToInitProc(FInitProc);
  page.FinalizeContext();
  try {
    layout->Process(AStream, context, &page);
  } catch (...) {
    layout->SetContainer(nullptr);
    FInitProc.clear();
    throw;
  }
  layout->SetContainer(nullptr);
  FInitProc.clear();
  // A session keeps its form between requests: the render's contexts, tags and temporary layout go once the page is
  // written (the next submit finds its controls in the form's own lists). Keeping the emptied context, its watch and
  // the layout would spare the next page about 20,000 instructions but cost every live session 2.4 KB.
  set_ContainerContext(nullptr);
}

void TKVForm::RenderWidgets(TKVPageContext40& APage) {
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* widget = KVInterface<IKVRequieresFormRender>(Components(i));
    if (widget == nullptr || !widget->GetEnabled()) continue;
    if (const TStrings* files = widget->GetContentFiles())
      for (int f = 0; f < files->Count(); ++f) ProcessContentFile((*files)[f]);
    APage.AddToOnReady(widget->GetOnReadyProc());
  }
}

void TKVForm::ProcessContentFile(const std::string& AName) {
  if (AName.empty()) return;
  const IKVControllerSettings* settings = Settings();
  const std::string url = (settings != nullptr ? settings->GetFilesURL() : std::string()) + AName;
  TKVPageContext40& page = *EnsurePageContext(true);
  if (EndsText(kPreScriptExtension, AName))
    page.AddPreScriptFile(url);
  else
    page.AddLinkFile(url);
}

void TKVForm::WriteHiddenFields(TKVPageContext40& APage, TKVContainerContext& AContext) {
  IKVFormSession* session = SessionOf(GetWebApplication());
  TKVHTMLTag& form = *APage.FormTag();
  form.AddStringParam("method", "POST");
  form.AddStringParam("name", "SubmitForm");
  form.AddStringParam("action", EscapeHTMLAttribute(FormAction()));
  if (AContext.ControlEncode() == ceMPFormData) form.AddStringParam("enctype", "multipart/form-data");
  const TStringList& hidden = HiddenFields();
  for (int i = 0; i < hidden.Count(); ++i) {
    const std::string name = hidden.Names(i);
    if (name.empty()) continue;
    TKVHTMLTag* input = AddHiddenField(form, name, TextToHTMLStringLiteral(hidden.ValueFromIndex(i)));
    input->AddStringParam("id", EscapeHTMLAttribute(std::string(kHiddenPrefix) + name));
    input->AddStringParam("size", "-1");
  }
  AddHiddenField(form, kActionField, {});
  AddHiddenField(form, kActionParamField, {});
  AddHiddenField(form, FormNameField, EscapeHTMLAttribute(Name()));
  AddHiddenField(form, kFormClassField, EscapeHTMLAttribute(ClassName()));
  AddHiddenField(form, WidthField, {});
  AddHiddenField(form, HeightField, {});
  AddHiddenField(form, TrackIDField, session != nullptr ? IntToStr(session->GetTrackID()) : "0");
  AddHiddenField(form, ProofTokenField, session != nullptr ? EscapeHTMLAttribute(session->GetProofToken()) : "");
}

std::string TKVForm::HeadText() const {
  const IKVControllerSettings* settings = Settings();
  std::string head = std::string(kXPThemeMeta) + (XPTheme ? "yes" : "no") + "\">";
  head += std::string(kGeneratorMeta) + std::string(KVRuntimeVersion) + "\">";
  if (settings != nullptr && settings->GetHTMLHeaders() != nullptr && settings->GetHTMLHeaders()->Count() > 0)
    head += settings->GetHTMLHeaders()->Text();
  IKVFormSession* session = SessionOf(const_cast<TKVForm*>(this)->GetWebApplication());
  const TKVBrowserSubtype subtype = session != nullptr ? session->GetBrowserType().SubType : brsNone;
  if (subtype == brsIpod || subtype == brsIphone) head += kViewportMeta;
  if (settings == nullptr || !settings->GetEnableImageToolbar()) head += std::string(kCRLF) + std::string(kImageToolbarMeta);
  head += std::string(kCRLF) + std::string(kExpiresMeta);
  const std::string location = FStyleSheet->Location();
  if (!location.empty())
    head += std::string(kStyleSheetOpen) + EscapeHTMLAttribute(location) + std::string(kStyleSheetClose) +
            std::string(kCRLF);
  return head;
}

void TKVForm::WriteBody(TKVPageContext40& APage) {
  IKVFormSession* session = SessionOf(GetWebApplication());
  const IKVControllerSettings* settings = Settings();
  const std::string internalBase = session != nullptr ? session->GetInternalURLBase() : std::string();
  TKVHTMLTag& body = *APage.BodyTag();
  if (LockUntilLoaded || LockOnSubmit) {
    TKVHTMLTag* script = body.GetContents().AddTag("script");
    script->AddStringParam("type", "text/javascript");
    const bool animation = settings == nullptr || settings->GetShowLoadingAnimation();
    const std::string image = animation ? internalBase + std::string(kLoadingImage) : std::string();
    script->GetContents().AddText(std::string(kLockerOpen) + EscapeJSString(image) + std::string(kLockerClose) +
                                  (LockUntilLoaded ? std::string(kActivateLock) : std::string()));
  }
  if (!LeftToRight) body.AddStringParam("dir", "RTL");
  body.AddColor("bgcolor", BGColor());
  body.AddStringParam("background", EscapeHTMLAttribute(FBackground->Location()));
  if (FBackground->Fixed) body.AddStringParam("bgproperties", "fixed");
  body.AddColor("text", TextColor());
  body.AddColor("link", LinkColor());
  body.AddColor("vlink", VLinkColor());
  body.AddIntegerParam("topmargin", 0);
  body.AddIntegerParam("leftmargin", 0);
  body.AddStringParam("onload", "Initialize()");
  body.AddStringParam("onunload", "ReleaseKVCL()");
  body.AddStringParam("onblur", "GSubmitting = false;");
  if (OnResize) {
    TKVHTMLTag* frame = body.GetContents().AddTag("iframe");
    frame->AddStringParam("id", "onresize");
    frame->AddStringParam("style", kResizeFrameStyle);
    frame->AddStringParam("tabindex", kResizeFrameTabIndex);
    frame->AddStringParam("title", kResizeFrameTitle);
    if (APage.Browser() == brIE) frame->AddStringParam("src", "javascript:false;");
  }
  if (FProgressIndicator == nullptr) {
    body.GetContents().AddText(kNoProgressScripts);
    body.GetContents().AddText(kNoAsyncProgressScripts);
    return;
  }
  TKVProgressIndicator& indicator = *FProgressIndicator;
  body.GetContents().AddText(indicator.Render());
  body.GetContents().AddText(ProgressScript("PreScript", "PreProgressScript", *indicator.PreScript(), true));
  body.GetContents().AddText(ProgressScript("PostScript", "PostProgressScript", *indicator.PostScript(), false));
  body.GetContents().AddText(
      ProgressScript("PreAsyncScript", "PreAsyncProgressScript", *indicator.PreAsyncScript(), true));
  body.GetContents().AddText(
      ProgressScript("PostAsyncScript", "PostAsyncProgressScript", *indicator.PostAsyncScript(), false));
}

void TKVForm::AddPageScript(TKVPageContext40& APage) {
  IKVFormSession* session = SessionOf(GetWebApplication());
  const IKVControllerSettings* settings = Settings();
  APage.AddToJavaScriptOnce(std::string(OnDefaultAction ? kDefaultSubmitWithHandler : kDefaultSubmitWithout));
  APage.AddToJavaScriptOnce(std::string(kPartialUpdate));
  const int timeout = settings != nullptr && settings->GetServerResizeTimeout() > 0 ? settings->GetServerResizeTimeout()
                                                                                    : kDefaultResizeTimeout;
  APage.AddToJavaScriptOnce("var GOnResizetimeout=" + IntToStr(timeout) + ";");
  const std::string urlBase = session != nullptr ? session->GetAppURLBase() : std::string();
  const std::string appID = session != nullptr ? session->GetAppID() : std::string();
  const std::string track = session != nullptr ? IntToStr(session->GetTrackID()) : std::string("0");
  APage.AddToJavaScriptOnce("var GURLBase=\"" + EscapeJSString(urlBase) + "\";\r\nvar GAppID=\"" +
                            EscapeJSString(appID) + "\";\r\nvar GTrackID=" + track + ";\r\n");
  APage.AddToJavaScriptOnce(std::string(kTopFunction));
  APage.AddToJavaScriptOnce(std::string(kActiveControlGlobal));
  if (FActiveControl != nullptr) {
    APage.AddToInitProcFocusCode("GActiveControl=\"" + EscapeJSString(HTMLNameOf(FActiveControl)) + "\";");
    APage.AddToInitProcFocusCode(std::string(kFocusCode));
  }
  if (OnResize) {
    const std::string internalBase = session != nullptr ? session->GetInternalURLBase() : std::string();
    const std::string token = session != nullptr ? session->GetProofToken() : std::string();
    APage.AddToJavaScriptOnce("var GResizeURL=\"" + EscapeJSString(internalBase + "/RESIZE?KV_TrackID_=" + track +
                                                                   "&" + std::string(ProofTokenField) + "=" +
                                                                   EscapeURLComponent(token)) +
                              "\";");
  }
  TKVContainerContext* context = get_ContainerContext();
  const bool multipart = context != nullptr && context->ControlEncode() == ceMPFormData;
  if (settings == nullptr || !settings->GetHistoryEnabled() || multipart) APage.AddToJavaScriptOnce(std::string(kHistoryForward));
  std::string tail;
  if (FJavaScript->Count() > 0) tail += std::string(kCRLF) + FJavaScript->Text();
  if (!tail.empty()) APage.AddToJavaScriptOnce(tail);
}

// The page function that posts the frame form of each visible upload control in turn (sorted by HTML name) and then
// submits the page itself. The upload URL names the track only: the session id never goes into a URL.
std::string TKVForm::UploadScript() {
  std::vector<const TKVCustomControl*> controls;
  for (TComponent* component : UploadControls())
    if (const auto* control = ObjectAs<TKVCustomControl>(component)) controls.push_back(control);
  if (controls.empty()) return {};
  std::sort(controls.begin(), controls.end(),
            [](const TKVCustomControl* A, const TKVCustomControl* B) { return A->get_HTMLName() < B->get_HTMLName(); });
  IKVFormSession* session = SessionOf(GetWebApplication());
  const std::string base = session != nullptr ? session->GetInternalURLBase() : std::string();
  std::string script = "var file=0;\r\nfunction SubmitNextFile(AName,AParam){\r\n";
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const std::string form = controls[i]->get_HTMLName() + ".document.forms[0]";
    const std::string status = controls[i]->UploadStatusScript();
    script += "if (file==" + std::to_string(i) + "){\r\n" + form + ".KV_MainPageSubmitControl.value=AName;\r\n" + form +
              ".KV_MainPageSubmitControlParam.value=AParam;\r\n" + (status.empty() ? "" : status + ";") + form +
              ".action=\"" + EscapeJSString(base) + "/upload/\"+(file+GTrackID);\r\n" + form +
              ".submit();\r\n} else ";
  }
  return script + "{ SubmitClickConfirm(AName,AParam,false,\"\");}\r\nfile++;return false;\r\n}";
}

// ---- the asynchronous reply -----------------------------------------------------------------------------------------

namespace {

// An attribute as an element writes it: a name with no value is left out.
void AppendAttribute(std::string& AText, std::string_view AName, std::string_view AValue) {
  if (AValue.empty()) return;
  AText += ' ';
  AText += AName;
  AText += "=\"";
  AText += AValue;
  AText += '"';
}

// The same for a value escaped as it goes in: escaped straight into the text, and taken back when it came to nothing.
void AppendEscapedAttribute(std::string& AText, std::string_view AName, std::string_view AValue) {
  const std::size_t mark = AText.size();
  AText += ' ';
  AText += AName;
  AText += "=\"";
  const std::size_t valueAt = AText.size();
  AppendEscapedXMLText(AText, AValue);
  if (AText.size() == valueAt) {
    AText.resize(mark);
    return;
  }
  AText += '"';
}

// The form's own element of a reply, written as its element tree would write it: the form's name and type, and a
// "hiddenfield" element (on a line of its own, one step in) for each named hidden field, its value as character
// data (not a CDATA section: an XML parser would turn a CR LF inside CDATA into LF).
std::string FormElement(std::string_view AName, const TStringList& AHidden) {
  std::string text(kAsyncElementOpen);
  AppendEscapedAttribute(text, kIdAttribute, AName);
  AppendAttribute(text, kTypeAttribute, kAsyncFormType);
  text += '>';
  for (int i = 0; i < AHidden.Count(); ++i) {
    const std::string name = AHidden.Names(i);
    if (name.empty()) continue;
    text += kHiddenFieldOpen;
    AppendEscapedAttribute(text, kIdAttribute, name);
    text += '>';
    AppendEscapedXMLCharacterData(text, AHidden.ValueFromIndex(i));
    text += kHiddenFieldClose;
  }
  text += kAsyncElementClose;
  return text;
}

}  // namespace

void TKVForm::RenderAsyncReply() {
  TKVApplication* application = GetWebApplication();
  IKVFormSession* session = SessionOf(application);
  TKVPageContext40& page = *EnsurePageContext(true);
  TKVContainerContext* context = InitContainerContext(application);
  RenderAsyncComponents(context, &page);

  const std::string own = session != nullptr ? FormElement(Name(), HiddenFields()) : std::string();
  if (!FFocusName.empty() && session != nullptr) {
    const std::string& n = FFocusName;
    session->AddCallBackScript("var xEvent = " + n + "KVCL.onBlur; " + n + "KVCL.onBlur = null; " + n +
                               "KVCL.focus(); " + n + "KVCL.onBlur = xEvent; ");
  }
  FFocusName.clear();
  // The update element writes the texts it holds one after the other as they are, so the form's element and those
  // of the changed components go in as one text, written into one stream.
  if (session != nullptr) {
    TKVRenderStream updates;
    updates.WriteString(own);
    for (int i = 0; i < context->GetControlsCount(); ++i)
      if (TKVMarkupLanguageTag* tag = context->GetMarkupLanguageTagList(i)) tag->Render(updates);
    session->AddCallBackUpdate(updates.Extract());
  }
  if (!FInitProc.empty() && session != nullptr) session->AddCallBackScript(FInitProc);
  FInitProc.clear();
}

// ---- posted values --------------------------------------------------------------------------------------------------

namespace {

// The fields ExecuteForm reads: the action, its parameter, the window size and the callback's name.
constexpr std::array<std::string_view, 5> kExecuteFields{kActionField, kActionParamField, WidthField, HeightField,
                                                         CallbackQueryKey};
// The fields that name the form (taken out of the post) and the upload's submitting control.
constexpr std::array<std::string_view, 3> kFormFields{FormNameField, kFormClassField, SubmitControlField};

// The value of line AIndex of APost; "" for -1.
std::string ValueAt(const TKVPostTable& APost, int AIndex) {
  return AIndex < 0 ? std::string() : std::string(APost.Value(AIndex));
}

}  // namespace

// ---- field-name search ------------------------------------------------------------------------------------------------

namespace {

// What the search asks of a component of a container before it reads the component's answer to a name.
struct TSearchedChild {
  TComponent* Component = nullptr;
  IKVInputControl* Input = nullptr;
  bool Container = false;
  bool VisibleFrame = false;
};

TSearchedChild FactsOf(TComponent* AChild) {
  TSearchedChild facts{AChild, InputInterface(AChild), BaseContainerInterface(AChild) != nullptr, false};
  if (facts.Container) return facts;
  auto* frame = ObjectAs<TFrame>(AChild);
  facts.VisibleFrame = frame != nullptr && frame->Visible();
  return facts;
}

// A control that is not shown takes no posted field, unless it says it does.
bool HiddenFromPosts(TComponent* AComponent) {
  return isBaseControl(AComponent) && !IsVisibleControl(AComponent) &&
         KVInterface<IKVSubmitInvisible>(AComponent) == nullptr;
}

// Adds what one component of a container answers to AName.
void SearchChild(const std::string& AName, const TSearchedChild& AChild, int ALevel, std::vector<TComponent*>& VResult) {
  // A container that posts a field of its own (a region's splitter, a tab control's page) answers for it.
  if (AChild.Input != nullptr && AChild.Input->IsForThisControl(AName)) {
    VResult.push_back(AChild.Component);
    return;
  }
  if (!AChild.Container && !AChild.VisibleFrame) return;
  std::vector<TComponent*> inner;
  LocateComponent(AName, AChild.Component, ALevel + 1, inner);
  VResult.insert(VResult.end(), inner.begin(), inner.end());
}

// The fields every page posts for the framework itself (and the callback's name the host adds to a callback's
// post): read by the session and the form, never a control's value, whatever a control is named.
constexpr std::array<std::string_view, 5> kFrameworkFields{TrackIDField, ProofTokenField, WidthField, HeightField,
                                                           CallbackQueryKey};
// The lengths of those names as bits: a posted name of another length (nearly every one) is told apart by one test.
constexpr std::uint64_t kFrameworkFieldLengths = [] {
  std::uint64_t bits = 0;
  for (std::string_view field : kFrameworkFields) bits |= std::uint64_t{1} << field.size();
  return bits;
}();
static_assert(std::all_of(kFrameworkFields.begin(), kFrameworkFields.end(),
                          [](std::string_view AField) { return AField.size() < 64; }));
// These names are the framework's in any case, whatever the list's case rule.
bool IsFrameworkField(const TKVPostTable& APost, int AIndex) {
  const std::string_view name = APost.Name(AIndex);
  if (name.size() >= 64 || (kFrameworkFieldLengths >> name.size() & 1) == 0) return false;
  return std::any_of(kFrameworkFields.begin(), kFrameworkFields.end(),
                     [name](std::string_view AField) { return SameName(AField, name, false); });
}

// LocateComponent from a form over the fields of one post: what the search asks of the form's own components is
// looked up once, when the first name is not found by the form's name search, not once per field. The form's
// components stay as they are while it is in use.
class TPostedFieldSearch {
 public:
  explicit TPostedFieldSearch(TComponent* AForm) : FForm(AForm) {
    FContainer = AForm != nullptr && !HiddenFromPosts(AForm) ? BaseContainerInterface(AForm) : nullptr;
  }

  void Locate(const std::string& AName, std::vector<TComponent*>& VResult) {
    if (FContainer == nullptr) {
      LocateComponent(AName, FForm, 0, VResult);
      return;
    }
    VResult.clear();
    if (TComponent* found = FContainer->FindComponentByName(AName)) {
      VResult.push_back(found);
      return;
    }
    for (const TSearchedChild& child : Children()) SearchChild(AName, child, 0, VResult);
  }

 private:
  const std::vector<TSearchedChild>& Children() {
    if (FChildrenRead) return FChildren;
    const int count = FContainer->get_KVComponentsCount();
    FChildren.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) FChildren.push_back(FactsOf(FContainer->get_Component(i)));
    FChildrenRead = true;
    return FChildren;
  }

  TComponent* FForm = nullptr;
  IKVBaseContainer* FContainer = nullptr;
  std::vector<TSearchedChild> FChildren;
  bool FChildrenRead = false;
};

// Repeated fields become one comma-separated value: the first line of a name (in any case) that has a value gathers
// the values of the later ones. The first line of each name is kept in an index, so that a post of many fields is
// not searched again for every field, and values are appended to it in place: a post repeating one name thousands
// of times costs its own length, not the square of it. The joined line takes the name as the last of its lines
// spells it. Called only for a post that has such repeats (the usual one has none).
void JoinRepeatedFields(TStringList& AValues) {
  struct TJoined {
    std::string Name;
    std::string Value;  // the whole line when it has no name
    bool Named = false;
  };
  std::vector<TJoined> joined;
  joined.reserve(static_cast<std::size_t>(AValues.Count()));
  std::unordered_map<std::string, std::size_t> firstOfName;
  for (int i = 0; i < AValues.Count(); ++i) {
    const std::string& line = AValues.StringRef(i);
    const std::size_t separator = line.find(AValues.NameValueSeparator);
    const bool named = separator != std::string::npos;
    const std::string_view name = named ? std::string_view(line).substr(0, separator) : std::string_view();
    std::string key = UpperCase(name);
    if (const auto first = firstOfName.find(key); first != firstOfName.end()) {
      TJoined& gathered = joined[first->second];
      if (!gathered.Value.empty()) {
        gathered.Name.assign(name);
        gathered.Value.append(",");
        if (named) gathered.Value.append(line, separator + 1);
        continue;
      }
    }
    if (named)
      joined.push_back({std::string(name), line.substr(separator + 1), true});
    else
      joined.push_back({{}, line, false});
    if (named) firstOfName.emplace(std::move(key), joined.size() - 1);
  }
  AValues.Clear();
  for (const TJoined& entry : joined)
    AValues.Add(entry.Named ? entry.Name + AValues.NameValueSeparator + entry.Value : entry.Value);
}

// Calls AVisit (line, the components that answer to its name) for each line of APost that is no field of the
// framework's own.
template <class TVisit>
void VisitPostedFields(TKVPostTable& APost, TPostedFieldSearch& ASearch, TVisit&& AVisit) {
  std::vector<TComponent*> found;
  std::string name;
  for (int i = 0; i < APost.Count(); ++i) {
    if (IsFrameworkField(APost, i)) continue;
    name.assign(APost.Name(i));
    UpperCaseNameInPlace(name);
    ASearch.Locate(name, found);
    AVisit(i, found);
  }
}

// The field of a unique number that the browser runtime adds to a callback sent by GET (so that no cache answers
// it): no parameter of the event.
constexpr std::string_view kUniqueRequestField = "AjaxRequestUniqueId";
constexpr std::string_view kFrameworkFieldPrefix = "KV_";

}  // namespace

IKVTestFrameWork::TCallBackParams TKVForm::CallBackParameters(TKVPostTable& APost) {
  IKVTestFrameWork::TCallBackParams params;
  TPostedFieldSearch search(this);
  VisitPostedFields(APost, search, [&](int ALine, const std::vector<TComponent*>& AFound) {
    const std::string_view name = APost.Name(ALine);
    if (name.empty() || StartsText(kFrameworkFieldPrefix, name) || SameText(name, kUniqueRequestField)) return;
    // A control's value is recorded as a value of its own.
    if (std::any_of(AFound.begin(), AFound.end(), [](TComponent* AControl) { return InputInterface(AControl) != nullptr; }))
      return;
    params.emplace_back(std::string(name), std::string(APost.Value(ALine)));
  });
  return params;
}

void LocateComponent(const std::string& AName, TComponent* AComponent, int ALevel, std::vector<TComponent*>& VResult) {
  VResult.clear();
  if (AComponent == nullptr || HiddenFromPosts(AComponent)) return;
  if (IKVBaseContainer* container = BaseContainerInterface(AComponent)) {
    if (TComponent* found = container->FindComponentByName(AName)) {
      VResult.push_back(found);
      return;
    }
    for (int i = 0; i < container->get_KVComponentsCount(); ++i)
      SearchChild(AName, FactsOf(container->get_Component(i)), ALevel, VResult);
    return;
  }
  auto* frame = ObjectAs<TFrame>(AComponent);
  if (frame == nullptr || !frame->Visible()) return;
  for (int i = 0; i < frame->ComponentCount(); ++i) {
    TComponent* child = frame->Components(i);
    if (BaseContainerInterface(child) == nullptr) continue;
    std::vector<TComponent*> inner;
    LocateComponent(AName, child, ALevel + 1, inner);
    if (inner.empty()) continue;
    VResult.insert(VResult.end(), inner.begin(), inner.end());
    break;
  }
}

// ---- submit processing --------------------------------------------------------------------------------------------

void TKVForm::DoDefaultAction() {
  if (OnDefaultAction) OnDefaultAction(this);
}

void TKVForm::ExecuteForm() {
  TKVApplication* application = GetWebApplication();
  IKVFormSession* session = SessionOf(application);
  if (!FPageContext) {
    EnsurePageContext(false);
  }
  korvella::SetDoRefreshControl(this, false);
  // The post is read once into a table; the framework's own fields are found there. The action and its parameter
  // leave the list at once, the window size once the form has taken it.
  TKVPostTable post(PostedValues());
  const std::array<int, 5> at = post.FirstNamed(kExecuteFields);
  std::string action = ValueAt(post, at[0]);
  const std::string param = ValueAt(post, at[1]);
  const std::string postedWidth = ValueAt(post, at[2]);
  const std::string postedHeight = ValueAt(post, at[3]);
  const std::string callback = ValueAt(post, at[4]);
  post.Delete(std::array<int, 2>{at[0], at[1]});
  if (!postedWidth.empty() && !postedHeight.empty()) {
    const int width = PostedWindowSize(postedWidth, Width());
    const int height = PostedWindowSize(postedHeight, Height());
    SetBounds(0, 0, width, height);
    if (session != nullptr) session->SetFormSize(width, height);
    // The application's resize handlers may have changed the post.
    post.Reread();
    const auto shifted = [&at](int AIndex) {
      return AIndex - static_cast<int>(at[0] >= 0 && at[0] < AIndex) - static_cast<int>(at[1] >= 0 && at[1] < AIndex);
    };
    post.Delete(std::array<int, 2>{shifted(at[2]), shifted(at[3])});
  }
  if (!callback.empty()) action = callback;
  if (action.empty() && param.empty()) return;

  const bool uploadSubmit = DistributeValues(post);
  if (!callback.empty()) {
    if (GTestFramework && GTestFramework->IsRecording())
      GTestFramework->RecordCallBack(ClassName(), callback, CallBackParameters(post));
    if (session != nullptr) session->PerformCallBack(callback);
    return;
  }

  bool handled = false;
  TComponent* submitter = nullptr;
  if (!action.empty()) {
    TKVContainerContext* context = get_ContainerContext();
    submitter = context != nullptr ? context->GetControlInstance(action) : nullptr;
    if (submitter == nullptr) {
      std::vector<TComponent*> found;
      LocateComponent(action, this, 0, found);
      if (!found.empty()) submitter = found.front();
    }
    // A control of another form, or one the page cannot show or use, cannot be the submitter.
    if (submitter != nullptr && !ShownToThePage(submitter)) submitter = nullptr;
    if (submitter == nullptr) throw Exception(std::string(kNoSubmitComponent));
    IKVSubmitControl* submit = SubmitInterface(submitter);
    if (submit == nullptr) throw Exception(Format(kNoSubmitHandler, HTMLNameOf(submitter)));
    try {
      if (IsEnabledControl(submitter)) {
        if (GTestFramework && GTestFramework->IsRecording())
          GTestFramework->RecordFormSubmit(ClassName(), submitter->Name(), param);
        if (TKVSubmitProc proc = submit->getSubmitProc()) proc(param);
        handled = true;
      }
    } catch (const EAbort&) {
    }
  }
  try {
    const bool defaultOfDisabled =
        submitter != nullptr && !handled && SubmitInterface(submitter) != nullptr && SameText(param, kDefaultParam);
    if (defaultOfDisabled || (action.empty() && !uploadSubmit)) DoDefaultAction();
  } catch (const EAbort&) {
  }
}

bool TKVForm::DistributeValues(TStringList& AValues) {
  TKVPostTable post(AValues);
  return DistributeValues(post);
}

bool TKVForm::DistributeValues(TKVPostTable& APost) {
  TStringList& values = APost.List();
  IKVFormSession* session = SessionOf(GetWebApplication());
  // 1. The page's own hidden fields.
  TStringList& hidden = HiddenFields();
  for (int i = 0; i < hidden.Count(); ++i) {
    const std::string name = hidden.Names(i);
    const int at = name.empty() ? -1 : APost.FirstNamed(name);
    if (at < 0 || APost.Value(at).empty()) continue;
    hidden.Put(i, name + "=" + std::string(APost.Value(at)));
    APost.DeleteLine(at);
  }
  // 2. Repeated fields become one comma-separated value.
  if (APost.RepeatsAFilledName()) {
    JoinRepeatedFields(values);
    APost.Reread();
  }
  // 3. The page's fields that name the form.
  const std::array<int, 3> at = APost.FirstNamed(kFormFields);
  const bool uploadSubmit = !ValueAt(APost, at[2]).empty();
  APost.Delete(std::array<int, 2>{at[0], at[1]});
  // 4. Each line to the input controls that answer to its name, once per control; the fields the framework posts
  // for itself name no control.
  struct TAssignment {
    TComponent* Component;
    IKVInputControl* Input;  // asked once, when the component is found
    int Line;
  };
  std::vector<TAssignment> assignments;
  TPostedFieldSearch search(this);
  VisitPostedFields(APost, search, [&assignments](int ALine, const std::vector<TComponent*>& AFound) {
    for (TComponent* component : AFound) {
      if (!isBaseComponent(component)) continue;
      IKVInputControl* input = InputInterface(component);
      if (input == nullptr || !TakesPostedValues(component)) continue;
      const bool taken = std::any_of(assignments.begin(), assignments.end(),
                                     [component](const TAssignment& AEntry) { return AEntry.Component == component; });
      if (!taken) assignments.push_back({component, input, ALine});
    }
  });
  // 5. Applied each on its own; failures of any kind are collected, so that a control that throws keeps no later
  // control from its value. What is not the framework's is shown by the general text, its detail logged.
  std::vector<std::string> failures;
  for (const auto& [component, input, line] : assignments) {
    CatchAsFrameworkException(
        [&, component = component, input = input, line = line] {
          const bool upload = input->get_ControlEncode() == ceMPFormData;
          TAbstractWebRequestFile* file = upload && session != nullptr ? session->FindFile(values.Names(line)) : nullptr;
          if (input->get_Editable()) {
            const std::string value = values.ValueFromIndex(line);
            input->SetValue(value);
            if (GTestFramework && GTestFramework->IsRecording()) {
              // A file posted is more than its name: it is recorded as an upload, which a replay cannot repeat.
              if (file != nullptr && !value.empty())
                GTestFramework->RecordUpload(ClassName(), component->Name(), value);
              else
                GTestFramework->RecordValueSet(ClassName(), component->Name(), value);
            }
          }
          if (upload) input->SetFileValue(file);
        },
        [&, component = component](const Exception& E) {
          ReportUnhandledException(E);
          const auto* control = dynamic_cast<const TKVCustomControl*>(component);
          failures.push_back("  " + (control != nullptr ? control->GetFriendlyName() : component->Name()) + ": " +
                             E.Message);
        });
  }
  if (!failures.empty()) {
    std::string lines;
    for (const std::string& failure : failures) lines += (lines.empty() ? "" : "\r\n") + failure;
    throw EKVException(Format(kTrappedExceptions, std::string(failures.size() > 1 ? "s" : ""), lines));
  }
  return uploadSubmit;
}

}  // namespace korvella
