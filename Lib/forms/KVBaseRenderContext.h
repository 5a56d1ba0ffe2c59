// The render contexts that one rendering passes down the tree of containers and components, in their base form:
// the page context (what belongs to the whole page; the HTML kinds are in KVRenderContext), the component context
// (one component's rendered tag) and the container context (the components of one container by name, with the
// aliases under which layouts, templates and submit processing find them).
//
// Lifetime: every context lives for one rendering. A container context owns the component contexts registered in
// it. It watches the components it registers: a component freed while it is registered leaves every list, so that
// lookups answer nil afterwards; its component context stays owned (it may still be in use) but forgets the
// component. A component context knows the container contexts that list it, and leaves their lists when it is
// freed, so that no list keeps a context that is gone.
//
// The session may be nil (rendering outside a request): the contexts then carry no session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Lib/core/KVTypes.h"
#include "Lib/forms/KVMarkupLanguageTag.h"
#include "platform/classes/Classes.h"
#include "platform/rtl/Object.h"

namespace korvella {

class TKVApplication;
class TKVBaseComponentContext;
class TKVContainerContext;
class TKVContainerLayout;

// What belongs to the whole page, for one rendering.
class TKVBasePageContext : public TObject {
 public:
  KV_CLASS(TKVBasePageContext, TObject)
  explicit TKVBasePageContext(TKVApplication* ASession) noexcept : FWebApplication(ASession) {}

  // The session the page is rendered for; nil when there is none.
  TKVApplication* WebApplication() const noexcept { return FWebApplication; }

  // Prepares the context for another use within the same request; with APartial only what a partial update
  // renders again is dropped. Nothing here.
  virtual void Clear(bool APartial);
  // Takes what a component collected while it rendered into the page. Nothing here.
  virtual void AppendContext(TKVBaseComponentContext* AContext);

 private:
  TKVApplication* FWebApplication;
};

// One component's part of a rendering: its tag and the contexts it renders in.
class TKVBaseComponentContext : public TObject {
 public:
  KV_CLASS(TKVBaseComponentContext, TObject)
  // The session is the container context's (nil without a container context).
  TKVBaseComponentContext(TComponent* AComponent, TKVBasePageContext* APageContext,
                          TKVContainerContext* AContainerContext);
  // Leaves the lists of the container contexts that hold it, then frees the tag.
  ~TKVBaseComponentContext() override;

  // Nil once the component has been freed while a container context held this context.
  TComponent* Component() const noexcept { return FComponent; }
  TKVBasePageContext* PageContext() const noexcept { return FPageContext; }
  TKVContainerContext* ContainerContext() const noexcept { return FContainerContext; }
  TKVApplication* WebApplication() const noexcept { return FWebApplication; }

  TKVMarkupLanguageTag* GetMLTag() const noexcept { return FMLTag.get(); }
  // The context owns ATag from now on. The tag held so far is freed, unless it is ATag itself or part of ATag's
  // tree (a tag wrapped into another one lives on inside the wrapper).
  void SetMLTag(TOwned<TKVMarkupLanguageTag> ATag);
  // Hands the tag to the caller (a tree that takes it in); the context holds none afterwards.
  TOwned<TKVMarkupLanguageTag> ReleaseMLTag() noexcept { return std::move(FMLTag); }

  // Set by a layout once it found that its component's HTML name leads to this context in this rendering: a later
  // pass over the same controls takes the context at once, without asking the component for its name again.
  bool NamedByHTMLName() const noexcept { return FNamedByHTMLName; }
  void NoteNamedByHTMLName() noexcept { FNamedByHTMLName = true; }

 private:
  friend class TKVContainerContext;

  void ForgetComponent() noexcept { FComponent = nullptr; }
  bool HeldBy(const TKVContainerContext* AHolder) const noexcept;
  void AddHolder(TKVContainerContext* AHolder);
  void RemoveHolder(TKVContainerContext* AHolder) noexcept;

