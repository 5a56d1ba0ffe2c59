// The data grid and its columns (see KVDBGrids.h).
#include "db/KVDBGrids.h"

#include <utility>

#include "Lib/controls/KVCompRendering.h"
#include "Lib/forms/KVRenderContext.h"
#include "db/KVDBCommon.h"
#include "platform/data/DB.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Message of the exception RefreshData raises when asked to read rows while the data set is in
// edit or insert mode.
constexpr std::string_view kNoRefreshWhileInEdit = "Cannot refresh grid while data is in edit or insert mode.";
constexpr std::string_view kHeaderSpace = "&nbsp";
constexpr std::string_view kRowSpace = "&nbsp ";
constexpr std::string_view kEmptyCell = "&nbsp;";
constexpr std::string_view kCurrentMark = "*";
constexpr std::string_view kEllipsis = "...";
// Marks a title-click parameter; Submit tests for it first, and cell-link parameters begin with
// the column index instead.
constexpr std::string_view kTitlePrefix = "C";
constexpr std::string_view kRowClickStyle = "cursor:hand;";
// The columns' properties that name fields, as a message about a field the data set lacks gives them.
constexpr std::string_view kColumnDataField = "Columns.DataField";
// Passed to NamedField when a column's LinkField is looked up, as kColumnDataField is for
// DataField.
constexpr std::string_view kColumnLinkField = "Columns.LinkField";

// The roll-over function of the grid named AName, one line per entry.
std::string RollOverScript(const std::string& AName, const std::string& AColor) {
  // The colour on mouse-over comes from AColor. The colour restored on mouse-out is whatever the
  // row had when the pointer entered, kept in the script's global currentcolor.
  const std::string lines[] = {
      "function rollon_" + AName + "(row,where){ ",
      "var tablecolor;",
      "if (where == 'over'){",
      " currentcolor=document.getElementById(row).style.backgroundColor",
      " document.getElementById(row).style.backgroundColor='" + AColor + "' ",
      " }else{ ",
      " document.getElementById(row).style.backgroundColor=currentcolor; }",
      "}",
  };
  std::string script;
  // Each entry ends with a newline, so the script comes out as one line per entry, in the order
  // above.
  for (const std::string& line : lines) script += line + "\n";
  return script;
}

// ASCII letters folded to one case, then compared code by code: "10" sorts before "9".
int CompareFolded(const std::string& A, const std::string& B) { return CompareText(A, B); }

// Only EqualTo and the two orderings fold case. NotEqualTo, Contains and DoesNotContain compare
// bytes exactly. For example, with hcEqualTo, "ABC" against "abc" matches, while hcNotEqualTo also
// reports them as different.
bool Matches(THighlightCompare ACompare, const std::string& AText, const std::string& AValue) {
  switch (ACompare) {
    case hcEqualTo: return CompareFolded(AText, AValue) == 0;
    case hcNotEqualTo: return AText != AValue;
    case hcContains: return AText.find(AValue) != std::string::npos;
    case hcDoesNotContain: return AText.find(AValue) == std::string::npos;
    case hcGreaterThan: return CompareFolded(AText, AValue) > 0;
    case hcLessThan: return CompareFolded(AText, AValue) < 0;
    case hcNone: break;
  }
  // hcNone, or any value outside the cases above, never matches.
  return false;
}

// A cell of the grid's own making, outside any collection, freed with the handle.
template <class T>
TOwned<T> NewItem() {
  // The handle owns the object the class's factory makes, so the cell is freed when the handle
  // goes out of scope.
  return TOwned<T>(static_cast<T*>(T::StaticClass().Factory()));
}

// The first ACount characters of a UTF-8 text.
std::string Utf8Prefix(const std::string& AText, std::size_t ACount) {
  // Counts code points by their lead bytes, skipping continuation bytes of the form 10xxxxxx.
  std::size_t seen = 0;
  for (std::size_t i = 0; i < AText.size(); ++i)
    if ((static_cast<unsigned char>(AText[i]) & 0xC0) != 0x80 && seen++ == ACount) return AText.substr(0, i);
  return AText;
}

}  // namespace

// ---- the data set while the rows are read ---------------------------------------------------------------------------

