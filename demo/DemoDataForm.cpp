// The demonstration's data form (see DemoDataForm.h).
#include "demo/DemoDataForm.h"

#include "demo/DemoTasksModule.h"
#include "platform/rtl/SysUtils.h"

namespace korvella::demo {

namespace {

constexpr const char* kTasksSQL = "SELECT id, title, due, notes, category FROM tasks ORDER BY id";
constexpr const char* kTasksTable = "tasks";
constexpr const char* kCategoriesSQL = "SELECT id, name FROM categories ORDER BY name";
// The grid's columns: field and title.
constexpr const char* kGridColumns[][2] = {{"id", "No."}, {"title", "Title"}, {"due", "Due"}};

}  // namespace

void TDemoDataForm::FormCreate(TObject* /*Sender*/) {
  Tasks = TComponent::Create<TSQLQuery>(this);
  Tasks->SetSQL(kTasksSQL);
  Tasks->UpdateTable = kTasksTable;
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
  TasksGrid->SetDataSource(TasksSource);
  for (const auto& [field, title] : kGridColumns) {
    TKVDBGridColumn* column = TasksGrid->Columns()->Add();
    column->Title()->Text = title;
    column->SetDataField(field);
  }
  WithTasks("Opened", [this] {
    Tasks->Open();
    TDemoLentTasks lent(Categories);
    Categories->Open();
  });
}

void TDemoDataForm::ExecuteForm() {
  TDemoLentTasks lent(Tasks);
  inherited::ExecuteForm();
}

void TDemoDataForm::FormRender(TObject* /*Sender*/) {
  const bool editing = InEditMode(Tasks);
  PositionLabel->SetCaption(Tasks->IsEmpty() ? std::string("No tasks")
                                             : "Task " + IntToStr(Tasks->RecNo()) + " of " +
                                                   IntToStr(Tasks->RecordCount()) + (editing ? " (editing)" : ""));
  PriorButton->SetEnabled(!editing && !Tasks->IsEmpty() && Tasks->RecNo() > 1);
  NextButton->SetEnabled(!editing && Tasks->RecNo() < Tasks->RecordCount());
  EditButton->SetEnabled(!editing && Tasks->Active());
  SaveButton->SetEnabled(editing);
  CancelButton->SetEnabled(editing);
}

void TDemoDataForm::WithTasks(const char* AWhat, const std::function<void()>& AAction) {
  try {
    TDemoLentTasks lent(Tasks);
    AAction();
    StatusLabel->SetCaption(AWhat);
  } catch (const Exception& E) {
    StatusLabel->SetCaption(std::string("Not done: ") + E.Message);
  }
}

void TDemoDataForm::PriorButtonClick(TObject* /*Sender*/) { WithTasks("", [this] { Tasks->Prior(); }); }
void TDemoDataForm::NextButtonClick(TObject* /*Sender*/) { WithTasks("", [this] { Tasks->Next(); }); }
void TDemoDataForm::EditButtonClick(TObject* /*Sender*/) { WithTasks("Editing", [this] { Tasks->Edit(); }); }

void TDemoDataForm::SaveButtonClick(TObject* /*Sender*/) {
  WithTasks("Saved", [this] {
    if (InEditMode(Tasks)) Tasks->Post();
  });
}

void TDemoDataForm::CancelButtonClick(TObject* /*Sender*/) { WithTasks("Changes dropped", [this] { Tasks->Cancel(); }); }

void TDemoDataForm::CloseButtonClick(TObject* /*Sender*/) { Release(); }

}  // namespace korvella::demo
