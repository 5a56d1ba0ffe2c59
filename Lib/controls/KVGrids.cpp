// The grid and its cells (see KVGrids.h).
#include "Lib/controls/KVGrids.h"

#include <atomic>
#include <utility>

#include "Lib/controls/KVCompRendering.h"
#include "Lib/core/KVException.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/forms/KVRenderContext.h"
#include "Lib/forms/KVVCLBaseContainer.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVCallBack.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kNbsp = "&nbsp;";
constexpr std::string_view kTablePrefix = "TBL";
constexpr std::string_view kInvalidRowCount = "Invalid RowCount value!";
constexpr std::string_view kAsyncType = "KVGRID";
constexpr int kInitialWidth = 300;
constexpr int kInitialHeight = 150;
// Indexed by TKVGridVAlign in declaration order, from vaMiddle to vaBaseline.
constexpr std::string_view kVAlignLines[] = {"VAlign=middle", "VAlign=top", "VAlign=bottom", "VAlign=baseline"};
// Indexed by TKVGridLines. The empty entries for tlAll and tfDefault are never written, because
// RenderInnerHTML emits RULES and frame only for other values.
constexpr std::string_view kRules[] = {"", "none", "rows", "cols"};
constexpr std::string_view kFrames[] = {"", "void", "above", "below", "hsides", "vsides", "lhs", "rhs"};

// Grids are numbered in the order they are made; the number, not an address, tells them apart in row ids.
std::atomic<std::uint64_t> GGridInstanceCounter{0};

// A height or width: a percentage above 0 or a non-negative integer (and, for a width, anything ending in "*").
bool IsValidSize(const std::string& AValue, bool AWidth) {
  // Examples: " 120 " passes as 120. "50%" passes. "0%" fails. "-5" fails the sign check. "+5"
  // fails the digit check. For a width, "3*" passes. Empty text always fails, so an empty size
  // throws in the setters.
  const std::string value = Trim(AValue);
  if (value.empty()) return false;
  if (AWidth && value.back() == '*') return true;
  int number = 0;
  if (value.back() == '%') return TryStrToInt(std::string_view(value).substr(0, value.size() - 1), number) && number > 0;
  return TryStrToInt(value, number) && number >= 0 && value.find_first_not_of("0123456789") == std::string::npos;
}

// Whether AGrid shows ATarget in one of its cells, directly or through the grids it shows.
bool GridShows(const TKVCustomGrid* AGrid, const TKVCustomControl* ATarget) {
  // Only a TKVGrid has cells to search. Nested grids are searched recursively, so a target shown
  // two levels deep is still found.
  const auto* grid = ObjectAs<TKVGrid>(AGrid);
  if (grid == nullptr) return false;
  for (int i = 0; i < grid->Cells()->Count(); ++i) {
    const TKVCustomControl* shown = grid->Cells()->Items(i)->Control();
    if (shown == nullptr) continue;
    if (shown == ATarget) return true;
    if (const auto* inner = ObjectAs<TKVCustomGrid>(shown); inner != nullptr && GridShows(inner, ATarget)) return true;
  }
  return false;
}

std::string TableId(const TKVCustomGrid* AGrid) { return std::string(kTablePrefix) + AGrid->get_HTMLName(); }

// Shows a control placed in a cell. Being shown by its cell is no change the browser has to be told of: the refresh
// flag stays as it was.
void ShowInCell(TKVCustomControl* AControl) {
  // A control that is already visible is left alone.
  if (AControl->get_Visible()) return;
  // The refresh flag is saved and restored around set_Visible, so showing a control in its cell
  // does not, by itself, cause a refresh of the control.
  const bool refresh = AControl->get_DoRefreshControl();
  AControl->set_Visible(true);
  AControl->set_DoRefreshControl(refresh);
}

}  // namespace

// The layout of the grid's walk: the cells completed the controls' tags already (their OnHTMLTag ran there), so
// it only moves each control's script and hidden fields into the page.
class TKVGridCellLayout : public TKVContainerLayout {
 public:
  KV_CLASS(TKVGridCellLayout, TKVContainerLayout)
  void Process(TKVRenderStream& /*AStream*/, TKVContainerContext* /*AContainerContext*/,
               TKVPageContext40* /*APageContext*/) override {}
  // Process is empty because the cells already placed the tags. This only hands each rendered,
  // non-null control to ProcessControl, which moves its script and hidden fields into the page.
  void ProcessControls(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) override {
    if (AContainerContext == nullptr) return;
    for (int i = 0; i < AContainerContext->GetControlsCount(); ++i)
      if (TComponent* component = AContainerContext->GetControlInstanceFromIndex(i))
        ProcessControl(AContainerContext, APageContext, component);
  }
};

// ---- TKVGridCell ----------------------------------------------------------------------------------------------------

TKVGridCell::TKVGridCell() : FFont(std::make_unique<TKVFont>()) {}

void TKVGridCell::Destroy() {
  // FControl is cleared first, so a re-entrant call finds no control. While the grid itself is
  // being destroyed, its Dispose gives back every held component instead.
  if (TKVCustomControl* control = std::exchange(FControl, nullptr); control != nullptr && FGrid != nullptr &&
                                                                      !FGrid->ComponentState().Contains(csDestroying))
    FGrid->ReleaseCellControl(control);
  inherited::Destroy();
}

