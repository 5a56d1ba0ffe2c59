// The extra-script holder (see KVJQueryWidget.h).
#include "Lib/controls/KVJQueryWidget.h"

namespace korvella {

void TKVJQueryWidget::SetContentFiles(const TStrings* AValue) {
  // A null list, or the list itself, is ignored, so neither case clears or re-copies the contents.
  if (AValue != nullptr && AValue != FContentFiles.get()) FContentFiles->Assign(AValue);
}

void TKVJQueryWidget::SetOnReady(const TStrings* AValue) {
  if (AValue != nullptr && AValue != FOnReady.get()) FOnReady->Assign(AValue);
}

std::string TKVJQueryWidget::GetOnReadyProc() {
  std::string text;
  // Every line gets CR LF, the last one included; an empty list gives "".
  for (int i = 0; i < FOnReady->Count(); ++i) text.append((*FOnReady)[i]).append("\r\n");
  return text;
}

}  // namespace korvella
