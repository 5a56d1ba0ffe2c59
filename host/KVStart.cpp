// The stand-alone hosting program (see KVStart.h): unit start-up and shutdown, the host's hooks, the listeners in
// front of the dispatcher, the console log and the signal-driven stop.
#include "host/KVStart.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "Lib/addons/KVAddons.h"
#include "Lib/content/KVContentBase.h"
#include "Lib/controls/KVControls.h"
#include "Lib/forms/KVAppForm.h"
#include "Lib/forms/KVBaseControl.h"
#include "Lib/forms/KVColor.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVCompress.h"
#include "Lib/server/KVFileParser.h"
#include "Lib/server/KVFormListManager.h"
#include "Lib/server/KVPublicHost.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVProtocol.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVAuther.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVStandAloneServer.h"
#include "Lib/server/KVTestFramework.h"
#include "Lib/server/KVURLResponder.h"
#include "Lib/core/KVStrings.h"
#include "Lib/core/KVSystem.h"
#include "Lib/core/KVUtils.h"
#include "host/HttpListener.h"
#include "host/KVHostSetup.h"
#include "host/KVService.h"
#include "platform/rtl/Escape.h"
#include "platform/classes/Classes.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/HeapRelease.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"
#include "platform/web/WebRequest.h"
#include "platform/web/WebResponse.h"

