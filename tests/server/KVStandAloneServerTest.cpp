// The stand-alone server component: start URLs, who owns the log hooks, the banner, the log and byte events, the
// session count under many threads, and the browser launcher's argument vector.
#include "Lib/server/KVStandAloneServer.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Lib/core/KVGlobal.h"
#include "Lib/server/KVServer.h"
#include "platform/rtl/SysUtils.h"
#include "tests/server/KVSessionTestSupport.h"

namespace korvella::test {
namespace {

// Each test starts with no global log hooks, so that the first component it makes can install its
// own. The host's hooks are saved and put back when the test ends.
class StandAloneServer : public SessionFixture {
 protected:
  // A component installs itself only when it finds no log hook set
  // (ALogHookSetByTheHostIsLeftAlone shows this), so the host's hooks are moved aside and cleared
  // before any component is made.
  void SetUp() override {
    SessionFixture::SetUp();
    FSavedLog = std::move(GLogProcedure);
    FSavedBytes = std::move(GLogBytesProcedure);
    GLogProcedure = nullptr;
    GLogBytesProcedure = nullptr;
  }
  // The components are destroyed first, so the installed one takes its hooks away before the
  // checks run. The saved hooks go back only after the checks; otherwise the checks would see the
  // host's hooks.
  void TearDown() override {
    Components.clear();
    EXPECT_FALSE(GLogProcedure) << "the installing component takes its hooks with it";
    EXPECT_FALSE(GLogBytesProcedure);
    GLogProcedure = std::move(FSavedLog);
    GLogBytesProcedure = std::move(FSavedBytes);
    SessionFixture::TearDown();
  }

  // A component that logs into Lines; kept until the end of the test.
  TKVStandAloneServer& Make(TKVBoundPorts APorts = {}) {
    // Each callback records into its own vector: log lines in Lines, per-reply byte counts in
    // Bytes, running totals in Totals. APorts is passed on as the ports the host really bound.
    Components.emplace_back(TKVStandAloneServer::Create(
        nullptr, [this](TObject*, const std::string& ALine) { Lines.push_back(ALine); },
        [this](TObject*, int ABytes) { Bytes.push_back(ABytes); },
        [this](TObject*, int ATotal) { Totals.push_back(ATotal); }, APorts));
    // The reference stays valid only while Components owns the component, that is until a test
    // calls clear or pop_back, or TearDown runs.
    return *Components.back();
  }
  // The installing component frees the controller (made first when there is none): the fixture no longer does.
  TKVStandAloneServer& MakeOwningController(TKVBoundPorts APorts = {}) {
    if (!Controller) MakeController();
    TKVStandAloneServer& component = Make(APorts);
    // Only an installed component frees the controller. The fixture's pointer is released only in
    // that case, so the controller is freed once; a component that did not install leaves the
    // controller with the fixture.
    if (component.Installed()) static_cast<void>(Controller.release());
    return component;
  }

  // Tests clear this earlier when they need to see what destroying a component does.
  std::vector<TOwned<TKVStandAloneServer>> Components;
  std::vector<std::string> Lines;
  std::vector<int> Bytes;
  std::vector<int> Totals;

