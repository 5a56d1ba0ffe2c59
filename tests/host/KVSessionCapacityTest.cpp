// The session side of the host's capacity, over real sockets: the cap on live sessions and on session starts per
// client address (each answered 503 with Retry-After while established sessions go on being served), starts that
// never become a page ending soon to make room, the queue
// behind one busy session, a handler that blocks for seconds while two hundred other sessions keep their pace, and
// the listener's caps taken from the controller's settings.
#include "TestClient.h"

#include "Lib/core/KVGlobal.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVWholePageForm.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServerControllerBase.h"
#include "host/KVInit.h"
#include "host/KVStart.h"
#include "platform/classes/FormReader.h"
#include "platform/rtl/Resources.h"
#include "tests/server/KVDispatchTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <condition_variable>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace korvella::test {
namespace {

namespace http = boost::beast::http;

constexpr const char* kFormType = "Content-Type: application/x-www-form-urlencoded\r\n";

// What a test sets on the controller while it is being built (before any connection thread runs).
std::function<void(TKVServerControllerBase&)> GConfigureCapacity;

class TCapacityTestController : public TKVServerControllerBase {
 public:
  KV_CLASS(TCapacityTestController, TKVServerControllerBase)
  void AfterConstruction() override {
    inherited::AfterConstruction();
    if (GConfigureCapacity) GConfigureCapacity(*this);
  }
};

constexpr std::string_view kCapacityResource =
    "object CapacityTestController: TCapacityTestController\n  AppName = 'Capacity Test'\nend\n";
const TResourceBlob kCapacityBlobs[] = {{"TCapacityTestController", kCapacityResource}};

// Set when a submit that asks to block has begun to. The form then holds its session until the test opens the
// gate (or, should the test fail before that, until kBlockFor has passed): the test decides how long the handler
// blocks, so a slow machine cannot end the block while the other sessions are still being driven.
std::atomic<bool> GBlocking{false};
constexpr std::chrono::seconds kBlockFor{60};
struct TBlockGate {
  std::mutex Lock;
  std::condition_variable Opened;
  bool Open = false;
  bool TimedOut = false;
};
TBlockGate GGate;

void HoldUntilTheGateOpens() {
  std::unique_lock<std::mutex> lock(GGate.Lock);
  GGate.TimedOut = !GGate.Opened.wait_for(lock, kBlockFor, [] { return GGate.Open; });
}

void OpenTheGate() {
  {
    std::lock_guard<std::mutex> lock(GGate.Lock);
    GGate.Open = true;
  }
  GGate.Opened.notify_all();
}

bool TheGateTimedOut() {
  std::lock_guard<std::mutex> lock(GGate.Lock);
  return GGate.TimedOut;
}

// The main form: its page is "name=value;" pairs (session, track id, form name, proof token). A submit posting
// "block=1" holds its session until the test opens the gate.
class TCapacityTestForm : public TKVWholePageForm<TKVBaseForm> {
 public:
  KV_CLASS(TCapacityTestForm, TKVBaseForm)
  TClass EndFormClassType() const override { return &StaticClass(); }
  void ExecuteForm() override {
    if (PostedValues().Values("block") != "1") return;
    GBlocking = true;
    HoldUntilTheGateOpens();
  }
  void GenerateForm(TKVRenderStream* AStream) override {
    if (AStream == nullptr) return;
    TKVApplication* session = GetWebApplication();
    AStream->WriteString("session=" + session->AppID() + ";track=" + std::to_string(session->TrackID) +
                         ";form=" + Name() + ";token=" + session->ProofToken() + ";");
  }
};

// "name=value;" pairs, or the hidden fields of the size probe.
std::string Field(const std::string& ABody, const std::string& AName) {
  const std::string pair = AName + "=";
  std::size_t at = ABody.find(pair);
  if (at != std::string::npos && (at == 0 || ABody[at - 1] == ';')) {
    at += pair.size();
    return ABody.substr(at, ABody.find(';', at) - at);
  }
  const std::string hidden = "name=\"" + AName + "\" value=\"";
  at = ABody.find(hidden);
  if (at == std::string::npos) return {};
  at += hidden.size();
  return ABody.substr(at, ABody.find('"', at) - at);
}

// One browser on a connection of its own: keeps the cookies and the fields of its last page.
class TBrowser {
 public:
  explicit TBrowser(std::uint16_t APort, const char* ASource = nullptr) : FClient(APort, ASource) {}
  // Behind a balancer: AFirst goes first on the connection (a PROXY protocol header), AHeaders with every request
  // (a proxy's X-Forwarded-For).
  TBrowser(std::uint16_t APort, const std::string& AFirst, std::string AHeaders)
      : FClient(APort), FHeaders(std::move(AHeaders)) {
    FClient.Send(AFirst);
  }

