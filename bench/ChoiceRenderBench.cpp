// Rendering the choice and display controls: a page of 200 controls that mixes check boxes, radio groups, list,
// combo (plain and scripted) and ordered list boxes, progress bars, links, lists, rules and rectangles with edits,
// labels and buttons, against a page of 200 edits, labels and buttons alone, measured in the same run; each as a
// full page and as the asynchronous reply after 20 controls changed. Every page and reply is checked (its end, its
// last control, the number of updates); "wrong" counts those that failed. The goal: the mixed page costs no more
// per control than the plain one ("per_control" of the Mixed runs against the Plain runs).
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "Lib/controls/KVCompButton.h"
#include "Lib/controls/KVCompCheckbox.h"
#include "Lib/controls/KVCompEdit.h"
#include "Lib/controls/KVCompLabel.h"
#include "Lib/controls/KVCompListbox.h"
#include "Lib/controls/KVCompOrderedListbox.h"
#include "Lib/controls/KVCompProgressBar.h"
#include "Lib/controls/KVCompRectangle.h"
#include "Lib/controls/KVExtCtrlsRadioGroup.h"
#include "Lib/controls/KVHTMLControls.h"
#include "tests/forms/KVPageFixtures.h"

namespace korvella::test {
namespace {

constexpr int kControls = 200;
constexpr int kChanged = 20;
const char* const kItems[] = {"Low", "Normal", "High & urgent", "Later"};

void FillItems(TStrings* AItems) {
  for (const char* item : kItems) AItems->Add(item);
}

// Makes control I of a page; each kind sets what a form would.
using TMaker = std::function<TKVCustomControl*(TKVBaseHTMLForm* AForm, const std::string& AName, int I)>;

template <class T>
T* Placed(TKVBaseHTMLForm* AForm, const std::string& AName) {
  T* control = Make<T>(AForm, AName);
  control->SetParent(AForm);
  return control;
}

TKVCustomControl* PlainControl(TKVBaseHTMLForm* AForm, const std::string& AName, int I) {
  switch (I % 3) {
    case 0: {
      auto* edit = Placed<TKVEdit>(AForm, AName);
      edit->SetText("Value " + std::to_string(I));
      return edit;
    }
    case 1: {
      auto* label = Placed<TKVLabel>(AForm, AName);
      label->SetCaption("Label " + std::to_string(I));
      return label;
    }
    default: {
      auto* button = Placed<TKVButton>(AForm, AName);
      button->SetCaption("Button " + std::to_string(I));
      button->OnClick = [](TObject*) {};
      return button;
    }
  }
}

// Every third control is an edit, label or button as on the plain page; the others are the choice and display
// controls in turn.
TKVCustomControl* MixedControl(TKVBaseHTMLForm* AForm, const std::string& AName, int I) {
  if (I % 3 == 0) return PlainControl(AForm, AName, I / 3);
  switch (I % 11) {
    case 0:
    case 1: {
      auto* box = Placed<TKVCheckBox>(AForm, AName);
      box->SetCaption("Done " + std::to_string(I));
      if (I % 2 == 0) box->Style = stCool;
      return box;
    }
    case 2: {
      auto* group = Placed<TKVRadioGroup>(AForm, AName);
      FillItems(group->GetItems());
      return group;
    }
    case 3: {
      auto* list = Placed<TKVListbox>(AForm, AName);
      FillItems(list->GetItems());
      list->SetMultiSelect(true);
      return list;
    }
    case 4:
    case 5: {
      auto* combo = Placed<TKVComboBox>(AForm, AName);
      FillItems(combo->GetItems());
      if (I % 2 == 0) combo->Style = csEnhanced;
      return combo;
    }
    case 6: {
      auto* ordered = Placed<TKVOrderedListbox>(AForm, AName);
      FillItems(ordered->GetItems());
      return ordered;
    }
    case 7: {
      auto* bar = Placed<TKVProgressBar>(AForm, AName);
      bar->SetPercent(I % 100);
      bar->ShowText = true;
      return bar;
    }
    case 8: {
      auto* link = Placed<TKVLink>(AForm, AName);
      link->SetCaption("Link " + std::to_string(I));
      link->OnClick = [](TObject*) {};
      return link;
    }
    case 9: {
      auto* list = Placed<TKVList>(AForm, AName);
      FillItems(list->GetItems());
      return list;
    }
    default:
      return I % 2 == 0 ? static_cast<TKVCustomControl*>(Placed<TKVHRule>(AForm, AName))
                        : static_cast<TKVCustomControl*>(Placed<TKVRectangle>(AForm, AName));
  }
}

struct TBenchPage : TPageFormFixture {
  explicit TBenchPage(const TMaker& AMaker) {
    Form->SetBounds(0, 0, 1024, 8000);
    for (int i = 0; i < kControls; ++i) {
      TKVCustomControl* control = AMaker(Form, "C" + std::to_string(i), i);
      control->SetBounds(10 + (i % 4) * 250, 10 + (i / 4) * 120, 220, 100);
      Controls.push_back(control);
    }
    // The controls that change between replies: spread over the page, each one that answers a change with an
    // update element of its own (a rule, say, sends none).
    Form->RenderPage(Session.get());
    SetDoRefreshControl(Form, false);
    for (int i = 1; static_cast<int>(Changed.size()) < kChanged && i < kControls; i += 3) {
      TKVCustomControl* control = Controls[static_cast<std::size_t>(i)];
      control->Invalidate();
      const std::string reply = Form->RenderReply(Session.get());
      SetDoRefreshControl(Form, false);
      if (reply.find("<control id=\"" + control->get_HTMLName() + "\"") != std::string::npos) Changed.push_back(control);
    }
  }

