// The state the recorder's test compares (see RecordedDemoState.h).
#include "tests/recorder/RecordedDemoState.h"

#include <cstdio>

#include "Lib/controls/KVCompLabel.h"
#include "Lib/controls/KVCompText.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/server/KVApplication.h"
#include "demo/DemoTasksModule.h"
#include "platform/data/SQLConnection.h"

namespace korvella::test {

namespace {

// The labels that show the session itself.
constexpr const char* kOwnLabels[] = {"SessionLabel", "WindowLabel"};
// The rows of the tasks table in id order, so two runs that insert the same rows in the same order
// list them in the same lines.
constexpr const char* kRows = "SELECT id, title, due, notes, category FROM tasks ORDER BY id";
// The files of the tasks database: the database and the two of its write-ahead log.
constexpr const char* kDatabaseFiles[] = {"", "-wal", "-shm"};

bool OwnLabel(const std::string& AName) {
  for (const char* name : kOwnLabels)
    if (AName == name) return true;
  return false;
}

// What AComponent and the components it owns show, a line each.
void AddShown(TComponent* AComponent, std::string& VState) {
  for (int i = 0; i < AComponent->ComponentCount(); ++i) {
    TComponent* child = AComponent->Components(i);
    if (auto* label = dynamic_cast<TKVCustomLabel*>(child); label != nullptr && !OwnLabel(label->Name()))
      VState += "  " + label->Name() + ": " + label->GetCaption() + "\n";
    if (auto* text = dynamic_cast<TKVCustomText*>(child))
      VState += "  " + text->Name() + ": " + text->getText() + "\n";
    // Recursing into every child, labels and texts included, reaches components owned at any
    // depth, and the order of ownership fixes the order of the lines.
    AddShown(child, VState);
  }
}

// Opens its own connection to the demo's tasks database and writes each row as one line, with null
// for SQL NULL and integers in decimal: a row 2, "Call Zoë" followed by three nulls gives "  row |
// 2 | Call Zoë | null | null | null".
std::string TasksRows() {
  TOwned<TSQLConnection> connection = TComponent::Create<TSQLConnection>();
  connection->SetDatabaseName(demo::TDemoTasksModule::DatabasePath());
  std::string rows;
  for (const std::vector<TDBValue>& row : connection->Execute(kRows, {}).Rows) {
    rows += "  row";
    for (const TDBValue& value : row)
      rows += " | " + (value.IsNull() ? std::string("null")
                                      : value.IsText() ? value.Text() : std::to_string(value.Integer()));
    rows += "\n";
  }
  return rows;
}

}  // namespace

// A function-local static, so the vector exists before any session closes; the recorder and the
// replayed test each expect exactly one entry in it.
std::vector<std::string>& TRecordedDemoController::Reached() {
  static std::vector<std::string> states;
  return states;
}

void TRecordedDemoController::Loaded() {
  inherited::Loaded();
  // The assignment replaces any close handler the loaded controller had, so each session that
  // closes appends its state as it closes.
  OnCloseSession = [](TKVApplication* ASession) { Reached().push_back(SessionState(*ASession)); };
}

std::string SessionState(TKVApplication& ASession) {
  std::string state;
  for (int i = 0; i < ASession.GetFormCount(); ++i) {
    auto* form = dynamic_cast<TKVBaseForm*>(ASession.GetForm(i));
    // A form not derived from TKVBaseForm adds nothing to the state.
    if (form == nullptr) continue;
    state += "form " + form->ClassName() + "\n";
    AddShown(form, state);
  }
  return state + "tasks\n" + TasksRows();
}

void RegisterRecordedDemo() {
  // Deletes the database and its log files first, so every run starts without earlier rows; remove
  // failing on a file that does not exist is ignored.
  for (const char* suffix : kDatabaseFiles) std::remove((demo::TDemoTasksModule::DatabasePath() + suffix).c_str());
  demo::RegisterDemoApplication(demo::TDemoMainFormKind::ToDo);
  RegisterClass(&TRecordedDemoController::StaticClass());
  // Making this class the server controller is what puts its Loaded, and so the close handler, on
  // every session.
  TKVServerControllerBase::SetServerControllerClass(&TRecordedDemoController::StaticClass());
}

}  // namespace korvella::test
