// Files, folders, paths, temporary files and the containment check (see FileSystem.h).
#include "platform/rtl/FileSystem.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// The message ResolveContained raises with EInOutError whenever TryResolveContained refuses a
// name.
constexpr std::string_view kOutsideBase = "Path is outside its base folder";
constexpr std::string_view kBadPrefix = "Invalid temporary file prefix";
// mkostemp requires the template to end in exactly these six X characters, which it overwrites in
// place with the random part.
constexpr std::string_view kTempSuffix = "XXXXXX";
constexpr std::string_view kDefaultTempDir = "/tmp";
constexpr std::string_view kAllFilesMask = "*.*";
// O_DIRECTORY makes the open fail on anything but a folder and O_NOFOLLOW on a symbolic link as
// last component, so DeleteTree and DeleteContents never descend through a link.
constexpr int kDirOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

using TComponents = std::vector<std::string>;

// --- RAII owners of descriptors -----------------------------------------------------------------------------------

class TFd {
 public:
  // Owns one descriptor; a negative value from a failed open is kept but never closed, and copying
  // is deleted so the descriptor is closed exactly once.
  explicit TFd(int Fd) : FFd(Fd) {}
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  bool Valid() const { return FFd >= 0; }

 private:
  int FFd;
};

struct TDirCloser {
  void operator()(DIR* D) const { ::closedir(D); }
};
using TDirPtr = std::unique_ptr<DIR, TDirCloser>;

// A string the C library allocated (realpath).
struct TFreeDeleter {
  void operator()(char* P) const { std::free(P); }
};
using TMallocPtr = std::unique_ptr<char, TFreeDeleter>;

// --- Paths --------------------------------------------------------------------------------------------------------

TComponents SplitComponents(std::string_view Path) {
  // Empty components are dropped: "/a//b/" gives {"a", "b"}, and "" or "/" give no component at
  // all.
  TComponents parts;
  while (!Path.empty()) {
    const std::size_t slash = Path.find('/');
    const std::string_view part = Path.substr(0, slash);
    if (!part.empty()) parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    Path.remove_prefix(slash + 1);
  }
  return parts;
}

// Joins the first Count components as an absolute path: {"srv", "www"} with Count 1 gives "/srv";
// Count 0 gives "/".
std::string JoinAbsolute(const TComponents& Parts, std::size_t Count) {
  std::string path;
  for (std::size_t i = 0; i < Count; ++i) path += "/" + Parts[i];
  return path.empty() ? "/" : path;
}

// "C:" and "c:x" match; ":x" and "1:" do not.
bool IsDriveLike(std::string_view Component) {
  return Component.size() >= 2 && Component[1] == ':' &&
         ((Component[0] >= 'A' && Component[0] <= 'Z') || (Component[0] >= 'a' && Component[0] <= 'z'));
}

bool HasNul(std::string_view S) { return S.find('\0') != std::string_view::npos; }

// Base without its trailing slashes ("/" stays "/").
std::string TrimTrailingSlashes(std::string Path) {
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  return Path;
}

// The components of an absolute path with the symbolic links of its existing part resolved and the rest
// appended. False when a link on the way cannot be resolved or a component cannot be examined.
bool ResolvePhysical(const std::string& AbsolutePath, TComponents& Resolved) {
  // Finds the longest existing prefix by lstat-ing ever longer prefixes. For "/srv/www/new/f"
  // where only /srv/www exists, "/srv" and "/srv/www" succeed and "/srv/www/new" fails with
  // ENOENT, so existing is 2. Any error other than ENOENT or ENOTDIR (such as EACCES) refuses the
  // whole path.
  const TComponents parts = SplitComponents(AbsolutePath);
  std::size_t existing = 0;
  for (; existing < parts.size(); ++existing) {
    const std::string prefix = JoinAbsolute(parts, existing + 1);
    struct stat info {};
    if (::lstat(prefix.c_str(), &info) == 0) continue;
    if (errno == ENOENT || errno == ENOTDIR) break;
    return false;
  }
  // realpath also fails for a dangling or looping link at the end of the existing part.
  const TMallocPtr real(::realpath(JoinAbsolute(parts, existing).c_str(), nullptr));
  if (!real) return false;
  // The existing part comes back with its links and ".." resolved; the remaining components name
  // nothing on disk yet, so they are appended as they are.
  Resolved = SplitComponents(real.get());
  Resolved.insert(Resolved.end(), parts.begin() + static_cast<std::ptrdiff_t>(existing), parts.end());
  return true;
}

