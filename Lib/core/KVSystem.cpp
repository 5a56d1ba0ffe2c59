// Operating-system helpers of the runtime: paths, files, the log file, processes, thread names, version
// information and small value helpers.
#include "Lib/core/KVSystem.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/classes/TypInfo.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

// The process environment, handed unchanged to posix_spawn and execve so that started programs
// inherit it.
extern char** environ;

namespace korvella {

namespace {

constexpr const char* kSystemPath = "/usr/bin/";
constexpr const char* kCannotCreateDirectory = "MakeDirectory cannot create directory ";
constexpr const char* kAlreadyExists = " already exists.";
constexpr const char* kCouldNotDelete = " could not be deleted.";
constexpr const char* kCopyFailed = "Copy Failed (";
constexpr const char* kNotImplemented = "Not implemented.";
constexpr const char* kOpenErrorPrefix = "Cannot open file \"";
constexpr const char* kWriteErrorPrefix = "Cannot write to file \"";
// Used only when the file is created; an existing file keeps its permissions.
constexpr mode_t kFilePermissions = 0666;  // narrowed by the process's umask

std::string ProgramFileName() { return GetModuleFileName(); }

// Owns a file descriptor for the length of a scope.
class TFileHandle {
 public:
  // Takes ownership of the descriptor; a negative value means there is nothing to close.
  explicit TFileHandle(int AHandle) : FHandle(AHandle) {}
  // Copying is forbidden so that one descriptor is never closed twice.
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  ~TFileHandle() {
    if (FHandle >= 0) ::close(FHandle);
  }
  int Get() const { return FHandle; }

