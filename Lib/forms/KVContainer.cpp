// The framework container: component list, names, render notification, full-render walk, tab list.
#include "Lib/forms/KVContainer.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string_view>

#include "Lib/forms/KVBaseRenderContext.h"
#include "Lib/forms/KVChangeList.h"
#include "Lib/forms/KVContainerBorderOptions.h"
#include "Lib/forms/KVContainerLayout.h"
#include "Lib/forms/KVControl.h"
#include "Lib/forms/KVFormSession.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/forms/KVLayoutMgrForm.h"
#include "Lib/forms/KVFreeWatch.h"
#include "Lib/forms/KVHTMLContainer.h"
#include "Lib/forms/KVRenderContext.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr int kHighestTabOrder = 32767;
// From this many listed components on, the container keeps a set of them beside its list: below it, a walk of the
// list costs less than the set and its memory.
constexpr std::size_t kListedIndexFrom = 128;
// The room a component list takes at its first component: a form's list grows past it at most once or twice while the
// form is read (growing from one entry moved every key six times for a form of 25), and it is fitted after loading.
constexpr std::size_t kFirstListRoom = 16;
constexpr std::string_view kRangeError = "Range check error";
constexpr std::string_view kNameSeparator = ".";
constexpr std::string_view kVisibilityHidden = "visibility: hidden; ";
constexpr std::string_view kStyleParam = "style";

// SameText of two names of one length, in line: the names of a form's controls mostly share their length and first
// letters, and a post asks for each of its fields.
char FoldedLetter(char AChar) { return AChar >= 'a' && AChar <= 'z' ? static_cast<char>(AChar - 'a' + 'A') : AChar; }
bool SameLetters(std::string_view A, std::string_view B) {
  for (std::size_t i = 0; i < A.size(); ++i)
    if (A[i] != B[i] && FoldedLetter(A[i]) != FoldedLetter(B[i])) return false;
  return true;
}

IKVTabListContainer* TabListContainer(TComponent* AComponent) {
  return KVInterface<IKVTabListContainer>(AComponent);
}

// The stored tab order that orders a tab list after loading: a control's or an HTML container's own value.
int StoredTabOrder(TComponent* AComponent) {
  if (const auto* control = ObjectAs<TKVBaseHTMLControl>(AComponent))
    return control->HTMLImplementation() != nullptr ? control->HTMLImplementation()->TabOrder : -1;
  if (const auto* container = ObjectAs<TKVHTMLContainer>(AComponent)) return container->StoredTabOrder();
  return -1;
}

bool IsShownControl(TComponent* AComponent) {
  IKVBaseControl* control = BaseControlInterface(AComponent);
  return control != nullptr && control->get_Visible();
}

bool IsFormComponent(const TComponent* AComponent) {
  const auto* container = ObjectAs<TKVContainer>(AComponent);
  return container != nullptr && container->IsForm();
}

void CollectUploadControlsIn(TComponent* AContainer, bool AFirstOnly, std::vector<TComponent*>& AFound);

// AComponent when it is a visible upload control, else those inside it when it is a visible container, a form or a
// visible frame, depth first; with AFirstOnly the search stops at the first. The lists are read where they are: the
// tree does not change while it is searched.
void CollectUploadControlsOf(TComponent* AComponent, bool AFirstOnly, std::vector<TComponent*>& AFound) {
  if (const auto* control = ObjectAs<TKVCustomControl>(AComponent)) {
    if (control->IsUploadControl() && control->get_Visible()) AFound.push_back(AComponent);
    return;
  }
  if (isBaseContainer(AComponent)) {
    if (IsFormComponent(AComponent) || IsShownControl(AComponent))
      CollectUploadControlsIn(AComponent, AFirstOnly, AFound);
    return;
  }
  auto* frame = ObjectAs<TFrame>(AComponent);
  if (frame == nullptr || !frame->Visible()) return;
  for (int i = 0; i < frame->ComponentCount() && !(AFirstOnly && !AFound.empty()); ++i)
    CollectUploadControlsOf(frame->Components(i), AFirstOnly, AFound);
}