  // A new session: the size probe, then its post. The reply to each step is kept in Last.
  bool Start() {
    if (!Exchange(Get("/", std::string(kChromeAgentHeader) + FHeaders + Cookies())) || Last->result_int() != 200)
      return false;
    FSession = Field(Last->body(), "KV_SessionID_");
    FToken = Field(Last->body(), "KV_Token");
    if (FSession.empty()) return false;
    const std::string fields =
        "KV_width=800&KV_height=600&KV_SessionID_=" + FSession + "&KV_TrackID_=0&KV_Token=" + FToken;
    return Post("/", fields) && Field(Last->body(), "session") == FSession;
  }
  // A submit of the last page with AExtra fields.
  bool Submit(const std::string& AExtra = {}) {
    const std::string fields = "KV_TrackID_=" + Field(Page, "track") + "&KV_FormName=" + Field(Page, "form") +
                               "&KV_Token=" + FToken + AExtra;
    return Post("/$/", fields) && Last->result_int() == 200 && Field(Last->body(), "session") == FSession;
  }
  // The same session in another connection (another tab of the same browser).
  void ShareWith(const TBrowser& AOther) {
    FCookies = AOther.FCookies;
    FSession = AOther.FSession;
    FToken = AOther.FToken;
    Page = AOther.Page;
  }
  bool Exchange(const std::string& ARequest) {
    Last = FClient.Exchange(ARequest);
    if (!Last) return false;
    const auto [first, last] = Last->equal_range(http::field::set_cookie);
    for (auto field = first; field != last; ++field) {
      const std::string line(field->value());
      const std::string pair = line.substr(0, line.find(';'));
      FCookies[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
    }
    if (Last->result_int() == 200 && !Field(Last->body(), "session").empty()) Page = Last->body();
    return true;
  }

  std::optional<TResponse> Last;
  std::string Page;

 private:
  bool Post(const std::string& ATarget, const std::string& AFields) {
    return Exchange(
        korvella::test::Post(ATarget, AFields, std::string(kChromeAgentHeader) + kFormType + FHeaders + Cookies()));
  }
  std::string Cookies() const {
    if (FCookies.empty()) return {};
    std::string header = "Cookie: ";
    for (const auto& [name, value] : FCookies) header += name + "=" + value + "; ";
    return header.substr(0, header.size() - 2) + "\r\n";
  }

  TTestClient FClient;
  std::string FHeaders;
  std::map<std::string, std::string> FCookies;
  std::string FSession;
  std::string FToken;
};

bool IsBusyReply(const std::optional<TResponse>& AReply, const std::string& ARetryAfter) {
  return AReply && AReply->result_int() == 503 && (*AReply)[http::field::retry_after] == ARetryAfter &&
         AReply->body().find("Server busy") != std::string::npos;
}

class KVSessionCapacity : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterResourceModule("kvcapacitytest", kCapacityBlobs);
    AddFormResourceModule("kvcapacitytest");
    RegisterClass(&TCapacityTestController::StaticClass());
  }
  void SetUp() override {
    gServerControllerClass = &TCapacityTestController::StaticClass();
    gMainFormClass = &TCapacityTestForm::StaticClass();
    GBlocking = false;
    std::lock_guard<std::mutex> lock(GGate.Lock);
    GGate.Open = false;
    GGate.TimedOut = false;
  }
  void TearDown() override {
    OpenTheGate();  // a failed test must not leave a handler holding the host's stop
    if (Host) Host->Stop();
    Host.reset();
    GConfigureCapacity = nullptr;
    gServerControllerClass = nullptr;
    gMainFormClass = nullptr;
  }
  // Starts the host with the controller set up by AConfigure.
  std::uint16_t StartHost(std::function<void(TKVServerControllerBase&)> AConfigure, int AWorkers = 0) {
    GConfigureCapacity = std::move(AConfigure);
    TKVStartOptions options;
    options.Port = 0;
    options.Threads = 4;
    options.Workers = AWorkers;
    options.Out = &Console;
    Host = std::make_unique<TKVStart>(options);
    Host->Start();
    return Host->Port();
  }

