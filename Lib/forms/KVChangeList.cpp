// The list of changed components a page's root keeps (see KVChangeList.h).
#include "Lib/forms/KVChangeList.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>

#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVBaseHTML40Component.h"
#include "Lib/forms/KVContainer.h"
#include "Lib/forms/KVControl.h"
#include "Lib/forms/KVFreeWatch.h"
#include "Lib/forms/KVHTML40Container.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "platform/controls/Forms.h"

namespace korvella {

namespace {

// More noted components than this between two clearings: a tree changed as a whole is walked as a whole.
constexpr std::size_t kMostNoted = 4096;

// What the tree's walks up and down ask of a component's class: whether it is a platform control (held by its
// parent), whether it is a framework container (lists what it holds) and whether it is a form (keeps a list). A class answers the same for every object
// made with its virtual table, so the answers are kept for a few tables, each in one word (the table's address with
// the answers in its low bits, which an aligned table leaves free): a word is read or written whole, so a thread
// never sees another's half-written entry.
class TClassKinds {
 public:
  static constexpr std::uintptr_t kControl = 1;
  static constexpr std::uintptr_t kContainer = 2;
  static constexpr std::uintptr_t kForm = 4;

  static std::uintptr_t Of(TComponent* AComponent) noexcept {
    const std::uintptr_t table = TableOf(AComponent);
    std::atomic<std::uintptr_t>& entry = FEntries[(table >> kAlignBits) % kEntries];
    const std::uintptr_t known = entry.load(std::memory_order_relaxed);
    if ((known & ~kKindBits) == table) return known & kKindBits;
    const std::uintptr_t kinds = Learn(AComponent);
    if ((table & kKindBits) == 0) entry.store(table | kinds, std::memory_order_relaxed);
    return kinds;
  }

 private:
  static constexpr std::uintptr_t kKindBits = kControl | kContainer | kForm;
  static constexpr unsigned kAlignBits = 3;
  static constexpr std::size_t kEntries = 16;

  // The virtual table the object was made with: the first word of the object.
  static std::uintptr_t TableOf(const TObject* AObject) noexcept {
    std::uintptr_t table = 0;
    std::memcpy(&table, static_cast<const void*>(AObject), sizeof(table));
    return table;
  }
  static std::uintptr_t Learn(TComponent* AComponent) noexcept {
    return (ObjectAs<TControl>(AComponent) != nullptr ? kControl : 0) |
           (ObjectAs<TKVContainer>(AComponent) != nullptr ? kContainer : 0) |
           (ObjectAs<TKVBaseForm>(AComponent) != nullptr ? kForm : 0);
  }

