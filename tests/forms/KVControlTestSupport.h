// Shared stand-ins of the component and control tests: a container that lists what joins it and keeps a tab list,
// concrete controls for the abstract control classes, and a guard that frees components.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "Lib/forms/KVBaseHTML40Component.h"
#include "Lib/forms/KVBaseHTMLControl.h"
#include "Lib/forms/KVControl.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "platform/controls/Forms.h"

namespace korvella::test {

// A container as forms and regions behave towards their components: it lists each once, registers itself as a
// free notifier of framework components and unregisters on removal; it keeps a tab list and records what it is
// asked. TabOwnerForm / TabOwnerFrame / RealTabOrders are set by the tests.
class TTestContainer : public TKVControlSettings<TWinControl>,
                       public virtual IKVHTML40Container,
                       public virtual IKVTabListContainer,
                       public virtual IKVFreeNotification {
 public:
  KV_CLASS(TTestContainer, TWinControl)
  std::string Prefix;
  std::vector<TComponent*> Listed;
  TIndexedList<TComponent> Tabs;
  std::vector<TComponent*> Freed;
  std::vector<IKVHTML40Control*> ActiveControls;
  TComponent* OwnerFormOfTabs = nullptr;
  TComponent* OwnerFrameOfTabs = nullptr;
  std::vector<const TComponent*> RealTabOrders;
  bool RefreshFlag = false;
  // Also lists and unlists framework controls as they join and leave the children, as the container base does.
  bool ListsOnControlChange = false;

  // ---- IKVBaseContainer ----
  std::string ContainerName() override { return Name(); }
  std::string ContainerPrefix() override { return Prefix; }
  std::string ContainerClassname() override { return ClassName(); }
  void DoRender() override {}
  TComponent* InterfaceInstance() override { return this; }
  void KVAddComponent(TComponent* AComponent) override {
    if (KVFindComponent(AComponent) >= 0) return;
    Listed.push_back(AComponent);
    if (IKVBaseComponent* component = BaseComponentInterface(AComponent)) component->AddFreeNotifier(this);
  }
  void KVRemoveComponent(TComponent* AComponent) override {
    const auto it = std::find(Listed.begin(), Listed.end(), AComponent);
    if (it == Listed.end()) return;
    Listed.erase(it);
    if (IKVBaseComponent* component = BaseComponentInterface(AComponent)) component->RemoveFreeNotifier(this);
  }
  int KVFindComponent(TComponent* AComponent) override {
    const auto it = std::find(Listed.begin(), Listed.end(), AComponent);
    return it == Listed.end() ? -1 : static_cast<int>(it - Listed.begin());
  }
  TComponent* FindComponentByName(const std::string&) override { return nullptr; }
  TComponent* get_Component(int AIndex) override { return Listed.at(static_cast<std::size_t>(AIndex)); }
  int get_KVComponentsCount() override { return static_cast<int>(Listed.size()); }
  TKVContainerContext* InitContainerContext(TKVApplication*) override { return nullptr; }
  void RenderComponents(TKVContainerContext*, TKVPageContext40*) override {}
  TKVContainerContext* get_ContainerContext() override { return nullptr; }
  void set_ContainerContext(TKVContainerContext*) override {}
  bool CheckComponentForRender(TComponent*) override { return false; }

  // ---- IKVHTML40Container ----
  void SetActiveControl(IKVHTML40Control* AControl) override { ActiveControls.push_back(AControl); }
  void set_LayoutMgr(TKVContainerLayout*) override {}
  TKVContainerLayout* get_LayoutMgr() const override { return nullptr; }
  std::string GenerateControlPositions() override { return {}; }
  void RenderAsyncComponents(TKVContainerContext*, TKVPageContext40*) override {}
  int getTabOrder() const override { return -1; }
  void setTabOrder(int) override {}

  // ---- IKVTabListContainer ----
  TIndexedList<TComponent>& TabList() override { return Tabs; }
  TComponent* TabOwnerForm() override { return OwnerFormOfTabs; }
  TComponent* TabOwnerFrame() override { return OwnerFrameOfTabs; }
  int RealTabOrder(const TComponent* AComponent) override {
    const auto it = std::find(RealTabOrders.begin(), RealTabOrders.end(), AComponent);
    return it == RealTabOrders.end() ? -1 : static_cast<int>(it - RealTabOrders.begin());
  }

  // ---- IKVFreeNotification ----
  void Freeing(TComponent* AComponent) override { Freed.push_back(AComponent); }

 protected:
  void CMControlChange(TControl* AControl, bool AInserting) override {
    if (!ListsOnControlChange || !isBaseComponent(AControl)) return;
    if (AInserting)
      KVAddComponent(AControl);
    else
      KVRemoveComponent(AControl);
  }
  // A container that goes first takes itself off the notifier lists of what it still lists.
  void Dispose(bool Freeing) override {
    for (TComponent* component : Listed)
      if (IKVBaseComponent* listed = BaseComponentInterface(component)) listed->RemoveFreeNotifier(this);
    Listed.clear();
    inherited::Dispose(Freeing);
  }
};

// A container that is also an asynchronous component with a refresh flag (a region).
class TTestRegion : public TTestContainer, public virtual IKVHTML40Component {
 public:
  KV_CLASS(TTestRegion, TTestContainer)
  TComponent* InterfaceInstance() override { return this; }
  bool get_DoRefreshControl() const override { return RefreshFlag; }
  void set_DoRefreshControl(bool AValue) override { RefreshFlag = AValue; }
  std::string RenderCSSClass(TKVCompContext*) override { return {}; }
  std::string RenderStyle(TKVCompContext*) override { return {}; }
  void RenderScripts(TKVCompContext*) override {}
  TOwned<TKVXMLTag> RenderAsyncComponent(TKVCompContext*) override { return nullptr; }
  void AddAsyncStyle(TKVXMLTag*, const std::string&) override {}
  bool WantsSubmitValidation() override { return false; }
  // ---- IKVBaseComponent, IKVBaseHTMLComponent ----
  TStrings* get_ExtraTagParams() const override { return nullptr; }
  void set_ExtraTagParams(const TStrings*) override {}
  bool SupportsSubmit() override { return false; }
  bool SupportsInput() override { return false; }
  TOwned<TKVMarkupLanguageTag> RenderMarkupLanguageTag(TKVCompContext*) override { return nullptr; }
  void AddFreeNotifier(TObject*) override {}
  void RemoveFreeNotifier(TObject*) override {}
  std::string get_ComponentName() const override { return Name(); }
  std::string get_HTMLName() const override { return Name(); }
  TKVOnHTMLTag get_OnHTMLTag() const override { return {}; }
  void set_OnHTMLTag(const TKVOnHTMLTag&) override {}
  bool NeedsFormTag() const override { return false; }
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext*) override { return nullptr; }
  void MakeHTMLTag(TKVHTMLTag*, TKVRenderStream&) override {}
  std::string MakeHTMLTag(TKVHTMLTag*) override { return {}; }
  void DoHTMLTag(TKVHTMLTag*) override {}
};

