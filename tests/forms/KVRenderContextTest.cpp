// The render contexts: the page's file lists and the script texts written for them, the start-up code collectors,
// the Validate function, reuse within one request, moving a component's pieces into the page, tag ownership of a
// component context, and the name registry of a container context (aliases, dotted names, components and contexts
// freed while registered).
#include "Lib/forms/KVRenderContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Lib/core/KVGlobal.h"
#include "Lib/forms/KVBaseRenderContext.h"
#include "Lib/server/KVApplication.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/SysUtils.h"
#include "tests/forms/KVControlTestSupport.h"
#include "tests/server/KVServerControllerTestSupport.h"

namespace korvella::test {
namespace {

// Chrome with no sub-kind (brsNone). BrowserSession uses it unless a test passes another browser
// kind.
const TKVBrowserType kChromeBrowser{brChrome, brsNone};

// A session made as the dispatcher makes one, without a server controller.
TOwned<TKVApplication> BrowserSession(TKVBrowserType ABrowser = kChromeBrowser) {
  // The session is made by TKVApplication::Create with the browser kind and "/$" as its last
  // argument. nullptr stands where the comment above places the server controller, and TOwned
  // frees the session when the test ends.
  return TOwned<TKVApplication>(
      TKVApplication::Create(ABrowser, "agent", "10.0.0.1", "user", "secret", "", nullptr, "/$"));
}

// A session with nothing but its application URL base.
TOwned<TKVApplication> BareSession(const std::string& AAppURLBase) {
  // Made with no owner. Only AppURLBase is set, and the expected script sources carry it as their
  // prefix.
  auto session = TComponent::Create<TKVApplication>();
  session->AppURLBase = AAppURLBase;
  return session;
}

// ---- file lists -----------------------------------------------------------------------------------------------------

struct TFileListCase {
  // Name labels the SCOPED_TRACE. Add and List are member-function pointers, so one loop body
  // checks the three file lists alike.
  const char* Name;
  void (TKVPageContext40::*Add)(const std::string&);
  const TStringList& (TKVPageContext40::*List)() const noexcept;
};

// One entry per file list of TKVPageContext40, each pairing its adder with its reader.
const std::vector<TFileListCase> kFileLists = {
    {"script files", &TKVPageContext40::AddScriptFile, &TKVPageContext40::ScriptFiles},
    {"pre-script files", &TKVPageContext40::AddPreScriptFile, &TKVPageContext40::PreScriptFiles},
    {"link files", &TKVPageContext40::AddLinkFile, &TKVPageContext40::LinkFiles},
};

// Five names go into each list. "/JS/A.JS" equals "/js/a.js" when case is ignored, and the last
// two repeat, so only two entries stay, in the order first given.
TEST(KVPageContextFilesTest, EachListHoldsANameOnceWhateverItsCase) {
  for (const TFileListCase& c : kFileLists) {
    SCOPED_TRACE(c.Name);
    TKVPageContext40 page(nullptr);
    for (const char* name : {"/js/a.js", "/JS/A.JS", "b.css", "/js/a.js", "b.css"}) (page.*c.Add)(name);
    const TStringList& list = (page.*c.List)();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], "/js/a.js") << "the first spelling stays";
    EXPECT_EQ(list[1], "b.css");
  }
}

// The script elements of one file, by deployment, server controller and session.
struct TScriptFileCase {
  // Name labels the trace. AppType is written into the global GAppType before the page is made.
  const char* Name;
  TKVAppType AppType;
  // Form-resource lines of the server controller; nullptr: no controller.
  const char* ControllerLines;
  // nullptr: rendered without a session.
  const char* AppURLBase;
  // File is the name passed to ScriptFile. Expected is the whole element, with a line break before
  // and after it.
  const char* File;
  const char* Expected;
};

// Only names below "/js/" count as built-in; "/jsx/" does not. A built-in file carries the suffix
// shown when the app runs stand-alone or when the controller serves the file itself. With
// UseInternalFiles False it comes from InternalFilesURL without the suffix, and a web-server
// extension with no controller writes it below its base without the suffix. Application files go
// directly below the base. With no session the name is written as given, apart from the suffix on
// a stand-alone built-in file.
const std::vector<TScriptFileCase> kScriptFiles = {
    {"built-in file, stand-alone, no controller", atStandAlone, nullptr, "/app", "/js/KVCommon.js",
     "\r\n<script type=\"text/javascript\" src=\"/app/$/js/KVCommon.js_11.0.64\"></script>\r\n"},
    {"built-in file, stand-alone, controller", atStandAlone, "", "/app", "/js/KVCommon.js",
     "\r\n<script type=\"text/javascript\" src=\"/app/$/js/KVCommon.js_11.0.64\"></script>\r\n"},
    {"built-in file, web-server extension serving the built-in files", atISAPI, "  UseInternalFiles = True\n",
     "/scripts/app.so/$", "/js/KVCommon.js",
     "\r\n<script type=\"text/javascript\" src=\"/scripts/app.so/$/js/KVCommon.js_11.0.64\"></script>\r\n"},
    {"built-in file, web-server extension with the built-in files elsewhere", atISAPI,
     "  UseInternalFiles = False\n  InternalFilesURL = '/static'\n", "/scripts/app.so/$", "/js/KVCommon.js",
     "\r\n<script type=\"text/javascript\" src=\"/static/js/KVCommon.js\"></script>\r\n"},
    {"built-in file, web-server extension, no controller", atISAPI, nullptr, "/scripts/app.so/$", "/js/KVCommon.js",
     "\r\n<script type=\"text/javascript\" src=\"/scripts/app.so/$/js/KVCommon.js\"></script>\r\n"},
    {"application file, stand-alone", atStandAlone, nullptr, "/app", "/files/x.js",
     "\r\n<script type=\"text/javascript\" src=\"/app/files/x.js\"></script>\r\n"},
    {"application file, web-server extension serving the built-in files", atISAPI, "  UseInternalFiles = True\n",
     "/scripts/app.so/$", "/files/x.js",
     "\r\n<script type=\"text/javascript\" src=\"/scripts/app.so/$/files/x.js\"></script>\r\n"},
    {"a folder that only looks built-in", atStandAlone, nullptr, "/app", "/jsx/a.js",
     "\r\n<script type=\"text/javascript\" src=\"/app/jsx/a.js\"></script>\r\n"},
    {"built-in file without a session", atStandAlone, nullptr, nullptr, "/js/KVCommon.js",
     "\r\n<script type=\"text/javascript\" src=\"/js/KVCommon.js_11.0.64\"></script>\r\n"},
    {"application file without a session", atISAPI, nullptr, nullptr, "x.js",
     "\r\n<script type=\"text/javascript\" src=\"x.js\"></script>\r\n"},
};

class KVPageContextScriptFileTest : public ControllerFixture {};

TEST_F(KVPageContextScriptFileTest, WritesTheScriptElementOfOneFile) {
  for (const TScriptFileCase& c : kScriptFiles) {
    SCOPED_TRACE(c.Name);
    // GAppType is set per case and is not restored inside this loop.
    GAppType = c.AppType;
    // A controller is made only when the case gives lines. "" still makes one, which is how the
    // second case differs from the first.
    TOwned<TPlainController> controller;
    if (c.ControllerLines != nullptr) controller = Make<TPlainController>(c.ControllerLines);
    // With no URL base the page gets no session at all (nullptr), as the last two cases need.
    TOwned<TKVApplication> session = c.AppURLBase != nullptr ? BareSession(c.AppURLBase) : nullptr;
    TKVPageContext40 page(session.get());
    EXPECT_EQ(page.ScriptFile(c.File), c.Expected);
  }
}

// Each name goes into all three lists, and the empty one is left out of every rendering.
TEST(KVPageContextFilesTest, RendersTheNonEmptyEntriesOfEachListInOrder) {
  const TOwned<TKVApplication> session = BareSession("/app");
  TKVPageContext40 page(session.get());
  for (const char* name : {"/b.js", "", "/a.js"}) {
    page.AddScriptFile(name);
    page.AddPreScriptFile(name);
    page.AddLinkFile(name);
  }
  const std::string scripts =
      "\r\n<script type=\"text/javascript\" src=\"/app/b.js\"></script>\r\n"
      "\r\n<script type=\"text/javascript\" src=\"/app/a.js\"></script>\r\n";
  EXPECT_EQ(page.RenderScriptFiles(), scripts);
  EXPECT_EQ(page.RenderPreScriptFiles(), scripts);
  // Link files are written as given, without the session's base and without line breaks. Both
  // script lists put "/app" before the name and a line break around each element.
  EXPECT_EQ(page.RenderLinkFiles(),
            "<link href=\"/b.js\" rel=\"stylesheet\" type=\"text/css\"/>"
            "<link href=\"/a.js\" rel=\"stylesheet\" type=\"text/css\"/>");
}

// ---- start-up code ----------------------------------------------------------------------------------------------------

using TPageAdder = void (TKVPageContext40::*)(const std::string&);

// Read is a function rather than a member pointer because five of the init-procedure parts have no
// reader of their own and are read back through GetInitProc.
struct TCollectorCase {
  const char* Name;
  TPageAdder Add;
  std::function<std::string(const TKVPageContext40&)> Read;
};

const std::vector<TCollectorCase> kLineCollectors = {
    {"init procedure", &TKVPageContext40::AddToInitProc, [](const auto& p) { return p.GetInitProc(); }},
    {"focus code", &TKVPageContext40::AddToInitProcFocusCode, [](const auto& p) { return p.GetInitProc(); }},
    {"new-window code", &TKVPageContext40::AddToInitProcNewWindowCode,
     [](const auto& p) { return p.GetInitProc(); }},
    {"page-unlock code", &TKVPageContext40::AddToInitProcPageUnlockCode,
     [](const auto& p) { return p.GetInitProc(); }},
    {"do-last code", &TKVPageContext40::AddToInitProcDoLastCode, [](const auto& p) { return p.GetInitProc(); }},
    {"update-controls procedure", &TKVPageContext40::AddToUpdateControlsProc,
     [](const auto& p) { return p.GetUpdateControlsProc(); }},
    {"client-object init procedure", &TKVPageContext40::AddToKVCLInitProc,
     [](const auto& p) { return p.GetKVCLInitProc(); }},
};