 private:
  // The host's hooks, set aside in SetUp and restored in TearDown.
  TKVLogProcedure FSavedLog;
  TKVLogBytesProcedure FSavedBytes;
};

TEST_F(StandAloneServer, StartURLFollowsSchemePortsAddressesAndParameters) {
  struct TCase {
    int Port, SSLPort;
    std::string BoundIP;
    bool RunSSL, AskSSL;
    std::string Params;
    TKVBoundPorts Bound;
    std::string Expected;
  };
  // Traced from the cases: port 80 drops out of an http URL, and SSL port 443 drops out of an
  // https one. RunSSL or AskSSL chooses the SSL port and the https scheme. Only the first address
  // of a comma-separated BoundIP is used, and an IPv6 address is put in brackets. Params follow a
  // '?'.
  const TCase cases[] = {
      {80, 0, "", false, false, "", {}, "http://127.0.0.1/$/start"},
      {8888, 0, "", false, false, "", {}, "http://127.0.0.1:8888/$/start"},
      {8888, 443, "", false, true, "", {}, "https://127.0.0.1/$/start"},
      {8888, 8443, "", true, false, "", {}, "https://127.0.0.1:8443/$/start"},
      {8888, 0, "10.1.2.3, 10.1.2.4", false, false, "", {}, "http://10.1.2.3:8888/$/start"},
      {8888, 0, "::1", false, false, "", {}, "http://[::1]:8888/$/start"},
      {8888, 0, "", false, false, "a=1&b=2", {}, "http://127.0.0.1:8888/$/start?a=1&b=2"},
      // The port the host really bound wins over the setting (an ephemeral port, 0 in the setting).
      {0, 0, "", false, false, "", {41234, -1}, "http://127.0.0.1:41234/$/start"},
      {0, 0, "", true, false, "", {41234, 41235}, "https://127.0.0.1:41235/$/start"},
  };
  TKVServerControllerBase& controller = MakeController();
  // Because a hook is already set, no component made in the loop installs, so none frees the
  // controller that MakeController left with the fixture.
  GLogProcedure = [](const std::string&, bool) {};  // the components leave the controller to the fixture
  for (const TCase& c : cases) {
    // One controller serves every case: each case rewrites its settings and then makes a fresh
    // component that reads them.
    controller.Port = c.Port;
    controller.SSLOptions()->Port = c.SSLPort;
    controller.BoundIP = c.BoundIP;
    TKVStandAloneServer& component = Make(c.Bound);
    component.RunSSL = c.RunSSL;
    component.Params = c.Params;
    EXPECT_EQ(component.StartURL(c.AskSSL), c.Expected) << c.Port << " " << c.BoundIP << " " << c.Params;
    // The component is freed before the next case, so at most one exists at a time.
    Components.clear();
  }
  // The hook is cleared so that TearDown's check that no hook is left passes.
  GLogProcedure = nullptr;
}

// With no controller made, StartURL has nothing to build from and returns an empty string.
TEST_F(StandAloneServer, NoStartURLWithoutAController) { EXPECT_EQ(Make().StartURL(false), ""); }

TEST_F(StandAloneServer, OnlyTheFirstComponentTakesTheHooksAndOnlyItFreesTheController) {
  TKVStandAloneServer& first = MakeOwningController();
  ASSERT_TRUE(first.Installed());
  ASSERT_TRUE(GLogProcedure);
  // The first component's hooks are already set, so this one does not install.
  TKVStandAloneServer& second = Make();
  EXPECT_FALSE(second.Installed());

  // The hooks reach the first component, whatever the second one's settings.
  Lines.clear();
  // Calling the global hook directly shows which component it is bound to.
  GLogProcedure("to the first", false);
  ASSERT_EQ(Lines, std::vector<std::string>{"to the first"});

  // pop_back removes the component made last, which is the second one.
  Components.pop_back();  // the second goes: hooks and controller stay
  EXPECT_TRUE(GLogProcedure);
  EXPECT_NE(gServerController, nullptr);
  Components.clear();  // the first goes: it frees the controller and takes its hooks away
  EXPECT_EQ(gServerController, nullptr);
  EXPECT_FALSE(GLogProcedure);
  // The installed component also clears the session-create hook it set on GSessions.
  EXPECT_FALSE(GSessions->OnCreate);
}

TEST_F(StandAloneServer, ALogHookSetByTheHostIsLeftAlone) {
  bool called = false;
  GLogProcedure = [&called](const std::string&, bool) { called = true; };
  // The component is not installed, so MakeOwningController leaves the controller with the
  // fixture.
  TKVStandAloneServer& component = MakeOwningController();
  EXPECT_FALSE(component.Installed());
  EXPECT_TRUE(Lines.empty()) << "no banner from a component that is not installed";
  Components.clear();
  ASSERT_TRUE(GLogProcedure);
  GLogProcedure("x", false);
  EXPECT_TRUE(called);
  // The host hook is cleared here; otherwise TearDown's check would fail.
  GLogProcedure = nullptr;
}

TEST_F(StandAloneServer, TheBannerNamesVersionDateAndPorts) {
  struct TCase {
    int Port, SSLPort;
    std::vector<std::string> PortLines;
  };
  const TCase cases[] = {
      {8888, 0, {"HTTP Port: 8888"}},
      {0, 0, {"Warning: Port has been assigned by system."}},
      {8888, 8443, {"HTTP Port: 8888", "HTTPS Port: 8443"}},
  };
  for (const TCase& c : cases) {
    // A fresh controller is made each round, because the installed component of the previous round
    // freed the last one.
    TKVServerControllerBase& controller = MakeController();
    controller.Port = c.Port;
    controller.SSLOptions()->Port = c.SSLPort;
    Lines.clear();
    // The banner is logged into Lines when the component installs.
    MakeOwningController();
    // The expected banner is a blank line, the version line and the build date, then the port
    // lines, then a blank line, a dashed rule and a blank line.
    std::vector<std::string> expected{"", "Korvella Version: 11.0.64", "Build Date: " + TKVStandAloneServer::BuildDate()};
    expected.insert(expected.end(), c.PortLines.begin(), c.PortLines.end());
    expected.insert(expected.end(), {"", "---------------------", ""});
    EXPECT_EQ(Lines, expected) << c.Port;
    Components.clear();
  }
  // Only the length of BuildDate is checked: it must have as many characters as the sample string,
  // 12.
  EXPECT_EQ(TKVStandAloneServer::BuildDate().size(), std::string("Dec 14, 2026").size());
}

TEST_F(StandAloneServer, DetailedLinesNeedDebugLogAndByteCountsAlwaysAddUp) {
  TKVStandAloneServer& component = MakeOwningController();
  Lines.clear();
  // Without DebugLog, a line marked as detailed is dropped; the line that follows is always
  // logged.
  component.Log("detail", true);
  component.Log("always", false);
  // Without DebugLog, byte counts reach only the total event: 100, then 100 + 50 = 150.
  component.LogBytes(100);
  component.LogBytes(50);
  EXPECT_EQ(Lines, std::vector<std::string>{"always"});
  EXPECT_TRUE(Bytes.empty()) << "per-reply counts only with DebugLog";
  EXPECT_EQ(Totals, (std::vector<int>{100, 150}));

  component.DebugLog = true;
  component.Log("detail", true);
  // Adding INT_MAX - 10 to the total of 150 would overflow int, so the total restarts at this
  // count.
  component.LogBytes(INT_MAX - 10);  // the total would overflow: it starts again at this count
  EXPECT_EQ(Lines.back(), "detail");
  EXPECT_EQ(Bytes, std::vector<int>{INT_MAX - 10});
  EXPECT_EQ(component.TotalBytes(), INT_MAX - 10);

  // ClearSessions also resets the byte total to zero.
  component.ClearSessions();
  EXPECT_EQ(component.TotalBytes(), 0);
}

TEST_F(StandAloneServer, SessionsMadeAndFreedOnManyThreadsLeaveACountOfZero) {
  TKVStandAloneServer& component = MakeOwningController();
  // The counters are atomic because the handlers may be called from the eight worker threads at
  // once.
  std::atomic<int> opened{0}, closed{0};
  component.OnNewSession = [&opened](TObject*) { ++opened; };
  component.OnCloseSession = [&closed](TObject*) { ++closed; };
  constexpr int kThreads = 8;
  constexpr int kRounds = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < kRounds; ++i) {
        TKVApplication* session = RegisteredSession();
        // Each session is ended through GSessions by its AppID, and each Terminate must succeed.
        EXPECT_TRUE(GSessions->Terminate(session->AppID()));
      }
    });
  for (std::thread& thread : threads) thread.join();
  // 8 threads × 50 rounds make 400 sessions; each must be counted once when opened and once when
  // closed, and the count must end at zero.
  EXPECT_EQ(component.SessionCount(), 0);
  EXPECT_EQ(opened.load(), kThreads * kRounds);
  EXPECT_EQ(closed.load(), kThreads * kRounds);
}

