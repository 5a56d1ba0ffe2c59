// The bound choice and lookup controls (see KVDBStdCtrlsChoice.h).
#include "db/KVDBStdCtrlsChoice.h"

#include "platform/data/DB.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// The six classes that InitializeKVDBChoiceControls registers and FinalizeKVDBChoiceControls
// unregisters; a new bound choice control needs an entry here before form files can create it.
const TClass kChoiceClasses[] = {&TKVDBCheckBox::StaticClass(), &TKVDBComboBox::StaticClass(),
                                 &TKVDBListbox::StaticClass(), &TKVDBLookupComboBox::StaticClass(),
                                 &TKVDBLookupListBox::StaticClass(), &TKVDBFile::StaticClass()};

// The value of the no-selection entry the lookup combo box adds when it has no entries and stays enabled.
constexpr std::string_view kNoSelectionValue = "-1";

// Sets Editable from the data set's state when the control edits only in edit mode.
void ApplyAutoEditable(TKVCustomControl* AControl, bool AAutoEditable, const TField* AField) {
  // Without AutoEditable the control's Editable is left as it was set; with it, an unbound control
  // (null field) is never editable.
  if (!AAutoEditable) return;
  AControl->set_Editable(AField != nullptr && InEditMode(AField->DataSet()));
}

// Puts a data set back on the record it stood on when the guard was made, also when reading it failed.
class TRecordGuard {
 public:
  // The bookmark is taken when the guard is built, so it must be built before the first
  // navigation; an empty bookmark makes the destructor restore nothing.
  explicit TRecordGuard(TDataSet* ADataSet) : FDataSet(ADataSet), FBookmark(ADataSet->GetBookmark()) {}
  ~TRecordGuard() {
    try {
      // The destructor may run while a failed read unwinds; letting a second exception escape it
      // would end the program, hence the catch-all.
      if (!FBookmark.empty() && FDataSet->BookmarkValid(FBookmark)) FDataSet->GotoBookmark(FBookmark);
    } catch (...) {
      // The list source stays where the reading left it; the reading's own failure is the one reported.
    }
  }
  // Copying is deleted so exactly one guard restores the bookmark.
  TRecordGuard(const TRecordGuard&) = delete;
  TRecordGuard& operator=(const TRecordGuard&) = delete;

 private:
  TDataSet* FDataSet;
  TBookmark FBookmark;
};

// The selection of a combo or list box for a field text: by value part with ItemsHaveValues (exact), else by the
// list's look-up.
int IndexForText(const TKVCustomListCombo* AControl, const std::string& AText) {
  // With ItemsHaveValues only the value part is compared; example: an item "Red=r" is found for
  // field text "r", not for "Red".
  if (AControl->GetItemsHaveValues()) return AControl->IndexOfValue(AText);
  return AControl->ReadItems()->IndexOf(AText);
}

// What a combo or list box stands for: "" without a selection, else the selected item's value part or text.
std::string SelectedValue(const TKVCustomListCombo* AControl) {
  const int index = AControl->GetItemIndex();
  // Guards against an ItemIndex that outruns the items; example: 3 items and index 3 give "".
  if (index < 0 || index >= AControl->ReadItems()->Count()) return {};
  return AControl->GetItemsHaveValues() ? AControl->ItemValue(index) : AControl->ItemText(index);
}

// Writes AValue as the field's text when the binding says it must (it differs from the field and from the choice
// last rendered), after the data source's Edit when AEdit.
void WriteChoice(const TKVDBBinding& ABinding, TField* AField, const std::string& AValue, bool AEdit) {
  // The Edit call comes after MustWrite, so a post that changes nothing never puts the data set
  // into edit mode.
  if (!ABinding.MustWrite(AField, AValue)) return;
  if (AEdit) ABinding.Edit();
  AField->SetText(AValue);
}

// Remembers what a bound list shows, or that it shows no field.
void RememberChoice(TKVDBBinding& ABinding, const TField* AField, const std::string& AValue) {
  // Unbound, the remembered choice is dropped so a later LastRendered comparison cannot match a
  // value from an earlier binding.
  if (AField == nullptr) return ABinding.Forget();
  ABinding.Rendered(AValue);
}

}  // namespace

