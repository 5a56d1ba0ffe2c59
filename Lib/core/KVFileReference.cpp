// The file reference: a file name resolved against the content and files folders, or a URL.
#include "Lib/core/KVFileReference.h"

#include <algorithm>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVUtils.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kFilesFolder = "FILES/";

// The folders come from the server controller, through the settings it shows the layers below it.
const IKVControllerSettings* Settings() noexcept { return ServerControllerSettings(); }

bool AtRunTime() { return Settings() != nullptr && !Settings()->GetDesigning(); }

// A name below some folder that stays there: no "." or ".." component, no NUL, not absolute.
bool StaysBelow(std::string_view AName) {
  if (AName.empty() || AName.front() == '/' || AName.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (start <= AName.size()) {
    const std::size_t end = std::min(AName.find('/', start), AName.size());
    const std::string_view part = AName.substr(start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

bool ExistsBelow(const std::string& AFolder, const std::string& AName) {
  std::string file;
  return TryResolveContained(AFolder, AName, file) && FileExists(file);
}

// The name relative to AFolder: the part after AFolder when the name holds it, else the shortest tail of the name
// that exists below AFolder; "" when neither.
std::string RelativeTo(const std::string& AName, const std::string& AFolder) {
  if (AFolder.empty()) return {};
  const std::size_t at = AName.find(AFolder);
  if (at != std::string::npos) return AName.substr(at + AFolder.size());
  std::size_t cut = AName.rfind('/');
  while (cut != std::string::npos) {
    const std::string tail = AName.substr(cut + 1);
    if (ExistsBelow(AFolder, tail)) return tail;
    if (cut == 0) break;
    cut = AName.rfind('/', cut - 1);
  }
  return {};
}

}  // namespace

TKVFileReference::TKVFileReference(std::string AFilename, std::string AURL)
    : FFilename(std::move(AFilename)), FURL(std::move(AURL)) {}

std::string TKVFileReference::Filename() const {
  if (!AtRunTime()) return FFilename;
  std::string name = FFilename;
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

void TKVFileReference::SetFilename(const std::string& Value) {
  if (!Value.empty()) FURL.clear();
  FFilename = Value;
  Changed();
}

void TKVFileReference::SetURL(const std::string& Value) {
  if (!Value.empty()) FFilename.clear();
  FURL = Trim(Value);
  Changed();
}

void TKVFileReference::Changed() {
  if (OnChange) OnChange(this);
}

void TKVFileReference::AssignTo(TPersistent* Dest) const {
  auto* target = dynamic_cast<TKVFileReference*>(Dest);
  if (target == nullptr) {
    inherited::AssignTo(Dest);
    return;
  }
  target->FFilename = Filename();
  target->FURL = FURL;
  target->Changed();
}

std::string TKVFileReference::Location(const std::string& /*AURLBase*/) const {
  const std::string name = Filename();
  if (name.empty()) return FURL;
  const std::string contentPath = Settings() != nullptr ? Settings()->GetContentPath() : std::string();
  const std::string filesDir = Settings() != nullptr ? Settings()->GetFilesDir() : std::string();
  std::string folderPart = ExtractFilePath(name);
  const bool absolute = IsAbsolutePath(folderPart);

  std::string candidate = absolute ? RelativeTo(name, contentPath) : name;
  if (!ExistsBelow(contentPath, candidate)) candidate = absolute ? RelativeTo(name, filesDir) : name;
  std::replace(candidate.begin(), candidate.end(), '\\', '/');
  return StaysBelow(candidate) ? candidate : std::string();
}

std::string TKVFileReference::QualifiedPath() const {
  const std::string name = Filename();
  if (name.empty() || Settings() == nullptr) return {};
  const std::size_t at = UpperCase(name).find(kFilesFolder);
  const std::string part = at != std::string::npos ? name.substr(at + kFilesFolder.size()) : ExtractFileName(name);
  std::string file;
  if (!TryResolveContained(Settings()->GetFilesDir(), part, file)) return {};
  return file;
}

}  // namespace korvella
