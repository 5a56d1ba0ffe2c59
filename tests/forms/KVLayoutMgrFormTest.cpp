// Layout managers and the page writer: the head scripts, ids, names and hidden inputs of the controls, the class and
// style step, the tag hook, wrapper FORM/DIV grouping, the whole document and its variants (document type, browser
// version, character set, transitions, an ended session), and the binding of a manager to its container.
#include "Lib/forms/KVLayoutMgrForm.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Lib/core/KVUtils.h"
#include "tests/core/ScratchDir.h"
#include "tests/forms/KVPageTestSupport.h"
#include "tests/server/KVServerControllerTestSupport.h"

namespace korvella::test {
namespace {

// Counts overlapping matches because the search resumes one character past each hit, not past its
// end: "aaa" holds "aa" twice. An empty APart matches at every position, so it counts AText.size()
// + 1.
std::size_t Occurrences(const std::string& AText, const std::string& APart) {
  std::size_t count = 0;
  for (std::size_t at = AText.find(APart); at != std::string::npos; at = AText.find(APart, at + 1)) ++count;
  return count;
}

// A template processor that is able and writes nothing of its own.
class TFakeTemplateProcessor : public TKVContainerLayout {
 public:
  KV_CLASS(TFakeTemplateProcessor, TKVContainerLayout)
  bool IsTemplateProcessor() const override { return true; }
  // Writes nothing, so the page text is empty under this manager. The region test therefore reads
  // the region's own FrameTag instead.
  void Process(TKVRenderStream&, TKVContainerContext*, TKVPageContext40*) override {}
};

// A text whose markup needs the page's form.
class TFormTagText : public TTestTextBox {
 public:
  KV_CLASS(TFormTagText, TTestTextBox)

 protected:
  void InitControl() override {
    inherited::InitControl();
    // With this flag set, the text lands in the page's hidden inputs even though it is not an
    // input control. The hidden-input test expects TEXT1 there.
    FNeedsFormTag = true;
  }
};

// Each test gets a session at a fixed base URL of "/app" with a shown form named Form1. The
// session is made current for the thread, and there are no controller settings unless a test makes
// them.
class KVLayoutTest : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    // The application type is set before the first session exists. With it, the pre-script is
    // served under the session's URL base, "/app/$/js/...", as the expected heads show.
    GAppType = atStandAlone;
    Start({brGecko, brsNone});
  }
  // Can run again inside one test to get a fresh session, browser and empty form. The form is
  // created with the session as its owner.
  void Start(TKVBrowserType ABrowser) {
    // The current-session guard refers to the session about to be replaced, so it ends before
    // Session is reassigned.
    Current.reset();
    Session = PageSession(ABrowser);
    Session->AppURLBase = "/app";
    Current = std::make_unique<TCurrentSession>(Session.get());
    Form = TComponent::Create<TTestPageForm>(Session.get());
    Form->SetName("Form1");
    Form->Show();
  }
  // Teardown goes in reverse: the current-session guard, then the session and its forms, then the
  // controller, then the base fixture.
  void TearDown() override {
    Current.reset();
    Session.reset();
    Controller.reset();
    ControllerFixture::TearDown();
  }
  template <class T>
  T* Add(const std::string& AName, int ATop, TWinControl* AParent = nullptr) {
    T* control = test::Make<T>(Form, AName);
    control->SetParent(AParent != nullptr ? AParent : Form);
    control->SetBounds(10, ATop, 80, 20);
    // Only types that have style render options get font rendering switched off. This keeps the
    // expected CSS rules to position and size; tests that want fonts switch them back on.
    if constexpr (requires { control->get_StyleRenderOptions(); })
      control->get_StyleRenderOptions()->RenderFont = false;
    return control;
  }

  // Stays null when a test gives no settings. Otherwise Make builds it from the given property
  // lines.
  TOwned<TPlainController> Controller;
  TOwned<TKVApplication> Session;
  std::unique_ptr<TCurrentSession> Current;
  TTestPageForm* Form = nullptr;
};