// The empty text in the middle adds nothing, and each non-empty text ends with "\r\n".
TEST(KVPageContextStartUpTest, CollectorsEndEachNonEmptyTextWithALineBreak) {
  for (const TCollectorCase& c : kLineCollectors) {
    SCOPED_TRACE(c.Name);
    TKVPageContext40 page(nullptr);
    for (const char* text : {"a();", "", "b();"}) (page.*c.Add)(text);
    EXPECT_EQ(c.Read(page), "a();\r\nb();\r\n");
  }
}

// The parts are added in reverse order, yet GetInitProc joins them in a fixed order: main code,
// page unlock, focus, new window, do-last.
TEST(KVPageContextStartUpTest, InitProcedureJoinsItsPartsInPageOrder) {
  TKVPageContext40 page(nullptr);
  page.AddToInitProcDoLastCode("last();");
  page.AddToInitProcNewWindowCode("open();");
  page.AddToInitProcFocusCode("focus();");
  page.AddToInitProcPageUnlockCode("ReleaseLock();");
  page.AddToInitProc("StaticInit();");
  EXPECT_EQ(page.GetInitProc(), "StaticInit();\r\nReleaseLock();\r\nfocus();\r\nopen();\r\nlast();\r\n");
}

// GetUpdateInitProc writes the update code and the unlock code as lines, then one setTimeout call
// holding the focus code before the new-window code. Even with nothing collected, that call is
// written with an empty string.
TEST(KVPageContextStartUpTest, UpdateInitProcedureDefersItsFocusAndNewWindowCode) {
  struct TCase {
    const char* Name;
    std::function<void(TKVPageContext40&)> Fill;
    const char* Expected;
  };
  const std::vector<TCase> cases = {
      {"nothing collected", [](TKVPageContext40&) {}, "setTimeout(\"\");\r\n"},
      {"every part",
       [](TKVPageContext40& page) {
         // Inside the setTimeout string each part ends with "\n", single quotes become \' and
         // double quotes become \". So "f('E1');" becomes "f(\'E1\');\n", and it comes before the
         // new-window code even though it was added second.
         page.AddToUpdateInitProcNewWindowCode("w = window.open(\"u\");");
         page.AddToUpdateInitProcFocusCode("f('E1');");
         page.AddToUpdateInitProcPageUnlockCode("ReleaseLock();");
         page.AddToUpdateInitProc("upd();");
       },
       "upd();\r\nReleaseLock();\r\nsetTimeout(\"f(\\'E1\\');\\nw = window.open(\\\"u\\\");\\n\");\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TKVPageContext40 page(nullptr);
    c.Fill(page);
    EXPECT_EQ(page.GetUpdateInitProc(), c.Expected);
  }
}

// With nothing collected, GetOnReadyProc is empty. Otherwise the texts are joined with no
// separator inside one $(document).ready handler.
TEST(KVPageContextStartUpTest, ReadyCodeIsWrappedOnlyWhenSomethingWasCollected) {
  TKVPageContext40 page(nullptr);
  EXPECT_EQ(page.GetOnReadyProc(), "");
  page.AddToOnReady("a();");
  page.AddToOnReady("b();");
  EXPECT_EQ(page.GetOnReadyProc(), "$(document).ready(function(){a();b();});");
}

// AddToJavaScriptOnce adds "\r\n" unless the text already ends with it. A text ending in a bare
// "\n" still gets one, and an empty text becomes just "\r\n".
TEST(KVPageContextScriptTest, JavaScriptOnceEndsEveryPieceWithOneLineBreak) {
  struct TCase {
    const char* Text;
    const char* Expected;
  };
  for (const TCase& c : std::vector<TCase>{{"var a;", "var a;\r\n"},
                                           {"var a;\r\n", "var a;\r\n"},
                                           {"var a;\n", "var a;\n\r\n"},
                                           {"", "\r\n"}}) {
    SCOPED_TRACE(c.Text);
    TKVPageContext40 page(nullptr);
    page.AddToJavaScriptOnce(c.Text);
    EXPECT_EQ(page.JavaScript(), c.Expected);
  }
}

// FinalizeContext appends the Validate function after the page script. With no validation the
// function just returns true. A condition given twice is checked twice, and each failing check
// releases the lock, shows its message and returns false.
TEST(KVPageContextScriptTest, FinalizeWritesTheValidateFunction) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Validations;
    const char* Expected;
  };
  const std::vector<TCase> cases = {
      {"no validation", {}, "function Validate() {\r\n  return true;\r\n}\r\n"},
      {"two validations, one twice",
       {{"E1.value==''", "Name is required"}, {"E2.checked", "Accept first"}, {"E2.checked", "Accept first"}},
       "function Validate() {\r\n"
       "  if(E1.value=='') {\r\n    ReleaseLock();\r\n    window.alert(\"Name is required\");\r\n"
       "    return false;\r\n  }\r\n"
       "  if(E2.checked) {\r\n    ReleaseLock();\r\n    window.alert(\"Accept first\");\r\n"
       "    return false;\r\n  }\r\n"
       "  if(E2.checked) {\r\n    ReleaseLock();\r\n    window.alert(\"Accept first\");\r\n"
       "    return false;\r\n  }\r\n"
       "  return true;\r\n}\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TKVPageContext40 page(nullptr);
    // The script added first shows that Validate is written after what the page already held.
    page.AddToJavaScriptOnce("var x;");
    for (const auto& [condition, message] : c.Validations) page.AddValidation(condition, message);
    page.FinalizeContext();
    EXPECT_EQ(page.JavaScript(), std::string("var x;\r\n") + c.Expected);
  }
}

// ---- page tags ----------------------------------------------------------------------------------------------------

// Each input is written exactly as the form's child tag "input" with a type and a name and no value would be: on a
// line of its own one step in, never closed; the tags the form gets later follow them in order.
TEST(KVPageContextTagsTest, HiddenInputsJoinTheFormOncePerNameAsItsChildTagsWouldBeWritten) {
  // "EDIT1" given again adds no second input, so the form gets two children and HiddenInputs lists
  // two names.
  TKVPageContext40 page(nullptr);
  for (const char* name : {"EDIT1", "KV_Action", "EDIT1"}) page.AppendHiddenInput(name);
  ASSERT_EQ(page.FormTag()->Contents().Count(), 2);
  EXPECT_EQ(page.HiddenInputs().Count(), 2);

  // The expected form is built by hand with the same child tags, then both forms get the same
  // attribute and a later child. Comparing the renderings shows that hidden inputs are ordinary
  // child tags placed in front of what comes later.
  TOwned<TKVHTMLTag> expected = TKVHTMLTag::Create("FORM");
  for (const char* name : {"EDIT1", "KV_Action"}) {
    TKVHTMLTag* input = expected->GetContents().AddTag("input");
    input->AddStringParam("type", "HIDDEN");
    input->AddStringParam("name", name);
  }
  for (TKVHTMLTag* form : {page.FormTag(), expected.get()}) {
    form->AddStringParam("method", "POST");
    form->GetContents().AddTag("input")->AddStringParam("name", "LAST");
  }
  EXPECT_EQ(page.FormTag()->Render(), expected->Render());
  EXPECT_EQ(page.FormTag()->Render(),
            "\r\n<form method=\"POST\">\r\n  <input type=\"HIDDEN\" name=\"EDIT1\">"
            "\r\n  <input type=\"HIDDEN\" name=\"KV_Action\">\r\n  <input name=\"LAST\"></form>");
}

// A nameless input writes no name attribute, as a tag writes no empty attribute.
TEST(KVPageContextTagsTest, ANamelessHiddenInputHasNoNameAttribute) {
  // With an empty name the input still gets its type attribute, and the empty name writes no
  // attribute.
  TKVPageContext40 page(nullptr);
  page.AppendHiddenInput("");
  EXPECT_EQ(page.FormTag()->Render(), "\r\n<form>\r\n  <input type=\"HIDDEN\"></form>");
}

// Names differing only in case are one input, also once the page has more inputs than its first table holds, and a
// full clear forgets every name.
TEST(KVPageContextTagsTest, HiddenInputNamesAreOneWhateverTheirCaseOnABigPage) {
  // 150 names are added, then each again in upper and lower case in reverse order. None of the 300
  // later names adds an input, and the list keeps the first spelling in the first order.
  TKVPageContext40 page(nullptr);
  constexpr int kInputs = 150;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first page" : "after a full clear");
    for (int i = 0; i < kInputs; ++i) page.AppendHiddenInput("Edit" + std::to_string(i));
    for (int i = kInputs - 1; i >= 0; --i) {
      page.AppendHiddenInput("EDIT" + std::to_string(i));
      page.AppendHiddenInput("edit" + std::to_string(i));
    }
    ASSERT_EQ(page.HiddenInputs().Count(), kInputs);
    ASSERT_EQ(page.FormTag()->Contents().Count(), kInputs);
    for (int i = 0; i < kInputs; ++i) EXPECT_EQ(page.HiddenInputs()[i], "Edit" + std::to_string(i)) << "as first given";
    // Clear(false) empties the list. The second round shows the names were forgotten, because the
    // same 150 are taken again rather than refused.
    page.Clear(false);
    EXPECT_EQ(page.HiddenInputs().Count(), 0);
  }
}

// The list of names is made when asked for: asked between inputs and again after a clear, it holds exactly the
// names given since, in order, and never those of an earlier page.
TEST(KVPageContextTagsTest, HiddenInputListAskedForBetweenInputsFollowsThem) {
  // Each step may clear first, then adds its names and compares both the list and the form's
  // children with the names expected so far.
  struct TStep {
    std::vector<std::string> Append;
    bool ClearFirst;
    std::vector<std::string> Expected;
  };
  // "kv_action" equals "KV_Action" and is refused. The fourth and fifth steps clear before
  // listing. In the last step the empty name is taken once as a name of its own, while "edit1" is
  // refused as "EDIT1".
  const TStep steps[] = {
      {{"EDIT1", "KV_Action"}, false, {"EDIT1", "KV_Action"}},
      {{"kv_action", "Text2"}, false, {"EDIT1", "KV_Action", "Text2"}},
      {{}, false, {"EDIT1", "KV_Action", "Text2"}},
      {{"Other"}, true, {"Other"}},
      {{}, true, {}},
      {{"EDIT1", "", "edit1"}, false, {"EDIT1", ""}},
  };
  TKVPageContext40 page(nullptr);
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    if (steps[i].ClearFirst) page.Clear(false);
    for (const std::string& name : steps[i].Append) page.AppendHiddenInput(name);
    std::vector<std::string> listed;
    for (int n = 0; n < page.HiddenInputs().Count(); ++n) listed.push_back(page.HiddenInputs()[n]);
    EXPECT_EQ(listed, steps[i].Expected);
    EXPECT_EQ(page.FormTag()->Contents().Count(), static_cast<int>(steps[i].Expected.size()));
  }
}

