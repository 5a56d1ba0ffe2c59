// The URL responder bases (see KVURLResponderBase.h).
#include "Lib/server/KVURLResponderBase.h"

#include "Lib/server/KVURLMap.h"

namespace korvella {

// The responder leaves the map before the inherited destruction runs, so FindMatch cannot return
// it during teardown.
void TKVURLResponderBase::Destroy() {
  TKVURLMap::Remove(this);
  inherited::Destroy();
}

void TKVURLResponderRawBase::DoRegister() { TKVURLMap::Add(Path, Document, this); }

void TKVURLResponderRawBase::Loaded() {
  inherited::Loaded();
  // A responder in design state never registers. An empty Path is skipped because Add raises on
  // it.
  if (ComponentState().Contains(csDesigning)) return;
  if (SelfRegister && !Path.empty()) DoRegister();
}

}  // namespace korvella
