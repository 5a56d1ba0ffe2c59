// The content handlers as the dispatcher reaches them: the registry by extension, pages through templates and
// passes with a running server controller, the RSS feed (checked byte for byte and parsed), the alternate link,
// the application's tags, and the traversal table: nothing outside the content folder is reachable through it.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <stdlib.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Lib/content/KVContentBase.h"
#include "Lib/content/KVContentHTML.h"
#include "Lib/content/KVContentRSS.h"
#include "Lib/core/KVUtils.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/server/KVServerControllerTestSupport.h"

namespace korvella::test {
namespace {

// Runs in a zone three hours east of Greenwich, so that local and universal times differ.
class TEastZone {
 public:
  TEastZone() {
    const char* old = std::getenv("TZ");
    FHad = old != nullptr;
    if (FHad) FOld = old;
    ::setenv("TZ", "XST-3", 1);
    ::tzset();
  }
  ~TEastZone() {
    if (FHad)
      ::setenv("TZ", FOld.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  bool FHad = false;
  std::string FOld;
};

class KVContentHandlersTest : public ControllerFixture, public TContentFolder {
 protected:
  using TContentFolder::Root;

  void SetUp() override {
    ControllerFixture::SetUp();
    FinalizeKVContentBase();
    InitializeKVContentBase();
    // The controller's content folder is the application folder's "wwwroot/"; the pages go there.
    FController = Make<TPlainController>();
    // The name the links of these pages and feeds name, whatever host the requests name.
    FController->PublicHost = "example.com";
    Root = FController->ContentPath();
    std::filesystem::create_directories(Root);
  }
  void TearDown() override {
    FController.reset();
    FinalizeKVContentBase();
    ControllerFixture::TearDown();
  }

  // The reply body the handler of the file's extension gives; "<unhandled>" / "<nothing>" otherwise.
  std::string Serve(const std::string& AName, TWebRequest& ARequest) {
    std::unique_ptr<TStream> stream;
    if (!TKVContentBase::ProcessFile(ARequest, Root + AName, nullptr, stream)) return "<unhandled>";
    if (!stream) return "<nothing>";
    stream->SetPosition(0);
    return stream->ReadBytesAsString(stream->Size());
  }
  std::string Serve(const std::string& ATarget, const std::string& AName, int APort = 80,
                    const std::string& AHost = "example.com") {
    auto request = Request(ATarget, {{"Host", AHost}}, APort);
    return Serve(AName, *request);
  }

  // Twelve news documents n01 ... n12, written an hour apart, and the page that lists them.
  void News() {
    for (int i = 1; i <= 12; ++i) {
      const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
      Write("news/n" + n + ".html", "<html><head><title>News " + n + " & more</title></head><body>x</body></html>");
      SetTime("news/n" + n + ".html", 1700000000 + i * 3600);
    }
    Write("news/index.html",
          "<html><head><title>News</title></head><body>"
          "{%Enum.List ID=\"News\" Title=\"Our 'News'\" SortBy=\"Doc.Name\" SortOrder=\"Desc\" "
          "ExcludeIndex=\"True\" Text=\"{%Doc.Title%}\" Type=\"Bullet\" MaxItems=\"10\"%}"
          "{%Enum.List ID=\"Default\" Match=\"n0?.html\" Type=\"Delim\"%}"
          "</body></html>");
  }

  TOwned<TPlainController> FController;
};

TEST_F(KVContentHandlersTest, HandlersAreFoundByTheExtensionInAnyCase) {
  Write("Index.HTML", "<html><body>{%Doc.FullName%}</body></html>");
  Write("a.txt", "text");
  Write("dir.d/noext", "x");
  auto request = Request("/");
  EXPECT_EQ(Serve("Index.HTML", *request), "<html><body>Index.HTML</body></html>\r\n");
  EXPECT_EQ(Serve("a.txt", *request), "<unhandled>");
  EXPECT_EQ(Serve("dir.d/noext", *request), "<unhandled>");
  EXPECT_EQ(Serve("missing.htm", *request), "<nothing>");  // a page that is not there: no body, so a 404

  // An extension keeps its first handler; only handler classes can be registered.
  TKVContentBase::AddType(".HTML", &TKVContentRSS::StaticClass());
  EXPECT_EQ(Serve("Index.HTML", *request), "<html><body>Index.HTML</body></html>\r\n");
  EXPECT_THROW(TKVContentBase::AddType(".x", &TKVTag::StaticClass()), EKVException);
  EXPECT_THROW(TKVContentBase::AddType(".x", &TKVContentBase::StaticClass()), EKVException);
}

TEST_F(KVContentHandlersTest, ThePageHandlerRunsTemplatesAndPassesWithTheApplicationsTags) {
  FController->OnUserTag = [](const std::string& AName, TStrings& AParams, TStringStream& AOutput) {
    AOutput.WriteString("user " + AName + " " + AParams.Values("p"));
  };
  FController->OnSessionTag = [](TKVApplication* ASession, const std::string& AName, TStrings&,
                                 TStringStream& AOutput) {
    AOutput.WriteString(std::string(ASession == nullptr ? "no session " : "session ") + AName);
  };
  Write("#Tmplt.Default.html", "<html><head><title>{%Doc.Title%}</title></head><body>{%Doc.Body%}</body></html>");
  Write("p.html", "<html><head><title>T</title></head><body>[{%User.Who p=\"1\"%}][{%Session.Id%}]</body></html>");
  EXPECT_EQ(Serve("/p.html", "p.html"), "<html><head><title>T</title></head><body>[  user Who 1][no session Id]</body></html>");
}

TEST_F(KVContentHandlersTest, TheFeedPublishesOnePageOfTheEnumerationAsRSS) {
  const TEastZone zone;
  News();
  const std::string feed = Serve("/news/index.rss?RSS.ID=News&RSS.Page=1&RSS.MaxItems=2", "news/index.rss");
  EXPECT_EQ(feed,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Our 'News'</title>"
            "<link>http://example.com:80</link><description>Our 'News'</description>"
            "<item><title>News 02 &amp; more</title><link>http://example.com:80/news/n02.html</link>"
            "<description>News 02 &amp; more</description><pubDate>Wed, 15 Nov 2023 00:13:20 GMT</pubDate></item>"
            "<item><title>News 01 &amp; more</title><link>http://example.com:80/news/n01.html</link>"
            "<description>News 01 &amp; more</description><pubDate>Tue, 14 Nov 2023 23:13:20 GMT</pubDate></item>"
            "</channel></rss>");
  pugi::xml_document parsed;
  ASSERT_TRUE(parsed.load_string(feed.c_str()));
  EXPECT_EQ(std::string(parsed.child("rss").child("channel").child("item").child_value("title")), "News 02 & more");

  // Items 11 to 20 of the enumeration, cut from the ascending order and written largest name first.
  const std::string second = Serve("/news/index.rss?RSS.ID=News&RSS.Page=2&RSS.MaxItems=10", "news/index.rss");
  ASSERT_TRUE(parsed.load_string(second.c_str()));
  std::string titles;
  for (const pugi::xml_node item : parsed.child("rss").child("channel").children("item"))
    titles += std::string(item.child_value("title")) + ";";
  EXPECT_EQ(titles, "News 12 & more;News 11 & more;");
}

TEST_F(KVContentHandlersTest, TheFeedFindsItsTagByTheExactID) {
  News();
  auto titles = [this](const std::string& ATarget) {
    pugi::xml_document parsed;
    const std::string feed = Serve(ATarget, "news/index.rss");
    if (!parsed.load_string(feed.c_str())) return "<" + feed + ">";
    std::string text = parsed.child("rss").child("channel").child_value("title") + std::string(":");
    for (const pugi::xml_node item : parsed.child("rss").child("channel").children("item"))
      text += std::string(item.child_value("link")).substr(27) + ";";
    return text;
  };
  EXPECT_EQ(titles("/news/index.rss"),
            "Default:n01.html;n02.html;n03.html;n04.html;n05.html;n06.html;n07.html;n08.html;n09.html;");
  // A feed the page does not publish, or of a page that does not exist, is no feed: no body, so a 404.
  EXPECT_EQ(titles("/news/index.rss?RSS.ID=news"), "<<nothing>>");
  EXPECT_EQ(titles("/news/index.rss?RSS.ID=Nothing"), "<<nothing>>");
  EXPECT_EQ(Serve("/news/none.rss", "news/none.rss"), "<nothing>");
  // Paging numbers from the query are clamped; they cannot overflow.
  EXPECT_EQ(titles("/news/index.rss?RSS.ID=News&RSS.Page=9223372036854775807&RSS.MaxItems=9223372036854775807"),
            "Our 'News':");
  Write("news/old.htm", "{%Enum.List ID=\"Default\" Match=\"n01.html\"%}");
  EXPECT_NE(Serve("/news/old.rss", "news/old.rss").find("/news/n01.html</link>"), std::string::npos);
}

// Paging numbers in a feed's address are the visitor's: one that is no whole number in range is refused as a bad
// request (400), never a failure of the page. The page's own numbers are the author's and fail the page.
TEST_F(KVContentHandlersTest, AVisitorsPagingNumbersMustBeWholeNumbersInRange) {
  News();
  const struct {
    const char* Query;
    const char* Failure;  // "": a feed
  } cases[] = {
      {"RSS.MaxItems=abc", "EKVBadRequest: RSS.MaxItems must be a whole number of at least 0"},
      {"RSS.Page=x&RSS.MaxItems=2", "EKVBadRequest: RSS.Page must be a whole number of at least 1"},
      {"RSS.Page=99999999999999999999&RSS.MaxItems=2", "EKVBadRequest: RSS.Page must be a whole number of at least 1"},
      {"RSS.Page=-9223372036854775807&RSS.MaxItems=3", "EKVBadRequest: RSS.Page must be a whole number of at least 1"},
      {"RSS.Page=0&RSS.MaxItems=3", "EKVBadRequest: RSS.Page must be a whole number of at least 1"},
      {"RSS.MaxItems=-1", "EKVBadRequest: RSS.MaxItems must be a whole number of at least 0"},
      {"RSS.MaxItems=+3", "EKVBadRequest: RSS.MaxItems must be a whole number of at least 0"},
      {"RSS.MaxItems=%203", "EKVBadRequest: RSS.MaxItems must be a whole number of at least 0"},
      {"RSS.MaxItems=1.5", "EKVBadRequest: RSS.MaxItems must be a whole number of at least 0"},
      {"RSS.MaxItems=&RSS.Page=", ""},
      {"RSS.MaxItems=007&RSS.Page=1", ""},
  };
  for (const auto& c : cases) {
    std::string feed;
    const std::string failure =
        Failure([&] { feed = Serve(std::string("/news/index.rss?RSS.ID=News&") + c.Query, "news/index.rss"); });
    EXPECT_EQ(failure, c.Failure) << c.Query;
    if (*c.Failure == 0) {
      EXPECT_NE(feed.find("<rss version=\"2.0\">"), std::string::npos) << c.Query;
    }
  }
  Write("news/author.html", "{%Enum.List ID=\"A\" MaxItems=\"ten\"%}");
  EXPECT_EQ(Failure([&] { Serve("/news/author.html", "news/author.html"); }).substr(0, 14), "EConvertError:");
}

// A title is HTML text: the feed carries the text it stands for, escaped once, as a feed reader and a validating
// XML parser read it.
TEST_F(KVContentHandlersTest, FeedTitlesAreTheTextTheirPagesTitlesShow) {
  const struct {
    const char* Title;  // as the page's title element holds it
    const char* Text;   // as a reader shows it
  } cases[] = {
      {"A &amp; B", "A & B"},
      {"Caf&eacute; &#8217;n&#x2019; cr&egrave;me", "Café ’n’ crème"},
      {"R&D; &bogus; &#0; &#xD800;", "R&D; &bogus; &#0; &#xD800;"},
      {"Fish & Chips", "Fish & Chips"},
      {"&lt;3 &quot;quoted&quot;", "<3 \"quoted\""},
  };
  std::string expected;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Write("blog/p" + std::to_string(i) + ".html",
          std::string("<html><head><title>") + cases[i].Title + "</title></head><body></body></html>");
    expected += std::string(cases[i].Text) + "\n";
  }
  Write("blog/index.html", "{%Enum.List ID=\"Blog\" Match=\"p*.html\" SortBy=\"Doc.Name\"%}");
  const std::string feed = Serve("/blog/index.rss?RSS.ID=Blog", "blog/index.rss");
  const std::string file = Base + "feed.xml";
  std::ofstream(file, std::ios::binary) << feed;
  EXPECT_EQ(std::system(("xmllint --noout " + file).c_str()), 0) << feed;
  // Debian's interpreter, which has Debian's feed reader.
  const std::string reader = "/usr/bin/python3 -c 'import feedparser, sys\nfor e in feedparser.parse(sys.argv[1]).entries: "
                             "print(e.title)' " + file + " > " + Base + "titles.txt";
  ASSERT_EQ(std::system(reader.c_str()), 0);
  std::ifstream titles(Base + "titles.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(titles), {}), expected) << feed;
}

// An author's mistake fails the page with the text the visitor's error page shows, and the log names the file and
// line of the tag: in the page, its template or a fragment. Mistakes that only make a tag write nothing are logged
// with their file and line too.
TEST_F(KVContentHandlersTest, AnAuthorsMistakeIsLoggedWithTheFileAndLineOfItsTag) {
  std::vector<std::string> log;
  GWarningProc = [&log](const std::string& AMsg) { log.push_back(AMsg); };
  struct TRestore {
    ~TRestore() { GWarningProc = nullptr; }
  } restore;
  Write("#Box.html", "<body>\nbox\n{%Sys.Yeer%}</body>");
  Write("#Tmplt.Broken.html", "<html><body>\n{%Doc.Body%}\n{%Enum.Lst%}</body></html>");
  Write("tpl#.cfg", "[Template]\nName=Broken\n");
  const struct {
    const char* File;
    const char* Page;
    const char* Failure;  // "": the page is served
    const char* Log;
  } cases[] = {
      {"p.html", "<html><body>\nline\n  {%Sys.Yeer%}\n</body></html>", "EKVException: Unkonwn system variable: Yeer",
       "Content page p.html, line 3: Unkonwn system variable: Yeer"},
      {"p.html", "<body>\n{%Enum.Lst%}</body>", "EKVException: Unkonwn Enum tag name: Lst",
       "Content page p.html, line 2: Unkonwn Enum tag name: Lst"},
      {"p.html", "<body>\n\n{%Doc.Title\n</body>", "EKVException: Parsing error",
       "Content page p.html, line 3: Parsing error"},
      {"p.html", "<body>\n{%Doc.Title%x</body>", "EParserError: Parser error",
       "Content page p.html, line 2: Parser error"},
      {"p.html", "<body>{%Var.Box%}</body>", "EKVException: Unkonwn system variable: Yeer",
       "Content page #Box.html, line 3: Unkonwn system variable: Yeer"},
      {"tpl.html", "<body>ok</body>", "EKVException: Unkonwn Enum tag name: Lst",
       "Content page #Tmplt.Broken.html, line 3: Unkonwn Enum tag name: Lst"},
      {"p.html", "<body>\n{%Var.Autor%}</body>", "",
       "Content page p.html, line 2: the variable \"Autor\" has no value: no line of \"p#.var\" names it and no "
       "fragment \"#Autor.html\" or \"#Autor.txt\" is found"},
      {"p.html", "<body>\n\n{%Foo.Bar%}</body>", "",
       "Content page p.html, line 3: the tag type \"Foo\" is unknown: the tag writes nothing"},
      {"p.html", "<body>{%Dir.Name%}</body>", "",
       "Content page p.html, line 1: Dir tags are answered only in the item text of an enumeration: the tag writes "
       "nothing"},
  };
  for (const auto& c : cases) {
    log.clear();
    Write(c.File, c.Page);
    const std::string failure = Failure([&] { Serve(std::string("/") + c.File, c.File); });
    EXPECT_EQ(failure, c.Failure) << c.Page;
    EXPECT_EQ(log, std::vector<std::string>{c.Log}) << c.Page;
  }
}

// Fragments that include each other many times over fail the page with the author's error once the page's includes
// are spent, long before their expansion could cost the server seconds.
TEST_F(KVContentHandlersTest, APagesIncludesAreBoundedInAll) {
  GWarningProc = [](const std::string&) {};
  struct TRestore {
    ~TRestore() { GWarningProc = nullptr; }
  } restore;
  // Each fragment includes the next twice: 2^15 includes unbounded.
  for (int i = 0; i < 15; ++i)
    Write("#F" + std::to_string(i) + ".txt",
          "fragment " + std::to_string(i) + " {%Var.F" + std::to_string(i + 1) + "%}{%Var.F" + std::to_string(i + 1) +
              "%}");
  Write("#F15.txt", "end");
  Write("bomb.html", "<body>{%Var.F0%}</body>");
  EXPECT_EQ(Failure([&] { Serve("/bomb.html", "bomb.html"); }),
            "EKVException: Fragments are included more than 1000 times at #F13.txt");
  // A fragment's results count in bytes as well.
  std::string big;
  for (int i = 0; i < 64 * 1024; ++i) big += "16 bytes of it. ";
  Write("#Big.txt", big);
  std::string page = "<body>";
  for (int i = 0; i < 17; ++i) page += "{%Var.Big%}";
  Write("big.html", page + "</body>");
  EXPECT_EQ(Failure([&] { Serve("/big.html", "big.html"); }),
            "EKVException: Fragments expand to more than 16777216 bytes at #Big.txt");
  // Within the budget a page includes as often as it likes (F7 includes 510 fragments below it).
  Write("fine.html", "<body>{%Var.F7%}</body>");
  EXPECT_EQ(Failure([&] { Serve("/fine.html", "fine.html"); }), "");
}

// The Host header's port is not written twice, and the links name the port the request came in on.
TEST_F(KVContentHandlersTest, FeedLinksCarryThePortOnce) {
  News();
  const std::string feed = Serve("/news/index.rss?RSS.ID=News&RSS.MaxItems=1", "news/index.rss", 8080, "example.com:8080");
  EXPECT_NE(feed.find("<link>http://example.com:8080/news/n01.html</link>"), std::string::npos) << feed;
  EXPECT_EQ(feed.find("8080:8080"), std::string::npos);
}

// Without a public host, links name the request's Host only when it names this server; any other Host (a cache or
// a proxy keeps what it got) gives the address the request came in on.
TEST_F(KVContentHandlersTest, FeedAndAlternateLinksNeverNameAHostOfTheRequestsChoosing) {
  News();
  Write("news.html", "<html><head><title>N</title></head><body>{%Enum.List ID=\"News\"%}</body></html>");
  FController->PublicHost.clear();
  FController->BoundIP = "10.1.2.3";
  const struct {
    const char* Host;
    const char* Local;
    const char* Origin;
  } cases[] = {
      {"evil.example", "127.0.0.1", "http://127.0.0.1:8080"},
      {"evil.example", "::1", "http://[::1]:8080"},
      {"evil.example", "::ffff:192.168.7.8", "http://192.168.7.8:8080"},
      {"localhost", "127.0.0.1", "http://localhost:8080"},
      {"localhost", "192.168.7.8", "http://192.168.7.8:8080"},
      {"192.168.7.8", "192.168.7.8", "http://192.168.7.8:8080"},
      {"10.1.2.3", "192.168.7.8", "http://10.1.2.3:8080"},
      {"", "127.0.0.1", "http://127.0.0.1:8080"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Host) + " on " + c.Local);
    const auto request = [&c](const std::string& ATarget) {
      TWebRequestInfo info;
      info.Target = ATarget;
      info.ServerPort = 8080;
      info.Headers = {{"Host", std::string(c.Host) + ":8080"}};
      info.LocalAddr = c.Local;
      return std::make_unique<TMemoryWebRequest>(std::move(info));
    };
    const std::string feed = Serve("news/index.rss", *request("/news/index.rss?RSS.ID=News&RSS.MaxItems=1"));
    EXPECT_NE(feed.find(std::string("<link>") + c.Origin + "</link>"), std::string::npos) << feed;
    EXPECT_NE(feed.find(std::string("<link>") + c.Origin + "/news/n"), std::string::npos) << feed;
    const std::string page = Serve("news.html", *request("/news.html"));
    EXPECT_NE(page.find(std::string("href=\"") + c.Origin + "/news.rss?RSS.ID=News\""), std::string::npos) << page;
    EXPECT_EQ(page.find("evil"), std::string::npos);
  }
  // With a public host the links name it, whatever the request named.
  FController->PublicHost = "https://www.example.com/";
  auto request = Request("/news.html", {{"Host", "evil.example"}}, 8080);
  EXPECT_NE(Serve("news.html", *request).find("href=\"https://www.example.com/news.rss?RSS.ID=News\""),
            std::string::npos);
}

TEST_F(KVContentHandlersTest, AListWithAnIDAdvertisesItsFeedInTheHead) {
  const struct {
    const char* Tag;
    const char* Link;
  } cases[] = {
      {"{%Enum.List ID=\"News\" MaxItems=\"10\"%}",
       "<link rel=\"alternate\" type=\"application/rss+xml\" title=\"News\" "
       "href=\"http://example.com:80/news.rss?RSS.ID=News&amp;RSS.MaxItems=10\">"},
      {"{%Enum.List ID=\"Default\" MaxItems=\"5\" Page=\"2\" Title=\"A 'b' &lt;c&gt;\"%}",
       "<link rel=\"alternate\" type=\"application/rss+xml\" title=\"A &#39;b&#39; &lt;c&gt;\" "
       "href=\"http://example.com:80/news.rss?RSS.Page=2&amp;RSS.MaxItems=5\">"},
      {"{%Enum.List ID=\"a b&c\"%}",
       "<link rel=\"alternate\" type=\"application/rss+xml\" title=\"a b&amp;c\" "
       "href=\"http://example.com:80/news.rss?RSS.ID=a%20b%26c\">"},
      {"{%Enum.List%}", ""},
      {"{%Enum.ListDocs ID=\"X\"%}", ""},
  };
  for (const auto& c : cases) {
    Write("news.html", std::string("<html><head><title>N</title></head><body>") + c.Tag + "</body></html>");
    const std::string page = Serve("/news.html", "news.html");
    EXPECT_EQ(page.substr(0, page.find("<title>")), std::string("<html><head>") + c.Link) << c.Tag;
  }
  // Only "<head>" in exactly that case takes the link.
  Write("nohead.html", "<HEAD></HEAD>{%Enum.List ID=\"X\" Match=\"none\"%}");
  EXPECT_EQ(Serve("/nohead.html", "nohead.html"), "<HEAD></HEAD>  \r\n");
}

// In a web-server extension, URLs of entries and breadcrumbs go behind the current session's application URL base.
TEST_F(KVContentHandlersTest, AWebServerExtensionPutsTheSessionsURLBaseInFront) {
  const TKVBrowserType chrome{brChrome, brsNone};
  TOwned<TKVApplication> session(TKVApplication::Create(chrome, "agent", "10.0.0.1", "", "", "", nullptr, "/app/$"));
  session->AppURLBase = "/app/$";
  GGetWebApplicationThreadVar = [&session] { return session.get(); };
  GAppType = atISAPI;
  Write("news/a.html", "<html><head><title>A</title></head><body>{%Doc.URL%}|{%Enum.Breadcrumb%}|"
                       "{%Enum.List Match=\"a.html\" Text=\"{%Doc.URL%}\"%}</body></html>");
  EXPECT_EQ(Serve("/news/a.html", "news/a.html"),
            "<html><head><title>A</title></head><body>/app/news/a.html|<a href=\"/app/\">Home</a> &#187; "
            "<a href=\"/app/news\">news</a>|  /app/news/a.html</body></html>\r\n");
  GAppType = atStandAlone;
  EXPECT_NE(Serve("/news/a.html", "news/a.html").find("<body>/news/a.html|<a href=\"/\">Home</a>"), std::string::npos);
}

// A page served without a session (content pages need none) is still the application's: in a web-server extension its
// entries, breadcrumbs and feed links go behind the request's script name, once.
TEST_F(KVContentHandlersTest, AWebServerExtensionWithoutASessionPutsTheScriptNameInFront) {
  GGetWebApplicationThreadVar = [] { return static_cast<TKVApplication*>(nullptr); };
  GAppType = atISAPI;
  Write("news/a.html", "<html><head><title>A</title></head><body>{%Doc.URL%}|{%Enum.Breadcrumb%}|"
                       "{%Enum.List ID=\"N\" Match=\"a.html\" Text=\"{%Doc.URL%}\"%}</body></html>");
  TWebRequestInfo info;
  info.Target = "/app/news/a.html";
  info.ScriptName = "/app";
  info.Headers = {{"Host", "example.com"}};
  TMemoryWebRequest request(info);
  const std::string page = Serve("news/a.html", request);
  GAppType = atStandAlone;
  EXPECT_NE(page.find("<body>/app/news/a.html|<a href=\"/app/\">Home</a> &#187; <a href=\"/app/news\">news</a>|"
                      "  /app/news/a.html</body>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("href=\"http://example.com:80/app/news/a.rss?RSS.ID=N\""), std::string::npos) << page;
}

// Nothing outside the content folder is reachable through a page: enumeration paths, template names and links
// planted inside the folder are refused or ignored.
TEST_F(KVContentHandlersTest, NothingOutsideTheContentFolderIsReachable) {
  const std::string outside = Base + "outside/";
  std::filesystem::create_directories(outside);
  std::ofstream(outside + "secret.html") << "<html><head><title>SECRET</title></head><body>SECRET</body></html>";
  std::ofstream(outside + "#Tmplt.Evil.html") << "EVIL{%Doc.Body%}";
  std::ofstream(outside + "#Leak.html") << "<body>SECRET</body>";
  Write("list/ok.html", "<html><head><title>OK</title></head></html>");
  std::filesystem::create_directory_symlink(outside, Root + "linked");
  std::filesystem::create_symlink(outside + "secret.html", Root + "list/secret.html");
  std::filesystem::create_symlink(outside + "#Leak.html", Root + "#Leak.html");
  std::filesystem::create_symlink(outside + "#Tmplt.Evil.html", Root + "#Tmplt.Evil.html");

  const std::string illegal = "Exception: URL contains illegal characters.";
  const struct {
    const char* Page;
    const char* Shown;  // null: fails as illegal
  } cases[] = {
      {"{%Enum.List Path=\"../outside\"%}", nullptr},
      {"{%Enum.List Path=\"/../outside\"%}", nullptr},
      {"{%Enum.List Path=\"list/../../outside\"%}", nullptr},
      {"{%Enum.List Path=\"\\..\\outside\"%}", nullptr},
      {"{%Enum.List Path=\"/linked\"%}", nullptr},
      {"{%Enum.List Path=\"/list\" Type=\"Delim\"%}", "ok"},
      {"[{%Var.Leak%}]", "[]"},
  };
  for (const auto& c : cases) {
    Write("page.html", c.Page);
    std::string shown;
    const std::string failure = Failure([&] { shown = Serve("/page.html", "page.html"); });
    if (c.Shown == nullptr) {
      EXPECT_EQ(failure, illegal) << c.Page;
    } else {
      EXPECT_EQ(failure, "") << c.Page;
      EXPECT_EQ(Trim(shown), c.Shown) << c.Page;
    }
  }
  for (const char* config : {"[Template]\nName=Evil\n", "[Template]\nName=../../outside/#Tmplt.Evil\n"}) {
    Write("page#.cfg", config);
    Write("page.html", "<body>mine</body>");
    EXPECT_EQ(Serve("/page.html", "page.html"), "<body>mine</body>\r\n") << config;
  }
}

}  // namespace
}  // namespace korvella::test