namespace korvella {

namespace {

constexpr std::string_view kDefaultAddress = "127.0.0.1";
constexpr int kMinThreads = 4;
constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * 1024;
// The main loop delivers the log this often. It does not wait on the log queue itself: that would wake it for
// every reply's byte count, a thread switch per request under load.
constexpr std::chrono::milliseconds kLogInterval{50};
// Every so many deliveries (about a second) the main loop hands its allocator cache back.
constexpr int kCacheReleaseRounds = 20;

constexpr std::string_view kListening = "Listening on ";
constexpr std::string_view kNoControllerClass = "No server controller class has been registered.";
constexpr std::string_view kNoCertificate =
    "An HTTPS port is set (%d) but no certificate: give --tls-cert and --tls-key.";
constexpr std::string_view kBadPort = "%d is not a port number.";
constexpr std::string_view kBadSwitch = "Unknown command-line switch \"%s\".";
constexpr std::string_view kBadValue = "The switch %s needs a whole number from %d to %d.";
constexpr std::string_view kMissingValue = "The switch %s needs a value.";
constexpr std::string_view kBadPublicHost =
    "The public host \"%s\" is no host name (name, name:port or https://name[:port]).";
constexpr std::string_view kLogFailure = "A log receiver failed: ";
constexpr std::string_view kCaps =
    "Connections: at most %d at once, %d from one client address (open-file limit %s).";
constexpr std::string_view kCapLowered =
    "%d connections were asked for, but the open-file limit (%s) leaves room for %d; raise it (ulimit -n, "
    "LimitNOFILE= in a service unit).";
constexpr std::string_view kAddressCapLowered =
    "%d connections from one client address were asked for, but one address may hold at most a tenth of all "
    "connections: %d.";
constexpr std::string_view kNoLimit = "none";
constexpr std::string_view kWarning = "Warning: ";
// The switches the stand-alone component reads from the command line itself.
constexpr std::string_view kComponentSwitches[] = {"LaunchBrowser", "LaunchBrowserSSL", "Minimize"};
constexpr std::string_view kPrintServiceUnit = "--print-service-unit";
// A service stops within this once SIGTERM came: systemd's stop time-out is the hard bound behind it.
constexpr std::chrono::seconds kServiceStopGrace{5};
constexpr std::string_view kServiceDescription = "Korvella application ";
// The open files a service may hold: room for the default connection cap and the application's own files, or more
// when the switches ask for more connections.
constexpr int kServiceOpenFiles = 65536;
constexpr int kServiceFileReserve = 1024;
// Ports below it are bound only with a capability the service is then given.
constexpr int kFirstUnprivilegedPort = 1024;
// Where systemd names the state folder it made for the service (StateDirectory=): its first entry when it lists
// several, separated by ":".
constexpr const char* kStateDirectoryVariable = "STATE_DIRECTORY";
constexpr std::string_view kCertificateReloaded = "Reloaded the TLS certificate %s and key %s.";
constexpr std::string_view kCertificateKept = "The TLS certificate in use stays: %s";
constexpr std::string_view kLogReopened = "Reopened the log file %s.";
constexpr std::string_view kLogExtension = "log";

// The first address of the controller's BoundIP (a comma-separated list), else the loopback address.
std::string BindAddress(const TKVServerControllerBase& AController) {
  std::string bound = AController.BoundIP;
  const std::string first = Trim(Fetch(bound, ","));
  return first.empty() ? std::string(kDefaultAddress) : first;
}

std::string URLOf(std::string_view AScheme, const std::string& AAddress, std::uint16_t APort) {
  const std::string host = AAddress.find(':') != std::string::npos ? "[" + AAddress + "]" : AAddress;
  return std::string(AScheme) + "://" + host + ":" + IntToStr(APort) + "/";
}

int SwitchNumber(int AArgC, char** AArgV, int& AIndex, std::string_view AName, int AMin, int AMax) {
  if (AIndex + 1 >= AArgC) throw EKVException(Format(kMissingValue, std::string(AName)));
  int value = 0;
  if (!TryStrToInt(AArgV[++AIndex], value) || value < AMin || value > AMax)
    throw EKVException(Format(kBadValue, std::string(AName), AMin, AMax));
  return value;
}

std::string SwitchText(int AArgC, char** AArgV, int& AIndex, std::string_view AName) {
  if (AIndex + 1 >= AArgC) throw EKVException(Format(kMissingValue, std::string(AName)));
  return AArgV[++AIndex];
}

bool IsComponentSwitch(std::string_view AArg) {
  if (!AArg.starts_with('-')) return false;
  AArg.remove_prefix(AArg.starts_with("--") ? 2 : 1);
  return std::any_of(std::begin(kComponentSwitches), std::end(kComponentSwitches),
                     [AArg](std::string_view ASwitch) { return SameText(AArg, ASwitch); });
}

// The switches of the stand-alone program, with what each sets, its range and what holds without it.
struct TNumberSwitch {
  std::string_view Name;
  int TKVStartOptions::*Field;
  int Min;
  int Max;
  std::string_view Help;
  std::string (*Default)();
};
// Defaults that are the listener's are read from it, so that the help says what holds.
std::string Fixed(std::string_view AText) { return std::string(AText); }
const THttpListenerOptions& ListenerDefaults() {
  static const THttpListenerOptions defaults;
  return defaults;
}
constexpr TNumberSwitch kNumberSwitches[] = {
    {"--port", &TKVStartOptions::Port, 0, 65535, "HTTP port; 0 picks a free one",
     [] { return Fixed("the controller's Port"); }},
    {"--ssl-port", &TKVStartOptions::SSLPort, 1, 65535, "HTTPS port",
     [] { return Fixed("the controller's SSL port"); }},
    {"--threads", &TKVStartOptions::Threads, 1, 1024, "threads serving at once",
     [] { return Fixed("the processor count, at least 4"); }},
    {"--workers", &TKVStartOptions::Workers, 1, 4096, "threads in all, some blocked in requests",
     [] { return Fixed("the controller's WorkerThreads, else twice the processor count, at least 4"); }},
    {"--max-connections", &TKVStartOptions::MaxConnections, 1, 1'000'000, "open connections in all",
     [] { return "the controller's MaxConnections, else " + IntToStr(ListenerDefaults().MaxConnections); }},
    {"--max-connections-per-address", &TKVStartOptions::MaxConnectionsPerAddress, 1, 1'000'000,
     "open connections of one client address",
     [] {
       return "the controller's MaxConnectionsPerAddress, else " +
              IntToStr(ListenerDefaults().MaxConnectionsPerAddress);
     }},
    {"--body-memory", &TKVStartOptions::BodyMemoryMiB, 1, 1'048'576, "MiB of request bodies held at once",
     [] {
       return "the controller's MaxBodyMemory, else " +
              IntToStr(static_cast<std::int64_t>(ListenerDefaults().MaxBodyBytesTotal / kMiB));
     }},
    {"--max-sessions", &TKVStartOptions::MaxSessions, 0, 100'000'000, "live sessions; 0: no limit",
     [] { return Fixed("the controller's MaxSessions"); }},
    {"--max-sessions-per-address", &TKVStartOptions::MaxSessionsPerAddress, 0, 100'000'000,
     "live sessions of one client address; 0: no limit",
     [] { return Fixed("the controller's MaxSessionsPerAddress"); }},
    {"--session-starts-per-second", &TKVStartOptions::MaxSessionStartsPerSecond, 0, 1'000'000,
     "new sessions per second of one client address; 0: no limit",
     [] { return Fixed("the controller's MaxSessionStartsPerSecond"); }},
    {"--session-timeout", &TKVStartOptions::SessionTimeout, 0, 600, "minutes a session lives unused",
     [] { return Fixed("the controller's SessionTimeout"); }},
    {"--unanswered-session-timeout", &TKVStartOptions::UnansweredSessionTimeout, 0, 36'000,
     "seconds a new session lives when its browser never comes back to it; 0: the session time-out",
     [] { return Fixed("the controller's UnansweredSessionTimeout"); }},
};
struct TTextSwitch {
  std::string_view Name;
  std::string TKVStartOptions::*Field;
  std::string_view Value;
  std::string_view Help;
  std::string_view Default;
  bool Path = false;  // names a file
};
constexpr TTextSwitch kTextSwitches[] = {
    {"--tls-cert", &TKVStartOptions::CertFile, "FILE", "certificate chain (PEM) for HTTPS; read again on SIGHUP",
     "the controller's SSL options", true},
    {"--tls-key", &TKVStartOptions::KeyFile, "FILE", "private key (PEM) for HTTPS; read again on SIGHUP",
     "the controller's SSL options", true},
    {"--proxy-protocol-from", &TKVStartOptions::ProxyProtocolFrom, "LIST",
     "balancers (addresses, networks, comma-separated) whose connections begin with the PROXY protocol header",
     "the controller's ProxyProtocolFrom, else none"},
    {"--trusted-proxies", &TKVStartOptions::TrustedProxies, "LIST",
     "reverse proxies (addresses, networks, comma-separated) whose X-Forwarded-For names the client",
     "the controller's TrustedProxies, else none"},
    {"--public-host", &TKVStartOptions::PublicHost, "HOST",
     "host name feed and page links name: name, name:port or https://name[:port]",
     "the controller's PublicHost, else the request's Host when it names this server"},
    {"--request-log", &TKVStartOptions::RequestLog, "WHERE",
     "where the lines about requests (a session started, a submit) go: console, file (the log file) or none",
     "the controller's RequestLog, else console"},
};

bool IsPathSwitch(std::string_view AName) {
  return std::any_of(std::begin(kTextSwitches), std::end(kTextSwitches),
                     [AName](const TTextSwitch& ASwitch) { return ASwitch.Path && ASwitch.Name == AName; });
}
// The choices of --request-log.
struct TRequestLogChoice {
  std::string_view Name;
  TKVRequestLog Value;
};
constexpr TRequestLogChoice kRequestLogChoices[] = {{"console", rlConsole}, {"file", rlFile}, {"none", rlNone}};
constexpr std::string_view kBadRequestLog = "The switch --request-log needs console, file or none.";

const TRequestLogChoice* RequestLogChoice(std::string_view AName) {
  for (const TRequestLogChoice& choice : kRequestLogChoices)
    if (choice.Name == AName) return &choice;
  return nullptr;
}
constexpr std::string_view kHelpSwitch = "--help";
constexpr std::size_t kUsageColumn = 34;

template <class T, std::size_t N>
const T* FindSwitch(const T (&ATable)[N], std::string_view AName) {
  for (const T& entry : ATable)
    if (entry.Name == AName) return &entry;
  return nullptr;
}

// What the printed unit takes from the application (as its creation and the switches leave it).
struct TUnitFacts {
  std::string DisplayName;
  std::string Description;
  int Connections = 0;     // the connection cap it will run with
  std::vector<int> Ports;  // the ports it will bind
};

// The unit that runs this program, by its full path, with the switches it was given but the printing one. Its
// description is the application's (its display name, then its description when that says more); without an
// application, the program's name. Its open-file limit leaves room for the connections beside the application's
// files; a port below 1024 gets the service the one capability that binds it.
TKVServiceUnit ServiceUnitOf(int AArgC, char** AArgV, const TUnitFacts& AFacts) {
  TKVServiceUnit unit;
  unit.OpenFiles = std::max(kServiceOpenFiles, AFacts.Connections + kServiceFileReserve);
  unit.BindsPrivilegedPort = std::any_of(AFacts.Ports.begin(), AFacts.Ports.end(),
                                         [](int APort) { return APort > 0 && APort < kFirstUnprivilegedPort; });
  const std::string program = GetModuleFileName();
  unit.Name = ChangeFileExt(ExtractFileName(program), "");
  const std::string description = Trim(AFacts.Description);
  const std::string shown = Trim(AFacts.DisplayName).empty() ? description : Trim(AFacts.DisplayName);
  unit.Description = shown.empty() ? std::string(kServiceDescription) + unit.Name : shown;
  if (!shown.empty() && !description.empty() && description != shown) unit.Description += ": " + description;
  unit.Command.push_back(program);
  for (int i = 1; i < AArgC; ++i) {
    const std::string_view arg = AArgV[i];
    if (arg == kPrintServiceUnit || arg == "--service") continue;
    unit.Command.emplace_back(arg);
    // The service runs in its state folder: a file named relative to the folder the unit was printed in is written
    // with its full path.
    if (IsPathSwitch(arg) && i + 1 < AArgC) unit.Command.push_back(std::filesystem::absolute(AArgV[++i]).string());
  }
  unit.StateDirectory = unit.Name;
  return unit;
}

// Set on the main thread while it delivers the queued log lines.
thread_local bool tDelivering = false;

// The connection cap is kept below the limit on open files: its soft limit goes up to the hard limit, which is
// what the operator allows. Answers the limit in force (RLIM_INFINITY when there is none).
rlim_t RaiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return RLIM_INFINITY;
  if (limit.rlim_cur >= limit.rlim_max) return limit.rlim_cur;
  rlimit raised = limit;
  raised.rlim_cur = limit.rlim_max;
  return ::setrlimit(RLIMIT_NOFILE, &raised) == 0 ? raised.rlim_cur : limit.rlim_cur;
}

}  // namespace

