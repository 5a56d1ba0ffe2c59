// The layout-manager base: hidden inputs and ids, the class and style step, the head scripts.
#include "Lib/forms/KVContainerLayout.h"

#include <string_view>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVSystem.h"
#include "Lib/forms/KVBaseHTMLInterfaces.h"
#include "Lib/forms/KVContainer.h"
#include "Lib/forms/KVFormSession.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/forms/KVRenderContext.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// The line break used between the parts of the head scripts and after each style rule.
constexpr std::string_view kCRLF = "\r\n";
constexpr std::string_view kIDParam = "id";
constexpr std::string_view kNameParam = "name";
constexpr std::string_view kClassParam = "class";
constexpr std::string_view kStyleParam = "style";
constexpr char kNameValueSeparator = '=';
// A component's own rule class is its HTML name followed by this suffix.
constexpr std::string_view kRuleClassSuffix = "CSS";
constexpr std::string_view kPreScriptFile = "/js/KVPreScript.js";
// Put between the pre-script file name and the runtime version when the file is versioned.
constexpr std::string_view kVersionSeparator = "_";

// Head scripts, in order.
constexpr std::string_view kDebugOpen = "<script type=\"text/javascript\">\r\n  var KVDEBUG = ";
constexpr std::string_view kDebugClose = ";</script>\r\n";
constexpr std::string_view kScriptSourceOpen = "<script type=\"text/javascript\" src=\"";
constexpr std::string_view kScriptSourceClose = "\"></script>\r\n";
constexpr std::string_view kScriptOpen = "<script type=\"text/javascript\">\r\n";
constexpr std::string_view kInitKVCLOpen = "\r\nfunction InitKVCLObjects() {\r\n";
constexpr std::string_view kInitializeOpen = "\r\n}\r\nfunction Initialize() {\r\n";
constexpr std::string_view kScriptClose = "\r\n}\r\n</script>\r\n";

// Style rules sit inside the page's style element: no "<" may end it there.
void AppendStyleRuleText(std::string& AText, std::string_view AStyle) {
  // Each "<" becomes the CSS escape "\3C " (the trailing space ends the hex escape). Example:
  // "a<b" becomes "a\3C b".
  for (std::size_t at = AStyle.find('<'); at != std::string_view::npos; at = AStyle.find('<')) {
    AText += AStyle.substr(0, at);
    AText += "\\3C ";
    AStyle.remove_prefix(at + 1);
  }
  AText += AStyle;
}

// ".NAMECSS {STYLE}" and a line break, appended to AText: the rule of the component's own class in the page's style
// element.
void AppendStyleRule(std::string& AText, std::string_view AHTMLName, std::string_view AStyle) {
  // Example: name "EDIT1" and style "color:red;" append ".EDIT1CSS {color:red;}" and a CRLF.
  AText += '.';
  AText += AHTMLName;
  AText += kRuleClassSuffix;
  AText += " {";
  AppendStyleRuleText(AText, AStyle);
  AText += '}';
  AText += kCRLF;
}

// Whether AValue holds a character that a quoted attribute value escapes.
bool NeedsAttributeEscape(std::string_view AValue) {
  // When none of these characters occurs, the class value is added to the tag as it is, without
  // building an escaped attribute line.
  for (const char c : AValue)
    if (c == '&' || c == '<' || c == '>' || c == '"' || c == '\r' || c == '\n' || c == '\t') return true;
  return false;
}

// Whether AClass is the class of the component's own rule: its HTML name followed by "CSS".
bool IsRuleClass(std::string_view AClass, std::string_view AHTMLName) {
  // Example: for the HTML name "EDIT1" only "EDIT1CSS" matches; "EDIT1CSSX" fails the length test.
  return AClass.size() == AHTMLName.size() + kRuleClassSuffix.size() && AClass.starts_with(AHTMLName) &&
         AClass.ends_with(kRuleClassSuffix);
}

