// Regions and the splitter grip.
#include "Lib/forms/KVRegion.h"

#include <algorithm>
#include <mutex>
#include <string_view>

#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVContainerLayout.h"
#include "Lib/forms/KVFormSession.h"
#include "Lib/forms/KVLayoutMgrForm.h"
#include "Lib/forms/KVRenderContext.h"
#include "Lib/forms/KVScriptEvents.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kStyleParam = "style";
// Appended to the HTML name to form the default style class: a name X gives "XCSS".
constexpr std::string_view kRuleClassSuffix = "CSS";
// The hidden input carrying the splitter's "position,size" is named after the region plus this
// suffix, and SetValue reads it back under that name.
constexpr std::string_view kDataSuffix = "_data";
constexpr std::string_view kGripSuffix = "_grip";
constexpr std::string_view kSplitterScript = "/js/KVSplitter.js";
constexpr std::string_view kSubmitScript = "return FormDefaultSubmit();";
constexpr std::string_view kAsyncType = "KVREGION";
// Used for both the width and the height of a new region.
constexpr int kDefaultSize = 60;
constexpr int kDefaultZIndex = 1000;
// The lowest z-index the grip gets. RenderHTML raises it above every child control.
constexpr int kGripZIndex = 11000;
// Style z-indexes of controls are written this far above their ZIndex (see KVControl.cpp).
constexpr int kZIndexBase = 100;

// The grip of each edge: its type for the script, where it sits and how it looks.
struct TGripKind {
  // The region alignment this grip belongs to.
  TAlign Align;
  // The edge the grip sits on, which is the region's inner edge. A top-aligned region has its grip
  // at the "bottom".
  std::string_view Type;
  std::string_view Style;  // after "z-index:Z;"; "%B" stands for the bar thickness
};
// There are only four entries. Any other alignment, such as alClient, has no grip, and so
// HasSplitter is false for it.
constexpr TGripKind kGrips[] = {
    {alTop, "bottom",
     "bottom:0px; WIDTH: 100%; height:%B;border-top: 3px groove; border-bottom: 3px groove;  POSITION: absolute; "
     "overflow: hidden;cursor: n-resize;"},
    {alBottom, "top",
     "top:0px; WIDTH: 100%; height:%B;border-top: 3px outset; border-bottom: 3px outset;  POSITION: absolute; "
     "overflow: hidden;cursor: n-resize;"},
    {alLeft, "right",
     "right:0px; top: 0px; height: 100%; width:%B;border-top: none; border-bottom: none;border-left: 3px groove; "
     "border-right: 3px groove; POSITION: absolute; overflow: hidden; cursor: w-resize;z-index:10000;"},
    {alRight, "left",
     "left:0px; top:0px; height: 100%; width:%B;border-top: none; border-bottom: none;border-left: 3px groove; "
     "border-right: 3px groove; POSITION: absolute; overflow: hidden; cursor: w-resize;z-index:10000;"},
};

const TGripKind* GripOf(TAlign AAlign) {
  for (const TGripKind& grip : kGrips)
    if (grip.Align == AAlign) return &grip;
  return nullptr;
}

// Without a session, a default-constructed browser type is returned.
TKVBrowserType BrowserOf(TKVApplication* ASession) {
  const IKVFormSession* session = FormSession(ASession);
  return session != nullptr ? session->GetBrowserType() : TKVBrowserType{};
}

bool IsGeckoFamily(TKVBrowser ABrowser) { return ABrowser == brGecko || ABrowser == brNetscape6; }

// The size of the parent's client area along the splitter's axis; no limit without a parent.
int ParentExtent(const TControl* AControl, bool AVertical) {
  const TWinControl* parent = AControl->Parent();
  // INT32_MAX acts as no upper limit when SetValue clamps against it.
  if (parent == nullptr) return INT32_MAX;
  return AVertical ? parent->Height() : parent->Width();
}

}  // namespace

// ---- TKVCustomRegion: life --------------------------------------------------------------------------------------------

