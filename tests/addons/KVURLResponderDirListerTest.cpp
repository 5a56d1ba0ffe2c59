// The directory-listing responder: the bytes of a listing of a fixture folder with hostile names (escaped, links
// percent-encoded, hidden and "#" names left out), sub-folders and the parent entry, and the folders it refuses.
#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <string>
#include <vector>

#include "Lib/addons/KVURLResponderDirLister.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVURLResponder.h"
#include "platform/rtl/Exceptions.h"
#include "platform/web/MemoryWeb.h"
#include "tests/server/KVDispatchTestSupport.h"

namespace korvella::test {
namespace {

constexpr time_t kStamp = 1700000000;  // 2023-11-14 22:13 UTC
constexpr const char* kChrome =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";

class KVURLResponderDirListerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    Root = std::filesystem::temp_directory_path() / ("kvdirlister-" + std::to_string(::getpid()));
    Docs = Root / "content" / "docs";
    std::filesystem::create_directories(Docs / "sub");
    std::filesystem::create_directories(Root / "outside");
    Write(Docs / "a.txt", std::string(2048, 'a'));
    for (const char* name : {"B.txt", "<b>&\"x'.txt", "sp ace%.txt", "\xE5\x90\x8D\xE5\x89\x8D.txt", ".hidden",
                             "#Auth.ini", "sub/inner.txt"})
      Write(Docs / name, "0123456789");
    std::filesystem::create_directory_symlink(Root / "outside", Docs / "link");
    // A link to a file outside the content folder is not listed; one to a file inside it is.
    Write(Root / "outside" / "secret.txt", "secret");
    std::filesystem::create_symlink(Root / "outside" / "secret.txt", Docs / "leak.txt");
    std::filesystem::create_symlink(Docs / "a.txt", Docs / "same.txt");
    std::filesystem::create_directories(Docs / ".git");
    Write(Docs / ".git" / "config", "secret");
    for (const auto& folder : {Docs / "sub", Docs}) Stamp(folder);
    Controller = TDataModule::CreateNew<TKVServerControllerBase>(nullptr);
    Controller->SetContentPath((Root / "content").string() + "/");
    Lister = TComponent::Create<TKVURLResponderDirLister>();
    Lister->Path = "/docs/";
    Lister->SubDirs = true;
    Lister->FormatSettings()->DateTimeMask = "yyyy-mm-dd hh:nn";
  }
  void TearDown() override {
    Lister.reset();
    Controller.reset();
    std::filesystem::remove_all(Root);
  }
  static void Stamp(const std::filesystem::path& AFile) {
    const timeval times[2] = {{kStamp, 0}, {kStamp, 0}};
    ASSERT_EQ(::utimes(AFile.c_str(), times), 0);
  }
  static void Write(const std::filesystem::path& AFile, const std::string& AText) {
    std::ofstream(AFile, std::ios::binary) << AText;
    Stamp(AFile);
  }
  // Whether the lister answered, and its page.
  bool List(const std::string& ATarget, std::string& VPage) {
    TWebRequestInfo info;
    info.Target = ATarget;
    TMemoryWebRequest request(info);
    TMemoryWebResponse response(request);
    const bool answered = Lister->DoRequest(nullptr, request, response);
    if (answered) response.SendResponse();
    VPage = answered ? response.Captured().Body : std::string();
    return answered;
  }
  static std::string Line(const std::string& ALink, const std::string& AName, const std::string& ASize) {
    return "<br><font face=\"courier new\"><a href=\"" + ALink + "\">" + AName + "</a> " + ASize +
           std::string(20 - (ASize == "&lt;dir&gt;" ? 5 : ASize.size()), ' ') + " 2023-11-14 22:13</font>";
  }

  std::filesystem::path Root, Docs;
  TOwned<TKVServerControllerBase> Controller;
  TOwned<TKVURLResponderDirLister> Lister;
};

TEST_F(KVURLResponderDirListerTest, ListsFoldersThenFilesEscapedAndEncoded) {
  std::string page;
  ASSERT_TRUE(List("/docs", page));
  const std::string expected =
      "<html><head></head><body><pre>" + Line("/docs/sub", "sub", "&lt;dir&gt;") +
      Line("/docs/%3Cb%3E%26%22x%27.txt", "&lt;b&gt;&amp;&quot;x&#39;.txt", "10.00 bytes") +
      Line("/docs/a.txt", "a.txt", "2.00 KB") + Line("/docs/B.txt", "B.txt", "10.00 bytes") +
      Line("/docs/same.txt", "same.txt", "2.00 KB") + Line("/docs/sp%20ace%25.txt", "sp ace%.txt", "10.00 bytes") +
      Line("/docs/%E5%90%8D%E5%89%8D.txt", "\xE5\x90\x8D\xE5\x89\x8D.txt", "10.00 bytes") + "</pre></body>";
  EXPECT_EQ(page, expected);
}

