// The dispatcher's log notifications: posted to the server's queue, which the host drains on its main thread.
#include "Lib/core/KVGlobal.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"

namespace korvella {

namespace {

void PostLog(std::string AText, int ACount) {
  TKVServer* server = GKVServer;
  if (server == nullptr || gServerController == nullptr || !gServerController->GUIActive()) return;
  server->LogQueue().Post([Text = std::move(AText), ACount] {
    if (!GLogProcedure) return;
    GLogProcedure(Text, true);
    if (GLogBytesProcedure) GLogBytesProcedure(ACount);
  });
}

}  // namespace

void TKVServer::Log(const std::string& AText) { PostLog(AText, 0); }

// A count notification shows nothing without a receiver of counts: none is posted then.
void TKVServer::LogBytes(int ACount) {
  if (GLogBytesProcedure) PostLog({}, ACount);
}

}  // namespace korvella
