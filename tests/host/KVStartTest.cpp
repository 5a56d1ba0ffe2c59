// The stand-alone host over real sockets: the dispatcher behind the listener, HTTPS beside HTTP, the console log,
// the hooks the host installs, its command line, and a clean stop under load, also by a real SIGTERM.
#include "TestCertificate.h"
#include "TestClient.h"
#include "TestSync.h"

#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVWholePageForm.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVSystem.h"
#include "Lib/server/KVFileParser.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"
#include "host/KVInit.h"
#include "host/KVStart.h"
#include "platform/classes/FormReader.h"
#include "platform/rtl/Resources.h"
#include "platform/web/WebResponse.h"
#include "tests/core/ScratchDir.h"

#include <arpa/inet.h>
#include <sys/resource.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

namespace korvella::test {
namespace {


int Occurrences(std::string_view AText, std::string_view ANeedle) {
  int found = 0;
  for (std::size_t at = AText.find(ANeedle); at != std::string_view::npos; at = AText.find(ANeedle, at + ANeedle.size()))
    ++found;
  return found;
}

// What a test does to the controller while it is being built (before any connection thread runs).
std::function<void(TKVServerControllerBase&)> GConfigureStart;

class TStartTestController : public TKVServerControllerBase {
 public:
  KV_CLASS(TStartTestController, TKVServerControllerBase)
  void AfterConstruction() override {
    inherited::AfterConstruction();
    if (GConfigureStart) GConfigureStart(*this);
  }
};

// A main form that needs no form resource and renders as an HTML 4.0 page.
class TStartTestForm : public TKVWholePageForm<TKVBaseForm> {
 public:
  KV_CLASS(TStartTestForm, TKVBaseForm)
  TClass EndFormClassType() const override { return &StaticClass(); }
};

constexpr std::string_view kStartResource =
    "object StartTestController: TStartTestController\n  AppName = 'Start Test'\n  Port = 8888\nend\n";
const TResourceBlob kStartBlobs[] = {{"TStartTestController", kStartResource}};

// A loopback port that was free a moment ago.
std::uint16_t FreePort() {
  const int handle = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(handle);
  return ntohs(address.sin_port);
}

// A post of the page's road: a request that a connection can hold under way (see HoldPlace).
constexpr const char* kHeldField = "KV_Held=1";
constexpr const char* kHeldFormType = "Content-Type: application/x-www-form-urlencoded\r\n";

class KVStart : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterResourceModule("kvstarttest", kStartBlobs);
    AddFormResourceModule("kvstarttest");
    RegisterClass(&TStartTestController::StaticClass());
  }
  void SetUp() override { gServerControllerClass = &TStartTestController::StaticClass(); }
  void TearDown() override {
    GConfigureStart = nullptr;
    gServerControllerClass = nullptr;
    gMainFormClass = nullptr;
  }
  TKVStartOptions Options() {
    TKVStartOptions options;
    options.Port = 0;
    options.Threads = 4;
    options.Out = &Console;
    return options;
  }
  // Options() with HTTPS beside HTTP, on a port that was free a moment ago, with ACertificate's files.
  TKVStartOptions TlsOptions(const TTestCertificate& ACertificate) {
    TKVStartOptions options = Options();
    options.SSLPort = FreePort();
    options.CertFile = ACertificate.CertFile();
    options.KeyFile = ACertificate.KeyFile();
    return options;
  }
  // Runs the host with its main loop, sends APath and answers what the console showed once the host stopped.
  std::string ConsoleAfterRequest(const std::string& APath, unsigned AStatus) {
    TKVStart host(Options());
    host.Start();
    std::thread loop([&host] { host.Run(); });
    {
      TTestClient client(host.Port());
      auto reply = client.Exchange(Get(APath));
      EXPECT_TRUE(reply && reply->result_int() == AStatus) << APath;
    }
    host.RequestStop();
    loop.join();
    host.Stop();
    return Console.str();
  }
  std::ostringstream Console;
};

TEST_F(KVStart, AnswersPingOverARealSocketAndSaysWhereItListens) {
  TKVStart host(Options());
  host.Start();
  ASSERT_NE(host.Port(), 0);
  EXPECT_NE(host.Port(), 8888);  // the port switch wins over the controller's setting
  TTestClient client(host.Port());
  for (int round = 0; round < 2; ++round) {  // keep-alive
    auto reply = client.Exchange(Get("/$/ping"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result_int(), 200);
    EXPECT_EQ(reply->body(), "");
    EXPECT_EQ((*reply)["Pragma"], "no-cache");
  }
  client.Close();
  const std::string url = host.URL();
  const std::uint16_t port = host.Port();
  EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(port) + "/");
  host.Stop();
  // The banner names the port really bound, then the host says with which caps it serves and where it listens.
  const std::string console = Console.str();
  EXPECT_NE(console.find("\nKorvella Version: 11.0.64\n"), std::string::npos) << console;
  EXPECT_NE(console.find("\nHTTP Port: " + std::to_string(port) + "\n"), std::string::npos) << console;
  const std::string tail = "\nListening on " + url + "\n";
  ASSERT_TRUE(console.ends_with(tail)) << console;
  const std::string beforeTail = console.substr(0, console.size() - tail.size());
  const std::size_t capsLine = beforeTail.rfind('\n') + 1;
  EXPECT_TRUE(beforeTail.substr(0, capsLine).ends_with("---------------------\n\n")) << console;
  EXPECT_TRUE(beforeTail.substr(capsLine).starts_with("Connections: at most ")) << console;
}

