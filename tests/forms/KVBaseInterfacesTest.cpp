// Capability interfaces: GUIDs, and which objects answer for which interface (by what their class declares, not
// by what it implements).
#include "Lib/forms/KVBaseInterfaces.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Lib/forms/KVBaseHTMLInterfaces.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "tests/forms/KVControlTestSupport.h"

namespace korvella::test {
namespace {

// Pairs an interface's name with its IID. The name labels failures and is the key looked up in a
// case's Declared set.
struct TNamedIID {
  const char* Name;
  TGUID IID;
};

// Every interface the tests below check, one entry each.
const std::vector<TNamedIID> kAllInterfaces = {
    {"IKVBaseComponent", IKVBaseComponent::IID},
    {"IKVBaseControl", IKVBaseControl::IID},
    {"IKVTabOrder", IKVTabOrder::IID},
    {"IKVInputControl", IKVInputControl::IID},
    {"IKVSubmitControl", IKVSubmitControl::IID},
    {"IKVBaseContainer", IKVBaseContainer::IID},
    {"IKVInvisibleControlRenderer", IKVInvisibleControlRenderer::IID},
    {"IKVSubmitInvisible", IKVSubmitInvisible::IID},
    {"IKVUpdateNotified", IKVUpdateNotified::IID},
    {"IKVMultiInputControl", IKVMultiInputControl::IID},
    {"IKVFreeNotification", IKVFreeNotification::IID},
    {"IKVRequieresFormRender", IKVRequieresFormRender::IID},
    {"IKVBaseHTMLComponent", IKVBaseHTMLComponent::IID},
    {"IKVBaseHTMLControl", IKVBaseHTMLControl::IID},
    {"IKVHTML40Component", IKVHTML40Component::IID},
    {"IKVHTML40Control", IKVHTML40Control::IID},
    {"IKVHTML40Container", IKVHTML40Container::IID},
    {"IKVHTML40Form", IKVHTML40Form::IID},
    {"IKVInputControl40", IKVInputControl40::IID},
};

// StringToGUID is constexpr, so the first three fields are checked at compile time. D4 holds the
// last two groups as eight bytes in string order. The lower-case string must parse to the same
// GUID.
TEST(KVGUIDTest, ParsesEveryPartInEitherCase) {
  constexpr TGUID upper = StringToGUID("{EE4CD538-27DB-471D-B0CF-0F22BE429461}");
  static_assert(upper.D1 == 0xEE4CD538u && upper.D2 == 0x27DB && upper.D3 == 0x471D);
  const std::array<std::uint8_t, 8> tail = {0xB0, 0xCF, 0x0F, 0x22, 0xBE, 0x42, 0x94, 0x61};
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), upper.D4));
  EXPECT_EQ(upper, StringToGUID("{ee4cd538-27db-471d-b0cf-0f22be429461}"));
  EXPECT_EQ(upper, IKVBaseComponent::IID);
}

// Compares each pair once (j starts after i) and names both interfaces on a clash.
TEST(KVGUIDTest, EveryInterfaceHasItsOwnGUID) {
  for (std::size_t i = 0; i < kAllInterfaces.size(); ++i)
    for (std::size_t j = i + 1; j < kAllInterfaces.size(); ++j)
      EXPECT_FALSE(kAllInterfaces[i].IID == kAllInterfaces[j].IID)
          << kAllInterfaces[i].Name << " and " << kAllInterfaces[j].Name;
}

// ---- what each kind of object answers for ----------------------------------------------------------------------

struct TSupportsCase {
  const char* Kind;
  std::function<TComponent*(TComponent* AOwner)> Make;
  // Names of the interfaces the object is expected to support. Any interface not named here must
  // be refused.
  std::set<std::string> Declared;
};

const std::vector<TSupportsCase> kSupportsCases = {
    {"plain component", [](TComponent* o) { return Make<TComponent>(o); }, {}},
    {"asynchronous page component",
     [](TComponent* o) { return Make<TKVBaseHTML40Component>(o); },
     {"IKVBaseComponent", "IKVBaseHTMLComponent", "IKVHTML40Component"}},
    // Implements the input operations but declares no input interface.
    {"HTML control base",
     [](TComponent* o) { return Make<TTestHTMLControl>(o); },
     {"IKVBaseComponent", "IKVBaseControl", "IKVTabOrder", "IKVBaseHTMLComponent", "IKVBaseHTMLControl"}},
    // Implements the input and submit operations but declares neither.
    {"library control without input",
     [](TComponent* o) { return Make<TTestLabel>(o); },
     {"IKVBaseComponent", "IKVBaseControl", "IKVTabOrder", "IKVBaseHTMLComponent", "IKVBaseHTMLControl",
      "IKVHTML40Component", "IKVHTML40Control"}},
    {"input and submit control",
     [](TComponent* o) { return Make<TTestEdit>(o); },
     {"IKVBaseComponent", "IKVBaseControl", "IKVTabOrder", "IKVBaseHTMLComponent", "IKVBaseHTMLControl",
      "IKVHTML40Component", "IKVHTML40Control", "IKVInputControl", "IKVInputControl40", "IKVSubmitControl"}},
    {"container",
     [](TComponent* o) { return Make<TTestContainer>(o); },
     {"IKVBaseContainer", "IKVHTML40Container", "IKVFreeNotification"}},
};

