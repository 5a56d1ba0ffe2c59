// The demonstration's data form (see DemoDataForm.h).
#include "demo/DemoDataForm.h"

#include <utility>

#include "demo/DemoTasksModule.h"
#include "demo/DemoUserSession.h"
#include "platform/rtl/SysUtils.h"

namespace korvella::demo {

namespace {

// Ordered by id, so record numbers and the scan in GoToTask follow id order.
constexpr const char* kTasksSQL = "SELECT id, title, due, notes, category FROM tasks ORDER BY id";
// The table that posts and deletes of the query write to.
constexpr const char* kTasksTable = "tasks";
constexpr const char* kCategoriesSQL = "SELECT id, name FROM categories ORDER BY name";
// The key used for grid row links, for ownership and for recording a new task as this session's.
constexpr const char* kIdField = "id";
// The grid's columns: field and title. A click on a row submits the row's id.
constexpr const char* kGridColumns[][2] = {{kIdField, "No."}, {"title", "Title"}, {"due", "Due"}};

// What the status line says after a button.
constexpr const char* kEditing = "Editing";
constexpr const char* kSaved = "Saved";
constexpr const char* kDropped = "Changes dropped";
// Moves clear the status line, since WithTasks sets it to this empty text.
constexpr const char* kMoved = "";
// The same for the navigator's buttons (raised after their operation).
constexpr std::pair<TNotifyEvent TKVDBNavigator::*, const char*> kNavigatorStatus[] = {
    {&TKVDBNavigator::OnFirst, kMoved},   {&TKVDBNavigator::OnPrior, kMoved},  {&TKVDBNavigator::OnNext, kMoved},
    {&TKVDBNavigator::OnLast, kMoved},    {&TKVDBNavigator::OnEdit, kEditing}, {&TKVDBNavigator::OnInsert, "New task"},
    {&TKVDBNavigator::OnDelete, "Deleted"}, {&TKVDBNavigator::OnPost, kSaved},  {&TKVDBNavigator::OnCancel, kDropped},
    {&TKVDBNavigator::OnRefresh, "Read again"},
};

}  // namespace

void TDemoDataForm::FormCreate(TObject* /*Sender*/) {
  // Created with the form as owner, so they live as long as the form.
  Tasks = TComponent::Create<TSQLQuery>(this);
  Tasks->SetSQL(kTasksSQL);
  Tasks->UpdateTable = kTasksTable;
  // BeforePost notes whether this post inserts. AfterPost reads and resets the flag with
  // std::exchange, so only a post that inserted records the new id as this session's own task; an
  // edit's post records nothing.
  Tasks->BeforePost = [this](TDataSet* ADataSet) { FInserting = ADataSet->State() == dsInsert; };
  Tasks->AfterPost = [this](TDataSet* ADataSet) {
    TKVApplication* session = GetWebApplication();
    if (std::exchange(FInserting, false) && session != nullptr)
      TDemoUserSession::Of(*session).AddOwnTask(ADataSet->FieldByName(kIdField)->AsInteger());
  };
  TasksSource = TComponent::Create<TDataSource>(this);
  TasksSource->SetDataSet(Tasks);
  for (auto* edit : {TitleEdit, DueEdit}) edit->SetDataSource(TasksSource);
  NotesMemo->SetDataSource(TasksSource);
  IdLabel->SetDataSource(TasksSource);
  Categories = TComponent::Create<TSQLQuery>(this);
  Categories->SetSQL(kCategoriesSQL);
  CategoriesSource = TComponent::Create<TDataSource>(this);
  CategoriesSource->SetDataSet(Categories);
  CategoryLookup->SetDataSource(TasksSource);
  CategoryLookup->SetListSource(CategoriesSource);
  TasksNavigator->SetDataSource(TasksSource);
  // Each navigator event gets a handler that copies its status text from the table.
  for (const auto& [event, status] : kNavigatorStatus)
    TasksNavigator->*event = [this, status](TObject*) { StatusLabel->SetCaption(status); };
  TasksGrid->SetDataSource(TasksSource);
  for (const auto& [field, title] : kGridColumns) {
    TKVDBGridColumn* column = TasksGrid->Columns()->Add();
    column->Title()->Text = title;
    column->SetDataField(field);
    // With id as the link field, a click on a row passes that row's id to TaskRowClick.
    column->LinkField = kIdField;
    column->OnClick = [this](TObject* ASender, const std::string& AId) { TaskRowClick(ASender, AId); };
  }
  // Both queries open inside WithTasks, so a failure shows as "Not done: ..." rather than failing
  // the page. Categories gets its own lent connection for its open.
  WithTasks("Opened", [this] {
    Tasks->Open();
    TDemoLentTasks lent(Categories);
    Categories->Open();
  });
}

void TDemoDataForm::ExecuteForm() {
  // The connection stays lent for the whole of the inherited ExecuteForm, which applies the posted
  // values and runs the submitting control.
  TDemoLentTasks lent(Tasks);
  inherited::ExecuteForm();
}

void TDemoDataForm::FormRender(TObject* /*Sender*/) {
  const bool editing = InEditMode(Tasks);
  // For example "Task 2 of 5 (editing)" while the second of five tasks is being edited.
  PositionLabel->SetCaption(Tasks->IsEmpty() ? std::string("No tasks")
                                             : "Task " + IntToStr(Tasks->RecNo()) + " of " +
                                                   IntToStr(Tasks->RecordCount()) + (editing ? " (editing)" : ""));
  // While editing, moving is off. Prior is also off on the first task, and Next on the last, where
  // RecNo equals RecordCount.
  PriorButton->SetEnabled(!editing && !Tasks->IsEmpty() && Tasks->RecNo() > 1);
  NextButton->SetEnabled(!editing && Tasks->RecNo() < Tasks->RecordCount());
  EditButton->SetEnabled(!editing && Tasks->Active());
  SaveButton->SetEnabled(editing);
  CancelButton->SetEnabled(editing);
  TButtonSet buttons = kAllNavigateButtons;
  // Delete is offered only on a task this session added.
  if (!OwnsCurrentTask()) buttons.Exclude(nbDelete);
  TasksNavigator->SetVisibleButtons(buttons);
}

bool TDemoDataForm::OwnsCurrentTask() {
  TKVApplication* session = GetWebApplication();
  // No session, a closed query or no tasks count as not owned; so does a null id, checked below.
  if (session == nullptr || !Tasks->Active() || Tasks->IsEmpty()) return false;
  const TField* id = Tasks->FieldByName(kIdField);
  return !id->IsNull() && TDemoUserSession::Of(*session).OwnsTask(id->AsInteger());
}

void TDemoDataForm::WithTasks(const char* AWhat, const std::function<void()>& AAction) {
  try {
    // The lent connection lasts through the action. AWhat is shown only if the action returns; any
    // Exception shows its message instead.
    TDemoLentTasks lent(Tasks);
    AAction();
    StatusLabel->SetCaption(AWhat);
  } catch (const Exception& E) {
    StatusLabel->SetCaption(std::string("Not done: ") + E.Message);
  }
}

void TDemoDataForm::PriorButtonClick(TObject* /*Sender*/) { WithTasks(kMoved, [this] { Tasks->Prior(); }); }
void TDemoDataForm::NextButtonClick(TObject* /*Sender*/) { WithTasks(kMoved, [this] { Tasks->Next(); }); }
void TDemoDataForm::EditButtonClick(TObject* /*Sender*/) { WithTasks(kEditing, [this] { Tasks->Edit(); }); }

void TDemoDataForm::SaveButtonClick(TObject* /*Sender*/) {
  WithTasks(kSaved, [this] {
    // Posts only in edit or insert mode; otherwise nothing is written, yet the status still reads
    // "Saved".
    if (InEditMode(Tasks)) Tasks->Post();
  });
}

void TDemoDataForm::CancelButtonClick(TObject* /*Sender*/) { WithTasks(kDropped, [this] { Tasks->Cancel(); }); }

void TDemoDataForm::CloseButtonClick(TObject* /*Sender*/) { Release(); }

void TDemoDataForm::TaskRowClick(TObject* /*Sender*/, const std::string& AId) {
  WithTasks(kMoved, [this, &AId] { GoToTask(AId); });
}

// A move posts an edit under way first, as the navigator's moves do.
void TDemoDataForm::GoToTask(const std::string& AId) {
  // Posts an edit under way before the cursor moves.
  Tasks->CheckBrowseMode();
  const TBookmark current = Tasks->GetBookmark();
  // Scans from the first task; a match returns at once and stays current.
  for (Tasks->First(); !Tasks->Eof(); Tasks->Next())
    if (Tasks->FieldByName(kIdField)->AsString() == AId) return;
  // With no match, the cursor goes back to the task that was current when the bookmark was taken.
  if (!current.empty()) Tasks->GotoBookmark(current);
}

}  // namespace korvella::demo
