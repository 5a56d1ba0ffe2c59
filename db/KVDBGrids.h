// The data grid: the records of a data set as rows of an HTML table, one column per field, with a title row, a
// record indicator, footer rows, paging by a row limit, coloured current, alternate and highlighted rows, a roll-over
// effect, and cell or row links that submit the form with a field value.
//
// The rows are built into a buffer that survives between renders, so that the grid shows the last rows again while
// its data set edits or inserts. Building the rows moves the data set; the grid puts it (and its detail data sets)
// back where it was, also when a column fails.
//
// A link value travels percent-encoded (only letters, digits and "-._~" stay as they are), so that any field text is
// safe inside the page's script and attribute and comes back to OnClick byte for byte. A posted row click is outside
// input like any other field: OnClick receives whatever value the browser sent, not necessarily one the page offered.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Lib/controls/KVGrids.h"
#include "platform/data/DB.h"

namespace korvella {

class TKVDBGrid;

KV_ENUM(THighlightCompare, hcNone, hcEqualTo, hcNotEqualTo, hcContains, hcDoesNotContain, hcGreaterThan, hcLessThan)

// A link of a column clicked, with the value it carried.
using TKVOnClickWithValue = TLazyFunction<void(TObject* Sender, const std::string& AValue)>;

// One column: a grid cell bound to a field of the grid's data set.
class TKVDBGridColumn : public TKVGridCell {
 public:
  KV_CLASS(TKVDBGridColumn, TKVGridCell)
  TKVDBGridColumn();

  int BlobCharLimit = 0;
  std::string CompareValue;
  THighlightCompare CompareHighlight = hcNone;
  std::string LinkField;
  TKVOnClickWithValue OnClick;
  TNotifyEvent OnTitleClick;

  const std::string& DataField() const noexcept { return FDataField; }
  // Stores the name; an empty title text becomes the name.
  void SetDataField(const std::string& AValue);
  TKVGridCell* Title() const noexcept { return FTitle.get(); }
  void SetTitle(const TKVGridCell* AValue);

  // DataField, or the collection's default name when it is empty.
  std::string GetDisplayName() const override;
  // The embedded control only in the current record's row; title, footer and other rows render without it.
  TOwned<TKVHTMLTag> RenderSelf(TKVCustomGrid* AGrid, int ARow, int AColumn, TKVCompContext* AContext,
                                const std::string& AText) override;
  void Destroy() override;

  KV_PUBLISHED_VAR(BlobCharLimit)
  KV_PUBLISHED_VAR(CompareValue)
  KV_PUBLISHED_VAR(CompareHighlight)
  KV_PUBLISHED_PROP(DataField, DataField, SetDataField)
  KV_PUBLISHED_VAR(LinkField)
  KV_PUBLISHED_VAR(OnClick)
  KV_PUBLISHED_VAR(OnTitleClick)
  KV_PUBLISHED_READONLY(Title, Title)

 protected:
  // Events, blob limit, comparison, field names, raw text, title and grid, then the cell's own settings.
  void AssignTo(TPersistent* Dest) const override;
  // None while a row other than the current record's renders.
  TOwned<TKVHTMLTag> RenderControl(TKVCustomGrid* AGrid, TKVCompContext* AContext) override;

 private:
  std::string FDataField;
  bool FWithoutControl = false;
  std::unique_ptr<TKVGridCell> FTitle;
};

// The columns of a data grid, owned by it.
class TKVDBGridColumns : public TCollection {
 public:
  KV_CLASS(TKVDBGridColumns, TCollection)
  TKVDBGridColumns() = default;
  explicit TKVDBGridColumns(TKVDBGrid* AGrid);

  TKVDBGrid* Grid() const noexcept { return FGrid; }
  TKVDBGridColumn* Add();
  TKVDBGridColumn* Items(int AIndex) const { return static_cast<TKVDBGridColumn*>(TCollection::Items(AIndex)); }

 private:
  TKVDBGrid* FGrid = nullptr;
};

class TKVDBGrid : public TKVCustomGrid, public virtual IKVSubmitControl {
 public:
  KV_CLASS(TKVDBGrid, TKVCustomGrid)
  bool ScrollToCurrentRow = false;
  int FooterRowCount = 0;
  bool FromStart = true;
  TKVColor HighlightColor = clNone;
  bool HighlightRows = false;
  TKVDBGridOptions Options{dgShowTitles};
  TKVDBGridRefreshMode RefreshMode = rmAutomatic;
  int RowLimit = 0;
  bool RollOver = false;
  bool RowClick = false;
  TKVColor RollOverColor = clNone;
  TKVColor RowHeaderColor = clNone;
  TKVColor RowAlternateColor = clNone;
  TKVColor RowCurrentColor = clNone;

