// The grid: an HTML table whose cells hold text, a submit link or another control of the form.
//
// TKVCustomGrid is what every table-shaped control shares (the TABLE markup, the controls placed in cells, the
// asynchronous update); TKVGrid adds a matrix of cells made on first use, row and column counts and the cell click.
// The calendar and the data grid derive from TKVCustomGrid and render their own cells through TKVGridCell's
// RenderSelf, so the cell markup is written in one place.
//
// Invariant of TKVGrid: the matrix has RowCount rows of ColumnCount entries; every entry that is set is a cell of
// the grid's collection whose grid is this grid; a cell exists only after GetCell made it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Lib/controls/KVGridCommon.h"
#include "Lib/forms/KVContainer.h"
#include "Lib/forms/KVContainerLayout.h"
#include "Lib/forms/KVControl.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/forms/KVFont.h"
#include "platform/rtl/Collection.h"

namespace korvella {

class TKVCustomGrid;
class TKVGrid;

// One cell. Text is written raw unless RawText is off: the application that shows outside data in a cell escapes
// it or turns RawText off.
class TKVGridCell : public TCollectionItem {
 public:
  KV_CLASS(TKVGridCell, TCollectionItem)
  TKVGridCell();

  TAlignment Alignment = taLeftJustify;
  TKVColor BGColor = clNone;
  // Stored and streamed; the rendering does not read it.
  bool DoSubmitValidation = true;
  bool Header = false;
  std::string Hint;
  bool ShowHint = true;
  // Application data.
  TObject* Tag = nullptr;
  std::string Text;
  // Written after the link of a clickable cell.
  std::string UnlinkedText;
  TKVGridVAlign VAlign = vaMiddle;
  bool Visible = true;
  bool Wrap = false;
  bool RawText = true;
  std::string Css;
  // Turns the text into a submit link (TKVGrid).
  bool Clickable = false;

  TKVCustomControl* Control() const noexcept { return FControl; }
  // Detaches the control held before (it goes back to the container it was taken from, hidden), hides the new one
  // and moves it into the grid's list of contained controls, so that only the cell renders it; refuses a grid that
  // is this cell's own grid or that holds this cell: RSCanSetControlToSelf.
  void SetControl(TKVCustomControl* AControl);
  TKVFont* Font() const noexcept { return FFont.get(); }
  void SetFont(const TKVFont* AValue);
  const std::string& Height() const noexcept { return FHeight; }
  // A non-negative integer, or a percentage above 0; EKVException RSInvalidHeight otherwise. Stored as given.
  void SetHeight(const std::string& AValue);
  const std::string& Width() const noexcept { return FWidth; }
  // As Height, and any value ending in "*"; EKVException RSInvalidWidth otherwise.
  void SetWidth(const std::string& AValue);

  TKVCustomGrid* Grid() const noexcept { return FGrid; }
  void SetGrid(TKVCustomGrid* AGrid) noexcept { FGrid = AGrid; }
  // Set by Invalidate and by rendering; the grid never clears it.
  bool Changed() const noexcept { return FChanged; }
  // Marks the cell changed and refreshes its grid (or, without one, its collection).
  void Invalidate();

  // The TD (TH with Header) of the cell at (ARow, AColumn) of AGrid; an empty AText means the cell's Text.
  virtual TOwned<TKVHTMLTag> RenderSelf(TKVCustomGrid* AGrid, int ARow, int AColumn, TKVCompContext* AContext,
                                        const std::string& AText);

  KV_PUBLISHED_VAR(Alignment)
  KV_PUBLISHED_VAR(BGColor)
  KV_PUBLISHED_VAR(DoSubmitValidation)
  KV_PUBLISHED_READONLY(Font, Font)
  KV_PUBLISHED_VAR(Header)
  KV_PUBLISHED_PROP(Height, Height, SetHeight)
  KV_PUBLISHED_VAR(Hint)
  KV_PUBLISHED_VAR(ShowHint)
  KV_PUBLISHED_VAR(Text)
  KV_PUBLISHED_VAR(UnlinkedText)
  KV_PUBLISHED_VAR(VAlign)
  KV_PUBLISHED_VAR(Visible)
  KV_PUBLISHED_PROP(Width, Width, SetWidth)
  KV_PUBLISHED_VAR(Wrap)
  KV_PUBLISHED_VAR(RawText)
  KV_PUBLISHED_VAR(Css)

