// Request execution on a session, driven through the dispatcher on the in-memory request/response pair: starting a
// session, submits in and out of step, updates and uploads, redirects and termination, exceptions of the form's
// execution, released forms, callbacks (every reply parsed as XML) and the browser-size report. The forms are small
// page forms whose execution and rendering the tests script.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Lib/core/KVException.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVStreams.h"
#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/forms/KVWholePageForm.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVCallBack.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVSessionCookies.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/MemoryWeb.h"
#include "tests/server/KVDispatchTestSupport.h"
#include "tests/server/KVServerControllerTestSupport.h"
#include "tests/server/KVXmlTestSupport.h"

namespace korvella::test {
namespace {

// The expected reply scripts below are built from this prefix, so they follow whatever
// TKVServer::KVTop holds and do not restate its text.
const std::string kTop(TKVServer::KVTop);

// SetUp points the server's thread-variable hooks at this slot, so "the session this thread
// serves" is stored here. ExpectNothingHeld requires it to be back to null after every request.
thread_local TKVApplication* tCurrentSession = nullptr;

// Declared ahead because TFormScript::Execute takes a TScriptedForm& before the class is defined.
class TScriptedForm;

// What the tests let the forms do, and what the forms saw.
struct TFormScript {
  // Runs at the end of every ExecuteForm, after any posted callback. When it is null the form does
  // nothing. StartedSession clears it so a script from an earlier case never reaches a new
  // session.
  std::function<void(TScriptedForm& AForm)> Execute;
  // Returned as is by SendAJAXNotification. A callback handler sets it to true, and the reply then
  // carries the form's "notify();" literal.
  bool NotificationPending = false;
  // Counts ExecuteForm calls. StartedSession zeroes it after the size probe, so a test counts only
  // its own submits.
  int Executions = 0;
  // PostedValues().Text() of the last execution: one name=value line per field, each ended by
  // CRLF, as the expected strings show.
  std::string Posted;
  // One "WxH" entry per SetBounds call, e.g. "800x600" for the probe.
  std::vector<std::string> Bounds;
  // Names of the forms whose Destroy ran, in order. The release test uses it to see that freeing
  // comes only after the execution.
  std::vector<std::string> Freed;
};
// A single script shared by every form. SetUp and TearDown both reset it to its defaults, so no
// test sees what another recorded.
TFormScript gScript;

// A page form: runs the posted callback and then the test's script; renders "page:" + its name + the start-up
// script it was given, or during a callback its own update element. The classes below take their names from their
// form resources.
class TScriptedForm : public TKVWholePageForm<TKVBaseForm>, public IKVAJAXNotificationForm {
 public:
  KV_CLASS(TScriptedForm, TKVBaseForm)
  std::string InitProc;