void TKVGridCell::SetFont(const TKVFont* AValue) {
  FFont->Assign(AValue);
  Invalidate();
}

void TKVGridCell::SetHeight(const std::string& AValue) {
  // The check runs on the trimmed text, but FHeight keeps the text exactly as given.
  if (!IsValidSize(AValue, false)) throw EKVException(Format(RSInvalidHeight, Trim(AValue)));
  FHeight = AValue;
  Invalidate();
}

void TKVGridCell::SetWidth(const std::string& AValue) {
  if (!IsValidSize(AValue, true)) throw EKVException(Format(RSInvalidWidth, Trim(AValue)));
  FWidth = AValue;
  Invalidate();
}

void TKVGridCell::SetControl(TKVCustomControl* AControl) {
  if (AControl == FControl) return;
  // Refused before anything changes: a grid inside its own cell, or inside a grid it shows, would render forever.
  if (auto* grid = ObjectAs<TKVCustomGrid>(AControl))
    if (grid == FGrid || grid->IsValidCell(this) || (FGrid != nullptr && GridShows(grid, FGrid)))
      throw EKVException(RSCanSetControlToSelf);
  // The old control is detached before ReleaseCellControl runs. IsShown then no longer counts this
  // cell, and the control is given back only if no other cell still shows it.
  if (TKVCustomControl* old = std::exchange(FControl, nullptr); old != nullptr && FGrid != nullptr)
    FGrid->ReleaseCellControl(old);
  // The new control is hidden at its own place, except at design time. RenderControl makes it
  // visible again inside the cell.
  if (AControl != nullptr && !AControl->ComponentState().Contains(csDesigning)) AControl->set_Visible(false);
  FControl = AControl;
  // The grid takes the control into its container, removing it from the container that held it
  // before.
  if (FControl != nullptr && FGrid != nullptr) FGrid->AdoptCellControl(FControl);
  Invalidate();
}

void TKVGridCell::Invalidate() {
  FChanged = true;
  // The change is passed up to the grid when the cell has one; otherwise it goes to the cell
  // collection.
  if (FGrid != nullptr) return FGrid->Invalidate();
  if (auto* cells = ObjectAs<TKVGridCells>(Collection())) cells->Invalidate();
}

// Font, Height, Width and Control are copied through their setters. Sizes are therefore validated
// again, and the target cell adopts the same control, so two cells can show one control.
void TKVGridCell::AssignTo(TPersistent* Dest) const {
  auto* cell = ObjectAs<TKVGridCell>(Dest);
  if (cell == nullptr) return inherited::AssignTo(Dest);
  cell->Alignment = Alignment;
  cell->BGColor = BGColor;
  cell->SetFont(FFont.get());
  cell->Header = Header;
  cell->SetHeight(FHeight);
  cell->Text = Text;
  cell->VAlign = VAlign;
  cell->SetWidth(FWidth);
  cell->Wrap = Wrap;
  cell->Visible = Visible;
  cell->SetControl(FControl);
  cell->Css = Css;
}

std::string TKVGridCell::CellText(const std::string& AText) const {
  // A given text is markup the renderer made (a link around the escaped text); only the cell's own Text is escaped.
  if (!AText.empty()) return AText;
  return RawText ? Text : TKVBaseHTMLControl::TextToHTML(Text, true, false);
}

void TKVGridCell::AddAlignmentLines(TKVHTMLTag* ATag) const {
  // VAlign indexes kVAlignLines. GridAlignment uses std::array::at, so an alignment value beyond 2
  // throws std::out_of_range.
  ATag->Add(std::string(kVAlignLines[static_cast<std::size_t>(VAlign)]));
  ATag->AddStringParam("align", GridAlignment(Alignment));
}

void TKVGridCell::AddSizeAndColorLines(TKVHTMLTag* ATag) const {
  if (Wrap == false) ATag->Add("NOWRAP");
  // An empty or "0" width or height writes no attribute.
  if (!FWidth.empty() && FWidth != "0") ATag->Add("Width=" + FWidth);
  if (!FHeight.empty() && FHeight != "0") ATag->Add("Height=" + FHeight);
  // The colour attribute is added only when HTMLColor returns non-empty text.
  if (const std::string color = HTMLColor(BGColor, "BGColor"); !color.empty()) ATag->Add(Trim(color));
}

void TKVGridCell::AddContent(TKVHTMLTag* ATag, const std::string& AText, bool AStyled) const {
  // Blank text adds nothing. RenderSelf has already replaced an empty cell's text with "&nbsp;",
  // which is not blank.
  if (Trim(AText).empty()) return;
  // Without a CSS class, the text is wrapped in the font's tag when FontToStringTag builds one;
  // otherwise it is added as plain text.
  if (!AStyled)
    if (TOwned<TKVHTMLTag> font = FFont->FontToStringTag(AText)) {
      ATag->Contents().AddTagAsObject(std::move(font));
      return;
    }
  ATag->Contents().AddText(AText);
}

