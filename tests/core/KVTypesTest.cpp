// The shared enumerations' name tables (what form resources store) and the style-render options.
#include "Lib/core/KVTypes.h"

#include <gtest/gtest.h>

#include <iterator>

#include "platform/rtl/Exceptions.h"

namespace korvella {
namespace {

// One row per enumeration: its table must hold Count names, with First and Last at the two ends in
// declaration order.
struct EnumTableCase {
  const TEnumInfo& Info;
  const char* TypeName;
  int Count;
  const char* First;
  const char* Last;
};

// The tables are what the form reader and writer use: a wrong count or a shifted name would store the wrong value.
TEST(KVTypesTest, EnumerationNameTablesFollowDeclarationOrder) {
  // KvEnumInfo is chosen by the type of a null pointer, so each call picks that enumeration's
  // table without needing a value.
  const EnumTableCase cases[] = {
      {KvEnumInfo(static_cast<TKVBrowser*>(nullptr)), "TKVBrowser", 15, "brUnknown", "brWAP"},
      {KvEnumInfo(static_cast<TKVBrowserSubtype*>(nullptr)), "TKVBrowserSubtype", 19, "brsNone", "brsAntgalio"},
      {KvEnumInfo(static_cast<TKVWindowOption*>(nullptr)), "TKVWindowOption", 7, "woButtons", "woFullScreen"},
      {KvEnumInfo(static_cast<TKVCursor*>(nullptr)), "TKVCursor", 17, "crAuto", "crHelp"},
      {KvEnumInfo(static_cast<TKVShowMessageType*>(nullptr)), "TKVShowMessageType", 4, "smAlert",
       "smSameWindowFrame"},
      {KvEnumInfo(static_cast<TKVTemplateLayoutHTMLTagType*>(nullptr)), "TKVTemplateLayoutHTMLTagType", 2,
       "ttKorvella", "ttBorland"},
  };
  for (const EnumTableCase& c : cases) {
    SCOPED_TRACE(c.TypeName);
    EXPECT_EQ(c.Info.TypeName, c.TypeName);
    // ASSERT stops the case here, so front and back are never read from a table of the wrong size.
    ASSERT_EQ(static_cast<int>(c.Info.Names.size()), c.Count);
    EXPECT_EQ(c.Info.Names.front(), c.First);
    EXPECT_EQ(c.Info.Names.back(), c.Last);
  }
}

TEST(KVTypesTest, BrowserNamesMatchTheirOrdinals) {
  const TEnumInfo& browsers = KvEnumInfo(static_cast<TKVBrowser*>(nullptr));
  const TEnumInfo& subtypes = KvEnumInfo(static_cast<TKVBrowserSubtype*>(nullptr));
  EXPECT_EQ(browsers.NameOf(brChrome), "brChrome");
  // IndexOf finds "brnetscape6" written in another case, so the name lookup ignores case; NameOf
  // gives the declared spelling.
  EXPECT_EQ(browsers.IndexOf("brnetscape6"), brNetscape6);
  EXPECT_EQ(subtypes.NameOf(brsIE11), "brsIE11");
  EXPECT_EQ(subtypes.IndexOf("brsKonquerer"), brsKonquerer);
}

// The seven flag names in the order the class publishes them. The checks against AllProps compare
// by position, so this order matters.
const char* const kStyleFlags[] = {"RenderSize",       "RenderPosition", "RenderFont",    "RenderZIndex",
                                   "RenderVisibility", "RenderStatus",   "RenderAbsolute"};

// Reads a flag through the published-property table instead of the field. This also checks that
// each name is published and bound to a boolean field.
bool Flag(const TKVStyleRenderOptions& AOptions, const char* AName) {
  return FindPropInfo(AOptions.ClassType(), AName)->GetOrd(&AOptions) != 0;
}
void SetFlag(TKVStyleRenderOptions& AOptions, const char* AName, bool AValue) {
  FindPropInfo(AOptions.ClassType(), AName)->SetOrd(&AOptions, AValue ? 1 : 0);
}

TEST(KVTypesTest, NewStyleRenderOptionsPublishSevenFlagsAllTrue) {
  const TKVStyleRenderOptions options;
  const auto& props = TKVStyleRenderOptions::StaticClass().AllProps;
  ASSERT_EQ(props.size(), std::size(kStyleFlags));
  for (size_t i = 0; i < props.size(); ++i) {
    SCOPED_TRACE(kStyleFlags[i]);
    EXPECT_EQ(props[i]->Name, kStyleFlags[i]);
    EXPECT_EQ(props[i]->Kind, pkBoolean);
    EXPECT_TRUE(Flag(options, kStyleFlags[i]));
    // The writer leaves out a flag that still holds its default.
    EXPECT_TRUE(props[i]->IsDefault(&options));
  }
}

TEST(KVTypesTest, AssignCopiesEachOfTheSevenFlags) {
  for (const char* cleared : kStyleFlags) {
    SCOPED_TRACE(cleared);
    TKVStyleRenderOptions source;
    // Each pass clears a different flag, so every flag is also checked being copied as false.
    SetFlag(source, cleared, false);
    TKVStyleRenderOptions target;
    // Start the target as the exact opposite, so that a flag Assign skips keeps the wrong value.
    for (const char* name : kStyleFlags) SetFlag(target, name, !Flag(source, name));

    target.Assign(&source);
    for (const char* name : kStyleFlags) EXPECT_EQ(Flag(target, name), Flag(source, name)) << name;
  }
}

TEST(KVTypesTest, AssignFromAnotherClassFallsBackToTheInheritedError) {
  TKVStyleRenderOptions target;
  target.RenderFont = false;
  const TPersistent other;
  // Assign from a plain TPersistent raises EConvertError and, as the checks below show, changes no
  // field.
  EXPECT_THROW(target.Assign(&other), EConvertError);
  EXPECT_FALSE(target.RenderFont);
  EXPECT_TRUE(target.RenderSize);
}

}  // namespace
}  // namespace korvella