  std::ostringstream Console;
  std::unique_ptr<TKVStart> Host;
};

TEST_F(KVSessionCapacity, BeyondTheSessionCapStartsAreRefusedAndLiveSessionsAreServed) {
  const std::uint16_t port = StartHost([](TKVServerControllerBase& C) {
    C.MaxSessions = 2;
    C.MaxSessionStartsPerSecond = 0;
  });
  TBrowser first(port), second(port), third(port);
  ASSERT_TRUE(first.Start());
  ASSERT_TRUE(second.Start());
  EXPECT_FALSE(third.Start());
  EXPECT_TRUE(IsBusyReply(third.Last, "30")) << (third.Last ? third.Last->body() : "no reply");
  EXPECT_EQ(third.Last->count(http::field::set_cookie), 0u) << "no session was made";
  EXPECT_EQ(GSessions->Count(), 2);
  EXPECT_TRUE(first.Submit());
  EXPECT_TRUE(second.Submit());
}

// Starts whose browsers never post their first page (the size probe's post) hold no user: they end after the
// controller's UnansweredSessionTimeout, so that a flood of them keeps the session cap full for moments, not for the
// whole session time-out. A browser that came back keeps its session.
TEST_F(KVSessionCapacity, StartsThatNeverBecomeAPageEndSoonAndMakeRoomForNewUsers) {
  const TTestSteadyClock clock;
  const std::uint16_t port = StartHost([](TKVServerControllerBase& C) {
    C.MaxSessions = 4;
    C.MaxSessionStartsPerSecond = 0;
    C.UnansweredSessionTimeout = 30;
  });
  TBrowser user(port);
  ASSERT_TRUE(user.Start());
  std::vector<std::unique_ptr<TBrowser>> flood;
  for (int i = 0; i < 3; ++i) {
    flood.push_back(std::make_unique<TBrowser>(port));
    ASSERT_TRUE(flood.back()->Exchange(Get("/", kChromeAgentHeader)));
    ASSERT_EQ(flood.back()->Last->result_int(), 200) << "a size probe that is never answered";
  }
  TBrowser early(port);
  EXPECT_FALSE(early.Start());
  EXPECT_TRUE(IsBusyReply(early.Last, "30")) << "the cap is full";
  AdvanceSteady(std::chrono::seconds(29));
  EXPECT_FALSE(early.Start()) << "the flood's sessions live their unanswered time";
  AdvanceSteady(std::chrono::seconds(1));
  TBrowser later(port);
  EXPECT_TRUE(later.Start()) << "the flood's sessions are gone";
  EXPECT_EQ(GSessions->Count(), 2);
  EXPECT_TRUE(user.Submit()) << "the user who came back keeps the session";
  AdvanceSteady(std::chrono::minutes(9));
  EXPECT_TRUE(user.Submit()) << "within its session time-out";
}