TEST_F(StandAloneServer, SessionEventsRunOnTheMainThreadQueueAndNotAfterTheComponentWent) {
  TKVStandAloneServer& component = MakeOwningController();
  // Once a TKVServer exists, session events are queued on its log queue instead of running on the
  // thread that made the session.
  TOwned<TKVServer> server = TComponent::Create<TKVServer>();
  int opened = 0;
  component.OnNewSession = [&opened](TObject* ASender) {
    EXPECT_NE(ASender, nullptr);
    ++opened;
  };
  // The session is made on another thread, and that thread is joined before the checks.
  std::thread([] { RegisteredSession(); }).join();
  EXPECT_EQ(component.SessionCount(), 1) << "the count is at once";
  EXPECT_EQ(opened, 0) << "the event waits for the main thread";
  // Draining the queue on the test's thread runs the queued OnNewSession.
  server->LogQueue().Drain();
  EXPECT_EQ(opened, 1);

  std::thread([] { RegisteredSession(); }).join();
  // The second session's event is still in the queue when the component goes.
  Components.clear();  // frees the controller and the sessions
  server->LogQueue().Drain();
  EXPECT_EQ(opened, 1) << "an event queued for a component that is gone is dropped";
}

// A folder of fake browsers: each writes its arguments, one a line, into a file beside it.
class BrowserFolder {
 public:
  // "bin" is added to Root with no separator in between.
  explicit BrowserFolder(const std::string& ARoot) : Folder(ARoot + "bin") { std::filesystem::create_directories(Folder); }
  std::string Add(const std::string& AName) {
    const std::string path = Folder + "/" + AName;
    // The script writes one argument per line to a temporary file and then moves it to
    // "<path>.args", so a reader never finds a half-written file.
    WriteWholeFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n/bin/mv \"$0.args.tmp\" \"$0.args\"\n");
    ::chmod(path.c_str(), 0755);
    // The full path is returned, which is what the launcher is expected to pass for a browser it
    // finds on PATH.
    return path;
  }
  // What the fake browser was started with, once it has written it.
  static std::string ArgumentsOf(const std::string& APath) {
    const std::string file = APath + ".args";
    // The loop polls every 10 ms, up to 1000 times (about 10 s), and then reads the file whether
    // or not it has appeared.
    for (int i = 0; i < 1000 && !std::filesystem::exists(file); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReadWholeFile(file);
  }
  std::string Folder;
};

