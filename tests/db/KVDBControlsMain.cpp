// Registers the control library and the navigator's pictures for every test of the program.
#include "db/KVDBStdCtrlsNavigator.h"
#include "tests/controls/KVControlsTestSupport.h"

namespace {

struct TDataControlsRegistration : korvella::test::TControlLibraryRegistration {
  void SetUp() override {
    TControlLibraryRegistration::SetUp();
    korvella::RegisterNavigatorFiles();
  }
};

[[maybe_unused]] ::testing::Environment* const kRegistration =
    ::testing::AddGlobalTestEnvironment(new TDataControlsRegistration);

}  // namespace
