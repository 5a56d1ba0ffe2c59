// The form base: creation from the form resources (and when none is needed), showing, hiding and releasing on the
// session's stack, the session a form works for (kept only while that session lives), and the form's events.
#include "Lib/forms/KVBaseForm.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Lib/core/KVGlobal.h"
#include "Lib/server/KVApplication.h"
#include "platform/classes/FormReader.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Resources.h"

namespace korvella::test {
namespace {

// Session pointer read and written by the two hooks installed in SetUp. Tests also assign it
// directly to choose which session the current "request" runs for. TearDown resets it so that no
// test sees another test's session.
thread_local TKVApplication* tSession = nullptr;
// Handler calls are recorded here in the order they happen. SetUp clears it, so each comparison
// sees only the events of its own test.
std::vector<std::string> gEvents;

// The class name matches the key of the only kForms entry, so CreateForm finds that definition.
// The definition supplies the form's Name and ConnectionMode and binds its OnCreate to
// FormCreated.
class TGreetingForm : public TKVBaseForm {
 public:
  KV_CLASS(TGreetingForm, TKVBaseForm)
  void FormCreated(TObject*) {
    // The record includes the streamed Name and ConnectionMode. An expected "created Greeting
    // secure" therefore shows that the resource was read before OnCreate fired.
    gEvents.push_back("created " + Name() + (ConnectionMode == cmSecure ? " secure" : " any"));
  }
  // The resource line "OnCreate = FormCreated" names this method, so the form can resolve it while
  // reading.
  KV_PUBLISHED_METHOD(FormCreated)
};

// A form of a class that is its own end class: it needs no resource.
class TEndForm : public TKVBaseForm {
 public:
  KV_CLASS(TEndForm, TKVBaseForm)
  TClass EndFormClassType() const override { return &StaticClass(); }
};

// This class has no entry in kForms and does not override EndFormClassType. Outside design time,
// creating it is expected to raise EResNotFound.
class TLostForm : public TKVBaseForm {
 public:
  KV_CLASS(TLostForm, TKVBaseForm)
};

// Resources are looked up by class name. The text is a streamed form definition naming the object,
// one property and the event binding.
constexpr TResourceBlob kForms[] = {
    {"TGreetingForm", "object Greeting: TGreetingForm\n  ConnectionMode = cmSecure\n  OnCreate = FormCreated\nend\n"},
};
constexpr std::string_view kFormModule = "KVBaseFormTest";

class KVBaseFormTest : public ::testing::Test {
 protected:
  // Done once per suite. The blobs are registered under kFormModule and that module is then added
  // to the form resource search. TearDownTestSuite only removes it from that search.
  static void SetUpTestSuite() {
    RegisterResourceModule(kFormModule, kForms);
    AddFormResourceModule(kFormModule);
  }
  static void TearDownTestSuite() { RemoveFormResourceModule(kFormModule); }

  void SetUp() override {
    gEvents.clear();
    // Sessions are routed through the test's thread-local variable so that each test controls what
    // the form sees as its current session.
    GSetWebApplicationThreadVar = [](TKVApplication* ASession) { tSession = ASession; };
    GGetWebApplicationThreadVar = [] { return tSession; };
  }
  void TearDown() override {
    tSession = nullptr;
    GSetWebApplicationThreadVar = nullptr;
    GGetWebApplicationThreadVar = nullptr;
  }

