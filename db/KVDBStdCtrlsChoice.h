// The bound choice controls: check box, combo box and list box over one field of a record, and the two lookup
// controls whose entries come from another data set (a list source: one entry per record, its key written into the
// field); and the bound file control, whose upload is saved into a binary large object field.
//
// Each reads its field in CheckData before every render and writes a posted choice back only when it differs from
// the field's text and from the choice last rendered (a stale page posting its unchanged choice writes nothing). A lookup control reads its list source afresh every render and leaves the list source on the
// record it stood on; a posted index outside the entries changes nothing (the inherited input handling refuses it).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Lib/controls/KVCompCheckbox.h"
#include "Lib/controls/KVCompEditFile.h"
#include "Lib/controls/KVCompListbox.h"
#include "db/KVDBStdCtrls.h"

namespace korvella {

class TKVDBCheckBox : public TKVCustomCheckBox {
 public:
  KV_CLASS(TKVDBCheckBox, TKVCustomCheckBox)
  KV_DB_BINDING_MEMBERS
  bool GetAutoEditable() const noexcept { return FBinding.AutoEditable; }
  void SetAutoEditable(bool AValue) { FBinding.AutoEditable = AValue; }
  std::string ValueChecked = "true";
  std::string ValueUnchecked = "false";

  virtual void CheckData();
  void SetValue(const std::string& AValue) override;
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

  KV_PUBLISHED_PROP(AutoEditable, GetAutoEditable, SetAutoEditable)
  KV_PUBLISHED_PROP(DataField, GetDataField, SetDataField)
  KV_PUBLISHED_PROP(DataSource, GetDataSource, SetDataSource)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_VAR(ValueChecked)
  KV_PUBLISHED_VAR(ValueUnchecked)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncClick, aeClick)

 protected:
  void InitControl() override;
  void Dispose(bool Freeing) override;

 private:
  TKVDBBinding FBinding{this};
};

class TKVDBComboBox : public TKVCustomComboBox {
 public:
  KV_CLASS(TKVDBComboBox, TKVCustomComboBox)
  KV_DB_BINDING_MEMBERS
  bool GetAutoEditable() const noexcept { return FBinding.AutoEditable; }
  void SetAutoEditable(bool AValue) { FBinding.AutoEditable = AValue; }
  virtual void CheckData();
  void SetValue(const std::string& AValue) override;
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

  KV_PUBLISHED_PROP(AutoEditable, GetAutoEditable, SetAutoEditable)
  KV_PUBLISHED_PROP(DataField, GetDataField, SetDataField)
  KV_PUBLISHED_PROP(DataSource, GetDataSource, SetDataSource)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_PROP(ItemIndex, GetItemIndex, SetItemIndex)
  KV_PUBLISHED_READONLY(Items, GetItems)
  KV_PUBLISHED_PROP(Sorted, GetSorted, SetSorted)

 protected:
  void Dispose(bool Freeing) override;

 private:
  TKVDBBinding FBinding{this};
};

class TKVDBListbox : public TKVCustomListbox {
 public:
  KV_CLASS(TKVDBListbox, TKVCustomListbox)
  KV_DB_BINDING_MEMBERS
  bool GetAutoEditable() const noexcept { return FBinding.AutoEditable; }
  void SetAutoEditable(bool AValue) { FBinding.AutoEditable = AValue; }
  bool TrimValues = true;

  virtual void CheckData();
  void SetValue(const std::string& AValue) override;
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

  KV_PUBLISHED_VAR(TrimValues)
  KV_PUBLISHED_PROP(AutoEditable, GetAutoEditable, SetAutoEditable)
  KV_PUBLISHED_PROP(DataField, GetDataField, SetDataField)
  KV_PUBLISHED_PROP(DataSource, GetDataSource, SetDataSource)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_READONLY(Items, GetItems)
  KV_PUBLISHED_PROP(ItemIndex, GetItemIndex, SetItemIndex)
  KV_PUBLISHED_PROP(Sorted, GetSorted, SetSorted)

 protected:
  void InitControl() override;
  void Dispose(bool Freeing) override;

 private:
  TKVDBBinding FBinding{this};
};

// What both lookup controls share: the list source and its two fields, and the keys parallel to the items.
class TKVDBLookupList {
 public:
  std::string KeyField;
  std::string ListField;
  TDataSource* GetListSource() const noexcept { return FListSource; }
  TStringList* KeyItems() const noexcept { return FKeyItems.get(); }