void TKVCustomRegion::InitControl() {
  // Created first, because set_WebColor and the ZIndex line below both reach it through
  // HTMLImplementation().
  FHTMLImplementation = std::make_unique<TKVHTMLControlImplementation>(this);
  inherited::InitControl();
  // The border starts 1 wide with no colour and a solid style. OnChange routes every change to
  // BorderChanged.
  FBorderOptions = TKVContainerBorderOptions::Create(1, clNone, cbsSolid, cbwNumeric);
  FBorderOptions->Control = this;
  FBorderOptions->OnChange = [this](TKVContainerBorderOptions* AOptions) { BorderChanged(AOptions); };
  set_WebColor(clNone);
  SetBounds(Left(), Top(), kDefaultSize, kDefaultSize);
  HTMLImplementation()->ZIndex = kDefaultZIndex;
  FClipRegion = true;
  SetShowHint(true);
}

void TKVCustomRegion::Dispose(bool Freeing) {
  // The free notification is sent only when the object is really being freed and the
  // implementation exists.
  if (Freeing && FHTMLImplementation) FHTMLImplementation->DoFreeNotification();
  inherited::Dispose(Freeing);
}

void TKVCustomRegion::Loaded() {
  inherited::Loaded();
  // OnCreate fires once loading ends, and never at design time.
  if (!ComponentState().Contains(csDesigning) && OnCreate) OnCreate(this);
}

void TKVCustomRegion::SetName(const std::string& NewName) {
  // A region named KVFrameRegionName keeps that name; the comparison ignores case. Renaming it is
  // refused, and the region is aligned to the client area instead.
  if (SameText(Name(), KVFrameRegionName) && !SameText(NewName, KVFrameRegionName)) {
    SetAlign(alClient);
    return;
  }
  inherited::SetName(NewName);
}

// ---- TKVCustomRegion: settings ----------------------------------------------------------------------------------------

void TKVCustomRegion::SetBorderOptions(const TKVContainerBorderOptions* AValue) {
  // A null source or the region's own options are ignored. Otherwise the four values are copied
  // into the existing options object.
  if (AValue == nullptr || AValue == FBorderOptions.get()) return;
  FBorderOptions->SetColor(AValue->GetColor());
  FBorderOptions->SetStyle(AValue->GetStyle());
  FBorderOptions->SetBorderWidth(AValue->GetBorderWidth());
  FBorderOptions->SetNumericWidth(AValue->GetNumericWidth());
  RequestAlign();
  Invalidate();
}

void TKVCustomRegion::SetClipRegion(bool AValue) {
  if (FClipRegion == AValue) return;
  FClipRegion = AValue;
  Invalidate();
}

void TKVCustomRegion::BorderChanged(TKVContainerBorderOptions* AOptions) {
  // Children lying inside the border are pushed out of it, and their sizes are kept. With a border
  // of 3, a child at (1,10) moves to (3,10).
  const int border = AOptions->GetPixelWidth();
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* child = Controls(i);
    if (child->Left() < border || child->Top() < border)
      child->SetBounds(std::max(child->Left(), border), std::max(child->Top(), border), child->Width(),
                       child->Height());
  }
  RequestAlign();
  Invalidate();
}

void TKVCustomRegion::set_WebFont(const TKVFont* AValue) {
  if (AValue != nullptr) HTMLImplementation()->Font()->Assign(AValue);
}

TKVFont* TKVCustomRegion::get_WebFont() const { return HTMLImplementation()->Font(); }

void TKVCustomRegion::set_WebColor(TKVColor AValue) {
  HTMLImplementation()->Color = AValue;
  Invalidate();
}

TKVColor TKVCustomRegion::get_WebColor() const { return HTMLImplementation()->Color; }

int TKVCustomRegion::get_HTMLWidth() const {
  // Only a Gecko-family page at run time gets the width less both borders. A width of 200 with a
  // border of 2 gives 196. The browser comes from the session remembered by RenderHTML.
  if (ComponentState().Contains(csDesigning) || !IsGeckoFamily(BrowserOf(FSession).Browser)) return Width();
  return Width() - 2 * GetBorderPixelWidth();
}

int TKVCustomRegion::get_HTMLHeight() const {
  if (ComponentState().Contains(csDesigning) || !IsGeckoFamily(BrowserOf(FSession).Browser)) return Height();
  return Height() - 2 * GetBorderPixelWidth();
}

void TKVCustomRegion::AdjustClientRect(TRect& ARect) {
  inherited::AdjustClientRect(ARect);
  // The client area shrinks by the border on every side, so aligned children stay inside it.
  const int border = GetBorderPixelWidth();
  ARect.Left += border;
  ARect.Top += border;
  ARect.Right -= border;
  ARect.Bottom -= border;
}

