// The server controller's configuration: defaults, loading from a form resource, the construction order, setting
// rules and the setting lock, "port.ini", the setting objects and the certificate password.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KVServerControllerTestSupport.h"
#include "Lib/core/KVException.h"
#include "Lib/core/KVResourceStrings.h"
#include "platform/classes/FormWriter.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/MemoryWeb.h"

namespace korvella::test {
namespace {

// A refused change reports the setting's name followed by this text.
constexpr const char* kLocked = " property is locked. Set in ServerController OnCreate or Constructor.";

// The controller of the form resource in tests/server/data.
class TTestServerController : public TKVServerControllerBase {
 public:
  KV_CLASS(TTestServerController, TKVServerControllerBase)
  std::vector<std::string> Calls;
  // Records Description as it was when OnCreate ran, so the test can tell whether the resource
  // value or the framework default was in place.
  void ServerControllerCreate(TObject* /*Sender*/) { Calls.push_back("create:" + Description); }
  void ServerControllerNewSession(TKVApplication* /*ASession*/, TKVBaseForm*& /*VMainForm*/) {
    Calls.push_back("new session");
  }
  void ServerControllerBackButton(int ASubmitted, int ACurrent, const std::string& AFormName, bool& /*VHandled*/,
                                  bool& VExecute) {
    Calls.push_back("back " + std::to_string(ASubmitted) + ">" + std::to_string(ACurrent) + " " + AFormName);
    // Setting VExecute lets the test see that the handler's answer came back through DoBackButton.
    VExecute = true;
  }
  // Publishing by name is what lets the form reader bind the resource's handler names to these
  // methods.
  KV_PUBLISHED_METHOD(ServerControllerCreate)
  KV_PUBLISHED_METHOD(ServerControllerNewSession)
  KV_PUBLISHED_METHOD(ServerControllerBackButton)
};

// Logs each step of the construction sequence with what the controller looks like at that moment.
class TOrderController : public TKVServerControllerBase {
 public:
  KV_CLASS(TOrderController, TKVServerControllerBase)
  std::vector<std::string> Steps;
  void Created(TObject* /*Sender*/) { Steps.push_back("OnCreate " + State()); }
  KV_PUBLISHED_METHOD(Created)

  void AfterConstruction() override {
    inherited::AfterConstruction();
    // Logged after the base step, so it shows whether the cache folder and the purge thread exist
    // once construction has finished.
    Steps.push_back("after " + State());
  }

 protected:
  void InitControl() override {
    inherited::InitControl();
    // Shows whether the global controller already points at this object when InitControl runs,
    // which is before anything is streamed.
    Steps.push_back(std::string("InitControl global=") + (gServerController == this ? "self" : "other"));
  }
  void InitDesignTime() override {
    // Logged before the base step runs, so it shows the state before design-time defaults are
    // applied.
    Steps.push_back("InitDesignTime " + State());
    inherited::InitDesignTime();
  }

 public:
  void Loaded() override {
    // Port is logged before and after the base Loaded, so the test sees whether "port.ini" was
    // applied and the lock set during loading.
    Steps.push_back("Loaded port=" + std::to_string(Port));
    inherited::Loaded();
    Steps.push_back("loaded port=" + std::to_string(Port) + (Locked() ? " locked" : " open"));
  }

