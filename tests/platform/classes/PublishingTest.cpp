// How classes publish their members: slot numbers that every translation unit agrees on, nested registered classes,
// the access KV_CLASS leaves, defaults taken from the class's prototype, integer types of their own, and the owning
// handle of a component made without owner.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/classes/FormReader.h"
#include "platform/classes/FormWriter.h"
#include "platform/classes/TypInfo.h"
#include "tests/platform/classes/PublishingTestClasses.h"

namespace korvella::test {
namespace {

// Names are collected in AllProps order, so the tests below also check that an inherited Tag comes
// before the class's own members.
std::vector<std::string> PropNames(TClass AClass) {
  std::vector<std::string> names;
  for (const TPropInfo* prop : AClass->AllProps) names.emplace_back(prop->Name);
  return names;
}

// ---- slots ---------------------------------------------------------------------------------------------------------

TEST(PublishingTest, OneClassHasTheSameSlotNumbersInEveryTranslationUnit) {
  // Computed at compile time; SlotsSeenByTheOtherUnit returns the same list computed in another
  // translation unit, and the two must match.
  constexpr auto slots = PublishedSlots<TSlotProbe>();
  const std::vector<int> here(slots.begin(), slots.end());
  EXPECT_EQ(here.size(), 4u);
  EXPECT_EQ(here, SlotsSeenByTheOtherUnit());
}

TEST(PublishingTest, ANestedRegisteredClassDropsNothingOfItsEnclosingClass) {
  // Third is listed even though it is private (see the static_assert below), so publishing does
  // not depend on access.
  EXPECT_EQ(PropNames(&TSlotProbe::StaticClass()), (std::vector<std::string>{"Tag", "First", "Second", "Third"}));
  ASSERT_NE(FindMethodInfo(&TSlotProbe::StaticClass(), "Handler"), nullptr);
  EXPECT_EQ(PropNames(&TSlotProbe::TInner::StaticClass()), std::vector<std::string>{"Label"});
  EXPECT_EQ(TSlotProbe::TInner::StaticClass().Parent, &TPersistent::StaticClass());
}

// These concepts are satisfied only if the member can be reached from outside the class, which
// lets a static_assert check access.
template <class T>
concept HasPublicCount = requires(T r) { r.Count; };
template <class T>
concept HasPublicThird = requires(T p) { p.Third; };

struct TOpenRecord : TPersistent {
  KV_CLASS(TOpenRecord, TPersistent)
  int Count = 0;
  KV_PUBLISHED_VAR(Count)
};

TEST(PublishingTest, KVClassLeavesTheAccessAsItFoundIt) {
  // In a struct the members after KV_CLASS stay public; in TSlotProbe a private section stays private.
  static_assert(HasPublicCount<TOpenRecord>);
  static_assert(!HasPublicThird<TSlotProbe>);
  EXPECT_EQ(PropNames(&TOpenRecord::StaticClass()), std::vector<std::string>{"Count"});
}

// ---- defaults ------------------------------------------------------------------------------------------------------

enum TShade : std::int32_t {};
// Gives TShade a type of its own, so its property reports the name TShade instead of being treated
// as a plain integer.
KV_INTEGER_TYPE(TShade)

// Defaults come from a member initialiser, from InitControl and from an object InitControl makes.
class TDefaultsProbe : public TComponent {
 public:
  KV_CLASS(TDefaultsProbe, TComponent)
  int Width = 24;
  std::string Caption;
  TShade Shade{0x102030};
  int Position = 0;
  // FLevel exists only once InitControl has run, so Level reads and writes the object InitControl
  // made.
  int GetLevel() const { return *FLevel; }
  void SetLevel(int AValue) { *FLevel = AValue; }
  KV_PUBLISHED_VAR(Width)
  KV_PUBLISHED_VAR(Caption)
  KV_PUBLISHED_VAR(Shade)
  KV_PUBLISHED_PROP(Level, GetLevel, SetLevel)
  KV_PUBLISHED_VAR(Position, kvAlwaysStored)

 protected:
  // The prototype also runs this, so it holds Caption OK and Level 3, and a fresh probe that still
  // has these values writes neither.
  void InitControl() override {
    inherited::InitControl();
    Caption = "OK";
    FLevel = std::make_unique<int>(3);
  }

 private:
  std::unique_ptr<int> FLevel;
};

// The same members in a class that makes no prototype.
class TUnprototyped : public TDefaultsProbe {
 public:
  KV_CLASS(TUnprototyped, TDefaultsProbe)
  KV_WITHOUT_PROTOTYPE
};

class DefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterClasses({&TDefaultsProbe::StaticClass(), &TUnprototyped::StaticClass()});
    // Maps only shDusk to and from 0x102030; any other value makes the converter return false, so
    // Shade = TShade{7} is written as the number 7.
    RegisterIntegerConsts(
        "TShade",
        [](std::string_view AIdent, std::int64_t& AValue) {
          if (AIdent != "shDusk") return false;
          AValue = 0x102030;
          return true;
        },
        [](std::int64_t AValue, std::string& AIdent) {
          if (AValue != 0x102030) return false;
          AIdent = "shDusk";
          return true;
        });
  }
  void TearDown() override {
    UnRegisterClass(&TDefaultsProbe::StaticClass());
    UnRegisterClass(&TUnprototyped::StaticClass());
    // Replaces the TShade converters with default-constructed ones, so later tests do not see
    // shDusk.
    RegisterIntegerConsts("TShade", TIdentToInt(), TIntToIdent());
  }
  // Drops the header line and everything from the last end onward; for example, "object Probe:
  // TDefaultsProbe\n  Width = 30\nend\n" gives "  Width = 30\n".
  static std::string Body(TComponent* AComponent) {
    const std::string text = WriteComponentToText(AComponent);
    const std::size_t first = text.find('\n') + 1;
    return text.substr(first, text.rfind("end") - first);
  }
};

