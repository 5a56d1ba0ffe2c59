// What a live session holding the benchmark form costs: heap bytes per session (before and after; see HeapInUse) once
// 20,000 sessions each hold a TForm20 (20 controls, made from its form file), after the form is made and after its
// first page was rendered (goal: at most 24 KiB each); the time to make such a session and to render its page; and
// what the dispatcher spends on a submit (a row's button) and on an asynchronous callback (the button's click) on a
// live session, through TKVServer on the in-memory request pair, as scripts/run-load-bench sends them; and what
// compressing the rendered page costs beside rendering it.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Lib/controls/KVControls.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVStreams.h"
#include "Lib/forms/KVAppForm.h"
#include "Lib/forms/KVColor.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVCompress.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVSessionCookies.h"
#include "demo/DemoForm20.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/MemoryWeb.h"

namespace korvella {
namespace {

constexpr int kSessions = 20000;
constexpr std::string_view kPageEnd = "</html>\r\n";
constexpr std::string_view kPageMarker = "id=\"ROW5RESULT\"";
const TKVBrowserType kBrowser{brChrome, brsNone};
thread_local TKVApplication* tSession = nullptr;

// Heap bytes in use: the release allocator's count, its size classes included, when the program runs on it
// (LD_PRELOAD=libjemalloc.so.2, as the serving program links it), else the C library's.
std::size_t HeapInUse() {
  using TMallctl = int (*)(const char*, void*, std::size_t*, void*, std::size_t);
  static const auto mallctl = reinterpret_cast<TMallctl>(dlsym(RTLD_DEFAULT, "mallctl"));
  if (mallctl == nullptr) return mallinfo2().uordblks;
  std::uint64_t epoch = 1;
  std::size_t size = sizeof(epoch);
  mallctl("epoch", &epoch, &size, &epoch, size);  // refreshes the counts
  std::size_t allocated = 0;
  size = sizeof(allocated);
  mallctl("stats.allocated", &allocated, &size, nullptr, 0);
  return allocated;
}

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
    InitializeKVServer();
    Controller = TDataModule::CreateNew<TKVServerControllerBase>(nullptr);
    Controller->MaxSessions = 0;
    Controller->MaxSessionStartsPerSecond = 0;
    Controller->MaxSessionsPerAddress = 0;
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

// Compressing the rendered page as the after-dispatch step does (gzip at the default level), to compare with
// BM_RenderForm20Page (goal: less). Every reply is checked: gzip, and smaller than the page.
void BM_CompressForm20Page(benchmark::State& AState) {
  Units();
  TOwned<TKVApplication> session(NewSession());
  const std::string page = RenderPage(session.get());
  TKVCompressor compressor;
  std::int64_t wrong = 0;
  for (auto _ : AState) {
    TMemoryWebRequest request("GET", "/$/", {{"Accept-Encoding", "gzip, deflate"}});
    TMemoryWebResponse response(request);
    response.Content = page;
    bool handled = true;
    compressor.Compress(nullptr, request, response, handled);
    if (response.ContentEncoding != "gzip" || response.ContentStream() == nullptr ||
        response.ContentStream()->Size() >= static_cast<std::int64_t>(page.size()))
      ++wrong;
  }
  AState.counters["page_bytes"] = static_cast<double>(page.size());
  AState.counters["wrong"] = static_cast<double>(wrong);
  tSession = nullptr;
}
BENCHMARK(BM_CompressForm20Page);

// ---- submits and callbacks through the dispatcher --------------------------------------------------------------------

constexpr const char* kChrome =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";
constexpr std::string_view kSubmitAction = "ROW1BUTTON";
constexpr std::string_view kSubmitMarker = ">saved ";
constexpr std::string_view kCallbackName = "ROW1BUTTON.DoOnAsyncClick";
constexpr std::string_view kCallbackTarget = "/$/callback?callback=ROW1BUTTON.DoOnAsyncClick";
constexpr std::string_view kCallbackMarker = "<control id=\"ROW1RESULT\" type=\"KVLABEL\">";

// The value of the attribute AName (lower case) of the tag in ATag, quoted or not.
std::string AttributeOf(std::string_view ATag, std::string_view AName) {
  std::string folded(ATag);
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string key = " " + std::string(AName) + "=";
  const std::size_t at = folded.find(key);
  if (at == std::string::npos) return {};
  std::size_t from = at + key.size();
  const bool quoted = from < ATag.size() && ATag[from] == '"';
  if (quoted) ++from;
  const std::size_t end = ATag.find_first_of(quoted ? "\"" : " \t\r\n", from);
  return std::string(ATag.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
}

// AText url-encoded as a browser posts a form field.
std::string UrlEncode(std::string_view AText) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string result;
  for (const char c : AText) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
      result += c;
      continue;
    }
    result += '%';
    result += kHex[byte >> 4];
    result += kHex[byte & 0x0F];
  }
  return result;
}