TEST_F(StandAloneServer, BrowsersGetTheURLAsOneArgumentOfAVectorAndFailuresRaise) {
  TKVServerControllerBase& controller = MakeController();
  controller.Port = 8080;
  BrowserFolder browsers(Root);
  const std::string firefox = browsers.Add("firefox");
  const std::string savedPath = GetEnvironmentVariable("PATH");
  // PATH holds the fake-browser folder and a folder that does not exist. TRestorePath puts the old
  // PATH back when the scope ends, even if an assertion returns early.
  setenv("PATH", (browsers.Folder + ":/nonexistent").c_str(), 1);
  struct TRestorePath {
    std::string Path;
    ~TRestorePath() { setenv("PATH", Path.c_str(), 1); }
  } restore{savedPath};

  TKVStandAloneServer& component = MakeOwningController();
  // Params full of shell metacharacters must reach the launcher unchanged, inside the single URL
  // element.
  component.Params = "a='1'; touch x&b=$(id)";
  const std::string url = "http://127.0.0.1:8080/$/start?a='1'; touch x&b=$(id)";
  std::vector<std::vector<std::string>> launched;
  // The stub launcher records each argument vector and returns 0, which Run treats as success.
  component.Launcher = [&launched](const std::vector<std::string>& AArgs) {
    launched.push_back(AArgs);
    return 0;
  };
  struct TCase {
    TKVWebBrowser Browser;
    std::vector<std::string> Args;
  };
  // Traced: the default browser gets a bare program name; a browser found on PATH gets its full
  // path, with "-url" before the URL; a browser that is not found keeps its bare name.
  const TCase cases[] = {
      {wbDefault, {"xdg-open", url}},
      {wbFirefox, {firefox, "-url", url}},
      {wbIE, {"x-www-browser", url}},  // not on PATH: its name is kept, and starting it fails below
  };
  for (const TCase& c : cases) {
    launched.clear();
    component.RunIn = c.Browser;
    component.Run();
    EXPECT_EQ(launched, std::vector<std::vector<std::string>>{c.Args});
  }

  // With the stub launcher still set, Run is expected to throw with error 2 when no program for
  // the browser is found.
  component.RunIn = wbOpera;  // none on PATH
  try {
    component.Run();
    ADD_FAILURE() << "no browser, no failure";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message, "Error 2 while launching browser.");
  }
  // A launcher that returns non-zero makes Run throw, with that number in the message.
  component.Launcher = [](const std::vector<std::string>&) { return 13; };
  component.RunIn = wbDefault;
  try {
    component.Run();
    ADD_FAILURE() << "a failed launch is no success";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message, "Error 13 while launching browser.");
  }
}