  // Builds a session with fixed browser and client values; no test here depends on them.
  static TOwned<TKVApplication> NewSession() {
    return TOwned<TKVApplication>(
        TKVApplication::Create(TKVBrowserType{brChrome, brsNone}, "agent", "10.0.0.1", "", "", "", nullptr, ""));
  }
};

TEST_F(KVBaseFormTest, AFormIsReadFromItsResourceBeforeOnCreateFires) {
  auto owner = TComponent::Create<TComponent>();
  TKVBaseForm* form = TKVBaseForm::CreateForm(&TGreetingForm::StaticClass(), owner.get());
  EXPECT_EQ(form->Name(), "Greeting");
  EXPECT_EQ(form->Owner(), owner.get());
  EXPECT_EQ(gEvents, std::vector<std::string>{"created Greeting secure"});
}

TEST_F(KVBaseFormTest, AFormNeedsAResourceUnlessItsClassEndsTheChainOrItIsDesigned) {
  auto designer = TComponent::Create<TComponent>();
  designer->SetDesigning(true);
  const struct {
    const char* Name;
    TClass Class;
    bool Designing;
    const char* Error;
  } cases[] = {
      {"own end class", &TEndForm::StaticClass(), false, nullptr},
      {"no resource", &TLostForm::StaticClass(), false, "TLostForm not found."},
      {"no resource, designed", &TLostForm::StaticClass(), true, nullptr},
  };
  for (const auto& c : cases) {
    auto owner = TComponent::Create<TComponent>();
    // In the designed case the form's owner is a component in design state, which lifts the need
    // for a resource.
    TComponent* parent = c.Designing ? designer.get() : owner.get();
    // The count is taken first so the test can show that a form whose creation threw is not left
    // among its owner's components.
    const int before = parent->ComponentCount();
    if (c.Error == nullptr) {
      // A form that was created stays owned by parent, so the count check is skipped for
      // successes.
      EXPECT_NE(TKVBaseForm::CreateForm(c.Class, parent), nullptr) << c.Name;
      continue;
    }
    try {
      TKVBaseForm::CreateForm(c.Class, parent);
      ADD_FAILURE() << c.Name << ": no exception";
    } catch (const EResNotFound& E) {
      EXPECT_EQ(E.Message, c.Error) << c.Name;
    }
    EXPECT_EQ(parent->ComponentCount(), before) << c.Name << ": the failed form is freed";
  }
}

// Show pushes an entry each time, even for a form already on the stack: first, second, first gives
// 3. Hide(first) removes both of first's entries, leaving second alone as the active form.
TEST_F(KVBaseFormTest, ShowHideAndReleaseWorkOnTheSessionsStack) {
  TOwned<TKVApplication> session = NewSession();
  tSession = session.get();
  auto* first = TComponent::Create<TEndForm>(session.get());
  auto* second = TComponent::Create<TEndForm>(session.get());
  first->Show();
  second->Show();
  first->Show();
  EXPECT_EQ(session->GetActiveFormCount(), 3);
  first->Hide();
  EXPECT_EQ(session->GetActiveForm(), second);
  EXPECT_EQ(session->GetActiveFormCount(), 1);

  // A second Release of the same form is expected to add nothing: the released count stays 1.
  second->Release();
  second->Release();
  EXPECT_TRUE(second->Released());
  EXPECT_EQ(session->GetActiveForm(), nullptr);
  EXPECT_EQ(session->GetReleasedFormCount(), 1);
  // After the released form is freed, the session still holds first, so one form remains.
  session->FreeReleasedForms();
  EXPECT_EQ(session->GetFormCount(), 1);
}

TEST_F(KVBaseFormTest, AFormKeepsItsSessionOnlyWhileTheSessionLives) {
  TOwned<TKVApplication> session = NewSession();
  TOwned<TKVApplication> another = NewSession();
  auto form = TComponent::Create<TEndForm>();
  // With no current session the hook returns null, so the form has none.
  EXPECT_EQ(form->GetWebApplication(), nullptr) << "outside a request";
  tSession = session.get();
  form->Show();
  EXPECT_EQ(session->GetActiveForm(), form.get());
  tSession = another.get();
  // Show fetched the session, and the form keeps it even after the current session changes to
  // another.
  EXPECT_EQ(form->GetWebApplication(), session.get()) << "kept once fetched";

  tSession = nullptr;
  // Freeing the session must make the form forget it. The next call then answers null instead of
  // the stale pointer.
  session.reset();
  EXPECT_EQ(form->GetWebApplication(), nullptr);
  // The form's destructor must run without touching the session freed above.
  form.reset();  // must not reach the freed session

  auto designer = TComponent::Create<TComponent>();
  designer->SetDesigning(true);
  tSession = another.get();
  // A form owned by a designing component reports no session, even while one is current.
  EXPECT_EQ(TComponent::Create<TEndForm>(designer.get())->GetWebApplication(), nullptr) << "while designing";
}

TEST_F(KVBaseFormTest, TheFormsEventsFireAndAFailingOnDestroyDoesNotStopTheFree) {
  auto designer = TComponent::Create<TComponent>();
  designer->SetDesigning(true);
  // The same steps run once at run time (no owner) and once at design time.
  for (TComponent* owner : {static_cast<TComponent*>(nullptr), designer.get()}) {
    TOwned<TEndForm> form(TComponent::Create<TEndForm>(owner));
    // The designer owns the designed form and frees it, so the local owner gives up ownership
    // here.
    if (owner != nullptr) form.release();  // the designer frees it
    // The designed form is the designer's only component, hence index 0.
    TKVBaseForm* f = owner != nullptr ? static_cast<TKVBaseForm*>(designer->Components(0)) : form.get();
    f->OnCreate = [](TObject*) { gEvents.push_back("create"); };
    f->OnAfterRender = [](TObject*) { gEvents.push_back("render"); };
    f->DoCreate();
    f->DoAfterRender();
  }
  // Three entries, not four: DoAfterRender fired in both passes, but DoCreate fired only at run
  // time.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"create", "render", "render"})) << "no OnCreate while designing";

  gEvents.clear();
  auto form = TComponent::Create<TEndForm>();
  // The handler throws on purpose. The reset below must still complete, and no exception may leave
  // it.
  form->OnDestroy = [](TObject*) {
    gEvents.push_back("destroy");
    throw std::runtime_error("handler failed");
  };
  form.reset();
  EXPECT_EQ(gEvents, std::vector<std::string>{"destroy"});
}

}  // namespace
}  // namespace korvella::test

