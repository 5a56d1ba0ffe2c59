// The demonstration application's main form (see DemoMainForm.h).
#include "demo/DemoMainForm.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "Lib/server/KVApplication.h"
#include "demo/DemoAboutForm.h"
#include "demo/DemoBoardForm.h"
#include "demo/DemoDataForm.h"
#include "demo/DemoPlannerForm.h"
#include "demo/DemoLayoutForm.h"
#include "platform/rtl/SysUtils.h"

namespace korvella::demo {

namespace {

constexpr std::string_view kNoTasks = "No tasks yet.";
constexpr std::string_view kNothingTyped = "Type a task first.";
constexpr std::string_view kNothingToDo = "Nothing left to do.";
constexpr std::string_view kListFull = "The list is full.";
// The list lives in the session's memory: a client may not grow it without end.
constexpr std::size_t kMaxTasks = 100;

std::string Estimate(int AMinutes, const TKVTimeEdit& AEdit) {
  return FormatDuration(AMinutes, dfHours, AEdit.GetHoursPerDay(), AEdit.GetDaysPerWeek());
}

}  // namespace

void TDemoMainForm::AddButtonClick(TObject* /*Sender*/) {
  ++FSubmits;
  AddTask();
}

// Enter in the task or the estimate edit submits for that edit, which has no OnSubmit of its own; a post without a
// submitting control (the browser's first report of its window) adds nothing.
void TDemoMainForm::FormDefaultAction(TObject* Sender) {
  if (Sender != TaskEdit && Sender != EstimateEdit) return;
  ++FSubmits;
  AddTask();
}

void TDemoMainForm::AddTask() {
  const std::string name = Trim(TaskEdit->getText());
  if (name.empty()) {
    StatusLabel->SetCaption(std::string(kNothingTyped));
    return;
  }
  if (FTasks.size() >= kMaxTasks) {
    StatusLabel->SetCaption(std::string(kListFull));
    return;
  }
  FTasks.push_back({name, EstimateEdit->GetMinutes()});
  TaskEdit->Clear();
  StatusLabel->SetCaption("Added: " + name);
  ShowTasks();
}

void TDemoMainForm::DoneButtonAsyncClick(TObject* /*Sender*/, TStringList* /*Params*/) {
  if (FTasks.empty()) {
    StatusLabel->SetCaption(std::string(kNothingToDo));
    return;
  }
  StatusLabel->SetCaption("Done: " + FTasks.front().Name);
  FTasks.erase(FTasks.begin());
  ShowTasks();
}

void TDemoMainForm::ShowTasks() {
  TStrings* lines = TaskList->GetLines();
  // Summed wide: a hundred estimates near the largest duration would overflow an int.
  std::int64_t total = 0;
  lines->BeginUpdate();
  lines->Clear();
  for (std::size_t i = 0; i < FTasks.size(); ++i) {
    lines->Add(IntToStr(i + 1) + ". " + FTasks[i].Name + " (" + Estimate(FTasks[i].Minutes, *EstimateEdit) + ")");
    total += FTasks[i].Minutes;
  }
  lines->EndUpdate();
  if (FTasks.empty()) {
    CountLabel->SetCaption(std::string(kNoTasks));
    return;
  }
  CountLabel->SetCaption(IntToStr(FTasks.size()) + (FTasks.size() == 1 ? " task, " : " tasks, ") +
                         Estimate(static_cast<int>(std::min<std::int64_t>(total, INT_MAX)), *EstimateEdit) +
                         " estimated");
}

void TDemoMainForm::AboutButtonClick(TObject* /*Sender*/) {
  TKVBaseForm::CreateForm(&TDemoAboutForm::StaticClass(), GetWebApplication())->Show();
}

void TDemoMainForm::DataButtonClick(TObject* /*Sender*/) {
  TKVBaseForm::CreateForm(&TDemoDataForm::StaticClass(), GetWebApplication())->Show();
}

void TDemoMainForm::PlannerButtonClick(TObject* /*Sender*/) {
  TKVBaseForm::CreateForm(&TDemoPlannerForm::StaticClass(), GetWebApplication())->Show();
}

void TDemoMainForm::BoardButtonClick(TObject* /*Sender*/) {
  TKVBaseForm::CreateForm(&TDemoBoardForm::StaticClass(), GetWebApplication())->Show();
}

void TDemoMainForm::LayoutButtonClick(TObject* /*Sender*/) {
  TKVBaseForm::CreateForm(&TDemoLayoutForm::StaticClass(), GetWebApplication())->Show();
}

void TDemoMainForm::FormResize(TObject* /*Sender*/) { ShowWindow(); }

void TDemoMainForm::FormRender(TObject* /*Sender*/) {
  TKVApplication* session = GetWebApplication();
  if (session == nullptr) return;
  SessionLabel->SetCaption("Session: " + session->AppID());
  SubmitsLabel->SetCaption("Submits: " + IntToStr(FSubmits));
  ShowWindow();
}

void TDemoMainForm::ShowWindow() {
  if (TKVApplication* session = GetWebApplication())
    WindowLabel->SetCaption("Window: " + IntToStr(session->FormWidth) + " x " + IntToStr(session->FormHeight));
}

}  // namespace korvella::demo
