// What keeps the listener serving when handlers block or clients take more than their share: threads whose handler
// blocks lend their place to resting threads, the caps on connections (all together and per client address) and the cap
// on request bodies held in memory. Each cap is set small, driven past, and the refusal asserted together with
// connections already established still being served.
#include "TestClient.h"
#include "TestServer.h"
#include "TestSync.h"
#include "host/HttpServer.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace korvella::test {
namespace {

namespace http = boost::beast::http;

// A refusal for want of room: 503 with Retry-After, and the connection closed.
void ExpectBusy(TTestClient& Client, std::optional<TResponse> Reply, const std::string& Name) {
  ASSERT_TRUE(Reply) << Name;
  EXPECT_EQ(Reply->result_int(), 503) << Name;
  EXPECT_FALSE((*Reply)[http::field::retry_after].empty()) << Name;
  EXPECT_FALSE(Reply->keep_alive()) << Name;
  EXPECT_TRUE(Client.WaitClosed()) << Name;
}

// Each connection asks once and must get its own answer.
void ExpectServed(std::vector<std::unique_ptr<TTestClient>>& Clients, const std::string& Path) {
  for (std::size_t Index = 0; Index < Clients.size(); ++Index) {
    auto Reply = Clients[Index]->Exchange(Get(Path));
    ASSERT_TRUE(Reply) << Path << " " << Index;
    EXPECT_EQ(Reply->body(), "GET " + Path + "|") << Index;
  }
}

// Each connection holds its place with a request under way (see HoldPlace); FinishHeld has each send the rest and
// get its own answer.
void HoldPlaces(std::vector<std::unique_ptr<TTestClient>>& Clients, const std::string& Path) {
  for (std::size_t Index = 0; Index < Clients.size(); ++Index)
    ASSERT_TRUE(HoldPlace(*Clients[Index], Path, "x")) << Index;
}

void FinishHeld(std::vector<std::unique_ptr<TTestClient>>& Clients, const std::string& Path) {
  for (std::size_t Index = 0; Index < Clients.size(); ++Index) {
    auto Reply = SendHeldBody(*Clients[Index], "x");
    ASSERT_TRUE(Reply) << Path << " " << Index;
    EXPECT_EQ(Reply->body(), "POST " + Path + "|x") << Index;
  }
}

std::vector<std::unique_ptr<TTestClient>> Connect(std::uint16_t Port, int Count, const char* From = nullptr) {
  std::vector<std::unique_ptr<TTestClient>> Clients;
  for (int Index = 0; Index < Count; ++Index) Clients.push_back(std::make_unique<TTestClient>(Port, From));
  return Clients;
}

// A new connection is served once the listener has let go of a closed one; until then it is refused.
bool ServedOnceRoomIsMade(std::uint16_t Port, const char* From = nullptr) {
  for (int Attempt = 0; Attempt < 2000; ++Attempt) {
    TTestClient Client(Port, From);
    auto Reply = Client.Exchange(Get("/again"));
    if (Reply && Reply->result_int() == 200) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// Three of four threads are held by handlers that block; the one serving thread lends its place each time, and the
// one thread left reads, answers and writes for every other connection. Had a blocked handler kept its place, the
// first one would have stalled every connection.
TEST(HttpListenerWorkers, BlockedHandlersHoldUpNoOtherConnection) {
  constexpr int Blocked = 3;
  constexpr int Others = 100;
  constexpr int Rounds = 5;
  TGate Gate;
  std::mutex IdsMutex;
  std::set<std::thread::id> OtherThreads;
  THttpListenerOptions Options;
  Options.Threads = 1;
  Options.Workers = Blocked + 1;
  TTestServer Server(
      [&](TWebRequest& Request, TWebResponse& Response) {
        if (Request.PathInfo() == "/block") {
          Gate.Pass();
        } else {
          std::lock_guard Guard(IdsMutex);
          OtherThreads.insert(std::this_thread::get_id());
        }
        Echo(Request, Response);
      },
      Options);
  auto Blockers = Connect(Server.Port, Blocked);
  for (auto& Client : Blockers) ASSERT_TRUE(Client->Send(Get("/block")));
  ASSERT_TRUE(Gate.WaitForWaiting(Blocked));

  auto Clients = Connect(Server.Port, Others);
  for (int Round = 0; Round < Rounds; ++Round) {
    for (int Index = 0; Index < Others; ++Index) ASSERT_TRUE(Clients[Index]->Send(Get("/r" + std::to_string(Round))));
    for (int Index = 0; Index < Others; ++Index) {
      auto Reply = Clients[Index]->Read();
      ASSERT_TRUE(Reply) << Round << " " << Index;
      EXPECT_EQ(Reply->body(), "GET /r" + std::to_string(Round) + "|");
    }
  }
  EXPECT_EQ(Gate.Waiting(), Blocked);  // still blocked while all of that was served
  EXPECT_EQ(OtherThreads.size(), 1u);  // the pool has the size asked for: one worker was left

  Gate.Open();
  for (auto& Client : Blockers) {
    auto Reply = Client->Read();
    ASSERT_TRUE(Reply);
    EXPECT_EQ(Reply->body(), "GET /block|");
  }
}

TEST(HttpListenerCaps, RefusesConnectionsBeyondTheTotalCap) {
  THttpListenerOptions Options;
  Options.MaxConnections = 3;  // one per address: an address holds at most a share of the total
  TTestServer Server(Echo, Options);
  std::vector<std::unique_ptr<TTestClient>> Established;
  for (const char* From : {"127.0.0.1", "127.0.0.2", "127.0.0.3"})
    Established.push_back(std::make_unique<TTestClient>(Server.Port, From));
  ExpectServed(Established, "/first");

  HoldPlaces(Established, "/still");
  for (const char* From : {"127.0.0.1", "127.0.0.4"}) {
    TTestClient Extra(Server.Port, From);
    ExpectBusy(Extra, Extra.Read(), From);
  }
  FinishHeld(Established, "/still");
  EXPECT_EQ(Server.Calls, 6);

  Established.back()->Close();
  Established.pop_back();
  HoldPlaces(Established, "/after");
  EXPECT_TRUE(ServedOnceRoomIsMade(Server.Port, "127.0.0.3"));
  FinishHeld(Established, "/after");
}

// Index of the first of Clients that the listener closes; -1 when none is closed within the wait for a state.
int FirstClosed(std::vector<std::unique_ptr<TTestClient>>& Clients) {
  std::vector<pollfd> Polled;
  for (const auto& Client : Clients) Polled.push_back({Client->Handle(), POLLIN, 0});
  if (::poll(Polled.data(), Polled.size(), static_cast<int>(std::chrono::milliseconds(SyncLimit).count())) <= 0)
    return -1;
  for (std::size_t Index = 0; Index < Polled.size(); ++Index)
    if (Polled[Index].revents != 0 && Clients[Index]->WaitClosed()) return static_cast<int>(Index);
  return -1;
}

// When every place is taken, a connection that has sent nothing gives its place to a new one: a new connection that
// never sends a byte, or a kept-alive one between requests, the one waiting longest first (from the new one's
// address when that address has no place left). A client with a request is served. (A request under way keeps its
// place: see RefusesConnectionsBeyondTheTotalCap.)
TEST(HttpListenerCaps, ConnectionsThatSendNothingGiveTheirPlaceToAClientWithARequest) {
  struct TCase {
    const char* Name;
    int MaxConnections;
    int MaxConnectionsPerAddress;
    bool KeptAlive;     // the holders were served once and wait for their next request
    bool OneAddress;    // the holders and the client share one address, whose cap they fill
  };
  const TCase Cases[] = {
      {"new connections hold every place", 10, 1, false, false},
      {"kept-alive connections hold every place", 10, 1, true, false},
      {"new connections hold every place of the client's address", 100, 3, false, true},
      {"kept-alive connections hold every place of the client's address", 100, 3, true, true},
  };
  const char* const Sources[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6",
                                 "127.0.0.7", "127.0.0.8", "127.0.0.9", "127.0.0.10", "127.0.0.11"};
  for (const TCase& Case : Cases) {
    THttpListenerOptions Options;
    Options.MaxConnections = Case.MaxConnections;
    Options.MaxConnectionsPerAddress = Case.MaxConnectionsPerAddress;
    TTestServer Server(Echo, Options);
    const int Holding = Case.OneAddress ? Case.MaxConnectionsPerAddress : Case.MaxConnections;
    std::vector<std::unique_ptr<TTestClient>> Holders;
    for (int Index = 0; Index < Holding; ++Index) {
      Holders.push_back(std::make_unique<TTestClient>(Server.Port, Case.OneAddress ? "127.0.0.1" : Sources[Index]));
      if (Case.KeptAlive) {
        ASSERT_TRUE(Holders.back()->Exchange(Get("/before"))) << Case.Name;
      }
    }
    TTestClient Client(Server.Port, "127.0.0.1");
    auto Reply = Client.Exchange(Get("/request"));
    ASSERT_TRUE(Reply) << Case.Name;
    EXPECT_EQ(Reply->result_int(), 200) << Case.Name;
    EXPECT_EQ(Reply->body(), "GET /request|") << Case.Name;
    EXPECT_GE(FirstClosed(Holders), 0) << Case.Name << ": one of them gave its place";
  }
}

// Lowers the soft limit on open files for the life of the object.
class TOpenFileLimit {
 public:
  explicit TOpenFileLimit(rlim_t Soft) {
    ::getrlimit(RLIMIT_NOFILE, &FSaved);
    rlimit Lowered = FSaved;
    Lowered.rlim_cur = Soft;
    FSet = ::setrlimit(RLIMIT_NOFILE, &Lowered) == 0;
  }
  ~TOpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &FSaved); }
  bool Set() const { return FSet; }

 private:
  rlimit FSaved{};
  bool FSet = false;
};

// Under a low open-file limit the total cap goes down with it, and so does the per-address cap: one address that
// holds as many half-sent requests as it is let have leaves room for everyone else.
TEST(HttpListenerCaps, OneAddressCannotTakeEveryConnectionUnderALowOpenFileLimit) {
  constexpr int Tries = 150;  // beyond the total the limit leaves
  std::vector<std::unique_ptr<TTestClient>> Held;
  std::optional<TTestServer> Server;
  {
    TOpenFileLimit Limit(200);
    ASSERT_TRUE(Limit.Set());
    Server.emplace();  // the caps are fixed when the listener starts
    bool Refused = false;
    while (!Refused && static_cast<int>(Held.size()) < Tries) {
      auto Client = std::make_unique<TTestClient>(Server->Port, "127.0.0.1");
      auto Reply = Client->Exchange(Get("/probe"));
      ASSERT_TRUE(Reply);
      Refused = Reply->result_int() == 503;
      if (!Refused) {
        ASSERT_TRUE(HoldPlace(*Client, "/half", "x"));  // and never finished
        Held.push_back(std::move(Client));
      }
    }
    EXPECT_TRUE(Refused);
    TTestClient Other(Server->Port, "127.0.0.2");
    auto Reply = Other.Exchange(Get("/other"));
    ASSERT_TRUE(Reply);
    EXPECT_EQ(Reply->result_int(), 200);
  }
  Held.clear();
  Server.reset();
}

// Every reply says "nosniff": the handler's, the listener's own refusals and the busy reply of a connection beyond a
// cap, which is written before any request is read.
TEST(HttpListenerReplies, EveryReplyForbidsContentSniffing) {
  THttpListenerOptions Options;
  Options.MaxConnectionsPerAddress = 1;
  TTestServer Server(Echo, Options);
  TTestClient Served(Server.Port);
  auto Handled = Served.Exchange(Get("/page"));
  ASSERT_TRUE(HoldPlace(Served, "/more", "x"));
  TTestClient Busy(Server.Port);
  auto Refused = Busy.Read();
  TTestClient Other(Server.Port, "127.0.0.2");
  auto Malformed = Other.Exchange("GET / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\n\r\n");
  const std::pair<const char*, std::optional<TResponse>*> Replies[] = {
      {"handler", &Handled}, {"busy", &Refused}, {"malformed", &Malformed}};
  for (const auto& [Name, Reply] : Replies) {
    ASSERT_TRUE(*Reply) << Name;
    EXPECT_EQ((**Reply)["X-Content-Type-Options"], "nosniff") << Name;
  }
  EXPECT_EQ(Refused->result_int(), 503);
  EXPECT_EQ(Malformed->result_int(), 400);
}

TEST(HttpListenerCaps, AnIPv6ClientCountsByItsNetwork) {
  const std::pair<const char*, const char*> Cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
      {"2001:db8:1:2:ffff::1", "2001:db8:1:2::/64"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"::1", "::/64"},
      {"not an address", "not an address"},
  };
  for (const auto& [Address, Group] : Cases) EXPECT_EQ(ConnectionGroup(Address), Group) << Address;
}

