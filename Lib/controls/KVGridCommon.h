// Types the table-shaped controls share: the grid, the calendar and the data grid (border colours, vertical
// alignment, rules, frame, the data grid's options and refresh modes, the cell-click event), the alignment words
// of a cell and the reading of a posted cell click.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "Lib/forms/KVColor.h"
#include "platform/classes/TypInfo.h"
#include "platform/controls/Controls.h"
#include "platform/rtl/LazyFunction.h"
#include "platform/rtl/Object.h"
#include "platform/rtl/Sets.h"

namespace korvella {

// The three border colours of a table; clNone leaves a colour to the browser.
class TKVGridBorderColors : public TPersistent {
 public:
  KV_CLASS(TKVGridBorderColors, TPersistent)
  TKVGridBorderColors() = default;
  TKVGridBorderColors(TKVColor AColor, TKVColor ALight, TKVColor ADark) : Color(AColor), Light(ALight), Dark(ADark) {}

  TKVColor Color = clNone;
  TKVColor Light = clNone;
  TKVColor Dark = clNone;
  KV_PUBLISHED_VAR(Color)
  KV_PUBLISHED_VAR(Light)
  KV_PUBLISHED_VAR(Dark)

 protected:
  void AssignTo(TPersistent* Dest) const override;
};

KV_ENUM(TKVGridVAlign, vaMiddle, vaTop, vaBottom, vaBaseline)
KV_ENUM(TKVGridLines, tlAll, tlNone, tlRows, tlCols)
// The fifth value keeps its historical spelling.
KV_ENUM(TKVGridBorderStyle, tfDefault, tfVoid, tfAbove, tfBelow, tvHorizSides, tfVertSides, tfLeft, tfRight)
KV_ENUM(TKVDBGridOption, dgIndicator, dgShowTitles)
using TKVDBGridOptions = TSet<TKVDBGridOption, 8>;
KV_ENUM(TKVDBGridRefreshMode, rmAutomatic, rmAlways, rmManual)

// A click on the cell at (ARow, AColumn).
using TKVOnCellClick = TLazyFunction<void(TObject* Sender, int ARow, int AColumn)>;

// The "align" word of a cell, indexed by the text alignment.
inline constexpr std::array<std::string_view, 3> KVGridAlignments = {"left", "right", "center"};

inline std::string_view GridAlignment(TAlignment AAlignment) {
  return KVGridAlignments.at(static_cast<std::size_t>(AAlignment));
}

// A cell of a table, by row and column.
struct TKVGridCellPosition {
  int Row = 0;
  int Column = 0;
  bool operator==(const TKVGridCellPosition&) const = default;
};

// The cell a cell link posts as its submit parameter ("row_column"), when the text is exactly two whole numbers
// joined by "_" and names a cell inside ARowCount by AColumnCount; nothing otherwise, so a forged post finds no cell.
std::optional<TKVGridCellPosition> ParsePostedCell(std::string_view AParam, int ARowCount, int AColumnCount);

}  // namespace korvella
