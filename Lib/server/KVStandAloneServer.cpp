// The stand-alone server component (see KVStandAloneServer.h): hooks, banner, session count, start URL and the
// browser launcher.
#include "Lib/server/KVStandAloneServer.h"

#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVStrings.h"
#include "Lib/core/KVSystem.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kLoopback = "127.0.0.1";
constexpr std::string_view kStartPath = "/$/start";
constexpr std::string_view kBuildDatePrefix = "Build Date: ";
constexpr std::string_view kBannerRule = "---------------------";
constexpr int kDefaultHTTPPort = 80;
constexpr int kDefaultHTTPSPort = 443;

// The programs behind the browser choices. Debian names the system's chosen browser "x-www-browser"; the desktop's
// default handler of a URL is "xdg-open".
constexpr std::string_view kDefaultOpener = "xdg-open";
constexpr std::string_view kSystemBrowser = "x-www-browser";
constexpr std::string_view kOpera = "opera";
constexpr std::string_view kFirefox = "firefox";
constexpr std::string_view kFirefoxURLSwitch = "-url";

constexpr std::string_view kSwitchLaunchBrowser = "LaunchBrowser";
constexpr std::string_view kSwitchLaunchBrowserSSL = "LaunchBrowserSSL";
constexpr std::string_view kSwitchMinimize = "Minimize";

// The process's own command line.
std::vector<std::string> ProcessArguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = all.find('\0', start);
    args.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

int SpawnWithoutShell(const std::vector<std::string>& AArgs) {
  if (AArgs.empty()) return EINVAL;
  try {
    Shell({}, AArgs, false);
    return 0;
  } catch (const EOSError& E) {
    return E.ErrorCode != 0 ? E.ErrorCode : EINVAL;
  }
}

}  // namespace

TKVStandAloneServer* TKVStandAloneServer::Create(TComponent* AOwner, TOnDebugLog AOnDebugLog,
                                                 TOnDebugLogBytes AOnDebugLogBytes,
                                                 TOnUpdateTotalBytes AOnUpdateTotalBytes, TKVBoundPorts APorts) {
  auto* instance = new TKVStandAloneServer();
  instance->OnDebugLog = std::move(AOnDebugLog);
  instance->OnDebugLogBytes = std::move(AOnDebugLogBytes);
  instance->OnUpdateTotalBytes = std::move(AOnUpdateTotalBytes);
  instance->FPorts = APorts;
  ConstructInstance(instance, AOwner, {});
  return instance;
}

void TKVStandAloneServer::InitDesignTime() {
  inherited::InitDesignTime();
  Launcher = SpawnWithoutShell;
  if (ComponentState().Contains(csDesigning) || IsPrototype()) return;
  if (gSC == nullptr && GAppModeInit) GAppModeInit(nullptr);
  // The first component of the process receives the log; a second one leaves the hooks to it.
  if (GLogProcedure || GLogBytesProcedure) return;
  Install();
}

void TKVStandAloneServer::Install() {
  FInstalled = true;
  try {
    Initialize();
  } catch (...) {
    FInstalled = false;
    Uninstall();
    throw;
  }
  GLogProcedure = [this](const std::string& AMsg, bool ADetailedOnly) { Log(AMsg, ADetailedOnly); };
  // Every reply posts its byte count to the main thread while this hook is set: only worth it for a host that
  // shows counts.
  if (OnDebugLogBytes || OnUpdateTotalBytes) GLogBytesProcedure = [this](int ABytes) { LogBytes(ABytes); };
}

// Only the instance that installed the hooks takes them away again: they call into it.
void TKVStandAloneServer::Uninstall() noexcept {
  GLogProcedure = nullptr;
  GLogBytesProcedure = nullptr;
  if (GSessions) {
    GSessions->OnCreate = nullptr;
    GSessions->OnDestroy = nullptr;
  }
}

void TKVStandAloneServer::Dispose(bool AFreeing) {
  if (FInstalled) {
    // The controller frees the sessions; their destroy events still reach this component while it does.
    if (gServerController != nullptr) Free(gServerController);
    Uninstall();
    FInstalled = false;
  }
  inherited::Dispose(AFreeing);
}