  void Destroy() override;

 protected:
  // To another cell: alignment, colour, font, header, height, text, vertical alignment, width, wrap, visibility,
  // control and class.
  void AssignTo(TPersistent* Dest) const override;
  // The rendered control's tag completed as the page's layout would complete it; null without a control.
  virtual TOwned<TKVHTMLTag> RenderControl(TKVCustomGrid* AGrid, TKVCompContext* AContext);
  // AText (or Text) as the cell shows it: escaped with line breaks unless RawText.
  std::string CellText(const std::string& AText) const;
  // The attribute lines and content of a cell tag, shared with the calendar's cells.
  void AddAlignmentLines(TKVHTMLTag* ATag) const;
  void AddSizeAndColorLines(TKVHTMLTag* ATag) const;
  // AText inside the cell font's FONT tag (plain when the font gives none) unless AStyled.
  void AddContent(TKVHTMLTag* ATag, const std::string& AText, bool AStyled) const;

  bool FChanged = false;

 private:
  std::unique_ptr<TKVFont> FFont;
  TKVCustomControl* FControl = nullptr;
  TKVCustomGrid* FGrid = nullptr;
  std::string FHeight = "0";
  std::string FWidth = "0";
};

// The cells of a TKVGrid; owned by the grid.
class TKVGridCells : public TCollection {
 public:
  KV_CLASS(TKVGridCells, TCollection)
  TKVGridCells() = default;
  explicit TKVGridCells(TPersistent* AOwner, TClass AItemClass = &TKVGridCell::StaticClass())
      : TCollection(AItemClass, AOwner) {}

  TKVGridCell* Add() { return static_cast<TKVGridCell*>(TCollection::Add()); }
  TKVGridCell* Items(int AIndex) const { return static_cast<TKVGridCell*>(TCollection::Items(AIndex)); }
  bool Changed() const noexcept { return FChanged; }
  // Marks the collection changed and invalidates the owning control unless it is being destroyed.
  void Invalidate();

