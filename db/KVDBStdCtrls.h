// The data-bound text controls: an edit, a label, a memo and a text, each the control library's control of the same
// kind showing one field of the current record of a data source. CheckData copies the field into the control before
// each rendering; a posted value goes through the inherited input handling and is then written back to the field
// (see KVDBCommon.h for when it is written). A bound password edit never renders the stored value, and an empty
// post leaves it unchanged.
//
// Usage:
//   auto* edit = TComponent::Create<TKVDBEdit>(Form);
//   edit->SetDataSource(TasksSource); edit->SetDataField("title"); edit->SetAutoEditable(true);
#pragma once

#include <string>

#include "Lib/controls/KVCompEdit.h"
#include "Lib/controls/KVCompLabel.h"
#include "Lib/controls/KVCompMemo.h"
#include "Lib/controls/KVCompText.h"
#include "db/KVDBCommon.h"

namespace korvella {

// The members every bound control publishes, forwarded to its binding.
#define KV_DB_BINDING_MEMBERS                                                                 \
  TDataSource* GetDataSource() const noexcept { return FBinding.DataSource(); }              \
  void SetDataSource(TDataSource* AValue) { FBinding.SetDataSource(AValue); }                \
  const std::string& GetDataField() const noexcept { return FBinding.DataField; }            \
  void SetDataField(const std::string& AValue) {                                              \
    FBinding.DataField = AValue;                                                              \
    Invalidate();                                                                             \
  }                                                                                           \
  TKVDataLink* DataLink() const noexcept { return FBinding.DataLink(); }                     \
  TKVDBBinding& Binding() noexcept { return FBinding; }

class TKVDBEdit : public TKVCustomEdit {
 public:
  KV_CLASS(TKVDBEdit, TKVCustomEdit)
  KV_DB_BINDING_MEMBERS
  bool GetAutoEditable() const noexcept { return FBinding.AutoEditable; }
  void SetAutoEditable(bool AValue) { FBinding.AutoEditable = AValue; }

  // Field to control: the display text while not editable; while editable the display text of date and time
  // fields and GetFieldText of the others; a plain string field limits the length to its size. Unbound: empty.
  virtual void CheckData();
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  // Control to field: the field's text := the edit's text (after Edit through the source with AutoEditable). A post
  // longer than MaxLength is never cut: written nothing when it is the text rendered, refused (EDatabaseError) when
  // the user changed it.
  void SetValue(const std::string& AValue) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // While designing there is no data: the edit shows the name of the field it is bound to.
  void Paint() override;

  KV_PUBLISHED_PROP(AutoEditable, GetAutoEditable, SetAutoEditable)
  KV_PUBLISHED_PROP(DataField, GetDataField, SetDataField)
  KV_PUBLISHED_PROP(DataSource, GetDataSource, SetDataSource)
  KV_PUBLISHED_PROP(PasswordPrompt, GetPasswordPrompt, SetPasswordPrompt)

 protected:
  void Dispose(bool Freeing) override;

 private:
  TKVDBBinding FBinding{this};
};

class TKVDBLabel : public TKVCustomLabel {
 public:
  KV_CLASS(TKVDBLabel, TKVCustomLabel)
  KV_DB_BINDING_MEMBERS
  // Caption := the field's display text; unbound: empty.
  virtual void CheckData();
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // While designing there is no data: the label shows the name of its field, or its own name without one (and
  // an auto-sized label takes the size of that text).
  void Paint() override;

  KV_PUBLISHED_PROP(AutoSize, GetAutoSize, SetAutoSize)
  KV_PUBLISHED_PROP(DataField, GetDataField, SetDataField)
  KV_PUBLISHED_PROP(DataSource, GetDataSource, SetDataSource)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncClick, aeClick)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseDown, aeMouseDown)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseMove, aeMouseMove)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseOver, aeMouseOver)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseOut, aeMouseOut)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseUp, aeMouseUp)

 protected:
  void Dispose(bool Freeing) override;

 private:
  TKVDBBinding FBinding{this};
};

class TKVDBMemo : public TKVCustomMemo {
 public:
  KV_CLASS(TKVDBMemo, TKVCustomMemo)
  KV_DB_BINDING_MEMBERS
  bool GetAutoEditable() const noexcept { return FBinding.AutoEditable; }
  void SetAutoEditable(bool AValue) { FBinding.AutoEditable = AValue; }

  // Lines := GetFieldText; the text ends with a line break exactly when the field's does. Unbound: no lines.
  virtual void CheckData();
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  // Control to field: the memo's text set as the field's string (no edit-text conversion).
  void SetValue(const std::string& AValue) override;
  bool SupportsInput() override { return true; }
  void Notification(TComponent* AComponent, TOperation Operation) override;

  KV_PUBLISHED_PROP(AutoEditable, GetAutoEditable, SetAutoEditable)
  KV_PUBLISHED_PROP(DataField, GetDataField, SetDataField)
  KV_PUBLISHED_PROP(DataSource, GetDataSource, SetDataSource)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncClick, aeClick)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncDoubleClick, aeDoubleClick)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncChange, aeChange)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncEnter, aeEnter)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncExit, aeExit)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncKeyDown, aeKeyDown)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncKeyUp, aeKeyUp)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncKeyPress, aeKeyPress)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseDown, aeMouseDown)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseMove, aeMouseMove)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseOver, aeMouseOver)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseOut, aeMouseOut)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseUp, aeMouseUp)

 protected:
  void Dispose(bool Freeing) override;

 private:
  TKVDBBinding FBinding{this};
};

class TKVDBText : public TKVCustomText {
 public:
  KV_CLASS(TKVDBText, TKVCustomText)
  KV_DB_BINDING_MEMBERS
  // Lines := the display text of date and time fields, GetFieldText of the others; unbound: no lines.
  virtual void CheckData();
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  KV_PUBLISHED_VAR(ConvertSpaces)
  KV_PUBLISHED_PROP(DataField, GetDataField, SetDataField)
  KV_PUBLISHED_PROP(DataSource, GetDataSource, SetDataSource)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_READONLY(Font, get_WebFont)
  KV_PUBLISHED_VAR(RawText)
  KV_PUBLISHED_PROP(UseFrame, get_UseFrame, set_UseFrame)
  KV_PUBLISHED_VAR(WantReturns)

 protected:
  void Dispose(bool Freeing) override;

 private:
  TKVDBBinding FBinding{this};
};

// Registers the bound controls' classes (for form files); the host calls it once at start.
void InitializeKVDBStdCtrls();
void FinalizeKVDBStdCtrls();

}  // namespace korvella
