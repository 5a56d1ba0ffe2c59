// The data-bound text controls (see KVDBStdCtrls.h).
#include "db/KVDBStdCtrls.h"

#include "Lib/controls/KVCompRendering.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// A changed text longer than the edit allows (its field's size): refused, never cut.
constexpr const char* kTextTooLong = "The text has %d characters, more than the %d allowed";

// The single list that both the registration and unregistration loops walk, so the two stay in
// step.
const TClass kStdCtrlsClasses[] = {&TKVDBEdit::StaticClass(), &TKVDBLabel::StaticClass(), &TKVDBMemo::StaticClass(),
                                   &TKVDBText::StaticClass()};

// Text of the lines as the text and memo controls keep them, for a comparison that avoids touching unchanged lines
// (a change marks the control for the next update).
void SetLinesText(TStringList* ALines, const std::string& AText) {
  // An empty list given empty text needs no probe list.
  if (ALines->Count() == 0 && AText.empty()) return;
  TStringList probe;
  probe.SetText(AText);
  // Both texts go through a string list, so texts that differ only in how the list would re-split
  // them do not touch the lines.
  if (probe.Text() != ALines->Text()) ALines->SetText(AText);
}

}  // namespace

// ---- TKVDBEdit ---------------------------------------------------------------------------------------------------

void TKVDBEdit::CheckData() {
  TField* field = FBinding.Field();
  // With AutoEditable, the edit can be edited only while its field's data set is in edit or insert
  // mode.
  if (FBinding.AutoEditable) set_Editable(field && InEditMode(field->DataSet()));
  if (!field) {
    // Without a field, the shown text is cleared and whatever the binding remembered of the last
    // render is forgotten.
    if (!getText().empty()) SetText({});
    FBinding.Forget();
    return;
  }
  std::string text;
  if (GetPasswordPrompt())
    text.clear();  // the stored secret never reaches the page
  else if (!get_Editable() || field->IsDateTimeType())
    text = field->DisplayText();
  else
    text = GetFieldText(field);
  // String fields limit the edit to their size. SetValue then uses that limit to refuse longer
  // typed text.
  if (field->DataType() == ftString) SetMaxLength(field->Size());
  if (text != getText()) SetText(text);
  // The binding records exactly what the page will show; SetValue's MustWrite calls receive the
  // posted text to compare with it.
  FBinding.Rendered(text);
}

TOwned<TKVHTMLTag> TKVDBEdit::RenderHTML(TKVCompContext* AContext) {
  CheckData();
  return inherited::RenderHTML(AContext);
}

TOwned<TKVXMLTag> TKVDBEdit::RenderAsync(TKVCompContext* AContext) {
  CheckData();
  return inherited::RenderAsync(AContext);
}

void TKVDBEdit::SetValue(const std::string& AValue) {
  TField* field = FBinding.Field();
  // The edit would cut a longer text to its length. The page posts back a stored value longer than that as it was
  // shown: it was not changed, and is left alone; a longer text the user typed is refused whole.
  const int characters = static_cast<int>(CharacterCount(AValue));
  // The check runs before the inherited SetValue, which would already have cut the text. For
  // example, with a limit of 10, a 12-character post is either ignored as unchanged or refused
  // with "The text has 12 characters, more than the 10 allowed".
  if (field != nullptr && TakesPostedValues() && GetMaxLength() > 0 && characters > GetMaxLength()) {
    if (!FBinding.MustWrite(field, AValue)) return;
    throw EDatabaseError(Format(kTextTooLong, {characters, GetMaxLength()}));
  }
  inherited::SetValue(AValue);
  const std::string text = getText();
  if (GetPasswordPrompt() && text.empty()) return;  // an empty password post keeps the stored one
  if (!FBinding.MustWrite(field, text)) return;
  // With AutoEditable, the data set is put into editing before the field is written.
  if (FBinding.AutoEditable) FBinding.Edit();
  field->SetText(text);
  FBinding.Rendered(text);
}

void TKVDBEdit::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  FBinding.Notification(AComponent, Operation);
}

void TKVDBEdit::Paint() {
  // In design mode the edit shows its field's name instead of data.
  if (DesignMode() && getText() != GetDataField()) SetText(GetDataField());
  inherited::Paint();
}

void TKVDBEdit::Dispose(bool Freeing) {
  // The data source is detached before the base class disposes the control.
  FBinding.SetDataSource(nullptr);
  inherited::Dispose(Freeing);
}

