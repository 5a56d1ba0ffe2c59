// The bound radio group: one radio button per item, the field holding the chosen item's value (its line of Values
// when there is one, else the item's text); and the bound image, which shows the picture a binary large object
// field holds.
//
// The image decodes its field's bytes by what they hold (JPEG, GIF, PNG, bitmap) through the picture layer, with the
// layer's limits; bytes that are no picture, or a damaged one, raise the layer's error (the picture stays empty), so
// a render fails and is reported instead of showing garbage or crashing.
#pragma once

#include <memory>
#include <string>

#include "Lib/controls/KVExtCtrlsImage.h"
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

class TKVDBImage;

// The image's link: on a change of activity it first shows the design-time picture (only while the image is being
// designed), then behaves as every bound control's link.
class TKVImageDataLink : public TKVDataLink {
 public:
  explicit TKVImageDataLink(TKVDBImage* AImage);

 protected:
  void ActiveChanged() override;

 private:
  TKVDBImage* FImage;
};

class TKVDBImage : public TKVDynamicImage {
 public:
  KV_CLASS(TKVDBImage, TKVDynamicImage)
  KV_DB_BINDING_MEMBERS

  // The picture shows the bound binary large object field's bytes, loaded by their content; without such a field,
  // or with a null one, it is cleared. Bytes equal to those the picture was loaded from last time are not decoded
  // again (nor, so, the picture encoded again for the page).
  virtual void CheckData();
  // CheckData while the image is being designed (the image's link calls it when the data set opens or closes).
  void RefreshDesignPicture();
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_PROP(DataField, GetDataField, SetDataField)
  KV_PUBLISHED_PROP(DataSource, GetDataSource, SetDataSource)
  KV_PUBLISHED_PROP(TabOrder, get_TabOrder, set_TabOrder)

 protected:
  void Dispose(bool Freeing) override;

 private:
  TKVDBBinding FBinding{this, std::make_unique<TKVImageDataLink>(this)};
  // The bytes the picture was loaded from, and the graphic they gave (changed or replaced since: loaded again).
  std::string FLoadedBytes;
  TGraphic::TVersion FLoadedVersion;
};

// Registers the radio group's and the image's classes (for form files); the host calls it once at start.
void InitializeKVDBExtCtrls();
void FinalizeKVDBExtCtrls();

}  // namespace korvella