 private:
  bool FChanged = false;
};

using TKVOnRenderCell = TLazyFunction<void(TKVGridCell* ACell, int ARow, int AColumn)>;

// The grid holds the controls shown in its cells as a container: they leave the list of the container they were
// placed on and join the grid's, so the form's walk never renders them on their own; the grid's walk moves their
// scripts and hidden fields into the page after the cells rendered their tags.
class TKVCustomGrid : public TKVCustomControl,
                      public virtual IKVFreeNotification,
                      public virtual IKVHTML40Container {
 public:
  KV_CLASS(TKVCustomGrid, TKVCustomControl)
  TKVGridBorderColors* BorderColors() const noexcept { return FBorderColors.get(); }
  void SetBorderColors(const TKVGridBorderColors* AValue) { FBorderColors->Assign(AValue); }
  TKVColor BGColor = clNone;
  int BorderSize = 1;
  TKVGridBorderStyle BorderStyle = tfDefault;
  int CellPadding = 0;
  int CellSpacing = 0;
  int FrameBuffer = 40;
  TKVGridLines Lines = tlAll;
  std::string Summary;
  bool UseSize = true;
  TNotifyEvent OnRender;
  TKVOnRenderCell OnRenderCell;

  std::string GetCaption() const { return getText(); }
  void SetCaption(const std::string& AValue) { SetText(AValue); }

  // Fires OnRenderCell; RenderSelf calls it for every visible cell just before it renders.
  virtual void DoRenderCell(TKVGridCell* ACell, int ARow, int AColumn);
  // Fires OnRender, then DoRender of every contained control that is a container. The form runs it before a render.
  void DoRender() override;
  // Whether ACell is one of this grid's cells.
  virtual bool IsValidCell(const TKVGridCell* ACell) const = 0;
  // A component shown in a cell is being freed.
  void Freeing(TComponent* AComponent) override;

  // A DIV holding the TABLE and the script that moves the control's position onto the table; the TABLE alone with
  // UseFrame.
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  // The TABLE with its rows, added to ATag.
  virtual void RenderInnerHTML(TKVHTMLTag* ATag, TKVCompContext* AContext);
  // A "control" element with the whole TABLE as its inner HTML; a second element for the table itself goes into the
  // session's callback reply.
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  // Then the parent container aligns its tree again (a table of some size appears or goes) and the grid is marked
  // for the next update.
  void set_Visible(bool AValue) override;

  // The number that tells this grid from the others in the process (used in row ids).
  std::uint64_t InstanceNumber() const noexcept { return FInstanceNumber; }

  // ---- the container of the cells' controls ---------------------------------------------------------------------------
  std::string ContainerName() override;
  // The parent container's prefix, else the grid's Name in upper case: cell controls are named as if they lay on the
  // grid's parent.
  std::string ContainerPrefix() override;
  std::string ContainerClassname() override;
  TComponent* InterfaceInstance() override { return this; }
  void KVAddComponent(TComponent* AComponent) override;
  void KVRemoveComponent(TComponent* AComponent) override;
  int KVFindComponent(TComponent* AComponent) override;
  TComponent* FindComponentByName(const std::string& AName) override;
  TComponent* get_Component(int AIndex) override;
  int get_KVComponentsCount() override;
  // The context the cells rendered into, laid out by a plain layout bound to the grid for the walk; null when the
  // grid has not rendered.
  TKVContainerContext* InitContainerContext(TKVApplication* ASession) override;
  // Moves the script and hidden fields of every control the cells rendered into the page (their tags live inside the
  // cells), walks the containers among them, then frees the layout.
  void RenderComponents(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) override;
  TKVContainerContext* get_ContainerContext() override;
  void set_ContainerContext(TKVContainerContext* AContext) override;
  // The parent container's answer; false when the parent is a form or no HTML 4.0 container.
  bool CheckComponentForRender(TComponent* AComponent) override;
  void SetActiveControl(IKVHTML40Control* /*AControl*/) override {}
  void set_LayoutMgr(TKVContainerLayout* /*AValue*/) override {}
  TKVContainerLayout* get_LayoutMgr() const override { return nullptr; }
  std::string GenerateControlPositions() override { return {}; }
  // The cells' controls are sent only inside the grid's own update: here only the containers among them walk theirs.
  void RenderAsyncComponents(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) override;
  bool get_HasTabOrder() const override { return false; }

  // Takes AControl, shown by a cell, from the container it was placed on into the grid's list.
  void AdoptCellControl(TKVCustomControl* AControl);
  // Gives AControl back, hidden, to the container it was placed on, once no cell of the grid shows it.
  void ReleaseCellControl(TKVCustomControl* AControl);
  // Whether a cell of the grid shows AControl; none here.
  virtual bool IsShown(const TKVCustomControl* /*AControl*/) const { return false; }

  KV_PUBLISHED_READONLY(BorderColors, BorderColors)
  KV_PUBLISHED_VAR(BGColor)
  KV_PUBLISHED_VAR(BorderSize)
  KV_PUBLISHED_VAR(BorderStyle)
  KV_PUBLISHED_PROP(Caption, GetCaption, SetCaption)
  KV_PUBLISHED_VAR(CellPadding)
  KV_PUBLISHED_VAR(CellSpacing)
  KV_PUBLISHED_READONLY(Font, get_WebFont)
  KV_PUBLISHED_VAR(FrameBuffer)
  KV_PUBLISHED_VAR(Lines)
  KV_PUBLISHED_VAR(OnRenderCell)
  KV_PUBLISHED_VAR(Summary)
  KV_PUBLISHED_PROP(UseFrame, get_UseFrame, set_UseFrame)
  KV_PUBLISHED_VAR(UseSize)
  KV_PUBLISHED_VAR(OnRender)

 protected:
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;
  void Dispose(bool Freeing) override;
  // Adds the rows to ATable. Here: a fresh container context for the cells' controls (the one before is freed);
  // every override calls it first.
  virtual void RenderCells(TKVCompContext* AContext, TKVHTMLTag* ATable);
  // The table's opening attributes shared by the grid and the calendar: padding, spacing and size.
  void AddTableSize(TKVHTMLTag* ATable, int AWidth);
  void AddCaptionAndSummary(TKVHTMLTag* ATable);

 private:
  // The containers among the controls the cells rendered into AContainerContext walk their own; their tags stay in
  // the cells.
  void WalkRenderedControls(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext, bool AAsync);
  // Takes AComponent off the list and, unless it is being freed, back to the container it was placed on, hidden.
  void GiveBack(TComponent* AComponent);

  std::unique_ptr<TKVGridBorderColors> FBorderColors;
  std::uint64_t FInstanceNumber = 0;
  std::unique_ptr<TKVContainerImplementation> FContainer;
  TOwned<TKVContainerLayout> FCellLayout;
};

class TKVGrid : public TKVCustomGrid, public virtual IKVSubmitControl {
 public:
  KV_CLASS(TKVGrid, TKVCustomGrid)
  bool ShowEmptyCells = true;
  bool ShowInvisibleRows = true;
  bool ScrollToCurrentRow = false;
  int CurrentRow = -1;
  TKVOnCellClick OnCellClick;