  // The order matters: the count and the posted values are recorded first. A posted "callback"
  // field is then performed, and only after that does the test's script run. A callback handler
  // therefore always runs before Execute within the same execution.
  void ExecuteForm() override {
    ++gScript.Executions;
    gScript.Posted = PostedValues().Text();
    const std::string callback = PostedValues().Values("callback");
    if (!callback.empty()) GetWebApplication()->PerformCallBack(callback);
    if (gScript.Execute) gScript.Execute(*this);
  }
  // A null stream is the callback path. Instead of writing a page, the form adds one <control
  // id="Name"> element to the callback response, which ParseCallBackReply reduces to Update ==
  // "control". On a page render, InitProc is appended once and then cleared. For example, an
  // unhandled exception renders "page:Mainwindow.alert(...)" once, and the next render is plain
  // "page:Main".
  void GenerateForm(TKVRenderStream* AStream) override {
    if (AStream == nullptr) {
      GetWebApplication()->CallBackResponse()->AddTagToUpdate("<control id=\"" + Name() + "\"></control>");
      return;
    }
    AStream->WriteString("page:" + Name() + InitProc);
    InitProc.clear();
  }
  // Records the size before forwarding, so the base form still takes the bounds and the session's
  // FormWidth can be checked afterwards.
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override {
    gScript.Bounds.push_back(std::to_string(AWidth) + "x" + std::to_string(AHeight));
    TKVBaseForm::SetBounds(ALeft, ATop, AWidth, AHeight);
  }
  // Collects the scripts the server asks to run at page start. GenerateForm appends them right
  // after the name, which is how the exception alert shows up in a body.
  void AddToInitProc(const std::string& AScript) override { InitProc += AScript; }
  bool SendAJAXNotification() override { return gScript.NotificationPending; }
  std::string GetKVAJAXNotificationJSCode() override { return "notify();"; }
  // The name is recorded before the inherited Destroy runs, while the form is still intact.
  void Destroy() override {
    gScript.Freed.push_back(Name());
    inherited::Destroy();
  }
};

// The default main form. Its registered resource names it "Main".
class TExecForm : public TScriptedForm {
 public:
  KV_CLASS(TExecForm, TScriptedForm)
};

// The form that tests switch to. Its resource names it "Other", and it is accepted as a session's
// form only after RegisterKVFormType.
class TOtherForm : public TScriptedForm {
 public:
  KV_CLASS(TOtherForm, TScriptedForm)
};

// A form class without a form resource (nor has any of its ancestors one).
class TNoResourceForm : public TKVBaseForm {
 public:
  // Used as main form, it makes the start fail with the general message and status 500, because no
  // resource can be read for it.
  KV_CLASS(TNoResourceForm, TKVBaseForm)
};

// A page form that is also a container, so that it can answer the control-position script of a size report.
class TContainerForm : public TScriptedForm {
 public:
  // Renders "moveTo(<width>);" so the size-report reply shows the width the form had when the
  // script was made, e.g. "moveTo(1024);".
  KV_CLASS(TContainerForm, TScriptedForm)
  std::string GenerateControlPositions() override { return "moveTo(" + std::to_string(Width()) + ");"; }
};

// The scripts of a callback reply, which must be well-formed XML with one "response".
struct TCallBackReply {
  // True only when the parse succeeded and the root element "response" exists.
  bool WellFormed = false;
  // Text of each literal under response/execute, in document order. Decoded entities show up as
  // plain characters here.
  std::vector<std::string> Literals;
  // Text of each submit child of response. After a normal callback it is the session's form
  // action, e.g. "/$".
  std::vector<std::string> Submits;
  // Element names of the update's children, concatenated. One <control> gives "control", and no
  // update element gives an empty string.
  std::string Update;
};

// Failures are reported with EXPECT and the parse still continues. pugixml's null nodes yield
// empty child ranges, so a broken reply produces empty lists rather than a crash.
TCallBackReply ParseCallBackReply(const std::string& AText) {
  TCallBackReply reply;
  pugi::xml_document doc;
  const pugi::xml_parse_result result = doc.load_buffer(AText.data(), AText.size(), pugi::parse_default,
                                                        pugi::encoding_utf8);
  EXPECT_TRUE(result) << result.description() << " in " << AText;
  // The parser lets a plain "]]>" pass in text, which a browser refuses (these replies hold no CDATA section).
  EXPECT_EQ(AText.find("]]>"), std::string::npos) << AText;
  const pugi::xml_node response = doc.child("response");
  reply.WellFormed = result && response;
  for (const pugi::xml_node& literal : response.child("execute").children("literal"))
    reply.Literals.push_back(TextContent(literal));
  for (const pugi::xml_node& submit : response.children("submit")) reply.Submits.push_back(TextContent(submit));
  // Only the element names are kept, not their attributes, so the form's id does not enter the
  // comparison.
  for (const pugi::xml_node& item : response.child("update").children()) reply.Update += item.name();
  return reply;
}

// Each test gets a fresh server and controller, a fixed clock, the three form resources, and
// TExecForm as the main form class.
class ExecutionTest : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    // A constant clock makes every time the server derives, such as cookie expiry, the same on
    // each run.
    SetClock([] { return kDispatchNow; });
    InitializeKVApplication();
    // Only the setter and getter of the thread variable are replaced. The getter reads the same
    // thread_local slot the setter writes.
    GSetWebApplicationThreadVar = [](TKVApplication* ASession) { tCurrentSession = ASession; };
    GGetWebApplicationThreadVar = [] { return tCurrentSession; };
    GAppType = atStandAlone;
    GServerType = stApplication;
    // The object names inside the resources become the form names "Main", "Other" and "Boxes" that
    // the expected bodies use.
    RegisterFormResource("TExecForm", "object Main: TExecForm\nend\n");
    RegisterFormResource("TOtherForm", "object Other: TOtherForm\nend\n");
    RegisterFormResource("TContainerForm", "object Boxes: TContainerForm\nend\n");
    Controller = Make<TPlainController>();
    Server = TComponent::Create<TKVServer>();
    gScript = TFormScript{};
    // Tests that need another main form reassign gMainFormClass before the first request of a
    // session.
    gMainFormClass = &TExecForm::StaticClass();
  }

  // Undoes SetUp: the server is released before the application layer is finalized, and the
  // controller after that. The service hooks are cleared, GServerType goes back to stPage, and the
  // clock is freed.
  void TearDown() override {
    gMainFormClass = nullptr;
    Server.reset();
    FinalizeKVApplication();
    Controller.reset();
    gScript = TFormScript{};
    KVServerServices() = {};
    GSetWebApplicationThreadVar = nullptr;
    tCurrentSession = nullptr;
    GServerType = stPage;
    SetClock(nullptr);
    ControllerFixture::TearDown();
  }

  // Every request comes from the same client address and, unless a test passes another agent such
  // as "curl/8.0", from a Chrome user agent.
  TExchange Send(std::string AMethod, std::string ATarget, THTTPHeaders AHeaders = {}, std::string ABody = {},
                 const char* AUserAgent = kChromeAgent) {
    return Dispatch(*Server, BrowserRequest(std::move(AMethod), std::move(ATarget), std::move(AHeaders),
                                            std::move(ABody), AUserAgent, "10.0.0.7"));
  }

  // Builds the three cookies a browser would hold: the tracking id, the session cookie
  // "<id>_<track>", and the cookie check. For id "abc" and track 2 the session cookie value is
  // "abc_2".
  static THTTPHeaders CookiesOf(const std::string& AID, std::uint32_t ATrack) {
    return {{"Cookie", "KV_CustomTrackID=" + AID + "; " + SessionCookieName() + "=" + AID + "_" +
                           std::to_string(ATrack) + "; KV_CookieCheck_=Enabled"}};
  }

  // A started session that has taken the size probe's post: its form is shown and its track id is 1. What the forms
  // of earlier sessions were told to do is forgotten.
  std::string StartedSession() {
    gScript.Execute = nullptr;
    const std::string id = Send("GET", "/").Cookie("KV_CustomTrackID");
    Send("POST", "/", CookiesOf(id, 0),
         "KV_width=800&KV_height=600&KV_SessionID_=" + id + "&KV_TrackID_=0" + Proof(id));
    gScript.Executions = 0;
    gScript.Bounds.clear();
    return id;
  }

  // A submit of the page the session handed out last, with the cookies of the session's present track id.
  TExchange Submit(const std::string& AID, const std::string& ATarget = "/$/", const std::string& AFields = {}) {
    // The post names the track id of the page last handed out, while the cookie carries the
    // session's present track id. The two differ after callbacks: page 1 with cookie 3 after two
    // callbacks.
    const std::uint32_t page = Session(AID)->PageTrackID();
    return Send("POST", ATarget, CookiesOf(AID, Session(AID)->TrackID),
                "KV_FormName=" + FormName(AID) + "&KV_TrackID_=" + std::to_string(page) + Proof(AID) + AFields);
  }

