// Registers the control library for every test of the program.
#include "tests/controls/KVControlsTestSupport.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kRegistration =
    ::testing::AddGlobalTestEnvironment(new korvella::test::TControlLibraryRegistration);

}  // namespace
