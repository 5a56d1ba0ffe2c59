// The two selection controls over a list of text items: the combo box (a browser drop-down, or in the enhanced
// style a scripted drop-down of its own) and the list box (a select of several lines, optionally with multiple
// selection). TKVCustomListCombo holds what both share: the items, the selected index, the no-selection entry, the
// name=value convention (ItemsHaveValues: the name is shown, the value posted) and OnChange.
//
// A posted index outside -1..Count-1 changes nothing and is reported to the form as a failed value; a multiple
// selection never writes outside its flags. The list box keeps its selection in the items' own flags
// (TKVStringList2), so that the selection follows its items through inserts, deletes, exchanges and sorting.
#pragma once

#include <memory>
#include <string>

#include "Lib/core/KVFileReference.h"
#include "Lib/forms/KVControl.h"
#include "platform/rtl/KVStringList2.h"

namespace korvella {

class TKVCustomListCombo : public TKVCustomControl {
 public:
  KV_CLASS(TKVCustomListCombo, TKVCustomControl)
  std::string NoSelectionText;
  // The page refuses to submit while nothing is selected.
  bool Required = false;
  // The client object hides the control while a menu is open.
  bool AutoHideOnMenuActivation = false;
  TNotifyEvent OnChange;

  // The items, made by InitItems on first use.
  TKVStringList2* GetItems() const;
  const TKVStringList2* ReadItems() const { return GetItems(); }
  // Copies the lines; a shorter or empty list drops the selection first.
  void SetItems(const TStrings* AValue);
  int GetItemIndex() const noexcept { return FItemIndex; }
  // While loading the index is stored as it is. Otherwise an index outside -1..Count-1 or equal to the current one
  // changes nothing; else it is stored, the control invalidated, and OnChange raised while a callback runs.
  virtual void SetItemIndex(int AValue);
  bool GetRequireSelection() const noexcept { return FRequireSelection; }
  virtual void SetRequireSelection(bool AValue) { FRequireSelection = AValue; }
  bool GetItemsHaveValues() const noexcept { return FItemsHaveValues; }
  void SetItemsHaveValues(bool AValue);
  TKVColor GetBGColor() const noexcept { return FBGColor; }
  void SetBGColor(TKVColor AValue);
  TKVColor GetFocusColor() const noexcept { return FFocusColor; }
  void SetFocusColor(TKVColor AValue) { FFocusColor = AValue; }
  bool GetUseSize() const noexcept { return FUseSize; }
  // Sets RenderSize as well.
  void SetUseSize(bool AValue);
  bool GetSorted() const;
  void SetSorted(bool AValue);
  // SetItemIndex(-1), then the items are emptied.
  virtual void Clear();

  // The shown text and the posted value of item AIndex. With ItemsHaveValues the value is the part after the
  // first "=", or the whole item when it holds none.
  std::string ItemText(int AIndex) const;
  std::string ItemValue(int AIndex) const;
  // The index of the first item whose value equals AValue exactly; -1 when none.
  int IndexOfValue(std::string_view AValue) const;
  // The shown text of the selected item; "" (and no selection) when the index lies past the items.
  std::string getText() const override;

  // Whether the change submit goes into the tag rather than the client events (the browser's user agent decides).
  virtual bool RenderOnChangeIntoTag(const std::string& AUserAgent) const;
  bool get_ShouldRenderTabOrder() const override { return get_Editable() || !get_NonEditableAsLabel(); }
  void RenderScripts(TKVCompContext* AContext) override;
  void HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) override;
  std::string RenderStyle(TKVCompContext* AContext) override;

