// The demonstration's per-session data (see DemoUserSession.h).
#include "demo/DemoUserSession.h"

#include "Lib/server/KVApplication.h"

namespace korvella::demo {

// Returns the session's data object when it is already a TDemoUserSession; otherwise makes one
// owned by ASession and installs it as the session's data.
TDemoUserSession& TDemoUserSession::Of(TKVApplication& ASession) {
  if (auto* existing = ObjectAs<TDemoUserSession>(ASession.Data())) return *existing;
  auto* created = TDataModule::CreateNew<TDemoUserSession>(&ASession);
  ASession.SetData(created);
  return *created;
}

}  // namespace korvella::demo
