// The raise helpers of the framework's exception root: each raises exactly when its condition holds, with the
// message given, as the class it was called on.
#include "Lib/core/KVException.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace korvella {
namespace {

struct HelperCase {
  const char* Name;
  std::function<void()> Call;
  bool Raises;
};

TEST(KVExceptionTest, HelpersRaiseExactlyWhenTheirConditionHolds) {
  int target = 0;
  int* set = &target;
  int* unset = nullptr;
  const std::unique_ptr<int> owned = std::make_unique<int>(1);
  const std::function<void()> noHandler;
  // IfAssigned and IfNotAssigned are checked on a raw pointer, a unique_ptr and a std::function.
  // An empty std::function counts as unassigned, like a null pointer.
  const HelperCase cases[] = {
      {"Toss", [] { EKVException::Toss("m"); }, true},
      {"IfTrue(true)", [] { EKVException::IfTrue(true, "m"); }, true},
      {"IfTrue(false)", [] { EKVException::IfTrue(false, "m"); }, false},
      {"IfFalse(false)", [] { EKVException::IfFalse(false, "m"); }, true},
      {"IfFalse(true)", [] { EKVException::IfFalse(true, "m"); }, false},
      {"IfAssigned(pointer)", [&] { EKVException::IfAssigned(set, "m"); }, true},
      {"IfAssigned(nullptr)", [&] { EKVException::IfAssigned(unset, "m"); }, false},
      {"IfAssigned(unique_ptr)", [&] { EKVException::IfAssigned(owned, "m"); }, true},
      {"IfAssigned(empty handler)", [&] { EKVException::IfAssigned(noHandler, "m"); }, false},
      {"IfNotAssigned(nullptr)", [&] { EKVException::IfNotAssigned(unset, "m"); }, true},
      {"IfNotAssigned(pointer)", [&] { EKVException::IfNotAssigned(set, "m"); }, false},
      {"IfNotAssigned(empty handler)", [&] { EKVException::IfNotAssigned(noHandler, "m"); }, true},
  };
  for (const HelperCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (!c.Raises) {
      EXPECT_NO_THROW(c.Call());
      continue;
    }
    // A raising case must throw an EKVException that carries the given message and reports
    // EKVException as its class name. Returning normally is a failure.
    try {
      c.Call();
      ADD_FAILURE() << "nothing raised";
    } catch (const EKVException& e) {
      EXPECT_EQ(e.Message, "m");
      EXPECT_STREQ(e.ClassName(), "EKVException");
    }
  }
}

TEST(KVExceptionTest, DescendantHelpersRaiseTheDescendant) {
  try {
    // A helper called through a descendant class throws that descendant, and ClassName reports the
    // descendant's name.
    EKVNoFrameContainer::IfTrue(true, "Frame container not found.");
    FAIL() << "nothing raised";
  } catch (const EKVNoFrameContainer& e) {
    EXPECT_EQ(e.Message, "Frame container not found.");
    EXPECT_STREQ(e.ClassName(), "EKVNoFrameContainer");
  }
  // Handlers written for the root and for the platform's exception still see it.
  EXPECT_THROW(EKVNoFrameContainer::Toss("x"), EKVException);
  EXPECT_THROW(EKVNoFrameContainer::Toss("x"), Exception);
}

}  // namespace
}  // namespace korvella
