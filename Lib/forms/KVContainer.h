// The framework container above the container base: the list of its components (forms, regions and tab pages hold
// their controls this way), names by which templates and submit processing find it, the render notification, the
// full-render walk that turns every component into a tag in its component context, and the tab list.
//
// A component joins the list when it is placed on the container (or, for a non-visual component, when the container
// owns it) and leaves it when it goes; the container is told when a listed component is freed. The walk renders the
// components in tab order: equal tab orders keep the order of the list, so a page renders the same way every time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Lib/forms/KVBaseControl.h"
#include "Lib/forms/KVBaseHTMLControl.h"
#include "Lib/forms/KVBaseInterfaces.h"
#include "Lib/forms/KVBaseRenderContext.h"
#include "Lib/forms/KVFreeWatch.h"
#include "Lib/forms/KVVCLBaseContainer.h"
#include "platform/rtl/PointerSet.h"

namespace korvella {

class TFrame;
class TKVCompContext;
class TKVContainerLayout;

// The name of the region that stands for a whole frame.
inline constexpr std::string_view KVFrameRegionName = "KVFrameRegion";

// The delegate that keeps a container's component list and the container context of the render in progress.
class TKVContainerImplementation : public TObject {
 public:
  KV_CLASS(TKVContainerImplementation, TObject)
  explicit TKVContainerImplementation(TComponent* AContainer) : FContainer(AContainer) {}
  ~TKVContainerImplementation() override;

  TComponent* Container() const noexcept { return FContainer; }

  // Lists AComponent once: a framework component under its ComponentName (and its TabOrder becomes its list index,
  // raising ERangeError above 32767; a control being read takes its tab order once it is placed), anything else under
  // its Name. The container becomes a free notifier of a
  // framework component. A listed component that is freed leaves the container (through the container's
  // KVRemoveComponent), also when its owner frees it together with the container: it is watched, unless it is a control
  // owned by the container, which hears of its end as its owner.
  // The names are worked out when the list is first asked for one (see KnownEntries): a component joins its
  // container before it takes its place there, and its name depends on that place; most forms are made, rendered
  // and freed without anyone looking a component up by name.
  void AddComponent(TComponent* AComponent);
  // Takes AComponent off the list and unregisters the container as its free notifier.
  void RemoveComponent(TComponent* AComponent);
  // AComponent was renamed: the names are worked out again when they are next asked for.
  void Rekey(const TComponent* AComponent);
  // The container's own rename changes the names of what it lists: the same for every entry.
  void RekeyAll() noexcept { FKeysKnown = false; }
  // Gives back the list's spare room once a form file's components are all listed: it grew by doubling, and a
  // session keeps it as long as its form lives.
  void ShrinkToFit() { FComponents.shrink_to_fit(); }
  // The list index of AComponent; -1 when it is not listed.
  int FindComponent(const TComponent* AComponent) const noexcept;
  int Count() const noexcept { return static_cast<int>(FComponents.size()); }
  // EListError outside the list.
  TComponent* Component(int AIndex) const;
  const std::string& Key(int AIndex) const;
  // The list itself: each component under the name it goes by now.
  const std::vector<std::pair<std::string, TComponent*>>& Entries() const { return KnownEntries(); }

  // The container context of the render in progress (owned; freed when replaced and with the delegate).
  TKVContainerContext* ContainerContext() const noexcept { return FContainerContext.get(); }
  // Stores AContext and hands back the one held so far (the caller frees it).
  TOwned<TKVContainerContext> ReplaceContainerContext(TKVContainerContext* AContext);

 private:
  void Freed(TComponent* AComponent);
  // The list with every name worked out for the place each component has now.
  const std::vector<std::pair<std::string, TComponent*>>& KnownEntries() const;

