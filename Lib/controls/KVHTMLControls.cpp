// The simple HTML controls (see KVHTMLControls.h).
#include "Lib/controls/KVHTMLControls.h"

#include <array>

#include "Lib/controls/KVCompLabel.h"
#include "Lib/controls/KVCompRendering.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/forms/KVFormSession.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/forms/KVHTMLTag.h"
#include "Lib/forms/KVRenderContext.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Default width and height that the DefaultSize methods below return; the applet's default is
// square.
constexpr int kRuleWidth = 100;
constexpr int kRuleHeight = 3;
constexpr int kListWidth = 116;
constexpr int kListHeight = 24;
constexpr int kLinkWidth = 65;
constexpr int kLinkHeight = 17;
constexpr int kWindowWidth = 150;
constexpr int kWindowHeight = 100;
constexpr int kAppletSize = 200;
// The list's bullet, U+2022, in the page's character set (UTF-8).
constexpr std::string_view kBullet = "\xE2\x80\xA2";
// Element type of the asynchronous update that TKVLinkBase::RenderAsync creates.
constexpr std::string_view kLinkAsyncType = "KVLINK";
// Indexed by the alignment's ordinal. Index 0 adds an empty style, and the other entries
// right-align or centre the link inside its DIV. kURLDivAlign does the same for TKVURL, without
// the blank after the colon.
constexpr std::array<std::string_view, 3> kLinkDivAlign = {"", "text-align: right;", "text-align: center;"};
constexpr std::array<std::string_view, 3> kURLDivAlign = {"", "text-align:right;", "text-align:center;"};
// Indexed by the ordinal of TKVURLWindow's Scrolling and added to the IFRAME as a bare attribute.
constexpr std::array<std::string_view, 3> kScrolling = {"SCROLLING=YES", "SCROLLING=NO", "SCROLLING=AUTO"};
constexpr std::array<std::string_view, 5> kAppletAlign = {"top", "middle", "bottom", "left", "right"};
constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttps = "https://";
constexpr std::string_view kSecureMark = "_s_.";
constexpr std::string_view kStopPath = "/STOP/";
// The schemes a link may name; an address without a scheme is relative.
constexpr std::array<std::string_view, 3> kSafeSchemes = {"http", "https", "mailto"};

// Case-insensitive prefix test; a text shorter than the prefix gives false without comparing.
bool StartsWithText(std::string_view AText, std::string_view APrefix) {
  return AText.size() >= APrefix.size() && SameText(AText.substr(0, APrefix.size()), APrefix);
}

// Prepares text for a JavaScript string literal; each caller here wraps the result in single
// quotes.
std::string Lit(std::string_view AText) { return TKVBaseHTMLControl::TextToJSStringLiteral(AText); }

// A script with address literals, ready for an event attribute.
std::string ForAttribute(const std::string& AScript) { return EscapeHTMLQuotedAttribute(AScript); }

}  // namespace

// Returns the lowercase scheme with its colon, or empty for a relative address. Example: "Java
// Script:alert(1)" cleans to "JavaScript:alert(1)", with the colon at 10 and no '/', '?' or '#',
// so the result is "javascript:". For "docs/a:b" the '/' at 4 comes before the colon at 6, so the
// result is empty.
std::string AddressScheme(std::string_view AURL) {
  // Browsers drop blanks and control characters inside a scheme ("java\tscript:"), so the scheme is read without
  // them.
  std::string cleaned;
  // The unsigned cast means only space and control bytes (0x00 to 0x20) are dropped; bytes above
  // 0x7F are kept.
  for (const char c : AURL)
    if (static_cast<unsigned char>(c) > 0x20) cleaned += c;
  const std::size_t colon = cleaned.find(':');
  const std::size_t end = cleaned.find_first_of("/?#");
  // A colon that comes after the first '/', '?' or '#' belongs to the path, query or fragment, not
  // to a scheme.
  if (colon == std::string::npos || (end != std::string::npos && end < colon)) return {};
  return LowerCase(cleaned.substr(0, colon + 1));
}

// Accepts relative addresses and the schemes "http:", "https:" and "mailto:". Any other scheme,
// such as "javascript:" or "data:", gives false, and the callers then leave the address out of the
// HREF or the frame script.
bool IsSafeLinkAddress(std::string_view AURL) {
  const std::string scheme = AddressScheme(AURL);
  if (scheme.empty()) return true;
  for (const std::string_view safe : kSafeSchemes)
    if (scheme == std::string(safe) + ":") return true;
  return false;
}

