// Making and freeing a form: a shown page form with 10, 100 and 1,000 controls (inputs, texts, buttons) is made on a
// session and freed again. The time per control ("per_control") should stay flat as the form grows: the cost of a
// form is linear in its components. Every form made is checked (its component count before it is freed); "wrong"
// counts those that were not complete.
#include <benchmark/benchmark.h>

#include <string>

#include "tests/forms/KVPageFixtures.h"

namespace korvella::test {
namespace {

// One form of AControls controls, made, checked and freed.
bool MakeAndFreeForm(TKVApplication* ASession, int AControls) {
  TOwned<TTestPageForm> form(TComponent::Create<TTestPageForm>(ASession));
  form->SetName("Form1");
  form->SetBounds(0, 0, 1024, 40 * AControls);
  form->Show();
  for (int i = 0; i < AControls; ++i) {
    const std::string name = "C" + std::to_string(i);
    TKVCustomControl* control = nullptr;
    switch (i % 3) {
      case 0: control = Make<TTestEditBox>(form.get(), name); break;
      case 1: control = Make<TTestTextBox>(form.get(), name); break;
      default: control = Make<TTestButtonBox>(form.get(), name); break;
    }
    control->SetParent(form.get());
    control->SetBounds(10, 10 + i * 30, 180, 22);
    control->SetText("Value " + std::to_string(i));
  }
  return form->ComponentCount() >= AControls;
}

void BM_MakeAndFreeForm(benchmark::State& AState) {
  const int controls = static_cast<int>(AState.range(0));
  TOwned<TKVApplication> session = PageSession();
  TCurrentSession current(session.get());
  session->AppURLBase = "/app";
  std::int64_t wrong = 0;
  for (auto _ : AState)
    if (!MakeAndFreeForm(session.get(), controls)) ++wrong;
  AState.counters["per_control"] =
      benchmark::Counter(controls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  AState.counters["wrong"] = static_cast<double>(wrong);
}
BENCHMARK(BM_MakeAndFreeForm)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvella::test

BENCHMARK_MAIN();