TEST(HttpListenerCaps, RefusesConnectionsBeyondThePerAddressCap) {
  THttpListenerOptions Options;
  Options.MaxConnectionsPerAddress = 2;
  TTestServer Server(Echo, Options);
  auto First = Connect(Server.Port, 2, "127.0.0.1");
  ExpectServed(First, "/one");

  HoldPlaces(First, "/one-still");
  TTestClient Extra(Server.Port, "127.0.0.1");
  ExpectBusy(Extra, Extra.Read(), "third from one address");
  auto Second = Connect(Server.Port, 2, "127.0.0.2");  // another client has its own share
  ExpectServed(Second, "/two");
  FinishHeld(First, "/one-still");

  First.back()->Close();
  First.pop_back();
  HoldPlaces(First, "/one-after");
  EXPECT_TRUE(ServedOnceRoomIsMade(Server.Port, "127.0.0.1"));
  FinishHeld(First, "/one-after");
}

// After a reply that ends the connection, the listener drains what the client still sends for a while and then
// closes, even when the client never closes its side: the place under the cap comes back.
TEST(HttpListenerCaps, AClientThatNeverClosesGivesItsPlaceBackAfterTheReplyThatEndedIt) {
  THttpListenerOptions Options;
  Options.MaxConnectionsPerAddress = 1;
  TTestServer Server(Echo, Options);
  TTestClient Lingering(Server.Port);
  auto Reply = Lingering.Exchange(Get("/last", "Connection: close\r\n"));
  ASSERT_TRUE(Reply);
  EXPECT_FALSE(Reply->keep_alive());
  EXPECT_TRUE(Lingering.Send("more bytes after the end"));
  EXPECT_TRUE(ServedOnceRoomIsMade(Server.Port));
}