// A console that, as soon as the banner names the HTTP port, asks that port for a ping (the host has not finished
// starting then: the stand-alone component is still writing its banner) and notes what came of it.
class TProbingConsole : public std::stringbuf {
 public:
  std::string Outcome;  // "refused", "answered", "no reply"; "" while the banner named no port

 protected:
  int sync() override {
    constexpr std::string_view kPortLine = "\nHTTP Port: ";
    const std::string text = str();
    const std::size_t at = text.find(kPortLine);
    if (!Outcome.empty() || at == std::string::npos || text.find('\n', at + 1) == std::string::npos) return 0;
    const auto port = static_cast<std::uint16_t>(std::stoi(text.substr(at + kPortLine.size())));
    try {
      TTestClient client(port);
      Outcome = client.Exchange(Get("/$/ping")) ? "answered" : "no reply";
    } catch (const std::runtime_error&) {
      Outcome = "refused";
    }
    return 0;
  }
};

// The port is taken (and named in the banner) before the stand-alone component installs the log and session hooks
// that requests call, but a request is taken only once they are in place.
TEST_F(KVStart, NoRequestIsTakenBeforeTheLogAndSessionHooksAreInstalled) {
  TProbingConsole buffer;
  std::ostream console(&buffer);
  TKVStartOptions options = Options();
  options.Out = &console;
  TKVStart host(options);
  host.Start();
  EXPECT_EQ(buffer.Outcome, "refused") << buffer.str();
  TTestClient client(host.Port());
  const auto reply = client.Exchange(Get("/$/ping"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result_int(), 200);
  client.Close();
  host.Stop();
}

TEST_F(KVStart, TheRootStartsASessionOnTheMainForm) {
  const struct {
    TClass MainForm;
    std::string Body;
    bool Cookie;
  } cases[] = {
      {&TStartTestForm::StaticClass(), "<HTML><HEAD><meta charset=\"utf-8\"><TITLE></TITLE>", true},
      {nullptr, RSDeviceNotSupported, false},
  };
  for (const auto& c : cases) {
    gMainFormClass = c.MainForm;
    TKVStart host(Options());
    host.Start();
    TTestClient client(host.Port());
    auto reply = client.Exchange(Get("/", kChromeAgentHeader));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result_int(), 200);
    EXPECT_NE(reply->body().find(c.Body), std::string::npos) << reply->body();
    EXPECT_EQ((*reply)["Set-Cookie"].find("Korvella_StartTest=") == 0, c.Cookie) << (*reply)["Set-Cookie"];
  }
}

