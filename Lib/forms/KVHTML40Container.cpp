// The HTML 4.0 container and the delegate that renders asynchronous updates.
#include "Lib/forms/KVHTML40Container.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

#include "Lib/core/KVNameCase.h"
#include "Lib/forms/KVRenderContext.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

bool IsShownControl(TComponent* AComponent) {
  IKVBaseControl* control = BaseControlInterface(AComponent);
  return control != nullptr && control->get_Visible();
}

std::string PositionLine(IKVHTML40Control* AControl) {
  const TPoint position = AControl->get_HTMLPosition();
  return "\r\nKVTop()." + AControl->get_HTMLName() + "KVCL.SetRect(new parent.Rect(" + IntToStr(position.X) + ", " +
         IntToStr(position.Y) + ", " + IntToStr(AControl->get_HTMLWidth()) + ", " +
         IntToStr(AControl->get_HTMLHeight()) + "));\r\n";
}

}  // namespace

// ---- the walk for changed components ---------------------------------------------------------------------------

namespace {

constexpr std::ptrdiff_t kAbsent = std::numeric_limits<std::ptrdiff_t>::min();

// What the walk asks of a component, the same for every object of its class: where the interfaces it needs lie
// from the object, and whether it is a frame. A page holds many controls of a few classes, so each class is asked
// once, and an unchanged control costs the reads of its flags and not a look-up per interface.
struct TClassFacts {
  bool Frame = false;
  bool BaseComponent = false;
  std::ptrdiff_t BaseControl = kAbsent;
  std::ptrdiff_t BaseContainer = kAbsent;
  std::ptrdiff_t Container = kAbsent;
  std::ptrdiff_t HTML40Container = kAbsent;
  std::ptrdiff_t HTML40Component = kAbsent;
  std::ptrdiff_t HTML40Control = kAbsent;
};

template <class I>
std::ptrdiff_t DistanceOf(TObject* AObject, I* AInterface) {
  if (AInterface == nullptr) return kAbsent;
  return reinterpret_cast<char*>(AInterface) - reinterpret_cast<char*>(AObject);
}

template <class I>
I* At(TObject* AObject, std::ptrdiff_t ADistance) {
  if (ADistance == kAbsent) return nullptr;
  return reinterpret_cast<I*>(reinterpret_cast<char*>(AObject) + ADistance);
}

// The class of an object, as the virtual table it was made with (the same for every finished object of a class).
std::uintptr_t TableOf(const TObject* AObject) {
  std::uintptr_t table = 0;
  std::memcpy(&table, static_cast<const void*>(AObject), sizeof(table));
  return table;
}

TClassFacts FactsOf(TComponent* AComponent) {
  TClassFacts facts;
  facts.Frame = ObjectAs<TFrame>(AComponent) != nullptr;
  facts.BaseComponent = isBaseComponent(AComponent);
  facts.BaseControl = DistanceOf(AComponent, BaseControlInterface(AComponent));
  facts.BaseContainer = DistanceOf(AComponent, BaseContainerInterface(AComponent));
  facts.Container = DistanceOf(AComponent, ObjectAs<TKVContainer>(AComponent));
  facts.HTML40Container = DistanceOf(AComponent, HTML40ContainerInterface(AComponent));
  facts.HTML40Component = DistanceOf(AComponent, HTML40ComponentInterface(AComponent));
  facts.HTML40Control = DistanceOf(AComponent, HTML40ControlInterface(AComponent));
  return facts;
}

// The facts of the classes met by the walks of this thread. A class's facts never change, so they are kept from one
// reply to the next; a thread that met very many classes starts afresh before a walk (never during one, while the
// walk holds references to them).
class TClassFactsCache {
 public:
  static constexpr std::size_t kMostClasses = 256;