// The visible upload controls among the components listed in AContainer, in their order, as CollectUploadControlsOf
// finds them.
void CollectUploadControlsIn(TComponent* AContainer, bool AFirstOnly, std::vector<TComponent*>& AFound) {
  IKVBaseContainer* container = BaseContainerInterface(AContainer);
  if (container == nullptr) return;
  const int count = container->get_KVComponentsCount();
  for (int i = 0; i < count && !(AFirstOnly && !AFound.empty()); ++i)
    CollectUploadControlsOf(container->get_Component(i), AFirstOnly, AFound);
}

// Counts a render of the container for its lifetime.
class TRenderScope {
 public:
  explicit TRenderScope(int& ADepth) noexcept : FDepth(ADepth) { ++FDepth; }
  ~TRenderScope() { --FDepth; }
  TRenderScope(const TRenderScope&) = delete;
  TRenderScope& operator=(const TRenderScope&) = delete;

 private:
  int& FDepth;
};

// "Base_123": the part before the last "_" when only digits (at least one) follow it; empty otherwise.
std::string NumberedCopyBase(const std::string& AName) {
  const std::size_t separator = AName.rfind('_');
  if (separator == std::string::npos || separator == 0 || separator + 1 == AName.size()) return {};
  for (std::size_t i = separator + 1; i < AName.size(); ++i)
    if (std::isdigit(static_cast<unsigned char>(AName[i])) == 0) return {};
  return AName.substr(0, separator);
}

// The name a component is listed under: a framework component's ComponentName, anything else's Name.
std::string ListingKey(const TComponent* AComponent) {
  if (IKVBaseComponent* component = BaseComponentInterface(const_cast<TComponent*>(AComponent)))
    return component->get_ComponentName();
  return AComponent->Name();
}

// Whether AComponent, joining the list of AContainer, needs no watch: a control owned by the framework container it
// joins tells the container itself as it is freed (its free notifiers), and one deleted without being freed leaves
// its owner, which is the container (TKVContainer::Notification takes it off the list then, and pairs with it should it
// leave that owner while listed). Pairing every control with the watch cost as much as the join's other work.
bool ToldWithoutWatch(const TComponent* AComponent, const TComponent* AContainer) {
  return AComponent->Owner() == AContainer && ObjectAs<TKVCustomControl>(AComponent) != nullptr &&
         ObjectAs<TKVContainer>(AContainer) != nullptr;
}

// The component AComponent keeps as its parent container (see TKVBaseControl::ParentContainer); null for none.
TComponent* StoredParentOf(TComponent* AComponent) {
  IKVBaseControl* control = BaseControlInterface(AComponent);
  IKVBaseContainer* container = control != nullptr ? control->ParentContainer() : nullptr;
  return container != nullptr ? container->InterfaceInstance() : nullptr;
}

TKVContainerImplementation* ListingOf(TComponent* AContainer) {
  const auto* container = ObjectAs<TKVContainer>(AContainer);
  return container != nullptr ? container->ContainerImplementation() : nullptr;
}

}  // namespace

void NoteListedComponentRenamed(TComponent* AComponent) {
  if (AComponent == nullptr) return;
  // A control joins its parent's list; one without a parent yet (a control being read is named before it is placed)
  // is listed nowhere.
  if (const auto* control = ObjectAs<TControl>(AComponent)) {
    if (TKVContainerImplementation* listing = ListingOf(control->Parent())) listing->Rekey(AComponent);
  } else {
    // A non-visual component joins its owner, or the owner of the frame that owns it.
    TComponent* owner = AComponent->Owner();
    if (ObjectAs<TFrame>(owner) != nullptr) owner = owner->Owner();
    if (TKVContainerImplementation* listing = ListingOf(owner)) listing->Rekey(AComponent);
  }
  if (TKVContainerImplementation* own = ListingOf(AComponent)) own->RekeyAll();
}