// ---- TKVHRule -------------------------------------------------------------------------------------------------------

TKVHRule::TKVDefaultSize TKVHRule::DefaultSize() const { return {kRuleWidth, kRuleHeight}; }

void TKVHRule::InitControl() {
  inherited::InitControl();
  // A rule renders its size unless this is turned off later.
  set_RenderSize(true);
}

TOwned<TKVHTMLTag> TKVHRule::RenderHTML(TKVCompContext* /*AContext*/) {
  TOwned<TKVHTMLTag> rule = TKVHTMLTag::Create("HR");
  // Both the control's own flag and its style options must allow size; otherwise the HR has no
  // WIDTH or HEIGHT.
  if (get_RenderSize() && get_StyleRenderOptions()->RenderSize) {
    rule->AddIntegerParam("WIDTH", Width());
    rule->AddIntegerParam("HEIGHT", Height());
  }
  return rule;
}

std::string TKVHRule::RenderStyle(TKVCompContext* AContext) {
  std::string style = inherited::RenderStyle(AContext);
  // The zero margin is added only when rendering for Netscape 7.
  if (RenderBrowser(AContext) == brNetscape7) style += "margin:0;";
  return style;
}

// ---- TKVList ----------------------------------------------------------------------------------------------------------

TKVList::TKVDefaultSize TKVList::DefaultSize() const { return {kListWidth, kListHeight}; }

void TKVList::InitControl() {
  inherited::InitControl();
  // Any change to the items flags the control for a full refresh and invalidates it, so the next
  // update sends the whole table again.
  FItems->OnChange = [this](TObject*) {
    set_DoRefreshControl(true);
    Invalidate();
  };
}

void TKVList::SetItems(const TStrings* AValue) {
  FItems->Assign(AValue);
  Invalidate();
}

void TKVList::SetNumbered(bool AValue) {
  FNumbered = AValue;
  Invalidate();
}

TOwned<TKVHTMLTag> TKVList::RenderHTML(TKVCompContext* /*AContext*/) {
  // An empty list renders no tag at all.
  if (FItems->Count() == 0) return nullptr;
  TOwned<TKVHTMLTag> table = TKVHTMLTag::Create("table");
  for (int i = 0; i < FItems->Count(); ++i) {
    TKVHTMLTag* row = table->GetContents().AddTag("TR");
    // The first cell holds the marker: "1.", "2." and so on when numbered, otherwise the bullet.
    row->GetContents().AddTag("TD")->GetContents().AddText(FNumbered ? IntToStr(i + 1) + "." : std::string(kBullet));
    row->GetContents().AddTag("TD")->GetContents().AddText(FItems->StringRef(i));
  }
  return table;
}

// ---- TKVLinkBase -------------------------------------------------------------------------------------------------------

TKVLinkBase::TKVDefaultSize TKVLinkBase::DefaultSize() const { return {kLinkWidth, kLinkHeight}; }

// Links start with no background colour, add underline to the font styles the base set, and take
// focus.
void TKVLinkBase::InitControl() {
  inherited::InitControl();
  set_WebColor(clNone);
  TFontStyles styles = get_WebFont()->GetStyle();
  styles.Include(fsUnderline);
  get_WebFont()->SetStyle(styles);
  FFocusable = true;
}

void TKVLinkBase::SetAlignment(TAlignment AValue) {
  // Invalidates only when ChangeValue reports a different value.
  if (ChangeValue(FAlignment, AValue)) Invalidate();
}

void TKVLinkBase::Submit(const std::string& AParam) {
  inherited::Submit(AParam);
  // The base Submit runs first, then the click event.
  DoClick();
}

std::string TKVLinkBase::RenderStyle(TKVCompContext* AContext) {
  return inherited::RenderStyle(AContext) + ColorStyle("background-Color", get_WebColor(), ": ");
}

// With RawText the caption passes through unchanged; otherwise TextToHTML converts it.
std::string TKVLinkBase::CaptionHTML() const { return RawText ? getText() : TextToHTML(getText(), true, false); }

TOwned<TKVXMLTag> TKVLinkBase::RenderAsync(TKVCompContext* AContext) {
  TOwned<TKVXMLTag> tag = NewAsyncElement(kLinkAsyncType);
  // The update carries the caption as innerhtml plus every common property, so a caption change
  // reaches the page without a full render.
  RenderAsyncPropertyAsString("innerhtml", tag.get(), CaptionHTML());
  RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
  return tag;
}