// Remembers where the data set and its detail data sets stand and disables their controls; puts everything back and
// enables the controls when it goes, also when a column failed halfway through the rows.
struct TKVDBGrid::TPagePosition {
  // Controls are disabled before any bookmark is taken, so the rows the grid walks through are not
  // shown by bound controls.
  explicit TPagePosition(TDataSet* ADataSet) : DataSet(ADataSet) {
    DataSet->DisableControls();
    for (TDataSet* detail : DataSet->DetailDataSets()) Details.emplace_back(detail, detail->GetBookmark());
    Bookmark = DataSet->GetBookmark();
    AtStart = DataSet->Bof();
    AtEnd = DataSet->Eof();
  }
  // Errors are swallowed here because this runs during stack unwinding when a column throws, and a
  // second exception would terminate the program.
  ~TPagePosition() {
    try {
      // The ends are reached again by moving there, so the data set's beginning and end flags read as before
      // (a navigator rendered after the grid offers the same buttons as before it).
      if (AtEnd && !Bookmark.empty())
        DataSet->Last();
      else if (AtStart || Bookmark.empty() || !DataSet->BookmarkValid(Bookmark))
        DataSet->First();
      else
        DataSet->GotoBookmark(Bookmark);
    } catch (...) {
      // The grid's own failure (if any) is the one to report; the data set keeps whatever record it reached.
    }
    // Controls are enabled again before the details are restored, once the master stands where it
    // will stay.
    DataSet->EnableControls();
    for (auto& [detail, bookmark] : Details) {
      try {
        // An empty detail, or one whose bookmark no longer holds, is left alone rather than moved.
        if (!detail->IsEmpty() && detail->BookmarkValid(bookmark)) detail->GotoBookmark(bookmark);
      } catch (...) {
        // A detail that cannot go back stays where its master's move left it.
      }
    }
  }
  // Copying is deleted: a copy's destructor would restore the position and enable the controls a
  // second time.
  TPagePosition(const TPagePosition&) = delete;
  TPagePosition& operator=(const TPagePosition&) = delete;

  // Not owned; the data set must outlive this object, which lives only inside AddDataRows.
  TDataSet* DataSet;
  // Empty when the data set could give no bookmark. AddDataRows then starts at the first record,
  // and no row counts as current.
  std::string Bookmark;
  bool AtStart = false;
  bool AtEnd = false;
  std::vector<std::pair<TDataSet*, std::string>> Details;
};

// ---- TKVDBGridColumn ------------------------------------------------------------------------------------------------

TKVDBGridColumn::TKVDBGridColumn() : FTitle(std::make_unique<TKVGridCell>()) {
  // Data columns escape their text by default. AddDataRows switches its temporary copies to raw
  // text.
  RawText = false;
  FTitle->Alignment = taCenter;
}

void TKVDBGridColumn::Destroy() {
  // The title is freed before the base class's Destroy runs.
  FTitle.reset();
  inherited::Destroy();
}

void TKVDBGridColumn::SetDataField(const std::string& AValue) {
  FDataField = AValue;
  // Only an empty title takes the field name, so a title set earlier is kept.
  if (FTitle->Text.empty()) FTitle->Text = AValue;
}

void TKVDBGridColumn::SetTitle(const TKVGridCell* AValue) { FTitle->Assign(AValue); }

std::string TKVDBGridColumn::GetDisplayName() const {
  // For example, a column bound to "Price" is listed as "Price". An unbound column falls back to
  // the collection's default name.
  return FDataField.empty() ? inherited::GetDisplayName() : FDataField;
}

void TKVDBGridColumn::AssignTo(TPersistent* Dest) const {
  auto* column = ObjectAs<TKVDBGridColumn>(Dest);
  if (column != nullptr) {
    column->OnClick = OnClick;
    column->BlobCharLimit = BlobCharLimit;
    column->CompareValue = CompareValue;
    column->CompareHighlight = CompareHighlight;
    // The field name is assigned before the title. The source's title then overwrites whatever
    // name SetDataField put into an empty title.
    column->SetDataField(FDataField);
    column->LinkField = LinkField;
    column->RawText = RawText;
    column->OnTitleClick = OnTitleClick;
    column->SetTitle(FTitle.get());
    // Dest is attached to the source's grid. SetColumns reattaches every column to its own grid
    // afterwards.
    column->SetGrid(Grid());
  }
  // The base class copies the cell's own settings after the column's.
  inherited::AssignTo(Dest);
}