void AppendFrameComponents(TFrame* AFrame, std::vector<TComponent*>& AItems) {
  if (TComponent* region = AFrame->FindComponent(KVFrameRegionName)) {
    AItems.push_back(region);
    return;
  }
  for (int i = 0; i < AFrame->ComponentCount(); ++i) {
    TComponent* owned = AFrame->Components(i);
    const auto* control = ObjectAs<TControl>(owned);
    if (isBaseComponent(owned) && control != nullptr && control->Parent() == AFrame) AItems.push_back(owned);
  }
}

int TabOrderCompareKey(TComponent* AComponent) {
  if (IKVTabOrder* tabOrder = TabOrderInterface(AComponent)) return tabOrder->get_TabOrder();
  if (auto* frame = ObjectAs<TFrame>(AComponent))
    if (IKVTabOrder* region = TabOrderInterface(frame->FindComponent(KVFrameRegionName)))
      return region->get_TabOrder();
  return 0;
}

void SortByTabOrder(std::vector<TComponent*>& AItems) {
  std::vector<std::pair<int, TComponent*>> keyed;
  keyed.reserve(AItems.size());
  for (TComponent* item : AItems) keyed.emplace_back(TabOrderCompareKey(item), item);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) AItems[i] = keyed[i].second;
}

// ---- TKVContainerImplementation -------------------------------------------------------------------------------------

TKVContainerImplementation::~TKVContainerImplementation() = default;

void TKVContainerImplementation::AddComponent(TComponent* AComponent) {
  if (AComponent == nullptr || FindComponent(AComponent) >= 0) return;
  IKVBaseComponent* component = BaseComponentInterface(AComponent);
  // A control being read joins as it takes its first parent, before it is placed: it takes its tab order once it is
  // (the AfterParentChanging of controls and HTML containers), as only then does it find its form's tab list.
  // (Controls are the components that have a parent: asking that costs less than asking the class.)
  const bool orderedWhenPlaced = AComponent->ComponentState().Contains(csLoading) && AComponent->HasParent() &&
                                 AComponent->GetParentComponent() == nullptr;
  IKVTabOrder* tabOrder = component != nullptr && (!orderedWhenPlaced || Count() > kHighestTabOrder)
                              ? TabOrderInterface(AComponent)
                              : nullptr;
  if (tabOrder != nullptr && Count() > kHighestTabOrder) throw ERangeError(std::string(kRangeError));
  if (FComponents.capacity() == 0) FComponents.reserve(kFirstListRoom);
  FComponents.emplace_back(std::string(), AComponent);
  FKeysKnown = false;
  if (FListed) {
    FListed->insert(AComponent);
  } else if (FComponents.size() >= kListedIndexFrom) {
    FListed = std::make_unique<TPointerSet<TComponent>>();
    for (const auto& entry : FComponents) FListed->insert(entry.second);
  }
  if (component == nullptr || !ToldWithoutWatch(AComponent, FContainer)) {
    if (!FWatch) {
      FWatch = TComponent::Create<TKVFreeWatch>();
      FWatch->OnFreed = [this](TComponent* AFreed) { Freed(AFreed); };
    }
    FWatch->Watch(AComponent);
  }
  if (component == nullptr) return;
  if (tabOrder != nullptr && !orderedWhenPlaced) tabOrder->set_TabOrder(Count() - 1);
  component->AddFreeNotifier(FContainer);
}

void TKVContainerImplementation::RemoveComponent(TComponent* AComponent) {
  const int index = FindComponent(AComponent);
  if (index < 0) return;
  FComponents.erase(FComponents.begin() + index);
  if (FListed) FListed->erase(AComponent);
  if (FWatch) FWatch->Unwatch(AComponent);
  if (IKVBaseComponent* component = BaseComponentInterface(AComponent)) component->RemoveFreeNotifier(FContainer);
}

void TKVContainerImplementation::Rekey(const TComponent* AComponent) {
  if (FindComponent(AComponent) >= 0) FKeysKnown = false;
}

const std::vector<std::pair<std::string, TComponent*>>& TKVContainerImplementation::KnownEntries() const {
  if (FKeysKnown) return FComponents;
  for (auto& [key, component] : FComponents) key = ListingKey(component);
  FKeysKnown = true;
  return FComponents;
}