// The components of Relative, or false when Relative must be refused before looking at the disk.
bool CheckRelative(const std::string& Relative, TComponents& Parts) {
  // These checks look only at the text, before any disk access; "." and ".." are refused as whole
  // components, so "a..b" is an ordinary name.
  if (HasNul(Relative) || Relative.find('\\') != std::string::npos) return false;
  if (!Relative.empty() && Relative.front() == '/') return false;
  Parts = SplitComponents(Relative);
  if (!Parts.empty() && IsDriveLike(Parts.front())) return false;
  return std::none_of(Parts.begin(), Parts.end(), [](const std::string& p) { return p == "." || p == ".."; });
}

// --- Listing helpers ----------------------------------------------------------------------------------------------

TDateTime ToUTCDateTime(const struct timespec& Time) {
  // Integer division truncates the nanoseconds to milliseconds: 999999999 ns adds 999 ms.
  return IncMilliSecond(UnixToDateTime(Time.tv_sec), Time.tv_nsec / 1000000);
}

TDateTime ToLocalDateTime(const struct timespec& Time) { return UTCToLocalTime(ToUTCDateTime(Time)); }

// Length of the UTF-8 character starting at Name[I] (1 for a stray byte), bounded by the name's end.
std::size_t CharLength(std::string_view Name, std::size_t I) {
  const auto lead = static_cast<unsigned char>(Name[I]);
  // The lead byte gives the expected length, but only continuation bytes actually present are
  // counted: a truncated "\xE2\x82" at the end of the name gives 2, a stray continuation byte
  // gives 1.
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::size_t n = 1;
  while (n < length && I + n < Name.size() && (static_cast<unsigned char>(Name[I + n]) & 0xC0) == 0x80) ++n;
  return n;
}