void TKVCustomRegion::set_RenderSize(bool AValue) {
  HTMLImplementation()->RenderSize = AValue;
  // Both places are set, so the size setting agrees wherever it is read.
  HTMLImplementation()->StyleRenderOptions()->RenderSize = AValue;
  Invalidate();
}

void TKVCustomRegion::set_StyleRenderOptions(const TKVStyleRenderOptions* AValue) {
  if (AValue == nullptr || AValue == HTMLImplementation()->StyleRenderOptions()) return;
  HTMLImplementation()->StyleRenderOptions()->Assign(AValue);
  Invalidate();
}

void TKVCustomRegion::set_ScriptEvents(const TKVScriptEvents* AValue) {
  if (AValue != nullptr) HTMLImplementation()->ScriptEvents()->Assign(AValue);
}

// ---- TKVCustomRegion: the control side ----------------------------------------------------------------------------------

void TKVCustomRegion::ParentChanging(TWinControl* AOldParent, TWinControl* ANewParent) {
  inherited::ParentChanging(AOldParent, ANewParent);
}

IKVBaseContainer* TKVCustomRegion::ParentContainer() {
  TWinControl* parent = Parent();
  if (IKVBaseContainer* container = BaseContainerInterface(parent)) return container;
  if (ObjectAs<TFrame>(parent) != nullptr) return BaseContainerInterface(parent->Parent());
  return nullptr;
}

void TKVCustomRegion::Invalidate() {
  // At design time the control is also repainted. At every time it is flagged, so the next
  // asynchronous update includes it.
  if (ComponentState().Contains(csDesigning)) inherited::Invalidate();
  set_DoRefreshControl(true);
}

void TKVCustomRegion::PaintTo(TKVDesignCanvas* ACanvas) {
  // Painting is done only at design time. The region's canvas is locked and bound to ACanvas's
  // handle while Paint runs.
  if (!ComponentState().Contains(csDesigning) || ACanvas == nullptr) return;
  TKVDesignCanvas* canvas = get_Canvas();
  std::lock_guard<TKVDesignCanvas> lock(*canvas);
  TKVCanvasBinding binding(*canvas, ACanvas->Handle);
  Paint();
}

TOwned<TKVPaintHandler> TKVCustomRegion::InitPaintHandler() {
  return TKVBaseControl::CreatePaintHandler(ClassName(), this);
}

void TKVCustomRegion::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // The refresh flag is set only when something about the bounds really changes.
  if (ALeft != Left() || ATop != Top() || AWidth != Width() || AHeight != Height()) set_DoRefreshControl(true);
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TKVCustomRegion::set_Visible(bool AValue) {
  inherited::set_Visible(AValue);
  // While loading, the parent is not realigned; otherwise it is realigned right away, so aligned
  // siblings take up or give back the region's space.
  if (auto* parent = dynamic_cast<IKVAlignContainer*>(Parent()); parent != nullptr && !GetLoading())
    parent->ForceAlign();
  set_DoRefreshControl(true);
}

void TKVCustomRegion::HintEvents(TKVHTMLTag* ATag) {
  // The hint becomes the title attribute, with apostrophes replaced by a character reference.
  if (ATag != nullptr && ShowHint() && !Hint().empty())
    ATag->AddStringParam("title", KVStringReplace(TKVBaseHTMLControl::TextToHTML(Hint(), false, false), "'", "&#39"));
}

std::string TKVCustomRegion::RenderCSSClass(TKVCompContext* /*AContext*/) {
  const std::string css = get_Css();
  return css.empty() ? get_HTMLName() + std::string(kRuleClassSuffix) : css;
}

std::string TKVCustomRegion::RenderStyle(TKVCompContext* AContext) { return HTMLImplementation()->RenderStyle(AContext); }

// The implementation's scripts are always rendered. The border-width line follows only when the
// parent has no layout manager or uses a form layout.
void TKVCustomRegion::RenderScripts(TKVCompContext* AContext) {
  HTMLImplementation()->RenderScripts(AContext);
  if (AContext == nullptr) return;
  const auto* parent = dynamic_cast<TKVContainer*>(Parent());
  const TKVContainerLayout* layout = parent != nullptr ? parent->LayoutMgr() : nullptr;
  const bool formLayout = layout == nullptr || ObjectAs<TKVLayoutMgrForm>(layout) != nullptr;
  if (!formLayout) return;
  const std::string name = get_HTMLName();
  // The guard lets the page run this line even when no object named like the region exists.
  AContext->AddToKVCLInitProc("if (" + name + "KVCL) {");
  AContext->AddToKVCLInitProc(name + "KVCL.BorderWidthPixels = " + IntToStr(GetBorderPixelWidth()) + ";");
  AContext->AddToKVCLInitProc("}");
}

