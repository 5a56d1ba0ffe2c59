// The shared routines and the binding of the data-bound controls (see KVDBCommon.h).
#include "db/KVDBCommon.h"

#include "platform/classes/FormReader.h"
#include "platform/rtl/StringList.h"

namespace korvella {

namespace {
// The property name that Field hands to NamedField, so an unknown DataField is reported as
// "DataField '...'".
constexpr std::string_view kDataFieldProperty = "DataField";
}  // namespace

bool InEditMode(const TDataSet* ADataSet) {
  return ADataSet && (ADataSet->State() == dsEdit || ADataSet->State() == dsInsert);
}

bool CheckDataSource(const TDataSource* ADataSource) {
  return ADataSource && ADataSource->DataSet() && ADataSource->DataSet()->Active();
}

bool CheckDataSource(const TDataSource* ADataSource, const std::string& AFieldName, TField*& AField) {
  AField = nullptr;
  // AField is cleared first, so a false result always leaves it null. An inactive source or an
  // empty name returns false without looking up any field.
  if (!CheckDataSource(ADataSource) || AFieldName.empty()) return false;
  AField = ADataSource->DataSet()->FieldByName(AFieldName);
  return true;
}

std::string GetFieldText(const TField* AField) {
  // A blob without an OnGetText handler gives its content through AsString instead of Text's
  // display form. Every other field, and a blob with a handler, gives Text.
  if (AField->IsBlob() && !AField->OnGetText) return AField->AsString();
  return AField->Text();
}

TField* NamedField(const TComponent* AControl, const TDataSet* ADataSet, const std::string& AFieldName,
                   std::string_view AProperty) {
  // A found field returns at once. Everything below only builds the error message and always
  // throws.
  if (TField* field = ADataSet->FindField(AFieldName)) return field;
  TStringList names;
  ADataSet->GetFieldNames(&names);
  std::string fields;
  // Joins the names with ", " and nothing before the first, e.g. "ID, NAME, PRICE".
  for (int i = 0; i < names.Count(); ++i) fields += (i == 0 ? "" : ", ") + names.Strings(i);
  const TComponent* owner = AControl->Owner();
  // The owner's form resource name, or the owner's class name when that is empty. Without an owner
  // the message has no "where: " prefix.
  std::string where = owner != nullptr ? FormResourceName(owner->ClassType()) : std::string();
  if (where.empty() && owner != nullptr) where = owner->ClassName();
  // An unnamed data set is named by its class.
  const std::string dataSet = ADataSet->Name().empty() ? std::string(ADataSet->ClassName()) : ADataSet->Name();
  throw EDatabaseError((where.empty() ? "" : where + ": ") + std::string(AProperty) + " '" + AFieldName + "' of " +
                       AControl->Name() + " (" + AControl->ClassName() + ") names no field of " + dataSet +
                       "; its fields are " + (fields.empty() ? "none" : fields));
}

// ---- TKVDataLink -------------------------------------------------------------------------------------------------

void TKVDataLink::InvalidateControl() {
  if (FControl) FControl->Invalidate();
}

void TKVDataLink::DataEvent(TDataEvent Event, std::intptr_t Info) {
  TDataLink::DataEvent(Event, Info);
  // The inherited handling always runs, but an inactive link marks nothing.
  if (!Active()) return;
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:  // a record moved (also by a callback): the page must show the new one
    // These five events mark the control. Any other event leaves it as it is.
    case deCheckBrowseMode: InvalidateControl(); break;
    default: break;
  }
}

void TKVDataLink::ActiveChanged() { InvalidateControl(); }
void TKVDataLink::EditingChanged() { InvalidateControl(); }
void TKVDataLink::LayoutChanged() {
  // The inherited layout handling runs before the control is marked.
  TDataLink::LayoutChanged();
  InvalidateControl();
}

// ---- TKVDBBinding ------------------------------------------------------------------------------------------------

TKVDBBinding::TKVDBBinding(TKVCustomControl* AControl)
    : TKVDBBinding(AControl, std::make_unique<TKVDataLink>(AControl)) {}

TKVDBBinding::TKVDBBinding(TKVCustomControl* AControl, std::unique_ptr<TKVDataLink> ALink)
    : FControl(AControl), FDataLink(std::move(ALink)) {}

void TKVDBBinding::SetDataSource(TDataSource* AValue) {
  // The link is the only store of the source; DataSource() reads it back from there.
  TDataSource* old = DataSource();
  if (AValue == old) return;
  // The old source stops notifying the control and the new one starts, so Notification hears only
  // of the current source being freed.
  if (old) old->RemoveFreeNotification(FControl);
  FDataLink->SetDataSource(AValue);
  if (AValue) AValue->FreeNotification(FControl);
  // Text rendered from the old source must not hold back a write to a field of the new one.
  FRendered.reset();
}

TField* TKVDBBinding::Field() const {
  // An unbound control gives null. Only a name the open data set lacks raises, through NamedField.
  if (!CheckDataSource(DataSource()) || DataField.empty()) return nullptr;
  return NamedField(FControl, DataSource()->DataSet(), DataField, kDataFieldProperty);
}

void TKVDBBinding::Notification(TComponent* AComponent, TOperation AOperation) {
  if (AOperation == opRemove && DataSource() && AComponent == DataSource()) {
    FDataLink->SetDataSource(nullptr);
    // The link is cleared directly, because SetDataSource would call RemoveFreeNotification on the
    // component being freed.
    FRendered.reset();
  }
}

bool TKVDBBinding::MustWrite(const TField* AField, const std::string& AText) const {
  if (!AField) return false;
  // Example: the control rendered "A" and the record has since moved to one holding "B"; a posted
  // "A" gives false. A posted "C" gives true, and a posted "B" gives false at the next test.
  if (FRendered && *FRendered == AText) return false;
  return AText != GetFieldText(AField);
}

void TKVDBBinding::Edit() const {
  if (DataSource()) DataSource()->Edit();
}

}  // namespace korvella