// The names in an open folder, "." and ".." left out; false when the folder cannot be read.
bool ReadNames(int DirFd, std::vector<std::string>& Names) {
  // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
  // handed over and DirFd stays with the caller; if fdopendir fails, nothing owns the copy and it
  // is closed here.
  const int copy = ::fcntl(DirFd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  TDirPtr dir(::fdopendir(copy));
  if (!dir) {
    ::close(copy);
    return false;
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") Names.emplace_back(name);
  }
  return true;
}

// Removes everything inside the open folder DirFd without following symbolic links.
bool DeleteContents(int DirFd) {
  std::vector<std::string> names;
  if (!ReadNames(DirFd, names)) return false;
  bool ok = true;
  for (const std::string& name : names) {
    struct stat info {};
    // An entry that vanished between listing and fstatat counts as removed; once ok is false it
    // stays false.
    if (::fstatat(DirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = ok && errno == ENOENT;
      continue;
    }
    if (!S_ISDIR(info.st_mode)) {
      // The unlink comes before "&& ok" so that every entry is still attempted after an earlier
      // failure.
      ok = (::unlinkat(DirFd, name.c_str(), 0) == 0 || errno == ENOENT) && ok;
      continue;
    }
    // O_NOFOLLOW: a folder swapped for a link after the fstatat is not entered.
    const TFd sub(::openat(DirFd, name.c_str(), kDirOpenFlags));
    // If the subfolder cannot be opened the recursion is skipped, but its rmdir below is still
    // tried and fails on a non-empty folder.
    ok = sub.Valid() && DeleteContents(sub.Get()) && ok;
    ok = (::unlinkat(DirFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) && ok;
  }
  return ok;
}

}  // namespace

// --- Containment --------------------------------------------------------------------------------------------------

bool TryResolveContained(const std::string& Base, const std::string& Relative, std::string& Out, bool AllowBase) {
  if (Base.empty() || HasNul(Base)) return false;
  TComponents parts;
  if (!CheckRelative(Relative, parts)) return false;
  if (parts.empty() && !AllowBase) return false;

  // Both the base and the candidate are resolved physically, so a link inside Base that points
  // outside it makes the candidate fail the prefix test below.
  const std::string absoluteBase = ExpandFileName(Base);
  std::string candidate = absoluteBase;
  for (const std::string& part : parts) candidate += "/" + part;
  TComponents realBase, realCandidate;
  if (!ResolvePhysical(absoluteBase, realBase) || !ResolvePhysical(candidate, realCandidate)) return false;
  // Without AllowBase the candidate needs at least one component more than the base: base {"srv",
  // "www"} against candidate {"srv", "www"} is refused.
  if (realCandidate.size() < realBase.size() + (AllowBase ? 0 : 1)) return false;
  // Compares whole components: "/srv/www2/x" gives {"srv", "www2", "x"}, which differs from
  // {"srv", "www"} at the second component.
  if (!std::equal(realBase.begin(), realBase.end(), realCandidate.begin())) return false;

  // Out is built from Base as written, not from the resolved path: Base "/srv/www/" with Relative
  // "a//b" gives "/srv/www/a/b"; for Base "/" the back() test keeps "//a" from appearing.
  std::string result = TrimTrailingSlashes(Base);
  for (const std::string& part : parts) {
    if (result.back() != '/') result += '/';
    result += part;
  }
  Out = std::move(result);
  return true;
}

std::string ResolveContained(const std::string& Base, const std::string& Relative, bool AllowBase) {
  std::string out;
  if (!TryResolveContained(Base, Relative, out, AllowBase)) throw EInOutError(std::string(kOutsideBase));
  return out;
}

// --- Files and folders --------------------------------------------------------------------------------------------

bool FileExists(const std::string& FileName) {
  struct stat info {};
  // stat follows links, so a dangling link is not reported as a file.
  return !FileName.empty() && ::stat(FileName.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& Directory) {
  struct stat info {};
  return !Directory.empty() && ::stat(Directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ForceDirectories(const std::string& Dir) {
  if (Dir.empty()) return false;
  std::error_code ec;
  // The error code is ignored: the answer comes from DirectoryExists, so an already existing
  // folder is success and a failed creation is false.
  std::filesystem::create_directories(Dir, ec);
  return DirectoryExists(Dir);
}

bool DeleteFile(const std::string& FileName) { return ::unlink(FileName.c_str()) == 0; }

bool RemoveDir(const std::string& Dir) { return ::rmdir(Dir.c_str()) == 0; }

bool RenameFile(const std::string& OldName, const std::string& NewName) {
  // RENAME_NOREPLACE lets the kernel refuse an existing target in the same step; only EINVAL or
  // ENOSYS (flag not supported) lead to the fallback, any other error, EEXIST included, is final.
  if (::renameat2(AT_FDCWD, OldName.c_str(), AT_FDCWD, NewName.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace flag: check first, then rename.
  struct stat info {};
  // lstat rather than stat, so a dangling link at NewName also counts as existing and is not
  // replaced.
  if (::lstat(NewName.c_str(), &info) == 0) return false;
  return ::rename(OldName.c_str(), NewName.c_str()) == 0;
}

bool FileAge(const std::string& FileName, TDateTime& Age) {
  struct stat info {};
  if (::stat(FileName.c_str(), &info) != 0) return false;
  Age = ToLocalDateTime(info.st_mtim);
  return true;
}

TDateTime FileDateTime(const std::string& FileName) {
  struct stat info {};
  if (::stat(FileName.c_str(), &info) != 0) RaiseLastOSError();
  return ToLocalDateTime(info.st_mtim);
}

std::int64_t FileSize(const std::string& FileName) {
  struct stat info {};
  if (::stat(FileName.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return -1;
  return info.st_size;
}

// --- Listing ------------------------------------------------------------------------------------------------------

bool MatchesFileMask(std::string_view Name, std::string_view Mask) {
  // Handled before the loop because the general matcher would demand a literal dot and reject
  // names without one.
  if (Mask == kAllFilesMask) return true;
  if (Mask.empty()) return false;
  std::size_t n = 0, m = 0;
  // Where the last "*" was, and the name position it is currently stretched to.
  std::size_t starMask = std::string_view::npos, starName = 0;
  while (n < Name.size()) {
    if (m < Mask.size() && Mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < Mask.size() && Mask[m] == '?') {
      n += CharLength(Name, n);
      ++m;
    } else if (m < Mask.size() && Mask[m] == Name[n]) {
      ++n;
      ++m;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      starName += CharLength(Name, starName);
      n = starName;
    } else {
      return false;
    }
  }
  while (m < Mask.size() && Mask[m] == '*') ++m;
  return m == Mask.size();
}

std::vector<TFileEntry> FindFiles(const std::string& Folder, std::string_view Mask, TFindKinds Kinds) {
  std::vector<TFileEntry> entries;
  // An empty Folder lists the current folder; without O_NOFOLLOW, Folder itself may be a link to a
  // folder.
  const TFd dir(::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::vector<std::string> names;
  if (!dir.Valid() || !ReadNames(dir.Get(), names)) return entries;
  std::sort(names.begin(), names.end());
  for (std::string& name : names) {
    if (!MatchesFileMask(name, Mask)) continue;
    struct stat info {};
    if (::fstatat(dir.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const bool isLink = S_ISLNK(info.st_mode);
    // The second fstatat follows the link to classify its target; a failure here means a dangling
    // link, which is skipped.
    if (isLink && ::fstatat(dir.Get(), name.c_str(), &info, 0) != 0) continue;  // dangling
    const bool isFolder = S_ISDIR(info.st_mode);
    // A link whose target is a folder is dropped whatever Kinds asks for.
    if (isFolder && (isLink || !Kinds.Contains(fkFolders))) continue;
    if (!isFolder && !Kinds.Contains(fkFiles)) continue;
    entries.push_back({std::move(name), isFolder ? 0 : static_cast<std::int64_t>(info.st_size),
                       ToLocalDateTime(info.st_mtim), isFolder, ToUTCDateTime(info.st_mtim), isLink});
  }
  return entries;
}

bool DeleteTree(const std::string& Folder) {
  if (Folder.empty()) return false;
  struct stat info {};
  // Missing counts as removed; lstat sees a link at Folder as a link, not as its target.
  if (::lstat(Folder.c_str(), &info) != 0) return errno == ENOENT;
  if (S_ISLNK(info.st_mode)) return ::unlink(Folder.c_str()) == 0;
  if (!S_ISDIR(info.st_mode)) return false;
  {
    const TFd dir(::open(Folder.c_str(), kDirOpenFlags));
    if (!dir.Valid() || !DeleteContents(dir.Get())) return false;
  }
  return ::rmdir(Folder.c_str()) == 0;
}

// --- Temporary files ----------------------------------------------------------------------------------------------

std::string GetTempDir() {
  const std::string dir = GetEnvironmentVariable("TMPDIR");
  // An unset or empty TMPDIR falls back to "/tmp".
  return IncludeTrailingPathDelimiter(dir.empty() ? kDefaultTempDir : dir);
}

std::string MakeTempFileName(const std::string& Folder, const std::string& Prefix) {
  // A "/" in Prefix would place the file in another folder than the one chosen.
  if (HasNul(Prefix) || Prefix.find('/') != std::string::npos) throw EArgumentException(std::string(kBadPrefix));
  const std::string folder = Folder.empty() ? GetTempDir() : IncludeTrailingPathDelimiter(ExpandFileName(Folder));
  std::string name = folder + Prefix + std::string(kTempSuffix);
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);  // creates with O_EXCL and mode 0600
  if (fd < 0) RaiseLastOSError();
  ::close(fd);
  return name;
}

TTempFile::TTempFile(const std::string& Folder, const std::string& Prefix)
    : FFileName(MakeTempFileName(Folder, Prefix)) {}

TTempFile::~TTempFile() { Remove(); }

// exchange leaves the source with an empty name, so its destructor deletes nothing.
TTempFile::TTempFile(TTempFile&& Other) noexcept : FFileName(std::exchange(Other.FFileName, {})) {}

TTempFile& TTempFile::operator=(TTempFile&& Other) noexcept {
  // Without the self-move guard Remove would delete the file this object still owns.
  if (this != &Other) {
    Remove();
    FFileName = std::exchange(Other.FFileName, {});
  }
  return *this;
}

void TTempFile::Remove() noexcept {
  // The unlink result is ignored; the name is cleared either way, so a second Remove does nothing.
  if (!FFileName.empty()) ::unlink(FFileName.c_str());
  FFileName.clear();
}

// --- Process ------------------------------------------------------------------------------------------------------

std::string GetCurrentDir() {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::current_path(ec);
  return ec ? std::string() : dir.string();
}

bool SetCurrentDir(const std::string& Dir) { return ::chdir(Dir.c_str()) == 0; }

std::string GetModuleFileName() {
  std::error_code ec;
  // On Linux /proc/self/exe is a symbolic link to the running executable.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::string GetLibraryFileName(const void* Address) {
  Dl_info info{};
  link_map* map = nullptr;
  // With RTLD_DL_LINKMAP, dladdr1 also stores the loader's list entry for the module holding
  // Address in map.
  if (Address == nullptr || ::dladdr1(Address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
    return {};
  // The executable's own entry has no name in the loader's list.
  if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') return GetModuleFileName();
  const TMallocPtr real(::realpath(map->l_name, nullptr));
  // realpath gives the canonical name; when it fails, the loader's name is returned as it is.
  return real ? std::string(real.get()) : std::string(map->l_name);
}

}  // namespace korvella
