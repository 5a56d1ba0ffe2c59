// The demonstration's data form, laid out in forms/DemoDataForm.dfm: the tasks of the tasks database (an SQLite file
// in the data folder, demo/DemoTasksModule.h) shown one at a time in bound controls. Prior and Next move through
// the tasks, Edit lets the bound controls be typed into, Save writes the task, Cancel drops the changes. Each of these
// borrows a database connection from the controller's pool for its request only. Beside them a data grid pages
// through the tasks five at a time around the current one (a click on a row shows that task), a record navigator
// moves, edits, adds, posts and deletes (asking first), and a lookup combo files the task under one of the categories
// of their own table, or under none. The status line says what the last button did.
//
// Every visitor shares the tasks: the page says so, and the navigator offers Delete only on a task this session added
// (demo/DemoUserSession.h), so that no visitor can delete the tasks of the others. Edits and the memo have maximum
// lengths, so that no visitor can hand every later one a huge page.
#pragma once

#include "Lib/controls/KVCompButton.h"
#include "Lib/controls/KVCompLabel.h"
#include "Lib/forms/KVAppForm.h"
#include "db/KVDBGrids.h"
#include "db/KVDBStdCtrls.h"
#include "db/KVDBStdCtrlsChoice.h"
#include "db/KVDBStdCtrlsNavigator.h"
#include "platform/data/SQLQuery.h"

namespace korvella::demo {

class TDemoDataForm : public TKVAppForm {
 public:
  KV_CLASS(TDemoDataForm, TKVAppForm)
  TKVDBLabel* IdLabel = nullptr;
  TKVDBEdit* TitleEdit = nullptr;
  TKVDBEdit* DueEdit = nullptr;
  TKVDBMemo* NotesMemo = nullptr;
  TKVLabel* PositionLabel = nullptr;
  TKVLabel* StatusLabel = nullptr;
  TKVButton* PriorButton = nullptr;
  TKVButton* NextButton = nullptr;
  TKVButton* EditButton = nullptr;
  TKVButton* SaveButton = nullptr;
  TKVButton* CancelButton = nullptr;
  TKVButton* CloseButton = nullptr;
  KV_PUBLISHED_FIELD(IdLabel)
  KV_PUBLISHED_FIELD(TitleEdit)
  KV_PUBLISHED_FIELD(DueEdit)
  KV_PUBLISHED_FIELD(NotesMemo)
  KV_PUBLISHED_FIELD(PositionLabel)
  KV_PUBLISHED_FIELD(StatusLabel)
  KV_PUBLISHED_FIELD(PriorButton)
  KV_PUBLISHED_FIELD(NextButton)
  KV_PUBLISHED_FIELD(EditButton)
  KV_PUBLISHED_FIELD(SaveButton)
  KV_PUBLISHED_FIELD(CancelButton)
  KV_PUBLISHED_FIELD(CloseButton)
  TKVDBGrid* TasksGrid = nullptr;
  TKVDBNavigator* TasksNavigator = nullptr;
  TKVDBLookupComboBox* CategoryLookup = nullptr;
  KV_PUBLISHED_FIELD(TasksGrid)
  KV_PUBLISHED_FIELD(TasksNavigator)
  KV_PUBLISHED_FIELD(CategoryLookup)

  // The tasks query and the data source the bound controls show.
  TSQLQuery* Tasks = nullptr;
  TDataSource* TasksSource = nullptr;
  // The categories the lookup lists.
  TSQLQuery* Categories = nullptr;
  TDataSource* CategoriesSource = nullptr;

  // The posted values and the submitting control (the navigator posts to the database) run with a connection lent
  // for the request.
  void ExecuteForm() override;

  void FormCreate(TObject* Sender);
  void FormRender(TObject* Sender);
  void PriorButtonClick(TObject* Sender);
  void NextButtonClick(TObject* Sender);
  void EditButtonClick(TObject* Sender);
  void SaveButtonClick(TObject* Sender);
  void CancelButtonClick(TObject* Sender);
  void CloseButtonClick(TObject* Sender);
  // A click on a grid row: the row's task (by its id) becomes the current one.
  void TaskRowClick(TObject* Sender, const std::string& AId);
  KV_PUBLISHED_METHOD(FormCreate)
  KV_PUBLISHED_METHOD(FormRender)
  KV_PUBLISHED_METHOD(PriorButtonClick)
  KV_PUBLISHED_METHOD(NextButtonClick)
  KV_PUBLISHED_METHOD(EditButtonClick)
  KV_PUBLISHED_METHOD(SaveButtonClick)
  KV_PUBLISHED_METHOD(CancelButtonClick)
  KV_PUBLISHED_METHOD(CloseButtonClick)

 private:
  // Runs AAction with a connection lent for it; a database error shows in the status line instead of failing the
  // page.
  void WithTasks(const char* AWhat, const std::function<void()>& AAction);
  // Makes the task whose id is AId the current one; an id of no task leaves the current one.
  void GoToTask(const std::string& AId);
  // Whether the current task was added by this session.
  bool OwnsCurrentTask();

  // The post under way adds a task (its id, known after the post, is then recorded as this session's).
  bool FInserting = false;
};

}  // namespace korvella::demo
