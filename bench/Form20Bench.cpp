// What a live session holding the benchmark form costs: heap bytes per session (mallinfo2 before and after) once
// 20,000 sessions each hold a TForm20 (20 controls, made from its form file), after the form is made and after its
// first page was rendered (goal: at most 24 KiB each); and the time to make such a session and to render its page.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <string_view>
#include <vector>

#include "Lib/controls/KVControls.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVStreams.h"
#include "Lib/forms/KVAppForm.h"
#include "Lib/forms/KVColor.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServerControllerBase.h"
#include "demo/DemoForm20.h"

namespace korvella {
namespace {

constexpr int kSessions = 20000;
constexpr std::string_view kPageEnd = "</html>\r\n";
constexpr std::string_view kPageMarker = "id=\"ROW5RESULT\"";
const TKVBrowserType kBrowser{brChrome, brsNone};
thread_local TKVApplication* tSession = nullptr;

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// The units and the controller a page render reads, and the benchmark form registered.
struct TUnits {
  TUnits() {
    InitializeKVGlobal();
    InitializeKVColor();
    InitializeKVApplication();
    InitializeKVAppForm();
    InitializeKVControls();
    demo::RegisterForm20();
    GGetWebApplicationThreadVar = [] { return tSession; };
    GSetWebApplicationThreadVar = [](TKVApplication* ASession) { tSession = ASession; };
    GAppType = atStandAlone;
    GServerType = stApplication;
    Controller = TDataModule::CreateNew<TKVServerControllerBase>(nullptr);
  }
  TOwned<TKVServerControllerBase> Controller;
};

TUnits& Units() {
  static TUnits units;
  return units;
}

// A session as the dispatcher makes one, holding a shown TForm20.
TKVApplication* NewSession() {
  TKVApplication* session = TKVApplication::Create(kBrowser, "Mozilla/5.0 Chrome/131", "127.0.0.1", "", "", "", nullptr, "/$");
  tSession = session;
  session->FormAction = "/$";
  TKVBaseForm::CreateForm(&demo::TForm20::StaticClass(), session)->Show();
  return session;
}

std::string RenderPage(TKVApplication* ASession) {
  tSession = ASession;
  TKVRenderStream stream;
  ASession->GetActiveForm()->GenerateForm(&stream);
  return stream.Extract();
}

void BM_HeapBytesPerSessionWithForm20(benchmark::State& AState) {
  Units();
  for (auto _ : AState) {
    std::vector<TKVApplication*> sessions;
    sessions.reserve(kSessions);
    const std::size_t before = HeapInUse();
    for (int i = 0; i < kSessions; ++i) sessions.push_back(NewSession());
    const std::size_t made = HeapInUse();
    for (TKVApplication* session : sessions) benchmark::DoNotOptimize(RenderPage(session));
    const std::size_t rendered = HeapInUse();
    AState.counters["bytes_made"] = static_cast<double>(made - before) / kSessions;
    AState.counters["bytes_rendered"] = static_cast<double>(rendered - before) / kSessions;
    AState.counters["sessions"] = kSessions;
    AState.PauseTiming();
    for (TKVApplication* session : sessions) Free(session);
    tSession = nullptr;
    AState.ResumeTiming();
  }
}
BENCHMARK(BM_HeapBytesPerSessionWithForm20)->Iterations(1)->Unit(benchmark::kMillisecond);

// A session made and its form read from its form file, then both freed.
void BM_MakeSessionWithForm20(benchmark::State& AState) {
  Units();
  for (auto _ : AState) Free(NewSession());
  tSession = nullptr;
}
BENCHMARK(BM_MakeSessionWithForm20);

// Every page is checked: its end and the last row's result label.
void BM_RenderForm20Page(benchmark::State& AState) {
  Units();
  TOwned<TKVApplication> session(NewSession());
  std::int64_t wrong = 0;
  for (auto _ : AState) {
    const std::string page = RenderPage(session.get());
    if (!page.ends_with(kPageEnd) || page.find(kPageMarker) == std::string::npos) ++wrong;
    benchmark::DoNotOptimize(page.data());
  }
  AState.counters["wrong"] = static_cast<double>(wrong);
  tSession = nullptr;
}
BENCHMARK(BM_RenderForm20Page);

}  // namespace
}  // namespace korvella

BENCHMARK_MAIN();