 private:
  // Gives "[Description|AppName|folder or no folder|thread or no thread]", for example "[Korvella
  // Application|MyApplication|folder|thread]".
  std::string State() const {
    return "[" + Description + "|" + AppName() + "|" + (DirectoryExists(CacheDir()) ? "folder" : "no folder") + "|" +
           (CachePurgeThread() != nullptr ? "thread" : "no thread") + "]";
  }
};

// Sets values from an OnCreate handler bound by code.
class TSetsInCreate : public TKVServerControllerBase {
 public:
  KV_CLASS(TSetsInCreate, TKVServerControllerBase)
 protected:
  void InitControl() override {
    inherited::InitControl();
    // OnCreate is bound in code, after the base InitControl; its values must survive the rest of
    // construction, including FilesDir, which is one of the settings that stays writable.
    OnCreate = [this](TObject*) {
      Description = "Set in OnCreate";
      SetFilesDir("/srv/files");
    };
  }
};

class ControllerConfigTest : public ControllerFixture {};

TEST_F(ControllerConfigTest, ANewControllerHasTheDocumentedDefaults) {
  auto c = Make<TPlainController>();
  const std::map<std::string, std::string> actual{
      {"AppName", c->AppName()},
      {"Description", c->Description},
      {"DisplayName", c->DisplayName},
      {"CacheExpiry", std::to_string(c->CacheExpiry())},
      {"SessionTimeout", std::to_string(c->SessionTimeout())},
      {"ContentPath", c->ContentPath()},
      {"FilesDir", c->FilesDir()},
      {"TemplateDir", c->TemplateDir()},
      {"InternalFilesDir", c->InternalFilesDir()},
      {"InternalFilesURL", c->InternalFilesURL()},
      {"CacheDir", c->CacheDir()},
      {"UseInternalFiles", BoolToStr(c->UseInternalFiles(), true)},
      {"ShowLoadingAnimation", BoolToStr(c->ShowLoadingAnimation, true)},
      {"HistoryEnabled", BoolToStr(c->HistoryEnabled, true)},
      {"AllowMultipleSessionsPerUser", BoolToStr(c->AllowMultipleSessionsPerUser, true)},
      {"Compression", BoolToStr(c->Compression()->Enabled(), true) + "/" + std::to_string(c->Compression()->Level())},
      {"SSLOptions", std::to_string(c->SSLOptions()->Port) + "/" + std::to_string(c->SSLOptions()->NonSSLRequest) +
                         "/" + std::to_string(c->SSLOptions()->SSLVersion)},
      {"Port", std::to_string(c->Port)},
      {"Version", c->Version()},
      {"RenderMode", c->RenderMode == rnInMemory ? "memory" : "file"},
      {"ComInitialization", std::to_string(c->ComInitialization)},
      {"Log", std::to_string(c->Log)},
      {"ExceptionDisplayMode", std::to_string(c->ExceptionDisplayMode)},
      {"StyleSheet", BoolToStr(c->StyleSheet()->Empty(), true)},
      {"Headers", std::to_string(c->HTMLHeaders()->Count()) + "/" + std::to_string(c->ContentFiles()->Count())},
  };
  // Paths are built from the fixture's AppPath and TempPath; the cache folder is a folder named by
  // RunFolderName inside TempPath.
  const std::map<std::string, std::string> expected{
      {"AppName", "MyApplication"},
      {"Description", "Korvella Application"},
      {"DisplayName", "Korvella Application"},
      {"CacheExpiry", "120"},
      {"SessionTimeout", "10"},
      {"ContentPath", AppPath + "wwwroot/"},
      {"FilesDir", AppPath + "Files/"},
      {"TemplateDir", AppPath + "Templates/"},
      {"InternalFilesDir", AppPath},
      {"InternalFilesURL", "/"},
      {"CacheDir", TempPath + c->RunFolderName() + "/"},
      {"UseInternalFiles", "True"},
      {"ShowLoadingAnimation", "True"},
      {"HistoryEnabled", "False"},
      {"AllowMultipleSessionsPerUser", "False"},
      {"Compression", "False/6"},
      {"SSLOptions", "0/0/2"},  // nsAccept, sslv3
      {"Port", "0"},
      {"Version", "11.0.64"},
      {"RenderMode", "memory"},
      {"ComInitialization", "0"},
      {"Log", "0"},
      {"ExceptionDisplayMode", "0"},
      {"StyleSheet", "True"},
      {"Headers", "0/0"},
  };
  EXPECT_EQ(actual, expected);
  // StartTime is checked to carry no milliseconds part.
  EXPECT_EQ(c->StartStamp().size(), 10u);
  // A controller that has finished constructing is locked, and both global pointers name it.
  EXPECT_TRUE(c->Locked());
  EXPECT_EQ(gServerController, c.get());
  EXPECT_EQ(gSC, c.get());
  int year, month, day, hour, minute, second, msec;
  DecodeDateTime(c->StartTime(), year, month, day, hour, minute, second, msec);
  EXPECT_EQ(msec, 0);
}

TEST_F(ControllerConfigTest, TheNonVirtualConstructorMakesAnUnownedControllerFromItsFormResource) {
  RegisterFormResource("TTestServerController",
                       "object TestServerController: TTestServerController\n  AppName = 'Internal'\nend\n");
  {
    // Create with true builds the controller without an owner from the registered resource;
    // leaving the inner scope destroys it and clears the global pointer.
    TOwned<TTestServerController> c = TKVServerControllerBase::Create<TTestServerController>(true);
    EXPECT_EQ(c->Owner(), nullptr);
    EXPECT_EQ(c->AppName(), "Internal");
    EXPECT_EQ(gServerController, c.get());
  }
  EXPECT_EQ(gServerController, nullptr);
}

TEST_F(ControllerConfigTest, TheControllerOfTheDataFolderLoadsThroughTheFormReader) {
  const auto file = std::filesystem::path(KORVELLA_SOURCE_DIR) / "tests" / "server" / "data" / "TestServerController.dfm";
  const std::string text = ReadWholeFile(file.string());
  // Empty text means the file could not be read, so the test stops before registering an empty
  // resource.
  ASSERT_FALSE(text.empty()) << file;
  RegisterFormResource("TTestServerController", text);
  auto c = TComponent::Create<TTestServerController>();

  EXPECT_EQ(c->Name(), "TestServerController");
  EXPECT_EQ(c->AppName(), "Korvella Test");
  EXPECT_EQ(c->BoundIP, "127.0.0.1");
  EXPECT_EQ(c->CharSet, "UTF-8");
  EXPECT_EQ(c->CacheExpiry(), 30);
  EXPECT_EQ(c->Compression()->Level(), 9);
  EXPECT_EQ(c->ExceptionDisplayMode, smSameWindow);
  EXPECT_EQ(c->HTMLHeaders()->Count(), 2);
  EXPECT_EQ(c->HTMLHeaders()->Strings(1), "<meta name=\"author\" content=\"Korvella\">");
  EXPECT_EQ(c->ContentFiles()->Strings(0), "/js/extra.js");
  EXPECT_EQ(c->Port, 8080);
  EXPECT_EQ(c->SessionTimeout(), 25);
  EXPECT_EQ(c->StyleSheet()->URL(), "/css/site.css");
  EXPECT_EQ(c->SSLOptions()->NonSSLRequest, nsRedirect);
  EXPECT_EQ(c->SSLOptions()->Port, 8443);
  EXPECT_EQ(c->SSLOptions()->SSLVersion, sslv23);
  EXPECT_TRUE(c->AllowMultipleSessionsPerUser);
  // Fixed by the framework whatever the resource says.
  EXPECT_EQ(c->Version(), "11.0.64");
  EXPECT_EQ(c->Description, "Korvella Application");
  EXPECT_EQ(c->DisplayName, "Korvella Application");
  // An OnBackButton handler turns the history on; handlers bound by name run.
  EXPECT_TRUE(c->HistoryEnabled);
  bool handled = false, execute = false;
  // The bound handler sets execute, so DoBackButton is checked by the value that comes back.
  c->DoBackButton(4, 6, "MainForm", handled, execute);
  EXPECT_TRUE(execute);
  TKVBaseForm* form = nullptr;
  c->DoNewSession(FakeSession(0), form);
  // The first entry shows that OnCreate ran after Description had been reset to the framework
  // default.
  EXPECT_EQ(c->Calls, (std::vector<std::string>{"create:Korvella Application", "back 4>6 MainForm", "new session"}));
}

TEST_F(ControllerConfigTest, ConstructionStreamsLocksDefaultsThenFiresOnCreateBeforeTheCacheFolderExists) {
  WriteWholeFile(AppPath + "port.ini", "[PORTS]\nPort=8888\n");
  // The resource sets Port 1 and Description 'mine'; the trace shows "port.ini" replacing 1 with
  // 8888 inside Loaded, the lock set there, Description already back at its default before
  // InitDesignTime, AppName still empty until InitDesignTime, and the cache folder and thread
  // appearing only after OnCreate.
  auto c = Make<TOrderController>("  Port = 1\n  Description = 'mine'\n  OnCreate = Created\n");
  EXPECT_EQ(c->Steps, (std::vector<std::string>{
                          "InitControl global=self",
                          "Loaded port=1",
                          "loaded port=8888 locked",
                          "InitDesignTime [Korvella Application||no folder|no thread]",
                          "OnCreate [Korvella Application|MyApplication|no folder|no thread]",
                          "after [Korvella Application|MyApplication|folder|thread]",
                      }));
}

TEST_F(ControllerConfigTest, TheOldCreationOrderFiresOnCreateInsideTheStreamingSoDefaultsReplaceItsValues) {
  // With OldCreateOrder, OnCreate sees an empty Description and AppName, and InitDesignTime runs
  // after it, so defaults overwrite whatever OnCreate set.
  auto c = Make<TOrderController>("  OldCreateOrder = True\n  OnCreate = Created\n");
  ASSERT_EQ(c->Steps.size(), 6u);
  EXPECT_EQ(c->Steps[3], "OnCreate [||no folder|no thread]");
  EXPECT_EQ(c->Steps[4], "InitDesignTime [Korvella Application||no folder|no thread]");
}

TEST_F(ControllerConfigTest, ValuesSetInOnCreateStay) {
  auto c = Make<TSetsInCreate>();
  EXPECT_EQ(c->Description, "Set in OnCreate");
  // The separator is added to the value set in OnCreate: "/srv/files" becomes "/srv/files/".
  EXPECT_EQ(c->FilesDir(), "/srv/files/");
}

TEST_F(ControllerConfigTest, RefusedValuesRaiseTheExactTextAndKeepTheOldValue) {
  auto c = Make<TPlainController>("  AppName = 'Shop'\n");
  struct TCase {
    const char* Name;
    std::function<void()> Set;
    std::string Message;
  };
  // Session timeouts from 0 to 600 are accepted, so -1 and 601 sit just outside the range on
  // either side.
  const std::vector<TCase> cases{
      {"empty AppName", [&] { c->SetAppName(""); }, "\"\" is not a valid application name."},
      {"SessionTimeout -1", [&] { c->SetSessionTimeout(-1); }, RSInvalidSessionTimeout},
      {"SessionTimeout 601", [&] { c->SetSessionTimeout(601); }, RSInvalidSessionTimeout},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.Name);
    try {
      tc.Set();
      ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message, tc.Message);
    }
  }
  // After every refusal, the resource's AppName and the default timeout of 10 are still in place.
  EXPECT_EQ(c->AppName(), "Shop");
  EXPECT_EQ(c->SessionTimeout(), 10);
  for (int accepted : {0, 600}) {
    c->SetSessionTimeout(accepted);
    EXPECT_EQ(c->SessionTimeout(), accepted);
  }
}