void TKVCustomRegion::AddAsyncStyle(TKVXMLTag* ATag, const std::string& AStyle) { AddAsyncStyleList(ATag, AStyle); }

// ---- TKVCustomRegion: rendering ------------------------------------------------------------------------------------------

TOwned<TKVHTMLTag> TKVCustomRegion::RenderHTML(TKVCompContext* AContext) {
  // The session is kept so that get_HTMLWidth, get_HTMLHeight and a RenderAsync without a context
  // can find the browser later.
  FSession = AContext != nullptr ? AContext->WebApplication() : nullptr;
  FBorderOptions->InitalizeForRendering(get_WebColor(), HorzScrollBar()->Visible, VertScrollBar()->Visible);
  auto* page = AContext != nullptr ? ObjectAs<TKVPageContext40>(AContext->PageContext()) : nullptr;
  TOwned<TKVFrameHTMLTag> frame = FBorderOptions->CreateFrame(nullptr, page, this);
  // FFrameTag points into the returned tag, and RenderComponents writes into it. It is only valid
  // while that tag lives, so RenderComponents must follow RenderHTML within the same render.
  FFrameTag = frame.get();
  return frame;
}

TOwned<TKVMarkupLanguageTag> TKVCustomRegion::RenderMarkupLanguageTag(TKVCompContext* AContext) {
  return RenderHTML(AContext);
}

TOwned<TKVMarkupLanguageTag> TKVCustomRegion::PositionedTag(TKVCompContext* AContext) {
  TOwned<TKVHTMLTag> tag = RenderHTML(AContext);
  if (!tag) return nullptr;
  // Lengths carry their unit: pages with a document type ignore unitless lengths.
  std::string style = tag->Params().GetValue(kStyleParam);
  // The position is appended to the frame's existing style. Left 10, Top 20 and an HTML width of
  // 200 give "left: 10px;top: 20px;width: 200px;height: …px;".
  style += "left: " + IntToStr(Left()) + "px;top: " + IntToStr(Top()) + "px;width: " + IntToStr(get_HTMLWidth()) +
           "px;height: " + IntToStr(get_HTMLHeight()) + "px;";
  tag->Params().SetValue(kStyleParam, style);
  return tag;
}

TKVContainerContext* TKVCustomRegion::InitContainerContext(TKVApplication* ASession) {
  return NewRenderContext(ASession);
}

void TKVCustomRegion::RenderComponents(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) {
  if (AContainerContext == nullptr) return;
  TKVRenderStream stream;
  TKVContainerLayout* layout = AContainerContext->LayoutMgr;
  TKVFrameHTMLTag* frame = FFrameTag;
  // Whatever the layout wrote goes into the frame, also when it fails half-way.
  struct TAppend {
    TKVFrameHTMLTag* Frame;
    TKVRenderStream& Stream;
    // This runs at every exit of RenderComponents, including an exception from the layout, so the
    // frame always receives what was written.
    ~TAppend() {
      if (Frame != nullptr && Stream.Size() > 0) Frame->Contents().AddBuffer(Stream);
    }
  } append{frame, stream};
  inherited::RenderComponents(AContainerContext, APageContext);
  // Without a layout manager, only the inherited rendering happens.
  if (layout == nullptr) return;
  layout->SetContainer(this);
  // The layout is bound to this region only during the call, and it is unbound on both the normal
  // and the failing path.
  try {
    layout->ProcessControls(AContainerContext, APageContext);
    layout->Process(stream, AContainerContext, APageContext);
  } catch (...) {
    layout->SetContainer(nullptr);
    throw;
  }
  layout->SetContainer(nullptr);
}

void TKVCustomRegion::DoPostRenderProcessing(TKVCompContext* AContext, TComponent* AComponent) {
  FrameAndRenderScripts(AContext, AComponent);
}

