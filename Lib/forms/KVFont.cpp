// Font settings and their CSS and FONT-tag forms.
#include "Lib/forms/KVFont.h"

#include <cstdint>
#include <utility>

#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kItalic = "font-style:italic;";
constexpr std::string_view kNotItalic = "font-style:normal;";
constexpr std::string_view kBold = "font-weight:bold;";
constexpr std::string_view kNotBold = "font-weight:normal;";
// The decoration values start with a blank so that several can follow kDecoration in turn:
// underline with strikeout gives "text-decoration: underline line-through;".
constexpr std::string_view kDecoration = "text-decoration:";
constexpr std::string_view kUnderline = " underline";
constexpr std::string_view kLineThrough = " line-through";
constexpr std::string_view kNoDecoration = " none";
constexpr std::string_view kFamily = "font-family:";
constexpr std::string_view kVariant = "font-variant:";
constexpr std::string_view kColor = "color:";
constexpr std::string_view kSize = "font-size:";
constexpr std::string_view kPixels = "px";
// The IE form ends the size with a blank after the semicolon.
constexpr std::string_view kIESizeEnd = "; ";

// kFaceLine and kColorLine carry their own leading blank and "=" because FontToStringTag adds them
// to the tag as raw text with Add, not through AddStringParam.
constexpr std::string_view kFontTag = "FONT";
constexpr std::string_view kFaceLine = " FACE=";
constexpr std::string_view kColorLine = " color=";
constexpr std::string_view kStyleParam = "STYLE";
constexpr std::string_view kSizeParam = "SIZE";
constexpr std::string_view kColorParam = "COLOR";

struct TStyleMarkup {
  TFontStyle Style;
  std::string_view Open;
  std::string_view Close;
};
// The inline markup of FontToStringTag, outermost first.
constexpr TStyleMarkup kStyleMarkup[] = {
    {fsBold, "<B>", "</B>"},
    {fsItalic, "<I>", "</I>"},
    {fsUnderline, "<U>", "</U>"},
    {fsStrikeOut, "<STRIKE>", "</STRIKE>"},
};

struct TStyleTag {
  TFontStyle Style;
  std::string_view Name;
};
// The nested tags of FontToStringTag32, outermost first.
constexpr TStyleTag kStyleTags[] = {
    {fsUnderline, "U"},
    {fsBold, "B"},
    {fsItalic, "EM"},
    {fsStrikeOut, "STRIKE"},
};

// An inclusive point range From..To and its FONT size. The table is searched in order and the
// first range that holds the size wins.
struct THTMLSize {
  int From;
  int To;
  int HTMLSize;
};
// Point sizes to the sizes 1..8 of the FONT tag's SIZE attribute.
constexpr THTMLSize kHTMLSizes[] = {
    {0, 9, 1}, {11, 11, 3}, {12, 13, 4}, {14, 17, 5}, {18, 23, 6}, {24, 35, 7}, {36, 99, 8},
};
// Sizes that no range covers get this value: 10 points, any negative size, and anything above 99.
constexpr int kOtherHTMLSize = 2;

// For example, 16 points falls in 14..17 and gives 5, while 10 points matches no range and gives
// 2.
int HTMLSizeOf(int APoints) {
  for (const THTMLSize& range : kHTMLSizes)
    if (APoints >= range.From && APoints <= range.To) return range.HTMLSize;
  return kOtherHTMLSize;
}

void Append(std::string& AText, std::string_view APrefix, std::string_view AValue, std::string_view AEnd) {
  AText += APrefix;
  AText += AValue;
  AText += AEnd;
}

}  // namespace

TKVFont::TKVFont(TKVColor AColor, bool AEnabled, std::string AFontName, std::string AFontFamily,
                 std::string AFontVariant, int ASize, TFontStyles AStyle)
    : FColor(AColor),
      FEnabled(AEnabled),
      FFontName(std::move(AFontName)),
      FFontFamily(std::move(AFontFamily)),
      FFontVariant(std::move(AFontVariant)),
      FSize(ASize),
      FStyle(AStyle) {}

void TKVFont::Changed() {
  if (OnChange) OnChange(this);
}

// The setters do not compare with the old value, so assigning an equal value still calls OnChange.
void TKVFont::SetColor(TKVColor AValue) {
  FColor = AValue;
  Changed();
}

