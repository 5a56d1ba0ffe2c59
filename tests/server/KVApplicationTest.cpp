// The session object: creation (browser check, ids, URL bases, the user cache folder, the controller's settings and
// events), the form stack, the URLs a page needs, termination, messages and new windows (escaped for where they go),
// and downloads (no header can be split).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "Lib/core/KVStreams.h"
#include "Lib/core/KVUtils.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVBrowserDetection.h"
#include "Lib/server/KVCallBack.h"
#include "Lib/server/KVPublicHost.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVUserSessionBase.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/ContentParser.h"
#include "tests/server/KVSessionTestSupport.h"

namespace korvella::test {
namespace {

using ApplicationTest = SessionFixture;

// Takes ownership of a session made by NewSession; several tests reset it early to observe what
// freeing the session does.
TOwned<TKVApplication> Owned(TKVApplication* ASession) { return TOwned<TKVApplication>(ASession); }

// True when every character is a digit or a lower-case letter; the empty string passes too.
bool IsBase36(const std::string& AText) {
  return AText.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz") == std::string::npos;
}

// ---- creation -------------------------------------------------------------------------------------------------

TEST_F(ApplicationTest, ANewSessionStartsFromTheGivenValuesAndTheClock) {
  TStringList params;
  params.Add("lang=en");
  // The params given here come back through RunParams; the other request values checked below come
  // from the fixture's NewSession.
  auto session = Owned(NewSession(kChrome, &params));
  EXPECT_EQ(session->AppID().size(), 28u);
  EXPECT_TRUE(IsBase36(session->AppID()));
  // The proof token and the tag are random names of their own, neither of them the id.
  const std::set<std::string> secrets{session->AppID(), session->ProofToken(), session->TaggedSessionName()};
  // A set of three elements shows that no two of the id, the proof token and the tag coincide.
  EXPECT_EQ(secrets.size(), 3u);
  for (const std::string& secret : secrets) {
    EXPECT_EQ(secret.size(), 28u);
    EXPECT_TRUE(IsBase36(secret));
  }
  // A fresh session has no track id, and both sizes stay -1 until the size probe posts them.
  EXPECT_EQ(session->TrackID, 0u);
  EXPECT_EQ(session->FormWidth, -1);
  EXPECT_EQ(session->FormHeight, -1);
  EXPECT_EQ(session->RemoteAddress(), "10.0.0.1");
  EXPECT_EQ(session->UserName(), "user");
  EXPECT_EQ(session->Password(), "secret");
  EXPECT_EQ(session->Referer(), "http://ref/");
  EXPECT_EQ(session->RunParams().Values("lang"), "en");
  // Both timestamps equal the fixture's clock exactly, so they were taken from it at creation.
  EXPECT_EQ(session->LastAccess(), gSessionClock.load());
  EXPECT_EQ(session->GetSessionTimeStamp(), gSessionClock.load());
  EXPECT_EQ(session->AppURLBase, "") << "stand-alone without a configured URL base";
  EXPECT_TRUE(session->UserCacheDir().empty()) << "no controller, no cache folder";
  EXPECT_NE(dynamic_cast<TKVCallBackResponse*>(session->CallBackResponse()), nullptr);
  // The fixture's counter shows the registry was told of exactly one creation.
  EXPECT_EQ(Created.load(), 1);
}

TEST_F(ApplicationTest, GeneratedIdsAreFourBase36PartsAndDoNotRepeat) {
  std::set<std::string> seen;
  // Each part is one 32-bit word of random bytes, most significant digit first: its leading digit is "0" or "1"
  // (36^7 is about 18 times 2^32), and about half of the words reach the seventh digit.
  int partsOfSevenDigits = 0;
  // 2000 ids give 8000 parts. With 36^6 about 2.18e9 and 2^32 about 4.29e9, roughly 49% of the
  // words need a seventh digit, about 3900 parts, well inside the bounds of 3000 and 5000 checked
  // below.
  for (int i = 0; i < 2000; ++i) {
    const std::string id = TKVApplication::GenerateSessionID();
    ASSERT_EQ(id.size(), 28u);
    ASSERT_TRUE(IsBase36(id)) << id;
    // Walks the id one part at a time.
    for (std::size_t at = 0; at < id.size(); at += TKVApplication::SessionIDPartLength) {
      const std::string part = id.substr(at, TKVApplication::SessionIDPartLength);
      ASSERT_LE(FromBase36(part), 0xFFFFFFFFll) << id;
      // A leading '1' marks a part that reached its seventh digit.
      partsOfSevenDigits += part.front() == '1';
    }
    seen.insert(id);
  }
  // All 2000 ids differ.
  EXPECT_EQ(seen.size(), 2000u);
  EXPECT_GT(partsOfSevenDigits, 3000) << "of 8000 parts";
  EXPECT_LT(partsOfSevenDigits, 5000) << "of 8000 parts";
}

TEST_F(ApplicationTest, BrowsersTheSessionCannotServeAreRefusedAndNothingStaysBehind) {
  // An unknown browser and IE6 are both refused under the default settings.
  for (const TKVBrowserType browser : {TKVBrowserType{brUnknown, brsNone}, TKVBrowserType{brIE, brsIE6}}) {
    try {
      NewSession(browser);
      ADD_FAILURE() << "session made for browser " << static_cast<int>(browser.Browser);
    } catch (const EUnknownBrowserException& e) {
      EXPECT_EQ(e.Message, "Unknown browser type.");
    }
  }
  EXPECT_EQ(Created.load(), 0) << "refused before the registry is told";
  // With AllowIE6 set on the controller, IE6 is accepted and the session keeps the sub type.
  MakeController().AllowIE6 = true;
  auto ie6 = Owned(NewSession({brIE, brsIE6}));
  EXPECT_EQ(ie6->BrowserType().SubType, brsIE6);
}

// A base without "$/" gets it appended, one ending in "$/" is kept, an empty base stays empty when
// stand-alone, and an extension with an empty base takes the script path given to NewSession.
TEST_F(ApplicationTest, TheApplicationURLBaseFollowsTheControllerAndTheDeployment) {
  struct Case {
    const char* URLBase;
    TKVAppType AppType;
    const char* Expected;
  } cases[] = {
      {"/app/", atStandAlone, "/app/$/"},
      {"/app/$/", atStandAlone, "/app/$/"},
      {"", atStandAlone, ""},
      {"", atISAPI, "/scripts/app.so/$"},
  };
  TKVServerControllerBase& controller = MakeController();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.URLBase);
    controller.URLBase = c.URLBase;
    GAppType = c.AppType;
    auto session = Owned(NewSession(kChrome, nullptr, "/scripts/app.so/$"));
    EXPECT_EQ(session->AppURLBase, c.Expected);
  }
}