// A new style element has type "text/css" and a first text of just "\r\n". AddStyle puts each rule
// after it as a text of its own.
TEST(KVPageContextTagsTest, StyleElementStartsWithItsTypeAndALineBreakAndCollectsRules) {
  TKVPageContext40 page(nullptr);
  page.AddStyle(".E1CSS {color:red}\r\n");
  const TKVHTMLTag& style = *page.StyleTag();
  EXPECT_EQ(style.GetTag(), "style");
  EXPECT_EQ(style.Params().GetValue("type"), "text/css");
  ASSERT_EQ(style.Contents().Count(), 2);
  EXPECT_EQ(dynamic_cast<const TKVTextElement&>(*style.Contents().GetHTMLElement(0)).Text(), "\r\n");
  EXPECT_EQ(dynamic_cast<const TKVTextElement&>(*style.Contents().GetHTMLElement(1)).Text(), ".E1CSS {color:red}\r\n");
}

// Rules appended in place go on in one text while it is the style element's last element, and after anything added to
// the element in between: the element is written exactly as with a text for each rule, in the order given. A full
// clear starts the rules anew.
TEST(KVPageContextTagsTest, StyleRulesAppendedInPlaceKeepTheOrderOfTheStyleElement) {
  // Rules written through StyleRulesToAppend and rules from AddStyle come out in the order given.
  // The child tag "x" renders on its own indented line, and ".D", appended after it, follows the
  // tag.
  TKVPageContext40 page(nullptr);
  page.StyleRulesToAppend() += ".A {}\r\n";
  page.StyleRulesToAppend() += ".B {}\r\n";
  page.AddStyle(".OWN {}\r\n");
  page.StyleRulesToAppend() += ".C {}\r\n";
  page.StyleTag()->Contents().AddTag("x");
  page.StyleRulesToAppend() += ".D {}\r\n";
  EXPECT_EQ(page.StyleTag()->Render(),
            "<style type=\"text/css\">\r\n.A {}\r\n.B {}\r\n.OWN {}\r\n.C {}\r\n\r\n  <x></x>.D {}\r\n</style>");
  // After a full clear the element again starts with the "\r\n" text, so ".E" follows it. Once the
  // contents are emptied by hand that text is gone too, and ".F" comes right after the opening
  // tag.
  page.Clear(false);
  page.StyleRulesToAppend() += ".E {}\r\n";
  EXPECT_EQ(page.StyleTag()->Render(), "<style type=\"text/css\">\r\n.E {}\r\n</style>");
  page.StyleTag()->Contents().Clear();
  page.StyleRulesToAppend() += ".F {}\r\n";
  EXPECT_EQ(page.StyleTag()->Render(), "<style type=\"text/css\">.F {}\r\n</style>") << "after the element was emptied";
}

// Rules appended in place fill text after text once one is nearly full: however long the page's rules grow, and
// whatever their sizes (a rule longer than any text's room among them), the element is written exactly as one text
// holding them all in the order given, with what was added between them in its place.
TEST(KVPageContextTagsTest, StyleRulesBeyondTheRoomOfOneTextAreWrittenWhole) {
  // 600 rules of varied length: every seventh holds 700 characters and the others i % 90. An
  // AddStyle rule follows rules 0, 250 and 500, and expected collects the same text in the same
  // order.
  TKVPageContext40 page(nullptr);
  std::string expected = "<style type=\"text/css\">\r\n";
  for (int i = 0; i < 600; ++i) {
    // For i = 7 the rule holds 700 "x", for i = 95 it holds 5, and for i = 90 it holds none.
    const std::size_t length = i % 7 == 0 ? 700 : static_cast<std::size_t>(i % 90);
    const std::string rule = ".R" + std::to_string(i) + "CSS {" + std::string(length, 'x') + "}\r\n";
    page.StyleRulesToAppend() += rule;
    expected += rule;
    if (i % 250 == 0) {
      page.AddStyle(".OWN {}\r\n");
      expected += ".OWN {}\r\n";
    }
  }
  EXPECT_EQ(page.StyleTag()->Render(), expected + "</style>");
}

// Input controls answer for the names they post into a list that the page hands from one to the next: each finds it
// empty, whether the one before emptied it, left its names in it or gave several, and the page gets every name once,
// in order.
class TNamedInput : public IKVInputControl {
 public:
  // An input control for this test whose only behaviour lies in GetInputControlNames. The other
  // interface members do nothing or return fixed values.
  TNamedInput(std::vector<std::string> ANames, bool AClearsFirst)
      : FNames(std::move(ANames)), FClearsFirst(AClearsFirst) {}

  TKVControlEncode get_ControlEncode() const override { return ceNone; }
  void set_ControlEncode(TKVControlEncode) override {}
  void SetValue(const std::string&) override {}
  void SetFileValue(TAbstractWebRequestFile*) override {}
  bool get_Editable() const override { return true; }
  void set_Editable(bool) override {}
  bool get_NonEditableAsLabel() const override { return false; }
  void set_NonEditableAsLabel(bool) override {}
  // It records how many names the list held on arrival, then clears the list if asked and adds its
  // own names.
  void GetInputControlNames(TStrings* ANames) override {
    FoundLines = ANames->Count();
    if (FClearsFirst) ANames->Clear();
    for (const std::string& name : FNames) ANames->Add(name);
  }
  bool IsForThisControl(const std::string&) override { return false; }

  // Stays -1 until the page has asked this control for its names.
  int FoundLines = -1;

 private:
  std::vector<std::string> FNames;
  bool FClearsFirst;
};

// The inputs cover a control that clears first, one giving three names, one giving none, and names
// repeated across controls ("EDIT1", and "GROUP" against "group").
TEST(KVPageContextTagsTest, EachInputControlGetsAnEmptyListForItsNames) {
  std::vector<TNamedInput> inputs;
  inputs.emplace_back(std::vector<std::string>{"EDIT1"}, true);
  inputs.emplace_back(std::vector<std::string>{"CHECK1_INPUT", "CHECK1_STATE", "CHECK1_MORE"}, false);
  inputs.emplace_back(std::vector<std::string>{}, false);
  inputs.emplace_back(std::vector<std::string>{"TREE1_STATUS"}, false);
  inputs.emplace_back(std::vector<std::string>{"EDIT1", "GROUP"}, true);
  inputs.emplace_back(std::vector<std::string>{"group", "LAST"}, false);
  TKVPageContext40 page(nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first page" : "after a full clear");
    for (TNamedInput& input : inputs) {
      page.AppendHiddenInputsOf(input);
      // A FoundLines of 0 for each control shows the page handed it an empty list, even after the
      // control before it left its names in the list.
      EXPECT_EQ(input.FoundLines, 0);
    }
    // Repeats are refused with case ignored, so "EDIT1" and "group" from later controls add
    // nothing.
    EXPECT_EQ(page.HiddenInputs().CommaText(), "EDIT1,CHECK1_INPUT,CHECK1_STATE,CHECK1_MORE,TREE1_STATUS,GROUP,LAST");
    // After the full clear, the second round takes the same names again and produces the same
    // list.
    page.Clear(false);
  }
}

// The page takes brGecko from its session. Made without a session, it reports brUnknown.
TEST(KVPageContextTagsTest, TakesTheBrowserKindOfTheSession) {
  const TOwned<TKVApplication> session = BrowserSession({brGecko, brsNone});
  EXPECT_EQ(TKVPageContext40(session.get()).Browser(), brGecko);
  EXPECT_EQ(TKVPageContext40(nullptr).Browser(), brUnknown);
}

// ---- reuse within one request ---------------------------------------------------------------------------------------

void FillPage(TKVPageContext40& APage) {
  // FillPage puts one entry into each piece that the clear table below checks, so each piece can
  // be seen filled before the clear.
  APage.AddScriptFile("/js/a.js");
  APage.AddPreScriptFile("/p.js");
  APage.AddLinkFile("/l.css");
  APage.AddToOnReady("ready();");
  APage.AddToInitProc("init();");
  APage.AddToInitProcFocusCode("focus();");
  APage.AddToInitProcNewWindowCode("open();");
  APage.AddToInitProcPageUnlockCode("unlock();");
  APage.AddToInitProcDoLastCode("last();");
  APage.AddToUpdateInitProc("upd();");
  APage.AddToUpdateInitProcFocusCode("ufocus();");
  APage.AddToUpdateControlsProc("controls();");
  APage.AddToKVCLInitProc("kvcl();");
  APage.AddToJavaScriptOnce("var x;");
  APage.AddValidation("c", "m");
  APage.AddStyle(".r {}");
  APage.AppendHiddenInput("H1");
  APage.BodyTag()->AddStringParam("onload", "Initialize()");
  APage.BodyTag()->GetContents().AddText("body text");
}

// Whether APart occurs anywhere in AText.
bool Holds(const std::string& AText, const char* APart) { return AText.find(APart) != std::string::npos; }

// Present reads one piece of the page. KeptByPartial and KeptByFull say whether that piece is
// still there after Clear(true) and after Clear(false).
struct TClearCase {
  const char* Name;
  std::function<bool(const TKVPageContext40&)> Present;
  bool KeptByPartial;
  bool KeptByFull;
};

