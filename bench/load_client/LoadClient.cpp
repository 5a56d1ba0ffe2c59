// The stateful load client of the load benchmark, for the roads that need what a browser keeps: each keep-alive
// connection acts as one browser with its own cookie jar and the hidden fields of its last page, sends a browser
// User-Agent, and checks every reply it counts (status, a marker of the expected page, the session cookie of a
// start). wrk cannot carry cookies or posted fields from one reply to the next request; this client can.
//
//   load_client --port P [--road R] [--connections 64] [--threads 2] [--duration 5] [--path /$/ping]
//               [--expect TEXT] [--callback NAME.EVENT] [--marker TEXT] [--action NAME] [--sequences N]
//               [--busy-ok 1] [--base /app] [--authorization "Basic ..."]
// Roads:
//   ping      GET --path (default "/$/ping"); the reply must be 200 with exactly --expect as its body (default "")
//   start     GET "/" without cookies: a new session; the reply must be the size-probe page naming a session id
//             that one of its cookies carries
//   complete  a start, then the size-probe post (its hidden fields with a window size) with the cookies: the reply
//             must be a page of the same session; one sequence is these two requests
//   submit    after one complete start, posts of the page's form with its hidden fields and the cookies (with
//             --action, "KV_Action" names that control: a click of it), each reply a page of the same session
//   callback  after one complete start, posts to "/$/callback?callback=--callback" (default "Demo.Refresh") with
//             the page's hidden fields and the cookies; each reply must be the callback's XML response
// A page of the same session is no size probe (which names its session in a field), and the session cookie the
// browser holds after it is still the one of its start. With --marker every page and callback reply of these roads
// must also contain TEXT (a control the page shows, the element a callback updates); the start that readies a
// browser for submits or callbacks is not held to it. With --sequences N the browsers begin no more than N sequences
// in all (the run then ends before its duration once they are answered): N complete starts leave N live sessions
// behind.
// With --busy-ok 1 a start refused with 503 and Retry-After (the server's cap on sessions or on starts) counts as
// refused, not wrong (a flood of starts meets the caps on purpose).
// With --base every path the client makes itself ("/", --path, the callback's) is put below that prefix (an
// application mounted there, as a web-server module is); the pages' own form actions are posted to as they are. With
// --authorization every request carries that Authorization header.
// Prints one line: "road=R seconds=S requests=N rps=X sequences=M sps=Y p99_ms=Z wrong=W refused=F", where wrong
// counts the replies that failed their check and the requests that got no reply; the first few are described on
// stderr.
// Asio's coroutine header of this Boost uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using net::awaitable;
using net::use_awaitable;
using TClock = std::chrono::steady_clock;
using TResponse = http::response<http::string_body>;