TEST_F(ControllerConfigTest, AfterLoadingTheFolderSettingsRefuseChangesAndTheOthersStayWritable) {
  auto c = Make<TPlainController>();
  const std::string cacheDir = c->CacheDir();
  const std::string contentPath = c->ContentPath();
  struct TCase {
    const char* Name;
    std::function<void()> Set;
    const char* LockedAs;  // nullptr: accepted
  };
  // Each case that is refused names the setting its message must report; the others must be
  // accepted once the controller is locked.
  const std::vector<TCase> cases{
      {"ContentPath", [&] { c->SetContentPath("/elsewhere"); }, "ContentPath"},
      {"CacheDir", [&] { c->SetCacheDir("/elsewhere"); }, "CacheDir"},
      {"InternalFilesURL", [&] { c->SetInternalFilesURL("/kv/"); }, "CacheDir"},
      {"FilesDir", [&] { c->SetFilesDir("/srv/files"); }, nullptr},
      {"TemplateDir", [&] { c->SetTemplateDir("/srv/templates"); }, nullptr},
      {"InternalFilesDir with internal files", [&] { c->SetInternalFilesDir("/srv/kv"); }, nullptr},
      {"UseInternalFiles stand-alone", [&] { c->SetUseInternalFiles(false); }, nullptr},
      {"Port", [&] { c->Port = 9000; }, nullptr},
      {"CacheExpiry", [&] { c->SetCacheExpiry(5); }, nullptr},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.Name);
    if (tc.LockedAs == nullptr) {
      EXPECT_NO_THROW(tc.Set());
      continue;
    }
    try {
      tc.Set();
      ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
      // The expected text is the reported name followed by the shared suffix.
      EXPECT_EQ(e.Message, std::string(tc.LockedAs) + kLocked);
    }
  }
  EXPECT_EQ(c->CacheDir(), cacheDir);
  EXPECT_EQ(c->ContentPath(), contentPath);
  EXPECT_EQ(c->InternalFilesURL(), "/");
  EXPECT_TRUE(c->UseInternalFiles());  // a stand-alone program always serves them itself
  // Accepted folders gain a trailing separator, for example "/srv/files" becomes "/srv/files/".
  EXPECT_EQ(c->FilesDir(), "/srv/files/");
  EXPECT_EQ(c->TemplateDir(), "/srv/templates/");
  EXPECT_EQ(c->InternalFilesDir(), "/srv/kv/");
}