// One address holds at most MaxSessionsPerAddress live sessions, however slowly it starts them; others still start,
// and the sessions it has keep being served.
TEST_F(KVSessionCapacity, BeyondItsShareOfLiveSessionsOneAddressIsRefusedWhileOthersStart) {
  const std::uint16_t port = StartHost([](TKVServerControllerBase& C) {
    C.MaxSessionsPerAddress = 2;
    C.MaxSessionStartsPerSecond = 0;
  });
  TBrowser first(port), second(port), third(port);
  ASSERT_TRUE(first.Start());
  ASSERT_TRUE(second.Start());
  EXPECT_FALSE(third.Start());
  EXPECT_TRUE(IsBusyReply(third.Last, "30")) << (third.Last ? third.Last->body() : "no reply");
  EXPECT_EQ(third.Last->count(http::field::set_cookie), 0u) << "no session was made";
  TBrowser elsewhere(port, "127.0.0.2");
  EXPECT_TRUE(elsewhere.Start()) << "another address has sessions of its own";
  EXPECT_EQ(GSessions->Count(), 3);
  EXPECT_TRUE(first.Submit());
  EXPECT_TRUE(second.Submit());
}

TEST_F(KVSessionCapacity, BeyondTheStartRateOneAddressIsRefusedWhileOthersStartAndLiveSessionsAreServed) {
  constexpr int kPerSecond = 3;
  // The bucket refills while the starts run, so a slow machine may get a start or two beyond the burst: keep
  // starting until the refusal comes rather than counting on it at a fixed start.
  constexpr int kMostTries = 50;
  const std::uint16_t port = StartHost([](TKVServerControllerBase& C) { C.MaxSessionStartsPerSecond = kPerSecond; });
  std::vector<std::unique_ptr<TBrowser>> browsers;
  std::unique_ptr<TBrowser> refused;
  for (int i = 0; i < kMostTries && !refused; ++i) {
    auto browser = std::make_unique<TBrowser>(port);
    if (browser->Start())
      browsers.push_back(std::move(browser));
    else
      refused = std::move(browser);
  }
  ASSERT_TRUE(refused) << "no start was refused in " << kMostTries << " tries";
  EXPECT_GE(browsers.size(), std::size_t{kPerSecond}) << "a burst of the allowed rate passes at once";
  EXPECT_TRUE(IsBusyReply(refused->Last, "1")) << (refused->Last ? refused->Last->body() : "no reply");
  TBrowser elsewhere(port, "127.0.0.2");
  EXPECT_TRUE(elsewhere.Start()) << "another address has starts of its own";
  for (auto& browser : browsers) EXPECT_TRUE(browser->Submit());
  EXPECT_EQ(GSessions->Count(), static_cast<int>(browsers.size()) + 1);
}

// One session's handler blocks for two seconds with requests queued behind it. It holds its session and the worker
// threads of those requests, nothing more: two hundred other sessions keep submitting at their pace meanwhile, and a
// request beyond the session's queue is told at once that the session is busy.
TEST_F(KVSessionCapacity, AHandlerThatBlocksHoldsOnlyItsOwnSession) {
  constexpr int kSessions = 200;
  constexpr int kDrivers = 20;
  constexpr int kSubmitsEach = 3;
  const std::uint16_t port = StartHost(
      [](TKVServerControllerBase& C) {
        C.MaxSessionStartsPerSecond = 0;
        C.MaxWaitingRequestsPerSession = 2;
      },
      8);
  std::vector<std::unique_ptr<TBrowser>> others;
  for (int i = 0; i < kSessions; ++i) {
    others.push_back(std::make_unique<TBrowser>(port));
    ASSERT_TRUE(others.back()->Start()) << i;
  }
  TBrowser blocker(port);
  ASSERT_TRUE(blocker.Start());
  std::vector<std::unique_ptr<TBrowser>> tabs;
  for (int i = 0; i < 3; ++i) {
    tabs.push_back(std::make_unique<TBrowser>(port));
    tabs.back()->ShareWith(blocker);
  }

  const std::string blockedId = Field(blocker.Page, "session");
  auto blocked = std::async(std::launch::async, [&] { return blocker.Submit("&block=1"); });
  while (!GBlocking) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::vector<std::future<bool>> queued;
  for (int i = 0; i < 2; ++i) queued.push_back(std::async(std::launch::async, [&, i] { return tabs[i]->Submit(); }));
  while (GSessions->LookUp(blockedId)->LockWaiters() < 2)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(tabs[2]->Submit());
  EXPECT_TRUE(IsBusyReply(tabs[2]->Last, "1")) << "a request beyond the queue is refused at once";

  std::atomic<int> failed{0};
  std::vector<std::thread> drivers;
  for (int d = 0; d < kDrivers; ++d)
    drivers.emplace_back([&, d] {
      for (int round = 0; round < kSubmitsEach; ++round)
        for (int i = d; i < kSessions; i += kDrivers)
          if (!others[i]->Submit()) ++failed;
    });
  for (std::thread& driver : drivers) driver.join();
  OpenTheGate();

  // Every other session was served while the handler still held its own: the gate opens only now.
  EXPECT_EQ(failed.load(), 0) << "of " << kSessions * kSubmitsEach << " submits while one session was blocked";
  EXPECT_FALSE(TheGateTimedOut()) << "the load ran while the handler still blocked";
  EXPECT_TRUE(blocked.get());
  for (auto& request : queued) EXPECT_TRUE(request.get()) << "the queued requests are served once it is free";
}

