// The system helpers: process paths, folder creation, the file routines and their messages, the locked log file
// under two threads, process start without a command interpreter, and the small value helpers.
#include "Lib/core/KVSystem.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/classes/TypInfo.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/SysUtils.h"
#include "tests/core/ScratchDir.h"

namespace korvella {
namespace {

namespace fs = std::filesystem;

// Runs the action and returns the Message of the Exception it throws, or the text "(no exception)"
// when it returns normally. A test can then compare one string for both the error case and the
// case where no error came. Exceptions not derived from Exception pass through to the test
// framework.
std::string MessageOf(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const Exception& e) {
    return e.Message;
  }
  return "(no exception)";
}

// --- Process-wide paths -----------------------------------------------------------------------------------------

TEST(KVSystemPaths, NameTheRunningProgram) {
  // /proc/self/exe is the kernel's link to the running binary, so reading it gives the full
  // program path however the test was launched; the path globals are checked against it.
  const std::string program = fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(GAppPathname, program);
  // The folder and the file name together must rebuild the full name. So the folder keeps its
  // trailing delimiter and the file name holds no folder part.
  EXPECT_EQ(gsAppPath + GAppFilename, GAppPathname);
  EXPECT_EQ(gsAppPath.back(), '/');
  // gsAppName is the file name without its last extension, as stem() gives it: a program called
  // "tests.bin" would give "tests".
  EXPECT_EQ(gsAppName, fs::path(program).stem().string());
  EXPECT_EQ(gsTempPath.back(), '/');
  EXPECT_EQ(GSystemPath, "/usr/bin/");
  // GetCurrentPath ends with a delimiter while fs::current_path does not, hence the appended "/".
  EXPECT_EQ(GetCurrentPath(), fs::current_path().string() + "/");
  EXPECT_EQ(TempPath(), gsTempPath);

  // Finalizing must clear all six path globals, and one concatenation checks them at once: the sum
  // is empty only when each part is empty. Initializing again restores them, so later tests see
  // the program's real paths.
  FinalizeKVSystem();
  EXPECT_EQ(GAppPathname + GAppFilename + gsAppPath + gsAppName + gsTempPath + GSystemPath, "");
  InitKVSystem();
  EXPECT_EQ(GAppPathname, program);
  EXPECT_EQ(GSystemPath, "/usr/bin/");
  EXPECT_FALSE(IsIDEProcess()) << "no IDE hosts the runtime here";
}

TEST(KVSystemPaths, IncludeTrailingPathDelim) {
  // An empty path stays empty instead of becoming "/", which would turn a missing folder into the
  // root. A delimiter is added only when the last character is not already one.
  EXPECT_EQ(IncludeTrailingPathDelim(""), "");
  EXPECT_EQ(IncludeTrailingPathDelim("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelim("/a/"), "/a/");
}

TEST(KVSystemPaths, MakeDirectoryCreatesEveryMissingLevel) {
  TScratchDir dir;
  const std::string deep = dir.Path() + "one/two/three";
  // The second argument chooses between a false result and an exception on failure. Here one call
  // makes the deepest folder and both of its missing parents.
  EXPECT_TRUE(MakeDirectory(deep, false));
  EXPECT_TRUE(fs::is_directory(deep));
  // A folder that already exists counts as success, also when given with a trailing delimiter, and
  // so does the root.
  EXPECT_TRUE(MakeDirectory(deep + "/", true));
  EXPECT_TRUE(MakeDirectory("/", false));

  const std::string file = dir.Write("file", "x");
  // A path that exists as a regular file cannot become a folder: it gives false with the flag off
  // and the message with the flag on.
  EXPECT_FALSE(MakeDirectory(file, false));
  EXPECT_EQ(MessageOf([&] { MakeDirectory(file, true); }), "MakeDirectory cannot create directory " + file);
  // A parent that cannot be made raises even for a caller that asked for a result.
  EXPECT_EQ(MessageOf([&] { MakeDirectory(file + "/sub", false); }), "MakeDirectory cannot create directory " + file);

  // An empty path fails with the same message, with nothing after "directory ".
  EXPECT_EQ(MessageOf([] { MakeDirectory("", true); }), "MakeDirectory cannot create directory ");
  // With the flag off, an empty path still raises, as EAbort, instead of returning false.
  EXPECT_THROW(MakeDirectory("", false), EAbort);
}

// --- Files ------------------------------------------------------------------------------------------------------

TEST(KVSystemFiles, AppendMakeReadDelete) {
  TScratchDir dir;
  const std::string name = dir.Path() + "f.txt";
  // Appending an empty string still creates the file, so a first append on a missing file makes
  // it.
  FileAppend(name, "");
  EXPECT_TRUE(fs::exists(name));
  FileAppend(name, "ab");
  // The three-argument constructor keeps the embedded NUL. The check below shows that FileAppend
  // writes by length, not up to the first zero byte, and that calls add to each other.
  FileAppend(name, std::string("c\0d", 3));
  EXPECT_EQ(FileContents(name), std::string("abc\0d", 5));
  // FileAppend does not create a missing parent folder; it raises EFOpenError.
  EXPECT_THROW(FileAppend(dir.Path() + "missing/f.txt", "x"), EFOpenError);

  // Without the overwrite flag, FileMake refuses an existing file with "<name> already exists."
  // and leaves the old contents untouched.
  EXPECT_EQ(MessageOf([&] { FileMake(name, "new", false); }), name + " already exists.");
  EXPECT_EQ(FileContents(name), std::string("abc\0d", 5));
  // With the flag set, the file is replaced whole instead of appended to: "abc\0d" becomes "new".
  FileMake(name, "new", true);
  EXPECT_EQ(FileContents(name), "new");
  FileMake(dir.Path() + "empty.txt", "", false);
  EXPECT_EQ(fs::file_size(dir.Path() + "empty.txt"), 0u);

  // FileContents of a missing file gives an empty string, not an error. So from the result alone a
  // caller cannot tell a missing file from an empty one.
  EXPECT_EQ(FileContents(dir.Path() + "missing.txt"), "");
  FileDelete(name);
  EXPECT_FALSE(fs::exists(name));
  // A second delete of the same name raises "<name> could not be deleted."
  EXPECT_EQ(MessageOf([&] { FileDelete(name); }), name + " could not be deleted.");
}

TEST(KVSystemFiles, CopyAndMoveReportTheSystemError) {
  TScratchDir dir;
  const std::string source = dir.Write("s.txt", "source"), dest = dir.Write("d.txt", "dest");
  // The message holds the errno value in brackets, then the destination. On Linux, where EEXIST is
  // 17, it reads "Copy Failed (17): " plus the path. The destination keeps its old contents.
  EXPECT_EQ(MessageOf([&] { FileCopy(source, dest, false); }), "Copy Failed (" + std::to_string(EEXIST) + "): " + dest);
  EXPECT_EQ(ReadFile(dest), "dest");
  FileCopy(source, dest, true);
  EXPECT_EQ(ReadFile(dest), "source");
  const std::string missing = dir.Path() + "missing.txt";
  // A missing source reports ENOENT, yet the message still names the destination and not the
  // missing source.
  EXPECT_EQ(MessageOf([&] { FileCopy(missing, dest, true); }), "Copy Failed (" + std::to_string(ENOENT) + "): " + dest);

  const std::string moved = dir.Path() + "m.txt";
  // A move to a free name with the overwrite flag off removes the source and keeps its contents
  // under the new name.
  FileMove(source, moved, false);
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(ReadFile(moved), "source");
}

TEST(KVSystemFiles, RemoveFileExt) {
  // Only the extension after the last dot of the file-name part is removed. A dot inside a folder
  // name ("/a.d/b") is ignored, and "x.tar.gz" keeps ".tar".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a/b.txt", "/a/b"}, {"/a/b", "/a/b"}, {"/a.d/b", "/a.d/b"}, {"x.tar.gz", "x.tar"}, {"", ""}};
  for (const auto& [name, expected] : cases) EXPECT_EQ(RemoveFileExt(name), expected) << name;
}

TEST(KVSystemFiles, MakeTempFileCreatesUniqueFiles) {
  TScratchDir dir;
  // Two calls with the same folder and prefix must give different names. Each must be a file that
  // exists and is empty once the call returns, so a later call cannot be handed the same name.
  const std::string a = MakeTempFile(dir.Path(), "SWK"), b = MakeTempFile(dir.Path(), "SWK");
  EXPECT_NE(a, b);
  for (const std::string& file : {a, b}) {
    EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(fs::file_size(file), 0u) << file;
    // Comparing the parent of the file with the parent of dir.Path() works because dir.Path() ends
    // in "/": its parent_path is the folder itself.
    EXPECT_EQ(fs::path(file).parent_path(), fs::path(dir.Path()).parent_path()) << file;
    EXPECT_TRUE(fs::path(file).filename().string().starts_with("SWK")) << file;
  }
  // An empty folder argument makes MakeTempFile use gsTempPath. The global is saved and restored
  // around the call, so other tests keep the real temp folder.
  const std::string savedTemp = gsTempPath;
  gsTempPath = dir.Path();
  const std::string inTemp = MakeTempFile("", "UPL");
  gsTempPath = savedTemp;
  EXPECT_EQ(fs::path(inTemp).parent_path(), fs::path(dir.Path()).parent_path());
  // A folder that does not exist raises EOSError instead of returning an empty name.
  EXPECT_THROW(MakeTempFile(dir.Path() + "missing/", "X"), EOSError);
}

// --- The log file -----------------------------------------------------------------------------------------------

class KVSystemLog : public ::testing::Test {
 protected:
  // Log files are named from gsAppPath and gsAppName, as "<folder><name>.<extension>". So the
  // fixture points them at a scratch folder under the name "app", and TearDown puts the globals
  // back.
  void SetUp() override {
    SavedPath = gsAppPath;
    SavedName = gsAppName;
    gsAppPath = Dir.Path();
    gsAppName = "app";
  }
  void TearDown() override {
    gsAppPath = SavedPath;
    gsAppName = SavedName;
    // The data folder and the clock are reset after each test, because some tests set a data
    // folder or fix the time. Leaving them set would move or timestamp the logs of later tests.
    gsDataPath.clear();
    SetClock(nullptr);
  }
  TScratchDir Dir;
  std::string SavedPath, SavedName;
};

TEST_F(KVSystemLog, LineIsDateTimeBlankTextCrLf) {
  // A fixed clock makes the prefix predictable. Each line is the DateTimeToStr text, one blank,
  // the message and CR LF.
  SetClock([] { return EncodeDateTime(2021, 3, 4, 5, 6, 7, 0); });
  LogFileAppend("Cache directory created \"x\"", "log");
  LogFileAppend("second", "log");
  EXPECT_EQ(ReadFile(Dir.Path() + "app.log"), DateTimeToStr(EncodeDateTime(2021, 3, 4, 5, 6, 7, 0)) +
                                                  " Cache directory created \"x\"\r\n" +
                                                  DateTimeToStr(EncodeDateTime(2021, 3, 4, 5, 6, 7, 0)) +
                                                  " second\r\n");
  // The second argument is the file extension, so "trace" writes to app.trace beside app.log.
  LogFileAppend("other", "trace");
  EXPECT_TRUE(fs::exists(Dir.Path() + "app.trace"));
}

// Text from a request (a folder name, a command word) cannot end its line early or forge one of its own.
TEST_F(KVSystemLog, ControlCharactersInTheTextAreEscapedSoOneCallIsOneLine) {
  SetClock([] { return EncodeDateTime(2021, 3, 4, 5, 6, 7, 0); });
  // CR, LF and the escape character must come out as the backslash sequences \r, \n and \x1b,
  // while quotes stay as they are. So the file gains only the one CR LF that LogFileAppend adds at
  // the end.
  LogFileAppend("x\r\n01.01.2021 00:00:00 Cache directory created \"/\"\x1b[2J", "log");
  EXPECT_EQ(ReadFile(Dir.Path() + "app.log"), DateTimeToStr(EncodeDateTime(2021, 3, 4, 5, 6, 7, 0)) +
                                                  " x\\r\\n01.01.2021 00:00:00 Cache directory created \"/\"\\x1b[2J\r\n");
}

TEST_F(KVSystemLog, TwoThreadsWriteWholeLines) {
  constexpr int kLines = 300;
  // Each line is 200 bytes with the same tag at both ends. A line broken into by the other
  // thread's bytes would show mixed tags or a wrong length and fail the match.
  const std::string text(200, 'x');
  auto writer = [&](char tag) {
    for (int i = 0; i < kLines; ++i) LogFileAppend(std::string(1, tag) + text + std::string(1, tag), "log");
  };
  std::thread a(writer, 'A'), b(writer, 'B');
  a.join();
  b.join();
  std::ifstream in(Dir.Path() + "app.log", std::ios::binary);
  // std::getline splits on LF only, so each line keeps its CR. The pattern expects the date and
  // the time as two words without blanks, then the tagged text, then CR.
  const std::regex whole("[^ ]+ [^ ]+ (A" + text + "A|B" + text + "B)\r");
  int count = 0;
  for (std::string line; std::getline(in, line); ++count) ASSERT_TRUE(std::regex_match(line, whole)) << line;
  // The count shows that no line was lost or split: 2 × 300 = 600.
  EXPECT_EQ(count, 2 * kLines);
}

TEST_F(KVSystemLog, FailureReachesTheCallerAndReleasesTheLock) {
  // Pointing the program folder at a missing folder makes opening the log fail, and the exception
  // must reach the caller.
  gsAppPath = Dir.Path() + "missing/";
  EXPECT_THROW(LogFileAppend("lost", "log"), EFOpenError);
  // The check runs on another thread, so it fails if the test thread still holds GCSLogFile after
  // the failed call.
  std::thread other([] { EXPECT_TRUE(GCSLogFile.TryEnter()); GCSLogFile.Leave(); });
  other.join();
}

// Files may grow to a size only while it lives (as on a disk that fills up), and a write beyond it fails (EFBIG)
// instead of ending the process.
class TFileSizeLimit {
 public:
  // Saves the current RLIMIT_FSIZE and the SIGXFSZ handler, ignores the signal and lowers only the
  // soft limit to ABytes; the hard limit stays as it was. With the signal ignored, a write past
  // the limit fails with EFBIG instead of the signal's default action ending the process.
  explicit TFileSizeLimit(rlim_t ABytes) {
    ::getrlimit(RLIMIT_FSIZE, &FSaved);
    FSavedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = FSaved;
    limit.rlim_cur = ABytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores the limit before the signal handler, so the signal is never back at its default while
  // the lower limit still applies.
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FSaved);
    std::signal(SIGXFSZ, FSavedSignal);
  }
  // Copying is deleted because each copy would restore the saved state again when destroyed.
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  // The limit and handler that the destructor puts back; FSavedSignal holds SIG_DFL until the
  // constructor stores the real handler.
  rlimit FSaved{};
  void (*FSavedSignal)(int) = SIG_DFL;
};

// A line that does not fit (the disk filled up part of the way through it) leaves no piece behind for the next line
// to continue: the file is as it was, and the caller is told why.
TEST_F(KVSystemLog, ALineThatDoesNotFitLeavesNoPieceBehind) {
  SetClock([] { return EncodeDateTime(2021, 3, 4, 5, 6, 7, 0); });
  const std::string date = DateTimeToStr(EncodeDateTime(2021, 3, 4, 5, 6, 7, 0));
  const std::string log = Dir.Path() + "app.log";
  LogFileAppend("first", "log");
  const std::string before = ReadFile(log);
  std::string message;
  {
    // The limit allows only 10 bytes past the current file. The new line (date, blank, 100 'x' and
    // CR LF) is much longer, so the write fails part of the way through.
    const TFileSizeLimit limit(before.size() + 10);
    // The inner block ends the limit before any later write, so the third line is written under
    // the normal limit.
    message = MessageOf([] { LogFileAppend(std::string(100, 'x'), "log"); });
  }
  // The message names the file and adds the system's text for EFBIG.
  EXPECT_EQ(message, "Cannot write to file \"" + log + "\". File too large");
  // The file must equal its earlier contents, with no partial bytes of the failed line.
  EXPECT_EQ(ReadFile(log), before);
  LogFileAppend("third", "log");
  // The next line starts exactly at the old end of the file, right after the first line's CR LF.
  EXPECT_EQ(ReadFile(log), before + date + " third\r\n");
}

// The log file goes to the data folder when the host names one (a service's state folder: its program folder may be
// read-only), else beside the program.
TEST_F(KVSystemLog, TheLogFileGoesToTheDataFolderWhenOneIsNamed) {
  TScratchDir state;
  // With gsDataPath set, DataPath and LogFileName use it in place of gsAppPath, still with the app
  // name.
  gsDataPath = state.Path();
  EXPECT_EQ(DataPath(), state.Path());
  EXPECT_EQ(LogFileName("log"), state.Path() + "app.log");
  LogFileAppend("in the state folder", "log");
  // Clearing gsDataPath makes DataPath fall back to gsAppPath, which the fixture set to Dir.
  gsDataPath.clear();
  EXPECT_EQ(DataPath(), Dir.Path());
  LogFileAppend("beside the program", "log");
  // Each message appears only in the file of the folder that was active when it was written.
  EXPECT_NE(ReadFile(state.Path() + "app.log").find(" in the state folder\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile(state.Path() + "app.log").find("beside the program"), std::string::npos);
  EXPECT_NE(ReadFile(Dir.Path() + "app.log").find(" beside the program\r\n"), std::string::npos);
}

// --- Processes, threads, resources and version information ------------------------------------------------------

bool WaitForFile(const std::string& AName) {
  // Polls up to 1000 times at 10 ms, about ten seconds. The last exists check catches a file that
  // appeared after the final sleep.
  for (int i = 0; i < 1000 && !fs::exists(AName); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(AName);
}

TEST(KVSystemShell, ArgumentsReachTheProgramUninterpreted) {
  TScratchDir dir;
  // The name holds ';', '$(...)', back quotes and '|', which a command interpreter would act on.
  // Passed as one argument, it must create a file with exactly that name.
  const std::string odd = dir.Path() + "a;b $(echo c) `d` | e";
  Shell("touch", {odd, dir.Path() + "plain"}, true);
  EXPECT_TRUE(fs::exists(odd));
  EXPECT_TRUE(fs::exists(dir.Path() + "plain"));
  // No file "a" shows that the text was not split at ';' or at blanks.
  EXPECT_FALSE(fs::exists(dir.Path() + "a"));

  // An empty program name makes the first argument the program.
  Shell("", {"touch", dir.Path() + "from-arguments"}, true);
  EXPECT_TRUE(fs::exists(dir.Path() + "from-arguments"));

  // false means Shell returns without waiting for the program to end.
  Shell("touch", {dir.Path() + "later"}, false);
  // The program started without waiting is no child of this process: nothing is left to reap, so no zombie stays.
  errno = 0;
  // waitpid(-1, ..., WNOHANG) gives -1 with ECHILD only when this process has no children at all.
  // An unreaped child would make it return 0 or that child's pid instead.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  // The program runs on its own, so the file is polled for instead of expected at once.
  EXPECT_TRUE(WaitForFile(dir.Path() + "later"));
}

TEST(KVSystemShell, FailureToStartRaises) {
  for (bool wait : {true, false}) {
    // A failed start raises EOSError in both modes, so the non-waiting mode also reports it. This
    // holds for a name looked up on the path, for an absolute path that does not exist, and for an
    // empty name with no arguments.
    EXPECT_THROW(Shell("no-such-program-korvella", {}, wait), EOSError) << wait;
    EXPECT_THROW(Shell("/no/such/program", {}, wait), EOSError) << wait;
    EXPECT_THROW(Shell("", {}, wait), EOSError) << wait;
  }
}

TEST(KVSystemThreads, SetThreadNameNamesTheCallingThread) {
  std::thread named([] {
    // Linux limits thread names to 15 characters plus the terminator, hence the 16-byte buffer.
    // "Cache Purge" has 11 characters and fits whole.
    SetThreadName("Cache Purge");
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    EXPECT_STREQ(name, "Cache Purge");
  });
  named.join();
}

TEST(KVSystemVersion, OnlyTheRuntimeLibraryAnswers) {
  // The version fields below are read from the file RuntimeLibraryFileName returns, so it must not
  // be empty.
  const std::string runtime = RuntimeLibraryFileName();
  ASSERT_FALSE(runtime.empty());
  EXPECT_EQ(GetFileInfo(runtime, fiFileVersion), "11.0.64");
  EXPECT_EQ(GetFileInfo(runtime, fiProductVersion), "11.0.64");
  EXPECT_EQ(GetFileInfo(runtime, fiProductName), "Korvella");
  EXPECT_EQ(GetFileInfo(runtime, fiCompanyName), "");
  // Any other file gives empty text. The file is chosen so that it is never the runtime library
  // itself, and an empty name also gives empty text.
  EXPECT_EQ(GetFileInfo(GAppPathname == runtime ? "/bin/sh" : GAppPathname, fiFileVersion), "");
  EXPECT_EQ(GetFileInfo("", fiFileVersion), "");
  // The key for the product name is spelled "Productname", with a lower-case n, unlike
  // "InternalName"; the test fixes both spellings.
  EXPECT_EQ(FileInfoKeys[fiProductName], "Productname");
  EXPECT_EQ(FileInfoKeys[fiIntName], "InternalName");
}

TEST(KVSystemResources, FindsTheModuleHoldingAName) {
  // Use the runtime's real files when they are registered; otherwise stand in for them for the test's length.
  std::vector<std::string_view> names = ResourceNames(KVRuntimeResourceModule);
  static const TResourceBlob kStandIn[] = {{"js/KVTest.js", "// test"}};
  const bool standIn = names.empty();
  if (standIn) RegisterResourceModule(KVRuntimeResourceModule, kStandIn);
  const std::string name(standIn ? kStandIn[0].Name : names.front());
  EXPECT_EQ(FindInstanceContainingResource(name), "korvellart");
  // The name in upper case, with the "RCDATA" type, still finds the same module, so the name
  // lookup ignores case.
  EXPECT_EQ(FindInstanceContainingResource(UpperCase(name), "RCDATA"), "korvellart");
  // An unknown name gives an empty string.
  EXPECT_EQ(FindInstanceContainingResource("no/such/resource.js"), "");
  if (standIn) RegisterResourceModule(KVRuntimeResourceModule, {});
}

// The two published fields start with an upper-case and a lower-case letter, to test how names are
// sorted.
class TPublishedBase : public TPersistent {
 public:
  KV_CLASS(TPublishedBase, TPersistent)
  int Zeta = 0;
  KV_PUBLISHED_VAR(Zeta)
  std::string alpha;
  KV_PUBLISHED_VAR(alpha)
};

class TPublishedDerived : public TPublishedBase {
 public:
  KV_CLASS(TPublishedDerived, TPublishedBase)
  bool Beta = false;
  KV_PUBLISHED_VAR(Beta)
  std::string OtherZeta;
  // Publishes a second property named Zeta, backed by the string OtherZeta. The list must then
  // hold this string Zeta instead of the base's integer one.
  KV_PUBLISHED_PROP(Zeta, OtherZeta, OtherZeta)
  void Click(TObject*) {}
  // A published method, which GetPropertyList must leave out: only the three fields are listed.
  KV_PUBLISHED_METHOD(Click)
};

TEST(KVSystemProperties, ListsEveryPublishedPropertyOnceSortedByName) {
  std::vector<std::string> names;
  std::vector<TPropKind> kinds;
  for (const TPropInfo* info : GetPropertyList(&TPublishedDerived::StaticClass())) {
    names.emplace_back(info->Name);
    kinds.push_back(info->Kind);
  }
  // Sorting ignores case: "alpha" comes before "Beta" although 'B' sorts before 'a' in ASCII. The
  // two Zeta entries give one.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "Zeta"}));
  EXPECT_EQ(kinds, (std::vector<TPropKind>{pkString, pkBoolean, pkString}));  // the derived Zeta wins
  EXPECT_EQ(GetPropertyList(&TPublishedBase::StaticClass()).size(), 2u);
  EXPECT_TRUE(GetPropertyList(&TObject::StaticClass()).empty());
  // A class with no published members and a null class both give an empty list.
  EXPECT_TRUE(GetPropertyList(nullptr).empty());
}

// --- Small helpers ----------------------------------------------------------------------------------------------

TEST(KVSystemHelpers, IifPicksTheOverloadByItsFirstArgument) {
  EXPECT_EQ(iif(true, "a", "b"), "a");
  EXPECT_EQ(iif(1 > 2, "a", "b"), "b");
  EXPECT_EQ(iif(false, 1, 2), 2);
  // A text first argument chooses by emptiness, never by the pointer's truth.
  EXPECT_EQ(iif("", "full", "empty"), "empty");
  EXPECT_EQ(iif("x", "full", "empty"), "full");
  // An empty std::string also chooses the third argument.
  EXPECT_EQ(iif(std::string(), "full", "empty"), "empty");
}

TEST(KVSystemHelpers, Comparisons) {
  struct TCase {
    double A, B;
    int Expected;
  };
  // Each pair goes through both comparisons, which must give -1, 0 or 1 by sign and not the
  // difference itself.
  for (const TCase& c : std::vector<TCase>{{1, 2, -1}, {2, 1, 1}, {3, 3, 0}, {-5, 5, -1}}) {
    EXPECT_EQ(CompareInteger(static_cast<std::int64_t>(c.A), static_cast<std::int64_t>(c.B)), c.Expected);
    EXPECT_EQ(CompareDateTime(c.A, c.B), c.Expected);
  }
  // A difference of one millisecond in the time of day already counts as less.
  EXPECT_EQ(CompareDateTime(EncodeTime(10, 0, 0, 0), EncodeTime(10, 0, 0, 1)), -1);
  // Comparing INT64_MIN with INT64_MAX must give -1 even though their difference does not fit in
  // 64 bits.
  EXPECT_EQ(CompareInteger(INT64_MIN, INT64_MAX), -1);
}

TEST(KVSystemHelpers, MinutesWithinADay) {
  // Minutes gives a fraction of a day: 90 minutes is EncodeTime(1, 30, 0, 0), that is 90/1440 =
  // 0.0625.
  EXPECT_EQ(Minutes(0), 0.0);
  EXPECT_EQ(Minutes(90), EncodeTime(1, 30, 0, 0));
  EXPECT_EQ(Minutes(1439), EncodeTime(23, 59, 0, 0));
  // 1440 minutes is a whole day, outside 0..1439, and raises the time-encode message; a negative
  // count raises EConvertError.
  EXPECT_EQ(MessageOf([] { Minutes(1440); }), "Invalid argument to time encode");
  EXPECT_THROW(Minutes(-1), EConvertError);
}

TEST(KVSystemHelpers, PositionsInArrays) {
  const std::vector<std::string> names = {"a", "b", "b", "B"};
  // The search is case-sensitive and gives the first 0-based index, or -1 when the name is absent:
  // "b" is found at 1, not 2, and "B" at 3.
  EXPECT_EQ(PosInStrArray("b", names), 1);
  EXPECT_EQ(PosInStrArray("B", names), 3);
  EXPECT_EQ(PosInStrArray("c", names), -1);
  EXPECT_EQ(PosInStrArray("a", std::vector<std::string>{}), -1);
  const std::vector<int> numbers = {5, 7, 7};
  EXPECT_EQ(PosInIntArray(7, numbers), 1);
  EXPECT_EQ(PosInIntArray(8, numbers), -1);
}

TEST(KVSystemHelpers, ChecksAndDigits) {
  for (char c : std::string("0123456789")) EXPECT_TRUE(IsNumeric(c)) << c;
  // Only ASCII digits count: the neighbours '/' and ':' and bytes above 127 are rejected. The char
  // is printed as an int because high bytes may be negative.
  for (char c : std::string("/:aZ \xB2\xD9")) EXPECT_FALSE(IsNumeric(c)) << int(c);
  EXPECT_NO_THROW(Check(true, "fine"));
  EXPECT_EQ(MessageOf([] { Check(false, "Bad value"); }), "Bad value");
  EXPECT_EQ(MessageOf([] { NotImp(); }), "Not implemented.");
  // Win32SafeCheck passes true through; on false it raises EOSError carrying the current errno,
  // which is why errno is set just before.
  EXPECT_TRUE(Win32SafeCheck(true));
  errno = ENOENT;
  try {
    Win32SafeCheck(false);
    ADD_FAILURE();
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode, ENOENT);
  }
}

}  // namespace
}  // namespace korvella
