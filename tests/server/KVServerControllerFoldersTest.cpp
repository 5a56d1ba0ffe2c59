// The folders and URLs the server controller derives, in a stand-alone program and in a web-server extension, the
// session cache folders, new cache files, and render streams that follow the controller's rendering mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "KVServerControllerTestSupport.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVStreams.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace korvella::test {
namespace {

namespace fs = std::filesystem;

// The exact message expected when a setter that re-derives the cache folder is called after
// construction; it is compared whole, so any change to the controller's wording fails the lock
// test.
constexpr const char* kLockedCacheDir = "CacheDir property is locked. Set in ServerController OnCreate or Constructor.";

// No additions: the base fixture gives each test its own application and temporary folders under
// Root and puts the process-wide settings back in TearDown.
class FoldersTest : public ControllerFixture {};

// An empty value falls back to a per-run folder under TempPath. A relative value is placed under
// TempPath with one trailing slash. For an absolute value the surrounding spaces are trimmed and
// the value is kept, so "  <Root>abs  " gives "<Root>abs/".
TEST_F(FoldersTest, TheCacheFolderIsAbsoluteUnderTheTemporaryFolderUnlessGivenAbsolute) {
  struct TCase {
    std::string Value;
    std::string Expected;  // "" = the folder of this run
  };
  const std::vector<TCase> cases{
      {"", ""},
      {"mycache", TempPath + "mycache/"},
      {"nested/deeper/", TempPath + "nested/deeper/"},
      {"  " + Root + "abs  ", Root + "abs/"},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.Value);
    // Make registers this iteration's resource text before constructing, so each controller reads
    // its own CacheDir line. The controller from the previous pass is destroyed when c leaves
    // scope, which TearDown's global checks rely on.
    auto c = Make<TPlainController>("  CacheDir = " + Quoted(tc.Value) + "\n");
    EXPECT_EQ(c->CacheDir(), tc.Expected.empty() ? TempPath + c->RunFolderName() + "/" : tc.Expected);
    // The folder must exist as soon as construction returns, not on first use.
    EXPECT_TRUE(DirectoryExists(c->CacheDir()));
  }
}

// Unlike the cache and template folders, a relative FilesDir is not resolved at all: "files" stays
// "files/". Only an empty value takes AppPath + "Files/". A value that already ends in a slash
// ("a/b/") gains no second one.
TEST_F(FoldersTest, TheFilesFolderKeepsARelativeValueRelative) {
  auto c = Make<TPlainController>();
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", AppPath + "Files/"}, {"files", "files/"}, {"  /srv/f  ", "/srv/f/"}, {"a/b/", "a/b/"}};
  for (const auto& [value, expected] : cases) {
    // FilesDir can still be set after construction, unlike the setters refused in the extension
    // tests.
    c->SetFilesDir(value);
    EXPECT_EQ(c->FilesDir(), expected) << value;
  }
}

// A relative value is completed against AppPath only when that folder exists there: "tpl" is
// created below and resolves, while "missing" is left relative.
TEST_F(FoldersTest, TheTemplateFolderIsCompletedAgainstTheApplicationFolder) {
  fs::create_directories(AppPath + "tpl");
  // "escape" exists beside the application folder, so "../escape" names a real folder that is
  // still not below AppPath.
  fs::create_directories(Root + "escape");
  struct TCase {
    std::string Value;
    std::string Expected;
  };
  const std::vector<TCase> cases{
      {"", AppPath + "Templates/"},
      {"tpl", AppPath + "tpl/"},
      {"missing", "missing/"},
      {Root + "abs", Root + "abs/"},
      {"../escape", "../escape/"},  // exists, but not below the application folder
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.Value);
    // An empty value leaves the TemplateDir line out entirely, so the default is what is checked.
    auto c = Make<TPlainController>(tc.Value.empty() ? "" : "  TemplateDir = " + Quoted(tc.Value) + "\n");
    EXPECT_EQ(c->TemplateDir(), tc.Expected);
  }
}

