// The rendering side of a control: its pixel position per browser, alignment and container, the bounds kept out of
// a region's border, the inline style, CSS class and hint, the client object with its alignment, anchors, frame and
// hooks, and the asynchronous element with its property children and style list (read back with an XML parser).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Lib/forms/KVControl.h"
#include "platform/controls/Forms.h"
#include "tests/forms/KVPageTestSupport.h"

namespace korvella::test {
namespace {

// An input control that hooks a script of its own into an event on every render.
class TBlurCheckedEdit : public TTestEditBox {
 public:
  KV_CLASS(TBlurCheckedEdit, TTestEditBox)
  void HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) override {
    // The base hooks go in first. The content-tracking test expects this control's OnBlur hook
    // after the four tracking hooks, written as "check(this)" followed by "return true;".
    inherited::HookEvents(APageContext, AEvents);
    AEvents->HookEvent("OnBlur", "check(this)");
  }
};

// A control that the rendering sees as a region whose content is not clipped.
class TUnclippedRegionControl : public TTestTextBox, public virtual IKVRegion {
 public:
  KV_CLASS(TUnclippedRegionControl, TTestTextBox)
  int GetBorderPixelWidth() const override { return 0; }
  // Because this region does not clip, the style written without a session carries a width but no
  // height.
  bool GetClipRegion() const override { return false; }
};

// A form with a region (2-pixel border) for the tests of one control; the thread serves the form's session.
struct TRenderFixture : TPageFormFixture {
  // The default browser is Gecko with no sub-type, so tests that do not choose a browser get the
  // Gecko corrections, such as the framed size that is 4 pixels smaller.
  explicit TRenderFixture(TKVBrowserType ABrowser = {brGecko, brsNone}) : TPageFormFixture(ABrowser) {
    Region = Add<TTestPageRegion>("Region1");
    // The region sits at left 100, top 50, 300 by 200. That place never enters a child's HTML
    // position; only its client offset of 2 does.
    Region->SetBounds(100, 50, 300, 200);
    // The form's layout manager is what makes the client object carry alignment and anchors. One
    // test clears Container.LayoutMgr to see those lines dropped.
    Layout = TComponent::Create<TKVLayoutMgrForm>(Form);
    Layout->SetContainer(Form);
    Container.LayoutMgr = Layout;
  }
  // A component context of AControl in the form's container context.
  std::unique_ptr<TKVCompContext> Context(TComponent* AControl) {
    // Each call makes a fresh context bound to the fixture's page and container. Script the
    // control writes at page level lands in the fixture's Page, where tests read it back.
    return std::make_unique<TKVCompContext>(AControl, &Page, &Container);
  }

