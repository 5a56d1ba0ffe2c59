// The test recorder: what it records and when, the generated test around the lines, literals that carry any text
// exactly, a list shared by many threads, and test sessions that need a running application.
#include "Lib/server/KVTestFramework.h"

#include <thread>

#include "Lib/controls/KVCompButton.h"
#include "Lib/controls/KVCompEdit.h"
#include "Lib/controls/KVCompLabel.h"
#include "Lib/forms/KVAppForm.h"
#include "tests/server/KVSessionTestSupport.h"

namespace korvella::test {
namespace {

// The form of the recorded sessions, made without a form file: an edit; a button whose click adds the edit's text
// to the log; a button whose click is an asynchronous event that adds where it was clicked. Every post goes through
// its own submit processing, which counts them.
class TRecordedForm : public TKVAppForm {
 public:
  KV_CLASS(TRecordedForm, TKVAppForm)
  TKVEdit* Edit = nullptr;
  TKVButton* AddButton = nullptr;
  TKVButton* ClickButton = nullptr;
  TKVLabel* LogLabel = nullptr;
  // Counts calls to ExecuteForm. The replay test expects 2: one for the click and one for the
  // callback.
  int Executions = 0;

  // The count is taken before the base processing runs, so a submit counts even if that processing
  // throws.
  void ExecuteForm() override {
    ++Executions;
    inherited::ExecuteForm();
  }

 protected:
  // The controls are made in code. Their names are the ones the recordings use: "Edit1",
  // "AddButton", and "CLICKBUTTON" in the callback name.
  void InitControl() override {
    inherited::InitControl();
    Edit = Place<TKVEdit>("Edit1");
    AddButton = Place<TKVButton>("AddButton");
    // The handler reads the edit's text when the click runs, so it sees the value posted with that
    // submit.
    AddButton->OnClick = [this](TObject*) { Log("added " + Edit->getText()); };
    ClickButton = Place<TKVButton>("ClickButton");
    // The asynchronous handler reads x and y from the event's parameters; the edit's value comes
    // from the same post.
    ClickButton->SetAsyncEvent(aeClick, [this](TObject*, TStringList* AParams) {
      Log("clicked at " + AParams->Values("x") + "," + AParams->Values("y") + " with " + Edit->getText());
    });
    // The handlers use LogLabel only when they fire, after InitControl has placed it.
    LogLabel = Place<TKVLabel>("LogLabel");
  }

 private:
  template <class T>
  T* Place(const std::string& AName) {
    // The form owns the control, so the control is freed with it; SetParent makes it part of the
    // form's controls.
    T* control = TComponent::Create<T>(this);
    control->SetName(AName);
    control->SetParent(this);
    return control;
  }
  // Entries are joined with "; ", and the first has no separator: "a" and then "b" give "a; b".
  void Log(const std::string& AEntry) {
    LogLabel->SetCaption(LogLabel->GetCaption() + (LogLabel->GetCaption().empty() ? "" : "; ") + AEntry);
  }
};

// Only calls made between StartRecording and StopRecording are kept. Each is written as a C++
// statement on session, with quotes escaped and an empty parameter list written as {}.
TEST(KVTestFramework, RecordsOnlyWhileRecordingAndKeepsTheLinesUntilCleared) {
  TKVTestFramework recorder;
  recorder.RecordValueSet("TMainForm", "Edit1", "before");
  EXPECT_TRUE(recorder.Lines().empty()) << "nothing while the flag is off";
  recorder.StartRecording();
  EXPECT_TRUE(recorder.IsRecording());
  recorder.RecordValueSet("TMainForm", "Edit1", "it's");
  recorder.RecordFormSubmit("TMainForm", "Grid1", "3:4");
  recorder.RecordCallBack("TMainForm", "STARS1.DoOnAsyncClick", {{"x", "3"}, {"value", "4"}});
  recorder.RecordCallBack("TMainForm", "TIMER1.DoOnAsyncTimer", {});
  recorder.RecordUpload("TMainForm", "File1", "photo \"1\".jpg");
  recorder.StopRecording();
  recorder.RecordFormSubmit("TMainForm", "Button1", "");
  recorder.RecordCallBack("TMainForm", "STARS1.DoOnAsyncClick", {});
  recorder.RecordUpload("TMainForm", "File1", "a.jpg");
  EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{
                                  R"(session->SetValue("TMainForm", "Edit1", "it's");)",
                                  R"(session->Submit("TMainForm", "Grid1", "3:4");)",
                                  R"(session->CallBack("TMainForm", "STARS1.DoOnAsyncClick", {{"x", "3"}, {"value", "4"}});)",
                                  R"(session->CallBack("TMainForm", "TIMER1.DoOnAsyncTimer", {});)",
                                  R"(session->Upload("TMainForm", "File1", "photo \"1\".jpg");)",
                              }));
  // The lines stay after StopRecording and go only when ClearRecording is called.
  recorder.ClearRecording();
  EXPECT_TRUE(recorder.Lines().empty());
}

