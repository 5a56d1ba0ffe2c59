// Types the table-shaped controls share (see KVGridCommon.h).
#include "Lib/controls/KVGridCommon.h"

namespace korvella {

void TKVGridBorderColors::AssignTo(TPersistent* Dest) const {
  auto* target = ObjectAs<TKVGridBorderColors>(Dest);
  if (target == nullptr) return inherited::AssignTo(Dest);
  target->Color = Color;
  target->Light = Light;
  target->Dark = Dark;
}

}  // namespace korvella