namespace {

constexpr std::string_view ChromeUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36";
constexpr std::string_view SizeProbeField = "KV_width";
constexpr std::string_view WidthField = "KV_width";
constexpr std::string_view HeightField = "KV_height";
constexpr std::string_view SessionField = "KV_SessionID_";
constexpr std::string_view ActionField = "KV_Action";
constexpr std::string_view WindowWidth = "1280";
constexpr std::string_view WindowHeight = "720";
constexpr std::string_view CallbackPath = "/$/callback?callback=";
constexpr std::string_view CallbackMarkers[] = {"<response>", "</response>"};
constexpr std::string_view FormType = "application/x-www-form-urlencoded";
constexpr std::chrono::seconds ExchangeTimeout{10};
constexpr int ReportedFailures = 3;

enum class TRoad { Ping, Start, Complete, Submit, Callback };

constexpr std::pair<std::string_view, TRoad> RoadNames[] = {{"ping", TRoad::Ping},
                                                           {"start", TRoad::Start},
                                                           {"complete", TRoad::Complete},
                                                           {"submit", TRoad::Submit},
                                                           {"callback", TRoad::Callback}};

struct TSettings {
  std::string Host = "127.0.0.1";
  unsigned short Port = 0;
  TRoad Road = TRoad::Ping;
  std::string RoadName = "ping";
  int Connections = 64;
  int Threads = 2;
  int Seconds = 5;
  std::string Path = "/$/ping";
  std::string Expect;
  std::string Callback = "Demo.Refresh";
  std::string Marker;
  std::string Action;
  long long Sequences = 0;  // 0: as many as the duration allows
  bool BusyOk = false;
  std::string Base;           // "": the application is at the root
  std::string Authorization;  // "": no Authorization header
};

// What one thread's connections counted; merged once every thread has ended.
struct TTally {
  std::uint64_t Requests = 0;
  std::uint64_t Sequences = 0;
  std::uint64_t Wrong = 0;
  std::uint64_t Refused = 0;
  std::vector<std::uint32_t> LatencyMicros;
};

std::atomic<int> GFailuresReported{0};
// Sequences begun by all browsers, for --sequences.
std::atomic<long long> GSequencesBegun{0};

void ReportFailure(const std::string& What) {
  if (GFailuresReported.fetch_add(1) < ReportedFailures) std::cerr << "wrong: " << What << '\n';
}

// ---- pages --------------------------------------------------------------------------------------------------------

std::string Lower(std::string_view Text) {
  std::string Result(Text);
  for (char& C : Result) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return Result;
}

std::string DecodeEntities(std::string_view Text) {
  constexpr std::pair<std::string_view, char> Entities[] = {
      {"&amp;", '&'}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&#39;", '\''}};
  std::string Result;
  if (Text.find('&') == std::string_view::npos) return Result.assign(Text);
  for (std::size_t At = 0; At < Text.size(); ++At) {
    const auto* Entity = std::find_if(std::begin(Entities), std::end(Entities),
                                      [&](const auto& E) { return Text.substr(At).starts_with(E.first); });
    if (Entity == std::end(Entities)) {
      Result += Text[At];
      continue;
    }
    Result += Entity->second;
    At += Entity->first.size() - 1;
  }
  return Result;
}

// The attributes of one tag (the text between its name and its ">"), names in lower case.
std::map<std::string, std::string> ReadAttributes(std::string_view Tag) {
  std::map<std::string, std::string> Result;
  std::size_t At = 0;
  const auto Skip = [&] {
    while (At < Tag.size() && std::isspace(static_cast<unsigned char>(Tag[At]))) ++At;
  };
  for (;;) {
    Skip();
    const std::size_t NameStart = At;
    while (At < Tag.size() && Tag[At] != '=' && !std::isspace(static_cast<unsigned char>(Tag[At]))) ++At;
    if (At == NameStart) return Result;
    const std::string Name = Lower(Tag.substr(NameStart, At - NameStart));
    Skip();
    if (At >= Tag.size() || Tag[At] != '=') {
      Result[Name];
      continue;
    }
    ++At;
    Skip();
    std::size_t End;
    if (At < Tag.size() && (Tag[At] == '"' || Tag[At] == '\'')) {
      End = Tag.find(Tag[At], At + 1);
      if (End == std::string_view::npos) End = Tag.size();
      Result[Name] = DecodeEntities(Tag.substr(At + 1, End - At - 1));
      At = End + 1;
    } else {
      End = At;
      while (End < Tag.size() && !std::isspace(static_cast<unsigned char>(Tag[End]))) ++End;
      Result[Name] = DecodeEntities(Tag.substr(At, End - At));
      At = End;
    }
  }
}

// What the client needs of a page: its first form's action and the hidden fields, in order.
struct TPage {
  std::string Action;
  std::vector<std::pair<std::string, std::string>> Hidden;

  const std::string* Find(std::string_view Name) const {
    for (const auto& [Key, Value] : Hidden)
      if (Key == Name) return &Value;
    return nullptr;
  }
  std::string Value(std::string_view Name) const {
    const std::string* Found = Find(Name);
    return Found ? *Found : std::string();
  }
};

// Whether Text holds Word (in lower case) at At, in any case.
bool HasFoldedAt(std::string_view Text, std::size_t At, std::string_view Word) {
  return Text.size() - At >= Word.size() && beast::iequals(Text.substr(At, Word.size()), Word);
}

// The tags are found in place: folding a copy of every page cost the client about as much as the server spent
// answering a submit, so the submit row measured the client.
TPage ReadPage(std::string_view Html) {
  constexpr std::string_view InputTag = "<input";
  constexpr std::string_view FormTag = "<form";
  TPage Page;
  for (std::size_t At = Html.find('<'); At != std::string_view::npos; At = Html.find('<', At + 1)) {
    const bool IsInput = HasFoldedAt(Html, At, InputTag);
    const bool IsForm = !IsInput && HasFoldedAt(Html, At, FormTag);
    if (!IsInput && !IsForm) continue;
    const std::size_t NameEnd = At + (IsInput ? InputTag.size() : FormTag.size());
    const std::size_t End = Html.find('>', NameEnd);
    if (End == std::string::npos) break;
    auto Attributes = ReadAttributes(Html.substr(NameEnd, End - NameEnd));
    if (IsForm && Page.Action.empty()) Page.Action = Attributes["action"];
    if (IsInput && Lower(Attributes["type"]) == "hidden" && !Attributes["name"].empty())
      Page.Hidden.emplace_back(Attributes["name"], Attributes["value"]);
  }
  return Page;
}

std::string UrlEncode(std::string_view Text) {
  constexpr char Hex[] = "0123456789ABCDEF";
  std::string Result;
  for (const char C : Text) {
    const auto Byte = static_cast<unsigned char>(C);
    if (std::isalnum(Byte) || C == '-' || C == '_' || C == '.' || C == '~') {
      Result += C;
    } else {
      Result += '%';
      Result += Hex[Byte >> 4];
      Result += Hex[Byte & 0x0F];
    }
  }
  return Result;
}

std::string FormBody(const std::vector<std::pair<std::string, std::string>>& Fields) {
  std::string Body;
  for (const auto& [Name, Value] : Fields) {
    if (!Body.empty()) Body += '&';
    Body += UrlEncode(Name) + "=" + UrlEncode(Value);
  }
  return Body;
}

bool Contains(std::string_view Text, std::string_view Part) { return Text.find(Part) != std::string_view::npos; }

// ---- one browser ------------------------------------------------------------------------------------------------

class TBrowser {
 public:
  TBrowser(const TSettings& Settings, TTally& Tally, TClock::time_point Deadline)
      : FSettings(Settings), FTally(Tally), FDeadline(Deadline) {}

  // Runs the road on connections of its own until the deadline, opening a new one when the server closed it.
  awaitable<void> Run() {
    const auto Executor = co_await net::this_coro::executor;
    tcp::resolver Resolver(Executor);
    const auto Endpoints =
        co_await Resolver.async_resolve(FSettings.Host, std::to_string(FSettings.Port), use_awaitable);
    while (TClock::now() < FDeadline && !FDone) {
      FStream.emplace(Executor);
      FBuffer.consume(FBuffer.size());
      FOpen = true;
      try {
        FStream->expires_after(ExchangeTimeout);
        co_await FStream->async_connect(Endpoints, use_awaitable);
        co_await RunRoad();
      } catch (const std::exception& E) {
        if (TClock::now() < FDeadline) Fail(std::string("no reply: ") + E.what());
      }
      beast::error_code Ignored;
      FStream->socket().shutdown(tcp::socket::shutdown_both, Ignored);
    }
  }

 private:
  awaitable<void> RunRoad() {
    while (FOpen && TClock::now() < FDeadline) {
      if (FSettings.Sequences > 0 && GSequencesBegun.fetch_add(1) >= FSettings.Sequences) {
        FDone = true;
        co_return;
      }
      co_await Step();
    }
  }

  // One counted request or sequence of the road. (A co_await is kept out of conditions: this compiler's coroutines
  // mishandle it there.)
  awaitable<void> Step() {
    bool Done = false;
    switch (FSettings.Road) {
      case TRoad::Ping:
        co_await Ping();
        break;
      case TRoad::Start:
        Done = co_await Start(true);
        if (Done) Count();
        break;
      case TRoad::Complete:
        Done = co_await CompleteStart(true);
        if (Done) Count();
        break;
      case TRoad::Submit:
        Done = co_await Ready();
        if (Done) co_await Submit();
        break;
      case TRoad::Callback:
        Done = co_await Ready();
        if (Done) co_await Callback();
        break;
    }
  }

  awaitable<void> Ping() {
    std::string Path = FSettings.Base + FSettings.Path;
    const TResponse Reply = co_await Exchange(http::verb::get, std::move(Path), std::string(), true);
    if (Reply.result_int() != 200 || Reply.body() != FSettings.Expect)
      co_return Fail("ping answered " + std::to_string(Reply.result_int()) + " '" + Reply.body().substr(0, 80) + "'");
    Count();
  }

  // A new browser at "/": the size-probe page of a new session, whose id one of the reply's cookies carries.
  awaitable<bool> Start(bool Counted) {
    FCookies.clear();
    FSession.clear();
    const TResponse Reply = co_await Exchange(http::verb::get, FSettings.Base + "/", std::string(), Counted);
    if (FSettings.BusyOk && Reply.result_int() == 503 && Reply.count(http::field::retry_after) > 0) {
      if (TClock::now() < FDeadline) ++FTally.Refused;
      co_return false;
    }
    FPage = ReadPage(Reply.body());
    const std::string Id = FPage.Value(SessionField);
    if (Reply.result_int() != 200 || !FPage.Find(SizeProbeField) || Id.empty() || !CookieCarries(Reply, Id)) {
      Fail("start answered " + std::to_string(Reply.result_int()) + " without the size probe and its cookie");
      co_return false;
    }
    FSession = Id;
    co_return true;
  }

  // The start and the size-probe post, as a browser sends it without any user action.
  awaitable<bool> CompleteStart(bool Counted) {
    const bool Started = co_await Start(Counted);
    if (!Started) co_return false;
    auto Fields = FPage.Hidden;
    for (auto& [Name, Value] : Fields) {
      if (Name == WidthField) Value = WindowWidth;
      if (Name == HeightField) Value = WindowHeight;
    }
    const bool Right = co_await PostPage(FPage.Action, std::move(Fields), Counted, "size-probe post");
    co_return Right;
  }

  // One complete start per browser before its submits or callbacks; again after a wrong reply.
  awaitable<bool> Ready() {
    if (!FSession.empty()) co_return true;
    const bool Started = co_await CompleteStart(false);
    co_return Started;
  }

  awaitable<void> Submit() {
    auto Fields = FPage.Hidden;  // a copy, as FPage changes
    if (!FSettings.Action.empty())
      for (auto& [Name, Value] : Fields)
        if (Name == ActionField) Value = FSettings.Action;
    const bool Right = co_await PostPage(FPage.Action, std::move(Fields), true, "submit");
    if (Right) Count();
  }

  awaitable<void> Callback() {
    std::string Target = FSettings.Base + std::string(CallbackPath) + FSettings.Callback;
    std::string Body = FormBody(FPage.Hidden);
    const TResponse Reply = co_await Exchange(http::verb::post, std::move(Target), std::move(Body), true);
    const bool Marked = std::all_of(std::begin(CallbackMarkers), std::end(CallbackMarkers),
                                    [&](std::string_view Marker) { return Contains(Reply.body(), Marker); });
    if (Reply.result_int() != 200 || !Marked || !Contains(Reply.body(), FSettings.Marker)) {
      FSession.clear();
      co_return Fail("callback answered " + std::to_string(Reply.result_int()) + " '" +
                     Reply.body().substr(0, 120) + "'");
    }
    Count();
  }

  // Posts Fields to Target; the reply must be a page of the same session that is no size probe.
  awaitable<bool> PostPage(std::string Target, std::vector<std::pair<std::string, std::string>> Fields, bool Counted,
                           std::string What) {
    if (Target.empty()) Target = "/";
    std::string Body = FormBody(Fields);
    const TResponse Reply = co_await Exchange(http::verb::post, std::move(Target), std::move(Body), Counted);
    FPage = ReadPage(Reply.body());
    if (Reply.result_int() != 200 || FPage.Find(SessionField) || !JarCarries(FSession) ||
        (Counted && !Contains(Reply.body(), FSettings.Marker))) {
      FSession.clear();
      Fail(What + " answered " + std::to_string(Reply.result_int()) + " '" +
           Reply.body().substr(0, 120) + "'");
      co_return false;
    }
    co_return true;
  }

  // Sends one request with the browser's cookies and takes the reply's; a counted request's latency is kept.
  // Coroutines take their arguments by value: a reference could outlive what it names across a suspension.
  awaitable<TResponse> Exchange(http::verb Method, std::string Target, std::string Body, bool Counted) {
    http::request<http::string_body> Request{Method, Target, 11};
    Request.set(http::field::host, FSettings.Host + ":" + std::to_string(FSettings.Port));
    Request.set(http::field::user_agent, ChromeUserAgent);
    Request.set(http::field::accept, "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    if (!FCookies.empty()) Request.set(http::field::cookie, CookieLine());
    if (!FSettings.Authorization.empty()) Request.set(http::field::authorization, FSettings.Authorization);
    if (Method == http::verb::post) {
      Request.set(http::field::content_type, FormType);
      Request.body() = std::move(Body);
    }
    Request.prepare_payload();
    const auto Started = TClock::now();
    FStream->expires_after(ExchangeTimeout);
    co_await http::async_write(*FStream, Request, use_awaitable);
    TResponse Reply;
    co_await http::async_read(*FStream, FBuffer, Reply, use_awaitable);
    const auto Micros = std::chrono::duration_cast<std::chrono::microseconds>(TClock::now() - Started).count();
    if (Counted && TClock::now() < FDeadline) {
      ++FTally.Requests;
      FTally.LatencyMicros.push_back(static_cast<std::uint32_t>(std::min<long long>(Micros, UINT32_MAX)));
    }
    TakeCookies(Reply);
    FOpen = Reply.keep_alive();
    co_return Reply;
  }

  void TakeCookies(const TResponse& Reply) {
    const auto [First, Last] = Reply.equal_range(http::field::set_cookie);
    for (auto Field = First; Field != Last; ++Field) {
      const std::string_view Line = Field->value();
      const std::string_view Pair = Line.substr(0, Line.find(';'));
      const std::size_t Equals = Pair.find('=');
      if (Equals == std::string_view::npos) continue;
      const std::string Name(Pair.substr(0, Equals));
      const std::string Value(Pair.substr(Equals + 1));
      if (Value.empty())
        FCookies.erase(Name);
      else
        FCookies[Name] = Value;
    }
  }

  static bool CookieCarries(const TResponse& Reply, const std::string& Id) {
    const auto [First, Last] = Reply.equal_range(http::field::set_cookie);
    return std::any_of(First, Last, [&](const auto& Field) { return Contains(Field.value(), Id); });
  }

  // Whether a cookie the browser holds carries the session id (the session cookie is the id itself; others may
  // begin with it).
  bool JarCarries(const std::string& Id) const {
    return std::any_of(FCookies.begin(), FCookies.end(), [&](const auto& Cookie) { return Cookie.second == Id; });
  }

  std::string CookieLine() const {
    std::string Line;
    for (const auto& [Name, Value] : FCookies) {
      if (!Line.empty()) Line += "; ";
      Line += Name + "=" + Value;
    }
    return Line;
  }

  void Count() {
    if (TClock::now() < FDeadline) ++FTally.Sequences;
  }

  void Fail(const std::string& What) {
    if (TClock::now() >= FDeadline) return;  // cut off by the end of the run
    ++FTally.Wrong;
    ReportFailure(What);
  }

  const TSettings& FSettings;
  TTally& FTally;
  const TClock::time_point FDeadline;
  std::optional<beast::tcp_stream> FStream;
  beast::flat_buffer FBuffer;
  std::map<std::string, std::string> FCookies;
  TPage FPage;
  std::string FSession;
  bool FOpen = true;
  // Set once the browser may begin no further sequence (--sequences).
  bool FDone = false;
};

// ---- command line and run -----------------------------------------------------------------------------------------

int Number(std::string_view Name, const char* Text, int Min) {
  char* End = nullptr;
  const long Value = std::strtol(Text, &End, 10);
  if (*End != '\0' || Value < Min || Value > 1'000'000)
    throw std::invalid_argument(std::string(Name) + " needs a whole number from " + std::to_string(Min));
  return static_cast<int>(Value);
}

TSettings ReadSettings(int Argc, char** Argv) {
  TSettings Settings;
  for (int Index = 1; Index < Argc; ++Index) {
    const std::string_view Name = Argv[Index];
    if (Index + 1 >= Argc) throw std::invalid_argument(std::string(Name) + " needs a value");
    const char* Value = Argv[++Index];
    if (Name == "--port") {
      Settings.Port = static_cast<unsigned short>(Number(Name, Value, 1));
    } else if (Name == "--host") {
      Settings.Host = Value;
    } else if (Name == "--road") {
      const auto* Road = std::find_if(std::begin(RoadNames), std::end(RoadNames),
                                      [&](const auto& Entry) { return Entry.first == Value; });
      if (Road == std::end(RoadNames)) throw std::invalid_argument(std::string("unknown road ") + Value);
      Settings.Road = Road->second;
      Settings.RoadName = Value;
    } else if (Name == "--connections") {
      Settings.Connections = Number(Name, Value, 1);
    } else if (Name == "--threads") {
      Settings.Threads = Number(Name, Value, 1);
    } else if (Name == "--duration") {
      Settings.Seconds = Number(Name, Value, 1);
    } else if (Name == "--path") {
      Settings.Path = Value;
    } else if (Name == "--expect") {
      Settings.Expect = Value;
    } else if (Name == "--callback") {
      Settings.Callback = Value;
    } else if (Name == "--marker") {
      Settings.Marker = Value;
    } else if (Name == "--action") {
      Settings.Action = Value;
    } else if (Name == "--sequences") {
      Settings.Sequences = Number(Name, Value, 1);
    } else if (Name == "--busy-ok") {
      Settings.BusyOk = Number(Name, Value, 0) != 0;
    } else if (Name == "--base") {
      Settings.Base = Value;
      while (!Settings.Base.empty() && Settings.Base.back() == '/') Settings.Base.pop_back();
    } else if (Name == "--authorization") {
      Settings.Authorization = Value;
    } else {
      throw std::invalid_argument("unknown switch " + std::string(Name));
    }
  }
  if (Settings.Port == 0) throw std::invalid_argument("--port is required");
  return Settings;
}

double Percentile99(std::vector<std::uint32_t>& Micros) {
  if (Micros.empty()) return 0;
  const std::size_t At = Micros.size() * 99 / 100;
  std::nth_element(Micros.begin(), Micros.begin() + static_cast<std::ptrdiff_t>(At), Micros.end());
  return Micros[At] / 1000.0;
}

}  // namespace

int main(int Argc, char** Argv) {
  TSettings Settings;
  try {
    Settings = ReadSettings(Argc, Argv);
  } catch (const std::exception& E) {
    std::cerr << "load_client: " << E.what() << '\n';
    return 2;
  }
  std::vector<std::unique_ptr<net::io_context>> Contexts;
  std::vector<TTally> Tallies(static_cast<std::size_t>(Settings.Threads));
  std::vector<std::unique_ptr<TBrowser>> Browsers;
  for (int Index = 0; Index < Settings.Threads; ++Index) Contexts.push_back(std::make_unique<net::io_context>(1));
  const auto Began = TClock::now();
  const auto Deadline = Began + std::chrono::seconds(Settings.Seconds);
  for (int Index = 0; Index < Settings.Connections; ++Index) {
    const std::size_t Thread = static_cast<std::size_t>(Index % Settings.Threads);
    Browsers.push_back(std::make_unique<TBrowser>(Settings, Tallies[Thread], Deadline));
    net::co_spawn(*Contexts[Thread], Browsers.back()->Run(), net::detached);
  }
  std::vector<std::thread> Threads;
  for (auto& Context : Contexts) Threads.emplace_back([&Context] { Context->run(); });
  for (std::thread& Thread : Threads) Thread.join();
  const double Seconds = std::chrono::duration<double>(std::min(TClock::now(), Deadline) - Began).count();

  TTally Total;
  for (TTally& Tally : Tallies) {
    Total.Requests += Tally.Requests;
    Total.Sequences += Tally.Sequences;
    Total.Wrong += Tally.Wrong;
    Total.Refused += Tally.Refused;
    Total.LatencyMicros.insert(Total.LatencyMicros.end(), Tally.LatencyMicros.begin(), Tally.LatencyMicros.end());
  }
  std::printf(
      "road=%s seconds=%.2f requests=%llu rps=%.0f sequences=%llu sps=%.0f p99_ms=%.3f wrong=%llu refused=%llu\n",
      Settings.RoadName.c_str(), Seconds, static_cast<unsigned long long>(Total.Requests), Total.Requests / Seconds,
      static_cast<unsigned long long>(Total.Sequences), Total.Sequences / Seconds, Percentile99(Total.LatencyMicros),
      static_cast<unsigned long long>(Total.Wrong), static_cast<unsigned long long>(Total.Refused));
  return 0;
}
