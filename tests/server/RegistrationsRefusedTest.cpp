// Registrations refused, as while an application module that the web server does not start is loading: what that
// module's units register (classes of the same names as the running application's among them) leaves the running
// application's classes, form files, server controller, main form and fixed URLs as they are; lifted, registering
// works again.
#include <gtest/gtest.h>

#include <functional>

#include "Lib/core/KVGlobal.h"
#include "Lib/forms/KVAppForm.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/classes/Classes.h"
#include "platform/classes/FormReader.h"

namespace korvella::test {

// The classes of an application, in the namespace ANamespace: the running application and the refused module each
// have them, of the same names, as two generated applications do.
#define KV_APPLICATION_CLASSES(ANamespace)                       \
  namespace ANamespace {                                         \
  class TMainForm : public TKVAppForm {                          \
   public:                                                       \
    KV_CLASS(TMainForm, TKVAppForm)                              \
  };                                                             \
  class TController : public TKVServerControllerBase {           \
   public:                                                       \
    KV_CLASS(TController, TKVServerControllerBase)               \
  };                                                             \
  }
KV_APPLICATION_CLASSES(running)
KV_APPLICATION_CLASSES(refused)

namespace {

constexpr const char* kRunningFormFile = "Running.dfm";

// Refuses registrations for its lifetime.
class TRefusal {
 public:
  TRefusal() { SetRegistrationsRefused(true); }
  ~TRefusal() { SetRegistrationsRefused(false); }
  TRefusal(const TRefusal&) = delete;
  TRefusal& operator=(const TRefusal&) = delete;
};

// Registers the running application; undoes that at the end.
class RegistrationsRefused : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFormResource(Running(), "object MainForm: TMainForm\nend\n", kRunningFormFile);
    RegisterClass(Running());
    TKVAppForm::SetAsMainForm(Running());
    TKVServerControllerBase::SetServerControllerClass(&running::TController::StaticClass());
  }
  void TearDown() override {
    SetRegistrationsRefused(false);
    RegisterFormResource(Running(), "");
    UnRegisterClass(Running());
    gMainFormClass = nullptr;
    gServerControllerClass = nullptr;
  }
  static TClass Running() { return &running::TMainForm::StaticClass(); }
};

TEST_F(RegistrationsRefused, LeaveTheRunningApplicationAsItIs) {
  const TClass other = &refused::TMainForm::StaticClass();
  struct TCase {
    const char* Name;
    std::function<void()> Register;
    std::function<bool()> Kept;
  };
  const TCase cases[] = {
      {"a class of a name taken (which would raise)", [other] { RegisterClass(other); },
       [] { return GetClass("TMainForm") == Running(); }},
      {"a class withdrawn", [] { UnRegisterClass(Running()); }, [] { return GetClass("TMainForm") == Running(); }},
      {"another form file for the class",
       [] { RegisterFormResource(Running(), "object MainForm: TMainForm\nend\n", "Refused.dfm"); },
       [] { return FormResourceName(Running()) == kRunningFormFile; }},
      {"the form file of the class of the same name",
       [other] { RegisterFormResource(other, "object MainForm: TMainForm\nend\n", "Refused.dfm"); },
       [other] { return FormResourceName(other).empty(); }},
      {"the main form", [other] { TKVAppForm::SetAsMainForm(other); }, [] { return gMainFormClass == Running(); }},
      {"the server controller's class",
       [] { TKVServerControllerBase::SetServerControllerClass(&refused::TController::StaticClass()); },
       [] { return gServerControllerClass == &running::TController::StaticClass(); }},
      {"a fixed URL", [] { TKVAppForm::SetURL(Running(), "/refused", "page"); },
       [] { return TKVAppForm::GetURL(Running()).empty(); }},
  };
  {
    const TRefusal refusal;
    for (const TCase& c : cases) {
      EXPECT_NO_THROW(c.Register()) << c.Name;
      EXPECT_TRUE(c.Kept()) << c.Name;
    }
  }
  // Lifted: a registration takes effect again.
  TKVAppForm::SetAsMainForm(other);
  EXPECT_EQ(gMainFormClass, other);
}

}  // namespace

}  // namespace korvella::test