  TComponent* FComponent;
  TKVBasePageContext* FPageContext;
  TKVContainerContext* FContainerContext;
  TKVApplication* FWebApplication;
  TOwned<TKVMarkupLanguageTag> FMLTag;
  // The container contexts whose lists name this context: nearly always one, kept without a list of its own; a
  // context placed in another container for a moment has the others in FMoreHolders.
  TKVContainerContext* FHolder = nullptr;
  std::vector<TKVContainerContext*> FMoreHolders;
  bool FNamedByHTMLName = false;
};

// The components of one container for one rendering, by upper-case name.
class TKVContainerContext : public TObject {
 public:
  KV_CLASS(TKVContainerContext, TObject)
  TKVContainerContext(TKVApplication* ASession, bool ACacheControls);
  // Frees the component contexts registered here.
  ~TKVContainerContext() override;

  // Makes the context ready for another rendering of the same container, as a new one would be: frees the component
  // contexts registered here (and their tags) and empties every list. What costs most to make again stays: the room
  // of the lists and of the names, and the watch on the components registered before (a container renders mostly the
  // same components each time). LayoutMgr is left to the container.
  void Reset();

  TKVApplication* WebApplication() const noexcept { return FWebApplication; }
  // Whether the layout may reuse the tags rendered by the walk (otherwise it renders each component again).
  bool CacheControls() const noexcept { return FCacheControls; }
  // The highest form encoding that a registered input control needs.
  TKVControlEncode ControlEncode() const noexcept { return FControlEncode; }

  // Set while the container renders its components when the whole tree below is to be sent again.
  bool UpdateTree = false;
  // The layout manager of this rendering; set by the container, which also frees a temporary one.
  TKVContainerLayout* LayoutMgr = nullptr;

  // Registers AContext under its component's name and aliases; true when it was registered now. A component that
  // is registered already is not registered again. ATag is not used. When AContext ends up not registered here and
  // AFreeIfNotAdded is set, AContext is freed; otherwise it stays the caller's. A registered context is owned here.
  bool AddComponent(TKVBaseComponentContext* AContext, TKVMarkupLanguageTag* ATag, bool AFreeIfNotAdded);
  // For a caller that asked the component's name already (upper case, as AddComponent would read it): whether the
  // name leads to AComponent here, and AddComponent under that name, so that a reply asks each name once.
  bool RegisteredAs(const TComponent* AComponent, std::string_view AUpperName) const {
    return ResolveControl(AUpperName) == AComponent;
  }
  bool AddNamedComponent(TKVBaseComponentContext* AContext, std::string_view AUpperName, bool AFreeIfNotAdded);
  // Takes AContext out of the registered contexts (it is the caller's again); the names keep leading to it and
  // to its component.
  void RemoveComponent(TKVBaseComponentContext* AContext);

  // Names are compared in upper case. "A.B" is B inside the container A (registered here), searched in A's own
  // container context, to any depth.
  bool IsValidComponent(std::string_view AName) const;
  TComponent* GetControlInstance(std::string_view AName) const;
  TKVBaseComponentContext* GetComponentContext(std::string_view AName) const;
  // The tag of the named component's context; nil when the name is unknown or the context holds no tag.
  TKVMarkupLanguageTag* GetMarkupLanguageTag(std::string_view AName) const;

  // The registered components and contexts in registration order. The Index functions raise EListError
  // "List index out of bounds (%d)" outside the list.
  int GetControlsCount() const noexcept { return static_cast<int>(FControls.size()); }
  TComponent* GetControlInstanceFromIndex(int AIndex) const;
  // The context that the name the control at AIndex was registered under leads to: what GetComponentContext answers
  // for that name (the component's name, upper case), without the name being asked of the component again.
  TKVBaseComponentContext* RegisteredContextFromIndex(int AIndex) const;
  TKVMarkupLanguageTag* GetMarkupLanguageTagList(int AIndex) const;

 private:
  friend class TKVBaseComponentContext;

  // Lookups on upper-case names.
  TComponent* ResolveControl(std::string_view AName) const;
  TKVBaseComponentContext* ResolveContext(std::string_view AName) const;
  // The container context of the container registered here under APrefix; nil when there is none.
  TKVContainerContext* InnerContext(std::string_view APrefix) const;