TEST_F(ControllerConfigTest, PortIniOverridesBothPortsWhateverTheResourceSaid) {
  struct TCase {
    const char* Name;
    const char* Ini;  // nullptr: no file
    int Port;
    int SSLPort;
  };
  // Section and key names match in any case; a readable file replaces both ports, and a port it
  // does not give, or gives as a non-number, becomes 0; only with no file do the resource's 1234
  // and 4321 stay.
  const TCase cases[] = {
      {"no file", nullptr, 1234, 4321},
      {"only Port", "[PORTS]\nPort=8888\n", 8888, 0},
      {"only SSLPort", "[ports]\nsslport=8443\n", 0, 8443},
      {"both", "[PORTS]\nPort=80\nSSLPort=443\n", 80, 443},
      {"not a number", "[PORTS]\nPort=eighty\nSSLPort=9\n", 0, 9},
      {"other section", "[OTHER]\nPort=1\n", 0, 0},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.Name);
    // Removes the previous case's file; removing a file that does not exist just returns false.
    std::filesystem::remove(AppPath + "port.ini");
    if (tc.Ini != nullptr) WriteWholeFile(AppPath + "port.ini", tc.Ini);
    auto c = Make<TPlainController>("  Port = 1234\n  SSLOptions.Port = 4321\n");
    EXPECT_EQ(c->Port, tc.Port);
    EXPECT_EQ(c->SSLOptions()->Port, tc.SSLPort);
  }
}