// ---- the head scripts --------------------------------------------------------------------------------------------

TEST_F(KVLayoutTest, TheScriptSectionOfThePageHead) {
  struct TCase {
    const char* Name;
    TKVAppType AppType;
    const char* ControllerLines;
    const char* Debug;
    const char* PreScript;
  };
  // Only an extension whose built-in files are served elsewhere takes the pre-script from
  // InternalFilesURL, without the suffix the other cases carry. The other three differ only in
  // KVDEBUG.
  const std::vector<TCase> cases = {
      {"stand-alone", atStandAlone, nullptr, "false", "/app/$/js/KVPreScript.js_11.0.64"},
      {"debugging", atStandAlone, "  JavascriptDebug = True\n", "true", "/app/$/js/KVPreScript.js_11.0.64"},
      {"web-server extension serving the built-in files", atISAPI, "  UseInternalFiles = True\n", "false",
       "/app/$/js/KVPreScript.js_11.0.64"},
      {"web-server extension, built-in files served elsewhere", atISAPI,
       "  UseInternalFiles = False\n  InternalFilesURL = '/static'\n", "false", "/static/js/KVPreScript.js"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    GAppType = c.AppType;
    // Cleared for every case so that one case's settings never carry into the next. A null
    // ControllerLines leaves no controller at all.
    Controller.reset();
    if (c.ControllerLines != nullptr) Controller = Make<TPlainController>(c.ControllerLines);
    // A fresh page context per case, filled with one item of each kind the script section writes.
    TKVPageContext40 page(Session.get());
    page.AddPreScriptFile("/files/pre.js");
    page.AddLinkFile("/files/site.css");
    page.AddToJavaScriptOnce("var a = 1;");
    page.AddToKVCLInitProc("X = 1;");
    page.AddToInitProc("Start();");
    page.AddToOnReady("ready();");
    TKVLayoutMgrForm* layout = TComponent::Create<TKVLayoutMgrForm>(Form);
    // The pre-script file comes out with the session's "/app" base in front, while the link file
    // is written unchanged. The init and ready code land inside InitKVCLObjects and Initialize.
    EXPECT_EQ(layout->ScriptSection(&page),
              "<script type=\"text/javascript\">\r\n  var KVDEBUG = " + std::string(c.Debug) +
                  ";</script>\r\n<script type=\"text/javascript\" src=\"" + c.PreScript +
                  "\"></script>\r\n"
                  "\r\n<script type=\"text/javascript\" src=\"/app/files/pre.js\"></script>\r\n"
                  "<link href=\"/files/site.css\" rel=\"stylesheet\" type=\"text/css\"/>"
                  "<script type=\"text/javascript\">\r\nvar a = 1;\r\n\r\nfunction InitKVCLObjects() {\r\nX = 1;\r\n\r\n}\r\n"
                  "function Initialize() {\r\nStart();\r\n\r\n$(document).ready(function(){ready();});\r\n}\r\n"
                  "</script>\r\n");
    // A manager is made per case, so each one is freed here rather than piling up on the form.
    Free(layout);
  }
}

// ---- the whole document ----------------------------------------------------------------------------------------------

TEST_F(KVLayoutTest, TheWholePageOfAForm) {
  auto* edit = Add<TTestEditBox>("Edit1", 20);
  edit->SetText("hi");
  edit->set_SubmitOnAsyncEvent(false);
  Add<TTestTextBox>("Label1", 50)->SetText("Name");
  // The edit sits inside a wrapper form of its own, and the label stands outside it. A trailing
  // form carries a hidden input named EDIT1 for the edit's value.
  EXPECT_EQ(Form->RenderPage(Session.get()),
            "<html><head>\r\n"
            "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=UTF-8\">"
            "<meta http-equiv=\"cache-control\" content=\"no-cache\">\r\n"
            "<meta http-equiv=\"pragma\" content=\"no-cache\">\r\n"
            "<meta http-equiv=\"Content-Script-Type\" content=\"text/javascript\">\r\n"
            "<Title>Page</Title>\r\n"
            "<style type=\"text/css\">\r\n"
            ".EDIT1CSS {position: absolute; left:10px; top:20px; z-index: 100; width: 80px; height: 20px; }\r\n"
            ".LABEL1CSS {position: absolute; left:10px; top:50px; z-index: 100; width: 80px; height: 20px; }\r\n"
            "</style><script type=\"text/javascript\">\r\n"
            "  var KVDEBUG = false;</script>\r\n"
            "<script type=\"text/javascript\" src=\"/app/$/js/KVPreScript.js_11.0.64\"></script>\r\n"
            "<script type=\"text/javascript\">\r\n"
            "var EDIT1KVCL = null;\r\n"
            "var LABEL1KVCL = null;\r\n"
            "function Validate() {\r\n  return true;\r\n}\r\n\r\n"
            "function InitKVCLObjects() {\r\n"
            "EDIT1KVCL = NewKVCL(KVCLForm,\"EDIT1\",true);\r\n\r\n"
            "LABEL1KVCL = NewKVCL(KVCLForm,\"LABEL1\",true);\r\n\r\n\r\n"
            "}\r\n"
            "function Initialize() {\r\nBody_OnResize();\r\n\r\n\r\n}\r\n"
            "</script>\r\n\r\n</head>\r\n"
            "<body onresize=\"return Body_OnResize();\">\r\n"
            "<form onsubmit=\"return FormDefaultSubmit();\">"
            "<input type=\"text\" value=\"hi\" class=\"EDIT1CSS\" id=\"EDIT1\" name=\"EDIT1\" tabindex=\"0\"></form>"
            "<span class=\"LABEL1CSS\" id=\"LABEL1\" tabindex=\"0\">Name</span>\r\n"
            "<form>\r\n  <input type=\"HIDDEN\" name=\"EDIT1\"></form></body></html>\r\n");
}

// The script section goes straight into a page kept in memory, and through a text of its own into a page kept in a
// file: both pages are the same, and each holds the section exactly as ScriptSection gives it.
TEST_F(KVLayoutTest, ThePageHoldsItsScriptSectionWhereverItsBytesAreKept) {
  auto* edit = Add<TTestEditBox>("Edit1", 20);
  // The async click, the OnChange script and the button's confirmation each add their own code to
  // the script section. The four checks below look for that code.
  edit->SetAsyncEvent(aeClick, [](TObject*, TStringList*) {});
  edit->get_ScriptEvents()->SetItemByEvent("OnChange", "check(this);");
  Add<TTestButtonBox>("Button1", 50)->SetConfirmation("Sure?");
  Add<TTestTextBox>("Label1", 80)->SetHint("A hint");
  // Gives the in-file render mode a place to keep its bytes. The directory lives until the end of
  // the test.
  TScratchDir cache;
  std::vector<std::string> pages;
  for (const TKVRenderMode mode : {rnInMemory, rnInFile}) {
    SCOPED_TRACE(mode == rnInMemory ? "in memory" : "in a file");
    TKVPageContext40 page(Session.get());
    // The components render into the page context, and the context is finalized before the manager
    // writes. ScriptSection, called afterwards on the same page, then returns the text Process
    // wrote.
    TKVContainerContext* context = Form->InitContainerContext(Session.get());
    Form->RenderComponents(context, &page);
    page.FinalizeContext();
    TKVRenderStream stream(mode, cache.Path());
    context->LayoutMgr->Process(stream, context, &page);
    pages.push_back(stream.Extract());
    const std::string section = context->LayoutMgr->ScriptSection(&page);
    // The section appears exactly once, neither lost nor written twice, in either mode.
    EXPECT_EQ(Occurrences(pages.back(), section), 1u);
    EXPECT_EQ(Occurrences(section, "function EDIT1_onchange(event) {\r\ncheck(this);\r\n}\r\n"), 1u);
    EXPECT_EQ(Occurrences(section, "function EDIT1_onclick0(event) {\r\nprocessAjaxEvent(event, EDIT1KVCL,"), 1u);
    EXPECT_EQ(Occurrences(section, "SubmitClickConfirm('BUTTON1','', true, 'Sure?')"), 1u);
    EXPECT_EQ(Occurrences(section, "if (BUTTON1KVCL) BUTTON1KVCL.HookEvent(\"click\",BUTTON1_onclick);\r\n"), 1u);
  }
  // Both render modes must give byte-for-byte the same page.
  EXPECT_EQ(pages[0], pages[1]);
}

TEST_F(KVLayoutTest, TheHeadFollowsTheSettingsAndTheBrowserVersion) {
  struct TCase {
    const char* Name;
    TKVBrowserType Browser;
    const char* ControllerLines;
    std::vector<std::string> Present;
    std::vector<std::string> Absent;
  };
  const std::string compatibility = "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=5\">";
  const std::string contentType = "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=";
  const std::string transition = "<meta http-equiv=\"Page-Enter\" content=\"blendTrans(Duration=0.25)\">\r\n";
  // Explorer 11 and Edge get the compatibility meta; Explorer 9 does not. An HTML 5 document type,
  // matched whatever its letter case, removes it as well.
  const std::vector<TCase> cases = {
      {"Explorer 11 without a document type or character set: the page says it is UTF-8",
       {brIE, brsIE11},
       "",
       {"content=\"no-cache\">\r\n" + compatibility + "<meta http-equiv=\"Content-Script-Type\"",
        contentType + "UTF-8\">"},
       {}},
      {"Explorer 11 with the HTML 5 document type in any case",
       {brIE, brsIE11},
       "  DocType = '<!DOCTYPE Html>'\n",
       {"<!DOCTYPE Html>\r\n<html><head>\r\n"},
       {compatibility}},
      {"Edge with an older document type",
       {brIE, brsEdge},
       "  DocType = '<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">'\n",
       {compatibility},
       {}},
      {"Explorer 9", {brIE, brsIE9}, "", {}, {compatibility}},
      {"a character set",
       {brGecko, brsNone},
       "  CharSet = 'utf-8'\n",
       {contentType + "utf-8\"><meta http-equiv=\"cache-control\""},
       {}},
      {"page transitions", {brGecko, brsNone}, "  PageTransitions = True\n", {"</style>" + transition + "<script"}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Controller.reset();
    // An empty line list still makes a controller, so each case starts from default settings plus
    // its own lines.
    Controller = Make<TPlainController>(c.ControllerLines);
    // A fresh session and form per case, so the browser type of one case never reaches another.
    Start(c.Browser);
    Add<TTestTextBox>("Label1", 10);
    const std::string page = Form->RenderPage(Session.get());
    // A missing part prints the whole page to make the failure readable.
    for (const std::string& part : c.Present) EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
    for (const std::string& part : c.Absent) EXPECT_EQ(page.find(part), std::string::npos) << part;
  }
}

TEST_F(KVLayoutTest, HeadContentGoesLastIntoTheHeadAndAnEndedSessionGetsNoPageForm) {
  Add<TTestEditBox>("Edit1", 10);
  TKVPageContext40 page(Session.get());
  page.FormTag()->AddStringParam("name", "SubmitForm");
  Form->InitContainerContext(Session.get());
  Form->get_ContainerContext()->LayoutMgr->HeadContent = "<meta name=\"extra\">";
  // The layout of a render is the form's temporary one: HeadContent goes to the one that writes.
  auto* layout = TComponent::Create<TKVLayoutMgrForm>(Form);
  // This manager is the one RenderPage writes with, so its HeadContent is what must appear after
  // the scripts and before "</head>".
  layout->HeadContent = "<meta name=\"extra\">";
  Form->set_LayoutMgr(layout);
  std::string text = Form->RenderPage(Session.get(), &page);
  EXPECT_NE(text.find("</script>\r\n<meta name=\"extra\">\r\n</head>\r\n"), std::string::npos);
  // The name given to the page context's form tag reaches the page.
  EXPECT_NE(text.find("name=\"SubmitForm\""), std::string::npos);

  // Once the session has ended, the same form renders without its page form and without any client
  // object set-up.
  Session->Terminated = true;
  TKVPageContext40 ended(Session.get());
  ended.FormTag()->AddStringParam("name", "SubmitForm");
  text = Form->RenderPage(Session.get(), &ended);
  EXPECT_EQ(text.find("SubmitForm"), std::string::npos);
  EXPECT_EQ(text.find("NewKVCL"), std::string::npos) << "no client objects either";
}

// ---- controls in the page ------------------------------------------------------------------------------------------------

TEST_F(KVLayoutTest, ConsecutiveInputControlsShareOneWrapperForm) {
  struct TCase {
    const char* Name;
    std::vector<bool> Inputs;  // edit (true) or label (false), in tab order
    std::size_t Wrappers;
  };
  // An edit, a label and an edit give two wrappers because the label breaks the run. Two edits
  // followed by a label give one; labels alone give none.
  const std::vector<TCase> cases = {
      {"edit, label, edit", {true, false, true}, 2},
      {"edit, edit, label", {true, true, false}, 1},
      {"labels only", {false, false}, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts on a fresh form, so the controls of earlier cases are gone.
    Start({brGecko, brsNone});
    for (std::size_t i = 0; i < c.Inputs.size(); ++i) {
      const std::string name = "C" + std::to_string(i);
      if (c.Inputs[i])
        Add<TTestEditBox>(name, 20 * static_cast<int>(i));
      else
        Add<TTestTextBox>(name, 20 * static_cast<int>(i));
    }
    const std::string page = Form->RenderPage(Session.get());
    EXPECT_EQ(Occurrences(page, "<form onsubmit=\"return FormDefaultSubmit();\">"), c.Wrappers);
  }
  Start({brGecko, brsNone});
  Add<TTestEditBox>("Edit1", 0);
  Add<TTestTextBox>("Label1", 20);
  Add<TTestEditBox>("Edit2", 40);
  const std::string page = Form->RenderPage(Session.get());
  const std::size_t first = page.find("<form onsubmit");
  const std::size_t label = page.find("id=\"LABEL1\"");
  // The search starts one past the first wrapper, so it finds the second.
  const std::size_t second = page.find("<form onsubmit", first + 1);
  EXPECT_LT(page.find("id=\"EDIT1\""), label);
  EXPECT_LT(label, second) << "the label stands between the two wrappers";
  // The order in the page is: first wrapper with EDIT1, then the label, then the second wrapper
  // before EDIT2.
  EXPECT_LT(second, page.find("id=\"EDIT2\""));
}

TEST_F(KVLayoutTest, UnderATemplateThatProvidesThePageFormARegionWrapsItsControlsInDiv) {
  auto* region = Add<TTestPageRegion>("Region1", 0);
  Add<TTestEditBox>("Edit1", 0, region);
  auto* templates = TComponent::Create<TFakeTemplateProcessor>(Form);
  // Handing the form a template processor as its manager is what switches the region to DIV
  // wrapping.
  Form->set_LayoutMgr(templates);
  Form->RenderPage(Session.get());
  const std::string inside = region->FrameTag->Render();
  EXPECT_NE(inside.find("<div>"), std::string::npos) << inside;
  EXPECT_EQ(inside.find("<form"), std::string::npos);

  // A disabled template processor no longer counts. The region then falls back to its own FORM
  // wrapper.
  templates->Enabled = false;
  Form->RenderPage(Session.get());
  EXPECT_NE(region->FrameTag->Render().find("<form onsubmit=\"return FormDefaultSubmit();\">"), std::string::npos);
}

TEST_F(KVLayoutTest, ControlsGetIdsNamesAndHiddenInputsOfThePageForm) {
  auto* edit = Add<TTestEditBox>("Edit1", 0);
  auto* hidden = Add<TTestEditBox>("Hidden1", 20);
  hidden->set_Visible(false);
  Add<TTestUploadBox>("File1", 40);
  Add<TFormTagText>("Text1", 60);
  Add<TTestTextBox>("Label1", 80);
  // The hook runs on the edit's finished tag, so its attribute comes after id and name and before
  // tabindex.
  edit->set_OnHTMLTag([](TObject*, TKVHTMLTag* ATag) { ATag->AddStringParam("data-seen", "yes"); });
  TKVPageContext40 page(Session.get());
  const std::string text = Form->RenderPage(Session.get(), &page);
  // The hidden Hidden1 is left out because it is invisible, and File1 because it is an upload.
  // TEXT1 is in because its markup needs the page form.
  EXPECT_EQ(page.HiddenInputs().CommaText(), "EDIT1,TEXT1") << "visible input controls without upload, and TEXT1";
  EXPECT_NE(text.find("id=\"EDIT1\" name=\"EDIT1\" data-seen=\"yes\" tabindex=\"0\""), std::string::npos) << text;
  EXPECT_NE(text.find("<span class=\"LABEL1CSS\" id=\"LABEL1\" tabindex=\"0\">"), std::string::npos) << "no name";

  // With invisible controls rendered, Hidden1 joins the hidden inputs.
  Form->SetRenderInvisibleControls(true);
  // A fresh page context, so the inputs of the first render are not counted again.
  TKVPageContext40 again(Session.get());
  Form->RenderPage(Session.get(), &again);
  EXPECT_EQ(again.HiddenInputs().CommaText(), "EDIT1,HIDDEN1,TEXT1");
}

TEST_F(KVLayoutTest, TheClassRuleOrTheStyleAttributeCarriesTheControlsStyle) {
  auto* own = Add<TTestTextBox>("Label1", 0);
  auto* styled = Add<TTestTextBox>("Label2", 20);
  // A control given its own class gets no rule in the style element. Its position and font go into
  // a style attribute, escaped for that attribute.
  styled->set_Css("big \"one\"");
  styled->get_WebFont()->SetFontName("X</style><script>");
  styled->get_StyleRenderOptions()->RenderFont = true;
  // Label1 keeps the generated class, so its font name is written into the style element. There it
  // must not close the element.
  own->get_WebFont()->SetFontName("X</style><script>");
  own->get_StyleRenderOptions()->RenderFont = true;
  TKVPageContext40 page(Session.get());
  const std::string text = Form->RenderPage(Session.get(), &page);
  const std::string style = page.StyleTag()->Render();
  EXPECT_NE(style.find(".LABEL1CSS {position: absolute; left:10px; top:0px;"), std::string::npos) << style;
  EXPECT_EQ(style.find("</style><script>"), std::string::npos) << "a font name cannot end the style element";
  EXPECT_EQ(style.find("LABEL2"), std::string::npos) << "a control with its own class has no rule";
  EXPECT_NE(text.find("<span class=\"big &quot;one&quot;\" style=\"position: absolute; left:10px; top:20px; z-index: "
                      "100; width: 80px; height: 20px; font-style:normal;"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("font-family:X&lt;/style&gt;&lt;script&gt;;"), std::string::npos) << "escaped for the attribute";
}

// A class given to a control reaches its tag escaped for the quoted attribute, whichever character of the escaped
// ones it holds; a class with none of them is written as it is.
TEST_F(KVLayoutTest, AGivenClassIsEscapedForItsAttribute) {
  const struct {
    const char* Css;
    const char* Written;
  } cases[] = {
      {"a&b", "a&amp;b"},     {"a<b", "a&lt;b"},     {"a>b", "a&gt;b"},     {"a\"b", "a&quot;b"},
      {"a\rb", "a&#13;b"},    {"a\nb", "a&#10;b"},   {"a\tb", "a&#9;b"},    {"it's wide", "it's wide"},
  };
  // One label is reused for all cases. Each render gets a fresh page context, so only the current
  // class is checked.
  auto* label = Add<TTestTextBox>("Label1", 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Css);
    label->set_Css(c.Css);
    TKVPageContext40 page(Session.get());
    const std::string text = Form->RenderPage(Session.get(), &page);
    EXPECT_NE(text.find("<span class=\"" + std::string(c.Written) + "\" style=\"position: absolute;"), std::string::npos)
        << text;
  }
}

TEST_F(KVLayoutTest, TheManagerIsBoundToItsContainerAndForgetsItWhenItGoes) {
  auto* region = Add<TTestPageRegion>("Region1", 0);
  auto* layout = TComponent::Create<TKVLayoutMgrForm>(Form);
  // A new manager allows frames and lays out on a grid.
  EXPECT_TRUE(layout->AllowFrames);
  EXPECT_EQ(layout->LayoutType, ltGrid);
  region->set_LayoutMgr(layout);
  // The manager is bound to whichever container last took it through set_LayoutMgr.
  EXPECT_EQ(layout->GetCurrentContainer(), region);
  Form->set_LayoutMgr(layout);
  EXPECT_EQ(layout->GetCurrentContainer(), Form);
  Free(region);
  // Freeing a container the manager is no longer bound to leaves its binding unchanged.
  EXPECT_EQ(layout->GetCurrentContainer(), Form);
  auto* panel = test::Make<TWinControl>(Form, "Panel1");
  panel->SetParent(Form);
  auto* edit = Add<TTestEditBox>("Edit1", 0, panel);
  // Edit1's parent is a plain window control, so the manager writes no position for it.
  EXPECT_EQ(layout->RenderStyle(edit), "") << "no position outside a framework container";
  Free(layout);
  // Freeing the manager clears the form's pointer to it.
  EXPECT_EQ(Form->LayoutMgr(), nullptr);
}

TEST(KVLayoutComponentTest, AManagerOnAnythingButAFrameworkContainerIsReportedWhileDesigning) {
  std::vector<std::string> warnings;
  // The warning hook is global, so it is saved here and put back before the checks end the test.
  const TKVWarningProc saved = GWarningProc;
  GWarningProc = [&warnings](const std::string& AMessage) { warnings.push_back(AMessage); };
  TFreeList keep;
  auto* designer = keep.Keep(Make<TComponent>(nullptr));
  designer->SetDesigning(true);
  auto* form = keep.Keep(TComponent::Create<TTestPageForm>(nullptr).release());
  form->SetDesigning(true);
  // Drops anything reported while the designing owner and the form were being set up.
  warnings.clear();
  // Only this owner is both designing and not a framework form, so only this call warns.
  TComponent::Create<TKVLayoutMgrForm>(designer);
  EXPECT_EQ(warnings, std::vector<std::string>{"Korvella controls are not valid on non Korvella forms."});
  auto* onForm = TComponent::Create<TKVLayoutMgrForm>(form);
  TComponent::Create<TKVLayoutMgrForm>(onForm);
  // The owner here is not designing, so creating a manager on it produces no warning.
  TComponent::Create<TKVLayoutMgrForm>(keep.Keep(Make<TComponent>(nullptr)));
  GWarningProc = saved;
  EXPECT_EQ(warnings.size(), 1u) << "on a form, on another manager, or at run time: no warning";
}

}  // namespace
}  // namespace korvella::test
