// The timer and the asynchronous notifier: the page's timer script per kind, the reply that starts or stops it,
// and the notifier's follow-up callback.
#include <gtest/gtest.h>

#include "Lib/forms/KVAppForm.h"
#include "tests/controls/KVControlsTestSupport.h"

namespace korvella::test {
namespace {

// A page form that needs no form resource, to attach a notifier to.
class TNotifierForm : public TKVAppForm {
 public:
  KV_CLASS(TNotifierForm, TKVAppForm)
  TClass EndFormClassType() const override { return ClassType(); }
};

// Renders the timer's scripts into a fresh context and joins the context's init code and its
// do-last code with a bar, so each expectation shows which of the two a script went into: the
// synchronous timer's setTimeout lands after the bar, while the cleared ID and the asynchronous
// KVTimer object land before it.
std::string TimerScripts(TControlsPage& APage, TKVTimer* ATimer) {
  TKVCompContext context(ATimer, &APage.Page, &APage.Container);
  ATimer->RenderScripts(&context);
  return context.InitProc() + "|" + context.InitProcDoLastCode();
}

TEST(KVExtCtrlsTimerTest, ThePageArmsTheTimerOfItsKind) {
  TControlsPage p;
  auto* timer = TComponent::Create<TKVTimer>(p.Form);
  timer->SetName("Timer1");
  // A new timer is enabled with an interval of 1000, so with no OnAsyncTimer it arms a submit of
  // TIMER1 after 1000 ms, issued from the page's do-last code.
  EXPECT_EQ(TimerScripts(p, timer), "|KVTop().TIMER1_ID=setTimeout('KVTop().SubmitClickConfirm(\"TIMER1\",\"\", false,\"\")',1000);\r\n\r\n") << "a synchronous timer submits after the interval";
  timer->Interval = 0;
  // An interval of 0 only nulls the page's timer ID in the init code; nothing is scheduled.
  EXPECT_EQ(TimerScripts(p, timer), "KVTop().TIMER1_ID=null;\r\n\r\n|") << "no interval and no OnAsyncTimer: never submits";
  timer->Interval = 250;
  timer->SetEnabled(false);
  // Once OnAsyncTimer is set, the timer becomes a client KVTimer object whose first argument is
  // the enabled state (false here) and whose second is the interval, 250.
  timer->OnAsyncTimer = [](TObject*, TStringList*) {};
  EXPECT_EQ(TimerScripts(p, timer), "window.TIMER1 = new KVTimer(false, 250, \"TIMER1.DoOnAsyncTimer\");\r\n|") << "a disabled asynchronous timer is made, not running";
}

TEST(KVExtCtrlsTimerTest, TheCallbackRestartsTheTimerUnlessTheHandlerStopsIt) {
  TControlsPage p;
  auto* timer = TComponent::Create<TKVTimer>(p.Form);
  timer->SetName("Timer1");
  int ticks = 0;
  // The handler switches the timer off on its third tick, so the first two replies must restart it
  // and the third must stop it.
  timer->OnAsyncTimer = [&](TObject*, TStringList*) {
    if (++ticks == 3) timer->SetEnabled(false);
  };
  TStringList params;
  for (int i = 1; i <= 3; ++i) {
    // Each tick gets a fresh reply so that the check at the end of the loop sees only this tick's
    // timer script.
    p.Session->CallBackResponse()->Initialize();
    // The flag is cleared first, to show that DoOnAsyncTimer sets it again.
    timer->set_DoRefreshControl(false);
    timer->DoOnAsyncTimer(params);
    EXPECT_TRUE(timer->get_DoRefreshControl());
    TKVCompContext context(timer, &p.Page, &p.Container);
    // The timer adds no control element of its own; its start or stop goes into the reply's timer
    // section instead.
    EXPECT_FALSE(timer->RenderAsync(&context)) << "no control element";
    const std::string reply = p.Reply();
    EXPECT_NE(reply.find(i < 3 ? "<timer>window.TIMER1.startTimer();</timer>" : "<timer>window.TIMER1.stopTimer();</timer>"),
              std::string::npos)
        << reply;
  }
  EXPECT_EQ(ticks, 3);
}

// A synchronous timer switched in a callback: its page has no client timer, so the reply handles the page's pending
// submit, dropping it when the timer goes off and arming it anew (with the interval of now) when it comes on.
TEST(KVExtCtrlsTimerTest, ACallbackSwitchesASynchronousTimersPendingSubmit) {
  TControlsPage p;
  auto* timer = TComponent::Create<TKVTimer>(p.Form);
  timer->SetName("Timer1");
  const struct {
    bool Enabled;
    int Interval;
    const char* Script;
  } cases[] = {
      {false, 1000, "<timer>clearTimeout(KVTop().TIMER1_ID);KVTop().TIMER1_ID=null;</timer>"},
      {true, 1500,
       "<timer>clearTimeout(KVTop().TIMER1_ID);KVTop().TIMER1_ID=setTimeout('KVTop().SubmitClickConfirm(\"TIMER1\",\"\", "
       "false,\"\")',1500);</timer>"},
      {true, 0, "<timer>clearTimeout(KVTop().TIMER1_ID);KVTop().TIMER1_ID=null;</timer>"},
  };
  // Each case starts from an empty reply and sets the interval before the enabled state, so the
  // setTimeout script is built from the interval of that moment (1500 in the second case).
  for (const auto& c : cases) {
    p.Session->CallBackResponse()->Initialize();
    timer->Interval = c.Interval;
    timer->SetEnabled(c.Enabled);
    TKVCompContext context(timer, &p.Page, &p.Container);
    // As with the asynchronous timer, the reply carries the timer script in its own section and no
    // control element.
    EXPECT_FALSE(timer->RenderAsync(&context)) << "no control element";
    const std::string reply = p.Reply();
    EXPECT_NE(reply.find(c.Script), std::string::npos) << reply;
    // A synchronous timer has no client KVTimer object, so the reply must call neither startTimer
    // nor stopTimer.
    EXPECT_EQ(reply.find("startTimer"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("stopTimer"), std::string::npos) << reply;
  }
}

TEST(KVExtCtrlsTimerTest, ASubmitRaisesOnTimerOnlyWhileTheTimerIsEnabled) {
  TControlsPage p;
  auto* timer = TComponent::Create<TKVTimer>(p.Form);
  int fired = 0;
  timer->OnTimer = [&](TObject*) { ++fired; };
  // The submit goes through the timer's submit interface, and its parameter is kept as the submit
  // parameter.
  SubmitInterface(timer)->getSubmitProc()("x");
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(timer->GetSubmitParam(), "x");
  // The page's submit was under way when a callback switched the timer off.
  timer->SetEnabled(false);
  // A disabled timer still takes the submit but does not raise OnTimer, so the count stays at 1.
  SubmitInterface(timer)->getSubmitProc()("y");
  EXPECT_EQ(fired, 1);
}

TEST(KVExtCtrlsTimerTest, TheNotifierAsksForOneFollowUpCallback) {
  TControlsPage p;
  auto* form = TComponent::Create<TNotifierForm>(p.Session.get());
  auto* notifier = TComponent::Create<TKVAJAXNotifier>(form);
  notifier->SetName("Notifier1");
  int notified = 0;
  notifier->OnNotify = [&](TObject*) { ++notified; };
  TStringList params;
  // Without a Notify before it, the follow-up callback raises no OnNotify.
  notifier->DoOnNotify(params);
  EXPECT_EQ(notified, 0) << "no Notify before: nothing";
  EXPECT_THROW(notifier->Notify(), EKVException) << "outside a callback";
  EXPECT_FALSE(form->SendAJAXNotification());
  p.Session->IsCallBack = true;
  // Two Notify calls in one callback still ask for a single follow-up call to
  // NOTIFIER1.DoOnNotify.
  notifier->Notify();
  notifier->Notify();
  EXPECT_TRUE(form->SendAJAXNotification());
  EXPECT_EQ(form->GetKVAJAXNotificationJSCode(), "executeAjaxEvent(\"\", null, \"NOTIFIER1.DoOnNotify\" , true);");
  // Only the first follow-up raises OnNotify; it uses up the pending notification, so the second
  // does nothing and the form has nothing left to send.
  notifier->DoOnNotify(params);
  notifier->DoOnNotify(params);
  p.Session->IsCallBack = false;
  EXPECT_EQ(notified, 1);
  EXPECT_FALSE(form->SendAJAXNotification());
  // Outside a callback again, Notify throws with this message.
  try {
    notifier->Notify();
  } catch (const EKVException& E) {
    EXPECT_EQ(E.Message, "You only can use TKVAJAXNotifier in Async calls.");
  }
}

}  // namespace
}  // namespace korvella::test
