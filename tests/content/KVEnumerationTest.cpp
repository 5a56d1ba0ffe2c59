// Enumerations, page numbers and breadcrumbs: the edge lists of the enumeration rules as tables over fixture
// folders with controlled names, sizes and times.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/rtl/SysUtils.h"
#include "tests/content/ContentTestSupport.h"

namespace korvella::test {
namespace {

// Fixture for enumeration tests that builds controlled folders under Root. Each helper overwrites
// files in place, so a table of cases can reuse one page.
class KVEnumerationTest : public ContentFolderTest {
 protected:
  // Writes a minimal HTML page whose title element is ATitle, giving Doc.Title and title sorting a
  // known value. ABody defaults to empty.
  void Doc(const std::string& AName, const std::string& ATitle, const std::string& ABody = {}) const {
    Write(AName, "<html><head><title>" + ATitle + "</title></head><body>" + ABody + "</body></html>");
  }
  // Documents d01.html ... dNN.html titled T01 ... in the folder "list".
  void Numbered(int ACount) const {
    // Pads numbers below 10 with a zero so that sorting by name matches numeric order: i=7 gives
    // d07.html titled T07, and i=12 gives d12.html.
    for (int i = 1; i <= ACount; ++i) {
      const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
      Doc("list/d" + n + ".html", "T" + n);
    }
  }
  // The page "list/index.html" holding AText, processed.
  std::string ListPage(const std::string& AText) {
    // The page lies inside the folder it lists, so cases that must not show it pass ExcludeIndex.
    Write("list/index.html", AText);
    return Processed("list/index.html");
  }
  // The same without blanks: each pass writes the blank before a tag's first parameter again.
  std::string Packed(const std::string& AText) {
    std::string text = ListPage(AText);
    // Removes every blank, including blanks in listed text, so expected strings in this form carry
    // none (for example "d01,d02").
    std::erase(text, ' ');
    return text;
  }
};

// The expected list is ordered by title, so Apple (b.html) comes before Zebra (a.html). The index
// page, the "#.cfg" file and the .txt file are absent from it.
TEST_F(KVEnumerationTest, ListDocsListsTheFolderByTitleWithoutIndexAndConfigurationFiles) {
  Doc("news/a.html", "Zebra");
  Doc("news/b.html", "Apple");
  Write("news/x#.cfg", "[Enum]\n");
  Write("news/notes.txt", "not a page");
  Write("news/index.html", "{%Enum.ListDocs%}");
  EXPECT_EQ(Processed("news/index.html"),
            "<ul><li><a href='/news/b.html'>Apple</a></li><li><a href='/news/a.html'>Zebra</a></li></ul>");
}

// File and folder names are outside text: a name with an apostrophe cannot end the link's attribute, a blank does
// not break the link (each segment is percent-encoded), and a name shown as the title is escaped.
TEST_F(KVEnumerationTest, NamesAreEscapedAndLinksPercentEncoded) {
  // This page has no title element, so its listed text is its file name without the extension,
  // escaped. The name's apostrophe and angle brackets appear as %27, %3C and %3E in the link.
  Write("odd/it's <b>.html", "<html><body>no title</body></html>");
  // The quote, blank and "=" in this folder name are expected as %27, %20 and %3D in the href, so
  // the name cannot close the attribute.
  std::filesystem::create_directories(Root + "odd/a dir' onclick='x");
  Write("odd/index.html", "{%Enum.ListDocs%}{%Enum.ListDirs%}");
  EXPECT_EQ(Processed("odd/index.html"),
            "<ul><li><a href='/odd/it%27s%20%3Cb%3E.html'>it&#39;s &lt;b&gt;</a></li></ul>"
            "<ul><li><a href='/odd/a%20dir%27%20onclick%3D%27x'>a dir&#39; onclick=&#39;x</a></li></ul>");
}

TEST_F(KVEnumerationTest, ListDirsListsSubFoldersByTitle) {
  // The blanks around this title are expected to be trimmed to "Beta Index".
  Doc("site/beta/index.html", "  Beta Index  ");
  // "[Dir] Title" in a folder's #Dir.cfg supplies its listed title. The dot in the folder name
  // stays in the link.
  Write("site/alpha.v2/#Dir.cfg", "[Dir]\nTitle=Alpha from cfg\n");
  // A folder with neither an index title nor a #Dir.cfg is listed by its name. The folders created
  // below (a leading dot, a '#' at either end, Exclude=true) are all missing from the expected
  // list.
  std::filesystem::create_directories(Root + "site/gamma");
  std::filesystem::create_directories(Root + "site/.hidden");
  std::filesystem::create_directories(Root + "site/#tmpl");
  Write("site/hidden#/x.html", "");
  Write("site/skip/#Dir.cfg", "[Enum]\nExclude=true\n");
  Write("site/index.html", "{%Enum.ListDirs%}");
  EXPECT_EQ(Processed("site/index.html"),
            "<ul><li><a href='/site/alpha.v2'>Alpha from cfg</a></li><li><a href='/site/beta'>Beta Index</a></li>"
            "<li><a href='/site/gamma'>gamma</a></li></ul>");
}

// With twelve documents and five per page, page 1 holds d01-d05, page 2 d06-d10, and page 3
// d11-d12.
TEST_F(KVEnumerationTest, PagingCutsTheSortedListAndPageNumbersFollowIt) {
  Numbered(12);
  const std::string list =
      "{%Enum.List Path=\"/list\" ID=\"L\" Type=\"Delim\" Delimiter=\",\" ExcludeIndex=\"True\" "
      "SortBy=\"Doc.Name\" MaxItems=\"5\" ";
  // For enumeration L, these tags give the current, first, previous, next and last page numbers,
  // in that order.
  const std::string numbers =
      "|{%Doc.EnumPageNo ID=\"L\"%}/{%Doc.EnumPageNo ID=\"L\" Page=\"First\"%}/{%Doc.EnumPageNo ID=\"L\" "
      "Page=\"Previous\"%}/{%Doc.EnumPageNo ID=\"L\" Page=\"Next\"%}/{%Doc.EnumPageNo ID=\"L\" Page=\"Last\"%}";
  // A page past the end, zero, or the extreme 64-bit values shows an empty list. The current
  // number is still kept inside 1..3, for example page 4 reads as 3 and page 0 reads as 1.
  const struct {
    const char* Params;
    const char* Shown;
  } cases[] = {
      {"Page=\"1\"", "d01,d02,d03,d04,d05|1/1/1/2/3"},
      {"Page=\"3\"", "d11,d12|3/1/2/3/3"},
      {"Page=\"4\"", "|3/1/3/3/3"},
      {"Page=\"0\"", "|1/1/1/1/3"},
      {"Page=\"1\" SortOrder=\"Desc\"", "d05,d04,d03,d02,d01|1/1/1/2/3"},
      {"Page=\"9223372036854775807\"", "|3/1/3/3/3"},
      {"Page=\"-9223372036854775807\"", "|1/1/1/1/3"},
  };
  // Each case closes the Enum.List tag after its parameters and then appends the page-number tags.
  // Params is streamed so that a failure names its case.
  for (const auto& c : cases) EXPECT_EQ(Packed(list + c.Params + "%}" + numbers), c.Shown) << c.Params;
  // Ten documents make two pages; the numbers count what the enumeration listed, all pages together.
  std::filesystem::remove(Root + "list/d11.html");
  std::filesystem::remove(Root + "list/d12.html");
  EXPECT_EQ(Packed(list + "Page=\"2\"%}" + numbers), "d06,d07,d08,d09,d10|2/1/1/2/2");
  // A huge page size is one page; numbers of an enumeration the page does not have are 1.
  EXPECT_EQ(Packed("{%Enum.List Path=\"/list\" ID=\"L\" MaxItems=\"9223372036854775807\" Page=\"2\"%}" +
                   numbers + "|{%Doc.EnumPageNo ID=\"None\" Page=\"Last\"%}"),
            "|1/1/1/1/1|1");
}

// Without a Text parameter, each item shows the document name without its extension.
TEST_F(KVEnumerationTest, TypesWrapItemsAndTheList) {
  Numbered(3);
  // "numbered" in lower case is accepted. A Match with no hits writes nothing, while Target="Dir"
  // on a folder with no subfolders still writes the empty <ul></ul>.
  const struct {
    const char* Params;
    const char* Shown;
  } cases[] = {
      {"Type=\"Delim\"", "d01, d02, d03"},
      {"Type=\"Delim\" Delimiter=\" | \"", "d01 | d02 | d03"},
      {"Type=\"Bullet\"", "<ul><li>d01</li><li>d02</li><li>d03</li></ul>"},
      {"Type=\"numbered\"", "<ol><li>d01</li><li>d02</li><li>d03</li></ol>"},
      {"Type=\"Paragraph\"", "<p>d01</p><p>d02</p><p>d03</p>"},
      {"Type=\"Line\"", "<br>d01</br><br>d02</br><br>d03</br>"},
      {"Type=\"Inline\" Text=\"[{%Doc.Title%}:{%Doc.FullName%}]\"", "[T01:d01.html][T02:d02.html][T03:d03.html]"},
      {"Type=\"Bullet\" Match=\"*2.html\"", "<ul><li>d02</li></ul>"},
      {"Type=\"Bullet\" Match=\"*.none\"", ""},
      {"Type=\"Bullet\" Target=\"Dir\"", "<ul></ul>"},
      {"Type=\"Bullet\" Target=\"Other\"", "<ul></ul>"},
  };
  // Trim removes the blanks that the passes leave in front of the tag's output.
  for (const auto& c : cases)
    EXPECT_EQ(Trim(ListPage(std::string("{%Enum.List Path=\"/list\" ExcludeIndex=\"True\" ") + c.Params + "%}")),
              c.Shown)
        << c.Params;
  // A path to a folder that does not exist writes nothing and raises no failure.
  EXPECT_EQ(Trim(ListPage("{%Enum.List Path=\"missing\" Type=\"Bullet\"%}")), "");
}

// Doc.Size compares numbers, not text: small (9 bytes) < mid (10) < eq (its 57-byte page) < big
// (100), even though "9" sorts after "10" as text.
TEST_F(KVEnumerationTest, SortKeysOrderAsTheirKindOrders) {
  WriteSized("list/big.html", "", 100);
  WriteSized("list/mid.html", "", 10);
  WriteSized("list/small.html", "", 9);
  // Modification times run eq < mid < big < small, which is the expected order for both date keys.
  SetTime("list/big.html", 1600000000);
  SetTime("list/mid.html", 1500000000);
  SetTime("list/small.html", 1700000000);
  Doc("list/eq.html", "a=b");
  SetTime("list/eq.html", 1400000000);
  const struct {
    const char* SortBy;
    const char* Shown;
  } cases[] = {
      {"Doc.Size", "small, mid, eq, big"},
      {"Doc.Name", "big, eq, mid, small"},
      {"Doc.DateModified", "eq, mid, big, small"},
      {"Doc.DateCreated", "eq, mid, big, small"},
      {"Doc.Title", "eq, big, mid, small"},
  };
  // Each case changes only SortBy; everything else in the tag stays fixed.
  for (const auto& c : cases)
    EXPECT_EQ(Trim(ListPage(std::string("{%Enum.List Path=\"/list\" ExcludeIndex=\"True\" Type=\"Delim\" SortBy=\"") +
                            c.SortBy + "\"%}")),
              c.Shown)
        << c.SortBy;
  // A "=" in the sort key stays in the key: the item text is written whole.
  EXPECT_EQ(Trim(ListPage("{%Enum.List Path=\"/list\" Match=\"eq.html\" SortBy=\"Doc.Title\" Text=\"[{%Doc.Title%}]\"%}")),
            "[a=b]");
  // The listed folder's "#Dir.cfg" names the default sort key.
  Write("list/#Dir.cfg", "[Sort]\nDoc=Doc.Size\n");
  // "[Sort] Doc=Doc.Size" in the folder's #Dir.cfg makes a tag without SortBy order by size.
  EXPECT_EQ(Trim(ListPage("{%Enum.List Path=\"/list\" ExcludeIndex=\"True\" Type=\"Delim\"%}")), "small, mid, eq, big");
}

// Enum.List without a Path lists the folder of the page itself, here list/.
TEST_F(KVEnumerationTest, DocumentsCanBeLeftOutAndBadParametersFail) {
  Numbered(3);
  // The upper-case TRUE still excludes d02. Without ExcludeIndex, the index page is listed as
  // "index".
  Write("list/d02#.cfg", "[Enum]\nExclude=TRUE\n");
  EXPECT_EQ(Trim(ListPage("{%Enum.List Type=\"Delim\" ExcludeIndex=\"True\"%}")), "d01, d03");
  EXPECT_EQ(Trim(ListPage("{%Enum.List Type=\"Delim\"%}")), "d01, d03, index");
  // Sort keys are matched with case: "doc.Title" is rejected. A MaxItems or Page value that is not
  // an integer fails with EConvertError.
  const struct {
    const char* Page;
    const char* Failure;
  } failures[] = {
      {"{%Enum.List Target=\"Dir\" SortBy=\"Doc.Title\"%}",
       "EKVException: You can't use Doc.Title as a SortBy parameter when the Target is Dir"},
      {"{%Enum.List SortBy=\"doc.Title\"%}",
       "EKVException: You can't use doc.Title as a SortBy parameter when the Target is Doc"},
      {"{%Enum.List MaxItems=\"five\"%}", "EConvertError: 'five' is not a valid integer value"},
      {"{%Enum.List MaxItems=\"5\" Page=\"x\"%}", "EConvertError: 'x' is not a valid integer value"},
  };
  // Failure returns the thrown exception's class and message as one string.
  for (const auto& f : failures) EXPECT_EQ(Failure([&] { ListPage(f.Page); }), f.Failure) << f.Page;
}

// A page in the content folder shows only the Home link. Deeper pages link every folder level, but
// not the page itself.
TEST_F(KVEnumerationTest, BreadcrumbsLinkEveryLevelFromTheContentFolderDown) {
  Write("top.html", "{%Enum.Breadcrumb%}");
  EXPECT_EQ(Processed("top.html"), "<a href=\"/\">Home</a>");
  Write("a/b/deep.html", "{%Enum.Breadcrumb%}");
  EXPECT_EQ(Processed("a/b/deep.html"),
            "<a href=\"/\">Home</a> &#187; <a href=\"/a\">a</a> &#187; <a href=\"/a/b\">b</a>");
  // A folder's #Dir.cfg title replaces its name, and the root's replaces "Home". The & and quotes
  // are escaped in the link text.
  Write("a/#Dir.cfg", "[Dir]\nTitle=Tom & \"Jerry\"\n");
  Write("#Dir.cfg", "[Dir]\nTitle=Start\n");
  Write("a/b/deep.html", "{%Enum.Breadcrumb Delimiter=\" / \"%}");
  EXPECT_EQ(Trim(Processed("a/b/deep.html")),
            "<a href=\"/\">Start</a> / <a href=\"/a\">Tom &amp; &quot;Jerry&quot;</a> / <a href=\"/a/b\">b</a>");
  // Folder names are written as quoted, escaped attribute values.
  Write("x\" onclick=\"y/p.html", "{%Enum.Breadcrumb%}");
  // The quotes in this folder name are written as &quot; in both the href and the text, not
  // percent-encoded as in the enumeration lists.
  EXPECT_EQ(Processed("x\" onclick=\"y/p.html"),
            "<a href=\"/\">Start</a> &#187; <a href=\"/x&quot; onclick=&quot;y\">x&quot; onclick=&quot;y</a>");
}

}  // namespace
}  // namespace korvella::test