TEST_F(KVStart, AConnectionCloseHeaderLineClosesTheConnection) {
  GConfigureStart = [](TKVServerControllerBase& AController) {
    AController.OnBeforeDispatch = [](TObject*, TWebRequest& ARequest, TWebResponse& AResponse, bool& Handled) {
      if (ARequest.PathInfo() != "/bye") return;
      AResponse.CustomHeaders.Add("Connection: close");
      AResponse.Content = "bye";
      Handled = true;
    };
  };
  TKVStart host(Options());
  host.Start();
  TTestClient client(host.Port());
  ASSERT_TRUE(client.Exchange(Get("/$/ping")));
  auto reply = client.Exchange(Get("/bye"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body(), "bye");
  EXPECT_TRUE(client.WaitClosed());
}

TEST_F(KVStart, AnUploadOverTheLimitIsRefusedAsTooLarge) {
  gMainFormClass = &TStartTestForm::StaticClass();
  const std::int64_t saved = TKVFileParser::MaxUploadSize();
  TKVFileParser::SetMaxUploadSize(1000);
  TKVStart host(Options());
  host.Start();
  const auto body = [](std::size_t ASize) {
    return "--bnd\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.bin\"\r\n\r\n" +
           std::string(ASize, 'x') + "\r\n--bnd--\r\n";
  };
  // The listener takes the limit in force at start; the parser holds a body to the one in force when it reads it,
  // also when the callback key in the query makes the host read the posted fields before the dispatcher does.
  const struct {
    std::int64_t Limit;
    const char* Target;
    std::size_t Size;
    bool TooLarge;
  } cases[] = {
      {1000, "/$/upload/1", 5000, true},
      {1000, "/$/upload/1", 100, false},
      {200, "/$/upload/1", 500, true},
      {200, "/$/upload/1?callback=F.B.OnClick", 500, true},
      {200, "/$/upload/1?callback=F.B.OnClick", 100, false},
  };
  for (const auto& c : cases) {
    TKVFileParser::SetMaxUploadSize(c.Limit);
    TTestClient client(host.Port());
    auto reply = client.Exchange(
        Post(c.Target, body(c.Size), std::string("Content-Type: multipart/form-data; boundary=bnd\r\n") + kChromeAgentHeader));
    ASSERT_TRUE(reply) << c.Target << " " << c.Size;
    EXPECT_EQ(reply->result_int() == 413, c.TooLarge)
        << c.Target << " " << c.Size << ": " << reply->result_int() << " " << reply->body();
    EXPECT_NE(reply->result_int(), 500) << c.Target << " " << c.Size;
  }
  host.Stop();
  TKVFileParser::SetMaxUploadSize(saved);
}

// A callback posted with the page's changed fields carries the event's parameters in its query, after the callback
// key: they reach the handler with the posted fields, but never over a field the page posted, nor as a framework
// field of the page. A parameter the query names twice keeps both values, as in a callback sent by GET.
TEST_F(KVStart, APostedCallbackKeepsItsEventParameters) {
  std::string seen;
  GConfigureStart = [&seen](TKVServerControllerBase& AController) {
    AController.OnBeforeDispatch = [&seen](TObject*, TWebRequest& ARequest, TWebResponse&, bool&) {
      seen = ARequest.ContentFields().Text();
    };
  };
  TKVStart host(Options());
  host.Start();
  TTestClient client(host.Port());
  const auto reply = client.Exchange(
      Post("/$/callback?callback=RATING.DoOnAsyncClick&x=9&value=4&KV_Token=forged&value=5", "x=1&NAMEEDIT=Ada",
           std::string("Content-Type: application/x-www-form-urlencoded\r\n") + kChromeAgentHeader));
  ASSERT_TRUE(reply);
  host.Stop();
  EXPECT_EQ(seen, "x=1\r\nNAMEEDIT=Ada\r\ncallback=RATING.DoOnAsyncClick\r\nvalue=4\r\nvalue=5\r\n");
}

// The lines about requests (here a session's start) go where the controller's RequestLog, or the host's switch
// over it, sends them: the console, the log file beside the application, or nowhere.
TEST_F(KVStart, TheRequestLinesGoToTheConsoleTheLogFileOrNowhere) {
  gMainFormClass = &TStartTestForm::StaticClass();
  TScratchDir folder;
  const std::string savedPath = gsAppPath, savedName = gsAppName;
  const struct {
    TKVRequestLog Setting;
    std::string Switch;
    bool Console;
    bool File;
  } cases[] = {
      {rlConsole, "", true, false}, {rlFile, "", false, true}, {rlNone, "", false, false},
      {rlNone, "console", true, false}, {rlConsole, "file", false, true}, {rlConsole, "none", false, false},
  };
  for (const auto& c : cases) {
    // The host names the application folder when it starts; the log file goes to a folder of the test's own.
    GConfigureStart = [&c, &folder](TKVServerControllerBase& AController) {
      AController.RequestLog = c.Setting;
      gsAppPath = folder.Path();
      gsAppName = "requests";
    };
    std::ostringstream console;
    TKVStartOptions options = Options();
    options.Out = &console;
    options.RequestLog = c.Switch;
    TKVStart host(options);
    host.Start();
    std::thread loop([&host] { host.Run(); });
    {
      TTestClient client(host.Port());
      const auto reply = client.Exchange(Get("/", kChromeAgentHeader));
      EXPECT_TRUE(reply && reply->result_int() == 200);
    }
    host.RequestStop();
    loop.join();
    host.Stop();
    const std::string file = FileContents(folder.Path() + "requests.log");
    const std::string shown = c.Switch.empty() ? "setting " + std::to_string(c.Setting) : "switch " + c.Switch;
    EXPECT_EQ(console.str().find("New session: #") != std::string::npos, c.Console) << shown << "\n" << console.str();
    EXPECT_EQ(file.find(" New session: #") != std::string::npos, c.File) << shown << "\n" << file;
    EXPECT_NE(console.str().find("Listening on "), std::string::npos) << "the host's own lines stay: " << shown;
    // The file dates every line itself ("<date> <time> "): the line's own date, which the console shows, is not
    // written a second time.
    const std::size_t at = file.find("New session: #");
    if (c.File && at != std::string::npos) {
      const std::size_t begin = file.rfind('\n', at) == std::string::npos ? 0 : file.rfind('\n', at) + 1;
      EXPECT_EQ(Occurrences(file.substr(begin, at - begin), " "), 2) << file;
    }
    std::filesystem::remove(folder.Path() + "requests.log");
  }
  gsAppPath = savedPath;
  gsAppName = savedName;
}

TEST_F(KVStart, LogLinesReachTheConsoleThroughTheMainLoop) {
  const std::string console = ConsoleAfterRequest("/$/nosuchcommand", 500);
  EXPECT_NE(console.find("\nUnrecognized Command: NOSUCHCOMMAND:\n"), std::string::npos) << console;
}

// A request word with line breaks and terminal escapes stays on its one log line, escaped.
TEST_F(KVStart, RequestDataCannotForgeLogLines) {
  const std::string console =
      ConsoleAfterRequest("/$/nosuch%0D%0A12:00:00%20Forged%1B%5B2J%C2%9B", 500);
  EXPECT_NE(console.find("\nUnrecognized Command: NOSUCH\\r\\n12:00:00 FORGED\\x1b[2J\\u009b:\n"), std::string::npos)
      << console;
  EXPECT_EQ(console.find('\x1b'), std::string::npos);
  EXPECT_EQ(console.find("\n12:00:00"), std::string::npos);
}

// The start-up hands its caps to the listener.
TEST_F(KVStart, PassesItsCapsToTheListener) {
  TKVStartOptions options = Options();
  options.MaxConnectionsPerAddress = 1;
  TKVStart host(options);
  host.Start();
  TTestClient first(host.Port());
  ASSERT_TRUE(first.Exchange(Get("/$/ping")));
  ASSERT_TRUE(HoldPlace(first, "/$/", kHeldField, kHeldFormType));  // a request under way holds its place
  TTestClient second(host.Port());
  auto refused = second.Read();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->result_int(), 503);
  auto again = SendHeldBody(first, kHeldField);
  ASSERT_TRUE(again);
  EXPECT_NE(again->result_int(), 503);
}