  // No KV_TrackID_ field is posted: a callback is matched by the cookie's track id alone. The
  // callback name comes first, and extra fields are appended raw.
  TExchange Callback(const std::string& AID, const std::string& AName, const std::string& AFields = {}) {
    return Send("POST", "/$/callback", CookiesOf(AID, Session(AID)->TrackID),
                "callback=" + AName + "&KV_FormName=" + FormName(AID) + Proof(AID) + AFields);
  }

  // The field that proves a request comes from the session's own page.
  static std::string Proof(const std::string& AID) { return "&KV_Token=" + Session(AID)->ProofToken(); }

  // Returns null once the session has been removed from the registry, which the termination tests
  // rely on.
  static TKVApplication* Session(const std::string& AID) { return GSessions->LookUp(AID); }
  static std::string FormName(const std::string& AID) {
    // An empty name is posted when the session has no active form.
    TKVBaseForm* form = Session(AID)->GetActiveForm();
    return form != nullptr ? form->Name() : std::string();
  }

  // After a request: no session of the registry is locked, and the thread serves no session any more.
  static void ExpectNothingHeld() {
    EXPECT_EQ(tCurrentSession, nullptr);
    std::vector<TKVApplication*> sessions;
    // Every registered session is checked, not only the one the test used.
    GSessions->GetList(sessions);
    for (TKVApplication* session : sessions) EXPECT_FALSE(LockedElsewhere(session)) << session->AppID();
  }

  TOwned<TPlainController> Controller;
  TOwned<TKVServer> Server;
};

// ---- start --------------------------------------------------------------------------------------------------------

TEST_F(ExecutionTest, AStartShowsTheMainFormReadFromItsResourceAndThenTakesTheBrowserSize) {
  // The query's "bind" parameter is kept as a run parameter of the new session.
  const TExchange start = Send("GET", "/?bind=desk1");
  const std::string id = start.Cookie("KV_CustomTrackID");
  TKVApplication* session = Session(id);
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(start.Body().starts_with("<HTML><HEAD><meta charset=\"utf-8\"><TITLE></TITLE>"));
  EXPECT_EQ(start.Cookie(SessionCookieName()), id + "_0");
  // A request never names the session's tag: it is a random name of the session's own.
  EXPECT_EQ(session->TaggedSessionName().size(), 28u);
  EXPECT_NE(session->TaggedSessionName(), id);
  EXPECT_EQ(session->RunParams().Values("bind"), "desk1");
  ASSERT_NE(dynamic_cast<TExecForm*>(session->GetActiveForm()), nullptr);
  EXPECT_EQ(session->GetActiveForm()->Name(), "Main");
  EXPECT_EQ(session->GetActiveForm()->Owner(), session);
  ExpectNothingHeld();

  // The probe posts the window size: the form takes it, runs once and renders; the track id advances.
  const TExchange probe =
      Send("POST", "/", CookiesOf(id, 0),
           "KV_width=800&KV_height=600&KV_SessionID_=" + id + "&KV_TrackID_=0" + Proof(id));
  // The probe renders the plain page: nothing was added to the form's start-up script.
  EXPECT_EQ(probe.Body(), "page:Main");
  EXPECT_EQ(gScript.Bounds, std::vector<std::string>{"800x600"});
  EXPECT_EQ(session->FormWidth, 800);
  EXPECT_EQ(gScript.Executions, 1);
  EXPECT_EQ(session->TrackID, 1u);
  EXPECT_EQ(probe.Cookie(SessionCookieName()), id + "_1");
  // Later submits post to this action. The helpers use "/$/" with sub-paths for update, upload,
  // callback and resize.
  EXPECT_EQ(session->FormAction, "/$");
  ExpectNothingHeld();
}

TEST_F(ExecutionTest, AStartThatCannotShowAFormAnswersWithTheReasonAndReleasesItsSession) {
  TComponent keeper;  // owns the form OnNewSession names, so that it outlives nothing it should not
  // Each case gives the agent and main form to try, the expected status, a text the body must
  // contain, and how many sessions stay registered afterwards.
  const struct {
    const char* Name;
    const char* UserAgent;
    TClass MainForm;
    bool NameAForm;
    int Status;
    std::string Text;
    int Sessions;
  } cases[] = {
      {"unknown browser", "curl/8.0", &TExecForm::StaticClass(), false, 200, RSUnknownBrowserType, 0},
      {"no main form class", kChromeAgent, nullptr, false, 200, RSDeviceNotSupported, 1},
      {"a form of a class no session accepts", kChromeAgent, &TExecForm::StaticClass(), true, 500, RSMustBeAppForm, 1},
      // Not a framework exception: its text (class names, paths) stays in the log.
      {"a main form without its resource", kChromeAgent, &TNoResourceForm::StaticClass(), false, 500, RSUnexpectedError,
       1},
  };
  for (const auto& c : cases) {
    gMainFormClass = c.MainForm;
    // Reassigned per case. When NameAForm is set, a bare TOtherForm is offered, which this test
    // never registers as an accepted type, so the start answers RSMustBeAppForm.
    Controller->OnNewSession = [&](TKVApplication* ASession, TKVBaseForm*& VForm) {
      if (c.NameAForm) VForm = TKVBaseForm::CreateBare(&TOtherForm::StaticClass(), ASession);
    };
    const TExchange x = Send("GET", "/$/", {}, {}, c.UserAgent);
    EXPECT_EQ(x.Status(), c.Status) << c.Name;
    EXPECT_NE(x.Body().find(c.Text), std::string::npos) << c.Name << ": " << x.Body();
    // Only the unknown browser creates no session. In the other cases the session stays
    // registered, yet ExpectNothingHeld shows it is not locked.
    EXPECT_EQ(GSessions->Count(), c.Sessions) << c.Name;
    ExpectNothingHeld();
    // Cleared after each case so the next case's count starts from zero.
    GSessions->Clear();
  }
}

