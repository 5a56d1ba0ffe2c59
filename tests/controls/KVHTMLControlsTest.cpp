// The display controls: rectangle, progress bar, rule, list, links, URL window and applet.
#include <gtest/gtest.h>

#include "tests/controls/KVControlsTestSupport.h"

namespace korvella::test {
namespace {

// The rectangle draws as a single-cell table. With no text it has no colour or border colour and
// border="0". Once colour, border and text are set, the colours and border width become table
// attributes, alignment moves onto the row, and the text is wrapped in a font tag at the default
// 13px.
TEST(KVCompRectangleTest, RendersOneCellWithOrWithoutText) {
  TControlsPage p;
  auto* box = p.Add<TKVRectangle>("Rect1");
  // Html output begins with a line break and wraps the table in a div.
  EXPECT_EQ(p.Html(box), "\r\n<div><table style=\"width:100%;height:100%;\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\">\r\n  <tr><td></td></tr></table></div>") << "no text: one empty cell, no alignment";
  box->SetText("Hi");
  // Colours are written as #RRGGBB: clRed gives #FF0000 here and clBlue gives #0000FF in the
  // border colour.
  box->set_WebColor(clRed);
  box->GetBorderOptions()->SetColor(clBlue);
  box->GetBorderOptions()->SetWidth(2);
  box->SetAlignment(taCenter);
  box->SetVAlign(vaBottom);
  EXPECT_EQ(p.Html(box), "\r\n<div><table style=\"width:100%;height:100%;\" bgcolor=\"#FF0000\" border=\"2\" bordercolor=\"#0000FF\" cellpadding=\"0\" cellspacing=\"0\">\r\n  <tr align=\"center\" valign=\"bottom\"><td><font style=\"font-size:13px;\">Hi</font></td></tr></table></div>");
  // Async sends the same table without the div, inside CDATA, followed by the enabled state and
  // the style attributes. The style shows the rectangle's default size of 200px wide by 100px
  // high.
  EXPECT_EQ(p.Async(box), "<control id=\"RECT1\" type=\"KVRECTANGLE\">\r\n  <innerhtml><![CDATA[<table style=\"width:100%;height:100%;\" bgcolor=\"#FF0000\" border=\"2\" bordercolor=\"#0000FF\" cellpadding=\"0\" cellspacing=\"0\">\r\n  <tr align=\"center\" valign=\"bottom\"><td><font style=\"font-size:13px;\">Hi</font></td></tr></table>]]></innerhtml>\r\n  <enabled>true</enabled>\r\n  <style>\r\n  <attribute name=\"visibility\">inherit</attribute>\r\n  <attribute name=\"left\">0px</attribute>\r\n  <attribute name=\"top\">0px</attribute>\r\n  <attribute name=\"height\">100px</attribute>\r\n  <attribute name=\"width\">200px</attribute>\r\n  <attribute name=\"zIndex\">100</attribute>\r\n  <attribute name=\"fontStyle\">normal</attribute>\r\n  <attribute name=\"fontWeight\">normal</attribute>\r\n  <attribute name=\"fontSize\">13px</attribute>\r\n  <attribute name=\"textDecoration\">none</attribute></style></control>");
  // The rectangle does not join the tab order.
  EXPECT_FALSE(box->get_HasTabOrder());
}

// The fill is the width of the inner cell, written as a percentage. At 0 it falls back to
// width="1" with no colour. At 100 the trailing filler cell is dropped. Only the 40 case sets
// ShowText, so only that case carries the text span; the others hold &nbsp;.
TEST(KVCompProgressBarTest, RendersTheBarAtItsPercentage) {
  const std::pair<int, std::string> cases[] = {
      {0, "<table cellpadding=\"0\" cellspacing=\"0\">\r\n  <tr><td bgcolor=\"#C0C0C0\" width=\"225\" height=\"17\"><table cellpadding=\"0\" cellspacing=\"0\" width=\"100%\" height=\"17\">\r\n  <tr><td id=\"BAR1Percentage\" align=\"center\" valign=\"middle\" width=\"1\" height=\"100%\">&nbsp;</td><td>&nbsp;</td></tr></table></td></tr></table>"},
      {40, "<table cellpadding=\"0\" cellspacing=\"0\">\r\n  <tr><td bgcolor=\"#C0C0C0\" width=\"225\" height=\"17\"><table cellpadding=\"0\" cellspacing=\"0\" width=\"100%\" height=\"17\">\r\n  <tr><td id=\"BAR1Percentage\" align=\"center\" valign=\"middle\" width=\"40%\" bgcolor=\"#0000FF\" height=\"100%\"><span style=\"font-style:normal;font-weight:normal;font-size:13px;text-decoration: none;\">40%</span></td><td>&nbsp;</td></tr></table></td></tr></table>"},
      {100, "<table cellpadding=\"0\" cellspacing=\"0\">\r\n  <tr><td bgcolor=\"#C0C0C0\" width=\"225\" height=\"17\"><table cellpadding=\"0\" cellspacing=\"0\" width=\"100%\" height=\"17\">\r\n  <tr><td id=\"BAR1Percentage\" align=\"center\" valign=\"middle\" width=\"100%\" bgcolor=\"#0000FF\" height=\"100%\">&nbsp;</td></tr></table></td></tr></table>"}};
  // Each case builds a fresh page, so no bar state carries over between percentages.
  for (const auto& [percent, page] : cases) {
    TControlsPage p;
    auto* bar = p.Add<TKVProgressBar>("Bar1");
    bar->SetPercent(percent);
    bar->ShowText = percent == 40;
    EXPECT_EQ(p.Html(bar), page) << percent;
  }
}

// Changing the percent on an existing bar produces no control element in Async. Instead the reply
// carries a kvSetProgress call with the cell id (the upper-cased name plus "Percentage"), the new
// percent and the bar colour.
TEST(KVCompProgressBarTest, AnUpdateSendsOnlyTheBarScript) {
  TControlsPage p;
  auto* bar = p.Add<TKVProgressBar>("Bar1");
  bar->SetPercent(55);
  EXPECT_EQ(p.Async(bar), "");
  // The call is searched for anywhere in the reply, and the whole reply is printed if it is
  // missing.
  EXPECT_NE(p.Reply().find("kvSetProgress(\"BAR1Percentage\", 55, \"#0000FF\", false);"), std::string::npos) << p.Reply();
}

// The rule renders as an hr with width 100 and height 3. A list with no items renders as an empty
// string, not as an empty table.
TEST(KVHTMLControlsTest, RuleAndList) {
  TControlsPage p;
  auto* rule = p.Add<TKVHRule>("Rule1");
  EXPECT_EQ(p.Html(rule), "<hr width=\"100\" height=\"3\">");
  auto* list = p.Add<TKVList>("List1");
  EXPECT_EQ(p.Html(list), "") << "an empty list renders nothing";
  // The text splits on the newline into two rows. Item text is written unescaped, so the italic
  // tags reach the page as they are.
  list->GetItems()->SetText("one\n<i>two</i>");
  EXPECT_EQ(p.Html(list), "<table>\r\n  <tr><td>\xE2\x80\xA2</td><td>one</td></tr>\r\n  <tr><td>\xE2\x80\xA2</td><td><i>two</i></td></tr></table>");
  // Numbering replaces the fixed marker in the first cell with "1.", "2." and so on, counted from
  // 1.
  list->SetNumbered(true);
  EXPECT_EQ(p.Html(list), "<table>\r\n  <tr><td>1.</td><td>one</td></tr>\r\n  <tr><td>2.</td><td><i>two</i></td></tr></table>");
}

// A link with no OnClick handler renders only as a span holding its escaped caption. With a
// handler it becomes an anchor whose href depends on the browser. Alignment adds a div with
// text-align and an inline font style, and the IE style lists its properties in a different order
// and ends with a space.
TEST(KVHTMLControlsTest, ALinkWithoutHandlersIsALabel) {
  struct TLinkCase {
    TKVBrowser Browser;
    std::string Anchor;
    std::string Aligned;
  };
  const TLinkCase cases[] = {
      {brIE, "<a href=\"LINK1\">Go &lt;now&gt;</a>", "\r\n<div style=\"text-align: right;\"><a href=\"LINK1\" style=\"font-weight:normal;font-style:normal;text-decoration: underline;font-size:13px; \">Go &lt;now&gt;</a></div>"},
      {brOpera, "<a href=\"#\">Go &lt;now&gt;</a>", "\r\n<div style=\"text-align: right;\"><a href=\"#\" style=\"font-style:normal;font-weight:normal;font-size:13px;text-decoration: underline;\">Go &lt;now&gt;</a></div>"},
      {brGecko, "<a href=\"javascript:void(0);\">Go &lt;now&gt;</a>", "\r\n<div style=\"text-align: right;\"><a href=\"javascript:void(0);\" style=\"font-style:normal;font-weight:normal;font-size:13px;text-decoration: underline;\">Go &lt;now&gt;</a></div>"},
  };
  for (const TLinkCase& c : cases) {
    // Each case builds its page for one browser, with brsNone as the second setting.
    TControlsPage p({c.Browser, brsNone});
    auto* link = p.Add<TKVLink>("Link1");
    link->SetCaption("Go <now>");
    EXPECT_EQ(p.Html(link), "<span>Go &lt;now&gt;</span>") << c.Browser;
    link->OnClick = [](TObject*) {};
    EXPECT_EQ(p.Html(link), c.Anchor) << c.Browser;
    // taRightJustify is written as "text-align: right".
    link->SetAlignment(taRightJustify);
    EXPECT_EQ(p.Html(link), c.Aligned) << c.Browser;
  }
}

// The generated handler submits only when the element has an href, and returns false on either
// branch. The script hooks it to click through NewKVCL. The link's Async output has empty inner
// HTML, a default size of 65x17 and underlined text.
TEST(KVHTMLControlsTest, ALinksClickSubmitsWhenItHasAnAddress) {
  TControlsPage p;
  auto* link = p.Add<TKVLink>("Link1");
  link->OnClick = [](TObject*) {};
  EXPECT_EQ(p.Scripts(link), "function LINK1_onclick(event) {\r\nif (document.getElementById('LINK1').href) {SubmitClickConfirm('LINK1','', false, '');return false;} else return false;\r\n}\r\nLINK1KVCL = NewKVCL(KVCLForm,\"LINK1\",true);\r\nif (LINK1KVCL) LINK1KVCL.HookEvent(\"click\",LINK1_onclick);\r\n");
  EXPECT_EQ(p.Async(link), "<control id=\"LINK1\" type=\"KVLINK\">\r\n  <innerhtml><![CDATA[]]></innerhtml>\r\n  <enabled>true</enabled>\r\n  <style>\r\n  <attribute name=\"visibility\">inherit</attribute>\r\n  <attribute name=\"left\">0px</attribute>\r\n  <attribute name=\"top\">0px</attribute>\r\n  <attribute name=\"height\">17px</attribute>\r\n  <attribute name=\"width\">65px</attribute>\r\n  <attribute name=\"zIndex\">100</attribute>\r\n  <attribute name=\"fontStyle\">normal</attribute>\r\n  <attribute name=\"fontWeight\">normal</attribute>\r\n  <attribute name=\"fontSize\">13px</attribute>\r\n  <attribute name=\"textDecoration\">underline</attribute></style></control>");
}

// What labels a failing case; Page is the expected markup with the session's app id written as
// {id}.
struct TURLCase {
  const char* What;
  std::string URL;
  bool UseTarget;
  bool TerminateApp;
  std::string Page;
};

// Addresses starting with http, https or "/" get href="#URL1" and an onclick that calls LoadURL.
// In that script single quotes are backslash-escaped, while the title writes them as &#39.
// UseTarget switches to NewWindow with the default window options. TerminateApp rewrites the
// address to /STOP/{id}/ plus host and path, with https marked by a "_s_." prefix. mailto and bare
// page names go straight into href. The javascript and data cases, including one with a tab and
// one in capitals, keep only the title.
TEST(KVHTMLControlsTest, AURLOpensOnlySafeAddresses) {
  const TURLCase cases[] = {
      {"a web address: opened by script", "http://example.com/a?b='c'", false, false, 
       "<a href=\"#URL1\" onclick=\"parent.LoadURL('http://example.com/a?b=\\'c\\'')\" title=\"http://example.com/a?b=&#39c&#39\">Here</a>"},
      {"a relative address", "/about", false, false, 
       "<a href=\"#URL1\" onclick=\"parent.LoadURL('/about')\" title=\"/about\">Here</a>"},
      {"a new window", "https://example.com", true, false, 
       "<a href=\"#URL1\" onclick=\"NewWindow('https://example.com', '','location=no,menubar=no,resizable=yes,toolbar=no,scrollbars=yes')\" title=\"https://example.com\">Here</a>"},
      {"ending the session, plain", "http://example.com/x", false, true, 
       "<a href=\"#URL1\" onclick=\"parent.LoadURL('/STOP/{id}/example.com/x')\" title=\"http://example.com/x\">Here</a>"},
      {"ending the session, secure", "https://example.com/x", false, true, 
       "<a href=\"#URL1\" onclick=\"parent.LoadURL('/STOP/{id}/_s_.example.com/x')\" title=\"https://example.com/x\">Here</a>"},
      {"mail: written into HREF", "mailto:a@example.com", false, false, 
       "<a href=\"mailto:a@example.com\" title=\"mailto:a@example.com\">Here</a>"},
      {"a page beside this one", "about.html", false, false, 
       "<a href=\"about.html\" title=\"about.html\">Here</a>"},
      {"script refused", "javascript:alert(1)", false, false, 
       "<a title=\"javascript:alert(1)\">Here</a>"},
      {"script with a tab refused", "java\tscript:alert(1)", false, false, 
       "<a title=\"java&#9;script:alert(1)\">Here</a>"},
      {"data refused", "DATA:text/html,<b>", false, false, 
       "<a title=\"DATA:text/html,&lt;b&gt;\">Here</a>"},
  };
  for (const TURLCase& c : cases) {
    TControlsPage p;
    auto* url = p.Add<TKVURL>("Url1");
    url->SetCaption("Here");
    url->SetURL(c.URL);
    url->SetUseTarget(c.UseTarget);
    url->SetTerminateApp(c.TerminateApp);
    // The app id is swapped for {id} so that the expected strings do not depend on this session's
    // id.
    EXPECT_EQ(StringReplace(p.Html(url), FormSession(p.Session.get())->GetAppID(), "{id}", {rfReplaceAll}), c.Page)
        << c.What;
  }
}

// With default arguments the options list only the five yes/no flags. Of the four numbers passed,
// the -1 is left out while 0 is kept as left=0. Left, width and height appear in that order,
// whatever order the arguments come in.
TEST(KVHTMLControlsTest, TargetOptionsListOnlyTheSizesThatAreSet) {
  EXPECT_EQ(TKVURLTarget().Options(), "location=no,menubar=no,resizable=yes,toolbar=no,scrollbars=yes");
  EXPECT_EQ(TKVURLTarget(true, 300, 0, true, false, false, true, -1, 400, "w").Options(),
            "location=yes,menubar=yes,resizable=no,toolbar=yes,scrollbars=no,left=0,width=400,height=300");
}

// The URL window renders an empty iframe named with the upper-cased control name. Its address is
// set afterwards by init script instead of a src attribute, with single quotes backslash-escaped.
TEST(KVHTMLControlsTest, URLWindowAndApplet) {
  TControlsPage p;
  auto* window = p.Add<TKVURLWindow>("Window1");
  window->SetURI("http://example.com/'x'");
  // A context is built by hand so that the test can read InitProc, which Html does not return.
  TKVCompContext context(window, &p.Page, &p.Container);
  EXPECT_EQ(window->RenderMarkupLanguageTag(&context)->Render(), "<iframe width=\"150\" height=\"100\" frameborder=\"0\" marginwidth=\"0\" marginheight=\"0\" name=\"WINDOW1\" scrolling=\"YES\"></iframe>");
  EXPECT_EQ(context.InitProc(), "frames['WINDOW1'].location.href='http://example.com/\\'x\\'';\r\n");
  auto* applet = p.Add<TKVApplet>("Applet1");
  applet->ClassFile = "Clock.class";
  applet->AppletName = "world clock";
  applet->AltText = "a \"clock\"";
  applet->Archive = "clock.jar";
  applet->HorizSpace = 4;
  // Each name=value line becomes one param tag, and the value is HTML-escaped.
  applet->GetParams()->SetText("tz=UTC\ncolor=<red>");
  // Each value once in quotes, so that the browser reads the name, alternative text, archive and spaces whole.
  EXPECT_EQ(p.Html(applet), "<applet code=\"Clock.class\" height=\"200\" width=\"200\" align=\"top\"  name=\"world clock\"  hspace=\"4\"  vspace=\"0\"  alt=\"a &quot;clock&quot;\"  archive=\"clock.jar\">\r\n  <param name=\"tz\" value=\"UTC\"></param>\r\n  <param name=\"color\" value=\"&lt;red&gt;\"></param></applet>");
}

}  // namespace
}  // namespace korvella::test