// ---- TKVLink -------------------------------------------------------------------------------------------------------------

void TKVLink::InitControl() {
  inherited::InitControl();
  // By default a link's click submits without validation.
  DoSubmitValidation = false;
  set_RenderSize(true);
}

TOwned<TKVHTMLTag> TKVLink::RenderHTML(TKVCompContext* AContext) {
  // A disabled link, or one with neither an OnClick handler nor an async click, renders as a label
  // instead. The label copies the link's name, caption, alignment, font, bounds, visibility and
  // style options, so nothing clickable appears.
  if (!Enabled() || (!HasOnClick() && !AsyncEvent(aeClick))) {
    TOwned<TKVLabel> label(TComponent::Create<TKVLabel>(this));
    label->SetName(Name());
    label->RawText = RawText;
    label->SetCaption(getText());
    label->SetAlignment(GetAlignment());
    label->set_WebFont(&ReadWebFont());
    label->SetAutoSize(false);
    label->SetBounds(label->Left(), label->Top(), Width(), Height());
    label->set_Visible(get_Visible());
    label->set_RenderSize(get_RenderSize());
    label->set_StyleRenderOptions(get_StyleRenderOptions());
    return label->RenderHTML(AContext);
  }
  // HREF depends on the browser: IE gets the control's HTML name, Opera gets "#", and others get
  // "javascript:void(0);". The click itself is wired up in HookEvents.
  const TKVBrowser browser = RenderBrowser(AContext);
  TOwned<TKVHTMLTag> anchor = TKVHTMLTag::Create("A");
  anchor->AddStringParam("HREF", browser == brIE      ? get_HTMLName()
                                 : browser == brOpera ? std::string("#")
                                                      : std::string("javascript:void(0);"));
  // Inside a DIV the font style goes onto the anchor itself.
  if (AlignedInDiv()) anchor->AddStringParam("style", ReadWebFont().FontToStringStyle(browser));
  // At design time the click script returns false, so the link does nothing.
  if (ComponentState().Contains(csDesigning)) anchor->AddStringParam("onclick", "return false;");
  anchor->GetContents().AddText(CaptionHTML());
  // Without DIV alignment the anchor is the control's tag; otherwise it is wrapped in a DIV
  // aligned by kLinkDivAlign.
  if (!AlignedInDiv()) return anchor;
  TOwned<TKVHTMLTag> div = TKVHTMLTag::Create("DIV");
  div->AddStringParam("style", kLinkDivAlign.at(static_cast<std::size_t>(GetAlignment())));
  div->GetContents().AddTagAsObject(std::move(anchor));
  return div;
}

void TKVLink::HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) {
  inherited::HookEvents(APageContext, AEvents);
  if (AEvents == nullptr) return;
  // Without an OnClick handler the guarded branch of the script is empty.
  const std::string submit = HasOnClick() ? SubmitHandler("", get_HTMLName(), true) : std::string();
  // The script looks up the element with the control's HTML name; when the link is aligned in a
  // DIV, that element's first child is taken as the anchor. An anchor without href makes the
  // handler return false.
  const char* pattern = AlignedInDiv() ? "if (document.getElementById('%s').childNodes[0].href) {%s} else return false;"
                                       : "if (document.getElementById('%s').href) {%s} else return false;";
  AEvents->HookEvent("OnClick", Format(pattern, get_HTMLName(), submit));
}

// ---- TKVURLTarget --------------------------------------------------------------------------------------------------------

TKVURLTarget::TKVURLTarget(bool AAddressBar, int AHeight, int ALeft, bool AMenu, bool AResizable, bool AScrollbars,
                           bool AToolbar, int ATop, int AWidth, std::string AWindowName)
    : AddressBar(AAddressBar),
      Height(AHeight),
      Left(ALeft),
      Menu(AMenu),
      Resizable(AResizable),
      Scrollbars(AScrollbars),
      Toolbar(AToolbar),
      Top(ATop),
      Width(AWidth),
      WindowName(std::move(AWindowName)) {}

void TKVURLTarget::Assign(const TPersistent* Source) {
  // Another TKVURLTarget has every field copied; any other source goes to the base Assign.
  const auto* source = dynamic_cast<const TKVURLTarget*>(Source);
  if (source == nullptr) {
    inherited::Assign(Source);
    return;
  }
  AddressBar = source->AddressBar;
  Height = source->Height;
  Left = source->Left;
  Menu = source->Menu;
  Resizable = source->Resizable;
  Scrollbars = source->Scrollbars;
  Toolbar = source->Toolbar;
  Top = source->Top;
  Width = source->Width;
  WindowName = source->WindowName;
}