// The host raises its soft limit on open files to the hard limit before its caps are taken from it (as under
// systemd's default soft limit of 1,024), prints the caps it serves with, and says when a switch asked for more than
// they allow.
TEST_F(KVStart, RaisesItsOpenFileLimitAndPrintsTheCapsItServesWith) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 12'000) GTEST_SKIP() << "a hard limit of " << saved.rlim_max;
  struct TCase {
    const char* Name;
    int MaxConnections;
    int PerAddress;
    std::string Caps;
    std::string Warning;  // "" for none
  };
  const TCase cases[] = {
      {"the caps asked for", 0, 500, "at most 10000 at once, 500 from one client address", ""},
      {"more per address than a tenth of all", 100, 50, "at most 100 at once, 10 from one client address",
       "Warning: 50 connections from one client address were asked for, but one address may hold at most a tenth of "
       "all connections: 10.\n"},
  };
  for (const TCase& c : cases) {
    rlimit lowered = saved;
    lowered.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    Console.str("");
    TKVStartOptions options = Options();
    options.MaxConnections = c.MaxConnections;
    options.MaxConnectionsPerAddress = c.PerAddress;
    TKVStart host(options);
    host.Start();
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    EXPECT_EQ(now.rlim_cur, saved.rlim_max) << c.Name;
    const std::string limit = saved.rlim_max == RLIM_INFINITY ? "none" : std::to_string(saved.rlim_max);
    const std::string console = Console.str();
    const std::string lines =
        "\nConnections: " + c.Caps + " (open-file limit " + limit + ").\n" + c.Warning + "Listening on ";
    EXPECT_NE(console.find(lines), std::string::npos) << c.Name << "\n" << console;
    host.Stop();
  }
  ::setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(KVStart, InstallsTheHooksTheRuntimeExpectsOfItsHost) {
  TKVStart host(Options());
  host.Start();
  EXPECT_EQ(GAppType, atStandAlone);
  EXPECT_EQ(GServerType, stApplication);
  ASSERT_TRUE(GHTTPServerInitProc);
  ASSERT_TRUE(GMimeDecoder);
  const struct {
    const char* Encoded;
    const char* Decoded;
  } cases[] = {{"dXNlcjpwYXNz", "user:pass"}, {"YQ==", "a"}, {"YWI=", "ab"}, {" dTpw ", "u:p"},
               {"", ""},  {"abc", ""},  {"!!!!", ""},  {"YQ=a", ""},  {"Y===", ""},  {"dXNl cjpw", ""}};
  for (const auto& c : cases) EXPECT_EQ(GMimeDecoder(c.Encoded), c.Decoded) << "'" << c.Encoded << "'";

  // The current session is a slot of each thread.
  auto* marker = reinterpret_cast<TKVApplication*>(&host);
  GSetWebApplicationThreadVar(marker);
  EXPECT_EQ(WebApplication(), marker);
  EXPECT_EQ(std::async(std::launch::async, [] { return WebApplication(); }).get(), nullptr);
  GSetWebApplicationThreadVar(nullptr);
}

TEST_F(KVStart, ServesHTTPSBesideHTTPAndSendsPlainRequestsOver) {
  TTestCertificate certificate;
  GConfigureStart = [](TKVServerControllerBase& AController) { AController.SSLOptions()->NonSSLRequest = nsRedirect; };
  const TKVStartOptions options = TlsOptions(certificate);
  TKVStart host(options);
  host.Start();
  ASSERT_EQ(host.SSLPort(), options.SSLPort);

  TTestClient secure(host.SSLPort());
  ASSERT_EQ(secure.StartTls(), "");
  auto ping = secure.Exchange(Get("/$/ping"));
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->result_int(), 200);
  EXPECT_EQ((*ping)["Pragma"], "");  // replies over TLS are not marked no-cache

  TTestClient plain(host.Port());
  auto moved = plain.Exchange(Get("/$/ping"));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->body(), "<META HTTP-EQUIV=\"Refresh\"CONTENT=\"0;URL=https://127.0.0.1:" +
                               std::to_string(options.SSLPort) +
                               "/\">\r\n<meta http-equiv=\"cache-control\" content=\"no-cache\">\r\n"
                               "<meta http-equiv=\"pragma\" content=\"no-cache\">");
}

