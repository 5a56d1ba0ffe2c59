// The bound radio group: one radio button per item, the field holding the chosen item's value (its line of Values
// when there is one, else the item's text).
#pragma once

#include <memory>
#include <string>

#include "Lib/controls/KVExtCtrlsRadioGroup.h"
#include "db/KVDBStdCtrls.h"
#include "platform/rtl/StringList.h"

namespace korvella {

class TKVDBRadioGroup : public TKVCustomRadioGroup {
 public:
  KV_CLASS(TKVDBRadioGroup, TKVCustomRadioGroup)
  KV_DB_BINDING_MEMBERS
  bool GetAutoEditable() const noexcept { return FBinding.AutoEditable; }
  void SetAutoEditable(bool AValue) { FBinding.AutoEditable = AValue; }
  bool TrimValues = true;

  TStringList* Values() const noexcept { return FValues.get(); }
  void SetValues(const TStrings* AValue) { FValues->Assign(AValue); }

  virtual void CheckData();
  void SetValue(const std::string& AValue) override;
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

  KV_PUBLISHED_VAR(TrimValues)
  KV_PUBLISHED_PROP(AutoEditable, GetAutoEditable, SetAutoEditable)
  KV_PUBLISHED_PROP(Editable, get_Editable, set_Editable)
  KV_PUBLISHED_READONLY(Font, get_WebFont)
  KV_PUBLISHED_PROP(Layout, GetLayout, SetLayout)
  KV_PUBLISHED_PROP(DataField, GetDataField, SetDataField)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_PROP(DataSource, GetDataSource, SetDataSource)
  KV_PUBLISHED_READONLY(Values, Values)
  KV_PUBLISHED_READONLY(Items, GetItems)
  KV_PUBLISHED_PROP(TabOrder, get_TabOrder, set_TabOrder)

 protected:
  void InitControl() override;
  void Dispose(bool Freeing) override;

 private:
  // The value the chosen item stands for: its line of Values, else its text; "" without a choice.
  std::string ChosenValue() const;

  TKVDBBinding FBinding{this};
  std::unique_ptr<TStringList> FValues = std::make_unique<TStringList>();
};

// Registers the radio group's class (for form files); the host calls it once at start.
void InitializeKVDBExtCtrls();
void FinalizeKVDBExtCtrls();

}  // namespace korvella
