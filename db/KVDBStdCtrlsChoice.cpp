// The bound choice and lookup controls (see KVDBStdCtrlsChoice.h).
#include "db/KVDBStdCtrlsChoice.h"

#include "platform/data/DB.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// The value of the no-selection entry the lookup combo box adds when it has no entries and stays enabled.
constexpr std::string_view kNoSelectionValue = "-1";

// Sets Editable from the data set's state when the control edits only in edit mode.
void ApplyAutoEditable(TKVCustomControl* AControl, bool AAutoEditable, const TField* AField) {
  if (!AAutoEditable) return;
  AControl->set_Editable(AField != nullptr && InEditMode(AField->DataSet()));
}

// Puts a data set back on the record it stood on when the guard was made, also when reading it failed.
class TRecordGuard {
 public:
  explicit TRecordGuard(TDataSet* ADataSet) : FDataSet(ADataSet), FBookmark(ADataSet->GetBookmark()) {}
  ~TRecordGuard() {
    try {
      if (!FBookmark.empty() && FDataSet->BookmarkValid(FBookmark)) FDataSet->GotoBookmark(FBookmark);
    } catch (...) {
      // The list source stays where the reading left it; the reading's own failure is the one reported.
    }
  }
  TRecordGuard(const TRecordGuard&) = delete;
  TRecordGuard& operator=(const TRecordGuard&) = delete;

 private:
  TDataSet* FDataSet;
  TBookmark FBookmark;
};

// The selection of a combo or list box for a field text: by value part with ItemsHaveValues (exact), else by the
// list's look-up.
int IndexForText(const TKVCustomListCombo* AControl, const std::string& AText) {
  if (AControl->GetItemsHaveValues()) return AControl->IndexOfValue(AText);
  return AControl->ReadItems()->IndexOf(AText);
}

// What a combo or list box stands for: "" without a selection, else the selected item's value part or text.
std::string SelectedValue(const TKVCustomListCombo* AControl) {
  const int index = AControl->GetItemIndex();
  if (index < 0 || index >= AControl->ReadItems()->Count()) return {};
  return AControl->GetItemsHaveValues() ? AControl->ItemValue(index) : AControl->ItemText(index);
}

// Writes AValue as the field's text when it differs from what the field holds, after the data source's Edit when
// AEdit.
void WriteWhenChanged(TField* AField, const std::string& AValue, bool AEdit, TDataSource* ASource) {
  if (GetFieldText(AField) == AValue) return;
  if (AEdit && ASource != nullptr) ASource->Edit();
  AField->SetText(AValue);
}

}  // namespace

// ---- TKVDBCheckBox --------------------------------------------------------------------------------------------------

void TKVDBCheckBox::InitControl() {
  inherited::InitControl();
  InitBinding(this);
  ValueChecked = "true";
  ValueUnchecked = "false";
}

void TKVDBCheckBox::Dispose(bool Freeing) {
  ReleaseBinding();
  inherited::Dispose(Freeing);
}

void TKVDBCheckBox::Notification(TComponent* AComponent, TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  if (AOperation == opRemove) BindingRemoved(AComponent);
}

void TKVDBCheckBox::SetDataField(const std::string& AValue) {
  TKVDBBinding::SetDataField(AValue);
  Invalidate();
}

void TKVDBCheckBox::CheckData() {
  TField* field = BoundField();
  ApplyAutoEditable(this, AutoEditable, field);
  if (field != nullptr) return SetChecked(SameText(ValueChecked, GetFieldText(field)));
  if (!GetChecked()) return;
  const bool refresh = get_DoRefreshControl();
  SetChecked(false);
  set_DoRefreshControl(refresh);
}

void TKVDBCheckBox::SetValue(const std::string& AValue) {
  inherited::SetValue(AValue);
  TField* field = BoundField();
  if (field == nullptr) return;
  const std::string& value = GetChecked() ? ValueChecked : ValueUnchecked;
  if (!field->IsNull() && SameText(GetFieldText(field), value)) return;
  if (AutoEditable) EditSource();
  field->SetText(value);
}

TOwned<TKVHTMLTag> TKVDBCheckBox::RenderHTML(TKVCompContext* AContext) {
  CheckData();
  return inherited::RenderHTML(AContext);
}

TOwned<TKVXMLTag> TKVDBCheckBox::RenderAsync(TKVCompContext* AContext) {
  CheckData();
  return inherited::RenderAsync(AContext);
}

// ---- TKVDBComboBox --------------------------------------------------------------------------------------------------

void TKVDBComboBox::InitControl() {
  inherited::InitControl();
  InitBinding(this);
}

void TKVDBComboBox::Dispose(bool Freeing) {
  ReleaseBinding();
  inherited::Dispose(Freeing);
}

