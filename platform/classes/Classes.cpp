// The component model: ownership, names, state, notifications, the class registry, the name-space lock,
// global component look-up and data modules.
#include "platform/classes/Classes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/FormReader.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/PointerSet.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

[[noreturn]] void IndexError(int Index) {
  throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

// ---- the name space -------------------------------------------------------------------------------------------

std::shared_mutex& NameSpaceMutex() {
  static std::shared_mutex mutex;
  return mutex;
}
thread_local int tReadDepth = 0;
thread_local int tWriteDepth = 0;

// Whether registrations are refused (SetRegistrationsRefused): read by every registration, set while a module loads.
std::atomic<bool> GRegistrationsRefused{false};

// ---- registries (guarded by the name space) ---------------------------------------------------------------------

std::vector<TClass>& ClassList() {
  static std::vector<TClass> list;
  return list;
}
// Counts the changes of the list, so that a look-up kept by a caller can tell whether it still holds.
std::uint64_t& ClassListGeneration() {
  static std::uint64_t generation = 0;
  return generation;
}
TClass FindClassUnlocked(std::string_view ClassName) {
  for (TClass c : ClassList())
    if (SameName(c->Name, ClassName)) return c;
  return nullptr;
}

std::vector<TFindGlobalComponent>& FinderList() {
  static std::vector<TFindGlobalComponent> list;
  return list;
}

constexpr const char* kDesignLeft = "Left";
constexpr const char* kDesignTop = "Top";

std::int16_t DesignLeft(std::int32_t Info) { return static_cast<std::int16_t>(Info & 0xFFFF); }
std::int16_t DesignTop(std::int32_t Info) { return static_cast<std::int16_t>((Info >> 16) & 0xFFFF); }
std::int32_t MakeDesignInfo(int Left, int Top) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(Top & 0xFFFF) << 16) |
                                   static_cast<std::uint32_t>(Left & 0xFFFF));
}

// Reads an integer for a defined property; anything else is refused.
std::int64_t IntegerOf(const TFormValue& Value) {
  if (Value.Type != vaInt) throw EReadError("Invalid property value");
  return Value.Int;
}
TFormValue IntegerValue(std::int64_t Value) {
  TFormValue v;
  v.Type = vaInt;
  v.Int = Value;
  return v;
}

}  // namespace

// ---- name space locks --------------------------------------------------------------------------------------------

TNameSpaceReadLock::TNameSpaceReadLock() {
  if (tWriteDepth == 0 && tReadDepth == 0) NameSpaceMutex().lock_shared();
  ++tReadDepth;
}
TNameSpaceReadLock::~TNameSpaceReadLock() {
  --tReadDepth;
  if (tWriteDepth == 0 && tReadDepth == 0) NameSpaceMutex().unlock_shared();
}

TNameSpaceWriteLock::TNameSpaceWriteLock() {
  if (tWriteDepth == 0) {
    if (tReadDepth != 0) throw EInvalidOperation("The name space cannot be written while this thread reads it");
    NameSpaceMutex().lock();
  }
  ++tWriteDepth;
}
TNameSpaceWriteLock::~TNameSpaceWriteLock() {
  if (--tWriteDepth == 0) NameSpaceMutex().unlock();
}

// ---- class registry ------------------------------------------------------------------------------------------------

void RegisterClass(TClass AClass) {
  if (AClass == nullptr || RegistrationsRefused()) return;
  TNameSpaceWriteLock lock;
  const TClass existing = FindClassUnlocked(AClass->Name);
  if (existing == AClass) return;
  if (existing != nullptr) throw EFilerError(Format("A class named %s already exists", {AClass->Name}));
  ClassList().push_back(AClass);
  ++ClassListGeneration();
}

void RegisterClasses(std::initializer_list<TClass> Classes) {
  for (TClass c : Classes) RegisterClass(c);
}

void UnRegisterClass(TClass AClass) {
  if (RegistrationsRefused()) return;
  TNameSpaceWriteLock lock;
  auto& list = ClassList();
  const auto removed = std::remove(list.begin(), list.end(), AClass);
  if (removed == list.end()) return;
  list.erase(removed, list.end());
  ++ClassListGeneration();
}