// Builds the window feature string. Example: AddressBar true, the other flags false, Top 10, Width
// 300, and Left and Height -1 give
// "location=yes,menubar=no,resizable=no,toolbar=no,scrollbars=no,top=10,width=300".
std::string TKVURLTarget::Options() const {
  const auto yesNo = [](bool AValue) { return AValue ? "yes" : "no"; };
  std::string text = std::string(",location=") + yesNo(AddressBar) + ",menubar=" + yesNo(Menu) +
                     ",resizable=" + yesNo(Resizable) + ",toolbar=" + yesNo(Toolbar) +
                     ",scrollbars=" + yesNo(Scrollbars);
  const std::pair<const char*, int> sizes[] = {{",left=", Left}, {",top=", Top}, {",width=", Width}, {",height=", Height}};
  // Negative positions and sizes are left out of the string.
  for (const auto& [name, value] : sizes)
    if (value >= 0) text += name + IntToStr(value);
  // Drops the leading comma of the first entry.
  return text.substr(1);
}

// ---- TKVURL --------------------------------------------------------------------------------------------------------------

void TKVURL::SetURL(const std::string& AValue) { FURL = Trim(AValue); }

void TKVURL::SetTerminateApp(bool AValue) {
  // TerminateApp and UseTarget exclude each other: setting one to true clears the other.
  FTerminateApp = AValue;
  if (AValue) FUseTarget = false;
}

void TKVURL::SetUseTarget(bool AValue) {
  FUseTarget = AValue;
  if (AValue) FTerminateApp = false;
}

std::string TKVURL::ClickScript(TKVCompContext* AContext) const {
  // UseTarget opens the URL in a new window through NewWindow with the target's name and options;
  // every other case loads it through parent.LoadURL.
  if (FUseTarget)
    return "NewWindow('" + Lit(FURL) + "', '" + Lit(FTargetOptions->WindowName) + "','" + FTargetOptions->Options() +
           "')";
  std::string target = FURL;
  if (FTerminateApp) {
    if (StartsWithText(target, kHttp))
      target = target.substr(kHttp.size());
    else if (StartsWithText(target, kHttps))
      target = std::string(kSecureMark) + target.substr(kHttps.size());
    const IKVFormSession* session = FormSession(AContext != nullptr ? AContext->WebApplication() : nullptr);
    target = std::string(kStopPath) + (session != nullptr ? session->GetAppID() : std::string()) + "/" + target;
  }
  return "parent.LoadURL('" + Lit(target) + "')";
}

TOwned<TKVHTMLTag> TKVURL::RenderHTML(TKVCompContext* AContext) {
  // A disabled URL renders only its caption in a SPAN, with no link.
  if (!Enabled()) {
    TOwned<TKVHTMLTag> span = TKVHTMLTag::Create("SPAN");
    span->GetContents().AddText(CaptionHTML());
    return span;
  }
  TOwned<TKVHTMLTag> anchor = TKVHTMLTag::Create("A");
  // Absolute http(s) addresses and addresses starting with "." or "/" are opened by the click
  // script, and HREF only points at the control's name.
  const bool opensItself = StartsWithText(FURL, kHttp) || StartsWithText(FURL, kHttps) || FURL.starts_with(".") ||
                           FURL.starts_with("/");
  if (opensItself) {
    anchor->AddStringParam("HREF", "#" + get_HTMLName());
    anchor->AddStringParam("OnClick", ForAttribute(ClickScript(AContext)));
  } else if (IsSafeLinkAddress(FURL)) {
    anchor->AddStringParam("HREF", EscapeHTMLQuotedAttribute(FURL));
  }
  // An empty hint takes the URL; because the hint is then set, later renders keep that value.
  if (Hint().empty()) SetHint(FURL);
  HintEvents(anchor.get());
  anchor->GetContents().AddText(CaptionHTML());
  if (!AlignedInDiv()) return anchor;
  TOwned<TKVHTMLTag> div = TKVHTMLTag::Create("DIV");
  div->AddStringParam("style", kURLDivAlign.at(static_cast<std::size_t>(GetAlignment())));
  div->GetContents().AddTagAsObject(std::move(anchor));
  return div;
}

// ---- TKVURLWindow ----------------------------------------------------------------------------------------------------------

