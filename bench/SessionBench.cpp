// What an idle session costs: heap bytes per registered session (100,000 sessions, heap measured with mallinfo2
// before and after; goal: at most 4 KiB each), and the time of the look-up that every request makes among them.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "Lib/core/KVTypes.h"
#include "Lib/server/KVApplication.h"

namespace korvella {
namespace {

constexpr int kSessions = 100000;
const TKVBrowserType kBrowser{brChrome, brsNone};

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// Registers ACount new sessions, unlocked; their ids go to AIDs when given.
void RegisterSessions(int ACount, std::vector<std::string>* AIDs = nullptr) {
  for (int i = 0; i < ACount; ++i) {
    TKVApplication* session =
        TKVApplication::Create(kBrowser, "Mozilla/5.0 Chrome/120", "127.0.0.1", "", "", "", nullptr, "/$");
    GSessions->AddSessionAndLock(session);
    session->Unlock();
    if (AIDs != nullptr) AIDs->push_back(session->AppID());
  }
}

void BM_HeapBytesPerIdleSession(benchmark::State& AState) {
  for (auto _ : AState) {
    const std::size_t before = HeapInUse();
    RegisterSessions(kSessions);
    AState.PauseTiming();
    const std::size_t after = HeapInUse();
    AState.counters["bytes_per_session"] = static_cast<double>(after - before) / kSessions;
    AState.counters["sessions"] = kSessions;
    GSessions->Clear();
    AState.ResumeTiming();
  }
}
BENCHMARK(BM_HeapBytesPerIdleSession)->Iterations(1)->Unit(benchmark::kMillisecond);

// A request's look-up, lock and release among 100,000 live sessions.
void BM_LookupAndLockAmongManySessions(benchmark::State& AState) {
  std::vector<std::string> ids;
  RegisterSessions(kSessions, &ids);
  std::size_t next = 0;
  for (auto _ : AState) {
    TKVSessionLock lock(GSessions->LookupAndLock(ids[next]));
    benchmark::DoNotOptimize(lock.Get());
    next = (next + 7919) % ids.size();
  }
  GSessions->Clear();
}
BENCHMARK(BM_LookupAndLockAmongManySessions);

}  // namespace
}  // namespace korvella

BENCHMARK_MAIN();