// All cases share one controller, and each Arrange adds to the state the previous cases left. The
// URL base set in the third case is still set in the fourth and fifth, where the session's base is
// used instead. The "$" segment is dropped wherever it appears: "/$/app" gives "/app/Files/" and
// "/kv/$" gives "/kv/Files/".
TEST_F(FoldersTest, FilesURLsComeFromTheSessionOrTheURLBaseAndNeverHoldTheCommandMarker) {
  auto c = Make<TPlainController>();
  struct TCase {
    const char* Name;
    std::function<void()> Arrange;
    std::string Files;
    std::string FilesNC;
  };
  const std::vector<TCase> cases{
      {"no session getter", [] { GGetWebApplicationThreadVar = nullptr; }, "", "NC/"},
      {"no session", [&] { InstallSession(nullptr); }, "/Files/", "/FilesNC/"},
      {"URL base", [&] { c->URLBase = "/shop"; }, "/shop/Files/", "/shop/FilesNC/"},
      {"session", [&] { InstallSession(FakeSession(0), "/$/app"); }, "/app/Files/", "/app/FilesNC/"},
      {"session base ending in /$", [&] { InstallSession(FakeSession(0), "/kv/$"); }, "/kv/Files/", "/kv/FilesNC/"},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.Name);
    tc.Arrange();
    EXPECT_EQ(c->GetFilesURL(), tc.Files);
    EXPECT_EQ(c->GetFilesNCURL(), tc.FilesNC);
  }
}

// The same session answers differently by mode. Stand-alone gives the command-marker form
// "/$/Cache/". After switching to atISAPI the session's base is used, giving "/kv/ABC/Cache/".
// GAppType is restored by TearDown.
TEST_F(FoldersTest, TheCacheURLDependsOnTheSessionAndTheMode) {
  auto c = Make<TPlainController>();
  EXPECT_EQ(c->GetCacheURL(), "");  // nothing derived yet, and nothing stored by a request thread
  InstallSession(FakeSession(0), "/kv/ABC");
  EXPECT_EQ(c->GetCacheURL(), "/$/Cache/");
  GAppType = atISAPI;
  EXPECT_EQ(c->GetCacheURL(), "/kv/ABC/Cache/");
  // A getter that answers null yields an empty cache URL, while the internal files URL is "/".
  InstallSession(nullptr);
  EXPECT_EQ(c->GetCacheURL(), "");
  EXPECT_EQ(c->GetInternalFilesURL(), "/");
}

// With no getter, both calls return an empty string. With a getter answering null, both throw the
// message, whose spelling is compared verbatim. With a session, the answers come straight from the
// services hooks.
TEST_F(FoldersTest, SessionCacheFoldersNeedASession) {
  auto c = Make<TPlainController>();
  EXPECT_EQ(c->GetUserCacheDir(), "");  // no session getter installed
  EXPECT_EQ(c->GetUserCacheURL(), "");
  InstallSession(nullptr);
  // Each call is wrapped in a lambda so that one try/catch checks both.
  for (const auto& ask : std::vector<std::function<void()>>{[&] { c->GetUserCacheDir(); },
                                                            [&] { c->GetUserCacheURL(); }}) {
    try {
      ask();
      ADD_FAILURE() << "answered";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message, "WebApplication is requiered in order to use this function.");
    }
  }
  InstallSession(FakeSession(2));
  KVServerControllerServices().SessionUserCacheDir = [](TKVApplication*) { return std::string("/c/user/ID/"); };
  KVServerControllerServices().SessionUserCacheURL = [](TKVApplication*) { return std::string("/$/Cache/user/ID/"); };
  EXPECT_EQ(c->GetUserCacheDir(), "/c/user/ID/");
  EXPECT_EQ(c->GetUserCacheURL(), "/$/Cache/user/ID/");
}

