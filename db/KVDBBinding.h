// The binding state the choice, lookup and radio controls share: the data source (not owned, cleared when it is
// freed), the field name, AutoEditable and the data link that invalidates the control when its data changes.
//
// A control mixes it in beside its control-library parent and forwards its published DataSource and DataField to
// it; the control keeps its own CheckData and write-back rules.
#pragma once

#include <memory>
#include <string>

#include "db/KVDBCommon.h"
#include "db/KVDBStdCtrls.h"

namespace korvella {

class TKVDBBinding {
 public:
  bool AutoEditable = false;

  TDataSource* GetDataSource() const noexcept { return FDataSource; }
  const std::string& GetDataField() const noexcept { return FDataField; }
  void SetDataField(const std::string& AValue) { FDataField = AValue; }
  // Stores the source (free-notified to the control) and hands it to the data link.
  void SetDataSource(TDataSource* AValue) {
    if (AValue == FDataSource) return;
    if (FDataSource != nullptr && FControl != nullptr) FDataSource->RemoveFreeNotification(FControl);
    FDataSource = AValue;
    if (FDataSource != nullptr && FControl != nullptr) FDataSource->FreeNotification(FControl);
    if (FDataLink) FDataLink->SetDataSource(AValue);
  }

 protected:
  TKVDBBinding() = default;
  ~TKVDBBinding() = default;
  TKVDBBinding(const TKVDBBinding&) = delete;
  TKVDBBinding& operator=(const TKVDBBinding&) = delete;

  // Makes the data link for AControl (from the control's InitControl).
  void InitBinding(TKVCustomControl* AControl) {
    FControl = AControl;
    FDataLink = std::make_unique<TKVDataLink>(AControl);
  }
  // Lets go of the data source and the link (from the control's Dispose).
  void ReleaseBinding() {
    SetDataSource(nullptr);
    FDataLink.reset();
  }
  // The data source is being freed.
  void BindingRemoved(TComponent* AComponent) {
    if (AComponent == FDataSource) SetDataSource(nullptr);
  }
  // The field when the control is bound (data source active, a field name given; an unknown name raises).
  TField* BoundField() const {
    TField* field = nullptr;
    return CheckDataSource(FDataSource, FDataField, field) ? field : nullptr;
  }
  TDataSet* DataSet() const { return FDataSource != nullptr ? FDataSource->DataSet() : nullptr; }
  // The data source's Edit (which honours its AutoEdit).
  void EditSource() const {
    if (FDataSource != nullptr) FDataSource->Edit();
  }

  TKVCustomControl* FControl = nullptr;
  std::unique_ptr<TKVDataLink> FDataLink;
  TDataSource* FDataSource = nullptr;
  std::string FDataField;
};

}  // namespace korvella