// With several sessions per user the id enters the path: stand-alone as "/app/$//" followed by the
// id, and for an extension between the script path and "$".
TEST_F(ApplicationTest, SeveralSessionsPerUserGiveEachSessionItsOwnURLSpace) {
  TKVServerControllerBase& controller = MakeController();
  controller.AllowMultipleSessionsPerUser = true;
  controller.URLBase = "/app/";
  auto standAlone = Owned(NewSession());
  EXPECT_EQ(standAlone->AppURLBase, "/app/$//" + standAlone->AppID());
  controller.URLBase.clear();
  GAppType = atISAPI;
  auto extension = Owned(NewSession(kChrome, nullptr, "/scripts/app.so/$"));
  EXPECT_EQ(extension->AppURLBase, "/scripts/app.so/" + extension->AppID() + "/$");
}

// Time-out and template are copied from the controller at creation, and the handler's answer
// becomes the id as given.
TEST_F(ApplicationTest, TheControllerSuppliesTimeOutTemplateAndId) {
  TKVServerControllerBase& controller = MakeController();
  controller.SetSessionTimeout(25);
  controller.MasterTemplate = "master.html";
  controller.OnGetSessionID = [](TKVApplication*, std::string& AID) { AID = "Custom-Id_1"; };
  auto session = Owned(NewSession());
  EXPECT_EQ(session->SessionTimeOut, 25);
  EXPECT_EQ(session->MasterTemplate, "master.html");
  EXPECT_EQ(session->AppID(), "Custom-Id_1");
  // Choosing the id leaves the tag a separate name.
  EXPECT_NE(session->TaggedSessionName(), "Custom-Id_1") << "a chosen id is no tag";
  controller.OnGetSessionID = [](TKVApplication*, std::string& AID) { AID.clear(); };
  // An empty answer from the handler falls back to a generated id of 28 characters.
  EXPECT_EQ(Owned(NewSession())->AppID().size(), 28u) << "an empty answer falls back to a generated id";
}

TEST_F(ApplicationTest, AnIdThatIsNoSafeFolderNameIsRefused) {
  TKVServerControllerBase& controller = MakeController();
  // Refused ids: a parent path, a slash, a space, an embedded NUL and 129 characters; each
  // creation throws EKVException.
  for (const std::string& bad :
       std::vector<std::string>{"../../etc", "a/b", "a b", std::string("a\0b", 3), std::string(129, 'a')}) {
    controller.OnGetSessionID = [bad](TKVApplication*, std::string& AID) { AID = bad; };
    EXPECT_THROW(NewSession(), EKVException);
  }
  // Equal counts show that every failed creation was announced as destroyed as well as created.
  EXPECT_EQ(Created.load(), Destroyed.load()) << "a failed creation is announced as gone";
  EXPECT_FALSE(std::filesystem::exists(controller.GetCacheDir() + "etc"));
}

// The permission bits of a file or folder.
std::filesystem::perms Permissions(const std::string& APath) {
  // Keeps only the permission bits of the status, so results compare directly with perms values.
  return std::filesystem::status(APath).permissions() & std::filesystem::perms::mask;
}

// Most sessions never write a file: their folder is only named. The first writer (through the controller, as
// uploads and generated files do) makes it, and every folder on the way, for the server's user alone.
TEST_F(ApplicationTest, TheUserCacheFolderIsMadeOnlyOnFirstWriteAndOnlyForTheServersUser) {
  using std::filesystem::perms;
  // Paired with FinalizeKVApplication at the end of the test.
  InitializeKVApplication();  // connects the controller to the sessions' folders
  TKVServerControllerBase& controller = MakeController();
  auto session = Owned(NewSession());
  const std::string cache = IncludeTrailingPathDelim(controller.GetCacheDir());
  const std::string folder = session->UserCacheDir();
  // The folder is named cache/user/<UserCacheName>/ at creation but not made.
  EXPECT_EQ(folder, cache + "user/" + std::string(session->UserCacheName()) + "/");
  EXPECT_FALSE(std::filesystem::exists(cache + "user")) << "a new session touches no disk";

  // NewCacheFile runs with this session as the current one, and the current session is cleared
  // right after.
  tCurrentSession = session.get();
  const std::string file = TKVServerControllerBase::NewCacheFile("upload", true);
  tCurrentSession = nullptr;
  EXPECT_EQ(ExtractFilePath(file), folder);
  // Each folder made on the way, the cache root included, is owner-only (0700); the new file is
  // owner read and write (0600).
  for (const std::string& made : {cache, cache + "user/", folder})
    EXPECT_EQ(Permissions(made), perms::owner_all) << made;
  EXPECT_EQ(Permissions(file), perms::owner_read | perms::owner_write);
  // Freeing the session removes the folder it wrote into.
  session.reset();
  EXPECT_FALSE(std::filesystem::exists(folder)) << "the session's folder goes with it";
  FinalizeKVApplication();
}