TOwned<TKVHTMLTag> TKVDBGridColumn::RenderSelf(TKVCustomGrid* AGrid, int ARow, int AColumn, TKVCompContext* AContext,
                                               const std::string& AText) {
  const auto* grid = ObjectAs<TKVDBGrid>(AGrid);
  // Title rows are row 0 and footer rows are negative, so only a data row of the current record
  // keeps its control.
  const bool currentRow = grid != nullptr && grid->RowIsCurrent() && ARow > 0;
  // The control stays in the cell (and in the grid's list of controls): only this rendering leaves it out.
  FWithoutControl = !currentRow;
  // The flag is cleared on both the normal and the exception path, so a later RenderControl
  // outside this call is never suppressed.
  try {
    TOwned<TKVHTMLTag> tag = inherited::RenderSelf(AGrid, ARow, AColumn, AContext, AText);
    FWithoutControl = false;
    return tag;
  } catch (...) {
    FWithoutControl = false;
    throw;
  }
}

TOwned<TKVHTMLTag> TKVDBGridColumn::RenderControl(TKVCustomGrid* AGrid, TKVCompContext* AContext) {
  // No tag at all. The control stays attached to the cell.
  if (FWithoutControl) return nullptr;
  return inherited::RenderControl(AGrid, AContext);
}

// ---- TKVDBGridColumns -----------------------------------------------------------------------------------------------

TKVDBGridColumns::TKVDBGridColumns(TKVDBGrid* AGrid)
    : TCollection(&TKVDBGridColumn::StaticClass(), AGrid), FGrid(AGrid) {}

TKVDBGridColumn* TKVDBGridColumns::Add() {
  // The collection creates the item. Add also binds it to the grid, which the collection's own Add
  // does not do.
  auto* column = static_cast<TKVDBGridColumn*>(TCollection::Add());
  column->SetGrid(FGrid);
  return column;
}

// ---- TKVDBGrid: settings --------------------------------------------------------------------------------------------

void TKVDBGrid::InitControl() {
  inherited::InitControl();
  // Created here rather than in the constructor; Dispose frees it again.
  FColumns = std::make_unique<TKVDBGridColumns>(this);
  ScrollToCurrentRow = false;
  FooterRowCount = 0;
  FromStart = true;
  HighlightColor = clNone;
  HighlightRows = false;
  Options = {dgShowTitles};
  RefreshMode = rmAutomatic;
  RowLimit = 0;
  RollOver = false;
  RowClick = false;
  RollOverColor = clNone;
  RowHeaderColor = clNone;
  RowAlternateColor = clNone;
  RowCurrentColor = clNone;
  // With a frame, AddDataRows always sets RenderSize, whatever RowLimit is.
  set_UseFrame(true);
}

void TKVDBGrid::Dispose(bool Freeing) {
  // The buffer and columns are released before the data source is detached, which also stops its
  // free notification.
  FBuffer.reset();
  if (FColumns) {
    FColumns->Destroy();
    FColumns.reset();
  }
  SetDataSource(nullptr);
  inherited::Dispose(Freeing);
}

void TKVDBGrid::SetColumns(const TKVDBGridColumns* AValue) {
  FColumns->Assign(AValue);
  // Assign copies each source column's grid. Every column is pointed back at this grid afterwards.
  for (int i = 0; i < FColumns->Count(); ++i) FColumns->Items(i)->SetGrid(this);
}

void TKVDBGrid::SetDataSource(TDataSource* AValue) {
  // Setting the same source again is a no-op, so free notifications are never registered twice.
  if (AValue == FDataSource) return;
  if (FDataSource != nullptr) FDataSource->RemoveFreeNotification(this);
  FDataSource = AValue;
  if (FDataSource != nullptr) FDataSource->FreeNotification(this);
}

void TKVDBGrid::Notification(TComponent* AComponent, TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  // Only removals matter. A removed data source or cell control is forgotten, so no dangling
  // pointer is kept.
  if (AOperation != opRemove) return;
  if (AComponent == FDataSource) FDataSource = nullptr;
  if (!FColumns) return;
  for (int i = 0; i < FColumns->Count(); ++i)
    if (FColumns->Items(i)->Control() == AComponent) FColumns->Items(i)->SetControl(nullptr);
}

