// Types the table-shaped controls share (see KVGridCommon.h).
#include "Lib/controls/KVGridCommon.h"

#include "platform/rtl/SysUtils.h"

namespace korvella {

// Copies the three colours into another border-colour object; any other target goes to the
// inherited AssignTo.
void TKVGridBorderColors::AssignTo(TPersistent* Dest) const {
  auto* target = ObjectAs<TKVGridBorderColors>(Dest);
  if (target == nullptr) return inherited::AssignTo(Dest);
  target->Color = Color;
  target->Light = Light;
  target->Dark = Dark;
}

// Splits at the first "_". With 4 rows and 3 columns, "3_2" gives row 3, column 2. "4_0" is out of
// range. "1_2_3" fails because "2_3" is not a number.
std::optional<TKVGridCellPosition> ParsePostedCell(std::string_view AParam, int ARowCount, int AColumnCount) {
  const std::size_t split = AParam.find('_');
  if (split == std::string_view::npos) return std::nullopt;
  TKVGridCellPosition cell;
  if (!TryStrToInt(AParam.substr(0, split), cell.Row) || !TryStrToInt(AParam.substr(split + 1), cell.Column))
    return std::nullopt;
  if (cell.Row < 0 || cell.Column < 0 || cell.Row >= ARowCount || cell.Column >= AColumnCount) return std::nullopt;
  return cell;
}

}  // namespace korvella
