// The demonstration's task board (see DemoBoardForm.h).
#include "demo/DemoBoardForm.h"

#include "Lib/server/KVApplication.h"
#include "demo/DemoAboutForm.h"
#include "platform/rtl/SysUtils.h"

namespace korvella::demo {

namespace {

// The tasks every new board starts with. FormCreate adds them in this order to FTasks and to both
// lists, so a TaskBox item index is also an index into FTasks.
constexpr const char* kStartTasks[] = {"Write the report", "Book the room", "Call the printer"};
// Priority captions indexed by TTask::Priority, so 0 is "Low" and the default 1 is "Normal".
constexpr const char* kPriorities[] = {"Low", "Normal", "High"};
// The tick count at which ClockAsyncTimer switches the clock off.
constexpr int kTicks = 3;

// Puts the separator only between parts, never before the first; if the text stays empty, "none"
// comes back. For {"a", "b"} and ", " the result is "a, b".
std::string Joined(const std::vector<std::string>& AParts, const std::string& ASeparator) {
  std::string text;
  for (const std::string& part : AParts) text += (text.empty() ? "" : ASeparator) + part;
  return text.empty() ? "none" : text;
}

}  // namespace

// Each task starts at priority 1 and open, so the bar first shows 0%.
void TDemoBoardForm::FormCreate(TObject* /*Sender*/) {
  for (const char* name : kStartTasks) {
    FTasks.push_back({name, 1, false});
    TaskBox->GetItems()->Add(name);
    OrderBox->GetItems()->Add(name);
  }
  ShowWork();
}

void TDemoBoardForm::ShowWork() {
  int done = 0;
  for (const TTask& task : FTasks) done += task.Done ? 1 : 0;
  // An integer percent, rounded down, and 0 for no tasks rather than a division by zero. With 1 of
  // 3 done: 1 * 100 / 3 = 33.
  WorkBar->SetPercent(FTasks.empty() ? 0 : done * 100 / static_cast<int>(FTasks.size()));
}

void TDemoBoardForm::SaveButtonClick(TObject* /*Sender*/) {
  std::vector<std::string> chosen;
  // The captions of every selected item, in list order, for the summary.
  for (int i = 0; i < TaskBox->GetItems()->Count(); ++i)
    if (TaskBox->GetSelected(i)) chosen.push_back(TaskBox->GetItems()->Get(i));
  std::string first = "no task";
  // TaskBox's item index is taken as the first chosen task. An index outside FTasks, such as -1
  // when nothing is chosen, changes no task and leaves "no task".
  if (const int at = TaskBox->GetItemIndex(); at >= 0 && at < static_cast<int>(FTasks.size())) {
    TTask& task = FTasks[static_cast<std::size_t>(at)];
    // A priority index of -1 (nothing chosen in the combo) keeps the task's priority.
    if (PriorityCombo->GetItemIndex() >= 0) task.Priority = PriorityCombo->GetItemIndex();
    task.Done = DoneCheck->GetChecked();
    first = task.Name + " (" + kPriorities[task.Priority] + (task.Done ? ", done)" : ", open)");
  }
  std::vector<std::string> order;
  for (const std::string& name : *OrderBox->GetItems()) order.push_back(name);
  const int view = ViewGroup->GetItemIndex();
  const int owner = OwnerCombo->GetItemIndex();
  // Each choice left empty (index -1) reads "none" in the summary.
  SummaryLabel->SetCaption("Saved: " + first + "; chosen: " + Joined(chosen, ", ") +
                           "; owner: " + (owner >= 0 ? OwnerCombo->GetItems()->Get(owner) : std::string("none")) +
                           "; remind: " + (RemindCheck->GetChecked() ? "yes" : "no") +
                           "; view: " + (view >= 0 ? ViewGroup->GetItems()->Get(view) : std::string("none")) +
                           "; order: " + Joined(order, " / "));
  // Done may have changed above, so the bar is redrawn.
  ShowWork();
}

void TDemoBoardForm::FinishButtonAsyncClick(TObject* /*Sender*/, TStringList* /*Params*/) {
  for (TTask& task : FTasks) task.Done = true;
  ShowWork();
}

void TDemoBoardForm::CountButtonAsyncClick(TObject* /*Sender*/, TStringList* /*Params*/) {
  int done = 0;
  for (const TTask& task : FTasks) done += task.Done ? 1 : 0;
  const int open = static_cast<int>(FTasks.size()) - done;
  TStringList captions;
  captions.Add("All (" + IntToStr(FTasks.size()) + ")");
  captions.Add("Open & waiting (" + IntToStr(open) + ")");
  captions.Add("Done (" + IntToStr(done) + ")");
  // Replaces the view's captions with counts. With 3 tasks and 1 done they read "All (3)", "Open &
  // waiting (2)" and "Done (1)".
  ViewGroup->SetItems(&captions);
  Notifier->Notify();
}

void TDemoBoardForm::NotifierNotify(TObject* /*Sender*/) {
  // Pre-increment, so the first follow-up call reads 1.
  NoticeLabel->SetCaption("Follow-up calls: " + IntToStr(++FNotices));
}

void TDemoBoardForm::ClockButtonAsyncClick(TObject* /*Sender*/, TStringList* /*Params*/) {
  // Each start resets the count, so the clock ticks 1, 2, 3 and stops again.
  FTicks = 0;
  TickLabel->SetCaption("Ticks: 0");
  Clock->SetEnabled(true);
}

void TDemoBoardForm::ClockAsyncTimer(TObject* /*Sender*/, TStringList* /*Params*/) {
  ++FTicks;
  // With kTicks at 3, the third tick reads "Ticks: 3 (stopped)" and disables the clock.
  const bool last = FTicks >= kTicks;
  TickLabel->SetCaption("Ticks: " + IntToStr(FTicks) + (last ? " (stopped)" : ""));
  if (last) Clock->SetEnabled(false);
}

void TDemoBoardForm::AddOwnerButtonClick(TObject* /*Sender*/) {
  // Surrounding spaces are trimmed. A blank entry adds nothing and leaves the edit as it is; a
  // name already listed is added again.
  const std::string owner = Trim(OwnerEdit->getText());
  if (owner.empty()) return;
  OwnerCombo->GetItems()->Add(owner);
  OwnerEdit->Clear();
}

void TDemoBoardForm::AutoSaveButtonAsyncClick(TObject* /*Sender*/, TStringList* /*Params*/) {
  // FAutoSaveOn is the switch AutoSaverAsyncTimer checks; the timer's enabled state follows it
  // here.
  FAutoSaveOn = !FAutoSaveOn;
  AutoSaver->SetEnabled(FAutoSaveOn);
  AutoSaveButton->SetCaption(FAutoSaveOn ? "Auto-save: on" : "Auto-save: off");
}

void TDemoBoardForm::AutoSaverAsyncTimer(TObject* Sender, TStringList* /*Params*/) {
  // The timer's tick has switched it on again; the switch says whether it stays on.
  if (!FAutoSaveOn) {
    AutoSaver->SetEnabled(false);
    return;
  }
  // Takes the same path as the Save button, so the summary and the progress bar change too.
  SaveButtonClick(Sender);
  SavesLabel->SetCaption("Auto-saves: " + IntToStr(++FAutoSaves));
}

void TDemoBoardForm::AboutLinkClick(TObject* /*Sender*/) {
  // Creates an About form for this session's application and shows it.
  TKVBaseForm::CreateForm(&TDemoAboutForm::StaticClass(), GetWebApplication())->Show();
}

void TDemoBoardForm::BackButtonClick(TObject* /*Sender*/) { Release(); }

}  // namespace korvella::demo
