// The construction order of the framework's two life-cycle roots: a component runs InitControl then
// InitDesignTime through the factory; a data module runs neither on its own, so that the server controller can
// place them around the reading of its form resource.
#include "Lib/forms/KVVCLComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/classes/FormReader.h"
#include "platform/rtl/Resources.h"

namespace korvella {
namespace {

std::vector<std::string> gSteps;

std::string Step(const char* AName, bool ADesigning) {
  return std::string(AName) + (ADesigning ? " (designing)" : "");
}

class TRecordingComponent : public TKVVCLComponent {
 public:
  KV_CLASS(TRecordingComponent, TKVVCLComponent)
 protected:
  void InitControl() override {
    inherited::InitControl();
    gSteps.push_back(Step("InitControl", GetDesignMode()));
  }
  void InitDesignTime() override {
    inherited::InitDesignTime();
    gSteps.push_back(Step("InitDesignTime", GetDesignMode()));
  }
};

// A data module that only records what the platform's construction calls.
class TRecordingModule : public TKVDataModule {
 public:
  KV_CLASS(TRecordingModule, TKVDataModule)
  void Loaded() override {
    inherited::Loaded();
    gSteps.push_back("Loaded");
  }

 protected:
  void InitControl() override {
    inherited::InitControl();
    gSteps.push_back(Step("InitControl", GetDesignMode()));
  }
  void InitDesignTime() override {
    inherited::InitDesignTime();
    gSteps.push_back(Step("InitDesignTime", GetDesignMode()));
  }
  void DoCreate() override {
    gSteps.push_back("OnCreate");
    inherited::DoCreate();
  }
};

// Places the hooks the way the server controller does: defaults right after the bare module exists (before its
// resource is read), the design-dependent part after loading and before OnCreate.
class TControllerLikeModule : public TRecordingModule {
 public:
  KV_CLASS(TControllerLikeModule, TRecordingModule)
 protected:
  void CreateNew() override {
    inherited::CreateNew();
    InitControl();
  }
  void Construct() override {
    inherited::Construct();
    InitDesignTime();
  }
};

constexpr TResourceBlob kForms[] = {
    {"TRecordingModule", "object RecordingModule: TRecordingModule\nend\n"},
    {"TControllerLikeModule", "object ControllerLikeModule: TControllerLikeModule\nend\n"},
};
constexpr std::string_view kFormModule = "KVVCLComponentTest";

class KVVCLComponentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterResourceModule(kFormModule, kForms);
    AddFormResourceModule(kFormModule);
  }
  static void TearDownTestSuite() { RemoveFormResourceModule(kFormModule); }
  void SetUp() override { gSteps.clear(); }

  // An owner whose children are created in the designing state.
  static TOwned<TComponent> MakeDesigner() {
    auto designer = TComponent::Create<TComponent>();
    designer->SetDesigning(true);
    return designer;
  }
};

TEST_F(KVVCLComponentTest, ComponentRunsInitControlThenInitDesignTime) {
  auto atRunTime = TComponent::Create<TRecordingComponent>();
  EXPECT_EQ(gSteps, (std::vector<std::string>{"InitControl", "InitDesignTime"}));
  EXPECT_FALSE(atRunTime->GetDesignMode());

  gSteps.clear();
  TOwned<TComponent> designer = MakeDesigner();
  auto* designed = TComponent::Create<TRecordingComponent>(designer.get());
  EXPECT_EQ(gSteps, (std::vector<std::string>{"InitControl (designing)", "InitDesignTime (designing)"}));
  EXPECT_TRUE(designed->GetDesignMode());
}

TEST_F(KVVCLComponentTest, DataModuleConstructionRunsNeitherHook) {
  auto atRunTime = TComponent::Create<TRecordingModule>();
  EXPECT_EQ(gSteps, (std::vector<std::string>{"Loaded", "OnCreate"}));
  EXPECT_FALSE(atRunTime->GetDesignMode());

  gSteps.clear();
  TOwned<TComponent> designer = MakeDesigner();
  auto* designed = TComponent::Create<TRecordingModule>(designer.get());
  EXPECT_EQ(gSteps, (std::vector<std::string>{"OnCreate"}));
  EXPECT_TRUE(designed->GetDesignMode());
}

TEST_F(KVVCLComponentTest, DescendantPlacesTheHooksAroundItsResource) {
  auto module = TComponent::Create<TControllerLikeModule>();
  EXPECT_EQ(gSteps, (std::vector<std::string>{"InitControl", "Loaded", "InitDesignTime", "OnCreate"}));
}

}  // namespace
}  // namespace korvella