// For every case and every interface, SupportsInterface must be true exactly when the name is in
// Declared. Missing interfaces are therefore checked as strictly as present ones.
TEST(KVSupportsTest, AnswersByWhatTheClassDeclares) {
  for (const TSupportsCase& c : kSupportsCases) {
    TFreeList keep;
    TComponent* owner = keep.Keep(Make<TComponent>(nullptr));
    TComponent* object = c.Make(owner);
    for (const TNamedIID& i : kAllInterfaces)
      EXPECT_EQ(SupportsInterface(object, i.IID), c.Declared.count(i.Name) == 1) << c.Kind << ": " << i.Name;
  }
}

TEST(KVSupportsTest, BooleanTestsAndAccessorsAgreeWithTheDeclarations) {
  TFreeList keep;
  TComponent* owner = keep.Keep(Make<TComponent>(nullptr));
  TTestEdit* edit = Make<TTestEdit>(owner);
  TTestLabel* label = Make<TTestLabel>(owner);
  TTestContainer* container = Make<TTestContainer>(owner);

  // The label implements the input and submit operations but declares neither, so the predicates
  // and accessors answer no for it.
  EXPECT_TRUE(isInputControl(edit));
  EXPECT_TRUE(isSubmitControl(edit));
  EXPECT_FALSE(isInputControl(label));
  EXPECT_FALSE(isSubmitControl(label));
  EXPECT_EQ(InputInterface(label), nullptr);
  EXPECT_EQ(SubmitInterface(label), nullptr);
  EXPECT_EQ(InputControl40Interface(label), nullptr);
  EXPECT_TRUE(isBaseControl(label));
  EXPECT_TRUE(isBaseContainer(container));
  EXPECT_FALSE(RequiresUpdateNotification(container));

  // Through any interface the object is the same.
  EXPECT_EQ(BaseComponentInterface(edit)->InterfaceInstance(), edit);
  EXPECT_EQ(BaseContainerInterface(container)->InterfaceInstance(), container);
  EXPECT_EQ(dynamic_cast<TComponent*>(HTML40ControlInterface(edit)), edit);
  IKVSubmitControl* submit = nullptr;
  // GetKVInterface reports success and fills its out parameter with the same pointer
  // SubmitInterface returns.
  EXPECT_TRUE(GetKVInterface(edit, submit));
  EXPECT_EQ(submit, SubmitInterface(edit));
}

TEST(KVSupportsTest, NullAndUnknownAnswerNo) {
  for (const TNamedIID& i : kAllInterfaces) EXPECT_FALSE(SupportsInterface(nullptr, i.IID)) << i.Name;
  TFreeList keep;
  TTestEdit* edit = keep.Keep(Make<TTestEdit>(nullptr));
  // A GUID that no interface uses must be refused even by an object that supports many.
  EXPECT_FALSE(SupportsInterface(edit, StringToGUID("{00000000-0000-0000-0000-000000000001}")));

  EXPECT_FALSE(isBaseComponent(nullptr));
  EXPECT_FALSE(isBaseControl(nullptr));
  EXPECT_FALSE(isBaseContainer(nullptr));
  EXPECT_FALSE(isInputControl(nullptr));
  EXPECT_FALSE(isSubmitControl(nullptr));
  EXPECT_FALSE(RequiresUpdateNotification(nullptr));
  EXPECT_EQ(BaseComponentInterface(nullptr), nullptr);
  EXPECT_EQ(BaseControlInterface(nullptr), nullptr);
  EXPECT_EQ(BaseContainerInterface(nullptr), nullptr);
  EXPECT_EQ(InputInterface(nullptr), nullptr);
  EXPECT_EQ(SubmitInterface(nullptr), nullptr);
  EXPECT_EQ(MultiInputInterface(nullptr), nullptr);
  EXPECT_EQ(TabOrderInterface(nullptr), nullptr);
  EXPECT_EQ(FreeNotificationInterface(nullptr), nullptr);
  EXPECT_EQ(UpdateNotifiedInterface(nullptr), nullptr);
  EXPECT_EQ(BaseHTMLControlInterface(nullptr), nullptr);
  EXPECT_EQ(BaseHTMLComponentInterface(nullptr), nullptr);
  EXPECT_EQ(InputControl40Interface(nullptr), nullptr);
  EXPECT_EQ(HTML40ControlInterface(nullptr), nullptr);
  EXPECT_EQ(HTML40ContainerInterface(nullptr), nullptr);
  EXPECT_EQ(HTML40FormInterface(nullptr), nullptr);
  EXPECT_EQ(HTML40ComponentInterface(nullptr), nullptr);

  // input starts out non-null, so the next check proves the failed lookup clears the out parameter
  // rather than leaving it untouched.
  IKVInputControl* input = InputInterface(edit);
  EXPECT_FALSE(GetKVInterface(static_cast<TObject*>(nullptr), input));
  EXPECT_EQ(input, nullptr);
}

}  // namespace
}  // namespace korvella::test

