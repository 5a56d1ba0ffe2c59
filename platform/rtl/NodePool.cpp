// The per-thread lists of freed small blocks behind TNodePool.
#include "platform/rtl/NodePool.h"

#include <new>

#include "platform/rtl/HeapRelease.h"

namespace korvella {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPooling = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kPooling = false;
#else
constexpr bool kPooling = true;
#endif
#else
constexpr bool kPooling = true;
#endif

constexpr std::size_t kGranule = 16;
constexpr std::size_t kSizes = TNodePool::kLargestKept / kGranule;

struct TFreeBlock {
  TFreeBlock* Next;
};

struct TSizeList {
  TFreeBlock* First;
  std::size_t Count;
};

// Plain data, never destroyed: still usable while other thread-local objects are freed at thread exit.
struct TThreadLists {
  TSizeList Lists[kSizes];
  bool Armed;    // the drain at thread exit is registered
  bool Drained;  // the thread is ending: nothing more is kept
};
// Every block made or given back reads these lists: the initial-exec model reaches them without a call, as the
// interface answers of the forms library do (the library is loaded with the program, not opened later).
[[gnu::tls_model("initial-exec")]] constinit thread_local TThreadLists tLists{};

void DrainAll() noexcept {
  for (TSizeList& list : tLists.Lists) {
    while (list.First != nullptr) {
      TFreeBlock* block = list.First;
      list.First = block->Next;
      ::operator delete(block);
    }
    list.Count = 0;
  }
}

// Gives the kept blocks back when the thread ends.
struct TDrainAtExit {
  ~TDrainAtExit() {
    tLists.Drained = true;
    DrainAll();
  }
};

void ArmDrain() {
  thread_local TDrainAtExit drain;
  (void)drain;
  tLists.Armed = true;
}

// The list for blocks of ASize bytes; nil for sizes not kept.
TSizeList* ListFor(std::size_t ASize) noexcept {
  if (!kPooling || ASize == 0 || ASize > TNodePool::kLargestKept) return nullptr;
  return &tLists.Lists[(ASize - 1) / kGranule];
}

}  // namespace

void* TNodePool::Allocate(std::size_t ASize) {
  TSizeList* list = ListFor(ASize);
  if (list == nullptr) return ::operator new(ASize);
  // Every block of a list has the list's full size, so that any of them serves any size the list takes.
  if (list->First == nullptr) return ::operator new((ASize + kGranule - 1) / kGranule * kGranule);
  TFreeBlock* block = list->First;
  list->First = block->Next;
  --list->Count;
  return block;
}

void TNodePool::Release(void* ABlock, std::size_t ASize) noexcept {
  if (ABlock == nullptr) return;
  TSizeList* list = ListFor(ASize);
  if (list == nullptr || list->Count >= kKeptPerSize || tLists.Drained) {
    ::operator delete(ABlock);
    return;
  }
  if (!tLists.Armed) {
    try {
      ArmDrain();
    } catch (...) {
      ::operator delete(ABlock);
      return;
    }
  }
  auto* block = static_cast<TFreeBlock*>(ABlock);
  block->Next = list->First;
  list->First = block;
  ++list->Count;
}

// Declared with the other ways of giving memory back (HeapRelease.h).
void ReleaseKeptPoolBlocks() noexcept { DrainAll(); }

std::size_t KeptPoolBlocks() noexcept {
  std::size_t count = 0;
  for (const TSizeList& list : tLists.Lists) count += list.Count;
  return count;
}

}  // namespace korvella
