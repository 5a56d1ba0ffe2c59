// The message pages: which template a page comes from, every placeholder with what fills it, the script that
// writes the page into the topmost window, and the replies of the dispatcher that carry them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/DateUtils.h"
#include "tests/server/KVDispatchTestSupport.h"

namespace korvella::test {
namespace {

namespace fs = std::filesystem;


class KVServerMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKVGlobal();
    InitializeKVApplication();
    InitializeKVServer();
    GAppType = atStandAlone;
    GServerType = stApplication;
    // The process id keeps this folder apart from other test processes, and remove_all clears
    // anything left there by an earlier run.
    Folder = fs::temp_directory_path() / ("kvserver-messages-" + std::to_string(::getpid()));
    fs::remove_all(Folder);
    fs::create_directories(Folder / "templates");
    Controller = TDataModule::CreateNew<TKVServerControllerBase>(nullptr);
    Controller->SetTemplateDir((Folder / "templates").string() + "/");
    Controller->SetAppName("Shop");
    Controller->URLBase = "http://app.example";
    Server = TComponent::Create<TKVServer>();
  }

  // Teardown runs in reverse order: the server and controller are released before the Finalize
  // calls, and GServerType goes back to stPage for later tests in the same process.
  void TearDown() override {
    Server.reset();
    Controller.reset();
    FinalizeKVServer();
    FinalizeKVApplication();
    FinalizeKVGlobal();
    GServerType = stPage;
    fs::remove_all(Folder);
  }

  // The file name is "KV" + AName + ".html", so Template("Error", ...) writes
  // templates/KVError.html, the file ServeMessage uses for the "Error" page.
  void Template(const std::string& AName, const std::string& AText) {
    std::ofstream(Folder / "templates" / ("KV" + AName + ".html"), std::ios::binary) << AText;
  }

  // The page as written for a device without script (no wrapping), from the template text.
  std::string Plain(const std::string& ATemplate, const std::string& AMessage, const std::string& AParams = {},
                    const Exception* AException = nullptr) {
    Template("Test", ATemplate);
    TWebRequestInfo info;
    info.Target = "/app/$/x";
    info.ScriptName = "/app";
    TMemoryWebRequest request(info);
    EDeviceNotSupported plain("plain");
    std::string page;
    TKVServer::ServeMessage(request, "Test", page, AException != nullptr ? AException : &plain, AParams, AMessage);
    return page;
  }

  fs::path Folder;
  TOwned<TKVServerControllerBase> Controller;
  TOwned<TKVServer> Server;
};

TEST_F(KVServerMessages, EveryPlaceholderIsFilledAsItsTableSays) {
  // With a one-minute timeout the expired-session text ends in the singular "1 minute."; the
  // timeout is set to 10 after the table to check the plural.
  Controller->SetSessionTimeout(1);
  const EInvalidSession expired("gone");
  struct TCase {
    const char* Name;
    std::string Template;
    std::string Message;
    std::string Params;
    const Exception* Raised;
    std::string Expected;
  };
  // Take the last case: "A=1,B=x<y" splits into two pairs, {%b%} still finds B, and its value is
  // escaped, giving "1|x&lt;y|Shop". A message's own "{%" comes out as "&#123;%", so no later pass
  // replaces it.
  const TCase cases[] = {
      {"content, quotes as references", "[{%CONTENT%}]", "say \"hi\" 'you'", "", nullptr,
       "[say &#34;hi&#34; &#39;you&#39;]"},
      {"content is text, never markup", "{%CONTENT%}", "<b>x</b> & y", "", nullptr, "&lt;b&gt;x&lt;/b&gt; &amp; y"},
      {"any case, every occurrence", "{%content%}/{%Content%}", "m", "", nullptr, "m/m"},
      {"a message cannot name a placeholder", "{%CONTENT%}", "{%APPNAME%}", "", nullptr, "&#123;%APPNAME%}"},
      {"logos and address", "{%HOLVEXLOGO%} {%KORVELLALOGO%} {%APPADDRESS%}", "", "", nullptr,
       "http://app.example/app/$/gfx/LogoHolvex http://app.example/app/$/gfx/LogoKorvella http://app.example/app/"},
      {"expired session, one minute", "{%EXCEPTIONSPECIFIC%}", "", "", &expired,
       "Your session has expired. You will have to restart the application. In order to keep sessions from expiring "
       "you may set the session timeout parameter to a higher value. The current session timeout value is 1 minute."},
      {"anything else", "{%EXCEPTIONSPECIFIC%}", "", "", nullptr, RSExceptionOther},
      {"the caller's pairs, then the application's name", "{%A%}|{%b%}|{%APPNAME%}", "", "A=1,B=x<y", nullptr,
       "1|x&lt;y|Shop"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Raised != nullptr) {
      // The exception decides the specific text; the page is then wrapped, so read it back from the script.
      std::string page;
      Template("Test", c.Template);
      TMemoryWebRequest request("GET", "/", {});
      TKVServer::ServeMessage(request, "Test", page, c.Raised, c.Params, c.Message);
      // The page is wrapped in a script, so the test looks for only two pieces of the expected
      // text: its first 60 and its last 20 characters.
      EXPECT_NE(page.find(c.Expected.substr(0, 60)), std::string::npos) << page;
      EXPECT_NE(page.find(c.Expected.substr(c.Expected.size() - 20)), std::string::npos) << page;
      continue;
    }
    EXPECT_EQ(Plain(c.Template, c.Message, c.Params), c.Expected);
  }
  Controller->SetSessionTimeout(10);
  std::string page;
  Template("Test", "{%EXCEPTIONSPECIFIC%}");
  TMemoryWebRequest request("GET", "/", {});
  TKVServer::ServeMessage(request, "Test", page, &expired, {}, {});
  EXPECT_NE(page.find("10 minutes."), std::string::npos);
}