void TKVStandAloneServer::Initialize() {
  if (GSessions) {
    GSessions->OnCreate = [this](TKVApplication*) { SessionCreated(); };
    GSessions->OnDestroy = [this](TKVApplication*) { SessionDestroyed(); };
  }
  if (GHTTPServerInitProc) GHTTPServerInitProc(nullptr);
  TKVServerControllerBase* controller = gServerController;
  if (controller == nullptr) return;
  const int port = FPorts.HTTP >= 0 ? FPorts.HTTP : controller->Port;
  const int sslPort = FPorts.HTTPS >= 0 ? FPorts.HTTPS : controller->SSLOptions()->Port;
  Log({}, false);
  Log(Format(RSKVVersion, std::string(KVRuntimeVersion)), false);
  Log(std::string(kBuildDatePrefix) + BuildDate(), false);
  Log(port != 0 ? Format(RSHTTPPort, IntToStr(port)) : std::string(RSBindError), false);
  if (sslPort > 0) Log(Format(RSHTTPSPort, IntToStr(sslPort)), false);
  Log({}, false);
  Log(std::string(kBannerRule), false);
  Log({}, false);
  controller->MakeGUIActive();
  const std::vector<std::string> args = ProcessArguments();
  if (FindCmdLineSwitch(args, kSwitchLaunchBrowserSSL))
    ExecuteApplicationDefault(true);
  else if (FindCmdLineSwitch(args, kSwitchLaunchBrowser))
    ExecuteApplicationDefault(false);
  // "Minimize" has no window to act on here: the host's console is not minimised.
  (void)kSwitchMinimize;
}

std::string TKVStandAloneServer::StartURL(bool ASSL) const {
  const TKVServerControllerBase* controller = gServerController;
  if (controller == nullptr) return {};
  const bool ssl = RunSSL || ASSL;
  std::string bound = controller->BoundIP;
  std::string host = Trim(Fetch(bound, ","));
  if (host.empty()) host = kLoopback;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";  // an IPv6 address in a URL
  std::string url = (ssl ? "https://" : "http://") + host;
  const int port = ssl ? (FPorts.HTTPS >= 0 ? FPorts.HTTPS : controller->SSLOptions()->Port)
                       : (FPorts.HTTP >= 0 ? FPorts.HTTP : controller->Port);
  if (port != (ssl ? kDefaultHTTPSPort : kDefaultHTTPPort)) url += ":" + IntToStr(port);
  url += kStartPath;
  if (!Params.empty()) url += "?" + Params;
  return url;
}

void TKVStandAloneServer::Run() {
  switch (RunIn) {
    case wbDefault: ExecuteApplicationDefault(false); return;
    case wbIE: ExecuteApplicationIE(); return;
    case wbOpera: ExecuteApplicationOpera(); return;
    case wbFirefox: ExecuteApplicationFirefox(); return;
  }
}

void TKVStandAloneServer::Launch(const std::vector<std::string>& AArgs) {
  const int error = Launcher ? Launcher(AArgs) : EINVAL;
  if (error != 0) throw Exception(Format(RSExecuteError, IntToStr(error)));
}

void TKVStandAloneServer::ExecuteApplicationDefault(bool ASSL) {
  Launch({std::string(kDefaultOpener), StartURL(ASSL)});
}

void TKVStandAloneServer::ExecuteApplicationIE() {
  TestForIE();
  Launch({FIEPath, StartURL(false)});
}

void TKVStandAloneServer::ExecuteApplicationOpera() {
  if (!TestForOpera()) throw Exception(Format(RSExecuteError, IntToStr(ENOENT)));
  Launch({FOperaPath, StartURL(false)});
}

void TKVStandAloneServer::ExecuteApplicationFirefox() {
  if (!TestForFirefox()) throw Exception(Format(RSExecuteError, IntToStr(ENOENT)));
  Launch({FFirefoxPath, std::string(kFirefoxURLSwitch), StartURL(false)});
}