// Both clears drop the script files, the main and update init procedures, the update-controls and
// client-object procedures, the page script, the validations and the body attributes. Both keep
// the pre-script and link files, the ready handler and the other init parts. Only the full clear
// drops the style rules, hidden inputs, and form and body contents. Style rules count as present
// above one child because the leading "\r\n" text stays after a clear.
const std::vector<TClearCase> kClearCases = {
    {"script files", [](const auto& p) { return p.ScriptFiles().Count() > 0; }, false, false},
    {"pre-script files", [](const auto& p) { return p.PreScriptFiles().Count() > 0; }, true, true},
    {"link files", [](const auto& p) { return p.LinkFiles().Count() > 0; }, true, true},
    {"ready handler", [](const auto& p) { return !p.GetOnReadyProc().empty(); }, true, true},
    {"init procedure", [](const auto& p) { return Holds(p.GetInitProc(), "init();"); }, false, false},
    {"focus code", [](const auto& p) { return Holds(p.GetInitProc(), "focus();"); }, true, true},
    {"new-window code", [](const auto& p) { return Holds(p.GetInitProc(), "open();"); }, true, true},
    {"page-unlock code", [](const auto& p) { return Holds(p.GetInitProc(), "unlock();"); }, true, true},
    {"do-last code", [](const auto& p) { return Holds(p.GetInitProc(), "last();"); }, true, true},
    {"update init procedure", [](const auto& p) { return Holds(p.GetUpdateInitProc(), "upd();"); }, false, false},
    {"update focus code", [](const auto& p) { return Holds(p.GetUpdateInitProc(), "ufocus();"); }, true, true},
    {"update-controls procedure", [](const auto& p) { return !p.GetUpdateControlsProc().empty(); }, false, false},
    {"client-object init procedure", [](const auto& p) { return !p.GetKVCLInitProc().empty(); }, false, false},
    {"page script", [](const auto& p) { return !p.JavaScript().empty(); }, false, false},
    {"validations",
     [](const auto& p) { return p.ValidationConditions().Count() + p.ValidationMessages().Count() > 0; }, false,
     false},
    {"style rules", [](const auto& p) { return p.StyleTag()->Contents().Count() > 1; }, true, false},
    {"hidden inputs", [](const auto& p) { return p.HiddenInputs().Count() > 0; }, true, false},
    {"form contents", [](const auto& p) { return p.FormTag()->Contents().Count() > 0; }, true, false},
    {"body attributes", [](const auto& p) { return p.BodyTag()->Params().Count() > 0; }, false, false},
    {"body contents", [](const auto& p) { return p.BodyTag()->Contents().Count() > 0; }, true, false},
};

// Every piece is first asserted filled, so a piece missing afterwards was removed by the clear and
// not left out by FillPage.
TEST(KVPageContextClearTest, ClearKeepsWhatARepeatedRenderingDoesNotRenderAgain) {
  for (const bool partial : {true, false}) {
    TKVPageContext40 page(nullptr);
    FillPage(page);
    for (const TClearCase& c : kClearCases) ASSERT_TRUE(c.Present(page)) << c.Name << " is filled";
    page.Clear(partial);
    for (const TClearCase& c : kClearCases)
      EXPECT_EQ(c.Present(page), partial ? c.KeptByPartial : c.KeptByFull)
          << c.Name << (partial ? " after a partial clear" : " after a full clear");
  }
}

// After the full clear, the style element keeps its type and only its "\r\n" text. "H1", given
// before the clear, is taken again as the form's only child.
TEST(KVPageContextClearTest, AFullClearRestoresTheStyleElementAndAllowsTheSameHiddenInputAgain) {
  TKVPageContext40 page(nullptr);
  FillPage(page);
  page.Clear(false);
  EXPECT_EQ(page.StyleTag()->Params().GetValue("type"), "text/css");
  ASSERT_EQ(page.StyleTag()->Contents().Count(), 1);
  page.AppendHiddenInput("H1");
  EXPECT_EQ(page.FormTag()->Contents().Count(), 1);
}

// ---- component context ------------------------------------------------------------------------------------------------

TEST(KVCompContextTest, ForwardsFilesStylesAndValidationsToAnHTML40Page) {
  // A component context whose page is a TKVPageContext40 passes script files, style rules and
  // validations on to it. The style element then holds its "\r\n" text and the rule.
  TKVPageContext40 page(nullptr);
  TKVCompContext context(nullptr, &page, nullptr);
  context.AddScriptFile("/js/KVTree.js");
  context.AddStyle(".T {}");
  context.AddValidation("cond", "msg");
  EXPECT_EQ(page.ScriptFiles().Count(), 1);
  EXPECT_EQ(page.StyleTag()->Contents().Count(), 2);
  EXPECT_EQ(page.ValidationConditions().Count(), 1);
  EXPECT_EQ(context.HTMLPageContext(), &page);
}

// With no page, or with a page that is only a TKVBaseHTMLPageContext, the same calls must run
// through, and HTMLPageContext still answers the page given.
TEST(KVCompContextTest, WithoutAnHTML40PageForwardedPiecesAreDropped) {
  TKVBaseHTMLPageContext htmlPage(nullptr);
  for (TKVBasePageContext* page : std::vector<TKVBasePageContext*>{nullptr, &htmlPage}) {
    TKVCompContext context(nullptr, page, nullptr);
    context.AddScriptFile("/js/KVTree.js");
    context.AddStyle(".T {}");
    context.AddValidation("cond", "msg");
    EXPECT_EQ(context.HTMLPageContext(), page);
  }
}