TEST_F(KVServerMessages, ATemplateFileReplacesTheBuiltInPageAndPointsAtTheFilesURL) {
  TMemoryWebRequest request("GET", "/", {});
  EDeviceNotSupported plain("no device");
  std::string page;
  // With no template file the built-in page is used, titled with the application name and holding
  // the message inside a pre element.
  TKVServer::ServeMessage(request, "Error", page, &plain, {}, "broken");
  EXPECT_NE(page.find("<title>Shop Error</title>"), std::string::npos);
  EXPECT_NE(page.find(">broken</pre>"), std::string::npos);
  // Once a template file exists, its "../FILES/" becomes the controller's files URL, and the whole
  // page equals that URL, then logo.png, then the message.
  Template("Error", "<img src=\"../FILES/logo.png\">{%CONTENT%}");
  TKVServer::ServeMessage(request, "Error", page, &plain, {}, "broken");
  EXPECT_EQ(page, "<img src=\"" + Controller->GetFilesURL() + "logo.png\">broken");
}

TEST_F(KVServerMessages, APageIsWrittenByAScriptThatNoMessageCanEnd) {
  TMemoryWebRequest request("GET", "/", {});
  std::string page;
  // The message holds a closing script tag, quotes, a backslash and a CR LF. Any of these, written
  // unchanged into the script's string, would end or break it.
  TKVServer::ServeError(request, "</script><script>alert(1)</script>'\\\"\r\nnext", page);
  EXPECT_TRUE(page.starts_with("<html><head><script>\r\nfunction KVTop(){"));
  EXPECT_TRUE(page.ends_with("');\r\n</script></head></html>"));
  // The 9 skips the length of "writeln('", leaving the string literal and what follows it.
  const std::string literal = page.substr(page.find("writeln('") + 9);
  // find and rfind agree only when the tag occurs at most once, so the message added no tag of its
  // own.
  EXPECT_EQ(literal.find("</script>"), literal.rfind("</script>"));  // only the closing one
  EXPECT_EQ(literal.find('\r'), literal.rfind('\r'));               // only the closing line's
  EXPECT_EQ(page.find("alert(1)</script>"), std::string::npos);
}

TEST_F(KVServerMessages, TheDispatcherWritesTheTimeOutPageInsideTheCallbackReplyOnly) {
  // Both requests name a session that was never registered, so each takes the time-out path.
  const auto get = [this](const std::string& ATarget, const std::string& ABody) {
    return Dispatch(*Server, BrowserRequest("POST", ATarget, {{"Cookie", "KV_CookieCheck_=Enabled; KV_CustomTrackID=nosuchsession; Korvella_Shop=nosuchsession_3"}}, ABody, kChromeAgent,
                                            "10.0.0.7"));
  };
  const TExchange submit = get("/$/", "KV_SessionID_=nosuchsession&KV_TrackID_=3");
  EXPECT_EQ(submit.Status(), 500);
  EXPECT_NE(submit.Body().find("A time-out has occurred"), std::string::npos);
  EXPECT_TRUE(submit.Body().starts_with("<html><head><script>"));
  // The callback gets the same 500, but its body is framed by a response element instead of the
  // script page.
  const TExchange callback = get("/$/callback?callback=X.Click", "KV_SessionID_=nosuchsession&KV_TrackID_=3");
  EXPECT_EQ(callback.Status(), 500);
  EXPECT_TRUE(callback.Body().starts_with("<response><html>"));
  EXPECT_TRUE(callback.Body().ends_with("</html></response>"));
}

}  // namespace
}  // namespace korvella::test