struct TKVStart::TImpl {
  explicit TImpl(TKVStartOptions AOptions) : Options(std::move(AOptions)) {}

  std::ostream& Out() const { return Options.Out != nullptr ? *Options.Out : std::cout; }
  // One log line: request data in it cannot break it up or forge another. A line printed on its own is flushed
  // at once; the lines of one delivery (a line per session start under load) are flushed together at its end.
  void Print(const std::string& ALine) {
    const std::string line = EscapeForLog(ALine);
    std::lock_guard lock(OutLock);
    Out() << line << '\n';
    if (!tDelivering) Out().flush();
  }
  // Starts the units and hooks and creates the server controller.
  void CreateApplication();
  // Takes the addresses (the ports are known from here on) without listening yet.
  void BindListeners();
  void StartListeners();
  // The connection caps in force, and what a switch or setting asked beyond them.
  void PrintCaps();
  void Deliver();
  // What SIGHUP asks for, on the main thread: the TLS certificate and key read again, the log file reopened.
  void Reload();

  // The lines printed while it lives go out with one flush when it ends.
  class TFlushAtEnd {
   public:
    explicit TFlushAtEnd(TImpl& AImpl) : FImpl(AImpl) { tDelivering = true; }
    ~TFlushAtEnd() {
      tDelivering = false;
      std::lock_guard lock(FImpl.OutLock);
      FImpl.Out().flush();
    }
    TFlushAtEnd(const TFlushAtEnd&) = delete;
    TFlushAtEnd& operator=(const TFlushAtEnd&) = delete;

