// Content pages of the demonstration application (see DemoContent.h).
#include "demo/DemoContent.h"

#include <memory>
#include <string>

#include "Lib/content/KVContentBase.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/core/KVUtils.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/WebResponse.h"

namespace korvella::demo {

namespace {

constexpr std::string_view kIndexPage = "index.html";

// The file the path names in the content folder (a folder: its index page), answered by its content handler.
// False (so a 404) for a path that names no page; a path that leaves the folder raises "URL contains illegal
// characters.".
bool ServeContent(TKVApplication* ASession, TWebRequest& ARequest, const std::string& /*APassword*/,
                  const std::string& /*AUserName*/, const std::string& /*AClientAddress*/, const std::string& APath,
                  TWebResponse& AResponse) {
  if (gServerController == nullptr) return false;
  std::string file = URLPathToFilePath(gServerController->ContentPath(), APath);
  if (DirectoryExists(file)) file = IncludeTrailingPathDelimiter(file) + std::string(kIndexPage);
  if (ExtractFileName(file).find('#') != std::string::npos) return false;
  std::unique_ptr<TStream> stream;
  if (!TKVContentBase::ProcessFile(ARequest, file, ASession, stream) || !stream) return false;
  AResponse.ContentType = GetContentType(ExtractFileExt(file));
  AResponse.SetContentStream(std::move(stream));
  return true;
}

}  // namespace

void InstallDemoContent() { KVServerServices().ServeContentFile = ServeContent; }

}  // namespace korvella::demo