// ---- TKVDBLabel --------------------------------------------------------------------------------------------------

void TKVDBLabel::CheckData() {
  TField* field = FBinding.Field();
  std::string text = field ? field->DisplayText() : std::string();
  // The caption is set only when it changes, so an unchanged label is not marked for the next
  // update.
  if (text != GetCaption()) SetCaption(text);
}

TOwned<TKVHTMLTag> TKVDBLabel::RenderHTML(TKVCompContext* AContext) {
  CheckData();
  return inherited::RenderHTML(AContext);
}

TOwned<TKVXMLTag> TKVDBLabel::RenderAsync(TKVCompContext* AContext) {
  CheckData();
  return inherited::RenderAsync(AContext);
}

void TKVDBLabel::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  FBinding.Notification(AComponent, Operation);
}

void TKVDBLabel::Paint() {
  if (DesignMode()) {
    // In design mode the label shows its field name, or its own name when it has no field.
    const std::string shown = GetDataField().empty() ? Name() : GetDataField();
    if (shown != GetCaption()) SetCaption(shown);
  }
  inherited::Paint();
}

void TKVDBLabel::Dispose(bool Freeing) {
  FBinding.SetDataSource(nullptr);
  inherited::Dispose(Freeing);
}

// ---- TKVDBMemo ---------------------------------------------------------------------------------------------------

void TKVDBMemo::CheckData() {
  TField* field = FBinding.Field();
  if (FBinding.AutoEditable) set_Editable(field && InEditMode(field->DataSet()));
  if (!field) {
    SetLinesText(GetLines(), {});
    FBinding.Forget();
    return;
  }
  const std::string text = GetFieldText(field);
  SetLinesText(GetLines(), text);
  // Set only when the lines give back the field text exactly, so a trailing line break in the
  // field survives the round trip.
  SetEndsWithBreak(GetLines()->Text() == text);
  // The prepared text is recorded rather than the raw field text, since SetValue later writes the
  // prepared text back.
  FBinding.Rendered(PreparedText());
}

TOwned<TKVHTMLTag> TKVDBMemo::RenderHTML(TKVCompContext* AContext) {
  CheckData();
  return inherited::RenderHTML(AContext);
}

TOwned<TKVXMLTag> TKVDBMemo::RenderAsync(TKVCompContext* AContext) {
  CheckData();
  return inherited::RenderAsync(AContext);
}

void TKVDBMemo::SetValue(const std::string& AValue) {
  inherited::SetValue(AValue);
  TField* field = FBinding.Field();
  const std::string text = PreparedText();
  // Nothing is written when MustWrite declines, which covers a missing field too.
  if (!FBinding.MustWrite(field, text)) return;
  if (FBinding.AutoEditable) FBinding.Edit();
  // The memo writes with SetAsString, while the edit uses SetText.
  field->SetAsString(text);
  FBinding.Rendered(text);
}

void TKVDBMemo::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  FBinding.Notification(AComponent, Operation);
}

void TKVDBMemo::Dispose(bool Freeing) {
  FBinding.SetDataSource(nullptr);
  inherited::Dispose(Freeing);
}

// ---- TKVDBText ---------------------------------------------------------------------------------------------------

void TKVDBText::CheckData() {
  TField* field = FBinding.Field();
  std::string text;
  // Date and time fields show their display text; others show their field text.
  if (field) text = field->IsDateTimeType() ? field->DisplayText() : GetFieldText(field);
  SetLinesText(GetLines(), text);
}

TOwned<TKVHTMLTag> TKVDBText::RenderHTML(TKVCompContext* AContext) {
  CheckData();
  return inherited::RenderHTML(AContext);
}

TOwned<TKVXMLTag> TKVDBText::RenderAsync(TKVCompContext* AContext) {
  CheckData();
  return inherited::RenderAsync(AContext);
}

void TKVDBText::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  FBinding.Notification(AComponent, Operation);
}

void TKVDBText::Dispose(bool Freeing) {
  FBinding.SetDataSource(nullptr);
  inherited::Dispose(Freeing);
}

void InitializeKVDBStdCtrls() {
  for (const TClass c : kStdCtrlsClasses) RegisterClass(c);
}

void FinalizeKVDBStdCtrls() {
  for (const TClass c : kStdCtrlsClasses) UnRegisterClass(c);
}

}  // namespace korvella