  TComponent* FContainer;
  // The names are filled in by KnownEntries; FKeysKnown tells whether they still hold.
  mutable std::vector<std::pair<std::string, TComponent*>> FComponents;
  mutable bool FKeysKnown = true;
  // Which components are listed, kept once the list is long (see TIndexedList).
  std::unique_ptr<TPointerSet<TComponent>> FListed;
  TOwned<TKVContainerContext> FContainerContext;
  TOwned<TKVFreeWatch> FWatch;
};

class TKVContainer : public TKVBaseContainer,
                     public virtual IKVBaseContainer,
                     public virtual IKVFreeNotification,
                     public virtual IKVTabListContainer {
 public:
  KV_CLASS(TKVContainer, TKVBaseContainer)
  KV_NOTIFIED_OF_REMOVALS
  // Fired on the form before every full render (DoRender).
  TNotifyEvent OnRender;
  KV_PUBLISHED_VAR(OnRender)

  // ---- IKVBaseContainer -------------------------------------------------------------------------------------------
  // The parent container's name + "." + Name; a form's Name, or the base of a numbered copy ("MainForm_2") when a
  // global form of that base name and of the same class exists.
  std::string ContainerName() override;
  // Appended to the names of the controls inside to make their HTML names; empty here.
  std::string ContainerPrefix() override { return {}; }
  // A form's class name; for a container inside another, the parent's ContainerClassname + "." + the class name;
  // otherwise Name. Templates are found by it.
  std::string ContainerClassname() override;
  // OnRender, then DoRender of every listed container (and of the containers of listed frames).
  void DoRender() override;
  TComponent* InterfaceInstance() override { return this; }
  void KVAddComponent(TComponent* AComponent) override;
  // Also takes the component off this container's tab list and, for an HTML control, off the tab lists of its owner
  // frame and owner form.
  void KVRemoveComponent(TComponent* AComponent) override;
  int KVFindComponent(TComponent* AComponent) override;
  // The first listed framework component of that ComponentName (ignoring case); else, during a render, the
  // container context's component of that (possibly dotted) name; else null.
  TComponent* FindComponentByName(const std::string& AName) override;
  TComponent* get_Component(int AIndex) override;
  int get_KVComponentsCount() override;
  // Null here: a container that makes no context of its own renders no children. Forms and regions make one.
  TKVContainerContext* InitContainerContext(TKVApplication* ASession) override;
  // The full-render walk (see KVContainer.cpp) into AContainerContext.
  void RenderComponents(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) override;
  TKVContainerContext* get_ContainerContext() override;
  // Frees the context held so far, and with it a temporary layout manager it used (one that is not LayoutMgr).
  void set_ContainerContext(TKVContainerContext* AContext) override;
  bool CheckComponentForRender(TComponent* /*AComponent*/) override { return false; }

  // ---- IKVFreeNotification: a listed component is being freed ---------------------------------------------------
  void Freeing(TComponent* AComponent) override;

  // ---- IKVTabListContainer ----------------------------------------------------------------------------------------
  TIndexedList<TComponent>& TabList() override { return FTabList; }
  TComponent* TabOwnerForm() override { return nullptr; }
  TComponent* TabOwnerFrame() override { return nullptr; }
  int RealTabOrder(const TComponent* /*AComponent*/) override { return -1; }

  // ---- new operations ---------------------------------------------------------------------------------------------
  // Whether the layout may reuse the tags of the walk; true here.
  virtual bool CacheControls() { return true; }
  // Whether a nested container's whole tree is to be sent again; false here.
  virtual bool CheckUpdateTree(TComponent* /*AComponent*/) { return false; }
  // Runs for every component the walk rendered, with its tag in AContext: forms and regions frame the controls
  // that use a frame and render their scripts. Nothing here.
  virtual void DoPostRenderProcessing(TKVCompContext* /*AContext*/, TComponent* /*AComponent*/) {}
  // The design-surface painter; none here.
  virtual TOwned<TKVPaintHandler> InitPaintHandler() { return nullptr; }
  // The painter made while designing; null at run time and for containers without one.
  TKVPaintHandler* PaintHandler() const noexcept { return FPaintHandler.get(); }
  // Whether the container is a form (the form base answers true).
  virtual bool IsForm() const { return false; }

  // The first visible upload control in the container's tree, depth first: through the visible containers, the
  // forms and the visible frames in it. While the container's walk runs the tree does not change, so the answer is
  // worked out once per render.
  TComponent* FirstUploadControl();
  // Every visible upload control of the same tree, in the same order.
  std::vector<TComponent*> UploadControls();

  // The room the layout gives what it writes next for this container (a form's whole page, another container's
  // contents): the size of the last one, rounded up to whole KiB (0 before the first), so that about as much again
  // is written without growing its buffer step by step.
  std::size_t RenderRoom() const noexcept { return std::size_t{FRenderRoomKiB} << 10; }
  void NoteRenderSize(std::size_t ABytes) noexcept {
    FRenderRoomKiB = static_cast<std::uint16_t>(std::min<std::size_t>((ABytes + 1023) >> 10, UINT16_MAX));
  }

  TKVContainerImplementation* ContainerImplementation() const noexcept { return FImplementation.get(); }
  // The layout manager; null when none. Set through set_LayoutMgr of the HTML 4.0 container or the form.
  TKVContainerLayout* LayoutMgr() const noexcept { return FLayoutMgr; }

  // The canvas the container is drawn on in the designer, made on first use.
  TKVDesignCanvas* get_Canvas() override;
  // Design time only: the painter when there is one.
  void Paint() override;
  // The base behaviour, then the tab list in ascending order of the stored tab orders (equal ones keep their order).
  void Loaded() override;
  // Also lists the container, and what it lists, under the names they go by after the rename.
  void SetName(const std::string& NewName) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Leaves the old parent container's list and joins the new one's.
  void ParentChanging(TWinControl* AOldParent, TWinControl* ANewParent) override;

 protected:
  // The delegate and the tab list, then the base defaults.
  void InitControl() override;
  // The painter while designing.
  void InitDesignTime() override;
  // Frees the painter; un-parents and frees every listed control that has a parent; frees the render's context.
  void Dispose(bool Freeing) override;
  // Binds ALayout (nil: none) to this container, unbinding the one held so far.
  void BindLayoutMgr(TKVContainerLayout* ALayout);

  // What forms and regions do for their own render (their InitContainerContext and DoPostRenderProcessing):
  // A new container context for ASession, stored as the container's, laid out by LayoutMgr (bound again) when it is
  // able, else by a default form layout made for this render (owned by the container, freed with the context).
  TKVContainerContext* NewRenderContext(TKVApplication* ASession);
  // An HTML 4.0 control with UseFrame gets the default frame around its tag while the layout allows frames; unless
  // the session has ended, an HTML 4.0 component then renders its scripts into AContext.
  void FrameAndRenderScripts(TKVCompContext* AContext, TComponent* AComponent);

 private:
  void SortTabList();

  std::unique_ptr<TKVContainerImplementation> FImplementation;
  TIndexedList<TComponent> FTabList;
  TKVContainerLayout* FLayoutMgr = nullptr;
  TOwned<TKVPaintHandler> FPaintHandler;
  std::unique_ptr<TKVDesignCanvas> FDesignCanvas;
  // The render in progress and what it found out once.
  int FRenderDepth = 0;
  bool FUploadSearched = false;
  // See RenderRoom; in KiB, to fit beside the flag above.
  std::uint16_t FRenderRoomKiB = 0;
  TComponent* FUploadControl = nullptr;
};

// Tells the containers that may list AComponent (its parent for a control, else its owner) that it was renamed: a
// container finds what it lists by the names they had when they joined.
void NoteListedComponentRenamed(TComponent* AComponent);

// The tab order the walks sort by: a component's TabOrder, a frame's region's, otherwise 0.
int TabOrderCompareKey(TComponent* AComponent);
// Sorts by TabOrderCompareKey; equal tab orders keep the order they were collected in.
void SortByTabOrder(std::vector<TComponent*>& AItems);
// What a frame contributes to a walk: the region standing for it ("KVFrameRegion"), else the framework components it
// owns that are placed on it.
void AppendFrameComponents(TFrame* AFrame, std::vector<TComponent*>& AItems);

}  // namespace korvella