TEST_F(ControllerConfigTest, ThemeAndStyleSheetClearEachOther) {
  // The resource sets StyleSheet.Filename first and Theme after it.
  auto c = Make<TPlainController>("  StyleSheet.Filename = 'site.css'\n  Theme = 'Dark'\n");
  EXPECT_EQ(c->Theme(), "Dark");
  EXPECT_TRUE(c->StyleSheet()->Empty());  // the theme, read after it, emptied the reference

  const TKVFileReference withURL("", "http://cdn.example/a.css");
  c->SetStyleSheet(&withURL);
  EXPECT_EQ(c->Theme(), "");
  EXPECT_EQ(c->StyleSheet()->URL(), "http://cdn.example/a.css");

  c->SetTheme("Light");
  EXPECT_TRUE(c->StyleSheet()->Empty());
  const TKVFileReference empty;
  // Assigning an empty reference leaves the theme as it is, while giving the reference itself a
  // file name clears the theme.
  c->SetStyleSheet(&empty);
  EXPECT_EQ(c->Theme(), "Light");
  c->StyleSheet()->SetFilename("x.css");
  EXPECT_EQ(c->Theme(), "");
}

TEST_F(ControllerConfigTest, HeaderAndContentFileListsAreCopies) {
  auto c = Make<TPlainController>();
  TStringList lines;
  lines.Add("<link rel=\"icon\" href=\"/i.png\">");
  c->SetHTMLHeaders(&lines);
  c->SetContentFiles(&lines);
  // Clearing the source afterwards leaves one line in each list, which shows that both setters
  // copied the lines.
  lines.Clear();
  EXPECT_EQ(c->HTMLHeaders()->Count(), 1);
  EXPECT_EQ(c->ContentFiles()->Count(), 1);
}

