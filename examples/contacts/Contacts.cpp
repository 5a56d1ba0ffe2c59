// A contacts list kept in an SQLite file: a grid, a record navigator and bound edits over a query, and a star rating
// of its own that rates the contact shown. The data plumbing (connection, query, data source) is declared in the
// form file like the controls; the code holds only what the application does.
#include "KVFormFiles.h"
#include "Lib/controls/KVCompLabel.h"
#include "Lib/forms/KVAppForm.h"
#include "Lib/server/KVServerControllerBase.h"
#include "StarRating.h"
#include "db/KVDBControls.h"
#include "db/KVDBGrids.h"
#include "db/KVDBStdCtrls.h"
#include "db/KVDBStdCtrlsNavigator.h"
#include "host/KVStart.h"
#include "platform/classes/FormReader.h"
#include "platform/data/SQLQuery.h"

namespace korvella::contacts {

// Makes the contacts table (with three contacts) in the database beside the program's working folder on the
// first start.
class TContactsController : public TKVServerControllerBase {
 public:
  KV_CLASS(TContactsController, TKVServerControllerBase)
  TSQLConnection* Database = nullptr;
  KV_PUBLISHED_FIELD(Database)
  void ControllerCreate(TObject* /*Sender*/) {
    Database->ExecSQL(
        "CREATE TABLE IF NOT EXISTS contacts (id INTEGER PRIMARY KEY, name VARCHAR(60), email VARCHAR(80), "
        "rating INTEGER NOT NULL DEFAULT 0)");
    Database->ExecSQL(
        "INSERT INTO contacts (name, email) SELECT * FROM (VALUES ('Ada Lovelace', 'ada@example.org'), "
        "('Alan Turing', 'alan@example.org'), ('Grace Hopper', 'grace@example.org')) "
        "WHERE NOT EXISTS (SELECT 1 FROM contacts)");
    Database->Close();
  }
  KV_PUBLISHED_METHOD(ControllerCreate)
};

class TContactsForm : public TKVAppForm {
 public:
  KV_CLASS(TContactsForm, TKVAppForm)
  TSQLQuery* Contacts = nullptr;
  TKVDBGrid* Grid = nullptr;
  TStarRating* Rating = nullptr;
  TKVLabel* RatingLabel = nullptr;
  KV_PUBLISHED_FIELD(Contacts)
  KV_PUBLISHED_FIELD(Grid)
  KV_PUBLISHED_FIELD(Rating)
  KV_PUBLISHED_FIELD(RatingLabel)

  // Another contact shown: its stars with it.
  void ContactsSourceDataChange(TObject* /*Sender*/, TField* AField) {
    if (AField != nullptr || Rating == nullptr || !Contacts->Active() || Contacts->IsEmpty()) return;
    Rating->Stars = static_cast<int>(Contacts->FieldByName("rating")->AsInteger());
    Rating->set_DoRefreshControl(true);
  }
  KV_PUBLISHED_METHOD(ContactsSourceDataChange)
  // A star clicked: the rating goes into the contact's record.
  void RatingAsyncClick(TObject* /*Sender*/, TStringList* /*AParams*/) {
    if (Contacts->IsEmpty()) return;
    // Taken first: editing the record shows it again, and with it the stars it holds.
    const int stars = Rating->Stars;
    Contacts->Edit();
    Contacts->FieldByName("rating")->SetAsInteger(stars);
    Contacts->Post();
    RatingLabel->SetCaption(Contacts->FieldByName("name")->AsString() + ": " + std::to_string(stars) + " of 5");
    // The grid shows the rows it read for the page; marked, it reads them again for this reply.
    Grid->Invalidate();
  }
  KV_PUBLISHED_METHOD(RatingAsyncClick)
};

}  // namespace korvella::contacts

int main(int ArgC, char** ArgV) {
  using namespace korvella;
  using namespace korvella::contacts;
  InitializeKVDBControls();
  RegisterClass(&TStarRating::StaticClass());
  RegisterFormClass<TContactsController>(formfiles::ContactsController);
  RegisterFormClass<TContactsForm>(formfiles::ContactsForm);
  TKVServerControllerBase::SetServerControllerClass(&TContactsController::StaticClass());
  TKVAppForm::SetAsMainForm(&TContactsForm::StaticClass());
  return TKVStart::Execute(ArgC, ArgV);
}
