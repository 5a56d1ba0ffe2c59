// The web-server extension's start, stop and hooks (see KVInitISAPI.h): the runtime starts in Apache's child process
// before its first request and stops when that process ends; the handler hands every request under a
// "KorvellaApplication On" location to the one TKVServer.
#include "host/apache/KVInitISAPI.h"

#include <ap_mpm.h>
#include <apr_pools.h>
#include <apr_strings.h>
#include <http_core.h>
#include <http_log.h>
#include <http_main.h>
#include <http_request.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Lib/core/KVException.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVSystem.h"
#include "Lib/core/KVUtils.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVFileParser.h"
#include "Lib/server/KVFormListManager.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"
#include "host/HttpListener.h"
#include "host/KVHostSetup.h"
#include "host/apache/ApacheExchange.h"
#include "platform/classes/Classes.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"

namespace korvella {

namespace {

// Where a log line comes from: this adapter, which is no module of its own in the log's module table.
#define KV_LOG_MARK __FILE__, __LINE__, APLOG_NO_MODULE

constexpr std::string_view kNoControllerClass = "No server controller class has been registered.";
constexpr std::string_view kRunsAlready = "KVRun: the runtime already runs in this process.";
constexpr const char* kDirective = "KorvellaApplication";
constexpr const char* kDirectiveHelp =
    "On: the enclosing <Location> is the Korvella application's ScriptName, every request below it goes to the "
    "application";
constexpr const char* kOutsideLocation = "KorvellaApplication belongs inside a <Location> section";
// The sections that name files: the application's requests name none, so an application turned on there never
// answers.
constexpr std::string_view kFileSections[] = {"<Directory", "<DirectoryMatch", "<Files", "<FilesMatch"};
constexpr const char* kInFileSection =
    "KorvellaApplication On cannot occur within a %s> section: the application's requests name no files, so it "
    "would never answer there; turn it on in a <Location> section";
// Sessions live in the memory of the one process that started them.
constexpr const char* kTooManyProcesses =
    "korvella: this server may run %d child processes, but a Korvella application keeps its sessions in the "
    "memory of one process, so they would be split between them: use a threaded MPM (event or worker) with "
    "ServerLimit 1, StartServers 1 and MaxRequestWorkers equal to ThreadsPerChild";
constexpr const char* kRefused =
    "korvella: %s is not started: an Apache server runs one Korvella application, and %s, loaded before it, is that "
    "application; it answers at every location that turns KorvellaApplication On (a server process keeps the "
    "application it loaded first until the server stops)";
// Where the server process records the first application module loaded into it, which runs the application: in the
// process's own pool, since the module's code, and what its units registered as it loaded, stay for the life of the
// process (over restarts too).
constexpr const char* kApplicationModuleKey = "korvella:application-module";
constexpr std::uint64_t kMiB = 1024 * 1024;

// What the directive records for a location (inherited by the locations below it unless they say otherwise).
enum class TDirState { Unset, On, Off };
struct TDirConfig {
  TDirState State = TDirState::Unset;
  const char* ScriptName = "";  // the path of the location that said On, without a trailing "/"
};

// The runtime of this server process, between KVRun and the end of the process.
struct TExtensionRuntime {
  std::optional<TKVUnits> Units;
  TOwned<TComponent> Controller;
  TOwned<TKVServer> Server;
  TExtensionLimits Limits;
  bool OwnWarnings = false;
};

module* GModule = nullptr;
TKVExtensionStart GStart = nullptr;
// Whether this module is the first application module the server process loaded: the one that starts the runtime
// (one per process) and answers at the locations that turn the application on. Another module loaded after it does
// neither. Settled as the module loads (ClaimServerProcess).
bool GIsApplicationModule = false;
server_rec* GServerRec = nullptr;
std::unique_ptr<TExtensionRuntime> GRuntime;
std::atomic<long> GSessionsStarted{0};
std::atomic<long> GSessionsFreed{0};

// The file of the module this adapter is linked into: its folder is the application folder.
std::string ModuleFileName() { return GetLibraryFileName(reinterpret_cast<const void*>(&ModuleFileName)); }

// The stand-alone host's body limits, with the controller's body memory, as THttpListener takes them.
TExtensionLimits LimitsOf(const TKVServerControllerBase& AController) {
  const THttpListenerOptions defaults;
  TExtensionLimits limits;
  limits.MaxBodyBytesTotal = defaults.MaxBodyBytesTotal;
  if (AController.MaxBodyMemory > 0) limits.MaxBodyBytesTotal = std::uint64_t(AController.MaxBodyMemory) * kMiB;
  limits.MaxBodyBytes = std::min(defaults.MaxBodyBytes, limits.MaxBodyBytesTotal);
  limits.MaxUploadBytes = static_cast<std::uint64_t>(std::max<std::int64_t>(0, TKVFileParser::MaxUploadSize()));
  return limits;
}

// The first application module loaded into the server process, by its file; null before one loaded.
const char* ApplicationModule() {
  void* first = nullptr;
  if (ap_pglobal != nullptr) apr_pool_userdata_get(&first, kApplicationModuleKey, ap_pglobal);
  return static_cast<const char*>(first);
}

// Runs as the module loads, before the application's units register their classes (a constructor with a priority
// runs before the initialisers of the units, which have none): the first application module loaded into the server
// process becomes its application. While a later one loads, the runtime refuses registrations, so that its units
// cannot replace the classes, form files, controller and main form of the application that runs; RegisterHooks,
// which Apache calls once the module is loaded, lifts that.
__attribute__((constructor(101))) void ClaimServerProcess() {
  const std::string file = ModuleFileName();
  if (ap_pglobal != nullptr && ApplicationModule() == nullptr)
    apr_pool_userdata_set(apr_pstrdup(ap_pglobal, file.c_str()), kApplicationModuleKey, apr_pool_cleanup_null,
                          ap_pglobal);
  const char* first = ApplicationModule();
  GIsApplicationModule = first == nullptr || file == first;
  if (!GIsApplicationModule) SetRegistrationsRefused(true);
}

void Notice(const std::string& AText) {
  ap_log_error(KV_LOG_MARK, APLOG_NOTICE, 0, GServerRec, "korvella: %s", AText.c_str());
}

// Whether APath is AScriptName or below it.
bool IsBelow(std::string_view APath, std::string_view AScriptName) {
  return APath.starts_with(AScriptName) && (APath.size() == AScriptName.size() || APath[AScriptName.size()] == '/');
}

// The application's location that ARequest lies in, by the request's own configuration; null when its location
// does not turn the application on (or the request is not below it).
const TDirConfig* ApplicationOf(request_rec* ARequest) {
  if (!GIsApplicationModule) return nullptr;
  const auto* config = static_cast<const TDirConfig*>(ap_get_module_config(ARequest->per_dir_config, GModule));
  if (config == nullptr || config->State != TDirState::On || ARequest->uri == nullptr) return nullptr;
  return IsBelow(ARequest->uri, config->ScriptName) ? config : nullptr;
}

// Frees the controller (and with it every session: their destroy events run once) and shuts the units down, when
// the server process ends.
apr_status_t StopRuntime(void*) {
  std::unique_ptr<TExtensionRuntime> runtime = std::move(GRuntime);
  if (!runtime) return APR_SUCCESS;
  try {
    runtime->Server.reset();
    runtime->Controller.reset();
  } catch (const std::exception& E) {
    Notice(std::string("stopping failed: ") + E.what());
  }
  Notice("stopped; " + std::to_string(GSessionsStarted.load()) + " sessions started, " +
         std::to_string(GSessionsFreed.load()) + " freed");
  runtime->Units.reset();
  if (runtime->OwnWarnings) GWarningProc = nullptr;
  return APR_SUCCESS;
}

// Runs the application's start routine in the server process, before its first request. A module loaded after the
// server's application module does not run its routine at all (it would register its classes over the running
// application's); the error log says why.
void StartChild(apr_pool_t* AChildPool, server_rec* AServer) {
  GServerRec = AServer;
  if (!GIsApplicationModule) {
    const char* first = ApplicationModule();
    ap_log_error(KV_LOG_MARK, APLOG_ERR, 0, AServer, kRefused, ModuleFileName().c_str(),
                 first != nullptr ? first : "another module");
    return;
  }
  apr_pool_cleanup_register(AChildPool, nullptr, StopRuntime, apr_pool_cleanup_null);
  try {
    if (GStart != nullptr) GStart();
    if (!GRuntime) Notice("the application's start routine did not call KVRun; requests are refused");
  } catch (const std::exception& E) {
    ap_log_error(KV_LOG_MARK, APLOG_ERR, 0, AServer, "korvella: the application did not start: %s", E.what());
    StopRuntime(nullptr);
  }
}

// The requests below a "KorvellaApplication On" location: its path is the ScriptName.
int Handle(request_rec* r) {
  const TDirConfig* application = ApplicationOf(r);
  if (application == nullptr) return DECLINED;
  if (!KVRunning()) return HTTP_SERVICE_UNAVAILABLE;
  TKVServer* server = GRuntime->Server.get();
  return ServeApacheRequest(r, application->ScriptName, GRuntime->Limits,
                            [server](TWebRequest& ARequest, TWebResponse& AResponse) {
                              MergeCallbackQuery(ARequest);
                              server->HandleRequest(ARequest, AResponse);
                            });
}

// Marks a request of an application's location, by the configuration of the locations that hold it (what Apache
// found for this request's own virtual host and path before it translates the path), for MapToStorage.
int NoteApplicationRequest(request_rec* r) {
  if (ApplicationOf(r) != nullptr) ap_set_module_config(r->request_config, GModule, r);
  return DECLINED;
}

// A request of an application's location names no file: Apache's search of the file system for it (a status of every
// folder on the way and a look for ".htaccess" in each) is skipped. Its location's settings still apply. Every other
// request, also one below the same path where another virtual host or a location with "KorvellaApplication Off"
// holds, is searched as Apache searches it.
int MapToStorage(request_rec* r) {
  return ap_get_module_config(r->request_config, GModule) != nullptr ? OK : DECLINED;
}

// A server that may run more than one child process splits the sessions between them: refused at start-up (and by
// a configuration test), with the line that says what to set. Answers OK or the refusal.
int RefuseManyProcesses(server_rec* AServer) {
  if (!GIsApplicationModule) return OK;
  int processes = 0;
  if (ap_mpm_query(AP_MPMQ_HARD_LIMIT_DAEMONS, &processes) != APR_SUCCESS || processes <= 1) return OK;
  ap_log_error(KV_LOG_MARK, APLOG_CRIT, 0, AServer, kTooManyProcesses, processes);
  return HTTP_INTERNAL_SERVER_ERROR;
}

// A configuration test (apache2 -t) never reaches the post-configuration hook: it is told here, on its console.
int CheckConfig(apr_pool_t*, apr_pool_t*, apr_pool_t*, server_rec* AServer) {
  return ap_state_query(AP_SQ_RUN_MODE) == AP_SQ_RM_CONFIG_TEST ? RefuseManyProcesses(AServer) : OK;
}

// A start is told once its error log is open, so that the line stands there.
int PostConfig(apr_pool_t*, apr_pool_t*, apr_pool_t*, server_rec* AServer) { return RefuseManyProcesses(AServer); }

// The section of a file-system path ("<Directory" ...) that holds ADirective; empty when none does.
std::string_view FileSectionOf(const ap_directive_t* ADirective) {
  for (const ap_directive_t* at = ADirective->parent; at != nullptr; at = at->parent)
    for (const std::string_view section : kFileSections)
      if (at->directive != nullptr && SameText(at->directive, section)) return section;
  return {};
}

const char* SetApplication(cmd_parms* ACommand, void* AConfig, int AOn) {
  if (ACommand->path == nullptr) return kOutsideLocation;
  if (const std::string_view section = FileSectionOf(ACommand->directive); AOn && !section.empty())
    return apr_psprintf(ACommand->pool, kInFileSection, std::string(section).c_str());
  auto* config = static_cast<TDirConfig*>(AConfig);
  config->State = AOn ? TDirState::On : TDirState::Off;
  std::string_view path(ACommand->path);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  config->ScriptName = apr_pstrmemdup(ACommand->pool, path.data(), path.size());
  // Every application module loaded records the location (Apache hands a directive that several modules declare to
  // them in an order of its own): the server's application module answers there, whichever Apache asked first.
  return DECLINE_CMD;
}

const char* (*const kSetApplication)(cmd_parms*, void*, int) = SetApplication;

}  // namespace

void KVRun() {
  // One runtime per process, whichever module started it.
  if (GRuntime || gServerController != nullptr) throw EKVException(std::string(kRunsAlready));
  auto runtime = std::make_unique<TExtensionRuntime>();
  InitMainThread();
  FixTimeZone();
  runtime->Units.emplace(ModuleFileName());
  InstallHostHooks(atISAPI);
  if (!GWarningProc) {
    // Warnings (failures that teardown had to swallow, unhandled exceptions of the application) go to Apache's
    // error log; they may come from any thread.
    GWarningProc = [](const std::string& AMsg) {
      ap_log_error(KV_LOG_MARK, APLOG_WARNING, 0, GServerRec, "korvella: %s", AMsg.c_str());
    };
    runtime->OwnWarnings = true;
  }
  if (!GFormListManager) GFormListManager = std::make_unique<TKVFormListManager>(SessionDataModules);
  if (gServerControllerClass == nullptr) throw EKVException(std::string(kNoControllerClass));
  GSessions->OnCreate = [](TKVApplication*) { GSessionsStarted.fetch_add(1); };
  GSessions->OnDestroy = [](TKVApplication*) { GSessionsFreed.fetch_add(1); };
  // Failing from here on, the units already started are shut down again by the runtime's end.
  GRuntime = std::move(runtime);
  GRuntime->Controller.reset(TComponent::CreateComponent(gServerControllerClass, nullptr));
  GRuntime->Server = TComponent::Create<TKVServer>();
  GRuntime->Limits = LimitsOf(*static_cast<TKVServerControllerBase*>(GRuntime->Controller.get()));
  Notice("started " + std::string(gServerControllerClass->Name) + " in " + gsAppPath);
}

bool KVRunning() { return GRuntime != nullptr && GRuntime->Server != nullptr; }

namespace extension {

void* CreateDirConfig(apr_pool_t* APool, char*) {
  void* memory = apr_pcalloc(APool, sizeof(TDirConfig));
  return new (memory) TDirConfig{};
}

void* MergeDirConfig(apr_pool_t* APool, void* ABase, void* AAdded) {
  const auto* base = static_cast<const TDirConfig*>(ABase);
  const auto* added = static_cast<const TDirConfig*>(AAdded);
  auto* merged = static_cast<TDirConfig*>(CreateDirConfig(APool, nullptr));
  *merged = added->State != TDirState::Unset ? *added : *base;
  return merged;
}

const command_rec Commands[] = {
    {kDirective, reinterpret_cast<cmd_func>(reinterpret_cast<void (*)()>(kSetApplication)), nullptr, ACCESS_CONF, FLAG, kDirectiveHelp},
    {nullptr, nullptr, nullptr, 0, RAW_ARGS, nullptr},
};

void RegisterHooks(apr_pool_t* /*APool*/, module& AModule, TKVExtensionStart AStart) {
  // Apache calls this once the module is loaded: what loads after it registers as usual.
  SetRegistrationsRefused(false);
  GModule = &AModule;
  GStart = AStart;
  // After the MPM's own checks, which settle its limits.
  ap_hook_check_config(CheckConfig, nullptr, nullptr, APR_HOOK_REALLY_LAST);
  ap_hook_post_config(PostConfig, nullptr, nullptr, APR_HOOK_MIDDLE);
  ap_hook_child_init(StartChild, nullptr, nullptr, APR_HOOK_MIDDLE);
  ap_hook_translate_name(NoteApplicationRequest, nullptr, nullptr, APR_HOOK_FIRST);
  ap_hook_map_to_storage(MapToStorage, nullptr, nullptr, APR_HOOK_FIRST);
  ap_hook_handler(Handle, nullptr, nullptr, APR_HOOK_MIDDLE);
}

}  // namespace extension

}  // namespace korvella
