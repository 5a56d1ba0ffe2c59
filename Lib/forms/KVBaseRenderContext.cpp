// The base render contexts: page, component and container context, and the name registry of a container.
#include "Lib/forms/KVBaseRenderContext.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#include "Lib/forms/KVBaseInterfaces.h"
#include "Lib/forms/KVFreeWatch.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// A region inside a frame stands for the frame: it adds nothing to the path of the components inside.
constexpr std::string_view kFrameRegionName = "KVFrameRegion";
// The class of application forms; decided by name so that no unit below the forms layer needs the class itself.
constexpr std::string_view kAppFormClassName = "TKVAppForm";
constexpr char kPathSeparator = '.';
// A container context is made for every render: the room its lists take at the first registration, so that they
// do not grow through every small size (names come with about two aliases each).
constexpr std::size_t kFirstRegistrations = 16;
constexpr std::size_t kAliasesPerName = 2;
// A reset keeps the names of the alias index while they are not many more than the names registered (a container
// whose components are renamed or replaced over time would otherwise gather names without end).
constexpr std::size_t kKeptNamesPerAlias = 2;
constexpr std::size_t kKeptNamesAtLeast = 64;
// Likewise the watch on components registered before, so that freeing a container whose context stays watching
// does not hear of many more components than one rendering registers.
constexpr std::size_t kKeptWatchesPerRegistration = 2;
constexpr std::size_t kKeptWatchesAtLeast = 32;

bool IsAppForm(const TComponent* AComponent) {
  // The names are compared as written, without measuring each one first.
  for (TClass cls = AComponent->ClassType(); cls != nullptr; cls = cls->Parent)
    if (std::strncmp(cls->Name, kAppFormClassName.data(), kAppFormClassName.size() + 1) == 0) return true;
  return false;
}

// The path under which a component is found from the application form: the names of the owners between, joined
// with dots.
std::string OwnerPath(const TComponent* AComponent) {
  const TComponent* owner = AComponent->Owner();
  if (owner == nullptr || owner->Name().empty() || IsAppForm(owner)) return AComponent->Name();
  if (SameText(AComponent->Name(), kFrameRegionName)) return OwnerPath(owner);
  return OwnerPath(owner) + kPathSeparator + AComponent->Name();
}

template <class T, class Pred>
void EraseIf(std::vector<T>& AList, Pred APred) {
  AList.erase(std::remove_if(AList.begin(), AList.end(), APred), AList.end());
}

template <class T>
bool Contains(const std::vector<T*>& AList, const T* AItem) {
  return std::find(AList.begin(), AList.end(), AItem) != AList.end();
}

[[noreturn]] void ListIndexError(int AIndex) {
  throw EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
}

const TKVMarkupLanguageElement* Outermost(const TKVMarkupLanguageElement* AElement) {
  while (AElement->ParentElement() != nullptr) AElement = AElement->ParentElement();
  return AElement;
}

bool TreeHolds(const TKVMarkupLanguageElement* ARoot, const TKVMarkupLanguageElement* AElement) {
  if (ARoot == AElement) return true;
  const auto* tag = ObjectAs<TKVMarkupLanguageTag>(ARoot);
  if (tag == nullptr) return false;
  for (const TKVMarkupLanguageElement* child : tag->Contents())
    if (TreeHolds(child, AElement)) return true;
  return false;
}

}  // namespace

// ---- TKVBasePageContext -------------------------------------------------------------------------------------------

void TKVBasePageContext::Clear(bool /*APartial*/) {}

void TKVBasePageContext::AppendContext(TKVBaseComponentContext* /*AContext*/) {}

// ---- TKVBaseComponentContext --------------------------------------------------------------------------------------

TKVBaseComponentContext::TKVBaseComponentContext(TComponent* AComponent, TKVBasePageContext* APageContext,
                                                 TKVContainerContext* AContainerContext)
    : FComponent(AComponent),
      FPageContext(APageContext),
      FContainerContext(AContainerContext),
      FWebApplication(AContainerContext != nullptr ? AContainerContext->WebApplication() : nullptr) {}

TKVBaseComponentContext::~TKVBaseComponentContext() {
  for (TKVContainerContext* holder : FHolders) holder->ContextFreed(this);
}

void TKVBaseComponentContext::SetMLTag(TOwned<TKVMarkupLanguageTag> ATag) {
  if (ATag.get() == FMLTag.get()) {
    (void)ATag.release();  // already owned here
    return;
  }
  TOwned<TKVMarkupLanguageTag> previous = std::move(FMLTag);
  FMLTag = std::move(ATag);
  if (previous != nullptr && FMLTag != nullptr && TreeHolds(Outermost(FMLTag.get()), previous.get()))
    (void)previous.release();  // lives on inside the new tag's tree
}

