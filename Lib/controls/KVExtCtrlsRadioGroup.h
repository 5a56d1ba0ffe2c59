// The radio group: one radio button per line of Items, posting the index of the chosen one under HTML name +
// "_INPUT". A posted index that differs from ItemIndex selects it and raises OnClick; the submit itself raises
// nothing. Its asynchronous element lists the items (escaped) with the chosen one marked.
#pragma once

#include <memory>
#include <string>

#include "Lib/forms/KVControl.h"
#include "platform/rtl/StringList.h"

namespace korvella {

// One choice a line, or all choices on one line.
KV_ENUM(TKVRadioGroupLayout, glVertical, glHorizontal)

class TKVCustomRadioGroup : public TKVCustomControl,
                            public virtual IKVInputControl,
                            public virtual IKVInputControl40,
                            public virtual IKVSubmitControl {
 public:
  KV_CLASS(TKVCustomRadioGroup, TKVCustomControl)
  TStringList* GetItems() const noexcept { return FItems.get(); }
  // Copies the lines and invalidates.
  void SetItems(const TStrings* AValue);
  int GetItemIndex() const noexcept { return FItemIndex; }
  // Stores the index; a change sets the refresh flag.
  void SetItemIndex(int AValue);
  TKVRadioGroupLayout GetLayout() const noexcept { return FLayout; }
  void SetLayout(TKVRadioGroupLayout AValue);

  // A posted index: a change is applied, the group invalidated and OnClick raised. An index outside -1..Count-1
  // changes nothing and is reported to the form as a failed value.
  void SetValue(const std::string& AValue) override;
  // Stores the parameter only: a changed value raises OnClick, not the submit.
  void Submit(const std::string& AParam) override;
  void DoClick() override {}
  // HTML name + "_INPUT", matched exactly.
  void GetInputControlNames(TStrings* ANames) override;
  bool IsForThisControl(const std::string& AName) override;
  void HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) override;
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  // The inherited style; all on one line for the horizontal layout.
  std::string RenderStyle(TKVCompContext* AContext) override;

  KV_PUBLISHED_VAR(OnClick)
  KV_PUBLISHED_PROP(Confirmation, GetConfirmation, SetConfirmation)
  KV_PUBLISHED_PROP(SubmitOnAsyncEvent, get_SubmitOnAsyncEvent, set_SubmitOnAsyncEvent)

 protected:
  // The items' changes invalidate the group; a form tag, 89 by 112 pixels, the first item chosen, vertical.
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;

 private:
  std::unique_ptr<TStringList> FItems = std::make_unique<TStringList>();
  int FItemIndex = 0;
  TKVRadioGroupLayout FLayout = glVertical;
};

class TKVRadioGroup : public TKVCustomRadioGroup {
 public:
  KV_CLASS(TKVRadioGroup, TKVCustomRadioGroup)
  KV_PUBLISHED_PROP(Editable, get_Editable, set_Editable)
  KV_PUBLISHED_PROP(Enabled, Enabled, SetEnabled)
  KV_PUBLISHED_READONLY(Font, get_WebFont)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_PROP(ItemIndex, GetItemIndex, SetItemIndex)
  KV_PUBLISHED_READONLY(Items, GetItems)
  KV_PUBLISHED_PROP(Layout, GetLayout, SetLayout)
  KV_PUBLISHED_READONLY(ScriptEvents, get_ScriptEvents)
  KV_PUBLISHED_PROP(TabOrder, get_TabOrder, set_TabOrder)
};

}  // namespace korvella