TOwned<TKVHTMLTag> TKVGridCell::RenderControl(TKVCustomGrid* AGrid, TKVCompContext* AContext) {
  if (FControl == nullptr) return nullptr;
  ShowInCell(FControl);
  // The context is attached to the grid's own container context, which RenderCells creates for
  // each render. Only when the grid has none does it fall back to the caller's context.
  TKVContainerContext* cells = AGrid != nullptr ? AGrid->get_ContainerContext() : nullptr;
  auto context = std::make_unique<TKVCompContext>(FControl, AContext->PageContext(),
                                                  cells != nullptr ? cells : AContext->ContainerContext());
  TOwned<TKVHTMLTag> tag = FControl->RenderHTML(context.get());
  if (!tag) return nullptr;
  // The class and extra parameters go on before DoHTMLTag, so OnHTMLTag handlers see them.
  if (const std::string css = FControl->get_Css(); !css.empty()) tag->AddStringParam("CLASS", css);
  if (const TStrings* extra = FControl->get_ExtraTagParams(); extra != nullptr && extra->Count() > 0)
    tag->AddParmsList(*extra);
  TKVHTMLTag* held = tag.get();
  context->SetHTMLTag(std::move(tag));
  FControl->DoHTMLTag(held);
  std::string style = FControl->RenderStyle(context.get());
  // The control's computed style comes first, then any STYLE the tag already has. For example,
  // "left:0;" plus "color:red" gives "left:0; color:red;".
  if (const std::string own = held->Params().GetValue("STYLE"); !own.empty()) style += " " + own + ";";
  const std::string name = FControl->get_HTMLName();
  // ID, NAME and CLASS are filled in only when the control or its handlers left them empty.
  if (held->Params().GetValue("ID").empty()) held->AddStringParam("ID", name);
  if (held->Params().GetValue("NAME").empty()) held->AddStringParam("NAME", name);
  if (held->Params().GetValue("CLASS").empty()) held->AddStringParam("CLASS", FControl->RenderCSSClass(context.get()));
  held->Params().SetValue("STYLE", style);
  FControl->RenderScripts(context.get());
  // The tag lives in the cell; the context carries the control's script to the page through the grid's walk.
  TOwned<TKVMarkupLanguageTag> released = context->ReleaseMLTag();
  TOwned<TKVHTMLTag> result(static_cast<TKVHTMLTag*>(released.release()));
  if (cells != nullptr) {
    cells->AddComponent(context.release(), nullptr, true);
  } else if (auto* page = ObjectAs<TKVPageContext40>(AContext->PageContext())) {
    // A grid that made no context of its own hands the script over itself.
    page->AppendContext(context.get());
  }
  // A control asking for a refresh marks the cell changed, and a changed cell repaints the whole
  // grid. FChanged is not cleared here.
  FChanged = FChanged || FControl->get_DoRefreshControl();
  if (FChanged && AGrid != nullptr) AGrid->RepaintControl();
  return result;
}

TOwned<TKVHTMLTag> TKVGridCell::RenderSelf(TKVCustomGrid* AGrid, int ARow, int AColumn, TKVCompContext* AContext,
                                           const std::string& AText) {
  const auto* grid = ObjectAs<TKVGrid>(AGrid);
  // Only a TKVGrid can hide empty cells. Any other grid always fills them with "&nbsp;".
  const bool hideEmpty = grid != nullptr && !grid->ShowEmptyCells;
  TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create(Header ? "TH" : "TD");
  // A hidden cell renders as an attribute-less TD, even when it is a header. It holds a
  // non-breaking space unless empty cells are hidden.
  if (!Visible) {
    if (Header) tag->SetTag("TD");
    if (!hideEmpty) tag->Contents().AddText(kNbsp);
    return tag;
  }
  // OnRenderCell runs before Text is read, so the handler can change the cell. A clickable cell's
  // link text, however, was built from Text before this handler ran.
  AGrid->DoRenderCell(this, ARow, AColumn);
  TOwned<TKVHTMLTag> control = RenderControl(AGrid, AContext);
  std::string text = CellText(AText);
  const bool empty = Trim(text).empty() && !control;
  if (empty) text = kNbsp;
  // A cell with blank text and no control, in a grid that hides empty cells, comes out as a bare
  // tag with no attributes.
  if (hideEmpty && empty) return tag;
  AddAlignmentLines(tag.get());
  // A hint needs the grid's ShowHint, the cell's ShowHint and non-blank hint text.
  if (AGrid->get_ShowHint() && ShowHint && !Trim(Hint).empty())
    tag->AddStringParam("title", TKVBaseHTMLControl::TextToHTML(Hint, false, false));
  AddSizeAndColorLines(tag.get());
  // The cell's class wins over the grid's. Either class counts as styling, so AddContent then
  // skips the font tag.
  const std::string gridCss = AGrid->get_Css();
  if (!Css.empty())
    tag->Add("CLASS=" + Css);
  else if (!gridCss.empty())
    tag->Add("CLASS=" + gridCss);
  tag->AddStringParam("style", "position:static;");
  AddContent(tag.get(), text, !Css.empty() || !gridCss.empty());
  // The control's tag follows the text inside the same cell.
  if (control) tag->Contents().AddTagAsObject(std::move(control));
  return tag;
}