void TKVBaseComponentContext::AddHolder(TKVContainerContext* AHolder) {
  if (!Contains(FHolders, AHolder)) FHolders.push_back(AHolder);
}

void TKVBaseComponentContext::RemoveHolder(TKVContainerContext* AHolder) noexcept {
  EraseIf(FHolders, [AHolder](const TKVContainerContext* holder) { return holder == AHolder; });
}

// ---- TKVContainerContext: life cycle ------------------------------------------------------------------------------

TKVContainerContext::TKVContainerContext(TKVApplication* ASession, bool ACacheControls)
    : FWebApplication(ASession), FCacheControls(ACacheControls) {}

TKVContainerContext::~TKVContainerContext() {
  // Unhooked first, so that neither side calls back into a context half gone.
  UnwatchAll();
  FWatch.reset();
  ReleaseContexts();
}

void TKVContainerContext::Reset() {
  if (FWatched.size() > kKeptWatchesPerRegistration * FHeld.size() + kKeptWatchesAtLeast) UnwatchAll();
  ReleaseContexts();
  ClearAliasIndex();
  UpdateTree = false;
  FControlEncode = ceNone;
  FLastOwner = nullptr;
}

void TKVContainerContext::UnwatchAll() noexcept {
  // Last watched first: the watch finds each at the end of its own list.
  for (auto it = FWatched.rbegin(); it != FWatched.rend(); ++it) FWatch->RemoveFreeNotification(*it);
  FWatched.clear();
  FWatchedSlots.clear();
}

void TKVContainerContext::ReleaseContexts() {
  for (TKVBaseComponentContext* context : FHeld) context->RemoveHolder(this);
  FHeld.clear();
  std::vector<TKVBaseComponentContext*> owned;
  owned.reserve(FContexts.size() + FOrphans.size());
  for (const auto& entry : FContexts) owned.push_back(entry.second);
  owned.insert(owned.end(), FOrphans.begin(), FOrphans.end());
  // The lists are emptied before the contexts go, so that nothing freed with them finds itself still listed.
  FContexts.clear();
  FControls.clear();
  FAliasContexts.clear();
  FAliasControls.clear();
  FOrphans.clear();
  for (TKVBaseComponentContext* context : owned) Free(context);
}

// ---- TKVContainerContext: registration ----------------------------------------------------------------------------

bool TKVContainerContext::AddComponent(TKVBaseComponentContext* AContext, TKVMarkupLanguageTag* /*ATag*/,
                                       bool AFreeIfNotAdded) {
  if (AContext == nullptr) return false;
  TComponent* component = AContext->Component();
  bool added = false;
  if (IKVBaseComponent* intf = BaseComponentInterface(component)) {
    const std::string name = UpperCase(intf->get_ComponentName());
    if (ResolveControl(name) != component) {
      Register(AContext, component, name);
      added = true;
    }
  }
  if (IKVInputControl* input = InputInterface(component))
    FControlEncode = std::max(FControlEncode, input->get_ControlEncode());
  if (!added && AFreeIfNotAdded && !Lists(AContext)) Free(AContext);
  return added;
}

bool TKVContainerContext::Lists(const TKVBaseComponentContext* AContext) const noexcept {
  return std::any_of(FContexts.begin(), FContexts.end(), [AContext](const auto& entry) { return entry.second == AContext; });
}

void TKVContainerContext::Register(TKVBaseComponentContext* AContext, TComponent* AComponent,
                                   const std::string& AName) {
  if (FContexts.capacity() == 0) {
    FContexts.reserve(kFirstRegistrations);
    FControls.reserve(kFirstRegistrations);
    FAliasContexts.reserve(kAliasesPerName * kFirstRegistrations);
    FAliasControls.reserve(kAliasesPerName * kFirstRegistrations);
    FAliasIndex.reserve(kAliasesPerName * kFirstRegistrations);
  }
  Watch(AComponent);
  // A context lists this one as its holder exactly when this one holds it: its own short list answers.
  if (!Contains(AContext->FHolders, this)) {
    FHeld.push_back(AContext);
    AContext->AddHolder(this);
  }
  FContexts.emplace_back(AName, AContext);
  FControls.emplace_back(AName, AComponent);
  AddAlias(AContext, AComponent, AName);
  // Upper-casing goes letter by letter, so the path is the upper-case owner path joined to the upper-case name.
  const std::string bare = UpperCase(AComponent->Name());
  const std::string path = UpperPathOf(AComponent, bare);
  if (path == AName) return;
  AddAlias(AContext, AComponent, path);
  // The bare name is often the name registered first: an alias that repeats one for the same component and context
  // would change no look-up.
  if (bare != AName && bare != path) AddAlias(AContext, AComponent, bare);
}

