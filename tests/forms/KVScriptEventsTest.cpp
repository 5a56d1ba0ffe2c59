// Client script events: the event index and its duplicate rule, blank code taking an item out of the collection,
// framework hooks, the functions and client-object lines written into the page, and streaming the events of a
// control through its form resource.
#include "Lib/forms/KVScriptEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Lib/core/KVResourceStrings.h"
#include "platform/classes/FormReader.h"
#include "platform/classes/FormWriter.h"
#include "platform/rtl/Exceptions.h"
#include "tests/forms/KVPageTestSupport.h"

namespace korvella::test {
namespace {

// Edit is declared before Events because members are initialized in declaration order and Events
// is read through Edit; Keep frees the edit box when the fixture ends.
struct TEventsFixture {
  TFreeList Keep;
  TTestEditBox* Edit = Keep.Keep(Make<TTestEditBox>(nullptr, "Edit1"));
  TKVScriptEvents& Events = *Edit->get_ScriptEvents();
};

// Names must be unique ignoring case, whether an item is added or renamed, and a refused rename
// leaves the item's old name in place.
TEST(KVScriptEventsTest, EventNamesAreUniqueIgnoringCase) {
  TEventsFixture f;
  TKVScriptEventsItem* click = f.Events.Add("onClick");
  // A duplicate that differs only in case throws, and the count staying at 1 shows the refused
  // item was not added.
  EXPECT_THROW(f.Events.Add("ONCLICK"), Exception);
  EXPECT_EQ(f.Events.Count(), 1) << "the refused item is not left behind";
  TKVScriptEventsItem* change = f.Events.Add("onChange");
  try {
    // Renaming onChange to a case variant of the existing onClick throws with the
    // RSDublicateEventHandler message.
    change->SetEvent("onclick");
    FAIL() << "a second onClick is refused";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, RSDublicateEventHandler);
  }
  EXPECT_EQ(change->GetEvent(), "onChange");
  // Renaming an item to a case variant of its own name is allowed, and FindEvent then finds it
  // under any case.
  click->SetEvent("OnClick");
  EXPECT_EQ(f.Events.FindEvent("onclick"), click) << "an item may change the case of its own name";
  change->SetEvent("onBlur");
  // Once onChange has been renamed to onBlur, the name onChange can be added again.
  EXPECT_EQ(f.Events.Add("onChange")->GetEvent(), "onChange") << "a name left behind is free again";
  // GetEventNames joins the names with commas, without spaces, in collection order, keeping each
  // item's own case.
  EXPECT_EQ(f.Events.GetEventNames(), "OnClick,onBlur,onChange");
}

// Code comes back exactly as set with its inner CR LF, and the event lookup ignores case. An event
// with no item reads as an empty string.
TEST(KVScriptEventsTest, CodeIsReadWithoutItsLastLineBreakAndBlankCodeRemovesTheItem) {
  TEventsFixture f;
  f.Events.SetItemByEvent("onClick", "alert(1);\r\nreturn false;");
  EXPECT_EQ(f.Events.GetItemByEvent("ONCLICK"), "alert(1);\r\nreturn false;");
  EXPECT_EQ(f.Events.GetItemByEvent("onBlur"), "");

  // Code made only of spaces, CR LF and a tab counts as blank, so the onClick item is taken out
  // and the collection becomes empty.
  f.Events.SetItemByEvent("onClick", " \r\n\t");
  EXPECT_EQ(f.Events.Count(), 0);
  EXPECT_EQ(f.Events.GetEventNames(), "");

  // Through the item itself: it leaves the collection at once and lives on until the collection frees it.
  TKVScriptEventsItem* item = f.Events.Add("onFocus");
  // The item first gets real code so that the blank list below replaces something.
  item->GetEventCode()->SetText("x();");
  TStringList blank;
  blank.Add("   ");
  // A list whose only line is spaces counts as blank, just as the text did above.
  item->SetEventCode(&blank);
  EXPECT_EQ(f.Events.Count(), 0);
  EXPECT_EQ(item->Collection(), nullptr);
  EXPECT_EQ(item->GetEvent(), "onFocus") << "the item is still whole after the call";
  EXPECT_EQ(f.Events.Add("onFocus")->GetEvent(), "onFocus") << "its name is free again";
}

// The first hook on an event that has no item becomes that event's code, trimmed and followed by a
// CR LF and "return true;". Later hooks, matched to the event ignoring case, go to HookedCode, and
// a blank hook adds nothing.
TEST(KVScriptEventsTest, HookedScriptBecomesTheCodeOrAHookOfTheEvent) {
  TEventsFixture f;
  f.Events.HookEvent("onChange", "  OnControlContentChange(event)  ");
  EXPECT_EQ(f.Events.GetItemByEvent("onChange"), "OnControlContentChange(event)\r\nreturn true;");
  f.Events.HookEvent("OnChange", "return Status('x')");
  f.Events.HookEvent("onChange", "y();");
  f.Events.HookEvent("onChange", "   ");
  const TKVScriptEventsItem* item = f.Events.FindEvent("onChange");
  ASSERT_NE(item, nullptr);
  // "return Status('x')" only gains a semicolon, because it already returns. "y();" gains CR LF
  // and "return true;".
  EXPECT_EQ(item->HookedCode(), (std::vector<std::string>{"return Status('x');", "y();\r\nreturn true;"}));
  EXPECT_EQ(f.Events.Count(), 1);
}

// The functions and hooking lines of one control, per browser.
TEST(KVScriptEventsTest, WritesOneFunctionPerPieceAndHooksItToTheClientObject) {
  // Parameter is the argument list expected in the written functions: "event" under Gecko and
  // empty under Explorer.
  struct TCase {
    const char* Name;
    TKVBrowser Browser;
    const char* Parameter;
  };
  for (const TCase& c : {TCase{"Gecko", brGecko, "event"}, TCase{"Explorer", brIE, ""}}) {
    SCOPED_TRACE(c.Name);
    TEventsFixture f;
    // PageSession gives a session for the browser, and the page, container and component contexts
    // are built on it.
    const TOwned<TKVApplication> session = PageSession({c.Browser, brsNone});
    f.Events.SetItemByEvent("onClick", "alert('hi');");
    f.Events.HookEvent("onClick", "first();");
    f.Events.HookEvent("onClick", "second();");
    TKVPageContext40 page(session.get());
    TKVContainerContext container(session.get(), true);
    TKVCompContext context(f.Edit, &page, &container);
    // RenderEvents appends the functions to JavaScript() and the client-object lines to
    // KVCLInitProc().
    f.Events.RenderEvents(&context);
    const std::string p = c.Parameter;
    // Each name is the control's upper-cased name, an underscore and the lower-cased event. The
    // own code takes the bare name and the hooks take 0 and 1 suffixes. Only the hook bodies gain
    // "return true;", and the hooking lines pass the event name without its "on" prefix.
    EXPECT_EQ(context.JavaScript(),
              "function EDIT1_onclick(" + p + ") {\r\nalert('hi');\r\n}\r\n" + "function EDIT1_onclick0(" + p +
                  ") {\r\nfirst();\r\nreturn true;\r\n}\r\n" + "function EDIT1_onclick1(" + p +
                  ") {\r\nsecond();\r\nreturn true;\r\n}\r\n");
    EXPECT_EQ(context.KVCLInitProc(),
              "if (EDIT1KVCL) EDIT1KVCL.HookEvent(\"click\",EDIT1_onclick);\r\n"
              "if (EDIT1KVCL) EDIT1KVCL.HookEvent(\"click\",EDIT1_onclick0);\r\n"
              "if (EDIT1KVCL) EDIT1KVCL.HookEvent(\"click\",EDIT1_onclick1);\r\n");
  }
}

// One writer goes through the events of a control in turn: each event's functions and client-object lines carry
// that event's name alone, whatever the length of the event written before it, and the client object's name the
// render gives (the control's HTML name when it gives none), however long that name is.
TEST(KVScriptEventsTest, EachEventIsWrittenUnderItsOwnNameAndTheRendersClientObject) {
  // GivenName is handed to TKVPageScriptEvents, and an empty one makes the control's name "EDIT1"
  // the client object. Object is the name expected in the output.
  struct TCase {
    const char* Name;
    const char* GivenName;
    const char* Object;
  };
  // The 60-character name exercises the long-name case in the test title.
  const std::string longName(60, 'L');
  for (const TCase& c : {TCase{"the control's name", "", "EDIT1"}, TCase{"the render's name", "PANEL1EDIT", "PANEL1EDIT"},
                         TCase{"a name longer than the room a hook line's start gets", longName.c_str(),
                               longName.c_str()}}) {
    SCOPED_TRACE(c.Name);
    TEventsFixture f;
    // The page events are built on the edit with no source collection (nullptr) and the case's
    // given name.
    TKVPageScriptEvents events(f.Edit, nullptr, c.GivenName);
    // The four events have names of different lengths, so each written line shows that no part of
    // an earlier event's name carries over.
    events.HookEvent("onMouseOver", "over();");
    events.HookEvent("onBlur", "left();");
    // With no own code, the first onBlur hook takes the bare name _onblur and the second one takes
    // _onblur0.
    events.HookEvent("onBlur", "again();");
    events.HookEvent("onKeyPress", "key();");
    // The page has no session, yet the functions still take the "event" parameter, as they do
    // under Gecko.
    TKVPageContext40 page(nullptr);
    TKVCompContext context(f.Edit, &page, nullptr);
    events.RenderEvents(&context);
    const std::string o = c.Object;
    EXPECT_EQ(context.JavaScript(), "function " + o + "_onmouseover(event) {\r\nover();\r\nreturn true;\r\n}\r\n" +
                                        "function " + o + "_onblur(event) {\r\nleft();\r\nreturn true;\r\n}\r\n" +
                                        "function " + o + "_onblur0(event) {\r\nagain();\r\nreturn true;\r\n}\r\n" +
                                        "function " + o + "_onkeypress(event) {\r\nkey();\r\nreturn true;\r\n}\r\n");
    // This prefix is the shared start of every client-object line.
    const std::string hook = "if (" + o + "KVCL) " + o + "KVCL.HookEvent(\"";
    EXPECT_EQ(context.KVCLInitProc(), hook + "mouseover\"," + o + "_onmouseover);\r\n" + hook + "blur\"," + o +
                                          "_onblur);\r\n" + hook + "blur\"," + o + "_onblur0);\r\n" + hook +
                                          "keypress\"," + o + "_onkeypress);\r\n");
  }
}

// A hook's lines each end with CR LF in its function, whatever break the script had between them.
TEST(KVScriptEventsTest, AHooksLinesEndWithCRLFWhateverBreaksTheScriptHad) {
  // Script is the hooked text and Body is the expected function body after the opening line.
  struct TCase {
    const char* Script;
    const char* Body;
  };
  // A lone LF, a lone CR and CR LF each become CR LF. A script whose last line starts with return
  // gets no extra "return true;".
  for (const TCase& c : {TCase{"one();", "one();\r\nreturn true;\r\n"},
                         TCase{"a();\nb();", "a();\r\nb();\r\nreturn true;\r\n"},
                         TCase{"a();\rreturn b();", "a();\r\nreturn b();\r\n"},
                         TCase{"a();\r\nreturn b();", "a();\r\nreturn b();\r\n"}}) {
    SCOPED_TRACE(c.Script);
    TEventsFixture f;
    TKVPageScriptEvents events(f.Edit, nullptr);
    // The script is passed as a temporary std::string, the form a caller hands over.
    events.HookEvent("onBlur", std::string(c.Script));
    TKVPageContext40 page(nullptr);
    TKVCompContext context(f.Edit, &page, nullptr);
    events.RenderEvents(&context);
    EXPECT_EQ(context.JavaScript(), std::string("function EDIT1_onblur(event) {\r\n") + c.Body + "}\r\n");
  }
}

// A set hooked alone writes its ready texts with the name of the render's client object put in, whatever its length.
TEST(KVScriptEventsTest, ASetAloneIsWrittenUnderTheRendersClientObject) {
  // The set pairs two events with one script, and Ready() must be true before the set is hooked.
  const TKVScriptEvents::THookSet set({"onChange", "OnKeyPress"}, "changed()");
  ASSERT_TRUE(set.Ready());
  const std::string longName(60, 'L');
  for (const std::string& o : {std::string("EDIT1"), std::string("PANEL1EDIT"), longName}) {
    SCOPED_TRACE(o);
    TEventsFixture f;
    // For "EDIT1" an empty view is passed, so the control's own name is used. The other names are
    // passed explicitly.
    TKVPageScriptEvents events(f.Edit, nullptr, o == "EDIT1" ? std::string_view() : std::string_view(o));
    events.HookEventSet(set);
    // The set yields one piece per event, so two in all.
    EXPECT_EQ(events.PieceCount(), 2u);
    TKVPageContext40 page(nullptr);
    TKVCompContext context(f.Edit, &page, nullptr);
    // Text already waiting to be appended stays in front, which shows that the render appends
    // rather than replaces.
    context.JavaScriptToAppend() = "before\r\n";
    events.RenderEvents(&context);
    // "changed()" is written as given, without a semicolon, and is followed by "return true;".
    const std::string body = "(event) {\r\nchanged()\r\nreturn true;\r\n}\r\n";
    EXPECT_EQ(context.JavaScript(),
              "before\r\nfunction " + o + "_onchange" + body + "function " + o + "_onkeypress" + body);
    EXPECT_EQ(context.KVCLInitProc(), "if (" + o + "KVCL) " + o + "KVCL.HookEvent(\"change\"," + o + "_onchange);\r\n" +
                                          "if (" + o + "KVCL) " + o + "KVCL.HookEvent(\"keypress\"," + o +
                                          "_onkeypress);\r\n");
  }
}

// Code of onLoad is not hooked on the client object. It is written as a function and called from
// the control's onload tag attribute, while its hook is written as onload0 and hooked on the
// client object.
TEST(KVScriptEventsTest, TheLoadEventGoesToTheOnloadAttributeAndItsHooksToTheClientObject) {
  TEventsFixture f;
  f.Events.SetItemByEvent("onLoad", "started();");
  f.Events.FindEvent("onLoad")->AddHookScript("more();");
  TKVPageContext40 page(nullptr);
  TKVCompContext context(f.Edit, &page, nullptr);
  f.Events.RenderEvents(&context);
  EXPECT_EQ(f.Edit->get_ExtraTagParams()->Values("onload"), "EDIT1_onload()");
  EXPECT_EQ(context.KVCLInitProc(), "if (EDIT1KVCL) EDIT1KVCL.HookEvent(\"load\",EDIT1_onload0);\r\n");
  EXPECT_NE(context.JavaScript().find("function EDIT1_onload(event) {\r\nstarted();\r\n}\r\n"), std::string::npos);
}

// An item that exists with no code still keeps the bare name free, so its hook is written as
// _onblur0. A script added through AddHookScript is written as given, without "return true;".
TEST(KVScriptEventsTest, AnEventWithoutCodeOfItsOwnStillWritesItsHooks) {
  TEventsFixture f;
  TKVScriptEventsItem* item = f.Events.Add("onBlur");
  item->AddHookScript("left();");
  TKVPageContext40 page(nullptr);
  TKVCompContext context(f.Edit, &page, nullptr);
  f.Events.RenderEvents(&context);
  EXPECT_EQ(context.JavaScript(), "function EDIT1_onblur0(event) {\r\nleft();\r\n}\r\n");
  EXPECT_EQ(context.KVCLInitProc(), "if (EDIT1KVCL) EDIT1KVCL.HookEvent(\"blur\",EDIT1_onblur0);\r\n");
}

// Assign copies items and their code but no hooks, and it also fills the copy's name index.
TEST(KVScriptEventsTest, ACopyTakesTheItemsButNotTheHooks) {
  TEventsFixture f;
  f.Events.SetItemByEvent("onClick", "a();");
  f.Events.HookEvent("onClick", "hooked();");
  const TOwned<TKVScriptEvents> copy = TKVScriptEvents::Create(f.Edit);
  copy->Assign(&f.Events);
  ASSERT_EQ(copy->Count(), 1);
  EXPECT_EQ(copy->GetItemByEvent("onclick"), "a();");
  EXPECT_TRUE(copy->FindEvent("onClick")->HookedCode().empty());
  EXPECT_THROW(copy->Add("onClick"), Exception) << "the copy's index knows the copied names";
}

// These four events are hooked together as one set by several cases below.
const std::vector<std::string> kContentEvents = {"OnChange", "OnKeyPress", "OnClick", "OnSelect"};

// Edit1 is published so that the form reader can assign the streamed edit box to it by name.
class TScriptedForm : public TKVBaseForm {
 public:
  KV_CLASS(TScriptedForm, TKVBaseForm)
  TTestEditBox* Edit1 = nullptr;
  KV_PUBLISHED_FIELD(Edit1)
};

// A render's page events write what a copy of the control's events given the same hooks writes: functions, client
// object lines and the load attribute, in the same order, for every way an event gets its code and its hooks.
TEST(KVScriptEventsTest, PageEventsWriteWhatACopyGivenTheSameHooksWrites) {
  // Prepared hooks through a THookScript object. Kept passes a named string the caller keeps. A
  // non-empty Set hooks a THookSet over those events, and Event is then ignored.
  struct THook {
    const char* Event;
    const char* Script;
    bool Prepared;
    // Hooked from a text the caller keeps, rather than one it hands over.
    bool Kept = false;
    // Hooked as a prepared set of these events (Event unused) with the script.
    std::vector<std::string> Set = {};
  };
  // Own lists the items given to the control's events before the page events or the copy are made
  // from them.
  struct TCase {
    const char* Name;
    TKVBrowser Browser;
    std::vector<std::pair<const char*, const char*>> Own;  // code "" makes an item without code
    std::vector<THook> Hooks;
  };
  const std::vector<TCase> cases = {
      {"hooks only, names differing in case", brGecko, {},
       {{"onChange", "a()", false}, {"OnCHANGE", "return b()", false}, {"onKeyPress", "c();", true}}},
      {"own code first, hooks after it", brGecko, {{"onClick", "mine();\r\nreturn false;"}},
       {{"OnClick", "submit()", false}, {"onFocus", "f()", true}, {"onclick", "  ", false}}},
      {"an own item without code takes the first hook as code", brGecko, {{"onBlur", ""}, {"onClick", "x();"}},
       {{"OnBlur", "left()", true}, {"onBlur", "again()", false}}},
      {"load code goes to the attribute, its hooks to the object", brGecko, {{"onLoad", "started();"}},
       {{"onload", "more()", false}}},
      {"code and hooks with every kind of line break", brIE, {{"onClick", "a();\nb();\r\rc();\r\n"}},
       {{"onClick", "d();\ne();", false}, {"onMouseOver", "f();\r\n\r\ng();", false}, {"onMouseOut", "\r\nh()", true}}},
      {"scripts in a hook's form already, and ones that only nearly are", brGecko, {{"onClick", "mine();"}},
       {{"onClick", "return a();", false},
        {"onClick", " return b();", false},
        {"onClick", "return c()", false},
        {"onFocus", "return d();\r\n", false},
        {"onFocus", "e(); return;", false, true},
        {"onBlur", "\treturn f();", false, true},
        {"onBlur", "g();", false, true}}},
      {"a set alone", brGecko, {}, {{"", "OnControlContentChange(event);", false, false, kContentEvents}}},
      {"a set alone, Explorer", brIE, {}, {{"", "changed()", false, false, kContentEvents}}},
      {"own code, then a set", brGecko, {{"onClick", "mine();"}}, {{"", "changed()", false, false, kContentEvents}}},
      {"an own item without code, then a set", brGecko, {{"onSelect", ""}},
       {{"", "changed()", false, false, kContentEvents}}},
      {"a set, then hooks into one of its events and another", brGecko, {},
       {{"", "changed()", false, false, kContentEvents},
        {"onclick", "async()", false},
        {"onFocus", "focused()", true},
        {"", "again()", false, false, {"onFocus", "onChange"}}}},
      {"a set naming one event twice", brGecko, {}, {{"", "changed()", false, false, {"onKeyUp", "ONKEYUP"}}}},
      {"a set holding the load event", brGecko, {}, {{"", "changed()", false, false, {"onKeyUp", "OnLoad"}}}},
      {"a set whose script holds the character the set marks names with", brGecko, {},
       {{"", "a('\x01');", false, false, {"onChange"}}}},
      {"a set of a blank script, then a hook", brGecko, {},
       {{"", "  ", false, false, kContentEvents}, {"onChange", "x()", false}}},
  };
  // These are the three outputs the two paths must match on.
  struct TWritten {
    std::string JavaScript, ObjectLines, OnLoad;
  };
  // Both paths start from the same control events. They then build either page events over them or
  // a copy made by Assign, apply the same hooks in order, and render with a session for the
  // browser.
  const auto render = [](const TCase& c, bool APageEvents) {
    TEventsFixture f;
    for (const auto& [event, code] : c.Own) {
      // An empty code means Add alone, making an item that has no code.
      if (*code == 0)
        f.Events.Add(event);
      else
        f.Events.SetItemByEvent(event, code);
    }
    TOwned<TKVScriptEvents> events;
    if (APageEvents) {
      events = TKVPageScriptEvents::Create(f.Edit, &f.Events);
    } else {
      events = TKVScriptEvents::Create(f.Edit);
      events->Assign(&f.Events);
    }
    // These vectors keep each THookScript and THookSet alive until RenderEvents has run.
    std::vector<std::unique_ptr<TKVScriptEvents::THookScript>> prepared;
    std::vector<std::unique_ptr<TKVScriptEvents::THookSet>> sets;
    for (const THook& hook : c.Hooks) {
      // kept is a named local, so the Kept case passes an lvalue instead of a temporary.
      const std::string kept = hook.Script;
      if (!hook.Set.empty())
        events->HookEventSet(*sets.emplace_back(std::make_unique<TKVScriptEvents::THookSet>(hook.Set, hook.Script)));
      else if (hook.Prepared)
        events->HookEvent(hook.Event, *prepared.emplace_back(std::make_unique<TKVScriptEvents::THookScript>(hook.Script)));
      else if (hook.Kept)
        events->HookEvent(hook.Event, kept);
      else
        events->HookEvent(hook.Event, std::string(hook.Script));
    }
    const TOwned<TKVApplication> session = PageSession({c.Browser, brsNone});
    TKVPageContext40 page(session.get());
    TKVContainerContext container(session.get(), true);
    TKVCompContext context(f.Edit, &page, &container);
    events->RenderEvents(&context);
    return TWritten{context.JavaScript(), context.KVCLInitProc(), f.Edit->get_ExtraTagParams()->Values("onload")};
  };
  // Each case is rendered once as a copy and once as page events. The copy's JavaScript must not
  // be empty, so two empty outputs cannot pass.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TWritten copy = render(c, false);
    const TWritten page = render(c, true);
    EXPECT_FALSE(copy.JavaScript.empty());
    EXPECT_EQ(page.JavaScript, copy.JavaScript);
    EXPECT_EQ(page.ObjectLines, copy.ObjectLines);
    EXPECT_EQ(page.OnLoad, copy.OnLoad);
  }
}

