// The demonstration application's server controller: its settings (application name, port) live in its form
// resource, forms/DemoServerController.dfm, which the program embeds. The resource also holds the authenticator of
// the protected area, the responder that lists the content folder's "listed" folder at "/listed/", and the
// responder that sends a browser whose session has ended (timed out, or gone with a restart of the server) to the
// page that says so, wwwroot/session-ended.html, from where it starts again.
// Its OnBackButton handler tells the user when a post came from a page that was out of date (another tab of the
// session had moved on, or a reload sent an older post again): nothing of it runs, and the current page is shown.
#pragma once

#include "Lib/addons/KVAutherEvent.h"
#include "Lib/server/KVDataModulePool.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVURLResponder.h"

namespace korvella::demo {

class TDemoServerController : public TKVServerControllerBase {
 public:
  KV_CLASS(TDemoServerController, TKVServerControllerBase)
  // The user of the protected area; its password is the environment variable below. Without that variable no one
  // gets in: the demonstration ships no password.
  static constexpr const char* DemoUser = "demo";
  static constexpr const char* PasswordVariable = "KORVELLA_DEMO_PASSWORD";

  TKVAutherEvent* DemoAuther = nullptr;
  KV_PUBLISHED_FIELD(DemoAuther)
  TKVURLResponderEvent* SessionEndedNotice = nullptr;
  KV_PUBLISHED_FIELD(SessionEndedNotice)
  // The tasks database's connections, one lent to each request that reads or writes tasks (demo/DemoTasksModule.h).
  TKVDataModulePool* TasksPool = nullptr;
  static constexpr int TasksConnections = 8;

  void Loaded() override;

 private:
  // Makes the tasks database on first start and fills the pool of its connections.
  void OpenTasksDatabase();
};

// Which form new sessions start on: the to-do list, or the benchmark form of twenty controls.
enum class TDemoMainFormKind { ToDo, Form20 };

// Registers the controller class, the forms and their form resources, so that the host creates the controller and
// the main form from them.
void RegisterDemoApplication(TDemoMainFormKind AMainForm = TDemoMainFormKind::ToDo);

}  // namespace korvella::demo
