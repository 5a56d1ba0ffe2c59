// The demonstration application's server controller: its settings (application name, port) live in its form
// resource, forms/DemoServerController.dfm, which the program embeds.
#pragma once

#include "Lib/server/KVServerControllerBase.h"

namespace korvella::demo {

class TDemoServerController : public TKVServerControllerBase {
 public:
  KV_CLASS(TDemoServerController, TKVServerControllerBase)
};

// Registers the controller class and its form resource, so that the host creates the controller from them.
void RegisterDemoApplication();

}  // namespace korvella::demo
