// The HTML 4.0 container and the delegate that renders asynchronous updates.
#include "Lib/forms/KVHTML40Container.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <vector>

#include "Lib/forms/KVRenderContext.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

bool IsShownControl(TComponent* AComponent) {
  IKVBaseControl* control = BaseControlInterface(AComponent);
  return control != nullptr && control->get_Visible();
}

bool Changed(TComponent* AComponent, IKVHTML40Component* AHTML40) {
  if (AHTML40->get_DoRefreshControl()) return true;
  IKVHTML40Control* control = HTML40ControlInterface(AComponent);
  return control != nullptr && control->RequiresRefresh();
}

std::string PositionLine(IKVHTML40Control* AControl) {
  return "\r\nKVTop()." + AControl->get_HTMLName() + "KVCL.SetRect(new parent.Rect(" + IntToStr(AControl->get_HTMLLeft()) +
         ", " + IntToStr(AControl->get_HTMLTop()) + ", " + IntToStr(AControl->get_HTMLWidth()) + ", " +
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
    if (AFacts.HTML40Container != kAbsent || Changed(AItem, AFacts)) FKept.push_back(AItem);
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

  static bool Changed(TComponent* AComponent, const TClassFacts& AFacts) {
    IKVHTML40Component* component = At<IKVHTML40Component>(AComponent, AFacts.HTML40Component);
    if (component == nullptr) return false;
    if (component->get_DoRefreshControl()) return true;
    IKVHTML40Control* control = At<IKVHTML40Control>(AComponent, AFacts.HTML40Control);
    return control != nullptr && control->RequiresRefresh();
  }

  TKVContainer* FContainer;
  std::vector<TComponent*>& FKept;
  TClassFactsCache& FClasses;
  TClassFactsCache::TWalkScope FScope;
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

void TKVHTML40ContainerImplementation::RenderAsyncComponents(TKVContainerContext* AContainerContext,
                                                             TKVPageContext40* APageContext) {
  if (AContainerContext == nullptr) return;
  // Frames contribute what stands for them; every other component goes through the candidate rule. Only
  // containers and changed components are kept, so the sort orders a few instead of the whole page; it is stable,
  // so those kept stay in the order the whole sorted list had them.
  std::vector<TComponent*> kept;
  CollectCandidates(FContainer, kept);
  if (kept.size() > 1) SortByTabOrder(kept);
  for (TComponent* candidate : kept) {
    if (IKVHTML40Container* container = HTML40ContainerInterface(candidate))
      container->RenderAsyncComponents(AContainerContext, APageContext);
    IKVHTML40Component* html40 = HTML40ComponentInterface(candidate);
    if (html40 == nullptr || !Changed(candidate, html40)) continue;
    // A component met before has its element already: it is not rendered a second time.
    if (AContainerContext->GetControlInstance(html40->get_ComponentName()) == candidate) continue;
    auto context = std::make_unique<TKVCompContext>(candidate, APageContext, AContainerContext);
    TOwned<TKVXMLTag> element = html40->RenderAsyncComponent(context.get());
    if (!element) continue;
    TKVMarkupLanguageTag* tag = element.get();
    context->SetMLTag(std::move(element));
    AContainerContext->AddComponent(context.release(), tag, true);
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
