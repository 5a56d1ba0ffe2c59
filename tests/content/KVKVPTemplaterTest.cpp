// The page templater: where templates are found, how pages fill them, parent templates, and how links of a
// template are rewritten for the page's folder.
#include <gtest/gtest.h>

#include <string>

#include "Lib/content/KVKVPTemplater.h"
#include "Lib/content/KVTag.h"
#include "platform/rtl/Streams.h"
#include "tests/content/ContentTestSupport.h"

namespace korvella::test {
namespace {

// Tests call Write to place a file at a folder-relative path and Page to read what that path
// serves; kPage is the page body they share.
class KVKVPTemplaterTest : public ContentFolderTest {
 protected:
  // The expected outputs show the title reaching {%Doc.Title%}, only the body text reaching
  // {%Doc.Body%} (the head script is dropped), and {%Doc.Name%} of news.html giving "news".
  static constexpr const char* kPage =
      "<html><head><title>News</title><script>head only</script></head><body>Body {%Doc.Name%}</body></html>";
};

TEST_F(KVKVPTemplaterTest, APageFillsTheNearestTemplateAndItsLinksReachTheTemplatesNeighbours) {
  Write("a/b/news.html", kPage);
  Write("#Tmplt.Default.html",
        "<html><head><title>{%Doc.Title%}</title></head><body><img src=\"logo.gif\"><img src=\"/img/x.gif\">"
        "<a href=\"http://x/y\">h</a><a href=\"sub\\page.html\">s</a>[{%Doc.Body%}]{%Doc.URL%}</body></html>");
  EXPECT_EQ(Page("a/b/news.html"),
            "<html><head><title>News</title></head><body><img src=\"../../logo.gif\"><img src=\"/img/x.gif\">"
            "<a href=\"http://x/y\">h</a><a href=\"../../sub/page.html\">s</a>[Body news]/a/b/news.html</body></html>");
  // A nearer template wins; a template in the page's own folder rewrites nothing.
  Write("a/b/#Tmplt.Default.html", "<img src=\"logo.gif\">{%Doc.Body%}");
  EXPECT_EQ(Page("a/b/news.html"), "<img src=\"logo.gif\">Body news");
}

TEST_F(KVKVPTemplaterTest, ThePageConfigurationChoosesTheTemplate) {
  Write("a/news.html", kPage);
  Write("#Tmplt.Default.html", "root:{%Doc.Body%}");
  Write("a/#Tmplt.Default.html", "own:{%Doc.Body%}");
  Write("a/#Tmplt.Other.html", "other:{%Doc.Body%}");
  // Config is written to a/news#.cfg; Shown is the expected page, or nullptr where no template is
  // found and the page comes out untemplated.
  const struct {
    const char* Config;
    const char* Shown;
  } cases[] = {
      {"", "own:Body news"},
      {"[Template]\nPath=.\n", "own:Body news"},
      {"[Template]\nPath=..\n", "root:Body news"},
      {"[Template]\nPath=/\n", "root:Body news"},
      {"[Template]\nName=Other\n", "other:Body news"},
      {"[Template]\nName=Other\nPath=/\n", nullptr},
      {"[Template]\nName=Missing\n", nullptr},
      {"[Template]\nName=!\n", nullptr},
      {"[Template]\nPath=elsewhere\n", nullptr},
      {"[Template]\nName=../../../../x\n", nullptr},
  };
  // Empty, "Path=." and no Name pick a/#Tmplt.Default.html ("own"); ".." and "/" reach the root;
  // Name=Other with Path=/ fails because the root has no Other template; a missing name, "!", an
  // unknown folder or a name climbing out all fall back.
  for (const auto& c : cases) {
    Write("a/news#.cfg", c.Config);
    // Without a template the page is served as written, through the page processor.
    const std::string untemplated =
        "<html><head><title>News</title><script>head only</script></head><body>Body news</body></html>\r\n";
    EXPECT_EQ(Page("a/news.html"), c.Shown != nullptr ? c.Shown : untemplated) << c.Config;
  }
  EXPECT_EQ(Page("a/missing.html"), "<none>");
}

// Default in a/b names Site as parent, Site in a/ names Top in the root. Only the body of each
// inner result fills the parent's {%Doc.Body%}, each template's links are rewritten from its own
// folder (d.gif untouched, s.gif gains "../", t.html "../../"), and {%Doc.URL%} stays the page's
// URL at every level.
TEST_F(KVKVPTemplaterTest, ParentTemplatesWrapTheResultOneFolderUpAtATime) {
  Write("a/b/news.html", kPage);
  Write("a/b/#Tmplt.Default.html", "<html><body><img src=\"d.gif\">D[{%Doc.Body%}]{%Doc.URL%}</body></html>");
  Write("a/b/#Tmplt.Default.cfg", "[Template]\nParent=Site\n");
  Write("a/#Tmplt.Site.html",
        "<html><head><title>{%Doc.Title%}!</title></head><body><img src=\"s.gif\">S[{%Doc.Body%}]</body></html>");
  Write("a/#Tmplt.Site.cfg", "[Template]\nParent=Top\n");
  Write("#Tmplt.Top.html", "<body><a href=\"t.html\">T</a>[{%Doc.Body%}]{%Doc.URL%}</body>");
  EXPECT_EQ(Page("a/b/news.html"),
            "<body><a href=\"../../t.html\">T</a>[<img src=\"../s.gif\">S[<img src=\"d.gif\">D[Body news]/a/b/news.html]]"
            "/a/b/news.html</body>");
  // A parent is looked for in the folder right above the child template only: not beside it, not further up.
  Write("a/b/#Tmplt.Default.cfg", "[Template]\nParent=Far\n");
  Write("a/b/#Tmplt.Far.html", "far");
  Write("#Tmplt.Far.html", "far");
  // Far exists beside the child and in the root but not in a/, so no parent is used and the
  // default template's whole result, html tags included, is what is served.
  EXPECT_EQ(Page("a/b/news.html"), "<html><body><img src=\"d.gif\">D[Body news]/a/b/news.html</body></html>");
}

// Only double-quoted src and href values, with attribute names matched in any case, are rewritten;
// fragments, queries, empty values, schemes, protocol-relative links, single-quoted or unquoted
// values and an unclosed quote stay, and neither "data-href", "hreflang" nor "href" inside another
// value triggers it.
TEST_F(KVKVPTemplaterTest, OnlyRelativeDocumentLinksAreRewritten) {
  const struct {
    const char* Tag;
    const char* Written;
  } cases[] = {
      {"<img src=\"x.gif\">", "<img src=\"../../x.gif\">"},
      {"<IMG SRC=\"x.gif\" alt=\"a\">", "<IMG SRC=\"../../x.gif\" alt=\"a\">"},
      {"<link rel=\"stylesheet\" href=\"s.css\">", "<link rel=\"stylesheet\" href=\"../../s.css\">"},
      {"<a href=\"#top\">", "<a href=\"#top\">"},
      {"<a href=\"?page=2\">", "<a href=\"?page=2\">"},
      {"<a href=\"\">", "<a href=\"\">"},
      {"<a href=\"mailto:a@b.c\">", "<a href=\"mailto:a@b.c\">"},
      {"<a href=\"javascript:go('a\\b')\">", "<a href=\"javascript:go('a\\b')\">"},
      {"<img src=\"data:image/gif;base64,R0l\">", "<img src=\"data:image/gif;base64,R0l\">"},
      {"<a href=\"https://x.org/\">", "<a href=\"https://x.org/\">"},
      {"<a href=\"//cdn.org/x.js\">", "<a href=\"//cdn.org/x.js\">"},
      {"<a href=\"sub/hTTp.html\">", "<a href=\"sub/hTTp.html\">"},
      {"<a href='x.html'>", "<a href='x.html'>"},
      {"<a href=x.html>", "<a href=x.html>"},
      {"<a title=\"see href\" href=\"x.html\">", "<a title=\"see href\" href=\"../../x.html\">"},
      {"<a href=\"a.html\" HREF=\"b.html\">", "<a href=\"../../a.html\" HREF=\"../../b.html\">"},
      {"<a data-href=\"x.html\" hreflang=\"en\">", "<a data-href=\"x.html\" hreflang=\"en\">"},
      {"<a href=\"x.html>", "<a href=\"x.html>"},
      {"<abbr title=\"x\">", "<abbr title=\"x\">"},
  };
  for (const auto& c : cases) {
    TStringStream output;
    // The tag type follows the pseudo-tag types the tag parser hands out for HTML: Img, Link, and
    // HRef for any other tag.
    const TKVTag tag(std::string(c.Tag).starts_with("<img") || std::string(c.Tag).starts_with("<IMG") ? "Img"
                     : std::string(c.Tag).starts_with("<link")                                          ? "Link"
                                                                                                         : "HRef",
                     c.Tag);
    // The page folder "/c/a/b/" lies two levels below the template folder "/c/", which gives the
    // "../../" prefix.
    TKVKVPTemplater::DoURLRewrite(output, tag, "/c/a/b/", "/c/");
    EXPECT_EQ(output.DataString(), c.Written) << c.Tag;
  }
  // A template folder that is no ancestor of the page's folder leaves the tag alone.
  TStringStream output;
  TKVKVPTemplater::DoURLRewrite(output, TKVTag("Img", "<img src=\"x.gif\">"), "/c/a/", "/c/b/");
  EXPECT_EQ(output.DataString(), "<img src=\"x.gif\">");
}

}  // namespace
}  // namespace korvella::test
