// The demonstration's planner (see DemoPlannerForm.h).
#include "demo/DemoPlannerForm.h"

#include "platform/graphics/Graphics.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace korvella::demo {

namespace {

constexpr const char* kStartTasks[] = {"Write the report", "Book the room", "Call the printer"};
constexpr std::string_view kNoDue = "no due date";
constexpr int kIconSize = 16;
constexpr TColor kIconBackground = 0xFFFFFF;
constexpr TColor kAddColour = 0x20A020;     // blue-green-red: green
constexpr TColor kRemoveColour = 0x2020C0;  // red

// Draws into ABitmap a 16 x 16 picture of a bar across the middle and, with AUpright, a bar down the middle as well.
void DrawIcon(TBitmap& bitmap, TColor AColour, bool AUpright) {
  bitmap.SetSize(kIconSize, kIconSize);
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x) {
      // Each bar is four pixels thick (rows or columns 6 to 9) and twelve long (2 to 13), centred
      // in the square. AUpright adds the upright bar, making a plus; without it the icon is the
      // single bar across.
      const bool across = y >= 6 && y <= 9 && x >= 2 && x <= 13;
      const bool down = AUpright && x >= 6 && x <= 9 && y >= 2 && y <= 13;
      bitmap.SetPixels(x, y, across || down ? AColour : kIconBackground);
    }
}

std::string DueText(TDateTime ADue) {
  // A due date of zero means none was set. TTask::Due defaults to zero, so every new task shows
  // kNoDue.
  if (ADue == 0) return std::string(kNoDue);
  int year = 0, month = 0, day = 0;
  DecodeDate(ADue, year, month, day);
  // The year is zero-padded to four digits, and the month and day to two each.
  return Format("%.4d-%.2d-%.2d", {year, month, day});
}

}  // namespace

void TDemoPlannerForm::FormCreate(TObject* /*Sender*/) {
  // The start tasks go in first. BuildMenu ends with Choose(-1), which sets ChosenLabel and
  // disables the remove item. ShowTasks needs the two columns set before it fills cells.
  for (const char* task : kStartTasks) AddTask(task);
  BuildMenu();
  TaskGrid->SetColumnCount(2);
  ShowTasks();
}

void TDemoPlannerForm::BuildMenu() {
  FMenu = TComponent::Create<TMainMenu>(this);
  FMenu->Images = BuildMenuIcons();
  TMenuItem* tasks = FMenu->Items()->AddItem("&Tasks");
  TMenuItem* add = tasks->AddItem("&Add a task");
  add->ImageIndex = 0;
  add->OnClick = [this](TObject*) {
    AddTask("Task " + IntToStr(++FAdded));
    StatusLabel->SetCaption("Added a task");
    ShowTasks();
  };
  FRemoveItem = tasks->AddItem("&Remove the chosen task");
  FRemoveItem->ImageIndex = 1;
  FRemoveItem->OnClick = [this](TObject*) {
    // Choose keeps this item disabled while nothing is chosen. The check still stops indexing
    // FTasks with -1.
    if (FChosen < 0) return;
    StatusLabel->SetCaption("Removed: " + FTasks[static_cast<std::size_t>(FChosen)].Name);
    FTasks.erase(FTasks.begin() + FChosen);
    // Erasing shifts the later tasks' indices, so the choice is cleared rather than left pointing
    // at another task.
    Choose(-1);
    ShowTasks();
  };
  tasks->AddItem("-");
  tasks->AddItem("&Close the planner")->OnClick = [this](TObject* ASender) { CloseButtonClick(ASender); };
  TMenuItem* view = FMenu->Items()->AddItem("&View");
  TMenuItem* tree = view->AddItem("Tree");
  tree->AddItem("Open in the browser")->OnClick = [this](TObject*) {
    TaskTree->DoServerSidePlusMinus = false;
    StatusLabel->SetCaption("The tree opens in the browser");
  };
  tree->AddItem("Open on the server")->OnClick = [this](TObject*) {
    TaskTree->DoServerSidePlusMinus = true;
    StatusLabel->SetCaption("The tree opens on the server");
  };
  PlannerMenu->SetAttachedMenu(FMenu);
  // FRemoveItem exists only from here on, so this call is the first that can disable it.
  Choose(-1);
}

TKVImageList* TDemoPlannerForm::BuildMenuIcons() {
  auto* icons = TComponent::Create<TKVImageList>(this);
  icons->SetName("MenuIcons");
  TBitmap add;
  DrawIcon(add, kAddColour, true);
  icons->Add(add);
  TBitmap remove;
  DrawIcon(remove, kRemoveColour, false);
  icons->Add(remove);
  return icons;
}

void TDemoPlannerForm::AddTask(const std::string& AName) { FTasks.push_back({AName, 0}); }