// ---- compression ---------------------------------------------------------------------------------------------------

class TFakeCompressor : public IKVCompressor {
 public:
  explicit TFakeCompressor(int ALevel, std::vector<std::string>& ALog) : FLog(ALog) {
    // The log records each compressor's level when it is made and records "freed" when it is
    // destroyed, so it traces every compressor's lifetime.
    FLog.push_back("made " + std::to_string(ALevel));
  }
  ~TFakeCompressor() override { FLog.push_back("freed"); }
  void Compress(TObject*, TWebRequest&, TWebResponse&, bool& Handled) override {
    FLog.push_back("compress");
    // Setting Handled lets the test see that the controller passed the call on.
    Handled = true;
  }

 private:
  std::vector<std::string>& FLog;
};

class ControllerCompressionTest : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    // Every compressor a controller makes in these tests logs into this fixture's Log.
    KVServerControllerServices().CreateCompressor = [this](int ALevel) {
      return std::make_unique<TFakeCompressor>(ALevel, Log);
    };
  }
  std::vector<std::string> Log;
};

TEST_F(ControllerCompressionTest, EnablingMakesACompressorAtTheLevelAndDisablingFreesIt) {
  auto c = Make<TPlainController>("  Compression.Level = 3\n");
  TKVCompression& z = *c->Compression();
  z.SetEnabled(true);
  EXPECT_TRUE(z.Enabled());
  ASSERT_NE(z.Compressor(), nullptr);
  z.SetEnabled(true);  // no change: the same compressor
  z.SetEnabled(false);
  EXPECT_FALSE(z.Enabled());
  EXPECT_EQ(z.Compressor(), nullptr);
  // Enabling twice made only one compressor, at the level of 3 that the resource gave.
  EXPECT_EQ(Log, (std::vector<std::string>{"made 3", "freed"}));
}

TEST_F(ControllerCompressionTest, TheControllerForwardsToTheCompressorOnlyWhileEnabled) {
  auto c = Make<TPlainController>();
  TMemoryWebRequest request("GET", "/");
  TMemoryWebResponse response(request);
  bool handled = false;
  // While compression is disabled the call is not passed on, and handled stays false.
  c->Compress(c.get(), request, response, handled);
  EXPECT_FALSE(handled);
  c->Compression()->SetEnabled(true);
  c->Compress(c.get(), request, response, handled);
  EXPECT_TRUE(handled);
  c.reset();
  // The compressor made at the default level of 6 is freed when the controller is destroyed.
  EXPECT_EQ(Log, (std::vector<std::string>{"made 6", "compress", "freed"}));
}

TEST_F(ControllerCompressionTest, AWebServerExtensionLeavesCompressionToTheWebServer) {
  // With the application type set to atISAPI, enabling is ignored: compression stays off and no
  // compressor is made.
  GAppType = atISAPI;
  auto c = Make<TPlainController>();
  c->Compression()->SetEnabled(true);
  EXPECT_FALSE(c->Compression()->Enabled());
  EXPECT_TRUE(Log.empty());
}

TEST_F(ControllerCompressionTest, WithoutACompressorEnablingFailsAndNothingChanges) {
  // With no factory, enabling throws and leaves compression disabled.
  KVServerControllerServices().CreateCompressor = nullptr;
  auto c = Make<TPlainController>();
  EXPECT_THROW(c->Compression()->SetEnabled(true), EKVException);
  EXPECT_FALSE(c->Compression()->Enabled());
}

TEST_F(ControllerCompressionTest, LevelsOutsideOneToNineAreRefused) {
  TKVCompression z;
  // The limits 1 and 9 are accepted; 0, 10 and -1 raise ERangeError.
  for (int level : {0, 10, -1}) EXPECT_THROW(z.SetLevel(level), ERangeError) << level;
  for (int level : {1, 9}) {
    z.SetLevel(level);
    EXPECT_EQ(z.Level(), level);
  }
}

