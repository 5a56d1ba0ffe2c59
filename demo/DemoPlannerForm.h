// The demonstration's planner, laid out in forms/DemoPlannerForm.dfm: a few tasks in a grid and in a tree, a
// calendar that sets the chosen task's due date, and a menu with the planner's commands. A click on a task's name
// in the grid or in the tree chooses it; a click on a day gives it that due date. "Next month" moves the calendar
// through an asynchronous click, without reloading the page. The grid's last row holds an edit and a button that add
// a task by name; the menu's commands show pictures of an image list. Close (as the menu's "Close the planner")
// brings the to-do list back; unlike the menu, a keyboard reaches it.
#pragma once

#include <string>
#include <vector>

#include "Lib/controls/KVCompButton.h"
#include "Lib/controls/KVCompCalendar.h"
#include "Lib/controls/KVCompEdit.h"
#include "Lib/controls/KVImageList.h"
#include "Lib/controls/KVCompLabel.h"
#include "Lib/controls/KVCompMenu.h"
#include "Lib/controls/KVGrids.h"
#include "Lib/controls/KVTreeview.h"
#include "Lib/forms/KVAppForm.h"
#include "platform/controls/Menus.h"

namespace korvella::demo {

class TDemoPlannerForm : public TKVAppForm {
 public:
  KV_CLASS(TDemoPlannerForm, TKVAppForm)
  TKVMenu* PlannerMenu = nullptr;
  TKVGrid* TaskGrid = nullptr;
  TKVTreeView* TaskTree = nullptr;
  TKVCalendar* DueCalendar = nullptr;
  TKVLabel* ChosenLabel = nullptr;
  TKVLabel* StatusLabel = nullptr;
  TKVButton* NextMonthButton = nullptr;
  TKVEdit* NewTaskEdit = nullptr;
  TKVButton* AddTaskButton = nullptr;
  TKVButton* CloseButton = nullptr;
  KV_PUBLISHED_FIELD(PlannerMenu)
  KV_PUBLISHED_FIELD(TaskGrid)
  KV_PUBLISHED_FIELD(TaskTree)
  KV_PUBLISHED_FIELD(DueCalendar)
  KV_PUBLISHED_FIELD(ChosenLabel)
  KV_PUBLISHED_FIELD(StatusLabel)
  KV_PUBLISHED_FIELD(NextMonthButton)
  KV_PUBLISHED_FIELD(NewTaskEdit)
  KV_PUBLISHED_FIELD(AddTaskButton)
  KV_PUBLISHED_FIELD(CloseButton)

  // Builds the menu and shows the tasks.
  void FormCreate(TObject* Sender);
  void TaskGridCellClick(TObject* Sender, int ARow, int AColumn);
  void TaskTreeItemClick(TObject* Sender, TKVTreeViewItem* AItem);
  void DueCalendarDateChange(TDateTime ADate);
  void NextMonthButtonAsyncClick(TObject* Sender, TStringList* Params);
  void AddTaskButtonClick(TObject* Sender);
  void CloseButtonClick(TObject* Sender);
  KV_PUBLISHED_METHOD(FormCreate)
  KV_PUBLISHED_METHOD(TaskGridCellClick)
  KV_PUBLISHED_METHOD(TaskTreeItemClick)
  KV_PUBLISHED_METHOD(DueCalendarDateChange)
  KV_PUBLISHED_METHOD(NextMonthButtonAsyncClick)
  KV_PUBLISHED_METHOD(AddTaskButtonClick)
  KV_PUBLISHED_METHOD(CloseButtonClick)

 private:
  struct TTask {
    std::string Name;
    TDateTime Due = 0;
  };

  void BuildMenu();
  // The menu's pictures: a green plus and a red cross, drawn here.
  TKVImageList* BuildMenuIcons();
  void AddTask(const std::string& AName);
  void Choose(int AIndex);
  // The grid and the tree as the tasks stand.
  void ShowTasks();

  std::vector<TTask> FTasks;
  int FChosen = -1;
  int FAdded = 0;
  TMainMenu* FMenu = nullptr;
  TMenuItem* FRemoveItem = nullptr;
};

}  // namespace korvella::demo
