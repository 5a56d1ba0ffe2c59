// What the demonstration keeps for one browser user beyond its forms: the tasks of the shared tasks database that
// this session added. Every visitor reads and edits the same tasks, but a task can be deleted only by the session that
// added it, so that no visitor can empty the database for the others.
#pragma once

#include <cstdint>
#include <set>

#include "Lib/server/KVUserSessionBase.h"

namespace korvella {
class TKVApplication;
}

namespace korvella::demo {

class TDemoUserSession : public TKVUserSessionBase {
 public:
  KV_CLASS(TDemoUserSession, TKVUserSessionBase)
  // ASession's own object, made on first use (most sessions never add a task) and freed with the session.
  static TDemoUserSession& Of(TKVApplication& ASession);

  void AddOwnTask(std::int64_t AId) { FOwnTasks.insert(AId); }
  bool OwnsTask(std::int64_t AId) const { return FOwnTasks.contains(AId); }

 private:
  std::set<std::int64_t> FOwnTasks;
};

}  // namespace korvella::demo