void TKVContainerContext::AddAlias(TKVBaseComponentContext* AContext, TComponent* AComponent,
                                   const std::string& AName) {
  FAliasContexts.emplace_back(AName, AContext);
  FAliasControls.emplace_back(AName, AComponent);
  TAliasEntry& entry = FAliasIndex.try_emplace(AName).first->second;
  if (entry.Control == nullptr) entry.Control = AComponent;
  if (entry.Context == nullptr) entry.Context = AContext;
}

std::string TKVContainerContext::UpperPathOf(const TComponent* AComponent, const std::string& AUpperName) {
  const TComponent* owner = AComponent->Owner();
  if (owner == nullptr || owner->Name().empty()) return AUpperName;
  if (owner != FLastOwner || owner->Name() != FLastOwnerName) {
    FLastOwner = owner;
    FLastOwnerName = owner->Name();
    FLastOwnerIsAppForm = IsAppForm(owner);
    FLastOwnerPrefix = FLastOwnerIsAppForm ? std::string() : UpperCase(OwnerPath(owner)) + kPathSeparator;
  }
  if (FLastOwnerIsAppForm) return AUpperName;
  if (SameText(AComponent->Name(), kFrameRegionName)) return UpperCase(OwnerPath(owner));
  return FLastOwnerPrefix + AUpperName;
}

void TKVContainerContext::ClearAliasIndex() noexcept {
  if (FAliasIndex.size() > std::max(kKeptNamesAtLeast, kKeptNamesPerAlias * FAliasControls.capacity())) {
    FAliasIndex.clear();
    return;
  }
  // An empty entry answers as a missing one: the look-ups go on to the dotted search.
  for (auto& entry : FAliasIndex) entry.second = TAliasEntry{};
}

void TKVContainerContext::RebuildAliasIndex() {
  FAliasIndex.clear();
  for (const auto& [name, component] : FAliasControls) {
    TAliasEntry& entry = FAliasIndex.try_emplace(name).first->second;
    if (entry.Control == nullptr) entry.Control = component;
  }
  for (const auto& [name, context] : FAliasContexts) {
    TAliasEntry& entry = FAliasIndex.try_emplace(name).first->second;
    if (entry.Context == nullptr) entry.Context = context;
  }
}

const TKVContainerContext::TAliasEntry* TKVContainerContext::FindAlias(std::string_view AName) const {
  const auto found = FAliasIndex.find(AName);
  return found != FAliasIndex.end() ? &found->second : nullptr;
}

void TKVContainerContext::RemoveComponent(TKVBaseComponentContext* AContext) {
  EraseIf(FContexts, [AContext](const auto& entry) { return entry.second == AContext; });
}

// ---- TKVContainerContext: freed components and contexts -----------------------------------------------------------

void TKVContainerContext::Watch(TComponent* AComponent) {
  if (IsWatched(AComponent)) return;
  if (FWatch == nullptr) {
    auto watch = TComponent::Create<TKVFreeWatch>();
    watch->OnFreed = [this](TComponent* AFreed) { ComponentFreed(AFreed); };
    FWatch = std::move(watch);
  }
  FWatch->FreeNotification(AComponent);
  FWatched.push_back(AComponent);
  AddWatchedSlot(AComponent);
}

namespace {

std::size_t SlotOf(const TComponent* AComponent, std::size_t AMask) noexcept {
  // Objects are at least 16-byte aligned: the low bits say nothing.
  return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(AComponent) >> 4) * 0x9E3779B97F4A7C15ull) & AMask;
}

}  // namespace

bool TKVContainerContext::IsWatched(const TComponent* AComponent) const noexcept {
  if (FWatchedSlots.empty()) return false;
  const std::size_t mask = FWatchedSlots.size() - 1;
  for (std::size_t i = SlotOf(AComponent, mask);; i = (i + 1) & mask) {
    if (FWatchedSlots[i] == AComponent) return true;
    if (FWatchedSlots[i] == nullptr) return false;
  }
}

void TKVContainerContext::AddWatchedSlot(const TComponent* AComponent) {
  if (2 * FWatched.size() > FWatchedSlots.size()) {
    RebuildWatchedSlots();  // FWatched holds AComponent already
    return;
  }
  const std::size_t mask = FWatchedSlots.size() - 1;
  std::size_t i = SlotOf(AComponent, mask);
  while (FWatchedSlots[i] != nullptr) i = (i + 1) & mask;
  FWatchedSlots[i] = AComponent;
}