  // Marks a walk of this thread for as long as it lasts.
  class TWalkScope {
   public:
    explicit TWalkScope(TClassFactsCache& ACache) : FCache(ACache) {
      if (FCache.FWalks++ == 0 && FCache.FTables.size() > kMostClasses) FCache.Clear();
    }
    ~TWalkScope() { --FCache.FWalks; }
    TWalkScope(const TWalkScope&) = delete;
    TWalkScope& operator=(const TWalkScope&) = delete;

   private:
    TClassFactsCache& FCache;
  };

  static TClassFactsCache& OfThisThread() {
    thread_local TClassFactsCache cache;
    return cache;
  }

  // The facts of AComponent's class; the reference stays good while a walk lasts.
  [[gnu::always_inline]] const TClassFacts& Facts(TComponent* AComponent) {
    const std::uintptr_t table = TableOf(AComponent);
    for (std::size_t i = 0; i < FTables.size(); ++i)
      if (FTables[i] == table) return *FKnown[i];
    return Learn(AComponent, table);
  }

 private:
  [[gnu::noinline]] const TClassFacts& Learn(TComponent* AComponent, std::uintptr_t ATable) {
    const TClassFacts& facts = FClasses.emplace_back(FactsOf(AComponent));
    FTables.push_back(ATable);
    FKnown.push_back(&facts);
    return facts;
  }
  void Clear() {
    FTables.clear();
    FKnown.clear();
    FClasses.clear();
  }

  // The classes met so far: their tables, and their facts (which stay where they are while more are added).
  std::vector<std::uintptr_t> FTables;
  std::vector<const TClassFacts*> FKnown;
  std::deque<TClassFacts> FClasses;
  int FWalks = 0;
};

// Whether AComponent, of the class AFacts describe, is to be sent again.
bool ChangedAs(TComponent* AComponent, const TClassFacts& AFacts) {
  IKVHTML40Component* component = At<IKVHTML40Component>(AComponent, AFacts.HTML40Component);
  if (component == nullptr) return false;
  if (component->get_DoRefreshControl()) return true;
  IKVHTML40Control* control = At<IKVHTML40Control>(AComponent, AFacts.HTML40Control);
  return control != nullptr && control->RequiresRefresh();
}

// The components of a container's tree that take part in its asynchronous reply, in the order of its component
// lists: the HTML 4.0 containers (whose changed components are looked for inside) and the changed components.
// Every component the walk reaches is a candidate: frames stand for what they show; inside a framework container
// only shown controls (or those the container renders anyway) and plain components are reached.
class TCandidateWalk {
 public:
  // Those kept go to AKept; AContainer decides on the controls it renders although they are hidden.
  TCandidateWalk(TKVContainer* AContainer, std::vector<TComponent*>& AKept)
      : FContainer(AContainer), FKept(AKept), FClasses(TClassFactsCache::OfThisThread()), FScope(FClasses) {}

  // AComponent, which may be a frame, and what it holds.
  void Visit(TComponent* AComponent) { Visit(AComponent, Facts(AComponent)); }

 private:
  const TClassFacts& Facts(TComponent* AComponent) { return FClasses.Facts(AComponent); }

  void Visit(TComponent* AComponent, const TClassFacts& AFacts) {
    if (AFacts.Frame) {
      auto* frame = static_cast<TFrame*>(AComponent);
      // A hidden frame is not on the page, so nothing of it is on the page to update either.
      if (!frame->Visible() && !FContainer->CheckComponentForRender(frame)) return;
      std::vector<TComponent*> frameItems;
      AppendFrameComponents(frame, frameItems);
      for (TComponent* item : frameItems) Visit(item);
      return;
    }
    Take(AComponent, AFacts);
  }