   private:
    TImpl& FImpl;
  };

  TKVStartOptions Options;
  std::mutex OutLock;
  std::optional<TKVUnits> Units;
  bool OwnWarnings = false;
  TOwned<TComponent> Controller;
  TOwned<TKVServer> Server;
  TOwned<TKVStandAloneServer> StandAlone;
  std::unique_ptr<THttpListener> Plain;
  std::unique_ptr<THttpListener> Secure;
  std::string Address;
  rlim_t OpenFiles = RLIM_INFINITY;
  int AskedConnections = 0;         // by a switch or the controller; 0: the listener's default
  int AskedConnectionsPerAddress = 0;
  std::mutex StopLock;
  std::condition_variable StopChanged;
  bool StopRequested = false;    // guarded by StopLock
  bool ReloadRequested = false;  // guarded by StopLock
};

void TKVStart::TImpl::BindListeners() {
  auto* controller = static_cast<TKVServerControllerBase*>(Controller.get());
  Address = BindAddress(*controller);
  THttpListenerOptions options;
  options.Address = Address;
  options.Threads = Options.Threads > 0 ? Options.Threads
                                        : std::max(kMinThreads, static_cast<int>(std::thread::hardware_concurrency()));
  // The command line first, then the controller's settings, then the listener's own defaults.
  const auto chosen = [](int ACommandLine, int ASetting) { return ACommandLine > 0 ? ACommandLine : ASetting; };
  options.Workers = std::max(0, chosen(Options.Workers, controller->WorkerThreads));
  AskedConnections = std::max(0, chosen(Options.MaxConnections, controller->MaxConnections));
  if (AskedConnections > 0) options.MaxConnections = AskedConnections;
  AskedConnectionsPerAddress =
      std::max(0, chosen(Options.MaxConnectionsPerAddress, controller->MaxConnectionsPerAddress));
  if (AskedConnectionsPerAddress > 0) options.MaxConnectionsPerAddress = AskedConnectionsPerAddress;
  const auto text = [](const std::string& ACommandLine, const std::string& ASetting) {
    return ACommandLine.empty() ? ASetting : ACommandLine;
  };
  options.ProxyProtocolFrom = text(Options.ProxyProtocolFrom, controller->ProxyProtocolFrom);
  options.TrustedProxies = text(Options.TrustedProxies, controller->TrustedProxies);
  const int bodyMemory = chosen(Options.BodyMemoryMiB, controller->MaxBodyMemory);
  if (bodyMemory > 0) options.MaxBodyBytesTotal = std::uint64_t(bodyMemory) * kMiB;
  // A body memory set below the largest body lowers the largest body with it.
  options.MaxBodyBytes = std::min(options.MaxBodyBytes, options.MaxBodyBytesTotal);
  // Uploads are refused by the listener before they are read when they are over the parser's limit as it stands
  // now; a limit lowered later is still enforced by the parser itself.
  options.MaxUploadBytes = static_cast<std::uint64_t>(std::max<std::int64_t>(0, TKVFileParser::MaxUploadSize()));
  options.MinUploadBytesPerSecond = static_cast<std::uint64_t>(std::max(0, controller->MinUploadRate)) * kKiB;
  // A body whose road takes none (or files where no upload is taken) is refused before it is read.
  options.AdmitBody = &TKVServer::BodyRefusal;
  if (Options.StopGrace.count() > 0) options.StopGrace = Options.StopGrace;
  // Failures that reach no client are shown with the log, on the main thread.
  TKVServer* server = Server.get();
  options.OnError = [this, server](const std::string& AText) {
    server->LogQueue().Post([this, AText] { Print(AText); });
  };
  const THttpHandler handler = [server](TWebRequest& ARequest, TWebResponse& AResponse) {
    MergeCallbackQuery(ARequest);
    server->HandleRequest(ARequest, AResponse);
  };

  // The dispatcher tells plain from secure requests by the controller's ports: an override is written there
  // before any listener thread runs.
  if (Options.Port >= 0) controller->Port = Options.Port;
  if (Options.SSLPort > 0) controller->SSLOptions()->Port = Options.SSLPort;
  if (Options.MaxSessions >= 0) controller->MaxSessions = Options.MaxSessions;
  if (Options.MaxSessionsPerAddress >= 0) controller->MaxSessionsPerAddress = Options.MaxSessionsPerAddress;
  if (Options.MaxSessionStartsPerSecond >= 0)
    controller->MaxSessionStartsPerSecond = Options.MaxSessionStartsPerSecond;
  if (Options.SessionTimeout >= 0) controller->SetSessionTimeout(Options.SessionTimeout);
  if (Options.UnansweredSessionTimeout >= 0) controller->UnansweredSessionTimeout = Options.UnansweredSessionTimeout;
  if (!Options.PublicHost.empty()) controller->PublicHost = Options.PublicHost;
  if (const TRequestLogChoice* log = RequestLogChoice(Options.RequestLog)) controller->RequestLog = log->Value;
  if (!IsPublicHostSetting(controller->PublicHost))
    throw EKVException(Format(kBadPublicHost, EscapeForLog(controller->PublicHost)));
  const int sslPort = controller->SSLOptions()->Port;
  for (const int port : {controller->Port, sslPort})
    if (port < 0 || port > 65535) throw EKVException(Format(kBadPort, port));
  if (sslPort > 0 && (Options.CertFile.empty() || Options.KeyFile.empty()))
    throw EKVException(Format(kNoCertificate, sslPort));

  THttpListenerOptions plain = options;
  plain.Port = static_cast<std::uint16_t>(controller->Port);
  Plain = std::make_unique<THttpListener>(plain, handler);
  Plain->Bind();
  if (sslPort <= 0) return;
  THttpListenerOptions secure = options;
  secure.Port = static_cast<std::uint16_t>(sslPort);
  secure.CertFile = Options.CertFile;
  secure.KeyFile = Options.KeyFile;
  secure.PasswordCallback = [controller] { return controller->SSLOptions()->CertificatePassword(); };
  Secure = std::make_unique<THttpListener>(secure, handler);
  Secure->Bind();
}

