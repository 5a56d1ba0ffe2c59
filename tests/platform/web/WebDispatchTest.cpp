// Tests of the dispatcher: path patterns, the order in which action items and events run, the Handled flags, the
// 404 and 500 answers, and one dispatcher serving many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/web/MemoryWeb.h"
#include "platform/rtl/Streams.h"
#include "platform/web/WebDispatch.h"

namespace korvella {
namespace {

// --- path patterns ------------------------------------------------------------------------------------------------

TEST(PathInfoPattern, Matches) {
  // Each tuple is pattern, path and expected result. Matching ignores case ("/a" matches "/A"). A
  // trailing "*" matches any rest, the empty rest included, so "/a*" matches both "/a" and "/a/b"
  // but not "". An empty pattern matches every path, the empty one too. A "*" that is not last is
  // an ordinary character: "/a*b" matches only "/a*b", not "/axb".
  const std::vector<std::tuple<std::string, std::string, bool>> Cases{
      {"/a", "/a", true},      {"/a", "/A", true},      {"/a", "/a/", false},    {"/a", "/ab", false},
      {"/a*", "/a/b", true},   {"/a*", "/a", true},     {"/A*", "/abc", true},   {"/a*", "/b", false},
      {"/a*", "", false},      {"", "/anything", true}, {"", "", true},          {"*", "/", true},
      {"/", "/", true},        {"/", "/x", false},      {"/a*b", "/a*b", true},  {"/a*b", "/axb", false}};
  // The pattern and path are streamed into the failure message, so a failing row names itself
  // among the sixteen.
  for (const auto& [Pattern, Path, Expected] : Cases)
    EXPECT_EQ(PathInfoMatches(Pattern, Path), Expected) << Pattern << " ~ " << Path;
}

// --- dispatch order -----------------------------------------------------------------------------------------------

struct TItemSpec {
  std::string Name;
  std::string PathInfo;
  TMethodType Method = mtAny;
  bool Enabled = true;
  bool Default = false;
  // Copied into Handled by the item's handler. False makes the dispatcher go on to later items and
  // then to the default.
  bool Handles = true;  // what the handler leaves in Handled
};

class Dispatch : public testing::Test {
 protected:
  // Items are appended in spec order, which is the order the dispatcher tries them in. Default
  // goes through SetDefault rather than a plain field, because setting it on one item clears it on
  // the others (see OnlyOneItemIsTheDefault).
  void AddItems(const std::vector<TItemSpec>& Specs) {
    for (const TItemSpec& Spec : Specs) {
      TWebActionItem& Item = Dispatcher.Actions().Add();
      Item.Name = Spec.Name;
      Item.PathInfo = Spec.PathInfo;
      Item.MethodType = Spec.Method;
      Item.Enabled = Spec.Enabled;
      Item.SetDefault(Spec.Default);
      // Spec is captured by value because the specs vector is gone once AddItems returns while the
      // handler lives on in the item. "this" is captured to reach Calls and the dispatcher.
      Item.OnAction = [this, Spec](TObject* Sender, TWebRequest&, TWebResponse& Response, bool& Handled) {
        // The Sender passed to an item's handler is the item itself, found again here by its name.
        EXPECT_EQ(Sender, Dispatcher.Actions().ActionByName(Spec.Name));
        Calls.push_back(Spec.Name);
        // Each handler overwrites the body with its own name, so the sent body names the last
        // handler that ran. DispatchRoutes checks this against the last expected call.
        Response.Content = Spec.Name;
        Handled = Spec.Handles;
      };
    }
  }

  // Dispatches method + path and sends what the dispatcher left unsent, as a host does.
  TCapturedResponse Run(const std::string& Method, const std::string& Path, bool* Handled = nullptr) {
    // Cleared on every Run so that a test calling Run in a loop sees only the handlers of the
    // current request.
    Calls.clear();
    TMemoryWebRequest Request(Method, Path);
    TMemoryWebResponse Response(Request);
    // The return value is the final Handled outcome: true when an item or BeforeDispatch handled
    // the request, false for the 404 and 500 answers.
    const bool Result = Dispatcher.HandleRequest(Request, Response);
    if (Handled != nullptr) *Handled = Result;
    // A reply already sent during dispatch (a redirect, for example) is not sent twice. Otherwise
    // the handler's reply, or the 404 or 500 page the dispatcher filled in, goes out here, so
    // Captured holds what a client would receive.
    if (!Response.Sent()) Response.SendResponse();
    return Response.Captured();
  }