void TKVContainerImplementation::Freed(TComponent* AComponent) {
  if (FindComponent(AComponent) < 0) return;
  if (IKVBaseContainer* container = BaseContainerInterface(FContainer))
    container->KVRemoveComponent(AComponent);
  else
    RemoveComponent(AComponent);
}

int TKVContainerImplementation::FindComponent(const TComponent* AComponent) const noexcept {
  // A component is listed once; the latest added are looked for most (a container frees its list from the end).
  if (FListed && FListed->count(AComponent) == 0) return -1;
  for (std::size_t i = FComponents.size(); i > 0; --i)
    if (FComponents[i - 1].second == AComponent) return static_cast<int>(i - 1);
  return -1;
}

TComponent* TKVContainerImplementation::Component(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EListError("List index out of bounds (" + IntToStr(AIndex) + ")");
  return FComponents[static_cast<std::size_t>(AIndex)].second;
}

const std::string& TKVContainerImplementation::Key(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EListError("List index out of bounds (" + IntToStr(AIndex) + ")");
  return KnownEntries()[static_cast<std::size_t>(AIndex)].first;
}

TOwned<TKVContainerContext> TKVContainerImplementation::ReplaceContainerContext(TKVContainerContext* AContext) {
  TOwned<TKVContainerContext> previous = std::move(FContainerContext);
  FContainerContext.reset(AContext);
  return previous;
}

// ---- TKVContainer: life -----------------------------------------------------------------------------------------------

void TKVContainer::InitControl() {
  FImplementation = std::make_unique<TKVContainerImplementation>(this);
  FTabList.clear();
  inherited::InitControl();
}

void TKVContainer::InitDesignTime() {
  inherited::InitDesignTime();
  if (GetDesignMode()) FPaintHandler = InitPaintHandler();
}

void TKVContainer::Dispose(bool Freeing) {
  FPaintHandler.reset();
  if (FImplementation) {
    // Freeing one control may free others: each is taken from the list as it stands. The last listed goes first,
    // so that the lists are emptied from their ends (from the front, freeing was quadratic in the controls).
    std::vector<TComponent*> listed;
    for (int i = FImplementation->Count(); i > 0; --i) listed.push_back(FImplementation->Component(i - 1));
    for (TComponent* component : listed) {
      auto* control = ObjectAs<TControl>(component);
      if (control == nullptr || control->Parent() == nullptr || FImplementation->FindComponent(control) < 0) continue;
      control->SetParent(nullptr);
      if (FImplementation->FindComponent(control) >= 0) FImplementation->RemoveComponent(control);
      Free(control);
    }
  }
  inherited::Dispose(Freeing);
  BindLayoutMgr(nullptr);
  set_ContainerContext(nullptr);
}

TKVDesignCanvas* TKVContainer::get_Canvas() {
  if (!FDesignCanvas) FDesignCanvas = std::make_unique<TKVDesignCanvas>();
  return FDesignCanvas.get();
}

void TKVContainer::Paint() {
  if (GetDesignMode() && FPaintHandler) FPaintHandler->Paint();
}

// ---- TKVContainer: the component list ----------------------------------------------------------------------------------

void TKVContainer::KVAddComponent(TComponent* AComponent) {
  if (FImplementation) FImplementation->AddComponent(AComponent);
  // The list of changes of the tree's root does not follow what joins it (a tree being read has none yet).
  if (!ComponentState().Contains(csLoading)) NoteComponentJoined(this, AComponent);
}

void TKVContainer::KVRemoveComponent(TComponent* AComponent) {
  if (FImplementation) FImplementation->RemoveComponent(AComponent);
  FTabList.Remove(AComponent);
  if (const auto* control = ObjectAs<TKVBaseHTMLControl>(AComponent)) {
    for (TComponent* owner : {control->OwnerFrame(), control->OwnerForm()})
      if (IKVTabListContainer* list = TabListContainer(owner)) list->TabList().Remove(AComponent);
  } else if (const auto* container = ObjectAs<TKVHTMLContainer>(AComponent)) {
    if (IKVTabListContainer* list = TabListContainer(container->OwnerForm())) list->TabList().Remove(AComponent);
  }
}