void TKVFont::SetFontName(const std::string& AValue) {
  FFontName = AValue;
  Changed();
}

void TKVFont::SetSize(int AValue) {
  FSize = AValue;
  Changed();
}

void TKVFont::SetStyle(TFontStyles AValue) {
  FStyle = AValue;
  Changed();
}

// The product is taken in 64 bits so that a large point size cannot overflow before the division,
// and the division truncates. For example, 10 points gives 960 / 72 = 13 pixels, and 12 points
// gives 16.
int TKVFont::PixelSize() const noexcept {
  return static_cast<int>(static_cast<std::int64_t>(FSize) * gcPixelsPerInch / gcPointsPerInch);
}

// clWindowText counts as no colour, like clNone, so neither the style nor FontToStringTag writes
// it.
bool TKVFont::HasTextColor() const noexcept { return FColor != clNone && FColor != clWindowText; }

// A platform TFont is tried first and takes only colour, name, size and style. A TKVFont
// destination gets all seven values, but only its Color, FontName, Size and Style setters notify,
// so its OnChange fires four times.
void TKVFont::AssignTo(TPersistent* Dest) const {
  if (auto* platformFont = dynamic_cast<TFont*>(Dest)) {
    platformFont->Color = toTColor(FColor);
    platformFont->Name = FFontName;
    platformFont->Size = FSize;
    platformFont->Style = FStyle;
    return;
  }
  if (Dest == nullptr || !Dest->Is<TKVFont>()) {
    inherited::AssignTo(Dest);
    return;
  }
  auto* dest = static_cast<TKVFont*>(Dest);
  dest->SetColor(FColor);
  dest->SetEnabled(FEnabled);
  dest->SetFontName(FFontName);
  dest->SetFontFamily(FFontFamily);
  dest->SetFontVariant(FFontVariant);
  dest->SetSize(FSize);
  dest->SetStyle(FStyle);
}

// ---- CSS -------------------------------------------------------------------------------------------------------

std::string TKVFont::FontToStringStyle(TKVBrowser ABrowser, const TKVFont* ACompare) const {
  // Returns before allocating when the font is disabled. The reserve lets a typical declaration
  // list grow without reallocating.
  if (!FEnabled) return {};
  std::string text;
  text.reserve(128);
  AppendStringStyle(text, ABrowser, ACompare);
  return text;
}

void TKVFont::AppendStringStyle(std::string& AText, TKVBrowser ABrowser, const TKVFont* ACompare) const {
  if (!FEnabled) return;
  if (ABrowser == brIE)
    AppendIEStyle(AText, ACompare);
  else
    AppendStyle(AText, ACompare);
  // Colour goes last in both browser forms. With ACompare it is written only when the colour
  // differs, so blue over an inherited blue writes no colour.
  if (HasTextColor() && (ACompare == nullptr || ACompare->FColor != FColor))
    Append(AText, kColor, ColorToRGBString(FColor), ";");
}

// The IE form is all or nothing. When the name (case-insensitive), size and style all match
// ACompare, nothing but colour is written, even if family or variant differ. Otherwise every
// declaration is written.
void TKVFont::AppendIEStyle(std::string& AText, const TKVFont* ACompare) const {
  if (ACompare != nullptr && SameText(ACompare->FFontName, FFontName) && ACompare->FSize == FSize &&
      ACompare->FStyle == FStyle)
    return;
  // FontName and FontFamily both become font-family. When both are set, the later FontFamily
  // declaration wins in CSS.
  if (!FFontName.empty()) Append(AText, kFamily, FFontName, ";");
  AText += FStyle.Contains(fsBold) ? kBold : kNotBold;
  AText += FStyle.Contains(fsItalic) ? kItalic : kNotItalic;
  AText += kDecoration;
  if (FStyle.Contains(fsUnderline)) AText += kUnderline;
  if (FStyle.Contains(fsStrikeOut)) AText += kLineThrough;
  if (!FStyle.Contains(fsUnderline) && !FStyle.Contains(fsStrikeOut)) AText += kNoDecoration;
  AText += ';';
  // With kIESizeEnd this gives, for 12 points, "font-size:16px; ".
  Append(AText, kSize, IntToStr(PixelSize()), kPixels);
  AText += kIESizeEnd;
  if (!FFontFamily.empty()) Append(AText, kFamily, FFontFamily, ";");
  if (!FFontVariant.empty()) Append(AText, kVariant, FFontVariant, ";");
}

