// The demonstration application's server controller: its settings (application name, port) live in its form
// resource, forms/DemoServerController.dfm, which the program embeds.
#pragma once

#include "Lib/server/KVServerControllerBase.h"

namespace korvella::demo {

class TDemoServerController : public TKVServerControllerBase {
 public:
  KV_CLASS(TDemoServerController, TKVServerControllerBase)
};

// Which form new sessions start on: the to-do list, or the benchmark form of twenty controls.
enum class TDemoMainFormKind { ToDo, Form20 };

// Registers the controller class, the forms and their form resources, so that the host creates the controller and
// the main form from them.
void RegisterDemoApplication(TDemoMainFormKind AMainForm = TDemoMainFormKind::ToDo);

}  // namespace korvella::demo
