// Fonts: pixel sizes, the CSS text for each browser form with and without an inherited font, the two FONT-tag
// forms, change notification and copying, and streaming through form resources.
#include "Lib/forms/KVFont.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/classes/FormReader.h"
#include "platform/classes/FormWriter.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"

namespace korvella {
namespace {

// The settings of a font, as a value that tables can hold.
struct TFontSpec {
  // These defaults match what DefaultsAndPixelSizes checks of a default TKVFont: no colour,
  // enabled, size 10 and no style. The three name strings start empty.
  TKVColor Color = clNone;
  bool Enabled = true;
  std::string FontName;
  std::string FontFamily;
  std::string FontVariant;
  int Size = 10;
  TFontStyles Style;

  // Each call builds a new font from the spec, so a spec can sit in a table as a plain value and
  // each case gets its own font object.
  std::unique_ptr<TKVFont> Make() const {
    return std::make_unique<TKVFont>(Color, Enabled, FontName, FontFamily, FontVariant, Size, Style);
  }
};

// Covers the common case: the font is enabled, and family and variant are left empty.
TFontSpec Font(TKVColor AColor, std::string AName, int ASize, TFontStyles AStyle) {
  return TFontSpec{AColor, true, std::move(AName), "", "", ASize, AStyle};
}

TEST(KVFontTest, DefaultsAndPixelSizes) {
  TKVFont font;
  EXPECT_EQ(font.GetColor(), clNone);
  EXPECT_TRUE(font.GetEnabled());
  EXPECT_EQ(font.GetSize(), 10);
  EXPECT_TRUE(font.GetStyle().Empty());

  // Each pair is points times 96/72 with the fraction dropped toward zero. For example, 10 gives
  // 13.33, kept as 13; 8 gives 10.67, kept as 10; -1 gives -1.33, kept as -1. Zero stays zero.
  const std::vector<std::pair<int, int>> sizes = {{10, 13}, {12, 16}, {8, 10}, {7, 9}, {0, 0}, {-1, -1}, {72, 96}};
  for (const auto& [points, pixels] : sizes) {
    SCOPED_TRACE(points);
    font.SetSize(points);
    EXPECT_EQ(font.PixelSize(), pixels);
  }
}

// When Compare is empty the font is rendered on its own. Otherwise the compare font stands for
// what the text inherits, and only the settings that differ from it (plus those written
// regardless) are expected.
struct TStyleCase {
  const char* Name;
  TFontSpec Subject;
  TKVBrowser Browser;
  std::optional<TFontSpec> Compare;
  std::string Expected;
};

// Names the empty Compare so the case rows read as "no compare font".
constexpr std::nullopt_t NoCompare = std::nullopt;

TEST(KVFontTest, StyleTextPerBrowser) {
  const TFontSpec arialBoldRed = Font(clRed, "Arial", 12, {fsBold});
  // clWindowText is the colour here so the cases can show that window text writes no colour in the
  // CSS text.
  const TFontSpec decorated{clWindowText, true, "Arial", "sans-serif", "small-caps", 10,
                            {fsItalic, fsUnderline, fsStrikeOut}};
  // IE and Gecko-like browsers order the properties differently, and IE adds a space after
  // font-size. Against a compare font, Gecko drops each equal setting. IE either writes the whole
  // block without colour, or only the colour when name (in any letter case), size and style all
  // match. A disabled font writes nothing.
  const std::vector<TStyleCase> cases = {
      {"default, IE", TFontSpec(), brIE, NoCompare,
       "font-weight:normal;font-style:normal;text-decoration: none;font-size:13px; "},
      {"default, Gecko", TFontSpec(), brGecko, NoCompare,
       "font-style:normal;font-weight:normal;font-size:13px;text-decoration: none;"},
      {"bold red Arial, Gecko", arialBoldRed, brGecko, NoCompare,
       "font-style:normal;font-weight:bold;font-size:16px;font-family:Arial;text-decoration: none;color:#FF0000;"},
      {"bold red Arial against plain red Arial, Gecko", arialBoldRed, brGecko,
       Font(clRed, "Arial", 12, {}),
       "font-style:normal;font-weight:bold;text-decoration: none;"},
      {"bold red Arial, IE", arialBoldRed, brIE, NoCompare,
       "font-family:Arial;font-weight:bold;font-style:normal;text-decoration: none;font-size:16px; color:#FF0000;"},
      {"families, variant and both decorations; window text has no colour, IE", decorated, brIE, NoCompare,
       "font-family:Arial;font-weight:normal;font-style:italic;text-decoration: underline line-through;"
       "font-size:13px; font-family:sans-serif;font-variant:small-caps;"},
      {"the same, Safari", decorated, brSafari, NoCompare,
       "font-style:italic;font-weight:normal;font-size:13px;font-family:Arial;"
       "text-decoration: underline line-through;font-family:sans-serif;font-variant:small-caps;"},
      {"IE against a font matching name (any case), size and style: only the colour", arialBoldRed, brIE,
       Font(TKVColor{0}, "ARIAL", 12, {fsBold}), "color:#FF0000;"},
      {"IE against an identical font: nothing", arialBoldRed, brIE,
       Font(clRed, "Arial", 12, {fsBold}), ""},
      {"IE against another size: the whole block", arialBoldRed, brIE,
       Font(clRed, "Arial", 10, {fsBold}),
       "font-family:Arial;font-weight:bold;font-style:normal;text-decoration: none;font-size:16px; "},
      {"Gecko against another size and name: size and family, families and variant always", decorated, brGecko,
       TFontSpec{clWindowText, true, "Verdana", "", "", 12, {fsItalic, fsUnderline, fsStrikeOut}},
       "font-size:13px;font-family:Arial;font-family:sans-serif;font-variant:small-caps;"},
      {"Gecko against another name when the name is empty: no family", TFontSpec(), brGecko,
       Font(clNone, "Arial", 10, {}), ""},
      {"transparent and system colours", Font(clWebTransparent, "", 10, {}), brOpera,
       Font(clBtnFace, "", 10, {}), "color:transparent;"},
      {"system colour resolved", Font(clBtnFace, "", 10, {}), brChrome,
       Font(clNone, "", 10, {}), "color:#F0F0F0;"},
      {"disabled", TFontSpec{clRed, false, "Arial", "serif", "", 12, {fsBold}}, brIE, NoCompare, ""},
  };
  for (const TStyleCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A null compare font is passed through get() when the case has none.
    const std::unique_ptr<TKVFont> compare = c.Compare ? c.Compare->Make() : nullptr;
    EXPECT_EQ(c.Subject.Make()->FontToStringStyle(c.Browser, compare.get()), c.Expected);
  }
}

// Shared by both FONT-tag tests: the font to render and the exact markup expected.
struct TTagCase {
  const char* Name;
  TFontSpec Subject;
  std::string Expected;
};

// The face and colour attributes each carry a doubled leading space, as the expected text shows.
// Size always goes into the style attribute. The style tags nest in the order B, I, U, STRIKE
// inside the FONT element.
TEST(KVFontTest, FontTagWrapsTheTextInStyleMarkup) {
  const std::vector<TTagCase> cases = {
      {"default", TFontSpec(), "<font style=\"font-size:13px;\">text</font>"},
      {"face, colour and every style", Font(clRed, "Arial", 12, {fsBold, fsItalic, fsUnderline, fsStrikeOut}),
       "<font  face=\"Arial\"  color=\"#FF0000\" style=\"font-size:16px;\"><B><I><U><STRIKE>text</STRIKE></U></I></B>"
       "</font>"},
      {"window text writes no colour", Font(clWindowText, "", 8, {fsItalic}),
       "<font style=\"font-size:10px;\"><I>text</I></font>"},
  };
  for (const TTagCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwned<TKVHTMLTag> tag = c.Subject.Make()->FontToStringTag("text");
    // ASSERT stops the case before Render would be called on a null tag.
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->Render(), c.Expected);
  }
  // A disabled font gives no tag at all, not even one that wraps the bare text.
  EXPECT_EQ((TFontSpec{clRed, false, "Arial", "", "", 12, {}}).Make()->FontToStringTag("text"), nullptr);
}

// The older form leaves out the FONT element when size is 10 and no colour is set. Unlike the CSS
// form, it writes window text as #000000. The style tags nest as u, b, em, strike, whatever order
// the style set was built in.
TEST(KVFontTest, OlderFontTagNestsStyleTags) {
  const std::vector<TTagCase> cases = {
      {"10 points without colour: the text alone", TFontSpec(), "x"},
      {"disabled: the text alone", TFontSpec{clRed, false, "", "", "", 24, {fsBold}}, "x"},
      {"24 points bold", Font(clNone, "", 24, {fsBold}), "<font size=\"7\">\r\n  <b>x</b></font>"},
      {"colour at 10 points", Font(clRed, "", 10, {}), "<font color=\"#FF0000\">x</font>"},
      {"window text still counts as a colour here", Font(clWindowText, "", 10, {}),
       "<font color=\"#000000\">x</font>"},
      {"every style without a FONT element", Font(clNone, "", 10, {fsStrikeOut, fsItalic, fsBold, fsUnderline}),
       "\r\n<u>\r\n  <b>\r\n  <em>\r\n  <strike>x</strike></em></b></u>"},
  };
  for (const TTagCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Subject.Make()->FontToStringTag32("x")->Render(), c.Expected);
  }