  TTestPageRegion* Region = nullptr;
  TKVLayoutMgrForm* Layout = nullptr;
  // Page and Container are declared after Region and Layout. They are built from the base
  // fixture's session before the constructor body runs, which is why the body can already set
  // Container.LayoutMgr.
  TKVPageContext40 Page{Session.get()};
  TKVContainerContext Container{Session.get(), true};
};

// ---- position -------------------------------------------------------------------------------------------------------

TEST(KVControlPositionTest, LeftAndTopFollowTheBrowserTheAlignmentAndTheScrollPosition) {
  struct TCase {
    const char* Name;
    TKVBrowser Browser;
    TAlign Align;
    int Scroll;
    // The position relative to the control's own Left (and Top); the region's client area starts at 2.
    int Shift;
    // TopShift is the same offset for Top. It differs from Shift only where alignment or scrolling
    // touches one axis and not the other.
    int TopShift;
  };
  // Worked cases at Left 10: Opera gives HTMLLeft 6 (10 - 4). IE scrolled by 7 gives 15 (10 - 2 +
  // 7). Safari right-aligned corrects X by the client offset alone (8) while Y keeps Safari's -5.
  const std::vector<TCase> cases = {
      {"Explorer", brIE, alNone, 0, -2, -2},
      {"Gecko", brGecko, alNone, 0, -2, -2},
      {"Opera counts the client offset twice", brOpera, alNone, 0, -4, -4},
      {"Safari also one pixel less", brSafari, alNone, 0, -5, -5},
      {"right-aligned: the offset once in Safari too", brSafari, alRight, 0, -2, -5},
      {"bottom-aligned", brOpera, alBottom, 0, -4, -2},
      {"scrolled", brIE, alNone, 7, 5, 5},
      {"left-aligned ignores the horizontal scroll position", brIE, alLeft, 7, -2, 5},
      {"top-aligned ignores the vertical scroll position", brIE, alTop, 7, 5, -2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets a fresh fixture, so scroll positions, alignment and the browser never carry
    // over from an earlier case.
    TRenderFixture f({c.Browser, brsNone});
    // Both scroll bars get the same value, so each axis shows on its own whether alignment on that
    // side turns scrolling off.
    f.Region->HorzScrollBar()->Position = c.Scroll;
    f.Region->VertScrollBar()->Position = c.Scroll;
    auto* edit = f.Add<TTestEditBox>("Edit1", f.Region);
    // Left 10 and Top 20 are already past the 2-pixel border, so the border rule leaves them
    // alone. Comparing against Left() and Top() rather than 10 and 20 absorbs the moves that
    // alignment makes.
    edit->SetBounds(10, 20, 50, 20);
    edit->set_Align(c.Align);
    EXPECT_EQ(edit->get_HTMLLeft(), edit->Left() + c.Shift);
    EXPECT_EQ(edit->get_HTMLTop(), edit->Top() + c.TopShift);
    // Read together, through the interface a layout writes positions with, the same two numbers.
    const TPoint position = HTML40ControlInterface(edit)->get_HTMLPosition();
    EXPECT_EQ(position.X, edit->Left() + c.Shift);
    EXPECT_EQ(position.Y, edit->Top() + c.TopShift);
  }
}

TEST(KVControlPositionTest, OnAFrameTheFramesParentAndItsVerticalScrollPositionCount) {
  // Safari is chosen here to show that a control on a frame gets none of the per-browser
  // corrections that a control placed straight in the region gets.
  TRenderFixture f({brSafari, brsNone});
  auto* frame = Make<TFrame>(f.Form, "Frame1");
  frame->SetParent(f.Region);
  // The frame's own place (40, 30) does not enter the result; only the client offset of the
  // frame's parent region does.
  frame->SetBounds(40, 30, 100, 100);
  // The frame's vertical scroll adds to Top: 2 + 20 + 9 = 31. The horizontal scroll is never set
  // and the expected Left has no scroll term.
  frame->VertScrollBar()->Position = 9;
  auto* edit = Make<TTestEditBox>(frame, "Edit1");
  edit->SetParent(frame);
  edit->SetBounds(10, 20, 50, 20);
  EXPECT_EQ(edit->get_HTMLLeft(), 2 + 10) << "the region's client offset, no browser correction, no scrolling";
  EXPECT_EQ(edit->get_HTMLTop(), 2 + 20 + 9);
  EXPECT_EQ(edit->get_HTMLPosition(), (TPoint{2 + 10, 2 + 20 + 9}));
  // Top alignment drops the frame's scroll from Top, just as top alignment drops the region's
  // scroll in the table above.
  edit->set_Align(alTop);
  EXPECT_EQ(edit->get_HTMLTop(), 2 + edit->Top());
  EXPECT_EQ(edit->get_HTMLPosition(), (TPoint{2 + 10, 2 + edit->Top()}));

  // A control with neither owner nor parent keeps its own Left and Top. Nothing owns it, so the
  // test frees it itself at the end.
  auto* loose = Make<TTestEditBox>(nullptr, "Loose1");
  loose->SetBounds(3, 4, 10, 10);
  EXPECT_EQ(loose->get_HTMLLeft(), 3) << "a control without parent stays where it is";
  EXPECT_EQ(loose->get_HTMLTop(), 4);
  EXPECT_EQ(loose->get_HTMLPosition(), (TPoint{3, 4}));
  Free(loose);
}

TEST(KVControlPositionTest, ARegionsBorderKeepsItsControlsInsideAtRunTimeOnly) {
  TRenderFixture f;
  auto* edit = f.Add<TTestEditBox>("Edit1", f.Region);
  // The point (0, 1) lies under the region's 2-pixel border, so both coordinates are raised to 2
  // at run time.
  edit->SetBounds(0, 1, 50, 20);
  EXPECT_EQ(edit->Left(), 2);
  EXPECT_EQ(edit->Top(), 2);
  // Values already inside the border are kept exactly as given; the rule only raises, it does not
  // shift.
  edit->SetBounds(5, 6, 50, 20);
  EXPECT_EQ(edit->Left(), 5);
  // Placed while the region waits to lay out its children: the layout that follows keeps it inside, though it is
  // neither aligned nor anchored.
  auto* waiting = Make<TTestEditBox>(f.Form, "Edit3");
  waiting->SetBounds(0, 1, 50, 20);
  // While alignment is disabled, the control placed in the region keeps Left 0. The EnableAlign
  // call that follows runs the layout that raises both coordinates to 2.
  f.Region->DisableAlign();
  waiting->SetParent(f.Region);
  EXPECT_EQ(waiting->Left(), 0);
  f.Region->EnableAlign();
  EXPECT_EQ(waiting->Left(), 2);
  EXPECT_EQ(waiting->Top(), 2);

  TFreeList keep;
  // Under a designing owner the region and its control are placed as given, so (0, 0) is not
  // raised to the border.
  auto* designer = keep.Keep(Make<TComponent>(nullptr));
  designer->SetDesigning(true);
  auto* region = Make<TTestPageRegion>(designer, "Region2");
  auto* designed = Make<TTestEditBox>(designer, "Edit2");
  designed->SetParent(region);
  designed->SetBounds(0, 0, 50, 20);
  EXPECT_EQ(designed->Left(), 0);
  EXPECT_EQ(designed->Top(), 0);
}

TEST(KVControlPositionTest, AFramedControlIsSmallerInsideItsFrameInGeckoBrowsers) {
  // Gecko and Netscape 6 take 4 pixels off each dimension of a framed control, so 100 x 40 becomes
  // 96 x 36. Explorer keeps 100 x 40.
  for (const auto& [browser, inner] : {std::pair{brGecko, 96}, std::pair{brNetscape6, 96}, std::pair{brIE, 100}}) {
    TRenderFixture f({browser, brsNone});
    auto* edit = f.Add<TTestEditBox>("Edit1");
    edit->SetBounds(0, 0, 100, 40);
    edit->set_UseFrame(true);
    EXPECT_EQ(edit->get_HTMLWidth(), inner) << browser;
    EXPECT_EQ(edit->get_HTMLHeight(), inner - 60) << browser;
  }
}

// ---- inline style, class and hint ---------------------------------------------------------------------------------

struct TStyleCase {
  const char* Name;
  TKVBrowserType Browser;
  std::function<void(TTestEditBox*)> Change;
  const char* Style;  // without the font, which every case but one writes last
  // This is false only where the case turns RenderFont off; the expected style then ends with the
  // size and nothing follows it.
  bool Font = true;
};

// The order is position, left, top, z-index, width, height, clip, then the font. The z-index
// written is ZIndex + 100: 0 gives 100, 5 gives 105, and -100 gives 0, which is left out. Framed
// in Gecko, 24 x 24 becomes 20 x 20. The clip rectangle is (0, width, height, 0), and Edge leaves
// it out.
const std::vector<TStyleCase> kStyles = {
    {"defaults", {brGecko, brsNone}, [](auto*) {},
     "position: absolute; left:10px; top:20px; z-index: 100; width: 24px; height: 24px; "},
    {"z-index -100 writes none", {brGecko, brsNone}, [](auto* e) { e->set_ZIndex(-100); },
     "position: absolute; left:10px; top:20px; width: 24px; height: 24px; "},
    {"z-index 5", {brGecko, brsNone}, [](auto* e) { e->set_ZIndex(5); },
     "position: absolute; left:10px; top:20px; z-index: 105; width: 24px; height: 24px; "},
    {"automatic size without RenderSize", {brGecko, brsNone}, [](auto* e) { e->set_RenderSize(false); },
     "position: absolute; left:10px; top:20px; z-index: 100; "},
    {"fixed size without RenderSize",
     {brGecko, brsNone},
     [](auto* e) {
       // Without RenderSize an auto-sized control writes no size. Turning AutoSize off as well
       // brings width and height back.
       e->set_RenderSize(false);
       e->SetAutoSize(false);
     },
     "position: absolute; left:10px; top:20px; z-index: 100; width: 24px; height: 24px; "},
    {"clipped", {brGecko, brsNone}, [](auto* e) { e->set_Clip(true); },
     "position: absolute; left:10px; top:20px; z-index: 100; width: 24px; height: 24px; "
     "clip:rect(0px, 24px, 24px, 0px); "},
    {"clipped in Edge", {brIE, brsEdge}, [](auto* e) { e->set_Clip(true); },
     "position: absolute; left:10px; top:20px; z-index: 100; width: 24px; height: 24px; "},
    {"relative position", {brGecko, brsNone}, [](auto* e) { e->get_StyleRenderOptions()->RenderAbsolute = false; },
     "position: relative; left:10px; top:20px; z-index: 100; width: 24px; height: 24px; "},
    {"no position, z-index or font",
     {brGecko, brsNone},
     [](auto* e) {
       // With position and z-index off only the size remains. With the font off nothing is
       // appended after it.
       e->get_StyleRenderOptions()->RenderPosition = false;
       e->get_StyleRenderOptions()->RenderZIndex = false;
       e->get_StyleRenderOptions()->RenderFont = false;
     },
     "width: 24px; height: 24px; ", false},
    {"framed in Gecko", {brGecko, brsNone}, [](auto* e) { e->set_UseFrame(true); },
     "position: absolute; left:10px; top:20px; z-index: 100; width: 20px; height: 20px; "},
};

TEST(KVControlStyleTest, WritesTheInlineStyleInItsOrder) {
  for (const TStyleCase& c : kStyles) {
    SCOPED_TRACE(c.Name);
    TRenderFixture f(c.Browser);
    auto* edit = f.Add<TTestEditBox>("Edit1");
    // The control is on the form, not in the region, so no border moves it and the style shows
    // 10px and 20px unchanged.
    edit->SetBounds(10, 20, 24, 24);
    c.Change(edit);
    // The font part comes from the control's own font object for the case's browser, so the
    // expected strings do not pin down the font text itself.
    const std::string font = c.Font ? edit->get_WebFont()->FontToStringStyle(c.Browser.Browser) : std::string();
    EXPECT_EQ(edit->RenderStyle(f.Context(edit).get()), c.Style + font);
  }
}

TEST(KVControlStyleTest, WritesTheCursorLast) {
  // crAuto writes nothing, and crHandPoint writes the same pointer keyword as crPointer. Every
  // other cursor writes its CSS keyword followed by a semicolon and a blank.
  const std::vector<std::pair<TKVCursor, std::string>> cursors = {
      {crAuto, ""},
      {crCrossHair, "cursor: crosshair; "},
      {crDefault, "cursor: default; "},
      {crPointer, "cursor: pointer; "},
      {crMove, "cursor: move; "},
      {crEResize, "cursor: e-resize; "},
      {crNEResize, "cursor: ne-resize; "},
      {crNWResize, "cursor: nw-resize; "},
      {crNResize, "cursor: n-resize; "},
      {crSEResize, "cursor: se-resize; "},
      {crSWResize, "cursor: sw-resize; "},
      {crSResize, "cursor: s-resize; "},
      {crWResize, "cursor: w-resize; "},
      {crText, "cursor: text; "},
      {crWait, "cursor: wait; "},
      {crHandPoint, "cursor: pointer; "},
      {crHelp, "cursor: help; "},
  };
  TRenderFixture f;
  auto* edit = f.Add<TTestEditBox>("Edit1");
  // Font, position, z-index (-100 gives 0, which is omitted) and size are all switched off, so the
  // style holds the cursor alone.
  edit->get_StyleRenderOptions()->RenderFont = false;
  edit->get_StyleRenderOptions()->RenderPosition = false;
  edit->set_ZIndex(-100);
  edit->set_RenderSize(false);
  for (const auto& [cursor, text] : cursors) {
    edit->set_WebCursor(cursor);
    // No context is passed; the style is built from the control alone.
    EXPECT_EQ(edit->RenderStyle(nullptr), text) << cursor;
  }
}

TEST(KVControlStyleTest, WithoutASessionTheFontIsWrittenForExplorerAndUnclippedRegionsHaveNoHeight) {
  TFreeList keep;
  // With no owner and no context there is no session to name a browser. The expected font is then
  // the Explorer one, and no position, left or top is written either.
  auto* text = keep.Keep(Make<TUnclippedRegionControl>(nullptr, "Text1"));
  text->SetBounds(0, 0, 60, 70);
  text->get_WebFont()->SetFontName("Verdana");
  // Bounds of 60 x 70 yield only width: 60px. The unclipped region gives up its height, and ZIndex
  // 0 still writes 100.
  EXPECT_EQ(text->RenderStyle(nullptr),
            "z-index: 100; width: 60px; " + text->get_WebFont()->FontToStringStyle(brIE));
}

TEST(KVControlStyleTest, TheClassIsTheCssSettingOrTheControlsOwnRuleClass) {
  TRenderFixture f;
  auto* edit = f.Add<TTestEditBox>("Edit1", f.Region);
  // The default class is the control's name in capitals followed by CSS.
  EXPECT_EQ(edit->RenderCSSClass(nullptr), "EDIT1CSS");
  // A Css value replaces that class whole, blanks included.
  edit->set_Css("wide field");
  EXPECT_EQ(edit->RenderCSSClass(nullptr), "wide field");
}

TEST(KVControlStyleTest, TheHintBecomesAnEscapedTitle) {
  // Apostrophes, quotes, angle brackets, ampersands, CR, LF and tab become character references.
  // Everything else in these samples, non-ASCII bytes included, passes through unchanged.
  const std::vector<std::pair<std::string, std::string>> hints = {
      {"it's", "it&#39s"},
      {"'1 o'clock'; \"quoted\" <b>&", "&#39;1 o&#39clock&#39;; &quot;quoted&quot; &lt;b&gt;&amp;"},
      {"two\r\nlines", "two&#13;&#10;lines"},
      {"a\ttab", "a&#9;tab"},
      {"plain words, digits 1-2 and accents \xC3\xA9", "plain words, digits 1-2 and accents \xC3\xA9"},
  };
  TRenderFixture f;
  auto* edit = f.Add<TTestEditBox>("Edit1");
  for (const auto& [hint, title] : hints) {
    edit->SetHint(hint);
    // A fresh tag is made for each hint, so a title from an earlier hint cannot carry over.
    const TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create("span");
    edit->HintEvents(tag.get());
    EXPECT_EQ(tag->Params().GetValue("title"), title);
    const pugi::xml_document document = ParseReply(tag->Render());
    // Only hints without an apostrophe are read back through the XML parser. For those the title
    // attribute must decode to the hint exactly, line break and tab included.
    if (hint.find('\'') == std::string::npos) {
      EXPECT_EQ(std::string(document.child("span").attribute("title").value()), hint);
    }
  }
  // With ShowHint off the same control writes an empty title, although its hint is still set.
  edit->set_ShowHint(false);
  const TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create("span");
  edit->HintEvents(tag.get());
  EXPECT_EQ(tag->Params().GetValue("title"), "");
}

// ---- the client object ----------------------------------------------------------------------------------------------

TEST(KVClientObjectTest, TheOwnerIsTheFormTheParentOrTheFramesParent) {
  struct TCase {
    const char* Name;
    std::function<TTestEditBox*(TRenderFixture&)> Place;
    const char* Line;
  };
  // The owner argument of NewKVCL is KVCLForm on the form and the region's object inside the
  // region. A frame's control uses the object of the frame's parent and gets the frame's name
  // before its own. A plain panel's object keeps the panel's name as written, not in capitals. The
  // last argument follows visibility.
  const std::vector<TCase> cases = {
      {"on the form", [](TRenderFixture& F) { return F.Add<TTestEditBox>("Edit1"); },
       "EDIT1KVCL = NewKVCL(KVCLForm,\"EDIT1\",true);"},
      {"in a region", [](TRenderFixture& F) { return F.Add<TTestEditBox>("Edit1", F.Region); },
       "EDIT1KVCL = NewKVCL(REGION1KVCL,\"EDIT1\",true);"},
      {"hidden",
       [](TRenderFixture& F) {
         auto* edit = F.Add<TTestEditBox>("Edit1");
         edit->set_Visible(false);
         return edit;
       },
       "EDIT1KVCL = NewKVCL(KVCLForm,\"EDIT1\",false);"},
      {"on a frame in a region",
       [](TRenderFixture& F) {
         auto* frame = Make<TFrame>(F.Form, "Frame1");
         frame->SetParent(F.Region);
         auto* edit = Make<TTestEditBox>(frame, "Edit1");
         edit->SetParent(frame);
         return edit;
       },
       "FRAME1EDIT1KVCL = NewKVCL(REGION1KVCL,\"FRAME1EDIT1\",true);"},
      {"on a frame on the form",
       [](TRenderFixture& F) {
         auto* frame = Make<TFrame>(F.Form, "Frame1");
         frame->SetParent(F.Form);
         auto* edit = Make<TTestEditBox>(frame, "Edit1");
         edit->SetParent(frame);
         return edit;
       },
       "FRAME1EDIT1KVCL = NewKVCL(KVCLForm,\"FRAME1EDIT1\",true);"},
      {"on a plain panel",
       [](TRenderFixture& F) {
         auto* panel = Make<TWinControl>(F.Form, "Panel1");
         panel->SetParent(F.Form);
         return F.Add<TTestEditBox>("Edit1", panel);
       },
       "EDIT1KVCL = NewKVCL(Panel1KVCL,\"EDIT1\",true);"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRenderFixture f;
    TTestEditBox* edit = c.Place(f);
    // This is turned off so content tracking adds no hook lines after the creation line.
    edit->set_SubmitOnAsyncEvent(false);
    const auto context = f.Context(edit);
    edit->RenderScripts(context.get());
    // The object name is EDIT1KVCL, or FRAME1EDIT1KVCL on a frame. The page declares it as null,
    // and the init code then assigns it.
    const std::string object = edit->get_HTMLName() + "KVCL";
    EXPECT_EQ(f.Page.JavaScript(), "var " + object + " = null;\r\n");
    EXPECT_EQ(context->KVCLInitProc(), std::string(c.Line) + "\r\n");
  }
}

TEST(KVClientObjectTest, AlignmentAnchorsFrameAndContentTrackingUnderTheFormLayout) {
  struct TCase {
    const char* Name;
    std::function<void(TTestEditBox*)> Change;
    bool FormLayout;
    const char* Lines;
  };
  // Every case starts with this same creation line; only what follows it differs.
  const std::string created = "EDIT1KVCL = NewKVCL(KVCLForm,\"EDIT1\",true);\r\n";
  // Alignment writes SetAlign plus CreateAnchors with four flags: alClient gives (true, false,
  // true, false), and top-and-right anchors with alNone give (false, true, true, false). Without
  // the layout manager nothing follows the creation line. A frame adds BorderWidthPixels = 2.
  // Leaving SubmitOnAsyncEvent on adds one hook line per tracked event.
  const std::vector<TCase> cases = {
      {"nothing to add", [](auto* e) { e->set_SubmitOnAsyncEvent(false); }, true, ""},
      {"client-aligned",
       [](auto* e) {
         e->set_SubmitOnAsyncEvent(false);
         e->set_Align(alClient);
       },
       true,
       "if (EDIT1KVCL != null) {\r\n  EDIT1KVCL.SetAlign(alClient);\r\n EDIT1KVCL.SetAnchors(new CreateAnchors(true, "
       "false, true, false));\r\n}\r\n"},
      {"anchored right",
       [](auto* e) {
         e->set_SubmitOnAsyncEvent(false);
         e->set_Anchors({akTop, akRight});
       },
       true,
       "if (EDIT1KVCL != null) {\r\n  EDIT1KVCL.SetAlign(alNone);\r\n EDIT1KVCL.SetAnchors(new CreateAnchors(false, "
       "true, true, false));\r\n}\r\n"},
      {"anchored without the form layout",
       [](auto* e) {
         e->set_SubmitOnAsyncEvent(false);
         e->set_Anchors({akTop, akRight});
       },
       false, ""},
      {"framed",
       [](auto* e) {
         e->set_SubmitOnAsyncEvent(false);
         e->set_UseFrame(true);
       },
       true, "if (EDIT1KVCL) {\r\nEDIT1KVCL.BorderWidthPixels = 2;\r\n}\r\n"},
      {"content sent with asynchronous requests", [](auto*) {}, true,
       "if (EDIT1KVCL) EDIT1KVCL.HookEvent(\"change\",EDIT1_onchange);\r\n"
       "if (EDIT1KVCL) EDIT1KVCL.HookEvent(\"keypress\",EDIT1_onkeypress);\r\n"
       "if (EDIT1KVCL) EDIT1KVCL.HookEvent(\"click\",EDIT1_onclick);\r\n"
       "if (EDIT1KVCL) EDIT1KVCL.HookEvent(\"select\",EDIT1_onselect);\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRenderFixture f;
    auto* edit = f.Add<TTestEditBox>("Edit1");
    c.Change(edit);
    // Clearing the layout manager before the context is made is what drops the alignment and
    // anchor lines.
    if (!c.FormLayout) f.Container.LayoutMgr = nullptr;
    const auto context = f.Context(edit);
    edit->RenderScripts(context.get());
    EXPECT_EQ(context->KVCLInitProc(), created + c.Lines);
  }
}

TEST(KVClientObjectTest, ContentTrackingWritesOneHandlerPerEventAndTheHintGoesOnTheTag) {
  // Under Explorer 9 the tracking functions take no parameter, unlike the Gecko ones in the next
  // test, which take event.
  TRenderFixture f({brIE, brsIE9});
  auto* edit = f.Add<TTestEditBox>("Edit1");
  edit->SetHint("Name");
  const auto context = f.Context(edit);
  // The context carries the input tag that the hint is written onto as its title.
  context->SetHTMLTag(TKVHTMLTag::Create("input"));
  edit->RenderScripts(context.get());
  // One function is written per tracked event, in the order change, keypress, click, select; each
  // passes event on and returns true.
  EXPECT_EQ(context->JavaScript(),
            "function EDIT1_onchange() {\r\nOnControlContentChange(event);\r\nreturn true;\r\n}\r\n"
            "function EDIT1_onkeypress() {\r\nOnControlContentChange(event);\r\nreturn true;\r\n}\r\n"
            "function EDIT1_onclick() {\r\nOnControlContentChange(event);\r\nreturn true;\r\n}\r\n"
            "function EDIT1_onselect() {\r\nOnControlContentChange(event);\r\nreturn true;\r\n}\r\n");
  EXPECT_EQ(context->GetHTMLTag()->Params().GetValue("title"), "Name");
  EXPECT_EQ(edit->get_ScriptEvents()->Count(), 0) << "the hooks went into a copy";
}

// The content-tracking hooks beside other events: the control's own code comes first and the tracking becomes a
// numbered hook of an event that has code, an item without code takes the tracking as its code, and a hook the control
// adds comes after the tracking; alone, they write one function per event.
TEST(KVClientObjectTest, ContentTrackingBesideOtherEventsKeepsTheirOrderAndNumbers) {
  // This is the tracking function under the default Gecko browser: it takes event, passes it on
  // and returns true.
  const auto function = [](const char* AName) {
    return "function EDIT1_" + std::string(AName) + "(event) {\r\nOnControlContentChange(event);\r\nreturn true;\r\n}\r\n";
  };
  const auto line = [](const char* AEvent, const char* AFunction) {
    return "if (EDIT1KVCL) EDIT1KVCL.HookEvent(\"" + std::string(AEvent) + "\",EDIT1_" + AFunction + ");\r\n";
  };
  // Tracking alone writes functions and hook lines in the order change, keypress, click, select.
  const std::string tracking = function("onchange") + function("onkeypress") + function("onclick") + function("onselect");
  const std::string trackingLines =
      line("change", "onchange") + line("keypress", "onkeypress") + line("click", "onclick") + line("select", "onselect");
  struct TCase {
    const char* Name;
    bool HooksBlur;
    std::function<void(TKVScriptEvents*)> Own;
    std::string Script;
    std::string Lines;
  };
  // Own OnClick code keeps the name onclick, without a return line, and the click tracking becomes
  // onclick0 right after it. An OnSelect item with no code takes the tracking under its own name
  // and moves select to the front. TBlurCheckedEdit's blur hook comes after all four.
  const std::vector<TCase> cases = {
      {"alone", false, nullptr, tracking, trackingLines},
      {"after the control's own click code", false,
       [](TKVScriptEvents* AEvents) { AEvents->SetItemByEvent("OnClick", "alert(1);"); },
       "function EDIT1_onclick(event) {\r\nalert(1);\r\n}\r\n" + function("onclick0") + function("onchange") +
           function("onkeypress") + function("onselect"),
       line("click", "onclick") + line("click", "onclick0") + line("change", "onchange") +
           line("keypress", "onkeypress") + line("select", "onselect")},
      {"into an item without code", false, [](TKVScriptEvents* AEvents) { AEvents->Add("OnSelect"); },
       function("onselect") + function("onchange") + function("onkeypress") + function("onclick"),
       line("select", "onselect") + line("change", "onchange") + line("keypress", "onkeypress") +
           line("click", "onclick")},
      {"before the control's own hook", true, nullptr,
       tracking + "function EDIT1_onblur(event) {\r\ncheck(this)\r\nreturn true;\r\n}\r\n",
       trackingLines + line("blur", "onblur")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRenderFixture f;
    // TBlurCheckedEdit derives from TTestEditBox, so both branches yield the same pointer type.
    TTestEditBox* edit = c.HooksBlur ? f.Add<TBlurCheckedEdit>("Edit1") : f.Add<TTestEditBox>("Edit1");
    // The control's own events are set on its ScriptEvents before rendering, so RenderScripts sees
    // them beside the tracking.
    if (c.Own) c.Own(edit->get_ScriptEvents());
    const auto context = f.Context(edit);
    edit->RenderScripts(context.get());
    EXPECT_EQ(context->JavaScript(), c.Script);
    EXPECT_EQ(context->KVCLInitProc(), "EDIT1KVCL = NewKVCL(KVCLForm,\"EDIT1\",true);\r\n" + c.Lines);
  }
}

TEST(KVClientObjectTest, NothingIsWrittenWhileDesigning) {
  TFreeList keep;
  auto* designer = keep.Keep(Make<TComponent>(nullptr));
  // In designing state RenderScripts writes neither init code nor page script, even with no
  // session and no container context.
  designer->SetDesigning(true);
  auto* edit = Make<TTestEditBox>(designer, "Edit1");
  TKVPageContext40 page(nullptr);
  TKVCompContext context(edit, &page, nullptr);
  edit->RenderScripts(&context);
  EXPECT_EQ(context.KVCLInitProc(), "");
  EXPECT_EQ(page.JavaScript(), "");
}

// ---- the asynchronous element -----------------------------------------------------------------------------------------

// The style list of an element as name=value lines.
std::vector<std::string> StyleList(const pugi::xml_node& AControl) {
  // Each attribute child of the style element gives one line, in document order, with the
  // attribute element's text as the value.
  std::vector<std::string> lines;
  for (const pugi::xml_node& attribute : AControl.child("style").children("attribute"))
    lines.push_back(std::string(attribute.attribute("name").value()) + "=" + TextContent(attribute));
  return lines;
}

TEST(KVAsyncElementTest, TheCommonPropertiesOfAMovedControl) {
  TRenderFixture f;
  auto* edit = f.Add<TTestEditBox>("Edit1");
  // The control sits on the form at left 10, top 20, width 100, height 30, so the style list shows
  // these values unmoved.
  edit->SetBounds(10, 20, 100, 30);
  const auto context = f.Context(edit);
  const TOwned<TKVXMLTag> element = edit->RenderAsync(context.get());
  const pugi::xml_document document = ParseReply(element->Render());
  const pugi::xml_node control = document.child("control");
  // The id is the control's name in capitals, and the type is KVEDIT for this control.
  EXPECT_STREQ(control.attribute("id").value(), "EDIT1");
  EXPECT_STREQ(control.attribute("type").value(), "KVEDIT");
  EXPECT_STREQ(control.child("enabled").text().get(), "true");
  EXPECT_FALSE(control.child("css")) << "no class set";
  EXPECT_FALSE(control.child("hint")) << "no hint set";
  // The style list runs visibility, left, top, height, width, zIndex, then the font. A visible
  // control sends inherit, and zIndex 100 is ZIndex 0 plus 100.
  std::vector<std::string> expected = {"visibility=inherit", "left=10px", "top=20px", "height=30px",
                                       "width=100px",        "zIndex=100"};
  // The font text is split by ParseCSS, the same splitter the element uses, so the expected names
  // come in script spelling.
  for (const auto& [name, value] : ParseCSS(edit->get_WebFont()->FontToStringStyle(brGecko)))
    expected.push_back(name + "=" + value);
  EXPECT_EQ(StyleList(control), expected);
}

TEST(KVAsyncElementTest, SizeZIndexAndFrameRules) {
  struct TCase {
    const char* Name;
    std::function<void(TTestEditBox*)> Change;
    std::vector<std::string> Style;
  };
  // A hidden control sends visibility=hidden. RenderSize off drops height and width. ZIndex -100
  // gives 0, which is not sent. A frame takes 4 off each dimension, so 100 x 30 becomes 96 x 26.
  const std::vector<TCase> cases = {
      {"without RenderSize no size is sent", [](auto* e) { e->set_RenderSize(false); },
       {"visibility=hidden", "left=10px", "top=20px", "zIndex=100"}},
      {"z-index -100 is not sent", [](auto* e) { e->set_ZIndex(-100); },
       {"visibility=hidden", "left=10px", "top=20px", "height=30px", "width=100px"}},
      {"a framed control is 4 pixels smaller", [](auto* e) { e->set_UseFrame(true); },
       {"visibility=hidden", "left=10px", "top=20px", "height=26px", "width=96px", "zIndex=100"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRenderFixture f;
    auto* edit = f.Add<TTestEditBox>("Edit1");
    edit->SetBounds(10, 20, 100, 30);
    // Hidden and without font, so every list starts with visibility=hidden and ends with what the
    // case leaves.
    edit->set_Visible(false);
    edit->get_StyleRenderOptions()->RenderFont = false;
    c.Change(edit);
    const auto context = f.Context(edit);
    const TOwned<TKVXMLTag> element = TKVXMLTag::Create("control");
    // Only the common properties, with the AllAsyncCommonProps selection, go into a bare control
    // element.
    edit->RenderAsyncCommonProperties(context.get(), element.get(), AllAsyncCommonProps);
    EXPECT_EQ(StyleList(ParseReply(element->Render()).child("control")), c.Style);
  }
}

TEST(KVAsyncElementTest, NumbersOfEveryLengthAndSignAreWrittenInFull) {
  struct TCase {
    int Left, Top, Width, Height, ZIndex;
  };
  // Around every change of the number of digits, negative ones, and numbers past four digits.
  const std::vector<TCase> cases = {
      {0, 9, 10, 99, -99},        {-1, -250, 100, 999, 899},      {1000, 9999, 10000, 123456, 9899},
      {-10000, 2147483, 1, 9, 9900}, {-2147483, 99999, 1001, 1010, 2147483000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Left) + "," + std::to_string(c.Top));
    TRenderFixture f;
    auto* edit = f.Add<TTestEditBox>("Edit1");
    // On the form the bounds are not moved by a border, so negative and large values come back
    // exactly.
    edit->SetBounds(c.Left, c.Top, c.Width, c.Height);
    edit->set_ZIndex(c.ZIndex);
    edit->get_StyleRenderOptions()->RenderFont = false;
    const auto context = f.Context(edit);
    const TOwned<TKVXMLTag> element = TKVXMLTag::Create("control");
    edit->RenderAsyncCommonProperties(context.get(), element.get(), AllAsyncCommonProps);
    const std::vector<std::string> expected = {
        "visibility=inherit",
        "left=" + std::to_string(c.Left) + "px",
        "top=" + std::to_string(c.Top) + "px",
        "height=" + std::to_string(c.Height) + "px",
        "width=" + std::to_string(c.Width) + "px",
        "zIndex=" + std::to_string(static_cast<long long>(c.ZIndex) + 100),
    };
    EXPECT_EQ(StyleList(ParseReply(element->Render()).child("control")), expected);
  }
}

TEST(KVAsyncElementTest, PropertyValuesComeBackExactlyWhateverTheyHold) {
  TRenderFixture f;
  auto* edit = f.Add<TTestEditBox>("Edit1");
  // The values hold line breaks, markup, quotes, CDATA end marks, edge blanks, non-ASCII bytes and
  // a script end tag. Each must read back unchanged as text, hint and css.
  const std::vector<std::string> values = {
      "plain", "two\r\nlines\r\n", "a\nb\rc", "<b>&amp;</b>", "quotes \" and '", "]]> and ]]]>",
      "  blanks  ", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "</script><script>alert(1)</script>"};
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    edit->SetText(value);
    edit->SetHint(value);
    edit->set_Css(value);
    const auto context = f.Context(edit);
    const TOwned<TKVXMLTag> element = edit->RenderAsync(context.get());
    const std::string xml = element->Render();
    // No raw <b> tag may appear in the reply, so these three children carry the values escaped
    // rather than copied into the markup.
    EXPECT_EQ(xml.find("<b>"), std::string::npos);
    const pugi::xml_document document = ParseReply(xml);
    const pugi::xml_node control = document.child("control");
    EXPECT_EQ(TextContent(control.child("text")), value);
    EXPECT_EQ(TextContent(control.child("hint")), value);
    EXPECT_EQ(TextContent(control.child("css")), value);
  }
}

TEST(KVAsyncElementTest, PropertyHelpersWriteTheirValueKinds) {
  TRenderFixture f;
  auto* edit = f.Add<TTestEditBox>("Edit1");
  const TOwned<TKVXMLTag> element = TKVXMLTag::Create("control");
  // With the last argument true an empty Caption writes nothing, while Value without it writes an
  // empty element.
  edit->RenderAsyncPropertyAsString("Caption", element.get(), "", true);
  edit->RenderAsyncPropertyAsString("Value", element.get(), "");
  edit->RenderAsyncProperty("Checked", element.get(), true);
  edit->RenderAsyncProperty("ItemIndex", element.get(), -3);
  edit->RenderAsyncPropertyAsColor("BGColor", element.get(), clRed);
  edit->RenderAsyncPropertyAsPixel("Width", element.get(), 12);
  edit->RenderAsyncPropertyAsString("innerHTML", element.get(), "<b>x</b>");
  // Names are written in lower case. True becomes true, clRed becomes #FF0000, the pixel value
  // gets px, and innerHTML goes inside CDATA. Each child opens with CR LF and two blanks, and the
  // closing tag follows the last child directly.
  EXPECT_EQ(element->Render(),
            "<control>\r\n  <value></value>\r\n  <checked>true</checked>\r\n  <itemindex>-3</itemindex>\r\n"
            "  <bgcolor>#FF0000</bgcolor>\r\n  <width>12px</width>\r\n  <innerhtml><![CDATA[<b>x</b>]]></innerhtml>"
            "</control>");
}

// The property children are written as text, not as child tags: what goes out must be byte for byte what the child
// tags would have written, under whatever element they go into, and the children keep their order among elements
// added between them.
TEST(KVAsyncElementTest, PropertyChildrenWriteExactlyWhatChildTagsWrite) {
  struct TCase {
    const char* Name;
    std::function<TOwned<TKVXMLTag>()> Element;
  };
  const auto named = [] { return TKVXMLTag::Create("control"); };
  // The same properties go into a plain, a preformatted and a nameless element. Each pair is made
  // alike, so only the way the children are added differs.
  const std::vector<TCase> elements = {
      {"a control element", named},
      {"a preformatted element",
       [] {
         TOwned<TKVXMLTag> tag = TKVXMLTag::Create("control");
         tag->SetPreformatted(true);
         return tag;
       }},
      {"a nameless element", [] { return TKVXMLTag::Create(""); }},
  };
  // The properties cover markup characters, a CDATA end mark inside innerHTML, innerHTML in
  // capitals, empty values, a child named div and a control character.
  const std::vector<std::pair<std::string, std::string>> properties = {
      {"Text", "a < b && c > d"}, {"innerHTML", "<b>x]]>y</b>"}, {"INNERHTML", ""},
      {"Caption", ""},            {"div", "opens a line"},        {"Hint", "\"quoted\" ]]> \x01"}};
  TRenderFixture f;
  auto* edit = f.Add<TTestEditBox>("Edit1");
  for (const TCase& c : elements) {
    SCOPED_TRACE(c.Name);
    // The written element receives the helpers' output, and the tags element receives the same
    // children built tag by tag.
    const TOwned<TKVXMLTag> written = c.Element();
    const TOwned<TKVXMLTag> tags = c.Element();
    for (const auto& [name, value] : properties) {
      edit->RenderAsyncPropertyAsString(name, written.get(), value);
      auto* child = static_cast<TKVXMLTag*>(tags->Contents().AddTag(name));
      // An empty value leaves the child tag without text. Otherwise a CDATA child takes the value
      // as it is, and any other child takes it escaped.
      if (!value.empty()) child->Contents().AddText(child->GetCDATA() ? value : EscapeXMLCharacterData(value));
      // A between tag after each property checks that the text the helpers write keeps its place
      // among elements added later.
      written->Contents().AddTag("between");
      tags->Contents().AddTag("between");
    }
    // The text "color: red; z-index: 2" becomes two attribute elements, named color and zIndex.
    AddAsyncStyleList(written.get(), "color: red; z-index: 2");
    TKVMarkupLanguageTag* style = tags->Contents().AddTag("style");
    style->Contents().AddTag("attribute")->Contents().AddText("red");
    // The name parameter is added after the text, on the attribute element at index 0 of the
    // style's contents.
    static_cast<TKVMarkupLanguageTag*>(style->Contents().GetHTMLElement(0))->AddStringParam("name", "color");
    style->Contents().AddTag("attribute")->Contents().AddText("2");
    static_cast<TKVMarkupLanguageTag*>(style->Contents().GetHTMLElement(1))->AddStringParam("name", "zIndex");
    EXPECT_EQ(written->Render(), tags->Render());
  }
}

// A control's element gets its property children from several calls, and a later call may go on in the text an
// earlier one left; whatever came between (another element's properties, a tag, a text of the caller's, an element
// freed and another made) keeps its place, and each element writes what child tags written one by one would.
TEST(KVAsyncElementTest, PropertiesOfLaterCallsKeepTheirPlaceWhateverCameBetween) {
  using TStep = std::function<void(TKVXMLTag*, TKVXMLTag*)>;  // the element written, the one made of child tags
  TRenderFixture f;
  auto* edit = f.Add<TTestEditBox>("Edit1");
  // Each property step writes into the real element through the helper and builds the matching
  // escaped child tag on the other element.
  const auto property = [edit](std::string AName, std::string AValue) -> TStep {
    return [edit, AName, AValue](TKVXMLTag* AWritten, TKVXMLTag* ATags) {
      edit->RenderAsyncPropertyAsString(AName, AWritten, AValue);
      ATags->Contents().AddTag(AName)->Contents().AddText(EscapeXMLCharacterData(AValue));
    };
  };
  const TStep tag = [](TKVXMLTag* AWritten, TKVXMLTag* ATags) {
    AWritten->Contents().AddTag("between");
    ATags->Contents().AddTag("between");
  };
  const TStep text = [](TKVXMLTag* AWritten, TKVXMLTag* ATags) {
    AWritten->Contents().AddText("<!-- text -->");
    ATags->Contents().AddText("<!-- text -->");
  };
  // A write to a different element in between must neither leak into the first element nor pick up
  // its text.
  const TStep otherElement = [edit](TKVXMLTag*, TKVXMLTag*) {
    const TOwned<TKVXMLTag> other = TKVXMLTag::Create("control");
    edit->RenderAsyncPropertyAsString("Other", other.get(), "elsewhere");
    EXPECT_EQ(other->Render(), "<control>\r\n  <other>elsewhere</other></control>");
  };
  // The written element's last text is the earlier call's; the caller adds to it.
  const TStep changedText = [](TKVXMLTag* AWritten, TKVXMLTag* ATags) {
    TKVMarkupLanguageTagCollection& items = AWritten->Contents();
    // The assertion checks that the last item is a text element, which is where the property
    // children just written are held.
    auto* last = static_cast<TKVTextElement*>(items.GetHTMLElement(items.Count() - 1));
    ASSERT_EQ(last->ClassType(), &TKVTextElement::StaticClass());
    // The caller's addition goes at the end of that text, so the next property must come after it
    // rather than before.
    last->SetText(last->Text() + "<changed/>");
    ATags->Contents().AddText("<changed/>");
  };
  const std::vector<std::pair<const char*, std::vector<TStep>>> cases = {
      {"one call after another", {property("Text", "a & b"), property("Caption", "c")}},
      {"a tag between", {property("Text", "a"), tag, property("Caption", "c")}},
      {"a text of the caller's between", {property("Text", "a"), text, property("Caption", "c")}},
      {"another element's property between", {property("Text", "a"), otherElement, property("Caption", "c")}},
      {"the earlier text changed between", {property("Text", "a"), changedText, property("Caption", "c")}},
      {"a child that opens a line between", {property("Text", "a"), property("div", "d"), property("Caption", "c")}},
  };
  for (const auto& [name, steps] : cases) {
    SCOPED_TRACE(name);
    const TOwned<TKVXMLTag> written = TKVXMLTag::Create("control");
    const TOwned<TKVXMLTag> tags = TKVXMLTag::Create("control");
    // The steps run in order on both elements, then the two renderings must match byte for byte.
    for (const TStep& step : steps) step(written.get(), tags.get());
    EXPECT_EQ(written->Render(), tags->Render());
  }
  // The common properties and the control's own: the element of a whole update, and again for a second control
  // rendered between two calls for the first.
  auto* other = f.Add<TTestEditBox>("Edit2");
  const auto context = f.Context(edit);
  const auto otherContext = f.Context(other);
  const TOwned<TKVXMLTag> first = TKVXMLTag::Create("control");
  edit->RenderAsyncCommonProperties(context.get(), first.get(), AllAsyncCommonProps);
  // A whole RenderAsync for the second control runs between two calls for the first control.
  const TOwned<TKVXMLTag> second = other->RenderAsync(otherContext.get());
  edit->RenderAsyncPropertyAsString("Text", first.get(), "mine");
  const pugi::xml_document document = ParseReply(first->Render());
  EXPECT_EQ(TextContent(document.child("control").child("text")), "mine");
  // The Text written afterwards still lands in the first element, as its last child.
  EXPECT_EQ(document.child("control").last_child().name(), std::string("text"));
  const pugi::xml_document secondDocument = ParseReply(second->Render());
  std::size_t texts = 0;
  // The second control's element must hold exactly one text child, so nothing from the first
  // control's later call reached it.
  for (const pugi::xml_node& child : secondDocument.child("control").children("text")) texts += !child.empty();
  EXPECT_EQ(texts, 1U);
}

TEST(KVAsyncElementTest, StyleTextsAreSplitIntoScriptSpelledDeclarations) {
  struct TCase {
    const char* Style;
    std::vector<std::pair<std::string, std::string>> Declarations;
  };
  // Hyphenated names drop the hyphen and capitalise the next letter, and blanks around names and
  // values are trimmed. A semicolon inside parentheses stays in the value, and line breaks inside
  // a declaration are removed. A piece without a colon is dropped, and an empty text gives no
  // declarations.
  const std::vector<TCase> cases = {
      {"background-color: #101010;", {{"backgroundColor", "#101010"}}},
      {"z-index:100;", {{"zIndex", "100"}}},
      {"font-family: Times New Roman;\r\n  border-top-width : 2px ;",
       {{"fontFamily", "Times New Roman"}, {"borderTopWidth", "2px"}}},
      {"background:url(a;b.png);color:red", {{"background", "url(a;b.png)"}, {"color", "red"}}},
      {"stray; width:1px;;", {{"width", "1px"}}},
      {"background:url(a;\r\nb.png);\r\nx-y : 1\r\n;z\r\n", {{"background", "url(a;b.png)"}, {"xY", "1;z"}}},
      {"\r\n;a\r\n:b", {{"a", "b"}}},
      {"", {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(ParseCSS(c.Style), c.Declarations) << c.Style;

  TRenderFixture f;
  auto* edit = f.Add<TTestEditBox>("Edit1");
  const TOwned<TKVXMLTag> element = TKVXMLTag::Create("control");
  // An empty style text adds nothing, not even an empty style element.
  edit->AddAsyncStyle(element.get(), "");
  EXPECT_EQ(element->Contents().Count(), 0);
  // In the attribute text & and < are escaped while > and the double quotes stay as they are. The
  // parser still gives back the declaration value exactly.
  edit->AddAsyncStyle(element.get(), "font-family: \"A&B\" <x>;");
  EXPECT_EQ(element->Render(),
            "<control>\r\n  <style>\r\n  <attribute name=\"fontFamily\">\"A&amp;B\" &lt;x></attribute></style>"
            "</control>");
  EXPECT_EQ(StyleList(ParseReply(element->Render()).child("control")),
            std::vector<std::string>{"fontFamily=\"A&B\" <x>"});
}

// The style list writes the bytes of one "attribute" element per declaration, whatever the names and values hold.
TEST(KVAsyncElementTest, StyleListWritesTheBytesOfItsAttributeElements) {
  // The styles include empty names and values, markup and CDATA end marks, parentheses holding
  // semicolons, line breaks, stray pieces, lone semicolons, quotes and a control character.
  const std::vector<std::string> styles = {
      "left:1px;top:2px;",          ": red; color:;",
      "a&b: <1>; x-y-z:]]>;",       "background:url(a;b.png);\r\ncolor : red\r\n; stray",
      "stray; width:1px;;",         ";;",
      "font-family: \"A\" 'B';\x01:x",
  };
  TRenderFixture f;
  auto* edit = f.Add<TTestEditBox>("Edit1");
  for (const std::string& style : styles) {
    // The same element built from attribute elements, one per declaration.
    const TOwned<TKVXMLTag> expected = TKVXMLTag::Create("control");
    TKVMarkupLanguageTag* list = expected->Contents().AddTag("style");
    for (const auto& [name, value] : ParseCSS(style)) {
      TKVMarkupLanguageTag* attribute = list->Contents().AddTag("attribute");
      // Names are escaped as attribute text and values as character data. A declaration with an
      // empty value gets an attribute element with no text.
      attribute->AddStringParam("name", EscapeXMLText(name));
      if (!value.empty()) attribute->Contents().AddText(EscapeXMLCharacterData(value));
    }
    const TOwned<TKVXMLTag> element = TKVXMLTag::Create("control");
    edit->AddAsyncStyle(element.get(), style);
    EXPECT_EQ(element->Render(), expected->Render()) << style;
  }
}

}  // namespace
}  // namespace korvella::test