std::string HTMLNameOf(TComponent* AComponent) {
  // Falls back from the HTML name to the component name, then to the upper-cased Name for a
  // component with neither interface.
  if (IKVBaseHTMLComponent* html = BaseHTMLComponentInterface(AComponent)) return html->get_HTMLName();
  if (IKVBaseComponent* component = BaseComponentInterface(AComponent)) return component->get_ComponentName();
  return UpperCase(AComponent->Name());
}

// Asked only of the components that do not take input themselves, and of hidden inputs only: most of a page's
// components are asked neither.
bool NeedsFormTag(TComponent* AComponent) {
  const IKVBaseHTMLComponent* html = BaseHTMLComponentInterface(AComponent);
  return html != nullptr && html->NeedsFormTag();
}

bool RendersInvisibleControls(TComponent* AContainer) {
  const IKVInvisibleControlRenderer* renderer = KVInterface<IKVInvisibleControlRenderer>(AContainer);
  return renderer != nullptr && renderer->GetRenderInvisibleControls();
}

// A component that is not a base control counts as shown.
bool IsShownControl(TComponent* AComponent) {
  IKVBaseControl* control = BaseControlInterface(AComponent);
  return control == nullptr || control->get_Visible();
}

}  // namespace

// Empty in the base layout; a layout with its own render style overrides this.
std::string TKVContainerLayout::RenderStyle(TComponent* /*AControl*/) { return {}; }

// Appends whatever RenderStyle gives.
void TKVContainerLayout::AppendRenderStyle(std::string& AText, TComponent* AControl) { AText += RenderStyle(AControl); }

// Starts at the parent of the current container, so the current container's own layout is not
// asked. Any ancestor container whose layout is an able template processor makes the answer true.
bool TKVContainerLayout::GetNoFormTag() const {
  const auto* control = ObjectAs<TControl>(GetCurrentContainer());
  for (const TWinControl* ancestor = control != nullptr ? control->Parent() : nullptr; ancestor != nullptr;
       ancestor = ancestor->Parent()) {
    const auto* container = ObjectAs<TKVContainer>(ancestor);
    TKVContainerLayout* layout = container != nullptr ? container->LayoutMgr() : nullptr;
    if (layout != nullptr && layout->IsTemplateProcessor() && layout->Able()) return true;
  }
  return false;
}

// A fresh text around AppendScriptSection.
std::string TKVContainerLayout::ScriptSection(TKVPageContext40* APageContext) {
  std::string text;
  AppendScriptSection(text, APageContext);
  return text;
}

void TKVContainerLayout::AppendScriptSection(std::string& AText, TKVPageContext40* APageContext) {
  const IKVControllerSettings* settings = ServerControllerSettings();
  const IKVFormSession* session = FormSession(APageContext != nullptr ? APageContext->WebApplication() : nullptr);
  const bool debug = settings != nullptr && settings->GetJavascriptDebug();
  // Stand-alone applications, and servers that use internal files, ask for the pre-script file
  // with the runtime version appended.
  const bool versioned = GAppType == atStandAlone || (settings != nullptr && settings->GetUseInternalFiles());

  // Example: with debugging off, this part reads "var KVDEBUG = false;" inside its own script
  // element.
  AText += kDebugOpen;
  AText += debug ? "true" : "false";
  AText += kDebugClose;
  AText += kScriptSourceOpen;
  if (session != nullptr) AText += session->GetInternalURLBase();
  AText += kPreScriptFile;
  if (versioned) {
    AText += kVersionSeparator;
    AText += KVRuntimeVersion;
  }
  AText += kScriptSourceClose;
  // Without a page context only the debug flag and the pre-script file are written, so no
  // InitKVCLObjects or Initialize function appears.
  if (APageContext == nullptr) return;
  const std::string preScripts = APageContext->RenderPreScriptFiles();
  const std::string links = APageContext->RenderLinkFiles();
  const std::string initProc = APageContext->GetInitProc();
  const std::string onReady = APageContext->GetOnReadyProc();
  // The page's scripts are large: the AText gets its room once.
  AText.reserve(AText.size() + preScripts.size() + links.size() + APageContext->ScriptsSize() + initProc.size() +
               onReady.size() + kScriptOpen.size() +
               kInitKVCLOpen.size() + kInitializeOpen.size() + kCRLF.size() + kScriptClose.size());
  // The order is: page pre-script files, link files, one script element holding the page's
  // JavaScript, then the InitKVCLObjects body, then Initialize with the init procedure and the
  // on-ready procedure after it.
  AText += preScripts;
  AText += links;
  AText += kScriptOpen;
  APageContext->AppendJavaScriptTo(AText);
  AText += kInitKVCLOpen;
  APageContext->AppendKVCLInitProcTo(AText);
  AText += kInitializeOpen;
  AText += initProc;
  AText += kCRLF;
  AText += onReady;
  AText += kScriptClose;
}