  TKVDBGridColumns* Columns() const noexcept { return FColumns.get(); }
  void SetColumns(const TKVDBGridColumns* AValue);
  TDataSource* DataSource() const noexcept { return FDataSource; }
  void SetDataSource(TDataSource* AValue);

  // One column per visible field of the data set, in field order, when the grid has none.
  void CreateImplicitColumns();
  // Reads the page of rows into the buffer (see RenderCells for when).
  void RefreshData(TKVCompContext* AContext, TKVHTMLTag* ATable);
  // "C" + index: the title click of that column; index + "_" + encoded value: that column's OnClick with the value
  // decoded. A column number that is no integer raises EConvertError, one beyond the columns the collection's error.
  void Submit(const std::string& AParam) override;
  bool IsValidCell(const TKVGridCell* ACell) const override;
  // Whether a column shows AControl.
  bool IsShown(const TKVCustomControl* AControl) const override;
  // Titles still empty take the display names of their fields.
  void Loaded() override;
  // Always: the grid hears of no change of its data set (it keeps no data link), so every asynchronous reply sends
  // it again, with the rows as they stand after the callback. (A tree holding a grid is walked whole for a reply,
  // so this test is asked.)
  bool RequiresRefresh() override { return true; }
  void Freeing(TComponent* AComponent) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

  // The number of rows the last refresh built; whether the column being built is in the current record's row.
  int RowsBuilt() const noexcept { return FRowsBuilt; }
  bool RowIsCurrent() const noexcept { return FRowIsCurrent; }
  // The field whose cell is being built; null outside a refresh.
  TField* CurrentField() const noexcept { return FCurrentField; }

  // The text a link value travels as, and back.
  static std::string EncodeLinkValue(const std::string& AValue);
  static std::string DecodeLinkValue(const std::string& AValue);

  KV_PUBLISHED_VAR(ScrollToCurrentRow)
  KV_PUBLISHED_READONLY(Columns, Columns)
  KV_PUBLISHED_PROP(DataSource, DataSource, SetDataSource)
  KV_PUBLISHED_VAR(FooterRowCount)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_VAR(FromStart)
  KV_PUBLISHED_VAR(HighlightColor)
  KV_PUBLISHED_VAR(HighlightRows)
  KV_PUBLISHED_VAR(Options)
  KV_PUBLISHED_VAR(RefreshMode)
  KV_PUBLISHED_VAR(RowLimit)
  KV_PUBLISHED_VAR(RollOver)
  KV_PUBLISHED_VAR(RowClick)
  KV_PUBLISHED_VAR(RollOverColor)
  KV_PUBLISHED_VAR(RowHeaderColor)
  KV_PUBLISHED_VAR(RowAlternateColor)
  KV_PUBLISHED_VAR(RowCurrentColor)

 protected:
  void InitControl() override;
  void Dispose(bool Freeing) override;
  // The cells' context, the roll-over script, then the rows: read again or the buffer's copy, by RefreshMode.
  void RenderCells(TKVCompContext* AContext, TKVHTMLTag* ATable) override;

 private:
  struct TPagePosition;
  void AddTitleRow(TKVCompContext* AContext, TKVHTMLTag* ABuffer);
  void AddDataRows(TKVCompContext* AContext, TKVHTMLTag* ABuffer, TDataSet* ADataSet);
  void AddDataRow(TKVCompContext* AContext, TKVHTMLTag* ABuffer, TDataSet* ADataSet, int ARow);
  void AddFooterRows(TKVCompContext* AContext, TKVHTMLTag* ABuffer);
  bool RowHighlighted(TDataSet* ADataSet) const;
  std::string CellText(const TKVDBGridColumn* AColumn) const;
  std::string RowId(int ARow) const;

  std::unique_ptr<TKVDBGridColumns> FColumns;
  TDataSource* FDataSource = nullptr;
  // The rows of the last refresh as the markup they render to; none before the first refresh.
  std::optional<std::string> FBuffer;
  // The temporary cells of the data rows being built, one per column.
  std::vector<TOwned<TKVDBGridColumn>> FRowCells;
  TField* FCurrentField = nullptr;
  bool FRowIsCurrent = false;
  int FRowsBuilt = 0;
};

// Registers the data grid's classes (for form files); the host calls it once at start.
void InitializeKVDBGrids();
void FinalizeKVDBGrids();

}  // namespace korvella