void TKVDBGrid::Freeing(TComponent* AComponent) {
  if (!FColumns) return;
  for (int i = 0; i < FColumns->Count(); ++i)
    if (FColumns->Items(i)->Control() == AComponent) FColumns->Items(i)->SetControl(nullptr);
  // A freed control changes the markup, so the grid is marked for repainting.
  Invalidate();
}

bool TKVDBGrid::IsShown(const TKVCustomControl* AControl) const {
  if (!FColumns) return false;
  for (int i = 0; i < FColumns->Count(); ++i)
    if (FColumns->Items(i)->Control() == AControl) return true;
  return false;
}

bool TKVDBGrid::IsValidCell(const TKVGridCell* ACell) const {
  if (ACell == nullptr || !FColumns) return false;
  // The item with the cell's ID must be the cell itself. The temporary copies made while rendering
  // live outside the collection, so they never count as valid.
  return FColumns->FindItemID(ACell->ID()) == ACell;
}

void TKVDBGrid::Loaded() {
  inherited::Loaded();
  // Without a usable data source the titles stay as they are.
  if (!CheckDataSource(FDataSource)) return;
  TDataSet* dataSet = FDataSource->DataSet();
  for (int i = 0; i < FColumns->Count(); ++i) {
    TKVDBGridColumn* column = FColumns->Items(i);
    TField* field = dataSet->FindField(column->DataField());
    // Columns naming a field the data set lacks are skipped.
    if (field != nullptr && column->Title()->Text.empty()) column->Title()->Text = field->DisplayLabel();
  }
}

void TKVDBGrid::CreateImplicitColumns() {
  // Columns defined by hand always win: implicit ones are made only when there are none.
  if (FColumns->Count() > 0 || !CheckDataSource(FDataSource)) return;
  const TDataSet* dataSet = FDataSource->DataSet();
  for (int i = 0; i < dataSet->FieldCount(); ++i)
    if (const TField* field = dataSet->Fields(i); field->Visible) FColumns->Add()->SetDataField(field->FieldName());
}

// ---- TKVDBGrid: link values -----------------------------------------------------------------------------------------

// A link value travels as a URL component: nothing in it can end the script string or the attribute it sits in.
std::string TKVDBGrid::EncodeLinkValue(const std::string& AValue) { return EscapeURLComponent(AValue); }

// The second argument is passed as false; its meaning is up to DecodeURLComponent.
std::string TKVDBGrid::DecodeLinkValue(const std::string& AValue) { return DecodeURLComponent(AValue, false); }

void TKVDBGrid::Submit(const std::string& AParam) {
  // The base submit runs first, before any column event.
  TKVCustomControl::Submit(AParam);
  if (AParam.starts_with(kTitlePrefix)) {
    // For example, "C2" fires the title click of the third column.
    TKVDBGridColumn* column = FColumns->Items(StrToInt(AParam.substr(kTitlePrefix.size())));
    if (column->OnTitleClick) column->OnTitleClick(column);
    return;
  }
  // The split is at the first underscore. The index is digits only, so underscores kept by the
  // encoding stay in the value: "2_a_b" gives column 2 and value "a_b".
  const std::size_t split = AParam.find('_');
  TKVDBGridColumn* column = FColumns->Items(StrToInt(AParam.substr(0, split)));
  // A parameter without an underscore delivers an empty value.
  const std::string value = split == std::string::npos ? std::string() : AParam.substr(split + 1);
  if (column->OnClick) column->OnClick(column, DecodeLinkValue(value));
}

// ---- TKVDBGrid: rendering -------------------------------------------------------------------------------------------

std::string TKVDBGrid::RowId(int ARow) const { return std::to_string(InstanceNumber()) + std::to_string(ARow); }

void TKVDBGrid::RenderCells(TKVCompContext* AContext, TKVHTMLTag* ATable) {
  // The cells' controls render into the grid's own context, so the grid's walk brings their scripts to the page
  // and walks the containers among them.
  inherited::RenderCells(AContext, ATable);
  // Repainting happens after the base cells render, before the rows are added.
  RepaintControl();
  if (auto* page = ObjectAs<TKVPageContext40>(AContext->PageContext()))
    page->AddToJavaScriptOnce(RollOverScript(get_HTMLName(), ColorToRGBString(RollOverColor)));
  bool refresh = false;
  switch (RefreshMode) {
    case rmAutomatic:
      // Automatic mode also refreshes when there is no usable data source. That clears the buffer,
      // so the grid shows no rows.
      refresh = !(CheckDataSource(FDataSource) && InEditMode(FDataSource->DataSet()));
      break;
    case rmAlways: refresh = true; break;
    // Manual mode shows the buffer of the last refresh, or no rows if none has happened yet.
    case rmManual: break;
  }
  if (refresh) RefreshData(AContext, ATable);
  // The rows are appended as ready markup after the base cells.
  if (FBuffer) ATable->Contents().AddText(*FBuffer);
}

