// The page processor: its three passes, request values, variables and fragments, system values in the regional
// settings, the values of the page's own file, and what it does with hostile request values and fragments that
// include each other.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Lib/content/KVKVPProcessor.h"
#include "platform/rtl/SysUtils.h"
#include "tests/content/ContentTestSupport.h"

namespace korvella::test {
namespace {

// The fixture adds nothing; Write, Processed, Request and Failure come from ContentFolderTest.
class KVKVPProcessorTest : public ContentFolderTest {};

// Line ends, tabs, a lone '<' and '%' and a brace pair are all kept exactly.
TEST_F(KVKVPProcessorTest, APageWithoutTagsIsCopiedByteForByte) {
  const std::string text = "<html>\r\n\t<body>  a < b > c; 100% {curly} \n\n</body></html>";
  Write("plain.html", text);
  EXPECT_EQ(Processed("plain.html"), text);
  EXPECT_EQ(Processed("missing.html"), "<none>");
}

TEST_F(KVKVPProcessorTest, RequestValuesComeFromTheQueryAndTheCookies) {
  Write("q.html", "[{%Http.q%}][{%Http.none%}][{%Cookie.c%}]");
  // The query is parsed from the URL and the cookie from the Cookie header. A name that is missing
  // from them gives an empty value.
  auto request = Request("/q.html?q=abc", {{"Host", "example.com"}, {"Cookie", "c=yum"}});
  EXPECT_EQ(Processed("q.html", request.get()), "[abc][][yum]");
  EXPECT_EQ(Processed("q.html"), "[][][]");  // no request: a fragment's case
}

// A query or cookie value is text: no later pass reads it as a tag, and markup in it is escaped.
TEST_F(KVKVPProcessorTest, RequestValuesAreNeverReadAsTagsAndAreEscaped) {
  Write("secret.html", "<html><body>SECRET</body></html>");
  Write("q.html", "<html><body>[{%Http.q%}][{%Cookie.c%}]</body></html>");
  // The opening brace comes back as &#123;, so no "{%" can form again in the output. Doubled
  // percent signs stay as they are.
  const struct {
    const char* Query;
    const char* Shown;
  } cases[] = {
      {"%7B%25Enum.ListDocs%25%7D", "&#123;%Enum.ListDocs%}"},
      {"%7B%25Doc.Body%25%7D", "&#123;%Doc.Body%}"},
      {"%7B%25%25Doc.Body%25%25%7D", "&#123;%%Doc.Body%%}"},
      {"%3Cscript%3Ealert(1)%3C%2Fscript%3E", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"%22%27%26", "&quot;&#39;&amp;"},
      // Control characters go, so that a NUL cannot cut the rest of the page.
      {"a%00b%0D%0Ac%1Bd%7Fe%09f", "abcdef"},
  };
  for (const auto& c : cases) {
    // The same encoded value is sent both as the query and as the cookie, so both sources are
    // checked against one expected string.
    auto request = Request(std::string("/q.html?q=") + c.Query,
                           {{"Host", "example.com"}, {"Cookie", std::string("c=") + c.Query}});
    const std::string page = Processed("q.html", request.get());
    EXPECT_EQ(page, std::string("<html><body>[") + c.Shown + "][" + c.Shown + "]</body></html>") << c.Query;
    // This check also shows that no enumeration ran from the injected tag.
    EXPECT_EQ(page.find("<ul>"), std::string::npos);
  }
}

// Variable names ignore case. A name missing from news#.var falls back to the root fragment
// #Other.txt, and "Empty=" gives an empty value.
TEST_F(KVKVPProcessorTest, VariablesComeFromTheVarFileOfThePage) {
  Write("news.html", "{%Var.Author%}/{%Var.author%}/{%Var.Other%}/{%Var.Empty%}");
  Write("news#.var", "Author=Ann\nEmpty=\n");
  Write("#Other.txt", "shared");
  EXPECT_EQ(Processed("news.html"), "Ann/Ann/shared/");
}

// The search order of a variable's fragment, nearest first; each case adds one file that must win over the rest.
TEST_F(KVKVPProcessorTest, FragmentsAreFoundInTheirSearchOrder) {
  // The page lies two folders down; with no Footer anywhere, the tag writes nothing.
  const std::string page = "a/b/news.html";
  Write(page, "<html><body>[{%Var.Footer%}]</body></html>");
  EXPECT_EQ(Processed(page), "<html><body>[]</body></html>");
  const struct {
    const char* File;
    const char* Text;
    const char* Shown;
  } steps[] = {
      {"#Footer.txt", "root txt", "root txt"},
      {"#Footer.html", "<html><body class=x>root html</body></html>", "root html"},
      {"a/#Footer.html", "<body>a html</body>", "a html"},
      {"a/b/#Footer.txt", "b txt", "a html"},  // a page's own folder: the .html of the nearer folders still wins
      {"a/b/#Footer.html", "<body>b html</body>", "b html"},
      {"a/b/news#Footer.txt", "own txt", "own txt"},
      {"a/b/news#Footer.html", "<body>own html</body>", "own html"},
      {"a/b/news#.var", "Footer=var", "var"},
  };
  // Files from earlier steps stay in place, so each step's file has to win over all of them.
  for (const auto& step : steps) {
    Write(step.File, step.Text);
    EXPECT_EQ(Processed(page), std::string("<html><body>[") + step.Shown + "]</body></html>") << step.File;
  }
}

TEST_F(KVKVPProcessorTest, AFragmentIsProcessedWithTheVarTagAsItsArguments) {
  Write("#Box.html", "<body><b style='color:{%Arg.Color%}'>{%Var.Label%}</b>{%Doc.FullName%}</body>");
  Write("#Box#.var", "Label=box label");
  // Outside the fragment, Arg.Color is empty.
  Write("page.html", "{%Var.Box Color=\"red\"%}|{%Arg.Color%}");
  // The blank before the parameter is written once by each of the two passes that read the Var tag.
  EXPECT_EQ(Processed("page.html"), "  <b style='color:red'>box label</b>#Box.html|");
}

// One fragment includes itself, and two fragments include each other.
TEST_F(KVKVPProcessorTest, FragmentsThatIncludeEachOtherStopAtTheDepthLimit) {
  Write("#Loop.html", "<body>x{%Var.Loop%}</body>");
  Write("#Ping.txt", "{%Var.Pong%}");
  Write("#Pong.txt", "{%Var.Ping%}");
  Write("self.html", "{%Var.Loop%}");
  Write("pair.html", "{%Var.Ping%}");
  const std::string expected = "EKVException: Fragments are nested deeper than 16 levels at ";
  EXPECT_EQ(Failure([&] { Processed("self.html"); }), expected + "#Loop.html");
  // Only the prefix is compared, because the expected text fixes neither file of the pair as the
  // one named.
  EXPECT_EQ(Failure([&] { Processed("pair.html"); }).substr(0, expected.size()), expected);
  // Up to the limit fragments nest.
  for (int i = 0; i < TKVKVPProcessor::MaxFragmentDepth; ++i)
    Write("#F" + std::to_string(i) + ".txt", std::to_string(i) + "{%Var.F" + std::to_string(i + 1) + "%}");
  // The chain F0 to F15 writes 0 through 15. F15 asks for F16, which does not exist, so it adds
  // nothing.
  Write("deep.html", "{%Var.F0%}");
  EXPECT_EQ(Processed("deep.html"), "0123456789101112131415");
}

TEST_F(KVKVPProcessorTest, SystemValuesUseTheClockAndTheRegionalSettings) {
  // A fixed clock of 5 March 2024, 14:07:09, a Tuesday, makes every value below known.
  SetClock([] { return EncodeDateTime(2024, 3, 5, 14, 7, 9, 0); });
  // The no-op deleter keeps the shared_ptr from freeing the object that GermanSettings returns.
  SetRegionalSettings(std::shared_ptr<const TFormatSettings>(&GermanSettings(), [](const TFormatSettings*) {}));
  const struct {
    const char* Name;
    const char* Value;
  } values[] = {
      {"Date", "05.03.2024"},        {"DateLongFormat", "Dienstag, 5. März 2024"},
      {"Time", "14:07"},             {"TimeLongFormat", "14:07:09"},
      {"DateTime", "05.03.2024 14:07:09"}, {"Day", "5"},
      {"DayName", "Di"},             {"DayNameLongFormat", "Dienstag"},
      {"Month", "3"},                {"MonthName", "Mrz"},
      {"MonthNameLongFormat", "März"}, {"year", "2024"},
  };
  // Names ignore case ("year"). Every value follows the German date and time formats.
  for (const auto& value : values) {
    Write("sys.html", std::string("{%Sys.") + value.Name + "%}");
    EXPECT_EQ(Processed("sys.html"), value.Value) << value.Name;
  }
  Write("sys.html", "{%Sys.Foo%}");
  EXPECT_EQ(Failure([&] { Processed("sys.html"); }), "EKVException: Unkonwn system variable: Foo");
}

TEST_F(KVKVPProcessorTest, DocValuesDescribeThePageItself) {
  SetRegionalSettings(std::shared_ptr<const TFormatSettings>(&GermanSettings(), [](const TFormatSettings*) {}));
  // With .Base='kb', 2048 bytes give 2, and .Format='0.0' with the German decimal comma writes
  // "2,0".
  const std::string head = "{%Doc.Size .Base='kb' .Format='0.0'%}";
  WriteSized("news/sized.html", head, 2048);
  SetTime("news/sized.html", 1700000000);
  // Each of the three passes writes the blank between the name and the first parameter.
  EXPECT_EQ(Trim(Processed("news/sized.html")), "2,0");
  // The three leading blanks come one from each pass.
  EXPECT_EQ(Processed("news/sized.html").substr(0, 6), "   2,0");

  Write("news/a.b.html", "<html><head><title>The A</title></head><body>"
                         "{%Doc.FullName%}|{%Doc.Name%}|{%Doc.Title%}|{%Doc.URL%}|{%Doc.Size%}|"
                         "{%Doc.TimeModified .Format='yyyy-mm-dd'%}|{%Doc.TimeCreated%}</body></html>");
  SetTime("news/a.b.html", 1700000000);
  // The expected times are derived from the same instant converted to local time, so the test
  // holds in any time zone. TimeCreated without .Format uses dd.mm.yyyy hh:nn.
  TDateTime local = UTCToLocalTime(UnixToDateTime(1700000000));
  const std::string size = IntToStr(FileSize(Root + "news/a.b.html"));
  EXPECT_EQ(Processed("news/a.b.html"), "<html><head><title>The A</title></head><body>a.b.html|a.b|The A|/news/a.b.html|" +
                                            size + "|   " + FormatDateTime("yyyy-mm-dd", local) + "|" +
                                            FormatDateTime("dd.mm.yyyy hh:nn", local) + "</body></html>");
  // A page without a title element takes its name without the extension, "untitled".
  Write("news/untitled.html", "<body>{%Doc.Title%}</body>");
  EXPECT_EQ(Processed("news/untitled.html"), "<body>untitled</body>");
  // Doc.Body outside the body writes the body text unprocessed. Inside the body, Var.X is empty
  // and {%%Doc.Body%%} becomes the literal {%Doc.Body%}.
  Write("news/body.html", "<html><body>{%Var.X%}B{%%Doc.Body%%}</body></html>{%Doc.Body%}");
  EXPECT_EQ(Processed("news/body.html"),
            "<html><body>B{%Doc.Body%}</body></html>{%Var.X%}B{%%Doc.Body%%}");
}

TEST_F(KVKVPProcessorTest, TagsAreDroppedOrFailAsTheirPassDecides) {
  // Dir, User and Session tags and unknown groups write nothing. The doubled percent signs make a
  // Sys tag come out as literal text.
  Write("t.html", "[{%Dir.Name%}][{%Nothing.X%}][{%%Sys.Date%%}][{%User.X%}][{%Session.X%}]");
  EXPECT_EQ(Processed("t.html"), "[][][{%Sys.Date%}][][]");
  const struct {
    const char* Page;
    const char* Failure;
  } failures[] = {
      {"{%Doc.Colour%}", "EKVException: Unkonwn Doc tag name: Colour"},
      {"{%Enum.Lists%}", "EKVException: Unkonwn Enum tag name: Lists"},
      {"{%Doc.EnumPageNo%}", "EKVException: Unkonwn Doc tag name: EnumPageNo"},
      {"{%Doc.Title", "EKVException: Parsing error"},
  };
  for (const auto& f : failures) {
    Write("f.html", f.Page);
    EXPECT_EQ(Failure([&] { Processed("f.html"); }), f.Failure) << f.Page;
  }
}

}  // namespace
}  // namespace korvella::test
