// The page form: whole pages against goldens, what each page setting writes, the asynchronous reply, the processing
// of submits (the edge list as one table) and the field-name search.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Lib/core/KVException.h"
#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVContainer.h"
#include "Lib/forms/KVProgressIndicator.h"
#include "Lib/server/KVCallBack.h"
#include "platform/rtl/SysUtils.h"
#include "tests/forms/KVFormTestSupport.h"

namespace korvella::test {
namespace {

// ---- whole pages ----------------------------------------------------------------------------------------------------

// The page with the session's random values replaced by names, so that it can be compared with a golden.
std::string Normalised(std::string APage, const TKVApplication& ASession) {
  // The session id is replaced before the token, both with fixed names, so two runs of the same
  // page compare equal.
  APage = KVStringReplace(APage, ASession.AppID(), "{SESSION}");
  return KVStringReplace(APage, ASession.ProofToken(), "{TOKEN}");
}

std::string Golden(const std::string& AName) {
  // Opened in binary mode so the page's \r\n line ends compare byte for byte. A missing golden
  // reads as an empty string, and the comparison then fails and shows the whole page.
  std::ifstream file(std::filesystem::path(KORVELLA_SOURCE_DIR) / "tests" / "forms" / "golden" / AName, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Writes the page beside the golden when KORVELLA_UPDATE_GOLDENS is set (to review a changed page).
void ExpectGolden(const std::string& AName, const std::string& APage) {
  // In update mode the file is written before the comparison, so that run passes and the changed
  // golden can be reviewed.
  if (std::getenv("KORVELLA_UPDATE_GOLDENS") != nullptr)
    std::ofstream(std::filesystem::path(KORVELLA_SOURCE_DIR) / "tests" / "forms" / "golden" / AName, std::ios::binary) << APage;
  EXPECT_EQ(APage, Golden(AName));
}

// A form with a text, an edit and a button.
TPageForm* SmallForm(TFormFixture& AFixture) {
  TPageForm* form = AFixture.NewForm();
  form->SetBounds(0, 0, 640, 400);
  // The & and angle brackets in the title make both goldens check that the title is escaped.
  form->Title = "Orders & <Returns>";
  AFixture.NewControl<TFormLabel>(form, "Greeting", 10, 10)->SetText("Hello");
  AFixture.NewControl<TFormEdit>(form, "Name", 10, 40)->SetText("Ada");
  AFixture.NewControl<TFormButton>(form, "Send", 120, 40)->SetText("Send");
  return form;
}

TEST(KVFormPageTest, ADefaultPageMatchesItsGolden) {
  TFormFixture fixture;
  SmallForm(fixture);
  ExpectGolden("default-page.html", Normalised(fixture.Page(), *fixture.Session));
}

TEST(KVFormPageTest, APageWithEveryOptionMatchesItsGolden) {
  // IE8 is used here, so the page takes the IE script and markup, unlike the default Gecko page.
  TFormFixture fixture({brIE, brsIE8});
  TPageForm* form = SmallForm(fixture);
  form->LockOnSubmit = false;
  form->LockUntilLoaded = true;
  form->LeftToRight = false;
  form->XPTheme = false;
  form->OnDefaultAction = [](TObject*) {};
  form->OnResize = [](TObject*) {};
  form->HiddenFields().Add("Basket=3 items");
  form->JavaScript()->Add("var mine = 1;");
  form->ExtraHeader().Add("<meta name=\"x\" content=\"y\">");
  form->SetBGColor(TKVColor(0x00FF00));
  form->SetActiveControlComponent(form->FindComponent("Name"));
  TKVProgressIndicator* indicator = TComponent::Create<TKVProgressIndicator>(form);
  // The progress text's font is disabled, so the golden also covers a progress indicator whose
  // text writes no font style.
  indicator->ProgressTextSettings()->Font()->SetEnabled(false);
  indicator->Mode = pimBoth;
  form->SetProgressIndicator(indicator);
  ExpectGolden("options-page.html", Normalised(fixture.Page(), *fixture.Session));
}

// Each edit's tabindex is its place in the form's tab order plus one, alike for a short tab order and for one long
// enough to be indexed for the render.
TEST(KVFormPageTest, EditsTakeTheirPlaceInTheTabOrderAsTabIndex) {
  // 3 and 200 controls give a short and a long tab order. Each control sits 30 pixels below the
  // last, and the form is made tall enough to hold them all.
  for (const int count : {3, 200}) {
    TFormFixture fixture;
    TPageForm* form = fixture.NewForm();
    form->SetBounds(0, 0, 640, 40 * count);
    for (int i = 0; i < count; ++i) fixture.NewControl<TFormEdit>(form, "C" + std::to_string(i), 10, 10 + 30 * i);
    const std::string page = fixture.Page();
    for (int i = 0; i < count; ++i) {
      // Each edit is found by its id, and only its opening tag, up to the first '>', is searched
      // for the tabindex.
      const std::size_t at = page.find("id=\"C" + std::to_string(i) + "\"");
      ASSERT_NE(at, std::string::npos) << count << " controls, C" << i;
      const std::string tag = page.substr(at, page.find('>', at) - at);
      // Control i is created i-th, so its tab order place is i and its tabindex is i + 1.
      EXPECT_NE(tag.find("tabindex=\"" + std::to_string(i + 1) + "\""), std::string::npos) << count << " controls: " << tag;
    }
  }
}

// ---- page settings, one fragment each ----------------------------------------------------------------------------------

struct TFragmentCase {
  // Each case starts from a fresh small form. Setup changes one setting; then every Present text
  // must appear in the page and no Absent text may.
  const char* Name;
  std::function<void(TFormFixture&, TPageForm&)> Setup;
  std::vector<std::string> Present;
  std::vector<std::string> Absent;
};

TEST(KVFormPageTest, EachSettingWritesItsFragment) {
  const TFragmentCase cases[] = {
      {"defaults",
       [](TFormFixture&, TPageForm&) {},
       {"<input type=\"HIDDEN\" name=\"KV_Action\">", "<input type=\"HIDDEN\" name=\"KV_ActionParam\">",
        "name=\"KV_FormName\" value=\"Page\"", "name=\"KV_FormClass\" value=\"TPageForm\"",
        "<input type=\"HIDDEN\" name=\"KV_width\">", "<input type=\"HIDDEN\" name=\"KV_height\">",
        "name=\"KV_TrackID_\" value=\"0\"", "name=\"KV_Token\" value=\"", "createKVLocker(\"/$/gfx/loading.gif\");ActivateLock();",
        "onload=\"Initialize()\"", "onunload=\"ReleaseKVCL()\"", "onblur=\"GSubmitting = false;\"", "topmargin=\"0\"",
        "var GOnResizetimeout=1000;", "function FormDefaultSubmit()\r\n{return false;}", "history.go(1);",
        "var PreScript=false; PostScript=false;", "/$/js/KVGecko.js_11.0.64", "Content=\"yes\""},
       {"onresize\"", "GResizeURL", "enctype", "dir=\"RTL\""}},
      {"resize timeout", [](TFormFixture& F, TPageForm&) { F.Controller->ServerResizeTimeout = 250; },
       {"var GOnResizetimeout=250;"}, {}},
      {"server-side resize",
       [](TFormFixture&, TPageForm& AForm) { AForm.OnResize = [](TObject*) {}; },
       {"<iframe id=\"onresize\"", "var GResizeURL=\"/$/RESIZE?KV_TrackID_=0\\x26KV_Token="}, {}},
      {"hidden field", [](TFormFixture&, TPageForm& AForm) { AForm.HiddenFields().Add("Note=a b"); },
       {"name=\"Note\" value=\"a&#32;b\" id=\"HIDDEN_Note\" size=\"-1\""}, {}},
      {"content files",
       [](TFormFixture&, TPageForm& AForm) {
         // Per the expected fragments, the mixed-case ".Js" file comes out as a script src and the
         // .css file as a stylesheet href, both under /Files/.
         AForm.ContentFiles().Add("lib.Js");
         AForm.ContentFiles().Add("site.css");
       },
       {"src=\"/Files/lib.Js\"", "href=\"/Files/site.css\""}, {}},
      {"no lock at all",
       [](TFormFixture&, TPageForm& AForm) {
         // With both locks off, no locker is created at all and the page sets GActivateLock to
         // false instead.
         AForm.LockOnSubmit = false;
         AForm.LockUntilLoaded = false;
       },
       {"GActivateLock = false;"}, {"createKVLocker", "ReleaseLock();"}},
      {"lock on submit only", [](TFormFixture&, TPageForm& AForm) { AForm.LockUntilLoaded = false; },
       {"createKVLocker(\"/$/gfx/loading.gif\");</script>"}, {"ActivateLock();", "ReleaseLock();"}},
      {"no loading animation", [](TFormFixture& F, TPageForm&) { F.Controller->ShowLoadingAnimation = false; },
       {"createKVLocker(\"\");"}, {}},
      {"history kept", [](TFormFixture& F, TPageForm&) { F.Controller->HistoryEnabled = true; }, {}, {"history.go(1);"}},
      {"right to left", [](TFormFixture&, TPageForm& AForm) { AForm.LeftToRight = false; }, {"dir=\"RTL\""}, {}},
      {"image toolbar", [](TFormFixture& F, TPageForm&) { F.Controller->EnableImageToolbar = true; }, {},
       {"imagetoolbar"}},
      {"document type and character set",
       [](TFormFixture& F, TPageForm&) {
         // The document type must come first, directly before the html element, and the character
         // set goes into the content-type meta.
         F.Controller->DocType = "<!DOCTYPE html>";
         F.Controller->CharSet = "utf-8";
       },
       {"<!DOCTYPE html>\r\n<html>", "CHARSET=utf-8"}, {}},
      {"title escaped", [](TFormFixture&, TPageForm& AForm) { AForm.Title = "a<b>&\"c\""; },
       {"<Title>a&lt;b&gt;&amp;&quot;c&quot;</Title>"}, {}},
      {"default action", [](TFormFixture&, TPageForm& AForm) { AForm.OnDefaultAction = [](TObject*) {}; },
       {"SubmitClickConfirm(items[i].name, \"default\", true, \"\");", "setTimeout(function () { throw e; }, 0);"},
       {"event.srcElement.all"}},
  };
  // Each case gets its own fixture, so a setting from one case cannot leak into the next.
  for (const TFragmentCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFormFixture fixture;
    TPageForm& form = *SmallForm(fixture);
    c.Setup(fixture, form);
    const std::string page = fixture.Page();
    // A missing fragment prints the whole page, so the failing context can be seen at once.
    for (const std::string& text : c.Present) EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
    for (const std::string& text : c.Absent) EXPECT_EQ(page.find(text), std::string::npos) << text;
  }
}

// Safari shares the Gecko script, while IE and Opera each have their own.
TEST(KVFormPageTest, EachBrowserGetsItsScript) {
  const struct {
    TKVBrowserType Browser;
    const char* Script;
  } cases[] = {{{brIE, brsIE8}, "KVExplorer.js"}, {{brGecko, brsNone}, "KVGecko.js"},
               {{brSafari, brsNone}, "KVGecko.js"}, {{brOpera, brsNone}, "KVOpera.js"}};
  for (const auto& c : cases) {
    TFormFixture fixture(c.Browser);
    SmallForm(fixture);
    EXPECT_NE(fixture.Page().find(c.Script), std::string::npos) << c.Script;
  }
}

// The failing control makes the render throw, yet OnAfterRender still runs once. The start-up text
// added before the failure must not reach the next page, and neither must any of the failed
// control's output once the control is removed.
TEST(KVFormPageTest, AFailingControlLeavesNothingOfTheRenderBehind) {
  TFormFixture fixture;
  TPageForm* form = SmallForm(fixture);
  int afterRender = 0;
  form->OnAfterRender = [&afterRender](TObject*) { ++afterRender; };
  fixture.NewControl<TFormFailingRender>(form, "Broken");
  form->AddToInitProc("stale();");
  EXPECT_THROW(fixture.Page(), Exception);
  EXPECT_EQ(afterRender, 1);
  Free(form->FindComponent("Broken"));
  const std::string page = fixture.Page();
  EXPECT_EQ(afterRender, 2);
  EXPECT_EQ(page.find("stale();"), std::string::npos);
  EXPECT_EQ(page.find("BROKEN"), std::string::npos);
}

TEST(KVFormPageTest, AfterAResizeOnlyTheMovedControlsArePlacedAgain) {
  TFormFixture fixture;
  TPageForm* form = SmallForm(fixture);
  // Clears the refresh flag as a request would, so GenerateControlPositions reports only what
  // changed after this point: nothing yet.
  SetDoRefreshControl(form, false);
  EXPECT_EQ(form->GenerateControlPositions(), "");
  Free(form->FindComponent("Name"));
  auto* send = static_cast<TFormButton*>(form->FindComponent("Send"));
  send->SetBounds(30, 60, 90, 24);
  // The freed edit writes nothing. Only the moved button is placed again, with its left, top,
  // width and height as passed to SetBounds.
  EXPECT_EQ(form->GenerateControlPositions(),
            "\r\nvar lRect = new parent.Rect(30, 60, 90, 24);\r\nKVTop().SENDKVCL.SetRect(lRect);\r\n"
            "KVTop().SENDKVCL.Rect = KVTop().CopyRect(lRect);\r\n");
}

// ---- the asynchronous reply ----------------------------------------------------------------------------------------

// The callback reply of the session's active form, parsed.
struct TReply {
  std::string Text;
  pugi::xml_document Document;
};

// Starts a fresh callback response, renders the active form in callback mode, then turns callback
// mode off again before streaming the reply. The reply must parse as XML with its declaration, or
// the test stops there with the text shown.
void RenderReply(TFormFixture& AFixture, TReply& VReply) {
  TKVCallBackResponse& response = *AFixture.Session->CallBackResponse();
  response.Initialize();
  AFixture.Session->IsCallBack = true;
  AFixture.Session->GetActiveForm()->GenerateForm(nullptr);
  AFixture.Session->IsCallBack = false;
  TKVRenderStream stream;
  response.StreamResponse(stream);
  VReply.Text = stream.Extract();
  ASSERT_TRUE(VReply.Document.load_string(VReply.Text.c_str(), pugi::parse_default | pugi::parse_declaration))
      << VReply.Text;
}

TEST(KVFormAsyncTest, AReplyCarriesTheFormsHiddenFieldsExactlyAndOnlyWhatChanged) {
  TFormFixture fixture;
  TPageForm* form = SmallForm(fixture);
  form->HiddenFields().Add("Plain=x");
  form->HiddenFields().Add("Hostile=]]></hiddenfield><a>&\r\nnext");
  // Each step that follows turns callback mode on only around the call that needs it, so the rest
  // of the test runs outside it.
  SetDoRefreshControl(form, false);  // as every request starts
  TReply quiet;
  RenderReply(fixture, quiet);
  // The form's own element has type KVFORM and carries the form name "Page" as its id.
  pugi::xml_node kvform = quiet.Document.select_node("//control[@type='KVFORM']").node();
  ASSERT_TRUE(kvform) << quiet.Text;
  EXPECT_STREQ(kvform.attribute("id").value(), "Page");
  // The value comes back unchanged after parsing, so the markup, CDATA end and line break in it
  // were escaped on the way out.
  EXPECT_STREQ(kvform.select_node("hiddenfield[@id='Hostile']").node().text().get(),
               "]]></hiddenfield><a>&\r\nnext");
  EXPECT_EQ(quiet.Document.select_nodes("//control").size(), 1u) << "nothing changed, only the form's element";

  // Cleared again so that only the edit changed below counts as changed.
  SetDoRefreshControl(form, false);
  static_cast<TFormEdit*>(form->FindComponent("Name"))->SetText("changed");
  static_cast<TFormEdit*>(form->FindComponent("Name"))->Invalidate();
  // Setting the active control in callback mode is what puts the focus call into the reply.
  fixture.Session->IsCallBack = true;
  form->SetActiveControlComponent(form->FindComponent("Name"));
  fixture.Session->IsCallBack = false;
  form->AddToInitProc("later();");
  TReply changed;
  RenderReply(fixture, changed);
  EXPECT_TRUE(changed.Document.select_node("//control[@id='NAME']")) << changed.Text;
  EXPECT_NE(changed.Text.find("NAMEKVCL.focus();"), std::string::npos);
  EXPECT_NE(changed.Text.find("later();"), std::string::npos);
  TReply again;
  RenderReply(fixture, again);
  // The reply after that holds neither the start-up text nor the focus call, since each is sent
  // once.
  EXPECT_EQ(again.Text.find("later();"), std::string::npos) << "the start-up text goes once";
  EXPECT_EQ(again.Text.find("focus();"), std::string::npos);
}

// The form's element is written as text: it must be byte for byte what its element tree writes, whatever its hidden
// fields hold (names to escape, empty values, nameless lines, line breaks and markup in values).
TEST(KVFormAsyncTest, TheFormsElementIsWhatItsElementTreeWrites) {
  // The cases are: no fields; one plain field; an empty value, a line with an empty name, a line
  // with no "=" and a later field; and names and values with quotes, markup, a CDATA end, line
  // breaks and control characters.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"Plain=x"},
      {"Empty=", "=nameless", "no separator", "Next=1"},
      {"Q\"uote&<>=a\r\nb ]]> <c>&amp;", "Tab=\t \x01 end"},
  };
  for (const std::vector<std::string>& lines : cases) {
    SCOPED_TRACE(lines.empty() ? std::string("no hidden fields") : lines.front());
    TFormFixture fixture;
    TPageForm* form = SmallForm(fixture);
    // The expected element is built by hand: id and type, then one hiddenfield child for each line
    // that has a name.
    TOwned<TKVXMLTag> tree = TKVXMLTag::Create("control");
    tree->AddStringParam("id", EscapeXMLText(form->Name()));
    tree->AddStringParam("type", "KVFORM");
    for (const std::string& line : lines) {
      form->HiddenFields().Add(line);
      const int i = form->HiddenFields().Count() - 1;
      const std::string name = form->HiddenFields().Names(i);
      // Lines with an empty name are skipped, so "=nameless" and "no separator" add no child here.
      // The form's text must skip them too.
      if (name.empty()) continue;
      TKVMarkupLanguageTag* field = tree->Contents().AddTag("hiddenfield");
      field->AddStringParam("id", EscapeXMLText(name));
      // Names are escaped as XML text and values as character data, the same split the form's
      // writer must keep.
      field->Contents().AddText(EscapeXMLCharacterData(form->HiddenFields().ValueFromIndex(i)));
    }
    SetDoRefreshControl(form, false);
    TReply reply;
    RenderReply(fixture, reply);
    // The expected element must appear whole inside the update element.
    EXPECT_NE(reply.Text.find("<update>" + tree->Render() + "</update>"), std::string::npos) << reply.Text;
  }
}

// ---- submits --------------------------------------------------------------------------------------------------------

struct TSubmitForm {
  TPageForm* Form = nullptr;
  TFormEdit* Edit = nullptr;
  TFormButton* Button = nullptr;
  int DefaultActions = 0;
};

TSubmitForm MakeSubmitForm(TFormFixture& AFixture) {
  TSubmitForm result;
  result.Form = AFixture.NewForm();
  result.Edit = AFixture.NewControl<TFormEdit>(result.Form, "Name");
  result.Button = AFixture.NewControl<TFormButton>(result.Form, "Send");
  result.Form->OnDefaultAction = [&count = result.DefaultActions](TObject*) { ++count; };
  return result;
}

// The posted values are cleared first, so each Post stands alone and no line from an earlier post
// is executed again.
void Post(TKVForm& AForm, const std::vector<std::string>& ALines) {
  AForm.PostedValues().Clear();
  for (const std::string& line : ALines) AForm.PostedValues().Add(line);
  AForm.ExecuteForm();
}

struct TSubmitCase {
  const char* Name;
  std::function<void(TFormFixture&, TSubmitForm&)> Setup;
  std::vector<std::string> Posted;
  std::string Edit;       // the edit's text afterwards
  int Clicks;             // the button's clicks afterwards
  int DefaultActions;     // OnDefaultAction runs afterwards
  const char* Raised;     // the message raised, or null
};

// Each case posts lines to a fresh form that holds an edit NAME and a button SEND. The expected
// edit text, clicks, default actions and raised message are all checked, even when the post
// raises.
TEST(KVFormSubmitTest, EverySubmitCaseDoesWhatItShouldAndNoMore) {
  const auto none = [](TFormFixture&, TSubmitForm&) {};
  const TSubmitCase cases[] = {
      {"only the page's fields: nothing but the size", none,
       {"KV_Action=", "KV_ActionParam=", "KV_FormName=Page", "KV_width=900", "KV_height=700", "NAME=x"}, "", 0, 0,
       nullptr},
      {"a click posts the value and runs the button", none, {"NAME=Ada", "KV_Action=SEND", "KV_ActionParam="}, "Ada",
       1, 0, nullptr},
      {"repeated fields join", none, {"NAME=a", "NAME=b", "KV_Action=SEND"}, "a,b", 1, 0, nullptr},
      {"repeated fields join in any case, empty ones too", none,
       {"NAME=a", "name=", "KV_Action=SEND", "Name=c"}, "a,,c", 1, 0, nullptr},
      {"an empty first field takes no later ones", none, {"NAME=", "NAME=b", "NAME=c", "KV_Action=SEND"}, "", 1, 0,
       nullptr},
      {"a repeat after an empty first field leaves the other fields as posted", none,
       {"OTHER=", "NAME=a", "other=x", "KV_Action=SEND"}, "a", 1, 0, nullptr},
      {"a repeat joins while the post also holds a line without a name", none,
       {"NAME=a", "loose", "NAME=b", "KV_Action=SEND"}, "a,b", 1, 0, nullptr},
      {"an invisible edit takes nothing", [](TFormFixture&, TSubmitForm& S) { S.Edit->set_Visible(false); },
       {"NAME=x", "KV_Action=SEND"}, "", 1, 0, nullptr},
      {"a disabled edit takes nothing", [](TFormFixture&, TSubmitForm& S) { S.Edit->SetEnabled(false); },
       {"NAME=x", "KV_Action=SEND"}, "", 1, 0, nullptr},
      {"a read-only edit takes nothing", [](TFormFixture&, TSubmitForm& S) { S.Edit->set_Editable(false); },
       {"NAME=x", "KV_Action=SEND"}, "", 1, 0, nullptr},
      {"a disabled button runs nothing", [](TFormFixture&, TSubmitForm& S) { S.Button->SetEnabled(false); },
       {"NAME=x", "KV_Action=SEND"}, "x", 0, 0, nullptr},
      {"a disabled button with default runs the default action",
       [](TFormFixture&, TSubmitForm& S) { S.Button->SetEnabled(false); }, {"KV_Action=SEND", "KV_ActionParam=default"},
       "", 0, 1, nullptr},
      {"Enter without a submit element", none, {"NAME=y", "KV_Action=", "KV_ActionParam=default"}, "y", 0, 1, nullptr},
      {"an invisible button submits nothing", [](TFormFixture&, TSubmitForm& S) { S.Button->set_Visible(false); },
       {"NAME=z", "KV_Action=SEND"}, "z", 0, 0, "Cannot find submit component."},
      {"an unknown submitter", none, {"NAME=z", "KV_Action=NOBODY"}, "z", 0, 0, "Cannot find submit component."},
      {"a submitter of another form",
       [](TFormFixture& F, TSubmitForm&) {
         TPageForm* other = F.NewForm("Other");
         F.NewControl<TFormButton>(other, "Elsewhere");
         F.Session->GetActiveForm();  // the other form is on top now: show ours again
       },
       {"KV_Action=ELSEWHERE"}, "", 0, 0, "Cannot find submit component."},
      {"a submitter that cannot submit",
       [](TFormFixture& F, TSubmitForm& S) { F.NewControl<TFormLabel>(S.Form, "Caption"); }, {"KV_Action=CAPTION"},
       "", 0, 0, "Submit control (CAPTION) does not have a handler."},
      {"a control that takes values while invisible",
       [](TFormFixture& F, TSubmitForm& S) { F.NewControl<TFormInvisibleInput>(S.Form, "Secret")->set_Visible(false); },
       {"SECRET=kept", "KV_Action=SEND"}, "", 1, 0, nullptr},
      {"two failing controls are reported together",
       [](TFormFixture& F, TSubmitForm& S) {
         F.NewControl<TFormFailingInput>(S.Form, "Bad1");
         F.NewControl<TFormFailingInput>(S.Form, "Bad2");
       },
       {"BAD1=p", "BAD2=q", "NAME=still", "KV_Action=SEND"}, "still", 0, 0,
       "The following exceptions occured\r\n  Bad1: refused p\r\n  Bad2: refused q"},
      {"a control failing with a foreign exception keeps no later value away; its text is not shown",
       [](TFormFixture& F, TSubmitForm& S) {
         F.NewControl<TFormCrashingInput>(S.Form, "Crash");
         F.NewControl<TFormFailingInput>(S.Form, "Bad");
       },
       {"CRASH=p", "BAD=q", "NAME=still", "KV_Action=SEND"}, "still", 0, 0,
       "The following exceptions occured\r\n  Crash: An unexpected error occurred in the application.\r\n  Bad: refused q"},
  };
  // The table is copied into a vector so the two long posts built below can be added to it.
  std::vector<TSubmitCase> all(std::begin(cases), std::end(cases));
  // A long post (the repeats are found another way past a few dozen lines): one with a repeat, one without.
  std::vector<std::string> longPost = {"NAME=a"};
  // This adds 40 fields, F0 to F39: even ones empty, odd ones "v". With NAME and KV_Action the
  // post has 42 lines and no repeat.
  for (int i = 0; i < 40; ++i) longPost.push_back("F" + std::to_string(i) + "=" + (i % 2 == 0 ? "" : "v"));
  longPost.push_back("KV_Action=SEND");
  all.push_back({"a long post without repeats", none, longPost, "a", 1, 0, nullptr});
  // A lower-case "name" appended after KV_Action repeats NAME, so the edit must get "a,b".
  longPost.push_back("name=b");
  all.push_back({"a long post joins its repeats", none, longPost, "a,b", 1, 0, nullptr});
  for (const TSubmitCase& c : all) {
    SCOPED_TRACE(c.Name);
    TFormFixture fixture;
    TSubmitForm form = MakeSubmitForm(fixture);
    c.Setup(fixture, form);
    // The form is shown before posting, so the submit runs on the session's active form.
    form.Form->Show();
    // A case with no Raised text must not throw. A case with one must throw exactly that message.
    // Values posted before the failure, such as "z", are still checked afterwards.
    try {
      Post(*form.Form, c.Posted);
      EXPECT_EQ(c.Raised, nullptr);
    } catch (const Exception& E) {
      ASSERT_NE(c.Raised, nullptr) << E.Message;
      EXPECT_EQ(E.Message, c.Raised);
    }
    EXPECT_EQ(form.Edit->Text(), c.Edit);
    EXPECT_EQ(form.Button->Clicks, c.Clicks);
    EXPECT_EQ(form.DefaultActions, c.DefaultActions);
  }
}

// The callback's name, which the host adds to a callback's post, is read by the session: a control that happens to
// be named so does not take it as its value (nor do the page's own "KV_" fields reach a control: a control's name
// holds no "_"); the other fields still arrive.
TEST(KVFormSubmitTest, TheCallbacksNameReachesNoControlOfThatName) {
  const struct {
    const char* Control;
    const char* Field;
  } cases[] = {{"Callback", "callback=SEND.DoOnAsyncClick"}, {"callBack", "CALLBACK=SEND.DoOnAsyncClick"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Control);
    TFormFixture fixture;
    TSubmitForm form = MakeSubmitForm(fixture);
    TFormEdit* namesake = fixture.NewControl<TFormEdit>(form.Form, c.Control);
    form.Form->Show();
    Post(*form.Form, {"NAME=ada", c.Field});
    EXPECT_EQ(namesake->Text(), "");
    EXPECT_EQ(form.Edit->Text(), "ada");
  }
}

TEST(KVFormSubmitTest, TheBrowserSizeAndHiddenFieldsAreTakenFromTheSubmit) {
  TFormFixture fixture;
  TSubmitForm form = MakeSubmitForm(fixture);
  form.Form->HiddenFields().Add("Step=1");
  // "abc" is no number, so the height keeps the form's own and the session's FormHeight follows
  // it. The posted Step replaces the hidden field's value.
  Post(*form.Form, {"KV_width=900", "KV_height=abc", "Step=2", "KV_Action=SEND"});
  EXPECT_EQ(form.Form->Width(), 900);
  EXPECT_EQ(fixture.Session->FormWidth, 900);
  EXPECT_EQ(fixture.Session->FormHeight, form.Form->Height());
  EXPECT_EQ(form.Form->HiddenFields().Values("Step"), "2");
  Post(*form.Form, {"Step=", "KV_Action=SEND"});
  EXPECT_EQ(form.Form->HiddenFields().Values("Step"), "2") << "an empty post keeps the value";
  // A size outside 0 .. 65535 is as malformed as text that is no number: the size stands.
  for (const char* size : {"-1", "65536", "4294967296", "-2147483648"}) {
    Post(*form.Form, {std::string("KV_width=") + size, std::string("KV_height=") + size, "KV_Action=SEND"});
    EXPECT_EQ(form.Form->Width(), 900) << size;
    EXPECT_EQ(fixture.Session->FormWidth, 900) << size;
  }
  // Both ends of the range, 65535 and 0, are accepted.
  Post(*form.Form, {"KV_width=65535", "KV_height=0", "KV_Action=SEND"});
  EXPECT_EQ(form.Form->Width(), 65535);
}

TEST(KVFormSubmitTest, ACallbackAppliesTheValuesAndRunsOnlyTheCallback) {
  TFormFixture fixture;
  TSubmitForm form = MakeSubmitForm(fixture);
  std::string seen;
  // The callback reads the edit, so seeing "typed" proves the posted values were applied before it
  // ran.
  fixture.Session->RegisterCallBack("SEND.DoOnAsyncClick", [&](TStringList&) { seen = form.Edit->Text(); },
                                    form.Button);
  // Although KV_Action and the default parameter are posted, neither the button click nor the
  // default action may run next to the callback.
  Post(*form.Form, {"NAME=typed", "callback=SEND.DoOnAsyncClick", "KV_Action=SEND", "KV_ActionParam=default"});
  EXPECT_EQ(seen, "typed");
  EXPECT_EQ(form.Button->Clicks, 0);
  EXPECT_EQ(form.DefaultActions, 0);
}

TEST(KVFormSubmitTest, AFormReleasedByItsHandlerIsFreedOnlyAfterTheExecution) {
  TFormFixture fixture;
  TSubmitForm form = MakeSubmitForm(fixture);
  TPageForm* page = form.Form;
  bool clicked = false;
  // Release is called from inside the click handler. The test checks that the click completes and
  // that, after the execution, the form is gone from the session and is no longer its active form.
  form.Button->OnClickDo = [page, &clicked] {
    page->Release();
    clicked = true;
  };
  TStringList params;
  params.Add("KV_Action=SEND");
  params.Add("KV_FormName=Page");
  fixture.Session->ExecuteActiveForm(params);
  EXPECT_TRUE(clicked);
  EXPECT_EQ(fixture.Session->GetActiveForm(), nullptr);
  EXPECT_EQ(fixture.Session->FindComponent("Page"), nullptr);
}

// ---- field-name search and tab orders --------------------------------------------------------------------------------

TEST(KVFormSearchTest, AFieldNameFindsTheVisibleInputOfThatName) {
  TFormFixture fixture;
  TSubmitForm form = MakeSubmitForm(fixture);
  std::vector<TComponent*> found;
  // The third argument is 0 in every call here.
  LocateComponent("NAME", form.Form, 0, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.front(), form.Edit);
  // found is not cleared between searches, so these expectations hold only if each search replaces
  // its contents.
  LocateComponent("NOTHING", form.Form, 0, found);
  EXPECT_TRUE(found.empty());
  LocateComponent("NAME", form.Edit, 0, found);
  EXPECT_TRUE(found.empty()) << "a search from a control that holds none finds nothing";
}

TEST(KVFormSearchTest, TabOrdersFollowThePositionsAndNest) {
  TFormFixture fixture;
  TPageForm* form = fixture.NewForm();
  // Low lies left of High but below it, so the two orderings must number them in opposite orders.
  TFormEdit* low = fixture.NewControl<TFormEdit>(form, "Low", 10, 50);
  TFormEdit* high = fixture.NewControl<TFormEdit>(form, "High", 20, 10);
  // A container with two edits of its own: they are numbered a level down, by their own positions.
  auto* box = TComponent::Create<TKVContainer>(form);
  box->SetName("Box");
  box->SetParent(form);
  box->SetBounds(5, 100, 200, 100);
  const auto inner = [&](const std::string& AName, int ALeft, int ATop) {
    // The inner edits are owned by the form but parented by the box, so they are numbered inside
    // the box.
    TFormEdit* edit = TComponent::Create<TFormEdit>(form);
    edit->SetName(AName);
    edit->SetParent(box);
    edit->SetBounds(ALeft, ATop, 50, 20);
    return edit;
  };
  TFormEdit* right = inner("Right", 30, 5);
  TFormEdit* left = inner("Left", 10, 40);
  const auto orders = [&] {
    return std::vector<int>{low->get_TabOrder(), high->get_TabOrder(), left->get_TabOrder(), right->get_TabOrder()};
  };
  TKVBaseForm::ResetTabOrders(form, stXY, 0);
  // stXY numbers Low (x 10) before High (x 20). The box's edits are numbered from 1000: Left (x
  // 10) before Right (x 30).
  EXPECT_EQ(orders(), (std::vector<int>{0, 1, 1000, 1001}));
  TKVBaseForm::ResetTabOrders(form, stYX, 0);
  // stYX reverses both pairs: High (y 10) before Low (y 50), and Right (y 5) before Left (y 40).
  EXPECT_EQ(orders(), (std::vector<int>{1, 0, 1001, 1000}));
  // The same call with 33 as its third argument is rejected with ERangeError.
  EXPECT_THROW(TKVBaseForm::ResetTabOrders(form, stXY, 33), ERangeError);
}

TEST(KVFormMessageTest, WithoutTheControlLibraryTheMessageFormSaysWhatItNeeds) {
  TFormFixture fixture;
  fixture.NewForm();
  TOwned<TKVShowMessage> message(
      static_cast<TKVShowMessage*>(TKVBaseForm::CreateBare(&TKVShowMessage::StaticClass(), nullptr)));
  // Showing the message fails with an EKVException rather than rendering a page.
  EXPECT_THROW(message->InitializeAndShow("hi", "KVShowMessage.html", smSameWindow), EKVException);
}

}  // namespace
}  // namespace korvella::test
