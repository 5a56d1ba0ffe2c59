// Operating-system helpers of the runtime: the process-wide paths, file and folder routines, temporary files,
// the append-only log file with its lock, process start, thread naming, version information and a few small
// value helpers. Everything here is a global routine or a global variable.
//
// How the system's notions map onto this platform:
// - The module that holds the runtime is the running program (the runtime library is linked into it); its folder
//   is the application folder.
// - The system folder is "/usr/bin/", where the system's programs live.
// - Processes are started from an argument vector, never through a command interpreter, so no argument can be
//   read as a further command.
// - Files carry no version resources; the runtime library answers its own version and product name.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Threads.h"

namespace korvella {

struct TMetaClass;
struct TPropInfo;

// --- Process-wide paths (folders end with "/") ------------------------------------------------------------------

extern std::string GAppPathname;  // full file name of the program
extern std::string GAppFilename;  // its file name part
extern std::string gsAppPath;     // its folder: the application folder
extern std::string gsAppName;     // its file name without extension (the log file is named after it)
// The folder the runtime and the application write their own files to (the log file, a database): empty for the
// application folder, or the state folder a service manager gives the host (a program folder may be read-only).
extern std::string gsDataPath;
extern std::string gsTempPath;    // the system temporary folder
extern std::string GSystemPath;   // the system folder
// Serialises every append to the log file.
extern TCriticalSection GCSLogFile;

// The globals above start out computed; InitKVSystem computes them again (the host calls it once at start-up)
// and FinalizeKVSystem clears them. The application's module is the running program, unless the host names
// another file: a web-server module's library, whose folder is then the application folder.
void InitKVSystem(std::string_view AModuleFileName = {});
void FinalizeKVSystem();
// The folder gsDataPath names, else the application folder; ends with "/".
std::string DataPath();

inline constexpr std::array<std::string_view, 2> BoolStr{"False", "True"};
inline constexpr std::array<char, 2> BoolChar{'F', 'T'};
inline constexpr std::array<std::string_view, 2> YesNoStr{"No", "Yes"};

// The runtime's version as its version information reports it.
inline constexpr std::string_view KVRuntimeVersion = "11.0.64";
inline constexpr std::string_view KVProductName = "Korvella";

// --- Paths and folders ------------------------------------------------------------------------------------------

// APath with a trailing "/", unless it is empty or already ends with one.
std::string IncludeTrailingPathDelim(std::string_view APath);
// DirectoryExists is the platform's own folder test (platform/rtl/FileSystem.h).
// Creates the folder and every missing parent; true when it exists afterwards. A trailing "/" is removed first;
// the root counts as existing. Parents are made by recursive calls that raise. On failure with
// ARaiseOnFailure: Exception "MakeDirectory cannot create directory " + the path. An empty path always fails:
// with ARaiseOnFailure by that exception, otherwise by EAbort.
bool MakeDirectory(const std::string& APath, bool ARaiseOnFailure);
// Creates the folder and every missing parent readable, writable and searchable by the process's user only (0700);
// folders that exist already are left as they are. Raises Exception "MakeDirectory cannot create directory " + the
// path on failure.
void MakePrivateDirectory(const std::string& APath);
// The current folder with a trailing "/".
std::string GetCurrentPath();
// The system temporary folder with a trailing "/".
std::string TempPath();

// --- Files ------------------------------------------------------------------------------------------------------

// Appends the bytes of AText to the file, creating it when missing.
void FileAppend(const std::string& AFileName, std::string_view AText);
// Under GCSLogFile appends "<date time> <AText>\r\n" to LogFileName (AExtension), with the control characters of
// AText escaped (EscapeForLog), so that one call always writes one line. The file is opened by its name for every
// line, so that a log renamed away is followed by a new one at once. A line is in the file whole or not at all: a
// failure (a full disk) takes out what part of it went in, unless another process wrote behind it, and raises
// EWriteError (EFOpenError when the file cannot be opened) with the system's reason.
void LogFileAppend(std::string_view AText, std::string_view AExtension);
// The log file of the extension: DataPath + gsAppName + "." + AExtension.
std::string LogFileName(std::string_view AExtension);
// Creates (or truncates) the file and writes AText. An existing file without AOverwrite raises Exception
// AFileName + " already exists.".
void FileMake(const std::string& AFileName, std::string_view AText, bool AOverwrite);
// The whole file; "" when it does not exist.
std::string FileContents(const std::string& AFileName);
// Failure raises Exception AFileName + " could not be deleted.".
void FileDelete(const std::string& AFileName);
// Failure (an existing ADest without AOverwrite included) raises Exception "Copy Failed (<error number>): " + ADest.
void FileCopy(const std::string& ASource, const std::string& ADest, bool AOverwrite);
// FileCopy, then FileDelete of the source.
void FileMove(const std::string& ASource, const std::string& ADest, bool AOverwrite);
// The name without its extension; a name without one is returned unchanged.
std::string RemoveFileExt(std::string_view AFileName);
// Creates a new, empty, uniquely named file whose name starts with APrefix in AFolder (gsTempPath when AFolder is
// empty) and returns its full name; failure raises EOSError.
std::string MakeTempFile(const std::string& AFolder, const std::string& APrefix);

// --- Processes, threads and resources ---------------------------------------------------------------------------

// Starts AProgram with AArguments (argv[1...]; the program is searched on PATH when it holds no "/"). An empty
// AProgram takes the program from the first argument. Nothing passes through a command interpreter. Failure to
// start raises EOSError; with AWait the call returns when the process has ended, otherwise the process runs on
// by itself.
void Shell(const std::string& AProgram, const std::vector<std::string>& AArguments, bool AWait);
// Names the calling thread for debuggers and process listings.
void SetThreadName(std::string_view AName);
// Whether the running process is the IDE the design-time package plugs into. No such IDE runs on this platform: the
// answer is false.
bool IsIDEProcess() noexcept;
// The module the runtime's own embedded files are registered under.
inline constexpr std::string_view KVRuntimeResourceModule = "korvellart";
// The resource module that holds the embedded resource AName, "" when none. The registry cannot list its
// modules, so the runtime's own module is the one searched. Embedded resources are raw data: AType selects
// nothing.
std::string FindInstanceContainingResource(std::string_view AName, std::string_view AType = {});

enum TFileInfo {
  fiCompanyName,
  fiFileDescription,
  fiFileVersion,
  fiIntName,
  fiLegalCopyright,
  fiLegalTradmark,
  fiOrigFilename,
  fiProductName,
  fiProductVersion,
  fiComments
};
// The version-information key each TFileInfo selects.
inline constexpr std::array<std::string_view, 10> FileInfoKeys{
    "CompanyName",    "FileDescription", "FileVersion", "InternalName",   "LegalCopyright",
    "LegalTrademarks", "OriginalFilename", "Productname", "ProductVersion", "Comments"};
// Version information of a file. Files carry none here, so this is "" except for the runtime library's own file,
// which answers KVRuntimeVersion for fiFileVersion and fiProductVersion and KVProductName for fiProductName.
std::string GetFileInfo(const std::string& AFileName, TFileInfo AInfo);
// The file of the shared library that holds the runtime.
std::string RuntimeLibraryFileName();

// --- Small helpers ----------------------------------------------------------------------------------------------

// The condition overloads take exactly a bool, so that a text argument always reaches the (AText, ...) overload.
template <std::same_as<bool> B>
std::string iif(B ACondition, std::string_view ATrue, std::string_view AFalse) {
  return std::string(ACondition ? ATrue : AFalse);
}
template <std::same_as<bool> B>
int iif(B ACondition, int ATrue, int AFalse) {
  return ACondition ? ATrue : AFalse;
}
// AEmpty when AText is empty, ANotEmpty otherwise.
std::string iif(std::string_view AText, std::string_view ANotEmpty, std::string_view AEmpty);

// 1 when A is greater, -1 when B is greater, 0 when equal.
int CompareInteger(std::int64_t A, std::int64_t B);
int CompareDateTime(TDateTime A, TDateTime B);
// AMinutes as a time of day; 1440 or more (or a negative count) raises EConvertError
// "Invalid argument to time encode".
TDateTime Minutes(int AMinutes);
// 0-based index of the first equal element, -1 when none.
int PosInIntArray(int AValue, std::span<const int> AArray);
int PosInStrArray(std::string_view AValue, std::span<const std::string> AArray);
// True for a decimal digit.
bool IsNumeric(char AChar);
// Raises Exception AMessage when ACondition is false.
void Check(bool ACondition, const std::string& AMessage);
// Raises Exception "Not implemented.".
[[noreturn]] void NotImp();
// Raises the calling thread's last system error when AResult is false; returns AResult.
bool Win32SafeCheck(bool AResult);

// The published properties of a class and its ancestors (a name redeclared lower down counts once, as the most
// derived declaration), sorted by name ignoring case. Methods are not listed. The records are the class
// descriptors' own, so the list holds them rather than a string list, whose objects must be TObjects.
std::vector<const TPropInfo*> GetPropertyList(const TMetaClass* AClass);

}  // namespace korvella