void TDemoPlannerForm::Choose(int AIndex) {
  FChosen = AIndex;
  if (FRemoveItem != nullptr) FRemoveItem->Enabled = AIndex >= 0;
  ChosenLabel->SetCaption(AIndex < 0 ? std::string("No task chosen")
                                     : "Chosen: " + FTasks[static_cast<std::size_t>(AIndex)].Name);
  // The menu is redrawn so the remove item's enabled state shows.
  PlannerMenu->Invalidate();
}

void TDemoPlannerForm::ShowTasks() {
  // There is one header row, one row per task and the entry row. For example, three tasks give
  // five rows, with the entry in row 4.
  TaskGrid->SetRowCount(static_cast<int>(FTasks.size()) + 2);
  TKVGridCell* nameHeader = TaskGrid->GetCell(0, 0);
  nameHeader->Text = "Task";
  nameHeader->Header = true;
  TKVGridCell* dueHeader = TaskGrid->GetCell(0, 1);
  dueHeader->Text = "Due";
  dueHeader->Header = true;
  for (std::size_t i = 0; i < FTasks.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    TKVGridCell* name = TaskGrid->GetCell(row, 0);
    name->Text = FTasks[i].Name;
    name->RawText = false;
    name->Clickable = true;
    TKVGridCell* due = TaskGrid->GetCell(row, 1);
    due->Text = DueText(FTasks[i].Due);
    due->RawText = false;
  }
  // The last row holds the edit and the button that add a task; the rows of tasks hold none.
  const int last = static_cast<int>(FTasks.size()) + 1;
  TKVCustomControl* const entry[] = {NewTaskEdit, AddTaskButton};
  for (int column = 0; column < 2; ++column) {
    TKVGridCell* cell = TaskGrid->GetCell(last, column);
    cell->Text.clear();
    cell->Clickable = false;
    cell->SetControl(entry[column]);
  }
  // Adding a task moves the entry row down, so the row that held the edit and the button before
  // becomes a task row and must drop them.
  for (int row = 1; row < last; ++row)
    for (int column = 0; column < 2; ++column) TaskGrid->GetCell(row, column)->SetControl(nullptr);
  // The tree is rebuilt each time. Its item names "task<i>" and "due<i>" carry the index that
  // TaskTreeItemClick reads back.
  TaskTree->ClearAll();
  TKVTreeViewItem* root = TaskTree->Items()->Add();
  root->SetName("tasks");
  root->SetCaption("Tasks");
  for (std::size_t i = 0; i < FTasks.size(); ++i) {
    TKVTreeViewItem* task = TaskTree->Items()->Add(root);
    task->SetName("task" + IntToStr(i));
    task->SetCaption(FTasks[i].Name);
    TKVTreeViewItem* due = TaskTree->Items()->Add(task);
    due->SetName("due" + IntToStr(i));
    due->SetCaption(DueText(FTasks[i].Due));
    task->SetExpanded(false);
  }
}

void TDemoPlannerForm::TaskGridCellClick(TObject* /*Sender*/, int ARow, int /*AColumn*/) {
  // Row 0 is the header and the last row is the entry, so only rows 1 to the task count choose a
  // task, namely task ARow - 1.
  if (ARow >= 1 && ARow <= static_cast<int>(FTasks.size())) Choose(ARow - 1);
}

void TDemoPlannerForm::TaskTreeItemClick(TObject* /*Sender*/, TKVTreeViewItem* AItem) {
  const std::string& name = AItem->Name();
  // "due" items are ignored. The root "tasks" passes this test, but its remainder "s" gives -1
  // from StrToIntDef and is rejected below.
  if (!name.starts_with("task")) return;
  const int index = StrToIntDef(name.substr(4), -1);
  if (index >= 0 && index < static_cast<int>(FTasks.size())) Choose(index);
}

void TDemoPlannerForm::DueCalendarDateChange(TDateTime ADate) {
  // With no chosen task, a click on a day changes nothing.
  if (FChosen < 0 || TaskGrid == nullptr) return;
  TTask& task = FTasks[static_cast<std::size_t>(FChosen)];
  task.Due = ADate;
  StatusLabel->SetCaption(task.Name + " is due " + DueText(ADate));
  ShowTasks();
}

void TDemoPlannerForm::AddTaskButtonClick(TObject* /*Sender*/) {
  const std::string name = Trim(NewTaskEdit->getText());
  // An empty name gets a numbered one. It shares the FAdded counter with the menu's "Add a task",
  // so the numbers never repeat between the two.
  AddTask(name.empty() ? "Task " + IntToStr(++FAdded) : name);
  NewTaskEdit->Clear();
  StatusLabel->SetCaption("Added a task");
  ShowTasks();
}

void TDemoPlannerForm::CloseButtonClick(TObject* /*Sender*/) { Release(); }

void TDemoPlannerForm::NextMonthButtonAsyncClick(TObject* /*Sender*/, TStringList* /*Params*/) {
  DueCalendar->GoNextMonth();
  // The label is read after GoNextMonth, so it shows the calendar as it stands after the move.
  StatusLabel->SetCaption("Showing " + DueCalendar->GetCell(0, 1)->Text);
}

}  // namespace korvella::demo
