// The HTML 4.0 container (the base of regions): its layout manager, its refresh flag, the asynchronous rendering of
// the components that changed, and the client positions sent after a server-side resize. The delegate that renders
// the asynchronous updates serves forms too.
#pragma once

#include <memory>
#include <string>

#include "Lib/forms/KVChangeList.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/forms/KVHTMLContainer.h"
#include "Lib/forms/KVXMLTag.h"

namespace korvella {

class TKVPageContext40;

// Collects and renders the asynchronous updates of a container (a form or a region).
class TKVHTML40ContainerImplementation : public TObject {
 public:
  KV_CLASS(TKVHTML40ContainerImplementation, TObject)
  explicit TKVHTML40ContainerImplementation(TKVContainer* AContainer) : FContainer(AContainer) {}

  TKVContainer* Container() const noexcept { return FContainer; }

  // Registers in AContainerContext, in tab order, the update element of every component of the container's tree
  // that changed (its refresh flag, or RequiresRefresh for a control); nested HTML 4.0 containers render theirs
  // first. A component reached twice yields one element.
  void RenderAsyncComponents(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext);

 private:
  void CollectCandidates(TComponent* AComponent, std::vector<TComponent*>& ACandidates);
  bool CollectNoted(std::vector<TComponent*>& AKept);

  TKVContainer* FContainer;
};

class TKVHTML40Container : public TKVHTMLContainer, public virtual IKVHTML40Container {
 public:
  KV_CLASS(TKVHTML40Container, TKVHTMLContainer)
  // Set when the container must be sent in the next asynchronous update.
  bool get_DoRefreshControl() const noexcept { return FDoRefreshControl; }
  // Setting it tells the root of the tree (see KVChangeList.h).
  void set_DoRefreshControl(bool AValue) {
    const bool marked = AValue && !FDoRefreshControl;
    FDoRefreshControl = AValue;
    if (marked) NoteRefreshFlagSet(this);
  }

  // ---- IKVHTML40Container -----------------------------------------------------------------------------------------
  // Handed on up to the form.
  void SetActiveControl(IKVHTML40Control* AControl) override;
  // Unbinds the manager held so far and binds AValue to this container.
  void set_LayoutMgr(TKVContainerLayout* AValue) override { BindLayoutMgr(AValue); }
  TKVContainerLayout* get_LayoutMgr() const override { return LayoutMgr(); }
  // With the refresh flag set, a line that moves the client object of every visible HTML 4.0 control listed here to
  // its rectangle; then the positions of every visible nested HTML 4.0 container.
  std::string GenerateControlPositions() override;
  void RenderAsyncComponents(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) override;

  // ---- asynchronous rendering -------------------------------------------------------------------------------------
  // The container's own update element; nothing here.
  virtual TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext);
  // RenderAsync.
  virtual TOwned<TKVXMLTag> RenderAsyncComponent(TKVCompContext* AContext);
  // Nothing here.
  virtual void AddAsyncStyle(TKVXMLTag* ATag, const std::string& AStyle);

  TKVHTML40ContainerImplementation* HTML40Implementation() const noexcept { return FHTML40Implementation.get(); }

 protected:
  // The container defaults, then the delegate.
  void InitControl() override;

 private:
  std::unique_ptr<TKVHTML40ContainerImplementation> FHTML40Implementation;
  bool FDoRefreshControl = false;
};

}  // namespace korvella