// The real launcher is kept here. The fake browser records the arguments it really received, so
// quotes, semicolons and backticks that arrive literally show that no shell parsed the URL.
TEST_F(StandAloneServer, TheRealLauncherPassesNoShellAndReportsAMissingProgram) {
  TKVServerControllerBase& controller = MakeController();
  controller.Port = 8080;
  BrowserFolder browsers(Root);
  const std::string firefox = browsers.Add("firefox");
  const std::string savedPath = GetEnvironmentVariable("PATH");
  // PATH holds only the folder, so only the fake browser can be found.
  setenv("PATH", browsers.Folder.c_str(), 1);
  struct TRestorePath {
    std::string Path;
    ~TRestorePath() { setenv("PATH", Path.c_str(), 1); }
  } restore{savedPath};

  TKVStandAloneServer& component = MakeOwningController();
  component.Params = "q=\"x\";rm -rf y`id`";
  component.RunIn = wbFirefox;
  component.Run();
  EXPECT_EQ(BrowserFolder::ArgumentsOf(firefox), "-url\nhttp://127.0.0.1:8080/$/start?q=\"x\";rm -rf y`id`\n");

  component.RunIn = wbIE;  // x-www-browser is not in the folder
  // The real launcher fails on the missing program, and Run raises an exception.
  EXPECT_THROW(component.Run(), Exception);
}

// Traced: a switch takes one or two leading dashes, its case is ignored and the whole name must
// match. Args[0] is the program's name and is never matched. FindOnPath searches only absolute
// folders and refuses a name that contains a path.
TEST(StandAloneServerHelpers, CommandLineSwitchesAndPathSearch) {
  struct TCase {
    std::vector<std::string> Args;
    bool Found;
  };
  const TCase cases[] = {
      {{"prog", "-LaunchBrowser"}, true},
      {{"prog", "--launchbrowser"}, true},
      {{"prog", "--port", "0", "-LAUNCHBROWSER"}, true},
      {{"prog", "LaunchBrowser"}, false},  // not a switch
      {{"prog", "-LaunchBrowserSSL"}, false},
      {{"-LaunchBrowser"}, false},  // the program's own name
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TKVStandAloneServer::FindCmdLineSwitch(c.Args, "LaunchBrowser"), c.Found) << c.Args.back();

  EXPECT_EQ(TKVStandAloneServer::FindOnPath("sh", "relative:/nonexistent:/bin"), "/bin/sh");
  EXPECT_EQ(TKVStandAloneServer::FindOnPath("sh", "bin:."), "") << "relative folders are not searched";
  EXPECT_EQ(TKVStandAloneServer::FindOnPath("../sh", "/bin"), "");
}

}  // namespace
}  // namespace korvella::test