namespace korvella::test {
namespace {

TEST(KVTextToHTMLStringLiteralTest, KeepsWordCharactersAndWritesEveryOtherCodePointAsAReference) {
  const struct {
    std::string_view Text;
    std::string_view Expected;
  } cases[] = {
      {"x=1&y", "x&#61;1&#38;y"},
      {"a b", "a&#32;b"},
      {"A-Z_a.z,09", "A-Z_a.z,09"},
      {"\"<'>", "&#34;&#60;&#39;&#62;"},
      {"\r\n", "&#13;&#10;"},
      {"\xC3\xA9t\xC3\xA9", "&#233;t&#233;"},            // two-byte characters are one reference each
      {"\xE2\x82\xAC", "&#8364;"},                         // three bytes
      {"\xF0\x9F\x98\x80", "&#128512;"},                   // four bytes, beyond the 16-bit range
      {"\xC3", "&#195;"},                                  // a sequence cut short: the byte itself
      {"\xE2\x82", "&#226;&#130;"},
      {"\xED\xA0\x80", "&#237;&#160;&#128;"},              // an encoded surrogate is no character
  };
  // Word characters and the punctuation in the third case pass through; every other code point
  // becomes a decimal reference. Example: C3 A9 decodes as ((0xC3 & 0x1F) << 6) | (0xA9 & 0x3F) =
  // 3·64 + 41 = 233. Bytes that do not form a whole valid sequence, including an encoded
  // surrogate, are each written as their own byte value.
  for (const auto& c : cases) EXPECT_EQ(TKVBaseForm::TextToHTMLStringLiteral(c.Text), c.Expected) << c.Text;
}

}  // namespace
}  // namespace korvella::test
