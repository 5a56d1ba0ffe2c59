// The demonstration application's main form, laid out in forms/DemoMainForm.dfm: a small to-do list. An edit takes
// a task, a duration edit its estimate; Add (or Enter in either edit, the form's default action) submits the page and
// puts the task on the list, which a text shows, with a label counting the tasks and their estimate. "Done with the
// first" takes the first task off the list through an asynchronous click, without reloading the page. "About" shows
// a second form, "Board" the task board of choice controls, "Data" the tasks kept in the database. The page also shows
// its session, the window size its browser reported and how many tasks were submitted (Add or Enter).
#pragma once

#include <string>
#include <vector>

#include "Lib/controls/KVCompButton.h"
#include "Lib/controls/KVCompEdit.h"
#include "Lib/controls/KVCompLabel.h"
#include "Lib/controls/KVCompMemo.h"
#include "Lib/controls/KVCompText.h"
#include "Lib/controls/KVCompTimeEdit.h"
#include "Lib/forms/KVAppForm.h"

namespace korvella::demo {

class TDemoMainForm : public TKVAppForm {
 public:
  KV_CLASS(TDemoMainForm, TKVAppForm)
  TKVLabel* SessionLabel = nullptr;
  TKVLabel* WindowLabel = nullptr;
  TKVLabel* SubmitsLabel = nullptr;
  TKVEdit* TaskEdit = nullptr;
  TKVTimeEdit* EstimateEdit = nullptr;
  TKVButton* AddButton = nullptr;
  TKVText* TaskList = nullptr;
  TKVLabel* CountLabel = nullptr;
  TKVLabel* StatusLabel = nullptr;
  TKVButton* DoneButton = nullptr;
  TKVMemo* NotesMemo = nullptr;
  TKVButton* AboutButton = nullptr;
  TKVButton* PlannerButton = nullptr;
  KV_PUBLISHED_FIELD(SessionLabel)
  KV_PUBLISHED_FIELD(WindowLabel)
  KV_PUBLISHED_FIELD(SubmitsLabel)
  KV_PUBLISHED_FIELD(TaskEdit)
  KV_PUBLISHED_FIELD(EstimateEdit)
  KV_PUBLISHED_FIELD(AddButton)
  KV_PUBLISHED_FIELD(TaskList)
  KV_PUBLISHED_FIELD(CountLabel)
  KV_PUBLISHED_FIELD(StatusLabel)
  KV_PUBLISHED_FIELD(DoneButton)
  KV_PUBLISHED_FIELD(NotesMemo)
  KV_PUBLISHED_FIELD(AboutButton)
  KV_PUBLISHED_FIELD(PlannerButton)

  // Add, and Enter in the task or the estimate edit, put the typed task on the list.
  void AddButtonClick(TObject* Sender);
  void FormDefaultAction(TObject* Sender);
  // Takes the first task off the list; runs as an asynchronous click.
  void DoneButtonAsyncClick(TObject* Sender, TStringList* Params);
  // Shows the about form.
  void AboutButtonClick(TObject* Sender);
  // Shows the form laid out by an HTML template.
  void LayoutButtonClick(TObject* Sender);
  // The browser reported a new window size.
  void FormResize(TObject* Sender);
  // Before every page: the session, the window size and the count as they stand.
  void FormRender(TObject* Sender);
  KV_PUBLISHED_METHOD(AddButtonClick)
  KV_PUBLISHED_METHOD(FormDefaultAction)
  KV_PUBLISHED_METHOD(DoneButtonAsyncClick)
  KV_PUBLISHED_METHOD(AboutButtonClick)
  // Shows the planner.
  void PlannerButtonClick(TObject* Sender);
  KV_PUBLISHED_METHOD(PlannerButtonClick)
  KV_PUBLISHED_METHOD(LayoutButtonClick)
  // Shows the task board of choice and display controls.
  void BoardButtonClick(TObject* Sender);
  KV_PUBLISHED_METHOD(BoardButtonClick)
  // Shows the tasks kept in the database.
  void DataButtonClick(TObject* Sender);
  KV_PUBLISHED_METHOD(DataButtonClick)
  KV_PUBLISHED_METHOD(FormResize)
  KV_PUBLISHED_METHOD(FormRender)

 private:
  struct TTask {
    std::string Name;
    int Minutes = 0;
  };

  void AddTask();
  // The list, the count and the estimate as the tasks stand.
  void ShowTasks();
  void ShowWindow();

  std::vector<TTask> FTasks;
  int FSubmits = 0;
};

}  // namespace korvella::demo