// ---- TKVDBCheckBox --------------------------------------------------------------------------------------------------

void TKVDBCheckBox::InitControl() {
  inherited::InitControl();
  // InitControl sets the same texts as the member initializers.
  ValueChecked = "true";
  ValueUnchecked = "false";
}

void TKVDBCheckBox::Dispose(bool Freeing) {
  // The binding drops its data source before the inherited teardown runs.
  FBinding.SetDataSource(nullptr);
  inherited::Dispose(Freeing);
}

void TKVDBCheckBox::Notification(TComponent* AComponent, TOperation AOperation) {
  // The inherited handling runs first, then the binding sees the same notification.
  inherited::Notification(AComponent, AOperation);
  FBinding.Notification(AComponent, AOperation);
}

void TKVDBCheckBox::CheckData() {
  TField* field = FBinding.Field();
  ApplyAutoEditable(this, FBinding.AutoEditable, field);
  if (field != nullptr) {
    // Checked only when the field text equals ValueChecked ignoring case; example: "TRUE" checks
    // the box, "yes" or a null field clears it.
    SetChecked(SameText(ValueChecked, GetFieldText(field)));
    // The normalized value (ValueChecked or ValueUnchecked), not the raw field text, is remembered
    // so SetValue compares like with like.
    return FBinding.Rendered(GetChecked() ? ValueChecked : ValueUnchecked);
  }
  FBinding.Forget();
  if (!GetChecked()) return;
  // Unchecking an unbound box keeps DoRefreshControl as it was before SetChecked changed the
  // state.
  const bool refresh = get_DoRefreshControl();
  SetChecked(false);
  set_DoRefreshControl(refresh);
}