// Where the new file goes: with no controller, TempPath; with a controller, CacheDir; and with
// true as the second argument, the session's user cache folder. The name begins with the
// upper-cased prefix, so "img" gives "IMG…".
TEST_F(FoldersTest, NewCacheFilesGoToTheCacheTheSessionCacheOrTheTemporaryFolder) {
  const std::string loose = TKVServerControllerBase::NewCacheFile("tmp", false);
  EXPECT_EQ(ExtractFilePath(loose), TempPath);  // no controller

  auto c = Make<TPlainController>();
  const std::string cached = TKVServerControllerBase::NewCacheFile("img", false);
  EXPECT_EQ(ExtractFilePath(cached), c->CacheDir());
  EXPECT_TRUE(StartsStr("IMG", ExtractFileName(cached)));
  // A size of 0 shows the file was actually created empty, not just named.
  EXPECT_EQ(FileSize(cached), 0);

  const std::string userFolder = c->CacheDir() + "user/ID/";
  fs::create_directories(userFolder);
  InstallSession(FakeSession(3));
  KVServerControllerServices().SessionUserCacheDir = [&](TKVApplication*) { return userFolder; };
  EXPECT_EQ(ExtractFilePath(TKVServerControllerBase::NewCacheFile("up", true)), userFolder);

  // Pointing the hook at a folder that does not exist makes creation fail with the permissions
  // message instead of making the folder.
  KVServerControllerServices().SessionUserCacheDir = [&](TKVApplication*) { return userFolder + "gone/"; };
  try {
    TKVServerControllerBase::NewCacheFile("up", true);
    ADD_FAILURE() << "created";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message,
              "An error occurred while writing to the Cache Directory, please make sure the permissions are set "
              "correctly.");
  }
  // Once the getter answers null, a session cache file can no longer be made at all.
  InstallSession(nullptr);
  EXPECT_THROW(TKVServerControllerBase::NewCacheFile("up", true), Exception);
}

// In the default mode a render stream leaves CacheDir/temp untouched. With rnInFile it is backed
// by exactly one "SWK"-prefixed file there, Extract reads the written text back, and the file is
// gone once the stream is destroyed.
TEST_F(FoldersTest, RenderStreamsFollowTheControllersRenderingMode) {
  auto c = Make<TPlainController>();
  {
    TKVRenderStream inMemory;
    inMemory.WriteString("x");
    EXPECT_FALSE(DirectoryExists(c->CacheDir() + "temp"));
  }
  c->RenderMode = rnInFile;
  std::string file;
  {
    TKVRenderStream inFile;
    inFile.WriteString("page");
    const auto files = FindFiles(c->CacheDir() + "temp", "SWK*", TFindKinds{fkFiles});
    ASSERT_EQ(files.size(), 1u);
    // The path is kept so the file's removal can be checked after the stream's scope closes.
    file = c->CacheDir() + "temp/" + files[0].Name;
    EXPECT_EQ(inFile.Extract(), "page");
  }
  EXPECT_FALSE(FileExists(file));
}

// ---- a web-server extension ------------------------------------------------------------------------------------------

class ExtensionFoldersTest : public ControllerFixture {
 protected:
  // Switches to extension mode before any test calls Make, so every controller in these tests is
  // built as an extension.
  void SetUp() override {
    ControllerFixture::SetUp();
    GAppType = atISAPI;
    BuiltIn = Root + "builtin/";
    // The hook hands each (path, content) pair of Files to the visitor as a string stream, in
    // vector order.
    KVServerControllerServices().ForEachBuiltInFile = [this](const auto& AVisit) {
      for (const auto& [path, content] : Files) {
        TStringStream stream(content);
        AVisit(path, stream);
      }
    };
  }
  std::string BuiltIn;
  // The entries cover a name without a leading slash, a doubled slash, a ".." path reaching above
  // the folder, and a file that already exists.
  std::vector<std::pair<std::string, std::string>> Files{
      {"FAVICON.ICO", "icon"},
      {"/js/KVCommon.js", "common"},
      {"/gfx//Tp.gif", "gif"},
      {"/js/../../escape.txt", "escape"},
      {"/js/Kept.js", "new"},
  };
};

