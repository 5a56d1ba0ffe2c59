// File serving through the whole request road: the built-in files of the runtime, the files, cache and content
// folders and static images, each URL with the reply it gets (status, type, 304), and the ways out of a folder that
// must all fail. Real controller, sessions and embedded resources on the in-memory request pair.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVSystem.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/SysUtils.h"
#include "tests/server/KVDispatchTestSupport.h"

namespace korvella::test {
namespace {

namespace fs = std::filesystem;


thread_local TKVApplication* tFilesSession = nullptr;

void WriteFile(const fs::path& APath, const std::string& AText) {
  fs::create_directories(APath.parent_path());
  std::ofstream(APath, std::ios::binary) << AText;
}

std::string Embedded(std::string_view AName) {
  const TResourceBlob* blob = FindResource(KVRuntimeResourceModule, AName);
  return blob != nullptr ? std::string(blob->Data) : std::string();
}

class KVServerFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClock([] { return kDispatchNow; });
    InitializeKVGlobal();
    InitializeKVApplication();
    InitializeKVServer();
    GSetWebApplicationThreadVar = [](TKVApplication* ASession) { tFilesSession = ASession; };
    GGetWebApplicationThreadVar = [] { return tFilesSession; };
    GAppType = atStandAlone;
    GServerType = stApplication;
    Folder = fs::temp_directory_path() / ("kvserver-files-" + std::to_string(::getpid()));
    fs::remove_all(Folder);
    for (const char* sub : {"content", "files", "cache", "outside"}) fs::create_directories(Folder / sub);
    Controller = TDataModule::CreateNew<TKVServerControllerBase>(nullptr);
    Controller->SetContentPath((Folder / "content").string() + "/");
    Controller->SetFilesDir((Folder / "files").string() + "/");
    Controller->SetCacheDir((Folder / "cache").string() + "/");
    Server = TComponent::Create<TKVServer>();

    WriteFile(Folder / "files/notes.txt", "notes");
    WriteFile(Folder / "files/deep/inner.txt", "inner");
    WriteFile(Folder / "content/pic.png", "png");
    WriteFile(Folder / "content/style.css", "css");
    WriteFile(Folder / "content/page.html", "<p>page</p>");
    WriteFile(Folder / "content/#Tmplt.page.html", "template");
    WriteFile(Folder / "content/news/index.html", "news");
    WriteFile(Folder / "content/favicon.ico", "");
    fs::remove(Folder / "content/favicon.ico");
    WriteFile(Folder / "cache/JPGA1B2C3.tmp", "jpeg");
    WriteFile(Folder / "cache/GIFA1B2C3", "gif");
    WriteFile(Folder / "files/GIFplain", "plain");
    WriteFile(Folder / "cache/MIMEA1B2C3", "upload");
    WriteFile(Folder / "cache/temp/SWKA1B2C3", "someone's page");
    WriteFile(Folder / "outside/secret.txt", "secret");
    fs::create_symlink(Folder / "outside/secret.txt", Folder / "files/link.txt");
    fs::create_symlink(Folder / "outside", Folder / "content/out");
  }

  void TearDown() override {
    Server.reset();
    Controller.reset();
    FinalizeKVServer();
    FinalizeKVApplication();
    FinalizeKVGlobal();
    GSetWebApplicationThreadVar = nullptr;
    GGetWebApplicationThreadVar = nullptr;
    GServerType = stPage;
    SetClock(nullptr);
    fs::remove_all(Folder);
  }

  TExchange Get(std::string ATarget, THTTPHeaders AHeaders = {}) {
    return Dispatch(*Server, BrowserRequest("GET", std::move(ATarget), std::move(AHeaders), {}, kChromeAgent, "10.0.0.7"));
  }

  // A registered session, unlocked.
  TKVApplication* LiveSession() {
    TMemoryWebRequest request("GET", "/", {{"User-Agent", kChromeAgent}});
    TMemoryWebResponse response(request);
    TKVApplication* session = TKVServer::CreateSession(request, response, "", "", "10.0.0.7");
    session->UnInitialize();
    GSessions->AddSessionAndLock(session);
    session->Unlock();
    return session;
  }

  fs::path Folder;
  TOwned<TKVServerControllerBase> Controller;
  TOwned<TKVServer> Server;
  // Durations pass only when a test moves the clock.
  TTestSteadyClock SteadyClock;
};