// ---- the remembered answers ----------------------------------------------------------------------------------------

namespace korvella::test {
namespace {

// The same interface lies at another offset in each of these classes (more bases in front of it).
class TOffsetProbeA : public TTestEdit {
 public:
  KV_CLASS(TOffsetProbeA, TTestEdit)
};
// Placed as the first base of TOffsetProbeB, this polymorphic 40-byte base pushes the interfaces
// inherited through TOffsetProbeA to other offsets than in TOffsetProbeA itself.
struct TPadding {
  virtual ~TPadding() = default;
  char Bytes[40] = {};
};
class TOffsetProbeB : public TPadding, public TOffsetProbeA {
 public:
  KV_CLASS(TOffsetProbeB, TOffsetProbeA)
};

// Asks twice. The second call must still match dynamic_cast once the first call's answer has been
// remembered.
template <class I>
void ExpectSameAsTheTypeSearch(TObject* AObject, const char* AName) {
  EXPECT_EQ(KVInterface<I>(AObject), dynamic_cast<I*>(AObject)) << AName;
  EXPECT_EQ(KVInterface<I>(AObject), dynamic_cast<I*>(AObject)) << AName << ", asked again";
}

// Two objects of TOffsetProbeB check that a remembered answer is correct for another object of the
// same class. Probe A and probe B check that it is not reused across classes whose offsets differ.
TEST(KVInterfaceCacheTest, RememberedAnswersAgreeWithTheTypeSearchForEveryClass) {
  TFreeList keep;
  std::vector<std::pair<const char*, TObject*>> objects = {
      {"edit", keep.Keep(Make<TTestEdit>(nullptr, "Edit1"))},
      {"label", keep.Keep(Make<TTestLabel>(nullptr, "Label1"))},
      {"probe A", keep.Keep(Make<TOffsetProbeA>(nullptr, "ProbeA"))},
      {"probe B", keep.Keep(Make<TOffsetProbeB>(nullptr, "ProbeB"))},
      {"another probe B", keep.Keep(Make<TOffsetProbeB>(nullptr, "ProbeB2"))},
      {"container", keep.Keep(Make<TTestContainer>(nullptr, "Box1"))},
      {"region", keep.Keep(Make<TTestRegion>(nullptr, "Region1"))},
      {"plain component", keep.Keep(Make<TComponent>(nullptr, "Plain1"))},
  };
  for (const auto& [name, object] : objects) {
    ExpectSameAsTheTypeSearch<IKVBaseComponent>(object, name);
    ExpectSameAsTheTypeSearch<IKVBaseControl>(object, name);
    ExpectSameAsTheTypeSearch<IKVTabOrder>(object, name);
    ExpectSameAsTheTypeSearch<IKVInputControl>(object, name);
    ExpectSameAsTheTypeSearch<IKVSubmitControl>(object, name);
    ExpectSameAsTheTypeSearch<IKVBaseContainer>(object, name);
    ExpectSameAsTheTypeSearch<IKVHTML40Component>(object, name);
    ExpectSameAsTheTypeSearch<IKVHTML40Control>(object, name);
    ExpectSameAsTheTypeSearch<IKVHTML40Container>(object, name);
    ExpectSameAsTheTypeSearch<IKVInputControl40>(object, name);
  }
  // Index 3 is the first probe B: ObjectAs must agree with dynamic_cast despite the padding base.
  // Index 1 is the label, for which the test expects no TKVControl.
  EXPECT_EQ(ObjectAs<TKVControl>(objects[3].second), dynamic_cast<TKVControl*>(objects[3].second));
  EXPECT_EQ(ObjectAs<TKVControl>(objects[1].second), nullptr);
  EXPECT_EQ(ObjectAs<TKVControl>(static_cast<TObject*>(nullptr)), nullptr);
}

}  // namespace
}  // namespace korvella::test