// ---- TKVGridCells ---------------------------------------------------------------------------------------------------

void TKVGridCells::Invalidate() {
  FChanged = true;
  auto* control = ObjectAs<TKVCustomControl>(Owner());
  // A grid that is being destroyed is not invalidated.
  if (control != nullptr && !control->ComponentState().Contains(csDestroying)) control->Invalidate();
}

// ---- TKVCustomGrid --------------------------------------------------------------------------------------------------

TKVCustomGrid::TKVDefaultSize TKVCustomGrid::DefaultSize() const { return {kInitialWidth, kInitialHeight}; }

void TKVCustomGrid::InitControl() {
  // Until this container exists, the container methods add nothing, count 0 and find -1.
  FContainer = std::make_unique<TKVContainerImplementation>(this);
  inherited::InitControl();
  FBorderColors = std::make_unique<TKVGridBorderColors>();
  // Pre-increment, so the first grid made is number 1.
  FInstanceNumber = ++GGridInstanceCounter;
  BGColor = clNone;
  BorderSize = 1;
  FrameBuffer = 40;
  UseSize = true;
  Summary.clear();
  FNeedsFormTag = true;
  CellPadding = 0;
  CellSpacing = 0;
  Lines = tlAll;
  BorderStyle = tfDefault;
}

void TKVCustomGrid::Dispose(bool Freeing) {
  FBorderColors.reset();
  while (get_KVComponentsCount() > 0) GiveBack(FContainer->Component(get_KVComponentsCount() - 1));
  inherited::Dispose(Freeing);
  // The context and cell layout must go before FContainer, because set_ContainerContext does
  // nothing once the container is gone.
  set_ContainerContext(nullptr);
  FCellLayout.reset();
  FContainer.reset();
}

void TKVCustomGrid::DoRenderCell(TKVGridCell* ACell, int ARow, int AColumn) {
  if (OnRenderCell) OnRenderCell(ACell, ARow, AColumn);
}

void TKVCustomGrid::DoRender() {
  if (OnRender) OnRender(this);
  // OnRender runs first. Then every held component that is itself a container renders its own
  // content.
  for (int i = 0; i < get_KVComponentsCount(); ++i)
    if (IKVBaseContainer* container = BaseContainerInterface(FContainer->Component(i))) container->DoRender();
}

// ---- TKVCustomGrid: the container of the cells' controls -----------------------------------------------------------

std::string TKVCustomGrid::ContainerName() {
  // A nested grid joins its parent's name, for example "Form1.Grid1". A grid with no container
  // parent uses its own name.
  if (IKVBaseContainer* parent = BaseContainerInterface(Parent())) return parent->ContainerName() + "." + Name();
  return Name();
}

std::string TKVCustomGrid::ContainerPrefix() {
  // Every nested grid shares the prefix of its outermost container; a top-level grid uses its name
  // in upper case.
  if (IKVBaseContainer* parent = BaseContainerInterface(Parent())) return parent->ContainerPrefix();
  return UpperCase(Name());
}

std::string TKVCustomGrid::ContainerClassname() {
  if (IKVBaseContainer* parent = BaseContainerInterface(Parent()))
    return parent->ContainerClassname() + "." + ClassName();
  return Name();
}

void TKVCustomGrid::KVAddComponent(TComponent* AComponent) {
  if (FContainer) FContainer->AddComponent(AComponent);
}

void TKVCustomGrid::KVRemoveComponent(TComponent* AComponent) {
  if (FContainer) FContainer->RemoveComponent(AComponent);
}

int TKVCustomGrid::KVFindComponent(TComponent* AComponent) {
  return FContainer ? FContainer->FindComponent(AComponent) : -1;
}

TComponent* TKVCustomGrid::FindComponentByName(const std::string& AName) {
  for (int i = 0; i < get_KVComponentsCount(); ++i)
    if (SameText(FContainer->Key(i), AName) && isBaseComponent(FContainer->Component(i))) return FContainer->Component(i);
  if (TKVContainerContext* context = get_ContainerContext()) return context->GetControlInstance(AName);
  return nullptr;
}

TComponent* TKVCustomGrid::get_Component(int AIndex) {
  // Without a container, which is the case before InitControl or after Dispose, any index is out
  // of bounds.
  if (!FContainer) throw EListError("List index out of bounds (" + IntToStr(AIndex) + ")");
  return FContainer->Component(AIndex);
}

int TKVCustomGrid::get_KVComponentsCount() { return FContainer ? FContainer->Count() : 0; }

TKVContainerContext* TKVCustomGrid::get_ContainerContext() {
  return FContainer ? FContainer->ContainerContext() : nullptr;
}

