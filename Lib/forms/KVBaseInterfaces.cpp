// Interface queries: the table that answers for a GUID, and the accessors of the base interfaces.
#include "Lib/forms/KVBaseInterfaces.h"

#include <array>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "Lib/forms/KVBaseHTMLInterfaces.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "platform/rtl/KeptHeap.h"

namespace korvella {

namespace {

// One interface of the framework: its GUID and the test whether a class declares it.
struct TInterfaceEntry {
  TGUID IID;
  bool (*Declares)(const TObject* AObject);
};

template <class I>
constexpr TInterfaceEntry EntryOf() {
  return {I::IID, [](const TObject* AObject) { return KVInterface<I>(AObject) != nullptr; }};
}

// A class (its virtual table) and an interface (its type information).
struct TInterfaceKey {
  const void* Table;
  const std::type_info* Target;
  friend bool operator==(const TInterfaceKey&, const TInterfaceKey&) = default;
};

struct TInterfaceKeyHash {
  std::size_t operator()(const TInterfaceKey& AKey) const noexcept {
    const auto table = reinterpret_cast<std::uintptr_t>(AKey.Table);
    const auto target = reinterpret_cast<std::uintptr_t>(AKey.Target);
    return static_cast<std::size_t>((table >> 3) * 0x9E3779B97F4A7C15ull ^ (target >> 3) * 0xC2B2AE3D27D4EB4Full) >> 7;
  }
};

constexpr std::array kInterfaces = {
    EntryOf<IKVBaseComponent>(),   EntryOf<IKVBaseControl>(),           EntryOf<IKVTabOrder>(),
    EntryOf<IKVInputControl>(),    EntryOf<IKVSubmitControl>(),         EntryOf<IKVBaseContainer>(),
    EntryOf<IKVInvisibleControlRenderer>(), EntryOf<IKVSubmitInvisible>(), EntryOf<IKVUpdateNotified>(),
    EntryOf<IKVMultiInputControl>(), EntryOf<IKVFreeNotification>(),   EntryOf<IKVRequieresFormRender>(),
    EntryOf<IKVBaseHTMLComponent>(), EntryOf<IKVBaseHTMLControl>(),     EntryOf<IKVHTML40Component>(),
    EntryOf<IKVHTML40Control>(),   EntryOf<IKVHTML40Container>(),       EntryOf<IKVHTML40Form>(),
    EntryOf<IKVInputControl40>(),
};

// The answers one thread has worked out: every answer in the map, the recent ones also in a small table in front of it
// that a look-up reaches without hashing strings or following nodes.
struct TInterfaceAnswers {
  struct TSlot {
    TInterfaceKey Key{};
    std::ptrdiff_t Offset = 0;
  };
  static constexpr std::size_t kSlots = 1024;
  std::array<TSlot, kSlots> Recent{};
  // Filled as a thread first meets a class, often while a burst of sessions is served: kept apart from the burst's
  // objects, it does not hold their pages once they are freed.
  std::unordered_map<TInterfaceKey, std::ptrdiff_t, TInterfaceKeyHash, std::equal_to<TInterfaceKey>,
                     TKeptAllocator<std::pair<const TInterfaceKey, std::ptrdiff_t>>>
      All;
};

// The calling thread's answers, reached through one pointer of the thread's static block: no call into the dynamic
// loader per look-up, as a variable of a shared library otherwise costs. A pointer fits the room kept for such
// variables even in a library loaded later. Null once the thread's answers are gone (while the thread ends).
[[gnu::tls_model("initial-exec")]] thread_local TInterfaceAnswers* tAnswers = nullptr;
[[gnu::tls_model("initial-exec")]] thread_local bool tAnswersGone = false;

// Owns the answers of one thread and frees them as the thread ends.
struct TAnswersHolder {
  TInterfaceAnswers Answers;
  ~TAnswersHolder() {
    tAnswers = nullptr;
    tAnswersGone = true;
  }
};

TInterfaceAnswers* ThreadAnswers() {
  if (tAnswers != nullptr || tAnswersGone) return tAnswers;
  thread_local TAnswersHolder holder;
  tAnswers = &holder.Answers;
  return tAnswers;
}

}  // namespace

std::ptrdiff_t detail::InterfaceOffset(const TObject* AObject, const std::type_info& ATarget,
                                       std::ptrdiff_t (*ASearch)(const TObject*)) {
  // Each thread keeps its own answers, so that no request waits for another.
  TInterfaceAnswers* own = ThreadAnswers();
  if (own == nullptr) return ASearch(AObject);
  TInterfaceAnswers& answers = *own;
  const void* table = nullptr;
  std::memcpy(&table, static_cast<const void*>(AObject), sizeof(table));
  const TInterfaceKey key{table, &ATarget};
  TInterfaceAnswers::TSlot& slot = answers.Recent[TInterfaceKeyHash()(key) % TInterfaceAnswers::kSlots];
  if (slot.Key == key) return slot.Offset;
  auto found = answers.All.find(key);
  if (found == answers.All.end()) found = answers.All.emplace(key, ASearch(AObject)).first;
  slot.Key = key;
  slot.Offset = found->second;
  return found->second;
}

bool SupportsInterface(const TObject* AObject, const TGUID& AIID) {
  if (AObject == nullptr) return false;
  for (const TInterfaceEntry& entry : kInterfaces)
    if (entry.IID == AIID) return entry.Declares(AObject);
  return false;
}

// The tests ask for the interface directly: the same answer as SupportsInterface, without its search of the table.
bool isBaseComponent(const TObject* AObject) { return KVInterface<IKVBaseComponent>(AObject) != nullptr; }
bool isBaseControl(const TObject* AObject) { return KVInterface<IKVBaseControl>(AObject) != nullptr; }
bool isBaseContainer(const TObject* AObject) { return KVInterface<IKVBaseContainer>(AObject) != nullptr; }
bool isInputControl(const TObject* AObject) { return KVInterface<IKVInputControl>(AObject) != nullptr; }
bool isSubmitControl(const TObject* AObject) { return KVInterface<IKVSubmitControl>(AObject) != nullptr; }
bool RequiresUpdateNotification(const TObject* AObject) { return KVInterface<IKVUpdateNotified>(AObject) != nullptr; }

IKVBaseComponent* BaseComponentInterface(TObject* AObject) { return KVInterface<IKVBaseComponent>(AObject); }
IKVBaseControl* BaseControlInterface(TObject* AObject) { return KVInterface<IKVBaseControl>(AObject); }
IKVBaseContainer* BaseContainerInterface(TObject* AObject) { return KVInterface<IKVBaseContainer>(AObject); }
IKVInputControl* InputInterface(TObject* AObject) { return KVInterface<IKVInputControl>(AObject); }
IKVSubmitControl* SubmitInterface(TObject* AObject) { return KVInterface<IKVSubmitControl>(AObject); }
IKVMultiInputControl* MultiInputInterface(TObject* AObject) { return KVInterface<IKVMultiInputControl>(AObject); }
IKVTabOrder* TabOrderInterface(TObject* AObject) { return KVInterface<IKVTabOrder>(AObject); }
IKVFreeNotification* FreeNotificationInterface(TObject* AObject) {
  return KVInterface<IKVFreeNotification>(AObject);
}
IKVUpdateNotified* UpdateNotifiedInterface(TObject* AObject) { return KVInterface<IKVUpdateNotified>(AObject); }

}  // namespace korvella
