// The listener against real loopback connections: keep-alive and pipelining, refusals of malformed, oversized and
// unsupported requests, and how a handler's TWebResponse goes onto the wire.
#include "TestClient.h"
#include "TestServer.h"

#include "platform/rtl/Streams.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvella::test {
namespace {

namespace http = boost::beast::http;

// Copies a header value out of the Beast response into a std::string, so that EXPECT_EQ compares
// text and an absent field compares as an empty string. This overload takes a field Beast knows by
// enum, such as Content-Length.
std::string HeaderOf(const TResponse& Response, http::field Name) { return std::string(Response[Name]); }
// This overload takes a header by its name as text, for fields such as X-Frame-Options or X-Note
// that have no enum value in Beast.
std::string HeaderOf(const TResponse& Response, std::string_view Name) { return std::string(Response[Name]); }

// A reply body larger than the piece a streamed reply is pulled in, with its end marked.
std::string BigStream() { return std::string(100'000, 'b') + "end"; }

// A stream that says it is longer than what it yields, as a file cut short while it is sent would.
class TShortStream : public TStringStream {
 public:
  using TStringStream::TStringStream;
  // Reports 10 bytes more than the string holds, so a reply sized from GetSize promises more than
  // the stream can yield. For example, "short" holds 5 bytes but reports 15.
  std::int64_t GetSize() override { return TStringStream::GetSize() + 10; }
};

TEST(HttpListenerStart, BindsLoopbackOnAnEphemeralPortAndReportsIt) {
  THttpListener Listener({}, Echo);
  EXPECT_EQ(Listener.Options().Address, "127.0.0.1");
  EXPECT_EQ(Listener.Port(), 0);
  const std::uint16_t Port = Listener.Start();
  EXPECT_NE(Port, 0);
  EXPECT_EQ(Listener.Port(), Port);
  EXPECT_TRUE(Listener.Active());
  TTestClient Client(Port);
  auto Reply = Client.Exchange(Get("/"));
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->result_int(), 200);
  Listener.Stop();
  EXPECT_FALSE(Listener.Active());
  EXPECT_EQ(Listener.Port(), 0);
  // The braces build a temporary client, so EXPECT_THROW has an expression to run. A connection
  // refused on the stopped port throws std::runtime_error from the client's constructor.
  EXPECT_THROW(TTestClient{Port}, std::runtime_error);
}

// Each case must throw EHttpListenerError from Start and leave the listener inactive: a port still
// held by First, a name that is no address, and a dotted quad with a fifth part.
TEST(HttpListenerStart, RefusesWhatCannotBeBound) {
  THttpListener First({}, Echo);
  const std::uint16_t Port = First.Start();
  struct TCase {
    const char* Address;
    std::uint16_t Port;
  };
  // First stays alive for the whole loop, so its port is still bound when the first case tries it.
  const TCase Cases[] = {{"127.0.0.1", Port}, {"not-an-address", 0}, {"127.0.0.1.5", 0}};
  for (const TCase& Case : Cases) {
    THttpListenerOptions Options;
    Options.Address = Case.Address;
    Options.Port = Case.Port;
    THttpListener Second(Options, Echo);
    EXPECT_THROW(Second.Start(), EHttpListenerError) << Case.Address << ":" << Case.Port;
    EXPECT_FALSE(Second.Active());
  }
}

// Stop followed by Start binds again, and the port may differ, so the client uses the port Start
// returns. A second Start on a running listener throws.
TEST(HttpListenerStart, CanBeStartedAgainAfterStop) {
  TTestServer Server;
  Server.Listener.Stop();
  const std::uint16_t Port = Server.Listener.Start();
  TTestClient Client(Port);
  auto Reply = Client.Exchange(Get("/again"));
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->body(), "GET /again|");
  EXPECT_THROW(Server.Listener.Start(), EHttpListenerError);
}

// Odd indexes send a POST with a body and even ones a GET with a query, all on one connection.
// Index 1 sends POST /item/1 with n=1, and the echo must be "POST /item/1|n=1".
TEST(HttpListenerKeepAlive, ServesSeveralRequestsOnOneConnection) {
  TTestServer Server;
  TTestClient Client(Server.Port);
  for (int Index = 0; Index < 5; ++Index) {
    const std::string Path = "/item/" + std::to_string(Index);
    auto Reply = Client.Exchange(Index % 2 ? Post(Path, "n=" + std::to_string(Index)) : Get(Path + "?i=1"));
    ASSERT_TRUE(Reply) << Index;
    EXPECT_EQ(Reply->result_int(), 200);
    EXPECT_TRUE(Reply->keep_alive());
    EXPECT_EQ(Reply->body(), Index % 2 ? "POST " + Path + "|n=" + std::to_string(Index) : "GET " + Path + "?i=1|");
    // Content-Length must equal the bytes actually received, or the next exchange on the
    // kept-alive connection would read the wrong bytes.
    EXPECT_EQ(HeaderOf(*Reply, http::field::content_length), std::to_string(Reply->body().size()));
  }
  // Calls counts handler invocations on the server: one per exchange above, five in all.
  EXPECT_EQ(Server.Calls, 5);
}

// HTTP/1.1 keeps the connection unless it says Connection: close, and HTTP/1.0 closes it unless it
// says keep-alive. The HTTP/1.0 cases carry no Host line, which that version allows.
TEST(HttpListenerKeepAlive, FollowsTheVersionAndConnectionHeader) {
  struct TCase {
    const char* Request;
    bool KeepAlive;
  };
  const TCase Cases[] = {
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", true},
      {"GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", false},
      {"GET / HTTP/1.0\r\n\r\n", false},
      {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true},
  };
  TTestServer Server;
  for (const TCase& Case : Cases) {
    TTestClient Client(Server.Port);
    auto Reply = Client.Exchange(Case.Request);
    ASSERT_TRUE(Reply) << Case.Request;
    EXPECT_EQ(Reply->keep_alive(), Case.KeepAlive) << Case.Request;
    // A kept-alive connection must take a second request, and a closed one must be seen closed by
    // the client.
    if (Case.KeepAlive) {
      EXPECT_TRUE(Client.Exchange(Case.Request)) << "second request on " << Case.Request;
    } else {
      EXPECT_TRUE(Client.WaitClosed()) << Case.Request;
    }
  }
}

// All four requests go out in one send. The listener must answer them one by one, in the order
// they were sent.
TEST(HttpListenerKeepAlive, AnswersPipelinedRequestsInOrder) {
  TTestServer Server;
  TTestClient Client(Server.Port);
  ASSERT_TRUE(Client.Send(Get("/one") + Post("/two", "body") + "HEAD /three HTTP/1.1\r\nHost: a\r\n\r\n" +
                          Get("/four")));
  // Head marks the HEAD reply, which carries a Content-Length but no body. Read is told this so
  // that it does not wait for the body.
  const struct {
    bool Head;
    const char* Body;
  } Expected[] = {{false, "GET /one|"}, {false, "POST /two|body"}, {true, ""}, {false, "GET /four|"}};
  for (const auto& Step : Expected) {
    auto Reply = Client.Read(Step.Head);
    ASSERT_TRUE(Reply) << Step.Body;
    EXPECT_EQ(Reply->body(), Step.Body);
  }
  // The HEAD request reaches the handler too, so four calls are made.
  EXPECT_EQ(Server.Calls, 4);
}

// Used has served a request, so it ends under IdleTimeout. Silent has sent nothing, so it ends
// under HeaderTimeout. Each may take up to 10 s to be seen closed.
TEST(HttpListenerKeepAlive, ClosesAConnectionIdleLongerThanTheIdleTimeout) {
  THttpListenerOptions Options;
  Options.IdleTimeout = 200ms;
  Options.HeaderTimeout = 200ms;  // a new connection waits for its first request under this one
  TTestServer Server(Echo, Options);
  TTestClient Used(Server.Port);
  ASSERT_TRUE(Used.Exchange(Get("/")));
  TTestClient Silent(Server.Port);
  EXPECT_TRUE(Used.WaitClosed(10s));
  EXPECT_TRUE(Silent.WaitClosed(10s));
}

// Threads that have served and then found no work for a while hand their allocator cache back and wait on: a quiet
// spell longer than that must leave every thread serving, on kept-alive and new connections alike.
TEST(HttpListenerKeepAlive, ServesOnAfterEveryThreadFellIdle) {
  // Two threads serve four kept-alive clients. After the quiet spell, a fifth, new client joins
  // them.
  THttpListenerOptions Options;
  Options.Threads = 2;
  Options.Workers = 4;
  TTestServer Server(Echo, Options);
  std::vector<std::unique_ptr<TTestClient>> Clients;
  for (int Index = 0; Index < 4; ++Index) {
    Clients.push_back(std::make_unique<TTestClient>(Server.Port));
    ASSERT_TRUE(Clients.back()->Exchange(Get("/before")));
  }
  std::this_thread::sleep_for(2500ms);  // the state wanted: every thread idle past its cache release
  Clients.push_back(std::make_unique<TTestClient>(Server.Port));
  for (auto& Client : Clients) {
    auto Reply = Client->Exchange(Get("/after"));
    ASSERT_TRUE(Reply);
    EXPECT_EQ(Reply->body(), "GET /after|");
  }
  // Four calls come before the sleep, and five after it (the four kept-alive clients plus the new
  // one).
  EXPECT_EQ(Server.Calls, 9);
}

// Every malformed request is answered with its status and the connection closed, without a handler call.
TEST(HttpListenerRefusal, AnswersMalformedRequestsAndCloses) {
  // Status is what the listener must answer: 400 for broken syntax, 505 for an HTTP version it
  // does not serve, and 501 for a method it does not serve.
  struct TCase {
    const char* Name;
    std::string Request;
    unsigned Status;
  };
  const TCase Cases[] = {
      {"garbage line", "GARBAGE\r\n\r\n", 400},
      {"binary noise", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + "\r\n\r\n", 400},
      {"control byte in method", "G\x01T / HTTP/1.1\r\nHost: a\r\n\r\n", 400},
      {"blank in target", "GET /a b HTTP/1.1\r\nHost: a\r\n\r\n", 400},
      {"header without colon", "GET / HTTP/1.1\r\nHost a\r\n\r\n", 400},
      {"CR inside a header value", "GET / HTTP/1.1\r\nHost: a\r\nX-A: a\rb\r\n\r\n", 400},
      {"Content-Length not a number", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: abc\r\n\r\n", 400},
      {"two Content-Lengths", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
      {"bad chunk size", "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\nZZ\r\nabc\r\n0\r\n\r\n", 400},
      {"malformed version", "GET / HTTP/one\r\nHost: a\r\n\r\n", 400},
      {"unknown version", "GET / HTTP/1.2\r\nHost: a\r\n\r\n", 505},
      {"second major version", "GET / HTTP/2.0\r\nHost: a\r\n\r\n", 505},
      {"unknown method", "FROB / HTTP/1.1\r\nHost: a\r\n\r\n", 501},
      {"TRACE", "TRACE / HTTP/1.1\r\nHost: a\r\n\r\n", 501},
      {"CONNECT", "CONNECT 127.0.0.1:1 HTTP/1.1\r\nHost: a\r\n\r\n", 501},
  };
  TTestServer Server;
  // Each case gets a connection of its own, because every refusal closes the one it came on.
  for (const TCase& Case : Cases) {
    TTestClient Client(Server.Port);
    auto Reply = Client.Exchange(Case.Request);
    ASSERT_TRUE(Reply) << Case.Name;
    EXPECT_EQ(Reply->result_int(), Case.Status) << Case.Name;
    EXPECT_FALSE(Reply->keep_alive()) << Case.Name;
    EXPECT_TRUE(Client.WaitClosed()) << Case.Name;
  }
  // No refused request may reach the handler. The last exchange shows that the listener still
  // serves after all the refusals.
  EXPECT_EQ(Server.Calls, 0);
  TTestClient After(Server.Port);
  EXPECT_TRUE(After.Exchange(Get("/")));
}

// Where a request's body ends must be beyond doubt: a proxy in front of the listener could otherwise read the
// bytes after a head as this request's body while the listener reads them as the next request (or the other way
// round). Every doubtful head is answered and its connection closed; the bytes after it never reach the handler.
TEST(HttpListenerRefusal, RefusesRequestsWhoseFramingIsInDoubt) {
  // Echoed is empty for the refused cases. For an accepted one, it is the handler's echo of the
  // method, the target and the decoded body.
  struct TCase {
    const char* Name;
    std::string Request;
    unsigned Status;
    std::string Echoed;  // the handler's echo of an accepted request
  };
  // Appended after some refused heads. Had the listener read it as a following request, the
  // handler would run once more and Calls would exceed Accepted.
  const std::string Smuggled = "GET /smuggled HTTP/1.1\r\nHost: a\r\n\r\n";
  // Cases at 400 or 501 leave the body's end in doubt. The 200 cases show where the check must
  // still let a request through: chunked in capitals, HTTP/1.0 without Host, ports, IPv6 literals,
  // and every byte a host name may hold.
  const TCase Cases[] = {
      {"coding other than chunked, no length",
       "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\n\r\n" + Smuggled, 400, ""},
      {"chunked not the final coding", "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked, identity\r\n\r\n" + Smuggled,
       400, ""},
      {"chunked with a parameter", "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked;foo=bar\r\n\r\n0\r\n\r\n", 400,
       ""},
      {"chunked twice", "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n", 400, ""},
      {"chunked on two lines",
       "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400, ""},
      {"empty coding", "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: \r\n\r\n" + Smuggled, 400, ""},
      {"coding and length", "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\nContent-Length: 5\r\n\r\nhello", 400,
       ""},
      {"length and chunked", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\nhello",
       400, ""},
      {"chunked and length", "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\nhello",
       400, ""},
      {"coding in HTTP/1.0", "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400, ""},
      {"unknown coding before chunked",
       "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501, ""},
      {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\nX-A: a\r\n\r\n", 400, ""},
      {"two Host lines", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400, ""},
      {"Host that is no host", "GET / HTTP/1.1\r\nHost: evil.example/x\r\n\r\n", 400, ""},
      {"Host with a bad port", "GET / HTTP/1.1\r\nHost: a:80x\r\n\r\n", 400, ""},
      {"Host with a byte beyond ASCII", "GET / HTTP/1.1\r\nHost: caf\xC3\xA9.example\r\n\r\n", 400, ""},
      {"IPv6 literal with a letter that is no hex digit", "GET / HTTP/1.1\r\nHost: [fe80::g1]\r\n\r\n", 400, ""},
      {"folded header line", "GET / HTTP/1.1\r\nHost: a\r\nX-A: one\r\n two\r\n\r\n", 400, ""},
      {"folded with a tab", "GET / HTTP/1.1\r\nX-A: one\r\n\tHost: a\r\n\r\n", 400, ""},
      {"chunked", "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: Chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 200,
       "POST /|hello"},
      {"HTTP/1.0 without Host", "GET /old HTTP/1.0\r\n\r\n", 200, "GET /old|"},
      {"Host with a port", "GET / HTTP/1.1\r\nHost: example.com:8080\r\n\r\n", 200, "GET /|"},
      {"Host as an IPv6 literal", "GET / HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n", 200, "GET /|"},
      {"IPv6 literal in capitals", "GET / HTTP/1.1\r\nHost: [FE80::A1]\r\n\r\n", 200, "GET /|"},
      {"Host with capitals and every other byte a name may hold",
       "GET / HTTP/1.1\r\nHost: Ex-A.m_P~le!$&'()*+,;=%41.ORG9:80\r\n\r\n", 200, "GET /|"},
      {"blank inside a value", "GET / HTTP/1.1\r\nHost: a\r\nX-A: one two\r\n\r\n", 200, "GET /|"},
  };
  TTestServer Server;
  int Accepted = 0;
  for (const TCase& Case : Cases) {
    TTestClient Client(Server.Port);
    auto Reply = Client.Exchange(Case.Request);
    ASSERT_TRUE(Reply) << Case.Name;
    EXPECT_EQ(Reply->result_int(), Case.Status) << Case.Name;
    // An accepted request keeps its connection, so only its echo is checked.
    if (Case.Status == 200) {
      ++Accepted;
      EXPECT_EQ(Reply->body(), Case.Echoed) << Case.Name;
      continue;
    }
    EXPECT_FALSE(Reply->keep_alive()) << Case.Name;
    EXPECT_TRUE(Client.WaitClosed()) << Case.Name;
  }
  EXPECT_EQ(Server.Calls, Accepted);  // no refused request and nothing smuggled behind one reached the handler
}

// Each method is sent with a one-byte body, which must reach the handler and come back in the
// echo, for example "PUT /m|x".
TEST(HttpListenerRefusal, HandsOnTheMethodsItServes) {
  TTestServer Server;
  for (const char* Method : {"GET", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"}) {
    TTestClient Client(Server.Port);
    auto Reply = Client.Exchange(std::string(Method) + " /m HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\n\r\nx");
    ASSERT_TRUE(Reply) << Method;
    EXPECT_EQ(Reply->result_int(), 200) << Method;
    EXPECT_EQ(Reply->body(), std::string(Method) + " /m|x");
  }
}

// MaxBodyBytes is 1024. Only the first case, exactly 1024 bytes, may reach the handler, and the
// others are answered 413 and closed.
TEST(HttpListenerRefusal, LimitsTheBodySize) {
  THttpListenerOptions Options;
  Options.MaxBodyBytes = 1024;
  struct TCase {
    const char* Name;
    std::string Request;
    unsigned Status;
  };
  // The chunk size 3e8 is hexadecimal for 1000, so the two chunks carry 2000 bytes, over the
  // limit, although the head declares no length at all.
  const std::string Chunked2000 = "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n" "3e8\r\n" +
                                  std::string(1000, 'a') + "\r\n3e8\r\n" + std::string(1000, 'b') + "\r\n0\r\n\r\n";
  // The limit is checked three ways: against a declared Content-Length, against one too large for
  // most integer types, and against bytes that actually arrive, plain or chunked.
  const TCase Cases[] = {
      {"at the limit", Post("/", std::string(1024, 'x')), 200},
      {"declared over the limit", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 1025\r\n\r\n", 413},
      {"declared far over the limit", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 99999999999999\r\n\r\n", 413},
      {"sent over the limit", Post("/", std::string(4096, 'y')), 413},
      {"chunked over the limit", Chunked2000, 413},
  };
  // The server is built after the cases, but it is shared by all of them, and its Calls count is
  // checked at the end.
  TTestServer Server(Echo, Options);
  for (const TCase& Case : Cases) {
    TTestClient Client(Server.Port);
    auto Reply = Client.Exchange(Case.Request);
    ASSERT_TRUE(Reply) << Case.Name;
    EXPECT_EQ(Reply->result_int(), Case.Status) << Case.Name;
    if (Case.Status == 200) continue;
    EXPECT_FALSE(Reply->keep_alive()) << Case.Name;
    EXPECT_TRUE(Client.WaitClosed()) << Case.Name;
  }
  EXPECT_EQ(Server.Calls, 1);
}

// With MaxBodyBytes at 100, a request that expects 100-continue is told to go on only when its
// declared length fits. A 500-byte body is answered 413 before it is sent.
TEST(HttpListenerRefusal, AnswersExpectContinueOnlyForABodyWithinTheLimit) {
  THttpListenerOptions Options;
  Options.MaxBodyBytes = 100;
  TTestServer Server(Echo, Options);

  TTestClient Small(Server.Port);
  ASSERT_TRUE(Small.Send("POST /c HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n"));
  // The interim 100 reply is read on its own, before the body is sent. Only then does the client
  // send the five bytes.
  auto Interim = Small.Read();
  ASSERT_TRUE(Interim);
  EXPECT_EQ(Interim->result_int(), 100);
  // Exchange sends the body that was held back and reads the final reply to the request.
  auto Reply = Small.Exchange("hello");
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->body(), "POST /c|hello");

  TTestClient Large(Server.Port);
  auto Refused =
      Large.Exchange("POST /c HTTP/1.1\r\nHost: a\r\nContent-Length: 500\r\nExpect: 100-continue\r\n\r\n");
  ASSERT_TRUE(Refused);
  EXPECT_EQ(Refused->result_int(), 413);
  // Only the small request reached the handler; the large one was refused from its head alone.
  EXPECT_EQ(Server.Calls, 1);
}

// MaxHeaderBytes is 1024. A 600-byte field fits, while a 2000-byte field, a 2000-byte target, or
// many short lines do not, and each of those is answered 431.
TEST(HttpListenerRefusal, LimitsTheHeaderSize) {
  THttpListenerOptions Options;
  Options.MaxHeaderBytes = 1024;
  TTestServer Server(Echo, Options);
  struct TCase {
    std::string Request;
    unsigned Status;
  };
  const TCase Cases[] = {
      {Get("/", "X-Fill: " + std::string(600, 'a') + "\r\n"), 200},
      {Get("/", "X-Fill: " + std::string(2000, 'a') + "\r\n"), 431},
      {Get("/" + std::string(2000, 'p')), 431},
      {Get("/", [] {
         // The 200 lines total 1890 bytes. Each is 7 bytes plus the digits of its index: 10 + 180
         // + 300 digits plus 1400 for the rest.
         std::string Lines;
         for (int Index = 0; Index < 200; ++Index) Lines += "X-" + std::to_string(Index) + ": v\r\n";
         return Lines;
       }()),
       431},
  };
  for (const TCase& Case : Cases) {
    TTestClient Client(Server.Port);
    auto Reply = Client.Exchange(Case.Request);
    ASSERT_TRUE(Reply) << Case.Request.size();
    // The request size tells the cases apart in a failure message.
    EXPECT_EQ(Reply->result_int(), Case.Status) << Case.Request.size();
  }
  EXPECT_EQ(Server.Calls, 1);
}

// One request stops inside its head, the other after 3 of its 10 body bytes. Each must get a 408
// once ReadTimeout has passed, and then be closed, without a handler call.
TEST(HttpListenerSlowClient, AnswersARequestNotCompleteWithinTheReadTimeout408) {
  THttpListenerOptions Options;
  Options.ReadTimeout = 200ms;
  TTestServer Server(Echo, Options);
  const std::string Partial[] = {"GET / HTTP/1.1\r\nHost: a\r\n", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n\r\nabc"};
  for (const std::string& Request : Partial) {
    TTestClient Client(Server.Port);
    ASSERT_TRUE(Client.Send(Request));
    // The client waits far longer than the 200 ms read time-out, so a missing 408 shows up as a
    // failure and not as a hang.
    auto Reply = Client.Read(false, 10s);
    ASSERT_TRUE(Reply) << Request;
    EXPECT_EQ(Reply->result_int(), 408);
    EXPECT_TRUE(Client.WaitClosed());
  }
  EXPECT_EQ(Server.Calls, 0);
}

// A request's head is due within the head time-out, however long the read and idle time-outs are: a new connection
// that sends nothing is closed, a head still incomplete is answered 408, on a new connection and on a kept-alive one.
TEST(HttpListenerSlowClient, AHeadNotCompleteWithinTheHeadTimeOutIsRefused) {
  // Only HeaderTimeout is shortened here, so any case that ends in time is ended by the head
  // time-out.
  THttpListenerOptions Options;
  Options.HeaderTimeout = 200ms;
  TTestServer Server(Echo, Options);
  struct TCase {
    const char* Name;
    bool KeptAlive;       // a request was served on the connection first
    const char* Sent;     // then this much of the next one
    unsigned Status;      // 0: closed without a reply
  };
  // The kept-alive case serves /first, which is the single handler call counted at the end.
  const TCase Cases[] = {
      {"a new connection that sends nothing", false, "", 0},
      {"half a head on a new connection", false, "GET / HTTP/1.1\r\nHost: a\r\n", 408},
      {"a request line alone on a new connection", false, "GET / HTTP/1.1\r\n", 408},
      {"half a head after a request", true, "GET /next HTTP/1.1\r\nHost: a\r\n", 408},
  };
  for (const TCase& Case : Cases) {
    TTestClient Client(Server.Port);
    if (Case.KeptAlive) {
      ASSERT_TRUE(Client.Exchange(Get("/first"))) << Case.Name;
    }
    ASSERT_TRUE(Client.Send(Case.Sent)) << Case.Name;
    // A connection that sent nothing gets no reply at all, only a close.
    if (Case.Status != 0) {
      auto Reply = Client.Read();
      ASSERT_TRUE(Reply) << Case.Name;
      EXPECT_EQ(Reply->result_int(), Case.Status) << Case.Name;
    }
    EXPECT_TRUE(Client.WaitClosed()) << Case.Name;
  }
  EXPECT_EQ(Server.Calls, 1);
}

TEST(HttpListenerSlowClient, SurvivesClientsVanishingMidRequestAndMidReply) {
  // A 4 MiB reply to a client that is gone, so the write fails partway through, not at once.
  const std::string Big(4 * 1024 * 1024, 'z');
  TTestServer Server([&Big](TWebRequest& Request, TWebResponse& Response) {
    Response.Content = Request.PathInfo() == "/big" ? Big : "ok";
  });
  // Three ways for a client to vanish: within a body, within a header name, and after asking for a
  // large reply.
  for (const std::string& Request :
       {std::string("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\nonly-part"),
        std::string("GET / HTTP/1.1\r\nHo"), Get("/big")}) {
    TTestClient Client(Server.Port);
    ASSERT_TRUE(Client.Send(Request));
    Client.Close();
  }
  // The listener must still serve a new connection after all three.
  TTestClient After(Server.Port);
  auto Reply = After.Exchange(Get("/"));
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->body(), "ok");
}

TEST(HttpListenerSlowClient, DropsAClientThatDoesNotReadItsReplyWithinTheWriteTimeout) {
  THttpListenerOptions Options;
  Options.WriteTimeout = 300ms;
  // A 32 MiB reply is far more than the socket buffers hold, so the write stalls once the client
  // stops reading.
  const std::string Big(32 * 1024 * 1024, 'w');
  TTestServer Server(
      [&Big](TWebRequest& Request, TWebResponse& Response) {
        Response.Content = Request.PathInfo() == "/big" ? Big : "small";
      },
      Options);
  TTestClient Client(Server.Port);
  ASSERT_TRUE(Client.Send(Get("/big")));
  ASSERT_TRUE(Client.WaitForData(30s));  // the reply is on its way...
  // The pause of 1.5 s is five times the 300 ms write time-out.
  std::this_thread::sleep_for(1500ms);    // ...and stalls while nobody reads it
  // The client takes whatever the listener still sends before it drops the connection. This must
  // be less than the whole body.
  const std::size_t Received = Client.Drain(10s);
  EXPECT_TRUE(Client.WaitClosed(1s));
  EXPECT_LT(Received, Big.size());
  TTestClient After(Server.Port);
  EXPECT_TRUE(After.Exchange(Get("/")));
}

// The reader pauses 50 ms between pieces, far below the 1 s write time-out. The listener must
// therefore send all 24 MiB, however long the whole reply takes.
TEST(HttpListenerSlowClient, KeepsSendingToASlowButSteadyReader) {
  THttpListenerOptions Options;
  Options.WriteTimeout = 1s;
  const std::string Big(24 * 1024 * 1024, 'v');
  TTestServer Server([&Big](TWebRequest&, TWebResponse& Response) { Response.Content = Big; }, Options);
  TTestClient Client(Server.Port);
  ASSERT_TRUE(Client.Send(Get("/", "Connection: close\r\n")));
  // About 2.4 s in all, well beyond the write time-out, but never a pause near it: the margin between a pause and
  // the time-out is wide enough that a busy machine (a loaded CI runner) does not stall the reader past it.
  const std::size_t Received = Client.DrainSlowly(512 * 1024, 50ms, 30s);
  // Received counts the status line and the header lines as well, so the total exceeds the body
  // size.
  EXPECT_GT(Received, Big.size());  // the body and its header
}

// --- the reply as the handler's TWebResponse describes it ----------------------------------------------------------

TEST(HttpListenerReply, TakesContentLengthFromTheBodyReallySent) {
  // The handler's own SetContentLength(999) is ignored. The length comes from what is sent: 5
  // bytes of Content, or the whole stream.
  TTestServer Server([](TWebRequest& Request, TWebResponse& Response) {
    Response.Content = "hello";
    Response.SetContentLength(999);
    if (Request.PathInfo() == "/stream") {
      // The stream holds 200,000 bytes of 's' followed by "end", which makes 200,003 bytes.
      auto Stream = std::make_unique<TStringStream>(std::string(200'000, 's') + "end");
      Stream->Seek(0, soEnd);  // the whole stream is sent whatever its position
      Response.SetContentStream(std::move(Stream));
    }
  });
  TTestClient Client(Server.Port);
  auto Plain = Client.Exchange(Get("/"));
  ASSERT_TRUE(Plain);
  EXPECT_EQ(HeaderOf(*Plain, http::field::content_length), "5");
  EXPECT_EQ(Plain->body(), "hello");
  auto Streamed = Client.Exchange(Get("/stream"));
  ASSERT_TRUE(Streamed);
  EXPECT_EQ(HeaderOf(*Streamed, http::field::content_length), "200003");
  EXPECT_EQ(Streamed->body().size(), 200'003u);
  // The body's last five bytes must be two 's' and then "end", showing the stream was sent to its
  // end.
  EXPECT_EQ(Streamed->body().substr(199'998), "ssend");
}

// The stream is owned by the shared_ptr held by the handler. With FreeContentStream false, the
// response sends the stream inside SendResponse but must not delete it.
TEST(HttpListenerReply, SendsAStreamItDoesNotOwnBeforeItsOwnerFreesIt) {
  auto Shared = std::make_shared<TStringStream>(std::string(100'000, 'k'));
  TTestServer Server([Shared](TWebRequest&, TWebResponse& Response) {
    Response.FreeContentStream = false;
    // The unique_ptr wraps a pointer that the shared_ptr still owns, so a response that freed it
    // would free it twice.
    Response.SetContentStream(std::unique_ptr<TStream>(Shared.get()));
    Response.SendResponse();
    Response.SetContentStream(nullptr);  // lets go without freeing
  });
  TTestClient Client(Server.Port);
  auto Reply = Client.Exchange(Get("/"));
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->body(), std::string(100'000, 'k'));
}

// The HEAD request and a GET request go out in one send, so any body sent with the HEAD reply
// would run into the GET's reply.
TEST(HttpListenerReply, AnswersHeadWithTheLengthButWithoutTheBody) {
  TTestServer Server([](TWebRequest&, TWebResponse& Response) { Response.Content = "twelve bytes"; });
  TTestClient Client(Server.Port);
  ASSERT_TRUE(Client.Send("HEAD / HTTP/1.1\r\nHost: a\r\n\r\n" + Get("/")));
  auto Head = Client.Read(true);
  ASSERT_TRUE(Head);
  // Content-Length is the length a GET would carry: "twelve bytes" is 12 bytes.
  EXPECT_EQ(HeaderOf(*Head, http::field::content_length), "12");
  EXPECT_TRUE(Head->body().empty());
  // Had the HEAD reply carried a body, this would parse as garbage.
  auto Get = Client.Read();
  ASSERT_TRUE(Get);
  EXPECT_EQ(Get->body(), "twelve bytes");
}

TEST(HttpListenerReply, WritesStatusHeadersAndCookies) {
  TTestServer Server([](TWebRequest&, TWebResponse& Response) {
    Response.StatusCode = 404;
    Response.ContentType = "text/html; charset=utf-8";
    Response.SetCustomHeader("X-Frame-Options", "DENY");
    TCookie& First = Response.Cookies.Add();
    First.Name = "sid";
    First.Value = "abc";
    First.Path = "/";
    TCookie& Second = Response.Cookies.Add();
    Second.Name = "track";
    Second.Value = "7";
    Response.Content = "<p>gone</p>";
  });
  TTestClient Client(Server.Port);
  auto Reply = Client.Exchange(Get("/"));
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->result_int(), 404);
  // The handler sets no ReasonString, so the reason phrase is the standard one for 404.
  EXPECT_EQ(Reply->reason(), "Not Found");
  EXPECT_EQ(HeaderOf(*Reply, http::field::content_type), "text/html; charset=utf-8");
  EXPECT_EQ(HeaderOf(*Reply, "X-Frame-Options"), "DENY");
  // Each cookie must go out as a Set-Cookie line of its own, in the order it was added.
  std::vector<std::string> Cookies;
  for (const auto& Field : *Reply)
    if (Field.name() == http::field::set_cookie) Cookies.emplace_back(Field.value());
  ASSERT_EQ(Cookies.size(), 2u);
  // rfind with position 0 checks for a prefix, because attributes such as Path may follow the name
  // and value.
  EXPECT_EQ(Cookies[0].rfind("sid=abc", 0), 0u) << Cookies[0];
  EXPECT_EQ(Cookies[1].rfind("track=7", 0), 0u) << Cookies[1];
  EXPECT_TRUE(Reply->keep_alive());
}

// A reply held in memory and a streamed one go out by different roads: both carry every line of the handler once,
// the listener's own lines once (a handler's "nosniff" or length replaced), the status line as set, and a HEAD
// reply the length without the body. The next reply on the connection shows that nothing stray was left.
TEST(HttpListenerReply, WritesEveryLineOnceOnEitherRoadOfTheBody) {
  // The handler sets lines the listener must replace (a Content-Type-Options value,
  // Transfer-Encoding) alongside lines it must keep. The /big path gives a stream larger than one
  // piece.
  TTestServer Server([](TWebRequest& Request, TWebResponse& Response) {
    Response.StatusCode = 299;
    Response.ReasonString = "Fine Enough";
    Response.SetCustomHeader("X-Note", "kept");
    Response.SetCustomHeader("X-Content-Type-Options", "sniff");
    Response.CustomHeaders.Add("Transfer-Encoding: chunked");
    TCookie& Cookie = Response.Cookies.Add();
    Cookie.Name = "sid";
    Cookie.Value = "abc";
    Response.Content = "in memory";
    if (Request.PathInfo() == "/stream") Response.SetContentStream(std::make_unique<TStringStream>("from a stream"));
    // Beyond one piece of a streamed reply: pulled from the stream while it is written, not read beforehand.
    if (Request.PathInfo() == "/big") Response.SetContentStream(std::make_unique<TStringStream>(BigStream()));
  });
  // The Length field holds the Content-Length text expected in the reply. It is "9" for "in
  // memory" and "13" for "from a stream", for HEAD requests too.
  const struct {
    const char* Name;
    std::string Request;
    bool Head;
    std::string Body;
    std::string Length;
    bool KeepAliveLine;  // an HTTP/1.0 client is told that the connection stays
  } Cases[] = {
      {"held", Get("/"), false, "in memory", "9", false},
      {"streamed", Get("/stream"), false, "from a stream", "13", false},
      {"held, HEAD", "HEAD / HTTP/1.1\r\nHost: a\r\n\r\n", true, "", "9", false},
      {"streamed, HEAD", "HEAD /stream HTTP/1.1\r\nHost: a\r\n\r\n", true, "", "13", false},
      {"held, HTTP/1.0", "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", false, "in memory", "9", true},
      {"streamed in pieces", Get("/big"), false, BigStream(), std::to_string(BigStream().size()), false},
      {"streamed in pieces, HEAD", "HEAD /big HTTP/1.1\r\nHost: a\r\n\r\n", true, "",
       std::to_string(BigStream().size()), false},
  };
  // Each case starts a connection of its own, and then sends a second request on it to check what
  // the first reply left behind.
  for (const auto& Case : Cases) {
    TTestClient Client(Server.Port);
    auto Reply = Client.Exchange(Case.Request, Case.Head);
    ASSERT_TRUE(Reply) << Case.Name;
    EXPECT_EQ(Reply->result_int(), 299) << Case.Name;
    EXPECT_EQ(Reply->reason(), "Fine Enough") << Case.Name;
    EXPECT_EQ(Reply->body(), Case.Body) << Case.Name;
    EXPECT_EQ(HeaderOf(*Reply, http::field::content_length), Case.Length) << Case.Name;
    EXPECT_EQ(HeaderOf(*Reply, "X-Note"), "kept") << Case.Name;
    // The handler's "sniff" must give way to the listener's "nosniff", and only one such line may
    // remain.
    EXPECT_EQ(HeaderOf(*Reply, "X-Content-Type-Options"), "nosniff") << Case.Name;
    for (const char* Once : {"X-Note", "X-Content-Type-Options", "Set-Cookie", "Content-Length"})
      EXPECT_EQ(Reply->count(Once), 1u) << Case.Name << ": " << Once;
    // The handler's Transfer-Encoding line is dropped, since the body goes out with its
    // Content-Length.
    EXPECT_EQ(Reply->count(http::field::transfer_encoding), 0u) << Case.Name;
    // A Connection line is written only where HTTP/1.0 needs to be told that the connection stays
    // open.
    EXPECT_EQ(Reply->count(http::field::connection), Case.KeepAliveLine ? 1u : 0u) << Case.Name;
    auto Next = Client.Exchange(Get("/"));
    ASSERT_TRUE(Next) << Case.Name;
    EXPECT_EQ(Next->body(), "in memory") << Case.Name;
  }
}

// A stream that ends before its size never gets a reply with a wrong length: the promised length cannot be kept, so
// the connection ends, small stream or large; the next connection is served as ever.
TEST(HttpListenerReply, EndsTheConnectionWhenAStreamYieldsLessThanItsSize) {
  // TShortStream reports 10 more bytes than it yields. The reply cannot be completed, whether the
  // stream is sent in one piece or in many.
  TTestServer Server([](TWebRequest& Request, TWebResponse& Response) {
    Response.Content = "whole";
    if (Request.PathInfo() == "/small") Response.SetContentStream(std::make_unique<TShortStream>("short"));
    if (Request.PathInfo() == "/big") Response.SetContentStream(std::make_unique<TShortStream>(BigStream()));
  });
  for (const char* Path : {"/small", "/big"}) {
    TTestClient Client(Server.Port);
    // The exchange must fail, because the connection ends before a reply of the promised length is
    // complete.
    EXPECT_FALSE(Client.Exchange(Get(Path))) << Path;
    TTestClient Next(Server.Port);
    auto Reply = Next.Exchange(Get("/"));
    ASSERT_TRUE(Reply) << Path;
    EXPECT_EQ(Reply->body(), "whole") << Path;
  }
}

// 204 and 304 replies must go out without a body and without Content-Length, even though the
// handler set Content.
TEST(HttpListenerReply, SendsNoBodyWhereTheStatusAllowsNone) {
  TTestServer Server([](TWebRequest& Request, TWebResponse& Response) {
    Response.StatusCode = Request.PathInfo() == "/204" ? 204 : 304;
    Response.Content = "must not be sent";
  });
  TTestClient Client(Server.Port);
  for (const char* Path : {"/204", "/304"}) {
    auto Reply = Client.Exchange(Get(Path));
    ASSERT_TRUE(Reply) << Path;
    // An empty body together with an absent Content-Length shows that the handler's 16 bytes were
    // never written.
    EXPECT_TRUE(Reply->body().empty()) << Path;
    EXPECT_EQ(Reply->count(http::field::content_length), 0u) << Path;
  }
  auto Next = Client.Exchange(Get("/204"));  // nothing stray left on the connection
  ASSERT_TRUE(Next);
  EXPECT_EQ(Next->result_int(), 204);
}

TEST(HttpListenerReply, ClosesWhenTheHandlerAsksForIt) {
  // The handler asks for the close only through a custom Connection header.
  TTestServer Server([](TWebRequest&, TWebResponse& Response) { Response.SetCustomHeader("Connection", "close"); });
  TTestClient Client(Server.Port);
  auto Reply = Client.Exchange(Get("/"));
  ASSERT_TRUE(Reply);
  EXPECT_FALSE(Reply->keep_alive());
  // The reply carries a single Connection line, so the handler's line is not repeated.
  EXPECT_EQ(Reply->count(http::field::connection), 1u);
  EXPECT_TRUE(Client.WaitClosed());
}

// A reply that would put CR or LF on the wire is refused as a whole: 500, and none of its lines are sent.
TEST(HttpListenerReply, RefusesHeaderValuesWithLineBreaks) {
  using TSetter = void (*)(TWebResponse&);
  // Each case smuggles a line break into a different part of the reply: a custom header's value or
  // name, Location, Content-Type, the reason phrase, or a cookie's path.
  const struct {
    const char* Name;
    TSetter Set;
  } Cases[] = {
      {"custom header", [](TWebResponse& R) { R.SetCustomHeader("X-Note", "a\r\nX-Injected: 1"); }},
      {"bare LF", [](TWebResponse& R) { R.SetCustomHeader("X-Note", "a\nX-Injected: 1"); }},
      {"location", [](TWebResponse& R) { R.Location = "/next\r\nX-Injected: 1"; }},
      {"content type", [](TWebResponse& R) { R.ContentType = "text/html\rX-Injected: 1"; }},
      {"reason phrase", [](TWebResponse& R) { R.ReasonString = "OK\r\nX-Injected: 1"; }},
      {"header name", [](TWebResponse& R) { R.CustomHeaders.Add("X-Injected: 1\r\nX-B=v"); }},
      {"cookie path", [](TWebResponse& R) {
         TCookie& Cookie = R.Cookies.Add();
         Cookie.Name = "a";
         Cookie.Path = "/\r\nX-Injected: 1";
       }},
  };
  for (const auto& Case : Cases) {
    const TSetter Set = Case.Set;
    // A server of its own for each case, because each case needs a different handler.
    TTestServer Server([Set](TWebRequest&, TWebResponse& Response) {
      // X-Before and the "secret" body are set before the bad value. Their absence from the reply
      // shows that nothing of the reply was sent.
      Response.SetCustomHeader("X-Before", "kept out");
      Response.Content = "secret";
      Set(Response);
    });
    TTestClient Client(Server.Port);
    auto Reply = Client.Exchange(Get("/"));
    ASSERT_TRUE(Reply) << Case.Name;
    EXPECT_EQ(Reply->result_int(), 500) << Case.Name;
    EXPECT_EQ(Reply->count("X-Injected"), 0u) << Case.Name;
    EXPECT_EQ(Reply->count("X-Before"), 0u) << Case.Name;
    EXPECT_EQ(Reply->body().find("secret"), std::string::npos) << Case.Name;
    // The 500 leaves the connection open, so a second request on it must still be answered.
    EXPECT_TRUE(Client.Exchange(Get("/"))) << Case.Name << ": connection still usable";
  }
}

// SendResponse throws on the bad reason phrase, and the handler swallows the exception. The
// listener must still answer 500 rather than send the reply.
TEST(HttpListenerReply, RefusesAReplyEvenWhenTheHandlerSwallowedTheRefusal) {
  TTestServer Server([](TWebRequest&, TWebResponse& Response) {
    Response.ReasonString = "bad\r\nreason";
    try {
      Response.SendResponse();
    } catch (const Exception&) {
    }
  });
  TTestClient Client(Server.Port);
  auto Reply = Client.Exchange(Get("/"));
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->result_int(), 500);
}

// Three handler failures must each become a 500 on a connection that stays open: an exception with
// a message, a thrown int, and a status code out of range.
TEST(HttpListenerReply, TurnsAFailingHandlerInto500AndKeepsServing) {
  std::vector<std::string> Errors;
  std::mutex ErrorsLock;
  THttpListenerOptions Options;
  // OnError may run on a thread other than the test's, so Errors is guarded by a lock.
  Options.OnError = [&](const std::string& Text) {
    std::lock_guard Guard(ErrorsLock);
    Errors.push_back(Text);
  };
  TTestServer Server(
      [](TWebRequest& Request, TWebResponse& Response) {
        if (Request.PathInfo() == "/throw") throw EConvertError("internal detail");
        if (Request.PathInfo() == "/int") throw 42;
        if (Request.PathInfo() == "/status") Response.StatusCode = 100000;
        Response.Content = "fine";
      },
      Options);
  TTestClient Client(Server.Port);
  for (const char* Path : {"/throw", "/int", "/status"}) {
    auto Reply = Client.Exchange(Get(Path));
    ASSERT_TRUE(Reply) << Path;
    EXPECT_EQ(Reply->result_int(), 500) << Path;
    // The exception's text may reach OnError but never the client.
    EXPECT_EQ(Reply->body().find("internal detail"), std::string::npos);
    EXPECT_TRUE(Reply->keep_alive());
  }
  auto Reply = Client.Exchange(Get("/"));
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->body(), "fine");
  // The lock is taken again before reading Errors, for the same reason as in OnError.
  std::lock_guard Guard(ErrorsLock);
  ASSERT_EQ(Errors.size(), 3u);
  // Only the first failure carries a message. The thrown int and the bad status have none to
  // check.
  EXPECT_NE(Errors[0].find("internal detail"), std::string::npos);
}

// --- the request as the handler sees it -------------------------------------------------------------------------

TEST(HttpListenerRequest, HandsTheRequestToTheWebLayerAsReceived) {
  // Secure starts out true and Type as mtAny. A handler that never sets them thus fails the checks
  // that follow, rather than passing by default.
  struct TSeen {
    std::string Method, PathInfo, Query, Name, Agent, Content, Field, RemoteAddr, LocalAddr, Version;
    int Port = 0;
    bool Secure = true;
    TMethodType Type = mtAny;
  } Seen;
  TTestServer Server([&Seen](TWebRequest& Request, TWebResponse&) {
    Seen.Method = Request.Method();
    Seen.Type = Request.MethodType();
    Seen.PathInfo = Request.PathInfo();
    Seen.Query = Request.Query();
    Seen.Name = Request.QueryFields().Values("name");
    Seen.Agent = Request.UserAgent();
    Seen.Content = Request.Content();
    Seen.Field = Request.ContentFields().Values("field");
    Seen.RemoteAddr = Request.RemoteAddr();
    Seen.LocalAddr = Request.LocalAddr();
    Seen.Port = Request.ServerPort();
    Seen.Secure = Request.IsSecure();
    Seen.Version = Request.ProtocolVersion();
  });
  TTestClient Client(Server.Port);
  // The path holds %20, the query holds UTF-8 in percent escapes and a plus sign, and the form
  // body holds %26. Each is checked raw, and again decoded.
  auto Reply = Client.Exchange(Post("/a%20b/c?name=J%C3%B6rg+X", "field=v%26w&other=1",
                                    "User-Agent: probe/1\r\nContent-Type: application/x-www-form-urlencoded\r\n"));
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Seen.Method, "POST");
  EXPECT_EQ(Seen.Type, mtPost);
  // PathInfo is decoded, while Query stays exactly as it was sent.
  EXPECT_EQ(Seen.PathInfo, "/a b/c");
  EXPECT_EQ(Seen.Query, "name=J%C3%B6rg+X");
  EXPECT_EQ(Seen.Name, "J\xC3\xB6rg X");
  EXPECT_EQ(Seen.Agent, "probe/1");
  EXPECT_EQ(Seen.Content, "field=v%26w&other=1");
  // Decoding %26 only after splitting the form on '&' keeps "v&w" as one value.
  EXPECT_EQ(Seen.Field, "v&w");
  EXPECT_EQ(Seen.RemoteAddr, "127.0.0.1");
  EXPECT_EQ(Seen.LocalAddr, "127.0.0.1") << "the address links may name when the Host header names no other";
  EXPECT_EQ(Seen.Port, Server.Port);
  EXPECT_FALSE(Seen.Secure);
  EXPECT_EQ(Seen.Version, "HTTP/1.1");
}

// A chunk line (with its extensions) and the trailer section are held whole until they end; beyond a few KiB the
// request is answered 400 without waiting for the rest, which may never come. A line that ends within the same
// read is held to the same limit, on the upload road too.
TEST(HttpListenerRefusal, LimitsChunkLinesAndTrailers) {
  struct TCase {
    const char* Name;
    // A refused request's body is left without an end, so a listener that waited for the end would
    // never answer.
    std::string Body;  // sent after the head, without an end when the request is refused
    unsigned Status;
    // Type defaults to text/plain. The multipart type sends the request down the upload road.
    const char* Type = "text/plain";
  };
  // The 64 KiB line never ends, and the 60 KiB line ends in the same send. Both lines are well
  // over the few-KiB limit.
  const std::string Long(64 * 1024, 'x');
  const std::string Whole(60 * 1024, 'w');
  const TCase Cases[] = {
      {"long extension on the first chunk", "4;a=" + Long, 400},
      {"long extension on a later chunk", "4\r\nabcd\r\n3;a=" + Long, 400},
      {"long extension on the last chunk", "4\r\nabcd\r\n0;a=" + Long, 400},
      {"long extension whose line ends", "4;a=" + Whole + "\r\nabcd\r\n0\r\n\r\n", 400},
      {"long extension whose line ends, on the upload road", "4;a=" + Whole + "\r\nabcd\r\n0\r\n\r\n", 400,
       "multipart/form-data; boundary=b"},
      {"long trailer section", "4\r\nabcd\r\n0\r\nX-A: " + Long, 400},
      {"many trailer lines", "4\r\nabcd\r\n0\r\n" + [] {
         // The 2000 trailer lines total 20,890 bytes: 6890 digits plus 7 bytes of fixed text per
         // line.
         std::string Lines;
         for (int Index = 0; Index < 2000; ++Index) Lines += "X-" + std::to_string(Index) + ": a\r\n";
         return Lines;
       }(), 400},
      {"extension and trailer within the limits",
       "4;a=" + std::string(1000, 'e') + "\r\nabcd\r\n0\r\nX-A: " + std::string(1000, 't') + "\r\n\r\n", 200},
  };
  TTestServer Server;
  for (const TCase& Case : Cases) {
    TTestClient Client(Server.Port);
    // Content-Type comes from each case, so the same chunked body is tested on both roads.
    auto Reply = Client.Exchange("POST /up HTTP/1.1\r\nHost: a\r\nContent-Type: " + std::string(Case.Type) +
                                 "\r\nTransfer-Encoding: chunked\r\n\r\n" + Case.Body);
    ASSERT_TRUE(Reply) << Case.Name;
    EXPECT_EQ(Reply->result_int(), Case.Status) << Case.Name;
    if (Case.Status == 200) {
      EXPECT_EQ(Reply->body(), "POST /up|abcd") << Case.Name;
      continue;
    }
    EXPECT_FALSE(Reply->keep_alive()) << Case.Name;
    EXPECT_TRUE(Client.WaitClosed()) << Case.Name;
  }
  // Only the case within the limits reaches the handler.
  EXPECT_EQ(Server.Calls, 1);
}

// The chunks of 4 and 3 bytes must reach the handler joined as "abcdefg", with the sizes and the
// final zero chunk left out.
TEST(HttpListenerRequest, DecodesAChunkedBody) {
  TTestServer Server;
  TTestClient Client(Server.Port);
  auto Reply = Client.Exchange(
      "POST /up HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n3\r\nefg\r\n0\r\n\r\n");
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->body(), "POST /up|abcdefg");
}

}  // namespace
}  // namespace korvella::test