  std::vector<TKVCustomControl*> Controls;
  std::vector<TKVCustomControl*> Changed;
};

std::size_t Occurrences(const std::string& AText, std::string_view APart) {
  std::size_t count = 0;
  for (std::size_t at = AText.find(APart); at != std::string::npos; at = AText.find(APart, at + APart.size())) ++count;
  return count;
}

[[gnu::noinline]] std::string RenderFullPage(TBenchPage& APage) { return APage.Form->RenderPage(APage.Session.get()); }

[[gnu::noinline]] std::string RenderChangedReply(TBenchPage& APage) {
  for (TKVCustomControl* control : APage.Changed) control->Invalidate();
  std::string reply = APage.Form->RenderReply(APage.Session.get());
  SetDoRefreshControl(APage.Form, false);
  return reply;
}

void FullPage(benchmark::State& AState, const TMaker& AMaker) {
  TBenchPage page(AMaker);
  const std::string last = "id=\"C" + std::to_string(kControls - 1) + "\"";
  std::int64_t wrong = 0;
  std::size_t bytes = 0;
  for (auto _ : AState) {
    const std::string text = RenderFullPage(page);
    bytes = text.size();
    if (!text.ends_with("</body></html>\r\n") || text.find(last) == std::string::npos) ++wrong;
    benchmark::DoNotOptimize(text.data());
  }
  AState.counters["per_control"] =
      benchmark::Counter(kControls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  AState.counters["page_bytes"] = static_cast<double>(bytes);
  AState.counters["wrong"] = static_cast<double>(wrong);
}

void AsyncReply(benchmark::State& AState, const TMaker& AMaker) {
  TBenchPage page(AMaker);
  page.Form->RenderPage(page.Session.get());
  SetDoRefreshControl(page.Form, false);
  const auto changed = static_cast<std::size_t>(page.Changed.size());
  std::int64_t wrong = changed == kChanged ? 0 : 1;
  for (auto _ : AState) {
    const std::string reply = RenderChangedReply(page);
    if (Occurrences(reply, "<control id=") != changed || !reply.ends_with("</response>")) ++wrong;
    benchmark::DoNotOptimize(reply.data());
  }
  AState.counters["per_control"] =
      benchmark::Counter(kChanged, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  AState.counters["wrong"] = static_cast<double>(wrong);
}

void BM_PlainFullPage(benchmark::State& AState) { FullPage(AState, PlainControl); }
void BM_MixedFullPage(benchmark::State& AState) { FullPage(AState, MixedControl); }
void BM_PlainAsyncReply(benchmark::State& AState) { AsyncReply(AState, PlainControl); }
void BM_MixedAsyncReply(benchmark::State& AState) { AsyncReply(AState, MixedControl); }
BENCHMARK(BM_PlainFullPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixedFullPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainAsyncReply)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixedAsyncReply)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvella::test

BENCHMARK_MAIN();