// Each of style, size and name is written only where it differs from ACompare. Family and variant
// are written whenever they are set. An ACompare that differs only in size yields just
// "font-size:16px;".
void TKVFont::AppendStyle(std::string& AText, const TKVFont* ACompare) const {
  const bool styleDiffers = ACompare == nullptr || ACompare->FStyle != FStyle;
  const bool sizeDiffers = ACompare == nullptr || ACompare->FSize != FSize;
  const bool nameDiffers = ACompare == nullptr || !SameText(ACompare->FFontName, FFontName);
  if (styleDiffers) {
    AText += FStyle.Contains(fsItalic) ? kItalic : kNotItalic;
    AText += FStyle.Contains(fsBold) ? kBold : kNotBold;
  }
  if (sizeDiffers) {
    Append(AText, kSize, IntToStr(PixelSize()), kPixels);
    AText += ';';
  }
  if (nameDiffers && !FFontName.empty()) Append(AText, kFamily, FFontName, ";");
  if (styleDiffers) {
    AText += kDecoration;
    if (FStyle.Contains(fsUnderline)) AText += kUnderline;
    if (FStyle.Contains(fsStrikeOut)) AText += kLineThrough;
    if (!FStyle.Contains(fsUnderline) && !FStyle.Contains(fsStrikeOut)) AText += kNoDecoration;
    AText += ';';
  }
  if (!FFontFamily.empty()) Append(AText, kFamily, FFontFamily, ";");
  if (!FFontVariant.empty()) Append(AText, kVariant, FFontVariant, ";");
}

// ---- FONT tags --------------------------------------------------------------------------------------------------

TOwned<TKVHTMLTag> TKVFont::FontToStringTag(std::string_view AText) const {
  // A disabled font returns nullptr, not a bare tag, so callers must check the result.
  if (!FEnabled) return nullptr;
  TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create(kFontTag);
  if (!FFontName.empty()) tag->Add(std::string(kFaceLine) + FFontName);
  if (HasTextColor()) tag->Add(std::string(kColorLine) + ColorToRGBString(FColor));
  // The pixel size always goes into STYLE, even at DefaultSize.
  tag->AddStringParam(kStyleParam, std::string(kSize) + IntToStr(PixelSize()) + std::string(kPixels) + ";");
  std::string text;
  // Open tags follow the table order and close tags are walked in reverse, so they nest properly.
  // Bold and italic around "x" give "<B><I>x</I></B>".
  for (const TStyleMarkup& markup : kStyleMarkup)
    if (FStyle.Contains(markup.Style)) text += markup.Open;
  text += AText;
  for (auto it = std::rbegin(kStyleMarkup); it != std::rend(kStyleMarkup); ++it)
    if (FStyle.Contains(it->Style)) text += it->Close;
  tag->GetContents().AddText(text);
  return tag;
}

TOwned<TKVHTMLTag> TKVFont::FontToStringTag32(std::string_view AText) const {
  // Unlike FontToStringTag, a disabled font still wraps the text, in a tag created with an empty
  // name. COLOR tests only clNone, so clWindowText is still written here.
  const bool nameless = !FEnabled || (FSize == DefaultSize && FColor == clNone);
  TOwned<TKVHTMLTag> outer = TKVHTMLTag::Create(nameless ? std::string_view() : kFontTag);
  TKVHTMLTag* inner = outer.get();
  if (FEnabled) {
    // For example, 14 points gives SIZE=5.
    if (FSize != DefaultSize) outer->AddIntegerParam(kSizeParam, HTMLSizeOf(FSize));
    if (FColor != clNone) outer->AddStringParam(kColorParam, ColorToRGBString(FColor));
    // Each style tag is added inside the previous one and becomes the new innermost. Underline
    // with italic gives FONT > U > EM > text.
    for (const TStyleTag& styleTag : kStyleTags)
      if (FStyle.Contains(styleTag.Style)) inner = inner->GetContents().AddTag(styleTag.Name);
  }
  // With no styles, or when the font is disabled, the text goes straight into the outer tag.
  inner->GetContents().AddText(AText);
  return outer;
}

}  // namespace korvella
