// The program around the generated demonstration test: the application registers its forms and controller, then
// the recorded test runs.
#include <gtest/gtest.h>

#include "demo/DemoServerController.h"

int main(int ArgC, char** ArgV) {
  korvella::demo::RegisterDemoApplication(korvella::demo::TDemoMainFormKind::ToDo);
  ::testing::InitGoogleTest(&ArgC, ArgV);
  return RUN_ALL_TESTS();
}