// Init procedure, do-last and client-object code add "\r\n" after each non-empty text and skip the
// empty one. The update init procedure joins the texts bare. The script adds the empty text as a
// line break of its own, which gives "a();\r\n\r\nb();\r\n".
TEST(KVCompContextTest, CollectsItsOwnPieces) {
  using TAdder = void (TKVCompContext::*)(const std::string&);
  using TReader = const std::string& (TKVCompContext::*)() const noexcept;
  struct TCase {
    const char* Name;
    TAdder Add;
    TReader Read;
    const char* Expected;
  };
  const std::vector<TCase> cases = {
      {"init procedure", &TKVCompContext::AddToInitProc, &TKVCompContext::InitProc, "a();\r\nb();\r\n"},
      {"do-last code", &TKVCompContext::AddToInitProcDoLastCode, &TKVCompContext::InitProcDoLastCode,
       "a();\r\nb();\r\n"},
      {"client-object init", &TKVCompContext::AddToKVCLInitProc, &TKVCompContext::KVCLInitProc, "a();\r\nb();\r\n"},
      {"update init procedure", &TKVCompContext::AddToUpdateInitProc, &TKVCompContext::UpdateInitProc, "a();b();"},
      {"script", &TKVCompContext::AddToJavaScriptOnce, &TKVCompContext::JavaScript, "a();\r\n\r\nb();\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TKVCompContext context(nullptr, nullptr, nullptr);
    for (const char* text : {"a();", "", "b();"}) (context.*c.Add)(text);
    EXPECT_EQ((context.*c.Read)(), c.Expected);
  }
}

// CacheImage writes two lines into the context's script: a GImageCache_ variable with the given
// name holding a new Image, and the assignment of its src.
TEST(KVCompContextTest, CacheImageLoadsTheImageAheadOfUse) {
  TKVCompContext context(nullptr, nullptr, nullptr);
  context.CacheImage("MENU1_arrow", "/$/gfx/menu_arrow_right.gif");
  EXPECT_EQ(context.JavaScript(),
            "GImageCache_MENU1_arrow=new Image();\r\n"
            "GImageCache_MENU1_arrow.src=\"/$/gfx/menu_arrow_right.gif\";\r\n");
}

// Session and browser are read from the container context, not from the page, which is made here
// without a session. With no container, the context answers nullptr and brUnknown.
TEST(KVCompContextTest, SessionAndBrowserComeFromTheContainerContext) {
  const TOwned<TKVApplication> session = BrowserSession({brSafari, brsNone});
  TKVPageContext40 page(nullptr);
  TKVContainerContext container(session.get(), true);
  const TKVCompContext inContainer(nullptr, &page, &container);
  EXPECT_EQ(inContainer.WebApplication(), session.get());
  EXPECT_EQ(inContainer.Browser(), brSafari);
  const TKVCompContext alone(nullptr, &page, nullptr);
  EXPECT_EQ(alone.WebApplication(), nullptr);
  EXPECT_EQ(alone.Browser(), brUnknown);
}

// The context's pieces join the page's. Each init, do-last and client-object piece gains one more
// "\r\n" as a page line, do-last goes after the main code, and the update code is followed by the
// empty setTimeout call.
TEST(KVCompContextTest, AppendContextMovesThePiecesIntoThePageOnce) {
  TKVPageContext40 page(nullptr);
  page.AddToInitProc("StaticInit();");
  TKVCompContext context(nullptr, &page, nullptr);
  context.AddToInitProc("E1init();");
  context.AddToJavaScriptOnce("var E1KVCL = null;");
  context.AddToKVCLInitProc("E1KVCL = new KVEdit();");
  context.AddToUpdateInitProc("E1upd();");
  context.AddToInitProcDoLastCode("E1last();");
  // Appending a second time adds nothing more, because the first call empties the context's
  // pieces, as the loop at the end checks.
  page.AppendContext(&context);
  page.AppendContext(&context);
  // Trace: the page held "StaticInit();\r\n". The context's "E1init();\r\n" is added as a line and
  // gets another "\r\n", and "E1last();\r\n" does the same after it.
  EXPECT_EQ(page.GetInitProc(), "StaticInit();\r\nE1init();\r\n\r\nE1last();\r\n\r\n");
  EXPECT_EQ(page.JavaScript(), "var E1KVCL = null;\r\n");
  EXPECT_EQ(page.GetKVCLInitProc(), "E1KVCL = new KVEdit();\r\n\r\n");
  EXPECT_EQ(page.GetUpdateInitProc(), "E1upd();\r\nsetTimeout(\"\");\r\n");
  for (const std::string* piece : {&context.InitProc(), &context.JavaScript(), &context.KVCLInitProc(),
                                   &context.UpdateInitProc(), &context.InitProcDoLastCode()})
    EXPECT_EQ(*piece, "");
}

// The page's script and client-object start-up code arrive written in place, added, and handed over by component
// contexts, in any mix: the page keeps them in arrival order whether it is read in between or written at the end,
// and a clear leaves nothing of any piece.
TEST(KVCompContextTest, ScriptsHandedOverKeepThePageOrderWhateverWayTheyArrive) {
  // Script written in place on the page, script added with AddToJavaScriptOnce, and script handed
  // over from two component contexts must all come out in arrival order, whether read in between
  // or written out at the end.
  TKVPageContext40 page(nullptr);
  page.JavaScriptToAppend() += "var A = null;\r\n";
  page.AddToKVCLInitProc("A = NewKVCL();");
  std::vector<std::unique_ptr<TKVCompContext>> contexts;
  for (const char* name : {"E1", "E2"}) {
    contexts.push_back(std::make_unique<TKVCompContext>(nullptr, &page, nullptr));
    // The contexts' script has no line break of its own. After the hand-over, the page shows it
    // ending with "\r\n".
    contexts.back()->JavaScriptToAppend() += std::string("function ") + name + "(){}";
    contexts.back()->AddToKVCLInitProc(std::string(name) + "KVCL = NewKVCL();");
  }
  page.AppendContext(contexts[0].get());
  // Reading between hand-overs must not break the order: "var B", written in place afterwards,
  // still comes after E1's function.
  EXPECT_EQ(page.JavaScript(), "var A = null;\r\nfunction E1(){}\r\n") << "read in between";
  page.JavaScriptToAppend() += "var B = null;\r\n";
  page.AppendContext(contexts[1].get());
  page.AddToJavaScriptOnce("var C;");
  page.AddToKVCLInitProc("C();");

  const std::string script = "var A = null;\r\nfunction E1(){}\r\nvar B = null;\r\nfunction E2(){}\r\nvar C;\r\n";
  const std::string init = "A = NewKVCL();\r\nE1KVCL = NewKVCL();\r\n\r\nE2KVCL = NewKVCL();\r\n\r\nC();\r\n";
  std::string written = "<head>";
  // AppendJavaScriptTo and AppendKVCLInitProcTo write straight into a target string. ScriptsSize
  // equals the length of both texts together.
  page.AppendJavaScriptTo(written);
  page.AppendKVCLInitProcTo(written);
  EXPECT_EQ(written, "<head>" + script + init) << "written without joining first";
  EXPECT_EQ(page.ScriptsSize(), script.size() + init.size());
  EXPECT_EQ(page.JavaScript(), script);
  EXPECT_EQ(page.GetKVCLInitProc(), init);
  // The hand-over empties the contexts rather than copying from them.
  for (const auto& context : contexts) {
    EXPECT_EQ(context->JavaScript(), "") << "handed over, not copied";
    EXPECT_EQ(context->KVCLInitProc(), "");
  }

  page.AppendContext(contexts[1].get());
  EXPECT_EQ(page.JavaScript(), script) << "a context handed over twice adds nothing";
  // A partial clear drops the page script and the client-object code, so ScriptsSize is 0 and a
  // new script starts from nothing.
  page.Clear(true);
  EXPECT_EQ(page.ScriptsSize(), 0u);
  page.AddToJavaScriptOnce("var D;");
  EXPECT_EQ(page.JavaScript(), "var D;\r\n");
  EXPECT_EQ(page.GetKVCLInitProc(), "");
}

// AppendContext ignores both a plain TKVBaseComponentContext, which is not a TKVCompContext, and
// nullptr.
TEST(KVCompContextTest, AppendContextIgnoresOtherKindsOfContext) {
  TKVPageContext40 page(nullptr);
  TKVBaseComponentContext context(nullptr, &page, nullptr);
  page.AppendContext(&context);
  page.AppendContext(nullptr);
  EXPECT_EQ(page.GetInitProc(), "");
  EXPECT_EQ(page.JavaScript(), "");
}

// ---- tag ownership ------------------------------------------------------------------------------------------------

// A tag that counts how many of its kind were freed.
class TCountedTag : public TKVHTMLTag {
 public:
  // Each destruction of a TCountedTag raises the shared Freed, which the tag test resets for each
  // case.
  KV_CLASS(TCountedTag, TKVHTMLTag)
  static inline int Freed = 0;
  ~TCountedTag() override { ++Freed; }
  static TOwned<TCountedTag> Create(std::string_view AName) { return MakeTag<TCountedTag>(AName, nullptr); }
};

struct TTagCase {
  const char* Name;
  // Works on the context, which holds an "input" tag; returns what the caller took.
  std::function<TOwned<TKVMarkupLanguageTag>(TKVCompContext&)> Act;
  // FreedDuringAct counts the tags destroyed by Act alone, checked before the context goes.
  // FreedWithContext counts from the start of the case.
  int FreedDuringAct;
  // The tag the context holds afterwards; nullptr: none.
  const char* HeldTag;
  // Freed once the context is gone (what the caller took is still alive).
  int FreedWithContext;
};

// Replacing frees the input at once and the span with the context, so 2 in all. Setting the held
// tag again frees nothing. A frame that takes the input as its content frees both with the
// context. After ReleaseMLTag, the caller's tag outlives the context and nothing is freed.
const std::vector<TTagCase> kTagCases = {
    {"another tag replaces it",
     [](TKVCompContext& context) {
       context.SetHTMLTag(TCountedTag::Create("span"));
       return nullptr;
     },
     1, "span", 2},
    {"the same tag again",
     [](TKVCompContext& context) {
       // The TOwned wraps the pointer the context already holds. The case expects the context to
       // keep that tag and not destroy it.
       context.SetMLTag(TOwned<TKVMarkupLanguageTag>(context.GetMLTag()));
       return nullptr;
     },
     0, "input", 1},
    {"a frame wraps it",
     [](TKVCompContext& context) {
       TOwned<TKVHTMLTag> frame = TCountedTag::Create("div");
       // AddTagAsObject with true makes the frame own the input, so the context that holds the
       // frame frees both.
       frame->GetContents().AddTagAsObject(context.GetHTMLTag(), true);
       context.SetHTMLTag(std::move(frame));
       return nullptr;
     },
     0, "div", 2},
    {"the caller takes it", [](TKVCompContext& context) { return context.ReleaseMLTag(); }, 0, nullptr, 0},
};

TEST(KVCompContextTest, OwnsItsTagUntilAnotherReplacesItOrACallerTakesIt) {
  for (const TTagCase& c : kTagCases) {
    SCOPED_TRACE(c.Name);
    // Freed is reset for each case. The inner block ends the context before the count is checked
    // again, while taken, declared outside the block, keeps what the caller took alive.
    TCountedTag::Freed = 0;
    TOwned<TKVMarkupLanguageTag> taken;
    {
      TKVCompContext context(nullptr, nullptr, nullptr);
      context.SetHTMLTag(TCountedTag::Create("input"));
      taken = c.Act(context);
      EXPECT_EQ(TCountedTag::Freed, c.FreedDuringAct);
      if (c.HeldTag == nullptr) {
        EXPECT_EQ(context.GetMLTag(), nullptr);
      } else {
        ASSERT_NE(context.GetHTMLTag(), nullptr);
        EXPECT_EQ(context.GetHTMLTag()->GetTag(), c.HeldTag);
      }
    }
    EXPECT_EQ(TCountedTag::Freed, c.FreedWithContext) << "the context frees what it holds, and only that";
  }
}

// An XML tag is held as the context's markup tag, while GetHTMLTag answers nullptr for it.
TEST(KVCompContextTest, AnXMLTagIsNoHTMLTag) {
  TKVCompContext context(nullptr, nullptr, nullptr);
  context.SetMLTag(TKVXMLTag::Create("control"));
  EXPECT_NE(context.GetMLTag(), nullptr);
  EXPECT_EQ(context.GetHTMLTag(), nullptr);
}

// ---- container context ------------------------------------------------------------------------------------------------

// Stands for the application form class, which the container context recognises by name in the class ancestry.
class TKVAppForm : public TComponent {
 public:
  KV_CLASS(TKVAppForm, TComponent)
};
class TMainTestForm : public TKVAppForm {
 public:
  KV_CLASS(TMainTestForm, TKVAppForm)
};
// An ordinary named owner.
class TOtherForm : public TComponent {
 public:
  KV_CLASS(TOtherForm, TComponent)
};

// A region that keeps the container context of its own rendering.
class TContextRegion : public TTestRegion {
 public:
  // The test sets Inner. Returning it lets a container context find the names registered in this
  // region's own context.
  KV_CLASS(TContextRegion, TTestRegion)
  TKVContainerContext* Inner = nullptr;
  TKVContainerContext* get_ContainerContext() override { return Inner; }
};

// A component context that counts how many were freed.
class TCountedContext : public TKVCompContext {
 public:
  // Counts its destruction in an int the test owns. That int must outlive the context, so the
  // tests declare it before the container context.
  KV_CLASS(TCountedContext, TKVCompContext)
  TCountedContext(TComponent* AComponent, TKVContainerContext* AContainer, int* AFreed)
      : TKVCompContext(AComponent, nullptr, AContainer), FFreed(AFreed) {}
  ~TCountedContext() override { ++*FFreed; }

 private:
  int* FFreed;
};

// Registers a new context of AComponent; the context is freed when it is not registered.
TKVCompContext* Register(TKVContainerContext& AContainer, TComponent* AComponent) {
  // AddComponent is called with free-if-not-added true, so the container frees a refused context.
  // Ownership leaves the unique_ptr before the call either way, and the pointer is returned only
  // when registration succeeded.
  auto context = std::make_unique<TKVCompContext>(AComponent, nullptr, &AContainer);
  TKVCompContext* registered = context.get();
  return AContainer.AddComponent(context.release(), nullptr, true) ? registered : nullptr;
}

// A control under a region that stands for a frame (so that its HTML name carries the frame's name).
TTestEdit* EditOnFrame(TComponent* AFrameOwner, const std::string& AFrameName, const std::string& AEditName) {
  // The frame belongs to AFrameOwner and owns both the region and the edit. The region
  // "KVFrameRegion" gets the upper-cased frame name as Prefix, which the edit's HTML name carries:
  // "EDIT1FRAME1" for Edit1 on Frame1.
  auto* frame = Make<TFrame>(AFrameOwner, AFrameName);
  auto* region = Make<TTestContainer>(frame, "KVFrameRegion");
  region->Prefix = UpperCase(AFrameName);
  auto* edit = Make<TTestEdit>(frame, AEditName);
  edit->SetParent(region);
  return edit;
}

// Found names must lead to the component and its context. NotFound names must lead to nothing.
struct TAliasCase {
  const char* Name;
  // Builds the component to register under ARoot.
  std::function<TComponent*(TComponent* ARoot)> Build;
  std::vector<std::string> Found;
  std::vector<std::string> NotFound;
};

// The owner path leaves out an application form, so names starting "MAINFORM." lead nowhere, but
// it keeps another named form ("OTHER.EDIT1"). The parent panel is no part of the path. A region
// standing for a frame answers to the frame's name as well. On nested frames, the HTML name
// carries only the inner frame, while the path names both. Look-ups ignore case.
const std::vector<TAliasCase> kAliasCases = {
    {"control on a frame of an application form",
     [](TComponent* root) { return EditOnFrame(Make<TMainTestForm>(root, "MainForm"), "Frame1", "Edit1"); },
     {"EDIT1FRAME1", "FRAME1.EDIT1", "EDIT1", "frame1.edit1", "Edit1Frame1"},
     {"MAINFORM.FRAME1.EDIT1", "FRAME1"}},
    {"control owned by an application form",
     [](TComponent* root) {
       auto* form = Make<TMainTestForm>(root, "MainForm");
       auto* panel = Make<TTestContainer>(form, "Panel1");
       auto* edit = Make<TTestEdit>(form, "Edit1");
       edit->SetParent(panel);
       return edit;
     },
     {"EDIT1", "edit1"},
     {"MAINFORM.EDIT1"}},
    {"control owned by another named form",
     [](TComponent* root) {
       auto* form = Make<TOtherForm>(root, "Other");
       auto* panel = Make<TTestContainer>(form, "Panel1");
       auto* edit = Make<TTestEdit>(form, "Edit1");
       edit->SetParent(panel);
       return edit;
     },
     {"EDIT1", "OTHER.EDIT1"},
     {"PANEL1.EDIT1"}},
    {"control whose owner has no name",
     [](TComponent* root) {
       auto* owner = Make<TOtherForm>(root);
       auto* panel = Make<TTestContainer>(owner, "Panel1");
       auto* edit = Make<TTestEdit>(owner, "Edit1");
       edit->SetParent(panel);
       return edit;
     },
     {"EDIT1"},
     {".EDIT1"}},
    {"region that stands for its frame",
     [](TComponent* root) {
       auto* frame = Make<TFrame>(Make<TMainTestForm>(root, "MainForm"), "Frame1");
       return Make<TTestRegion>(frame, "KVFrameRegion");
     },
     {"KVFRAMEREGION", "FRAME1"},
     {"FRAME1.KVFRAMEREGION"}},
    {"control on a frame of a frame",
     [](TComponent* root) {
       auto* outer = Make<TFrame>(Make<TMainTestForm>(root, "MainForm"), "Outer");
       return EditOnFrame(outer, "Inner", "Edit1");
     },
     {"EDIT1INNER", "OUTER.INNER.EDIT1", "EDIT1"},
     {"INNER.EDIT1"}},
};

TEST(KVContainerContextTest, FindsAComponentUnderItsNameItsOwnerPathAndItsOwnName) {
  for (const TAliasCase& c : kAliasCases) {
    SCOPED_TRACE(c.Name);
    // The root is kept in a TFreeList, so every component built for the case goes when the case
    // ends. The container context is new for each case.
    TFreeList keep;
    TComponent* root = keep.Keep(Make<TComponent>(nullptr));
    TComponent* component = c.Build(root);
    TKVContainerContext container(nullptr, true);
    TKVCompContext* context = Register(container, component);
    ASSERT_NE(context, nullptr);
    for (const std::string& name : c.Found) {
      EXPECT_TRUE(container.IsValidComponent(name)) << name;
      EXPECT_EQ(container.GetControlInstance(name), component) << name;
      EXPECT_EQ(container.GetComponentContext(name), context) << name;
    }
    for (const std::string& name : c.NotFound) {
      EXPECT_FALSE(container.IsValidComponent(name)) << name;
      EXPECT_EQ(container.GetControlInstance(name), nullptr) << name;
      EXPECT_EQ(container.GetComponentContext(name), nullptr) << name;
    }
    // However many names lead to it, the component counts as one control.
    EXPECT_EQ(container.GetControlsCount(), 1);
  }
}

// Two controls named Edit1 sit on different frames. The bare "EDIT1" stays with the first
// registered, while the frame-qualified and HTML names tell the second apart.
TEST(KVContainerContextTest, TheFirstRegistrationOfAnAliasWins) {
  TFreeList keep;
  auto* form = keep.Keep(Make<TMainTestForm>(nullptr, "MainForm"));
  TTestEdit* first = EditOnFrame(form, "Frame1", "Edit1");
  TTestEdit* second = EditOnFrame(form, "Frame2", "Edit1");
  TKVContainerContext container(nullptr, true);
  Register(container, first);
  Register(container, second);
  EXPECT_EQ(container.GetControlInstance("EDIT1"), first);
  EXPECT_EQ(container.GetControlInstance("FRAME2.EDIT1"), second);
  EXPECT_EQ(container.GetControlInstance("EDIT1FRAME2"), second);
  EXPECT_EQ(container.GetControlsCount(), 2);
}

// A name shared by several registrations leads to the first one still there: when the first component or its context
// goes, the name leads to the next. Many other registrations come between, so that the names are found again after
// the table that finds them has grown.
TEST(KVContainerContextTest, ASharedNameLeadsToTheNextRegistrationWhenTheFirstGoes) {
  // FreeComponent chooses whether the first component or only its context is freed while listed.
  struct TCase {
    const char* Name;
    bool FreeComponent;  // else the first context is freed while listed
  };
  for (const TCase& c : {TCase{"the first component is freed", true}, TCase{"the first context is freed", false}}) {
    SCOPED_TRACE(c.Name);
    TFreeList keep;
    auto* form = keep.Keep(Make<TMainTestForm>(nullptr, "MainForm"));
    TTestEdit* first = EditOnFrame(form, "Frame1", "Edit1");
    TTestEdit* second = EditOnFrame(form, "Frame2", "Edit1");
    auto* panel = Make<TTestContainer>(form, "Panel1");
    TKVContainerContext container(nullptr, true);
    TKVCompContext* firstContext = Register(container, first);
    std::vector<TTestEdit*> others;
    // The 60 registrations between the two Edit1 controls make the name table grow before the
    // shared name is looked up again.
    for (int i = 0; i < 60; ++i) {
      others.push_back(Make<TTestEdit>(form, "Other" + std::to_string(i)));
      others.back()->SetParent(panel);
      ASSERT_NE(Register(container, others.back()), nullptr);
    }
    TKVCompContext* secondContext = Register(container, second);
    ASSERT_NE(firstContext, nullptr);
    ASSERT_NE(secondContext, nullptr);
    EXPECT_EQ(container.GetComponentContext("edit1"), firstContext);

    if (c.FreeComponent) {
      // Freeing the component removes it, so "EDIT1" now leads to the second control.
      Free(first);
      EXPECT_EQ(container.GetControlInstance("EDIT1"), second);
    } else {
      // Freeing only the context leaves the component registered, but the context look-up of
      // "EDIT1" passes on to the second context.
      Free(firstContext);
      EXPECT_EQ(container.GetControlInstance("EDIT1"), first) << "the component itself is still registered";
    }
    EXPECT_EQ(container.GetComponentContext("EDIT1"), secondContext);
    // In both cases the frame-qualified name of the first leads to no context, while the second's
    // qualified name still leads to its own, with case ignored.
    EXPECT_EQ(container.GetComponentContext("FRAME1.EDIT1"), nullptr);
    EXPECT_EQ(container.GetComponentContext("Frame2.Edit1"), secondContext);
    for (std::size_t i = 0; i < others.size(); ++i)
      EXPECT_EQ(container.GetControlInstance("OTHER" + std::to_string(i)), others[i]) << i;
  }
}

// A second registration of the same context is refused, and so is another context for the same
// component. That other context is freed only when asked, and the registered one goes with the
// container context.
TEST(KVContainerContextTest, RegistersAComponentOnceAndFreesARefusedContextWhenAsked) {
  for (const bool freeIfNotAdded : {true, false}) {
    SCOPED_TRACE(freeIfNotAdded ? "free when not added" : "keep when not added");
    TFreeList keep;
    auto* form = keep.Keep(Make<TMainTestForm>(nullptr, "MainForm"));
    auto* panel = Make<TTestContainer>(form, "Panel1");
    auto* edit = Make<TTestEdit>(form, "Edit1");
    edit->SetParent(panel);
    // freed is declared before the block so that it outlives the container context, which raises
    // it last.
    int freed = 0;
    {
      TKVContainerContext container(nullptr, true);
      // first is handed to the container as a raw pointer, and the container owns it once
      // registered.
      TCountedContext* first = std::make_unique<TCountedContext>(edit, &container, &freed).release();
      auto second = std::make_unique<TCountedContext>(edit, &container, &freed);
      EXPECT_TRUE(container.AddComponent(first, nullptr, freeIfNotAdded));
      EXPECT_FALSE(container.AddComponent(first, nullptr, freeIfNotAdded)) << "the same context again";
      EXPECT_EQ(freed, 0) << "a registered context is never freed by a repeated registration";
      EXPECT_FALSE(container.AddComponent(second.get(), nullptr, freeIfNotAdded));
      // When the container has freed second, the unique_ptr must let go of it. Otherwise the
      // unique_ptr frees second at the end of the block, so both branches end with 2.
      if (freeIfNotAdded) (void)second.release();
      EXPECT_EQ(freed, freeIfNotAdded ? 1 : 0);
      EXPECT_EQ(container.GetControlsCount(), 1);
      EXPECT_EQ(container.GetComponentContext("EDIT1"), first);
    }
    EXPECT_EQ(freed, 2) << "the registered context goes with the container context";
  }
}

// A component without the component interface, a context with no component, and a null context are
// all refused. The first two contexts are freed because free-if-not-added is true, which gives 2.
TEST(KVContainerContextTest, AComponentWithoutTheComponentInterfaceIsNotRegistered) {
  TFreeList keep;
  auto* plain = keep.Keep(Make<TOtherForm>(nullptr, "Plain"));
  int freed = 0;
  TKVContainerContext container(nullptr, true);
  for (TComponent* component : {static_cast<TComponent*>(plain), static_cast<TComponent*>(nullptr)})
    EXPECT_FALSE(container.AddComponent(std::make_unique<TCountedContext>(component, &container, &freed).release(),
                                        nullptr, true));
  EXPECT_FALSE(container.AddComponent(nullptr, nullptr, true));
  EXPECT_EQ(freed, 2);
  EXPECT_FALSE(container.IsValidComponent("PLAIN"));
  EXPECT_EQ(container.GetControlsCount(), 0);
}

// ControlEncode starts at ceNone and rises to ceMPFormData once the upload control is registered.
// A plain control registered later leaves it there.
TEST(KVContainerContextTest, ControlEncodeRisesToTheHighestNeedOfTheInputControls) {
  TFreeList keep;
  auto* form = keep.Keep(Make<TMainTestForm>(nullptr, "MainForm"));
  auto* panel = Make<TTestContainer>(form, "Panel1");
  std::vector<TTestEdit*> edits;
  for (const char* name : {"Edit1", "Upload1", "Edit2"}) {
    edits.push_back(Make<TTestEdit>(form, name));
    edits.back()->SetParent(panel);
  }
  edits[1]->set_ControlEncode(ceMPFormData);
  TKVContainerContext container(nullptr, true);
  EXPECT_EQ(container.ControlEncode(), ceNone);
  Register(container, edits[0]);
  EXPECT_EQ(container.ControlEncode(), ceNone);
  Register(container, edits[1]);
  Register(container, edits[2]);
  EXPECT_EQ(container.ControlEncode(), ceMPFormData) << "a later plain control does not lower it";
}

// A form with Edit1 and Region1 registered; Region1's own container context holds Edit2 and Region2, whose context
// holds Edit3.
struct TNestedTree {
  // The regions' inner contexts are set before anything is registered, and each control goes into
  // the context of the region that parents it, as the Register calls below show.
  TNestedTree() {
    FormOwner.reset(Make<TMainTestForm>(nullptr, "MainForm"));
    Form = FormOwner.get();
    Panel = Make<TTestContainer>(Form, "Panel1");
    Edit1 = AddEdit("Edit1", Panel);
    Region1 = Make<TContextRegion>(Form, "Region1");
    Region1->SetParent(Panel);
    Edit2 = AddEdit("Edit2", Region1);
    Region2 = Make<TContextRegion>(Form, "Region2");
    Region2->SetParent(Region1);
    Edit3 = AddEdit("Edit3", Region2);
    Region1->Inner = &Inner1;
    Region2->Inner = &Inner2;
    Register(Outer, Edit1);
    Register(Outer, Region1);
    Register(Inner1, Edit2);
    Register(Inner1, Region2);
    Register(Inner2, Edit3);
  }

  TTestEdit* AddEdit(const std::string& AName, TWinControl* AParent) {
    auto* edit = Make<TTestEdit>(Form, AName);
    edit->SetParent(AParent);
    return edit;
  }

  // FormOwner owns the form, and through it every control and region made with Form as owner.
  // Resetting it frees them all.
  TOwned<TMainTestForm> FormOwner;
  TComponent* Form = nullptr;
  TTestContainer* Panel = nullptr;
  TTestEdit* Edit1 = nullptr;
  TTestEdit* Edit2 = nullptr;
  TTestEdit* Edit3 = nullptr;
  TContextRegion* Region1 = nullptr;
  TContextRegion* Region2 = nullptr;
  // Declared after FormOwner, the three contexts are destroyed before the form and its controls.
  TKVContainerContext Outer{nullptr, true};
  TKVContainerContext Inner1{nullptr, true};
  TKVContainerContext Inner2{nullptr, true};
};

class KVContainerContextNestingTest : public ::testing::Test, public TNestedTree {};

// A dotted name is found by its first part in Outer, and the rest is looked up in that component's
// own container context. These lead nowhere: an inner control's name alone, a first part that is
// no region with a context, a missing part, and an empty name.
TEST_F(KVContainerContextNestingTest, ADottedNameIsResolvedInTheContainerContextOfItsFirstPart) {
  struct TCase {
    const char* Name;
    TComponent* Expected;
    TKVContainerContext* ContextIn;
  };
  const std::vector<TCase> cases = {
      {"EDIT1", Edit1, &Outer},
      {"REGION1.EDIT2", Edit2, &Inner1},
      {"region1.edit2", Edit2, &Inner1},
      {"REGION1.REGION2.EDIT3", Edit3, &Inner2},
      {"REGION1.REGION2", Region2, &Inner1},
      {"EDIT2", nullptr, nullptr},
      {"REGION2.EDIT3", nullptr, nullptr},
      {"REGION1.EDIT3", nullptr, nullptr},
      {"REGION1.NOPE", nullptr, nullptr},
      {"EDIT1.EDIT2", nullptr, nullptr},
      {"NOPE.EDIT2", nullptr, nullptr},
      {"REGION1.", nullptr, nullptr},
      {".EDIT1", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Outer.IsValidComponent(c.Name), c.Expected != nullptr);
    EXPECT_EQ(Outer.GetControlInstance(c.Name), c.Expected);
    TKVBaseComponentContext* context = Outer.GetComponentContext(c.Name);
    if (c.Expected == nullptr) {
      EXPECT_EQ(context, nullptr);
      EXPECT_EQ(Outer.GetMarkupLanguageTag(c.Name), nullptr);
      continue;
    }
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->Component(), c.Expected);
    // The context of a nested control reports the inner container context it was registered in,
    // not Outer.
    EXPECT_EQ(context->ContainerContext(), c.ContextIn);
  }
}

