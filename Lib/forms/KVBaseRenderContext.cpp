// The base render contexts: page, component and container context, and the name registry of a container.
#include "Lib/forms/KVBaseRenderContext.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#include "Lib/core/KVNameCase.h"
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
// do not grow through every small size (names come with about two aliases each, of about a dozen letters).
constexpr std::size_t kFirstRegistrations = 16;
constexpr std::size_t kAliasesPerName = 2;
constexpr std::size_t kNameLetters = 16;
// Likewise the watch on components registered before, so that freeing a container whose context stays watching
// does not hear of many more components than one rendering registers.
constexpr std::size_t kKeptWatchesPerRegistration = 2;
constexpr std::size_t kKeptWatchesAtLeast = 32;
// A name table this many times larger than its names is emptied name by name rather than as a whole.
constexpr std::size_t kSlotsPerClearedName = 8;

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

// Names are compared in upper case; a name that is so already is looked up as it is, without a copy.
bool HasLowerCaseLetter(std::string_view AName) noexcept {
  return std::any_of(AName.begin(), AName.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// FNV-1a: names are short, and a few multiplications hash one faster than the library's general hash.
std::size_t HashName(std::string_view AName) noexcept {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : AName) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return static_cast<std::size_t>(hash ^ (hash >> 29));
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
  if (FHolder != nullptr) FHolder->ContextFreed(this);
  for (TKVContainerContext* holder : FMoreHolders) holder->ContextFreed(this);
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

bool TKVBaseComponentContext::HeldBy(const TKVContainerContext* AHolder) const noexcept {
  return FHolder == AHolder || Contains(FMoreHolders, AHolder);
}

void TKVBaseComponentContext::AddHolder(TKVContainerContext* AHolder) {
  if (HeldBy(AHolder)) return;
  if (FHolder == nullptr)
    FHolder = AHolder;
  else
    FMoreHolders.push_back(AHolder);
}

void TKVBaseComponentContext::RemoveHolder(TKVContainerContext* AHolder) noexcept {
  if (FHolder == AHolder) {
    // The next holder moves up, so that the order in which holders hear of the context's end stays theirs.
    FHolder = nullptr;
    if (!FMoreHolders.empty()) {
      FHolder = FMoreHolders.front();
      FMoreHolders.erase(FMoreHolders.begin());
    }
    return;
  }
  EraseIf(FMoreHolders, [AHolder](const TKVContainerContext* holder) { return holder == AHolder; });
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
  ClearNames();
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
  owned.swap(FContexts);
  owned.insert(owned.end(), FOrphans.begin(), FOrphans.end());
  // The lists are emptied before the contexts go, so that nothing freed with them finds itself still listed.
  FControls.clear();
  FControlNames.clear();
  FAliases.clear();
  FOrphans.clear();
  for (TKVBaseComponentContext* context : owned) Free(context);
  // The list's room comes back for the next rendering (unless freeing a context registered another meanwhile).
  owned.clear();
  if (FContexts.empty()) FContexts.swap(owned);
}

// ---- TKVContainerContext: registration ----------------------------------------------------------------------------

bool TKVContainerContext::AddComponent(TKVBaseComponentContext* AContext, TKVMarkupLanguageTag* /*ATag*/,
                                       bool AFreeIfNotAdded) {
  if (AContext == nullptr) return false;
  IKVBaseComponent* intf = BaseComponentInterface(AContext->Component());
  if (intf != nullptr) {
    FUpperName = intf->get_ComponentName();
    UpperCaseNameInPlace(FUpperName);
  }
  return AddUnder(AContext, intf != nullptr, FUpperName, AFreeIfNotAdded);
}

bool TKVContainerContext::AddNamedComponent(TKVBaseComponentContext* AContext, std::string_view AUpperName,
                                            bool AFreeIfNotAdded) {
  if (AContext == nullptr) return false;
  return AddUnder(AContext, BaseComponentInterface(AContext->Component()) != nullptr, AUpperName, AFreeIfNotAdded);
}

bool TKVContainerContext::AddUnder(TKVBaseComponentContext* AContext, bool AHasName, std::string_view AUpperName,
                                   bool AFreeIfNotAdded) {
  TComponent* component = AContext->Component();
  bool added = false;
  if (AHasName && ResolveControl(AUpperName) != component) {
    Register(AContext, component, AUpperName);
    added = true;
  }
  if (IKVInputControl* input = InputInterface(component))
    FControlEncode = std::max(FControlEncode, input->get_ControlEncode());
  if (!added && AFreeIfNotAdded && !Lists(AContext)) Free(AContext);
  return added;
}

bool TKVContainerContext::Lists(const TKVBaseComponentContext* AContext) const noexcept {
  return Contains(FContexts, AContext);
}

void TKVContainerContext::Register(TKVBaseComponentContext* AContext, TComponent* AComponent, std::string_view AName) {
  if (FContexts.capacity() == 0) {
    FContexts.reserve(kFirstRegistrations);
    FControls.reserve(kFirstRegistrations);
    FHeld.reserve(kFirstRegistrations);
    FAliases.reserve(kAliasesPerName * kFirstRegistrations);
    FNames.reserve(kAliasesPerName * kFirstRegistrations);
    FNameText.reserve(kAliasesPerName * kFirstRegistrations * kNameLetters);
  }
  Watch(AComponent);
  // A context lists this one as its holder exactly when this one holds it: its own short list answers.
  if (!AContext->HeldBy(this)) {
    FHeld.push_back(AContext);
    AContext->AddHolder(this);
  }
  FContexts.push_back(AContext);
  FControls.push_back(AComponent);
  // Not reserved ahead as the lists above are: a context kept after an asynchronous reply holds the room of its few
  // registrations only.
  FControlNames.push_back(AddAlias(AContext, AComponent, AName));
  // Upper-casing goes letter by letter, so the path is the upper-case owner path joined to the upper-case name.
  FBareName = AComponent->Name();
  UpperCaseNameInPlace(FBareName);
  const std::string_view path = UpperPathOf(AComponent, FBareName);
  if (path == AName) return;
  AddAlias(AContext, AComponent, path);
  // The bare name is often the name registered first: an alias that repeats one for the same component and context
  // would change no look-up.
  if (FBareName != AName && FBareName != path) AddAlias(AContext, AComponent, FBareName);
}

std::uint32_t TKVContainerContext::AddAlias(TKVBaseComponentContext* AContext, TComponent* AComponent,
                                           std::string_view AName) {
  const std::uint32_t index = NameIndex(AName);
  FAliases.push_back(TAlias{index, AComponent, AContext});
  TName& name = FNames[index];
  if (name.Control == nullptr) name.Control = AComponent;
  if (name.Context == nullptr) name.Context = AContext;
  return index;
}

std::string_view TKVContainerContext::UpperPathOf(const TComponent* AComponent, std::string_view AUpperName) {
  const TComponent* owner = AComponent->Owner();
  if (owner == nullptr || owner->Name().empty()) return AUpperName;
  if (owner != FLastOwner || owner->Name() != FLastOwnerName) {
    FLastOwner = owner;
    FLastOwnerName = owner->Name();
    FLastOwnerIsAppForm = IsAppForm(owner);
    FLastOwnerPrefix = FLastOwnerIsAppForm ? std::string() : UpperCase(OwnerPath(owner)) + kPathSeparator;
  }
  if (FLastOwnerIsAppForm) return AUpperName;
  if (SameText(AComponent->Name(), kFrameRegionName)) {
    FPath = OwnerPath(owner);
    UpperCaseNameInPlace(FPath);
    return FPath;
  }
  FPath.assign(FLastOwnerPrefix);
  FPath += AUpperName;
  return FPath;
}

// ---- TKVContainerContext: the names -------------------------------------------------------------------------------

namespace {

// The index + 1 of the entry of AName (hashed to AHash) among ANames, 0 when absent.
template <class TNames, class FText>
std::uint32_t SlotOfName(const std::vector<std::uint32_t>& ASlots, const TNames& ANames, FText ATextOf,
                         std::string_view AName, std::size_t AHash) noexcept {
  if (ASlots.empty()) return 0;
  const std::size_t mask = ASlots.size() - 1;
  for (std::size_t i = AHash & mask;; i = (i + 1) & mask) {
    const std::uint32_t slot = ASlots[i];
    if (slot == 0) return 0;
    if (ANames[slot - 1].Hash == AHash && ATextOf(ANames[slot - 1]) == AName) return slot;
  }
}

}  // namespace

const TKVContainerContext::TName* TKVContainerContext::FindName(std::string_view AName) const noexcept {
  const std::uint32_t slot = SlotOfName(FNameSlots, FNames, [this](const TName& AEntry) { return NameText(AEntry); },
                                        AName, HashName(AName));
  return slot != 0 ? &FNames[slot - 1] : nullptr;
}

std::uint32_t TKVContainerContext::NameIndex(std::string_view AName) {
  // The name is hashed once for the search and the entry.
  const std::size_t hash = HashName(AName);
  if (const std::uint32_t slot =
          SlotOfName(FNameSlots, FNames, [this](const TName& AEntry) { return NameText(AEntry); }, AName, hash))
    return slot - 1;
  FNames.push_back(TName{static_cast<std::uint32_t>(FNameText.size()), static_cast<std::uint32_t>(AName.size()), hash,
                         nullptr, nullptr});
  FNameText += AName;
  if (2 * FNames.size() > FNameSlots.size()) {
    std::size_t slots = 2 * kAliasesPerName * kFirstRegistrations;
    while (slots < 2 * FNames.size()) slots *= 2;
    RebuildNameSlots(slots);
  } else {
    const std::size_t mask = FNameSlots.size() - 1;
    std::size_t i = hash & mask;
    while (FNameSlots[i] != 0) i = (i + 1) & mask;
    FNameSlots[i] = static_cast<std::uint32_t>(FNames.size());
  }
  return static_cast<std::uint32_t>(FNames.size() - 1);
}

void TKVContainerContext::RebuildNameSlots(std::size_t ASlots) {
  FNameSlots.assign(ASlots, 0);
  const std::size_t mask = ASlots - 1;
  for (std::size_t n = 0; n < FNames.size(); ++n) {
    std::size_t i = FNames[n].Hash & mask;
    while (FNameSlots[i] != 0) i = (i + 1) & mask;
    FNameSlots[i] = static_cast<std::uint32_t>(n + 1);
  }
}

void TKVContainerContext::RefreshNames() noexcept {
  for (TName& name : FNames) name = TName{name.Offset, name.Length, name.Hash, nullptr, nullptr};
  for (const TAlias& alias : FAliases) {
    TName& name = FNames[alias.Name];
    if (name.Control == nullptr) name.Control = alias.Control;
    if (name.Context == nullptr) name.Context = alias.Context;
  }
}

void TKVContainerContext::ClearNames() noexcept {
  FAliases.clear();
  // The table keeps the room of the largest render (a whole page), while a reply names a few components: their
  // slots are found from their hashes and emptied, rather than the whole table written over for each reply. Each
  // is looked for until found, past slots emptied already.
  if (FNames.size() * kSlotsPerClearedName < FNameSlots.size()) {
    const std::size_t mask = FNameSlots.size() - 1;
    for (std::size_t n = 0; n < FNames.size(); ++n) {
      std::size_t i = FNames[n].Hash & mask;
      while (FNameSlots[i] != n + 1) i = (i + 1) & mask;
      FNameSlots[i] = 0;
    }
  } else {
    std::fill(FNameSlots.begin(), FNameSlots.end(), 0);
  }
  FNames.clear();
  FNameText.clear();
}

void TKVContainerContext::RemoveComponent(TKVBaseComponentContext* AContext) {
  EraseIf(FContexts, [AContext](const TKVBaseComponentContext* context) { return context == AContext; });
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
  // The names the controls were registered under go with them, so that both lists stay side by side.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < FControls.size(); ++i) {
    if (FControls[i] == AComponent) continue;
    FControls[kept] = FControls[i];
    FControlNames[kept] = FControlNames[i];
    ++kept;
  }
  FControls.resize(kept);
  FControlNames.resize(kept);
  for (TKVBaseComponentContext* context : FHeld) {
    if (context->Component() != AComponent) continue;
    if (Contains(FContexts, context) && !Contains(FOrphans, context)) FOrphans.push_back(context);
  }
  const auto ofFreed = [AComponent](const TKVBaseComponentContext* context) {
    return context->Component() == AComponent;
  };
  EraseIf(FContexts, ofFreed);
  for (TAlias& alias : FAliases) {
    if (alias.Control == AComponent) alias.Control = nullptr;
    if (alias.Context != nullptr && ofFreed(alias.Context)) alias.Context = nullptr;
  }
  RefreshNames();
  for (TKVBaseComponentContext* context : FHeld)
    if (context->Component() == AComponent) context->ForgetComponent();
}

void TKVContainerContext::ContextFreed(TKVBaseComponentContext* AContext) noexcept {
  const auto same = [AContext](const TKVBaseComponentContext* context) { return context == AContext; };
  EraseIf(FContexts, same);
  for (TAlias& alias : FAliases)
    if (alias.Context == AContext) alias.Context = nullptr;
  RefreshNames();
  EraseIf(FOrphans, same);
  EraseIf(FHeld, same);
}

// ---- TKVContainerContext: lookups ---------------------------------------------------------------------------------

bool TKVContainerContext::IsValidComponent(std::string_view AName) const { return GetControlInstance(AName) != nullptr; }

TComponent* TKVContainerContext::GetControlInstance(std::string_view AName) const {
  return HasLowerCaseLetter(AName) ? ResolveControl(UpperCase(AName)) : ResolveControl(AName);
}

TKVBaseComponentContext* TKVContainerContext::GetComponentContext(std::string_view AName) const {
  return HasLowerCaseLetter(AName) ? ResolveContext(UpperCase(AName)) : ResolveContext(AName);
}

TKVMarkupLanguageTag* TKVContainerContext::GetMarkupLanguageTag(std::string_view AName) const {
  TKVBaseComponentContext* context = GetComponentContext(AName);
  return context != nullptr ? context->GetMLTag() : nullptr;
}

TComponent* TKVContainerContext::GetControlInstanceFromIndex(int AIndex) const {
  if (AIndex < 0 || AIndex >= GetControlsCount()) ListIndexError(AIndex);
  return FControls[static_cast<std::size_t>(AIndex)];
}

TKVBaseComponentContext* TKVContainerContext::RegisteredContextFromIndex(int AIndex) const {
  if (AIndex < 0 || AIndex >= GetControlsCount()) ListIndexError(AIndex);
  const TName& name = FNames[FControlNames[static_cast<std::size_t>(AIndex)]];
  // A name whose contexts all left leads where a look-up of it leads (into an inner container, say).
  return name.Context != nullptr ? name.Context : ResolveContext(NameText(name));
}

TKVMarkupLanguageTag* TKVContainerContext::GetMarkupLanguageTagList(int AIndex) const {
  if (AIndex < 0 || AIndex >= static_cast<int>(FContexts.size())) ListIndexError(AIndex);
  return FContexts[static_cast<std::size_t>(AIndex)]->GetMLTag();
}

TComponent* TKVContainerContext::ResolveControl(std::string_view AName) const {
  if (const TName* name = FindName(AName); name != nullptr && name->Control != nullptr) return name->Control;
  const std::size_t dot = AName.find(kPathSeparator);
  if (dot == std::string_view::npos) return nullptr;
  const TKVContainerContext* inner = InnerContext(AName.substr(0, dot));
  return inner != nullptr ? inner->ResolveControl(AName.substr(dot + 1)) : nullptr;
}

TKVBaseComponentContext* TKVContainerContext::ResolveContext(std::string_view AName) const {
  if (const TName* name = FindName(AName); name != nullptr && name->Context != nullptr) return name->Context;
  const std::size_t dot = AName.find(kPathSeparator);
  if (dot == std::string_view::npos) return nullptr;
  const TKVContainerContext* inner = InnerContext(AName.substr(0, dot));
  return inner != nullptr ? inner->ResolveContext(AName.substr(dot + 1)) : nullptr;
}

TKVContainerContext* TKVContainerContext::InnerContext(std::string_view APrefix) const {
  const TName* name = FindName(APrefix);
  IKVBaseContainer* container = BaseContainerInterface(name != nullptr ? name->Control : nullptr);
  return container != nullptr ? container->get_ContainerContext() : nullptr;
}

}  // namespace korvella
