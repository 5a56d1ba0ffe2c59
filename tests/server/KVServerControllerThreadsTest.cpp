// The server controller's background work and end of life: the guarded folder purge, the cache purge thread, the
// cache folder's creation and deletion, the session time-out thread, and what destruction leaves behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KVServerControllerTestSupport.h"
#include "platform/rtl/SysUtils.h"

namespace korvella::test {
namespace {

namespace fs = std::filesystem;

// Waits (bounded) for a condition another thread makes true.
template <class F>
bool Eventually(F ACondition) {
  // 2000 tries 5 ms apart bound the wait at about ten seconds.
  for (int i = 0; i < 2000; ++i) {
    if (ACondition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last check, so a condition that became true during the final sleep still counts.
  return ACondition();
}

// A controller whose threads run their passes every few milliseconds.
class TQuickController : public TKVServerControllerBase {
 public:
  KV_CLASS(TQuickController, TKVServerControllerBase)
 protected:
  // Both intervals are cut to 2 ms so that the controller's own threads make several passes within
  // one test.
  std::chrono::milliseconds SessionTimeoutInterval() const override { return std::chrono::milliseconds(2); }
  std::chrono::milliseconds CachePurgeInterval() const override { return std::chrono::milliseconds(2); }
};

class PurgeTest : public ControllerFixture {
 protected:
  std::string Folder(const std::string& AName) {
    const std::string folder = Root + AName + "/";
    fs::create_directories(folder);
    return folder;
  }
  // Writes "x" and sets the file's modification time AMinutes back, so age-based purges can be
  // aimed either side of an expiry.
  std::string OldFile(const std::string& AFileName, int AMinutes) {
    WriteWholeFile(AFileName, "x");
    AgeFile(AFileName, AMinutes);
    return AFileName;
  }
};

// Each name is empty, a root, a drive, a dot marker, a doubled separator, or padded with blanks.
// Each must throw the assertion message quoting it verbatim. keep.txt, 600 minutes old, must
// survive even though the age argument is 0.
TEST_F(PurgeTest, PurgeDirectoryRefusesRootsAndRelativeMarkersAndDeletesNothing) {
  const std::string cwd = Folder("cwd");
  const std::string victim = OldFile(cwd + "keep.txt", 600);
  const std::string saved = GetCurrentDir();
  // The current folder is moved to cwd so that "." or "..", had they been accepted, would have
  // reached keep.txt.
  ASSERT_TRUE(SetCurrentDir(cwd));
  const char* refused[] = {"",   "\\",      "/",  "C:\\", "C:",        ".",        "..",       "a\\\\b",
                           "c:", "Z:/",     "//", " / ",  "/tmp//x/",  "\\\\srv\\", "x\\\\"};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    try {
      TKVServerControllerBase::PurgeDirectory(name, true, 0);
      ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message, std::string("Assertion failed: PurgeDirectory attempts to delete \"") + name + "\"");
    }
  }
  // Restored before the final check; TearDown then deletes Root.
  SetCurrentDir(saved);
  EXPECT_TRUE(FileExists(victim));
}

TEST_F(PurgeTest, PurgeDirectoryDeletesByAgeAndKeepsFoldersUnlessAskedToRemoveThem) {
  const std::string folder = Folder("cache");
  const std::string old = OldFile(folder + "old.tmp", 121);
  const std::string young = OldFile(folder + "young.tmp", 119);
  const std::string nestedOld = OldFile(folder + "user/abc/old.jpg", 121);
  const std::string nestedYoung = OldFile(folder + "user/abc/young.jpg", 119);

  // The age argument is in days: 120/1440.0 is two hours, so the 121-minute files go and the
  // 119-minute ones stay, at any depth.
  TKVServerControllerBase::PurgeDirectory(folder, false, 120 / 1440.0);
  EXPECT_FALSE(FileExists(old));
  EXPECT_FALSE(FileExists(nestedOld));
  EXPECT_TRUE(FileExists(young));
  EXPECT_TRUE(FileExists(nestedYoung));

  // An age of 0 removes every remaining file, but with false the emptied folders stay.
  TKVServerControllerBase::PurgeDirectory(folder, false, 0);
  EXPECT_TRUE(DirectoryExists(folder + "user/abc"));
  EXPECT_TRUE(fs::is_empty(folder + "user/abc"));
  // With true, the subfolders go too, while the folder passed in is kept.
  TKVServerControllerBase::PurgeDirectory(folder, true, 0);
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_TRUE(DirectoryExists(folder));
}

// A file's age is a span of universal time. Just after a zone changed to summer time (TZ set for the test, the wall
// clock reading its local time) a file written 70 minutes before is 70 minutes old, not 130, and an expiry of two
// hours keeps it; one written 130 minutes before goes.
TEST_F(PurgeTest, AFilesAgeIsNotMovedByTheChangeToSummerTime) {
  const TZoneForTest zone(kSummerTimeZone);
  static const TDateTime now = EncodeDateTime(2026, 3, 29, 1, 40, 0, 0);  // universal: 03:40 there, 40 minutes after
  // The library clock reads the local time of the fixed instant. clockBack restores the default
  // clock when the test ends, even after an early return.
  SetClock([] { return UTCToLocalTime(now); });
  struct TClockBack {
    ~TClockBack() { SetClock({}); }
  } clockBack;
  const std::string folder = Folder("cache");
  const auto writtenMinutesBefore = [&](const std::string& AName, int AMinutes) {
    WriteWholeFile(folder + AName, "x");
    // The timestamp is the Unix time of now minus AMinutes. For 70 minutes that is 00:30 universal
    // time, before the change, which reads 01:30 locally. Measured on the wall clock against
    // 03:40, that would be 130 minutes and would wrongly purge the file.
    const timeval stamp{static_cast<time_t>(DateTimeToUnix(now) - AMinutes * 60), 0};
    const timeval times[2] = {stamp, stamp};
    EXPECT_EQ(::utimes((folder + AName).c_str(), times), 0);
    return folder + AName;
  };
  const std::string young = writtenMinutesBefore("young.png", 70);
  const std::string old = writtenMinutesBefore("old.png", 130);
  TKVServerControllerBase::PurgeDirectory(folder, false, 120 / 1440.0);
  EXPECT_TRUE(FileExists(young));
  EXPECT_FALSE(FileExists(old));
}

// Neither purging through a link to a folder nor purging a folder that holds links may touch the
// file the links lead to.
TEST_F(PurgeTest, PurgeDirectoryNeverFollowsSymbolicLinks) {
  const std::string outside = Folder("outside");
  const std::string outsideFile = OldFile(outside + "precious.txt", 600);
  const std::string folder = Folder("cache");
  fs::create_directory_symlink(outside, folder + "linked-folder");
  fs::create_symlink(outsideFile, folder + "linked-file");
  fs::create_directory_symlink(outside, Root + "cache-link");

  TKVServerControllerBase::PurgeDirectory(Root + "cache-link/", true, 0);
  TKVServerControllerBase::PurgeDirectory(folder, true, 0);
  EXPECT_TRUE(FileExists(outsideFile));
  // The link entry itself, not its target, no longer exists after the purge.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder + "linked-file")));  // the link itself may go
}

// The second argument says whether the controller made the folder. On an owned folder one pass
// removes everything older than the expiry; on a foreign folder it removes only inside temp.
// PurgeOnce runs the pass on the calling thread without Start.
TEST_F(PurgeTest, APassPurgesAFolderTheControllerMadeButOnlyItsTempFolderOfAForeignOne) {
  const std::string own = Folder("own");
  const std::string ownOld = OldFile(own + "IMGabcdef", 121);
  const std::string ownYoung = OldFile(own + "temp/SWKyoung", 119);
  const std::string foreign = Folder("foreign");
  const std::string foreignOld = OldFile(foreign + "report.pdf", 121);
  const std::string foreignTempOld = OldFile(foreign + "temp/SWKold", 121);
  const std::string foreignTempYoung = OldFile(foreign + "temp/SWKyoung", 119);

  TCachePurgeThread ownPass(own, true, 120);
  ownPass.PurgeOnce();
  TCachePurgeThread foreignPass(foreign, false, 120);
  foreignPass.PurgeOnce();

  EXPECT_FALSE(FileExists(ownOld));
  EXPECT_TRUE(FileExists(ownYoung));
  EXPECT_TRUE(FileExists(foreignOld));
  EXPECT_FALSE(FileExists(foreignTempOld));
  EXPECT_TRUE(FileExists(foreignTempYoung));
  // Purging reports false once the pass has returned.
  EXPECT_FALSE(ownPass.Purging());
}

TEST_F(PurgeTest, ThePurgeThreadPassesOnItsOwnAndStopsWhenTold) {
  const std::string folder = Folder("cache");
  const std::string old = OldFile(folder + "old", 10);
  // The fourth argument sets the wait between passes; 2 ms lets the 10-minute-old file, past the
  // expiry of 5, go well within the Eventually bound.
  TCachePurgeThread quick(folder, true, 5, std::chrono::milliseconds(2));
  quick.Start();
  EXPECT_TRUE(Eventually([&] { return !FileExists(old); }));
  quick.Terminate();
  quick.WaitFor();
  EXPECT_TRUE(quick.Finished());

  // A thread in the middle of its 15-second wait ends as soon as it is told.
  TCachePurgeThread slow(folder, true, 5);
  // Terminate must wake the thread from its default wait; if it did not, this test would hang
  // rather than fail.
  slow.Start();
  slow.Terminate();
  slow.WaitFor();
  EXPECT_TRUE(slow.Finished());
}

// ---- the cache folder through the controller's life ------------------------------------------------------------------

class CacheFolderTest : public PurgeTest {};

// The default folder is TempPath + RunFolderName() + "/", with mode exactly 0700. The controller
// owns it and has a purge thread. Destroying the controller removes the folder together with
// nested content.
TEST_F(CacheFolderTest, TheDefaultFolderIsMadeAfterOnCreateAndDeletedWithTheController) {
  auto c = Make<TPlainController>();
  const std::string folder = c->CacheDir();
  EXPECT_EQ(folder, TempPath + c->RunFolderName() + "/");
  EXPECT_TRUE(DirectoryExists(folder));
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::mask, fs::perms::owner_all) << "the server's user's alone";
  EXPECT_TRUE(c->OwnsCacheFolder());
  ASSERT_NE(c->CachePurgeThread(), nullptr);
  OldFile(folder + "user/X1/IMGfile", 1);
  c.reset();
  EXPECT_FALSE(fs::exists(folder));
}

// An expiry of 0 means no purge thread, but the owned folder is still deleted with the controller.
TEST_F(CacheFolderTest, WithoutExpiryThereIsNoPurgeThreadAndTheFolderStillGoes) {
  auto c = Make<TPlainController>("  CacheExpiry = 0\n");
  const std::string folder = c->CacheDir();
  EXPECT_EQ(c->CachePurgeThread(), nullptr);
  EXPECT_TRUE(DirectoryExists(folder));
  c.reset();
  EXPECT_FALSE(fs::exists(folder));
}

// A private folder that already existed is used as given but not owned. On destruction only the
// SWK render file in temp is removed; the foreign file and the folder stay.
TEST_F(CacheFolderTest, AConfiguredFolderThatExistedKeepsEverythingButTheControllersTemporaryFiles) {
  const std::string folder = Folder("shared-cache");
  // Made 0700 so the privacy check applied to existing folders accepts it.
  fs::permissions(folder, fs::perms::owner_all);
  const std::string foreign = OldFile(folder + "someone-elses.dat", 600);
  const std::string renderFile = OldFile(folder + "temp/SWKabcdef", 0);
  auto c = Make<TPlainController>("  CacheDir = " + Quoted(folder) + "\n");
  EXPECT_EQ(c->CacheDir(), folder);
  EXPECT_FALSE(c->OwnsCacheFolder());
  c.reset();
  EXPECT_TRUE(FileExists(foreign));
  EXPECT_FALSE(fs::exists(renderFile));
  EXPECT_TRUE(DirectoryExists(folder));
}

// Session folders and render streams go into the cache folder: one found in place is used only when it is a folder
// of the server's user that nobody else may enter; anything else stops the start with a message saying why.
TEST_F(CacheFolderTest, AnExistingFolderThatIsNotTheServersAloneIsRefused) {
  // The link case points here; the folder is private, yet a link to it must still be refused.
  const std::string target = Folder("target");
  fs::permissions(target, fs::perms::owner_all);
  const struct {
    const char* Name;
    std::function<void(const std::string&)> Make;
  } cases[] = {
      {"readable by others", [](const std::string& F) { fs::create_directory(F); }},  // 0755 by the umask
      {"enterable by the group",
       [](const std::string& F) {
         fs::create_directory(F);
         // Owner-all plus group execute, 0710, so the group can enter the folder.
         fs::permissions(F, fs::perms::owner_all | fs::perms::group_exec);
       }},
      {"a link to a private folder",
       [&target](const std::string& F) { fs::create_directory_symlink(target, F.substr(0, F.size() - 1)); }},
      {"another user's",
       [](const std::string& F) {
         fs::create_directory(F);
         fs::permissions(F, fs::perms::owner_all);
         // Without privileges the chown fails; the folder is then opened to everyone, so this case
         // still fails the privacy check.
         if (::chown(F.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0) fs::permissions(F, fs::perms::all);
       }},
  };
  int index = 0;
  for (const auto& c : cases) {
    const std::string folder = Root + "foreign" + std::to_string(index++) + "/";
    c.Make(folder);
    try {
      Make<TPlainController>("  CacheDir = " + Quoted(folder) + "\n");
      ADD_FAILURE() << c.Name << ": constructed";
    } catch (const Exception& e) {
      // Matched with find, not equality, because the message goes on to give the reason.
      EXPECT_NE(e.Message.find("The cache directory \"" + folder + "\" exists but is not private to this server"),
                std::string::npos)
          << c.Name << ": " << e.Message;
    }
    // A failed construction must not leave the global controller set.
    EXPECT_EQ(gServerController, nullptr) << c.Name;
  }
  EXPECT_TRUE(fs::is_empty(target)) << "nothing was written through the link";
}

TEST_F(CacheFolderTest, AFolderThatCannotBeMadeFailsTheConstructionWithItsName) {
  WriteWholeFile(Root + "plain-file", "not a folder");
  const std::string folder = Root + "plain-file/cache/";
  try {
    Make<TPlainController>("  CacheDir = " + Quoted(folder) + "\n");
    ADD_FAILURE() << "constructed";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Unable to create cache directory \"" + folder + "\".");
  }
  EXPECT_EQ(gServerController, nullptr);
  EXPECT_EQ(gSC, nullptr);
}

// The log file is AppPath + gsAppName + ".log", and each line ends in CRLF.
TEST_F(CacheFolderTest, WithFileLoggingTheCreationIsWrittenToTheLog) {
  auto c = Make<TPlainController>("  Log = loFile\n");
  const std::string log = ReadWholeFile(AppPath + "h9test.log");
  EXPECT_NE(log.find(" Cache directory created \"" + c->CacheDir() + "\"\r\n"), std::string::npos) << log;
}

// The first controller is destroyed, and its folder with it, before the second is made; the second
// must still pick a different name.
TEST_F(CacheFolderTest, TwoRunsUseTwoFolders) {
  auto first = Make<TPlainController>();
  const std::string firstFolder = first->CacheDir();
  first.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  auto second = Make<TPlainController>();
  EXPECT_NE(second->CacheDir(), firstFolder);
}

// An expiry of 1 lets the quick purge thread remove the 2-minute-old file while keeping the fresh
// one.
TEST_F(CacheFolderTest, TheControllersOwnPurgeThreadRemovesExpiredFiles) {
  auto c = Make<TQuickController>("  CacheExpiry = 1\n");
  const std::string old = OldFile(c->CacheDir() + "IMGold", 2);
  const std::string young = OldFile(c->CacheDir() + "IMGyoung", 0);
  EXPECT_TRUE(Eventually([&] { return !FileExists(old); }));
  EXPECT_TRUE(FileExists(young));
}

// ---- the session time-out thread and destruction -----------------------------------------------------------------------

class SessionThreadTest : public ControllerFixture {
 protected:
  // The sweep hook throws on its first pass only, to show that the thread survives an exception.
  // The free hook records whether the controller's timeout thread was already gone when sessions
  // were freed.
  void SetUp() override {
    ControllerFixture::SetUp();
    KVServerControllerServices().RemoveExpiredSessions = [this] {
      const int pass = ++Sweeps;
      Record("sweep");
      if (pass == 1) throw Exception("a session's destructor failed");
    };
    KVServerControllerServices().FreeSessions = [this] {
      Record(gServerController != nullptr && gServerController->SessionTimeoutThread() == nullptr ? "free, thread gone"
                                                                                                   : "free, thread on");
    };
  }
  // Runs under a lock because the hooks are called from the timeout thread. Repeats of the last
  // event are collapsed, so many sweeps show as one entry.
  void Record(const std::string& AEvent) {
    std::lock_guard lock(FLock);
    if (Events.empty() || Events.back() != AEvent) Events.push_back(AEvent);
  }
  // Atomic because the timeout thread increments it while the test thread reads it.
  std::atomic<int> Sweeps{0};
  std::vector<std::string> Events;