  int RowCount() const noexcept { return FRowCount; }
  // n < 0: Exception "Invalid RowCount value!". Shrinking frees the cells of the removed rows. 0 is allowed.
  void SetRowCount(int AValue);
  int ColumnCount() const noexcept { return FColumnCount; }
  // A value <= 0 is ignored. Shrinking frees the cells of the removed columns.
  void SetColumnCount(int AValue);

  // EKVException RSIndexOutOfBounds outside the matrix.
  bool CellExists(int ARow, int AColumn) const;
  // The cell, made on first use.
  TKVGridCell* GetCell(int ARow, int AColumn);
  void DeleteRow(int ARow);
  // Deleting the only column leaves one empty column.
  void DeleteColumn(int AColumn);
  // Frees every cell; the counts stay.
  void Clear();
  TKVGridCells* Cells() const noexcept { return FCells.get(); }

  bool IsValidCell(const TKVGridCell* ACell) const override;
  bool IsShown(const TKVCustomControl* AControl) const override;
  void Freeing(TComponent* AComponent) override;
  // "row_column": raises OnCellClick for an existing, visible, clickable cell; anything else is ignored.
  void Submit(const std::string& AParam) override;
  virtual void DoCellClick(int ARow, int AColumn);

  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_PROP(ColumnCount, ColumnCount, SetColumnCount)
  KV_PUBLISHED_VAR(OnCellClick)
  KV_PUBLISHED_PROP(RowCount, RowCount, SetRowCount)
  KV_PUBLISHED_VAR(ShowEmptyCells)
  KV_PUBLISHED_VAR(ShowInvisibleRows)
  KV_PUBLISHED_VAR(ScrollToCurrentRow)

 protected:
  void InitControl() override;
  void Dispose(bool Freeing) override;
  void RenderCells(TKVCompContext* AContext, TKVHTMLTag* ATable) override;

 private:
  void CheckBounds(int ARow, int AColumn) const;
  void FreeCell(int ARow, int AColumn);
  bool RowIsVisible(int ARow) const;

  std::unique_ptr<TKVGridCells> FCells;
  std::vector<std::vector<TKVGridCell*>> FMatrix;
  int FRowCount = 1;
  int FColumnCount = 1;
};

}  // namespace korvella
