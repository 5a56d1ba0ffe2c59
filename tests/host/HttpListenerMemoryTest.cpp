// The listener when memory runs out: an allocation that fails while a connection is accepted, set up or served
// refuses that connection or request only (503, or a close when not even that can be written), and the listener goes
// on accepting and serving everyone else; where it cannot go on, the process ends with a failure status (for its
// service manager to start it again). It never stays alive without serving.
#include "FailingAllocations.h"
#include "TestClient.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <string>

namespace korvella::test {
namespace {

namespace http = boost::beast::http;

// What became of a listener after one allocation failed, as its process tells it by its exit status.
enum TAfterFailure : int {
  kServedAndWentOn = 20,
  kRefusedAndWentOn = 21,  // the connection was answered 503
  kClosedAndWentOn = 22,   // the connection was closed without a reply
  kNothingFailed = 23,     // the whole exchange needed fewer allocations: nothing left to fail
  kStoppedServing = 24,    // alive, but a new connection got no answer
};

// Ends the process at once with Status: no exit handlers run, nor a sanitizer's wait at exit.
[[noreturn]] void EndProcess(int Status) {
  ::syscall(SYS_exit_group, Status);
  std::abort();
}

// Runs AChild in a process of its own, which ends with what it answers; answers its wait status.
int StatusOfChild(const std::function<int()>& AChild) {
  const pid_t Child = ::fork();
  if (Child == 0) EndProcess(AChild());
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  return Status;
}

// A listener whose Skip+1-th allocation after a client connects fails: what came of the client's request, and
// whether a new connection is answered. A connection whose operation was lost goes at its deadline, which is short
// here. The process ends there, without stopping the listener.
void AfterOneFailure(long Skip) {
  THttpListenerOptions Options;
  Options.HeaderTimeout = 1s;
  Options.WriteTimeout = 1s;
  TTestServer Server(Echo, Options);
  std::optional<TResponse> Reply;
  long Failed = 0;
  {
    const TFailingAllocations Failing(Skip, 1);
    TTestClient Client(Server.Port);
    if (Client.Send(Get("/first"))) Reply = Client.Read();
    Failed = TFailingAllocations::Failed();
  }
  if (Failed == 0) EndProcess(kNothingFailed);
  TTestClient Next(Server.Port);
  if (!Next.Exchange(Get("/after"))) EndProcess(kStoppedServing);
  if (!Reply) EndProcess(kClosedAndWentOn);
  EndProcess(Reply->result_int() == 503 ? kRefusedAndWentOn : kServedAndWentOn);
}

// Every allocation the listener makes for a new connection and its first request is failed in turn (the first,
// then the second, and so on until a whole exchange needs no more), each in a listener of its own.
TEST(HttpListenerMemory, EachAllocationOfANewConnectionThatFailsRefusesThatConnectionOrEndsTheProcess) {
  int WentOn = 0;
  int Refused = 0;
  long Skip = 0;
  for (;; ++Skip) {
    const int Status = StatusOfChild([Skip] {
      AfterOneFailure(Skip);
      return 0;
    });
    const std::string Name = "allocation " + std::to_string(Skip + 1) + " failed";
    const int Outcome = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    if (Outcome == kNothingFailed) break;
    // Any other end of the process is a failure status: the listener's own exit when it cannot accept any more, or
    // a failure inside the I/O library where it cannot undo one (an abort where it must not raise, a crash of its
    // strand's making; a sanitizer reports those with an exit status of its own).
    if (Outcome < kServedAndWentOn || Outcome > kStoppedServing) {
      EXPECT_TRUE(WIFSIGNALED(Status) || Outcome != 0) << Name;
      continue;
    }
    EXPECT_NE(Outcome, kStoppedServing) << Name << ": alive, but not serving";
    WentOn += Outcome != kStoppedServing;
    Refused += Outcome == kRefusedAndWentOn;
  }
  EXPECT_GT(Skip, 10) << "the failures reached the listener";
  EXPECT_GT(WentOn, Skip / 2) << "most failures cost one connection only";
  EXPECT_GT(Refused, 0) << "a connection without memory is told so";
}

// A handler that finds no memory refuses its own request as busy; the connection and the listener go on.
TEST(HttpListenerMemory, AHandlerOutOfMemoryRefusesItsRequestAsBusy) {
  TTestServer Server([](TWebRequest& Request, TWebResponse& Response) {
    if (Request.PathInfo() == "/big") throw std::bad_alloc();
    Echo(Request, Response);
  });
  TTestClient Client(Server.Port);
  auto Refused = Client.Exchange(Get("/big"));
  ASSERT_TRUE(Refused);
  EXPECT_EQ(Refused->result_int(), 503);
  EXPECT_FALSE((*Refused)[http::field::retry_after].empty());
  auto Next = Client.Exchange(Get("/small"));
  ASSERT_TRUE(Next);
  EXPECT_EQ(Next->body(), "GET /small|");
}

}  // namespace
}  // namespace korvella::test