// Without Region1's inner context, "REGION1.EDIT2" leads nowhere, while Region1 itself is still
// found.
TEST_F(KVContainerContextNestingTest, AContainerWithoutAContextHidesWhatIsInsideIt) {
  Region1->Inner = nullptr;
  EXPECT_FALSE(Outer.IsValidComponent("REGION1.EDIT2"));
  EXPECT_EQ(Outer.GetComponentContext("REGION1.EDIT2"), nullptr);
  EXPECT_TRUE(Outer.IsValidComponent("REGION1"));
}

// Controls and their tags are listed in registration order: Edit1 first with no tag, then Region1
// with the div just set. Indexes -1 and 2 raise EListError.
TEST_F(KVContainerContextNestingTest, TagsAndComponentsByIndexFollowTheRegistrationOrder) {
  auto* context = dynamic_cast<TKVCompContext*>(Outer.GetComponentContext("REGION1"));
  ASSERT_NE(context, nullptr);
  context->SetHTMLTag(TKVHTMLTag::Create("div"));
  EXPECT_EQ(Outer.GetControlsCount(), 2);
  EXPECT_EQ(Outer.GetControlInstanceFromIndex(0), Edit1);
  EXPECT_EQ(Outer.GetControlInstanceFromIndex(1), Region1);
  EXPECT_EQ(Outer.GetMarkupLanguageTagList(0), nullptr);
  EXPECT_EQ(Outer.GetMarkupLanguageTagList(1), context->GetMLTag());
  EXPECT_EQ(Outer.GetMarkupLanguageTag("region1"), context->GetMLTag());
  for (const int index : {-1, 2}) {
    EXPECT_THROW(Outer.GetControlInstanceFromIndex(index), EListError) << index;
    EXPECT_THROW(Outer.GetMarkupLanguageTagList(index), EListError) << index;
  }
}