  KV_PUBLISHED_PROP(Enabled, Enabled, SetEnabled)
  KV_PUBLISHED_PROP(BGColor, GetBGColor, SetBGColor)
  KV_PUBLISHED_READONLY(Font, get_WebFont)
  KV_PUBLISHED_PROP(FocusColor, GetFocusColor, SetFocusColor)
  KV_PUBLISHED_VAR(AutoHideOnMenuActivation)
  KV_PUBLISHED_PROP(ItemsHaveValues, GetItemsHaveValues, SetItemsHaveValues)
  KV_PUBLISHED_VAR(NoSelectionText)
  KV_PUBLISHED_VAR(Required)
  KV_PUBLISHED_PROP(RequireSelection, GetRequireSelection, SetRequireSelection)
  KV_PUBLISHED_READONLY(ScriptEvents, get_ScriptEvents)
  KV_PUBLISHED_VAR(OnChange)
  KV_PUBLISHED_PROP(UseSize, GetUseSize, SetUseSize)
  KV_PUBLISHED_READONLY(ExtraTagParams, get_ExtraTagParams)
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
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncSelect, aeSelect)

 protected:
  // No colours, a form tag, selection required, "-- No Selection --", nothing selected, focusable, sized.
  void InitControl() override;
  // Makes the items; the list box connects their selection to itself.
  virtual void InitItems();
  // The no-selection entry goes first: nothing is selected, or a selection is not required.
  bool OffersNoSelection() const { return FItemIndex == -1 || !FRequireSelection; }
  bool ShownAsLabel() const { return !get_Editable() && get_NonEditableAsLabel(); }
  // The posted index read from AText: a number, -1 for no number. EKVException for a number outside -1..Count-1.
  int PostedIndex(std::string_view AText) const;
  // A label of the control's name, colour, font and size showing ACaption, as the control's page markup.
  TOwned<TKVHTMLTag> RenderAsLabel(TKVCompContext* AContext, const std::string& ACaption, bool AScriptEvents);
  // The "items" child of an asynchronous element: the no-selection entry when AWithNoSelection, then the items.
  void RenderAsyncItems(TKVXMLTag* ATag, bool AWithNoSelection);
  // Whether item AIndex is rendered selected; the list box's multiple selection overrides it.
  virtual bool ItemSelected(int AIndex) const { return AIndex == FItemIndex; }
  // An OPTION per item (after the no-selection entry when AWithNoSelection) into ASelect, each with its value.
  void RenderOptions(TKVHTMLTag* ASelect, bool AWithNoSelection);
  // The user agent of the request being served; "" without one.
  static std::string RequestUserAgent(TKVApplication* ASession);

  mutable std::unique_ptr<TKVStringList2> FItems;
  int FItemIndex = -1;

 private:
  bool FRequireSelection = true;
  bool FItemsHaveValues = false;
  bool FUseSize = true;
  TKVColor FBGColor = clNone;
  TKVColor FFocusColor = clNone;
};

// A drop-down, or a scripted drop-down of its own.
KV_ENUM(TKVCustomComboBoxStyle, csNormal, csEnhanced)

class TKVCustomComboBox : public TKVCustomListCombo,
                          public virtual IKVInputControl,
                          public virtual IKVInputControl40,
                          public virtual IKVSubmitControl {
 public:
  KV_CLASS(TKVCustomComboBox, TKVCustomListCombo)
  TKVCustomComboBoxStyle Style = csNormal;
  // The colour of the enhanced drop-down's button.
  TKVColor ButtonColor = clBtnFace;
  // The enhanced button's picture; the built-in arrow while empty.
  TKVFileReference* GetButtonImage() const noexcept { return FButtonImage.get(); }

  // With ItemsHaveValues the item whose value equals the text exactly, else -1; without, the number before the
  // first ",". The refresh flag is cleared: the browser shows the choice already.
  void SetValue(const std::string& AValue) override;
  // Stores the parameter and raises OnChange.
  void Submit(const std::string& AParam) override;
  bool RenderOnChangeIntoTag(const std::string& AUserAgent) const override;
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  // The element "KVCOMBOBOX". A drop-down of the browser's own that the page shows as such takes the read-only
  // flag and the items; the scripted drop-down, a label, or an element of another kind than the page shows is sent
  // whole instead ("outerhtml": the element as the page writes it, which takes the old one's place), since the page
  // builds them from markup the items do not update. Then the common properties.
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;

  KV_PUBLISHED_VAR(Style)
  KV_PUBLISHED_VAR(ButtonColor)
  KV_PUBLISHED_READONLY(ButtonImage, GetButtonImage)
  KV_PUBLISHED_VAR(DoSubmitValidation)
  KV_PUBLISHED_PROP(Editable, get_Editable, set_Editable)
  KV_PUBLISHED_PROP(NonEditableAsLabel, get_NonEditableAsLabel, set_NonEditableAsLabel)
  KV_PUBLISHED_PROP(SubmitOnAsyncEvent, get_SubmitOnAsyncEvent, set_SubmitOnAsyncEvent)
  KV_PUBLISHED_PROP(TabOrder, get_TabOrder, set_TabOrder)

 protected:
  // 121 by 21 pixels, the normal style.
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;

 private:
  TOwned<TKVHTMLTag> RenderNormal(TKVCompContext* AContext);
  TOwned<TKVHTMLTag> RenderEnhanced(TKVCompContext* AContext);
  // The value the enhanced drop-down writes into its field for item AIndex (-1: no selection), as a script
  // expression: the number, or with ItemsHaveValues the value as a string literal.
  std::string ScriptValue(int AIndex) const;

  // What the combo's element on the page is: none rendered yet, the browser's drop-down, the scripted one or a label.
  enum class TPageElement { None, Select, Enhanced, Label };
  TPageElement ElementNow() const;
  TPageElement FPageElement = TPageElement::None;
  std::unique_ptr<TKVFileReference> FButtonImage = std::make_unique<TKVFileReference>();
};

