// The grid and its cells (see KVGrids.h).
#include "Lib/controls/KVGrids.h"

#include <atomic>
#include <utility>

#include "Lib/controls/KVCompRendering.h"
#include "Lib/core/KVException.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/forms/KVRenderContext.h"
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
constexpr std::string_view kVAlignLines[] = {"VAlign=middle", "VAlign=top", "VAlign=bottom", "VAlign=baseline"};
constexpr std::string_view kRules[] = {"", "none", "rows", "cols"};
constexpr std::string_view kFrames[] = {"", "void", "above", "below", "hsides", "vsides", "lhs", "rhs"};

// Grids are numbered in the order they are made; the number, not an address, tells them apart in row ids.
std::atomic<std::uint64_t> GGridInstanceCounter{0};

// A height or width: a percentage above 0 or a non-negative integer (and, for a width, anything ending in "*").
bool IsValidSize(const std::string& AValue, bool AWidth) {
  const std::string value = Trim(AValue);
  if (value.empty()) return false;
  if (AWidth && value.back() == '*') return true;
  int number = 0;
  if (value.back() == '%') return TryStrToInt(std::string_view(value).substr(0, value.size() - 1), number) && number > 0;
  return TryStrToInt(value, number) && number >= 0 && value.find_first_not_of("0123456789") == std::string::npos;
}

// Whether AGrid shows ATarget in one of its cells, directly or through the grids it shows.
bool GridShows(const TKVCustomGrid* AGrid, const TKVCustomControl* ATarget) {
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

// Sets the control's Visible for the lifetime of the guard (the cell shows a control its container must not).
class TVisibleGuard {
 public:
  TVisibleGuard(TKVCustomControl* AControl, bool AVisible) : FControl(AControl), FSaved(AControl->get_Visible()) {
    FRefresh = AControl->get_DoRefreshControl();
    if (FSaved != AVisible) AControl->set_Visible(AVisible);
  }
  ~TVisibleGuard() {
    if (FControl->get_Visible() != FSaved) FControl->set_Visible(FSaved);
    FControl->set_DoRefreshControl(FRefresh);
  }
  TVisibleGuard(const TVisibleGuard&) = delete;
  TVisibleGuard& operator=(const TVisibleGuard&) = delete;

 private:
  TKVCustomControl* FControl;
  bool FSaved;
  bool FRefresh = false;
};

}  // namespace

// ---- TKVGridCell ----------------------------------------------------------------------------------------------------

TKVGridCell::TKVGridCell() : FFont(std::make_unique<TKVFont>()) {}

void TKVGridCell::Destroy() {
  if (FControl != nullptr) {
    TKVCustomControl* control = std::exchange(FControl, nullptr);
    if (FGrid != nullptr) BaseComponentInterface(control)->RemoveFreeNotifier(FGrid);
  }
  inherited::Destroy();
}

void TKVGridCell::SetFont(const TKVFont* AValue) {
  FFont->Assign(AValue);
  Invalidate();
}

void TKVGridCell::SetHeight(const std::string& AValue) {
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
  if (FControl != nullptr && FGrid != nullptr) {
    TKVCustomControl* old = std::exchange(FControl, nullptr);
    if (auto* g = ObjectAs<TKVGrid>(FGrid); g == nullptr || !g->IsShown(old))
      BaseComponentInterface(old)->RemoveFreeNotifier(FGrid);
  }
  if (AControl != nullptr && !AControl->ComponentState().Contains(csDesigning)) AControl->set_Visible(false);
  FControl = AControl;
  if (FControl != nullptr && FGrid != nullptr) {
    IKVBaseComponent* component = BaseComponentInterface(FControl);
    component->RemoveFreeNotifier(FGrid);
    component->AddFreeNotifier(FGrid);
  }
  Invalidate();
}

void TKVGridCell::Invalidate() {
  FChanged = true;
  if (FGrid != nullptr) return FGrid->Invalidate();
  if (auto* cells = ObjectAs<TKVGridCells>(Collection())) cells->Invalidate();
}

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
  ATag->Add(std::string(kVAlignLines[static_cast<std::size_t>(VAlign)]));
  ATag->AddStringParam("align", GridAlignment(Alignment));
}

void TKVGridCell::AddSizeAndColorLines(TKVHTMLTag* ATag) const {
  if (Wrap == false) ATag->Add("NOWRAP");
  if (!FWidth.empty() && FWidth != "0") ATag->Add("Width=" + FWidth);
  if (!FHeight.empty() && FHeight != "0") ATag->Add("Height=" + FHeight);
  if (const std::string color = HTMLColor(BGColor, "BGColor"); !color.empty()) ATag->Add(Trim(color));
}

void TKVGridCell::AddContent(TKVHTMLTag* ATag, const std::string& AText, bool AStyled) const {
  if (Trim(AText).empty()) return;
  if (!AStyled)
    if (TOwned<TKVHTMLTag> font = FFont->FontToStringTag(AText)) {
      ATag->Contents().AddTagAsObject(std::move(font));
      return;
    }
  ATag->Contents().AddText(AText);
}