TEST_F(ExecutionTest, AFormThatOnNewSessionNamesStartsTheSessionWhenItsClassIsAccepted) {
  // Registering the type is what lets the session accept the named form.
  RegisterKVFormType(&TOtherForm::StaticClass());
  Controller->OnNewSession = [](TKVApplication* ASession, TKVBaseForm*& VForm) {
    VForm = TKVBaseForm::CreateForm(&TOtherForm::StaticClass(), ASession);
  };
  const std::string id = Send("GET", "/$/").Cookie("KV_CustomTrackID");
  // The registration is removed right after the request and before the assertions, so a failing
  // check cannot leave TOtherForm accepted for later tests.
  std::erase(GKVFormTypes, &TOtherForm::StaticClass());
  ASSERT_NE(Session(id), nullptr);
  EXPECT_EQ(Session(id)->GetActiveForm()->Name(), "Other");
  EXPECT_EQ(Session(id)->GetFormCount(), 1) << "no main form was made besides";
}

// ---- submits in and out of step ------------------------------------------------------------------------------------

TEST_F(ExecutionTest, ASubmitInStepExecutesRendersAndAdvancesTheTrackId) {
  const std::string id = StartedSession();
  const TExchange x = Submit(id, "/$/", "&name=Ann");
  EXPECT_EQ(x.Body(), "page:Main");
  EXPECT_EQ(gScript.Executions, 1);
  // The KV_Token field that Submit sends does not appear among the values the form sees.
  EXPECT_EQ(gScript.Posted, "KV_FormName=Main\r\nKV_TrackID_=1\r\nname=Ann\r\n");
  EXPECT_EQ(Session(id)->TrackID, 2u);
  EXPECT_EQ(x.Cookie(SessionCookieName()), id + "_2");
  ExpectNothingHeld();
}

TEST_F(ExecutionTest, ASubmitOutOfStepRendersAgainAndExecutesOnlyWhenTheBackButtonHandlerSaysSo) {
  // Each case starts a session at track 1 and replays its start page at track 0. Only a handler
  // that sets VExecute makes the form run and moves the track id to 2.
  const struct {
    const char* Name;
    bool Assigned;
    bool Execute;
    int Executions;
    std::uint32_t TrackAfter;
  } cases[] = {
      {"no handler", false, false, 0, 1},
      {"handler declines", true, false, 0, 1},
      {"handler asks to execute", true, true, 1, 2},
  };
  for (const auto& c : cases) {
    const std::string id = StartedSession();
    std::string seen;
    // The controller outlives the loop, so the handler of the previous case is removed first.
    Controller->OnBackButton = nullptr;
    if (c.Assigned)
      Controller->OnBackButton = [&](int ASubmitted, int ACurrent, const std::string& AForm, bool&, bool& VExecute) {
        // The handler receives the submitted track id, the current one and the form name, e.g.
        // "0/1/Main".
        seen = std::to_string(ASubmitted) + "/" + std::to_string(ACurrent) + "/" + AForm;
        VExecute = c.Execute;
      };
    // The page of the session's start, posted once more after the session moved on (its track id was 0).
    const TExchange x = Send("POST", "/$/", CookiesOf(id, 0), "KV_FormName=Main&KV_TrackID_=0&x=1" + Proof(id));
    EXPECT_EQ(x.Body(), "page:Main") << c.Name;
    EXPECT_EQ(gScript.Executions, c.Executions) << c.Name;
    EXPECT_EQ(Session(id)->TrackID, c.TrackAfter) << c.Name;
    EXPECT_EQ(seen, c.Assigned ? "0/1/Main" : "") << c.Name;
  }
  ExpectNothingHeld();
}

// The page the browser holds is the last one the session handed out. Callbacks advance the track id without a new
// page, so the page's next post, which names that page's track id, is in step and runs however many callbacks went
// between. Once it has run and a new page was handed out, the same post sent again (a reload that sends it again, a
// replayed request, the back button) comes from a page that is no longer current: it changes nothing and the page is
// shown as it stands, whatever track id the cookie carries.
TEST_F(ExecutionTest, APostFromTheCurrentPageRunsAfterCallbacksAndTheSamePostAgainChangesNothing) {
  const std::string id = StartedSession();
  // Each callback moves the track id one step without handing out a page: 1 to 2, then 2 to 3.
  Session(id)->RegisterCallBack("Main.Tick", [](TStringList&) {});
  Callback(id, "Main.Tick");
  Callback(id, "Main.Tick");
  ASSERT_EQ(Session(id)->TrackID, 3u);
  gScript.Executions = 0;
  // The post names the page's own track id 1, not the cookie's, and is reused unchanged for the
  // replays below.
  const std::string post = "KV_FormName=Main&KV_TrackID_=1&x=1" + Proof(id);
  const TExchange run = Send("POST", "/$/", CookiesOf(id, 3), post);
  EXPECT_EQ(run.Body(), "page:Main");
  EXPECT_EQ(gScript.Executions, 1) << "the page's post after two callbacks runs";
  EXPECT_EQ(Session(id)->TrackID, 4u);

  // All three cookie track ids, the current 4, a stale 3 and the page's 1, are treated alike: the
  // post is from a page that is no longer current.
  for (const std::uint32_t cookie : {4u, 3u, 1u}) {
    std::string seen;
    // The handler leaves VExecute as it is, so every replay only renders the page again.
    Controller->OnBackButton = [&](int ASubmitted, int ACurrent, const std::string& AForm, bool&, bool&) {
      seen = std::to_string(ASubmitted) + "/" + std::to_string(ACurrent) + "/" + AForm;
    };
    const TExchange again = Send("POST", "/$/", CookiesOf(id, cookie), post);
    EXPECT_EQ(again.Body(), "page:Main") << cookie;
    EXPECT_EQ(gScript.Executions, 1) << "sent again with the cookie's track id " << cookie;
    EXPECT_EQ(Session(id)->TrackID, 4u) << cookie;
    EXPECT_EQ(seen, "1/4/Main") << cookie;
  }
  Controller->OnBackButton = nullptr;
  // A post naming track 4, the page the run handed out, is in step again and executes.
  Send("POST", "/$/", CookiesOf(id, 4), "KV_FormName=Main&KV_TrackID_=4" + Proof(id));
  EXPECT_EQ(gScript.Executions, 2) << "the page shown again is the current one";
  ExpectNothingHeld();
}

