// What every hosting program of the runtime does the same way, the stand-alone listener (KVStart) and the
// web-server module (host/apache) alike: start and shut down the runtime's units, install the hooks the runtime
// expects of its host (deployment mode, the per-thread session slot, the Base64 decoder of Basic credentials, the
// application folder), fix the time zone once, and read a posted callback's query as the dispatcher expects.
#pragma once

#include <string>
#include <string_view>

#include "Lib/core/KVGlobal.h"
#include "platform/web/WebRequest.h"

namespace korvella {

// The runtime's units, started in dependency order by the constructor and shut down in the reverse order by the
// destructor. One per process at a time. AModuleFileName names the file that holds the application when that is not
// the running program (a web-server module): its folder is then the application folder.
class TKVUnits {
 public:
  explicit TKVUnits(std::string_view AModuleFileName = {});
  ~TKVUnits();
  TKVUnits(const TKVUnits&) = delete;
  TKVUnits& operator=(const TKVUnits&) = delete;
};

// Sets GAppType to AAppType and GServerType to stApplication, and installs the per-thread session slot
// (GSetWebApplicationThreadVar / GGetWebApplicationThreadVar), GMimeDecoder, GGetAppPath (the controller's
// application folder) and an empty GHTTPServerInitProc. Called before the controller is created.
void InstallHostHooks(TKVAppType AAppType);

// The Base64 text of a Basic authorization header decoded; "" for text that is not whole Base64 groups.
std::string KVMimeDecode(const std::string& AEncoded);

// The browser runtime posts a callback with the control and event in the query, and the event's parameters (the
// position, button and keys of a click, the value a control's markup names) after them; the dispatcher reads the
// posted fields only. So the query's fields of a posted callback join the posted ones, each unless the page posted a
// field of that name (the page's own fields, "KV_" and the controls' names, are never taken from the query). A body
// that cannot be read as fields (too large, too many fields, a file without a session's proof) is left to the
// dispatcher, which meets the same failure when it reads them and answers it. Called before the dispatcher runs, by
// every host: this is the one merge, the dispatcher takes nothing of a posted callback's query itself.
void MergeCallbackQuery(TWebRequest& ARequest);

// With TZ unset the C library checks the zone file again at every local-time conversion (a stat per reply's date
// headers, under its global lock); naming the same file once keeps the zone and drops that check. Called before any
// serving thread runs.
void FixTimeZone();

}  // namespace korvella
