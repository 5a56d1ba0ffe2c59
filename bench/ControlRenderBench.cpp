// Rendering controls: the whole page of a form holding 200 mixed controls (inputs, texts, buttons; some framed,
// some with hints and asynchronous events), and the asynchronous reply after 20 of them changed. Every page and
// reply is checked (its end, its last control, the number of updates); "wrong" counts those that failed. The goal
// is a full render under 2 us per control ("per_control"). One page and one reply each are made by a function of
// their own, so that an instruction count can name them: scripts/count-render-instructions. The "Sized" variants
// render pages of other sizes (a tenth of the controls changed), so that a cost growing faster than the controls
// shows as a per-control figure rising with the size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/forms/KVPageFixtures.h"

namespace korvella::test {
namespace {

constexpr int kControls = 200;

struct TBenchPage : TPageFormFixture {
  explicit TBenchPage(int AControls = kControls) : Changed(AControls / 10) {
    Form->SetBounds(0, 0, 1024, std::max(4000, 10 + (AControls / 5 + 1) * 30));
    for (int i = 0; i < AControls; ++i) {
      const std::string name = "C" + std::to_string(i);
      TKVCustomControl* control = nullptr;
      switch (i % 4) {
        case 0: control = Make<TTestEditBox>(Form, name); break;
        case 1: control = Make<TTestTextBox>(Form, name); break;
        case 2: control = Make<TTestButtonBox>(Form, name); break;
        default: control = Make<TTestEditBox>(Form, name); break;
      }
      control->SetParent(Form);
      control->SetBounds(10 + (i % 5) * 200, 10 + (i / 5) * 30, 180, 22);
      control->SetText("Value " + std::to_string(i));
      if (i % 7 == 0) control->set_UseFrame(true);
      if (i % 3 == 0) control->SetHint("Hint for " + name);
      if (i % 10 == 0) control->SetAsyncEvent(aeClick, [](TObject*, TStringList*) {});
      Controls.push_back(control);
    }
  }

  std::vector<TKVCustomControl*> Controls;
  int Changed;
};

std::size_t Occurrences(const std::string& AText, std::string_view APart) {
  std::size_t count = 0;
  for (std::size_t at = AText.find(APart); at != std::string::npos; at = AText.find(APart, at + APart.size())) ++count;
  return count;
}

// The measured work of one iteration, kept out of line for the instruction count.
[[gnu::noinline]] std::string RenderFullPage(TBenchPage& APage) { return APage.Form->RenderPage(APage.Session.get()); }

[[gnu::noinline]] std::string RenderChangedReply(TBenchPage& APage) {
  // Edits and texts spread over the page change (buttons send no update).
  for (int i = 0; i < APage.Changed; ++i) APage.Controls[static_cast<std::size_t>(8 * i + i % 2)]->Invalidate();
  std::string reply = APage.Form->RenderReply(APage.Session.get());
  SetDoRefreshControl(APage.Form, false);
  return reply;
}

void FullPage(benchmark::State& AState, int AControls) {
  TBenchPage page(AControls);
  const std::string last = "id=\"C" + std::to_string(AControls - 1) + "\"";
  std::int64_t wrong = 0;
  std::size_t bytes = 0;
  for (auto _ : AState) {
    const std::string text = RenderFullPage(page);
    bytes = text.size();
    if (!text.ends_with("</body></html>\r\n") || text.find(last) == std::string::npos) ++wrong;
    benchmark::DoNotOptimize(text.data());
  }
  AState.counters["per_control"] =
      benchmark::Counter(AControls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  AState.counters["page_bytes"] = static_cast<double>(bytes);
  AState.counters["wrong"] = static_cast<double>(wrong);
}

void BM_FullPage(benchmark::State& AState) { FullPage(AState, kControls); }
BENCHMARK(BM_FullPage)->Unit(benchmark::kMicrosecond);
void BM_FullPageSized(benchmark::State& AState) { FullPage(AState, static_cast<int>(AState.range(0))); }
BENCHMARK(BM_FullPageSized)->Arg(25)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

void AsyncReply(benchmark::State& AState, int AControls) {
  TBenchPage page(AControls);
  page.Form->RenderPage(page.Session.get());
  SetDoRefreshControl(page.Form, false);
  std::int64_t wrong = 0;
  for (auto _ : AState) {
    const std::string reply = RenderChangedReply(page);
    if (Occurrences(reply, "<control id=") != static_cast<std::size_t>(page.Changed) || !reply.ends_with("</response>"))
      ++wrong;
    benchmark::DoNotOptimize(reply.data());
  }
  AState.counters["per_control"] =
      benchmark::Counter(page.Changed, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  AState.counters["wrong"] = static_cast<double>(wrong);
}

void BM_AsyncReply(benchmark::State& AState) { AsyncReply(AState, kControls); }
BENCHMARK(BM_AsyncReply)->Unit(benchmark::kMicrosecond);
void BM_AsyncReplySized(benchmark::State& AState) { AsyncReply(AState, static_cast<int>(AState.range(0))); }
BENCHMARK(BM_AsyncReplySized)->Arg(25)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The reply when one control of a page changed: with 25 and with 200 controls on the page it should cost about the
// same, the unchanged controls being passed over cheaply. Clearing the marks afterwards belongs to the next request,
// not to the reply, and is left out of the count.
[[gnu::noinline]] std::string RenderOneChangedReply(TBenchPage& APage) {
  APage.Controls[APage.Controls.size() / 2]->Invalidate();
  return APage.Form->RenderReply(APage.Session.get());
}

void BM_AsyncReplyOneChanged(benchmark::State& AState) {
  TBenchPage page(static_cast<int>(AState.range(0)));
  page.Form->RenderPage(page.Session.get());
  SetDoRefreshControl(page.Form, false);
  std::int64_t wrong = 0;
  for (auto _ : AState) {
    const std::string reply = RenderOneChangedReply(page);
    SetDoRefreshControl(page.Form, false);
    if (Occurrences(reply, "<control id=") != 1 || !reply.ends_with("</response>")) ++wrong;
    benchmark::DoNotOptimize(reply.data());
  }
  AState.counters["wrong"] = static_cast<double>(wrong);
}
BENCHMARK(BM_AsyncReplyOneChanged)->Arg(25)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvella::test

BENCHMARK_MAIN();
