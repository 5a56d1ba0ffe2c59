// The session's callback registry: one line per name with the newer handler, unknown names, the copy of the posted
// values a handler gets, the fresh reply of each callback, and controls: a control's callbacks go when it is freed
// and run only while it is on the active form, and a callback may replace or free what it runs on.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Lib/core/KVStreams.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVCallBack.h"
#include "platform/controls/Controls.h"
#include "tests/server/KVSessionTestSupport.h"

namespace korvella::test {
namespace {

class CallBacksTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    Session.reset(NewSession());
    Form = TComponent::Create<TPlainTestForm>(Session.get());
    Session->SetActiveForm(Form);
  }
  void TearDown() override {
    Session.reset();
    SessionFixture::TearDown();
  }

  // The scripts of the session's callback reply.
  std::string Reply() {
    TKVRenderStream stream;
    Session->CallBackResponse()->StreamResponse(stream);
    return stream.Extract();
  }

  TOwned<TKVApplication> Session;
  TPlainTestForm* Form = nullptr;
  std::vector<std::string> Ran;
};

TEST_F(CallBacksTest, RegisteringANameTwiceKeepsItsLineAndTheNewerHandler) {
  Session->RegisterCallBack("A.DoOnAsyncClick", [this](TStringList&) { Ran.push_back("old"); });
  Session->RegisterCallBack("B.DoOnAsyncChange", [this](TStringList&) { Ran.push_back("b"); });
  // Names compare ignoring case.
  Session->RegisterCallBack("a.doonasyncclick", [this](TStringList&) { Ran.push_back("new"); });
  TKVCallBacks& callBacks = Session->CallBacks();
  ASSERT_EQ(callBacks.Count(), 2);
  EXPECT_EQ(callBacks.Strings(0), "A.DoOnAsyncClick");
  EXPECT_EQ(callBacks.Strings(1), "B.DoOnAsyncChange");
  Session->PerformCallBack("A.DOONASYNCCLICK");
  EXPECT_EQ(Ran, std::vector<std::string>{"new"});
}