TOwned<TKVHTMLTag> TKVGridCell::RenderControl(TKVCustomGrid* AGrid, TKVCompContext* AContext) {
  if (FControl == nullptr) return nullptr;
  TVisibleGuard visible(FControl, true);
  TKVCompContext context(FControl, AContext->PageContext(), AContext->ContainerContext());
  TOwned<TKVHTMLTag> tag = FControl->RenderHTML(&context);
  if (!tag) return nullptr;
  if (const std::string css = FControl->get_Css(); !css.empty()) tag->AddStringParam("CLASS", css);
  if (const TStrings* extra = FControl->get_ExtraTagParams(); extra != nullptr && extra->Count() > 0)
    tag->AddParmsList(*extra);
  FControl->DoHTMLTag(tag.get());
  std::string style = FControl->RenderStyle(&context);
  if (const std::string own = tag->Params().GetValue("STYLE"); !own.empty()) style += " " + own + ";";
  const std::string name = FControl->get_HTMLName();
  if (tag->Params().GetValue("ID").empty()) tag->AddStringParam("ID", name);
  if (tag->Params().GetValue("NAME").empty()) tag->AddStringParam("NAME", name);
  if (tag->Params().GetValue("CLASS").empty()) tag->AddStringParam("CLASS", FControl->RenderCSSClass(&context));
  tag->Params().SetValue("STYLE", style);
  FControl->RenderScripts(&context);
  if (auto* page = ObjectAs<TKVPageContext40>(AContext->PageContext())) page->AppendContext(&context);
  FChanged = FChanged || FControl->get_DoRefreshControl();
  if (FChanged && AGrid != nullptr) AGrid->RepaintControl();
  return tag;
}

TOwned<TKVHTMLTag> TKVGridCell::RenderSelf(TKVCustomGrid* AGrid, int ARow, int AColumn, TKVCompContext* AContext,
                                           const std::string& AText) {
  const auto* grid = ObjectAs<TKVGrid>(AGrid);
  const bool hideEmpty = grid != nullptr && !grid->ShowEmptyCells;
  TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create(Header ? "TH" : "TD");
  if (!Visible) {
    if (Header) tag->SetTag("TD");
    if (!hideEmpty) tag->Contents().AddText(kNbsp);
    return tag;
  }
  AGrid->DoRenderCell(this, ARow, AColumn);
  TOwned<TKVHTMLTag> control = RenderControl(AGrid, AContext);
  std::string text = CellText(AText);
  const bool empty = Trim(text).empty() && !control;
  if (empty) text = kNbsp;
  if (hideEmpty && empty) return tag;
  AddAlignmentLines(tag.get());
  if (AGrid->get_ShowHint() && ShowHint && !Trim(Hint).empty())
    tag->AddStringParam("title", TKVBaseHTMLControl::TextToHTML(Hint, false, false));
  AddSizeAndColorLines(tag.get());
  const std::string gridCss = AGrid->get_Css();
  if (!Css.empty())
    tag->Add("CLASS=" + Css);
  else if (!gridCss.empty())
    tag->Add("CLASS=" + gridCss);
  tag->AddStringParam("style", "position:static;");
  AddContent(tag.get(), text, !Css.empty() || !gridCss.empty());
  if (control) tag->Contents().AddTagAsObject(std::move(control));
  return tag;
}

// ---- TKVGridCells ---------------------------------------------------------------------------------------------------

void TKVGridCells::Invalidate() {
  FChanged = true;
  auto* control = ObjectAs<TKVCustomControl>(Owner());
  if (control != nullptr && !control->ComponentState().Contains(csDestroying)) control->Invalidate();
}

// ---- TKVCustomGrid --------------------------------------------------------------------------------------------------

void TKVCustomGrid::InitControl() {
  inherited::InitControl();
  FBorderColors = std::make_unique<TKVGridBorderColors>();
  FInstanceNumber = ++GGridInstanceCounter;
  BGColor = clNone;
  BorderSize = 1;
  FrameBuffer = 40;
  UseSize = true;
  Summary.clear();
  FNeedsFormTag = true;
  SetBounds(Left(), Top(), kInitialWidth, kInitialHeight);
  CellPadding = 0;
  CellSpacing = 0;
  Lines = tlAll;
  BorderStyle = tfDefault;
}

void TKVCustomGrid::Dispose(bool Freeing) {
  FBorderColors.reset();
  inherited::Dispose(Freeing);
}

void TKVCustomGrid::DoRenderCell(TKVGridCell* ACell, int ARow, int AColumn) {
  if (OnRenderCell) OnRenderCell(ACell, ARow, AColumn);
}

void TKVCustomGrid::DoRender() {
  if (OnRender) OnRender(this);
}

void TKVCustomGrid::Freeing(TComponent* /*AComponent*/) {}