void TKVDBComboBox::Notification(TComponent* AComponent, TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  if (AOperation == opRemove) BindingRemoved(AComponent);
}

void TKVDBComboBox::CheckData() {
  TField* field = BoundField();
  ApplyAutoEditable(this, AutoEditable, field);
  SetItemIndex(field != nullptr ? IndexForText(this, GetFieldText(field)) : -1);
}

void TKVDBComboBox::SetValue(const std::string& AValue) {
  inherited::SetValue(AValue);
  TField* field = BoundField();
  // A browsing data set takes no selection from the page: the field changes only through an edit.
  if (field == nullptr || field->DataSet()->State() == dsBrowse) return;
  WriteWhenChanged(field, SelectedValue(this), AutoEditable, FDataSource);
}

TOwned<TKVHTMLTag> TKVDBComboBox::RenderHTML(TKVCompContext* AContext) {
  CheckData();
  return inherited::RenderHTML(AContext);
}

TOwned<TKVXMLTag> TKVDBComboBox::RenderAsync(TKVCompContext* AContext) {
  CheckData();
  return inherited::RenderAsync(AContext);
}

// ---- TKVDBListbox ---------------------------------------------------------------------------------------------------

void TKVDBListbox::InitControl() {
  inherited::InitControl();
  InitBinding(this);
  TrimValues = true;
}

void TKVDBListbox::Dispose(bool Freeing) {
  ReleaseBinding();
  inherited::Dispose(Freeing);
}

void TKVDBListbox::Notification(TComponent* AComponent, TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  if (AOperation == opRemove) BindingRemoved(AComponent);
}

void TKVDBListbox::CheckData() {
  TField* field = BoundField();
  ApplyAutoEditable(this, AutoEditable, field);
  if (field == nullptr) return SetItemIndex(-1);
  const std::string text = TrimValues ? Trim(GetFieldText(field)) : GetFieldText(field);
  SetItemIndex(IndexForText(this, text));
}

void TKVDBListbox::SetValue(const std::string& AValue) {
  inherited::SetValue(AValue);
  if (TField* field = BoundField()) WriteWhenChanged(field, SelectedValue(this), AutoEditable, FDataSource);
}

TOwned<TKVHTMLTag> TKVDBListbox::RenderHTML(TKVCompContext* AContext) {
  CheckData();
  return inherited::RenderHTML(AContext);
}

TOwned<TKVXMLTag> TKVDBListbox::RenderAsync(TKVCompContext* AContext) {
  CheckData();
  return inherited::RenderAsync(AContext);
}

// ---- TKVDBLookupList ------------------------------------------------------------------------------------------------

void TKVDBLookupList::FillLists(TStrings* AItems, bool AKeyAsValue) {
  AItems->Clear();
  FKeyItems->Clear();
  if (!CheckDataSource(FListSource) || ListField.empty() || KeyField.empty()) return;
  TDataSet* list = FListSource->DataSet();
  TField* shown = list->FieldByName(ListField);
  TField* key = list->FieldByName(KeyField);
  const TRecordGuard back(list);
  for (list->First(); !list->Eof(); list->Next()) {
    AItems->Add(GetFieldText(shown));
    FKeyItems->Add(AKeyAsValue ? key->AsString() : GetFieldText(key));
  }
}

void TKVDBLookupList::StoreListSource(TComponent* AOwner, TDataSource* AValue) {
  if (AValue == FListSource) return;
  if (FListSource != nullptr) FListSource->RemoveFreeNotification(AOwner);
  FListSource = AValue;
  if (FListSource != nullptr) FListSource->FreeNotification(AOwner);
}

void TKVDBLookupList::ListSourceRemoved(TComponent* AComponent) {
  if (AComponent == FListSource) FListSource = nullptr;
}

// ---- TKVDBLookupComboBox --------------------------------------------------------------------------------------------

void TKVDBLookupComboBox::InitControl() {
  inherited::InitControl();
  InitBinding(this);
  FDisableWhenEmpty = true;
}

void TKVDBLookupComboBox::Dispose(bool Freeing) {
  ReleaseBinding();
  StoreListSource(this, nullptr);
  inherited::Dispose(Freeing);
}

void TKVDBLookupComboBox::Notification(TComponent* AComponent, TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  BindingRemoved(AComponent);
  ListSourceRemoved(AComponent);
}

void TKVDBLookupComboBox::SetDisableWhenEmpty(bool AValue) {
  if (FDisableWhenEmpty == AValue) return;
  FDisableWhenEmpty = AValue;
  Invalidate();
}

std::optional<std::string> TKVDBLookupComboBox::GetKeyValue() const {
  const int index = GetItemIndex();
  if (index < 0) return BoundField() != nullptr ? std::nullopt : FKeyValue;
  if (index >= FKeyItems->Count()) return std::string(kNoSelectionValue);
  return FKeyItems->Strings(index);
}