void SetRegistrationsRefused(bool ARefused) { GRegistrationsRefused.store(ARefused); }

bool RegistrationsRefused() { return GRegistrationsRefused.load(); }

TClass GetClass(std::string_view ClassName) {
  TNameSpaceReadLock lock;
  return FindClassUnlocked(ClassName);
}

std::uint64_t ClassRegistryGeneration() {
  TNameSpaceReadLock lock;
  return ClassListGeneration();
}

TClass FindClass(std::string_view ClassName) {
  const TClass found = GetClass(ClassName);
  if (found == nullptr) throw EClassNotFound(Format("Class %s not found", {std::string(ClassName)}));
  return found;
}

// ---- global components ---------------------------------------------------------------------------------------------

void RegisterFindGlobalComponentProc(TFindGlobalComponent Proc) {
  TNameSpaceWriteLock lock;
  auto& list = FinderList();
  if (std::find(list.begin(), list.end(), Proc) == list.end()) list.push_back(Proc);
}

void UnregisterFindGlobalComponentProc(TFindGlobalComponent Proc) {
  TNameSpaceWriteLock lock;
  auto& list = FinderList();
  list.erase(std::remove(list.begin(), list.end(), Proc), list.end());
}

TComponent* FindGlobalComponent(std::string_view Name) {
  TNameSpaceReadLock lock;
  for (auto it = FinderList().rbegin(); it != FinderList().rend(); ++it)
    if (TComponent* found = (*it)(Name)) return found;
  return nullptr;
}

namespace {

// What each byte may be in an identifier: kIdentStart letters and "_", kIdentPart those and digits. Every component
// name is checked when it is set, a form's as it is read: one look-up per letter.
constexpr std::uint8_t kIdentPart = 1;
constexpr std::uint8_t kIdentStart = 2;
constexpr std::array<std::uint8_t, 256> kIdentChars = [] {
  std::array<std::uint8_t, 256> chars{};
  for (int c = 0; c < 256; ++c) {
    const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    chars[static_cast<std::size_t>(c)] =
        static_cast<std::uint8_t>((alpha ? kIdentStart | kIdentPart : 0) | (digit ? kIdentPart : 0));
  }
  return chars;
}();

}  // namespace

bool IsValidIdent(std::string_view Ident) noexcept {
  if (Ident.empty() || (kIdentChars[static_cast<unsigned char>(Ident.front())] & kIdentStart) == 0) return false;
  for (const char c : Ident.substr(1))
    if ((kIdentChars[static_cast<unsigned char>(c)] & kIdentPart) == 0) return false;
  return true;
}

// ---- TComponent: look-ups of long lists -------------------------------------------------------------------------

namespace {

// From this many owned components (or notification partners) on, a component finds them through an index instead
// of walking its lists: a form of many controls is then built and freed in time linear in its controls. Below it a
// walk costs less than the index and its memory (every session's forms would carry one).
constexpr std::size_t kLookupFrom = 128;

// Component names compare ignoring ASCII case (SameName); their hash does too.
std::size_t FoldedNameHash(std::string_view AName) noexcept {
  std::size_t hash = 14695981039346656037ull;
  for (const char c : AName) {
    const char folded = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    hash = (hash ^ static_cast<unsigned char>(folded)) * 1099511628211ull;
  }
  return hash;
}
struct TNameHash {
  std::size_t operator()(std::string_view AName) const noexcept { return FoldedNameHash(AName); }
};
struct TNameEqual {
  bool operator()(std::string_view A, std::string_view B) const noexcept { return SameName(A, B); }
};

// From this many owned components on, an owner marks the names it holds (see TNameMarks): a form is named component
// by component as it is read, and each name is checked against those taken so far. Below it the walk costs less than
// the marks' memory.
constexpr std::size_t kMarksFrom = 8;

// One bit per key (see Bit) of every name an owner's components hold or held: a clear bit tells, without a walk, that no
// component holds a name of that key. Bits are never cleared (a name that left keeps its bit and only costs a
// walk), so the marks hold whatever renames and removals happened.
class TNameMarks {
 public:
  // AName is not empty (an unnamed component holds no name).
  void Mark(std::string_view AName) noexcept {
    const std::size_t bit = Bit(AName);
    FWords[bit / kWordBits] |= std::uint64_t{1} << (bit % kWordBits);
  }
  bool MayHold(std::string_view AName) const noexcept {
    const std::size_t bit = Bit(AName);
    return (FWords[bit / kWordBits] & (std::uint64_t{1} << (bit % kWordBits))) != 0;
  }