 private:
  std::mutex FLock;
};

// Eight threads call DoNewSession at once, and exactly one timeout thread results. A later call
// keeps the same thread pointer.
TEST_F(SessionThreadTest, TheFirstNewSessionStartsOneThreadEvenWhenSessionsArriveTogether) {
  auto c = Make<TQuickController>();
  EXPECT_EQ(c->SessionTimeoutThread(), nullptr);
  std::vector<std::thread> requests;
  for (int i = 0; i < 8; ++i)
    requests.emplace_back([&c, i] {
      TKVBaseForm* form = nullptr;
      c->DoNewSession(FakeSession(i), form);
    });
  for (auto& t : requests) t.join();
  TSessionTimeoutThread* thread = c->SessionTimeoutThread();
  ASSERT_NE(thread, nullptr);
  TKVBaseForm* form = nullptr;
  c->DoNewSession(FakeSession(0), form);
  EXPECT_EQ(c->SessionTimeoutThread(), thread);
  // The first sweep raised; the thread goes on sweeping.
  EXPECT_TRUE(Eventually([&] { return Sweeps.load() >= 3; }));
}

// Inside the handler there is no timeout thread yet, so the handler runs before the thread starts.
// The form it sets is handed back to the caller.
TEST_F(SessionThreadTest, OnNewSessionRunsFirstAndMayChooseTheStartForm) {
  auto c = Make<TPlainController>();
  auto* chosen = reinterpret_cast<TKVBaseForm*>(FakeSession(7));
  c->OnNewSession = [&](TKVApplication* ASession, TKVBaseForm*& VMainForm) {
    EXPECT_EQ(ASession, FakeSession(1));
    EXPECT_EQ(gSC->SessionTimeoutThread(), nullptr);
    VMainForm = chosen;
  };
  TKVBaseForm* form = nullptr;
  c->DoNewSession(FakeSession(1), form);
  EXPECT_EQ(form, chosen);
  EXPECT_NE(c->SessionTimeoutThread(), nullptr);
}

TEST_F(SessionThreadTest, DestructionStopsTheSweepBeforeTheRegistryIsFreedAndClearsBothGlobals) {
  auto c = Make<TQuickController>();
  TKVBaseForm* form = nullptr;
  c->DoNewSession(FakeSession(0), form);
  // Waiting for two sweeps puts the thread past its throwing first pass before destruction.
  ASSERT_TRUE(Eventually([&] { return Sweeps.load() >= 2; }));
  c.reset();
  ASSERT_FALSE(Events.empty());
  EXPECT_EQ(Events.back(), "free, thread gone");
  // The registry is freed exactly once, and only after the timeout thread is gone.
  EXPECT_EQ(std::count(Events.begin(), Events.end(), "free, thread gone"), 1);
  EXPECT_EQ(gServerController, nullptr);
  EXPECT_EQ(gSC, nullptr);
}

// The globals point at the most recently constructed controller. Freeing an older one leaves them
// alone, and freeing the newer one clears both.
TEST_F(SessionThreadTest, FreeingAnOlderControllerLeavesTheGlobalsOfTheNewerOne) {
  auto older = Make<TPlainController>();
  auto newer = Make<TPlainController>();
  older.reset();
  EXPECT_EQ(gServerController, newer.get());
  EXPECT_EQ(gSC, newer.get());
  newer.reset();
  EXPECT_EQ(gServerController, nullptr);
  EXPECT_EQ(gSC, nullptr);
}

}  // namespace
}  // namespace korvella::test