// Every reply over TLS tells the browser to come back over TLS only, for as long as the controller's setting says
// (a year unless the application sets it; 0: not at all); replies over plain HTTP never do, since anyone on the way
// could add or remove the header there.
TEST_F(KVStart, RepliesOverTlsCarryStrictTransportSecurityAsTheControllerSays) {
  TTestCertificate certificate;
  const struct {
    int Setting;  // -1: the default
    std::string Header;
  } cases[] = {{-1, "max-age=31536000"}, {600, "max-age=600"}, {0, ""}};
  for (const auto& c : cases) {
    GConfigureStart = [&c](TKVServerControllerBase& AController) {
      if (c.Setting >= 0) AController.StrictTransportSecurity = c.Setting;
    };
    TKVStart host(TlsOptions(certificate));
    host.Start();
    TTestClient secure(host.SSLPort());
    ASSERT_EQ(secure.StartTls(), "");
    for (const char* path : {"/$/ping", "/", "/$/nosuchcommand"}) {
      auto reply = secure.Exchange(Get(path, kChromeAgentHeader));
      ASSERT_TRUE(reply) << path;
      EXPECT_EQ((*reply)["Strict-Transport-Security"], c.Header) << path << " with the setting " << c.Setting;
    }
    TTestClient plain(host.Port());
    auto reply = plain.Exchange(Get("/$/ping"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->count("Strict-Transport-Security"), 0u);
  }
}

TEST_F(KVStart, StartingFailsClearly) {
  {
    gServerControllerClass = nullptr;
    TKVStart host(Options());
    EXPECT_THROW(host.Start(), EKVException);
  }
  gServerControllerClass = &TStartTestController::StaticClass();
  TKVStartOptions options = Options();
  options.SSLPort = 9443;  // HTTPS without its certificate: refused before anything is bound
  TKVStart host(options);
  try {
    host.Start();
    FAIL() << "HTTPS started without a certificate";
  } catch (const EKVException& E) {
    EXPECT_NE(E.Message.find("--tls-cert"), std::string::npos);
  }
  // A public host that is no host name would put whatever it holds into every feed link.
  options = Options();
  options.PublicHost = "www.example.com/\"><script>";
  TKVStart badHost(options);
  try {
    badHost.Start();
    FAIL() << "started with a public host that is no host name";
  } catch (const EKVException& E) {
    EXPECT_NE(E.Message.find("is no host name"), std::string::npos) << E.Message;
  }
  // A list of trusted peers with an entry that is no address would trust nobody, or the wrong one.
  for (const auto& [balancers, proxies] : {std::pair{"10.0.0.0/33", ""}, std::pair{"", "127.0.0.1, proxy.example"}}) {
    options = Options();
    options.ProxyProtocolFrom = balancers;
    options.TrustedProxies = proxies;
    TKVStart badList(options);
    try {
      badList.Start();
      FAIL() << "started trusting " << balancers << proxies;
    } catch (const Exception& E) {
      EXPECT_NE(E.Message.find("is no address or network"), std::string::npos) << E.Message;
    }
  }
}

TEST(KVStartCommandLine, ReadsTheSwitchesAndRefusesAnythingElse) {
  const auto parse = [](std::vector<std::string> AArgs) {
    AArgs.insert(AArgs.begin(), "program");
    std::vector<char*> argv;
    for (std::string& arg : AArgs) argv.push_back(arg.data());
    return TKVStart::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  };
  const TKVStartOptions defaults = parse({});
  EXPECT_EQ(defaults.Port, -1);
  EXPECT_EQ(defaults.SSLPort, -1);
  EXPECT_EQ(defaults.Workers, 0);
  EXPECT_EQ(defaults.MaxConnections, 0);
  EXPECT_EQ(defaults.MaxSessions, -1) << "the controller's own setting";
  EXPECT_EQ(defaults.MaxSessionStartsPerSecond, -1);
  EXPECT_EQ(defaults.SessionTimeout, -1);
  EXPECT_EQ(defaults.UnansweredSessionTimeout, -1);
  EXPECT_EQ(defaults.MaxSessionsPerAddress, -1);
  EXPECT_EQ(defaults.PublicHost, "");
  EXPECT_EQ(defaults.RequestLog, "") << "the controller's own setting";
  const TKVStartOptions all =
      parse({"--port", "0", "--ssl-port", "9443", "--threads", "8", "--workers", "32", "--max-connections", "500",
             "--max-connections-per-address", "50", "--body-memory", "64", "--tls-cert", "c.pem", "--tls-key",
             "k.pem", "--max-sessions", "0", "--session-starts-per-second", "5", "--session-timeout", "600",
             "--max-sessions-per-address", "0", "--public-host", "https://www.example.com", "--request-log", "none",
             "--unanswered-session-timeout", "45", "--proxy-protocol-from", "10.0.0.0/8", "--trusted-proxies",
             "127.0.0.1, ::1"});
  EXPECT_EQ(all.Port, 0);
  EXPECT_EQ(all.SSLPort, 9443);
  EXPECT_EQ(all.Threads, 8);
  EXPECT_EQ(all.Workers, 32);
  EXPECT_EQ(all.MaxConnections, 500);
  EXPECT_EQ(all.MaxConnectionsPerAddress, 50);
  EXPECT_EQ(all.BodyMemoryMiB, 64);
  EXPECT_EQ(all.CertFile, "c.pem");
  EXPECT_EQ(all.KeyFile, "k.pem");
  EXPECT_EQ(all.MaxSessions, 0);
  EXPECT_EQ(all.MaxSessionsPerAddress, 0);
  EXPECT_EQ(all.MaxSessionStartsPerSecond, 5);
  EXPECT_EQ(all.SessionTimeout, 600);
  EXPECT_EQ(all.UnansweredSessionTimeout, 45);
  EXPECT_EQ(all.PublicHost, "https://www.example.com");
  EXPECT_EQ(all.RequestLog, "none");
  EXPECT_EQ(all.ProxyProtocolFrom, "10.0.0.0/8");
  EXPECT_EQ(all.TrustedProxies, "127.0.0.1, ::1");
  const std::vector<std::vector<std::string>> refused = {
      {"--port"}, {"--port", "65536"}, {"--port", "x"}, {"--ssl-port", "0"}, {"--threads", "0"}, {"--workers", "0"},
      {"--max-connections", "0"}, {"--max-connections-per-address", "-1"}, {"--body-memory", "0"}, {"--bogus"},
      {"8888"}, {"--max-sessions", "-1"}, {"--session-starts-per-second", "x"}, {"--session-timeout", "601"},
      {"--max-sessions-per-address", "-1"}, {"--public-host"}, {"--request-log", "syslog"}, {"--request-log"},
      {"--unanswered-session-timeout", "36001"}, {"--proxy-protocol-from"}, {"--trusted-proxies"}};
  for (const auto& args : refused) EXPECT_THROW(parse(args), EKVException) << args[0];
}

// ---- stopping under load ------------------------------------------------------------------------------------------------

// Standard output while it lives, kept for the test: the stand-alone program prints where it listens there.
class TConsoleCapture : private std::streambuf {
 public:
  TConsoleCapture() : FSaved(std::cout.rdbuf(this)) {}
  ~TConsoleCapture() override { std::cout.rdbuf(FSaved); }

  // The port of the first "Listening on http://address:port/" line; 0 when none came.
  std::uint16_t WaitForPort() {
    constexpr std::string_view prefix = "Listening on http://";
    std::unique_lock lock(FMutex);
    std::size_t at = std::string::npos;
    FChanged.wait_for(lock, SyncLimit, [&] {
      at = FText.find(prefix);
      return at != std::string::npos && FText.find('\n', at) != std::string::npos;
    });
    if (at == std::string::npos) return 0;
    const std::string line = FText.substr(at, FText.find('\n', at) - at);
    const std::size_t colon = line.rfind(':');
    return static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
  }
  std::string Text() {
    std::lock_guard guard(FMutex);
    return FText;
  }
  // Whether AText has been printed ACount times (within the sync limit).
  bool WaitFor(std::string_view AText, int ACount = 1) {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, SyncLimit, [&] { return Occurrences(FText, AText) >= ACount; });
  }

 private:
  int_type overflow(int_type ACh) override {
    if (ACh == traits_type::eof()) return traits_type::not_eof(ACh);
    const char ch = traits_type::to_char_type(ACh);
    xsputn(&ch, 1);
    return ACh;
  }
  std::streamsize xsputn(const char* AData, std::streamsize ACount) override {
    std::lock_guard guard(FMutex);
    FText.append(AData, static_cast<std::size_t>(ACount));
    FChanged.notify_all();
    return ACount;
  }

  std::streambuf* FSaved;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::string FText;
};