// An input and submit control (declares the interfaces through TKVControl).
class TTestEdit : public TKVControl {
 public:
  KV_CLASS(TTestEdit, TKVControl)
  void MakeFocusable() { FFocusable = true; }
};

// A control of the library that declares neither input nor submit.
class TTestLabel : public TKVCustomControl {
 public:
  KV_CLASS(TTestLabel, TKVCustomControl)
};

// The HTML control base, counting its invalidations; declares no further interface.
class TTestHTMLControl : public TKVBaseHTMLControl {
 public:
  KV_CLASS(TTestHTMLControl, TKVBaseHTMLControl)
  int Invalidations = 0;
  void Invalidate() override {
    inherited::Invalidate();
    ++Invalidations;
  }
};

// Frees the components it holds, last first, at the end of the test.
class TFreeList {
 public:
  TFreeList() = default;
  TFreeList(const TFreeList&) = delete;
  TFreeList& operator=(const TFreeList&) = delete;
  ~TFreeList() {
    while (!FItems.empty()) {
      Free(FItems.back());
      FItems.pop_back();
    }
  }
  template <class T>
  T* Keep(T* AItem) {
    FItems.push_back(AItem);
    return AItem;
  }

 private:
  std::vector<TObject*> FItems;
};

// A component of class T owned by AOwner, named AName (when given).
template <class T>
T* Make(TComponent* AOwner, const std::string& AName = {}) {
  T* component = TComponent::Create<T>(AOwner);
  if (!AName.empty()) component->SetName(AName);
  return component;
}

}  // namespace korvella::test
