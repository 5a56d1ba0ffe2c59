// Colours: the named-colour table both ways, identifiers before numbers, CSS colour texts of plain, system,
// transparent and absent colours, and the identifier conversions that form resources use.
#include "Lib/forms/KVColor.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/classes/TypInfo.h"
#include "platform/rtl/Exceptions.h"

namespace korvella {
namespace {

// The table's shape is fixed: transparent first with the value -1, every identifier starting with
// "clWeb", no identifier listed twice, and every other value using only the low three bytes, as a
// plain RGB number does.
TEST(KVColorTableTest, HoldsTransparentThenTheNamedWebColours) {
  ASSERT_EQ(KVColors.size(), 143u);
  EXPECT_EQ(KVColors.front().Ident, "clWebTransparent");
  EXPECT_EQ(KVColors.front().Value, -1);
  EXPECT_EQ(KVColors.back().Ident, "clWebYELLOWGREEN");
  std::set<std::string_view> idents;
  for (const TKVColorEntry& entry : KVColors) {
    EXPECT_EQ(entry.Ident.substr(0, 5), "clWeb") << entry.Ident;
    EXPECT_TRUE(idents.insert(entry.Ident).second) << "duplicate " << entry.Ident;
    if (entry.Value != clWebTransparent) {
      // Masking with ~0xFFFFFF keeps only the top byte, so any bit left there fails the row.
      EXPECT_EQ(entry.Value & ~0xFFFFFF, 0) << entry.Ident << " is a plain colour";
    }
  }

  std::vector<std::string> listed;
  // GetKVColorValues calls the callback once per identifier, and the loop below requires the calls
  // to come in table order.
  GetKVColorValues([&](const std::string& AIdent) { listed.push_back(AIdent); });
  ASSERT_EQ(listed.size(), KVColors.size());
  for (std::size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i], KVColors[i].Ident);
}

struct TNamedColourCase {
  const char* Ident;
  const char* RGB;
};

TEST(KVColorTableTest, NamedColoursWriteTheirRGBText) {
  const std::vector<TNamedColourCase> cases = {
      {"clWebALICEBLUE", "#F0F8FF"},      {"clWebBLUE", "#0000FF"},          {"clWebRED", "#FF0000"},
      {"clWebCRIMSON", "#DC143C"},        {"clWebMEDIUMPURPLE", "#9370D8"},  {"clWebPEACHPUFF", "#FFDA89"},
      {"clWebLIGHTSLATEBLUE", "#8470FF"}, {"clWebVIOLETRED", "#D02090"},     {"clWebYELLOWGREEN", "#9ACD32"},
      {"clWebBLACK", "#000000"},          {"clWebWHITE", "#FFFFFF"},         {"clWebTransparent", "transparent"},
  };
  for (const TNamedColourCase& c : cases) {
    SCOPED_TRACE(c.Ident);
    // clNone is only a starting value that a successful lookup overwrites; ASSERT ends the row
    // when the identifier is not found, so the RGB text of an unknown name is never checked.
    TKVColor color = clNone;
    ASSERT_TRUE(IdentToKVColor(c.Ident, color));
    EXPECT_EQ(ColorToRGBString(color), c.RGB);
  }
}

// Round trip identifier, value, identifier, value; only the values are compared at the end, so the
// check also holds when KVColorToIdent answers with another identifier of the same value.
TEST(KVColorTableTest, EveryIdentifierLeadsBackToItsColour) {
  for (const TKVColorEntry& entry : KVColors) {
    SCOPED_TRACE(std::string(entry.Ident));
    TKVColor color = clNone;
    ASSERT_TRUE(IdentToKVColor(entry.Ident, color));
    EXPECT_EQ(color, entry.Value);
    std::string ident;
    ASSERT_TRUE(KVColorToIdent(entry.Value, ident));
    TKVColor back = clNone;
    ASSERT_TRUE(IdentToKVColor(ident, back));
    EXPECT_EQ(back, entry.Value);
  }
}

// Colours in tables are plain numbers; the calls make colours of them.
struct TToIdentCase {
  std::int32_t Color;
  bool Known;
  const char* Ident;
};

// The web table is searched before the platform names: 0x0000FF gives clWebRED even though clRed
// has the same value, while clBtnFace, clWindowText, clNone and clMoneyGreen, which are not in the
// table, fall through to their platform names; 0x123456 is in neither, so the call returns false
// and the identifier is not checked.
TEST(KVColorIdentTest, TableComesBeforeThePlatformNames) {
  const std::vector<TToIdentCase> cases = {
      {0xFFFFFF, true, "clWebWHITE"},        {0x0000FF, true, "clWebRED"},
      {0xFFFF00, true, "clWebAQUA"},         {0xFF00FF, true, "clWebFUCHSIA"},
      {-1, true, "clWebTransparent"},        {clBtnFace, true, "clBtnFace"},
      {clWindowText, true, "clWindowText"},  {clNone, true, "clNone"},
      {clMoneyGreen, true, "clMoneyGreen"},  {0x123456, false, ""},
  };
  for (const TToIdentCase& c : cases) {
    SCOPED_TRACE(c.Ident);
    std::string ident;
    EXPECT_EQ(KVColorToIdent(TKVColor{c.Color}, ident), c.Known);
    if (c.Known) {
      EXPECT_EQ(ident, c.Ident);
    }
  }
}

struct TFromIdentCase {
  const char* Ident;
  bool Known;
  std::int32_t Color;
};

// Lookup ignores case for table and platform names alike, and a failed lookup leaves the output
// untouched, so a colour seeded with 42 must still be 42 after an unknown or empty name.
TEST(KVColorIdentTest, IdentifiersCompareWithoutCase) {
  const std::vector<TFromIdentCase> cases = {
      {"clwebaliceblue", true, 0x00FFF8F0}, {"CLWEBRED", true, 0x0000FF},  {"clRed", true, 0x0000FF},
      {"clbtnface", true, clBtnFace},       {"clNone", true, clNone},      {"clWebTransparent", true, -1},
      {"clWebNothing", false, 0},           {"", false, 0},
  };
  for (const TFromIdentCase& c : cases) {
    SCOPED_TRACE(c.Ident);
    TKVColor color{42};
    EXPECT_EQ(IdentToKVColor(c.Ident, color), c.Known);
    EXPECT_EQ(color, c.Known ? c.Color : 42);
  }
}

TEST(KVColorIdentTest, PlatformListNamesItsSystemColours) {
  std::vector<std::string> names;
  GetColorValues([&](const std::string& AIdent) { names.push_back(AIdent); });
  for (const char* name : {"clBlack", "clWhite", "clBtnFace", "clWindowText", "clNone", "clDefault"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
    TKVColor color{0};
    EXPECT_TRUE(IdentToColor(name, color));
  }
  // The platform list starts with clBlack, and every name checked above also resolves through
  // IdentToColor.
  EXPECT_EQ(names.front(), "clBlack");
}

struct TTextCase {
  std::int32_t Color;
  const char* Text;
};

// A known value is written as its identifier, anything else as "$" and eight hex digits covering
// all four bytes, e.g. 0x123456 becomes "$00123456" and the negative 0xFF0000FF becomes
// "$FF0000FF"; StringToKVColor must read each text back to the same number.
TEST(KVColorTextTest, ColorToStringPrefersIdentifiers) {
  const std::vector<TTextCase> cases = {
      {0x123456, "$00123456"},   {0x00FF0000, "clWebBLUE"}, {-1, "clWebTransparent"},
      {clBtnFace, "clBtnFace"},  {0x7F000000, "$7F000000"}, {static_cast<std::int32_t>(0xFF0000FF), "$FF0000FF"},
  };
  for (const TTextCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(KVColorToString(TKVColor{c.Color}), c.Text);
    EXPECT_EQ(StringToKVColor(c.Text), c.Color) << "the text reads back";
  }
}

// StringToKVColor accepts "$" hex, plain decimals and identifiers in any case; any other text
// raises EConvertError with the integer-parse message.
TEST(KVColorTextTest, StringToColorReadsNumbersAndRejectsTheRest) {
  EXPECT_EQ(StringToKVColor("$00FF0000"), 0x00FF0000);
  EXPECT_EQ(StringToKVColor("255"), 255);
  EXPECT_EQ(StringToKVColor("clwebred"), 255);
  try {
    StringToKVColor("nonsense");
    // Reached only when no exception was thrown.
    FAIL() << "no conversion error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, "'nonsense' is not a valid integer value");
  }
}

// The low byte is written first, as red: 0x00010203 splits into red 03, green 02, blue 01, giving
// "#030201"; -1 writes "transparent", clNone writes nothing, and system colours are looked up in a
// fixed scheme.
TEST(KVColorTextTest, RGBStringsInRedGreenBlueOrder) {
  const std::vector<TTextCase> cases = {
      {0x00FFF8F0, "#F0F8FF"},
      {255, "#FF0000"},
      {0x00010203, "#030201"},
      {0, "#000000"},
      {-1, "transparent"},
      {clNone, ""},
      // System colours resolve through the fixed scheme.
      {clBtnFace, "#F0F0F0"},
      {clWindowText, "#000000"},
      {clWindow, "#FFFFFF"},
      {clHighlight, "#3399FF"},
      {clInfoBk, "#FFFFE1"},
      {static_cast<std::int32_t>(0xFF0000FF), "#000000"},
  };
  for (const TTextCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ColorToRGBString(TKVColor{c.Color}), c.Text);
  }
  // ColorToRGB turns a system colour into its scheme number and leaves a plain number as it is;
  // converting clBtnFace to the platform colour type and back keeps it unchanged.
  EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0);
  EXPECT_EQ(ColorToRGB(TKVColor{0x123456}), 0x123456);
  EXPECT_EQ(fromTColor(toTColor(clBtnFace)), clBtnFace);
}

