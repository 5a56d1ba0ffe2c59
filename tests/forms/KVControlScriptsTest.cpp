// The client-script side of a control: submit scripts (upload, validation, confirmation, escaping), submit links,
// the asynchronous events registered with the session and hooked into the client script, the status hooks, and
// the callbacks that must never run for a control that is gone, disabled, hidden or not on the active form.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Lib/forms/KVControl.h"
#include "platform/controls/Forms.h"
#include "tests/forms/KVPageTestSupport.h"

namespace korvella::test {
namespace {

// A session whose active form is a page form; the controls of a test live on that form.
struct TPageFixture : TPageFormFixture {
  using TPageFormFixture::TPageFormFixture;
  // Hands a callback name to the session the way a posted request would, so tests can fire a
  // registered event by name without a browser.
  void Perform(const std::string& ACallBack) { Session->PerformCallBack(ACallBack); }
};

// ---- submit scripts -----------------------------------------------------------------------------------------------

struct TSubmitCase {
  const char* Name;
  // Sets the visibility of the upload box on the form, and through it whether the expected script
  // goes through SubmitNextFile or SubmitClickConfirm.
  bool Upload;
  bool Validate;
  const char* Confirmation;
  // An empty name makes the script name the button itself, in upper case, as BUTTON1 in the
  // expected scripts.
  const char* SubmitName;
  const char* Param;
  // When set, the expected script makes the call and then ends with "return false;" instead of
  // returning the call's result.
  bool ReturnFalse;
  const char* Script;
};

// Each row is one submit script. Without an upload, confirmation and validation go as arguments to
// SubmitClickConfirm. With an upload, the confirmation becomes a window.confirm test and
// validation a Validate() test around SubmitNextFile, and both drop out when empty or off. In the
// hostile row, a quote becomes \', a double quote \", a less-than or greater-than sign \x3C or
// \x3E, CR LF a single \n and a backslash two backslashes. The UTF-8 bytes pass through unchanged.
const std::vector<TSubmitCase> kSubmitScripts = {
    {"the plain submit", false, true, "Sure?", "", "", false,
     "return SubmitClickConfirm('BUTTON1','', true, 'Sure?');"},
    {"returning false", false, true, "Sure?", "", "", true, "SubmitClickConfirm('BUTTON1','', true, 'Sure?');return false;"},
    {"another name and a parameter", false, false, "", "OTHER", "p1", false,
     "return SubmitClickConfirm('OTHER','p1', false, '');"},
    {"through the upload, asking first", true, true, "Sure?", "", "", false,
     "if (window.confirm('Sure?')) {if (Validate()){SubmitNextFile('BUTTON1','');return true;}else{return false;}}"},
    {"through the upload, plainly", true, false, "", "", "x", true, "SubmitNextFile('BUTTON1','x');return false;"},
    // Texts are literals of the script: they are shown, never run.
    {"hostile texts", false, true, "It's \"done\"</script>\r\nGo\\on \xC3\xA9?", "B'1", "a'b</script>", false,
     "return SubmitClickConfirm('B\\'1','a\\'b\\x3C/script\\x3E', true, "
     "'It\\'s \\\"done\\\"\\x3C/script\\x3E\\nGo\\\\on \xC3\xA9?');"},
};

// Each case builds a fresh page, so the upload box of one case never affects the next.
TEST(KVSubmitHandlerTest, BuildsTheSubmitScriptOfTheControl) {
  for (const TSubmitCase& c : kSubmitScripts) {
    SCOPED_TRACE(c.Name);
    TPageFixture page;
    auto* button = page.Add<TTestButtonBox>("Button1");
    auto* upload = page.Add<TTestUploadBox>("File1");
    upload->set_Visible(c.Upload);
    button->DoSubmitValidation = c.Validate;
    button->SetConfirmation(c.Confirmation);
    // The arguments go as parameter, submit name, return-false flag. This is not the order of the
    // table's fields.
    EXPECT_EQ(button->SubmitHandler(c.Param, c.SubmitName, c.ReturnFalse), c.Script);
  }
}

// An upload control counts only if its container is visible, whether that container is a page
// region or a frame placed directly on the form.
TEST(KVSubmitHandlerTest, FindsTheUploadControlInVisibleContainersAndFramesOnly) {
  struct TCase {
    const char* Name;
    bool RegionVisible;
    bool OnFrame;
    bool Upload;
  };
  for (const TCase& c : {TCase{"in a visible region", true, false, true}, TCase{"in a hidden region", false, false, false},
                         TCase{"on a visible frame", true, true, true}, TCase{"on a hidden frame", false, true, false}}) {
    SCOPED_TRACE(c.Name);
    TPageFixture page;
    auto* button = page.Add<TTestButtonBox>("Button1");
    // The container is kept only so the test can assert that one of the two branches built it.
    TWinControl* holder = nullptr;
    if (c.OnFrame) {
      // The frame is created and parented by hand instead of through page.Add. Its upload box is
      // parented to the frame in the same way.
      auto* frame = Make<TFrame>(page.Form, "Frame1");
      frame->SetParent(page.Form);
      frame->SetVisible(c.RegionVisible);
      holder = frame;
      auto* upload = Make<TTestUploadBox>(frame, "File1");
      upload->SetParent(frame);
    } else {
      auto* region = page.Add<TTestPageRegion>("Region1");
      region->SetVisible(c.RegionVisible);
      page.Add<TTestUploadBox>("File1", region);
      holder = region;
    }
    ASSERT_NE(holder, nullptr);
    // Only the presence of SubmitNextFile is checked, so the case passes whatever the confirmation
    // and validation parts look like.
    const bool throughUpload = button->SubmitHandler("", "", false).find("SubmitNextFile") != std::string::npos;
    EXPECT_EQ(throughUpload, c.Upload);
  }
}

// The anchor points at "#" and does its work in onclick. The hint becomes its title and the given
// text its content.
TEST(KVSubmitLinkTest, AnAnchorThatSubmitsForTheControl) {
  struct TCase {
    const char* Name;
    TKVBrowser Browser;
    bool ScriptEvents;
    const char* OnClick;
  };
  // The parameter's single quote reaches the script as %27, while its double quotes stay raw in
  // this table and are escaped at the comparison. Explorer alone gets the call followed by "return
  // false;"; other browsers return the call.
  const std::vector<TCase> cases = {
      {"Explorer returns false itself", brIE, false, "SubmitClickConfirm('LINK1','it%27s \"x\"', true, 'Go?');return false;"},
      {"other browsers return the call", brGecko, false, "return SubmitClickConfirm('LINK1','it%27s \"x\"', true, 'Go?');"},
      {"through the script events", brGecko, true, "return SubmitClickConfirm('LINK1','it%27s \"x\"', true, 'Go?');"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The page is set up for the browser of the case, which is also passed to SubmitLink below.
    TPageFixture page({c.Browser, brsNone});
    auto* link = page.Add<TTestTextBox>("Link1");
    link->SetConfirmation("Go?");
    link->SetHint("A <b>hint</b>");
    const TOwned<TKVHTMLTag> tag = link->SubmitLink("<img src=\"x.gif\"/>", "it's \"x\"", c.ScriptEvents, c.Browser);
    // The attribute is read back as the browser reads it: the script itself, quotes and all.
    std::string onClick = c.OnClick;
    // Double quotes in a script literal are written as \", so the readable form in the table is
    // turned into the form the script holds.
    onClick = StringReplace(onClick, "\"x\"", "\\\"x\\\"", {rfReplaceAll});
    // Parsing the rendered tag as XML decodes the attribute entities, so the values compared are
    // the text a browser would see.
    const pugi::xml_document document = ParseReply(tag->Render());
    const pugi::xml_node anchor = document.child("a");
    EXPECT_STREQ(anchor.attribute("href").value(), "#");
    EXPECT_EQ(std::string(anchor.attribute("onclick").value()), onClick);
    EXPECT_STREQ(anchor.attribute("title").value(), "A <b>hint</b>");
    // The hint keeps its markup as attribute text, while the anchor's content is inserted as
    // markup, so the img becomes a child element.
    EXPECT_STREQ(anchor.child("img").attribute("src").value(), "x.gif") << "the text is markup as given";
    // Passing true for script events changes only the rendered anchor, never the control's own
    // event list.
    EXPECT_EQ(link->get_ScriptEvents()->Count(), 0) << "the control's own events are left alone";
  }
}

// The control's own click code runs first; the submit hooked after it is kept, and runs unless that code says no.
TEST(KVSubmitLinkTest, TheControlsOwnClickCodeKeepsTheSubmitHookedAfterIt) {
  TPageFixture page({brGecko, brsNone});
  auto* link = page.Add<TTestTextBox>("Link1");
  // The control's own onClick code is set before the link is built, so SubmitLink has to combine
  // it with the submit.
  link->get_ScriptEvents()->SetItemByEvent("onClick", "return window.allowed;");
  const TOwned<TKVHTMLTag> tag = link->SubmitLink("go", "p", true, brGecko);
  const pugi::xml_document document = ParseReply(tag->Render());
  const std::string onClick = document.child("a").attribute("onclick").value();
  // Each piece is wrapped in a function called with this and event. Only a strict false from the
  // control's code stops the submit; any other value, undefined included, lets it run.
  EXPECT_EQ(onClick,
            "if ((function(event){return window.allowed;}).call(this, event) === false) return false;"
            "return (function(event){return SubmitClickConfirm('LINK1','p', true, '');}).call(this, event);");
  EXPECT_EQ(link->get_ScriptEvents()->GetItemByEvent("onClick"), "return window.allowed;")
      << "the control's own events are left alone";
}

// ---- asynchronous events ------------------------------------------------------------------------------------------

struct TAsyncEventCase {
  TKVAsyncEventKind Kind;
  // The client event is looked up by name in the hooked script events, with the capitalisation
  // given here.
  const char* ClientEvent;
  const char* Script;
};

// Every script names the client object EDIT1KVCL and a callback of the form EDIT1.DoOnAsync plus
// the kind. Only the two boolean arguments vary by kind. For example, the third is true only for
// enter, exit and mouse down, and the last is false for change, enter, exit, mouse move, over and
// out.
const std::vector<TAsyncEventCase> kAsyncEvents = {
    {aeClick, "OnClick", "processAjaxEvent(event, EDIT1KVCL,\"EDIT1.DoOnAsyncClick\",false, null, true);"},
    {aeDoubleClick, "OnDblClick", "processAjaxEvent(event, EDIT1KVCL,\"EDIT1.DoOnAsyncDoubleClick\",false, null, true);"},
    {aeChange, "OnChange", "processAjaxEvent(event, EDIT1KVCL,\"EDIT1.DoOnAsyncChange\",false, null, false);"},
    {aeEnter, "OnFocus", "processAjaxEvent(event, EDIT1KVCL,\"EDIT1.DoOnAsyncEnter\",true, null, false);"},
    {aeExit, "OnBlur", "processAjaxEvent(event, EDIT1KVCL,\"EDIT1.DoOnAsyncExit\",true, null, false);"},
    {aeKeyDown, "OnKeyDown", "processAjaxEvent(event, EDIT1KVCL,\"EDIT1.DoOnAsyncKeyDown\",false, null, true);"},
    {aeKeyUp, "OnKeyUp", "processAjaxEvent(event, EDIT1KVCL,\"EDIT1.DoOnAsyncKeyUp\",false, null, true);"},
    {aeKeyPress, "OnKeyPress", "processAjaxEvent(event, EDIT1KVCL,\"EDIT1.DoOnAsyncKeyPress\",false, null, true);"},
    {aeMouseDown, "OnMouseDown", "processAjaxEvent(event, EDIT1KVCL,\"EDIT1.DoOnAsyncMouseDown\",true, null, true);"},
    {aeMouseMove, "OnMouseMove", "processAjaxEvent(event, EDIT1KVCL,\"EDIT1.DoOnAsyncMouseMove\",false, null, false);"},
    {aeMouseOver, "OnMouseOver", "processAjaxEvent(event, EDIT1KVCL,\"EDIT1.DoOnAsyncMouseOver\",false, null, false);"},
    {aeMouseOut, "OnMouseOut", "processAjaxEvent(event, EDIT1KVCL,\"EDIT1.DoOnAsyncMouseOut\",false, null, false);"},
    {aeMouseUp, "OnMouseUp", "processAjaxEvent(event, EDIT1KVCL,\"EDIT1.DoOnAsyncMouseUp\",false, null, true);"},
    {aeSelect, "OnSelect", "processAjaxEvent(event, EDIT1KVCL,\"EDIT1.DoOnAsyncSelect\",false, null, true);"},
    {aeLoad, "OnLoad", "processAjaxEvent(event, EDIT1KVCL,\"EDIT1.DoOnAsyncLoad\",false, null, true);"},
    {aeUnLoad, "OnUnLoad", "processAjaxEvent(event, EDIT1KVCL,\"EDIT1.DoOnAsyncUnLoad\",false, null, true);"},
};

// A fresh page per kind means exactly one callback is registered, so index 0 is always the event
// under test.
TEST(KVAsyncEventsTest, EachAssignedEventIsRegisteredAndHookedIntoItsClientEvent) {
  for (const TAsyncEventCase& c : kAsyncEvents) {
    SCOPED_TRACE(c.ClientEvent);
    TPageFixture page;
    auto* edit = page.Add<TTestEditBox>("Edit1");
    std::vector<std::string> received;
    edit->SetAsyncEvent(c.Kind,
                        [&received](TObject*, TStringList* AParams) { received.push_back(AParams->Text()); });
    // The context carries the session, where HookEvents registers the callback.
    TKVPageContext40 context(page.Session.get());
    const TOwned<TKVScriptEvents> events = TKVScriptEvents::Create(edit);
    edit->HookEvents(&context, events.get());
    ASSERT_EQ(events->Count(), 1) << "only the assigned event is hooked";
    // The hook appends a CR LF and "return true;" after the processAjaxEvent call.
    EXPECT_EQ(events->GetItemByEvent(c.ClientEvent), std::string(c.Script) + "\r\nreturn true;");
    ASSERT_EQ(page.Session->CallBacks().Count(), 1);
    // The posted value is added before the callback runs. The handler receives it as its parameter
    // list, whose Text is "EDIT1=typed" with a trailing CR LF.
    page.Form->PostedValues().Add("EDIT1=typed");
    page.Perform(page.Session->CallBacks()[0]);
    EXPECT_EQ(received, std::vector<std::string>{"EDIT1=typed\r\n"}) << page.Session->CallBacks()[0];
  }
}

// With every kind assigned, the callbacks are registered in the order of the table above, first
// click and last unload, one client event per kind.
TEST(KVAsyncEventsTest, AllSixteenEventsGoInTableOrder) {
  TPageFixture page;
  auto* edit = page.Add<TTestEditBox>("Edit1");
  for (const TAsyncEventCase& c : kAsyncEvents) edit->SetAsyncEvent(c.Kind, [](TObject*, TStringList*) {});
  TKVPageContext40 context(page.Session.get());
  const TOwned<TKVScriptEvents> events = TKVScriptEvents::Create(edit);
  // AssignAsyncEvents is called directly here; the checks of this test need nothing more than that
  // call.
  edit->AssignAsyncEvents(&context, events.get());
  const TStringList& names = page.Session->CallBacks();
  ASSERT_EQ(names.Count(), 16);
  EXPECT_EQ(names[0], "EDIT1.DoOnAsyncClick");
  EXPECT_EQ(names[15], "EDIT1.DoOnAsyncUnLoad");
  EXPECT_EQ(events->Count(), 16) << "one client event each";
}

// Handlers set in any order, replaced and cleared: each kind answers its own latest handler, a cleared kind none, and
// the others stay as they were.
TEST(KVAsyncEventsTest, EachKindKeepsItsOwnLatestHandler) {
  TPageFixture page;
  auto* edit = page.Add<TTestEditBox>("Edit1");
  std::string ran;
  // Makes a handler that appends its mark to ran, so the string records which handlers ran, and in
  // what order.
  const auto handler = [&ran](char AMark) { return [&ran, AMark](TObject*, TStringList*) { ran += AMark; }; };
  edit->SetAsyncEvent(aeUnLoad, handler('u'));
  edit->SetAsyncEvent(aeClick, handler('c'));
  edit->SetAsyncEvent(aeExit, handler('x'));
  edit->SetAsyncEvent(aeClick, handler('C'));  // replaced
  edit->SetAsyncEvent(aeExit, nullptr);        // cleared
  edit->SetAsyncEvent(aeChange, nullptr);      // never set: stays unassigned
  const struct {
    TKVAsyncEventKind Kind;
    const char* Runs;
  } cases[] = {{aeClick, "C"}, {aeUnLoad, "u"}, {aeExit, ""}, {aeChange, ""}, {aeDoubleClick, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Kind));
    ran.clear();
    const TKVAsyncEvent& assigned = edit->AsyncEvent(c.Kind);
    // A handler converts to true only when assigned; a cleared or never-set kind converts to
    // false, and the empty Runs string expects that.
    EXPECT_EQ(static_cast<bool>(assigned), *c.Runs != '\0');
    if (assigned) assigned(edit, nullptr);
    EXPECT_EQ(ran, c.Runs);
  }
  // Clearing is not final: the kind accepts a new handler afterwards.
  edit->SetAsyncEvent(aeExit, handler('X'));  // set again after being cleared
  ran.clear();
  edit->AsyncEvent(aeExit)(edit, nullptr);
  EXPECT_EQ(ran, "X");
}

TEST(KVAsyncEventsTest, StatusTextAndOlderHintsGoToTheStatusLineAsScriptLiterals) {
  struct TCase {
    const char* Name;
    bool KV50Hint;
    const char* Hint;
    const char* StatusText;
    const char* Shown;
  };
  // With KV50Hint set, the hint is shown and the status text ignored; otherwise the status text is
  // shown and the hint ignored. An empty status text without KV50Hint hooks nothing, even though a
  // hint is present. The quote in "it's" is escaped as in submit scripts.
  const std::vector<TCase> cases = {
      {"status text", false, "ignored", "Type here", "return Status('Type here');"},
      {"the hint with the older behaviour", true, "it's", "ignored", "return Status('it\\'s');"},
      {"hostile status text", false, "", "</script><b>\"x\"\r\n", "return Status('\\x3C/script\\x3E\\x3Cb\\x3E\\\"x\\\"\\n');"},
      {"nothing to show", false, "a hint", "", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPageFixture page;
    auto* edit = page.Add<TTestEditBox>("Edit1");
    edit->KV50Hint = c.KV50Hint;
    edit->SetHint(c.Hint);
    edit->SetStatusText(c.StatusText);
    const TOwned<TKVScriptEvents> events = TKVScriptEvents::Create(edit);
    // No page context is passed, so these hooks are built without touching the session.
    edit->HookEvents(nullptr, events.get());
    if (c.Shown == nullptr) {
      EXPECT_EQ(events->Count(), 0);
      continue;
    }
    // Mouse over and focus show the text, while mouse out and blur clear the status line with an
    // empty literal.
    for (const char* event : {"OnMouseOver", "OnFocus"}) EXPECT_EQ(events->GetItemByEvent(event), c.Shown) << event;
    for (const char* event : {"OnMouseOut", "OnBlur"})
      EXPECT_EQ(events->GetItemByEvent(event), "return Status('');") << event;
  }
}

// A callback reaches its control only while the control can be used on the active form.
TEST(KVAsyncCallbackTest, RunsOnlyForAnEnabledVisibleControlOnTheActiveForm) {
  struct TCase {
    const char* Name;
    // Applied after the page is rendered and the callback registered, so each case changes state
    // only between registration and the call.
    std::function<void(TPageFixture&, TTestEditBox*, TTestPageRegion*)> Change;
    std::string CallBack;
    bool Runs;
  };
  // Callback names match without regard to case, but a name with anything added matches nothing. A
  // registered name for an unassigned kind does not run either.
  const std::vector<TCase> cases = {
      {"as registered", [](auto&, auto*, auto*) {}, "EDIT1.DoOnAsyncChange", true},
      {"named in another case", [](auto&, auto*, auto*) {}, "edit1.doonasyncchange", true},
      {"a forged name", [](auto&, auto*, auto*) {}, "EDIT1.DoOnAsyncChange2", false},
      {"an event that is not assigned", [](auto&, auto*, auto*) {}, "EDIT1.DoOnAsyncClick", false},
      {"disabled", [](auto&, TTestEditBox* AEdit, auto*) { AEdit->SetEnabled(false); }, "EDIT1.DoOnAsyncChange", false},
      {"hidden", [](auto&, TTestEditBox* AEdit, auto*) { AEdit->set_Visible(false); }, "EDIT1.DoOnAsyncChange", false},
      {"in a hidden region", [](auto&, auto*, TTestPageRegion* ARegion) { ARegion->SetVisible(false); },
       "EDIT1.DoOnAsyncChange", false},
      {"in a disabled region", [](auto&, auto*, TTestPageRegion* ARegion) { ARegion->SetEnabled(false); },
       "EDIT1.DoOnAsyncChange", false},
      {"another form is active",
       [](TPageFixture& APage, auto*, auto*) {
         // A second form created in the same session and shown becomes the active one, leaving the
         // edit on an inactive form.
         auto* other = TComponent::Create<TTestPageForm>(APage.Session.get());
         other->Show();
       },
       "EDIT1.DoOnAsyncChange", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPageFixture page;
    auto* region = page.Add<TTestPageRegion>("Region1");
    auto* edit = page.Add<TTestEditBox>("Edit1", region);
    int runs = 0;
    // The handler counts a run only when it is given a sender, so a call with no control would not
    // count.
    edit->SetAsyncEvent(aeChange, [&runs](TObject* ASender, TStringList*) { runs += ASender != nullptr ? 1 : 0; });
    // Rendering registers the assigned callbacks with the session, and Perform needs that before
    // it can find them.
    page.Form->RenderPage(page.Session.get());
    c.Change(page, edit, region);
    page.Perform(c.CallBack);
    EXPECT_EQ(runs, c.Runs ? 1 : 0);
  }
}

// Freeing the control removes its registered callbacks from the session, and a later call by name
// runs nothing.
TEST(KVAsyncCallbackTest, AFreedControlTakesItsCallbacksWithIt) {
  TPageFixture page;
  auto* edit = page.Add<TTestEditBox>("Edit1");
  int runs = 0;
  edit->SetAsyncEvent(aeClick, [&runs](TObject*, TStringList*) { ++runs; });
  edit->SetAsyncEvent(aeExit, [&runs](TObject*, TStringList*) { ++runs; });
  page.Form->RenderPage(page.Session.get());
  // Two kinds were assigned, so two callbacks are registered before the free.
  ASSERT_EQ(page.Session->CallBacks().Count(), 2);
  Free(edit);
  EXPECT_EQ(page.Session->CallBacks().Count(), 0);
  page.Perform("EDIT1.DoOnAsyncClick");
  EXPECT_EQ(runs, 0);
}

TEST(KVAsyncCallbackTest, AControlMayFreeItselfFromItsOwnEventHandler) {
  TPageFixture page;
  auto* edit = page.Add<TTestEditBox>("Edit1");
  auto* label = page.Add<TTestTextBox>("Label1");
  // The handler frees its own control and then keeps working with another control on the form.
  edit->SetAsyncEvent(aeClick, [edit, label](TObject*, TStringList*) {
    Free(edit);
    label->SetText("gone");
  });
  page.Form->RenderPage(page.Session.get());
  page.Perform("EDIT1.DoOnAsyncClick");
  // After the handler returns, the edit is no longer found on the form, and its callback is gone
  // from the session.
  EXPECT_EQ(page.Form->FindComponent("Edit1"), nullptr);
  EXPECT_EQ(label->Text(), "gone");
  EXPECT_EQ(page.Session->CallBacks().Count(), 0);
  // The form renders again without the control, in full and as an update.
  EXPECT_EQ(page.Form->RenderPage(page.Session.get()).find("EDIT1"), std::string::npos);
  // An update reply after the free still renders the other control.
  EXPECT_NE(page.Form->RenderReply(page.Session.get()).find("LABEL1"), std::string::npos);
}

// Each kind keeps its own handler; a cleared one is registered no more, and the others stay.
TEST(KVAsyncCallbackTest, OnlyTheAssignedEventsAreRegistered) {
  TPageFixture page;
  auto* edit = page.Add<TTestEditBox>("Edit1");
  // A fresh control has no handler for any kind.
  EXPECT_FALSE(edit->AsyncEvent(aeClick));
  edit->SetAsyncEvent(aeClick, nullptr);
  page.Form->RenderPage(page.Session.get());
  EXPECT_EQ(page.Session->CallBacks().Count(), 0) << "clearing an unassigned event assigns nothing";

  std::vector<std::string> seen;
  edit->SetAsyncEvent(aeKeyUp, [&seen](TObject*, TStringList*) { seen.push_back("key up"); });
  edit->SetAsyncEvent(aeSelect, [&seen](TObject*, TStringList*) { seen.push_back("select"); });
  EXPECT_FALSE(edit->AsyncEvent(aeKeyDown));
  // Setting then clearing key up leaves only select, so the render registers one callback.
  edit->SetAsyncEvent(aeKeyUp, nullptr);
  page.Form->RenderPage(page.Session.get());
  EXPECT_EQ(page.Session->CallBacks().Count(), 1);
  // Key up is called after it was cleared, and nothing runs for it; the seen list holds only
  // select.
  page.Perform("EDIT1.DoOnAsyncKeyUp");
  page.Perform("EDIT1.DoOnAsyncSelect");
  EXPECT_EQ(seen, std::vector<std::string>{"select"});
}

// Each render registers the callbacks again. The second render replaces the first registration, so
// the newer handler runs once and the count stays at one.
TEST(KVAsyncCallbackTest, CallbacksAreRegisteredAgainAtEveryRender) {
  TPageFixture page;
  auto* edit = page.Add<TTestEditBox>("Edit1");
  std::vector<std::string> seen;
  edit->SetAsyncEvent(aeClick, [&seen](TObject*, TStringList*) { seen.push_back("first"); });
  page.Form->RenderPage(page.Session.get());
  edit->SetAsyncEvent(aeClick, [&seen](TObject*, TStringList*) { seen.push_back("second"); });
  page.Form->RenderPage(page.Session.get());
  page.Perform("EDIT1.DoOnAsyncClick");
  EXPECT_EQ(seen, std::vector<std::string>{"second"});
  EXPECT_EQ(page.Session->CallBacks().Count(), 1);
}

}  // namespace
}  // namespace korvella::test
