// The kept heap behind AllocateKept: an arena of the release allocator made on first use.
#include "platform/rtl/KeptHeap.h"

#include <cstddef>
#include <new>

// jemalloc's entry points; null unless the program was linked with it.
extern "C" int mallctl(const char* name, void* oldp, std::size_t* oldlenp, void* newp, std::size_t newlen)
    __attribute__((weak));
extern "C" void* mallocx(std::size_t size, int flags) __attribute__((weak));
extern "C" void sdallocx(void* ptr, std::size_t size, int flags) __attribute__((weak));

namespace korvella {
namespace {

constexpr const char* kCreateArena = "arenas.create";
constexpr unsigned kNoArena = 0;  // arena 0 always exists, so it never names the kept one
// jemalloc's flags: the arena (its index plus one, from bit 20) and no thread cache (a cached block would be handed
// out again for an ordinary request, among the burst's objects).
constexpr int kNoThreadCache = 1 << 8;
constexpr int ArenaFlag(unsigned AArena) { return static_cast<int>((AArena + 1) << 20); }

unsigned MakeArena() noexcept {
  if (mallctl == nullptr || mallocx == nullptr || sdallocx == nullptr) return kNoArena;
  unsigned arena = kNoArena;
  std::size_t length = sizeof(arena);
  if (mallctl(kCreateArena, &arena, &length, nullptr, 0) != 0) return kNoArena;
  return arena;
}

// The kept arena, or kNoArena: made once, by the first thread that needs it.
unsigned KeptArena() noexcept {
  static const unsigned arena = MakeArena();
  return arena;
}

}  // namespace

void* AllocateKept(std::size_t ASize) {
  const unsigned arena = KeptArena();
  if (arena == kNoArena) return ::operator new(ASize);
  void* block = mallocx(ASize == 0 ? 1 : ASize, ArenaFlag(arena) | kNoThreadCache);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void ReleaseKept(void* ABlock, std::size_t ASize) noexcept {
  if (ABlock == nullptr) return;
  // Unsized: not every compiler enables sized deallocation by default.
  if (KeptArena() == kNoArena) return ::operator delete(ABlock);
  sdallocx(ABlock, ASize == 0 ? 1 : ASize, kNoThreadCache);
}

bool KeptHeapIsApart() noexcept { return KeptArena() != kNoArena; }

}  // namespace korvella
