// The bound radio group (see KVDBExtCtrls.h).
#include "db/KVDBExtCtrls.h"

#include "platform/data/DB.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

void TKVDBRadioGroup::InitControl() {
  inherited::InitControl();
  TrimValues = true;
}

void TKVDBRadioGroup::Dispose(bool Freeing) {
  // Clearing the source drops its free notification for this control before the control is
  // disposed.
  FBinding.SetDataSource(nullptr);
  inherited::Dispose(Freeing);
}

void TKVDBRadioGroup::Notification(TComponent* AComponent, TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  FBinding.Notification(AComponent, AOperation);
}

void TKVDBRadioGroup::CheckData() {
  TField* field = FBinding.Field();
  // With AutoEditable, Editable follows the data: it is true only while the control is bound and
  // the data set edits or inserts.
  if (FBinding.AutoEditable) set_Editable(field != nullptr && InEditMode(field->DataSet()));
  if (field == nullptr) {
    SetItemIndex(-1);
    // Forget stops a later post from being compared with the text of a field no longer shown.
    return FBinding.Forget();
  }
  const std::string text = TrimValues ? Trim(GetFieldText(field)) : GetFieldText(field);
  const int byValue = FValues->IndexOf(text);
  // Values are searched first, then items. With Values M,F and Items Male,Female, "F" and "Female"
  // both pick index 1; a text found in neither gives -1.
  SetItemIndex(byValue >= 0 ? byValue : GetItems()->IndexOf(text));
  // ChosenValue is remembered rather than the field text, because it is what SetValue later
  // compares.
  FBinding.Rendered(ChosenValue());
}

std::string TKVDBRadioGroup::ChosenValue() const {
  const int index = GetItemIndex();
  // Values may be shorter than Items, so an index past the end of Values falls back to the item's
  // text.
  if (index >= 0 && index < FValues->Count()) return FValues->Strings(index);
  if (index >= 0 && index < GetItems()->Count()) return GetItems()->Strings(index);
  return {};
}

void TKVDBRadioGroup::SetValue(const std::string& AValue) {
  // The inherited setter applies the posted choice first, so ChosenValue reads the new index.
  inherited::SetValue(AValue);
  TField* field = FBinding.Field();
  if (field == nullptr) return;
  const std::string value = ChosenValue();
  if (!FBinding.MustWrite(field, value)) return;
  // Edit comes before SetText so the data set is in edit state, as far as the source's AutoEdit
  // allows.
  FBinding.Edit();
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

// ---- TKVImageDataLink, TKVDBImage ------------------------------------------------------------------------------------

TKVImageDataLink::TKVImageDataLink(TKVDBImage* AImage) : TKVDataLink(AImage), FImage(AImage) {}

void TKVImageDataLink::ActiveChanged() {
  // The design-time picture is refreshed before the link marks the image.
  FImage->RefreshDesignPicture();
  TKVDataLink::ActiveChanged();
}

void TKVDBImage::Dispose(bool Freeing) {
  FBinding.SetDataSource(nullptr);
  inherited::Dispose(Freeing);
}

void TKVDBImage::Notification(TComponent* AComponent, TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  FBinding.Notification(AComponent, AOperation);
}

void TKVDBImage::CheckData() {
  TField* field = FBinding.Field();
  // A missing, non-blob or null field clears both the picture and the remembered bytes.
  if (field == nullptr || !field->IsBlob() || field->IsNull()) {
    FLoadedBytes.clear();
    GetPicture()->Assign(nullptr);
    return;
  }
  const std::unique_ptr<TStream> content = field->DataSet()->CreateBlobStream(field, bmRead);
  std::string bytes = content->ReadBytesAsString(content->Size());
  const TGraphic* shown = GetPicture()->Graphic();
  // A reload is skipped only when the same graphic version is still shown and the bytes match.
  if (shown != nullptr && shown->Version() == FLoadedVersion && bytes == FLoadedBytes) return;
  FLoadedBytes.clear();
  // Both are cleared before decoding, so a load that raises leaves an empty picture and no
  // remembered bytes, and the next CheckData decodes again.
  GetPicture()->Assign(nullptr);
  TStringStream stream(bytes);
  GetPicture()->LoadFromStream(stream);
  FLoadedBytes = std::move(bytes);
  FLoadedVersion = GetPicture()->Graphic()->Version();
}

void TKVDBImage::RefreshDesignPicture() {
  if (ComponentState().Contains(csDesigning)) CheckData();
}

TOwned<TKVHTMLTag> TKVDBImage::RenderHTML(TKVCompContext* AContext) {
  CheckData();
  return inherited::RenderHTML(AContext);
}

TOwned<TKVXMLTag> TKVDBImage::RenderAsync(TKVCompContext* AContext) {
  CheckData();
  return inherited::RenderAsync(AContext);
}

// ---- registration ---------------------------------------------------------------------------------------------------

void InitializeKVDBExtCtrls() {
  RegisterClass(&TKVDBRadioGroup::StaticClass());
  RegisterClass(&TKVDBImage::StaticClass());
}

void FinalizeKVDBExtCtrls() {
  // Classes are unregistered in the reverse of their registration order.
  UnRegisterClass(&TKVDBImage::StaticClass());
  UnRegisterClass(&TKVDBRadioGroup::StaticClass());
}

}  // namespace korvella