 private:
  // A hash of the length and of the first and the last four letters, case folded ("| 0x20" joins the two cases of a
  // letter, so names that SameName finds equal get the same bit): names of a form differ near their start
  // ("Row1Edit", "Row2Edit") or their end ("Label9", "Label10"). A hash of every letter cost as much as the walk.
  static std::size_t Bit(std::string_view AName) noexcept {
    const std::uint32_t size = static_cast<std::uint32_t>(AName.size());
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    if (size >= 4) {
      std::memcpy(&head, AName.data(), 4);
      std::memcpy(&tail, AName.data() + size - 4, 4);
    } else {
      for (const char c : AName) head = (head << 8) | static_cast<unsigned char>(c);
    }
    constexpr std::uint32_t kFold = 0x20202020u;
    const std::uint32_t hash = ((head | kFold) * 0x9E3779B1u) ^ ((tail | kFold) * 0x85EBCA77u) ^ (size * 0xC2B2AE3Du);
    return hash >> (32 - kBitsLog2);
  }

  static constexpr std::size_t kWordBits = 64;
  // Room enough that the names of a form of a few dozen components seldom share a bit.
  static constexpr std::size_t kBitsLog2 = 8;
  static constexpr std::size_t kBits = std::size_t{1} << kBitsLog2;
  std::array<std::uint64_t, kBits / kWordBits> FWords{};
};

}  // namespace

// The owned components by name (the keys are views of their names: a component leaves the index before it is
// renamed) and the notification partners, each kept once its list grows long.
struct TComponent::TLookups {
  std::unordered_map<std::string_view, TComponent*, TNameHash, TNameEqual> Names;
  bool NamesKept = false;
  TNameMarks Marks;
  bool MarksKept = false;
  TPointerSet<TComponent> Partners;
  bool PartnersKept = false;
};

void TComponent::TLookupsDeleter::operator()(TLookups* ALookups) const noexcept { delete ALookups; }

TComponent::TLookups& TComponent::Lookups() {
  if (!FLookups) FLookups.reset(std::make_unique<TLookups>().release());
  return *FLookups;
}

void TComponent::NameIndexed(TComponent* AComponent) {
  // The marks first: every name listed must be marked once they are kept.
  if (FLookups && FLookups->MarksKept) {
    if (!AComponent->FName.empty()) FLookups->Marks.Mark(AComponent->FName);
  } else if (FComponents.size() >= kMarksFrom) {
    TLookups& lookups = Lookups();
    lookups.MarksKept = true;
    for (const TComponent* c : FComponents)
      if (!c->FName.empty()) lookups.Marks.Mark(c->FName);
  }
  if (!FLookups || !FLookups->NamesKept) {
    if (FComponents.size() < kLookupFrom) return;
    TLookups& lookups = Lookups();
    lookups.NamesKept = true;
    // Names are unique among an owner's components; were one repeated, the first listed is the one found.
    for (TComponent* c : FComponents)
      if (!c->FName.empty()) lookups.Names.try_emplace(c->FName, c);
    return;
  }
  if (!AComponent->FName.empty()) FLookups->Names.try_emplace(AComponent->FName, AComponent);
}

void TComponent::NameUnindexed(const TComponent* AComponent) noexcept {
  if (!FLookups || !FLookups->NamesKept || AComponent->FName.empty()) return;
  const auto it = FLookups->Names.find(AComponent->FName);
  if (it != FLookups->Names.end() && it->second == AComponent) FLookups->Names.erase(it);
}