TEST(KVScriptEventsTest, EventsStreamWithTheControlsFormResource) {
  // Both classes are registered so the reader can create them from the class names in the text.
  RegisterClasses({&TTestEditBox::StaticClass(), &TScriptedForm::StaticClass()});
  const std::string resource =
      "object ScriptedForm: TScriptedForm\n"
      "  object Edit1: TTestEditBox\n"
      "    ScriptEvents = <\n"
      "      item\n"
      "        Event = 'onClick'\n"
      "        EventCode.Strings = (\n"
      "          'alert(1);'\n"
      "          'return true;')\n"
      "      end>\n"
      "  end\n"
      "end\n";
  // CreateBare makes the form without reading a resource, so ReadComponentFromText is the only
  // thing that fills it.
  TOwned<TScriptedForm> form(static_cast<TScriptedForm*>(TKVBaseForm::CreateBare(&TScriptedForm::StaticClass(), nullptr)));
  ReadComponentFromText(resource, form.get());
  ASSERT_NE(form->Edit1, nullptr);
  // The two streamed Strings lines are joined with CR LF, with no break after the last one.
  EXPECT_EQ(form->Edit1->get_ScriptEvents()->GetItemByEvent("onClick"), "alert(1);\r\nreturn true;");
  EXPECT_THROW(form->Edit1->get_ScriptEvents()->Add("ONCLICK"), Exception) << "the index was rebuilt after reading";
  // Writing the form back out must emit the event's name as a property.
  EXPECT_NE(WriteComponentToText(form.get()).find("Event = 'onClick'"), std::string::npos);
}

}  // namespace
}  // namespace korvella::test
