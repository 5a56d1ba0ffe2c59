// Registers the data-access classes and every data-bound control (and the navigator's pictures) with the library's
// one start-up call, for every test of the program; the control library itself is registered by the bound text
// controls' tests.
#include "Lib/core/KVGlobal.h"
#include "db/KVDBControls.h"
#include "tests/controls/KVControlsTestSupport.h"

namespace {

struct TDataControlsRegistration : ::testing::Environment {
  void SetUp() override {
    korvella::InitializeKVGlobal();
    korvella::InitializeKVDBControls();
  }
  void TearDown() override {
    korvella::FinalizeKVDBControls();
    korvella::FinalizeKVGlobal();
  }
};

[[maybe_unused]] ::testing::Environment* const kRegistration =
    ::testing::AddGlobalTestEnvironment(new TDataControlsRegistration);

}  // namespace