// Behind a balancer or proxy the host is told of, each client's sessions count under its own address: one client
// beyond its share is refused while another behind the same balancer starts.
TEST_F(KVSessionCapacity, BehindATrustedBalancerEachClientHasItsOwnShareOfSessions) {
  struct TCase {
    const char* Name;
    bool ProxyProtocol;  // else X-Forwarded-For
  };
  for (const TCase& Case : {TCase{"PROXY protocol", true}, TCase{"X-Forwarded-For", false}}) {
    const std::uint16_t port = StartHost([&Case](TKVServerControllerBase& C) {
      C.MaxSessionsPerAddress = 2;
      C.MaxSessionStartsPerSecond = 0;
      (Case.ProxyProtocol ? C.ProxyProtocolFrom : C.TrustedProxies) = "127.0.0.1";
    });
    const auto behind = [&](const std::string& AClient) {
      return Case.ProxyProtocol
                 ? std::make_unique<TBrowser>(port, "PROXY TCP4 " + AClient + " 127.0.0.1 4711 80\r\n", "")
                 : std::make_unique<TBrowser>(port, "", "X-Forwarded-For: " + AClient + "\r\n");
    };
    {
      auto first = behind("192.0.2.7");
      auto second = behind("192.0.2.7");
      auto third = behind("192.0.2.7");
      ASSERT_TRUE(first->Start()) << Case.Name;
      ASSERT_TRUE(second->Start()) << Case.Name;
      EXPECT_FALSE(third->Start()) << Case.Name;
      EXPECT_TRUE(IsBusyReply(third->Last, "30")) << Case.Name;
      auto other = behind("192.0.2.8");
      EXPECT_TRUE(other->Start()) << Case.Name << ": another client behind the balancer has sessions of its own";
      EXPECT_TRUE(first->Submit()) << Case.Name;
    }
    Host->Stop();
    Host.reset();
  }
}

// The listener's caps come from the controller's settings when the command line gives none.
TEST_F(KVSessionCapacity, TheListenerTakesItsCapsFromTheControllersSettings) {
  const std::uint16_t port = StartHost([](TKVServerControllerBase& C) { C.MaxConnectionsPerAddress = 2; });
  TTestClient first(port), second(port);
  for (TTestClient* client : {&first, &second}) {
    auto reply = client->Exchange(Get("/$/ping"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result_int(), 200);
    ASSERT_TRUE(HoldPlace(*client, "/$/", "KV_Held=1", kFormType));  // a request under way holds its place
  }
  TTestClient third(port);
  auto refused = third.Exchange(Get("/$/ping"));
  EXPECT_TRUE(!refused || refused->result_int() == 503);
  for (TTestClient* client : {&first, &second}) {
    auto reply = SendHeldBody(*client, "KV_Held=1");
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->result_int(), 503);
  }
}

}  // namespace
}  // namespace korvella::test
