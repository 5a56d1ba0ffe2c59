// A control's one cache file, replaced whole by each version (see KVKeptCacheFile.h).
#include "Lib/controls/KVKeptCacheFile.h"

#include <filesystem>

#include "Lib/forms/KVFormSession.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr const char* kCacheWriteError =
    "An error occurred while writing to the Cache Directory, please make sure the permissions are set correctly.";

}  // namespace

std::string TKVKeptCacheFile::Write(std::string_view APrefix,
                                    const std::function<void(const std::string& AFileName)>& AWrite) {
  const std::string written = TKVServerControllerBase::NewCacheFile(std::string(APrefix), true);
  try {
    AWrite(written);
  } catch (...) {
    DeleteFile(written);
    throw;
  }
  // A kept file of another folder (the session's folder changed) or kind is let go rather than replaced.
  if (FFileName.empty() || ExtractFilePath(FFileName) != ExtractFilePath(written) ||
      !StartsText(UpperCase(APrefix), ExtractFileName(FFileName))) {
    Clear();
    FFileName = written;
  } else {
    std::error_code failed;
    std::filesystem::rename(written, FFileName, failed);
    if (failed) {
      DeleteFile(written);
      throw Exception(kCacheWriteError);
    }
  }
  TKVApplication* session = CurrentWebApplication();
  const std::string cacheURL = session != nullptr ? session->GetUserCacheURL() : std::string();
  return cacheURL + ExtractFileName(FFileName) + "?" + std::to_string(++FVersion);
}

void TKVKeptCacheFile::Clear() noexcept {
  if (!FFileName.empty()) DeleteFile(FFileName);
  FFileName.clear();
}

}  // namespace korvella