// The folder is the session's own: it goes whole with the session, whatever its files are named (the upload
// frames' pages and the uploads have no extension), sub-folders included; a symbolic link in it goes, never what
// it points at.
TEST_F(ApplicationTest, TheUserCacheFolderGoesWholeWithTheSession) {
  MakeController();
  // A folder outside the session's cache whose file must survive the session's removal.
  const std::string outside = Root + "outside/";
  WriteWholeFile(outside + "keep.txt", "x");
  auto session = Owned(NewSession());
  // EnsureUserCacheDir makes the folder at once, unlike UserCacheDir, which only names it.
  const std::string folder = session->EnsureUserCacheDir();
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  for (const char* name : {"UPLOAD1.tmp", "IMG.png", "HTMLA1B2C3", "MIMEA1B2C3", ".hidden", "sub/deeper/a.txt"})
    WriteWholeFile(folder + name, "x");
  // One link to a folder and one to a file, both pointing outside the session's folder.
  std::filesystem::create_symlink(outside, folder + "link");
  std::filesystem::create_symlink(outside + "keep.txt", folder + "filelink");
  session.reset();
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(std::filesystem::exists(outside + "keep.txt")) << "a link is removed, not followed";

  // A session that never wrote leaves no folder behind and touches none.
  auto quiet = Owned(NewSession());
  const std::string never = quiet->UserCacheDir();
  quiet.reset();
  EXPECT_FALSE(std::filesystem::exists(never));
}

// The handler records the id and then throws; freeing must not let the exception out.
TEST_F(ApplicationTest, FreeingTheSessionRaisesOnCloseSessionAndSwallowsWhatItThrows) {
  TKVServerControllerBase& controller = MakeController();
  std::string closed;
  controller.OnCloseSession = [&closed](TKVApplication* ASession) {
    closed = ASession->AppID();
    throw Exception("handler failed");
  };
  auto session = Owned(NewSession());
  const std::string id = session->AppID();
  EXPECT_NO_THROW(session.reset());
  // The handler saw the session's own id, so it ran before the session was gone.
  EXPECT_EQ(closed, id);
}

TEST_F(ApplicationTest, TheUserSessionObjectIsFreedWithTheSessionOrForgottenWhenFreedFirst) {
  auto session = Owned(NewSession());
  // A user session object with no owner: freed before the session, so the session must drop its
  // pointer rather than keep a dangling one.
  TOwned<TKVUserSessionBase> early(TDataModule::CreateNew<TKVUserSessionBase>(nullptr));
  session->SetData(early.get());
  early.reset();
  EXPECT_EQ(session->Data(), nullptr);
  bool freed = false;
  // This one is owned by the session, and its OnDestroy flag shows it is freed together with it.
  TKVUserSessionBase* data = TDataModule::CreateNew<TKVUserSessionBase>(session.get());
  data->OnDestroy = [&freed](TObject*) { freed = true; };
  session->SetData(data);
  session.reset();
  EXPECT_TRUE(freed);
}

// ---- forms ----------------------------------------------------------------------------------------------------

TEST_F(ApplicationTest, TheFormStackPushesOnceAndRemovesEveryOccurrence) {
  auto session = Owned(NewSession());
  auto* a = TComponent::Create<TPlainTestForm>(session.get());
  auto* b = TComponent::Create<TPlainTestForm>(session.get());
  // Setting a twice keeps one entry; after b then a, a is on top. Removing a leaves one form, b,
  // so no copy of a remained below b.
  session->SetActiveForm(a);
  session->SetActiveForm(a);
  EXPECT_EQ(session->GetActiveFormCount(), 1);
  session->SetActiveForm(b);
  session->SetActiveForm(a);
  EXPECT_EQ(session->GetActiveForm(), a);
  session->RemoveForm(a);
  EXPECT_EQ(session->GetActiveFormCount(), 1);
  EXPECT_EQ(session->GetActiveForm(), b);
  session->RemoveForm(b);
  EXPECT_EQ(session->GetActiveForm(), nullptr);
}