  // The bands: 9 or less gives 1, 11 gives 3, 12 to 13 give 4, 14 to 17 give 5, 18 to 23 give 6,
  // 24 to 35 give 7, and 36 to 99 give 8. Both -1 and 100 give 2. Size 10 is left out because it
  // writes no FONT element.
  const std::vector<std::pair<int, int>> htmlSizes = {{-1, 2}, {0, 1},  {9, 1},  {11, 3},  {12, 4},
                                                      {13, 4}, {14, 5}, {17, 5}, {18, 6},  {23, 6},
                                                      {24, 7}, {35, 7}, {36, 8}, {99, 8},  {100, 2}};
  for (const auto& [points, htmlSize] : htmlSizes) {
    SCOPED_TRACE(points);
    // Every size here has no colour and no style, so the FONT element holds only the size
    // attribute.
    EXPECT_EQ(Font(clNone, "", points, {}).Make()->FontToStringTag32("x")->Render(),
              "<font size=\"" + std::to_string(htmlSize) + "\">x</font>");
  }
}

// Enabled, family and variant change without notifying. Colour, name, size and style each call
// OnChange once, with the font itself as sender, so four calls are expected.
TEST(KVFontTest, SettersOfColourNameSizeAndStyleNotify) {
  TKVFont font;
  std::vector<TObject*> senders;
  font.OnChange = [&](TObject* ASender) { senders.push_back(ASender); };
  font.SetEnabled(false);
  font.SetFontFamily("serif");
  font.SetFontVariant("small-caps");
  EXPECT_TRUE(senders.empty());
  font.SetColor(clRed);
  font.SetFontName("Arial");
  font.SetSize(12);
  font.SetStyle({fsBold});
  EXPECT_EQ(senders, std::vector<TObject*>(4, &font));
}

