// Stopping a server that holds many live sessions: the demonstration application is started on an ephemeral
// loopback port, N sessions are started on its main form in-process (as a browser's start makes them), and the time
// of the host's Stop is measured. Every session's destroy event must still run: the benchmark counts them through
// the stand-alone component and reports how many were missed (goal: 100,000 sessions in at most 2 s, none missed).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <sstream>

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
    for (int i = 0; i < sessions; ++i) StartSession();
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
BENCHMARK(BM_StopWithLiveSessions)->Arg(10'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvella

int main(int ArgC, char** ArgV) {
  korvella::demo::RegisterDemoApplication(korvella::demo::TDemoMainFormKind::ToDo);
  benchmark::Initialize(&ArgC, ArgV);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