// Clients that ping on keep-alive connections until their connection ends; they count complete answers and
// answers that were not a complete 200.
class TPingers {
 public:
  TPingers(std::uint16_t APort, int ACount) {
    for (int i = 0; i < ACount; ++i)
      FThreads.emplace_back([this, APort] {
        try {
          TTestClient client(APort);
          for (;;) {
            auto reply = client.Exchange(Get("/$/ping"));
            if (!reply) return;
            if (reply->result_int() == 200)
              FAnswered.Add();
            else
              ++FWrong;
          }
        } catch (const std::exception&) {
          // A connection refused once the host stops is the end of this client.
        }
      });
  }
  ~TPingers() { Join(); }
  void Join() {
    for (std::thread& thread : FThreads)
      if (thread.joinable()) thread.join();
  }
  bool WaitForAnswers(int ACount) { return FAnswered.WaitFor(ACount); }
  int Answered() const { return FAnswered.Get(); }
  int Wrong() const { return FWrong; }

 private:
  TCount FAnswered;
  std::atomic<int> FWrong{0};
  std::vector<std::thread> FThreads;
};

TEST_F(KVStart, StopsCleanlyWhileRequestsArrive) {
  TKVStart host(Options());
  host.Start();
  const std::uint16_t port = host.Port();
  std::thread loop([&host] { host.Run(); });
  TPingers pingers(port, 8);
  ASSERT_TRUE(pingers.WaitForAnswers(200));
  host.RequestStop();
  loop.join();
  host.Stop();
  pingers.Join();
  EXPECT_EQ(pingers.Wrong(), 0);
  EXPECT_EQ(gServerController, nullptr);
  EXPECT_EQ(GKVServer, nullptr);
  EXPECT_THROW(TTestClient probe(port), std::runtime_error);
}

