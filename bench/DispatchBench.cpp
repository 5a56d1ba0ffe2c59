// What the dispatcher itself spends on the requests of the load benchmark, without sockets or threads: "/$/ping", a
// session start (the size probe), a complete start (the start and the size probe's post with the cookies and the
// page's proof) and a submit on a live session, each through TKVServer on the in-memory request pair. The load
// benchmark (scripts/run-load-bench) measures the same roads through the real host. Every reply is checked (status,
// the session cookie of a start, the page's form) and the count of wrong ones is reported.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVStreams.h"
#include "Lib/forms/KVWholePageForm.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVSessionCookies.h"
#include "platform/web/MemoryWeb.h"

namespace korvella {
namespace {

constexpr std::string_view kPageMarker = "<form name=\"SubmitForm\">";

constexpr const char* kChrome =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";

thread_local TKVApplication* tSession = nullptr;

// The demonstration page in small: the session id, the track id and the proof in the page's form.
class TBenchForm : public TKVWholePageForm<TKVBaseForm> {
 public:
  KV_CLASS(TBenchForm, TKVBaseForm)
  TClass EndFormClassType() const override { return &StaticClass(); }
  void GenerateForm(TKVRenderStream* AStream) override {
    if (AStream == nullptr) return;
    TKVApplication* session = GetWebApplication();
    AStream->WriteString("<form name=\"SubmitForm\"><input name=\"KV_TrackID_\" value=\"" +
                         std::to_string(session->TrackID) + "\"><input name=\"KV_Token\" value=\"" +
                         session->ProofToken() + "\"></form>");
  }
};

// The units, the hooks a host installs, a controller without caps and a dispatcher.
class TDispatchFixture {
 public:
  TDispatchFixture() {
    // As the host does: local times are converted without looking at the zone file again each time.
    setenv("TZ", ":/etc/localtime", 0);
    tzset();
    InitializeKVApplication();
    GAppType = atStandAlone;
    GServerType = stApplication;
    GSetWebApplicationThreadVar = [](TKVApplication* ASession) { tSession = ASession; };
    GGetWebApplicationThreadVar = [] { return tSession; };
    FController = TDataModule::CreateNew<TKVServerControllerBase>(nullptr);
    FController->MaxSessions = 0;
    FController->MaxSessionStartsPerSecond = 0;
    FServer = TComponent::Create<TKVServer>();
    gMainFormClass = &TBenchForm::StaticClass();
  }
  ~TDispatchFixture() {
    GSessions->Clear();
    gMainFormClass = nullptr;
    FServer.reset();
    FController.reset();
    FinalizeKVApplication();
  }

  // Hands one request to the dispatcher; answers the reply as sent.
  TCapturedResponse Send(const std::string& AMethod, const std::string& ATarget, const std::string& ACookies = {},
                         const std::string& ABody = {}) {
    THTTPHeaders headers{{"User-Agent", kChrome}};
    if (!ACookies.empty()) headers.push_back({"Cookie", ACookies});
    if (AMethod == "POST") headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    TMemoryWebRequest request(AMethod, ATarget, headers, ABody);
    TMemoryWebResponse response(request);
    FServer->HandleRequest(request, response);
    if (!response.Sent()) response.SendResponse();
    return response.Captured();
  }

  // A new session's id, its cookies and its proof, as the size probe hands them to the browser.
  struct TStarted {
    std::string ID;
    std::string Cookies;
    std::string Token;
    bool Right = false;  // the probe came with the session cookie of a live session
  };
  TStarted Start() {
    const TCapturedResponse probe = Send("GET", "/");
    TStarted started;
    for (const std::string& line : probe.HeaderValues("Set-Cookie")) {
      const std::string pair = line.substr(0, line.find(';'));
      started.Cookies += (started.Cookies.empty() ? "" : "; ") + pair;
      if (pair.starts_with(std::string(CustomTrackIDCookie) + "=")) started.ID = pair.substr(pair.find('=') + 1);
    }
    started.Right = probe.StatusCode == 200 && !started.ID.empty();
    if (TKVApplication* session = started.Right ? GSessions->LookUp(started.ID) : nullptr)
      started.Token = session->ProofToken();
    else
      started.Right = false;
    return started;
  }
  // Whether the post answered the session's page.
  bool ProbePost(const TStarted& AStarted) {
    return IsPage(Send("POST", "/", AStarted.Cookies,
                       "KV_width=1280&KV_height=720&KV_SessionID_=" + AStarted.ID + "&KV_TrackID_=0&KV_Token=" +
                           AStarted.Token));
  }
  static bool IsPage(const TCapturedResponse& AReply) {
    return AReply.StatusCode == 200 && AReply.Body.find(kPageMarker) != std::string::npos;
  }

 private:
  TOwned<TKVServerControllerBase> FController;
  TOwned<TKVServer> FServer;
};

void BM_Ping(benchmark::State& AState) {
  TDispatchFixture fixture;
  std::int64_t wrong = 0;
  for (auto _ : AState)
    if (fixture.Send("GET", "/$/ping").StatusCode != 200) ++wrong;
  AState.counters["wrong"] = static_cast<double>(wrong);
}
BENCHMARK(BM_Ping);

void BM_SessionStart(benchmark::State& AState) {
  TDispatchFixture fixture;
  std::int64_t wrong = 0;
  for (auto _ : AState)
    if (!fixture.Start().Right) ++wrong;
  AState.counters["wrong"] = static_cast<double>(wrong);
}
BENCHMARK(BM_SessionStart);

void BM_CompleteStart(benchmark::State& AState) {
  TDispatchFixture fixture;
  std::int64_t wrong = 0;
  for (auto _ : AState) {
    const TDispatchFixture::TStarted started = fixture.Start();
    if (!started.Right || !fixture.ProbePost(started)) ++wrong;
  }
  AState.counters["wrong"] = static_cast<double>(wrong);
}
BENCHMARK(BM_CompleteStart);

void BM_Submit(benchmark::State& AState) {
  TDispatchFixture fixture;
  const TDispatchFixture::TStarted started = fixture.Start();
  if (!started.Right || !fixture.ProbePost(started)) {
    AState.SkipWithError("the session did not start");
    return;
  }
  std::int64_t wrong = 0;
  for (auto _ : AState) {
    const std::string track = std::to_string(GSessions->LookUp(started.ID)->TrackID);
    const TCapturedResponse reply = fixture.Send(
        "POST", "/$/", started.Cookies, "KV_FormName=BenchForm&KV_TrackID_=" + track + "&KV_Token=" + started.Token);
    if (!TDispatchFixture::IsPage(reply)) ++wrong;
  }
  AState.counters["wrong"] = static_cast<double>(wrong);
}
BENCHMARK(BM_Submit);

}  // namespace
}  // namespace korvella

BENCHMARK_MAIN();
