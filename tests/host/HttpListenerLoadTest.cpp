// The listener under load and while stopping: a thousand connections at once, Stop() with requests under way,
// idle and slow connections at stop time, and the stop signal of the hosting program.
#include "TestClient.h"
#include "TestServer.h"
#include "TestSync.h"

#include "host/StopSignal.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace korvella::test {
namespace {

bool RefusesConnections(std::uint16_t Port) {
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    try {
      TTestClient Probe(Port);
    } catch (const std::runtime_error&) {
      return true;
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(HttpListenerLoad, AnswersAThousandConnectionsOpenAtOnce) {
  // Each connection costs a descriptor on both ends.
  const long Limit = RaiseOpenFileLimit();
  const int Count = static_cast<int>(std::min<long>(1000, (Limit - 64) / 2));
  if (Count < 1000) GTEST_SKIP() << "only " << Limit << " descriptors";
  TTestServer Server;
  std::vector<std::unique_ptr<TTestClient>> Clients;
  Clients.reserve(Count);
  for (int Index = 0; Index < Count; ++Index) Clients.push_back(std::make_unique<TTestClient>(Server.Port));
  for (int Index = 0; Index < Count; ++Index) ASSERT_TRUE(Clients[Index]->Send(Get("/c/" + std::to_string(Index))));
  int Answered = 0;
  for (int Index = 0; Index < Count; ++Index) {
    auto Reply = Clients[Index]->Read();
    ASSERT_TRUE(Reply) << Index;
    EXPECT_EQ(Reply->body(), "GET /c/" + std::to_string(Index) + "|");
    Answered += Reply->result_int() == 200;
  }
  EXPECT_EQ(Answered, Count);
  // Every connection is still alive for a second round.
  for (int Index = 0; Index < Count; Index += 97) EXPECT_TRUE(Clients[Index]->Exchange(Get("/again"))) << Index;
}

TEST(HttpListenerStop, FinishesRequestsUnderWayAndClosesIdleConnections) {
  TGate Gate;
  THttpListenerOptions Options;
  Options.Threads = 8;
  TTestServer Server(
      [&Gate](TWebRequest& Request, TWebResponse& Response) {
        if (Request.PathInfo() == "/slow") Gate.Pass();
        Response.Content = "done " + Request.PathInfo();
      },
      Options);
  TTestClient Idle(Server.Port);
  ASSERT_TRUE(Idle.Exchange(Get("/quick")));

  constexpr int InFlight = 5;
  std::vector<std::unique_ptr<TTestClient>> Busy;
  for (int Index = 0; Index < InFlight; ++Index) {
    Busy.push_back(std::make_unique<TTestClient>(Server.Port));
    ASSERT_TRUE(Busy.back()->Send(Get("/slow")));
  }
  ASSERT_TRUE(Gate.WaitForWaiting(InFlight));

  auto Stopped = std::async(std::launch::async, [&Server] { Server.Listener.Stop(); });
  EXPECT_TRUE(RefusesConnections(Server.Port));
  EXPECT_TRUE(Idle.WaitClosed());
  EXPECT_EQ(Stopped.wait_for(0ms), std::future_status::timeout);  // still waiting for the handlers

  Gate.Open();
  for (auto& Client : Busy) {
    auto Reply = Client->Read();
    ASSERT_TRUE(Reply);
    EXPECT_EQ(Reply->result_int(), 200);
    EXPECT_EQ(Reply->body(), "done /slow");
    EXPECT_FALSE(Reply->keep_alive());
    EXPECT_TRUE(Client->WaitClosed());
    Client->Close();  // the listener need not wait for the client to go after its last reply
  }
  ASSERT_EQ(Stopped.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(Server.Listener.Active());
}

TEST(HttpListenerStop, DoesNotWaitLongerThanTheGraceForAClientThatNeverFinishes) {
  THttpListenerOptions Options;
  Options.StopGrace = 200ms;
  Options.ReadTimeout = 60s;
  TTestServer Server(Echo, Options);
  TTestClient Stalled(Server.Port);
  ASSERT_TRUE(Stalled.Send("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\nsome"));
  std::this_thread::sleep_for(100ms);  // let the listener start reading it
  auto Stopped = std::async(std::launch::async, [&Server] { Server.Listener.Stop(); });
  // Far below the read time-out: the grace, not the client, ends the wait.
  ASSERT_EQ(Stopped.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(Stalled.WaitClosed());
  EXPECT_EQ(Server.Calls, 0);
}

// Stopping waits for no grace here: every connection is idle, under way or closing, and each of those ends at once
// once told. A connection left behind (it once was: a read that completed after the stop's close re-armed the read
// deadline's timer, which then held the connection until the grace ran out) makes the stop wait for the grace.
TEST(HttpListenerStop, StopsUnderSteadyLoadWithoutLosingAnAnsweredRequest) {
  THttpListenerOptions Options;
  Options.StopGrace = 60s;
  TTestServer Server(Echo, Options);
  constexpr int Workers = 8;
  std::atomic<bool> Halt{false};
  TCount Good;
  std::atomic<int> Broken{0};
  std::vector<std::thread> Threads;
  for (int Worker = 0; Worker < Workers; ++Worker) {
    Threads.emplace_back([&, Worker] {
      while (!Halt) {
        try {
          TTestClient Client(Server.Port);
          for (int Index = 0; Index < 20 && !Halt; ++Index) {
            const std::string Path = "/w" + std::to_string(Worker) + "/" + std::to_string(Index);
            if (!Client.Send(Get(Path))) break;
            auto Reply = Client.Read();
            if (!Reply) break;  // closed by the stop: allowed between requests
            if (Reply->body() == "GET " + Path + "|")
              Good.Add();
            else
              ++Broken;
            if (!Reply->keep_alive()) break;
          }
        } catch (const std::runtime_error&) {
          std::this_thread::sleep_for(5ms);  // refused after the stop
        }
      }
    });
  }
  EXPECT_TRUE(Good.WaitFor(200));
  auto Stopped = std::async(std::launch::async, [&Server] { Server.Listener.Stop(); });
  const bool WithinGrace = Stopped.wait_for(Options.StopGrace / 2) == std::future_status::ready;
  Halt = true;
  Stopped.get();
  EXPECT_TRUE(WithinGrace);
  for (std::thread& Thread : Threads) Thread.join();
  EXPECT_EQ(Broken, 0);
  EXPECT_FALSE(Server.Listener.Active());
}

TEST(HttpListenerStop, RefusesToBeStoppedFromItsOwnHandler) {
  THttpListener* Self = nullptr;
  std::atomic<bool> Refused{false};
  THttpListener Listener({}, [&](TWebRequest&, TWebResponse&) {
    try {
      Self->Stop();
    } catch (const EHttpListenerError&) {
      Refused = true;
    }
  });
  Self = &Listener;
  TTestClient Client(Listener.Start());
  EXPECT_TRUE(Client.Exchange(Get("/")));
  EXPECT_TRUE(Refused);
  EXPECT_TRUE(Listener.Active());
}

TEST(HttpListenerStop, TheStopSignalWakesTheHost) {
  for (const int Number : {SIGTERM, SIGINT}) {
    TStopSignal Signal;
    std::raise(Number);
    EXPECT_EQ(Signal.Wait(), Number);
  }
}

}  // namespace
}  // namespace korvella::test