  static inline std::atomic<std::uintptr_t> FEntries[kEntries] = {};
};

// AHolder as the framework container it is; nil when it is none (or nil).
TKVContainer* ContainerOf(TComponent* AHolder) noexcept {
  if (AHolder == nullptr || (TClassKinds::Of(AHolder) & TClassKinds::kContainer) == 0) return nullptr;
  return static_cast<TKVContainer*>(AHolder);
}

// Whether AComponent's class reports every setting of its refresh flag (through NoteRefreshFlagSet).
bool ReportsItsMarks(TComponent* AComponent) {
  return ObjectAs<TKVCustomControl>(AComponent) != nullptr || ObjectAs<TKVHTML40Container>(AComponent) != nullptr ||
         ObjectAs<TKVBaseHTML40Component>(AComponent) != nullptr;
}

// Whether the list can follow AContainer's tree: every component listed is held where it is listed (so one path
// leads to it), no frame (whose components are listed by ownership), only framework containers, and every component
// with a refresh flag reports its marks.
bool FollowableTree(TKVContainer* AContainer) {
  const int count = AContainer->get_KVComponentsCount();
  for (int i = 0; i < count; ++i) {
    TComponent* child = AContainer->get_Component(i);
    if (ObjectAs<TFrame>(child) != nullptr || HolderOf(child) != AContainer) return false;
    if (HTML40ComponentInterface(child) != nullptr && !ReportsItsMarks(child)) return false;
    if (BaseContainerInterface(child) == nullptr) continue;
    auto* nested = ObjectAs<TKVContainer>(child);
    if (nested == nullptr || !FollowableTree(nested)) return false;
  }
  return true;
}

// The place of AItem in AContainer's component list, -1 when it is not listed. A component's tab order is the place
// it took when it joined the list and mostly stays so: a look there spares a search of a long list. The tab order
// read goes to ATabOrder when given.
int PlaceIn(TKVContainer* AContainer, TComponent* AItem, int* ATabOrder) {
  if (IKVTabOrder* order = TabOrderInterface(AItem)) {
    const int hint = order->get_TabOrder();
    if (ATabOrder != nullptr) *ATabOrder = hint;
    if (hint >= 0 && hint < AContainer->get_KVComponentsCount() && AContainer->get_Component(hint) == AItem) return hint;
  }
  return AContainer->KVFindComponent(AItem);
}

}  // namespace

// ---- TKVChangeList ------------------------------------------------------------------------------------------------

TKVChangeList::TKVChangeList() = default;

// The watch goes with the list, and is taken off the components it still watches as it goes.
TKVChangeList::~TKVChangeList() = default;

void TKVChangeList::Note(TComponent* AComponent) {
  // A list that is not exact is not read: nothing to keep until the next clearing starts it again.
  if (!FExact) return;
  if (FItems.size() >= kMostNoted) {
    Forget();
    return;
  }
  if (!FWatch) {
    FWatch = TComponent::Create<TKVFreeWatch>();
    FWatch->OnFreed = [this](TComponent* AFreed) { Drop(AFreed); };
  }
  // A component stays watched from one request to the next (its next mark finds it watched already); the watch
  // hears of it until it is freed, or the list goes.
  FWatch->Watch(AComponent);
  FItems.push_back(AComponent);
}

void TKVChangeList::Forget() {
  FExact = false;
  UnwatchAll();
  FItems.clear();
}

void TKVChangeList::Restart(TComponent* ARoot) {
  FItems.clear();
  auto* root = ObjectAs<TKVContainer>(ARoot);
  // A tree still being read has not all its components yet.
  FExact = root != nullptr && HolderOf(ARoot) == nullptr && !ARoot->ComponentState().Contains(csLoading) &&
           FollowableTree(root);
}

void TKVChangeList::ClearNoted(TComponent* ARoot) {
  std::vector<TComponent*> noted;
  noted.swap(FItems);
  // Only what the tree lists now: a component taken out of the tree keeps its flag, as a walk of the tree leaves it.
  for (TComponent* component : noted) {
    if (!ListedUnder(ARoot, component, nullptr)) continue;
    if (IKVHTML40Component* html40 = HTML40ComponentInterface(component)) html40->set_DoRefreshControl(false);
  }
  // Keep the storage for the next request's marks.
  noted.clear();
  if (FItems.empty()) FItems.swap(noted);
}

void TKVChangeList::Drop(TComponent* AComponent) {
  FItems.erase(std::remove(FItems.begin(), FItems.end(), AComponent), FItems.end());
}

void TKVChangeList::UnwatchAll() {
  if (!FWatch) return;
  for (TComponent* component : FItems) FWatch->Unwatch(component);
}


// ---- the tree -----------------------------------------------------------------------------------------------------

TComponent* HolderOf(TComponent* AComponent) {
  if (AComponent == nullptr) return nullptr;
  if ((TClassKinds::Of(AComponent) & TClassKinds::kControl) != 0) return static_cast<TControl*>(AComponent)->Parent();
  return AComponent->Owner();
}

TComponent* RootOf(TComponent* AComponent) {
  TComponent* root = AComponent;
  for (TComponent* holder = HolderOf(root); holder != nullptr; holder = HolderOf(holder)) root = holder;
  return root;
}

TKVChangeList* ChangeListOf(TComponent* ARoot) {
  if (ARoot == nullptr || (TClassKinds::Of(ARoot) & TClassKinds::kForm) == 0) return nullptr;
  return &static_cast<TKVBaseForm*>(ARoot)->Changes();
}

TKVChangeList* ExactChangeListAbove(TComponent* AComponent) {
  TKVChangeList* list = ChangeListOf(RootOf(AComponent));
  return list != nullptr && list->Exact() ? list : nullptr;
}

bool ListedUnder(TComponent* AContainer, TComponent* AComponent, std::vector<std::pair<TComponent*, int>>* APath,
                 int* ATabOrder) {
  if (APath != nullptr) APath->clear();
  for (TComponent* item = AComponent; item != AContainer;) {
    TComponent* holder = HolderOf(item);
    TKVContainer* container = ContainerOf(holder);
    if (container == nullptr) return false;
    const int index = PlaceIn(container, item, item == AComponent ? ATabOrder : nullptr);
    if (index < 0) return false;
    if (APath != nullptr) APath->emplace_back(item, index);
    item = holder;
  }
  if (APath != nullptr) std::reverse(APath->begin(), APath->end());
  return AComponent != AContainer;
}

// ---- reports ------------------------------------------------------------------------------------------------------

void NoteRefreshFlagSet(TComponent* AComponent) {
  TComponent* root = RootOf(AComponent);
  if (root == AComponent) return;
  if (TKVChangeList* list = ChangeListOf(root)) list->Note(AComponent);
}

void NoteComponentJoined(TComponent* AContainer, TComponent* AComponent) {
  if (TKVChangeList* list = ChangeListOf(RootOf(AContainer))) list->Forget();
  // What was marked under AComponent while it stood alone went to its own list, which its new root never reads.
  if (TKVChangeList* own = ChangeListOf(AComponent)) own->Forget();
}

}  // namespace korvella
