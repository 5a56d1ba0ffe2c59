// The dispatcher's own helpers: the command-word table, the internet date text and the time-zone bias, redirects,
// the KVTop script text, the Basic credentials of a request and the page-form class chosen by a page name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>

#include "Lib/core/KVGlobal.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/server/KVServer.h"
#include "platform/classes/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/web/MemoryWeb.h"

namespace korvella::test {
namespace {

// ---- command words -----------------------------------------------------------------------------------------------

struct TWordCase {
  const char* Word;
  TCmdCondition Command;
};

// Each row pairs a word with the command it should select. The mixed-case rows check that the
// lookup ignores case. "JS" and "JAVASCRIPT" both select cmdJs. The empty word selects cmdStart,
// while "START" selects cmdForcedStart.
TEST(KVServerCommandWords, EveryWordSelectsItsCommandWhateverItsCase) {
  const TWordCase cases[] = {
      {"RESIZE", cmdResize},   {"resize", cmdResize},     {"UPDATE", cmdUpdate},
      {"UPLOAD", cmdUpload},   {"CACHE", cmdCache},       {"GFX", cmdGfx},
      {"JS", cmdJs},           {"js", cmdJs},             {"JAVASCRIPT", cmdJs},
      {"FILES", cmdFiles},     {"Files", cmdFiles},       {"FILESNC", cmdFilesNC},
      {"filesNC", cmdFilesNC}, {"STOP", cmdStop},         {"CSS", cmdCSS},
      {"CALL", cmdCall},       {"CALLBACK", cmdCallback}, {"callBack", cmdCallback},
      {"", cmdStart},          {"PING", cmdPing},         {"ping", cmdPing},
      {"START", cmdForcedStart}, {"AUTHENTICATION", cmdAuthentication},
  };
  // The word is streamed in quotes, so an empty or space-padded word stays visible in a failure
  // message.
  for (const TWordCase& c : cases) EXPECT_EQ(CommandOfWord(c.Word), c.Command) << "'" << c.Word << "'";
}

// The rows " PING" and "JS " show that the lookup does not trim spaces before comparing.
TEST(KVServerCommandWords, WordsThatAreOnlyPrefixesOrInternalNamesAreUnknown) {
  // A word must equal a table entry: "FILESNC" is not "FILES", "CALLBACKS" is not "CALLBACK", and the internal
  // commands have no word at all.
  for (const char* word : {"FILESN", "CALLBACKS", "STARTS", "REENTRY", "NEWTYPE", "EXEC", "FOO", " PING", "JS "})
    EXPECT_EQ(CommandOfWord(word), cmdUnknown) << "'" << word << "'";
}

// A few enumerators are pinned to their numbers, so inserting or reordering enumerators fails
// here.
TEST(KVServerCommandWords, TheCommandOrderIsTheEnumerationOrder) {
  EXPECT_EQ(cmdUnknown, 0);
  EXPECT_EQ(cmdReentry, 1);
  EXPECT_EQ(cmdPing, 15);
  EXPECT_EQ(cmdNewType, 17);
  EXPECT_EQ(cmdAuthentication, 19);
}

// ---- time zone and internet dates -----------------------------------------------------------------------------------

// Runs the test body with the C library's time zone set to Zone, and puts the previous zone back.
class TZoneScope {
 public:
  // Any previous TZ text is kept before it is overwritten. tzset makes the C library reread TZ, so
  // later local-time conversions use the new zone.
  explicit TZoneScope(const char* Zone) {
    if (const char* old = std::getenv("TZ")) FOld = old;
    setenv("TZ", Zone, 1);
    tzset();
  }
  // Puts back the previous TZ, or removes it when there was none, and calls tzset again so the
  // following tests see the original zone.
  ~TZoneScope() {
    if (FOld)
      setenv("TZ", FOld->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  // Empty when TZ was unset, which is a different state from TZ set to an empty string.
  std::optional<std::string> FOld;
};

// The bias is expressed in days and is positive west of Greenwich. EST5 is five hours behind
// universal time, so 300 minutes, which is 300/1440 ≈ 0.2083 of a day. JST-9 gives a negative
// value, and IST-5:30 checks that a half-hour offset (−330/1440) is not rounded away.
TEST(KVServerTimeZone, TheBiasTurnsLocalTimeIntoUniversalTime) {
  const struct {
    const char* Zone;
    int BiasMinutes;
  } cases[] = {{"UTC0", 0}, {"EST5", 300}, {"JST-9", -540}, {"IST-5:30", -330}};
  for (const auto& c : cases) {
    // Each row gets its own scope, so the zone is restored before the next row sets another one.
    TZoneScope zone(c.Zone);
    // EXPECT_DOUBLE_EQ allows a few units in the last place, which covers the division by 1440.
    EXPECT_DOUBLE_EQ(TKVServer::TimeZoneBias(), c.BiasMinutes / 1440.0) << c.Zone;
  }
}

// Under this POSIX rule daylight time runs from the second Sunday of March to the first Sunday of
// November. So July and January of the same year are converted with different offsets: four hours
// in July, five in January.
TEST(KVServerInternetDate, GMTConvertsWithTheOffsetOfThatDate) {
  TZoneScope zone("EST5EDT,M3.2.0,M11.1.0");
  const struct {
    TDateTime Local;
    const char* Expected;
  } cases[] = {
      // Summer: four hours behind; winter: five. The day has no leading zero.
      {EncodeDateTime(2024, 7, 4, 12, 0, 0, 0), "Thu, 4 Jul 2024 16:00:00 GMT"},
      {EncodeDateTime(2024, 1, 15, 12, 0, 0, 0), "Mon, 15 Jan 2024 17:00:00 GMT"},
      // The conversion crosses midnight and the year.
      {EncodeDateTime(2024, 12, 31, 22, 30, 5, 0), "Wed, 1 Jan 2025 03:30:05 GMT"},
  };
  // true asks for GMT output; each local time is read in the zone set above, so 12:00 in July
  // becomes 16:00.
  for (const auto& c : cases) EXPECT_EQ(TKVServer::DateTimeToInternetStr(c.Local, true), c.Expected);
}

// With false the value is formatted as given, with no zone conversion even under a non-UTC zone,
// and the offset is written as +0000 instead of GMT.
TEST(KVServerInternetDate, LocalTextKeepsTheValueAndSaysPlusZero) {
  TZoneScope zone("EST5EDT,M3.2.0,M11.1.0");
  // Hours, minutes and seconds keep two digits each, while the day of the month does not.
  EXPECT_EQ(TKVServer::DateTimeToInternetStr(EncodeDateTime(2024, 7, 4, 9, 5, 7, 0), false),
            "Thu, 4 Jul 2024 09:05:07 +0000");
  EXPECT_EQ(TKVServer::DateTimeToInternetStr(EncodeDateTime(1994, 11, 6, 8, 49, 37, 0), false),
            "Sun, 6 Nov 1994 08:49:37 +0000");
}

// ---- redirects and script texts ---------------------------------------------------------------------------------------

constexpr const char* kKVTop =
    "function KVTop(){ \r\n  if ((parent != self) && (parent != null) ) {\r\n    try {\r\n      return "
    "parent.KVTop();\r\n    } catch (e) {\r\n      return window;\r\n    }\r\n  } else {\r\n    return window;\r\n  "
    "}\r\n}\r\n";

// The script text is compared byte for byte, including its CRLF line breaks. The partial redirect
// wraps KVTop in a script element and assigns the target to the location of the window KVTop
// returns.
TEST(KVServerScripts, KVTopAndThePartialRedirectAreExact) {
  // KVTop climbs through parent frames until it reaches a window with no parent, or one whose
  // parent call throws, and returns that window.
  EXPECT_EQ(TKVServer::KVTop, kKVTop);
  // This target contains no quote or angle bracket, so it must appear unchanged inside the string
  // literal.
  EXPECT_EQ(TKVServer::RedirectAsPartial("/shop/index.html?a=1"),
            std::string("<html>\r\n<head>\r\n<script>\r\n") + kKVTop +
                " KVTop().window.location.href = \"/shop/index.html?a=1\";</script>\r\n</head></html>");
}

// The target tries to close the JavaScript string with a quote and the script element with a
// closing tag.
TEST(KVServerScripts, APartialRedirectCannotEndItsStringOrScript) {
  const std::string page = TKVServer::RedirectAsPartial("x\";alert(1);//</script><script>alert(2)");
  const std::string head = "location.href = \"";
  // rfind takes the last quote-semicolon-script closing, so a copy of that text inside the target
  // cannot be taken as the end of the literal.
  const std::size_t start = page.find(head) + head.size();
  const std::size_t end = page.rfind("\";</script>");
  ASSERT_LT(start, end);
  // The quote becomes backslash-quote, and each "<" or ">" becomes \x3C or \x3E. Neither the
  // JavaScript string nor the HTML script element can therefore end early.
  EXPECT_EQ(page.substr(start, end - start), "x\\\";alert(1);//\\x3C/script\\x3E\\x3Cscript\\x3Ealert(2)");
}

// Builds an in-memory request and a response bound to it. TearDown resets the global application
// type, so a test that switches it does not affect later tests.
class KVServerRedirect : public ::testing::Test {
 protected:
  void TearDown() override { GAppType = atStandAlone; }
  TMemoryWebRequest Request{"GET", "/"};
  TMemoryWebResponse Response{Request};
};

// In stand-alone mode the redirect is sent at once: the captured output holds the 302 status and
// the Location header.
TEST_F(KVServerRedirect, AStandAloneProgramSendsTheRepliesOwnRedirect) {
  TKVServer::SendRedirect("http://example.com/next", Response);
  EXPECT_TRUE(Response.Sent());
  EXPECT_EQ(Response.Captured().StatusCode, 302);
  EXPECT_EQ(Response.Captured().Header("Location"), "http://example.com/next");
}

// Under atISAPI the response is only prepared. Status, reason and a custom Location header are
// set, but Sent stays false.
TEST_F(KVServerRedirect, AWebServerExtensionSetsTheHeaderAndLeavesSendingToTheHost) {
  GAppType = atISAPI;
  TKVServer::SendRedirect("http://example.com/next", Response);
  EXPECT_FALSE(Response.Sent());
  EXPECT_EQ(Response.StatusCode, 302);
  EXPECT_EQ(Response.ReasonString, "Redirecting");
  EXPECT_EQ(Response.CustomHeaders.Values("Location"), "http://example.com/next");
}

// ---- credentials ----------------------------------------------------------------------------------------------------

TEST(KVServerCredentials, BasicCredentialsAndServerVariables) {
  // Decoding table for the hook below; any text not in the table decodes to an empty string.
  const std::map<std::string, std::string> decoded{
      {"dXNlcjpwYXNz", "user:pass"}, {"bm9jb2xvbg==", "nocolon"}, {"YTpiOmM=", "a:b:c"}};
  // GMimeDecoder is a global hook. The lambda captures this local map by reference, so the hook
  // must be cleared before the test returns.
  GMimeDecoder = [&decoded](const std::string& AText) {
    const auto found = decoded.find(AText);
    return found == decoded.end() ? std::string() : found->second;
  };
  // The scheme word matches in any case, and only "Basic" is read. Without an Authorization
  // header, the server variables Auth_User and Auth_Pass supply the credentials.
  const struct {
    THTTPHeaders Headers;
    const char* User;
    const char* Pass;
  } cases[] = {
      {{{"Authorization", "Basic dXNlcjpwYXNz"}}, "user", "pass"},
      {{{"Authorization", "basic dXNlcjpwYXNz"}}, "user", "pass"},
      // Without ":" the whole text is the user name; only the first ":" separates.
      {{{"Authorization", "Basic bm9jb2xvbg=="}}, "nocolon", ""},
      {{{"Authorization", "Basic YTpiOmM="}}, "a", "b:c"},
      {{{"Authorization", "Bearer dXNlcjpwYXNz"}}, "", ""},
      {{}, "", ""},
      {{{"Auth_User", "bob"}, {"Auth_Pass", "secret"}}, "bob", "secret"},
  };
  for (const auto& c : cases) {
    // Each row builds a fresh request from its own headers, with fresh output strings.
    TMemoryWebRequest request("GET", "/", c.Headers);
    std::string user, pass;
    TKVServer::GetUserPass(request, user, pass);
    EXPECT_EQ(user, c.User);
    EXPECT_EQ(pass, c.Pass);
  }
  // Cleared so that no later call reaches a lambda that refers to the map destroyed at the end of
  // this test.
  GMimeDecoder = nullptr;
}

// With the hook null the Authorization header is skipped, and both outputs stay empty even though
// the header is well formed.
TEST(KVServerCredentials, WithoutADecoderBasicCredentialsAreNotRead) {
  GMimeDecoder = nullptr;
  TMemoryWebRequest request("GET", "/", {{"Authorization", "Basic dXNlcjpwYXNz"}});
  std::string user, pass;
  TKVServer::GetUserPass(request, user, pass);
  EXPECT_EQ(user, "");
  EXPECT_EQ(pass, "");
}

// ---- page form class --------------------------------------------------------------------------------------------------

int GPageFormsMade = 0;
// Counts InitControl calls per test class, which shows whether choosing a page class made an
// instance.
int GOthersMade = 0;

// Registered as a form type in SetUp; TMAINPAGE derives from it, so TMAINPAGE passes the form
// check.
class TPageTestBaseForm : public TKVBaseForm {
 public:
  KV_CLASS(TPageTestBaseForm, TKVBaseForm)
};
// Matched by page words both without and with its leading "T", as the tests below show with
// "MAINPAGE.HTML" and "TMAINPAGE.kvp".
class TMAINPAGE : public TPageTestBaseForm {
 public:
  KV_CLASS(TMAINPAGE, TPageTestBaseForm)
 protected:
  // Runs the inherited initialization first and then counts, so GPageFormsMade equals the number
  // of instances initialised.
  void InitControl() override {
    inherited::InitControl();
    ++GPageFormsMade;
  }
};
// Registered as a class, but it derives from TComponent rather than from a registered form type.
class TNOTAFORM : public TComponent {
 public:
  KV_CLASS(TNOTAFORM, TComponent)
 protected:
  void InitControl() override {
    inherited::InitControl();
    ++GOthersMade;
  }
};

class KVServerPageForm : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registering the classes makes them findable by name, and registering the base as a form type
    // is what lets TMAINPAGE count as a form.
    RegisterClasses({&TMAINPAGE::StaticClass(), &TNOTAFORM::StaticClass()});
    RegisterKVFormType(&TPageTestBaseForm::StaticClass());
    GPageFormsMade = GOthersMade = 0;
  }
  // Undoes every registration made in SetUp and restores stPage, so each test starts with the same
  // registry and server mode.
  void TearDown() override {
    UnRegisterClass(&TMAINPAGE::StaticClass());
    UnRegisterClass(&TNOTAFORM::StaticClass());
    std::erase(GKVFormTypes, &TPageTestBaseForm::StaticClass());
    GServerType = stPage;
  }
  // Sets the server mode, builds a request whose only field is the script name, lets
  // DoTemplateReference handle the word, and then reads the class it chose.
  TClass Choose(TKVServerType AType, std::string AWord, std::string AScriptName = "") {
    GServerType = AType;
    TWebRequestInfo info;
    info.ScriptName = std::move(AScriptName);
    TMemoryWebRequest request(info);
    TKVServer::DoTemplateReference(request, AWord);
    return TKVServer::PageFormClass();
  }
};

TEST_F(KVServerPageForm, APageNameChoosesItsRegisteredFormClass) {
  EXPECT_EQ(Choose(stApplication, "MAINPAGE.HTML"), &TMAINPAGE::StaticClass());
  EXPECT_EQ(GPageFormsMade, 1);  // one instance is made and freed at once
  // The "T" prefix and a lower-case ".kvp" extension select the same class.
  EXPECT_EQ(Choose(stApplication, "TMAINPAGE.kvp"), &TMAINPAGE::StaticClass());
  // Page mode takes the script name without its first two segments, and only when the word is empty.
  EXPECT_EQ(Choose(stPage, "", "/scripts/mainpage.html"), &TMAINPAGE::StaticClass());
  // In page mode a non-empty word is not looked at, and the script name here names another page,
  // so no class is chosen.
  EXPECT_EQ(Choose(stPage, "MAINPAGE.HTML", "/scripts/other.html"), nullptr);
}

// A .TXT extension, a missing extension and an unregistered name all leave the class null, and
// none of them makes an instance.
TEST_F(KVServerPageForm, OtherExtensionsAndUnknownNamesChooseNothing) {
  EXPECT_EQ(Choose(stApplication, "MAINPAGE.TXT"), nullptr);
  EXPECT_EQ(Choose(stApplication, "MAINPAGE"), nullptr);
  EXPECT_EQ(Choose(stApplication, "NOSUCHPAGE.HTML"), nullptr);
  EXPECT_EQ(GPageFormsMade, 0);
}

// The name resolves to a registered class, but the class is no form, so it is refused before any
// instance exists; GOthersMade stays 0.
TEST_F(KVServerPageForm, ARequestCannotMakeAnInstanceOfAClassThatIsNoForm) {
  EXPECT_EQ(Choose(stApplication, "NOTAFORM.HTML"), nullptr);
  EXPECT_EQ(GOthersMade, 0);
}

// A word that selects nothing, following one that did, returns null. The choice is therefore
// cleared on each call rather than carried over.
TEST_F(KVServerPageForm, EachRequestStartsWithoutAPageFormClass) {
  ASSERT_EQ(Choose(stApplication, "MAINPAGE.HTML"), &TMAINPAGE::StaticClass());
  EXPECT_EQ(Choose(stApplication, "PING"), nullptr);
}

}  // namespace
}  // namespace korvella::test
