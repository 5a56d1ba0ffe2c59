// The event slot that stays one pointer until assigned: it must behave like the std::function it replaces.
#include "platform/rtl/LazyFunction.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvella {
namespace {

using TIntEvent = TLazyFunction<int(int)>;

TEST(LazyFunctionTest, UnassignedUntilGivenAHandler) {
  TIntEvent event;
  EXPECT_FALSE(event);
  EXPECT_TRUE(event == nullptr);
  EXPECT_THROW(event(1), std::bad_function_call);
  // The slot is the size of one pointer.
  EXPECT_EQ(sizeof(TIntEvent), sizeof(void*));

  struct TCase {
    const char* Name;
    std::function<void(TIntEvent&)> Assign;
    bool Assigned;
  };
  // Each case starts from a slot holding v * 10. An empty std::function, a null function pointer
  // and nullptr all leave the slot unassigned, as std::function would.
  const TCase cases[] = {
      {"lambda", [](TIntEvent& e) { e = [](int v) { return v + 1; }; }, true},
      {"empty std::function", [](TIntEvent& e) { e = std::function<int(int)>(); }, false},
      {"null function pointer", [](TIntEvent& e) { e = static_cast<int (*)(int)>(nullptr); }, false},
      {"nullptr", [](TIntEvent& e) { e = nullptr; }, false},
  };
  for (const TCase& c : cases) {
    TIntEvent e = [](int v) { return v * 10; };
    c.Assign(e);
    EXPECT_EQ(static_cast<bool>(e), c.Assigned) << c.Name;
    if (c.Assigned) {
      // e(1) == 2 shows the new lambda replaced the v * 10 handler.
      EXPECT_EQ(e(1), 2) << c.Name;
    }
  }
}

TEST(LazyFunctionTest, CopiesOwnTheirHandlerAndTargetsAreFound) {
  struct TAdd {
    int By;
    int operator()(int v) const { return v + By; }
  };
  TIntEvent first = TAdd{5};
  TIntEvent copy = first;
  first = TAdd{7};
  // Reassigning first after the copy leaves copy with TAdd{5}, so the two hold separate handlers.
  EXPECT_EQ(copy(1), 6) << "a copy keeps the handler it was given";
  EXPECT_EQ(first(1), 8);
  ASSERT_NE(copy.target<TAdd>(), nullptr);
  EXPECT_EQ(copy.target<TAdd>()->By, 5);
  EXPECT_EQ(TIntEvent().target<TAdd>(), nullptr);

  TIntEvent moved = std::move(copy);
  EXPECT_EQ(moved(0), 5);
  copy = moved;
  EXPECT_EQ(copy(0), 5);
  // Assigning an empty slot clears it, after copy had been moved from and then assigned again.
  copy = TIntEvent();
  EXPECT_FALSE(copy);
}

}  // namespace
}  // namespace korvella
