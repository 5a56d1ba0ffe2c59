// The kept style text of a font: asked for fonts one after the other, each differing from the one before in one
// thing its text is made of, it must answer each with that font's own text, never the text kept from before.
#include "Lib/forms/KVFontStyleText.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvella {
namespace {

// One font of the sequence: the first font with one thing changed, written for a browser.
struct TFontStep {
  const char* Change;
  TKVBrowser Browser;
  std::function<void(TKVFont&)> Edit;
};

std::unique_ptr<TKVFont> Made(const TFontStep& AStep) {
  auto font = std::make_unique<TKVFont>(clNone, true, "Arial", "", "", 10, TFontStyles());
  AStep.Edit(*font);
  return font;
}

const std::vector<TFontStep>& Steps() {
  const auto none = [](TKVFont&) {};
  static const std::vector<TFontStep> steps = {
      {"the first font", brChrome, none},
      {"the same font again", brChrome, none},
      {"another browser's form of the text", brIE, none},
      {"back to the first form", brChrome, none},
      {"size", brChrome, [](TKVFont& f) { f.SetSize(12); }},
      {"name", brChrome, [](TKVFont& f) { f.SetFontName("Verdana"); }},
      {"a name only in letter case", brChrome, [](TKVFont& f) { f.SetFontName("ARIAL"); }},
      {"family", brChrome, [](TKVFont& f) { f.SetFontFamily("sans-serif"); }},
      {"variant", brChrome, [](TKVFont& f) { f.SetFontVariant("small-caps"); }},
      {"bold", brChrome, [](TKVFont& f) { f.SetStyle(TFontStyles{fsBold}); }},
      {"italic and underlined", brChrome, [](TKVFont& f) { f.SetStyle(TFontStyles{fsItalic, fsUnderline}); }},
      {"a colour", brChrome, [](TKVFont& f) { f.SetColor(clRed); }},
      {"another colour", brChrome, [](TKVFont& f) { f.SetColor(clBlue); }},
      {"turned off", brChrome, [](TKVFont& f) { f.SetEnabled(false); }},
      {"turned on again", brChrome, none},
  };
  return steps;
}

TEST(KVFontStyleTextTest, EachFontGetsItsOwnTextWhateverWasKeptBefore) {
  TKVFontStyleText kept;
  for (const TFontStep& s : Steps()) {
    SCOPED_TRACE(s.Change);
    const std::unique_ptr<TKVFont> font = Made(s);
    EXPECT_EQ(kept.For(*font, s.Browser), font->FontToStringStyle(s.Browser));
  }
}

// A font changed in place after its text was kept is not answered from what was kept for it.
TEST(KVFontStyleTextTest, AFontChangedInPlaceGetsItsNewText) {
  TKVFontStyleText kept;
  TKVFont font(clNone, true, "Arial", "", "", 10, TFontStyles());
  const std::string before = kept.For(font, brChrome);
  font.SetSize(20);
  EXPECT_NE(kept.For(font, brChrome), before);
  EXPECT_EQ(kept.For(font, brChrome), font.FontToStringStyle(brChrome));
}

}  // namespace
}  // namespace korvella