void TKVStart::TImpl::StartListeners() {
  Plain->Start();
  if (Secure) Secure->Start();
}

void TKVStart::TImpl::Reload() {
  if (Secure) {
    try {
      Secure->ReloadCertificate();
      Print(Format(kCertificateReloaded, Options.CertFile, Options.KeyFile));
    } catch (const std::exception& E) {
      Print(Format(kCertificateKept, std::string(E.what())));
    }
  }
  // The log file is opened by its name for every line, so a log renamed away is followed at once; reopening it now
  // makes the new file and says whether it can be written.
  const auto* controller = static_cast<const TKVServerControllerBase*>(Controller.get());
  if (controller->RequestLog == rlFile && Server->CheckLogFile()) Print(Format(kLogReopened, LogFileName(kLogExtension)));
}

void TKVStart::TImpl::PrintCaps() {
  const int total = Plain->ConnectionCap();
  const int perAddress = Plain->AddressCap();
  const std::string limit = OpenFiles == RLIM_INFINITY ? std::string(kNoLimit) : std::to_string(OpenFiles);
  Print(Format(kCaps, total, perAddress, limit));
  if (AskedConnections > total) Print(std::string(kWarning) + Format(kCapLowered, AskedConnections, limit, total));
  if (AskedConnectionsPerAddress > perAddress)
    Print(std::string(kWarning) + Format(kAddressCapLowered, AskedConnectionsPerAddress, perAddress));
}

