// A page form that writes its whole page itself (a bare page, a form of a test): it is an HTML 4.0 page form to its
// session (the size probe, the browser size, messages) but lists no components of its own. The container side of
// IKVHTML40Form answers "nothing here"; the start-up code and the page context are the form's own.
//
//   class TStatusPage : public TKVWholePageForm<TKVBaseForm> {
//    public:
//     KV_CLASS(TStatusPage, TKVBaseForm)
//     void GenerateForm(TKVRenderStream* AStream) override;   // writes the page, InitProc() in its script
//   };
#pragma once

#include <memory>
#include <string>

#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/forms/KVRenderContext.h"

namespace korvella {

template <class Base>
class TKVWholePageForm : public Base, public virtual IKVHTML40Form {
  static_assert(std::is_base_of_v<TKVBaseForm, Base>, "a page form is a form");

 public:
  // ---- IKVHTML40Form ------------------------------------------------------------------------------------------------
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override {
    Base::SetBounds(ALeft, ATop, AWidth, AHeight);
  }
  void AddToInitProc(const std::string& AScript) override { FInitProc += AScript; }
  // Made on first use for the session the form works for.
  TKVPageContext40* get_PageContext() override {
    if (!FPageContext) FPageContext = std::make_unique<TKVPageContext40>(this->GetWebApplication());
    return FPageContext.get();
  }
  // The start-up code collected so far; the page writer clears it once the page has it.
  const std::string& InitProc() const noexcept { return FInitProc; }
  void ClearInitProc() noexcept { FInitProc.clear(); }
  // Frees the page context once a page is written; the next use makes a new one.
  void ReleasePageContext() noexcept { FPageContext.reset(); }

  // ---- IKVBaseContainer, IKVHTML40Container: no components ----------------------------------------------------------
  std::string ContainerName() override { return this->Name(); }
  std::string ContainerPrefix() override { return {}; }
  std::string ContainerClassname() override { return this->ClassName(); }
  void DoRender() override {}
  TComponent* InterfaceInstance() override { return this; }
  void KVAddComponent(TComponent* /*AComponent*/) override {}
  void KVRemoveComponent(TComponent* /*AComponent*/) override {}
  int KVFindComponent(TComponent* /*AComponent*/) override { return -1; }
  TComponent* FindComponentByName(const std::string& /*AName*/) override { return nullptr; }
  TComponent* get_Component(int /*AIndex*/) override { return nullptr; }
  int get_KVComponentsCount() override { return 0; }
  TKVContainerContext* InitContainerContext(TKVApplication* /*ASession*/) override { return nullptr; }
  void RenderComponents(TKVContainerContext* /*AContainerContext*/, TKVPageContext40* /*APageContext*/) override {}
  TKVContainerContext* get_ContainerContext() override { return nullptr; }
  void set_ContainerContext(TKVContainerContext* /*AContext*/) override {}
  bool CheckComponentForRender(TComponent* /*AComponent*/) override { return false; }
  void SetActiveControl(IKVHTML40Control* /*AControl*/) override {}
  void set_LayoutMgr(TKVContainerLayout* /*AValue*/) override {}
  TKVContainerLayout* get_LayoutMgr() const override { return nullptr; }
  std::string GenerateControlPositions() override { return {}; }
  void RenderAsyncComponents(TKVContainerContext* /*AContainerContext*/, TKVPageContext40* /*APageContext*/) override {}

 private:
  std::string FInitProc;
  std::unique_ptr<TKVPageContext40> FPageContext;
};

}  // namespace korvella