// ---- the URL-to-reply table ---------------------------------------------------------------------------------------

struct TURLCase {
  const char* Name;
  const char* Target;
  int Status;
  const char* ContentType;  // checked when not null
  const char* Body;         // checked when not null
};

TEST_F(KVServerFiles, EveryKindOfURLGetsItsReply) {
  const std::string version = std::string(KVRuntimeVersion);
  const TURLCase cases[] = {
      {"versioned script", "/$/js/KVCommon.js_11.0.64", 200, "application/x-javascript; charset=utf-8", nullptr},
      {"script of another name", "/$/JS/KVAjax.js_11.0.64", 200, "application/x-javascript; charset=utf-8", nullptr},
      {"script without its version", "/$/js/KVCommon.js", 404, nullptr, nullptr},
      {"unknown script", "/$/js/KVNothing.js_11.0.64", 404, nullptr, nullptr},
      {"image by its name", "/$/gfx/Tp.gif", 200, "image/gif", nullptr},
      {"image without extension", "/$/gfx/LogoKorvella", 200, "image/gif", nullptr},
      {"unknown image", "/$/gfx/Nothing.gif", 404, nullptr, nullptr},
      {"unknown style", "/$/css/Nothing.css", 404, nullptr, nullptr},
      {"built-in favicon", "/favicon.ico", 200, "image/x-icon", nullptr},
      {"files command", "/$/files/notes.txt", 200, "text/plain; charset=utf-8", "notes"},
      {"files command, sub-folder", "/$/files/deep/inner.txt", 200, "text/plain; charset=utf-8", "inner"},
      // Every segment of the path names the file: none is skipped, so no other file is served in its place.
      {"files command, a folder that is not there", "/$/files/any/notes.txt", 404, nullptr, nullptr},
      {"files command, a folder", "/$/files/deep", 404, nullptr, nullptr},
      {"files command, the files folder", "/$/files/", 404, nullptr, nullptr},
      {"files command, missing", "/$/files/none.txt", 404, nullptr, nullptr},
      {"files without cache", "/$/filesnc/notes.txt", 200, "text/plain; charset=utf-8", "notes"},
      {"files without cache, sub-folder", "/$/FilesNC/deep/inner.txt", 200, "text/plain; charset=utf-8", "inner"},
      {"files by path", "/notes.txt", 200, "text/plain; charset=utf-8", "notes"},
      {"files by path, elsewhere", "/some/where/notes.txt", 200, "text/plain; charset=utf-8", "notes"},
      {"cache image", "/$/cache/JPGA1B2C3.tmp", 200, "image/jpeg", "jpeg"},
      // A cache file made without an extension is of the type its first three letters name; elsewhere such a name
      // says nothing.
      {"cache image without extension", "/$/cache/GIFA1B2C3", 200, "image/gif", "gif"},
      {"files command, a name without extension", "/$/files/GIFplain", 200, "application/octet-stream", "plain"},
      {"cache, missing", "/$/cache/JPGZZZZZZ.tmp", 404, nullptr, nullptr},
      {"cache, render stream file", "/$/cache/temp/SWKA1B2C3", 404, nullptr, nullptr},
      {"cache, waiting upload", "/$/cache/MIMEA1B2C3", 404, nullptr, nullptr},
      {"static image", "/pic.png", 200, "image/png", "png"},
      {"static style", "/style.css", 200, "text/css; charset=utf-8", "css"},
      {"static, missing", "/none.png", 404, nullptr, nullptr},
      {"content page", "/page.html", 200, "text/html; charset=utf-8", "<p>page</p>"},
      {"content, # name", "/%23Tmplt.page.html", 404, nullptr, nullptr},
      {"content, missing", "/none.html", 404, nullptr, nullptr},
  };
  for (const TURLCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TExchange x = Get(c.Target);
    EXPECT_EQ(x.Status(), c.Status) << x.Body();
    if (c.ContentType != nullptr) {
      EXPECT_EQ(x.Header("Content-Type"), c.ContentType);
    }
    if (c.Body != nullptr) {
      EXPECT_EQ(x.Body(), c.Body);
    }
  }
  EXPECT_EQ(Get("/$/js/KVCommon.js_" + version).Body(), Embedded("js/KVCommon.js"));
  // A versioned script never changes under its name: kept a year; what has no version is not.
  const TExchange script = Get("/$/js/KVCommon.js_" + version);
  EXPECT_EQ(script.Header("Cache-Control"), "public, max-age=31536000, immutable");
  EXPECT_EQ(script.Header("Expires"), TKVServer::DateTimeToInternetStr(kDispatchNow + 365, true));
  EXPECT_NE(Get("/$/gfx/Tp.gif").Header("Cache-Control"), "public, max-age=31536000, immutable");
  // The page of a built-in file that is not there repeats nothing of the request.
  for (const char* target : {"/$/gfx/%3Cscript%3Ex%3C%2Fscript%3E.gif", "/$/js/MARK%3Cb%3E.js_11.0.64",
                             "/$/css/MARK%3Cb%3E.css"}) {
    const TExchange x = Get(target);
    EXPECT_EQ(x.Status(), 404) << target;
    EXPECT_EQ(x.Body().find("script"), std::string::npos) << target << ": " << x.Body();
    EXPECT_EQ(x.Body().find("MARK"), std::string::npos) << target << ": " << x.Body();
  }
  EXPECT_EQ(Get("/$/gfx/Tp.gif").Body(), Embedded("gfx/Tp.gif"));
  EXPECT_EQ(Get("/favicon.ico").Body(), Embedded("favicon.ico"));
}

