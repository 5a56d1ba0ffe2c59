// The server-type guard, the registry of accepted form base classes and the unit's shutdown.
#include "Lib/core/KVGlobal.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Lib/core/KVException.h"
#include "Lib/core/KVUtils.h"

namespace korvella {
namespace {

class TFakeBaseForm : public TObject {
 public:
  KV_CLASS(TFakeBaseForm, TObject)
};
class TFakeAppForm : public TFakeBaseForm {
 public:
  KV_CLASS(TFakeAppForm, TFakeBaseForm)
};
class TFakeOtherForm : public TObject {
 public:
  KV_CLASS(TFakeOtherForm, TObject)
};

// Every test starts from an empty registry and puts the process's globals back afterwards.
class KVGlobalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // FSavedFormTypes starts empty, so the swaps hand each test an empty registry and no recorder.
    // TearDown swaps the process's values back and drops whatever the test registered.
    FSavedServerType = GServerType;
    FSavedFormTypes.swap(GKVFormTypes);
    FSavedTestFramework.swap(GTestFramework);
  }
  void TearDown() override {
    GServerType = FSavedServerType;
    FSavedFormTypes.swap(GKVFormTypes);
    FSavedTestFramework.swap(GTestFramework);
  }

 private:
  TKVServerType FSavedServerType = stPage;
  std::vector<TClass> FSavedFormTypes;
  std::shared_ptr<IKVTestFrameWork> FSavedTestFramework;
};

TEST_F(KVGlobalTest, CheckNotServerTypeRefusesOnlyTheRunningType) {
  struct Case {
    TKVServerType Running;
    TKVServerType Checked;
    bool Raises;
  };
  // Only the running server type is refused. Checking the other type passes whichever type is
  // running.
  const Case cases[] = {
      {stPage, stPage, true},
      {stPage, stApplication, false},
      {stApplication, stApplication, true},
      {stApplication, stPage, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "running " << int(c.Running) << ", checked " << int(c.Checked));
    GServerType = c.Running;
    if (!c.Raises) {
      EXPECT_NO_THROW(CheckNotServerType(c.Checked));
      continue;
    }
    try {
      CheckNotServerType(c.Checked);
      ADD_FAILURE() << "nothing raised";
    } catch (const EKVException& e) {
      EXPECT_EQ(e.Message, "This function is not valid for this server type.");
    }
  }
}

TEST_F(KVGlobalTest, NoFormIsSupportedBeforeAnyRegistration) {
  TFakeBaseForm base;
  TFakeAppForm app;
  EXPECT_FALSE(IsSupportedFormType(&base));
  EXPECT_FALSE(IsSupportedFormType(&app));
}

TEST_F(KVGlobalTest, RegisteredClassAcceptsItsInstancesAndDescendantsOnly) {
  // A registered class accepts its own instances and its descendants. An unrelated class, a bare
  // TObject and null are refused, and a second registration adds to the first rather than
  // replacing it.
  RegisterKVFormType(&TFakeBaseForm::StaticClass());
  TFakeBaseForm base;
  TFakeAppForm app;
  TFakeOtherForm other;
  TObject plain;
  EXPECT_TRUE(IsSupportedFormType(&base));
  EXPECT_TRUE(IsSupportedFormType(&app));
  EXPECT_FALSE(IsSupportedFormType(&other));
  EXPECT_FALSE(IsSupportedFormType(&plain));
  EXPECT_FALSE(IsSupportedFormType(nullptr));

  RegisterKVFormType(&TFakeOtherForm::StaticClass());
  EXPECT_TRUE(IsSupportedFormType(&other));
  EXPECT_TRUE(IsSupportedFormType(&app));
}

TEST_F(KVGlobalTest, OnlyTheOutermostFinalisationReleasesTheRegistryAndRecorder) {
  auto recorder = std::make_shared<int>(0);
  const std::weak_ptr<int> watch = recorder;
  // The recorder's interface is declared by the forms unit; an alias of the token stands in for it.
  GTestFramework = std::shared_ptr<IKVTestFrameWork>(recorder, reinterpret_cast<IKVTestFrameWork*>(recorder.get()));
  recorder.reset();
  RegisterKVFormType(&TFakeBaseForm::StaticClass());

  InitializeKVGlobal();
  InitializeKVGlobal();
  // Initialisation is counted. After two starts one finalisation keeps the registry and recorder,
  // and only the second clears the registry and drops the recorder.
  FinalizeKVGlobal();
  EXPECT_EQ(GKVFormTypes.size(), 1u);
  EXPECT_FALSE(watch.expired());

  FinalizeKVGlobal();
  EXPECT_TRUE(GKVFormTypes.empty());
  EXPECT_EQ(GTestFramework, nullptr);
  EXPECT_TRUE(watch.expired());
}

TEST_F(KVGlobalTest, WhileStartedSwallowedFailuresReachTheWarningHook) {
  std::vector<std::string> warnings;
  GWarningProc = [&warnings](const std::string& AMsg) { warnings.push_back(AMsg); };
  const auto swallow = [](const char* AWhere) {
    try {
      throw EKVException("lost");
    } catch (...) {
      ReportSwallowedFailure(AWhere);
    }
  };
  // Only the swallowed failure inside the started span reaches the hook, as "where: class:
  // message". The hook is removed afterwards so no later call writes into this test's local
  // vector.
  swallow("before start-up");
  InitializeKVGlobal();
  swallow("while started");
  FinalizeKVGlobal();
  swallow("after shutdown");
  GWarningProc = nullptr;
  EXPECT_EQ(warnings, std::vector<std::string>{"while started: EKVException: lost"});
}

}  // namespace
}  // namespace korvella