void TKVContainerContext::RebuildWatchedSlots() {
  std::size_t size = 2 * kFirstRegistrations;
  while (size < 2 * FWatched.size()) size *= 2;
  FWatchedSlots.assign(size, nullptr);
  const std::size_t mask = size - 1;
  for (const TComponent* component : FWatched) {
    std::size_t i = SlotOf(component, mask);
    while (FWatchedSlots[i] != nullptr) i = (i + 1) & mask;
    FWatchedSlots[i] = component;
  }
}

void TKVContainerContext::ComponentFreed(TComponent* AComponent) {
  EraseIf(FWatched, [AComponent](const TComponent* watched) { return watched == AComponent; });
  RebuildWatchedSlots();
  const auto isFreed = [AComponent](const auto& entry) { return entry.second == AComponent; };
  EraseIf(FControls, isFreed);
  EraseIf(FAliasControls, isFreed);
  for (TKVBaseComponentContext* context : FHeld) {
    if (context->Component() != AComponent) continue;
    const bool owned = std::any_of(FContexts.begin(), FContexts.end(),
                                   [context](const auto& entry) { return entry.second == context; });
    if (owned && !Contains(FOrphans, context)) FOrphans.push_back(context);
  }
  const auto ofFreed = [AComponent](const auto& entry) { return entry.second->Component() == AComponent; };
  EraseIf(FContexts, ofFreed);
  EraseIf(FAliasContexts, ofFreed);
  RebuildAliasIndex();
  for (TKVBaseComponentContext* context : FHeld)
    if (context->Component() == AComponent) context->ForgetComponent();
}

void TKVContainerContext::ContextFreed(TKVBaseComponentContext* AContext) noexcept {
  const auto isFreed = [AContext](const auto& entry) { return entry.second == AContext; };
  EraseIf(FContexts, isFreed);
  EraseIf(FAliasContexts, isFreed);
  RebuildAliasIndex();
  const auto same = [AContext](const TKVBaseComponentContext* context) { return context == AContext; };
  EraseIf(FOrphans, same);
  EraseIf(FHeld, same);
}

// ---- TKVContainerContext: lookups ---------------------------------------------------------------------------------

bool TKVContainerContext::IsValidComponent(std::string_view AName) const {
  return ResolveControl(UpperCase(AName)) != nullptr;
}

TComponent* TKVContainerContext::GetControlInstance(std::string_view AName) const {
  return ResolveControl(UpperCase(AName));
}

TKVBaseComponentContext* TKVContainerContext::GetComponentContext(std::string_view AName) const {
  return ResolveContext(UpperCase(AName));
}

TKVMarkupLanguageTag* TKVContainerContext::GetMarkupLanguageTag(std::string_view AName) const {
  TKVBaseComponentContext* context = GetComponentContext(AName);
  return context != nullptr ? context->GetMLTag() : nullptr;
}

TComponent* TKVContainerContext::GetControlInstanceFromIndex(int AIndex) const {
  if (AIndex < 0 || AIndex >= GetControlsCount()) ListIndexError(AIndex);
  return FControls[static_cast<std::size_t>(AIndex)].second;
}

TKVMarkupLanguageTag* TKVContainerContext::GetMarkupLanguageTagList(int AIndex) const {
  if (AIndex < 0 || AIndex >= static_cast<int>(FContexts.size())) ListIndexError(AIndex);
  return FContexts[static_cast<std::size_t>(AIndex)].second->GetMLTag();
}

TComponent* TKVContainerContext::ResolveControl(std::string_view AName) const {
  if (const TAliasEntry* entry = FindAlias(AName); entry != nullptr && entry->Control != nullptr) return entry->Control;
  const std::size_t dot = AName.find(kPathSeparator);
  if (dot == std::string_view::npos) return nullptr;
  const TKVContainerContext* inner = InnerContext(AName.substr(0, dot));
  return inner != nullptr ? inner->ResolveControl(AName.substr(dot + 1)) : nullptr;
}

TKVBaseComponentContext* TKVContainerContext::ResolveContext(std::string_view AName) const {
  if (const TAliasEntry* entry = FindAlias(AName); entry != nullptr && entry->Context != nullptr) return entry->Context;
  const std::size_t dot = AName.find(kPathSeparator);
  if (dot == std::string_view::npos) return nullptr;
  const TKVContainerContext* inner = InnerContext(AName.substr(0, dot));
  return inner != nullptr ? inner->ResolveContext(AName.substr(dot + 1)) : nullptr;
}

TKVContainerContext* TKVContainerContext::InnerContext(std::string_view APrefix) const {
  const TAliasEntry* entry = FindAlias(APrefix);
  IKVBaseContainer* container = BaseContainerInterface(entry != nullptr ? entry->Control : nullptr);
  return container != nullptr ? container->get_ContainerContext() : nullptr;
}

}  // namespace korvella