void TKVDBGrid::RefreshData(TKVCompContext* AContext, TKVHTMLTag* /*ATable*/) {
  // The buffer becomes empty rather than absent, so a grid without data renders no rows until the
  // next refresh.
  FBuffer.emplace();
  FRowIsCurrent = false;
  FCurrentField = nullptr;
  if (!CheckDataSource(FDataSource)) return;
  TDataSet* dataSet = FDataSource->DataSet();
  // Only rmAlways can reach this throw from RenderCells; automatic mode skips the refresh instead.
  if (InEditMode(dataSet)) throw Exception(std::string(kNoRefreshWhileInEdit));
  CreateImplicitColumns();
  // The rows are built as tags and kept as the text they render to: showing them again costs no copy of the tags.
  const TOwned<TKVHTMLTag> rows = TKVHTMLTag::Create("");
  if (Options.Contains(dgShowTitles)) AddTitleRow(AContext, rows.get());
  AddDataRows(AContext, rows.get(), dataSet);
  AddFooterRows(AContext, rows.get());
  // Only the children are rendered. The empty-named wrapper tag itself never reaches the buffer.
  for (int i = 0; i < rows->Contents().Count(); ++i) *FBuffer += rows->Contents().GetHTMLElement(i)->Render();
}

void TKVDBGrid::AddTitleRow(TKVCompContext* AContext, TKVHTMLTag* ABuffer) {
  TKVHTMLTag* tr = ABuffer->GetContents().AddTag("tr");
  if (Options.Contains(dgIndicator)) {
    TKVHTMLTag* th = tr->GetContents().AddTag("th");
    th->AddColor("BGCOLOR", RowHeaderColor);
    // Keeps the title row aligned with the indicator column of the data rows.
    th->Contents().AddText(kHeaderSpace);
  }
  const TKVBrowser browser = RenderBrowser(AContext);
  int visible = 0;
  for (int i = 0; i < FColumns->Count(); ++i) {
    TKVDBGridColumn* column = FColumns->Items(i);
    if (!column->Visible) continue;
    // A copy of the title renders the cell, so the column's own title object is never changed by
    // rendering.
    const TOwned<TKVGridCell> title = NewItem<TKVGridCell>();
    title->Assign(column->Title());
    std::string text = title->Text;
    if (column->OnTitleClick) {
      // The parameter is kTitlePrefix plus the column's index among all columns, including hidden
      // ones, which is what Submit looks up.
      TOwned<TKVHTMLTag> link = SubmitLink(text, std::string(kTitlePrefix) + std::to_string(i), false, browser);
      link->AddStringParam("CLASS", column->Title()->Css);
      text = link->Render();
    }
    // Row 0 marks the title row. The cell index counts only visible columns.
    TOwned<TKVHTMLTag> cell = title->RenderSelf(this, 0, visible++, AContext, text);
    cell->AddColor("BGCOLOR", RowHeaderColor);
    tr->GetContents().AddTagAsObject(std::move(cell));
  }
}

