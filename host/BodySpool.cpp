// Unnamed temporary files for request bodies (see BodySpool.h).
#include "host/BodySpool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace korvella {

namespace {

// Owner read and write only, for the O_TMPFILE open; the mkostemp road makes its file with mode
// 0600 itself.
constexpr mode_t OwnerOnly = S_IRUSR | S_IWUSR;
// Appended to the folder; mkostemp replaces the six trailing X's with a unique suffix, so they
// must stay last.
constexpr const char* NameTemplate = "/korvella-body-XXXXXX";

// An empty Folder falls back to the system temporary directory, and to "/tmp" when even that
// cannot be found.
std::string FolderOrDefault(const std::string& Folder) {
  if (!Folder.empty()) return Folder;
  std::error_code Ec;
  const std::filesystem::path Temp = std::filesystem::temp_directory_path(Ec);
  return Ec ? std::string("/tmp") : Temp.string();
}

// A file that never has a name where the file system supports it; otherwise a fresh unguessable name (made
// with mode 0600) removed at once.
int OpenUnnamed(const std::string& Folder) {
#ifdef O_TMPFILE
  // O_TMPFILE opens a file in Folder with no directory entry; where the kernel or file system
  // lacks it the open fails and the named road below is tried.
  const int Handle = ::open(Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, OwnerOnly);
  if (Handle >= 0) return Handle;
#endif
  std::string Name = Folder + NameTemplate;
  // mkostemp rewrites the template in place, so it gets a writable, NUL-terminated copy.
  std::vector<char> Path(Name.begin(), Name.end());
  Path.push_back('\0');
  const int Named = ::mkostemp(Path.data(), O_CLOEXEC);
  if (Named < 0) return -1;
  ::unlink(Path.data());
  return Named;
}

}  // namespace

std::unique_ptr<TBodySpool> TBodySpool::Create(const std::string& Folder) {
  const int Handle = OpenUnnamed(FolderOrDefault(Folder));
  if (Handle < 0) return nullptr;
  return std::make_unique<TBodySpool>(TOpened{Handle});
}

TBodySpool::~TBodySpool() {
  if (FHandle >= 0) ::close(FHandle);
}

bool TBodySpool::Append(const char* Data, std::size_t Size) {
  // Once failed, no more bytes are written, so the file keeps only what was appended before.
  if (FFailed) return false;
  while (Size > 0) {
    // Writes at FSize instead of the file position, so appends and ReadAt's reads share no
    // position.
    const ssize_t Written = ::pwrite(FHandle, Data, Size, static_cast<off_t>(FSize));
    // An interrupted call is retried; a short write loops on the rest, e.g. 10000 bytes taken as
    // 8192 then 1808.
    if (Written < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure too, which keeps the loop from spinning.
    if (Written <= 0) {
      FFailed = true;
      return false;
    }
    Data += Written;
    Size -= static_cast<std::size_t>(Written);
    FSize += static_cast<std::uint64_t>(Written);
  }
  return true;
}

std::size_t TBodySpool::ReadAt(std::uint64_t Offset, char* Dest, std::size_t Size) const {
  // Reads are clipped to what was appended: Offset 90 and Size 20 with FSize 100 read at most 10.
  if (Offset >= FSize) return 0;
  if (Size > FSize - Offset) Size = static_cast<std::size_t>(FSize - Offset);
  for (;;) {
    const ssize_t Got = ::pread(FHandle, Dest, Size, static_cast<off_t>(Offset));
    if (Got < 0 && errno == EINTR) continue;
    // An error other than EINTR and the end of the file both give 0.
    return Got > 0 ? static_cast<std::size_t>(Got) : 0;
  }
}

}  // namespace korvella