void TKVCustomGrid::set_ContainerContext(TKVContainerContext* AContext) {
  if (!FContainer || AContext == FContainer->ContainerContext()) return;
  // The replaced context is returned owned and freed at the end of this scope. If it used the
  // grid's cell layout, that layout is freed with it.
  TOwned<TKVContainerContext> previous = FContainer->ReplaceContainerContext(AContext);
  if (previous && FCellLayout && previous->LayoutMgr == FCellLayout.get()) FCellLayout.reset();
}

TKVContainerContext* TKVCustomGrid::InitContainerContext(TKVApplication* /*ASession*/) {
  TKVContainerContext* context = get_ContainerContext();
  if (context == nullptr) return nullptr;
  // A fresh cell layout is made for each call, replacing any earlier one. Without a context, which
  // only RenderCells creates, the call returns nullptr.
  FCellLayout = TComponent::Create<TKVGridCellLayout>(nullptr);
  FCellLayout->SetContainer(this);
  context->LayoutMgr = FCellLayout.get();
  return context;
}

void TKVCustomGrid::WalkRenderedControls(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext,
                                         bool AAsync) {
  TKVApplication* session = APageContext != nullptr ? APageContext->WebApplication() : nullptr;
  for (int i = 0; i < AContainerContext->GetControlsCount(); ++i) {
    TComponent* control = AContainerContext->GetControlInstanceFromIndex(i);
    if (control == nullptr) continue;
    // Only containers among the rendered controls, such as a grid inside a cell, need more work.
    // Walking them renders nested grids to any depth.
    if (IKVBaseContainer* container = BaseContainerInterface(control)) {
      if (AAsync) {
        if (IKVHTML40Container* html40 = HTML40ContainerInterface(control))
          html40->RenderAsyncComponents(container->get_ContainerContext(), APageContext);
      } else if (TKVContainerContext* inner = container->InitContainerContext(session)) {
        // A nested container inherits the outer context's UpdateTree setting.
        inner->UpdateTree = AContainerContext->UpdateTree;
        container->RenderComponents(inner, APageContext);
      }
    }
  }
}

void TKVCustomGrid::RenderComponents(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) {
  if (AContainerContext == nullptr) return;
  // The layout first moves the controls' scripts into the page, then nested containers render
  // their own controls.
  if (AContainerContext->LayoutMgr != nullptr) AContainerContext->LayoutMgr->ProcessControls(AContainerContext, APageContext);
  WalkRenderedControls(AContainerContext, APageContext, false);
  // The cell layout serves a single render: it is detached and freed here, and
  // InitContainerContext makes a new one next time.
  if (FCellLayout && AContainerContext->LayoutMgr == FCellLayout.get()) {
    AContainerContext->LayoutMgr = nullptr;
    FCellLayout.reset();
  }
}

void TKVCustomGrid::RenderAsyncComponents(TKVContainerContext* /*AContainerContext*/, TKVPageContext40* APageContext) {
  const auto* renderer = KVInterface<IKVInvisibleControlRenderer>(Parent());
  // A hidden grid renders nothing asynchronously unless its parent renders invisible controls.
  if (!get_Visible() && (renderer == nullptr || !renderer->GetRenderInvisibleControls())) return;
  if (TKVContainerContext* cells = get_ContainerContext()) WalkRenderedControls(cells, APageContext, true);
}

bool TKVCustomGrid::CheckComponentForRender(TComponent* AComponent) {
  TWinControl* parent = Parent();
  // A grid placed directly on a form refuses. Otherwise its parent container decides, and with no
  // container parent the answer is false.
  if (HTML40FormInterface(parent) != nullptr) return false;
  IKVHTML40Container* container = HTML40ContainerInterface(parent);
  return container != nullptr && container->CheckComponentForRender(AComponent);
}

void TKVCustomGrid::AdoptCellControl(TKVCustomControl* AControl) {
  // Nothing happens for a null control or one the grid already holds.
  if (AControl == nullptr || KVFindComponent(AControl) >= 0) return;
  if (IKVBaseContainer* placed = BaseControlInterface(AControl)->ParentContainer();
      placed != nullptr && placed != static_cast<IKVBaseContainer*>(this))
    placed->KVRemoveComponent(AControl);
  KVAddComponent(AControl);
}

void TKVCustomGrid::ReleaseCellControl(TKVCustomControl* AControl) {
  // The control is kept while any cell still shows it, and left alone when the grid does not hold
  // it.
  if (AControl == nullptr || IsShown(AControl) || KVFindComponent(AControl) < 0) return;
  GiveBack(AControl);
}

void TKVCustomGrid::GiveBack(TComponent* AComponent) {
  KVRemoveComponent(AComponent);
  auto* control = ObjectAs<TKVCustomControl>(AComponent);
  // A control being destroyed is only removed, never put back.
  if (control == nullptr || control->ComponentState().Contains(csDestroying)) return;
  // Back where it was placed, hidden as the cell found it: the application shows it there again if it wants.
  if (!control->ComponentState().Contains(csDesigning)) control->set_Visible(false);
  // The control is re-added to the container it was placed in, unless that container is this grid.
  if (IKVBaseContainer* placed = BaseControlInterface(control)->ParentContainer();
      placed != nullptr && placed != static_cast<IKVBaseContainer*>(this))
    placed->KVAddComponent(control);
}

