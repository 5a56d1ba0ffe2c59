// Files, folders and paths of the run-time layer, and the one place where a name that comes from outside (a URL
// path, an uploaded file name, a cache key) is turned into a file name: TryResolveContained.
// Nothing here lets a std::filesystem exception escape: failures are false / -1 / empty results, or EOSError,
// EInOutError and EArgumentException where a routine says it raises.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Sets.h"

namespace korvella {

// --- Containment ------------------------------------------------------------------------------------------------
//
// TryResolveContained(Base, Relative, Out, AllowBase) maps Relative, a "/"-separated name from outside, to a file
// name inside the folder Base. On success Out is Base (without trailing "/") + "/" + Relative's components joined
// with "/" (empty components, as in "a//b" or a trailing "/", are dropped), and the function returns true. Refused
// (false, Out untouched):
//   - an empty Base (an empty base serves nothing), or a Base holding a NUL byte;
//   - a Relative holding a NUL byte or a backslash, or starting with "/" (absolute);
//   - a Relative with a "." or ".." component;
//   - a Relative whose first component looks like a drive ("C:", "C:x": a letter followed by ":");
//   - a Relative with no component (empty, or only slashes after the checks above), unless AllowBase is true, in
//     which case Out is Base itself;
//   - a path that, once the symbolic links of its existing part are resolved (realpath of the longest existing
//     prefix, the rest appended), is not strictly below Base resolved the same way, compared on whole components:
//     "/srv/www2/x" is not inside "/srv/www";
//   - a path with a symbolic link on the way that cannot be resolved (dangling or looping: it could be made to
//     point anywhere later), or with a component that cannot be examined (permission denied).
// Nothing is decoded here: "%2e%2e" and "%00" are ordinary characters. Names compare case-sensitively. Base is
// trusted configuration: a relative Base is taken from the current folder, its "." and ".." resolved lexically,
// and a Base that does not exist yet is allowed (the check then applies to its existing part). The answer holds for the moment of
// the call: folders that outsiders can change while files are opened need more than a name check.
bool TryResolveContained(const std::string& Base, const std::string& Relative, std::string& Out,
                         bool AllowBase = false);
// The raising form: the resolved name, or EInOutError "Path is outside its base folder" when refused.
std::string ResolveContained(const std::string& Base, const std::string& Relative, bool AllowBase = false);

// --- Files and folders ------------------------------------------------------------------------------------------

// True for an existing entry that is not a folder (symbolic links are followed).
bool FileExists(const std::string& FileName);
// True for an existing folder (symbolic links are followed).
bool DirectoryExists(const std::string& Directory);
// Creates Dir and every missing parent; true when Dir exists as a folder afterwards. False for an empty Dir.
bool ForceDirectories(const std::string& Dir);
// Removes a file (a symbolic link itself, never its target); false on failure or for a folder.
bool DeleteFile(const std::string& FileName);
// Removes an empty folder; false on failure.
bool RemoveDir(const std::string& Dir);
// Renames or moves a file or folder; never replaces an existing NewName (false then, and on any failure).
bool RenameFile(const std::string& OldName, const std::string& NewName);
// The modification time of a file or folder as local TDateTime (millisecond precision); false when missing.
bool FileAge(const std::string& FileName, TDateTime& Age);
// As FileAge; raises EOSError when the file cannot be examined.
TDateTime FileDateTime(const std::string& FileName);
// The size in bytes of a file; -1 when it does not exist or is a folder.
std::int64_t FileSize(const std::string& FileName);

// --- Listing ----------------------------------------------------------------------------------------------------

enum TFindKind { fkFiles, fkFolders };
using TFindKinds = TSet<TFindKind, 2>;

struct TFileEntry {
  std::string Name;       // the bare name within the folder
  std::int64_t Size = 0;  // 0 for folders
  TDateTime Time = 0;     // modification time, local
  bool IsFolder = false;
  TDateTime TimeUTC = 0;  // modification time, universal: ages are measured on it, whatever the zone does
  bool IsLink = false;    // listed through a symbolic link (to a file)
};

// Matches a file name against a wildcard mask, case-sensitively: "*" matches any run of characters (none
// included), "?" exactly one character (a whole UTF-8 sequence), everything else itself. "*.*" matches every name,
// those without a dot included. An empty mask matches nothing.
bool MatchesFileMask(std::string_view Name, std::string_view Mask);

// The entries of Folder whose names match Mask, of the kinds asked for, sorted by name (byte order); "." and ".."
// are never listed; empty when Folder cannot be read. Symbolic links are never followed into other folders: a
// link to a folder is not listed, a link to a file is listed as that file, a dangling link is not listed.
std::vector<TFileEntry> FindFiles(const std::string& Folder, std::string_view Mask, TFindKinds Kinds);

// Removes Folder with everything in it; true when nothing of it remains (also when it did not exist). Symbolic
// links are removed themselves and never followed, Folder included: a link passed as Folder is unlinked and its
// target left alone. A Folder that is a file is refused (false). Callers pass only folders they created themselves.
bool DeleteTree(const std::string& Folder);

// --- Temporary files --------------------------------------------------------------------------------------------

// The system's folder for temporary files (TMPDIR, else "/tmp"), with a trailing "/".
std::string GetTempDir();

// Creates a new, empty file named Prefix + six random characters in Folder (GetTempDir() when empty), atomically
// and readable by the owner only (mode 0600), and returns its full name. Raises EArgumentException for a Prefix
// holding "/" or NUL, EOSError when the file cannot be created.
std::string MakeTempFileName(const std::string& Folder, const std::string& Prefix);

// Owns a temporary file made by MakeTempFileName and deletes it when destroyed.
class TTempFile {
 public:
  TTempFile(const std::string& Folder, const std::string& Prefix);
  ~TTempFile();
  TTempFile(TTempFile&& Other) noexcept;
  TTempFile& operator=(TTempFile&& Other) noexcept;
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  const std::string& FileName() const { return FFileName; }

 private:
  void Remove() noexcept;
  std::string FFileName;
};

// --- Process ----------------------------------------------------------------------------------------------------

// The current folder (no trailing "/" except for the root); "" when it cannot be read.
std::string GetCurrentDir();
bool SetCurrentDir(const std::string& Dir);
// The full file name of the running executable; "" when it cannot be read.
std::string GetModuleFileName();
// The full file name of the module (shared library or the executable) holding Address; "" when none does.
std::string GetLibraryFileName(const void* Address);

}  // namespace korvella