// The dispatcher every browser below talks to, made once.
TKVServer* Dispatcher() {
  static TOwned<TKVServer> server = [] {
    Units();
    TKVAppForm::SetAsMainForm(&demo::TForm20::StaticClass());
    return TOwned<TKVServer>(TComponent::Create<TKVServer>());
  }();
  return server.get();
}

// A session of Form20 on a dispatcher, started as a browser starts it, and the hidden fields of its page.
class TForm20Browser {
 public:
  // AComplete: the size probe's post follows the start, as a browser sends it.
  explicit TForm20Browser(bool AComplete = true) {
    FStarted = Start();
    if (AComplete) FStarted = FStarted && Complete();
  }
  // The sessions are left to ForgetSessions or to the benchmark's end.
  ~TForm20Browser() { tSession = nullptr; }

  // GET "/": the size-probe page with the session's ids, and the session cookies.
  bool Start() {
    const TCapturedResponse probe = Send("GET", "/");
    for (const std::string& line : probe.HeaderValues("Set-Cookie")) {
      const std::string pair = line.substr(0, line.find(';'));
      FCookies += (FCookies.empty() ? "" : "; ") + pair;
      if (pair.starts_with(std::string(CustomTrackIDCookie) + "=")) FID = pair.substr(pair.find('=') + 1);
    }
    ReadHidden(probe.Body);
    return probe.StatusCode == 200 && !FID.empty() && probe.Body.find(FID) != std::string::npos;
  }
  // The size probe posted with the browser's size: the form's page.
  bool Complete() {
    for (auto& [name, value] : FHidden) {
      if (name == "KV_width") value = "1280";
      if (name == "KV_height") value = "720";
    }
    const TCapturedResponse page = Send("POST", "/", Body());
    ReadHidden(page.Body);
    return page.StatusCode == 200 && page.Body.find(kPageMarker) != std::string::npos;
  }
  bool Started() const noexcept { return FStarted; }

  static void ForgetSessions() {
    GSessions->Clear();
    tSession = nullptr;
  }

  TCapturedResponse Send(const std::string& AMethod, const std::string& ATarget, const std::string& ABody = {}) {
    THTTPHeaders headers{{"User-Agent", kChrome}};
    if (!FCookies.empty()) headers.push_back({"Cookie", FCookies});
    if (AMethod == "POST") headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    TMemoryWebRequest request(AMethod, ATarget, headers, ABody);
    TMemoryWebResponse response(request);
    Dispatcher()->HandleRequest(request, response);
    if (!response.Sent()) response.SendResponse();
    return response.Captured();
  }

  // The hidden fields as the page holds them, KV_Action set to AAction; url-encoded as a browser posts them.
  std::string Body(std::string_view AAction = {}) const {
    std::string body;
    for (const auto& [name, value] : FHidden) {
      body += (body.empty() ? "" : "&") + name + "=";
      body += name == "KV_Action" && !AAction.empty() ? std::string(AAction) : UrlEncode(value);
    }
    return body;
  }