  // A component known to be no frame, then the components inside it.
  void Take(TComponent* AItem, const TClassFacts& AFacts) {
    if (AFacts.HTML40Container != kAbsent || ChangedAs(AItem, AFacts)) FKept.push_back(AItem);
    IKVBaseContainer* base = At<IKVBaseContainer>(AItem, AFacts.BaseContainer);
    if (base == nullptr) return;
    auto* container = At<TKVContainer>(AItem, AFacts.Container);
    if (container == nullptr) {
      for (int i = 0; i < base->get_KVComponentsCount(); ++i) Visit(base->get_Component(i));
      return;
    }
    // Reading flags changes no list, so the count is read once.
    const int count = container->get_KVComponentsCount();
    for (int i = 0; i < count; ++i) {
      TComponent* child = container->get_Component(i);
      const TClassFacts& facts = Facts(child);
      if (facts.Frame) {
        Visit(child, facts);
        continue;
      }
      IKVBaseControl* control = At<IKVBaseControl>(child, facts.BaseControl);
      if ((control != nullptr && (control->get_Visible() || FContainer->CheckComponentForRender(child))) ||
          (control == nullptr && facts.BaseComponent))
        Take(child, facts);
    }
  }

  TKVContainer* FContainer;
  std::vector<TComponent*>& FKept;
  TClassFactsCache& FClasses;
  TClassFactsCache::TWalkScope FScope;
};

// A component a noted walk keeps: its tab order (when read) and where its path of places lies in the walk's list.
struct TNotedPlace {
  TComponent* Component;
  int Key;
  std::size_t PathAt;
  std::size_t PathLength;
};

// The lists of a noted walk. A reply mostly keeps a few components: the lists of the last walk on this thread are
// used again, so that a reply does not make and free them; a walk that meets them in use (a walk inside a walk)
// takes lists of its own, and lists grown by a reply of very many changes are given back after it.
struct TNotedLists {
  static constexpr std::size_t kMostKept = 256;

  std::vector<std::pair<TComponent*, int>> Path;
  std::vector<int> Indexes;
  std::vector<TNotedPlace> Kept;
  bool Busy = false;

  // Empties the lists for the next walk; their room stays unless a reply of very many changes grew it.
  void Release() {
    Busy = false;
    if (Kept.capacity() > kMostKept) {
      *this = TNotedLists();
      return;
    }
    Path.clear();
    Indexes.clear();
    Kept.clear();
  }

  static TNotedLists& OfThisThread() {
    thread_local TNotedLists lists;
    return lists;
  }
};

// The same components as a TCandidateWalk of AContainer's tree keeps, found from the changed components the root
// noted rather than by visiting every component: each noted component still in the tree, when the walk reaches it,
// and the HTML 4.0 containers the walk passes on the way to it. A container with no changed component inside gives
// nothing to the reply and is left out. Each is kept with its place in the walk (the places in the component lists
// on the way to it), so that the order after sorting is the order the walk and its stable sort give.
class TNotedWalk {
 public:
  // Room for ANoted changes, most of them straight inside the container or one container down: the lists do not
  // grow through every small size on the way.
  TNotedWalk(TKVContainer* AContainer, std::size_t ANoted)
      : FContainer(AContainer),
        FClasses(TClassFactsCache::OfThisThread()),
        FScope(FClasses),
        FLists(ListsFor(TNotedLists::OfThisThread(), FOwnLists)),
        FPath(FLists.Path),
        FIndexes(FLists.Indexes),
        FKept(FLists.Kept) {
    FLists.Busy = true;
    FKept.reserve(ANoted + kContainersRoom);
    FIndexes.reserve(kPathRoom * (ANoted + kContainersRoom));
  }
  ~TNotedWalk() { FLists.Release(); }
  TNotedWalk(const TNotedWalk&) = delete;
  TNotedWalk& operator=(const TNotedWalk&) = delete;

  void Add(TComponent* ANoted) {
    // The search reads the noted component's tab order mostly: the order below takes it from there.
    int tabOrder = kUnknownKey;
    if (!ListedUnder(FContainer, ANoted, &FPath, &tabOrder)) return;
    for (std::size_t depth = 0; depth < FPath.size(); ++depth) {
      TComponent* item = FPath[depth].first;
      const TClassFacts& facts = FClasses.Facts(item);
      // The container's own components are all reached; inside them, what the container shows.
      if (depth > 0 && !ReachedInside(item, facts)) return;
      const bool noted = depth + 1 == FPath.size();
      if (facts.HTML40Container != kAbsent || (noted && ChangedAs(item, facts)))
        Keep(item, depth + 1, noted ? tabOrder : kUnknownKey);
    }
  }

