// The tab control: its strip of titles and start-up script, and the page index that the browser posts or sends
// with an asynchronous change, numbered over the visible pages as the browser numbers them.
#include <gtest/gtest.h>

#include "Lib/controls/KVCompTabControl.h"
#include "platform/rtl/Exceptions.h"
#include "tests/controls/KVControlsTestSupport.h"

namespace korvella::test {
namespace {

// Three pages in the order Hidden, First, Second, with the first made invisible, so the browser
// numbers First 0 and Second 1.
struct TTabPage : TControlsPage {
  TTabPage() {
    Tabs = Add<TKVTabControl>("Tabs");
    Tabs->SetBounds(10, 10, 300, 200);
    for (const char* name : {"Hidden", "First", "Second"}) {
      auto* page = Add<TKVTabPage>(name, Tabs);
      // Titles carry markup so the output can show they are written unescaped.
      page->SetTitle(std::string(name) + " <i>title</i>");
      page->SetBounds(0, 20, 300, 180);
      Pages.push_back(page);
    }
    Pages[0]->set_Visible(false);
  }
  // Renders only the tab control's tag with a fresh context; a null tag gives an empty string.
  std::string TabsHtml() {
    TKVCompContext context(Tabs, &Page, &Container);
    TOwned<TKVMarkupLanguageTag> tag = Tabs->RenderMarkupLanguageTag(&context);
    return tag ? tag->Render() : std::string();
  }
  TKVTabControl* Tabs = nullptr;
  std::vector<TKVTabPage*> Pages;
};

TEST(KVCompTabControlTest, OnlyVisiblePagesGetATitleAndTheActiveIndexCountsThem) {
  TTabPage p;
  // The active page is set by tab order. Second is visible number 1, the value that both the
  // hidden input and init_TABS must carry.
  p.Tabs->SetActivePage(p.Pages[2]->get_TabOrder());
  const std::string html = p.TabsHtml();
  EXPECT_EQ(html.find("PAGETITLE_HIDDEN"), std::string::npos) << html;
  EXPECT_NE(html.find("<span id=\"PAGETITLE_FIRST\" style=\"margin-top: 0;\">First <i>title</i></span>"),
            std::string::npos)
      << "titles are markup\n" << html;
  EXPECT_NE(html.find("id=\"STYLEHOLDER_TABS_ACTIVE\""), std::string::npos);
  EXPECT_NE(html.find("background-color:#D3D3D3;cursor: pointer; height: 20px; padding: 3px;"), std::string::npos)
      << html;
  EXPECT_NE(html.find("<input type=\"HIDDEN\" name=\"TABS_input\" id=\"TABS_input\" value=\"1\">"), std::string::npos)
      << "the second visible page\n" << html;
  EXPECT_NE(p.Page.GetInitProc().find("init_TABS(1);"), std::string::npos);
  const std::string script = p.Page.JavaScript();
  EXPECT_NE(script.find("TABCONTROL_TABS.addTabPage(document.getElementById( \"FIRST\" ),\"PAGETITLE_FIRST\");"),
            std::string::npos)
      << script;
  EXPECT_EQ(script.find("\"HIDDEN\""), std::string::npos);
  // With no change handler set, the script sets no submit flag.
  EXPECT_EQ(script.find("SubmitOnChange"), std::string::npos) << "no event: the browser switches alone";
}

TEST(KVCompTabControlTest, WithoutPagesOrAMatchingPageTheFirstIsShown) {
  TControlsPage p;
  auto* tabs = p.Add<TKVTabControl>("Empty");
  // With no pages, an active index of 7 matches nothing. The strip then uses the inactive style
  // holder, writes no title spans and starts at page 0.
  tabs->SetActivePage(7);
  TKVCompContext context(tabs, &p.Page, &p.Container);
  const std::string html = tabs->RenderMarkupLanguageTag(&context)->Render();
  EXPECT_NE(html.find("STYLEHOLDER_EMPTY_INACTIVE"), std::string::npos);
  EXPECT_EQ(html.find("<span"), std::string::npos);
  EXPECT_NE(p.Page.GetInitProc().find("init_EMPTY(0);"), std::string::npos);
}

TEST(KVCompTabControlTest, APostedIndexNamesAVisiblePage) {
  TTabPage p;
  // A posted "0" skips the hidden page and names First.
  InputInterface(p.Tabs)->SetValue("0");
  EXPECT_EQ(p.Tabs->GetActivePage(), p.Pages[1]->get_TabOrder()) << "the hidden page has no number";
  InputInterface(p.Tabs)->SetValue("1");
  EXPECT_EQ(p.Tabs->GetActivePage(), p.Pages[2]->get_TabOrder());
  EXPECT_NE(p.TabsHtml().find("value=\"1\""), std::string::npos) << "the round trip gives the same index";
  // There are only two visible pages. "2" raises EListError and a non-number raises EConvertError,
  // and the last check shows neither changed the active page.
  EXPECT_THROW(InputInterface(p.Tabs)->SetValue("2"), EListError);
  EXPECT_THROW(InputInterface(p.Tabs)->SetValue("x"), EConvertError);
  EXPECT_EQ(p.Tabs->GetActivePage(), p.Pages[2]->get_TabOrder());
}

TEST(KVCompTabControlTest, ChangesSubmitOrRaiseTheAsynchronousEvent) {
  TTabPage p;
  int changes = 0;
  int asyncs = 0;
  p.Tabs->OnChange = [&](TObject*) { ++changes; };
  p.Tabs->OnAsyncChange = [&](TObject*, TStringList*) { ++asyncs; };
  p.TabsHtml();
  const std::string script = p.Page.JavaScript();
  // Each handler that is set adds its own flag to the page's script.
  EXPECT_NE(script.find("TABCONTROL_TABS.SubmitOnChange = true;"), std::string::npos);
  EXPECT_NE(script.find("TABCONTROL_TABS.SubmitOnAsync = true;"), std::string::npos);
  // A submit with an empty value still raises OnChange once.
  SubmitInterface(p.Tabs)->Submit("");
  EXPECT_EQ(changes, 1);

  TStringList params;
  params.Add("page=1");
  // The page parameter is read as a visible index, just like the posted value, so 1 gives Second.
  p.Tabs->DoOnAsyncChange(params);
  EXPECT_EQ(p.Tabs->GetActivePage(), p.Pages[2]->get_TabOrder());
  // A non-number, an index past the visible pages and a missing page parameter each leave the
  // active page as it was.
  for (const char* value : {"page=x", "page=9", "other=1"}) {
    TStringList odd;
    odd.Add(value);
    p.Tabs->DoOnAsyncChange(odd);
    EXPECT_EQ(p.Tabs->GetActivePage(), p.Pages[2]->get_TabOrder()) << value;
  }
  // OnAsyncChange fired for all four calls, the three rejected ones included.
  EXPECT_EQ(asyncs, 4);
}

TEST(KVCompTabControlTest, APageBelongsOnlyToATabControl) {
  TControlsPage p;
  auto* tabs = p.Add<TKVTabControl>("Tabs");
  auto* page = p.Add<TKVTabPage>("Page", tabs);
  EXPECT_EQ(tabs->SortedPages().size(), 1u);
  // A tab page rejects any parent other than a tab control with EInvalidCast.
  EXPECT_THROW(page->SetParent(p.Form), EInvalidCast);
  // Freeing the page takes it out of its control's list of pages.
  Free(page);
  EXPECT_TRUE(tabs->SortedPages().empty());
}

}  // namespace
}  // namespace korvella::test
