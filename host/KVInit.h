// What application code of a stand-alone program includes to reach the session its thread is serving.
#pragma once

#include "Lib/core/KVGlobal.h"

namespace korvella {

class TKVApplication;

// The session the calling thread serves (null outside a request, or while no session is involved). The host
// installs the per-thread slot behind it (TKVStart).
inline TKVApplication* WebApplication() {
  return GGetWebApplicationThreadVar ? GGetWebApplicationThreadVar() : nullptr;
}

}  // namespace korvella
