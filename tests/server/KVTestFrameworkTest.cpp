// The test recorder: what it records and when, the generated test around the lines, literals that carry any text
// exactly, a list shared by many threads, and test sessions that need a running application.
#include "Lib/server/KVTestFramework.h"

#include <thread>

#include "tests/server/KVSessionTestSupport.h"

namespace korvella::test {
namespace {

TEST(KVTestFramework, RecordsOnlyWhileRecordingAndKeepsTheLinesUntilCleared) {
  TKVTestFramework recorder;
  recorder.RecordValueSet("TMainForm", "Edit1", "before");
  EXPECT_TRUE(recorder.Lines().empty()) << "nothing while the flag is off";
  recorder.StartRecording();
  EXPECT_TRUE(recorder.IsRecording());
  recorder.RecordValueSet("TMainForm", "Edit1", "it's");
  recorder.RecordFormSubmit("TMainForm", "Grid1", "3:4");
  recorder.StopRecording();
  recorder.RecordFormSubmit("TMainForm", "Button1", "");
  EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{
                                  R"(session->SetValue("TMainForm", "Edit1", "it's");)",
                                  R"(session->Submit("TMainForm", "Grid1", "3:4");)",
                              }));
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
      {"", R"("")"},
  };
  for (const TCase& c : cases) EXPECT_EQ(CppStringLiteral(c.Text), c.Literal) << c.Text;
}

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

  for (const std::string bad : {"", "1abc", "a-b", "a b", "x;system(\"id\")"})
    EXPECT_THROW(recorder.GenereateTestUnit(bad), Exception) << bad;
}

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
    VMainForm = TComponent::Create<TPlainTestForm>(ASession);
  };
  {
    std::unique_ptr<TKVTestApplication> session = korvella::NewSession("a=1\nb=2");
    EXPECT_EQ(tCurrentSession, session->Session());
    EXPECT_EQ(session->Session()->BrowserType(), (TKVBrowserType{brChrome, brsNone}));
    EXPECT_EQ(session->ActiveForm(), session->MainForm());
    EXPECT_EQ(GSessions->Count(), 1);
    EXPECT_THROW(session->SetValue("TOtherForm", "Edit1", "x"), Exception) << "a replay off its recording fails";
    EXPECT_THROW(session->SetValue("TPlainTestForm", "Edit1", "x"), Exception) << "no such control";
  }
  EXPECT_EQ(GSessions->Count(), 0);
  EXPECT_EQ(tCurrentSession, nullptr);
}

}  // namespace
}  // namespace korvella::test
