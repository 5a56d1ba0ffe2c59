// Freeing a user-session data module always finishes, whatever its OnDestroy handler raises.
#include "Lib/server/KVUserSessionBase.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string_view>

#include "platform/classes/FormReader.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Resources.h"

namespace korvella {
namespace {

// Incremented by the destructors below, so each case can check that the session and its child were
// really destroyed; both are reset before every run.
int gSessionsDeleted = 0;
int gChildrenDeleted = 0;

class TTestUserSession : public TKVUserSessionBase {
 public:
  KV_CLASS(TTestUserSession, TKVUserSessionBase)
  ~TTestUserSession() override { ++gSessionsDeleted; }
};

class TCountedChild : public TComponent {
 public:
  KV_CLASS(TCountedChild, TComponent)
  ~TCountedChild() override { ++gChildrenDeleted; }
};

// The one form text the suite registers, keyed by the session class name, under the module name
// kFormModule.
constexpr TResourceBlob kForms[] = {{"TTestUserSession", "object TestUserSession: TTestUserSession\nend\n"}};
constexpr std::string_view kFormModule = "KVUserSessionBaseTest";

class KVUserSessionBaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterResourceModule(kFormModule, kForms);
    AddFormResourceModule(kFormModule);
  }
  // Removes the form module again, so the suite leaves no form module behind for later suites.
  static void TearDownTestSuite() { RemoveFormResourceModule(kFormModule); }
};

TEST_F(KVUserSessionBaseTest, OnDestroyFailureNeverStopsTheFree) {
  struct Case {
    const char* Name;
    std::function<void()> Raise;
  };
  const Case raises[] = {
      {"nothing", [] {}},
      {"platform exception", [] { throw Exception("handler failed"); }},
      {"standard exception", [] { throw std::runtime_error("handler failed"); }},
      {"any other object", [] { throw 42; }},
  };
  for (const Case& c : raises) {
    // Each raise is tried with OldCreateOrder off and on, giving eight runs from the four cases.
    for (const bool oldCreateOrder : {false, true}) {
      // Labels any failure with the case name and creation order.
      SCOPED_TRACE(testing::Message() << c.Name << (oldCreateOrder ? ", old creation order" : ""));
      gSessionsDeleted = 0;
      gChildrenDeleted = 0;
      int calls = 0;
      // Freed by Free below: the handler compares the sender with it while it goes.
      TTestUserSession* session = TComponent::Create<TTestUserSession>().release();
      // Created with the session as owner and not kept, so only freeing the session can delete it.
      TComponent::Create<TCountedChild>(session);
      session->OldCreateOrder = oldCreateOrder;
      // Captures the case, the call counter and the session by reference.
      session->OnDestroy = [&](TObject* Sender) {
        EXPECT_EQ(Sender, session);
        ++calls;
        c.Raise();
      };
      // Any exception the handler throws, even a thrown int, must stay inside Free.
      EXPECT_NO_THROW(Free(session));
      EXPECT_EQ(calls, 1);
      // The child is deleted even though the handler threw.
      EXPECT_EQ(gChildrenDeleted, 1);
      EXPECT_EQ(gSessionsDeleted, 1);
    }
  }
}

}  // namespace
}  // namespace korvella
