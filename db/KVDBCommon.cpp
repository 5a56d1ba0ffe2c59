// The shared routines and the binding of the data-bound controls (see KVDBCommon.h).
#include "db/KVDBCommon.h"

namespace korvella {

bool InEditMode(const TDataSet* ADataSet) {
  return ADataSet && (ADataSet->State() == dsEdit || ADataSet->State() == dsInsert);
}

bool CheckDataSource(const TDataSource* ADataSource) {
  return ADataSource && ADataSource->DataSet() && ADataSource->DataSet()->Active();
}

bool CheckDataSource(const TDataSource* ADataSource, const std::string& AFieldName, TField*& AField) {
  AField = nullptr;
  if (!CheckDataSource(ADataSource) || AFieldName.empty()) return false;
  AField = ADataSource->DataSet()->FieldByName(AFieldName);
  return true;
}

std::string GetFieldText(const TField* AField) {
  if (AField->IsBlob() && !AField->OnGetText) return AField->AsString();
  return AField->Text();
}

// ---- TKVDataLink -------------------------------------------------------------------------------------------------

void TKVDataLink::InvalidateControl() {
  if (FControl) FControl->Invalidate();
}

void TKVDataLink::DataEvent(TDataEvent Event, std::intptr_t Info) {
  TDataLink::DataEvent(Event, Info);
  if (!Active()) return;
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:  // a record moved (also by a callback): the page must show the new one
    case deCheckBrowseMode: InvalidateControl(); break;
    default: break;
  }
}

void TKVDataLink::ActiveChanged() { InvalidateControl(); }
void TKVDataLink::EditingChanged() { InvalidateControl(); }
void TKVDataLink::LayoutChanged() {
  TDataLink::LayoutChanged();
  InvalidateControl();
}

// ---- TKVDBBinding ------------------------------------------------------------------------------------------------

TKVDBBinding::TKVDBBinding(TKVCustomControl* AControl)
    : TKVDBBinding(AControl, std::make_unique<TKVDataLink>(AControl)) {}

TKVDBBinding::TKVDBBinding(TKVCustomControl* AControl, std::unique_ptr<TKVDataLink> ALink)
    : FControl(AControl), FDataLink(std::move(ALink)) {}

void TKVDBBinding::SetDataSource(TDataSource* AValue) {
  TDataSource* old = DataSource();
  if (AValue == old) return;
  if (old) old->RemoveFreeNotification(FControl);
  FDataLink->SetDataSource(AValue);
  if (AValue) AValue->FreeNotification(FControl);
  FRendered.reset();
}

TField* TKVDBBinding::Field() const {
  TField* field = nullptr;
  return CheckDataSource(DataSource(), DataField, field) ? field : nullptr;
}

void TKVDBBinding::Notification(TComponent* AComponent, TOperation AOperation) {
  if (AOperation == opRemove && DataSource() && AComponent == DataSource()) {
    FDataLink->SetDataSource(nullptr);
    FRendered.reset();
  }
}

bool TKVDBBinding::MustWrite(const TField* AField, const std::string& AText) const {
  if (!AField) return false;
  if (FRendered && *FRendered == AText) return false;
  return AText != GetFieldText(AField);
}

void TKVDBBinding::Edit() const {
  if (DataSource()) DataSource()->Edit();
}

}  // namespace korvella