void TKVContainerLayout::ProcessControl(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext,
                                        TComponent* AComponent) {
  // Components that are not framework components are skipped; the context is looked up under the
  // same HTML name.
  if (AContainerContext == nullptr || BaseComponentInterface(AComponent) == nullptr) return;
  const std::string name = HTMLNameOf(AComponent);
  ProcessNamedControl(APageContext, AComponent, name, AContainerContext->GetComponentContext(name));
}

void TKVContainerLayout::ProcessNamedControl(TKVPageContext40* APageContext, TComponent* AComponent,
                                             const std::string& AName, TKVBaseComponentContext* AContext) {
  IKVBaseComponent* component = BaseComponentInterface(AComponent);
  if (component == nullptr) return;
  const std::string& name = AName;
  TKVBaseComponentContext* context = AContext;
  IKVInputControl* input = InputInterface(AComponent);
  // The id is added only when the tag has none yet; the name attribute is added only for input
  // controls.
  if (TKVMarkupLanguageTag* tag = context != nullptr ? context->GetMLTag() : nullptr) {
    tag->AddStringParamWhenEmpty(kIDParam, name);
    if (input != nullptr) tag->AddStringParamWhenEmpty(kNameParam, name);
  }
  // A component that supports input but is not an input control, or that asks for a form tag, gets
  // one hidden input under its name. An input control adds its own hidden inputs only when it is
  // shown (or its container renders invisible controls) and its ControlEncode is ceNone.
  if (APageContext != nullptr && (component->SupportsInput() || NeedsFormTag(AComponent))) {
    if (input == nullptr) {
      APageContext->AppendHiddenInput(name);
    } else if ((IsShownControl(AComponent) || RendersInvisibleControls(GetCurrentContainer())) &&
               input->get_ControlEncode() == ceNone) {
      APageContext->AppendHiddenInputsOf(*input);
    }
  }
  // The context joins the page only when there is a page context and a context was found.
  if (APageContext != nullptr && context != nullptr) APageContext->AppendContext(context);
}

void TKVContainerLayout::ProcessControls(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) {
  if (AContainerContext == nullptr) return;
  for (int i = 0; i < AContainerContext->GetControlsCount(); ++i) {
    TComponent* component = AContainerContext->GetControlInstanceFromIndex(i);
    // An empty slot is skipped.
    if (component == nullptr) continue;
    ProcessControl(AContainerContext, APageContext, component);
    IKVBaseHTMLComponent* html = BaseHTMLComponentInterface(component);
    if (html == nullptr) continue;
    // The tag of the context its component name leads to: the name it was registered under this rendering.
    TKVBaseComponentContext* context = i < AContainerContext->GetControlsCount() &&
                                               AContainerContext->GetControlInstanceFromIndex(i) == component
                                           ? AContainerContext->RegisteredContextFromIndex(i)
                                           : AContainerContext->GetComponentContext(html->get_ComponentName());
    auto* tag = ObjectAs<TKVHTMLTag>(context != nullptr ? context->GetMLTag() : nullptr);
    // Only an HTML tag is passed to the component's DoHTMLTag.
    if (tag != nullptr) html->DoHTMLTag(tag);
  }
}