void TKVDBGrid::AddDataRows(TKVCompContext* AContext, TKVHTMLTag* ABuffer, TDataSet* ADataSet) {
  TPagePosition position(ADataSet);
  // Otherwise the page starts at the record that was current.
  if (FromStart || position.Bookmark.empty()) ADataSet->First();
  if (RowLimit > 0) {
    const int recNo = ADataSet->RecNo();
    // Moves back to the start of the page holding the record. With RowLimit 10 at record 23:
    // (23−1) % 10 = 2, MoveBy(−2) reaches record 21, so rows 21–30 show.
    if (recNo > 0) ADataSet->MoveBy(-((recNo - 1) % RowLimit));
  }
  FRowsBuilt = 0;
  // One temporary per column for all rows; copied afresh per cell only when a cell handler may change it.
  FRowCells.clear();
  for (int i = 0; i < FColumns->Count(); ++i) {
    FRowCells.push_back(NewItem<TKVDBGridColumn>());
    FRowCells.back()->Assign(FColumns->Items(i));
    FRowCells.back()->RawText = true;
  }
  // Row 1 is built whatever the data set's state; each later row first checks for the end. A limit
  // of 0 or less reads up to the last record.
  for (int row = 1; RowLimit <= 0 || row <= RowLimit; ++row) {
    if (row > 1 && ADataSet->Eof()) break;
    // A row is current when its bookmark equals the one taken before the walk.
    FRowIsCurrent = !position.Bookmark.empty() && ADataSet->GetBookmark() == position.Bookmark;
    AddDataRow(AContext, ABuffer, ADataSet, row);
    ADataSet->Next();
    FRowsBuilt = row;
    if (ADataSet->Eof()) break;
  }
  // Without a frame, the size is rendered only with UseSize and either no limit or a full page.
  // For example, a limit of 10 with 3 rows left renders no size.
  set_RenderSize(get_UseFrame() || (UseSize && (RowLimit == 0 || RowLimit == FRowsBuilt)));
  // The copies are freed here. The position object, destroyed at the end of this scope, then moves
  // the data set back.
  FRowCells.clear();
  FRowIsCurrent = false;
  FCurrentField = nullptr;
}

bool TKVDBGrid::RowHighlighted(TDataSet* ADataSet) const {
  int comparing = 0;
  for (int i = 0; i < FColumns->Count(); ++i) {
    const TKVDBGridColumn* column = FColumns->Items(i);
    // Hidden, unbound and non-comparing columns take no part in the test.
    if (!column->Visible || column->DataField().empty() || column->CompareHighlight == hcNone) continue;
    ++comparing;
    const TField* field = NamedField(this, ADataSet, column->DataField(), kColumnDataField);
    // Every comparing column must match: one mismatch rejects the row.
    if (!Matches(column->CompareHighlight, field->Text(), column->CompareValue)) return false;
  }
  // With no comparing column, no row is highlighted.
  return comparing > 0;
}

std::string TKVDBGrid::CellText(const TKVDBGridColumn* AColumn) const {
  if (FCurrentField == nullptr) return {};
  std::string text;
  // Graphic fields show no text.
  if (FCurrentField->DataType() == ftGraphic) return {};
  if (FCurrentField->IsBlob()) {
    text = FCurrentField->AsString();
    // The blob limit counts characters, not bytes. With a limit of 5, "abcdefg" shows as
    // "abcde...".
    if (AColumn->BlobCharLimit > 0 && CharacterCount(text) > static_cast<std::size_t>(AColumn->BlobCharLimit))
      text = Utf8Prefix(text, static_cast<std::size_t>(AColumn->BlobCharLimit)) + std::string(kEllipsis);
  } else {
    text = FCurrentField->DisplayText();
  }
  // The column's own RawText decides the escaping here; the temporary cell always has raw text
  // set.
  return AColumn->RawText ? text : TextToHTML(text, true, false);
}