  void Register(TKVBaseComponentContext* AContext, TComponent* AComponent, std::string_view AName);
  // AddComponent once the upper-case name is known; AHasName is false for a component that has no name to give.
  bool AddUnder(TKVBaseComponentContext* AContext, bool AHasName, std::string_view AUpperName, bool AFreeIfNotAdded);
  // Returns the index of AName in FNames.
  std::uint32_t AddAlias(TKVBaseComponentContext* AContext, TComponent* AComponent, std::string_view AName);
  // Whether AContext is among the registered contexts.
  bool Lists(const TKVBaseComponentContext* AContext) const noexcept;
  void Watch(TComponent* AComponent);
  // Frees the owned component contexts and empties the lists; the watch stays.
  void ReleaseContexts();
  void UnwatchAll() noexcept;
  // The upper-case path of AComponent from the application form (the names of the owners between, joined with dots)
  // written into FPath, given its upper-case name; the owner's part is remembered for the next component, which
  // mostly has the same owner.
  std::string_view UpperPathOf(const TComponent* AComponent, std::string_view AUpperName);
  // A watched component is being freed: it leaves every list.
  void ComponentFreed(TComponent* AComponent);
  // A context listed here is being freed: it leaves every list.
  void ContextFreed(TKVBaseComponentContext* AContext) noexcept;

  TKVApplication* FWebApplication;
  bool FCacheControls;
  TKVControlEncode FControlEncode = ceNone;
  // The registered components and contexts in registration order (the two differ once a context is removed).
  std::vector<TComponent*> FControls;
  // Beside each of FControls, the index in FNames of the name it was registered under.
  std::vector<std::uint32_t> FControlNames;
  std::vector<TKVBaseComponentContext*> FContexts;

  // The names: every registration adds its name, path and bare name as aliases; a name leads to the first live
  // control and the first live context registered under it. The names' text is kept in one buffer and found through
  // an open-addressing table (at most half full), so that registering a component allocates nothing once the room
  // is there, and a reset keeps the room.
  struct TName {
    std::uint32_t Offset;
    std::uint32_t Length;
    std::size_t Hash;
    TComponent* Control;
    TKVBaseComponentContext* Context;
  };
  struct TAlias {
    std::uint32_t Name;
    TComponent* Control;
    TKVBaseComponentContext* Context;
  };
  std::vector<TName> FNames;
  std::string FNameText;
  // Index + 1 into FNames; 0 is a free slot.
  std::vector<std::uint32_t> FNameSlots;
  // In registration order; an entry whose component or context leaves is nulled there.
  std::vector<TAlias> FAliases;
  std::string_view NameText(const TName& AName) const noexcept {
    return std::string_view(FNameText).substr(AName.Offset, AName.Length);
  }
  // The entry of AName (upper case); nil when the name was never registered.
  const TName* FindName(std::string_view AName) const noexcept;
  // The index of AName in FNames, added when new.
  std::uint32_t NameIndex(std::string_view AName);
  void RebuildNameSlots(std::size_t ASlots);
  // Each name again leads to the first live entries of its aliases (after entries left them).
  void RefreshNames() noexcept;
  void ClearNames() noexcept;
  // Contexts registered here whose component was freed: no longer listed, still owned.
  std::vector<TKVBaseComponentContext*> FOrphans;
  // Every context that knows this one as a holder.
  std::vector<TKVBaseComponentContext*> FHeld;
  // Told by the platform when a registered component is freed.
  TOwned<TComponent> FWatch;
  // In the order they were first watched, which their unhooking reverses.
  std::vector<TComponent*> FWatched;
  // The same components as a set (open addressing, nil for a free slot, at most half full), so that a component is
  // found watched without walking the list for each registration.
  std::vector<const TComponent*> FWatchedSlots;
  bool IsWatched(const TComponent* AComponent) const noexcept;
  void AddWatchedSlot(const TComponent* AComponent);
  void RebuildWatchedSlots();
  const TComponent* FLastOwner = nullptr;
  std::string FLastOwnerName;
  std::string FLastOwnerPrefix;
  bool FLastOwnerIsAppForm = false;
  // Room reused by every registration: the upper-case name, bare name and path being registered.
  std::string FUpperName;
  std::string FBareName;
  std::string FPath;
};

}  // namespace korvella