TKVURLWindow::TKVDefaultSize TKVURLWindow::DefaultSize() const { return {kWindowWidth, kWindowHeight}; }

void TKVURLWindow::InitControl() {
  inherited::InitControl();
  // Frames scroll by default.
  Scrolling = usYes;
}

void TKVURLWindow::SetURI(const std::string& AValue) {
  // Setting the same value causes no refresh and no invalidation.
  if (AValue == FURI) return;
  set_DoRefreshControl(true);
  FURI = AValue;
  Invalidate();
}

TOwned<TKVHTMLTag> TKVURLWindow::RenderHTML(TKVCompContext* AContext) {
  TOwned<TKVHTMLTag> frame = TKVHTMLTag::Create("IFRAME");
  if (!LongDesc.empty()) frame->AddStringParam("LONGDESC", EscapeHTMLQuotedAttribute(LongDesc));
  frame->AddIntegerParam("WIDTH", Width());
  frame->AddIntegerParam("HEIGHT", Height());
  frame->AddIntegerParam("FRAMEBORDER", Border ? 1 : 0);
  frame->AddIntegerParam("MARGINWIDTH", MarginWidth);
  frame->AddIntegerParam("MARGINHEIGHT", MarginHeight);
  frame->AddStringParam("NAME", get_HTMLName());
  frame->Add(std::string(kScrolling.at(static_cast<std::size_t>(Scrolling))));
  // The IFRAME has no SRC. Its location is set by an init script only when some ancestor is an
  // HTML 4.0 form, the URI is non-empty and accepted by IsSafeLinkAddress, and a context exists.
  bool onForm = false;
  for (const TControl* parent = Parent(); parent != nullptr && !onForm; parent = parent->Parent())
    onForm = HTML40FormInterface(const_cast<TControl*>(parent)) != nullptr;
  if (onForm && !FURI.empty() && IsSafeLinkAddress(FURI) && AContext != nullptr)
    AContext->AddToInitProc(Format("frames['%s'].location.href='%s';", get_HTMLName(), Lit(FURI)));
  return frame;
}

// ---- TKVApplet ---------------------------------------------------------------------------------------------------------------

TKVApplet::TKVDefaultSize TKVApplet::DefaultSize() const { return {kAppletSize, kAppletSize}; }

void TKVApplet::InitControl() {
  inherited::InitControl();
  Alignment = aaTop;
}

TOwned<TKVHTMLTag> TKVApplet::RenderHTML(TKVCompContext* /*AContext*/) {
  TOwned<TKVHTMLTag> applet = TKVHTMLTag::Create("APPLET");
  applet->AddStringParam("CODE", EscapeHTMLQuotedAttribute(ClassFile));
  applet->AddIntegerParam("HEIGHT", Height());
  applet->AddIntegerParam("WIDTH", Width());
  applet->AddStringParam("ALIGN", kAppletAlign.at(static_cast<std::size_t>(Alignment)));
  const IKVControllerSettings* settings = ServerControllerSettings();
  // CODEBASE falls back to the server's files URL, and then to empty.
  applet->AddStringParam("CODEBASE", EscapeHTMLQuotedAttribute(
                                         !CodeBase.empty() ? CodeBase
                                         : settings != nullptr ? settings->GetFilesURL()
                                                               : std::string()));
  // The raw lines carry their values escaped for the quotes the serializer writes around them, so that a blank or
  // a quote cannot end them.
  const auto line = [&](std::string_view AName, const std::string& AValue) {
    applet->Add(" " + std::string(AName) + "=" + EscapeHTMLQuotedAttribute(AValue));
  };
  if (!AppletName.empty()) line("NAME", AppletName);
  if (Width() > 0) line("HSPACE", IntToStr(HorizSpace));
  if (Height() > 0) line("VSPACE", IntToStr(VertSpace));
  if (!AltText.empty()) line("ALT", AltText);
  if (!Archive.empty()) line("ARCHIVE", Archive);
  // Each name=value entry of the parameter list becomes a PARAM child, with its name and value
  // escaped.
  for (int i = 0; i < FParams->Count(); ++i) {
    TKVHTMLTag* param = applet->GetContents().AddTag("PARAM");
    param->AddStringParam("NAME", EscapeHTMLQuotedAttribute(FParams->Names(i)));
    param->AddStringParam("VALUE", EscapeHTMLQuotedAttribute(FParams->ValueFromIndex(i)));
  }
  return applet;
}

}  // namespace korvella