 protected:
  // Refills AItems and KeyItems from the list source (AKeyAsValue: the key field's value as a string, else its
  // field text), leaving the list source on the record it stood on.
  void FillLists(TStrings* AItems, bool AKeyAsValue);
  // Sets the list source of AOwner (kept free-notified).
  void StoreListSource(TComponent* AOwner, TDataSource* AValue);
  void ListSourceRemoved(TComponent* AComponent);
  // The key of entry AIndex; "" for none.
  std::string SelectedKey(int AIndex) const;

  std::unique_ptr<TStringList> FKeyItems = std::make_unique<TStringList>();
  TDataSource* FListSource = nullptr;
};

class TKVDBLookupComboBox : public TKVCustomComboBox, public TKVDBLookupList {
 public:
  KV_CLASS(TKVDBLookupComboBox, TKVCustomComboBox)
  KV_DB_BINDING_MEMBERS
  bool GetAutoEditable() const noexcept { return FBinding.AutoEditable; }
  void SetAutoEditable(bool AValue) { FBinding.AutoEditable = AValue; }
  bool GetDisableWhenEmpty() const noexcept { return FDisableWhenEmpty; }
  void SetDisableWhenEmpty(bool AValue);
  void SetListSource(TDataSource* AValue) { StoreListSource(this, AValue); }
  // The key of the selected entry; for use without a data field. Empty optional stands for null.
  std::optional<std::string> GetKeyValue() const;
  void SetKeyValue(const std::optional<std::string>& AValue);

  virtual void CheckData();
  void SetValue(const std::string& AValue) override;
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

  KV_PUBLISHED_PROP(AutoEditable, GetAutoEditable, SetAutoEditable)
  KV_PUBLISHED_PROP(DataField, GetDataField, SetDataField)
  KV_PUBLISHED_PROP(DataSource, GetDataSource, SetDataSource)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_VAR(KeyField)
  KV_PUBLISHED_VAR(ListField)
  KV_PUBLISHED_PROP(ListSource, GetListSource, SetListSource)
  KV_PUBLISHED_PROP(DisableWhenEmpty, GetDisableWhenEmpty, SetDisableWhenEmpty)

 protected:
  void InitControl() override;
  void Dispose(bool Freeing) override;

 private:
  TKVDBBinding FBinding{this};
  bool FDisableWhenEmpty = true;
  // The control was disabled because it had no entries (and is enabled again when entries appear).
  bool FDisabledWhileEmpty = false;
  std::optional<std::string> FKeyValue;
};

class TKVDBLookupListBox : public TKVCustomListbox, public TKVDBLookupList {
 public:
  KV_CLASS(TKVDBLookupListBox, TKVCustomListbox)
  KV_DB_BINDING_MEMBERS
  bool GetAutoEditable() const noexcept { return FBinding.AutoEditable; }
  void SetAutoEditable(bool AValue) { FBinding.AutoEditable = AValue; }
  void SetListSource(TDataSource* AValue) { StoreListSource(this, AValue); }

  virtual void CheckData();
  void SetValue(const std::string& AValue) override;
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

  KV_PUBLISHED_PROP(AutoEditable, GetAutoEditable, SetAutoEditable)
  KV_PUBLISHED_PROP(DataField, GetDataField, SetDataField)
  KV_PUBLISHED_PROP(DataSource, GetDataSource, SetDataSource)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_VAR(KeyField)
  KV_PUBLISHED_VAR(ListField)
  KV_PUBLISHED_PROP(ListSource, GetListSource, SetListSource)

 protected:
  void Dispose(bool Freeing) override;

 private:
  TKVDBBinding FBinding{this};
};

class TKVDBFile : public TKVFile {
 public:
  KV_CLASS(TKVDBFile, TKVFile)
  KV_DB_BINDING_MEMBERS

  // Enabled only while the data source is active.
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  // The upload (when bound and not empty) is written into the field's content through a blob stream, after the data
  // source's Edit.
  void SetFileValue(TAbstractWebRequestFile* AFile) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

  KV_PUBLISHED_PROP(DataField, GetDataField, SetDataField)
  KV_PUBLISHED_PROP(DataSource, GetDataSource, SetDataSource)

 protected:
  void Dispose(bool Freeing) override;

 private:
  TKVDBBinding FBinding{this};
};

// Registers the choice and lookup controls' classes (for form files); the host calls it once at start.
void InitializeKVDBChoiceControls();
void FinalizeKVDBChoiceControls();

}  // namespace korvella