TEST_F(ExecutionTest, AReplyTheExecutionWroteItselfIsKeptAndTheTrackIdStays) {
  const std::string id = StartedSession();
  // The form writes its own CSV reply as an attachment named "x.csv" instead of a page.
  gScript.Execute = [](TScriptedForm& AForm) {
    AForm.GetWebApplication()->SendStream(std::make_unique<TStringStream>(std::string("a;b")), true, "text/csv",
                                          "x.csv");
  };
  // The in-step post comes first. Because it leaves the track id at 1, the following post at 0 is
  // out of step and runs only through the handler's VExecute.
  for (const std::uint32_t track : {1u, 0u}) {  // in step, and out of step with a handler that executes
    Controller->OnBackButton = [](int, int, const std::string&, bool&, bool& VExecute) { VExecute = true; };
    const TExchange x =
        Send("POST", "/$/", CookiesOf(id, track), "KV_FormName=Main&KV_TrackID_=" + std::to_string(track) + Proof(id));
    EXPECT_EQ(x.Body(), "a;b") << track;
    EXPECT_EQ(x.Reply().Header("Content-Disposition"), "attachment;filename=\"x.csv\"");
    // No page was handed out, so the track id stays at 1 in both passes.
    EXPECT_EQ(Session(id)->TrackID, 1u);
  }
}

TEST_F(ExecutionTest, AnExceptionOfTheExecutionGoesToOnExceptionOrIsShownOnThePage) {
  for (const bool handle : {true, false}) {
    const std::string id = StartedSession();
    // The message contains quotes so that the unhandled case shows how they are escaped inside the
    // alert.
    gScript.Execute = [](TScriptedForm&) { throw EKVException("Disk \"full\""); };
    std::string seen;
    Controller->OnException = [&](TKVApplication* ASession, Exception& E, bool& Handled) {
      seen = E.Message;
      EXPECT_EQ(ASession, Session(id));
      Handled = handle;
    };
    const TExchange x = Submit(id);
    EXPECT_EQ(seen, "Disk \"full\"");
    // Handled, the page is plain. Unhandled, the message reaches the form's start-up script as a
    // window.alert whose quotes are backslash-escaped: Disk "full" becomes window.alert("Disk
    // \"full\"").
    EXPECT_EQ(x.Body(), handle ? "page:Main" : "page:Mainwindow.alert(\"Disk \\\"full\\\"\");\r\n");
    EXPECT_EQ(Session(id)->TrackID, 2u) << "the request goes on and renders the page";
  }
}

// Exceptions that are not the framework's (a library's std::runtime_error, any object) reach OnException as a
// framework exception; unhandled, the browser is shown a general message and the original text goes only to the log.
TEST_F(ExecutionTest, AnyExceptionOfTheApplicationReachesOnExceptionAndTheClientSeesAGeneralMessage) {
  const struct {
    const char* Name;
    // A plain function pointer, so the lambdas without captures below convert to it.
    void (*Raise)();
    const char* Detail;
  } raisers[] = {
      {"std::runtime_error", [] { throw std::runtime_error("secret <internals>"); }, "secret <internals>"},
      {"any object", [] { throw 42; }, "an exception that is no std::exception"},
  };
  std::vector<std::string> warnings;
  // The warning log is captured to check that the original text reaches only the log. It is reset
  // at the end of the test.
  GWarningProc = [&warnings](const std::string& AMsg) { warnings.push_back(AMsg); };
  for (const auto& raiser : raisers) {
    for (const bool handle : {true, false}) {
      SCOPED_TRACE(testing::Message() << raiser.Name << (handle ? ", handled" : ", unhandled"));
      warnings.clear();
      const std::string id = StartedSession();
      gScript.Execute = [&raiser](TScriptedForm&) { raiser.Raise(); };
      std::string detail;
      std::string message;
      Controller->OnException = [&](TKVApplication*, Exception& E, bool& Handled) {
        const auto* unexpected = dynamic_cast<EKVUnexpectedException*>(&E);
        // Inside the handler this ASSERT only returns from the lambda. A failure leaves detail and
        // message empty, so the checks after the submit fail as well.
        ASSERT_NE(unexpected, nullptr);
        detail = unexpected->Detail();
        message = E.Message;
        EXPECT_TRUE(unexpected->Original());
        Handled = handle;
      };
      const TExchange x = Submit(id);
      EXPECT_EQ(detail, raiser.Detail);
      EXPECT_EQ(message, RSUnexpectedError);
      EXPECT_EQ(x.Status(), 200);
      // In neither case does the original text reach the browser.
      EXPECT_EQ(x.Body().find("secret"), std::string::npos) << x.Body();
      if (handle) {
        EXPECT_EQ(x.Body(), "page:Main");
        EXPECT_TRUE(warnings.empty());
      } else {
        EXPECT_EQ(x.Body(), "page:Mainwindow.alert(\"" + RSUnexpectedError + "\");\r\n");
        EXPECT_EQ(warnings, std::vector<std::string>{"Unhandled exception of the application: " +
                                                     std::string(raiser.Detail)});
      }
      EXPECT_EQ(Session(id)->TrackID, 2u) << "the request goes on and renders the page";
    }
  }
  GWarningProc = nullptr;
}