// A body goes beyond the cap on body memory when the bodies already held and its own declared length (or the
// chunks announced so far) would not fit: 503 before it is read, while small posts and bodies that fit go on.
TEST(HttpListenerCaps, RefusesBodiesBeyondTheBodyMemory) {
  constexpr std::size_t KiB = 1024;
  THttpListenerOptions Options;
  Options.MaxBodyBytes = 64 * KiB;
  Options.MaxBodyBytesTotal = 100 * KiB;
  TTestServer Server(Echo, Options);
  const auto Head = [](std::size_t Length, std::string_view Extra = "") {
    return "POST /up HTTP/1.1\r\nHost: a\r\nContent-Length: " + std::to_string(Length) + "\r\n" + std::string(Extra) +
           "\r\n";
  };
  const auto Chunk = [](std::size_t Size) {
    char Hex[16];
    std::snprintf(Hex, sizeof Hex, "%zx", Size);
    return std::string(Hex) + "\r\n" + std::string(Size, 'c') + "\r\n";
  };
  // Holds 60 KiB of body memory until its body is sent: the 100 Continue comes once the memory is held.
  const auto Hold = [&](TTestClient& Client, std::size_t Length) {
    ASSERT_TRUE(Client.Send(Head(Length, "Expect: 100-continue\r\n")));
    auto Interim = Client.Read();
    ASSERT_TRUE(Interim);
    ASSERT_EQ(Interim->result_int(), 100);
  };
  const auto Finish = [](TTestClient& Client, std::size_t Length) {
    auto Reply = Client.Exchange(std::string(Length, 'h'));
    ASSERT_TRUE(Reply);
    EXPECT_EQ(Reply->result_int(), 200);
    EXPECT_EQ(Reply->body().size(), std::string("POST /up|").size() + Length);
  };

  TTestClient Holder(Server.Port);
  Hold(Holder, 60 * KiB);
  struct TCase {
    const char* Name;
    std::string Request;
    unsigned Status;
  };
  const std::string ChunkedHead = "POST /up HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n";
  const TCase Cases[] = {
      {"declared length beyond the room", Head(60 * KiB) + std::string(60 * KiB, 'x'), 503},
      {"one chunk beyond the room", ChunkedHead + Chunk(60 * KiB) + "0\r\n\r\n", 503},
      {"chunks adding up beyond the room", ChunkedHead + Chunk(30 * KiB) + Chunk(30 * KiB) + "0\r\n\r\n", 503},
      {"small post, not counted", Head(1 * KiB) + std::string(1 * KiB, 's'), 200},
      {"body that fits", Head(30 * KiB) + std::string(30 * KiB, 'f'), 200},
      {"chunks that fit", ChunkedHead + Chunk(20 * KiB) + Chunk(20 * KiB) + "0\r\n\r\n", 200},
  };
  for (const TCase& Case : Cases) {
    TTestClient Client(Server.Port);
    auto Reply = Client.Exchange(Case.Request);
    if (Case.Status == 503) {
      ExpectBusy(Client, std::move(Reply), Case.Name);
      continue;
    }
    ASSERT_TRUE(Reply) << Case.Name;
    EXPECT_EQ(Reply->result_int(), Case.Status) << Case.Name;
  }
  Finish(Holder, 60 * KiB);

  // Everything refused or served has given its memory back: the whole cap can be held again at once.
  TTestClient Large(Server.Port);
  TTestClient Rest(Server.Port);
  Hold(Large, 64 * KiB);
  Hold(Rest, 36 * KiB);
  Finish(Large, 64 * KiB);
  Finish(Rest, 36 * KiB);
}

TEST(HttpListenerCaps, RefusesSettingsItCouldNotServeWith) {
  const auto Refused = [](auto Change) {
    THttpListenerOptions Options;
    Change(Options);
    THttpListener Listener(Options, Echo);
    EXPECT_THROW(Listener.Start(), EHttpListenerError);
    EXPECT_FALSE(Listener.Active());
  };
  Refused([](THttpListenerOptions& O) { O.Threads = 0; });
  Refused([](THttpListenerOptions& O) { O.Workers = -1; });
  Refused([](THttpListenerOptions& O) { O.MaxConnections = 0; });
  Refused([](THttpListenerOptions& O) { O.MaxConnectionsPerAddress = 0; });
  Refused([](THttpListenerOptions& O) { O.MaxBodyBytesTotal = O.MaxBodyBytes - 1; });
}

}  // namespace
}  // namespace korvella::test