// RemoveComponent hands the context to the caller, here a unique_ptr. Its names still lead to it
// and the component stays a control, but the tag list now holds only Region1's entry.
TEST_F(KVContainerContextNestingTest, ARemovedContextIsTheCallersAndItsNamesStillLeadToIt) {
  TKVBaseComponentContext* context = Outer.GetComponentContext("EDIT1");
  Outer.RemoveComponent(context);
  std::unique_ptr<TKVBaseComponentContext> owned(context);
  EXPECT_EQ(Outer.GetComponentContext("EDIT1"), context);
  EXPECT_EQ(Outer.GetControlInstance("EDIT1"), Edit1);
  EXPECT_EQ(Outer.GetControlsCount(), 2);
  EXPECT_THROW(Outer.GetMarkupLanguageTagList(1), EListError) << "only Region1's context is left";
  // Registering it again is refused because Edit1 is already known, and with false the container
  // does not free it.
  EXPECT_FALSE(Outer.AddComponent(context, nullptr, false)) << "the component is known already";
  // Once the caller frees it, "EDIT1" leads to no context while still naming the control.
  owned.reset();
  EXPECT_EQ(Outer.GetComponentContext("EDIT1"), nullptr) << "a freed context leaves the names";
  EXPECT_EQ(Outer.GetControlInstance("EDIT1"), Edit1);
}

// Edit2's context, owned by Inner1, is registered in Outer with false and removed again. Inner1
// still finds it afterwards.
TEST_F(KVContainerContextNestingTest, AContextPlacedInAnotherContainerForAMomentStaysOwnedByItsOwn) {
  TKVBaseComponentContext* edit2 = Inner1.GetComponentContext("EDIT2");
  EXPECT_TRUE(Outer.AddComponent(edit2, nullptr, false));
  EXPECT_EQ(Outer.GetComponentContext("EDIT2"), edit2);
  Outer.RemoveComponent(edit2);
  EXPECT_EQ(Inner1.GetComponentContext("EDIT2"), edit2);
}

