// The client-side event handlers of a control: one piece of browser script per event name, written by the
// developer (the published ScriptEvents of every control) or hooked in by the framework while the control renders,
// and their translation into the page: one script function per piece, attached to the control's client object.
//
// A control renders a copy of its collection for each page, so hooks added while rendering never accumulate on the
// control. Event names compare ignoring case. An item whose code becomes blank leaves its collection; the
// collection takes it out and frees it later, never while the item's own code is still running.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Lib/core/KVTypes.h"
#include "Lib/forms/KVNameSplice.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Collection.h"
#include "platform/rtl/LazyFunction.h"
#include "platform/rtl/StringList.h"

namespace korvella {

class TKVCompContext;
class TKVScriptEvents;
class TKVPageScriptEvents;

// An asynchronous event of a control: the sender and the parameters the browser sent with the callback.
using TKVAsyncEvent = TLazyFunction<void(TObject* Sender, TStringList* AParams)>;

class TKVScriptEventsItem : public TCollectionItem {
 public:
  KV_CLASS(TKVScriptEventsItem, TCollectionItem)
  TKVScriptEventsItem() = default;
  // An item outside any collection with the event and the code text.
  static TOwned<TKVScriptEventsItem> Create(const std::string& AEvent, const std::string& ACode);

  // The event name as the developer wrote it, such as "onClick". Inside a collection a name that another item
  // has already raises Exception RSDublicateEventHandler.
  const std::string& GetEvent() const noexcept { return FEvent; }
  void SetEvent(const std::string& AName);
  // The script body, one line per entry.
  TStrings* GetEventCode() const noexcept { return &FEventCode; }
  // Replaces the code. A blank code (only white space) takes the item out of its collection, which frees it later.
  void SetEventCode(const TStrings* ALines);
  // The code as one text, without its last line break.
  std::string CodeText() const;

  // Framework script added while rendering: each call adds one piece, written as a function of its own.
  void AddHookScript(const std::string& AText);
  const std::vector<std::string>& HookedCode() const noexcept { return FHookedCode; }

  // From another item: the code, then the event (through SetEvent and its duplicate check).
  void Assign(const TPersistent* Source) override;
  // Leaves the collection's event index.
  void Destroy() override;

  KV_PUBLISHED_PROP(Event, GetEvent, SetEvent)
  KV_PUBLISHED_READONLY(EventCode, GetEventCode)

 private:
  friend class TKVScriptEvents;
  friend class TKVPageScriptEvents;
  TKVScriptEvents* Events() const noexcept;

  std::string FEvent;
  // Handed out for changes through the const accessor, as a list the item refers to would be.
  mutable TStringList FEventCode;
  std::vector<std::string> FHookedCode;
};

class TKVScriptEvents : public TCollection {
 public:
  KV_CLASS(TKVScriptEvents, TCollection)
  TKVScriptEvents() : TKVScriptEvents(nullptr) {}
  // AOwner is the control whose events these are: its HTML name names the functions written for them.
  explicit TKVScriptEvents(TPersistent* AOwner);
  // An empty collection owned by the caller, for AOwner's events.
  static TOwned<TKVScriptEvents> Create(TPersistent* AOwner);

  using TCollection::Add;
  // A new item for the event (through SetEvent and its duplicate check).
  TKVScriptEventsItem* Add(const std::string& AEvent);
  TKVScriptEventsItem* GetItem(int AIndex) const;
  // Assigns ASource to the item at AIndex.
  void SetItem(int AIndex, const TKVScriptEventsItem* ASource);
  // The item of the event (ignoring case); null when none.
  TKVScriptEventsItem* FindEvent(const std::string& AEvent) const;

  // The code of the event's item without its last line break; empty when there is none.
  std::string GetItemByEvent(const std::string& AEvent) const;
  // The text (split into lines) becomes the code of the event's item, made when absent; a blank text removes the
  // item again.
  void SetItemByEvent(const std::string& AEvent, const std::string& AText);

  // The event index: names in collection order, as comma text.
  std::string GetEventNames() const;
  void SetEventNames(const std::string& ACommaText);
  void SetEventNamesList(const TStrings* AList);

  // Adds framework script to the event: trimmed; "return true" on a line of its own appended when it holds no
  // "return", and ";" when it does not end with one. The script becomes the event's code when the event has none,
  // otherwise a hook of the event's item. An empty script adds nothing.
  virtual void HookEvent(const std::string& AEvent, const std::string& AScript);
  // The same for a script the caller gives up: a collection that keeps the hook as text takes it over instead of
  // copying it.
  virtual void HookEvent(const std::string& AEvent, std::string&& AScript) { HookEvent(AEvent, std::as_const(AScript)); }

  // A script brought into the form HookEvent gives it, once, for scripts that are hooked into many collections.
  class THookScript {
   public:
    explicit THookScript(std::string_view AScript);
    const std::string& Text() const noexcept { return FText; }
    const TStringList& Lines() const noexcept { return FLines; }
    // The lines, each followed by CR LF: the body of a function written for the script.
    const std::string& Body() const noexcept { return FBody; }

   private:
    std::string FText;
    TStringList FLines;
    std::string FBody;
  };
  // HookEvent with a prepared script: the same effect, without preparing it again. A prepared script is meant to be
  // kept: page events (below) refer to it until they are rendered instead of copying it.
  virtual void HookEvent(const std::string& AEvent, const THookScript& AScript);