void TKVDBLookupComboBox::SetKeyValue(const std::optional<std::string>& AValue) {
  SetItemIndex(AValue ? FKeyItems->IndexOf(*AValue) : -1);
  if (BoundField() == nullptr) FKeyValue = AValue;
  Invalidate();
}

void TKVDBLookupComboBox::CheckData() {
  Clear();
  FillLists(GetItems(), true);
  TField* field = BoundField();
  if (field != nullptr) {
    SetItemIndex(field->IsNull() ? -1 : FKeyItems->IndexOf(GetFieldText(field)));
    if (AutoEditable) set_Editable(InEditMode(field->DataSet()));
    return;
  }
  if (FKeyValue) SetItemIndex(FKeyItems->IndexOf(*FKeyValue));
  if (AutoEditable) set_Editable(false);
}

void TKVDBLookupComboBox::SetValue(const std::string& AValue) {
  if (FDataSource != nullptr && FDataSource->DataSet() != nullptr && !InEditMode(FDataSource->DataSet()) &&
      !get_Editable())
    return;
  const int before = GetItemIndex();
  inherited::SetValue(AValue);
  TField* field = BoundField();
  const int index = GetItemIndex();
  if (field == nullptr) {
    if (index == -1 && before != -1) FKeyValue.reset();
    return;
  }
  const bool hasKey = index >= 0 && index < FKeyItems->Count();
  const std::string key = hasKey ? FKeyItems->Strings(index) : std::string();
  if (!(field->IsNull() && hasKey) && GetFieldText(field) == key) return;
  if (AutoEditable) EditSource();
  if (hasKey) return field->SetText(key);
  if (InEditMode(field->DataSet())) field->Clear();
}

TOwned<TKVHTMLTag> TKVDBLookupComboBox::RenderHTML(TKVCompContext* AContext) {
  CheckData();
  const bool empty = GetItems()->Count() == 0;
  // Disabled only while there is nothing to choose: rows that appear later bring the control back.
  if (empty && FDisableWhenEmpty) {
    if (Enabled()) FDisabledWhileEmpty = true;
    SetEnabled(false);
  } else if (!empty && FDisabledWhileEmpty) {
    FDisabledWhileEmpty = false;
    SetEnabled(true);
  }
  TOwned<TKVHTMLTag> tag = inherited::RenderHTML(AContext);
  if (!empty || FDisableWhenEmpty || !tag) return tag;
  TKVHTMLTag* option = tag->GetContents().AddTag("OPTION");
  option->Add("SELECTED");
  option->AddStringParam("VALUE", kNoSelectionValue);
  option->Contents().AddText(TKVBaseHTMLControl::TextToHTML(NoSelectionText, false, false));
  return tag;
}

TOwned<TKVXMLTag> TKVDBLookupComboBox::RenderAsync(TKVCompContext* AContext) {
  CheckData();
  return inherited::RenderAsync(AContext);
}

// ---- TKVDBLookupListBox ---------------------------------------------------------------------------------------------

void TKVDBLookupListBox::InitControl() {
  inherited::InitControl();
  InitBinding(this);
}

void TKVDBLookupListBox::Dispose(bool Freeing) {
  ReleaseBinding();
  StoreListSource(this, nullptr);
  inherited::Dispose(Freeing);
}

void TKVDBLookupListBox::Notification(TComponent* AComponent, TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  BindingRemoved(AComponent);
  ListSourceRemoved(AComponent);
}

void TKVDBLookupListBox::CheckData() {
  Clear();
  FillLists(GetItems(), false);
  TField* field = BoundField();
  if (field != nullptr) {
    SetItemIndex(field->IsNull() ? -1 : FKeyItems->IndexOf(GetFieldText(field)));
    if (AutoEditable) set_Editable(InEditMode(field->DataSet()));
    return;
  }
  if (AutoEditable) set_Editable(false);
}

void TKVDBLookupListBox::SetValue(const std::string& AValue) {
  inherited::SetValue(AValue);
  TField* field = BoundField();
  if (field == nullptr) return;
  const int index = GetItemIndex();
  const bool hasKey = index >= 0 && index < FKeyItems->Count();
  const std::string key = hasKey ? FKeyItems->Strings(index) : std::string();
  if (!(field->IsNull() && hasKey) && GetFieldText(field) == key) return;
  EditSource();
  if (hasKey) return field->SetText(key);
  field->Clear();
}

TOwned<TKVHTMLTag> TKVDBLookupListBox::RenderHTML(TKVCompContext* AContext) {
  CheckData();
  return inherited::RenderHTML(AContext);
}

TOwned<TKVXMLTag> TKVDBLookupListBox::RenderAsync(TKVCompContext* AContext) {
  CheckData();
  return inherited::RenderAsync(AContext);
}

}  // namespace korvella
