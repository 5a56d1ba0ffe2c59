// One file a control keeps in its session's cache folder for what it renders (an upload frame's page): each version
// is written into a new file, which then takes the kept file's place whole, so that a browser still loading the last
// version never reads half of one, and the control holds one file however often it renders. The file goes with its
// holder.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace korvella {

class TKVKeptCacheFile {
 public:
  TKVKeptCacheFile() = default;
  ~TKVKeptCacheFile() { Clear(); }
  TKVKeptCacheFile(const TKVKeptCacheFile&) = delete;
  TKVKeptCacheFile& operator=(const TKVKeptCacheFile&) = delete;

  // Writes a new version with AWrite (given the new file's name) into a new cache file of the current session whose
  // name begins with APrefix, puts it in the kept file's place and answers its URL in the session's cache, with a
  // counter that changes with every version so that the browser loads each. A version that fails to be written
  // leaves the kept file as it was and raises.
  std::string Write(std::string_view APrefix, const std::function<void(const std::string& AFileName)>& AWrite);
  // Deletes the kept file.
  void Clear() noexcept;
  const std::string& FileName() const noexcept { return FFileName; }

 private:
  std::string FFileName;
  unsigned FVersion = 0;
};

}  // namespace korvella
