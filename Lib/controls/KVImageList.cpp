// Extracting an image list's picture into the session's cache.
#include "Lib/controls/KVImageList.h"

#include "Lib/core/KVGlobal.h"
#include "Lib/forms/KVJpegOptions.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {
constexpr const char* kExtension = ".jpg";
}  // namespace

std::string TKVImageList::ExtractImageToCache(int AIndex) {
  // Returns "" and writes nothing for an empty list, an index outside 0..Count()-1, or when no
  // server controller exists.
  if (Count() == 0 || AIndex < 0 || AIndex >= Count() || gServerController == nullptr) return {};
  TBitmap bitmap;
  GetBitmap(AIndex, bitmap);
  const std::string ownerName = Owner() != nullptr ? Owner()->Name() : std::string();
  const std::string folder = IncludeTrailingPathDelimiter(gServerController->GetUserCacheDir());
  // For example, owner "Form1", list "Images" and index 2 give "<user cache>/Form1_Images_2.jpg".
  // A list with no owner gives a name that starts with "_".
  const std::string fileName = folder + ownerName + "_" + Name() + "_" + std::to_string(AIndex) + kExtension;
  ToJPEGFile(bitmap, fileName, nullptr);
  std::string result = fileName;
  const std::string cacheDir = gServerController->GetCacheDir();
  // Strips the cache folder prefix so that the result is relative to the cache folder. The loop
  // then turns backslashes into "/" so the result can be used in a URL.
  if (!cacheDir.empty() && result.compare(0, cacheDir.size(), cacheDir) == 0) result.erase(0, cacheDir.size());
  for (char& c : result)
    if (c == '\\') c = '/';
  return result;
}

}  // namespace korvella