// Assign copies all seven settings but goes through the setters. Only the four notifying setters
// fire, so OnChange runs four times.
TEST(KVFontTest, AssignCopiesEverythingThroughTheSetters) {
  const TKVFont source(clRed, false, "Arial", "serif", "small-caps", 14, {fsItalic});
  TKVFont dest;
  int changes = 0;
  dest.OnChange = [&](TObject*) { ++changes; };
  dest.Assign(&source);
  EXPECT_EQ(changes, 4);
  // clRed reads back as 255, the same value the platform font holds as 0x0000FF in the next test.
  EXPECT_EQ(dest.GetColor(), 255);
  EXPECT_FALSE(dest.GetEnabled());
  EXPECT_EQ(dest.GetFontName(), "Arial");
  EXPECT_EQ(dest.GetFontFamily(), "serif");
  EXPECT_EQ(dest.GetFontVariant(), "small-caps");
  EXPECT_EQ(dest.GetSize(), 14);
  EXPECT_TRUE(dest.GetStyle() == TFontStyles{fsItalic});

  TStringList other;
  // A string list refuses to take a font, and the refusal is an EConvertError.
  EXPECT_THROW(other.Assign(&source), EConvertError);
}

// The test checks that a platform font takes colour, name, size and style from a TKVFont, and that
// a second platform font copied from the first keeps the name and size.
TEST(KVFontTest, AssignToAPlatformFontCopiesColourNameSizeAndStyle) {
  const TKVFont source(clRed, false, "Arial", "serif", "small-caps", 14, {fsItalic, fsUnderline});
  TFont font;
  font.Assign(&source);
  EXPECT_EQ(font.Color, 0x0000FF);
  EXPECT_EQ(font.Name, "Arial");
  EXPECT_EQ(font.Size, 14);
  EXPECT_TRUE(font.Style == (TFontStyles{fsItalic, fsUnderline}));
  TFont copy;
  copy.Assign(&font);
  EXPECT_EQ(copy.Name, "Arial");
  EXPECT_EQ(copy.Size, 14);
}

