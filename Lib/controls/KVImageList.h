// An image list whose pictures controls can show: one image is written as a JPEG file into the session's cache
// folder and its path below the cache URL returned.
#pragma once

#include <string>

#include "platform/graphics/ImgList.h"

namespace korvella {

class TKVImageList : public TImageList {
 public:
  KV_CLASS(TKVImageList, TImageList)

  // Writes image AIndex as "<owner name>_<list name>_<index>.jpg" into the current session's user cache folder and
  // returns its path below the cache folder with "/" separators; "" (nothing written) for an index out of range.
  std::string ExtractImageToCache(int AIndex);
};

}  // namespace korvella