void TKVDBCheckBox::SetValue(const std::string& AValue) {
  inherited::SetValue(AValue);
  TField* field = FBinding.Field();
  if (field == nullptr) return;
  const std::string& value = GetChecked() ? ValueChecked : ValueUnchecked;
  // A null field always proceeds to the write; a non-null field already holding the value
  // (ignoring case) is left alone; example: field "True", box checked: nothing written.
  if (!field->IsNull() && SameText(GetFieldText(field), value)) return;
  // A page showing an earlier record posts its unchanged box: nothing lands in the record shown now.
  if (!field->IsNull() && FBinding.LastRendered() == value) return;
  // Without AutoEditable no Edit is called and SetText goes to the data set in whatever state it
  // has.
  if (FBinding.AutoEditable) FBinding.Edit();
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

void TKVDBComboBox::Dispose(bool Freeing) {
  FBinding.SetDataSource(nullptr);
  inherited::Dispose(Freeing);
}

void TKVDBComboBox::Notification(TComponent* AComponent, TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  FBinding.Notification(AComponent, AOperation);
}

void TKVDBComboBox::CheckData() {
  TField* field = FBinding.Field();
  ApplyAutoEditable(this, FBinding.AutoEditable, field);
  // Unbound, the selection is cleared (-1).
  SetItemIndex(field != nullptr ? IndexForText(this, GetFieldText(field)) : -1);
  RememberChoice(FBinding, field, SelectedValue(this));
}

void TKVDBComboBox::SetValue(const std::string& AValue) {
  inherited::SetValue(AValue);
  TField* field = FBinding.Field();
  // A browsing data set takes no selection from the page: the field changes only through an edit.
  if (field == nullptr || field->DataSet()->State() == dsBrowse) return;
  // Edit through the source only when AutoEditable is set.
  WriteChoice(FBinding, field, SelectedValue(this), FBinding.AutoEditable);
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
  // Same default as the member initializer.
  TrimValues = true;
}

void TKVDBListbox::Dispose(bool Freeing) {
  FBinding.SetDataSource(nullptr);
  inherited::Dispose(Freeing);
}

void TKVDBListbox::Notification(TComponent* AComponent, TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  FBinding.Notification(AComponent, AOperation);
}

void TKVDBListbox::CheckData() {
  TField* field = FBinding.Field();
  ApplyAutoEditable(this, FBinding.AutoEditable, field);
  if (field == nullptr) {
    SetItemIndex(-1);
    return FBinding.Forget();
  }
  // Trimming applies to the read side only; example: field "  red " selects item "red", and the
  // item's value, not the padded text, is remembered.
  const std::string text = TrimValues ? Trim(GetFieldText(field)) : GetFieldText(field);
  SetItemIndex(IndexForText(this, text));
  FBinding.Rendered(SelectedValue(this));
}

void TKVDBListbox::SetValue(const std::string& AValue) {
  inherited::SetValue(AValue);
  // Unlike the combo box, a post is written in any data set state, browse included.
  if (TField* field = FBinding.Field()) WriteChoice(FBinding, field, SelectedValue(this), FBinding.AutoEditable);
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
  // Both lists are emptied before the checks, so an inactive list source or an empty field name
  // leaves the control with no entries rather than stale ones.
  AItems->Clear();
  FKeyItems->Clear();
  if (!CheckDataSource(FListSource) || ListField.empty() || KeyField.empty()) return;
  TDataSet* list = FListSource->DataSet();
  // The fields are looked up before the guard is built, on the list source's current record.
  TField* shown = list->FieldByName(ListField);
  TField* key = list->FieldByName(KeyField);
  // The guard restores the list source's record on every exit from the loop, including an
  // exception from Next or GetFieldText.
  const TRecordGuard back(list);
  for (list->First(); !list->Eof(); list->Next()) {
    AItems->Add(GetFieldText(shown));
    // FKeyItems stays parallel to AItems: key i belongs to item i. The combo box passes true
    // (AsString), the list box false (field text).
    FKeyItems->Add(AKeyAsValue ? key->AsString() : GetFieldText(key));
  }
}

std::string TKVDBLookupList::SelectedKey(int AIndex) const {
  // Out of range, -1 included, gives "".
  return AIndex >= 0 && AIndex < FKeyItems->Count() ? FKeyItems->Strings(AIndex) : std::string();
}

void TKVDBLookupList::StoreListSource(TComponent* AOwner, TDataSource* AValue) {
  // Setting the same source again changes no notification registration.
  if (AValue == FListSource) return;
  // The old source stops notifying the owner before the new one is registered.
  if (FListSource != nullptr) FListSource->RemoveFreeNotification(AOwner);
  FListSource = AValue;
  if (FListSource != nullptr) FListSource->FreeNotification(AOwner);
}

void TKVDBLookupList::ListSourceRemoved(TComponent* AComponent) {
  // Clearing the pointer on removal keeps FillLists from reading a freed source.
  if (AComponent == FListSource) FListSource = nullptr;
}

// ---- TKVDBLookupComboBox --------------------------------------------------------------------------------------------

void TKVDBLookupComboBox::InitControl() {
  inherited::InitControl();
  // Same default as the member initializer.
  FDisableWhenEmpty = true;
}

void TKVDBLookupComboBox::Dispose(bool Freeing) {
  FBinding.SetDataSource(nullptr);
  // Releases the list source's free notification.
  StoreListSource(this, nullptr);
  inherited::Dispose(Freeing);
}

void TKVDBLookupComboBox::Notification(TComponent* AComponent, TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  FBinding.Notification(AComponent, AOperation);
  // Only a removal can clear the list source.
  if (AOperation == opRemove) ListSourceRemoved(AComponent);
}

void TKVDBLookupComboBox::SetDisableWhenEmpty(bool AValue) {
  // Invalidate only on a real change.
  if (FDisableWhenEmpty == AValue) return;
  FDisableWhenEmpty = AValue;
  Invalidate();
}

std::optional<std::string> TKVDBLookupComboBox::GetKeyValue() const {
  const int index = GetItemIndex();
  // Bound, no selection means null; unbound, the stored FKeyValue is returned, which may hold a
  // key not yet among the entries; example: SetKeyValue("7") before the lists are filled, then
  // GetKeyValue gives "7".
  if (index < 0) return FBinding.Field() != nullptr ? std::nullopt : FKeyValue;
  // An index past the keys is the added no-selection entry, so its value is returned.
  if (index >= FKeyItems->Count()) return std::string(kNoSelectionValue);
  return FKeyItems->Strings(index);
}

void TKVDBLookupComboBox::SetKeyValue(const std::optional<std::string>& AValue) {
  SetItemIndex(AValue ? FKeyItems->IndexOf(*AValue) : -1);
  // Kept only while unbound; CheckData applies it again after each refill.
  if (FBinding.Field() == nullptr) FKeyValue = AValue;
  Invalidate();
}

void TKVDBLookupComboBox::CheckData() {
  // The entries are rebuilt on every render so rows added to the list source appear.
  Clear();
  FillLists(GetItems(), true);
  TField* field = FBinding.Field();
  if (field != nullptr) {
    // A null field selects nothing; otherwise the key whose text equals the field's text.
    SetItemIndex(field->IsNull() ? -1 : FKeyItems->IndexOf(GetFieldText(field)));
    if (FBinding.AutoEditable) set_Editable(InEditMode(field->DataSet()));
    return FBinding.Rendered(SelectedKey(GetItemIndex()));
  }
  FBinding.Forget();
  // Clear dropped the selection, so the remembered key is applied again to the fresh entries.
  if (FKeyValue) SetItemIndex(FKeyItems->IndexOf(*FKeyValue));
  if (FBinding.AutoEditable) set_Editable(false);
}

void TKVDBLookupComboBox::SetValue(const std::string& AValue) {
  const TDataSource* source = FBinding.DataSource();
  // Returns before the inherited input handling, so a post to a data set neither in edit mode nor
  // editable changes nothing, not even the selection.
  if (source != nullptr && source->DataSet() != nullptr && !InEditMode(source->DataSet()) && !get_Editable()) return;
  const int before = GetItemIndex();
  inherited::SetValue(AValue);
  TField* field = FBinding.Field();
  const int index = GetItemIndex();
  if (field == nullptr) {
    // Unbound, the key is forgotten only when the post cleared an existing selection.
    if (index == -1 && before != -1) FKeyValue.reset();
    return;
  }
  const bool hasKey = index >= 0 && index < FKeyItems->Count();
  const std::string key = hasKey ? FKeyItems->Strings(index) : std::string();
  // Skips unchanged choices, except that a null field with an entry chosen is always written;
  // example: null field (text "") and chosen key "" still writes "".
  if (!(field->IsNull() && hasKey) && GetFieldText(field) == key) return;
  // A page showing an earlier record posts its unchanged choice: nothing lands in the record shown now.
  if (FBinding.LastRendered() == key) return;
  if (FBinding.AutoEditable) FBinding.Edit();
  // No entry chosen clears the field, but only in edit mode; otherwise nothing is written.
  if (hasKey) return field->SetText(key);
  if (InEditMode(field->DataSet())) field->Clear();
}

TOwned<TKVHTMLTag> TKVDBLookupComboBox::RenderHTML(TKVCompContext* AContext) {
  CheckData();
  // Measured after CheckData refilled the entries.
  const bool empty = GetItems()->Count() == 0;
  // Disabled only while there is nothing to choose: rows that appear later bring the control back.
  if (empty && FDisableWhenEmpty) {
    // The flag is set only when the control was enabled, so a control disabled for another reason
    // is never enabled again here.
    if (Enabled()) FDisabledWhileEmpty = true;
    SetEnabled(false);
  } else if (!empty && FDisabledWhileEmpty) {
    FDisabledWhileEmpty = false;
    SetEnabled(true);
  }
  TOwned<TKVHTMLTag> tag = inherited::RenderHTML(AContext);
  // The no-selection entry is added only when there are no entries, DisableWhenEmpty is off and a
  // tag was rendered.
  if (!empty || FDisableWhenEmpty || !tag) return tag;
  TKVHTMLTag* option = tag->GetContents().AddTag("OPTION");
  option->Add("SELECTED");
  // The same value GetKeyValue gives for an index past the keys.
  option->AddStringParam("VALUE", kNoSelectionValue);
  option->Contents().AddText(TKVBaseHTMLControl::TextToHTML(NoSelectionText, false, false));
  return tag;
}

TOwned<TKVXMLTag> TKVDBLookupComboBox::RenderAsync(TKVCompContext* AContext) {
  CheckData();
  return inherited::RenderAsync(AContext);
}

// ---- TKVDBLookupListBox ---------------------------------------------------------------------------------------------

void TKVDBLookupListBox::Dispose(bool Freeing) {
  FBinding.SetDataSource(nullptr);
  StoreListSource(this, nullptr);
  inherited::Dispose(Freeing);
}

void TKVDBLookupListBox::Notification(TComponent* AComponent, TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  FBinding.Notification(AComponent, AOperation);
  if (AOperation == opRemove) ListSourceRemoved(AComponent);
}

void TKVDBLookupListBox::CheckData() {
  Clear();
  // false: keys hold the key field's text, not AsString.
  FillLists(GetItems(), false);
  TField* field = FBinding.Field();
  if (field != nullptr) {
    SetItemIndex(field->IsNull() ? -1 : FKeyItems->IndexOf(GetFieldText(field)));
    if (FBinding.AutoEditable) set_Editable(InEditMode(field->DataSet()));
    return FBinding.Rendered(SelectedKey(GetItemIndex()));
  }
  FBinding.Forget();
  if (FBinding.AutoEditable) set_Editable(false);
}

void TKVDBLookupListBox::SetValue(const std::string& AValue) {
  inherited::SetValue(AValue);
  TField* field = FBinding.Field();
  if (field == nullptr) return;
  const int index = GetItemIndex();
  const bool hasKey = index >= 0 && index < FKeyItems->Count();
  const std::string key = hasKey ? FKeyItems->Strings(index) : std::string();
  if (!(field->IsNull() && hasKey) && GetFieldText(field) == key) return;
  // A page showing an earlier record posts its unchanged choice: nothing lands in the record shown now.
  if (FBinding.LastRendered() == key) return;
  // Edit is called whatever AutoEditable says, unlike the combo box.
  FBinding.Edit();
  if (hasKey) return field->SetText(key);
  // No entry chosen clears the field.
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

// ---- TKVDBFile ------------------------------------------------------------------------------------------------------

void TKVDBFile::Dispose(bool Freeing) {
  FBinding.SetDataSource(nullptr);
  inherited::Dispose(Freeing);
}

void TKVDBFile::Notification(TComponent* AComponent, TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  FBinding.Notification(AComponent, AOperation);
}

TOwned<TKVHTMLTag> TKVDBFile::RenderHTML(TKVCompContext* AContext) {
  // Re-evaluated each render, so the control follows the data source's state.
  SetEnabled(CheckDataSource(FBinding.DataSource()));
  return inherited::RenderHTML(AContext);
}

void TKVDBFile::SetFileValue(TAbstractWebRequestFile* AFile) {
  inherited::SetFileValue(AFile);
  TField* field = FBinding.Field();
  // An unbound control or an upload of size zero or less leaves the field untouched.
  if (field == nullptr || GetSize() <= 0) return;
  FBinding.Edit();
  // The blob stream is opened for writing after Edit and released when the unique_ptr leaves
  // scope, after SaveToStream.
  const std::unique_ptr<TStream> content = field->DataSet()->CreateBlobStream(field, bmWrite);
  SaveToStream(*content);
}

// ---- registration ---------------------------------------------------------------------------------------------------

void InitializeKVDBChoiceControls() {
  // Registers every class in kChoiceClasses, in array order.
  for (const TClass c : kChoiceClasses) RegisterClass(c);
}

void FinalizeKVDBChoiceControls() {
  // Unregisters the same classes InitializeKVDBChoiceControls registered.
  for (const TClass c : kChoiceClasses) UnRegisterClass(c);
}

}  // namespace korvella