TEST(KVTestFramework, LiteralsCarryAnyTextExactly) {
  struct TCase {
    std::string Text, Literal;
  };
  const TCase cases[] = {
      {"plain", R"("plain")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"two\r\nlines", R"("two\015\nlines")"},
      {"tab\there", R"("tab\011here")"},
      {"naïve", R"("na\303\257ve")"},
      {"\x01" "7", R"("\0017")"},  // an escape never runs into the digit after it
      {"what?\?=", R"("what?\?=")"},   // no trigraph: a "?" after another is escaped
      {"?\?\?!", R"("?\?\?!")"},
      {"", R"("")"},
  };
  for (const TCase& c : cases) EXPECT_EQ(CppStringLiteral(c.Text), c.Literal) << c.Text;
}

// GenereateTestUnit wraps the recorded lines in a fixture class and a TEST_F, inside a block that
// opens a session. Each line is indented by four spaces inside that block.
TEST(KVTestFramework, TheGeneratedTestWrapsTheLinesInASession) {
  TKVTestFramework recorder;
  const std::string empty = recorder.GenereateTestUnit("EmptyTest");
  EXPECT_NE(empty.find("class EmptyTest : public ::testing::Test {\n"), std::string::npos);
  EXPECT_NE(empty.find("TEST_F(EmptyTest, Test) {\n"), std::string::npos);
  EXPECT_NE(empty.find("korvella::NewSession();\n  }\n}\n"), std::string::npos) << "no lines: the session ends at once";

  recorder.StartRecording();
  recorder.RecordValueSet("TMainForm", "Edit1", "x");
  const std::string unit = recorder.GenereateTestUnit("OneLine");
  EXPECT_NE(unit.find("korvella::NewSession();\n    session->SetValue(\"TMainForm\", \"Edit1\", \"x\");\n  }\n}\n"),
            std::string::npos)
      << unit;

  // Names that are not C++ identifiers are refused, including an empty name, one with a leading
  // digit, one with a hyphen or space, and one with punctuation.
  for (const std::string bad : {"", "1abc", "a-b", "a b", "x;system(\"id\")"})
    EXPECT_THROW(recorder.GenereateTestUnit(bad), Exception) << bad;
}

// 8 threads × 500 lines = 4000. A line lost in a concurrent append would show as a smaller size.
TEST(KVTestFramework, ManyThreadsRecordIntoOneListWithoutLosingALine) {
  TKVTestFramework recorder;
  recorder.StartRecording();
  constexpr int kThreads = 8;
  constexpr int kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&recorder, t] {
      for (int i = 0; i < kLines; ++i) recorder.RecordValueSet("TF", "E" + std::to_string(t), std::to_string(i));
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(recorder.Lines().size(), std::size_t(kThreads * kLines));
}

class TestSession : public SessionFixture {};

// No controller has been made, so NewSession throws before a session exists.
TEST_F(TestSession, NeedsARunningApplication) {
  try {
    korvella::NewSession();
    ADD_FAILURE() << "a session without a controller";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message, "KV application not properly initialized.");
  }
}