void TKVCustomGrid::Freeing(TComponent* /*AComponent*/) {}

void TKVCustomGrid::set_Visible(bool AValue) {
  inherited::set_Visible(AValue);
  // The parent container re-aligns its controls before the grid repaints.
  if (auto* parent = dynamic_cast<TKVBaseContainer*>(Parent())) parent->ForceAlign();
  RepaintControl();
}

void TKVCustomGrid::AddTableSize(TKVHTMLTag* ATable, int AWidth) {
  ATable->AddIntegerParam("CELLPADDING", CellPadding);
  ATable->AddIntegerParam("CELLSPACING", CellSpacing);
  if (UseSize) ATable->AddIntegerParam("WIDTH", AWidth);
  // The render-size flag follows UseSize, so a grid without UseSize renders without a size.
  set_RenderSize(UseSize);
}

void TKVCustomGrid::AddCaptionAndSummary(TKVHTMLTag* ATable) {
  if (const std::string caption = GetCaption(); !caption.empty())
    ATable->Contents().AddText("<CAPTION>" + caption + "</CAPTION>");
  if (!Summary.empty()) ATable->Contents().AddText("<SUMMARY>" + Summary + "</SUMMARY>");
}

void TKVCustomGrid::RenderInnerHTML(TKVHTMLTag* ATag, TKVCompContext* AContext) {
  TKVHTMLTag* table = ATag->GetContents().AddTag("TABLE");
  table->AddStringParam("ID", TableId(this));
  // A negative BorderSize writes no Border attribute. The border colours, rules and frame need a
  // BorderSize above 0.
  if (BorderSize >= 0) table->AddIntegerParam("Border", BorderSize);
  table->AddColor("BGColor", BGColor);
  table->AddIntegerParam("CELLPADDING", CellPadding);
  table->AddIntegerParam("CELLSPACING", CellSpacing);
  if (UseSize) {
    // Inside a frame the table fills the frame; otherwise it takes the grid's pixel width.
    if (get_UseFrame())
      table->AddStringParam("WIDTH", "100%");
    else
      table->AddIntegerParam("WIDTH", Width());
  }
  set_RenderSize(UseSize);
  if (BorderSize > 0) {
    table->AddColor("BORDERCOLOR", FBorderColors->Color);
    table->AddColor("BORDERCOLORLIGHT", FBorderColors->Light);
    table->AddColor("BORDERCOLORDARK", FBorderColors->Dark);
    if (Lines != tlAll) table->AddStringParam("RULES", kRules[static_cast<std::size_t>(Lines)]);
    if (BorderStyle != tfDefault) table->AddStringParam("frame", kFrames[static_cast<std::size_t>(BorderStyle)]);
  }
  // The caption and summary precede the rows that RenderCells adds.
  AddCaptionAndSummary(table);
  RenderCells(AContext, table);
}

void TKVCustomGrid::RenderCells(TKVCompContext* AContext, TKVHTMLTag* /*ATable*/) {
  // Each render gets a new container context for the cells' controls. Replacing the old one frees
  // the old context.
  set_ContainerContext(std::make_unique<TKVContainerContext>(AContext->WebApplication(), true).release());
}

TOwned<TKVHTMLTag> TKVCustomGrid::RenderHTML(TKVCompContext* AContext) {
  TOwned<TKVHTMLTag> div = TKVHTMLTag::Create("DIV");
  if (get_UseFrame()) {
    // In a frame, only a copy of the table is returned and the surrounding DIV is dropped. This
    // relies on RenderInnerHTML adding the table first.
    RenderInnerHTML(div.get(), AContext);
    auto* table = static_cast<TKVHTMLTag*>(div->Contents().GetHTMLElement(0));
    TOwned<TKVHTMLTag> copy = TKVHTMLTag::Create("TABLE");
    copy->Assign(table);
    return copy;
  }
  RenderInnerHTML(div.get(), AContext);
  const std::string name = get_HTMLName();
  TKVHTMLTag* script = div->GetContents().AddTag("script");
  script->AddStringParam("type", "text/javascript");
  // The literal "TBL" has to match kTablePrefix. The script copies the DIV's inline style onto the
  // table, then pins the table to the DIV's top-left corner.
  script->Contents().AddText("document.getElementById('TBL" + name + "').style.cssText += document.getElementById('" +
                             name + "').style.cssText;");
  script->Contents().AddText("document.getElementById('TBL" + name + "').style.left = 0;");
  script->Contents().AddText("document.getElementById('TBL" + name + "').style.top = 0;");
  return div;
}

