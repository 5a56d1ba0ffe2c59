// Test fixture: a folder of its own under the system temporary folder, removed with everything in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace korvella {

class TScratchDir {
 public:
  TScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvella.XXXXXX").string();
    FPath = mkdtemp(pattern.data());
  }
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;
  ~TScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }

  // The folder with a trailing "/".
  std::string Path() const { return FPath.string() + "/"; }

  // Writes AContent to AName below the folder (creating its folders) and returns the file's full name.
  std::string Write(const std::string& AName, const std::string& AContent) const {
    const std::filesystem::path file = FPath / AName;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << AContent;
    return file.string();
  }

 private:
  std::filesystem::path FPath;
};

// The whole content of a file; empty when it cannot be read.
inline std::string ReadFile(const std::string& AName) {
  std::ifstream in(AName, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace korvella