TEST_F(ApplicationTest, AReleasedFormIsQueuedOnceAndFreedLaterLeavingNoReferenceBehind) {
  auto session = Owned(NewSession());
  auto* form = TComponent::Create<TPlainTestForm>(session.get());
  auto* other = TComponent::Create<TPlainTestForm>(session.get());
  EXPECT_EQ(session->GetFormCount(), 2);
  session->SetActiveForm(other);
  session->SetActiveForm(form);
  // Releasing twice queues the form once; freeing the queue empties it, pops the form from the
  // stack so other is active again, and drops it from the form list, where index 1 is then out of
  // range.
  session->ReleaseForm(form);
  session->ReleaseForm(form);
  EXPECT_EQ(session->GetReleasedFormCount(), 1);
  session->FreeReleasedForms();
  EXPECT_EQ(session->GetReleasedFormCount(), 0);
  EXPECT_EQ(session->GetActiveForm(), other);
  EXPECT_EQ(session->GetFormCount(), 1);
  EXPECT_EQ(session->GetForm(0), other);
  EXPECT_THROW(session->GetForm(1), EListError);
}

TEST_F(ApplicationTest, AFormOwnedElsewhereLeavesTheStackWhenItIsFreed) {
  auto session = Owned(NewSession());
  // A form without an owner, pushed and queued and then freed by its holder: both lists must
  // forget it, or the session would later reach a freed form.
  auto foreign = TComponent::Create<TPlainTestForm>();
  session->SetActiveForm(foreign.get());
  session->ReleaseForm(foreign.get());
  foreign.reset();
  EXPECT_EQ(session->GetActiveFormCount(), 0);
  EXPECT_EQ(session->GetReleasedFormCount(), 0);
}

TEST_F(ApplicationTest, APageFormTakesTheBrowserSizeOnlyOnceItIsKnown) {
  auto session = Owned(NewSession());
  auto* page = TComponent::Create<TPageTestForm>(session.get());
  // The first push runs with the initial -1 sizes and the second after a 1 x 1 probe; neither sets
  // bounds.
  session->SetActiveForm(page);
  session->FormWidth = 1;
  session->FormHeight = 1;
  session->SetActiveForm(page);
  EXPECT_TRUE(page->Bounds.empty()) << "before the size probe and after a 1 x 1 probe";
  session->FormWidth = 800;
  session->FormHeight = 600;
  session->SetActiveForm(page);
  ASSERT_EQ(page->Bounds.size(), 1u);
  EXPECT_EQ(page->Bounds[0], "0,0,800,600");
  // 70000 x 70000 is 4.9e9, above 2^32 (about 4.29e9), yet a second bound is still recorded.
  session->FormWidth = 70000;
  session->FormHeight = 70000;
  session->SetActiveForm(page);
  EXPECT_EQ(page->Bounds.size(), 2u) << "a posted size too large to multiply in 32 bits is still a size";
}

TEST_F(ApplicationTest, DataModulesJoinTheFormListOnceAndTheControllerNever) {
  auto session = Owned(NewSession());
  TKVServerControllerBase& controller = MakeController();
  auto* module = TDataModule::CreateNew<TDataModule>(session.get());
  // The module is counted once; the controller, also a data module, is not added.
  session->AddDataModule(module);
  session->AddDataModule(&controller);
  EXPECT_EQ(session->GetFormCount(), 1);
  session->RemoveDataModule(module);
  EXPECT_EQ(session->GetFormCount(), 0);
}

TEST_F(ApplicationTest, ChangingTheActiveFormSetsTheActionAndEnforcesTheConnection) {
  TKVServerControllerBase& controller = MakeController();
  // 8443 is the SSL port, so the plain request on 8080 is non-secure and the second one, marked
  // secure on 8443, is secure.
  controller.SSLOptions()->Port = 8443;
  auto session = Owned(NewSession());
  auto* form = TComponent::Create<TPageTestForm>(session.get());
  session->SetActiveForm(form);
  TMemoryWebRequest plain(RequestInfo("/$/", 8080));
  TMemoryWebRequest secure(RequestInfo("/$/", 8443, {}, true));
  TMemoryWebResponse plainReply(plain), secureReply(secure);
  session->Initialize(plain, plainReply);
  session->ChangeActiveForm();
  // With an empty URL base the form posts to "/$".
  EXPECT_EQ(session->FormAction, "/$");
  form->ConnectionMode = cmSecure;
  try {
    session->ChangeActiveForm();
    ADD_FAILURE() << "plain request accepted for a secure form";
  } catch (const EKVException& e) {
    EXPECT_EQ(e.Message, "Secure mode is required for this form.");
  }
  session->Initialize(secure, secureReply);
  EXPECT_NO_THROW(session->ChangeActiveForm());
  form->ConnectionMode = cmNonSecure;
  try {
    session->ChangeActiveForm();
    ADD_FAILURE() << "secure request accepted for a non-secure form";
  } catch (const EKVException& e) {
    EXPECT_EQ(e.Message, "Non-Secure mode is required for this form.");
  }
}

// ---- URLs and modes -------------------------------------------------------------------------------------------