  // Those kept, once each, in tab order; equal tab orders in the order of the walk. The tab orders are read only
  // when there is an order to find: a reply to a click mostly keeps one component.
  void Finish(std::vector<TComponent*>& AKept) {
    if (FKept.size() > 1) {
      for (TPlace& place : FKept)
        if (place.Key == kUnknownKey) place.Key = TabOrderCompareKey(place.Component);
      std::sort(FKept.begin(), FKept.end(), [this](const TPlace& A, const TPlace& B) { return Before(A, B); });
    }
    for (std::size_t i = 0; i < FKept.size(); ++i)
      if (i == 0 || FKept[i].Component != FKept[i - 1].Component) AKept.push_back(FKept[i].Component);
  }

 private:
  using TPlace = TNotedPlace;

  static TNotedLists& ListsFor(TNotedLists& AThreads, TNotedLists& AOwn) { return AThreads.Busy ? AOwn : AThreads; }

  bool ReachedInside(TComponent* AItem, const TClassFacts& AFacts) {
    if (AFacts.Frame) return false;
    if (IKVBaseControl* control = At<IKVBaseControl>(AItem, AFacts.BaseControl))
      return control->get_Visible() || FContainer->CheckComponentForRender(AItem);
    return AFacts.BaseComponent;
  }

  // AKey is the tab order when known already.
  void Keep(TComponent* AItem, std::size_t ALength, int AKey) {
    const std::size_t at = FIndexes.size();
    for (std::size_t i = 0; i < ALength; ++i) FIndexes.push_back(FPath[i].second);
    FKept.push_back({AItem, AKey, at, ALength});
  }

  // By tab order, then by the place in the walk: a container before what it holds, list order among the rest.
  bool Before(const TPlace& A, const TPlace& B) const {
    if (A.Key != B.Key) return A.Key < B.Key;
    const auto a = FIndexes.begin() + static_cast<std::ptrdiff_t>(A.PathAt);
    const auto b = FIndexes.begin() + static_cast<std::ptrdiff_t>(B.PathAt);
    return std::lexicographical_compare(a, a + static_cast<std::ptrdiff_t>(A.PathLength), b,
                                        b + static_cast<std::ptrdiff_t>(B.PathLength));
  }

  // A tab order not read yet (no tab order is this low).
  static constexpr int kUnknownKey = std::numeric_limits<int>::min();
  static constexpr std::size_t kContainersRoom = 4;
  static constexpr std::size_t kPathRoom = 2;

  TKVContainer* FContainer;
  TClassFactsCache& FClasses;
  TClassFactsCache::TWalkScope FScope;
  // Declared before the lists it may hold, and FLists before the references into it.
  TNotedLists FOwnLists;
  TNotedLists& FLists;
  std::vector<std::pair<TComponent*, int>>& FPath;
  std::vector<int>& FIndexes;
  std::vector<TPlace>& FKept;
};

}  // namespace

// ---- TKVHTML40ContainerImplementation ---------------------------------------------------------------------------------

// The components of AComponent (a container) that take part in the reply, frames standing for what they show.
void TKVHTML40ContainerImplementation::CollectCandidates(TComponent* AComponent, std::vector<TComponent*>& ACandidates) {
  auto* container = ObjectAs<TKVContainer>(AComponent);
  if (container == nullptr) return;
  TCandidateWalk walk(FContainer, ACandidates);
  for (int i = 0; i < container->get_KVComponentsCount(); ++i) walk.Visit(container->get_Component(i));
}