TOwned<TKVXMLTag> TKVCustomGrid::RenderAsync(TKVCompContext* AContext) {
  const std::string name = get_HTMLName();
  TOwned<TKVXMLTag> tag = TKVXMLTag::Create("control");
  tag->AddStringParam("id", name);
  tag->AddStringParam("type", kAsyncType);
  TKVXMLTag* inner = static_cast<TKVXMLTag*>(tag->Contents().AddTag("innerHTML"));
  inner->CheckCDATA();
  TOwned<TKVHTMLTag> holder = TKVHTMLTag::Create("");
  RenderInnerHTML(holder.get(), AContext);
  // The innerHTML element carries the rendered table, which is the holder's first element, as
  // CDATA.
  inner->Contents().AddText(holder->Contents().GetHTMLElement(0)->Render());
  RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
  // During a callback, the table's own id also gets an update with the common properties, so both
  // the DIV and the table change.
  if (TKVApplication* session = AContext->WebApplication(); session != nullptr && session->CallBackResponse() != nullptr) {
    TOwned<TKVXMLTag> table = TKVXMLTag::Create("control");
    table->AddStringParam("id", TableId(this));
    table->AddStringParam("type", kAsyncType);
    RenderAsyncCommonProperties(AContext, table.get(), AllAsyncCommonProps);
    session->CallBackResponse()->AddTagToUpdate(std::move(table));
  }
  return tag;
}

// ---- TKVGrid --------------------------------------------------------------------------------------------------------

void TKVGrid::InitControl() {
  inherited::InitControl();
  FCells = std::make_unique<TKVGridCells>(this);
  FColumnCount = 1;
  FRowCount = 1;
  ShowEmptyCells = true;
  ShowInvisibleRows = true;
  // A 1 by 1 grid starts with no cells: entries are created only by GetCell.
  FMatrix.assign(1, std::vector<TKVGridCell*>(1, nullptr));
  ScrollToCurrentRow = false;
  // -1 means no current row.
  CurrentRow = -1;
}

void TKVGrid::Dispose(bool Freeing) {
  // The cells are destroyed before the inherited Dispose gives back the components. The matrix
  // only points into that collection, so it is cleared as well.
  if (FCells) {
    FCells->Destroy();
    FCells.reset();
  }
  FMatrix.clear();
  inherited::Dispose(Freeing);
}

void TKVGrid::CheckBounds(int ARow, int AColumn) const {
  if (ARow < 0 || AColumn < 0 || ARow >= FRowCount || AColumn >= FColumnCount)
    throw EKVException(RSIndexOutOfBounds);
}

bool TKVGrid::CellExists(int ARow, int AColumn) const {
  CheckBounds(ARow, AColumn);
  // Throws for a position outside the grid, and otherwise never creates a cell.
  return FMatrix[ARow][AColumn] != nullptr;
}

TKVGridCell* TKVGrid::GetCell(int ARow, int AColumn) {
  CheckBounds(ARow, AColumn);
  TKVGridCell*& entry = FMatrix[ARow][AColumn];
  // Cells are made on first access. For example, the first GetCell(2, 1) on a 3 by 2 grid adds a
  // cell, gives it the grid's font and invalidates the grid.
  if (entry != nullptr) return entry;
  TKVGridCell* cell = FCells->Add();
  entry = cell;
  cell->SetGrid(this);
  cell->Font()->Assign(get_WebFont());
  Invalidate();
  return cell;
}

void TKVGrid::FreeCell(int ARow, int AColumn) {
  // There is no bounds check. The entry is nulled before the cell is freed.
  if (TKVGridCell* cell = std::exchange(FMatrix[ARow][AColumn], nullptr)) korvella::Free(cell);
}

void TKVGrid::SetRowCount(int AValue) {
  if (AValue < 0) throw Exception(std::string(kInvalidRowCount));
  if (AValue == FRowCount) return;
  // Cells of the dropped rows are freed from the bottom up. For example, going from 5 rows to 3
  // frees rows 4 and 3.
  for (int row = FRowCount - 1; row >= AValue; --row)
    for (int column = FColumnCount - 1; column >= 0; --column) FreeCell(row, column);
  // Added rows are filled with empty entries, using the current column count.
  FMatrix.resize(static_cast<std::size_t>(AValue), std::vector<TKVGridCell*>(FColumnCount, nullptr));
  FRowCount = AValue;
  Invalidate();
}

void TKVGrid::SetColumnCount(int AValue) {
  // Zero or a negative count is ignored without error, so a grid keeps at least one column.
  if (AValue == FColumnCount || AValue <= 0) return;
  for (int row = 0; row < FRowCount; ++row) {
    // For example, going from 4 columns to 2 frees columns 3 and 2 in every row.
    for (int column = FColumnCount - 1; column >= AValue; --column) FreeCell(row, column);
    FMatrix[row].resize(static_cast<std::size_t>(AValue), nullptr);
  }
  FColumnCount = AValue;
  Invalidate();
}

void TKVGrid::DeleteRow(int ARow) {
  if (ARow < 0 || ARow >= FRowCount) throw EKVException(RSIndexOutOfBounds);
  Invalidate();
  for (int column = 0; column < FColumnCount; ++column) FreeCell(ARow, column);
  // The emptied row is swapped down to the end. SetRowCount then drops it and has nothing left to
  // free. For example, deleting row 1 of 4 moves rows 2 and 3 up to 1 and 2.
  for (int row = ARow; row + 1 < FRowCount; ++row) FMatrix[row].swap(FMatrix[row + 1]);
  SetRowCount(FRowCount - 1);
}

