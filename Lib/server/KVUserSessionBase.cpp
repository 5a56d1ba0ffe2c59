// The per-session user data module's base.
#include "Lib/server/KVUserSessionBase.h"

namespace korvella {

void TKVUserSessionBase::DoDestroy() {
  if (!OnDestroy) return;
  try {
    OnDestroy(this);
  } catch (...) {
    // The session is being torn down; an application error here must not stop it.
    ReportSwallowedFailure("OnDestroy of the user session");
  }
}

}  // namespace korvella
