// Browser detection: real and crafted User-Agent texts against the rule order (agents name their rivals, so the
// first rule that applies must win), the display names, and the browser check that refuses nothing.
#include <gtest/gtest.h>

#include <string>

#include "Lib/core/KVResourceStrings.h"
#include "Lib/server/KVBrowserDetection.h"

namespace korvella {
namespace {

// One row of the agent table: a label that names the case in failure output, the User-Agent text,
// and the browser kind and subtype that DetermineBrowser must answer for that text.
struct AgentCase {
  const char* Label;
  const char* Agent;
  TKVBrowser Browser;
  TKVBrowserSubtype SubType;
};

// Several agents name other browsers, so these rows fix which answer wins. The Chromium-based Edge
// text carries Chrome/, Safari/ and Edg/ and must give brChrome with brsNone, while the legacy
// text ending in Edge/ gives brsEdge, and the IE text holding chromeframe stays brIE with brsIE8.
// The empty text, the robot and the Mozilla/2 and Mozilla/4.x texts must all give brUnknown.
const AgentCase kAgents[] = {
    {"empty", "", brUnknown, brsNone},
    {"Mozilla 2", "Mozilla/2.02 (Win95; I)", brUnknown, brsNone},
    {"version 3.02 anywhere", "Mozilla/5.0 Gecko/20100101 Firefox/3.02", brUnknown, brsNone},
    {"Konqueror", "Mozilla/5.0 (compatible; Konqueror/4.5; Linux) KHTML/4.5.4 (like Gecko)", brSafari, brsKonquerer},
    {"Chrome", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36",
     brChrome, brsNone},
    {"headless Chromium",
     "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) HeadlessChrome/120.0.6099.71 "
     "Safari/537.36",
     brChrome, brsNone},
    {"Chromium-based Edge",
     "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
     "Safari/537.36 Edg/120.0.2210.91",
     brChrome, brsNone},
    {"legacy Edge",
     "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/64.0.3282.140 "
     "Safari/537.36 Edge/17.17134",
     brChrome, brsEdge},
    {"Opera on Chromium",
     "Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/119.0 Safari/537.36 OPR/105.0 Opera",
     brChrome, brsNone},
    {"IE with the Chrome frame plug-in", "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; chromeframe/11.0.696.57)",
     brIE, brsIE8},
    {"Safari",
     "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.1 "
     "Safari/605.1.15",
     brSafari, brsNone},
    {"iPod",
     "Mozilla/5.0 (iPod touch; CPU iPhone OS 12_0 like Mac OS X) AppleWebKit/605.1.15 Mobile/15E148 Safari/604.1",
     brSafari, brsIpod},
    {"iPhone", "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 Mobile/15E148 Safari/604.1",
     brSafari, brsIphone},
    {"Android stock browser",
     "Mozilla/5.0 (Linux; U; Android 4.0.3; en-us) AppleWebKit/534.30 (KHTML, like Gecko) Version/4.0 Mobile "
     "Safari/534.30",
     brSafari, brsAndroid},
    {"Presto Opera", "Opera/9.80 (Windows NT 6.1; U; en) Presto/2.10.289 Version/12.00", brOpera, brsNone},
    {"Firefox 3", "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.0.1) Gecko/2008070208 Firefox/3.0.1", brGecko,
     brsFireFox3},
    {"Firefox 4", "Mozilla/5.0 (Windows NT 6.1; rv:2.0) Gecko/20100101 Firefox/4.0", brGecko, brsFireFox4},
    {"current Firefox", "Mozilla/5.0 (X11; Linux x86_64; rv:120.0) Gecko/20100101 Firefox/120.0", brGecko, brsNone},
    {"Gecko build date not a number", "Mozilla/5.0 (X11; rv:1.0) Gecko/abcdefgh Something/1", brGecko, brsNone},
    {"Gecko build date at the threshold", "Mozilla/5.0 Gecko/20020823", brGecko, brsNone},
    {"Netscape 6", "Mozilla/5.0 (Windows; U; Win98; en-US; m18) Gecko/20010131 Netscape6/6.01", brNetscape6, brsNone},
    {"IE 11 says like Gecko", "Mozilla/5.0 (Windows NT 6.3; Trident/7.0; rv:11.0) like Gecko", brIE, brsIE11},
    {"IE 5", "Mozilla/4.0 (compatible; MSIE 5.5; Windows 98)", brIE, brsIE10},
    {"IE 6", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)", brIE, brsIE6},
    {"IE 7 in lower case", "mozilla/4.0 (compatible; msie 7.0; windows nt 6.0)", brIE, brsIE7},
    {"IE 8", "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Trident/4.0)", brIE, brsIE8},
    {"IE 9", "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)", brIE, brsIE9},
    {"IE 10", "Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.2; Trident/6.0)", brIE, brsIE10},
    {"IE version not a number", "Mozilla/4.0 (compatible; MSIE beta; Windows)", brIE, brsIE10},
    {"Mozilla 4.7", "Mozilla/4.7 [en] (WinNT; I)", brUnknown, brsNone},
    {"Mozilla 4.5 with MSIE later", "Mozilla/4.5 (compatible; MSIE 6.0)", brUnknown, brsNone},
    {"Antgalio", "Mozilla/4.0 (compatible; MSIE 6.0; ANTGALIO/3.0)", brUnknown, brsNone},
    {"a robot", "curl/8.5.0", brUnknown, brsNone},
};

TEST(DetermineBrowserTest, TheFirstRuleThatAppliesDecides) {
  for (const AgentCase& c : kAgents) {
    // The trace puts the row's label on every failure inside the loop, so a single failing row
    // among the many can be found.
    SCOPED_TRACE(c.Label);
    const TKVBrowserType type = DetermineBrowser(c.Agent);
    // Kind and subtype are checked separately, so a row whose kind is right but whose subtype is
    // wrong still fails.
    EXPECT_EQ(type.Browser, c.Browser);
    EXPECT_EQ(type.SubType, c.SubType);
  }
}

// Six kinds have a display text; asking for any of the four others must raise EKVException instead
// of returning a default text.
TEST(BrowserNameTest, KindsWithADisplayTextAnswerItAndTheOthersRaise) {
  const std::pair<TKVBrowser, std::string> named[] = {
      {brUnknown, "Unknown or Unrecognized"},
      {brIE, "Internet Explorer"},
      {brGecko, "Gecko engine (Netscape, FireFox, etc)"},
      {brSafari, "Safari"},
      {brChrome, "Chrome"},
      {brOther, "Other"},
  };
  for (const auto& [browser, text] : named) EXPECT_EQ(BrowserName(browser), text);
  for (const TKVBrowser browser : {brOpera, brNetscape6, brNetscape7, brWAP}) {
    // ADD_FAILURE records a missing exception without leaving the test, so the remaining kinds are
    // still checked; an exception of another type escapes the catch and fails the test anyway.
    try {
      BrowserName(browser);
      ADD_FAILURE() << "no exception for " << static_cast<int>(browser);
    } catch (const EKVException& e) {
      EXPECT_EQ(e.Message, "Unknown browser type.");
    }
  }
}

TEST(CheckBrowserTest, RefusesNoBrowserWhateverTheFormSupports) {
  // An empty string is the answer that refuses nothing: an unknown browser against a list holding
  // only brIE gets it, and so does a known browser with an empty list and an empty agent text.
  EXPECT_EQ(CheckBrowser(brUnknown, TKVBrowsers{brIE}, "curl/8", true), "");
  EXPECT_EQ(CheckBrowser(brChrome, TKVBrowsers{}, "", false), "");
}

}  // namespace
}  // namespace korvella