void TKVStart::TImpl::Deliver() {
  if (!Server) return;
  const TFlushAtEnd flush(*this);
  for (;;) {
    try {
      Server->LogQueue().Drain();
      return;
    } catch (const std::exception& E) {
      // One failing receiver must not silence the lines after it.
      Print(std::string(kLogFailure) + E.what());
    }
  }
}

TKVStart::TKVStart(TKVStartOptions AOptions) : FImpl(std::make_unique<TImpl>(std::move(AOptions))) {}

TKVStart::~TKVStart() {
  try {
    Stop();
  } catch (...) {
    // A destructor does not throw; Stop's failures were reported where they happened.
  }
}

void TKVStart::TImpl::CreateApplication() {
  InitMainThread();
  FixTimeZone();
  Units.emplace();
  // A service's program folder is read-only: what the application writes goes to the state folder systemd made.
  const std::string state = GetEnvironmentVariable(kStateDirectoryVariable);
  if (!state.empty()) gsDataPath = IncludeTrailingPathDelim(state.substr(0, state.find(':')));
  InstallHostHooks(atStandAlone);
  if (!GWarningProc) {
    // Warnings (failures that teardown had to swallow, unhandled exceptions of the application) join the console
    // log; they may come from any thread.
    GWarningProc = [this](const std::string& AMsg) { Print(std::string(kWarning) + AMsg); };
    OwnWarnings = true;
  }
  if (!GFormListManager) GFormListManager = std::make_unique<TKVFormListManager>(SessionDataModules);
  if (gServerControllerClass == nullptr) throw EKVException(std::string(kNoControllerClass));
  Controller.reset(TComponent::CreateComponent(gServerControllerClass, nullptr));
}

void TKVStart::Start() {
  FImpl->CreateApplication();
  FImpl->Server = TComponent::Create<TKVServer>();
  FImpl->OpenFiles = RaiseOpenFileLimit();
  FImpl->BindListeners();
  // A log file that cannot be written is said at once, not with the first request.
  if (static_cast<TKVServerControllerBase*>(FImpl->Controller.get())->RequestLog == rlFile)
    FImpl->Server->CheckLogFile();
  // The console is this host's log view: the component shows the banner and the dispatcher's lines there (byte
  // counts have no place there). It takes the log hooks only when nobody else holds them. The listeners take no
  // request before it has installed them and the session hooks, which requests call.
  FImpl->StandAlone.reset(TKVStandAloneServer::Create(
      nullptr, [impl = FImpl.get()](TObject*, const std::string& AMsg) { impl->Print(AMsg); }, nullptr, nullptr,
      TKVBoundPorts{Port(), SSLPort() != 0 ? SSLPort() : -1}));
  // The dispatcher's lines are all detailed ones; the console shows them.
  FImpl->StandAlone->DebugLog = true;
  FImpl->PrintCaps();
  FImpl->StartListeners();
  FImpl->Print(std::string(kListening) + URL());
  if (SSLPort() != 0) FImpl->Print(std::string(kListening) + URLOf("https", FImpl->Address, SSLPort()));
}