 private:
  int FHandle;
};

// write may take only part of the text, so the loop continues from where it stopped; an
// interrupted call is retried, while an error or a zero-byte write raises.
void WriteAll(int AHandle, std::string_view AText) {
  while (!AText.empty()) {
    const ssize_t written = ::write(AHandle, AText.data(), AText.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw EWriteError("Stream write error");
    AText.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Opens (creating) the file for appending; raises EFOpenError with the system's reason.
int OpenForAppending(const std::string& AFileName) {
  int fd = -1;
  do {
    // O_CLOEXEC keeps the descriptor out of programs started by Shell; the open is retried when a
    // signal interrupts it.
    fd = ::open(AFileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kFilePermissions);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw EFOpenError(kOpenErrorPrefix + AFileName + "\". " + std::strerror(errno));
  return fd;
}

// Appends ALine with O_APPEND, whole or not at all: when the disk fills up part of the way, the part that went in is
// taken out again (the file is cut back to where the line began, unless another process appended behind it), so that
// the next line does not continue a torn one. Raises with the system's reason.
void AppendWholeLine(const std::string& AFileName, std::string_view ALine) {
  const TFileHandle file(OpenForAppending(AFileName));
  const int fd = file.Get();
  // The end of the file before this line; -1 when lseek fails, which disables the cut-back below.
  const off_t start = ::lseek(fd, 0, SEEK_END);
  std::size_t done = 0;
  while (done < ALine.size()) {
    const ssize_t written = ::write(fd, ALine.data() + done, ALine.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    // A write of zero bytes is reported as a full disk, since it carries no errno of its own.
    const int error = written < 0 ? errno : ENOSPC;
    // The file is cut only when its end is exactly where this line's bytes stopped: start 1000
    // with 30 of 50 bytes in gives an end of 1030 and a cut back to 1000, while an append by
    // another process moves the end and leaves the file alone.
    if (done > 0 && start >= 0 && ::lseek(fd, 0, SEEK_END) == start + static_cast<off_t>(done)) {
      // The error raised is the write's, so the result of the truncation is not used.
      [[maybe_unused]] const int cut = ::ftruncate(fd, start);
    }
    throw EWriteError(kWriteErrorPrefix + AFileName + "\". " + std::strerror(error));
  }
}

// --- Starting processes -----------------------------------------------------------------------------------------

// The program file that a name denotes: itself when it holds a "/", else the first executable of that name on PATH.
std::string ResolveProgram(const std::string& AName) {
  if (AName.find('/') != std::string::npos) return AName;
  std::string path = GetEnvironmentVariable("PATH");
  // With no PATH set, a fixed list of the usual program folders is searched.
  if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // The <= bound lets a trailing colon produce one last, empty entry.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    // An empty entry stands for the current folder: "/bin::/usr/bin" is searched as "/bin", "."
    // and "/usr/bin".
    const std::string folder = end > start ? path.substr(start, end - start) : ".";
    const std::string candidate = IncludeTrailingPathDelimiter(folder) + AName;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  // Reached only when no folder holds an executable of that name.
  RaiseLastOSError(ENOENT);
}

// argv for the exec family: pointers into AArguments, which must outlive the result.
std::vector<char*> ArgumentVector(const std::vector<std::string>& AArguments) {
  std::vector<char*> argv;
  // The exec family takes char pointers, but it does not change the strings it is given.
  for (const std::string& argument : AArguments) argv.push_back(const_cast<char*>(argument.c_str()));
  // The exec family finds the end of the vector by this null entry.
  argv.push_back(nullptr);
  return argv;
}

void SpawnAndWait(const std::string& AProgram, char* const* AArgv) {
  pid_t pid = 0;
  // posix_spawn returns its error number instead of setting errno, hence the explicit code passed
  // on.
  const int error = ::posix_spawn(&pid, AProgram.c_str(), nullptr, nullptr, AArgv, environ);
  if (error != 0) RaiseLastOSError(error);
  // Retried on interruption so that the child is always reaped; its exit status is not examined.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Starts the program in a grandchild so that nobody has to wait for it: the intermediate child exits at once and
// is reaped here, and the grandchild is adopted by the system. Between fork and exec only async-signal-safe calls
// are made; a failed exec reports its errno through a close-on-exec pipe.
void SpawnDetached(const std::string& AProgram, char* const* AArgv) {
  int pipeFds[2];
  // Close-on-exec: a successful execve closes the grandchild's write end, so the parent reads
  // end-of-file instead of an error number.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) RaiseLastOSError();
  TFileHandle readEnd(pipeFds[0]);
  const pid_t child = ::fork();
  if (child < 0) {
    // errno is saved before close, which may overwrite it.
    const int error = errno;
    ::close(pipeFds[1]);
    RaiseLastOSError(error);
  }
  if (child == 0) {
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::execve(AProgram.c_str(), AArgv, environ);
      const int error = errno;
      [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &error, sizeof error);
      ::_exit(127);
    }
    if (grandchild < 0) {
      const int error = errno;
      [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &error, sizeof error);
    }
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  // Reaps the intermediate child, so that it does not remain as a zombie.
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got = 0;
  do {
    // Blocks until every write end is closed (the grandchild's at exec) or an error number
    // arrives.
    got = ::read(readEnd.Get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  // Only a whole error number raises; zero bytes mean the exec succeeded.
  if (got == static_cast<ssize_t>(sizeof error)) RaiseLastOSError(error);
}

}  // namespace

// --- Process-wide paths -----------------------------------------------------------------------------------------

std::string GAppPathname = ProgramFileName();
// Globals of one translation unit are initialised in order of definition, so each of these may use
// the ones defined above it.
std::string GAppFilename = ExtractFileName(GAppPathname);
std::string gsAppPath = ExtractFilePath(GAppPathname);
std::string gsAppName = ChangeFileExt(GAppFilename, "");
std::string gsTempPath = IncludeTrailingPathDelimiter(GetTempDir());
std::string GSystemPath = kSystemPath;
std::string gsDataPath;
TCriticalSection GCSLogFile;

void InitKVSystem(std::string_view AModuleFileName) {
  // An empty name selects the running program.
  GAppPathname = AModuleFileName.empty() ? ProgramFileName() : std::string(AModuleFileName);
  GAppFilename = ExtractFileName(GAppPathname);
  gsAppPath = ExtractFilePath(GAppPathname);
  gsAppName = ChangeFileExt(GAppFilename, "");
  gsTempPath = IncludeTrailingPathDelimiter(GetTempDir());
  GSystemPath = kSystemPath;
  // Cleared so that DataPath falls back to the application folder until the host sets a state
  // folder.
  gsDataPath.clear();
}

void FinalizeKVSystem() {
  for (std::string* global :
       {&GAppPathname, &GAppFilename, &gsAppPath, &gsAppName, &gsTempPath, &GSystemPath, &gsDataPath})
    global->clear();
}

std::string DataPath() { return IncludeTrailingPathDelim(gsDataPath.empty() ? gsAppPath : gsDataPath); }

// --- Paths and folders ------------------------------------------------------------------------------------------

std::string IncludeTrailingPathDelim(std::string_view APath) {
  std::string result(APath);
  // An empty path stays empty, unlike AddBackSlash.
  if (!result.empty() && result.back() != PathDelim) result += PathDelim;
  return result;
}

namespace {

bool MakeDirectoryWithMode(const std::string& APath, bool ARaiseOnFailure, mode_t AMode) {
  if (APath.empty()) {
    if (ARaiseOnFailure) throw Exception(kCannotCreateDirectory);
    throw EAbort("Operation aborted");
  }
  std::string path = APath;
  // Only one trailing delimiter is removed, so "/" becomes "", which counts as the existing root.
  if (path.back() == PathDelim) path.pop_back();
  if (path.empty() || DirectoryExists(path)) return true;  // the root, or already there
  const std::string parent = ExtractFileDir(path);
  // ExtractFileDir gives the path itself at the top of a path, which ends the recursion.
  if (parent == path) return true;
  // Parents are always made with raising, whatever ARaiseOnFailure says.
  if (!parent.empty()) MakeDirectoryWithMode(parent, true, AMode);
  // A failed mkdir still succeeds when the folder exists afterwards, for instance when another
  // process created it meanwhile; the mode is narrowed by the umask.
  if (::mkdir(path.c_str(), AMode) == 0 || DirectoryExists(path)) return true;
  if (ARaiseOnFailure) throw Exception(kCannotCreateDirectory + path);
  return false;
}

}  // namespace

bool MakeDirectory(const std::string& APath, bool ARaiseOnFailure) {
  return MakeDirectoryWithMode(APath, ARaiseOnFailure, 0777);
}

void MakePrivateDirectory(const std::string& APath) { MakeDirectoryWithMode(APath, true, S_IRWXU); }

std::string GetCurrentPath() { return IncludeTrailingPathDelim(GetCurrentDir()); }

std::string TempPath() { return IncludeTrailingPathDelim(GetTempDir()); }

// --- Files ------------------------------------------------------------------------------------------------------

void FileAppend(const std::string& AFileName, std::string_view AText) {
  // The descriptor is closed when this scope ends, even when WriteAll raises.
  const TFileHandle file(OpenForAppending(AFileName));
  WriteAll(file.Get(), AText);
}

void LogFileAppend(std::string_view AText, std::string_view AExtension) {
  // The lock orders the appends of this process's threads; between processes each line depends on
  // O_APPEND.
  const std::lock_guard lock(GCSLogFile);
  // One call, one line: text from requests cannot end the line or forge another.
  const std::string line = DateTimeToStr(Now()) + " " + EscapeForLog(AText) + "\r\n";
  // The file name is computed again for every line, so a change of gsDataPath takes effect at the
  // next line.
  AppendWholeLine(LogFileName(AExtension), line);
}

std::string LogFileName(std::string_view AExtension) { return DataPath() + gsAppName + "." + std::string(AExtension); }

void FileMake(const std::string& AFileName, std::string_view AText, bool AOverwrite) {
  if (!AOverwrite && FileExists(AFileName)) throw Exception(AFileName + kAlreadyExists);
  TFileStream file(AFileName, fmCreate);
  // Empty text leaves the file created, or truncated, with no bytes.
  if (!AText.empty()) file.WriteText(AText);
}

std::string FileContents(const std::string& AFileName) {
  // A missing file and an empty file give the same result.
  if (!FileExists(AFileName)) return {};
  TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
  return file.ReadBytesAsString(file.Size());
}

void FileDelete(const std::string& AFileName) {
  if (!DeleteFile(AFileName)) throw Exception(AFileName + kCouldNotDelete);
}

void FileCopy(const std::string& ASource, const std::string& ADest, bool AOverwrite) {
  namespace fs = std::filesystem;
  std::error_code error;
  const auto options = AOverwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none;
  // A source that is not a regular file, such as a missing file or a folder, is reported as no
  // such file.
  if (!fs::is_regular_file(ASource, error))
    error = std::make_error_code(std::errc::no_such_file_or_directory);
  else if (!fs::copy_file(ASource, ADest, options, error) && !error)
    error = std::make_error_code(std::errc::file_exists);
  // The number in the message is the error code's value, such as an errno.
  if (error) throw Exception(kCopyFailed + std::to_string(error.value()) + "): " + ADest);
}

void FileMove(const std::string& ASource, const std::string& ADest, bool AOverwrite) {
  FileCopy(ASource, ADest, AOverwrite);
  // The source is deleted only after a successful copy; when the deletion fails, both files
  // remain.
  FileDelete(ASource);
}

std::string RemoveFileExt(std::string_view AFileName) { return ChangeFileExt(AFileName, ""); }

std::string MakeTempFile(const std::string& AFolder, const std::string& APrefix) {
  return MakeTempFileName(AFolder.empty() ? gsTempPath : AFolder, APrefix);
}

// --- Processes, threads and resources ---------------------------------------------------------------------------

void Shell(const std::string& AProgram, const std::vector<std::string>& AArguments, bool AWait) {
  std::vector<std::string> arguments = AArguments;
  // The program becomes argv[0], ahead of the given arguments.
  if (!AProgram.empty()) arguments.insert(arguments.begin(), AProgram);
  if (arguments.empty() || arguments.front().empty()) RaiseLastOSError(ENOENT);
  // Only the lookup uses the resolved file; argv[0] keeps the name as given.
  const std::string program = ResolveProgram(arguments.front());
  // argv points into arguments, which lives until the call returns and so outlasts the spawn.
  const std::vector<char*> argv = ArgumentVector(arguments);
  if (AWait)
    SpawnAndWait(program, argv.data());
  else
    SpawnDetached(program, argv.data());
}

void SetThreadName(std::string_view AName) { TThread::NameThreadForDebugging(AName); }

bool IsIDEProcess() noexcept { return false; }

std::string FindInstanceContainingResource(std::string_view AName, std::string_view /*AType*/) {
  if (FindResource(KVRuntimeResourceModule, AName) != nullptr) return std::string(KVRuntimeResourceModule);
  return {};
}

std::string RuntimeLibraryFileName() {
  // The address of one of its own functions tells the platform which library file holds the
  // runtime.
  return GetLibraryFileName(reinterpret_cast<const void*>(&RuntimeLibraryFileName));
}

std::string GetFileInfo(const std::string& AFileName, TFileInfo AInfo) {
  // The expanded name must match the runtime library's file exactly; every other file answers "".
  if (AFileName.empty() || ExpandFileName(AFileName) != RuntimeLibraryFileName()) return {};
  switch (AInfo) {
    case fiFileVersion:
    case fiProductVersion:
      return std::string(KVRuntimeVersion);
    case fiProductName:
      return std::string(KVProductName);
    default:
      return {};
  }
}

// --- Small helpers ----------------------------------------------------------------------------------------------

std::string iif(std::string_view AText, std::string_view ANotEmpty, std::string_view AEmpty) {
  return std::string(AText.empty() ? AEmpty : ANotEmpty);
}

int CompareInteger(std::int64_t A, std::int64_t B) { return A > B ? 1 : (A < B ? -1 : 0); }

int CompareDateTime(TDateTime A, TDateTime B) { return A > B ? 1 : (A < B ? -1 : 0); }

TDateTime Minutes(int AMinutes) {
  // Example: 90 minutes gives EncodeTime(1, 30, 0, 0); -30 gives minute -30, which EncodeTime
  // rejects.
  return EncodeTime(AMinutes / MinsPerHour, AMinutes % MinsPerHour, 0, 0);
}

int PosInIntArray(int AValue, std::span<const int> AArray) {
  for (std::size_t i = 0; i < AArray.size(); ++i)
    if (AArray[i] == AValue) return static_cast<int>(i);
  return -1;
}

int PosInStrArray(std::string_view AValue, std::span<const std::string> AArray) {
  for (std::size_t i = 0; i < AArray.size(); ++i)
    if (AArray[i] == AValue) return static_cast<int>(i);
  return -1;
}

// Only the ASCII digits count.
bool IsNumeric(char AChar) { return AChar >= '0' && AChar <= '9'; }

void Check(bool ACondition, const std::string& AMessage) {
  if (!ACondition) throw Exception(AMessage);
}

void NotImp() { throw Exception(kNotImplemented); }

bool Win32SafeCheck(bool AResult) {
  if (!AResult) RaiseLastOSError();
  return AResult;
}

std::vector<const TPropInfo*> GetPropertyList(const TMetaClass* AClass) {
  std::vector<const TPropInfo*> result;
  if (AClass == nullptr) return result;
  // AllProps lists ancestors first: walking it backwards meets the most derived declaration of a name first.
  for (auto it = AClass->AllProps.rbegin(); it != AClass->AllProps.rend(); ++it) {
    // Names are compared ignoring case, so a redeclaration that differs only in case still counts
    // once.
    const bool seen = std::any_of(result.begin(), result.end(),
                                  [&](const TPropInfo* p) { return SameText(p->Name, (*it)->Name); });
    if (!seen) result.push_back(*it);
  }
  std::stable_sort(result.begin(), result.end(),
                   [](const TPropInfo* a, const TPropInfo* b) { return CompareText(a->Name, b->Name) < 0; });
  return result;
}

}  // namespace korvella
