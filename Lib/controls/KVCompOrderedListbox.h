// The ordered list box: a select whose entries the browser user moves up and down with two buttons. Its script
// keeps a hidden field (HTML name + "_VALUE") holding every entry's value in the new order, the selected ones marked
// with "*"; the server rebuilds Items in the posted order. Entries are name=value lines: the name is shown, the
// value posted; a line without "=" is both its text and its value.
//
// Each posted value is matched to one entry not used yet, so a crafted or partial post can reorder the entries but
// never drops or duplicates one: entries the post leaves out keep their order after the posted ones.
#pragma once

#include <memory>
#include <string>

#include "Lib/forms/KVControl.h"
#include "Lib/forms/KVFont.h"
#include "platform/rtl/StringList.h"

namespace korvella {

class TKVOrderedListbox : public TKVCustomControl,
                          public virtual IKVInputControl,
                          public virtual IKVInputControl40,
                          public virtual IKVSubmitControl {
 public:
  KV_CLASS(TKVOrderedListbox, TKVCustomControl)
  std::string Caption = "Use the Move up and Move down buttons to sort items.";
  std::string MoveUpCaption = "Move up";
  std::string MoveDownCaption = "Move down";
  // Button width in pixels; 0 for a third of the control's width.
  int ButtonWidth = 0;

  TStringList* GetItems() const noexcept { return FItems.get(); }
  void SetItems(const TStrings* AValue) { FItems->Assign(AValue); }
  int GetItemIndex() const noexcept { return FItemIndex; }
  // While loading the index is stored; otherwise an index outside -1..Count-1 or equal to the current one is
  // ignored; else stored, and the control invalidated.
  virtual void SetItemIndex(int AValue);
  bool GetMultiSelect() const noexcept { return FMultiSelect; }
  void SetMultiSelect(bool AValue) { FMultiSelect = AValue; }
  // With MultiSelect, whether the entry's line is in the selection; else whether it is ItemIndex.
  bool GetSelected(int AIndex) const;
  void SetSelected(int AIndex, bool AValue);
  // Empties the selection and sets ItemIndex to -1.
  void ResetSelection();
  TKVFont* GetItemsFont() const noexcept { return FItemsFont.get(); }
  TKVFont* GetCaptionFont() const noexcept { return FCaptionFont.get(); }
  TKVFont* GetButtonsFont() const noexcept { return FButtonsFont.get(); }
  // The shown text and the posted value of entry AIndex.
  std::string EntryText(int AIndex) const;
  std::string EntryValue(int AIndex) const;

  // The posted order (see the unit's comment); an empty text changes nothing.
  virtual void SetValue(const std::string& AValue) override;
  // Stores the parameter; no event.
  void Submit(const std::string& AParam) override;
  // HTML name + "_VALUE", matched exactly.
  void GetInputControlNames(TStrings* ANames) override;
  bool IsForThisControl(const std::string& AName) override;
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;

  KV_PUBLISHED_READONLY(Items, GetItems)
  KV_PUBLISHED_PROP(ItemIndex, GetItemIndex, SetItemIndex)
  KV_PUBLISHED_PROP(MultiSelect, GetMultiSelect, SetMultiSelect)
  KV_PUBLISHED_VAR(Caption)
  KV_PUBLISHED_VAR(MoveUpCaption)
  KV_PUBLISHED_VAR(MoveDownCaption)
  KV_PUBLISHED_VAR(ButtonWidth)
  KV_PUBLISHED_READONLY(ItemsFont, GetItemsFont)
  KV_PUBLISHED_READONLY(CaptionFont, GetCaptionFont)
  KV_PUBLISHED_READONLY(ButtonsFont, GetButtonsFont)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_PROP(Enabled, Enabled, SetEnabled)
  KV_PUBLISHED_PROP(TabOrder, get_TabOrder, set_TabOrder)

 protected:
  // The first entry selected, single selection, focusable.
  void InitControl() override;

 private:
  // The style of a button: the class's width, or the buttons' font and the width.
  std::string ButtonStyle(TKVBrowser ABrowser, int AWidth) const;

  std::unique_ptr<TStringList> FItems = std::make_unique<TStringList>();
  std::unique_ptr<TStringList> FSelection = std::make_unique<TStringList>();
  std::unique_ptr<TKVFont> FItemsFont = std::make_unique<TKVFont>();
  std::unique_ptr<TKVFont> FCaptionFont = std::make_unique<TKVFont>();
  std::unique_ptr<TKVFont> FButtonsFont = std::make_unique<TKVFont>();
  int FItemIndex = 0;
  bool FMultiSelect = false;
};

// Registers the control's script as a built-in file.
void RegisterOrderedListboxFiles();

}  // namespace korvella