// With UseInternalFiles False, the built-in files are written under InternalFilesDir:
// "/gfx//Tp.gif" lands at gfx/Tp.gif, the "../.." entry is not written above Root, and the
// existing Kept.js keeps its content. The URLs then derive from InternalFilesURL, and
// InternalFilesDir reads back as AppPath.
TEST_F(ExtensionFoldersTest, WithoutInternalFilesTheBuiltInFilesAreWrittenOutOnceAndNeverOutsideTheirFolder) {
  // Written before construction, so the file is already present when the built-in files are
  // visited.
  WriteWholeFile(BuiltIn + "js/Kept.js", "edited by the administrator");
  auto c = Make<TPlainController>("  InternalFilesDir = " + Quoted(BuiltIn) +
                                  "\n  InternalFilesURL = '/kvfiles'\n  UseInternalFiles = False\n");
  EXPECT_EQ(ReadWholeFile(BuiltIn + "FAVICON.ICO"), "icon");
  EXPECT_EQ(ReadWholeFile(BuiltIn + "js/KVCommon.js"), "common");
  EXPECT_EQ(ReadWholeFile(BuiltIn + "gfx/Tp.gif"), "gif");
  EXPECT_EQ(ReadWholeFile(BuiltIn + "js/Kept.js"), "edited by the administrator");
  EXPECT_FALSE(fs::exists(Root + "escape.txt"));

  EXPECT_FALSE(c->UseInternalFiles());
  EXPECT_EQ(c->GetInternalFilesURL(), "/kvfiles");
  EXPECT_EQ(c->GetCacheURL(), "/kvfiles/Cache/");
  EXPECT_EQ(c->GetFilesURL(), "/kvfiles/Files/");
  EXPECT_EQ(c->GetFilesNCURL(), "/kvfiles/FilesNC/");
  EXPECT_EQ(c->InternalFilesDir(), AppPath);
}

// After construction, each of the three setters throws the locked message. The checks below show
// that the flag, the internal folder and the cache folder keep their values.
TEST_F(ExtensionFoldersTest, TheLockCoversEverySetterThatReDerivesTheCacheFolder) {
  auto c = Make<TPlainController>("  UseInternalFiles = False\n");
  const std::string cacheDir = c->CacheDir();
  const std::string internalDir = c->InternalFilesDir();
  const std::vector<std::pair<const char*, std::function<void()>>> cases{
      {"UseInternalFiles", [&] { c->SetUseInternalFiles(true); }},
      {"InternalFilesDir", [&] { c->SetInternalFilesDir("/srv/kv"); }},
      {"InternalFilesURL", [&] { c->SetInternalFilesURL("/kv"); }},
  };
  for (const auto& [name, set] : cases) {
    SCOPED_TRACE(name);
    try {
      set();
      ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message, kLockedCacheDir);
    }
  }
  EXPECT_FALSE(c->UseInternalFiles());
  EXPECT_EQ(c->InternalFilesDir(), internalDir);
  EXPECT_EQ(c->CacheDir(), cacheDir);
}

// A path below a plain file cannot be created, so construction throws instead of returning a
// controller.
TEST_F(ExtensionFoldersTest, AFolderForTheBuiltInFilesThatCannotBeMadeFailsTheConstruction) {
  WriteWholeFile(Root + "plain-file", "x");
  try {
    Make<TPlainController>("  InternalFilesDir = " + Quoted(Root + "plain-file/kv") + "\n  UseInternalFiles = False\n");
    ADD_FAILURE() << "constructed";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Unable to create InternalFiles directory.");
  }
}

// With UseInternalFiles left at its default of true, nothing is written, and the BuiltIn folder is
// not even created.
TEST_F(ExtensionFoldersTest, WithInternalFilesNothingIsWrittenOut) {
  auto c = Make<TPlainController>("  InternalFilesDir = " + Quoted(BuiltIn) + "\n");
  EXPECT_FALSE(fs::exists(BuiltIn));
  EXPECT_TRUE(c->UseInternalFiles());
}

}  // namespace
}  // namespace korvella::test