TEST_F(ControllerCompressionTest, AssignCopiesBothSettingsAndEnablesAtTheCopiedLevel) {
  TKVCompression source;
  source.SetLevel(2);
  source.SetEnabled(true);
  TKVCompression target;
  target.Assign(&source);
  EXPECT_EQ(target.Level(), 2);
  EXPECT_TRUE(target.Enabled());
  // The source made one compressor when it was enabled and the target made another; the target's
  // is also at level 2, so the level was copied before enabling.
  EXPECT_EQ(Log, (std::vector<std::string>{"made 2", "made 2"}));
}

// ---- TLS options and the certificate password ----------------------------------------------------------------------

class SSLOptionsTest : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    // Both variables are saved and then cleared, so values from the environment the tests run in
    // cannot affect the results; TearDown sets them back or unsets them.
    SaveVariable(TKVSSLOptions::PasswordVariable);
    SaveVariable(TKVSSLOptions::PasswordFileVariable);
  }
  void TearDown() override {
    for (const auto& [name, value] : FSaved)
      if (value.has_value())
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    ControllerFixture::TearDown();
  }
  void SaveVariable(const char* AName) {
    const char* value = std::getenv(AName);
    FSaved.emplace_back(AName, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    ::unsetenv(AName);
  }
  std::string PasswordFile(const std::string& AContent, mode_t AMode) {
    const std::string file = Root + "cert.pass";
    WriteWholeFile(file, AContent);
    ::chmod(file.c_str(), AMode);
    return file;
  }

 private:
  // Each variable's name with its earlier value; nullopt means it was unset and is unset again in
  // TearDown.
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

TEST_F(SSLOptionsTest, AssignCopiesEverySetting) {
  TKVSSLOptions source;
  source.Port = 8443;
  source.NonSSLRequest = nsBlock;
  source.SSLVersion = sslv2;
  TKVSSLOptions target;
  target.Assign(&source);
  EXPECT_EQ(target.Port, 8443);
  EXPECT_EQ(target.NonSSLRequest, nsBlock);
  EXPECT_EQ(target.SSLVersion, sslv2);
  TKVCompression other;
  // Assigning from an object of another class raises EConvertError.
  EXPECT_THROW(target.Assign(&other), EConvertError);
}

TEST_F(SSLOptionsTest, ThePasswordComesFromTheRunTimeSettingsNeverFromTheFormResource) {
  auto c = Make<TPlainController>("  SSLOptions.CertificatePassword = 'in the clear'\n  SSLOptions.Port = 8443\n");
  // The password in the resource is dropped, and with neither variable set the password is empty.
  EXPECT_EQ(c->SSLOptions()->CertificatePassword(), "");
  ::setenv(TKVSSLOptions::PasswordVariable, "from-env", 1);
  EXPECT_EQ(c->SSLOptions()->CertificatePassword(), "from-env");
  ::setenv(TKVSSLOptions::PasswordFileVariable, PasswordFile("from-file\n", 0600).c_str(), 1);
  EXPECT_EQ(c->SSLOptions()->CertificatePassword(), "from-file");  // the file wins; its line end is dropped

  // The written form keeps the other options but carries neither the setting's name nor any
  // password value.
  const std::string written = WriteComponentToText(c.get());
  EXPECT_NE(written.find("SSLOptions.Port = 8443"), std::string::npos) << written;
  EXPECT_EQ(written.find("CertificatePassword"), std::string::npos) << written;
  EXPECT_EQ(written.find("from-"), std::string::npos);
  EXPECT_EQ(written.find("in the clear"), std::string::npos);
}

TEST_F(SSLOptionsTest, APasswordFileOthersCanReadIsRefusedWithoutShowingItsContent) {
  struct TCase {
    mode_t Mode;
    bool Accepted;
  };
  // Only modes with no group or other permission bits are accepted; 0640, 0604 and 0644 are
  // refused.
  for (const TCase tc : {TCase{0600, true}, TCase{0400, true}, TCase{0640, false}, TCase{0604, false},
                         TCase{0644, false}}) {
    SCOPED_TRACE(tc.Mode);
    ::setenv(TKVSSLOptions::PasswordFileVariable, PasswordFile("hunter2", tc.Mode).c_str(), 1);
    TKVSSLOptions options;
    if (tc.Accepted) {
      EXPECT_EQ(options.CertificatePassword(), "hunter2");
      continue;
    }
    try {
      options.CertificatePassword();
      ADD_FAILURE() << "accepted";
    } catch (const EKVException& e) {
      // The error names the required mode and leaves out the file's content.
      EXPECT_NE(e.Message.find("mode 0600"), std::string::npos);
      EXPECT_EQ(e.Message.find("hunter2"), std::string::npos);
    }
  }
  ::setenv(TKVSSLOptions::PasswordFileVariable, (Root + "missing").c_str(), 1);
  // A missing file and a folder given in place of a file both raise EKVException.
  EXPECT_THROW(TKVSSLOptions().CertificatePassword(), EKVException);
  ::setenv(TKVSSLOptions::PasswordFileVariable, Root.c_str(), 1);  // a folder
  EXPECT_THROW(TKVSSLOptions().CertificatePassword(), EKVException);
}

// ---- design time, events ---------------------------------------------------------------------------------------------

TEST_F(ControllerConfigTest, AtDesignTimeNothingIsStreamedCreatedOrDerived) {
  // The component is created with csDesigning set, so no resource is streamed, no folder paths are
  // derived, no lock is set, no purge thread starts and nothing is written to TempPath.
  TOwned<TComponent> made(TComponent::CreateComponent(&TPlainController::StaticClass(), nullptr, {csDesigning}));
  auto* c = static_cast<TPlainController*>(made.get());
  EXPECT_EQ(c->AppName(), "MyApplication");
  EXPECT_EQ(c->TemplateDir(), "");
  EXPECT_EQ(c->InternalFilesDir(), "");
  EXPECT_EQ(c->CacheDir(), "");
  EXPECT_EQ(c->GetCacheURL(), "/$/Cache/");
  EXPECT_FALSE(c->Locked());
  EXPECT_EQ(c->CachePurgeThread(), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(TempPath));
  // Because the controller is not locked, this is accepted; the value is trimmed and gets no
  // trailing separator.
  c->SetCacheDir("  relative  ");
  EXPECT_EQ(c->CacheDir(), "relative");
}

TEST_F(ControllerConfigTest, DoExceptionTellsWhetherAHandlerTookTheException) {
  auto c = Make<TPlainController>();
  Exception failure("boom");
  bool handled = false;
  // The result tells only whether a handler exists and ran; handled stays false because the
  // handler left it unchanged.
  EXPECT_FALSE(c->DoException(nullptr, failure, handled));
  c->OnException = [](TKVApplication*, Exception& e, bool&) { e.Message += " seen"; };
  EXPECT_TRUE(c->DoException(nullptr, failure, handled));
  EXPECT_FALSE(handled);
  // The handler received the same exception object, so its change to the message is kept.
  EXPECT_EQ(failure.Message, "boom seen");
}

TEST_F(ControllerConfigTest, CallResponderAnswersFalseWithoutAResponderAndAsksTheResponderOtherwise) {
  auto c = Make<TPlainController>();
  TMemoryWebRequest request("GET", "/");
  TMemoryWebResponse response(request);
  TComponent* asked = nullptr;
  KVServerControllerServices().ResponderRequest = [&](TComponent* r, TKVApplication*, TWebRequest&, TWebResponse&) {
    asked = r;
    return true;
  };
  // With no responder, the service is not called and the answer is false.
  EXPECT_FALSE(c->CallResponder(nullptr, nullptr, request, response));
  EXPECT_EQ(asked, nullptr);
  // Otherwise the service is asked with the given responder, and its answer is returned.
  EXPECT_TRUE(c->CallResponder(nullptr, c.get(), request, response));
  EXPECT_EQ(asked, c.get());
}

}  // namespace
}  // namespace korvella::test
