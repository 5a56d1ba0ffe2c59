// Rendering a grid: a page holding one grid of 100 rows by 10 columns of text, and its asynchronous refresh, each
// per cell, against the per-control cost of a page of 200 mixed controls measured in the same run. Every page and
// reply is checked (its end, the grid's last cell, the update element); "wrong" counts those that failed. The
// goal is a grid cell at no more than half the cost of a control of the 200-control page.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Lib/controls/KVGrids.h"
#include "tests/forms/KVPageFixtures.h"

namespace korvella::test {
namespace {

constexpr int kControls = 200;
constexpr int kRows = 100;
constexpr int kColumns = 10;
constexpr int kCells = kRows * kColumns;

struct TControlsPage : TPageFormFixture {
  TControlsPage() {
    Form->SetBounds(0, 0, 1024, 4000);
    for (int i = 0; i < kControls; ++i) {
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
    }
  }
};

struct TGridPage : TPageFormFixture {
  TGridPage() {
    Form->SetBounds(0, 0, 1024, 4000);
    Grid = Make<TKVGrid>(Form, "Grid1");
    Grid->SetParent(Form);
    Grid->SetBounds(10, 10, 900, 3000);
    Grid->SetRowCount(kRows);
    Grid->SetColumnCount(kColumns);
    for (int row = 0; row < kRows; ++row)
      for (int column = 0; column < kColumns; ++column)
        Grid->GetCell(row, column)->Text = "R" + std::to_string(row) + "C" + std::to_string(column);
  }
  TKVGrid* Grid = nullptr;
};

std::size_t Occurrences(const std::string& AText, std::string_view APart) {
  std::size_t count = 0;
  for (std::size_t at = AText.find(APart); at != std::string::npos; at = AText.find(APart, at + APart.size())) ++count;
  return count;
}

const std::string kLastCell = ">R99C9<";

void BM_ControlsPage(benchmark::State& AState) {
  TControlsPage page;
  const std::string last = "id=\"C" + std::to_string(kControls - 1) + "\"";
  std::int64_t wrong = 0;
  for (auto _ : AState) {
    const std::string text = page.Form->RenderPage(page.Session.get());
    if (!text.ends_with("</body></html>\r\n") || text.find(last) == std::string::npos) ++wrong;
    benchmark::DoNotOptimize(text.data());
  }
  AState.counters["per_control"] =
      benchmark::Counter(kControls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  AState.counters["wrong"] = static_cast<double>(wrong);
}
BENCHMARK(BM_ControlsPage)->Unit(benchmark::kMicrosecond);

void BM_GridPage(benchmark::State& AState) {
  TGridPage page;
  std::int64_t wrong = 0;
  for (auto _ : AState) {
    const std::string text = page.Form->RenderPage(page.Session.get());
    if (!text.ends_with("</body></html>\r\n") || text.find(kLastCell) == std::string::npos ||
        Occurrences(text, "<tr>") != kRows)
      ++wrong;
    benchmark::DoNotOptimize(text.data());
  }
  AState.counters["per_cell"] =
      benchmark::Counter(kCells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  AState.counters["wrong"] = static_cast<double>(wrong);
}
BENCHMARK(BM_GridPage)->Unit(benchmark::kMicrosecond);

void BM_GridAsyncRefresh(benchmark::State& AState) {
  TGridPage page;
  page.Form->RenderPage(page.Session.get());
  SetDoRefreshControl(page.Form, false);
  std::int64_t wrong = 0;
  for (auto _ : AState) {
    page.Session->CallBackResponse()->Initialize();
    page.Grid->Invalidate();
    const std::string reply = page.Form->RenderReply(page.Session.get());
    SetDoRefreshControl(page.Form, false);
    // The table's own element goes into the session's reply; the grid's into the one rendered here.
    if (Occurrences(reply, "<control id=\"GRID1\"") != 1 || reply.find(kLastCell) == std::string::npos ||
        !reply.ends_with("</response>"))
      ++wrong;
    benchmark::DoNotOptimize(reply.data());
  }
  AState.counters["per_cell"] =
      benchmark::Counter(kCells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  AState.counters["wrong"] = static_cast<double>(wrong);
}
BENCHMARK(BM_GridAsyncRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvella::test

BENCHMARK_MAIN();