bool TKVStandAloneServer::FindBrowser(std::string& VPath, std::string_view AName) {
  if (!VPath.empty()) return true;
  VPath = FindOnPath(AName, GetEnvironmentVariable("PATH"));
  return !VPath.empty();
}

// The system's chosen browser stands in; when it is not on PATH its name is kept, and starting it reports the
// failure.
bool TKVStandAloneServer::TestForIE() {
  if (!FindBrowser(FIEPath, kSystemBrowser)) FIEPath = kSystemBrowser;
  return true;
}

bool TKVStandAloneServer::TestForOpera() { return FindBrowser(FOperaPath, kOpera); }

bool TKVStandAloneServer::TestForFirefox() { return FindBrowser(FFirefoxPath, kFirefox); }

std::string TKVStandAloneServer::FindOnPath(std::string_view AName, std::string_view APath) {
  if (AName.empty() || AName.find('/') != std::string_view::npos) return {};
  std::size_t start = 0;
  while (start < APath.size()) {
    const std::size_t end = std::min(APath.find(':', start), APath.size());
    const std::string_view folder = APath.substr(start, end - start);
    start = end + 1;
    if (folder.empty() || folder.front() != '/') continue;  // a relative entry would depend on the working folder
    const std::string candidate = std::string(folder) + "/" + std::string(AName);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

bool TKVStandAloneServer::FindCmdLineSwitch(const std::vector<std::string>& AArgs, std::string_view AName) {
  for (std::size_t i = 1; i < AArgs.size(); ++i) {
    std::string_view arg = AArgs[i];
    if (!arg.starts_with('-')) continue;
    arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
    if (SameText(arg, AName)) return true;
  }
  return false;
}

std::string TKVStandAloneServer::BuildDate() {
  // "Mmm dd yyyy" with a blank before a one-digit day.
  const std::string_view compiled = __DATE__;
  std::string day(compiled.substr(4, 2));
  if (day.front() == ' ') day.front() = '0';
  return std::string(compiled.substr(0, 3)) + " " + day + ", " + std::string(compiled.substr(7, 4));
}

void TKVStandAloneServer::ClearSessions() {
  if (GSessions) GSessions->Clear();
  FTotalBytes = 0;
}

void TKVStandAloneServer::Log(const std::string& AMsg, bool ADetailedOnly) {
  if (ADetailedOnly && !DebugLog) return;
  if (OnDebugLog) OnDebugLog(this, AMsg);
}

void TKVStandAloneServer::LogBytes(int ABytes) {
  if (DebugLog && OnDebugLogBytes) OnDebugLogBytes(this, ABytes);
  const bool overflows = ABytes > 0 ? FTotalBytes > INT_MAX - ABytes : FTotalBytes < INT_MIN - ABytes;
  FTotalBytes = overflows ? ABytes : FTotalBytes + ABytes;
  if (OnUpdateTotalBytes) OnUpdateTotalBytes(this, FTotalBytes);
}

void TKVStandAloneServer::SessionCreated() {
  FSessionCount.fetch_add(1);
  PostSessionEvent(&TKVStandAloneServer::OnNewSession);
}

void TKVStandAloneServer::SessionDestroyed() {
  FSessionCount.fetch_sub(1);
  PostSessionEvent(&TKVStandAloneServer::OnCloseSession);
}

// The events belong to the main thread: a session made or freed on a request thread posts its event to the
// dispatcher's main-thread queue. Without a dispatcher (teardown, tests) it runs where it happened.
void TKVStandAloneServer::PostSessionEvent(TNotifyEvent TKVStandAloneServer::*AEvent) {
  if (!(this->*AEvent)) return;
  TKVServer* server = GKVServer;
  if (server == nullptr) {
    (this->*AEvent)(this);
    return;
  }
  server->LogQueue().Post([alive = std::weak_ptr<TKVStandAloneServer*>(FAlive), AEvent] {
    const std::shared_ptr<TKVStandAloneServer*> self = alive.lock();
    if (self && ((*self)->*AEvent)) ((*self)->*AEvent)(*self);
  });
}

}  // namespace korvella
