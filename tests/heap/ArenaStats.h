// The heap tests' view of the release allocator: a count of pages of the calling thread's arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

extern "C" int mallctl(const char* name, void* oldp, std::size_t* oldlenp, void* newp, std::size_t newlen)
    __attribute__((weak));

namespace korvella {

// AStat ("pactive": pages in use, "pdirty": free pages kept) of the arena the calling thread allocates from, read
// afresh.
inline std::size_t PagesOfThisThreadsArena(const char* AStat) {
  std::uint64_t epoch = 1;
  mallctl("epoch", nullptr, nullptr, &epoch, sizeof epoch);
  unsigned arena = 0;
  std::size_t length = sizeof arena;
  mallctl("thread.arena", &arena, &length, nullptr, 0);
  std::size_t pages = 0;
  length = sizeof pages;
  const std::string name = "stats.arenas." + std::to_string(arena) + "." + AStat;
  EXPECT_EQ(mallctl(name.c_str(), &pages, &length, nullptr, 0), 0) << name;
  return pages;
}

}  // namespace korvella