void TKVCustomGrid::set_Visible(bool AValue) {
  inherited::set_Visible(AValue);
  RepaintControl();
}

void TKVCustomGrid::AddTableSize(TKVHTMLTag* ATable, int AWidth) {
  ATable->AddIntegerParam("CELLPADDING", CellPadding);
  ATable->AddIntegerParam("CELLSPACING", CellSpacing);
  if (UseSize) ATable->AddIntegerParam("WIDTH", AWidth);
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
  if (BorderSize >= 0) table->AddIntegerParam("Border", BorderSize);
  table->AddColor("BGColor", BGColor);
  table->AddIntegerParam("CELLPADDING", CellPadding);
  table->AddIntegerParam("CELLSPACING", CellSpacing);
  if (UseSize) {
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
  AddCaptionAndSummary(table);
  RenderCells(AContext, table);
}

TOwned<TKVHTMLTag> TKVCustomGrid::RenderHTML(TKVCompContext* AContext) {
  DoRender();
  TOwned<TKVHTMLTag> div = TKVHTMLTag::Create("DIV");
  if (get_UseFrame()) {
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
  inner->Contents().AddText(holder->Contents().GetHTMLElement(0)->Render());
  RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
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
  FMatrix.assign(1, std::vector<TKVGridCell*>(1, nullptr));
  ScrollToCurrentRow = false;
  CurrentRow = -1;
}

void TKVGrid::Dispose(bool Freeing) {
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
  return FMatrix[ARow][AColumn] != nullptr;
}

TKVGridCell* TKVGrid::GetCell(int ARow, int AColumn) {
  CheckBounds(ARow, AColumn);
  TKVGridCell*& entry = FMatrix[ARow][AColumn];
  if (entry != nullptr) return entry;
  TKVGridCell* cell = FCells->Add();
  entry = cell;
  cell->SetGrid(this);
  cell->Font()->Assign(get_WebFont());
  Invalidate();
  return cell;
}

void TKVGrid::FreeCell(int ARow, int AColumn) {
  if (TKVGridCell* cell = std::exchange(FMatrix[ARow][AColumn], nullptr)) korvella::Free(cell);
}

void TKVGrid::SetRowCount(int AValue) {
  if (AValue < 0) throw Exception(std::string(kInvalidRowCount));
  if (AValue == FRowCount) return;
  for (int row = FRowCount - 1; row >= AValue; --row)
    for (int column = FColumnCount - 1; column >= 0; --column) FreeCell(row, column);
  FMatrix.resize(static_cast<std::size_t>(AValue), std::vector<TKVGridCell*>(FColumnCount, nullptr));
  FRowCount = AValue;
  Invalidate();
}

void TKVGrid::SetColumnCount(int AValue) {
  if (AValue == FColumnCount || AValue <= 0) return;
  for (int row = 0; row < FRowCount; ++row) {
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
  for (int row = ARow; row + 1 < FRowCount; ++row) FMatrix[row].swap(FMatrix[row + 1]);
  SetRowCount(FRowCount - 1);
}

void TKVGrid::DeleteColumn(int AColumn) {
  if (AColumn < 0 || AColumn >= FColumnCount) throw EKVException(RSIndexOutOfBounds);
  Invalidate();
  for (int row = 0; row < FRowCount; ++row) {
    FreeCell(row, AColumn);
    auto& entries = FMatrix[row];
    for (int column = AColumn; column + 1 < FColumnCount; ++column) entries[column] = entries[column + 1];
    entries[FColumnCount - 1] = nullptr;
  }
  SetColumnCount(FColumnCount - 1);
}

void TKVGrid::Clear() {
  for (int row = 0; row < FRowCount; ++row)
    for (int column = 0; column < FColumnCount; ++column) FreeCell(row, column);
  Invalidate();
}

bool TKVGrid::IsValidCell(const TKVGridCell* ACell) const {
  if (ACell == nullptr || !FCells) return false;
  return FCells->FindItemID(ACell->ID()) == ACell;
}

bool TKVGrid::IsShown(const TKVCustomControl* AControl) const {
  if (!FCells) return false;
  for (int i = 0; i < FCells->Count(); ++i)
    if (FCells->Items(i)->Control() == AControl) return true;
  return false;
}

void TKVGrid::Freeing(TComponent* AComponent) {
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
  const bool designing = ComponentState().Contains(csDesigning);
  const TKVBrowser browser = RenderBrowser(AContext);
  for (int row = 0; row < FRowCount; ++row) {
    if (!ShowInvisibleRows && !RowIsVisible(row)) continue;
    TKVHTMLTag* tr = ATable->GetContents().AddTag("TR");
    if (ScrollToCurrentRow && row == CurrentRow) {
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
        if (designing || ShowEmptyCells) td->Contents().AddText(kNbsp);
        continue;
      }
      std::string text;
      if (cell->Visible && cell->Clickable) {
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
