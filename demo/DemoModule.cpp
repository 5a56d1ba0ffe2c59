// The demonstration application as a web-server extension: the same controller and forms as the stand-alone
// program, started by Apache httpd in its server process (host/apache/KVInitISAPI.h). tests/apache/run serves it at
// "/app". Built a second time with KORVELLA_DEMO_FORM20 (mod_korvella_form20) for the load benchmark: sessions then
// start on the benchmark form, and the caps on sessions and session starts are off, as "korvella-demo --form20" with
// the load benchmark's switches has them (every connection of the load comes from one address).
#include "Lib/core/KVGlobal.h"
#include "demo/DemoServerController.h"
#include "host/apache/KVInitISAPI.h"

namespace {

void StartDemo() {
#ifdef KORVELLA_DEMO_FORM20
  korvella::demo::RegisterDemoApplication(korvella::demo::TDemoMainFormKind::Form20);
  korvella::KVRun();
  korvella::gServerController->MaxSessions = 0;
  korvella::gServerController->MaxSessionsPerAddress = 0;
  korvella::gServerController->MaxSessionStartsPerSecond = 0;
#else
  korvella::demo::RegisterDemoApplication();
  korvella::KVRun();
#endif
}

}  // namespace

#ifdef KORVELLA_DEMO_FORM20
KV_EXTENSION_MODULE(korvella_form20_module, StartDemo)
#else
KV_EXTENSION_MODULE(korvella_demo_module, StartDemo)
#endif