TEST_F(KVServerFiles, NoPathLeavesItsFolderAndNoReplyNamesAFolderOfTheServer) {
  const char* attacks[] = {
      "/$/files/../outside/secret.txt",  "/$/files/%2e%2e/outside/secret.txt",
      "/$/files/deep/../../outside/secret.txt", "/$/files/link.txt",
      "/$/files/a%00b.txt",  "/$/cache/..%2foutside/secret.txt",
      "/$/cache/user/../../outside/secret.txt", "/out/secret.txt",
      "/..%2f..%2foutside/secret.txt", "/link.txt",
      "/$/files/deep%5c..%5c..%5coutside/secret.txt", "/$/files/..\\secret.txt",
      "/$/files/%2e%2e%2foutside/secret.txt",
  };
  for (const char* target : attacks) {
    SCOPED_TRACE(target);
    const TExchange x = Get(target);
    EXPECT_NE(x.Status(), 200);
    EXPECT_EQ(x.Body().find("secret\n"), std::string::npos);
    EXPECT_EQ(x.Body().find("secret"), x.Body().find("secret.txt"));
    EXPECT_EQ(x.Body().find(Folder.string()), std::string::npos) << x.Body();
  }
}

// A refused path names nothing: it is answered 404 like a missing file, never as a server error, on every road that
// maps a request path into a folder. Hidden names (a leading ".") are never served, in any folder of the path.
TEST_F(KVServerFiles, RefusedPathsAndHiddenNamesAreAnsweredLikeMissingFiles) {
  WriteFile(Folder / "content/.git/config", "secret-config");
  WriteFile(Folder / "content/news/.secret", "secret-news");
  WriteFile(Folder / "content/.hidden.png", "secret-png");
  WriteFile(Folder / "content/.well/page.html", "secret-page");
  WriteFile(Folder / "files/.env", "secret-env");
  WriteFile(Folder / "files/.private/key.txt", "secret-key");
  const char* targets[] = {
      // ways out of the folder, plain and encoded, on the content, static, files and cache roads
      "/news/../../..", "/news/../../outside/secret.txt", "/news/%2e%2e/%2e%2e/outside/secret.txt",
      "/news/..%2f..%2foutside/secret.txt", "/news//index.html", "/news/sub/%2e%2e/index.html",
      "/../../pic.png", "/news/..%2f..%2fpic.png", "/$/files/..%2fcontent/page.html",
      "/$/filesnc/deep/%2e%2e/%2e%2e/outside/secret.txt", "/$/cache/user/%2e%2e/%2e%2e/outside/secret.txt",
      // hidden names
      "/.git/config", "/news/.secret", "/.hidden.png", "/.well/page.html", "/.env", "/$/files/.env",
      "/$/filesnc/.private/key.txt", "/deep/.private/key.txt",
  };
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    const TExchange x = Get(target);
    EXPECT_EQ(x.Status(), 404) << x.Body();
    EXPECT_EQ(x.Body().find("secret"), std::string::npos) << x.Body();
  }
  // Names that only hold a dot are served as before.
  WriteFile(Folder / "content/news/v1.2/notes.html", "versioned");
  EXPECT_EQ(Get("/news/v1.2/notes.html").Body(), "versioned");
}