TEST_F(KVStart, ExecuteStopsOnSIGTERMUnderLoad) {
  // The program binds an ephemeral port and says which on standard output.
  TConsoleCapture console;
  std::vector<std::string> args{"program", "--port", "0", "--threads", "4"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  auto run = std::async(std::launch::async, [&argv] { return TKVStart::Execute(static_cast<int>(argv.size()), argv.data()); });
  const std::uint16_t port = console.WaitForPort();
  if (port == 0) {
    ::kill(::getpid(), SIGTERM);  // the program must end before the test can
    FAIL() << console.Text();
  }
  TPingers pingers(port, 8);
  ASSERT_TRUE(pingers.WaitForAnswers(200));
  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  ASSERT_EQ(run.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(run.get(), 0);
  pingers.Join();
  EXPECT_EQ(pingers.Wrong(), 0);
  EXPECT_EQ(gServerController, nullptr);
}

// A log file that cannot be written (a folder in its place, a full disk) is said at start, once, however many lines
// are lost, and once more when lines reach it again, with the number lost meanwhile: never a line per request.
TEST_F(KVStart, ALogFileThatCannotBeWrittenIsToldOnceAndOnceMoreWhenItCanBe) {
  TScratchDir folder;
  const std::string savedPath = gsAppPath, savedName = gsAppName;
  const std::string log = folder.Path() + "requests.log";
  const struct {
    const char* Name;
    std::function<void()> Break;
    std::string Failure;
  } cases[] = {
      {"a folder in its place", [&log] { std::filesystem::create_directory(log); },
       "Cannot open file \"" + log + "\". Is a directory"},
      {"a full disk", [&log] { std::filesystem::create_symlink("/dev/full", log); },
       "Cannot write to file \"" + log + "\". No space left on device"},
  };
  constexpr int kLost = 3;
  for (const auto& c : cases) {
    c.Break();
    GConfigureStart = [&folder](TKVServerControllerBase& AController) {
      AController.RequestLog = rlFile;
      gsAppPath = folder.Path();
      gsAppName = "requests";
    };
    TConsoleCapture console;
    TKVStartOptions options = Options();
    options.Out = nullptr;
    TKVStart host(options);
    host.Start();
    std::thread loop([&host] { host.Run(); });
    // Whatever was posted before it has gone to the log file (or failed to) once the loop has run this.
    const auto delivered = [&host] {
      std::promise<void> done;
      host.Server()->LogQueue().Post([&done] { done.set_value(); });
      return done.get_future().wait_for(SyncLimit) == std::future_status::ready;
    };
    const auto request = [&host] {
      TTestClient client(host.Port());
      const auto reply = client.Exchange(Get("/$/nosuchcommand"));
      EXPECT_TRUE(reply && reply->result_int() == 500);
    };
    for (int i = 0; i < kLost; ++i) request();
    EXPECT_TRUE(delivered());
    const std::string warning = "Warning: Lines for the log file are lost until it can be written: ";
    std::string text = console.Text();
    EXPECT_EQ(Occurrences(text, warning), 1) << c.Name << "\n" << text;
    EXPECT_NE(text.find(warning + c.Failure + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("A log receiver failed"), std::string::npos) << text;
    EXPECT_EQ(text.find("Unrecognized Command"), std::string::npos) << "the file's lines stay off the console";

    std::filesystem::remove(log);
    request();
    EXPECT_TRUE(delivered());
    host.RequestStop();
    loop.join();
    host.Stop();
    text = console.Text();
    EXPECT_NE(text.find("Warning: The log file " + log + " is written again; " + std::to_string(kLost) +
                        " lines were lost meanwhile."),
              std::string::npos)
        << c.Name << "\n" << text;
    EXPECT_EQ(Occurrences(text, warning), 1) << text;
    EXPECT_EQ(Occurrences(FileContents(log), "Unrecognized Command"), 1) << FileContents(log);
    std::filesystem::remove(log);
  }
  gsAppPath = savedPath;
  gsAppName = savedName;
}

// SIGHUP, as "systemctl reload" sends it, reads the TLS certificate and key again (a pair that cannot be used leaves
// the one in use, and the console says why) and reopens the log file, which a rotation renamed away; the program
// goes on serving. Under systemd the log file goes to the state folder it names.
TEST_F(KVStart, SIGHUPReloadsTheCertificateAndReopensTheLogFile) {
  TTestCertificate first;
  TTestCertificate second;
  const TInstalledCertificate installed;
  const std::string& certFile = installed.CertFile();
  const std::string& keyFile = installed.KeyFile();
  installed.Install(first, first);
  TScratchDir folder;
  const std::string state = folder.Path() + "state";
  std::filesystem::create_directory(state);
  const std::string log = state + "/" + ChangeFileExt(ExtractFileName(GetModuleFileName()), "") + ".log";
  ::setenv("STATE_DIRECTORY", state.c_str(), 1);
  // Without the program's own handler a SIGHUP would end the test program instead of failing the test.
  std::signal(SIGHUP, SIG_IGN);
  TConsoleCapture console;
  std::vector<std::string> args{"program",    "--port",     "0",     "--ssl-port",    std::to_string(FreePort()),
                                "--tls-cert", certFile,     "--tls-key", keyFile,     "--request-log",
                                "file"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  auto run = std::async(std::launch::async, [&argv] { return TKVStart::Execute(static_cast<int>(argv.size()), argv.data()); });
  // However the test ends, the program ends before it (and before its folder goes).
  struct TStopAtEnd {
    std::future<int>& Run;
    ~TStopAtEnd() {
      if (Run.valid() && Run.wait_for(0s) != std::future_status::ready) ::kill(::getpid(), SIGTERM);
      ::unsetenv("STATE_DIRECTORY");
    }
  } stopAtEnd{run};
  const std::uint16_t port = console.WaitForPort();
  ASSERT_NE(port, 0) << console.Text();
  const auto shown = [&args] {
    TTestClient client(static_cast<std::uint16_t>(std::stoi(args[4])));
    return client.StartTls() == "" ? client.PeerCertificate() : std::string("no handshake");
  };
  const auto request = [port](const std::string& APath) {
    TTestClient client(port);
    EXPECT_TRUE(client.Exchange(Get(APath)));
  };
  EXPECT_EQ(shown(), first.Der());
  request("/$/before");

  installed.Install(second, second);
  ASSERT_EQ(::kill(::getpid(), SIGHUP), 0);
  EXPECT_TRUE(console.WaitFor("Reloaded the TLS certificate " + certFile + " and key " + keyFile + ".")) << console.Text();
  EXPECT_TRUE(console.WaitFor("Reopened the log file " + log + ".")) << console.Text();
  EXPECT_EQ(shown(), second.Der());

  std::error_code renamed;
  std::filesystem::rename(log, log + ".1", renamed);
  EXPECT_FALSE(renamed) << "the log file is in the state folder: " << renamed.message();
  installed.Install(first, second);  // a key that is not the certificate's
  request("/$/after");
  ASSERT_EQ(::kill(::getpid(), SIGHUP), 0);
  EXPECT_TRUE(console.WaitFor("Reopened the log file " + log + ".", 2)) << console.Text();
  EXPECT_NE(console.Text().find("The TLS certificate in use stays: Cannot load TLS private key '" + keyFile + "'"),
            std::string::npos)
      << console.Text();
  EXPECT_EQ(shown(), second.Der());

  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  ASSERT_EQ(run.wait_for(SyncLimit), std::future_status::ready);
  EXPECT_EQ(run.get(), 0);
  const std::string rotated = FileContents(log + ".1");
  const std::string current = FileContents(log);
  EXPECT_NE(rotated.find("BEFORE"), std::string::npos) << rotated;
  EXPECT_EQ(rotated.find("AFTER"), std::string::npos) << rotated;
  EXPECT_NE(current.find("AFTER"), std::string::npos) << current;
  EXPECT_EQ(current.find("BEFORE"), std::string::npos) << current;
}

TEST(KVStartCommandLine, HelpListsEverySwitchWithItsDefaultAndStartsNothing) {
  std::string program = "program";
  std::string help = "--help";
  std::vector<char*> argv{program.data(), help.data()};
  EXPECT_TRUE(TKVStart::ParseCommandLine(2, argv.data()).Help);
  TConsoleCapture console;
  EXPECT_EQ(TKVStart::Execute(2, argv.data(), "  --own  the program's own\n"), 0);
  const std::string text = console.Text();
  EXPECT_TRUE(text.starts_with("Usage: program [switch ...]\n  --own  the program's own\n")) << text;
  for (const char* name : {"--port N", "--ssl-port N", "--threads N", "--workers N", "--max-connections N",
                           "--max-connections-per-address N", "--body-memory N", "--max-sessions N",
                           "--session-starts-per-second N", "--session-timeout N", "--tls-cert FILE",
                           "--tls-key FILE", "--max-sessions-per-address N", "--public-host HOST",
                           "--unanswered-session-timeout N", "--help"})
    EXPECT_NE(text.find(std::string("  ") + name + " "), std::string::npos) << name;
  EXPECT_NE(text.find("(0 to 65535; default: the controller's Port)"), std::string::npos) << text;
  EXPECT_NE(text.find("else 10000)"), std::string::npos) << text;
  EXPECT_EQ(text.find("Listening"), std::string::npos) << "nothing was started";
}

}  // namespace
}  // namespace korvella::test