bool TComponent::HasPartner(const TComponent* AComponent) const noexcept {
  if (FLookups && FLookups->PartnersKept) return FLookups->Partners.count(AComponent) != 0;
  return std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) != FFreeNotifies.end();
}

void TComponent::AddPartner(TComponent* AComponent) {
  FFreeNotifies.push_back(AComponent);
  if (FLookups && FLookups->PartnersKept) {
    FLookups->Partners.insert(AComponent);
  } else if (FFreeNotifies.size() >= kLookupFrom) {
    TLookups& lookups = Lookups();
    lookups.PartnersKept = true;
    lookups.Partners.insert(FFreeNotifies.begin(), FFreeNotifies.end());
  }
}

// ---- TComponent: construction and destruction -------------------------------------------------------------------

void TComponent::ConstructInstance(TComponent* Instance, TComponent* AOwner, TComponentState Initial) {
  Instance->FComponentState += Initial;
  try {
    if (AOwner != nullptr) AOwner->InsertComponent(Instance);
    Instance->Construct();
    Instance->AfterConstruction();
  } catch (...) {
    // A half-built component is torn down like a freed one, minus BeforeDestruction.
    try {
      Instance->Destroy();
    } catch (...) {
      ReportSwallowedFailure("Tearing down a half-built " + Instance->ClassName());
    }
    delete Instance;
    throw;
  }
}

TComponent* TComponent::CreateComponent(TClass AClass, TComponent* AOwner, TComponentState Initial) {
  if (AClass == nullptr || !AClass->InheritsFrom(&TComponent::StaticClass()))
    throw EComponentError(Format("%s is not a component class", {AClass != nullptr ? AClass->Name : "nil"}));
  if (AClass->Factory == nullptr)
    throw EComponentError(Format("Cannot create an instance of the abstract class %s", {AClass->Name}));
  auto* instance = static_cast<TComponent*>(AClass->Factory());
  ConstructInstance(instance, AOwner, Initial);
  return instance;
}

void TComponent::Construct() {
  InitControl();
  FDesignFlag = FComponentState.Contains(csDesigning);
  InitDesignTime();
}

TComponent* TComponent::MakePrototype(TClass AClass) {
  if (AClass == nullptr || AClass->Factory == nullptr || !AClass->InheritsFrom(&TComponent::StaticClass()))
    return nullptr;
  auto* instance = static_cast<TComponent*>(AClass->Factory());
  instance->FPrototype = true;
  ConstructInstance(instance, nullptr, {});
  return instance;
}

namespace {

// The prototypes, kept for the whole process: they are read until the last writer has run, which may be during
// the static teardown, and freeing them then could reach class descriptors already gone.
struct TPrototypes {
  std::recursive_mutex Lock;
  std::map<TClass, const TObject*> Made;
};
TPrototypes& Prototypes() {
  static TPrototypes& prototypes = *new TPrototypes;
  return prototypes;
}

}  // namespace

const TObject* ClassPrototype(TClass AClass) {
  if (AClass == nullptr || AClass->Factory == nullptr || AClass->WithoutPrototype) return nullptr;
  TPrototypes& prototypes = Prototypes();
  std::lock_guard lock(prototypes.Lock);
  const auto found = prototypes.Made.find(AClass);
  if (found != prototypes.Made.end()) return found->second;
  const TObject* prototype = nullptr;
  try {
    prototype = AClass->InheritsFrom(&TComponent::StaticClass()) ? TComponent::MakePrototype(AClass)
                                                                  : TOwned<TObject>(AClass->Factory()).release();
  } catch (...) {
    // A class that cannot be made on its own has no defaults: the writer writes all its properties.
  }
  prototypes.Made.emplace(AClass, prototype);
  return prototype;
}

TComponent::~TComponent() {
  if (FDestroyed) return;
  // Deleted without Free (plain delete or a default unique_ptr): do the non-virtual part of the teardown so that
  // nothing keeps a pointer to this component.
  FComponentState.Include(csDestroying);
  ReleaseLinks();
}

