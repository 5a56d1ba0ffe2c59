// The bound radio group (see KVDBExtCtrls.h).
#include "db/KVDBExtCtrls.h"

#include "platform/data/DB.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

void TKVDBRadioGroup::InitControl() {
  inherited::InitControl();
  InitBinding(this);
  TrimValues = true;
}

void TKVDBRadioGroup::Dispose(bool Freeing) {
  ReleaseBinding();
  inherited::Dispose(Freeing);
}

void TKVDBRadioGroup::Notification(TComponent* AComponent, TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  if (AOperation == opRemove) BindingRemoved(AComponent);
}

void TKVDBRadioGroup::CheckData() {
  TField* field = BoundField();
  if (AutoEditable) set_Editable(field != nullptr && InEditMode(field->DataSet()));
  if (field == nullptr) return SetItemIndex(-1);
  const std::string text = TrimValues ? Trim(GetFieldText(field)) : GetFieldText(field);
  const int byValue = FValues->IndexOf(text);
  SetItemIndex(byValue >= 0 ? byValue : GetItems()->IndexOf(text));
}

void TKVDBRadioGroup::SetValue(const std::string& AValue) {
  inherited::SetValue(AValue);
  TField* field = BoundField();
  if (field == nullptr) return;
  const int index = GetItemIndex();
  std::string value;
  if (index >= 0 && index < FValues->Count())
    value = FValues->Strings(index);
  else if (index >= 0 && index < GetItems()->Count())
    value = GetItems()->Strings(index);
  if (GetFieldText(field) == value) return;
  EditSource();
  field->SetText(value);
}

TOwned<TKVHTMLTag> TKVDBRadioGroup::RenderHTML(TKVCompContext* AContext) {
  CheckData();
  return inherited::RenderHTML(AContext);
}

TOwned<TKVXMLTag> TKVDBRadioGroup::RenderAsync(TKVCompContext* AContext) {
  CheckData();
  return inherited::RenderAsync(AContext);
}

}  // namespace korvella