// The candidates from the changes the root of the tree noted; false when it keeps no exact list.
bool TKVHTML40ContainerImplementation::CollectNoted(std::vector<TComponent*>& AKept) {
  const TKVChangeList* list = ExactChangeListAbove(FContainer);
  if (list == nullptr) return false;
  TNotedWalk walk(FContainer, list->Items().size());
  for (TComponent* noted : list->Items()) walk.Add(noted);
  walk.Finish(AKept);
  return true;
}

void TKVHTML40ContainerImplementation::RenderAsyncComponents(TKVContainerContext* AContainerContext,
                                                             TKVPageContext40* APageContext) {
  if (AContainerContext == nullptr) return;
  // From the changes the root noted when it can, else by a walk of the whole tree: frames contribute what stands
  // for them; every other component goes through the candidate rule. Only containers and changed components are
  // kept, so the sort orders a few instead of the whole page; it is stable, so those kept stay in the order the
  // whole sorted list had them.
  std::vector<TComponent*> kept;
  if (!CollectNoted(kept)) {
    CollectCandidates(FContainer, kept);
    if (kept.size() > 1) SortByTabOrder(kept);
  }
  // The name is asked once per component: the look-up below and the registration read the same upper-case text.
  std::string name;
  TClassFactsCache& classes = TClassFactsCache::OfThisThread();
  const TClassFactsCache::TWalkScope scope(classes);
  for (TComponent* candidate : kept) {
    const TClassFacts& facts = classes.Facts(candidate);
    if (auto* container = At<IKVHTML40Container>(candidate, facts.HTML40Container))
      container->RenderAsyncComponents(AContainerContext, APageContext);
    if (!ChangedAs(candidate, facts)) continue;
    auto* html40 = At<IKVHTML40Component>(candidate, facts.HTML40Component);
    name = html40->get_ComponentName();
    UpperCaseNameInPlace(name);
    // A component met before has its element already: it is not rendered a second time.
    if (AContainerContext->RegisteredAs(candidate, name)) continue;
    auto context = std::make_unique<TKVCompContext>(candidate, APageContext, AContainerContext);
    TOwned<TKVXMLTag> element = html40->RenderAsyncComponent(context.get());
    if (!element) continue;
    context->SetMLTag(std::move(element));
    AContainerContext->AddNamedComponent(context.release(), name, true);
  }
}

// ---- TKVHTML40Container ---------------------------------------------------------------------------------------------------

void TKVHTML40Container::InitControl() {
  inherited::InitControl();
  FHTML40Implementation = std::make_unique<TKVHTML40ContainerImplementation>(this);
}

void TKVHTML40Container::SetActiveControl(IKVHTML40Control* AControl) { korvella::SetActiveControl(Parent(), AControl); }

std::string TKVHTML40Container::GenerateControlPositions() {
  std::string text;
  for (int i = 0; i < get_KVComponentsCount(); ++i) {
    TComponent* component = get_Component(i);
    if (!IsShownControl(component)) continue;
    if (IKVHTML40Control* control = HTML40ControlInterface(component); control != nullptr && FDoRefreshControl)
      text += PositionLine(control);
    if (IKVHTML40Container* container = HTML40ContainerInterface(component))
      text += "\r\n" + container->GenerateControlPositions();
  }
  return text;
}

void TKVHTML40Container::RenderAsyncComponents(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) {
  if (FHTML40Implementation) FHTML40Implementation->RenderAsyncComponents(AContainerContext, APageContext);
}

TOwned<TKVXMLTag> TKVHTML40Container::RenderAsync(TKVCompContext* /*AContext*/) { return nullptr; }

TOwned<TKVXMLTag> TKVHTML40Container::RenderAsyncComponent(TKVCompContext* AContext) { return RenderAsync(AContext); }

void TKVHTML40Container::AddAsyncStyle(TKVXMLTag* /*ATag*/, const std::string& /*AStyle*/) {}

}  // namespace korvella
