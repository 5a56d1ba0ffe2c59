// The web-server extension: an application built as a module of Apache httpd (a shared library that LoadModule
// names), served by Apache's worker threads. The unit the application starts through:
//
//   // MyApp.cpp, the module's own source
//   #include "host/apache/KVInitISAPI.h"
//   namespace {
//   void StartMyApp() {
//     RegisterMyApp();   // the controller class, the forms and their form files
//     korvella::KVRun();
//   }
//   }  // namespace
//   KV_EXTENSION_MODULE(myapp_module, StartMyApp)
//
// and in Apache's configuration:
//
//   LoadModule myapp_module /srv/myapp/mod_myapp.so
//   <Location "/app">
//     KorvellaApplication On
//   </Location>
//
// Apache must be started with GLIBC_TUNABLES=glibc.rtld.optional_static_tls=65536 in its environment: the runtime's
// per-thread data of the initial-exec model needs that room in a library loaded after the server started.
//
// The <Location> path is the application's ScriptName: "/app/$/start" starts a session, with the PathInfo "/$/start".
// The application folder (wwwroot/, Templates/, port.ini, the log file) is the folder of the module's file.
//
// Sessions live in the memory of one server process, so Apache must run one child process whose threads serve every
// request: a threaded MPM (event or worker) with ServerLimit 1, StartServers 1 and MaxConnectionsPerChild 0
// (docs/deployment.md); a server that may run more child processes is refused at start-up. The start routine runs in
// that child once, before its first request; a graceful stop frees every session (their destroy events run once)
// before the child exits.
//
// The runtime is one per process, so a server runs one application: the first application module loaded into the
// server process (a restart keeps it; another needs the server stopped and started). It answers at every location
// that turns KorvellaApplication On (the directive names no module). The start routine of a module loaded after it
// does not run, and the error log says why; what that module's units register as it loads (its classes, form files,
// controller and main form) is ignored, so the application that runs keeps its own.
#pragma once

#include <httpd.h>
#include <http_config.h>

// The adapter's entry points and state are each module's own: a second module loaded into the same server must not
// reach the first one's (a shared object's symbols would otherwise stand for the same names in every module loaded
// after it).
#define KV_MODULE_LOCAL __attribute__((visibility("hidden")))

namespace korvella {

// The application's start routine: registers the application's units, then calls KVRun.
using TKVExtensionStart = void (*)();

// Starts the runtime in this server process as a web-server extension: GAppType = atISAPI, the per-thread session
// slot, GGetAppPath (the module's folder), GMimeDecoder and the multipart parser; creates the server controller from
// gServerControllerClass and the one TKVServer that serves every request. Raises EKVException when no controller class
// is registered or when the runtime already runs in this process (started by this module or another); what the
// controller raises passes on.
KV_MODULE_LOCAL void KVRun();

// Whether KVRun has started the runtime for this module.
KV_MODULE_LOCAL bool KVRunning();

// The module's parts, for KV_EXTENSION_MODULE.
namespace extension {
KV_MODULE_LOCAL void* CreateDirConfig(apr_pool_t* APool, char* ADirectory);
KV_MODULE_LOCAL void* MergeDirConfig(apr_pool_t* APool, void* ABase, void* AAdded);
KV_MODULE_LOCAL extern const command_rec Commands[];
KV_MODULE_LOCAL void RegisterHooks(apr_pool_t* APool, module& AModule, TKVExtensionStart AStart);
}  // namespace extension

}  // namespace korvella

// Defines the module structure that LoadModule names (AName), whose hooks run AStart once in the server process and
// hand every request under a "KorvellaApplication On" location to the application.
#define KV_EXTENSION_MODULE(AName, AStart)                                                                  \
  extern "C" module AP_MODULE_DECLARE_DATA AName;                                                        \
  module AP_MODULE_DECLARE_DATA AName = {                                                                \
      STANDARD20_MODULE_STUFF,                                                                           \
      korvella::extension::CreateDirConfig,                                                              \
      korvella::extension::MergeDirConfig,                                                               \
      nullptr,                                                                                           \
      nullptr,                                                                                           \
      korvella::extension::Commands,                                                                     \
      [](apr_pool_t* APool) { korvella::extension::RegisterHooks(APool, AName, AStart); },              \
      0};
