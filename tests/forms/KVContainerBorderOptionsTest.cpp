// Border options and frames: the pixel width of a border, the frame DIV per browser (overflow, clipping, no unit on
// numeric widths, no clip for Edge), the default frame of a control with UseFrame, change notification, copying,
// and the simple border that invalidates its control.
#include "Lib/forms/KVContainerBorderOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/forms/KVPageTestSupport.h"

namespace korvella::test {
namespace {

// Hidden and none styles give 0 whatever the width; a numeric width gives NumericWidth itself (7);
// thin, medium and thick give 1, 3 and 5 and ignore the numeric 0.
TEST(KVContainerBorderOptionsTest, PixelWidthFollowsStyleAndWidth) {
  struct TCase {
    TKVContainerBorderStyle Style;
    TKVContainerBorderWidth Width;
    int Numeric;
    int Pixels;
  };
  const std::vector<TCase> cases = {
      {cbsSolid, cbwNumeric, 7, 7}, {cbsHidden, cbwThick, 7, 0}, {cbsNone, cbwNumeric, 7, 0},
      {cbsDotted, cbwThin, 0, 1},   {cbsInset, cbwMedium, 0, 3}, {cbsOutset, cbwThick, 0, 5},
  };
  for (const TCase& c : cases) {
    const TOwned<TKVContainerBorderOptions> options = TKVContainerBorderOptions::Create(c.Numeric, clNone, c.Style, c.Width);
    // Style and width are printed so that a failing row names itself.
    EXPECT_EQ(options->GetPixelWidth(), c.Pixels) << c.Style << "/" << c.Width;
  }
}

struct TFrameCase {
  const char* Name;
  TKVBrowserType Browser;
  bool Clip;
  const char* Style;
};

// A red 3-pixel dotted border with a horizontal scroll bar only, around a 100 by 30 control.
const std::vector<TFrameCase> kFrames = {
    {"Explorer", {brIE, brsIE9}, true,
     "border-color:#FF0000;border-style:dotted;border-width:3px;overflow-x:auto;overflow-y:hidden;"
     "background-color:#00FF00;padding:0;clip:rect(0px,100px,30px,0px);"},
    {"Opera", {brOpera, brsNone}, true,
     "border-color:#FF0000;border-style:dotted;border-width:3px;overflow:auto;background-color:#00FF00;padding:0;"
     "clip:rect(0px,100px,30px,0px);"},
    {"Gecko", {brGecko, brsNone}, true,
     "border-color:#FF0000;border-style:dotted;border-width:3px;overflow:auto;background-color:#00FF00;padding:0;"
     "clip:rect(0px,106px,36px,0px);"},
    {"Chrome", {brChrome, brsNone}, true,
     "border-color:#FF0000;border-style:dotted;border-width:3px;overflow-x:auto;overflow-y:hidden;"
     "background-color:#00FF00;padding:0;clip:rect(0px,106px,36px,0px);"},
    {"Edge", {brIE, brsEdge}, true,
     "border-color:#FF0000;border-style:dotted;border-width:3px;overflow-x:auto;overflow-y:hidden;"
     "background-color:#00FF00;padding:0;"},
    {"a control that does not clip", {brIE, brsIE9}, false,
     "border-color:#FF0000;border-style:dotted;border-width:3px;background-color:#00FF00;padding:0;"},
};

// Explorer and Chrome split overflow into overflow-x:auto and overflow-y:hidden for the
// horizontal-only scroll bar, while Opera and Gecko write overflow:auto. Explorer and Opera clip
// at the control's 100 by 30; Gecko and Chrome add the 3-pixel border on both sides, 100+2*3=106
// and 30+2*3=36. Edge writes no clip, and a control with clipping off writes neither overflow nor
// clip.
TEST(KVContainerBorderOptionsTest, TheFrameStyleFollowsTheBrowser) {
  for (const TFrameCase& c : kFrames) {
    SCOPED_TRACE(c.Name);
    const TOwned<TKVApplication> session = PageSession(c.Browser);
    TFreeList keep;
    auto* edit = keep.Keep(Make<TTestEditBox>(nullptr, "Edit1"));
    edit->SetBounds(0, 0, 100, 30);
    edit->set_Clip(c.Clip);
    const TOwned<TKVContainerBorderOptions> options = TKVContainerBorderOptions::Create(3, clRed, cbsDotted, cbwNumeric);
    // clLime becomes background-color:#00FF00; the two flags give the scroll bars.
    options->InitalizeForRendering(clLime, true, false);
    TKVPageContext40 page(session.get());
    // No control tag is passed, so the frame renders as an empty div after a CRLF.
    const TOwned<TKVFrameHTMLTag> frame = options->CreateFrame(nullptr, &page, edit);
    EXPECT_EQ(frame->Params().GetValue("style"), c.Style);
    EXPECT_EQ(frame->Render(), "\r\n<div style=\"" + std::string(c.Style) + "\"></div>");
  }
}

// The frame takes over the input tag, so a raw pointer is kept to compare with; the tag becomes
// the frame's only content, and its "color:red" style is replaced by the control's font style,
// escaped so the quotes in the font name become &quot;.
TEST(KVContainerBorderOptionsTest, TheFrameEmbedsTheControlTagWhichGetsTheControlsFont) {
  const TOwned<TKVApplication> session = PageSession({brGecko, brsNone});
  TFreeList keep;
  auto* edit = keep.Keep(Make<TTestEditBox>(nullptr, "Edit1"));
  edit->get_WebFont()->SetFontName("Arial \"Black\"");
  edit->get_WebFont()->SetSize(12);
  TOwned<TKVMarkupLanguageTag> input = TKVHTMLTag::Create("input");
  input->AddStringParam("style", "color:red");
  TKVMarkupLanguageTag* inner = input.get();
  TKVPageContext40 page(session.get());
  const TOwned<TKVFrameHTMLTag> frame =
      TKVContainerBorderOptions::Create(edit)->CreateFrame(std::move(input), &page, edit);
  EXPECT_EQ(frame->ControlTag(), inner);
  ASSERT_EQ(frame->Contents().Count(), 1);
  EXPECT_EQ(frame->Contents().GetHTMLElement(0), inner);
  const std::string font = edit->get_WebFont()->FontToStringStyle(brGecko);
  EXPECT_EQ(inner->Params().GetValue("style"), EscapeHTMLQuotedAttribute(font)) << "the font replaces the style";
  EXPECT_NE(inner->Params().GetValue("style").find("&quot;Black&quot;"), std::string::npos) << "escaped for the attribute";
}

// The default frame is an inset 2-pixel border with overflow:auto; clipping is turned on only
// while the frame is built. Opera clips at 80 by 20, Gecko adds 2*2 to give 84 by 24.
TEST(KVContainerBorderOptionsTest, TheDefaultFrameIsAnInsetFrameThatClipsWhileItIsBuilt) {
  struct TCase {
    const char* Name;
    TKVBrowser Browser;
    const char* Clip;
  };
  for (const TCase& c : {TCase{"Opera clips at the control's size", brOpera, "clip:rect(0px,80px,20px,0px);"},
                         TCase{"Gecko adds the border", brGecko, "clip:rect(0px,84px,24px,0px);"}}) {
    SCOPED_TRACE(c.Name);
    const TOwned<TKVApplication> session = PageSession({c.Browser, brsNone});
    TFreeList keep;
    auto* edit = keep.Keep(Make<TTestEditBox>(nullptr, "Edit1"));
    edit->SetBounds(0, 0, 80, 20);
    edit->set_UseFrame(true);
    TKVPageContext40 page(session.get());
    const TOwned<TKVFrameHTMLTag> frame = TKVContainerBorderOptions::CreateDefaultFrame(nullptr, &page, edit);
    EXPECT_EQ(frame->Params().GetValue("style"),
              "border-style:inset;border-width:2px;overflow:auto;padding:0;" + std::string(c.Clip));
    EXPECT_FALSE(edit->get_Clip()) << "the control's own clip setting is back";
  }
}

// The defaults are black, no background and both scroll bars on. OnChange fires only when a value
// really changes: the first SetStyle records pixel width 1, the repeated one records nothing, the
// numeric width kind gives 0 until SetNumericWidth makes it 4, and InitalizeForRendering adds no
// entry here.
TEST(KVContainerBorderOptionsTest, SettersNotifyOnlyChangesAndCopiesTakeEveryValue) {
  std::vector<std::string> changes;
  const TOwned<TKVContainerBorderOptions> options = TKVContainerBorderOptions::Create(nullptr);
  options->OnChange = [&changes](TKVContainerBorderOptions* AOptions) {
    changes.push_back(std::to_string(AOptions->GetPixelWidth()));
  };
  EXPECT_EQ(options->GetColor(), fromTColor(clBlack));
  EXPECT_EQ(options->GetBackgroundColor(), clNone);
  EXPECT_TRUE(options->GetHorzScrollBar() && options->GetVertScrollBar());
  options->SetStyle(cbsSolid);
  options->SetStyle(cbsSolid);
  options->SetBorderWidth(cbwNumeric);
  options->SetNumericWidth(4);
  options->InitalizeForRendering(clNone, true, true);
  EXPECT_EQ(changes, (std::vector<std::string>{"1", "0", "4"}));

  const TOwned<TKVContainerBorderOptions> copy = TKVContainerBorderOptions::Create(0, clNone, cbsNone, cbwThin);
  int copyChanges = 0;
  copy->OnChange = [&copyChanges](TKVContainerBorderOptions*) { ++copyChanges; };
  options->SetBackgroundColor(clYellow);
  options->SetVertScrollBar(false);
  copy->Assign(options.get());
  EXPECT_EQ(copy->GetStyle(), cbsSolid);
  EXPECT_EQ(copy->GetBorderWidth(), cbwNumeric);
  EXPECT_EQ(copy->GetColor(), fromTColor(clBlack));
  EXPECT_EQ(copy->GetNumericWidth(), 4);
  EXPECT_EQ(copy->GetBackgroundColor(), clYellow);
  EXPECT_TRUE(copy->GetHorzScrollBar());
  EXPECT_FALSE(copy->GetVertScrollBar());
  EXPECT_EQ(copyChanges, 3) << "width, background and the horizontal scroll bar go through the setters";
}

// With Control set, SetWidth(0) equals the current width, so it neither notifies nor marks the
// control; SetColor(clRed) does both. Only the original's handler is counted: the colour and width
// 3 make two calls, and the copy has no handler.
TEST(KVBorderOptionsTest, AChangeNotifiesAndMarksTheControlForTheNextUpdate) {
  TFreeList keep;
  auto* edit = keep.Keep(Make<TTestEditBox>(nullptr, "Edit1"));
  const TOwned<TKVBorderOptions> border = TKVBorderOptions::Create(clNone, 0);
  border->Control = edit;
  int changes = 0;
  border->OnChange = [&changes](TKVBorderOptions*) { ++changes; };
  edit->set_DoRefreshControl(false);
  border->SetWidth(0);
  EXPECT_FALSE(edit->get_DoRefreshControl());
  border->SetColor(clRed);
  EXPECT_TRUE(edit->get_DoRefreshControl());
  const TOwned<TKVBorderOptions> copy = TKVBorderOptions::Create(clNone, 0);
  border->SetWidth(3);
  copy->Assign(border.get());
  EXPECT_EQ(copy->GetColor(), clRed);
  EXPECT_EQ(copy->GetWidth(), 3);
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace korvella::test