bool TKVCustomRegion::CheckComponentForRender(TComponent* AComponent) {
  TWinControl* parent = Parent();
  // A region placed directly on a form renders none of the components itself.
  if (HTML40FormInterface(parent) != nullptr) return false;
  if (IKVHTML40Container* container = HTML40ContainerInterface(parent))
    return container->CheckComponentForRender(AComponent);
  // Through a frame, the question goes to the container that holds the frame.
  if (ObjectAs<TFrame>(parent) != nullptr)
    if (IKVHTML40Container* container = HTML40ContainerInterface(parent->Parent()))
      return container->CheckComponentForRender(AComponent);
  return false;
}

bool TKVCustomRegion::CheckUpdateTree(TComponent* AComponent) {
  IKVHTML40Component* component = HTML40ComponentInterface(AComponent);
  // A component is updated only when it is an HTML 4.0 component flagged for refresh.
  return component != nullptr && component->get_DoRefreshControl();
}

TOwned<TKVXMLTag> TKVCustomRegion::RenderAsync(TKVCompContext* AContext) {
  try {
    // The context's session comes first; otherwise the one remembered by the last RenderHTML is
    // used.
    TKVApplication* session = AContext != nullptr ? AContext->WebApplication() : FSession;
    const TKVBrowserType browser = BrowserOf(session);
    auto tag = TKVXMLTag::Create("control");
    tag->AddStringParam("id", get_HTMLName());
    tag->AddStringParam("type", std::string(kAsyncType));
    std::string style = "background-color:" + ColorToRGBString(get_WebColor()) + ";color:" +
                        ColorToRGBString(FBorderOptions->GetColor()) + ";";
    // The size only where the page was given the same one (Explorer, Safari, Chrome); a Gecko page holds the size
    // less the border, so sending the whole size would grow the region by twice its border at every update.
    if (session == nullptr) {
      const int border = 2 * FBorderOptions->GetNumericWidth();
      style += "height:" + IntToStr(Height() - border) + "px;width:" + IntToStr(Width() - border) + "px;";
    } else if (browser.Browser == brIE || browser.Browser == brSafari || browser.Browser == brChrome) {
      style += "height:" + IntToStr(Height()) + "px;width:" + IntToStr(Width()) + "px;";
    }
    AddAsyncStyle(tag.get(), style);
    // Height and width are left out of the common properties, because the style above already
    // decides whether and how the size is sent.
    TKVAsyncCommonPropToRender props = AllAsyncCommonProps;
    props.Exclude(acpHeight);
    props.Exclude(acpWidth);
    HTMLImplementation()->RenderAsyncCommonProperties(AContext, tag.get(), props);
    std::string clip;
    // The Edge subtype gets no clip rule.
    if (browser.SubType != brsEdge)
      clip = "clip:rect(0px," + IntToStr(Width()) + "px," + IntToStr(Height()) + "px,0px);";
    auto* page = AContext != nullptr ? ObjectAs<TKVPageContext40>(AContext->PageContext()) : nullptr;
    // The frame tag is built only to borrow its style, which follows the clip in the style sent.
    TOwned<TKVFrameHTMLTag> frame = FBorderOptions->CreateFrame(nullptr, page, this);
    AddAsyncStyle(tag.get(), clip + frame->Params().GetValue(kStyleParam));
    return tag;
  } catch (const Exception&) {
    // The region is left out of this reply; the rest of the page still updates.
    return nullptr;
  }
}

// ---- TKVRegion ------------------------------------------------------------------------------------------------------------

void TKVRegion::InitControl() {
  inherited::InitControl();
  // The splitter is off until it is turned on.
  Splitter = false;
}

// A splitter needs both the flag and an alignment that has a grip.
bool TKVRegion::HasSplitter() const { return Splitter && GripOf(Align()) != nullptr; }

std::string TKVRegion::ContainerPrefix() {
  // A region owned by a frame takes the frame's name in upper case. Otherwise it uses its parent
  // container's prefix, or its own name in upper case.
  if (Owner() != nullptr && ObjectAs<TFrame>(Owner()) != nullptr) return UpperCase(Owner()->Name());
  if (auto* container = dynamic_cast<TKVContainer*>(Parent())) return container->ContainerPrefix();
  return UpperCase(Name());
}

TOwned<TKVMarkupLanguageTag> TKVRegion::RenderMarkupLanguageTag(TKVCompContext* AContext) {
  return PositionedTag(AContext);
}