int TKVContainer::KVFindComponent(TComponent* AComponent) {
  return FImplementation ? FImplementation->FindComponent(AComponent) : -1;
}

TComponent* TKVContainer::get_Component(int AIndex) { return FImplementation->Component(AIndex); }

int TKVContainer::get_KVComponentsCount() { return FImplementation ? FImplementation->Count() : 0; }

TComponent* TKVContainer::FindComponentByName(const std::string& AName) {
  if (FImplementation) {
    for (const auto& [key, component] : FImplementation->Entries()) {
      // The name first, its length before its letters: it rules out nearly every component without an interface
      // query.
      if (key.size() != AName.size() || !SameLetters(key, AName)) continue;
      if (isBaseComponent(component)) return component;
    }
  }
  if (TKVContainerContext* context = get_ContainerContext()) return context->GetControlInstance(AName);
  return nullptr;
}

void TKVContainer::Freeing(TComponent* AComponent) { KVRemoveComponent(AComponent); }

void TKVContainer::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation != opRemove || AComponent == nullptr) return;
  if (AComponent == FLayoutMgr) BindLayoutMgr(nullptr);
  FTabList.Remove(AComponent);
  // A listed control owned here is not watched (see ToldWithoutWatch): deleted without being freed, it is told of here
  // only. Nor is a control placed here and owned here paired with the container (TKVBaseControl::ParentChanging):
  // leaving this owner, it is, so that either is told of the other's end still.
  const bool listed = FImplementation && FImplementation->FindComponent(AComponent) >= 0;
  if (AComponent->ComponentState().Contains(csDestroying)) {
    if (listed) KVRemoveComponent(AComponent);
    return;
  }
  if (listed || StoredParentOf(AComponent) == this) FreeNotification(AComponent);
}

void TKVContainer::ParentChanging(TWinControl* AOldParent, TWinControl* ANewParent) {
  if (IKVBaseContainer* old = BaseContainerInterface(AOldParent)) old->KVRemoveComponent(this);
  if (IKVBaseContainer* added = BaseContainerInterface(ANewParent)) added->KVAddComponent(this);
  inherited::ParentChanging(AOldParent, ANewParent);
}

void TKVContainer::SetName(const std::string& NewName) {
  inherited::SetName(NewName);
  NoteListedComponentRenamed(this);
}

void TKVContainer::Loaded() {
  inherited::Loaded();
  SortTabList();
  if (FImplementation) FImplementation->ShrinkToFit();
}

void TKVContainer::SortTabList() {
  // A form file mostly lists its controls in their tab order already: one pass, asking each stored order once, finds
  // that out, and the sort (a class look-up per comparison, and a buffer) runs only when it is needed.
  int previous = std::numeric_limits<int>::min();
  bool ordered = true;
  for (TComponent* component : FTabList) {
    const int order = StoredTabOrder(component);
    if (order < previous) {
      ordered = false;
      break;
    }
    previous = order;
  }
  if (ordered) return;
  std::stable_sort(FTabList.begin(), FTabList.end(),
                   [](TComponent* A, TComponent* B) { return StoredTabOrder(A) < StoredTabOrder(B); });
}

void TKVContainer::BindLayoutMgr(TKVContainerLayout* ALayout) {
  if (ALayout == FLayoutMgr) return;
  if (FLayoutMgr != nullptr) {
    if (FLayoutMgr->GetCurrentContainer() == this) FLayoutMgr->SetContainer(nullptr);
    RemoveFreeNotification(FLayoutMgr);
  }
  FLayoutMgr = ALayout;
  if (FLayoutMgr == nullptr) return;
  FLayoutMgr->SetContainer(this);
  FreeNotification(FLayoutMgr);
}

// ---- TKVContainer: names -------------------------------------------------------------------------------------------

std::string TKVContainer::ContainerName() {
  if (IKVBaseContainer* parent = BaseContainerInterface(Parent()))
    return parent->ContainerName() + std::string(kNameSeparator) + Name();
  if (!IsForm()) return Name();
  const std::string base = NumberedCopyBase(Name());
  if (base.empty()) return Name();
  const TComponent* original = FindGlobalComponent(base);
  const TComponent* copy = FindGlobalComponent(Name());
  if (original != nullptr && copy != nullptr && original->ClassType() == copy->ClassType()) return base;
  return Name();
}