TEST_F(DefaultsTest, WhatEqualsThePrototypeIsLeftOutWhateverSetTheDefault) {
  struct TCase {
    const char* Name;
    void (*Change)(TDefaultsProbe&);
    const char* Written;
  };
  const TCase cases[] = {
      {"untouched", [](TDefaultsProbe&) {}, ""},
      {"member initialiser", [](TDefaultsProbe& p) { p.Width = 30; }, "  Width = 30\n"},
      {"set by InitControl", [](TDefaultsProbe& p) { p.Caption = "Cancel"; }, "  Caption = 'Cancel'\n"},
      {"kept by an object InitControl made", [](TDefaultsProbe& p) { p.SetLevel(4); }, "  Level = 4\n"},
      {"changed and changed back", [](TDefaultsProbe& p) { p.Width = 30, p.Width = 24; }, ""},
      {"integer type without its identifier", [](TDefaultsProbe& p) { p.Shade = TShade{7}; }, "  Shade = 7\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwned<TDefaultsProbe> probe = TComponent::Create<TDefaultsProbe>();
    probe->SetName("Probe");
    // In the changed-and-changed-back case the comma operator sets Width to 30 and then 24;
    // nothing is written, so the writer compares values with the prototype and does not track
    // changes.
    c.Change(*probe);
    EXPECT_EQ(Body(probe.get()), std::string(c.Written) + "  Position = 0\n") << "always-stored Position follows";
    // Reading the text back and writing it again must give the same text, so every value omitted
    // as a default is restored by the reader.
    TOwned<TComponent> back(ReadComponentFromText(WriteComponentToText(probe.get())));
    EXPECT_EQ(WriteComponentToText(back.get()), WriteComponentToText(probe.get()));
  }
}

TEST_F(DefaultsTest, AClassWithoutPrototypeIsWrittenWhole) {
  TOwned<TUnprototyped> probe = TComponent::Create<TUnprototyped>();
  probe->SetName("Probe");
  EXPECT_EQ(ClassPrototype(&TUnprototyped::StaticClass()), nullptr);
  // With no prototype, Tag and every default are written in declaration order, and Shade is
  // written through the int-to-identifier converter as shDusk.
  EXPECT_EQ(Body(probe.get()), "  Tag = 0\n  Width = 24\n  Caption = 'OK'\n  Shade = shDusk\n  Level = 3\n"
                               "  Position = 0\n");
}

TEST_F(DefaultsTest, AnIntegerTypeIsNamedByItsTypeWithoutATypeString) {
  const TPropInfo* shade = FindPropInfo(&TDefaultsProbe::StaticClass(), "Shade");
  ASSERT_NE(shade, nullptr);
  EXPECT_EQ(shade->Kind, pkInteger);
  EXPECT_EQ(shade->TypeName, "TShade");
  TOwned<TComponent> read(ReadComponentFromText("object Probe: TDefaultsProbe\n  Shade = shDusk\n  Width = 9\nend\n"));
  EXPECT_EQ(static_cast<TDefaultsProbe*>(read.get())->Shade, TShade{0x102030});
}

// Runs outside DefaultsTest, and a second call returns the same pointer, so the prototype is made
// once and then reused.
TEST(PrototypeTest, APrototypeIsMadeOnceAndKnowsItIsOne) {
  const TObject* first = ClassPrototype(&TDefaultsProbe::StaticClass());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ClassPrototype(&TDefaultsProbe::StaticClass()), first);
  EXPECT_TRUE(static_cast<const TComponent*>(first)->IsPrototype());
  EXPECT_EQ(static_cast<const TDefaultsProbe*>(first)->Caption, "OK");
  EXPECT_EQ(ClassPrototype(nullptr), nullptr);
}

// ---- owning handles --------------------------------------------------------------------------------------------------

TEST(CreateTest, AComponentWithoutOwnerComesInAnOwningHandle) {
  static_assert(std::is_same_v<decltype(TComponent::Create<TDefaultsProbe>()), TOwned<TDefaultsProbe>>);
  // Passing nullptr explicitly still yields an owning handle; only a real owner, as in the next
  // lines, gives a plain pointer that the owner holds.
  static_assert(std::is_same_v<decltype(TComponent::Create<TDefaultsProbe>(nullptr)), TOwned<TDefaultsProbe>>);
  TOwned<TDefaultsProbe> owner = TComponent::Create<TDefaultsProbe>();
  TDefaultsProbe* owned = TComponent::Create<TDefaultsProbe>(owner.get());
  EXPECT_EQ(owned->Owner(), owner.get());
  EXPECT_FALSE(owned->IsPrototype());
}

}  // namespace
}  // namespace korvella::test
