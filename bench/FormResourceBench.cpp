// Loading a form of 200 components with 10 properties each from its resource, against building the same tree
// in code. The goal is a load that costs at most three times the code path.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/classes/Classes.h"
#include "platform/classes/FormReader.h"
#include "platform/classes/FormWriter.h"

namespace korvella::bench {
namespace {

// The six enum values are the Align choices; BuildInCode writes only baTop through baClient,
// because 1 + i % 5 ranges from 1 to 5.
KV_ENUM(TBenchAlign, baNone, baTop, baBottom, baLeft, baRight, baClient)

class TBenchControl : public TComponent {
 public:
  KV_CLASS(TBenchControl, TComponent)
  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& Value) { FCaption = Value; }
  std::string Hint;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int TabOrder = -1;
  bool Visible = true;
  bool Enabled = true;
  TBenchAlign Align = baNone;
  // The ten published entries are what each control carries into the resource text: Caption goes
  // through its getter and setter, the other nine straight to the fields.
  KV_PUBLISHED_PROP(Caption, GetCaption, SetCaption)
  KV_PUBLISHED_VAR(Hint)
  KV_PUBLISHED_VAR(Left)
  KV_PUBLISHED_VAR(Top)
  KV_PUBLISHED_VAR(Width)
  KV_PUBLISHED_VAR(Height)
  KV_PUBLISHED_VAR(TabOrder)
  KV_PUBLISHED_VAR(Visible)
  KV_PUBLISHED_VAR(Enabled)
  KV_PUBLISHED_VAR(Align)

 private:
  std::string FCaption;
};

class TBenchForm : public TComponent {
 public:
  KV_CLASS(TBenchForm, TComponent)
};

constexpr int kComponents = 200;

TOwned<TBenchForm> BuildInCode() {
  auto form = TComponent::Create<TBenchForm>();
  form->SetName("BenchForm");
  for (int i = 0; i < kComponents; ++i) {
    auto* c = TComponent::Create<TBenchControl>(form.get());
    c->SetName("Control" + std::to_string(i));
    c->SetCaption("Caption of control " + std::to_string(i));
    c->Hint = "Hint " + std::to_string(i);
    c->Left = 8 + i;
    c->Top = 16 + 2 * i;
    c->Width = 120;
    c->Height = 24;
    c->TabOrder = i;
    c->Visible = (i % 2) == 0;
    c->Enabled = (i % 3) != 0;
    // Properties vary per control, so the text holds differing values: for i = 7, Left is 15, Top
    // is 30, Visible is false, Enabled is true and Align is baBottom.
    c->Align = static_cast<TBenchAlign>(1 + i % 5);
  }
  return form;
}

const std::string& ResourceText() {
  // The initializer runs once, on the first call, so class registration and writing the text
  // happen before BM_LoadFromResource starts its loop.
  static const std::string text = [] {
    RegisterClasses({&TBenchControl::StaticClass(), &TBenchForm::StaticClass()});
    const TOwned<TBenchForm> form = BuildInCode();
    return WriteComponentToText(form.get());
  }();
  return text;
}

void BM_BuildInCode(benchmark::State& State) {
  for (auto _ : State) {
    TOwned<TBenchForm> form = BuildInCode();
    benchmark::DoNotOptimize(form.get());
  }
}
BENCHMARK(BM_BuildInCode);

void BM_LoadFromResource(benchmark::State& State) {
  // The text is fetched before the loop, so its one-time build and registration stay outside the
  // timing.
  const std::string& text = ResourceText();
  for (auto _ : State) {
    TComponent* form = ReadComponentFromText(text);
    benchmark::DoNotOptimize(form);
    // Each read form is freed inside the loop, just as BM_BuildInCode frees its form at the end of
    // each pass, so both sides time creation plus teardown.
    Free(form);
  }
  State.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_LoadFromResource);

}  // namespace
}  // namespace korvella::bench

BENCHMARK_MAIN();