std::string TKVContainer::ContainerClassname() {
  if (IsForm()) return ClassName();
  if (IKVBaseContainer* parent = BaseContainerInterface(Parent()))
    return parent->ContainerClassname() + std::string(kNameSeparator) + ClassName();
  return Name();
}

// ---- TKVContainer: rendering --------------------------------------------------------------------------------------------

void TKVContainer::DoRender() {
  if (OnRender) OnRender(this);
  for (int i = 0; i < get_KVComponentsCount(); ++i) {
    TComponent* component = FImplementation->Component(i);
    if (IKVBaseContainer* container = BaseContainerInterface(component)) {
      container->DoRender();
      continue;
    }
    auto* frame = ObjectAs<TFrame>(component);
    if (frame == nullptr) continue;
    for (int k = 0; k < frame->ComponentCount(); ++k)
      if (IKVBaseContainer* container = BaseContainerInterface(frame->Components(k))) container->DoRender();
  }
}

TKVContainerContext* TKVContainer::InitContainerContext(TKVApplication* /*ASession*/) { return nullptr; }

TKVContainerContext* TKVContainer::get_ContainerContext() {
  return FImplementation ? FImplementation->ContainerContext() : nullptr;
}

void TKVContainer::set_ContainerContext(TKVContainerContext* AContext) {
  if (!FImplementation || AContext == FImplementation->ContainerContext()) return;
  TOwned<TKVContainerContext> previous = FImplementation->ReplaceContainerContext(AContext);
  if (!previous) return;
  TKVContainerLayout* layout = previous->LayoutMgr;
  previous.reset();
  if (layout != nullptr && layout != FLayoutMgr) Free(layout);
}

namespace {

// The temporary layout the previous render of AContainer made, taken from its context so that this render uses it
// again instead of making and freeing one per render; nil when there is none. It starts as a new one would.
TKVContainerLayout* TakeTemporaryLayout(TKVContainer* AContainer, TKVContainerContext* APrevious) {
  TKVContainerLayout* layout = APrevious != nullptr ? APrevious->LayoutMgr : nullptr;
  if (layout == nullptr || layout == AContainer->LayoutMgr() || layout->Owner() != AContainer ||
      layout->ClassType() != &TKVLayoutMgrForm::StaticClass())
    return nullptr;
  APrevious->LayoutMgr = nullptr;
  layout->Initialize(brUnknown);
  layout->Enabled = true;
  layout->HeadContent.clear();
  layout->AllowFrames = true;
  layout->LayoutType = ltGrid;
  return layout;
}

}  // namespace

TKVContainerContext* TKVContainer::NewRenderContext(TKVApplication* ASession) {
  TKVContainerContext* previous = get_ContainerContext();
  TKVContainerLayout* layout = FLayoutMgr;
  if (layout != nullptr && layout->Able()) {
    layout->SetContainer(this);
  } else {
    layout = TakeTemporaryLayout(this, previous);
    if (layout == nullptr) layout = TComponent::Create<TKVLayoutMgrForm>(this);
    layout->SetContainer(this);
  }
  // The previous render's context is made ready again rather than freed and made anew (each asynchronous reply
  // renders in its container's context), when it is a plain one for the same session and caching.
  if (previous != nullptr && previous->ClassType() == &TKVContainerContext::StaticClass() &&
      previous->WebApplication() == ASession && previous->CacheControls() == CacheControls()) {
    TKVContainerLayout* old = previous->LayoutMgr;
    previous->LayoutMgr = nullptr;
    previous->Reset();
    previous->LayoutMgr = layout;
    if (old != nullptr && old != layout && old != FLayoutMgr) Free(old);
    return previous;
  }
  auto context = std::make_unique<TKVContainerContext>(ASession, CacheControls());
  context->LayoutMgr = layout;
  TKVContainerContext* result = context.release();
  set_ContainerContext(result);
  return result;
}