TEST_F(TestSession, NeedsAMainForm) {
  MakeController();
  // The controller exists, but the main-form class is cleared. The session that was started is
  // ended when NewSession throws.
  gMainFormClass = nullptr;
  try {
    korvella::NewSession();
    ADD_FAILURE() << "a session without a main form";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message, "No main form is defined.");
  }
  EXPECT_EQ(GSessions->Count(), 0) << "the failed session is ended";
}

TEST_F(TestSession, IsTheThreadsSessionOnItsMainFormAndEndsWithItsHolder) {
  // The controller's OnNewSession names the main form, as an application may.
  MakeController().OnNewSession = [](TKVApplication* ASession, TKVBaseForm*& VMainForm) {
    // The form is owned by the session, so it goes when the session ends.
    VMainForm = TComponent::Create<TPlainTestForm>(ASession);
  };
  {
    // The text sets the session's parameters. The inner block ends the session when the holder is
    // destroyed, which the checks after the block depend on.
    std::unique_ptr<TKVTestApplication> session = korvella::NewSession("a=1\nb=2");
    EXPECT_EQ(tCurrentSession, session->Session());
    EXPECT_EQ(session->Session()->BrowserType(), (TKVBrowserType{brChrome, brsNone}));
    EXPECT_EQ(session->ActiveForm(), session->MainForm());
    EXPECT_EQ(GSessions->Count(), 1);
    // The recording named another form, so the replay no longer matches the active form and the
    // step throws.
    EXPECT_THROW(session->SetValue("TOtherForm", "Edit1", "x"), Exception) << "a replay off its recording fails";
    EXPECT_THROW(session->SetValue("TPlainTestForm", "Edit1", "x"), Exception) << "no such control";
  }
  EXPECT_EQ(GSessions->Count(), 0);
  EXPECT_EQ(tCurrentSession, nullptr);
}

