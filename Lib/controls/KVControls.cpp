// The control library's start-up (see KVControls.h).
#include "Lib/controls/KVControls.h"

#include "Lib/controls/KVCompButton.h"
#include "Lib/controls/KVCompEdit.h"
#include "Lib/controls/KVCompLabel.h"
#include "Lib/controls/KVCompMemo.h"
#include "Lib/controls/KVCompTabControl.h"
#include "Lib/controls/KVCompText.h"
#include "Lib/controls/KVCompTimeEdit.h"
#include "Lib/forms/KVRegion.h"
#include "Lib/forms/KVTemplateProcessorHTML.h"
#include "platform/classes/Classes.h"

namespace korvella {

namespace {

// The classes form files name.
TClass const kControlClasses[] = {&TKVButton::StaticClass(), &TKVLabel::StaticClass(), &TKVText::StaticClass(),
                                  &TKVEdit::StaticClass(),   &TKVTimeEdit::StaticClass(), &TKVMemo::StaticClass(),
                                  &TKVRegion::StaticClass(), &TKVTabControl::StaticClass(), &TKVTabPage::StaticClass(),
                                  &TKVTemplateProcessorHTML::StaticClass()};

}  // namespace

void InitializeKVControls() {
  for (const TClass control : kControlClasses) RegisterClass(control);
}

void FinalizeKVControls() {
  for (const TClass control : kControlClasses) UnRegisterClass(control);
}

}  // namespace korvella
