// Many browsers through the real stand-alone host on loopback: each starts a session (size probe and its post),
// then submits its page again and again with the cookies and track id it was given, on a keep-alive connection of
// its own. Some browsers leave their session idle until the controller's time-out thread, against an injected
// clock, has freed it, get the time-out reply and start again; some stop their session themselves. No reply may
// carry another session's id or data or be out of step, nothing may deadlock, and every session must be freed once
// the host stops. Bounded in count; run it under the thread sanitizer too.
#include "TestClient.h"

#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVWholePageForm.h"
#include "Lib/server/KVApplication.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVSessionCookies.h"
#include "Lib/core/KVStreams.h"
#include "host/KVInit.h"
#include "host/KVStart.h"
#include "platform/classes/FormReader.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace korvella::test {
namespace {

namespace http = boost::beast::http;

// ---- the load ------------------------------------------------------------------------------------------------------

constexpr int kBrowsers = 200;
// Submits of the page with the session's cookies, per browser (the one that meets an expired session included).
constexpr int kSubmitsPerBrowser = 50;
// Client threads; each drives kBrowsers / kDriverThreads browsers in turn, every browser on its own connection.
constexpr int kDriverThreads = 50;
constexpr int kHostThreads = 4;
// Every tenth browser leaves its session idle half-way until the sweep has taken it.
constexpr int kIdlerEvery = 10;
constexpr int kIdleAt = kSubmitsPerBrowser / 2;
// Every seventh browser stops its session a third of the way and starts again.
constexpr int kStopperEvery = 7;
constexpr int kStopAt = kSubmitsPerBrowser / 3;

// Sessions live for the longest time-out the controller allows; an idling browser's last submit asks its form to
// shorten its session's time-out, then moves the clock past it. The clock moves only then, by at most
// kBrowsers / kIdlerEvery * kIdleJumpMinutes in all: far less than any other session's time-out. A new session's
// time for its first post is that long too (the jumps move every session's clock, a session's between its start and
// its size probe's post as well).
constexpr int kSessionTimeoutMinutes = 600;
constexpr int kIdleTimeoutMinutes = 1;
constexpr double kIdleJumpMinutes = 2;
static_assert((kBrowsers / kIdlerEvery + 1) * kIdleJumpMinutes < kSessionTimeoutMinutes);
constexpr std::chrono::milliseconds kSweepInterval{5};

// Liveness bounds, not speed checks: they turn a hang into a failure.
constexpr std::chrono::seconds kIdleWaitLimit{60};
// A loaded host serves new connections late (under the thread sanitizer, seconds late): a reply gets this long.
constexpr std::chrono::seconds kReplyWaitLimit{120};
constexpr std::chrono::seconds kRunLimit{600};

constexpr const char* kLoadFormType = "Content-Type: application/x-www-form-urlencoded\r\n";
// The session cookie: its prefix and the application's name without blanks.
const std::string kSessionCookie = "Korvella_LoadTest";

// ---- the application -----------------------------------------------------------------------------------------------

std::atomic<double> GClockMinutes{0};  // how far the idlers moved the clock
TDateTime GClockBase = 0;
// The clock's start in universal time. The browsers judge cookie dates against it rather than convert the clock
// each time: an expired cookie is days in the past, a live one a day or more ahead.
TDateTime GClockBaseUTC = 0;

TDateTime LoadClock() { return GClockBase + GClockMinutes.load() / MinsPerDay; }
// Time-outs are measured on the steady clock: the idlers' jumps move it as well, on top of the time really passing.
TSteadyTime LoadSteadyClock() {
  return TSteadyClock::now() + std::chrono::milliseconds(static_cast<std::int64_t>(GClockMinutes.load() * 60'000));
}

class TLoadTestController : public TKVServerControllerBase {
 public:
  KV_CLASS(TLoadTestController, TKVServerControllerBase)
 protected:
  std::chrono::milliseconds SessionTimeoutInterval() const override { return kSweepInterval; }
};

// SessionTimeout is kSessionTimeoutMinutes, and so is the time for a new session's first post; every browser comes
// from the same address, so starts are not limited.
constexpr std::string_view kLoadResource =
    "object LoadTestController: TLoadTestController\n  AppName = 'Load Test'\n  SessionTimeout = 600\n"
    "  UnansweredSessionTimeout = 36000\n  MaxSessionStartsPerSecond = 0\nend\n";
const TResourceBlob kLoadBlobs[] = {{"TLoadTestController", kLoadResource}};

// The main form: no form resource; its page is one line of "name=value;" pairs telling whose session rendered it,
// which browser started that session, the track id and the sequence number the last submit posted.
class TLoadTestForm : public TKVWholePageForm<TKVBaseForm> {
 public:
  KV_CLASS(TLoadTestForm, TKVBaseForm)
  static inline std::atomic<int> Live{0};

  TLoadTestForm() { ++Live; }
  ~TLoadTestForm() override { --Live; }

  TClass EndFormClassType() const override { return &StaticClass(); }

  void ExecuteForm() override {
    FSequence = PostedValues().Values("seq");
    if (PostedValues().Values("idle") == "1") GetWebApplication()->SessionTimeOut = kIdleTimeoutMinutes;
  }

  void GenerateForm(TKVRenderStream* AStream) override {
    if (AStream == nullptr) return;
    TKVApplication* own = GetWebApplication();
    TKVApplication* current = WebApplication();
    AStream->WriteString("session=" + own->AppID() + ";current=" + (current ? current->AppID() : "") +
                         ";browser=" + own->RunParams().Values("browser") + ";track=" + std::to_string(own->TrackID) +
                         ";seq=" + FSequence + ";form=" + Name() + ";action=" + own->GetExecAction() +
                         ";token=" + own->ProofToken() + ";");
  }

 private:
  std::string FSequence;
};

// ---- what the browsers saw -----------------------------------------------------------------------------------------

struct TTally {
  std::atomic<int> Submits{0};
  std::atomic<int> Starts{0};
  std::atomic<int> Stops{0};
  std::atomic<int> Expired{0};
  std::atomic<int> WrongSession{0};
  std::atomic<int> OutOfStep{0};
  std::atomic<int> UnexpectedStatus{0};
  std::atomic<int> LostReplies{0};
  std::atomic<int> IdlersNotSwept{0};

  // Every session id handed out, to catch one given twice.
  std::mutex Lock;
  std::set<std::string> Ids;
  std::vector<std::string> FirstFaults;

  bool NewId(const std::string& AId) {
    std::lock_guard guard(Lock);
    return Ids.insert(AId).second;
  }
  void Note(std::atomic<int>& ACounter, const std::string& AWhat) {
    ++ACounter;
    std::lock_guard guard(Lock);
    if (FirstFaults.size() < 10) FirstFaults.push_back(AWhat);
  }
  std::string Faults() {
    std::lock_guard guard(Lock);
    std::string text;
    for (const std::string& fault : FirstFaults) text += fault + "\n";
    return text;
  }
};

// "name=value;name=value;" as a map.
std::map<std::string, std::string> ReadPage(const std::string& ABody) {
  std::map<std::string, std::string> fields;
  std::istringstream in(ABody);
  for (std::string pair; std::getline(in, pair, ';');) {
    const std::size_t equals = pair.find('=');
    if (equals != std::string::npos) fields[pair.substr(0, equals)] = pair.substr(equals + 1);
  }
  return fields;
}

// The text between the first AAnchor of a page and the double quote after it.
std::string AttributeAfter(const std::string& ABody, const std::string& AAnchor) {
  const std::size_t at = ABody.find(AAnchor);
  if (at == std::string::npos) return {};
  const std::size_t start = at + AAnchor.size();
  const std::size_t end = ABody.find('"', start);
  return end == std::string::npos ? std::string() : ABody.substr(start, end - start);
}

// An RFC 1123 cookie date ("Tue, 09 Dec 2025 12:00:00 GMT") as universal time; 0 when unreadable.
TDateTime CookieDate(const std::string& AText) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  char month[4] = {};
  if (std::sscanf(AText.c_str(), "%*3s, %d %3s %d %d:%d:%d", &day, month, &year, &hour, &minute, &second) != 6)
    return 0;
  for (int m = 0; m < 12; ++m) {
    TDateTime value = 0;
    if (std::string_view(month) == kMonths[m] && TryEncodeDateTime(year, m + 1, day, hour, minute, second, 0, value))
      return value;
  }
  return 0;
}

// The cookies a browser keeps: set by every reply, dropped when a reply sets them already expired.
class TCookieJar {
 public:
  void Keep(const TResponse& AReply) {
    const auto [first, last] = AReply.equal_range(http::field::set_cookie);
    for (auto field = first; field != last; ++field) KeepOne(std::string(field->value()));
  }
  std::string Header() const {
    if (FCookies.empty()) return {};
    std::string header = "Cookie: ";
    for (const auto& [name, value] : FCookies) header += name + "=" + value + "; ";
    header.resize(header.size() - 2);
    return header + "\r\n";
  }
  std::string operator[](const std::string& AName) const {
    const auto found = FCookies.find(AName);
    return found == FCookies.end() ? std::string() : found->second;
  }

 private:
  void KeepOne(const std::string& ALine) {
    std::istringstream in(ALine);
    std::string pair;
    std::getline(in, pair, ';');
    const std::size_t equals = pair.find('=');
    if (equals == std::string::npos) return;
    const std::string name = pair.substr(0, equals);
    bool expired = false;
    for (std::string attribute; std::getline(in, attribute, ';');) {
      const std::size_t start = attribute.find_first_not_of(' ');
      if (start != std::string::npos && attribute.compare(start, 8, "expires=") == 0)
        expired = CookieDate(attribute.substr(start + 8)) < GClockBaseUTC;
    }
    if (expired)
      FCookies.erase(name);
    else
      FCookies[name] = pair.substr(equals + 1);
  }

  std::map<std::string, std::string> FCookies;
};

// ---- one browser ---------------------------------------------------------------------------------------------------

enum class TStep { Worked, Waiting, Finished };

class TLoadBrowser {
 public:
  TLoadBrowser(int ANumber, std::uint16_t APort, TTally& ATally)
      : FNumber(ANumber), FName(std::to_string(ANumber)), FClient(APort), FTally(ATally) {}

  TStep Step() {
    switch (FState) {
      case TState::Start:
        return Start();
      case TState::Probe:
        return PostProbe();
      case TState::Submit:
        return NextSubmit();
      case TState::Idle:
        return WaitUntilSwept();
      case TState::Expired:
        return SubmitToExpiredSession();
      case TState::Done:
        break;
    }
    return TStep::Finished;
  }

 private:
  enum class TState { Start, Probe, Submit, Idle, Expired, Done };

  bool IsIdler() const { return FNumber % kIdlerEvery == 0; }
  bool IsStopper() const { return FNumber % kStopperEvery == 0; }

  // The size probe of a new session, with its cookies.
  TStep Start() {
    ++FTally.Starts;
    auto reply = Exchange(Get("/?browser=" + FName, kChromeAgentHeader + FJar.Header()));
    if (!Expect(reply, 200)) return TStep::Finished;
    FSession = FJar[std::string(CustomTrackIDCookie)];
    const std::string& body = reply->body();
    if (FSession.empty() || AttributeAfter(body, "name=\"KV_SessionID_\" value=\"") != FSession ||
        FJar[kSessionCookie] != FSession + "_0" || FJar[std::string(CookieCheckCookie)] != CookieCheckValue)
      return Fault(FTally.WrongSession, "size probe of another session: " + body);
    if (!FTally.NewId(FSession)) return Fault(FTally.WrongSession, "session id handed out twice: " + FSession);
    FToken = AttributeAfter(body, "name=\"KV_Token\" value=\"");
    if (AttributeAfter(body, "action=\"") != "/?browser=" + FName ||
        AttributeAfter(body, "name=\"KV_TrackID_\" value=\"") != "0")
      return Fault(FTally.OutOfStep, "size probe out of step: " + body);
    FState = TState::Probe;
    return TStep::Worked;
  }

  // The probe's post: the browser's size and the new session's ids; the first page comes back.
  TStep PostProbe() {
    const std::string fields =
        "KV_width=800&KV_height=600&KV_SessionID_=" + FSession + "&KV_TrackID_=0&KV_Token=" + FToken;
    auto reply = Exchange(Post("/?browser=" + FName, fields, kChromeAgentHeader + std::string(kLoadFormType) + FJar.Header()));
    if (!Expect(reply, 200) || !CheckPage(*reply, 1, "")) return TStep::Finished;
    FState = TState::Submit;
    return TStep::Worked;
  }

  TStep NextSubmit() {
    if (FSubmits == kSubmitsPerBrowser) {
      FState = TState::Done;
      return TStep::Finished;
    }
    if (IsStopper() && FSubmits == kStopAt && !FStopped) return Stop();
    const bool idle = IsIdler() && FSubmits == kIdleAt && !FIdled;
    const std::uint32_t track = FTrack;
    auto reply = Submit(idle);
    if (!Expect(reply, 200) || !CheckPage(*reply, track + 1, FSequence)) return TStep::Finished;
    if (idle) {
      FIdled = true;
      FIdleSince = std::chrono::steady_clock::now();
      GClockMinutes.fetch_add(kIdleJumpMinutes);
      FState = TState::Idle;
    }
    return TStep::Worked;
  }

  // The page's form posted back: track id and form name as the page gave them, and a sequence number of its own.
  std::optional<TResponse> Submit(bool AIdle) {
    ++FSubmits;
    ++FTally.Submits;
    FSequence = FName + "." + std::to_string(FSubmits);
    std::string fields = "KV_TrackID_=" + std::to_string(FTrack) + "&KV_FormName=" + FForm + "&seq=" + FSequence +
                         "&KV_Token=" + FToken;
    if (AIdle) fields += "&idle=1";
    return Exchange(Post(FAction, fields, kChromeAgentHeader + std::string(kLoadFormType) + FJar.Header()));
  }

  TStep Stop() {
    FStopped = true;
    ++FTally.Stops;
    auto reply = Exchange(Get("/$/stop/" + FSession + "?KV_Token=" + FToken, kChromeAgentHeader + FJar.Header()));
    if (!Expect(reply, 200)) return TStep::Finished;
    if (!FJar[kSessionCookie].empty())
      return Fault(FTally.WrongSession, "the stop left the session cookie of " + FSession);
    if (GSessions->LookUp(FSession) != nullptr)
      return Fault(FTally.WrongSession, "the stop left session " + FSession + " registered");
    FState = TState::Start;
    return TStep::Worked;
  }

  // Nothing is sent meanwhile: a request would make the session busy and fresh again.
  TStep WaitUntilSwept() {
    if (GSessions->LookUp(FSession) == nullptr) {
      FState = TState::Expired;
      return TStep::Worked;
    }
    if (std::chrono::steady_clock::now() - FIdleSince < kIdleWaitLimit) return TStep::Waiting;
    return Fault(FTally.IdlersNotSwept, "session " + FSession + " outlived its time-out");
  }

  // The page of the expired session submitted again: the time-out reply, which sets no cookie; then a new start.
  TStep SubmitToExpiredSession() {
    ++FTally.Expired;
    auto reply = Submit(false);
    if (!Expect(reply, 500)) return TStep::Finished;
    if (reply->find(http::field::set_cookie) != reply->end() || reply->body().find(FSession) != std::string::npos)
      return Fault(FTally.WrongSession, "the time-out reply names a session: " + reply->body());
    FState = TState::Start;
    return TStep::Worked;
  }

  // A page of this browser's session, rendered for the submit just made, with the cookies that go with it.
  bool CheckPage(const TResponse& AReply, std::uint32_t ATrack, const std::string& ASequence) {
    const auto page = ReadPage(AReply.body());
    const auto field = [&page](const char* AName) {
      const auto found = page.find(AName);
      return found == page.end() ? std::string("(none)") : found->second;
    };
    if (field("session") != FSession || field("current") != FSession || field("browser") != FName ||
        field("seq") != ASequence || FJar[std::string(CustomTrackIDCookie)] != FSession) {
      Fault(FTally.WrongSession,
            "browser " + FName + " of " + FSession + " sent " + ASequence + ", got " + AReply.body());
      return false;
    }
    if (field("track") != std::to_string(ATrack) || FJar[kSessionCookie] != FSession + "_" + field("track")) {
      Fault(FTally.OutOfStep, "browser " + FName + " expected track " + std::to_string(ATrack) + ", got " +
                                  AReply.body() + " with cookie " + FJar[kSessionCookie]);
      return false;
    }
    FTrack = ATrack;
    FForm = field("form");
    FAction = field("action");
    FToken = field("token");
    return true;
  }

  std::optional<TResponse> Exchange(const std::string& ARequest) {
    const auto sent = std::chrono::steady_clock::now();
    std::optional<TResponse> reply;
    if (FClient.Send(ARequest)) reply = FClient.Read(false, kReplyWaitLimit);
    FWaited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    FLastRequest = ARequest.substr(0, ARequest.find('\r'));
    if (reply) FJar.Keep(*reply);
    return reply;
  }

  bool Expect(const std::optional<TResponse>& AReply, unsigned AStatus) {
    if (!AReply) {
      Fault(FTally.LostReplies, "browser " + FName + ": no reply to " + FLastRequest + " after " +
                                    std::to_string(FWaited.count()) + " ms");
      return false;
    }
    if (AReply->result_int() == AStatus) return true;
    Fault(FTally.UnexpectedStatus, "browser " + FName + ": status " + std::to_string(AReply->result_int()) +
                                       " instead of " + std::to_string(AStatus) + ": " + AReply->body());
    return false;
  }

  // A browser that saw something wrong stops: what it would send next is no longer meaningful.
  TStep Fault(std::atomic<int>& ACounter, const std::string& AWhat) {
    FTally.Note(ACounter, AWhat);
    FState = TState::Done;
    return TStep::Finished;
  }

  const int FNumber;
  const std::string FName;
  TTestClient FClient;
  TTally& FTally;
  TCookieJar FJar;
  TState FState = TState::Start;
  std::string FSession;
  std::string FForm;
  std::string FAction;
  std::string FToken;  // the session's proof, as its page carries it
  std::string FSequence;
  std::uint32_t FTrack = 0;
  int FSubmits = 0;
  bool FStopped = false;
  bool FIdled = false;
  std::chrono::steady_clock::time_point FIdleSince;
  // The last exchange, for the report of a reply that did not come.
  std::string FLastRequest;
  std::chrono::milliseconds FWaited{0};
};

// Drives its browsers in turn until all have finished; pauses only when every one left is waiting for the sweep.
void Drive(int AFirst, std::uint16_t APort, TTally& ATally) {
  std::vector<std::unique_ptr<TLoadBrowser>> browsers;
  for (int number = AFirst; number < kBrowsers; number += kDriverThreads)
    browsers.push_back(std::make_unique<TLoadBrowser>(number, APort, ATally));
  while (!browsers.empty()) {
    bool worked = false;
    for (auto browser = browsers.begin(); browser != browsers.end();) {
      const TStep step = (*browser)->Step();
      worked = worked || step == TStep::Worked;
      browser = step == TStep::Finished ? browsers.erase(browser) : browser + 1;
    }
    if (!worked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Turns a hang into a failure: when the run is not over in time, says so and ends the process.
class TWatchdog {
 public:
  explicit TWatchdog(std::chrono::seconds ALimit)
      : FThread([this, ALimit] {
          std::unique_lock lock(FLock);
          if (FChanged.wait_for(lock, ALimit, [this] { return FDone; })) return;
          std::cerr << "The load run did not end within " << ALimit.count() << " s: a deadlock or a lost request."
                    << std::endl;
          std::abort();
        }) {}
  ~TWatchdog() {
    {
      std::lock_guard lock(FLock);
      FDone = true;
    }
    FChanged.notify_all();
    FThread.join();
  }
  TWatchdog(const TWatchdog&) = delete;
  TWatchdog& operator=(const TWatchdog&) = delete;

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FDone = false;
  std::thread FThread;
};

std::size_t CountOf(const std::string& AText, const std::string& APart) {
  std::size_t count = 0;
  if (APart.empty()) return count;
  for (std::size_t at = AText.find(APart); at != std::string::npos; at = AText.find(APart, at + APart.size())) ++count;
  return count;
}

class KVSessionHostLoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterResourceModule("kvhostloadtest", kLoadBlobs);
    AddFormResourceModule("kvhostloadtest");
    RegisterClass(&TLoadTestController::StaticClass());
  }
  void SetUp() override {
    gServerControllerClass = &TLoadTestController::StaticClass();
    gMainFormClass = &TLoadTestForm::StaticClass();
    GClockBase = Now();
    GClockBaseUTC = NowUTC();
    GClockMinutes = 0;
    SetClock(LoadClock);
    SetSteadyClock(LoadSteadyClock);
    GSessions->OnCreate = [this](TKVApplication*) { ++Created; };
    GSessions->OnDestroy = [this](TKVApplication*) { ++Destroyed; };
  }
  void TearDown() override {
    GSessions->OnCreate = nullptr;
    GSessions->OnDestroy = nullptr;
    SetClock({});
    SetSteadyClock({});
    gServerControllerClass = nullptr;
    gMainFormClass = nullptr;
  }

  std::atomic<int> Created{0};
  std::atomic<int> Destroyed{0};
};

TEST_F(KVSessionHostLoad, ManyBrowsersKeepToTheirOwnSessionsWhileIdleOnesExpire) {
  ASSERT_GE(RaiseOpenFileLimit(), 2 * kBrowsers + 64);
  TWatchdog watchdog(kRunLimit);
  std::ostringstream console;
  TKVStartOptions options;
  options.Port = 0;
  options.Threads = kHostThreads;
  options.Out = &console;
  TKVStart host(options);
  host.Start();
  std::thread logLoop([&host] { host.Run(); });

  TTally tally;
  std::vector<std::thread> drivers;
  for (int first = 0; first < kDriverThreads; ++first)
    drivers.emplace_back(Drive, first, host.Port(), std::ref(tally));
  for (std::thread& driver : drivers) driver.join();
  const int liveAtTheEnd = GSessions->Count();
  const std::string newSessionLine = RSLogNewSession;  // the message table is emptied when the host stops

  host.RequestStop();
  logLoop.join();
  host.Stop();

  const std::string faults = tally.Faults();
  EXPECT_EQ(tally.WrongSession.load(), 0) << faults;
  EXPECT_EQ(tally.OutOfStep.load(), 0) << faults;
  EXPECT_EQ(tally.UnexpectedStatus.load(), 0) << faults;
  EXPECT_EQ(tally.LostReplies.load(), 0) << faults;
  EXPECT_EQ(tally.IdlersNotSwept.load(), 0) << faults;

  constexpr int idlers = (kBrowsers + kIdlerEvery - 1) / kIdlerEvery;
  constexpr int stoppers = (kBrowsers + kStopperEvery - 1) / kStopperEvery;
  EXPECT_EQ(tally.Submits.load(), kBrowsers * kSubmitsPerBrowser);
  EXPECT_EQ(tally.Expired.load(), idlers);
  EXPECT_EQ(tally.Stops.load(), stoppers);
  EXPECT_EQ(tally.Starts.load(), kBrowsers + idlers + stoppers);
  EXPECT_EQ(static_cast<int>(tally.Ids.size()), tally.Starts.load()) << "a new session id for every start";
  // Each browser ends on one live session; every expired or stopped one has left the registry.
  EXPECT_EQ(liveAtTheEnd, kBrowsers);
  // The log reached the console whole: one line per new session.
  EXPECT_EQ(CountOf(console.str(), newSessionLine), static_cast<std::size_t>(tally.Starts.load()));

  // Stopping the host freed every session left, and with them their forms.
  EXPECT_EQ(GSessions->Count(), 0);
  EXPECT_EQ(Created.load(), Destroyed.load());
  EXPECT_EQ(TLoadTestForm::Live.load(), 0);
  EXPECT_EQ(gServerController, nullptr);
}

}  // namespace
}  // namespace korvella::test