// A session recorded through the form's submit processing (a value, a click, a callback with a value it posted and
// the framework's own fields, which are no parameters of the event) replays on a new session through the same
// processing: the form executes each submit and callback itself, the callback's handler gets the event's
// parameters, and a replay recorded again gives the same lines.
TEST_F(TestSession, ReplaysTheRecordedSubmitsAndCallbacksThroughTheFormsOwnProcessing) {
  RegisterClass(&TKVEdit::StaticClass());
  MakeController().OnNewSession = [](TKVApplication* ASession, TKVBaseForm*& VMainForm) {
    VMainForm = TComponent::Create<TRecordedForm>(ASession);
  };
  // The recorder is installed globally so that the form's own submit processing records into it.
  // The saved value is put back at the end.
  const std::shared_ptr<IKVTestFrameWork> saved = GTestFramework;
  auto recorder = std::make_shared<TKVTestFramework>();
  GTestFramework = recorder;
  // Only the event's own parameters are recorded for the callback. The posted EDIT1 value becomes
  // a separate SetValue line, and KV_Token and AjaxRequestUniqueId are left out.
  const std::vector<std::string> recorded = {
      R"(session->SetValue("TRecordedForm", "Edit1", "first ?\?= entry");)",
      R"(session->Submit("TRecordedForm", "AddButton", "");)",
      R"(session->SetValue("TRecordedForm", "Edit1", "then");)",
      R"(session->CallBack("TRecordedForm", "CLICKBUTTON.DoOnAsyncClick", {{"x", "3"}, {"y", "4"}});)",
  };
  const std::string log = "added first ?\?= entry; clicked at 3,4 with then";
  recorder->StartRecording();
  {
    std::unique_ptr<TKVTestApplication> session = korvella::NewSession();
    // The post names the field in capitals, but the line is recorded under the control's name,
    // "Edit1". KV_Action becomes the Submit target, and the empty KV_ActionParam becomes its last
    // argument.
    session->Post({{"EDIT1", "first ?\?= entry"}, {"KV_Action", "ADDBUTTON"}, {"KV_ActionParam", ""}});
    session->Post({{"callback", "CLICKBUTTON.DoOnAsyncClick"}, {"x", "3"}, {"EDIT1", "then"}, {"y", "4"},
                   {"KV_Token", "proof"}, {"AjaxRequestUniqueId", "17"}});
    EXPECT_EQ(static_cast<TRecordedForm*>(session->ActiveForm())->LogLabel->GetCaption(), log);
  }
  EXPECT_EQ(recorder->Lines(), recorded);
  recorder->ClearRecording();
  {
    // The recorder is still recording, so the replay writes lines again and can be compared with
    // the first recording.
    std::unique_ptr<TKVTestApplication> session = korvella::NewSession();
    session->SetValue("TRecordedForm", "Edit1", "first ?\?= entry");
    session->Submit("TRecordedForm", "AddButton", "");
    session->SetValue("TRecordedForm", "Edit1", "then");
    session->CallBack("TRecordedForm", "CLICKBUTTON.DoOnAsyncClick", {{"x", "3"}, {"y", "4"}});
    auto* form = static_cast<TRecordedForm*>(session->ActiveForm());
    EXPECT_EQ(form->LogLabel->GetCaption(), log);
    EXPECT_EQ(form->Executions, 2) << "the click and the callback went through the form's submit processing";
  }
  EXPECT_EQ(recorder->Lines(), recorded) << "the replay takes the recorded road";
  GTestFramework = saved;
}

// A step that cannot be replayed fails the test, naming the step and what it could not do; it never passes quietly.
TEST_F(TestSession, AStepItCannotReplayFailsNamingTheStep) {
  // The edit class is registered before any session makes forms.
  RegisterClass(&TKVEdit::StaticClass());
  MakeController().OnNewSession = [](TKVApplication* ASession, TKVBaseForm*& VMainForm) {
    VMainForm = TComponent::Create<TRecordedForm>(ASession);
  };
  struct TCase {
    const char* What;
    std::function<void(TKVTestApplication&)> Step;
    std::string Message;
  };
  // Each message says "Step 2" because the SetValue before it is step 1.
  const TCase cases[] = {
      {"a callback no control registered",
       [](TKVTestApplication& S) { S.CallBack("TRecordedForm", "EDIT1.DoOnAsyncClick", {{"x", "1"}}); },
       "Step 2: TRecordedForm has no callback \"EDIT1.DoOnAsyncClick\": no control of its rendered page registered "
       "it; the session no longer follows the recording."},
      {"an upload, whose file the recording did not keep",
       [](TKVTestApplication& S) { S.Upload("TRecordedForm", "Edit1", "photo.jpg"); },
       "Step 2: TRecordedForm.Edit1 took the file \"photo.jpg\" in the recording, which kept only its name: the "
       "upload cannot be replayed."},
      {"another form", [](TKVTestApplication& S) { S.Submit("TOtherForm", "AddButton"); },
       "Step 2: The active form is TRecordedForm, not TOtherForm: the session no longer follows the recording."},
  };
  for (const TCase& c : cases) {
    // SCOPED_TRACE labels any failure in this case with the case's name.
    SCOPED_TRACE(c.What);
    // A fresh session is made for each case and ends when the iteration ends.
    std::unique_ptr<TKVTestApplication> session = korvella::NewSession();
    session->SetValue("TRecordedForm", "Edit1", "x");
    try {
      c.Step(*session);
      ADD_FAILURE() << "the step passed";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message, c.Message);
    }
  }
}

}  // namespace
}  // namespace korvella::test
