// The program around the generated demonstration test: the application registers its forms and controller, the
// recorded test replays the session, and the state its session reached when it ended must be the state the
// recorded session reached (the file RECORDED_DEMO_STATE, which the recorder wrote beside the test): the same
// forms showing the same labels and texts, and the same rows in the tasks database.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/recorder/RecordedDemoState.h"

namespace {

class TRecordedState : public ::testing::Environment {
 public:
  void TearDown() override {
    std::ifstream file(RECORDED_DEMO_STATE, std::ios::binary);
    ASSERT_TRUE(file) << "no state at " << RECORDED_DEMO_STATE;
    std::ostringstream recorded;
    recorded << file.rdbuf();
    const std::vector<std::string>& reached = korvella::test::TRecordedDemoController::Reached();
    ASSERT_EQ(reached.size(), 1u) << "one session replayed";
    EXPECT_EQ(reached.front(), recorded.str()) << "the replay reached another state than the recorded session";
  }
};

}  // namespace

int main(int ArgC, char** ArgV) {
  korvella::test::RegisterRecordedDemo();
  ::testing::InitGoogleTest(&ArgC, ArgV);
  ::testing::AddGlobalTestEnvironment(new TRecordedState);
  return RUN_ALL_TESTS();
}