void TKVDBGrid::AddDataRow(TKVCompContext* AContext, TKVHTMLTag* ABuffer, TDataSet* ADataSet, int ARow) {
  const std::string name = get_HTMLName();
  const std::string rowId = RowId(ARow);
  TKVHTMLTag* tr = ABuffer->GetContents().AddTag("TR");
  tr->AddStringParam("ID", rowId);
  if (RollOver) {
    tr->AddStringParam("OnMouseOut", "rollon_" + name + "(" + rowId + ",'')");
    tr->AddStringParam("OnMouseOver", "rollon_" + name + "(" + rowId + ",'over')");
  }
  // The highlight test runs only when HighlightRows is set, since it reads fields of every
  // comparing column.
  const bool highlighted = HighlightRows && RowHighlighted(ADataSet);
  // Priority: the current row's colour, then the alternate colour on even rows that are not
  // highlighted, then the highlight. A highlighted even row takes HighlightColor.
  if (FRowIsCurrent && RowCurrentColor != clNone)
    tr->AddColor("BGCOLOR", RowCurrentColor);
  else if (ARow % 2 == 0 && !highlighted && RowAlternateColor != clNone)
    tr->AddColor("BGCOLOR", RowAlternateColor);
  else if (highlighted)
    tr->AddColor("BGCOLOR", HighlightColor);
  if (Options.Contains(dgIndicator))
    tr->GetContents().AddTag("TD")->Contents().AddText(FRowIsCurrent ? kCurrentMark : kRowSpace);
  const TKVBrowser browser = RenderBrowser(AContext);
  int visible = 0;
  for (int i = 0; i < FColumns->Count(); ++i) {
    TKVDBGridColumn* column = FColumns->Items(i);
    if (!column->Visible) continue;
    // Set before CellText, which reads it. It stays null for columns without a field.
    FCurrentField =
        column->DataField().empty() ? nullptr : NamedField(this, ADataSet, column->DataField(), kColumnDataField);
    TKVDBGridColumn* cell = FRowCells[static_cast<std::size_t>(i)].get();
    if (OnRenderCell) {
      // Recopied so that settings an OnRenderCell handler changed on an earlier row do not carry
      // over.
      cell->Assign(column);
      cell->RawText = true;
    }
    std::string text = CellText(column);
    if (!column->LinkField.empty()) {
      const TField* link = NamedField(this, ADataSet, column->LinkField, kColumnLinkField);
      // For example, column 2 with link value "a b" gives "2_a%20b".
      const std::string param = std::to_string(i) + "_" + EncodeLinkValue(link->AsString());
      if (RowClick) {
        // In row-click mode the whole row submits, and the cell shows the escaped display text
        // without a link.
        text = FCurrentField == nullptr ? std::string() : TextToHTML(FCurrentField->DisplayText(), true, false);
        tr->AddStringParam("OnClick", "SubmitClickConfirm('" + name + "','" + param + "', true, '')");
        tr->AddStringParam("STYLE", kRowClickStyle);
      } else {
        text = SubmitLink(text, param, false, browser)->Render();
      }
    }
    // The cell's own Text belongs to the footer: an empty field shows as an empty cell.
    if (Trim(text).empty()) text = kEmptyCell;
    // The temporary copy renders the cell, so the column itself is never changed by a row.
    tr->GetContents().AddTagAsObject(cell->RenderSelf(this, ARow, visible++, AContext, text));
  }
  FCurrentField = nullptr;
  // The scroll script is added only for the current row, and only when the page context is a
  // TKVPageContext40.
  if (!ScrollToCurrentRow || !FRowIsCurrent || AContext == nullptr) return;
  if (auto* page = ObjectAs<TKVPageContext40>(AContext->PageContext()))
    page->AddToInitProc("document.getElementById(\"" + name + "\").scrollTop = document.getElementById(\"" + rowId +
                        "\").offsetTop - 40;");
}

void TKVDBGrid::AddFooterRows(TKVCompContext* AContext, TKVHTMLTag* ABuffer) {
  // Footer rows are numbered −FooterRowCount to −1. With 2 footers, rows −2 and −1 render, and a
  // count of 0 or less renders none.
  for (int row = -FooterRowCount; row <= -1; ++row) {
    TKVHTMLTag* tr = ABuffer->GetContents().AddTag("TR");
    // A header-style cell keeps the footer aligned with the indicator column.
    if (Options.Contains(dgIndicator)) tr->GetContents().AddTag("th")->Contents().AddText(kHeaderSpace);
    int visible = 0;
    for (int i = 0; i < FColumns->Count(); ++i) {
      TKVDBGridColumn* column = FColumns->Items(i);
      if (!column->Visible) continue;
      const TOwned<TKVDBGridColumn> cell = NewItem<TKVDBGridColumn>();
      cell->Assign(column);
      // The empty text lets each footer cell show its own Text. A negative row also keeps the
      // cell's control out.
      tr->GetContents().AddTagAsObject(cell->RenderSelf(this, row, visible++, AContext, std::string()));
    }
  }
}

// ---- registration ---------------------------------------------------------------------------------------------------

void InitializeKVDBGrids() {
  RegisterClass(&TKVDBGrid::StaticClass());
  RegisterClass(&TKVDBGridColumn::StaticClass());
}

void FinalizeKVDBGrids() {
  // Classes are unregistered in the reverse order of registration.
  UnRegisterClass(&TKVDBGridColumn::StaticClass());
  UnRegisterClass(&TKVDBGrid::StaticClass());
}

}  // namespace korvella