void TKVStart::Run() {
  TImpl& impl = *FImpl;
  // Start-up made and freed the forms' resources and the registries on this thread; from here on it only delivers
  // the log, so the blocks its allocator cache keeps and its arena's free pages go back now rather than never.
  ReleaseThreadArena();
  std::unique_lock lock(impl.StopLock);
  int rounds = 0;
  while (!impl.StopRequested) {
    const bool reload = std::exchange(impl.ReloadRequested, false);
    lock.unlock();
    // The lines posted before the reload was asked for go to the log file as it was.
    impl.Deliver();
    if (reload) impl.Reload();
    // The log's lines were made on the serving threads and are freed here, into this thread's allocator cache: handed
    // back now and then, so that lines freed during a flood do not hold the flood's pages once it is over.
    if (++rounds == kCacheReleaseRounds) {
      rounds = 0;
      ReleaseThreadCache();
    }
    lock.lock();
    impl.StopChanged.wait_for(lock, kLogInterval, [&impl] { return impl.StopRequested || impl.ReloadRequested; });
  }
}

void TKVStart::RequestStop() noexcept {
  {
    std::lock_guard lock(FImpl->StopLock);
    FImpl->StopRequested = true;
  }
  FImpl->StopChanged.notify_all();
}

void TKVStart::RequestReload() noexcept {
  {
    std::lock_guard lock(FImpl->StopLock);
    FImpl->ReloadRequested = true;
  }
  FImpl->StopChanged.notify_all();
}

void TKVStart::Stop() {
  TImpl& impl = *FImpl;
  if (impl.Secure) impl.Secure->Stop();
  if (impl.Plain) impl.Plain->Stop();
  impl.Deliver();
  impl.Server.reset();
  // The controller frees the sessions; the component counts them down as they go, then takes its hooks away.
  impl.Controller.reset();
  impl.StandAlone.reset();
  impl.Secure.reset();
  impl.Plain.reset();
  impl.Units.reset();
  if (impl.OwnWarnings) {
    GWarningProc = nullptr;
    impl.OwnWarnings = false;
  }
}

std::uint16_t TKVStart::Port() const noexcept { return FImpl->Plain ? FImpl->Plain->Port() : 0; }

std::uint16_t TKVStart::SSLPort() const noexcept { return FImpl->Secure ? FImpl->Secure->Port() : 0; }

std::string TKVStart::URL() const { return URLOf("http", FImpl->Address, Port()); }

TKVServer* TKVStart::Server() const noexcept { return FImpl->Server.get(); }

TKVStandAloneServer* TKVStart::StandAlone() const noexcept { return FImpl->StandAlone.get(); }

TKVServiceUnit TKVStart::ServiceUnit(int AArgC, char** AArgV) {
  const TKVStartOptions asked = ParseCommandLine(AArgC, AArgV);
  TUnitFacts facts;
  facts.Connections = asked.MaxConnections > 0 ? asked.MaxConnections : ListenerDefaults().MaxConnections;
  facts.Ports = {asked.Port, asked.SSLPort};
  if (gServerControllerClass == nullptr) return ServiceUnitOf(AArgC, AArgV, facts);
  // The application says what it is once its controller exists (its OnCreate may set both texts, its form resource
  // or "port.ini" the ports); nothing listens, and what it would log goes to standard error, away from the unit.
  TKVStartOptions options;
  options.Out = &std::cerr;
  TKVStart host(std::move(options));
  host.FImpl->CreateApplication();
  const auto* controller = static_cast<const TKVServerControllerBase*>(host.FImpl->Controller.get());
  facts.DisplayName = controller->DisplayName;
  facts.Description = controller->Description;
  if (asked.MaxConnections <= 0 && controller->MaxConnections > 0) facts.Connections = controller->MaxConnections;
  facts.Ports = {asked.Port >= 0 ? asked.Port : controller->Port,
                 asked.SSLPort > 0 ? asked.SSLPort : controller->SSLOptions()->Port};
  TKVServiceUnit unit = ServiceUnitOf(AArgC, AArgV, facts);
  host.Stop();
  return unit;
}