TEST_F(KVURLResponderDirListerTest, BelowTheTopTheParentIsListedAsAFolderOfTheResponder) {
  std::string page;
  ASSERT_TRUE(List("/docs/sub/", page));
  EXPECT_EQ(page, "<html><head></head><body><pre>" + Line("/docs/", "..", "&lt;dir&gt;") +
                      Line("/docs/sub/inner.txt", "inner.txt", "10.00 bytes") + "</pre></body>");
  Lister->SubDirs = false;
  ASSERT_TRUE(List("/docs/sub/", page));
  EXPECT_EQ(page, "<html><head></head><body><pre>" + Line("/docs/sub/inner.txt", "inner.txt", "10.00 bytes") +
                      "</pre></body>");
}

TEST_F(KVURLResponderDirListerTest, TheLineFollowsItsTemplate) {
  Lister->FormatSettings()->FormatString = "[%Size%]|[%Name%]";
  Lister->FormatSettings()->FileNameSize = 8;
  Lister->SubDirs = false;
  std::string page;
  ASSERT_TRUE(List("/docs/sub", page));
  EXPECT_EQ(page, "<html><head></head><body><pre>10.00 bytes         |<br><font face=\"courier new\"><a "
                  "href=\"/docs/sub/inner.txt\">inner.txt</a></font></pre></body>");
}

// A folder of any size gives a page of at most MaxListedEntries lines, the first in the listing's order (the parent,
// the folders, then the files, each by name), and says how many more the folder holds.
TEST_F(KVURLResponderDirListerTest, AHugeFolderIsListedInPartAndSaysHowManyMoreItHolds) {
  const std::size_t max = TKVURLResponderDirLister::MaxListedEntries;
  const std::filesystem::path many = Docs / "many";
  for (const char* folder : {"zeta", "Alpha", "mid"}) std::filesystem::create_directories(many / folder);
  // The files are made in an order unlike the listing's.
  for (std::size_t i = max + 5; i-- > 0;) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%04zu.txt", i % 2 == 0 ? "f" : "F", i);
    Write(many / name, "x");
  }
  std::string page;
  ASSERT_TRUE(List("/docs/many/", page));
  std::vector<std::string> names;
  for (std::size_t end = page.find("</a>"); end != std::string::npos; end = page.find("</a>", end + 1)) {
    const std::size_t at = page.rfind("\">", end);
    names.push_back(page.substr(at + 2, end - at - 2));
  }
  ASSERT_EQ(names.size(), max);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6),
            (std::vector<std::string>{"..", "Alpha", "mid", "zeta", "f0000.txt", "F0001.txt"}));
  EXPECT_EQ(names.back(), "F0995.txt");
  EXPECT_NE(page.find("<br>9 more entries are not listed.</pre></body>"), std::string::npos)
      << page.substr(page.size() - 200);
}

TEST_F(KVURLResponderDirListerTest, LeavesFoldersItDoesNotOwnUnanswered) {
  std::filesystem::create_directories(Root / "content" / "other");
  std::string page;
  EXPECT_FALSE(List("/docs/missing/", page));  // no such folder
  EXPECT_FALSE(List("/other/", page));         // beside the responder's path
  // Paths that leave the content folder or name a hidden folder are no folders of the listing either: the
  // dispatcher answers them as paths nothing serves.
  for (const char* refused : {"/docs/link/", "/docs/../other/", "/docs/%2e%2e/other/", "/docs//", "/docs/sub//",
                              "/docs/.git/"}) {
    EXPECT_FALSE(List(refused, page)) << refused;
    EXPECT_EQ(page, "") << refused;
  }
}

// The listing through the whole request road: what the responder leaves unanswered because the path leaves the
// content folder or names a hidden folder is answered 404, never as a server error, and nothing of it is served.
TEST_F(KVURLResponderDirListerTest, ThroughTheDispatcherRefusedAndHiddenPathsAreNotFound) {
  InitializeKVGlobal();
  InitializeKVApplication();
  InitializeKVServer();
  InitializeKVURLResponder();
  static thread_local TKVApplication* current = nullptr;
  GSetWebApplicationThreadVar = [](TKVApplication* ASession) { current = ASession; };
  GGetWebApplicationThreadVar = [] { return current; };
  GAppType = atStandAlone;
  GServerType = stApplication;
  {
    auto server = TComponent::Create<TKVServer>();
    Lister->DoRegister();
    const auto get = [&](const std::string& ATarget) {
      return Dispatch(*server, BrowserRequest("GET", ATarget, {}, {}, kChrome, "10.0.0.7"));
    };
    EXPECT_EQ(get("/docs/").Status(), 200);
    for (const char* target : {"/docs//", "/docs/sub//", "/docs/%2e%2e/", "/docs/..%2f", "/docs/sub/%2e%2e/",
                               "/docs/..%2f..%2foutside/", "/docs/../../outside/secret.txt", "/docs/link/",
                               "/docs/.git/", "/docs/.git/config", "/docs/.hidden"}) {
      const TExchange x = get(target);
      EXPECT_EQ(x.Status(), 404) << target << ": " << x.Body();
      EXPECT_EQ(x.Body().find("secret"), std::string::npos) << target;
    }
  }
  Lister.reset();
  FinalizeKVURLResponder();
  FinalizeKVServer();
  FinalizeKVApplication();
  FinalizeKVGlobal();
  GSetWebApplicationThreadVar = nullptr;
  GGetWebApplicationThreadVar = nullptr;
  GServerType = stPage;
}

}  // namespace
}  // namespace korvella::test