void TComponent::ReleaseLinks() {
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    if (FLookups) FLookups->Partners.erase(other);
    other->RemoveNotification(this);
    other->Notification(this, opRemove);
  }
  DestroyComponents();
  if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

void TComponent::BeforeDestruction() {
  if (!FComponentState.Contains(csDestroying)) Destroying();
}

void TComponent::Destroy() {
  Destroying();
  Dispose(true);
  ReleaseLinks();
  FDestroyed = true;
  inherited::Destroy();
}

void TComponent::Destroying() {
  if (FComponentState.Contains(csDestroying)) return;
  FComponentState.Include(csDestroying);
  for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* instance = FComponents.back();
    instance->SetReference(false);
    Remove(instance);
    Free(instance);
  }
}

// ---- TComponent: ownership and names -----------------------------------------------------------------------------

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount()) IndexError(Index);
  return FComponents[static_cast<size_t>(Index)];
}

int TComponent::ComponentIndex() const noexcept {
  if (FOwner == nullptr) return -1;
  const auto& list = FOwner->FComponents;
  const auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TComponent::Insert(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  NameIndexed(AComponent);
  AComponent->FOwner = this;
  AComponent->CountHearing();
  // Owning a component makes this one hear its own owner's news (it passes them on).
  CountHearing();
}

void TComponent::Remove(TComponent* AComponent) {
  NameUnindexed(AComponent);
  // The list is mostly emptied from its end.
  const auto it = std::find(FComponents.rbegin(), FComponents.rend(), AComponent);
  if (it != FComponents.rend()) FComponents.erase(std::next(it).base());
  if (AComponent->FCountedHearing) {
    AComponent->FCountedHearing = false;
    --FHearing;
  }
  if (AComponent->FCountedInserts) {
    AComponent->FCountedInserts = false;
    --FHearingInserts;
  }
  AComponent->FOwner = nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent == this) return;
  if (AComponent->FOwner != nullptr) AComponent->FOwner->RemoveComponent(AComponent);
  ValidateRename(AComponent, "", AComponent->FName);
  Insert(AComponent);
  AComponent->SetReference(true);
  if (FComponentState.Contains(csDesigning)) AComponent->SetDesigning(true);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent->FOwner != this) return;
  Notification(AComponent, opRemove);
  AComponent->SetReference(false);
  Remove(AComponent);
}

TComponent* TComponent::FindComponent(std::string_view AName) const noexcept {
  if (AName.empty()) return nullptr;
  if (FLookups && FLookups->MarksKept && !FLookups->Marks.MayHold(AName)) return nullptr;
  if (FLookups && FLookups->NamesKept) {
    const auto it = FLookups->Names.find(AName);
    return it != FLookups->Names.end() ? it->second : nullptr;
  }
  for (TComponent* c : FComponents)
    if (SameName(c->FName, AName)) return c;
  return nullptr;
}

void TComponent::ValidateRename(TComponent* AComponent, std::string_view CurName, std::string_view NewName) const {
  if (NewName.empty() || SameText(CurName, NewName)) return;
  const TComponent* holder = FindComponent(NewName);
  if (holder != nullptr && holder != AComponent)
    throw EComponentError(Format("A component named %s already exists", {std::string(NewName)}));
}

const TFieldInfo* TComponent::CheckFieldClass(std::string_view NewName) const {
  if (FOwner == nullptr || NewName.empty()) return nullptr;
  const TFieldInfo* field = FindFieldInfo(FOwner->ClassType(), NewName);
  if (field != nullptr && !InheritsFrom(field->FieldClass()))
    throw EComponentError(Format("Field %s.%s is not of class %s",
                                 {FOwner->ClassName(), std::string(field->Name), ClassName()}));
  return field;
}

