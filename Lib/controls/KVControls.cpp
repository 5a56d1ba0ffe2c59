// The control library's start-up (see KVControls.h).
#include "Lib/controls/KVControls.h"

#include "Lib/controls/KVCompButton.h"
#include "Lib/controls/KVCompCheckbox.h"
#include "Lib/controls/KVCompRadioButton.h"
#include "Lib/controls/KVExtCtrlsRadioGroup.h"
#include "Lib/controls/KVExtCtrlsTimer.h"
#include "Lib/controls/KVCompEdit.h"
#include "Lib/controls/KVCompLabel.h"
#include "Lib/controls/KVCompListbox.h"
#include "Lib/controls/KVCompMemo.h"
#include "Lib/controls/KVCompOrderedListbox.h"
#include "Lib/controls/KVCompProgressBar.h"
#include "Lib/controls/KVCompRectangle.h"
#include "Lib/controls/KVHTMLControls.h"
#include "Lib/controls/KVCompText.h"
#include "Lib/controls/KVCompTimeEdit.h"
#include "platform/classes/Classes.h"

namespace korvella {

namespace {

// The classes form files name.
TClass const kControlClasses[] = {&TKVButton::StaticClass(), &TKVLabel::StaticClass(), &TKVText::StaticClass(),
                                  &TKVEdit::StaticClass(),   &TKVTimeEdit::StaticClass(), &TKVMemo::StaticClass(),
                                  // the choice and display controls
                                  &TKVCheckBox::StaticClass(), &TKVRadioButton::StaticClass(),
                                  &TKVRadioGroup::StaticClass(), &TKVComboBox::StaticClass(), &TKVListbox::StaticClass(),
                                  &TKVRectangle::StaticClass(), &TKVProgressBar::StaticClass(), &TKVHRule::StaticClass(),
                                  &TKVList::StaticClass(), &TKVLink::StaticClass(), &TKVURL::StaticClass(),
                                  &TKVURLWindow::StaticClass(), &TKVApplet::StaticClass(), &TKVTimer::StaticClass(),
                                  &TKVAJAXNotifier::StaticClass(), &TKVOrderedListbox::StaticClass()};

}  // namespace

void InitializeKVControls() {
  for (const TClass control : kControlClasses) RegisterClass(control);
  // The built-in pictures and scripts the controls refer to.
  RegisterCheckBoxFiles();
  RegisterListboxFiles();
  RegisterOrderedListboxFiles();
}

void FinalizeKVControls() {
  for (const TClass control : kControlClasses) UnRegisterClass(control);
}

}  // namespace korvella