class TKVComboBox : public TKVCustomComboBox {
 public:
  KV_CLASS(TKVComboBox, TKVCustomComboBox)
  KV_PUBLISHED_PROP(ItemIndex, GetItemIndex, SetItemIndex)
  KV_PUBLISHED_READONLY(Items, GetItems)
  KV_PUBLISHED_PROP(Sorted, GetSorted, SetSorted)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
};

class TKVCustomListbox : public TKVCustomListCombo,
                         public virtual IKVInputControl,
                         public virtual IKVInputControl40,
                         public virtual IKVSubmitControl {
 public:
  KV_CLASS(TKVCustomListbox, TKVCustomListCombo)
  // Stored only.
  int MaxItems = 0;
  TNotifyEvent OnDblClick;

  bool GetMultiSelect() const noexcept { return FMultiSelect; }
  // True clears RequireSelection; invalidates.
  void SetMultiSelect(bool AValue);
  // True also clears MultiSelect.
  void SetRequireSelection(bool AValue) override;
  // With MultiSelect, the item's flag; else whether it is ItemIndex.
  bool GetSelected(int AIndex) const;
  void SetSelected(int AIndex, bool AValue);
  void ResetSelection();
  // A mouse press on the list marks it for the next update: the browser may have changed what it shows. The list's
  // asynchronous mouse-down event (sent when OnAsyncMouseDown is assigned) runs it before the application's handler.
  void MouseDownEvent(TObject* ASender, TKVApplication* ASession);
  // The inherited index; with MultiSelect the new index is marked selected too.
  void SetItemIndex(int AValue) override;
  // The first element (before the first ",") is the index or value of ItemIndex; with MultiSelect each further
  // element marks an item selected, and the rest are unselected.
  void SetValue(const std::string& AValue) override;
  // Stores the parameter, raises OnChange, then OnDblClick for "DblClick", else OnClick.
  void Submit(const std::string& AParam) override;
  void HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) override;
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  // A mouse press sent asynchronously: MouseDownEvent.
  void AsyncEventHook(TKVAsyncEventKind AKind, TStringList& AParams) override;

  KV_PUBLISHED_VAR(OnClick)
  KV_PUBLISHED_VAR(OnDblClick)
  KV_PUBLISHED_PROP(Confirmation, GetConfirmation, SetConfirmation)
  KV_PUBLISHED_VAR(DoSubmitValidation)
  KV_PUBLISHED_PROP(Editable, get_Editable, set_Editable)
  KV_PUBLISHED_PROP(TabOrder, get_TabOrder, set_TabOrder)
  KV_PUBLISHED_PROP(SubmitOnAsyncEvent, get_SubmitOnAsyncEvent, set_SubmitOnAsyncEvent)
  KV_PUBLISHED_VAR(MaxItems)

 protected:
  // 121 by 121 pixels, single selection.
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;
  // The items keep selection flags; emptied, they drop the selected index. The list is marked for the next update
  // as soon as its items start changing, not only once they have.
  void InitItems() override;
  bool ItemSelected(int AIndex) const override { return GetSelected(AIndex); }

 private:
  // The index an element of the posted text names: by value with ItemsHaveValues, else as a number.
  int ElementIndex(std::string_view AElement) const;

  bool FMultiSelect = false;
};

class TKVListbox : public TKVCustomListbox {
 public:
  KV_CLASS(TKVListbox, TKVCustomListbox)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_PROP(ItemIndex, GetItemIndex, SetItemIndex)
  KV_PUBLISHED_READONLY(Items, GetItems)
  KV_PUBLISHED_PROP(MultiSelect, GetMultiSelect, SetMultiSelect)
  KV_PUBLISHED_PROP(Sorted, GetSorted, SetSorted)
};

// Registers the enhanced combo box's button picture as a built-in file.
void RegisterListboxFiles();

}  // namespace korvella