  TOwned<TCustomWebDispatcher> Owned = TComponent::Create<TCustomWebDispatcher>();
  // Declared after Owned because members are initialised in declaration order, and this reference
  // is bound to the object Owned holds.
  TCustomWebDispatcher& Dispatcher = *Owned;
  std::vector<std::string> Calls;
};

struct TRouteCase {
  std::string Method;
  std::string Path;
  // The names of the handlers expected to run, in order. The last one is also the expected body.
  std::vector<std::string> Calls;
  int Status;
};

class DispatchRoutes : public Dispatch, public testing::WithParamInterface<TRouteCase> {};

TEST_P(DispatchRoutes, RunTheMatchingItemsInOrderThenTheDefault) {
  // Routes in order: "declines" matches every path under /x but leaves Handled false. "posts"
  // accepts only POST. "off" is disabled. "home" is the default.
  AddItems({{"declines", "/x*", mtAny, true, false, false},
            {"exact", "/x/y", mtAny, true, false, true},
            {"posts", "/p", mtPost, true, false, true},
            {"off", "/off", mtAny, false, false, true},
            {"home", "/home", mtAny, true, true, true},
            {"silent", "/silent", mtAny, true, false, true}});
  // "silent" keeps its path but loses its handler, so a request for /silent matches an item that
  // does nothing and leaves Handled false. The default then answers.
  Dispatcher.Actions().ActionByName("silent")->OnAction = nullptr;

  const TRouteCase& C = GetParam();
  bool Handled = false;
  const TCapturedResponse Reply = Run(C.Method, C.Path, &Handled);
  EXPECT_EQ(Calls, C.Calls);
  EXPECT_TRUE(Handled);
  EXPECT_EQ(Reply.StatusCode, C.Status);
  // Every handler writes its own name as the body, so the body is always the name of the last
  // handler that ran.
  EXPECT_EQ(Reply.Body, C.Calls.back());
}

// Traces: GET /x/y runs "declines", which leaves Handled false, then "exact", which handles it, so
// "home" is never reached. GET /x/z runs "declines" and then, with no other match, the default
// "home". GET /p skips the POST-only item, GET /off skips the disabled one, and both end at
// "home". /X/Y behaves like /x/y because matching ignores case.
INSTANTIATE_TEST_SUITE_P(
    Routes, DispatchRoutes,
    testing::Values(TRouteCase{"GET", "/x/y", {"declines", "exact"}, 200},
                    TRouteCase{"GET", "/X/Y", {"declines", "exact"}, 200},
                    TRouteCase{"GET", "/x/z", {"declines", "home"}, 200},
                    // the default item matched by its path runs once
                    TRouteCase{"GET", "/home", {"home"}, 200}, TRouteCase{"POST", "/p", {"posts"}, 200},
                    TRouteCase{"GET", "/p", {"home"}, 200}, TRouteCase{"GET", "/off", {"home"}, 200},
                    TRouteCase{"GET", "/silent", {"home"}, 200}, TRouteCase{"DELETE", "/nothing", {"home"}, 200}));

TEST_F(Dispatch, NothingHandledIsNotFound) {
  // The default "def" accepts only POST, so a GET to an unmatched path runs no handler at all, not
  // even the default.
  AddItems({{"a", "/a", mtAny, true, false, true}, {"def", "/d", mtPost, true, true, true}});
  // Starts true so the test shows that Run writes false into it.
  bool Handled = true;
  const TCapturedResponse Reply = Run("GET", "/b", &Handled);
  EXPECT_FALSE(Handled);
  EXPECT_TRUE(Calls.empty());
  EXPECT_EQ(Reply.StatusCode, 404);
  EXPECT_EQ(Reply.Reason, "Not Found");
  EXPECT_NE(Reply.Body.find("Not Found"), std::string::npos);
}

TEST_F(Dispatch, ADefaultThatDeclinesRunsOnceAndLeavesNotFound) {
  // The default's own path is "/" and it always declines. For "/other" it runs as the default. For
  // "/" it matches by path and still runs only once, not a second time as the default. In both
  // cases Handled stays false and the answer is 404.
  AddItems({{"def", "/", mtAny, true, true, false}});
  for (const std::string Path : {"/other", "/"}) {
    EXPECT_EQ(Run("GET", Path).StatusCode, 404) << Path;
    EXPECT_EQ(Calls, std::vector<std::string>{"def"}) << Path;
  }
}

TEST_F(Dispatch, OnlyOneItemIsTheDefault) {
  // Both specs ask to be the default. The second SetDefault takes the flag away from "a".
  AddItems({{"a", "/a", mtAny, true, true, true}, {"b", "/b", mtAny, true, true, true}});
  EXPECT_FALSE(Dispatcher.Actions().ActionByName("a")->Default());
  // ActionByName finds "b" under "B", so look-up by name ignores case.
  EXPECT_EQ(Dispatcher.Actions().DefaultAction(), Dispatcher.Actions().ActionByName("B"));
}

// --- dispatch events ----------------------------------------------------------------------------------------------

class DispatchEvents : public Dispatch {
 protected:
  // One handling item at /a. BeforeDispatch always starts with Handled false and sets it from
  // BeforeHandles. AfterDispatch expects Handled true, which shows it runs only after a handled
  // dispatch.
  void SetUp() override {
    AddItems({{"action", "/a", mtAny, true, false, true}});
    Dispatcher.BeforeDispatch = [this](TObject* Sender, TWebRequest&, TWebResponse&, bool& Handled) {
      EXPECT_EQ(Sender, &Dispatcher);
      EXPECT_FALSE(Handled);
      Calls.push_back("before");
      Handled = BeforeHandles;
    };
    Dispatcher.AfterDispatch = [this](TObject* Sender, TWebRequest&, TWebResponse& Response, bool& Handled) {
      EXPECT_EQ(Sender, &Dispatcher);
      EXPECT_TRUE(Handled);
      // Records whether the reply had already gone out before AfterDispatch ran.
      Calls.push_back(Response.Sent() ? "after(sent)" : "after");
      // SurroundTheAction still sees Handled true, so AfterDispatch cannot undo the outcome.
      Handled = false;  // changes nothing
    };
  }
  // Set by a test before Run. When true, BeforeDispatch answers alone and no action item runs.
  bool BeforeHandles = false;
};

TEST_F(DispatchEvents, SurroundTheAction) {
  bool Handled = false;
  EXPECT_EQ(Run("GET", "/a", &Handled).StatusCode, 200);
  EXPECT_TRUE(Handled);
  // Order of events: BeforeDispatch, then the matching item, then AfterDispatch.
  EXPECT_EQ(Calls, (std::vector<std::string>{"before", "action", "after"}));
}

TEST_F(DispatchEvents, BeforeDispatchCanAnswerAlone) {
  BeforeHandles = true;
  EXPECT_EQ(Run("GET", "/a").StatusCode, 200);
  // The item at /a is skipped, but AfterDispatch still runs because BeforeDispatch handled the
  // request. The status is 200 because Run sends the untouched reply.
  EXPECT_EQ(Calls, (std::vector<std::string>{"before", "after"}));
}

TEST_F(DispatchEvents, AfterDispatchIsSkippedWhenNothingHandled) {
  EXPECT_EQ(Run("GET", "/none").StatusCode, 404);
  // No item matches /none and there is no default, so Handled stays false, AfterDispatch is not
  // called and the dispatcher answers 404.
  EXPECT_EQ(Calls, std::vector<std::string>{"before"});
}

TEST_F(DispatchEvents, AfterDispatchAlsoSeesRepliesAlreadySent) {
  Dispatcher.Actions()[0].OnAction = [this](TObject*, TWebRequest&, TWebResponse& Response, bool&) {
    Calls.push_back("redirect");
    // SendRedirect sends at once, so AfterDispatch finds the reply already sent and records
    // "after(sent)".
    Response.SendRedirect("/elsewhere");
  };
  const TCapturedResponse Reply = Run("GET", "/a");
  EXPECT_EQ(Reply.StatusCode, 302);
  EXPECT_EQ(Calls, (std::vector<std::string>{"before", "redirect", "after(sent)"}));
}

// --- failures -----------------------------------------------------------------------------------------------------

struct TFailureCase {
  // Names the stage that throws. The other two stages run normally.
  const char* Where;  // "before", "action" or "after"
  // Raise throws the exception under test. It is a plain function pointer, so the case lambdas in
  // the instantiation must not capture anything.
  void (*Raise)();
  // Text expected somewhere in the 500 page body.
  std::string BodyPart;
};

class DispatchFailures : public Dispatch, public testing::WithParamInterface<TFailureCase> {};

TEST_P(DispatchFailures, BecomeAnEscaped500Page) {
  const TFailureCase& C = GetParam();
  // C refers to the current parameter, which lives for the whole test, so capturing it by
  // reference is enough.
  const auto Fail = [&C](const char* Where) {
    if (std::string(Where) == C.Where) C.Raise();
  };
  Dispatcher.BeforeDispatch = [&](TObject*, TWebRequest&, TWebResponse&, bool&) { Fail("before"); };
  Dispatcher.AfterDispatch = [&](TObject*, TWebRequest&, TWebResponse&, bool&) { Fail("after"); };
  TWebActionItem& Item = Dispatcher.Actions().Add();
  // A default item with no path, so the request for "/" reaches it through the default rule.
  Item.SetDefault(true);
  // Before failing, the handler fills the body, a content stream, a custom header, a cookie and a
  // Location. The header expectation below shows that all of them are dropped from the 500 page.
  Item.OnAction = [&](TObject*, TWebRequest&, TWebResponse& Response, bool&) {
    Response.Content = "half done";
    Response.SetContentStream(std::make_unique<TStringStream>("streamed"));
    Response.SetCustomHeader("X-Partial", "1");
    Response.Cookies.Add().Name = "half";
    Response.Location = "/somewhere";
    Fail("action");
  };

  bool Handled = true;
  const TCapturedResponse Reply = Run("GET", "/", &Handled);
  EXPECT_FALSE(Handled);
  EXPECT_EQ(Reply.StatusCode, 500);
  EXPECT_EQ(Reply.Reason, "Internal Server Error");
  EXPECT_NE(Reply.Body.find(C.BodyPart), std::string::npos) << Reply.Body;
  EXPECT_EQ(Reply.Body.find("<script>"), std::string::npos);
  // Only the page's own Content-Type survives. The partial header, cookie and Location set by the
  // handler are gone.
  EXPECT_EQ(Reply.Headers, (THTTPHeaders{{"Content-Type", "text/html; charset=utf-8"}}));
}

// Messages of Exception and EConvertError appear HTML-escaped: "<", ">", "&" and the single quote
// become entities. A std::runtime_error and a thrown int both give "Unknown error", so their own
// text, "<b>" included, never reaches the page.
INSTANTIATE_TEST_SUITE_P(
    Raisers, DispatchFailures,
    testing::Values(TFailureCase{"action", [] { throw Exception("bad <script>&"); }, "bad &lt;script&gt;&amp;"},
                    TFailureCase{"before", [] { throw EConvertError("'x' is not valid"); }, "&#39;x&#39; is not valid"},
                    TFailureCase{"after", [] { throw std::runtime_error("std <b>"); }, "Unknown error"},
                    TFailureCase{"action", [] { throw 42; }, "Unknown error"}));

TEST_F(Dispatch, ARefusedHeaderBecomesA500WithoutIt) {
  TWebActionItem& Item = Dispatcher.Actions().Add();
  Item.PathInfo = "/r";
  Item.OnAction = [](TObject*, TWebRequest&, TWebResponse& Response, bool&) {
    // The redirect target carries a CR LF and a second header line. The refused header turns the
    // reply into a 500 page, and neither the Location nor the extra Set-Cookie line goes out.
    Response.SendRedirect("/x\r\nSet-Cookie: admin=1");
  };
  const TCapturedResponse Reply = Run("GET", "/r");
  EXPECT_EQ(Reply.StatusCode, 500);
  EXPECT_EQ(Reply.Header("Location"), "");
  EXPECT_TRUE(Reply.HeaderValues("Set-Cookie").empty());
}

// The handler sends a reply and then throws. The reply already sent stands: there is one send,
// with status 200 and body "sent". The response object is also not rewritten into a 500 page.
TEST_F(Dispatch, AFailureAfterSendingLeavesTheSentReply) {
  TWebActionItem& Item = Dispatcher.Actions().Add();
  Item.OnAction = [](TObject*, TWebRequest&, TWebResponse& Response, bool&) {
    Response.Content = "sent";
    Response.SendResponse();
    throw Exception("late");
  };
  TMemoryWebRequest Request("GET", "/");
  TMemoryWebResponse Response(Request);
  // Called directly instead of through Run, so that nothing is sent after dispatch and SendCount
  // reflects only the handler's own send.
  Dispatcher.HandleRequest(Request, Response);
  EXPECT_EQ(Response.SendCount(), 1);
  EXPECT_EQ(Response.Captured().StatusCode, 200);
  EXPECT_EQ(Response.Captured().Body, "sent");
  EXPECT_EQ(Response.StatusCode, 200);
  EXPECT_EQ(Response.Content, "sent");
}

// --- threads ------------------------------------------------------------------------------------------------------

TEST(DispatchThreads, OneDispatcherServesManyThreadsAtOnce) {
  TOwned<TCustomWebDispatcher> Owned = TComponent::Create<TCustomWebDispatcher>();
  TCustomWebDispatcher& Dispatcher = *Owned;
  std::atomic<int> Before{0};
  // BeforeDispatch runs on every thread at once, so the counter is atomic.
  Dispatcher.BeforeDispatch = [&Before](TObject*, TWebRequest&, TWebResponse&, bool&) { ++Before; };
  TWebActionItem& Echo = Dispatcher.Actions().Add();
  Echo.PathInfo = "/echo*";
  Echo.OnAction = [](TObject*, TWebRequest& Request, TWebResponse& Response, bool&) {
    // Echoes the query field "n". Each request has its own query list, so concurrent requests must
    // not mix their values.
    Response.Content = Request.QueryFields().Values("n");
  };
  constexpr int ThreadCount = 8;
  constexpr int PerThread = 200;
  std::atomic<int> Wrong{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < ThreadCount; ++T)
    Threads.emplace_back([&, T] {
      for (int I = 0; I < PerThread; ++I) {
        // N is unique across all requests: thread 3, iteration 5 sends "605" (3 * 200 + 5).
        const std::string N = std::to_string(T * PerThread + I);
        // The path /echo/T matches "/echo*". Requests and responses are local to each iteration;
        // only the dispatcher is shared between threads.
        TMemoryWebRequest Request("GET", "/echo/" + std::to_string(T) + "?n=" + N);
        TMemoryWebResponse Response(Request);
        Dispatcher.HandleRequest(Request, Response);
        Response.SendResponse();
        // Mismatches are counted atomically and checked after the join, rather than asserted
        // inside the worker threads.
        if (Response.Captured().Body != N || Response.Captured().StatusCode != 200) ++Wrong;
      }
    });
  for (std::thread& Thread : Threads) Thread.join();
  EXPECT_EQ(Wrong.load(), 0);
  // Each of the 8 * 200 = 1600 requests passes through BeforeDispatch exactly once.
  EXPECT_EQ(Before.load(), ThreadCount * PerThread);
}

}  // namespace
}  // namespace korvella
