// The server controller: construction sequence, setting rules and lock, folder and URL derivation, events, the
// cache purge and session time-out threads, and destruction.
#include "Lib/server/KVServerControllerBase.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cmath>

#include "Lib/core/KVException.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVProtocol.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVStreams.h"
#include "Lib/core/KVSystem.h"
#include "Lib/core/KVUtils.h"
#include "Lib/server/KVAuther.h"
#include "platform/classes/Classes.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// ---- exact texts -------------------------------------------------------------------------------------------------
constexpr std::string_view kLockedSuffix = " property is locked. Set in ServerController OnCreate or Constructor.";
constexpr std::string_view kInvalidAppName = "\"\" is not a valid application name.";
constexpr std::string_view kCacheDirNotCreated = "Unable to create cache directory \"%s\".";
// Formatted with the folder and the effective user id when CheckExistingCacheFolder finds a cache
// folder that exists but fails its ownership or mode test.
constexpr std::string_view kCacheDirNotPrivate =
    "The cache directory \"%s\" exists but is not private to this server: it must be a directory (not a link) "
    "that belongs to the user the server runs as (uid %d) and that no one else may read, write or enter "
    "(mode 0700). Remove it, fix it, or configure another CacheDir.";
constexpr std::string_view kInternalFilesDirNotCreated = "Unable to create InternalFiles directory.";
constexpr std::string_view kCacheWriteError =
    "An error occurred while writing to the Cache Directory, please make sure the permissions are set correctly.";
constexpr std::string_view kCacheDirCreatedLog = "Cache directory created \"%s\"";
constexpr std::string_view kPurgeRefused = "Assertion failed: PurgeDirectory attempts to delete \"%s\"";
constexpr std::string_view kCompressionUnavailable = "Reply compression is not available in this program.";
constexpr std::string_view kPasswordFileUnreadable = "The certificate password file %s cannot be read.";
constexpr std::string_view kPasswordFileExposed =
    "The certificate password file %s must be a regular file that only its owner can read (mode 0600).";

// The lock-check name for CacheDir, and also for InternalFilesDir, InternalFilesURL and
// UseInternalFiles, so a locked change to any of them reports "CacheDir property is locked. ...".
constexpr std::string_view kLockedCacheDir = "CacheDir";
constexpr std::string_view kLockedContentPath = "ContentPath";
constexpr std::string_view kLogExtension = "log";
// Section and keys of the port file read by ReadPortIni; a key that is missing reads as 0.
constexpr std::string_view kPortSection = "PORTS";
constexpr std::string_view kPortKey = "Port";
constexpr std::string_view kSSLPortKey = "SSLPort";
// Folder names joined to the application path or to the built-in files folder, each with its
// trailing "/".
constexpr std::string_view kContentFolder = "wwwroot/";
constexpr std::string_view kFilesFolder = "Files/";
constexpr std::string_view kTemplatesFolder = "Templates/";
constexpr std::string_view kCacheFolder = "Cache/";
// The cache URL at design time and for a session of a stand-alone program; an ISAPI session puts
// kSessionCacheURL after its own URL base instead.
constexpr std::string_view kDesignCacheURL = "/$/Cache/";
constexpr std::string_view kSessionCacheURL = "/Cache/";
constexpr const char* kCachePurgeName = "Cache Purge";
constexpr const char* kSessionTimeoutName = "Session Timeout";
// The inclusive range SetSessionTimeout accepts; any value outside it raises
// RSInvalidSessionTimeout.
constexpr int kMinSessionTimeout = 0;
constexpr int kMaxSessionTimeout = 600;
// The run folder name is 10 base-36 digits of the start time in milliseconds, "-", then 8 random
// base-36 digits.
constexpr int kStartStampLength = 10;
constexpr int kRandomSuffixLength = 8;
constexpr std::uint64_t kRandomSuffixRange = 2'821'109'907'456ULL;  // 36^8
// Now() counts days, so Now() * 86400000 is milliseconds; kMinutesPerDay turns a cache expiry in
// minutes into the day fraction PurgeDirectory compares ages with.
constexpr double kMillisecondsPerDay = 86400000.0;
constexpr double kMinutesPerDay = 1440.0;

// Null when no thread-variable hook is installed, or when the calling thread has no current
// session.
TKVApplication* CurrentSession() {
  return GGetWebApplicationThreadVar ? GGetWebApplicationThreadVar() : nullptr;
}

// An entry of KVServerControllerServices() that is not filled gives an empty text rather than a
// failed call.
std::string SessionText(const std::function<std::string(TKVApplication*)>& AGetter, TKVApplication* ASession) {
  return AGetter ? AGetter(ASession) : std::string();
}

// The value is split into its parts and rebuilt with 0 milliseconds, so FStartTime holds whole
// seconds only.
TDateTime WithoutMilliseconds(TDateTime AValue) {
  int year, month, day, hour, minute, second, msec;
  DecodeDateTime(AValue, year, month, day, hour, minute, second, msec);
  return EncodeDateTime(year, month, day, hour, minute, second, 0);
}

