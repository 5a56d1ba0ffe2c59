// Registers the grid, navigator and choice controls (and the navigator's pictures) for every test of the program;
// the control library itself is registered by the bound text controls' tests.
#include "Lib/core/KVGlobal.h"
#include "db/KVDBExtCtrls.h"
#include "db/KVDBGrids.h"
#include "db/KVDBStdCtrlsChoice.h"
#include "db/KVDBStdCtrlsNavigator.h"
#include "tests/controls/KVControlsTestSupport.h"

namespace {

struct TDataControlsRegistration : ::testing::Environment {
  void SetUp() override {
    korvella::InitializeKVGlobal();
    korvella::InitializeKVDBGrids();
    korvella::InitializeKVDBNavigator();
    korvella::InitializeKVDBChoiceControls();
    korvella::InitializeKVDBExtCtrls();
  }
  void TearDown() override {
    korvella::FinalizeKVDBExtCtrls();
    korvella::FinalizeKVDBChoiceControls();
    korvella::FinalizeKVDBNavigator();
    korvella::FinalizeKVDBGrids();
    korvella::FinalizeKVGlobal();
  }
};

[[maybe_unused]] ::testing::Environment* const kRegistration =
    ::testing::AddGlobalTestEnvironment(new TDataControlsRegistration);

}  // namespace