// A control registers its callbacks again on every render, mostly in the same order: each name must still reach its
// own line whatever the order, after lines before it went, and the control keeps its callback objects.
TEST_F(CallBacksTest, RegisteringAgainReachesTheNamesOwnLineInAnyOrder) {
  auto* mine = TComponent::Create<TComponent>(Form);
  auto* other = TComponent::Create<TComponent>(Form);
  const std::vector<std::string> names = {"M.One", "M.Two", "M.Three"};
  const auto registerAs = [this, mine](const std::string& AName, const std::string& ATag) {
    Session->RegisterCallBack(AName, [this, ATag](TStringList&) { Ran.push_back(ATag); }, mine);
  };
  Session->RegisterCallBack("O.First", [](TStringList&) {}, other);
  for (const std::string& name : names) registerAs(name, "0");
  std::vector<const TKVCallback*> objects;
  for (const std::string& name : names) objects.push_back(Session->CallBacks().Find(name));

  const struct {
    const char* Name;
    std::vector<std::size_t> Order;
    bool DropOther;
  } cases[] = {
      {"the same order", {0, 1, 2}, false},
      {"the reverse order", {2, 1, 0}, false},
      {"one name twice", {1, 1, 0}, false},
      {"after a line before them went", {0, 1, 2}, true},
      {"in the same order after that", {0, 1, 2}, false},
  };
  int round = 0;
  for (const auto& c : cases) {
    ++round;
    if (c.DropOther) Session->CallBacks().RemoveControl(other);
    for (const std::size_t i : c.Order) registerAs(names[i], std::to_string(round) + names[i]);
    for (const std::size_t i : c.Order) {
      Ran.clear();
      Session->PerformCallBack(names[i]);
      EXPECT_EQ(Ran, std::vector<std::string>{std::to_string(round) + names[i]}) << c.Name;
    }
    EXPECT_EQ(Session->CallBacks().Count(), c.DropOther || round > 4 ? 3 : 4) << c.Name;
    for (std::size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(Session->CallBacks().Find(names[i]), objects[i]) << c.Name << ": " << names[i];
  }
  // Another control taking a name gets a callback of its own.
  Session->RegisterCallBack("M.Two", [](TStringList&) {}, other);
  EXPECT_NE(Session->CallBacks().Find("M.Two"), objects[1]);
  EXPECT_EQ(Session->CallBacks().Find("M.Two")->Control(), other);

  // A handler that registers its own name again for its control, as a render during a callback does, changes the
  // handler of the object that is running; the run goes on with what it captured.
  const std::string kept = "kept";
  Session->RegisterCallBack("M.One", [this, mine, kept](TStringList&) {
    Session->RegisterCallBack("M.One", [this](TStringList&) { Ran.push_back("next"); }, mine);
    Ran.push_back(kept);
  }, mine);
  Ran.clear();
  Session->PerformCallBack("M.One");
  Session->PerformCallBack("M.One");
  EXPECT_EQ(Ran, (std::vector<std::string>{"kept", "next"}));
  EXPECT_EQ(Session->CallBacks().Find("M.One"), objects[0]);
}

TEST_F(CallBacksTest, ANameThatIsNotRegisteredRunsNothing) {
  Session->RegisterCallBack("A.DoOnAsyncClick", [this](TStringList&) { Ran.push_back("a"); });
  for (const char* name : {"", "A", "A.DoOnAsyncClick.x", "B.DoOnAsyncClick"}) Session->PerformCallBack(name);
  EXPECT_TRUE(Ran.empty());
}

TEST_F(CallBacksTest, AHandlerGetsACopyOfTheValuesPostedToTheActiveForm) {
  Form->PostedValues().Add("x=1");
  Session->RegisterCallBack("A.Go", [this](TStringList& AParams) {
    Ran.push_back(AParams.Text());
    AParams.Clear();
  });
  Session->PerformCallBack("A.Go");
  EXPECT_EQ(Ran, std::vector<std::string>{"x=1\r\n"});
  EXPECT_EQ(Form->PostedValues().Text(), "x=1\r\n");
}

TEST_F(CallBacksTest, EachCallbackStartsAFreshReplyAndMarksItselfWhileItRuns) {
  Session->RegisterCallBack("A.First", [this](TStringList&) { Session->CallBackResponse()->AddJavaScriptToExecute("one();"); });
  Session->RegisterCallBack("A.Second", [this](TStringList&) {
    Ran.push_back(Session->CallBackProcessing ? "processing" : "idle");
    throw std::runtime_error("handler failed");
  });
  Session->PerformCallBack("A.First");
  EXPECT_NE(Reply().find("one();"), std::string::npos);
  EXPECT_THROW(Session->PerformCallBack("A.Second"), std::runtime_error);
  EXPECT_EQ(Ran, std::vector<std::string>{"processing"});
  EXPECT_FALSE(Session->CallBackProcessing);
  EXPECT_EQ(Reply().find("one();"), std::string::npos);
}

TEST_F(CallBacksTest, AControlsCallbacksGoWithTheControl) {
  auto* button = TComponent::Create<TComponent>(Form);
  Session->RegisterCallBack("Button.DoOnAsyncClick", [this](TStringList&) { Ran.push_back("click"); }, button);
  Session->RegisterCallBack("Button.DoOnAsyncExit", [this](TStringList&) { Ran.push_back("exit"); }, button);
  Session->RegisterCallBack("Form.Tick", [this](TStringList&) { Ran.push_back("tick"); });
  Free(button);
  EXPECT_EQ(Session->CallBacks().Count(), 1);
  Session->PerformCallBack("Button.DoOnAsyncClick");
  Session->PerformCallBack("Form.Tick");
  EXPECT_EQ(Ran, std::vector<std::string>{"tick"});
}

// A control registers its names again on every render, and the session watches it from the first registration on:
// whether it registered once or many times, and whether another control took one of its names in between, what is
// left of its callbacks goes with it.
TEST_F(CallBacksTest, AControlRegisteredAgainStillTakesItsCallbacksAlong) {
  for (const bool takenInBetween : {false, true}) {
    SCOPED_TRACE(takenInBetween);
    auto* button = TComponent::Create<TComponent>(Form);
    auto* other = TComponent::Create<TComponent>(Form);
    for (int render = 0; render < 3; ++render) {
      Session->RegisterCallBack("Button.DoOnAsyncClick", [this](TStringList&) { Ran.push_back("click"); }, button);
      if (takenInBetween && render == 1)
        Session->RegisterCallBack("Button.DoOnAsyncClick", [](TStringList&) {}, other);
    }
    Free(other);
    Free(button);
    EXPECT_EQ(Session->CallBacks().Count(), 0);
    Ran.clear();
    Session->PerformCallBack("Button.DoOnAsyncClick");
    EXPECT_TRUE(Ran.empty());
  }
}

TEST_F(CallBacksTest, AControlsCallbackRunsOnlyWhileTheControlIsOnTheActiveForm) {
  auto* other = TComponent::Create<TPlainTestForm>(Session.get());
  auto* holder = TComponent::Create<TComponent>(Form);
  auto placed = TComponent::Create<TControl>();  // owned by nothing, only placed on the form
  placed->SetParent(Form);
  const struct {
    const char* Name;
    TComponent* Control;
    bool Runs;
  } cases[] = {
      {"owned by the active form", TComponent::Create<TComponent>(Form), true},
      {"owned by a component of the active form", TComponent::Create<TComponent>(holder), true},
      {"placed on the active form", placed.get(), true},
      {"the active form itself", Form, true},
      {"on another form", TComponent::Create<TComponent>(other), false},
      {"on no form", TComponent::Create<TComponent>(Session.get()), false},
  };
  for (const auto& c : cases) {
    Ran.clear();
    Session->RegisterCallBack("C.Go", [this](TStringList&) { Ran.push_back("ran"); }, c.Control);
    Session->PerformCallBack("C.Go");
    EXPECT_EQ(Ran.size(), c.Runs ? 1u : 0u) << c.Name;
  }
  placed->SetParent(nullptr);
}

TEST_F(CallBacksTest, ACallbackMayReplaceItselfOrFreeItsControlWhileItRuns) {
  auto* button = TComponent::Create<TComponent>(Form);
  Session->RegisterCallBack("Button.Go", [this](TStringList&) {
    Ran.push_back("first");
    Session->RegisterCallBack("Button.Go", [this](TStringList&) { Ran.push_back("second"); });
  }, button);
  Session->PerformCallBack("Button.Go");
  Session->PerformCallBack("Button.Go");
  EXPECT_EQ(Ran, (std::vector<std::string>{"first", "second"}));

  Ran.clear();
  auto* closer = TComponent::Create<TComponent>(Form);
  Session->RegisterCallBack("Closer.Go", [this, closer](TStringList&) {
    Free(closer);
    Ran.push_back("closed");
  }, closer);
  Session->PerformCallBack("Closer.Go");
  Session->PerformCallBack("Closer.Go");
  EXPECT_EQ(Ran, std::vector<std::string>{"closed"});
  EXPECT_EQ(Session->CallBacks().IndexOf("Closer.Go"), -1);
}

TEST_F(CallBacksTest, AControlThatOutlivesTheSessionLeavesNothingBehind) {
  auto loose = TComponent::Create<TComponent>();
  Session->RegisterCallBack("Loose.Go", [](TStringList&) {}, loose.get());
  Session.reset();
  // Freeing the control now must not reach the freed session.
  loose.reset();
}

}  // namespace
}  // namespace korvella::test