// A freed control leaves every name under which it, or anything inside it, was found, and its
// context forgets the component. Edit1's context is taken first so that its Component() can be
// read after the free.
TEST(KVContainerContextFreedTest, AComponentFreedWhileRegisteredLeavesEveryName) {
  struct TCase {
    const char* Name;
    std::function<void(TNestedTree&)> FreeIt;
    std::vector<std::string> Gone;
    std::vector<std::string> Kept;
    int ControlsLeft;
    bool Edit1Freed;
  };
  // Freeing Edit2 inside Region1 leaves Outer with both its controls. Freeing Region1 takes its
  // dotted names with it and leaves one control, and resetting FormOwner leaves none.
  const std::vector<TCase> cases = {
      {"a control of the form", [](TNestedTree& t) { Free(t.Edit1); }, {"EDIT1"}, {"REGION1", "REGION1.EDIT2"}, 1,
       true},
      {"a control inside a region", [](TNestedTree& t) { Free(t.Edit2); }, {"REGION1.EDIT2"},
       {"EDIT1", "REGION1", "REGION1.REGION2.EDIT3"}, 2, false},
      {"a region", [](TNestedTree& t) { Free(t.Region1); },
       {"REGION1", "REGION1.EDIT2", "REGION1.REGION2.EDIT3"}, {"EDIT1"}, 1, false},
      {"the owner of everything", [](TNestedTree& t) { t.FormOwner.reset(); },
       {"EDIT1", "REGION1", "REGION1.EDIT2"}, {}, 0, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TNestedTree tree;
    TKVBaseComponentContext* edit1 = tree.Outer.GetComponentContext("EDIT1");
    c.FreeIt(tree);
    for (const std::string& name : c.Gone) {
      EXPECT_FALSE(tree.Outer.IsValidComponent(name)) << name;
      EXPECT_EQ(tree.Outer.GetControlInstance(name), nullptr) << name;
      EXPECT_EQ(tree.Outer.GetComponentContext(name), nullptr) << name;
      EXPECT_EQ(tree.Outer.GetMarkupLanguageTag(name), nullptr) << name;
    }
    for (const std::string& name : c.Kept) EXPECT_TRUE(tree.Outer.IsValidComponent(name)) << name;
    EXPECT_EQ(tree.Outer.GetControlsCount(), c.ControlsLeft);
    EXPECT_EQ(edit1->Component(), c.Edit1Freed ? nullptr : tree.Edit1) << "the context forgets a freed component";
  }
}

// A control by index leads to the context its own name leads to, also once a control registered before it was freed
// (the names the controls were registered under stay beside them) and once the context under its name is gone (the
// name then leads where a look-up of it leads).
TEST(KVContainerContextFreedTest, TheContextByIndexIsTheOneTheControlsNameLeadsTo) {
  struct TCase {
    const char* Name;
    std::function<void(TNestedTree&)> Change;
    // Controls gives the number of controls left after Change.
    int Controls;
  };
  const std::vector<TCase> cases = {
      {"as registered", [](TNestedTree&) {}, 2},
      {"the first control freed", [](TNestedTree& t) { Free(t.Edit1); }, 1},
      {"the first control's context freed",
       [](TNestedTree& t) {
         // The test takes Edit1's context from Outer and frees it, so Edit1 stays a control whose
         // name leads to no context (nullptr).
         TKVBaseComponentContext* context = t.Outer.GetComponentContext("EDIT1");
         t.Outer.RemoveComponent(context);
         Free(context);
       },
       2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TNestedTree tree;
    c.Change(tree);
    ASSERT_EQ(tree.Outer.GetControlsCount(), c.Controls);
    for (int i = 0; i < c.Controls; ++i) {
      const TComponent* control = tree.Outer.GetControlInstanceFromIndex(i);
      // The expected context comes from a look-up of the control's own name, so the index and the
      // name must agree in every case.
      TKVBaseComponentContext* expected = tree.Outer.GetComponentContext(control->Name());
      EXPECT_EQ(tree.Outer.RegisteredContextFromIndex(i), expected) << control->Name();
      if (expected != nullptr) {
        EXPECT_EQ(expected->Component(), control);
      }
    }
    for (const int index : {-1, c.Controls})
      EXPECT_THROW(tree.Outer.RegisteredContextFromIndex(index), EListError) << index;
  }
}

// ---- reset for another rendering ---------------------------------------------------------------------------------------

TEST(KVContainerContextResetTest, AResetContextAnswersAsANewOneAndFreesWhatItHeld) {
  // Two counted contexts are registered, one for a control on a frame and one for an upload
  // control, and UpdateTree is set, so the test can see Reset undo each.
  TFreeList keep;
  auto* form = keep.Keep(Make<TMainTestForm>(nullptr, "MainForm"));
  TTestEdit* onFrame = EditOnFrame(form, "Frame1", "Edit1");
  auto* panel = Make<TTestContainer>(form, "Panel1");
  auto* upload = Make<TTestEdit>(form, "Upload1");
  upload->SetParent(panel);
  upload->set_ControlEncode(ceMPFormData);
  int freed = 0;
  TKVContainerContext container(nullptr, true);
  for (TComponent* component : {static_cast<TComponent*>(onFrame), static_cast<TComponent*>(upload)})
    ASSERT_TRUE(container.AddComponent(std::make_unique<TCountedContext>(component, &container, &freed).release(),
                                       nullptr, true));
  container.UpdateTree = true;
  const std::vector<std::string> names = {"EDIT1", "FRAME1.EDIT1", "EDIT1FRAME1", "UPLOAD1"};

  // Reset frees the registered contexts, forgets every name and control, lowers ControlEncode to
  // ceNone and clears UpdateTree.
  container.Reset();
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(container.GetControlsCount(), 0);
  EXPECT_EQ(container.ControlEncode(), ceNone);
  EXPECT_FALSE(container.UpdateTree);
  for (const std::string& name : names) {
    EXPECT_EQ(container.GetControlInstance(name), nullptr) << name;
    EXPECT_EQ(container.GetComponentContext(name), nullptr) << name;
  }

  // Edit1, registered again after the reset, gets all three of its names back. The upload control,
  // not registered again, stays unknown.
  TKVCompContext* again = Register(container, onFrame);
  ASSERT_NE(again, nullptr) << "a component registered before the reset is registered again";
  for (const char* name : {"EDIT1", "FRAME1.EDIT1", "EDIT1FRAME1"})
    EXPECT_EQ(container.GetComponentContext(name), again) << name;
  EXPECT_EQ(container.GetControlInstance("UPLOAD1"), nullptr);
  EXPECT_EQ(container.GetControlInstanceFromIndex(0), onFrame);
  EXPECT_EQ(freed, 2) << "nothing registered now was freed";
}

// A context made ready again keeps watching the components it listed before: one freed in between must be forgotten,
// and one made afterwards (often where the freed one was) must be watched anew. Also with many components, whose
// watch the platform indexes.
TEST(KVContainerContextResetTest, ComponentsFreedAroundAResetLeaveEveryName) {
  // Run with 3 and with 300 components.
  for (const int count : {3, 300}) {
    SCOPED_TRACE(count);
    TFreeList keep;
    auto* form = keep.Keep(Make<TMainTestForm>(nullptr, "MainForm"));
    auto* panel = Make<TTestContainer>(form, "Panel1");
    std::vector<TTestEdit*> edits;
    for (int i = 0; i < count; ++i) {
      edits.push_back(Make<TTestEdit>(form, "Edit" + std::to_string(i)));
      edits.back()->SetParent(panel);
    }
    TKVContainerContext container(nullptr, true);
    for (TTestEdit* edit : edits) ASSERT_NE(Register(container, edit), nullptr);
    // After the reset, Edit0 is freed before anything is registered again, and Late is made
    // afterwards.
    container.Reset();
    Free(edits[0]);
    auto* late = Make<TTestEdit>(form, "Late");
    late->SetParent(panel);
    for (std::size_t i = 1; i < edits.size(); ++i) ASSERT_NE(Register(container, edits[i]), nullptr);
    ASSERT_NE(Register(container, late), nullptr);
    // EDIT0 must lead nowhere. Freeing Late must remove it too, since it has been watched since
    // its registration.
    EXPECT_EQ(container.GetControlInstance("EDIT0"), nullptr);
    EXPECT_EQ(container.GetControlInstance("LATE"), late);
    Free(late);
    EXPECT_EQ(container.GetControlInstance("LATE"), nullptr) << "the component made after the reset is watched";
    Free(edits[1]);
    EXPECT_EQ(container.GetControlInstance("EDIT1"), nullptr);
    // Trace for 300: 299 registered again plus Late makes 300, and freeing Late and Edit1 leaves
    // 298.
    EXPECT_EQ(container.GetControlsCount(), count - 2);
    container.Reset();
    EXPECT_EQ(container.GetControlsCount(), 0);
  }
}

// A context that named a whole page keeps the room of that page's names; the replies after it name a few, and their
// names are emptied one by one from that room at each reset. No name of the page or of an earlier reply answers
// after a reset, and the names of each reply answer while it lasts.
TEST(KVContainerContextResetTest, FewNamesAfterManyAreForgottenAtEachReset) {
  // 300 controls are registered once. Then four replies each reset and register three others:
  // reply 0 takes edits 0 to 2, reply 1 edits 3 to 5, and so on.
  TFreeList keep;
  auto* form = keep.Keep(Make<TMainTestForm>(nullptr, "MainForm"));
  auto* panel = Make<TTestContainer>(form, "Panel1");
  std::vector<TTestEdit*> edits;
  for (int i = 0; i < 300; ++i) {
    edits.push_back(Make<TTestEdit>(form, "Edit" + std::to_string(i)));
    edits.back()->SetParent(panel);
  }
  TKVContainerContext container(nullptr, true);
  for (TTestEdit* edit : edits) ASSERT_NE(Register(container, edit), nullptr);
  for (std::size_t reply = 0; reply < 4; ++reply) {
    SCOPED_TRACE(reply);
    container.Reset();
    // After each reset, none of the 300 names may answer, including those of the page and of the
    // reply before.
    for (std::size_t i = 0; i < edits.size(); ++i)
      ASSERT_EQ(container.GetControlInstance("EDIT" + std::to_string(i)), nullptr) << i;
    // Each reply names other components than the one before.
    for (std::size_t i = 3 * reply; i < 3 * reply + 3; ++i) ASSERT_NE(Register(container, edits[i]), nullptr);
    for (std::size_t i = 3 * reply; i < 3 * reply + 3; ++i)
      EXPECT_EQ(container.GetControlInstance("EDIT" + std::to_string(i)), edits[i]) << i;
    // Only the three controls of this reply count as controls.
    EXPECT_EQ(container.GetControlsCount(), 3);
  }
}

}  // namespace
}  // namespace korvella::test