void TComponent::SetName(const std::string& NewName) {
  if (NewName == FName) return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError(Format("'%s' is not a valid component name", {NewName}));
  if (FOwner != nullptr)
    FOwner->ValidateRename(this, FName, NewName);
  else
    ValidateRename(nullptr, FName, NewName);
  // The owner's field of the new name is looked up once: checked now, set once the name is taken.
  const TFieldInfo* field = CheckFieldClass(NewName);
  SetReference(false);
  if (FOwner != nullptr) FOwner->NameUnindexed(this);
  FName = NewName;
  if (FOwner != nullptr) FOwner->NameIndexed(this);
  if (field != nullptr) field->Set(FOwner, this);
}

void TComponent::SetReference(bool Enable) {
  if (FOwner == nullptr || FName.empty()) return;
  const TFieldInfo* field = FindFieldInfo(FOwner->ClassType(), FName);
  if (field == nullptr) return;
  if (!Enable) {
    if (field->Get(FOwner) == this) field->Set(FOwner, nullptr);
    return;
  }
  if (InheritsFrom(field->FieldClass())) field->Set(FOwner, this);
}

void TComponent::SetDesigning(bool Value, bool SetChildren) {
  if (Value)
    FComponentState.Include(csDesigning);
  else
    FComponentState.Exclude(csDesigning);
  if (!SetChildren) return;
  for (TComponent* c : FComponents) c->SetDesigning(Value, true);
}

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

// ---- TComponent: notifications -------------------------------------------------------------------------------------

void TComponent::FreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent == this) return;
  if (FOwner != nullptr && AComponent->FOwner == FOwner) return;  // the owner tells its components already
  // Partners are listed on both sides or on neither: the shorter list tells (a container's watch and a form list
  // every control, each control only a few partners).
  const bool paired = FFreeNotifies.size() <= AComponent->FFreeNotifies.size() ? HasPartner(AComponent)
                                                                               : AComponent->HasPartner(this);
  if (!paired) {
    AddPartner(AComponent);
    AComponent->AddPartner(this);
  }
  FComponentState.Include(csFreeNotification);
  AComponent->FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveNotification(TComponent* AComponent) {
  // Each partner is listed once; partners mostly leave in the reverse order of their coming, so the list is searched
  // once, from its end (the index, when kept, rules out those not listed).
  const bool indexed = FLookups && FLookups->PartnersKept;
  if (!indexed || FLookups->Partners.count(AComponent) != 0) {
    const auto it = std::find(FFreeNotifies.rbegin(), FFreeNotifies.rend(), AComponent);
    if (it != FFreeNotifies.rend()) {
      FFreeNotifies.erase(std::next(it).base());
      if (FLookups) FLookups->Partners.erase(AComponent);
    }
  }
  if (FFreeNotifies.empty()) FComponentState.Exclude(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr) return;
  RemoveNotification(AComponent);
  AComponent->RemoveNotification(this);
}

void TComponent::ClearReferencesTo(TComponent* AComponent) {
  for (const TPropInfo* prop : ClassType()->AllProps)
    if (prop->Kind == pkComponent && prop->SetObj != nullptr && prop->GetObj(this) == AComponent)
      prop->SetObj(this, nullptr);
  for (const TFieldInfo* field : ClassType()->AllFields)
    if (field->Get(this) == AComponent) field->Set(this, nullptr);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent != nullptr) {
    RemoveFreeNotification(AComponent);
    if (!FComponentState.Contains(csDestroying)) ClearReferencesTo(AComponent);
  }
  // Walk from the end; a component may leave the list while it is told. Telling only those that hear such news
  // keeps making and freeing a form linear in its components.
  const bool inserted = Operation == opInsert;
  if ((inserted ? FHearingInserts : FHearing) == 0) return;
  size_t i = FComponents.size();
  while (i > 0) {
    --i;
    TComponent* component = FComponents[i];
    if (inserted ? component->HearsInserts() : component->HearsSiblings())
      component->Notification(AComponent, Operation);
    i = std::min(i, FComponents.size());
  }
}

void TComponent::HearSiblings() noexcept {
  FHearsSiblings = true;
  CountHearing();
}