TKVStartOptions TKVStart::ParseCommandLine(int AArgC, char** AArgV) {
  TKVStartOptions options;
  for (int i = 1; i < AArgC; ++i) {
    const std::string_view name = AArgV[i];
    if (name == kHelpSwitch) {
      options.Help = true;
      continue;
    }
    if (name == "--service") {
      options.Service = true;
      continue;
    }
    if (name == kPrintServiceUnit) {
      options.PrintServiceUnit = true;
      continue;
    }
    if (const TNumberSwitch* number = FindSwitch(kNumberSwitches, name)) {
      options.*(number->Field) = SwitchNumber(AArgC, AArgV, i, name, number->Min, number->Max);
      continue;
    }
    if (const TTextSwitch* text = FindSwitch(kTextSwitches, name)) {
      options.*(text->Field) = SwitchText(AArgC, AArgV, i, name);
      continue;
    }
    if (IsComponentSwitch(name)) continue;
    throw EKVException(Format(kBadSwitch, std::string(name)));
  }
  if (!options.RequestLog.empty() && RequestLogChoice(options.RequestLog) == nullptr)
    throw EKVException(std::string(kBadRequestLog));
  return options;
}

std::string TKVStart::Usage() {
  std::string text;
  const auto line = [&text](std::string_view ASwitch, std::string_view AHelp) {
    std::string left(ASwitch);
    left.resize(std::max<std::size_t>(left.size() + 2, kUsageColumn), ' ');
    text += "  " + left + std::string(AHelp) + "\n";
  };
  for (const TNumberSwitch& number : kNumberSwitches)
    line(std::string(number.Name) + " N", std::string(number.Help) + " (" + IntToStr(number.Min) + " to " +
                                             IntToStr(number.Max) + "; default: " + number.Default() + ")");
  for (const TTextSwitch& text : kTextSwitches)
    line(std::string(text.Name) + " " + std::string(text.Value),
         std::string(text.Help) + " (default: " + std::string(text.Default) + ")");
  line("--service", "run as a systemd service (readiness and stopping told to systemd)");
  line(kPrintServiceUnit, "print a systemd unit file that runs this program with these switches, and stop");
  line(kHelpSwitch, "print these switches and stop");
  return text;
}

int TKVStart::Execute(int AArgC, char** AArgV, std::string_view AOwnSwitches) {
  try {
    TKVStartOptions options = ParseCommandLine(AArgC, AArgV);
    if (options.Help) {
      std::cout << "Usage: " << (AArgC > 0 ? AArgV[0] : "program") << " [switch ...]\n"
                << AOwnSwitches << Usage() << std::flush;
      return 0;
    }
    if (options.PrintServiceUnit) {
      std::cout << TSWServiceModule::UnitFile(ServiceUnit(AArgC, AArgV));
      return 0;
    }
    if (options.Service && options.StopGrace.count() == 0) options.StopGrace = kServiceStopGrace;
    const bool service = options.Service;
    TKVStart host(std::move(options));
    // Signals are caught from here on; one that arrives while starting stops the host as soon as it serves.
    boost::asio::io_context signalContext(1);
    boost::asio::signal_set signals(signalContext, SIGINT, SIGTERM);
    signals.async_wait([&host](const boost::system::error_code& AError, int) {
      if (!AError) host.RequestStop();
    });
    // SIGHUP, as many times as it comes, reloads (by default it would end the process).
    boost::asio::signal_set reloads(signalContext, SIGHUP);
    std::function<void(const boost::system::error_code&, int)> onReload =
        [&host, &reloads, &onReload](const boost::system::error_code& AError, int) {
          if (AError) return;
          host.RequestReload();
          reloads.async_wait(onReload);
        };
    reloads.async_wait(onReload);
    std::thread watcher([&signalContext] { signalContext.run(); });
    struct TWatcherStop {
      boost::asio::io_context& Context;
      std::thread& Thread;
      ~TWatcherStop() {
        Context.stop();
        Thread.join();
      }
    } watcherStop{signalContext, watcher};
    // A failure to create the application leaves by the exception: a failure exit that systemd restarts.
    host.Start();
    if (service) TSWServiceModule::NotifyReady();
    host.Run();
    if (service) TSWServiceModule::NotifyStopping();
    host.Stop();
    return 0;
  } catch (const std::exception& E) {
    std::cerr << E.what() << std::endl;
    return 1;
  }
}

}  // namespace korvella