TEST_F(ExecutionTest, ReleasedFormsAreFreedAfterTheExecutionAndTheNewFormIsRendered) {
  const std::string id = StartedSession();
  gScript.Execute = [](TScriptedForm& AForm) {
    // Keeps the script to the Main form, so any other form that executes does nothing.
    if (AForm.Name() != "Main") return;
    TKVBaseForm* other = TKVBaseForm::CreateForm(&TOtherForm::StaticClass(), AForm.GetWebApplication());
    // Release only marks the form. Freed stays empty until the execution is over, which the check
    // below the Show confirms.
    AForm.Release();
    other->Show();
    EXPECT_TRUE(gScript.Freed.empty()) << "not while the form still runs";
  };
  const TExchange x = Submit(id);
  EXPECT_EQ(gScript.Freed, std::vector<std::string>{"Main"});
  EXPECT_EQ(x.Body(), "page:Other");
  // The released form is gone from both the active and the released lists once the request ends.
  EXPECT_EQ(Session(id)->GetActiveFormCount(), 1);
  EXPECT_EQ(Session(id)->GetReleasedFormCount(), 0);
}

TEST_F(ExecutionTest, TheLineACallbacksResubmitAddsIsNoPostedValue) {
  const std::string id = StartedSession();
  // A bare "<id>1" field with no '=' is the line a callback's resubmit adds. The posted values
  // skip it and keep only a=1 besides the two framework fields.
  const TExchange x = Submit(id, "/$/", "&" + id + "1&a=1");
  EXPECT_EQ(gScript.Posted, "KV_FormName=Main\r\nKV_TrackID_=1\r\na=1\r\n");
}

// ---- updates and uploads ----------------------------------------------------------------------------------------------

std::string ResubmitPage(const std::string& ALastLine) {
  // The expected reply: the prefix, a variable p holding the page's own origin plus "/", the
  // submitting and click flags reset, then the line that submits.
  return "<html><head><script>" + kTop +
         "var p = KVTop().location.protocol + \"//\" + KVTop().location.host + \"/\";\r\n"
         "KVTop().GSubmitting = false; KVTop().ValidClick = true;\r\n" +
         ALastLine + "\r\n</script></head></html>";
}

TEST_F(ExecutionTest, UpdatesAndUploadsAnswerTheScriptThatSubmitsThePageAgain) {
  const std::string hidden = "KVTop().document.HiddenSubmitForm.action=p;\r\nKVTop().document.HiddenSubmitForm.submit();";
  const std::string plain = "KVTop().document.SubmitForm.action=p;\r\nKVTop().document.SubmitForm.submit();";
  const std::string nextFile = "KVTop().getSubmitForm().action=p;\r\nKVTop().SubmitNextFile(";
  // Every case posts with Submit, so the cookie comes back at track 2 in each case. Only an update
  // that leaves the form in place renders the page itself.
  const struct {
    const char* Name;
    const char* Target;
    bool SwitchForm;
    std::string Fields;
    std::string Body;
  } cases[] = {
      {"update, same form", "/$/update", false, "", "page:Main"},
      {"update, form switched", "/$/update", true, "", ResubmitPage(hidden)},
      {"upload", "/$/upload", false, "", ResubmitPage(plain)},
      {"upload of a file control", "/$/upload", false, "&KV_MainPageSubmitControl=Up1&KV_MainPageSubmitControlParam=2",
       ResubmitPage(nextFile + "'Up1','2');")},
      // The control name and its parameter come from the request: neither can end the literal or the script.
      {"upload with a hostile control name", "/$/upload", false,
       "&KV_MainPageSubmitControl=a%27)%3Balert(1)%3B%3C%2Fscript%3E&KV_MainPageSubmitControlParam=%5C%27",
       ResubmitPage(nextFile + "'a\\');alert(1);\\x3C/script\\x3E','\\\\\\'');")},
  };
  for (const auto& c : cases) {
    const std::string id = StartedSession();
    gScript.Execute = [&c](TScriptedForm& AForm) {
      if (c.SwitchForm) TKVBaseForm::CreateForm(&TOtherForm::StaticClass(), AForm.GetWebApplication())->Show();
    };
    const TExchange x = Submit(id, c.Target, c.Fields);
    EXPECT_EQ(x.Body(), c.Body) << c.Name;
    EXPECT_EQ(x.Cookie(SessionCookieName()), id + "_2") << c.Name;
  }
}

// ---- redirects and termination ---------------------------------------------------------------------------------------

TEST_F(ExecutionTest, ARedirectIsAPageThatSendsTheBrowserOnWithTheURLEscapedForItsAttribute) {
  const std::string id = StartedSession();
  // The URL holds &, " and angle brackets so that each one's attribute escape shows in the Refresh
  // tag.
  gScript.Execute = [](TScriptedForm& AForm) { AForm.GetWebApplication()->GoToURL("/next?a=1&b=\"><script>"); };
  const TExchange x = Submit(id);
  EXPECT_EQ(x.Body(),
            "<html>\r\n<head>\r\n<META HTTP-EQUIV=\"Refresh\" CONTENT=\"0;URL=/next?a=1&amp;b=&quot;&gt;&lt;script&gt;\">"
            "\r\n<meta http-equiv=\"cache-control\" content=\"no-cache\">\r\n"
            "<meta http-equiv=\"pragma\" content=\"no-cache\">\r\n</head></html>");
  // The redirect reply also asks for the connection to be closed.
  EXPECT_GE(x.Response->CustomHeaders.IndexOf("Connection: close"), 0);
  EXPECT_EQ(Session(id)->TrackID, 1u) << "a redirect leaves the track id";
}