// The attribute name is written as given, after a leading space, with an unquoted value; clNone
// yields an empty string, so no attribute is written at all.
TEST(KVColorTextTest, HTMLColorIsAnUnquotedAttribute) {
  EXPECT_EQ(HTMLColor(clRed, "bgcolor"), " bgcolor=#FF0000");
  EXPECT_EQ(HTMLColor(clWebTransparent, "BGColor"), " BGColor=transparent");
  EXPECT_EQ(HTMLColor(clNone, "bgcolor"), "");
}

// InitializeKVColor registers conversions under the type name "TKVColor", so values with an
// identifier are stored by name and others such as 0x123456 are not; after FinalizeKVColor both
// directions fail again.
TEST(KVColorRegistrationTest, FormResourcesStoreColoursByIdentifier) {
  InitializeKVColor();
  std::string ident;
  EXPECT_TRUE(IntConstToIdent("TKVColor", 0xFFFFFF, ident));
  EXPECT_EQ(ident, "clWebWHITE");
  EXPECT_FALSE(IntConstToIdent("TKVColor", 0x123456, ident));
  std::int64_t value = 0;
  EXPECT_TRUE(IdentToIntConst("TKVColor", "clBtnFace", value));
  EXPECT_EQ(value, clBtnFace);
  FinalizeKVColor();
  EXPECT_FALSE(IdentToIntConst("TKVColor", "clBtnFace", value));
  EXPECT_FALSE(IntConstToIdent("TKVColor", 0xFFFFFF, ident));
}

}  // namespace
}  // namespace korvella