TOwned<TKVHTMLTag> TKVRegion::RenderHTML(TKVCompContext* AContext) {
  TOwned<TKVHTMLTag> tag = inherited::RenderHTML(AContext);
  if (!tag || !HasSplitter()) return tag;
  const TGripKind& grip = *GripOf(Align());
  const bool vertical = Align() == alTop || Align() == alBottom;
  // The grip lies above every control inside the region, whatever their z-index.
  int z = kGripZIndex;
  // Each child's style z-index is its ZIndex plus kZIndexBase. A child with ZIndex 12000 is
  // written at 12100, so z becomes 12101.
  for (int i = 0; i < get_KVComponentsCount(); ++i)
    if (IKVHTML40Control* control = HTML40ControlInterface(get_Component(i)))
      z = std::max(z, control->get_ZIndex() + kZIndexBase + 1);
  const int position = vertical ? Top() : Left();
  const int size = vertical ? Height() : Width();
  const TKVBrowser browser = AContext != nullptr ? AContext->Browser() : brUnknown;
  // Gecko, Safari and Netscape 6 get a bar 0px thick, and every other browser 6px. The value
  // replaces "%B" in the grip's style.
  const std::string_view bar =
      browser == brGecko || browser == brSafari || browser == brNetscape6 ? std::string_view("0px") : "6px";
  const std::string name = get_HTMLName();

  // The hidden input sits in a form of its own, whose submit is routed to FormDefaultSubmit.
  TKVHTMLTag* form = tag->GetContents().AddTag("FORM");
  form->AddStringParam("onSubmit", std::string(kSubmitScript));
  TKVHTMLTag* input = form->GetContents().AddTag("INPUT");
  input->AddStringParam("name", name + std::string(kDataSuffix));
  input->AddStringParam("id", name + std::string(kDataSuffix));
  input->AddStringParam("type", "hidden");
  // For a top-aligned region at Top 0 with a height of 120, the value is "0,120". SetValue reads
  // it back in the same order.
  input->AddStringParam("value", IntToStr(position) + "," + IntToStr(size));

  TKVHTMLTag* div = tag->GetContents().AddTag("DIV");
  div->AddStringParam("id", name + std::string(kGripSuffix));
  // The script is told which edge the grip sits on.
  div->AddStringParam("onmousedown", "return GripMouseDown(event,'" + std::string(grip.Type) + "')");
  div->AddStringParam("style", "z-index:" + IntToStr(z) + ";" + KVStringReplace(std::string(grip.Style), "%B", std::string(bar)));
  // The splitter script is added only when there is a page context.
  if (auto* page = AContext != nullptr ? ObjectAs<TKVPageContext40>(AContext->PageContext()) : nullptr)
    page->AddScriptFile(std::string(kSplitterScript));
  return tag;
}

void TKVRegion::GetInputControlNames(TStrings* ANames) {
  if (ANames == nullptr) return;
  // The list is cleared even without a splitter, so it then comes back empty.
  ANames->Clear();
  if (HasSplitter()) ANames->Add(get_HTMLName() + std::string(kDataSuffix));
}

bool TKVRegion::IsForThisControl(const std::string& AName) {
  // The name is compared without regard to case.
  return SameText(AName, get_HTMLName() + std::string(kDataSuffix));
}

void TKVRegion::SetValue(const std::string& AValue) {
  if (!HasSplitter()) return;
  const std::size_t comma = AValue.find(',');
  const int first = StrToInt(std::string_view(AValue).substr(0, comma));
  const int second = StrToInt(comma == std::string::npos ? std::string_view() : std::string_view(AValue).substr(comma + 1));
  const bool vertical = Align() == alTop || Align() == alBottom;
  // Both numbers are clamped into 0..limit. With a parent 400 high, "250,500" for a bottom-aligned
  // region gives position 250 and size 400.
  const int limit = ParentExtent(this, vertical);
  const int size = std::clamp(second, 0, limit);
  const int position = std::clamp(first, 0, limit);
  switch (Align()) {
    case alTop:
      // Top and left regions keep their position; only the size is taken.
      SetBounds(Left(), Top(), Width(), size);
      break;
    case alBottom:
      SetBounds(Left(), position, Width(), size);
      break;
    case alLeft:
      SetBounds(Left(), Top(), size, Height());
      break;
    case alRight:
      SetBounds(position, Top(), size, Height());
      break;
    default:
      // An alignment without a grip returns here, and the parent is not realigned.
      return;
  }
  // After new bounds, the parent lays out its aligned children again.
  if (auto* parent = dynamic_cast<IKVAlignContainer*>(Parent())) parent->ForceAlign();
}

}  // namespace korvella