TEST_F(ExecutionTest, ATerminatedSessionAnswersItsEndPageAndIsFreed) {
  const std::string scriptHead = "<html><head><script> " + kTop +
                                 "KVTop().setTimeout('document.writeln( \"<html><body>";
  const std::string scriptTail = "</body></html>\");document.close();',0);</script></head></html>";
  const std::string cacheMetas =
      "\">\r\n<meta http-equiv=\"cache-control\" content=\"no-cache\">\r\n<meta http-equiv=\"pragma\" "
      "content=\"no-cache\">\r\n</head>";
  // Each case ends the session from the form's execution in another way. The expected body is
  // either the end page written by script or a Refresh page.
  const struct {
    const char* Name;
    std::function<void(TKVApplication&)> End;
    std::string Body;
  } cases[] = {
      {"no message", [](TKVApplication& S) { S.Terminate(); },
       scriptHead + "Application has terminated" + scriptTail},
      // The message is text: HTML inside a script literal inside another one.
      {"hostile message", [](TKVApplication& S) { S.Terminate("'\");alert(1)</script>"); },
       scriptHead + "\\\\x26#39;\\\\x26quot;);alert(1)\\\\x26lt;/script\\\\x26gt;" + scriptTail},
      {"redirect", [](TKVApplication& S) { S.TerminateAndRedirect("/bye?x=\"1\""); },
       "<html>\r\n<head>\r\n<META HTTP-EQUIV=\"Refresh\" CONTENT=\"0;URL=/bye?x=&quot;1&quot;" + cacheMetas +
           "</html>"},
      {"redirect with message", [](TKVApplication& S) { S.TerminateAndRedirect("/bye", "See <you>"); },
       "<html>\r\n<head>\r\n<META HTTP-EQUIV=\"Refresh\" CONTENT=\"20;URL=/bye" + cacheMetas +
           "<body>See &lt;you&gt;</body></html>"},
      // Left without any form, the session ends.
      {"no form left", [](TKVApplication& S) { S.GetActiveForm()->Hide(); },
       scriptHead + "Application has terminated" + scriptTail},
  };
  Controller->RedirectMsgDelay = 2;
  for (const auto& c : cases) {
    const std::string id = StartedSession();
    // Each case starts a new session, since the previous one was freed.
    gScript.Execute = [&c](TScriptedForm& AForm) { c.End(*AForm.GetWebApplication()); };
    const TExchange x = Submit(id);
    EXPECT_EQ(x.Body(), c.Body) << c.Name;
    // The session is gone from the registry once the reply is made.
    EXPECT_EQ(Session(id), nullptr) << c.Name;
    // The session cookie comes back expired, so that the browser drops it.
    EXPECT_NE(x.CookieLine(SessionCookieName()).find("2023"), std::string::npos) << x.CookieLine(SessionCookieName());
    ExpectNothingHeld();
  }
}

// ---- callbacks ---------------------------------------------------------------------------------------------------------

TEST_F(ExecutionTest, ACallbackRunsItsHandlerWithThePostedValuesAndAnswersWellFormedXML) {
  const std::string id = StartedSession();
  std::string posted;
  Session(id)->RegisterCallBack("Main.DoOnAsyncClick", [&](TStringList& AParams) {
    posted = AParams.Values("x");
    // The script contains <, && and "]]>" so that the reply's XML escaping is tested. The literal
    // must come back exactly as written.
    Session(id)->CallBackResponse()->AddJavaScriptToExecute("if (a < b && c) f(']]>');");
  });
  const TExchange x = Callback(id, "Main.DoOnAsyncClick", "&x=5");
  EXPECT_EQ(posted, "5");
  const TCallBackReply reply = ParseCallBackReply(x.Body());
  EXPECT_TRUE(reply.WellFormed);
  EXPECT_EQ(reply.Literals, std::vector<std::string>{"if (a < b && c) f(']]>');"});
  EXPECT_EQ(reply.Update, "control");
  EXPECT_EQ(reply.Submits, std::vector<std::string>{"/$"});
  // The declared length matches the body that was actually sent.
  EXPECT_EQ(x.Response->ContentLength(), static_cast<std::int64_t>(x.Body().size()));
  EXPECT_EQ(x.Response->ContentType, "text/xml") << "the page's script reads it as XML";
  // A callback advances the track id from 1 to 2 just as a submit would.
  EXPECT_EQ(Session(id)->TrackID, 2u);
  EXPECT_EQ(x.Cookie(SessionCookieName()), id + "_2");
  ExpectNothingHeld();
}

TEST_F(ExecutionTest, ACallbackNamingNothingRunsNothingAndRepeatsNothingOfTheLastReply) {
  const std::string id = StartedSession();
  Session(id)->RegisterCallBack("Main.DoOnAsyncClick", [&](TStringList&) {
    Session(id)->CallBackResponse()->AddJavaScriptToExecute("first();");
  });
  EXPECT_EQ(ParseCallBackReply(Callback(id, "Main.DoOnAsyncClick").Body()).Literals,
            std::vector<std::string>{"first();"});
  // A name with no registered handler, and an empty name, both get a well-formed reply without the
  // "first();" literal of the previous reply, yet still with the form's update element.
  for (const char* name : {"Main.DoOnNothing", ""}) {
    const TCallBackReply reply = ParseCallBackReply(Callback(id, name).Body());
    EXPECT_TRUE(reply.WellFormed) << name;
    EXPECT_TRUE(reply.Literals.empty()) << name;
    EXPECT_EQ(reply.Update, "control") << name;
  }
}

