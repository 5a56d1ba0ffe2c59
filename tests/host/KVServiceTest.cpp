// The service mode: the unit file the install switch prints, the notifications systemd gets through its notify
// socket around a SIGTERM stop, and the failure exit when the application cannot be created.
#include "TestSync.h"

#include "Lib/core/KVGlobal.h"
#include "Lib/server/KVServerControllerBase.h"
#include "host/KVService.h"
#include "host/KVStart.h"
#include "platform/classes/FormReader.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/SysUtils.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace korvella::test {
namespace {

class TServiceTestController : public TKVServerControllerBase {
 public:
  KV_CLASS(TServiceTestController, TKVServerControllerBase)
};

// An application whose creation fails.
class TFailingController : public TKVServerControllerBase {
 public:
  KV_CLASS(TFailingController, TKVServerControllerBase)
  void AfterConstruction() override {
    inherited::AfterConstruction();
    throw Exception("the database is not there");
  }
};

// An application that describes itself when it is created.
class TDescribedController : public TKVServerControllerBase {
 public:
  KV_CLASS(TDescribedController, TKVServerControllerBase)
  void ControllerCreate(TObject* /*Sender*/) {
    DisplayName = "Contacts";
    Description = "The contacts of the sales team";
  }
  KV_PUBLISHED_METHOD(ControllerCreate)
};

constexpr std::string_view kServiceResource =
    "object ServiceTestController: TServiceTestController\n  AppName = 'Service Test'\nend\n";
constexpr std::string_view kFailingResource =
    "object FailingController: TFailingController\n  AppName = 'Failing'\nend\n";
constexpr std::string_view kDescribedResource =
    "object DescribedController: TDescribedController\n  AppName = 'Described'\n  OnCreate = ControllerCreate\nend\n";
const TResourceBlob kServiceBlobs[] = {{"TServiceTestController", kServiceResource},
                                {"TFailingController", kFailingResource},
                                {"TDescribedController", kDescribedResource}};

// systemd's side of the notify socket: a datagram socket whose path the program finds in NOTIFY_SOCKET.
class TNotifySocket {
 public:
  TNotifySocket() {
    FPath = (std::filesystem::temp_directory_path() / ("kvnotify-" + std::to_string(::getpid()))).string();
    std::filesystem::remove(FPath);
    FHandle = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    FPath.copy(address.sun_path, sizeof(address.sun_path) - 1);
    EXPECT_EQ(::bind(FHandle, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::setenv("NOTIFY_SOCKET", FPath.c_str(), 1);
  }
  ~TNotifySocket() {
    ::unsetenv("NOTIFY_SOCKET");
    ::close(FHandle);
    std::filesystem::remove(FPath);
  }
  // The next notification; "" when none comes within the sync limit (or AWaitMs when given).
  std::string Next(int AWaitMs = static_cast<int>(std::chrono::milliseconds(SyncLimit).count())) {
    pollfd wait{FHandle, POLLIN, 0};
    if (::poll(&wait, 1, AWaitMs) <= 0) return {};
    char buffer[512];
    const ssize_t got = ::recv(FHandle, buffer, sizeof(buffer), 0);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
  }

 private:
  std::string FPath;
  int FHandle = -1;
};

// Standard output while it lives: the program says there where it listens, and prints the unit file.
class TStdout {
 public:
  TStdout() : FSaved(std::cout.rdbuf(FText.rdbuf())) {}
  ~TStdout() { std::cout.rdbuf(FSaved); }
  std::string Text() const { return FText.str(); }

 private:
  std::ostringstream FText;
  std::streambuf* FSaved;
};

int Execute(std::vector<std::string> AArgs) {
  std::vector<char*> argv;
  for (std::string& arg : AArgs) argv.push_back(arg.data());
  return TKVStart::Execute(static_cast<int>(argv.size()), argv.data());
}

class KVService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterResourceModule("kvservicetest", kServiceBlobs);
    AddFormResourceModule("kvservicetest");
    RegisterClass(&TServiceTestController::StaticClass());
    RegisterClass(&TFailingController::StaticClass());
    RegisterClass(&TDescribedController::StaticClass());
  }
  void TearDown() override { gServerControllerClass = nullptr; }
};

TEST_F(KVService, ReadyAfterStartThenStoppingOnSIGTERMAndACleanExit) {
  gServerControllerClass = &TServiceTestController::StaticClass();
  TNotifySocket systemd;
  auto run = std::async(std::launch::async, [] { return Execute({"program", "--service", "--port", "0"}); });
  ASSERT_EQ(systemd.Next(), "READY=1");
  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  EXPECT_EQ(systemd.Next(), "STOPPING=1");
  ASSERT_EQ(run.wait_for(SyncLimit), std::future_status::ready);
  EXPECT_EQ(run.get(), 0);
  EXPECT_EQ(gServerController, nullptr);
}

TEST_F(KVService, AnApplicationThatCannotBeCreatedGivesAFailureExitAndNoReadiness) {
  gServerControllerClass = &TFailingController::StaticClass();
  TNotifySocket systemd;
  EXPECT_EQ(Execute({"program", "--service", "--port", "0"}), 1);
  EXPECT_EQ(systemd.Next(0), "");
  EXPECT_EQ(gServerController, nullptr);
}

// The service runs in a state folder of its own, which it may write (its program folder is read-only to it): the
// files its switches name are written with their full paths, whatever folder the unit was printed in.
TEST_F(KVService, TheInstallSwitchPrintsAUnitThatRunsTheProgramAsAService) {
  TStdout out;
  ASSERT_EQ(Execute({"program", "--port", "8080", "--print-service-unit", "--tls-cert", "my cert's \"x\".pem",
                     "--tls-key", "/etc/keys/k.pem"}),
            0);
  const std::string unit = out.Text();
  const std::string program = GetModuleFileName();
  const std::string folder = std::filesystem::current_path().string();
  EXPECT_NE(unit.find("ExecStart=\"" + program + "\" \"--port\" \"8080\" \"--tls-cert\" \"" + folder +
                      "/my cert's \\\"x\\\".pem\" \"--tls-key\" \"/etc/keys/k.pem\" --service\n"),
            std::string::npos)
      << unit;
  const std::string name = ChangeFileExt(ExtractFileName(program), "");
  for (const std::string& line : {std::string("Type=notify"), std::string("Restart=on-failure"),
                                 std::string("ExecReload=/bin/kill -HUP $MAINPID"), "StateDirectory=" + name,
                                 "WorkingDirectory=%S/" + name, std::string("LimitNOFILE=65536")})
    EXPECT_NE(unit.find("\n" + line + "\n"), std::string::npos) << line << "\n" << unit;
  EXPECT_NE(unit.find("[Install]\nWantedBy=multi-user.target\n"), std::string::npos);
  EXPECT_EQ(unit.find("AmbientCapabilities="), std::string::npos) << "port 8080 needs no capability";
  EXPECT_EQ(gServerController, nullptr) << "printing the unit starts nothing";

  // More connections than the default open-file limit holds raise it, with room for the application's files; the
  // HTTPS port 443 needs the one capability that binds it.
  TStdout more;
  ASSERT_EQ(Execute({"program", "--max-connections", "200000", "--ssl-port", "443", "--print-service-unit"}), 0);
  EXPECT_NE(more.Text().find("\nLimitNOFILE=201024\n"), std::string::npos) << more.Text();
  EXPECT_NE(more.Text().find("\nAmbientCapabilities=CAP_NET_BIND_SERVICE\nCapabilityBoundingSet=CAP_NET_BIND_SERVICE\n"),
            std::string::npos)
      << more.Text();
}

// The unit says what the application says of itself: its display name and description as its creation sets them;
// the program's name only when no application is registered.
TEST_F(KVService, TheUnitIsDescribedByTheApplicationsDisplayNameAndDescription) {
  const std::string program = ChangeFileExt(ExtractFileName(GetModuleFileName()), "");
  const struct {
    TClass Controller;
    std::string Description;
  } cases[] = {
      {nullptr, "Korvella application " + program},
      {&TServiceTestController::StaticClass(), "Korvella Application"},
      {&TDescribedController::StaticClass(), "Contacts: The contacts of the sales team"},
  };
  for (const auto& c : cases) {
    gServerControllerClass = c.Controller;
    TStdout out;
    ASSERT_EQ(Execute({"program", "--print-service-unit"}), 0);
    EXPECT_NE(out.Text().find("\nDescription=" + c.Description + "\n"), std::string::npos) << out.Text();
    EXPECT_EQ(gServerController, nullptr) << "the application made for its texts is gone again";
  }
}

TEST(KVServiceUnit, ValuesThatWouldBreakTheUnitAreRefused) {
  struct TCase {
    TKVServiceUnit Unit;
    bool Valid;
  };
  const TCase cases[] = {
      {{"app", "An app", {"/usr/bin/app"}, 30, "app", 0}, true},
      {{"app@1", "x", {"/usr/bin/app", "100%", "$HOME"}, 30, "", 0}, true},
      {{"../app", "x", {"/usr/bin/app"}, 30, "", 0}, false},
      {{"", "x", {"/usr/bin/app"}, 30, "", 0}, false},
      {{"app", "two\nlines", {"/usr/bin/app"}, 30, "", 0}, false},
      {{"app", "x", {"/usr/bin/app", "a\nExecStartPre=/bin/evil"}, 30, "", 0}, false},
      {{"app", "x", {"/usr/bin/app"}, 30, "../../etc", 0}, false},
      {{"app", "x", {"/usr/bin/app"}, 30, "app\nExecStartPre=/bin/evil", 0}, false},
  };
  for (const TCase& c : cases) {
    if (c.Valid)
      EXPECT_NO_THROW(TSWServiceModule::UnitFile(c.Unit)) << c.Unit.Name;
    else
      EXPECT_THROW(TSWServiceModule::UnitFile(c.Unit), Exception) << c.Unit.Name;
  }
  // "%" and "$" reach the program as written: the unit parser would expand them otherwise.
  EXPECT_NE(TSWServiceModule::UnitFile(cases[1].Unit).find("\"100%%\" \"$$HOME\""), std::string::npos);
  // So does an application's description: "%n" would become the unit's name, "%o" the system's.
  const TKVServiceUnit described{"app", "Sales 100%online (%n)", {"/usr/bin/app"}};
  EXPECT_NE(TSWServiceModule::UnitFile(described).find("\nDescription=Sales 100%%online (%%n)\n"), std::string::npos)
      << TSWServiceModule::UnitFile(described);
}

TEST(KVServiceUnit, InstalledUnitsAreFoundByName) {
  EXPECT_FALSE(TSWServiceModule::StartService("korvella-no-such-unit"));
  EXPECT_FALSE(TSWServiceModule::StartService("../../../etc/passwd"));
}

TEST(KVServiceUnit, NoNotificationOutsideSystemd) {
  ::unsetenv("NOTIFY_SOCKET");
  EXPECT_FALSE(TSWServiceModule::NotifyReady());
  EXPECT_FALSE(TSWServiceModule::NotifyStopping());
}

}  // namespace
}  // namespace korvella::test