void TComponent::CountHearing() noexcept {
  if (FOwner == nullptr) return;
  if (!FCountedHearing && HearsSiblings()) {
    FCountedHearing = true;
    ++FOwner->FHearing;
  }
  if (!FCountedInserts && HearsInserts()) {
    FCountedInserts = true;
    ++FOwner->FHearingInserts;
  }
}

bool TComponent::HearsSiblings() const noexcept {
  // A component paired by FreeNotification is told by its partner directly when the partner is freed.
  return FHearsSiblings || ClassType()->HearsSiblings || !FComponents.empty();
}

bool TComponent::HearsInserts() const noexcept {
  return FHearsSiblings || ClassType()->HearsInserts || !FComponents.empty();
}

// ---- TComponent: streaming -----------------------------------------------------------------------------------------

void TComponent::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
  if (Root != this) return;
  for (TComponent* c : FComponents)
    if (!c->HasParent()) Proc(c);
}

void TComponent::DefineProperties(TFiler& Filer) {
  inherited::DefineProperties(Filer);
  const bool hasInfo = DesignInfo != 0;
  Filer.DefineProperty(
      kDesignLeft,
      [this](const TFormValue& v) {
        DesignInfo = MakeDesignInfo(static_cast<int>(IntegerOf(v)), DesignTop(DesignInfo));
      },
      [this] { return IntegerValue(DesignLeft(DesignInfo)); }, hasInfo);
  Filer.DefineProperty(
      kDesignTop,
      [this](const TFormValue& v) {
        DesignInfo = MakeDesignInfo(DesignLeft(DesignInfo), static_cast<int>(IntegerOf(v)));
      },
      [this] { return IntegerValue(DesignTop(DesignInfo)); }, hasInfo);
}

// ---- TDataModule -------------------------------------------------------------------------------------------------

std::function<void(TDataModule*)> AddDataModule;
std::function<void(TDataModule*)> RemoveDataModule;

void TDataModule::CreateNew() {
  if (IsPrototype()) return;
  if (AddDataModule) AddDataModule(this);
  FAnnounced = true;
}

void TDataModule::Construct() {
  CreateNew();
  if (FWithoutResource || IsPrototype() || ClassType() == &TDataModule::StaticClass() ||
      ComponentState().Contains(csDesigning))
    return;
  TNameSpaceReadLock lock;
  if (!InitInheritedComponent(this, &TDataModule::StaticClass()))
    throw EResNotFound(Format("Resource %s not found", {ClassName()}));
  if (OldCreateOrder) DoCreate();
}

void TDataModule::AfterConstruction() {
  inherited::AfterConstruction();
  if (!OldCreateOrder) DoCreate();
}

void TDataModule::BeforeDestruction() {
  inherited::BeforeDestruction();
  if (!OldCreateOrder) DoDestroy();
}

void TDataModule::Destroy() {
  if (OldCreateOrder) DoDestroy();
  if (FAnnounced && RemoveDataModule) RemoveDataModule(this);
  inherited::Destroy();
}

void TDataModule::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TDataModule::DoDestroy() {
  if (!OnDestroy) return;
  try {
    OnDestroy(this);
  } catch (...) {
    ReportSwallowedFailure("OnDestroy of " + ClassName());
  }
}

void TDataModule::DefineProperties(TFiler& Filer) {
  inherited::DefineProperties(Filer);
  struct TDesignValue {
    const char* Name;
    int TDataModule::*Field;
  };
  static const TDesignValue kValues[] = {{"Height", &TDataModule::DesignHeight},
                                         {"HorizontalOffset", &TDataModule::DesignHorizontalOffset},
                                         {"VerticalOffset", &TDataModule::DesignVerticalOffset},
                                         {"Width", &TDataModule::DesignWidth}};
  for (const TDesignValue& value : kValues) {
    int TDataModule::*field = value.Field;
    Filer.DefineProperty(
        value.Name, [this, field](const TFormValue& v) { this->*field = static_cast<int>(IntegerOf(v)); },
        [this, field] { return IntegerValue(this->*field); }, this->*field != 0);
  }
}

}  // namespace korvella
