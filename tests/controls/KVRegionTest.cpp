// Regions on a page: the frame DIV around their children, the splitter grip by alignment and browser, the posted
// position and size, and the rules of the name and the size a region reports.
#include <gtest/gtest.h>

#include "Lib/forms/KVForm.h"
#include "Lib/forms/KVRegion.h"
#include "platform/rtl/Exceptions.h"
#include "tests/controls/KVControlsTestSupport.h"

namespace korvella::test {
namespace {

struct TRegionPage : TControlsPage {
  explicit TRegionPage(TKVBrowserType ABrowser = {brGecko, brsNone}) : TControlsPage(ABrowser) {
    Region = Add<TKVRegion>("Side");
    Region->SetBounds(0, 0, 200, 100);
  }
  std::string RegionHtml() {
    TKVCompContext context(Region, &Page, &Container);
    TOwned<TKVMarkupLanguageTag> tag = Region->RenderMarkupLanguageTag(&context);
    return tag ? tag->Render() : std::string();
  }
  // The region's element of an asynchronous reply, for this page's session or for none.
  std::string RegionAsync(bool AWithSession = true) {
    TKVCompContext context(Region, &Page, &Container);
    TOwned<TKVXMLTag> tag = Region->RenderAsync(AWithSession ? &context : nullptr);
    return tag ? tag->Render() : std::string();
  }
  TKVRegion* Region = nullptr;
};

struct TGripCase {
  TAlign Align;
  TKVBrowser Browser;
  const char* Grip;    // "" when no grip is drawn
  const char* Style;   // a piece of the grip's style
};

TEST(KVRegionTest, TheGripFollowsTheAlignmentAndTheBrowser) {
  const TGripCase cases[] = {
      {alTop, brIE, "bottom", "bottom:0px; WIDTH: 100%; height:6px;border-top: 3px groove;"},
      {alTop, brGecko, "bottom", "height:0px;"},
      {alBottom, brChrome, "top", "top:0px; WIDTH: 100%; height:6px;border-top: 3px outset;"},
      {alLeft, brSafari, "right", "right:0px; top: 0px; height: 100%; width:0px;"},
      {alRight, brIE, "left", "left:0px; top:0px; height: 100%; width:6px;"},
      {alClient, brIE, "", ""},
      {alNone, brIE, "", ""},
  };
  for (const TGripCase& c : cases) {
    TRegionPage p({c.Browser, brsNone});
    p.Region->Splitter = true;
    p.Region->SetAlign(c.Align);
    const std::string html = p.RegionHtml();
    TStringList names;
    InputInterface(p.Region)->GetInputControlNames(&names);
    if (*c.Grip == '\0') {
      EXPECT_EQ(html.find("_grip"), std::string::npos) << html;
      EXPECT_EQ(names.Count(), 0);
      continue;
    }
    EXPECT_NE(html.find("onmousedown=\"return GripMouseDown(event,'" + std::string(c.Grip) + "')\""), std::string::npos)
        << html;
    EXPECT_NE(html.find(c.Style), std::string::npos) << html;
    EXPECT_NE(html.find("<input name=\"SIDE_data\" id=\"SIDE_data\" type=\"hidden\" value=\""), std::string::npos)
        << html;
    ASSERT_EQ(names.Count(), 1);
    EXPECT_EQ(names[0], "SIDE_data");
  }
}

TEST(KVRegionTest, TheGripLiesAboveEveryControlInside) {
  TRegionPage p({brIE, brsNone});
  p.Region->Splitter = true;
  p.Region->SetAlign(alLeft);
  auto* high = p.Add<TKVLabel>("High", p.Region);
  high->set_ZIndex(20000);
  const std::string html = p.RegionHtml();
  EXPECT_NE(html.find("style=\"z-index:20101;right:0px;"), std::string::npos) << html;
  EXPECT_NE(p.Page.RenderScriptFiles().find("/js/KVSplitter.js"), std::string::npos);
}

struct TPostCase {
  TAlign Align;
  const char* Value;
  int Size;  // the height of a top or bottom region, the width of a left or right one, after the post
};

TEST(KVRegionTest, APostedSplitterValueResizesTheRegionWithinItsParent) {
  const TPostCase cases[] = {
      {alTop, "0,120", 120},  {alBottom, "40,120", 120}, {alLeft, "0,90", 90},
      {alRight, "300,90", 90}, {alLeft, "0,-20", 0},       {alTop, "0,99999", 480},
  };
  for (const TPostCase& c : cases) {
    TRegionPage p;
    p.Region->Splitter = true;
    p.Region->SetAlign(c.Align);
    InputInterface(p.Region)->SetValue(c.Value);
    const bool vertical = c.Align == alTop || c.Align == alBottom;
    EXPECT_EQ(vertical ? p.Region->Height() : p.Region->Width(), c.Size) << c.Value;
  }
}

TEST(KVRegionTest, APostedValueOtherThanTwoIntegersFailsAndAPlainRegionTakesNone) {
  for (const char* value : {"a,b", "40", "40;120", ""}) {
    TRegionPage p;
    p.Region->Splitter = true;
    p.Region->SetAlign(alBottom);
    EXPECT_THROW(InputInterface(p.Region)->SetValue(value), EConvertError) << value;
  }
  TRegionPage p;
  p.Region->SetAlign(alBottom);
  InputInterface(p.Region)->SetValue("1,2");
  EXPECT_EQ(p.Region->Height(), 100) << "without a splitter the field is not the region's";
}

TEST(KVRegionTest, SubmitProcessingFindsTheRegionByItsField) {
  TRegionPage p;
  p.Region->Splitter = true;
  p.Region->SetAlign(alTop);
  std::vector<TComponent*> found;
  LocateComponent("SIDE_DATA", p.Form, 0, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], p.Region);
}

TEST(KVRegionTest, TheRegionFramesItsChildrenWithPositionedLengths) {
  TRegionPage p({brIE, brsNone});
  p.Region->SetBounds(10, 20, 200, 100);
  auto* label = p.Add<TKVLabel>("Inside", p.Region);
  label->SetCaption("inside");
  label->SetBounds(5, 5, 50, 20);
  const std::string page = p.Form->RenderPage(p.Session.get());
  const std::size_t region = page.find("id=\"SIDE\"");
  const std::size_t inside = page.find(">inside</span>");
  ASSERT_NE(region, std::string::npos) << page;
  ASSERT_NE(inside, std::string::npos) << page;
  EXPECT_LT(region, inside);
  EXPECT_NE(page.find("border-style:solid;border-width:1px;"), std::string::npos) << page;
  EXPECT_NE(page.find("left: 10px;top: 20px;width: 200px;height: 100px;"), std::string::npos) << page;
  EXPECT_NE(page.find("SIDEKVCL.BorderWidthPixels = 1;"), std::string::npos) << page;
}

TEST(KVRegionTest, GeckoSizesLeaveOutTheBorderAndTheFrameRegionKeepsItsName) {
  TRegionPage gecko({brGecko, brsNone});
  gecko.Region->BorderOptions()->SetNumericWidth(2);
  gecko.RegionHtml();
  EXPECT_EQ(gecko.Region->get_HTMLWidth(), 196);
  TRegionPage ie({brIE, brsNone});
  ie.Region->BorderOptions()->SetNumericWidth(2);
  ie.RegionHtml();
  EXPECT_EQ(ie.Region->get_HTMLWidth(), 200);

  auto* frame = gecko.Add<TKVRegion>("KVFrameRegion");
  frame->SetName("Other");
  EXPECT_EQ(frame->Name(), "KVFrameRegion");
  EXPECT_EQ(frame->Align(), alClient);
}

// An update names the region's size only for the browsers whose page was given that size (Explorer, Safari,
// Chrome): a Gecko page holds the size less the border, and an update of the whole size would make the region grow
// by twice its border at every callback. Without a session it names the size less the border.
TEST(KVRegionTest, AnUpdateSendsTheSizeOnlyWhereThePageHoldsTheSame) {
  const struct {
    TKVBrowser Browser;
    bool SizeSent;
  } cases[] = {{brIE, true}, {brSafari, true}, {brChrome, true}, {brGecko, false}, {brNetscape6, false}, {brOpera, false}};
  for (const auto& c : cases) {
    TRegionPage p({c.Browser, brsNone});
    p.Region->BorderOptions()->SetNumericWidth(2);
    const std::string update = p.RegionAsync();
    EXPECT_EQ(update.find("<attribute name=\"height\">100px</attribute>") != std::string::npos, c.SizeSent)
        << c.Browser << ": " << update;
    EXPECT_EQ(update.find("<attribute name=\"width\">200px</attribute>") != std::string::npos, c.SizeSent)
        << c.Browser << ": " << update;
    EXPECT_EQ(update.find("name=\"height\">") != std::string::npos, c.SizeSent) << c.Browser << ": " << update;
    EXPECT_EQ(update.find("name=\"width\">") != std::string::npos, c.SizeSent) << c.Browser << ": " << update;
  }
  TRegionPage none;
  none.Region->BorderOptions()->SetNumericWidth(2);
  const std::string update = none.RegionAsync(false);
  EXPECT_NE(update.find("<attribute name=\"height\">96px</attribute>"), std::string::npos) << update;
  EXPECT_NE(update.find("<attribute name=\"width\">196px</attribute>"), std::string::npos) << update;
}

}  // namespace
}  // namespace korvella::test
