// A framework container that has a place of its own in the tab order of its form (regions, tab controls): it finds
// the form and frame whose tab lists order it and the controls inside it.
#pragma once

#include "Lib/forms/KVContainer.h"
#include "Lib/forms/KVHTMLTag.h"

namespace korvella {

class TKVHTMLContainer : public TKVContainer, public virtual IKVTabOrder {
 public:
  KV_CLASS(TKVHTMLContainer, TKVContainer)
  // ---- tab order ----------------------------------------------------------------------------------------------------
  // The stored tab order (-1: none); the tab list orders containers by it after loading.
  int StoredTabOrder() const noexcept { return FTabOrder; }
  // Without an owner form the stored value; otherwise the index in the owner form's tab list, where the container
  // first appends itself when it is missing.
  int getTabOrder() const override;
  // With an owner form the container moves within the form's tab list: appended while loading, for -1 and for an
  // index at or beyond the list's end (the stored value becomes its new index), else inserted there. Any value other
  // than -1 becomes the stored value.
  void setTabOrder(int AValue) override;
  int get_TabOrder() const override { return getTabOrder(); }
  void set_TabOrder(int AValue) override { setTabOrder(AValue); }
  // The index in the owner form's page-wide tab list of the render in progress; -1 without one.
  int get_RealTabOrder() const override;
  bool get_ShouldRenderTabOrder() const override { return true; }
  bool get_HasTabOrder() const override { return true; }

  // The form whose tab list orders the container: the parent when it is a form, the parent's when the parent is an
  // HTML container, for a parent frame the frame's parent (a form) or that container's; null otherwise.
  TComponent* OwnerForm() const;
  // The container standing for the frame whose tab list orders the controls inside: the parent's when the parent is
  // an HTML container, this container when the parent is a frame; null otherwise.
  TComponent* OwnerFrame() const;
  TComponent* TabOwnerForm() override { return OwnerForm(); }
  TComponent* TabOwnerFrame() override { return OwnerFrame(); }

  // ---- rendering ------------------------------------------------------------------------------------------------------
  // The container's own tag; nothing here.
  virtual TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext);
  // RenderHTML.
  virtual TOwned<TKVMarkupLanguageTag> RenderMarkupLanguageTag(TKVCompContext* AContext);

  // A frame joined or left, a first parent, or a move to a container of another form: the container goes to the end
  // of its form's tab list.
  void AfterParentChanging(TWinControl* AOldParent, TWinControl* ANewParent) override;

 private:
  // setTabOrder; false when no form's tab list holds the container.
  bool TakeTabPlace(int AValue);

  std::int16_t FTabOrder = -1;
};

}  // namespace korvella