void TKVContainer::FrameAndRenderScripts(TKVCompContext* AContext, TComponent* AComponent) {
  if (AContext == nullptr) return;
  auto* page = ObjectAs<TKVPageContext40>(AContext->PageContext());
  TKVContainerContext* containerContext = AContext->ContainerContext();
  const TKVContainerLayout* layout = containerContext != nullptr ? containerContext->LayoutMgr : nullptr;
  IKVHTML40Control* control = HTML40ControlInterface(AComponent);
  if (control != nullptr && control->get_UseFrame() && layout != nullptr && layout->AllowFrames)
    AContext->SetMLTag(TKVContainerBorderOptions::CreateDefaultFrame(AContext->ReleaseMLTag(), page, AComponent));
  const IKVFormSession* session = FormSession(AContext->WebApplication());
  if (session != nullptr && session->IsTerminated()) return;
  if (IKVHTML40Component* component = HTML40ComponentInterface(AComponent)) component->RenderScripts(AContext);
}

std::vector<TComponent*> TKVContainer::UploadControls() {
  std::vector<TComponent*> found;
  CollectUploadControlsIn(this, false, found);
  return found;
}

TComponent* TKVContainer::FirstUploadControl() {
  if (FRenderDepth > 0 && FUploadSearched) return FUploadControl;
  std::vector<TComponent*> first;
  CollectUploadControlsIn(this, true, first);
  TComponent* found = first.empty() ? nullptr : first.front();
  if (FRenderDepth == 0) return found;
  FUploadSearched = true;
  FUploadControl = found;
  return found;
}

void TKVContainer::RenderComponents(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) {
  if (AContainerContext == nullptr || !FImplementation) return;
  if (FRenderDepth == 0) FUploadSearched = false;
  const TRenderScope scope(FRenderDepth);
  const bool renderInvisible = GetRenderInvisibleControls();
  std::vector<TComponent*> items;
  std::vector<TComponent*> hidden;
  for (int i = 0; i < FImplementation->Count(); ++i) {
    TComponent* component = FImplementation->Component(i);
    if (auto* frame = ObjectAs<TFrame>(component)) {
      if (CheckComponentForRender(frame) || frame->Visible()) AppendFrameComponents(frame, items);
    } else if (isBaseControl(component)) {
      if (IsShownControl(component)) {
        items.push_back(component);
      } else if (renderInvisible) {
        items.push_back(component);
        hidden.push_back(component);
      } else if (CheckComponentForRender(component)) {
        items.push_back(component);
      }
    } else if (isBaseComponent(component)) {
      items.push_back(component);
    }
  }
  SortByTabOrder(items);

  TKVApplication* session = APageContext != nullptr ? APageContext->WebApplication() : nullptr;
  for (TComponent* component : items) {
    auto context = std::make_unique<TKVCompContext>(component, APageContext, AContainerContext);
    context->SetMLTag(BaseComponentInterface(component)->RenderMarkupLanguageTag(context.get()));
    DoPostRenderProcessing(context.get(), component);
    TKVMarkupLanguageTag* tag = context->GetMLTag();
    if (tag != nullptr && std::find(hidden.begin(), hidden.end(), component) != hidden.end())
      tag->Params().SetValue(kStyleParam, std::string(kVisibilityHidden) + tag->Params().GetValue(kStyleParam));
    AContainerContext->AddComponent(context.release(), tag, true);

    IKVBaseContainer* container = BaseContainerInterface(component);
    if (container == nullptr) continue;
    // The container's own client object must exist before those of the controls inside it, which refer to it: its
    // script goes into the page before theirs.
    if (APageContext != nullptr) {
      if (TKVBaseComponentContext* registered = AContainerContext->GetComponentContext(
              BaseComponentInterface(component)->get_ComponentName()))
        APageContext->AppendContext(registered);
    }
    TKVContainerContext* inner = container->InitContainerContext(session);
    if (inner == nullptr) continue;
    inner->UpdateTree = CheckUpdateTree(component) || AContainerContext->UpdateTree;
    container->RenderComponents(inner, APageContext);
  }
}

}  // namespace korvella
