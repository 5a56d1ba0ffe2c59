// The dispatcher's log notifications: posted to the server's queue, which the host drains on its main thread.
#include <cstdint>
#include <cstdio>
#include <utility>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVSystem.h"
#include "Lib/core/KVUtils.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kLogExtension = "log";
// The time in front of a dated line on the log view.
constexpr std::string_view kLogTimeFormat = "dd mmm yyyy hh:nn:ss ";
constexpr std::string_view kLogFileFailing = "Lines for the log file are lost until it can be written: %s";
constexpr std::string_view kLogFileBack = "The log file %s is written again; %d lines were lost meanwhile.";

void PostLog(std::string AText, int ACount, bool ADated = false) {
  TKVServer* server = GKVServer;
  if (server == nullptr || !TKVServer::LogWanted()) return;
  // A line for the log file is written on the thread that drains the queue too, in posting order, so that no
  // request waits for the file. A count has no place there.
  if (gServerController->RequestLog == rlFile) {
    if (!AText.empty())
      server->LogQueue().Post([server, Text = std::move(AText)] { server->AppendToLogFile(Text); });
    return;
  }
  if (ADated) AText.insert(0, FormatDateTime(kLogTimeFormat, Now()));
  server->LogQueue().Post([Text = std::move(AText), ACount] {
    if (!GLogProcedure) return;
    GLogProcedure(Text, true);
    if (GLogBytesProcedure) GLogBytesProcedure(ACount);
  });
}

}  // namespace

bool TKVServer::LogWanted() {
  if (GKVServer == nullptr || gServerController == nullptr) return false;
  switch (gServerController->RequestLog) {
    case rlConsole: return gServerController->GUIActive();
    case rlFile: return true;
    case rlNone: return false;
  }
  return false;
}

void TKVServer::Log(const std::string& AText) { PostLog(AText, 0); }

void TKVServer::LogDated(const std::string& AText) { PostLog(AText, 0, true); }

bool TKVServer::CheckLogFile() {
  try {
    FileAppend(LogFileName(kLogExtension), {});
  } catch (const Exception& E) {
    LogFileFailed(E);
    return false;
  }
  LogFileWritten();
  return true;
}

void TKVServer::AppendToLogFile(const std::string& AText) {
  try {
    LogFileAppend(AText, kLogExtension);
  } catch (const Exception& E) {
    ++FLogLinesLost;
    LogFileFailed(E);
    return;
  }
  LogFileWritten();
}

void TKVServer::LogFileFailed(const Exception& AFailure) {
  if (!std::exchange(FLogFileFailing, true)) Warning(Format(kLogFileFailing, AFailure.Message));
}

void TKVServer::LogFileWritten() {
  if (std::exchange(FLogFileFailing, false))
    Warning(Format(kLogFileBack, LogFileName(kLogExtension), std::exchange(FLogLinesLost, 0)));
}

std::string TKVServer::LogTag(std::string_view ASessionID) {
  if (ASessionID.empty()) return {};
  // FNV-1a over the id, folded to 32 bits.
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : ASessionID) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  char text[10];
  std::snprintf(text, sizeof(text), "#%08x", static_cast<unsigned>((hash >> 32) ^ hash));
  return text;
}

// A count notification shows nothing without a receiver of counts: none is posted then.
void TKVServer::LogBytes(int ACount) {
  if (GLogBytesProcedure) PostLog({}, ACount);
}

}  // namespace korvella