void TKVGrid::DeleteColumn(int AColumn) {
  if (AColumn < 0 || AColumn >= FColumnCount) throw EKVException(RSIndexOutOfBounds);
  Invalidate();
  for (int row = 0; row < FRowCount; ++row) {
    FreeCell(row, AColumn);
    auto& entries = FMatrix[row];
    // Later entries shift left and the last becomes empty. With only one column, SetColumnCount(0)
    // is ignored, so the column stays with its cell freed.
    for (int column = AColumn; column + 1 < FColumnCount; ++column) entries[column] = entries[column + 1];
    entries[FColumnCount - 1] = nullptr;
  }
  SetColumnCount(FColumnCount - 1);
}

void TKVGrid::Clear() {
  // Every cell is freed but the row and column counts stay.
  for (int row = 0; row < FRowCount; ++row)
    for (int column = 0; column < FColumnCount; ++column) FreeCell(row, column);
  Invalidate();
}

bool TKVGrid::IsValidCell(const TKVGridCell* ACell) const {
  if (ACell == nullptr || !FCells) return false;
  // The cell belongs to this grid only if its ID looks up to the same object in this grid's
  // collection.
  return FCells->FindItemID(ACell->ID()) == ACell;
}

bool TKVGrid::IsShown(const TKVCustomControl* AControl) const {
  if (!FCells) return false;
  for (int i = 0; i < FCells->Count(); ++i)
    if (FCells->Items(i)->Control() == AControl) return true;
  return false;
}

void TKVGrid::Freeing(TComponent* AComponent) {
  // Removing the component first means SetControl's release finds it no longer held, so nothing
  // tries to give a freed control back.
  KVRemoveComponent(AComponent);
  if (!FCells) return;
  for (int i = 0; i < FCells->Count(); ++i) {
    TKVGridCell* cell = FCells->Items(i);
    if (cell->Control() == AComponent) cell->SetControl(nullptr);
  }
  Invalidate();
}

void TKVGrid::Submit(const std::string& AParam) {
  TKVCustomControl::Submit(AParam);
  // Only a cell the page offered as a link counts: anything else posted is ignored.
  const std::optional<TKVGridCellPosition> posted = ParsePostedCell(AParam, FRowCount, FColumnCount);
  if (!posted) return;
  const TKVGridCell* cell = FMatrix[posted->Row][posted->Column];
  // A missing, hidden or non-clickable cell ignores even a well-formed post.
  if (cell == nullptr || !cell->Visible || !cell->Clickable) return;
  DoCellClick(posted->Row, posted->Column);
}

void TKVGrid::DoCellClick(int ARow, int AColumn) {
  if (OnCellClick) OnCellClick(this, ARow, AColumn);
}

bool TKVGrid::RowIsVisible(int ARow) const {
  for (const TKVGridCell* cell : FMatrix[ARow])
    if (cell != nullptr && cell->Visible) return true;
  return false;
}

void TKVGrid::RenderCells(TKVCompContext* AContext, TKVHTMLTag* ATable) {
  // The inherited step creates the container context first, and RenderControl attaches each cell's
  // control there.
  inherited::RenderCells(AContext, ATable);
  const bool designing = ComponentState().Contains(csDesigning);
  const TKVBrowser browser = RenderBrowser(AContext);
  for (int row = 0; row < FRowCount; ++row) {
    if (!ShowInvisibleRows && !RowIsVisible(row)) continue;
    TKVHTMLTag* tr = ATable->GetContents().AddTag("TR");
    if (ScrollToCurrentRow && row == CurrentRow) {
      // The row id is the instance number followed by the row's digits. The init script scrolls
      // the table so this row sits 40 pixels below its top.
      const std::string rowId = std::to_string(InstanceNumber()) + std::to_string(row);
      tr->AddStringParam("ID", rowId);
      if (auto* page = ObjectAs<TKVPageContext40>(AContext->PageContext()))
        page->AddToInitProc("document.getElementById(\"" + TableId(this) + "\").scrollTop = document.getElementById(\"" +
                            rowId + "\").offsetTop - 40;");
    }
    for (int column = 0; column < FColumnCount; ++column) {
      TKVGridCell* cell = FMatrix[row][column];
      if (cell == nullptr) {
        TKVHTMLTag* td = tr->GetContents().AddTag("TD");
        // A position with no cell gives a TD, which holds a non-breaking space only at design time
        // or when ShowEmptyCells is set.
        if (designing || ShowEmptyCells) td->Contents().AddText(kNbsp);
        continue;
      }
      std::string text;
      if (cell->Visible && cell->Clickable) {
        // The link posts "row_column", for example "2_0", which Submit reads back with
        // ParsePostedCell. UnlinkedText follows the link outside it.
        const std::string param = std::to_string(row) + "_" + std::to_string(column);
        text = SubmitLink(cell->RawText ? cell->Text : TextToHTML(cell->Text, true, false), param, false, browser)
                   ->Render();
        if (!cell->UnlinkedText.empty()) text += cell->UnlinkedText;
      }
      tr->GetContents().AddTagAsObject(cell->RenderSelf(this, row, column, AContext, text));
    }
  }
}

}  // namespace korvella
