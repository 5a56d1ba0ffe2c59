// The demonstration's task board, laid out in forms/DemoBoardForm.dfm: the choice and display controls where a person
// would use them. A list of tasks (several may be chosen), a priority and a "done" box for the first chosen task,
// an owner chosen in a scripted drop-down, a reminder drawn as a picture box, the view as a radio group and the order
// of the tasks in an ordered list; Save submits them and a label sums up what arrived. A progress bar shows the share
// of work done; "Finish all" and "Count" answer asynchronously (Count also asks the page for a follow-up call through
// the notifier); "Start the clock" runs an asynchronous timer that ticks three times and stops; "Auto-save" switches
// an asynchronous timer that saves the board every minute, until it is switched off again: it saves without
// reloading the page, so what the user is typing meanwhile stays where it is typed. Owners typed into the edit
// beside the drop-down join it. A link opens the About form; Back returns to the to-do list.
#pragma once

#include <string>
#include <vector>

#include "Lib/controls/KVCompButton.h"
#include "Lib/controls/KVCompCheckbox.h"
#include "Lib/controls/KVCompEdit.h"
#include "Lib/controls/KVCompLabel.h"
#include "Lib/controls/KVCompListbox.h"
#include "Lib/controls/KVCompOrderedListbox.h"
#include "Lib/controls/KVCompProgressBar.h"
#include "Lib/controls/KVExtCtrlsRadioGroup.h"
#include "Lib/controls/KVExtCtrlsTimer.h"
#include "Lib/controls/KVHTMLControls.h"
#include "Lib/forms/KVAppForm.h"

namespace korvella::demo {

class TDemoBoardForm : public TKVAppForm {
 public:
  KV_CLASS(TDemoBoardForm, TKVAppForm)
  TKVListbox* TaskBox = nullptr;
  TKVComboBox* PriorityCombo = nullptr;
  TKVComboBox* OwnerCombo = nullptr;
  TKVEdit* OwnerEdit = nullptr;
  TKVCheckBox* DoneCheck = nullptr;
  TKVCheckBox* RemindCheck = nullptr;
  TKVRadioGroup* ViewGroup = nullptr;
  TKVOrderedListbox* OrderBox = nullptr;
  TKVProgressBar* WorkBar = nullptr;
  TKVLabel* SummaryLabel = nullptr;
  TKVLabel* TickLabel = nullptr;
  TKVLabel* NoticeLabel = nullptr;
  TKVLabel* SavesLabel = nullptr;
  TKVButton* AutoSaveButton = nullptr;
  TKVTimer* Clock = nullptr;
  TKVTimer* AutoSaver = nullptr;
  TKVAJAXNotifier* Notifier = nullptr;
  KV_PUBLISHED_FIELD(TaskBox)
  KV_PUBLISHED_FIELD(PriorityCombo)
  KV_PUBLISHED_FIELD(OwnerCombo)
  KV_PUBLISHED_FIELD(OwnerEdit)
  KV_PUBLISHED_FIELD(DoneCheck)
  KV_PUBLISHED_FIELD(RemindCheck)
  KV_PUBLISHED_FIELD(ViewGroup)
  KV_PUBLISHED_FIELD(OrderBox)
  KV_PUBLISHED_FIELD(WorkBar)
  KV_PUBLISHED_FIELD(SummaryLabel)
  KV_PUBLISHED_FIELD(TickLabel)
  KV_PUBLISHED_FIELD(NoticeLabel)
  KV_PUBLISHED_FIELD(SavesLabel)
  KV_PUBLISHED_FIELD(AutoSaveButton)
  KV_PUBLISHED_FIELD(Clock)
  KV_PUBLISHED_FIELD(AutoSaver)
  KV_PUBLISHED_FIELD(Notifier)

  void FormCreate(TObject* Sender);
  // Applies the posted choices to the tasks and sums them up.
  void SaveButtonClick(TObject* Sender);
  // Marks every task done; runs as an asynchronous click.
  void FinishButtonAsyncClick(TObject* Sender, TStringList* Params);
  // Counts open and done tasks into the view's captions, then asks for the notifier's follow-up call.
  void CountButtonAsyncClick(TObject* Sender, TStringList* Params);
  void NotifierNotify(TObject* Sender);
  void ClockButtonAsyncClick(TObject* Sender, TStringList* Params);
  // One tick of the clock; the third switches it off.
  void ClockAsyncTimer(TObject* Sender, TStringList* Params);
  // Adds the owner typed into the edit to the drop-down.
  void AddOwnerButtonClick(TObject* Sender);
  // Switches the auto-save timer on or off; runs as an asynchronous click.
  void AutoSaveButtonAsyncClick(TObject* Sender, TStringList* Params);
  // One auto-save: the board's choices are saved as Save does; a tick that was under way when auto-save was
  // switched off saves nothing and keeps the timer off.
  void AutoSaverAsyncTimer(TObject* Sender, TStringList* Params);
  void AboutLinkClick(TObject* Sender);
  void BackButtonClick(TObject* Sender);
  KV_PUBLISHED_METHOD(FormCreate)
  KV_PUBLISHED_METHOD(SaveButtonClick)
  KV_PUBLISHED_METHOD(FinishButtonAsyncClick)
  KV_PUBLISHED_METHOD(CountButtonAsyncClick)
  KV_PUBLISHED_METHOD(NotifierNotify)
  KV_PUBLISHED_METHOD(ClockButtonAsyncClick)
  KV_PUBLISHED_METHOD(ClockAsyncTimer)
  KV_PUBLISHED_METHOD(AddOwnerButtonClick)
  KV_PUBLISHED_METHOD(AutoSaveButtonAsyncClick)
  KV_PUBLISHED_METHOD(AutoSaverAsyncTimer)
  KV_PUBLISHED_METHOD(AboutLinkClick)
  KV_PUBLISHED_METHOD(BackButtonClick)

 private:
  struct TTask {
    std::string Name;
    int Priority = 1;
    bool Done = false;
  };

  // The share of tasks done, on the progress bar.
  void ShowWork();

  std::vector<TTask> FTasks;
  int FTicks = 0;
  int FNotices = 0;
  int FAutoSaves = 0;
  bool FAutoSaveOn = false;
};

}  // namespace korvella::demo
