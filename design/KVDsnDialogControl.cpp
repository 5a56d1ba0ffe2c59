// The controls of the package's dialogs (see KVDsnDialogControl.h).
#include "design/KVDsnDialogControl.h"

#include <utility>

namespace korvella {

TKVDialogControl DialogControl(std::string ACaption, int ALeft, int ATop, int AWidth, int AHeight, int ATabOrder) {
  TKVDialogControl c;
  c.Caption = std::move(ACaption);
  c.Left = ALeft;
  c.Top = ATop;
  c.Width = AWidth;
  c.Height = AHeight;
  c.TabOrder = ATabOrder;
  return c;
}

}  // namespace korvella