  static std::size_t FindInput(const std::string& APage, std::size_t AFrom) {
    const std::size_t lower = APage.find("<input", AFrom);
    const std::size_t upper = APage.find("<INPUT", AFrom);
    return std::min(lower, upper);
  }

  void ReadHidden(const std::string& APage) {
    FHidden.clear();
    for (std::size_t at = FindInput(APage, 0); at != std::string::npos; at = FindInput(APage, at + 1)) {
      const std::string_view tag = std::string_view(APage).substr(at, APage.find('>', at) - at);
      if (!SameText(AttributeOf(tag, "type"), "hidden") || AttributeOf(tag, "name").empty()) continue;
      FHidden.emplace_back(AttributeOf(tag, "name"), AttributeOf(tag, "value"));
    }
  }
  std::size_t HiddenCount() const { return FHidden.size(); }

 private:
  bool FStarted = false;
  std::string FCookies;
  std::string FID;
  std::vector<std::pair<std::string, std::string>> FHidden;
};

// A row's button submitted: the page comes back with the row's result label changed.
void BM_Form20Submit(benchmark::State& AState) {
  TForm20Browser browser;
  int wrong = 0;
  for (auto _ : AState) {
    const TCapturedResponse reply = browser.Send("POST", "/$/", browser.Body(kSubmitAction));
    if (reply.StatusCode != 200 || reply.Body.find(kSubmitMarker) == std::string::npos) ++wrong;
    browser.ReadHidden(reply.Body);
  }
  AState.counters["wrong"] = wrong;
  AState.counters["fields"] = static_cast<double>(browser.HiddenCount());
  TForm20Browser::ForgetSessions();
}
BENCHMARK(BM_Form20Submit)->Unit(benchmark::kMicrosecond);

// The button's click as an asynchronous callback: the XML reply updates the row's result label.
void BM_Form20Callback(benchmark::State& AState) {
  TForm20Browser browser;
  // The host adds the callback's name from the query to the posted fields.
  const std::string body = browser.Body() + "&" + std::string(CallbackQueryKey) + "=" + std::string(kCallbackName);
  int wrong = 0;
  for (auto _ : AState) {
    const TCapturedResponse reply = browser.Send("POST", std::string(kCallbackTarget), body);
    if (reply.StatusCode != 200 || reply.Body.find(kCallbackMarker) == std::string::npos) ++wrong;
  }
  AState.counters["wrong"] = wrong;
  TForm20Browser::ForgetSessions();
}
BENCHMARK(BM_Form20Callback)->Unit(benchmark::kMicrosecond);

// Session starts as new browsers make them: the start alone (GET "/", the size-probe page and the cookies), and the
// complete start (the probe's post follows: the form's page). Every reply is checked; the live sessions are freed
// outside the timing every kSessionsKept starts.
constexpr int kSessionsKept = 2000;

void RunStarts(benchmark::State& AState, bool AComplete) {
  Dispatcher();
  int wrong = 0;
  int kept = 0;
  for (auto _ : AState) {
    if (!TForm20Browser(AComplete).Started()) ++wrong;
    if (++kept < kSessionsKept) continue;
    AState.PauseTiming();
    TForm20Browser::ForgetSessions();
    kept = 0;
    AState.ResumeTiming();
  }
  AState.counters["wrong"] = wrong;
  TForm20Browser::ForgetSessions();
}

void BM_Form20Start(benchmark::State& AState) { RunStarts(AState, false); }
BENCHMARK(BM_Form20Start)->Unit(benchmark::kMicrosecond);

void BM_Form20CompleteStart(benchmark::State& AState) { RunStarts(AState, true); }
BENCHMARK(BM_Form20CompleteStart)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvella

BENCHMARK_MAIN();