TEST_F(ExecutionTest, ACallbackThatSwitchesTheFormAnswersTheScriptThatSubmitsThePageAgain) {
  const std::string id = StartedSession();
  Session(id)->RegisterCallBack("Main.Go", [&](TStringList&) {
    // Showing another form inside a callback makes the reply a resubmit script instead of an
    // update.
    TKVBaseForm::CreateForm(&TOtherForm::StaticClass(), Session(id))->Show();
  });
  const TCallBackReply reply =
      ParseCallBackReply(Callback(id, "Main.Go", "&KV_MainPageSubmitControl=a'b").Body());
  ASSERT_EQ(reply.Literals.size(), 1u);
  // Here the script uses topmost() rather than KVTop(). The control name a'b is quoted as 'a\'b',
  // and with no parameter posted the second argument is ''.
  EXPECT_EQ(reply.Literals[0],
            "var p = topmost().location.protocol + \"//\" + topmost().location.host + \"/?2\";\r\n"
            "topmost().GSubmitting = false; topmost().ValidClick = true;\r\n"
            "topmost().getSubmitForm().action=p;\r\ntopmost().SubmitNextFile('a\\'b','');\r\n");
  EXPECT_TRUE(reply.Submits.empty());
  EXPECT_TRUE(reply.Update.empty());
}

TEST_F(ExecutionTest, ACallbackAddsThePendingNotificationOfTheForm) {
  const std::string id = StartedSession();
  Session(id)->RegisterCallBack("Main.Tick", [](TStringList&) { gScript.NotificationPending = true; });
  // The pending notification is the only literal, because the handler added no script of its own.
  EXPECT_EQ(ParseCallBackReply(Callback(id, "Main.Tick").Body()).Literals, std::vector<std::string>{"notify();"});
}

TEST_F(ExecutionTest, ACallbackThatEndsTheSessionAnswersTheScriptThatShowsTheEnd) {
  // Each case ends the session from a callback handler. The reply must stay well-formed and hold
  // the single literal that shows the end.
  const struct {
    const char* Name;
    std::function<void(TKVApplication&)> End;
    std::string Literal;
  } cases[] = {
      {"message", [](TKVApplication& S) { S.Terminate("Done"); },
       "KVTop().setTimeout('document.writeln(\"<html><body>Done</body></html>\");document.close();',0);"},
      // Whatever the message holds, the reply stays well-formed and the message stays text.
      {"message that ends a CDATA section", [](TKVApplication& S) { S.Terminate("]]><x>'"); },
       "KVTop().setTimeout('document.writeln(\"<html><body>]]\\\\x26gt;\\\\x26lt;x\\\\x26gt;\\\\x26#39;"
       "</body></html>\");document.close();',0);"},
      {"redirect", [](TKVApplication& S) { S.TerminateAndRedirect("/bye\";evil();\""); },
       "window.location.href=\"/bye\\\";evil();\\\"\""},
  };
  for (const auto& c : cases) {
    const std::string id = StartedSession();
    Session(id)->RegisterCallBack("Main.End", [&](TStringList&) { c.End(*Session(id)); });
    const TExchange x = Callback(id, "Main.End");
    const TCallBackReply reply = ParseCallBackReply(x.Body());
    EXPECT_TRUE(reply.WellFormed) << c.Name;
    EXPECT_EQ(reply.Literals, std::vector<std::string>{c.Literal}) << c.Name;
    EXPECT_EQ(Session(id), nullptr) << c.Name;
    ExpectNothingHeld();
  }
}

TEST_F(ExecutionTest, TheTimeOutReplyOfACallbackIsWellFormedWhateverThePageHolds) {
  // The page the server serves for the message is replaced by HTML containing "]]>" and a bare &.
  // KVServerServices is reset in TearDown.
  KVServerServices().ServeMessage = [](TWebRequest&, const std::string&, const Exception*, const std::string&,
                                       const std::string&) { return std::string("<p>a ]]> b & c</p>"); };
  const TExchange x =
      Send("POST", "/$/callback", CookiesOf("nosuchsession", 0), "callback=Main.Go&KV_TrackID_=1");
  EXPECT_EQ(x.Status(), 500);
  EXPECT_EQ(x.Response->ContentType, "text/xml");
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_buffer(x.Body().data(), x.Body().size())) << x.Body();
  // The html element's text gives back the page unchanged, so it was escaped as text and not
  // wrapped in CDATA.
  EXPECT_EQ(TextContent(doc.child("response").child("html")), "<p>a ]]> b & c</p>");
}

// ---- the browser-size report ---------------------------------------------------------------------------------------------

TEST_F(ExecutionTest, ASizeReportResizesTheFormAndAnswersTheScriptThatPlacesTheControls) {
  gMainFormClass = &TContainerForm::StaticClass();
  const std::string id = StartedSession();
  // Both reports go to the same session in turn. The second keeps the width the first one set,
  // because "undefined" cannot be read as a number.
  const struct {
    const char* Fields;
    const char* Bounds;
    int Width;
  } cases[] = {
      {"KV_width=1024&KV_height=700", "1024x700", 1024},
      // A size the browser could not measure keeps the form's.
      {"KV_width=undefined&KV_height=500", "1024x500", 1024},
  };
  for (const auto& c : cases) {
    gScript.Bounds.clear();
    // Both posts carry track 1, the value the session had after StartedSession.
    const TExchange x =
        Send("POST", "/$/resize", CookiesOf(id, 1), std::string(c.Fields) + "&KV_TrackID_=1" + Proof(id));
    EXPECT_EQ(gScript.Bounds, std::vector<std::string>{c.Bounds});
    EXPECT_EQ(Session(id)->FormWidth, c.Width);
    // The control-position script comes first, then the prefix and a reset of the submitting flag.
    EXPECT_EQ(x.Body(), "<html><head><script>moveTo(" + std::to_string(c.Width) + ");\r\n" + kTop +
                            "KVTop().GSubmitting=false;\r\n</script></head></html>");
  }
  // A size report resizes the form but never executes it.
  EXPECT_EQ(gScript.Executions, 0);
  ExpectNothingHeld();
}

}  // namespace
}  // namespace korvella::test