// A component that carries a font, as controls do.
class TFontHolder : public TComponent {
 public:
  // Registers the class's type information, which RegisterClass and the form reader need to create
  // it by name.
  KV_CLASS(TFontHolder, TComponent)
  TKVFont* GetFont() const { return FFont.get(); }
  // Publishes the font read-only, so the streamer writes and reads its settings as sub-properties
  // such as "Font.Color".
  KV_PUBLISHED_READONLY(Font, GetFont)

 protected:
  // The font is created here, so GetFont returns a usable font as soon as TComponent::Create has
  // built the holder.
  void InitControl() override {
    inherited::InitControl();
    FFont = std::make_unique<TKVFont>();
  }

 private:
  // The holder owns the font, and it goes away with the holder.
  std::unique_ptr<TKVFont> FFont;
};

TEST(KVFontTest, StreamsThroughFormResourcesWithColourIdentifiers) {
  // The colour identifiers used below, clWebRED in the written text and clBtnFace in the read
  // text, are set up here. FinalizeKVColor at the end undoes this.
  InitializeKVColor();
  // The reader finds the class from the "object Holder: TFontHolder" header only once it is
  // registered.
  RegisterClass(&TFontHolder::StaticClass());
  auto holder = TComponent::Create<TFontHolder>();
  holder->SetName("Holder");
  holder->GetFont()->SetColor(clRed);
  holder->GetFont()->SetFontName("Arial");
  holder->GetFont()->SetSize(12);
  holder->GetFont()->SetStyle({fsBold, fsUnderline});
  holder->GetFont()->SetEnabled(false);
  // Enabled is set false, away from its default, so it must be written and read back. FontFamily
  // stays empty and must not appear in the text.
  const std::string text = WriteComponentToText(holder.get());
  EXPECT_NE(text.find("Font.Color = clWebRED"), std::string::npos) << text;
  EXPECT_EQ(text.find("FontFamily"), std::string::npos) << "defaults are left out: " << text;

  auto copy = TComponent::Create<TFontHolder>();
  ReadComponentFromText(text, copy.get());
  const TKVFont& font = *copy->GetFont();
  EXPECT_EQ(font.GetColor(), 255);
  EXPECT_EQ(font.GetFontName(), "Arial");
  EXPECT_EQ(font.GetSize(), 12);
  EXPECT_TRUE(font.GetStyle() == (TFontStyles{fsBold, fsUnderline}));
  EXPECT_FALSE(font.GetEnabled());

  // A text that sets only the colour, by a system-colour identifier, is read into the existing
  // copy. The identifier must come back as the same constant.
  ReadComponentFromText("object Holder: TFontHolder\n  Font.Color = clBtnFace\nend\n", copy.get());
  EXPECT_EQ(copy->GetFont()->GetColor(), clBtnFace);
  // Unregistering and finalizing in reverse order leaves no registered class or colour table for
  // later tests.
  UnRegisterClass(&TFontHolder::StaticClass());
  FinalizeKVColor();
}

}  // namespace
}  // namespace korvella
