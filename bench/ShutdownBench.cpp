// Stopping a server that holds many live sessions: the demonstration application is started on an ephemeral
// loopback port, N sessions are started on its main form in-process (as a browser's start makes them), and the time
// of the host's Stop is measured. Every session's destroy event must still run: the benchmark counts them through
// the stand-alone component and reports how many were missed (goal: 100,000 sessions in at most 2 s, none missed).
// The sessions are started either on one thread or on as many threads as the host serves requests with (the way a
// running server makes them, each request thread with its own part of the heap); the second argument says which.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "Lib/core/KVGlobal.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVStandAloneServer.h"
#include "demo/DemoServerController.h"
#include "host/KVStart.h"

namespace korvella {
namespace {

const TKVBrowserType kBrowser{brChrome, brsNone};

// A session as a start makes it: registered, on a new main form, unlocked.
void StartSession() {
  TKVApplication* session =
      TKVApplication::Create(kBrowser, "Mozilla/5.0 Chrome/120", "127.0.0.1", "", "", "", nullptr, "/$");
  GSessions->AddSessionAndLock(session);
  GSetWebApplicationThreadVar(session);
  TKVBaseForm* form = nullptr;
  gServerController->DoNewSession(session, form);
  if (form == nullptr) form = TKVBaseForm::CreateForm(gMainFormClass, session);
  form->Show();
  GSetWebApplicationThreadVar(nullptr);
  session->Unlock();
}

// The host's default number of request threads.
int RequestThreads() { return std::max(4, 2 * static_cast<int>(std::thread::hardware_concurrency())); }

// ASessions sessions started on AThreads threads at once.
void StartSessions(int ASessions, int AThreads) {
  std::vector<std::jthread> threads;
  for (int t = 0; t < AThreads; ++t)
    threads.emplace_back([share = ASessions / AThreads + (t < ASessions % AThreads ? 1 : 0)] {
      for (int i = 0; i < share; ++i) StartSession();
    });
}

void BM_StopWithLiveSessions(benchmark::State& AState) {
  const int sessions = static_cast<int>(AState.range(0));
  for (auto _ : AState) {
    AState.PauseTiming();
    std::ostringstream console;
    TKVStartOptions options;
    options.Port = 0;
    options.Out = &console;
    TKVStart host(options);
    host.Start();
    std::atomic<int> destroyed{0};
    host.StandAlone()->OnCloseSession = [&destroyed](TObject*) { destroyed.fetch_add(1); };
    StartSessions(sessions, static_cast<int>(AState.range(1)));
    const int live = GSessions->Count();
    AState.ResumeTiming();
    const auto started = std::chrono::steady_clock::now();
    host.Stop();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    AState.PauseTiming();
    AState.counters["sessions"] = live;
    AState.counters["stop_seconds"] = took.count();
    AState.counters["missed_destroy_events"] = live - destroyed.load();
    AState.ResumeTiming();
  }
}
BENCHMARK(BM_StopWithLiveSessions)
    ->ArgNames({"sessions", "starting_threads"})
    ->ArgsProduct({{10'000, 100'000}, {1, RequestThreads()}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvella

int main(int ArgC, char** ArgV) {
  korvella::demo::RegisterDemoApplication(korvella::demo::TDemoMainFormKind::ToDo);
  benchmark::Initialize(&ArgC, ArgV);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