TEST_F(ApplicationTest, TheExecActionAndTheInternalURLBaseAddTheCommandPrefixOnce) {
  // An empty base gives "/$", a base ending in "$/" is used as is, "/app" gains "/$", and a form
  // URL replaces only the exec action, never the internal base.
  auto session = Owned(NewSession());
  struct Case {
    const char* AppURLBase;
    const char* AppFormURL;
    const char* Exec;
    const char* Internal;
  } cases[] = {
      {"", "", "/$", "/$"},
      {"/app/$/", "", "/app/$/", "/app/$/"},
      {"/app", "", "/app/$", "/app/$"},
      {"/app", "/app/orders", "/app/orders", "/app/$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.AppURLBase);
    session->AppURLBase = c.AppURLBase;
    session->AppFormURL = c.AppFormURL;
    EXPECT_EQ(session->GetExecAction(), c.Exec);
    EXPECT_EQ(session->GetInternalURLBase(), c.Internal);
  }
}

// The application URL carries one port even when the Host header has one, and names the request's Host only when
// that names this server (the machine, a bound address, the address the request came in on, localhost over
// loopback); a public host, when set, is named instead.
TEST_F(ApplicationTest, TheApplicationURLNamesThePublicHostOrAHostOfThisServer) {
  TKVServerControllerBase& controller = MakeController();
  controller.SSLOptions()->Port = 8443;
  controller.BoundIP = "10.0.0.5, 2001:db8::5";
  const std::string machine = controller.MachineName();
  const struct {
    const char* PublicHost;
    std::string Host;
    const char* Local;
    int Port;
    std::string URL;
  } cases[] = {
      {"", "example.com:8080", "127.0.0.1", 8080, "http://127.0.0.1:8080"},
      {"", "localhost:8080", "127.0.0.1", 8080, "http://localhost:8080"},
      {"", "LOCALHOST", "10.0.0.5", 80, "http://10.0.0.5:80"},
      {"", "10.0.0.5:80", "10.0.0.5", 80, "http://10.0.0.5:80"},
      {"", "[2001:db8::5]", "::ffff:10.0.0.5", 80, "http://[2001:db8::5]:80"},
      {"", machine, "10.9.9.9", 80, "http://" + machine + ":80"},
      {"", "example.com", "::1", 80, "http://[::1]:80"},
      {"", "example.com", "::ffff:127.0.0.1", 80, "http://127.0.0.1:80"},
      {"", "example.com", "127.0.0.1", 8443, "https://127.0.0.1:8443"},
      {"", "evil.com\"><script>", "127.0.0.1", 80, "http://127.0.0.1:80"},
      {"www.example.com", "evil.com", "127.0.0.1", 8080, "http://www.example.com:8080"},
      {"www.example.com:8000", "evil.com", "127.0.0.1", 8080, "http://www.example.com:8000"},
      {"www.example.com", "evil.com", "127.0.0.1", 8443, "https://www.example.com:8443"},
      {"https://www.example.com/", "evil.com", "127.0.0.1", 8080, "https://www.example.com"},
      {"HTTPS://[2001:db8::1]:9443", "evil.com", "127.0.0.1", 8080, "https://[2001:db8::1]:9443"},
      {"evil.com/x", "evil.com", "127.0.0.1", 80, "http://127.0.0.1:80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.PublicHost) + " / " + c.Host + " / " + c.Local);
    controller.PublicHost = c.PublicHost;
    TWebRequestInfo info = RequestInfo("/", c.Port, {{"Host", c.Host}});
    info.LocalAddr = c.Local;
    TMemoryWebRequest request(std::move(info));
    EXPECT_EQ(TKVApplication::FullApplicationURL(request), c.URL);
  }
  controller.PublicHost.clear();
  GAppType = atISAPI;
  TWebRequestInfo info = RequestInfo("/scripts/app.so/$/", 80, {{"Host", "localhost"}}, false, "/scripts/app.so");
  info.LocalAddr = "127.0.0.1";
  TMemoryWebRequest extension(std::move(info));
  // For an extension the script name follows the host and port.
  EXPECT_EQ(TKVApplication::FullApplicationURL(extension), "http://localhost:80/scripts/app.so");
  // A request with no local address of its own falls back to the machine's name, or to "localhost"
  // when the machine has none.
  TMemoryWebRequest untold(RequestInfo("/", 80, {{"Host", "evil.com"}}));
  EXPECT_EQ(TKVApplication::FullApplicationURL(untold), "http://" + (machine.empty() ? "localhost" : machine) + ":80")
      << "a host that tells no address of its own: the machine's name";
}

TEST(PublicHostSetting, TakesAHostNameWithItsPortAndSchemeAndNothingElse) {
  // Valid: empty, a name or address, a bracketed IPv6 address, ports 1 to 65535, the http or https
  // scheme in any case, and at most one trailing slash. Refused: port 0 or above 65535, an empty
  // port, user info, a path or query, other schemes, spaces, quotes, CR or LF, and brackets
  // without a valid address.
  for (const char* valid : {"", "www.example.com", "a-b_c.example:1", "[::1]:8080", "https://x.example/",
                            "HTTP://x.example:65535", "10.0.0.1"})
    EXPECT_TRUE(IsPublicHostSetting(valid)) << valid;
  for (const char* invalid : {"x.example:0", "x.example:65536", "x.example:", "user@x.example", "x.example/y",
                              "https://", "ftp://x.example", "x example", "[zz]", "[]", "x.example?y", ":80",
                              "x.example\r\nSet-Cookie: a=b", "https://x.example//", "\"x\""})
    EXPECT_FALSE(IsPublicHostSetting(invalid)) << invalid;
}

TEST_F(ApplicationTest, SecureModeComesFromTheConnectionNeverFromARequestHeader) {
  TKVServerControllerBase& controller = MakeController();
  controller.SSLOptions()->Port = 8443;
  auto session = Owned(NewSession());
  // The HTTPS header on the plain port is ignored, also once the app type is switched to an
  // extension.
  TMemoryWebRequest claimed(RequestInfo("/", 8080, {{"HTTPS", "on"}}));
  TMemoryWebResponse reply(claimed);
  session->Initialize(claimed, reply);
  EXPECT_FALSE(session->GetSecureMode());
  GAppType = atISAPI;
  EXPECT_FALSE(session->GetSecureMode());
  TMemoryWebRequest tls(RequestInfo("/", 443, {}, true));
  TMemoryWebResponse tlsReply(tls);
  session->Initialize(tls, tlsReply);
  // Only the TLS request makes the session secure, and the SecureMode field follows the getter.
  EXPECT_TRUE(session->GetSecureMode());
  EXPECT_TRUE(session->SecureMode);
}

TEST_F(ApplicationTest, SwitchingPortsRedirectsToTheSameFormOverTheOtherConnection) {
  TKVServerControllerBase& controller = MakeController();
  controller.Port = 8080;
  controller.SSLOptions()->Port = 443;
  auto session = Owned(NewSession());
  session->FormAction = "/$";
  session->TrackID = 4;
  TMemoryWebRequest plain(RequestInfo("/", 8080, {{"Host", "site.example:8080"}}));
  TMemoryWebResponse reply(plain);
  session->Initialize(plain, reply);
  session->SwitchToNonSecure();
  EXPECT_EQ(session->RedirectURL, "") << "already plain";
  session->SwitchToSecure();
  // With the Host port dropped and 443 left out, the secure URL targets the current form, the
  // track id 4 and the session id.
  EXPECT_EQ(session->RedirectURL, "https://site.example/$/call?KVAPP/4/" + session->AppID());
  TMemoryWebRequest tls(RequestInfo("/", 443, {{"Host", "site.example"}}));
  TMemoryWebResponse tlsReply(tls);
  session->Initialize(tls, tlsReply);
  session->SwitchToNonSecure();
  // Back to plain, 8080 is named explicitly since it is not the default port.
  EXPECT_EQ(session->RedirectURL, "http://site.example:8080/$/call?KVAPP/4/" + session->AppID());
}

// The addresses of a session's files end up in access logs beside the User-Agent: they name the session's folder by
// a random name of its own, 28 characters like the id, never by the session id or its proof, and each session's
// differs.
TEST_F(ApplicationTest, TheUserCacheURLNamesTheSessionsFolderByANameOfItsOwn) {
  MakeController();
  auto session = Owned(NewSession());
  auto other = Owned(NewSession());
  tCurrentSession = session.get();
  // The URL base hook returns the session's own base, empty here, so the URL starts with
  // "/$/Cache/user/".
  KVServerControllerServices().SessionAppURLBase = [](TKVApplication* ASession) { return ASession->AppURLBase; };
  const std::string url = session->GetUserCacheURL();
  EXPECT_EQ(url, "/$/Cache/user/" + std::string(session->UserCacheName()) + "/");
  EXPECT_EQ(session->UserCacheName().size(), session->AppID().size());
  for (const std::string& secret : {session->AppID(), session->ProofToken()})
    EXPECT_EQ(url.find(secret), std::string::npos) << secret;
  EXPECT_NE(session->UserCacheName(), other->UserCacheName());
  // Only the folder's own name matches; neither the session id nor "" does.
  EXPECT_TRUE(session->HasUserCacheName(session->UserCacheName()));
  EXPECT_FALSE(session->HasUserCacheName(session->AppID()));
  EXPECT_FALSE(session->HasUserCacheName(""));
}

TEST_F(ApplicationTest, UploadsAreFoundByFieldNameInAnyCase) {
  struct File : TAbstractWebRequestFile {
    std::string Field;
    explicit File(std::string AField) : Field(std::move(AField)) {}
    std::string GetFieldName() const override { return Field; }
    std::string GetFileName() const override { return "f.txt"; }
    std::string GetContentType() const override { return "text/plain"; }
    TStream* GetStream() override { return nullptr; }
    std::int64_t GetFileSize() override { return 0; }
  };
  struct Files : TAbstractWebRequestFiles {
    File A{"PHOTO"}, B{"doc"};
    int GetCount() const override { return 2; }
    TAbstractWebRequestFile* GetItem(int Index) const override { return const_cast<File*>(Index == 0 ? &A : &B); }
  } files;
  auto session = Owned(NewSession());
  // Before a file list is set, no upload is found.
  EXPECT_EQ(session->FindFile("photo"), nullptr);
  session->SetFileList(&files);
  // Field names compare without regard to case in either direction.
  EXPECT_EQ(session->FindFile("photo"), &files.A);
  EXPECT_EQ(session->FindFile("DOC"), &files.B);
  EXPECT_EQ(session->FindFile("other"), nullptr);
  // The uploads belong to the request: unbinding it forgets them, so no later request finds the old ones.
  session->UnInitialize();
  EXPECT_EQ(session->FileList(), nullptr);
  EXPECT_EQ(session->FindFile("photo"), nullptr);
}

// ---- ending, messages, windows ----------------------------------------------------------------------------------

TEST_F(ApplicationTest, TerminationKeepsTheMessageOrTheRedirect) {
  auto session = Owned(NewSession());
  // Without text the default message is used; a later Terminate replaces it.
  session->Terminate();
  EXPECT_TRUE(session->Terminated);
  EXPECT_EQ(session->TerminateMessage, "Application has terminated");
  session->Terminate("Bye");
  EXPECT_EQ(session->TerminateMessage, "Bye");
  // A redirect without a message clears the earlier one; GoToURL only sets the redirect.
  session->TerminateAndRedirect("http://elsewhere/");
  EXPECT_EQ(session->RedirectURL, "http://elsewhere/");
  EXPECT_EQ(session->TerminateMessage, "");
  session->TerminateAndRedirect("http://elsewhere/", "Moved");
  EXPECT_EQ(session->TerminateMessage, "Moved");
  session->GoToURL("/next");
  EXPECT_EQ(session->RedirectURL, "/next");
}

TEST_F(ApplicationTest, PageModeRefusesTerminationMessagesAndWindows) {
  auto session = Owned(NewSession());
  // In page mode all four calls throw, and the earlier throws leave Terminated false.
  GServerType = stPage;
  EXPECT_THROW(session->Terminate("x"), EKVException);
  EXPECT_THROW(session->TerminateAndRedirect("/x"), EKVException);
  EXPECT_THROW(session->ShowMessage("x"), EKVException);
  EXPECT_THROW(session->NewWindow("/x"), EKVException);
  EXPECT_FALSE(session->Terminated);
}

TEST_F(ApplicationTest, AnAlertCarriesItsTextAsAScriptLiteralThatCannotEndTheScript) {
  auto session = Owned(NewSession());
  auto* page = TComponent::Create<TPageTestForm>(session.get());
  session->SetActiveForm(page);
  session->ShowMessage("Saved");
  EXPECT_EQ(page->InitProc, "window.alert(\"Saved\");\r\n");
  page->InitProc.clear();
  // Inside the double-quoted literal the quote gets a backslash and each '<' and '>' becomes \x3C
  // and \x3E, so no "</script>" reaches the page.
  session->ShowMessage("\");alert(1)//</script><script>x");
  EXPECT_EQ(page->InitProc, "window.alert(\"\\\");alert(1)//\\x3C/script\\x3E\\x3Cscript\\x3Ex\");\r\n");
}

TEST_F(ApplicationTest, AMessageInANewWindowIsWrittenAsEscapedHTML) {
  auto session = Owned(NewSession());
  auto* page = TComponent::Create<TPageTestForm>(session.get());
  session->SetActiveForm(page);
  // The CR LF of the message becomes "<br>" in the pop-up's HTML.
  session->ShowMessage("Line one\r\nLine two", smNewWindow);
  EXPECT_EQ(page->NewWindowCode(),
            "msgWindow=window.open(\"\",\"ShowMessage\",\"menubar=no,scrollbars=yes,status=no,width=300,height=300,"
            "toolbar=no,location=no,resizable=no,directories=no\");\r\nmsgWindow.document.open(\"text/html\", "
            "\"replace\");\r\nmsgWindow.document.write('<HTML><HEAD><TITLE>Message Dialog</TITLE></HEAD>');\r\n"
            "msgWindow.document.write('<BODY>');\r\nmsgWindow.document.write('<CENTER>Line one<br>Line two</CENTER>')"
            "\r\nmsgWindow.document.write('<FORM onSubmit=\"window.close();\"><CENTER><INPUT TYPE=\"button\" "
            "NAME=\"butnClose\" VALUE=\"Ok\" onClick=\"window.close();\"></CENTER></FORM>');\r\n"
            "msgWindow.document.write('</BODY>');\r\nmsgWindow.document.close();\r\n\r\n");
  // Clears the script gathered so far, so the next expectation sees one call's output alone.
  page->ReleasePageContext();
  session->ShowMessage("<img src=x onerror=alert(1)>'); evil('", smNewWindow);
  // HTML-escaped for the pop-up page, then escaped for the script literal that carries it.
  EXPECT_NE(page->NewWindowCode().find("<CENTER>\\x26lt;img src=x onerror=alert(1)\\x26gt;\\x26#39;); "
                                     "evil(\\x26#39;</CENTER>"),
            std::string::npos)
      << page->NewWindowCode();
}

TEST_F(ApplicationTest, AMessageInTheSameWindowGoesToTheActiveFormsMessageForm) {
  auto session = Owned(NewSession());
  auto* page = TComponent::Create<TPageTestForm>(session.get());
  session->SetActiveForm(page);
  session->ShowMessage("Hello", smSameWindowFrame);
  // The message form shown is the session's last component; first with the default template and
  // type.
  auto* shown = dynamic_cast<TTestMessageForm*>(session->Components(session->ComponentCount() - 1));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Message, "Hello");
  EXPECT_EQ(shown->Template, "KVShowMessage.html");
  EXPECT_EQ(shown->Type, smSameWindowFrame);
  session->ShowMessage("Again", smSameWindow, "Mine.html");
  shown = dynamic_cast<TTestMessageForm*>(session->Components(session->ComponentCount() - 1));
  // A template passed to ShowMessage replaces the default.
  EXPECT_EQ(shown->Template, "Mine.html");
}

TEST_F(ApplicationTest, AMessageWithNowhereToGoIsReportedNotLost) {
  auto session = Owned(NewSession());
  try {
    // With no active form the message has no place to go and is reported.
    session->ShowMessage("lost?");
    ADD_FAILURE() << "no form, no message form, yet no error";
  } catch (const EKVException& e) {
    EXPECT_EQ(e.Message, "ShowMessage is not supported in this mode.");
  }
  session->SetActiveForm(TComponent::Create<TPlainTestForm>(session.get()));
  // On a plain form an alert falls back to the same window, which has no message form and throws
  // as well.
  EXPECT_THROW(session->ShowMessage("alert becomes same window", smAlert), EKVException);
}

TEST_F(ApplicationTest, ANewWindowScriptListsTheGivenFeaturesInOrder) {
  auto session = Owned(NewSession());
  auto* page = TComponent::Create<TPageTestForm>(session.get());
  session->SetActiveForm(page);
  session->NewWindow("/report");
  // Fixed slots stay in place as empty commas when a value is -1 or an option is absent.
  EXPECT_EQ(page->NewWindowCode(),
            "xNewWindow = window.open(\"/report\",\"\",\",,,,\");if (window.focus) {xNewWindow.focus()};\r\n");
  page->ReleasePageContext();
  // Height 300 and width 400 fill the first slots, the left position of -1 stays empty, top is 10,
  // then the chosen options follow in order.
  session->NewWindow("/r", "Win", 300, 400, TKVWindowOptions{woStatusBar, woResizable}, 10, -1);
  EXPECT_EQ(page->NewWindowCode(),
            "xNewWindow = window.open(\"/r\",\"Win\",\"height=300,width=400,,top=10,,status=yes,resizable=yes\");"
            "if (window.focus) {xNewWindow.focus()};\r\n");
  page->ReleasePageContext();
  session->NewWindow("/r", "W", -1, -1, TKVWindowOptions{woButtons, woFullScreen});
  EXPECT_EQ(page->NewWindowCode(),
            "xNewWindow = window.open(\"/r\",\"W\",\",,,,,directories=yes,fullscreen=yes\");"
            "if (window.focus) {xNewWindow.focus()};\r\n");
  page->ReleasePageContext();
  // Quotes in the URL and the window name get a backslash, so neither can close its literal.
  session->NewWindow("javascript:\"+alert(1)+\"", "\");evil(\"");
  EXPECT_EQ(page->NewWindowCode(),
            "xNewWindow = window.open(\"javascript:\\\"+alert(1)+\\\"\",\"\\\");evil(\\\"\",\",,,,\");"
            "if (window.focus) {xNewWindow.focus()};\r\n");
}

TEST_F(ApplicationTest, DuringACallbackTheNewWindowScriptGoesToTheReply) {
  auto session = Owned(NewSession());
  auto* page = TComponent::Create<TPageTestForm>(session.get());
  session->SetActiveForm(page);
  session->CallBackResponse()->Initialize();
  session->IsCallBack = true;
  session->NewWindow("/x");
  TKVRenderStream stream;
  session->CallBackResponse()->StreamResponse(stream);
  // During a callback the script goes into a literal of the callback reply, and the page gathers
  // none.
  EXPECT_NE(stream.Extract().find("<literal>xNewWindow = window.open(\"/x\",\"\",\",,,,\");"
                                  "if (window.focus) {xNewWindow.focus()};</literal>"),
            std::string::npos);
  EXPECT_TRUE(page->NewWindowCode().empty());
}

// ---- downloads --------------------------------------------------------------------------------------------------

TEST_F(ApplicationTest, ADownloadNamesItsFileWithoutLettingTheNameSplitTheHeader) {
  auto session = Owned(NewSession());
  TMemoryWebRequest request("GET", "/$/");
  TMemoryWebResponse reply(request);
  session->Initialize(request, reply);
  // A blank content type falls back to "application/unknown", and the first flag true gives an
  // attachment.
  session->SendStream(std::make_unique<TStringStream>("data"), true, "  ", "report.csv");
  EXPECT_EQ(reply.ContentType, "application/unknown");
  EXPECT_EQ(reply.CustomHeaders.Values("Content-Disposition"), "attachment;filename=\"report.csv\"");
  EXPECT_EQ(reply.CustomHeaders.Values("Expires"), "Tue, 9 Dec 2025 12:00:00 +0000");
  // Inline this time: the quote in the name gets a backslash and CR LF are removed, so the
  // Set-Cookie text stays inside the filename.
  session->SendStream(std::make_unique<TStringStream>("data"), false, "text/csv", "a\"b.csv\r\nSet-Cookie: stolen=1");
  EXPECT_EQ(reply.CustomHeaders.Values("Content-Disposition"), "inline;filename=\"a\\\"b.csvSet-Cookie: stolen=1\"");
  reply.SendResponse();
  // No Set-Cookie header reaches the response.
  EXPECT_EQ(reply.Captured().Header("Set-Cookie"), "");
  EXPECT_EQ(reply.Captured().Body, "data");
}

TEST_F(ApplicationTest, SendFileTakesNameAndTypeFromTheFile) {
  auto session = Owned(NewSession());
  const std::string file = Root + "chart.png";
  WriteWholeFile(file, "PNGDATA");
  TMemoryWebRequest request("GET", "/$/");
  TMemoryWebResponse reply(request);
  session->Initialize(request, reply);
  // The content type comes from the file's extension and the filename from its name.
  session->SendFile(file, true);
  EXPECT_EQ(reply.ContentType, "image/png");
  EXPECT_EQ(reply.CustomHeaders.Values("Content-Disposition"), "attachment;filename=\"chart.png\"");
  reply.SendResponse();
  EXPECT_EQ(reply.Captured().Body, "PNGDATA");
  // A missing file raises EFOpenError, and after UnInitialize, with no request bound,
  // EKVException.
  EXPECT_THROW(session->SendFile(Root + "missing.bin", true), EFOpenError);
  session->UnInitialize();
  EXPECT_THROW(session->SendFile(file, true), EKVException) << "no request bound";
}

}  // namespace
}  // namespace korvella::test