// lstat looks at the link itself. The trailing delimiter is removed first because a path ending in
// "/" resolves the link and would report the directory it points to.
bool IsSymbolicLink(const std::string& APath) {
  struct stat info {};
  return ::lstat(ExcludeTrailingPathDelimiter(APath).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Whether the folder exists: one that exists must be the server user's own and closed to everyone else, since
// session folders and render streams go in there.
bool CheckExistingCacheFolder(const std::string& AFolder) {
  // Any lstat failure counts as "does not exist", and CreateCacheFolder then makes the folder
  // itself.
  struct stat info {};
  if (::lstat(ExcludeTrailingPathDelimiter(AFolder).c_str(), &info) != 0) return false;
  // All group and other permission bits must be clear: mode 0700 passes, while 0750 fails because
  // of its 0050 bits. A symbolic link fails S_ISDIR, since lstat does not follow it.
  const bool own = S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
  if (!own) throw Exception(Format(kCacheDirNotPrivate, {AFolder, static_cast<int>(::geteuid())}));
  return true;
}

// The folder names PurgeDirectory never touches: roots, drives, "." and "..", and names with doubled separators
// (a name built from an empty part). Both separators are checked, and drive letters in either case.
bool IsRefusedPurgeFolder(const std::string& AFolder) {
  // Trimmed first, so " / " is refused just like "/".
  const std::string name = Trim(AFolder);
  if (name.empty() || name == "\\" || name == "/" || name == "." || name == "..") return true;
  if (name.find("\\\\") != std::string::npos || name.find("//") != std::string::npos) return true;
  // Refuses "C:", "c:\" and "C:/"; a longer name such as "C:\tmp" is checked no further here.
  const bool driveLetter = name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
  return driveLetter && (name.size() == 2 || (name.size() == 3 && (name[2] == '\\' || name[2] == '/')));
}

// 8 base-36 characters from the system's secure random source.
std::string RandomSuffix() {
  std::uint64_t value = 0;
  // A short read is treated as a failure as well, so the value is never built from partly filled
  // bytes.
  if (::getrandom(&value, sizeof(value), 0) != static_cast<ssize_t>(sizeof(value))) RaiseLastOSError();
  // The remainder modulo 36^8 always fits the 8 digits, and ToBase36 pads it to that length.
  return ToBase36(static_cast<std::int64_t>(value % kRandomSuffixRange), kRandomSuffixLength);
}

// Holds the purging flag true exactly while a pass deletes, on every road out of the pass.
class TPurgingFlag {
 public:
  // The destructor clears the flag, so an exception that leaves the pass resets it as well.
  explicit TPurgingFlag(std::atomic<bool>& AFlag) : FFlag(AFlag) { FFlag = true; }
  ~TPurgingFlag() { FFlag = false; }
  TPurgingFlag(const TPurgingFlag&) = delete;
  TPurgingFlag& operator=(const TPurgingFlag&) = delete;

 private:
  std::atomic<bool>& FFlag;
};

// The folder a purge pass works on: the whole cache folder when the controller made it, else only its own
// temporary-file folder below it.
std::string PurgeRoot(const std::string& ACacheDir, bool AOwnsFolder) {
  // A cache folder the controller found in place keeps everything outside the subfolder named by
  // KVRenderTempFolder; for "/srv/cache" that subfolder is "/srv/cache/" + KVRenderTempFolder +
  // "/".
  if (AOwnsFolder) return ACacheDir;
  return IncludeTrailingPathDelim(ACacheDir) + std::string(KVRenderTempFolder) + "/";
}

std::string ReadPasswordFile(const std::string& AFileName) {
  // O_CLOEXEC keeps the descriptor out of any child process started while the file is open.
  const int fd = ::open(AFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) EKVException::Toss(Format(kPasswordFileUnreadable, {AFileName}));
  // Closes the descriptor on every exit, including each Toss below.
  struct TDescriptor {
    int Fd;
    ~TDescriptor() { ::close(Fd); }
  } descriptor{fd};
  struct stat info {};
  // fstat is done on the opened descriptor, so the mode tested belongs to the very file that is
  // read, not to whatever the name points at later.
  if (::fstat(fd, &info) != 0) EKVException::Toss(Format(kPasswordFileUnreadable, {AFileName}));
  // Only a regular file with no group or other bits passes: 0600 and 0400 pass, 0640 is refused.
  if (!S_ISREG(info.st_mode) || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    EKVException::Toss(Format(kPasswordFileExposed, {AFileName}));
  std::string content;
  std::array<char, 4096> buffer{};
  // Reads in 4096-byte blocks until end of file; any read error raises.
  for (;;) {
    const ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count < 0) EKVException::Toss(Format(kPasswordFileUnreadable, {AFileName}));
    if (count == 0) break;
    content.append(buffer.data(), static_cast<std::size_t>(count));
  }
  // The line end an editor leaves is not part of the password.
  if (!content.empty() && content.back() == '\n') content.pop_back();
  if (!content.empty() && content.back() == '\r') content.pop_back();
  return content;
}

}  // namespace

// A function-local static, created on first use; every unit fills and reads this one object.
TKVServerControllerServices& KVServerControllerServices() {
  static TKVServerControllerServices services;
  return services;
}

// ---- TKVSSLOptions ---------------------------------------------------------------------------------------------------

std::string TKVSSLOptions::CertificatePassword() const {
  // The password file named by PasswordFileVariable takes precedence; the password variable is
  // read only when the file variable is empty or unset.
  const std::string file = GetEnvironmentVariable(PasswordFileVariable);
  if (!file.empty()) return ReadPasswordFile(file);
  return GetEnvironmentVariable(PasswordVariable);
}

// Copies only NonSSLRequest, Port and SSLVersion from another TKVSSLOptions; any other source goes
// to the inherited Assign.
void TKVSSLOptions::Assign(const TPersistent* Source) {
  const auto* other = dynamic_cast<const TKVSSLOptions*>(Source);
  if (other == nullptr) {
    inherited::Assign(Source);
    return;
  }
  NonSSLRequest = other->NonSSLRequest;
  Port = other->Port;
  SSLVersion = other->SSLVersion;
}

// ---- TKVCompression ------------------------------------------------------------------------------------------------

TKVCompression::~TKVCompression() = default;

bool TKVCompression::DesignTime() const noexcept {
  return FOwner != nullptr && FOwner->ComponentState().Contains(csDesigning);
}

// Any real change first drops the current compressor. Disabling, or any change at design time,
// only stores the flag. Under ISAPI, enabling returns with the flag still false and no compressor.
// Without a CreateCompressor entry it raises, leaving the flag unchanged but the old compressor
// already gone. Otherwise a compressor is made at FLevel before the flag is published.
void TKVCompression::SetEnabled(bool Value) {
  if (Value == Enabled()) return;
  StoreCompressor(nullptr);
  if (DesignTime() || !Value) {
    FEnabled.store(Value, std::memory_order_release);
    return;
  }
  if (GAppType == atISAPI) return;  // the web server compresses, not the extension
  const auto& create = KVServerControllerServices().CreateCompressor;
  if (!create) EKVException::Toss(std::string(kCompressionUnavailable));
  StoreCompressor(std::shared_ptr<IKVCompressor>(create(FLevel)));
  FEnabled.store(true, std::memory_order_release);
}

// Returns a copy of the pointer made under the lock, so a caller keeps its compressor alive even
// after StoreCompressor replaces it.
std::shared_ptr<IKVCompressor> TKVCompression::Compressor() const {
  const std::lock_guard<std::mutex> guard(FCompressorLock);
  return FCompressor;
}

// The old compressor is let go outside the lock: a request that still holds it frees it when it is done.
void TKVCompression::StoreCompressor(std::shared_ptr<IKVCompressor> ACompressor) {
  {
    const std::lock_guard<std::mutex> guard(FCompressorLock);
    // After the swap the previous compressor sits in ACompressor and is released when the function
    // returns, after the guard has unlocked.
    FCompressor.swap(ACompressor);
  }
}

void TKVCompression::SetLevel(TKVCompressionLevel Value) {
  // Values outside MinLevel..MaxLevel raise before FLevel changes.
  if (Value < MinLevel || Value > MaxLevel) throw ERangeError("Range check error");
  FLevel = Value;
}

void TKVCompression::Assign(const TPersistent* Source) {
  const auto* other = dynamic_cast<const TKVCompression*>(Source);
  if (other == nullptr) {
    inherited::Assign(Source);
    return;
  }
  // The level first, so that a compressor made by enabling works at the copied level.
  SetLevel(other->FLevel);
  SetEnabled(other->Enabled());
}

// ---- TCachePurgeThread -----------------------------------------------------------------------------------------------

TCachePurgeThread::TCachePurgeThread(std::string ACacheDir, bool AOwnsFolder, int AExpiryMinutes,
                                     std::chrono::milliseconds AInterval)
    : FCacheDir(std::move(ACacheDir)), FOwnsFolder(AOwnsFolder), FExpiryMinutes(AExpiryMinutes), FInterval(AInterval) {}

// Asks the thread to stop and waits for it, so a running pass ends before the members it uses are
// destroyed.
TCachePurgeThread::~TCachePurgeThread() {
  Terminate();
  WaitFor();
}

// Takes the same lock as PurgeOnce, so the folder never changes in the middle of a pass.
void TCachePurgeThread::SetCacheDir(const std::string& ACacheDir, bool AOwnsFolder) {
  std::lock_guard lock(FLock);
  FCacheDir = ACacheDir;
  FOwnsFolder = AOwnsFolder;
}

void TCachePurgeThread::SetExpiry(int AExpiryMinutes) {
  std::lock_guard lock(FLock);
  FExpiryMinutes = AExpiryMinutes;
}

// Holds FLock for the whole pass. An expiry of 0 or less, or a root that does not exist, skips the
// pass. The expiry becomes days: 120 minutes gives 120 / 1440 ≈ 0.083.
void TCachePurgeThread::PurgeOnce() {
  std::lock_guard lock(FLock);
  const std::string root = PurgeRoot(FCacheDir, FOwnsFolder);
  if (FExpiryMinutes <= 0 || !DirectoryExists(root)) return;
  TPurgingFlag purging(FPurging);
  try {
    TKVServerControllerBase::PurgeDirectory(root, false, FExpiryMinutes / kMinutesPerDay);
  } catch (...) {
    // A pass that fails is retried with the next one.
    ReportSwallowedFailure("Cache purge");
  }
}

// The first pass comes after one full interval, not at start; the loop ends once
// SleepInterruptible returns false.
void TCachePurgeThread::Execute() {
  SetThreadName(kCachePurgeName);
  while (SleepInterruptible(static_cast<std::uint32_t>(FInterval.count()))) PurgeOnce();
}

// ---- TSessionTimeoutThread -------------------------------------------------------------------------------------------

TSessionTimeoutThread::~TSessionTimeoutThread() {
  Terminate();
  WaitFor();
}

// The sweep entry is read again on every wake-up, so an entry filled after the thread started is
// still used, and an empty one just waits for the next interval.
void TSessionTimeoutThread::Execute() {
  SetThreadName(kSessionTimeoutName);
  while (SleepInterruptible(static_cast<std::uint32_t>(FInterval.count()))) {
    const auto& sweep = KVServerControllerServices().RemoveExpiredSessions;
    if (!sweep) continue;
    try {
      sweep();
    } catch (...) {
      // The next sweep tries again; the thread lives as long as the controller.
      ReportSwallowedFailure("Session time-out sweep");
    }
  }
}

// ---- TKVServerControllerBase: class methods ------------------------------------------------------------------------

const IKVControllerSettings* ServerControllerSettings() noexcept { return gServerController; }

// An authenticator that is no TKVAuther has no policy: it restricts every form.
bool TKVServerControllerBase::GetAuthRestrictsAll() const {
  // False while no authenticator is active. A TKVAuther restricts every form only with the
  // apRestrictAll policy.
  if (!AuthActive()) return false;
  const auto* auther = dynamic_cast<const TKVAuther*>(Auther);
  return auther == nullptr || auther->AutherPolicy == apRestrictAll;
}

void TKVServerControllerBase::SetServerControllerClass(TClass AClass) {
  // Once registrations are refused, the call is ignored and the class stays as it was.
  if (!RegistrationsRefused()) gServerControllerClass = AClass;
}

// Without a controller the folder is empty and MakeTempFile gets "". The prefix is upper-cased,
// and any Exception becomes the general cache-write message, so the underlying error text is lost.
std::string TKVServerControllerBase::NewCacheFile(const std::string& APrefix, bool AUserCache) {
  std::string folder;
  if (gServerController != nullptr)
    folder = AUserCache ? gServerController->GetUserCacheDir() : gServerController->GetCacheDir();
  try {
    return MakeTempFile(folder, UpperCase(APrefix));
  } catch (const Exception&) {
    throw Exception(std::string(kCacheWriteError));
  }
}

void TKVServerControllerBase::PurgeDirectory(const std::string& AFolder, bool ARemoveFolders, double AAge) {
  // Refused names raise before anything is looked at; a symbolic link is left alone and never
  // followed.
  if (IsRefusedPurgeFolder(AFolder)) throw Exception(Format(kPurgeRefused, {AFolder}));
  if (IsSymbolicLink(AFolder)) return;
  const std::string folder = IncludeTrailingPathDelim(AFolder);
  // A file's age is a span of universal time: in local time a change to summer time would age every file by an hour.
  const TDateTime now = NowUTC();
  // Each subfolder is purged recursively, and the recursive call again skips links and refused
  // names. Folders have no age test and are removed only with ARemoveFolders.
  for (const TFileEntry& entry : FindFiles(folder, "*", TFindKinds{fkFiles, fkFolders})) {
    const std::string path = folder + entry.Name;
    if (entry.IsFolder) {
      PurgeDirectory(path, ARemoveFolders, AAge);
      if (ARemoveFolders) RemoveDir(path);
      continue;
    }
    // With AAge 0 every file is deleted. Otherwise only a file strictly older is deleted: with
    // AAge 0.083 (120 minutes), a file 3 hours old (0.125) goes and one 1 hour old (0.042) stays.
    if (AAge != 0 && !(now - entry.TimeUTC > AAge)) continue;
    // No pause between deletions: a pass must keep up with the fastest a client can make files.
    DeleteFile(path);
  }
}

// ---- TKVServerControllerBase: construction -----------------------------------------------------------------------------

TKVServerControllerBase::~TKVServerControllerBase() = default;

void TKVServerControllerBase::Construct() {
  // The default content folder is set before the inherited construction loads the form resource,
  // so a value loaded from it replaces the default.
  if (FContentPath.empty()) FContentPath = GetAppPath() + std::string(kContentFolder);
  inherited::Construct();  // CreateNew, the form resource, Loaded (and OnCreate in the old creation order)
  Description = DefaultDescription;
  DisplayName = Description;
  std::array<char, 256> host{};
  // The buffer starts zeroed and gethostname gets one byte less than its size, so even a truncated
  // name ends in a null. A failing call leaves the machine name empty.
  FMachineName = ::gethostname(host.data(), host.size() - 1) == 0 ? std::string(host.data()) : std::string();
  InitDesignTime();
}

void TKVServerControllerBase::CreateNew() {
  inherited::CreateNew();
  // InitControl leaves FInternalFilesURL as "/", so a non-empty value shows it has already run,
  // and it is not run twice. SetCacheDir then derives the cache folder again.
  if (FInternalFilesURL.empty()) InitControl();
  SetCacheDir({});
}

// The globals are published before any setting runs. FRunFolderName must exist before
// SetCacheDir({}) picks the default folder below the temporary path. The style sheet, compression
// and SSL objects are created before the setters that use them.
void TKVServerControllerBase::InitControl() {
  gServerController = this;
  gSC = this;
  FStartStamp = ToBase36(static_cast<std::int64_t>(std::trunc(Now() * kMillisecondsPerDay)), kStartStampLength);
  FRunFolderName = FStartStamp + "-" + RandomSuffix();
  inherited::InitControl();
  ComInitialization = ciNone;
  RenderMode = rnInMemory;
  FHTMLHeaders = std::make_unique<TStringList>();
  FContentFiles = std::make_unique<TStringList>();
  HistoryEnabled = false;
  // SetSessionTimeout range-checks 10, and SetCacheExpiry only stores 120, since no purge thread
  // exists yet.
  SetSessionTimeout(10);
  SetCacheExpiry(120);
  ShowLoadingAnimation = true;
  PageTransitions = false;
  FStyleSheet = std::make_unique<TKVFileReference>();
  FStyleSheet->OnChange = [this](TKVFileReference* AReference) { StyleSheetChanged(AReference); };
  FCompression = std::make_unique<TKVCompression>(this);
  FSSLOptions = std::make_unique<TKVSSLOptions>();
  // In a stand-alone run-time program SetUseInternalFiles returns at once, so FUseInternalFiles
  // keeps whatever value it had.
  SetUseInternalFiles(true);
  SetInternalFilesURL("/");
  FStartTime = WithoutMilliseconds(Now());
  SetCacheDir({});
  AllowMultipleSessionsPerUser = false;
}

void TKVServerControllerBase::Loaded() {
  inherited::Loaded();
  // Design mode neither reads ports, nor writes files, nor locks. At run time Lock comes last,
  // after the port file and the built-in files, so a later CacheDir or ContentPath change raises
  // through CheckLock.
  if (GetDesignMode()) return;
  ReadPortIni();
  if (ServesFilesFromFolder()) WriteBuiltInFiles();
  Lock();
}

void TKVServerControllerBase::InitDesignTime() {
  inherited::InitDesignTime();
  // At design time the app name is reset and the folders are cleared. At run time an empty app
  // name gets its default, and the built-in files folder is set from the application path with the
  // lock check skipped.
  if (GetDesignMode()) {
    FAppName = DefaultAppName;
    FInternalFilesDir.clear();
    FTemplateDir.clear();
    return;
  }
  if (FAppName.empty()) FAppName = DefaultAppName;
  // Construction completes the folders itself: the lock guards them against later changes only.
  ApplyInternalFilesDir(GetAppPath(), false);
  CompleteTemplateDir();
  // Assigning OnBackButton turns history on, because out-of-step submits are only told apart when
  // history is kept.
  if (OnBackButton) HistoryEnabled = true;
}

void TKVServerControllerBase::AfterConstruction() {
  inherited::AfterConstruction();  // OnCreate
  // The cache folder is created only after OnCreate, so a CacheDir set there is the folder
  // created.
  if (RunTime()) CreateCacheFolder();
}

void TKVServerControllerBase::ReadPortIni() {
  const std::string file = GetAppPath() + std::string(PortIniFile);
  // Without the file, both ports keep their values; with it, a missing key sets its port to 0.
  if (!FileExists(file)) return;
  const TMemIniFile ini(file);
  Port = ini.ReadInteger(kPortSection, kPortKey, 0);
  FSSLOptions->Port = ini.ReadInteger(kPortSection, kSSLPortKey, 0);
}

void TKVServerControllerBase::WriteBuiltInFiles() {
  // Before InitDesignTime gives the folder its run-time default, an unset folder is that default already.
  const std::string folder = IncludeTrailingPathDelim(FInternalFilesDir.empty() ? GetAppPath() : FInternalFilesDir);
  bool made = false;
  try {
    // An exception and a false result both end in the same "cannot create" message.
    made = MakeDirectory(folder, false);
  } catch (const Exception&) {
  }
  if (!made) throw Exception(std::string(kInternalFilesDirNotCreated));
  const auto& forEach = KVServerControllerServices().ForEachBuiltInFile;
  if (!forEach) return;
  forEach([&folder](const std::string& AURLPath, TStream& AContent) {
    // "\js\\kv.js" becomes "/js//kv.js", then "/js/kv.js", then the relative "js/kv.js".
    std::string relative = KVStringReplace(AURLPath, "\\", "/");
    while (relative.find("//") != std::string::npos) relative = KVStringReplace(relative, "//", "/");
    if (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    std::string file;
    // A path that TryResolveContained does not place inside the folder is skipped without a word.
    if (!TryResolveContained(folder, relative, file)) return;
    MakeDirectory(ExtractFilePath(file), true);
    // A file already present is never overwritten, so an edited copy survives a restart.
    if (FileExists(file)) return;
    try {
      TFileStream output(file, fmCreate);
      // The stream is rewound first, in case it has already been read.
      AContent.SetPosition(0);
      output.CopyFrom(AContent, 0);
    } catch (const Exception&) {
      // One unreadable resource does not keep the others from being written.
    }
  });
}

void TKVServerControllerBase::CreateCacheFolder() {
  // A folder found in place must pass the privacy test or construction raises; a missing one is
  // created private. Only a created folder counts as owned, which decides whether purging and
  // deletion cover the whole folder.
  const bool existed = CheckExistingCacheFolder(FCacheDir);
  if (!existed) {
    try {
      MakePrivateDirectory(FCacheDir);
    } catch (const Exception&) {
      throw Exception(Format(kCacheDirNotCreated, {FCacheDir}));
    }
  }
  FOwnsCacheFolder = !existed;
  // No purge thread is started while the expiry is 0 or less; setting the expiry later does not
  // start one.
  if (FCacheExpiry > 0) {
    FCachePurgeThread =
        std::make_unique<TCachePurgeThread>(FCacheDir, FOwnsCacheFolder, FCacheExpiry, CachePurgeInterval());
    FCachePurgeThread->Start();
  }
  if (Log == loFile) LogFileAppend(Format(kCacheDirCreatedLog, {FCacheDir}), kLogExtension);
}

// ---- TKVServerControllerBase: destruction -------------------------------------------------------------------------------

void TKVServerControllerBase::BeforeDestruction() {
  // OnDestroy runs first. The sweep thread is stopped before the sessions are freed, so no sweep
  // runs over a registry that is going away.
  inherited::BeforeDestruction();  // OnDestroy
  // The sweep works on the registry: it ends before the registry goes.
  StopSessionTimeoutThread();
  const auto& freeSessions = KVServerControllerServices().FreeSessions;
  if (!freeSessions) return;
  try {
    freeSessions();
  } catch (...) {
    // Freeing must finish.
    ReportSwallowedFailure("Freeing the sessions");
  }
}

// Both threads are stopped before the cache folder is deleted, so no pass works in a folder being
// removed. The globals are cleared before the inherited destruction.
void TKVServerControllerBase::Destroy() {
  StopSessionTimeoutThread();
  StopCachePurgeThread();
  DeleteCacheFolder();
  FCachePurgeThread.reset();
  FHTMLHeaders.reset();
  FContentFiles.reset();
  FStyleSheet.reset();
  FSSLOptions.reset();
  FCompression.reset();
  ClearGlobals();
  inherited::Destroy();
}

void TKVServerControllerBase::StopSessionTimeoutThread() noexcept {
  // The thread is taken out under the lock and waited for outside it, so a DoNewSession that needs
  // the lock is not held up by the wait. The started flag stays true, so no later session start
  // creates a new thread, and a second call finds nothing to stop.
  std::unique_ptr<TSessionTimeoutThread> thread;
  {
    std::lock_guard lock(FSessionThreadLock);
    thread = std::move(FSessionTimeoutThread);
  }
  if (!thread) return;
  thread->Terminate();
  thread->WaitFor();
}

void TKVServerControllerBase::StopCachePurgeThread() noexcept {
  if (!FCachePurgeThread) return;
  // A running pass holds the thread's lock; the thread ends once that pass is over.
  FCachePurgeThread->Terminate();
  FCachePurgeThread->WaitFor();
}

void TKVServerControllerBase::DeleteCacheFolder() noexcept {
  // Nothing happens for an empty or missing folder. Any exception is swallowed, since destruction
  // must go on.
  if (FCacheDir.empty() || !DirectoryExists(FCacheDir)) return;
  try {
    if (FOwnsCacheFolder) {
      PurgeDirectory(FCacheDir, true, 0);
      DeleteTree(FCacheDir);
      return;
    }
    // A folder the controller found in place keeps everything but the controller's own temporary files.
    const std::string temp = PurgeRoot(FCacheDir, false);
    if (!DirectoryExists(temp)) return;
    PurgeDirectory(temp, false, 0);
    RemoveDir(temp);
  } catch (...) {
    // A refused or failing deletion leaves the folder; destruction goes on.
    ReportSwallowedFailure("Deleting the cache folder");
  }
}

void TKVServerControllerBase::ClearGlobals() noexcept {
  // A global is cleared only while it still points here, so a controller created later keeps its
  // globals.
  if (gServerController == this) gServerController = nullptr;
  if (gSC == this) gSC = nullptr;
}

TSessionTimeoutThread* TKVServerControllerBase::SessionTimeoutThread() const {
  std::lock_guard lock(FSessionThreadLock);
  // The lock covers only the read; the pointer returned is not guarded once the thread is stopped.
  return FSessionTimeoutThread.get();
}

// ---- TKVServerControllerBase: settings -------------------------------------------------------------------------------------

void TKVServerControllerBase::CheckLock(std::string_view APropertyName) const {
  // For example, "CacheDir property is locked. Set in ServerController OnCreate or Constructor.".
  if (FLocked) throw Exception(std::string(APropertyName) + std::string(kLockedSuffix));
}

void TKVServerControllerBase::SetAppName(const std::string& Value) {
  // Only an empty name is refused; a name of blanks is stored as it is.
  if (Value.empty()) throw Exception(std::string(kInvalidAppName));
  FAppName = Value;
}

void TKVServerControllerBase::SetCacheExpiry(int Value) {
  // A running purge thread picks up the new value; a value of 0 or less makes its passes do
  // nothing.
  FCacheExpiry = Value;
  if (FCachePurgeThread) FCachePurgeThread->SetExpiry(Value);
}

void TKVServerControllerBase::SetMaxPicturePixels(int Value) {
  // The field holds the limit the decoder reports back, which may differ from Value.
  SetPictureDecodeLimit(Value);
  FMaxPicturePixels = static_cast<int>(PictureDecodeLimit());
}

void TKVServerControllerBase::SetMaxPictureMemory(int Value) {
  // A negative value counts as 0; megabytes are shifted to bytes, so 64 gives 67108864.
  FMaxPictureMemory = std::max(Value, 0);
  SetPictureMemoryLimit(static_cast<std::int64_t>(FMaxPictureMemory) << 20);
}

void TKVServerControllerBase::SetMaxPictureDecodes(int Value) {
  FMaxPictureDecodes = std::max(Value, 0);
  SetPictureDecodesAtOnce(FMaxPictureDecodes);
}

void TKVServerControllerBase::SetSessionTimeout(int Value) {
  if (Value < kMinSessionTimeout || Value > kMaxSessionTimeout) throw Exception(RSInvalidSessionTimeout);
  FSessionTimeout = Value;
}

void TKVServerControllerBase::SetContentFiles(const TStrings* Value) { FContentFiles->Assign(Value); }

void TKVServerControllerBase::SetHTMLHeaders(const TStrings* Value) { FHTMLHeaders->Assign(Value); }

void TKVServerControllerBase::SetStyleSheet(const TKVFileReference* Value) {
  // Null empties the sheet and keeps the theme; a sheet with a URL or file name clears the theme,
  // and one with neither leaves it.
  if (Value == nullptr) {
    FStyleSheet->SetURL({});
    FStyleSheet->SetFilename({});
    return;
  }
  if (!Value->URL().empty() || !Value->Filename().empty()) FTheme.clear();
  FStyleSheet->Assign(Value);
}

void TKVServerControllerBase::StyleSheetChanged(TKVFileReference* AReference) {
  if (!AReference->URL().empty() || !AReference->Filename().empty()) FTheme.clear();
}

void TKVServerControllerBase::SetTheme(const std::string& Value) {
  // The sheet is emptied before the theme is stored, so a change notice from emptying sees empty
  // values and does not clear FTheme.
  FStyleSheet->SetURL({});
  FStyleSheet->SetFilename({});
  FTheme = Value;
}

// ---- TKVServerControllerBase: folders ----------------------------------------------------------------------------------------

std::string TKVServerControllerBase::GetAppPath() { return IncludeTrailingPathDelim(gsAppPath); }

std::string TKVServerControllerBase::GetDataPath() { return DataPath(); }

bool TKVServerControllerBase::ServesFilesFromFolder() const noexcept {
  // True only at run time under ISAPI with UseInternalFiles off, where the web server serves the
  // built-in, cache and files folders.
  return RunTime() && GAppType == atISAPI && !FUseInternalFiles;
}

void TKVServerControllerBase::SetContentPath(const std::string& Value) {
  CheckLock(kLockedContentPath);
  FContentPath = IncludeTrailingPathDelim(Value);
}

void TKVServerControllerBase::SetCacheDir(const TKVDirectoryName& Value) {
  CheckLock(kLockedCacheDir);
  ApplyCacheDir(Value);
}

// At design time the value is kept as typed. At run time an empty value gives the run's private
// folder below the temporary path. A relative value is joined to the built-in files folder when
// serving from a folder, otherwise to the temporary path: "kvcache" becomes gsTempPath +
// "kvcache/".
void TKVServerControllerBase::ApplyCacheDir(const TKVDirectoryName& Value) {
  const std::string previous = FCacheDir;
  const std::string value = Trim(Value);
  if (!RunTime()) {
    FCacheDir = value;
  } else if (value.empty()) {
    // A folder private to this run.
    FCacheDir = IncludeTrailingPathDelim(gsTempPath) + FRunFolderName + "/";
  } else {
    std::string folder = IncludeTrailingPathDelim(value);
    if (!IsAbsolutePath(folder))
      folder = (ServesFilesFromFolder() ? IncludeTrailingPathDelim(FInternalFilesDir)
                                        : IncludeTrailingPathDelim(gsTempPath)) + folder;
    FCacheDir = folder;
  }
  if (ServesFilesFromFolder()) {
    // FCustomCache is true when the folder is not the built-in folder's "Cache/"; SameText ignores
    // case.
    FCustomCache = !SameText(FCacheDir, IncludeTrailingPathDelim(FInternalFilesDir) + std::string(kCacheFolder));
    FCacheURL = IncludeURLPathDelimiter(FInternalFilesURL) + std::string(kCacheFolder);
  }
  if (FCacheDir == previous) return;
  // Whatever the controller created before, the new folder is not known to be its own.
  FOwnsCacheFolder = false;
  if (FCachePurgeThread) FCachePurgeThread->SetCacheDir(FCacheDir, false);
}

void TKVServerControllerBase::SetFilesDir(const TKVDirectoryName& Value) { ApplyFilesDir(Value); }

void TKVServerControllerBase::ApplyFilesDir(const TKVDirectoryName& Value) {
  const std::string value = Trim(Value);
  // At design time the value is stored as typed. Outside folder serving, an empty value gives the
  // application's "Files/". When serving from a folder, a relative value is joined to the built-in
  // files folder and the files URL is derived from the built-in files URL.
  if (!RunTime()) {
    FFilesDir = value;
    return;
  }
  if (!ServesFilesFromFolder()) {
    FFilesDir = value.empty() ? GetAppPath() + std::string(kFilesFolder) : IncludeTrailingPathDelim(value);
    return;
  }
  std::string folder = IncludeTrailingPathDelim(value);
  if (!IsAbsolutePath(folder)) folder = IncludeTrailingPathDelim(FInternalFilesDir) + folder;
  FFilesDir = folder;
  FCustomFiles = !SameText(FFilesDir, IncludeTrailingPathDelim(FInternalFilesDir) + std::string(kFilesFolder));
  FFilesURL = IncludeURLPathDelimiter(FInternalFilesURL) + std::string(kFilesFolder);
}

void TKVServerControllerBase::SetInternalFilesDir(const TKVDirectoryName& Value) { ApplyInternalFilesDir(Value, true); }

void TKVServerControllerBase::ApplyInternalFilesDir(const TKVDirectoryName& Value, bool ACheckLock) {
  const std::string value = Trim(Value);
  if (!RunTime()) {
    FInternalFilesDir = value;
    return;
  }
  // The lock is checked only when serving from a folder and only when the caller asks;
  // InitDesignTime passes false.
  if (ServesFilesFromFolder() && ACheckLock) CheckLock(kLockedCacheDir);
  std::string folder = value;
  if (!IsAbsolutePath(folder)) folder = GetAppPath() + folder;
  FInternalFilesDir = IncludeTrailingPathDelim(folder);
  if (ServesFilesFromFolder()) RederiveFolders();
}

void TKVServerControllerBase::RederiveFolders() {
  const std::string builtIn = IncludeTrailingPathDelim(FInternalFilesDir);
  // A custom cache folder is kept; otherwise the cache follows the new folder's "Cache/". The
  // files folder is kept when it is set and either a built-in folder exists or it is custom;
  // otherwise it follows "Files/".
  ApplyCacheDir(FCustomCache ? FCacheDir : builtIn + std::string(kCacheFolder));
  const bool keepFiles = !FFilesDir.empty() && (!FInternalFilesDir.empty() || FCustomFiles);
  ApplyFilesDir(keepFiles ? FFilesDir : builtIn + std::string(kFilesFolder));
}

void TKVServerControllerBase::SetInternalFilesURL(const std::string& Value) { ApplyInternalFilesURL(Value, true); }

void TKVServerControllerBase::ApplyInternalFilesURL(const std::string& Value, bool ACheckLock) {
  if (ACheckLock) CheckLock(kLockedCacheDir);
  // The cache and files folders are applied again, so their URLs follow the new built-in files
  // URL.
  FInternalFilesURL = Value;
  ApplyCacheDir(FCacheDir);
  ApplyFilesDir(FFilesDir);
}

void TKVServerControllerBase::SetUseInternalFiles(bool Value) {
  // A stand-alone program always serves the built-in files itself.
  if (RunTime() && GAppType != atISAPI) return;
  if (RunTime()) CheckLock(kLockedCacheDir);
  FUseInternalFiles = Value;
  ApplyInternalFilesURL(GetInternalFilesURL(), false);
}

void TKVServerControllerBase::SetTemplateDir(const std::string& Value) {
  if (!RunTime()) {
    FTemplateDir = Trim(Value);
    return;
  }
  // At run time an empty value stays empty and is not given a trailing delimiter.
  FTemplateDir = Value.empty() ? std::string() : IncludeTrailingPathDelim(Value);
}

void TKVServerControllerBase::CompleteTemplateDir() {
  const std::string appPath = GetAppPath();
  // Empty gives the application's "Templates/". A name that resolves inside the application path
  // to an existing folder is replaced by that folder; any other stays as given, with a trailing
  // delimiter.
  if (FTemplateDir.empty()) {
    FTemplateDir = appPath + std::string(kTemplatesFolder);
    return;
  }
  std::string folder;
  if (TryResolveContained(appPath, ExcludeTrailingPathDelimiter(FTemplateDir), folder) && DirectoryExists(folder)) {
    FTemplateDir = IncludeTrailingPathDelim(folder);
    return;
  }
  FTemplateDir = IncludeTrailingPathDelim(FTemplateDir);
}

// ---- TKVServerControllerBase: URLs and session folders ----------------------------------------------------------------

std::string TKVServerControllerBase::GetInternalFilesURL() const {
  // At run time outside folder serving the built-in files are always served from "/".
  if (!RunTime() || ServesFilesFromFolder()) return FInternalFilesURL;
  return "/";
}

std::string TKVServerControllerBase::GetCacheURL() const {
  if (!RunTime()) return std::string(kDesignCacheURL);
  // With a current session, ISAPI puts "/Cache/" after the session's URL base, and a stand-alone
  // program uses "/$/Cache/". Without one, the derived FCacheURL is used.
  if (FUseInternalFiles || FCustomCache) {
    if (TKVApplication* session = CurrentSession()) {
      if (GAppType == atISAPI)
        return SessionText(KVServerControllerServices().SessionAppURLBase, session) + std::string(kSessionCacheURL);
      return std::string(kDesignCacheURL);
    }
  }
  return FCacheURL;
}

std::string TKVServerControllerBase::GetFilesURL() const {
  std::string url = FFilesURL;
  // With a thread hook installed, the URL is built from the session's URL base, or the
  // controller's URLBase when the thread has no session. Every occurrence of KVExecPath is then
  // removed.
  if ((FUseInternalFiles || FCustomFiles) && GGetWebApplicationThreadVar) {
    TKVApplication* session = GGetWebApplicationThreadVar();
    const std::string base =
        session != nullptr ? SessionText(KVServerControllerServices().SessionAppURLBase, session) : URLBase;
    url = IncludeURLPathDelimiter(base) + std::string(kFilesFolder);
  }
  return KVStringReplace(url, KVExecPath, "");
}

std::string TKVServerControllerBase::GetFilesNCURL() const {
  // The trailing "/" is dropped before "NC/" is added: "/Files/" gives "/FilesNC/", and an empty
  // URL gives "NC/".
  std::string url = GetFilesURL();
  if (!url.empty()) url.pop_back();
  return url + "NC/";
}

std::string TKVServerControllerBase::GetUserCacheDir() const {
  if (!RunTime() || !GGetWebApplicationThreadVar) return {};
  TKVApplication* session = GGetWebApplicationThreadVar();
  // Raises when the thread hook exists but the thread has no session; without the hook it gives an
  // empty text.
  if (session == nullptr) throw Exception(RSWebApplicationRequiered);
  return SessionText(KVServerControllerServices().SessionUserCacheDir, session);
}

std::string TKVServerControllerBase::GetUserCacheURL() const {
  if (!RunTime() || !GGetWebApplicationThreadVar) return {};
  TKVApplication* session = GGetWebApplicationThreadVar();
  if (session == nullptr) throw Exception(RSWebApplicationRequiered);
  return SessionText(KVServerControllerServices().SessionUserCacheURL, session);
}

// ---- TKVServerControllerBase: events and forwarding -----------------------------------------------------------------------

bool TKVServerControllerBase::CallResponder(TKVApplication* ASession, TComponent* AResponder, TWebRequest& ARequest,
                                            TWebResponse& AResponse) const {
  // False for a null responder or an empty ResponderRequest entry; otherwise the responder's own
  // answer.
  if (AResponder == nullptr) return false;
  const auto& request = KVServerControllerServices().ResponderRequest;
  return request ? request(AResponder, ASession, ARequest, AResponse) : false;
}

void TKVServerControllerBase::Compress(TObject* Sender, TWebRequest& ARequest, TWebResponse& AResponse,
                                       bool& Handled) const {
  // The copy holds the compressor for the whole call, even if compression is switched off
  // meanwhile; with none, the reply is left as it is.
  if (const std::shared_ptr<IKVCompressor> compressor = FCompression->Compressor())
    compressor->Compress(Sender, ARequest, AResponse, Handled);
}

void TKVServerControllerBase::DoNewSession(TKVApplication* ASession, TKVBaseForm*& VMainForm) {
  if (OnNewSession) OnNewSession(ASession, VMainForm);
  // Every start comes here; only the first one has anything to start.
  if (FSessionThreadStarted.load(std::memory_order_acquire)) return;
  std::lock_guard lock(FSessionThreadLock);
  if (FSessionTimeoutThread) return;
  FSessionTimeoutThread = std::make_unique<TSessionTimeoutThread>(SessionTimeoutInterval());
  FSessionTimeoutThread->Start();
  FSessionThreadStarted.store(true, std::memory_order_release);
}

void TKVServerControllerBase::DoCloseSession(TKVApplication* ASession) const {
  if (OnCloseSession) OnCloseSession(ASession);
}

bool TKVServerControllerBase::DoException(TKVApplication* AApplication, Exception& AException, bool& Handled) const {
  // Tells the caller whether an OnException handler exists; Handled is left to the handler.
  if (!OnException) return false;
  OnException(AApplication, AException, Handled);
  return true;
}

void TKVServerControllerBase::DoGetSessionID(TKVApplication* ASession, std::string& VNewSessionID) const {
  if (OnGetSessionID) OnGetSessionID(ASession, VNewSessionID);
}

void TKVServerControllerBase::DoBackButton(int ASubmittedSequence, int ACurrentSequence, const std::string& AFormName,
                                           bool& VHandled, bool& VExecute) const {
  // Each forwarder does nothing when its event is not assigned, and its output parameters keep the
  // values the caller passed.
  if (OnBackButton) OnBackButton(ASubmittedSequence, ACurrentSequence, AFormName, VHandled, VExecute);
}

void TKVServerControllerBase::DoOnUserTag(const std::string& AName, TStrings& AParams, TStringStream& AOutput) const {
  if (OnUserTag) OnUserTag(AName, AParams, AOutput);
}

void TKVServerControllerBase::DoOnSessionTag(TKVApplication* ASession, const std::string& AName, TStrings& AParams,
                                             TStringStream& AOutput) const {
  if (OnSessionTag) OnSessionTag(ASession, AName, AParams, AOutput);
}

}  // namespace korvella