TEST_F(KVServerFiles, AnUnreadableFileIsAnsweredLikeAMissingOneWithoutItsName) {
  // A socket exists in the folder but cannot be opened as a file.
  const std::string socketPath = (Folder / "files/socket.txt").string();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socketPath.copy(address.sun_path, sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  const TExchange x = Get("/$/files/socket.txt");
  ::close(fd);
  EXPECT_EQ(x.Status(), 404);
  EXPECT_EQ(x.Body().find(Folder.string()), std::string::npos);
}

// ---- a session's cache folder ---------------------------------------------------------------------------------------

// A session's files are served under its folder's own name (TKVApplication::UserCacheName), only to a browser whose
// cookies name that session: the name leads to no session, and the session id leads to no folder.
TEST_F(KVServerFiles, ASessionsCacheFilesGoOnlyToThatSessionsBrowser) {
  TKVApplication* mine = LiveSession();
  TKVApplication* other = LiveSession();
  WriteFile(fs::path(mine->UserCacheDir()) / "chart.png", "mine");
  const std::string url = "/$/cache/user/" + std::string(mine->UserCacheName()) + "/chart.png";
  const TExchange own = Get(url, {{"Cookie", "KV_CustomTrackID=" + mine->AppID()}});
  EXPECT_EQ(own.Status(), 200);
  EXPECT_EQ(own.Body(), "mine");
  EXPECT_EQ(own.Header("Content-Type"), "image/png");
  EXPECT_EQ(Get(url, {{"Cookie", "KV_CustomTrackID=" + other->AppID()}}).Status(), 404);
  EXPECT_EQ(Get(url).Status(), 404);
  EXPECT_EQ(Get("/$/cache/user/" + mine->AppID() + "/chart.png", {{"Cookie", "KV_CustomTrackID=" + mine->AppID()}})
                .Status(),
            404)
      << "the session id names no folder";
  // The cookies of a browser that holds several sessions' are each looked at.
  EXPECT_EQ(Get(url, {{"Cookie", "KV_CustomTrackID=" + other->AppID() + "; KV_CustomTrackID=" + mine->AppID()}})
                .Body(),
            "mine");
  // They are its user's alone (an upload frame's page holds the session's proof): no cache keeps them.
  WriteFile(fs::path(mine->UserCacheDir()) / "HTMLA1B2C3", "<form>proof</form>");
  for (const std::string& name : {std::string("chart.png"), std::string("HTMLA1B2C3")}) {
    const TExchange x = Get("/$/cache/user/" + std::string(mine->UserCacheName()) + "/" + name,
                            {{"Cookie", "KV_CustomTrackID=" + mine->AppID()}});
    EXPECT_EQ(x.Status(), 200) << name;
    EXPECT_EQ(x.Header("Cache-Control"), "no-store") << name;
    EXPECT_EQ(x.Header("Last-Modified"), "") << name;
  }
  // An expired session's files are gone with it: the time-out reply.
  const TExchange expired =
      Get("/$/cache/user/nosuchsession/chart.png", {{"Cookie", "KV_CustomTrackID=nosuchsession"}});
  EXPECT_EQ(expired.Status(), 500);
  EXPECT_NE(expired.Body().find("time-out"), std::string::npos);

  // With an authenticator, the files of a session that no check has authenticated yet are as closed as its pages.
  TComponent auther;
  Controller->Auther = &auther;
  EXPECT_EQ(Get(url, {{"Cookie", "KV_CustomTrackID=" + mine->AppID()}}).Status(), 404);
  mine->Authenticated = true;
  EXPECT_EQ(Get(url, {{"Cookie", "KV_CustomTrackID=" + mine->AppID()}}).Body(), "mine");
  Controller->Auther = nullptr;
}

// ---- 304 -------------------------------------------------------------------------------------------------------------

struct TModifiedCase {
  const char* Name;
  std::string Since;  // the If-Modified-Since header, "" for none
  int Status;
};

TEST_F(KVServerFiles, ABuiltInFileIsNotModifiedSinceTheControllersStart) {
  const TDateTime start = Controller->StartTime();
  const auto date = [](TDateTime AValue) { return TKVServer::DateTimeToInternetStr(AValue, true); };
  const TModifiedCase cases[] = {
      {"no date", "", 200},
      {"the start time", date(start), 304},
      {"a second before", date(start - 1.0 / SecsPerDay), 304},
      {"two seconds before", date(start - 2.0 / SecsPerDay), 200},
      {"not a date", "yesterday", 200},
      {"a date in the future", date(kDispatchNow + 1), 200},
      {"a date with its day padded", "Tue, 10 Mar 2026 " + FormatDateTime("hh:nn:ss", LocalTimeToUTC(start)) + " GMT",
       304},
  };
  for (const TModifiedCase& c : cases) {
    SCOPED_TRACE(c.Name);
    THTTPHeaders headers;
    if (!c.Since.empty()) headers.push_back({"If-Modified-Since", c.Since});
    const TExchange x = Get("/$/js/KVCommon.js_11.0.64", headers);
    EXPECT_EQ(x.Status(), c.Status);
    if (c.Status == 304) {
      EXPECT_TRUE(x.Body().empty());
    } else {
      EXPECT_EQ(x.Header("Last-Modified"), date(start));
    }
  }
}

TEST_F(KVServerFiles, AFileIsNotModifiedWhenTheBrowserHoldsItsSecond) {
  SetClock(nullptr);  // the file's time is the real one
  const fs::path file = Folder / "files/notes.txt";
  const auto date = [](TDateTime AValue) { return TKVServer::DateTimeToInternetStr(AValue, true); };
  // A file's time falls anywhere in its second, up to its last instant.
  const auto second = std::chrono::floor<std::chrono::seconds>(fs::last_write_time(file));
  for (const auto fraction : {std::chrono::microseconds(0), std::chrono::microseconds(500'000),
                              std::chrono::microseconds(999'600)}) {
    SCOPED_TRACE(fraction.count());
    fs::last_write_time(file, second + fraction);
    TDateTime modified = 0;
    ASSERT_TRUE(FileAge(file.string(), modified));
    const TModifiedCase cases[] = {
        {"no date", "", 200},
        // The Last-Modified header carries whole seconds; the browser sends it back as it got it.
        {"its own Last-Modified", date(modified), 304},
        {"a minute before", date(modified - 1.0 / MinsPerDay), 200},
        {"not a date", "Sun, 32 Foo 2026 99:00:00 GMT", 200},
    };
    for (const TModifiedCase& c : cases) {
      SCOPED_TRACE(c.Name);
      THTTPHeaders headers;
      if (!c.Since.empty()) headers.push_back({"If-Modified-Since", c.Since});
      const TExchange x = Get("/$/files/notes.txt", headers);
      EXPECT_EQ(x.Status(), c.Status);
    }
  }
}

// ---- content files -------------------------------------------------------------------------------------------------

TEST_F(KVServerFiles, AFolderIsSentOnToItsIndexPageAtAnAddressOfThisSite) {
  struct TCase {
    const char* Target;
    const char* Location;
  } cases[] = {
      {"/news", "/news/index.html"},
      {"/news/", "/news/index.html"},
      {"/nothing/", "/nothing/index.html"},
      {"/a%3Fb/", "/a%3Fb/index.html"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Target);
    const TExchange x = Get(c.Target);
    EXPECT_EQ(x.Status(), 302);
    EXPECT_EQ(x.Header("Location"), c.Location);
  }
  EXPECT_EQ(Get("/news/index.html").Body(), "news");
  // Nothing leads the browser to another site.
  for (const char* target : {"//news", "//evil.example/", "///evil.example/x/", "/%2Fevil.example/"}) {
    SCOPED_TRACE(target);
    const std::string location = Get(target).Header("Location");
    EXPECT_FALSE(location.starts_with("//")) << location;
    EXPECT_EQ(location.find("evil.example"), std::string::npos) << location;
  }
}

// Text goes out declared as UTF-8, the framework's text, unless the application names another character set.
TEST_F(KVServerFiles, TextRepliesDeclareTheirCharacterSet) {
  EXPECT_EQ(Get("/style.css").Header("Content-Type"), "text/css; charset=utf-8");
  EXPECT_EQ(Get("/pic.png").Header("Content-Type"), "image/png");
  Controller->CharSet = "windows-1252";
  EXPECT_EQ(Get("/style.css").Header("Content-Type"), "text/css; charset=windows-1252");
}

// Content pages and static files are for anyone who asks (feed readers, crawlers, command-line clients): no session
// is made for them and no browser is told apart. A browser's live session is handed to the content handler.
TEST_F(KVServerFiles, ContentAndStaticFilesNeedNoSessionAndNoKnownBrowser) {
  TKVApplication* handed = nullptr;
  KVServerServices().ProcessContentFile = [&handed](TWebRequest&, const std::string& AFile, TKVApplication* ASession,
                                                    std::unique_ptr<TStream>& VStream) {
    if (!AFile.ends_with(".html")) return false;
    handed = ASession;
    VStream = std::make_unique<TStringStream>("processed");
    return true;
  };
  for (const char* agent : {"curl/8.5.0", "Feedly/1.0 (+http://www.feedly.com/fetcher.html)", ""}) {
    SCOPED_TRACE(agent);
    for (const auto& [target, body] : {std::pair{"/page.html", "processed"}, std::pair{"/style.css", "css"}}) {
      const TExchange x = Dispatch(*Server, BrowserRequest("GET", target, {}, {}, agent, "10.0.0.8"));
      EXPECT_EQ(x.Status(), 200) << target;
      EXPECT_EQ(x.Body(), body);
      EXPECT_EQ(x.Header("Set-Cookie"), "") << "no session was started";
    }
    EXPECT_EQ(handed, nullptr);
  }
  EXPECT_EQ(GSessions->Count(), 0);
  TKVApplication* live = LiveSession();
  EXPECT_EQ(Get("/page.html", {{"Cookie", "KV_CustomTrackID=" + live->AppID()}}).Body(),
            "processed");
  EXPECT_EQ(handed, live);
  KVServerServices().ProcessContentFile = nullptr;
}

TEST_F(KVServerFiles, TheContentHandlerAnswersForItsExtension) {
  KVServerServices().ProcessContentFile = [](TWebRequest&, const std::string& AFile, TKVApplication*,
                                             std::unique_ptr<TStream>& VStream) {
    if (!AFile.ends_with(".html")) return false;
    if (!AFile.ends_with("none.html")) VStream = std::make_unique<TStringStream>("processed");
    return true;
  };
  EXPECT_EQ(Get("/page.html").Body(), "processed");
  EXPECT_EQ(Get("/none.html").Status(), 404);
  EXPECT_EQ(Get("/%23Tmplt.page.html").Status(), 404);
  KVServerServices().ProcessContentFile = nullptr;
}

// ---- the registry --------------------------------------------------------------------------------------------------

TEST_F(KVServerFiles, TheRegistryKnowsEachFileOnceAndRefusesWhatNoModuleHolds) {
  EXPECT_THROW(TKVServer::AddInternalFile("KV_JS_NOTHING", "/js/Nothing.js"), EKVException);
  // The resource is found by its name; a URL path that names an embedded file finds nothing by itself.
  EXPECT_THROW(TKVServer::AddInternalFile("KV_JS_UNNAMED", "/js/KVCommon.js"), EKVException);
  EXPECT_EQ(TKVServer::ResourceAsStream("KV_GFX_LogoHolvex")->Size(),
            static_cast<std::int64_t>(Embedded("gfx/HolvexLogo.gif").size()))
      << "a name that is not the file's";
  TKVServer::AddInternalFile("kv_js_kvcommon", "/js/KVAjax.js");  // registered already: kept as it was
  EXPECT_EQ(TKVServer::ResourceAsStream("KV_JS_KVCommon")->Size(),
            static_cast<std::int64_t>(Embedded("js/KVCommon.js").size()));
  try {
    TKVServer::ResourceAsStream("KV_NOTHING");
    FAIL();
  } catch (const EKVException& E) {
    EXPECT_EQ(E.Message, "Resource KV_NOTHING not found.");
  }
  // Two replies read the same bytes from positions of their own.
  auto first = TKVServer::ResourceAsStream("KV_GFX_TP");
  auto second = TKVServer::ResourceAsStream("KV_GFX_TP");
  first->SetPosition(3);
  EXPECT_EQ(second->ReadBytesAsString(6), "GIF89a");
  EXPECT_EQ(first->Write("x", 1), 0);
  std::vector<std::string> written;
  KVServerControllerServices().ForEachBuiltInFile(
      [&written](const std::string& AURL, TStream&) { written.push_back(AURL); });
  EXPECT_EQ(written.front(), "FAVICON.ICO");
  EXPECT_NE(std::find(written.begin(), written.end(), "/js/KVAjax.js"), written.end());
}

}  // namespace
}  // namespace korvella::test