void TKVContainerLayout::InsertClassID(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext,
                                       bool AWithStyle, TComponent* AComponent) {
  IKVHTML40Component* component = HTML40ComponentInterface(AComponent);
  // Only HTML 4.0 components take part; the context is looked up under their HTML name.
  if (AContainerContext == nullptr || component == nullptr) return;
  const std::string name = component->get_HTMLName();
  InsertClassID(APageContext, AWithStyle, component, name, AContainerContext->GetComponentContext(name));
}

void TKVContainerLayout::InsertClassID(TKVPageContext40* APageContext, bool AWithStyle, IKVHTML40Component* AComponent,
                                       const std::string& AName, TKVBaseComponentContext* AContext) {
  IKVHTML40Component* component = AComponent;
  const std::string& name = AName;
  auto* context = ObjectAs<TKVCompContext>(AContext);
  TKVMarkupLanguageTag* tag = context != nullptr ? context->GetMLTag() : nullptr;
  // Without a tag there is nothing to receive the class or the style.
  if (tag == nullptr) return;
  // The class is looked up once: the one the tag has, else the one given to it here, escaped straight into the
  // attribute line that the tag takes.
  bool ruleClass = false;
  if (const std::string_view own = tag->ParamValue(kClassParam); !own.empty()) {
    // Read before the style is made: the view is into the tag's attributes.
    ruleClass = IsRuleClass(own, name);
  } else if (const std::string given = component->RenderCSSClass(nullptr); !NeedsAttributeEscape(given)) {
    // Mostly the class of the component's own rule, which holds nothing to escape: the tag takes it as it is.
    ruleClass = IsRuleClass(given, name);
    tag->AddStringParam(kClassParam, given);
  } else {
    std::string line;
    // The extra eighth leaves room for escapes without a second growth.
    line.reserve(kClassParam.size() + 1 + given.size() + given.size() / 8);
    line += kClassParam;
    line += kNameValueSeparator;
    AppendEscapedHTMLQuotedAttribute(line, given);
    // The class as the tag will carry it, after "class=", which is what is compared with the rule
    // class.
    const std::string_view escaped = std::string_view(line).substr(kClassParam.size() + 1);
    ruleClass = IsRuleClass(escaped, name);
    if (!escaped.empty()) tag->SetParamLine(kClassParam.size(), std::move(line));
  }
  if (!AWithStyle) return;
  const std::string style = component->RenderStyle(context);
  // When the class is not the component's rule class, the style goes inline; otherwise it becomes
  // a rule in the page's style element.
  if (!ruleClass) {
    // The whole attribute line is made here once and handed to the tag.
    const std::string_view own = tag->ParamValue(kStyleParam);
    // With no rendered style and none on the tag, the style parameter is cleared instead of being
    // written empty.
    if (style.empty() && own.empty()) {
      tag->ClearParam(kStyleParam);
      return;
    }
    std::string line;
    line.reserve(kStyleParam.size() + 1 + style.size() + style.size() / 8 + own.size());
    line += kStyleParam;
    line += kNameValueSeparator;
    AppendEscapedHTMLQuotedAttribute(line, style);
    // The new style comes first, then any style the tag already had, and both go in as one
    // attribute line.
    line += own;
    tag->SetParamLine(kStyleParam.size(), std::move(line));
    return;
  }
  // Without a page context the rule is dropped, and the tag keeps no inline style either.
  if (APageContext != nullptr) AppendStyleRule(APageContext->StyleRulesToAppend(), name, style);
}

}  // namespace korvella