  // Events that a kind of control hooks with one prepared script on every render (those it tracks its content
  // on, say). What they write for a control that has no other event, its functions and the lines that hook them
  // into its client object, is made once with the set around the places where the control's name goes; such a
  // control's lines are then written by putting its name in. A set is meant to be kept, as a prepared script is.
  class THookSet {
   public:
    THookSet(std::vector<std::string> AEvents, std::string_view AScript);
    const std::vector<std::string>& Events() const noexcept { return FEvents; }
    const THookScript& Script() const noexcept { return FScript; }
    // Whether the ready texts below hold what the set writes: not when one of its events is the load event, which
    // is written through the control's tag, nor when the script is blank (then the set hooks nothing).
    bool Ready() const noexcept { return FReady; }
    // The functions, for the browser's parameter list, and the client-object lines.
    const TKVNameSplice& Functions(TKVBrowser ABrowser) const noexcept;
    const TKVNameSplice& ObjectLines() const noexcept { return FObjectLines; }

   private:
    std::vector<std::string> FEvents;
    THookScript FScript;
    bool FReady = false;
    TKVNameSplice FFunctions;
    TKVNameSplice FBareFunctions;
    TKVNameSplice FObjectLines;
  };
  // Hooks the set's script into each of its events in turn, as HookEvent does.
  virtual void HookEventSet(const THookSet& ASet);

  // Writes one function per piece of code and per hook into AContext's script, and the lines that attach them to
  // the control's client object into its client-object start-up code (after the line that creates the object).
  // The load event is attached through the control's "onload" extra tag parameter instead.
  virtual void RenderEvents(TKVCompContext* AContext);

  // From another collection: the items, then the event index rebuilt.
  void Assign(const TPersistent* Source) override;
  void Destroy() override;

 protected:
  // After a batch of changes (EndUpdate) and after items came or went: the index follows the items' order.
  void Update(TCollectionItem* AItem) override;

 private:
  friend class TKVScriptEventsItem;

  void RebuildIndex();
  // The text becomes the code of AItem, or of a new item for the event when AItem is null.
  void SetCode(TKVScriptEventsItem* AItem, const std::string& AEvent, const std::string& AText);
  bool IndexListsEveryItem() const;
  // The usual case, found in one pass: the index lists exactly the named items, in their order.
  bool IndexFollowsItems() const;
  // The item leaves the collection now and is freed by the collection later.
  void Discard(TKVScriptEventsItem* AItem);
  void FreeDiscarded() noexcept;

  // Event name to item, in collection order; names compare ignoring case.
  TStringList FIndex;
  std::vector<TOwned<TKVScriptEventsItem>> FDiscarded;
};

// The events one render of a control writes into its page: the control's own events, read where they are, and the
// hooks the framework adds for this render, kept as plain texts. It writes exactly what a copy of the control's
// events given the same hooks would write, without copying items or code lines and without an event index; its own
// item list stays empty (it takes hooks and renders them, nothing else).
class TKVPageScriptEvents final : public TKVScriptEvents {
 public:
  KV_CLASS(TKVPageScriptEvents, TKVScriptEvents)
  // ASource (null for none) holds the control's own events: it must outlive this object and stay as it is meanwhile.
  // AHTMLName, when given, is the name of the control's client object that the render has already worked out: the
  // functions are named after it instead of asking the control again; it too must outlive this object. A render
  // keeps the object on its stack (it lives for one control's scripts) or makes it with Create.
  TKVPageScriptEvents(TPersistent* AOwner, const TKVScriptEvents* ASource, std::string_view AHTMLName = {});
  static TOwned<TKVPageScriptEvents> Create(TPersistent* AOwner, const TKVScriptEvents* ASource);

  void HookEvent(const std::string& AEvent, const std::string& AScript) override;
  void HookEvent(const std::string& AEvent, std::string&& AScript) override;
  void HookEvent(const std::string& AEvent, const THookScript& AScript) override;
  // A set hooked before any other event is kept as the set until another hook comes: a control that has only its
  // events writes the set's ready texts with its name put in.
  void HookEventSet(const THookSet& ASet) override;
  void RenderEvents(TKVCompContext* AContext) override;
  // How many functions RenderEvents will write (each with its hook line), for the room a render reserves.
  std::size_t PieceCount() const noexcept;

 private:
  // A hook: a shared prepared script, else a script of its own.
  struct THook {
    const THookScript* Shared = nullptr;
    std::string Script;
  };
  // One event: its code is the control's own lines, a shared prepared script or a script of its own (in that
  // order of precedence); none of them when the event has no code.
  struct TEvent {
    std::string Name;
    const TStringList* Lines = nullptr;
    const THookScript* Shared = nullptr;
    std::string Script;
    std::vector<THook> Hooks;
    bool HasCode() const noexcept { return Lines != nullptr || Shared != nullptr || !Script.empty(); }
  };
  TEvent* Find(const std::string& AEvent);
  TEvent& Named(const std::string& AEvent);
  // Adds a script already in the form a hook keeps.
  void AddHook(const std::string& AEvent, std::string&& AScript);
  // A kept set becomes events of their own, for what comes after it.
  void UnfoldSet();

  std::vector<TEvent> FEvents;
  // The set hooked while there was no event; FEvents is empty while it is kept.
  const THookSet* FSet = nullptr;
  std::string_view FHTMLName;
};

}  // namespace korvella
