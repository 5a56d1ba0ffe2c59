// The font of a control or container as the designer sets it, and its translation into markup: CSS declarations
// for a style attribute (also only what differs from an inherited font), and two FONT-tag forms for places where
// inline styles are not used. Sizes are points; pages get pixels at 96 pixels per inch.
#pragma once

#include <string>
#include <string_view>

#include "Lib/core/KVTypes.h"
#include "Lib/forms/KVColor.h"
#include "Lib/forms/KVHTMLTag.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Object.h"
#include "platform/rtl/Sets.h"

namespace korvella {

// The names of the platform's font styles (TFontStyle, platform/graphics), for form resources.
KV_ENUM_INFO(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut)

inline constexpr int gcPixelsPerInch = 96;
inline constexpr int gcPointsPerInch = 72;

class TKVFont : public TPersistent {
 public:
  KV_CLASS(TKVFont, TPersistent)
  static constexpr int DefaultSize = 10;

  TKVFont() = default;
  // A font with the given values; nothing is notified.
  TKVFont(TKVColor AColor, bool AEnabled, std::string AFontName, std::string AFontFamily, std::string AFontVariant,
          int ASize, TFontStyles AStyle);

  TKVColor GetColor() const noexcept { return FColor; }
  void SetColor(TKVColor AValue);
  bool GetEnabled() const noexcept { return FEnabled; }
  void SetEnabled(bool AValue) noexcept { FEnabled = AValue; }
  const std::string& GetFontName() const noexcept { return FFontName; }
  void SetFontName(const std::string& AValue);
  const std::string& GetFontFamily() const noexcept { return FFontFamily; }
  void SetFontFamily(const std::string& AValue) { FFontFamily = AValue; }
  const std::string& GetFontVariant() const noexcept { return FFontVariant; }
  void SetFontVariant(const std::string& AValue) { FFontVariant = AValue; }
  int GetSize() const noexcept { return FSize; }
  void SetSize(int AValue);
  TFontStyles GetStyle() const noexcept { return FStyle; }
  void SetStyle(TFontStyles AValue);

  // Raised by the setters of Color, FontName, Size and Style.
  TNotifyEvent OnChange;

  KV_PUBLISHED_PROP(Color, GetColor, SetColor)
  KV_PUBLISHED_PROP(Enabled, GetEnabled, SetEnabled)
  KV_PUBLISHED_PROP(FontName, GetFontName, SetFontName)
  KV_PUBLISHED_PROP(FontFamily, GetFontFamily, SetFontFamily)
  KV_PUBLISHED_PROP(FontVariant, GetFontVariant, SetFontVariant)
  KV_PUBLISHED_PROP(Size, GetSize, SetSize)
  KV_PUBLISHED_PROP(Style, GetStyle, SetStyle)
  KV_PUBLISHED_VAR(OnChange)

  // Trunc(Size x 96 / 72).
  int PixelSize() const noexcept;

  // The CSS declarations for ABrowser; with ACompare only those that differ from it. "" when disabled.
  std::string FontToStringStyle(TKVBrowser ABrowser, const TKVFont* ACompare = nullptr) const;
  // The same appended to AText, for a style made of many parts.
  void AppendStringStyle(std::string& AText, TKVBrowser ABrowser, const TKVFont* ACompare = nullptr) const;
  // A FONT tag around AText (face, colour, pixel size, then B/I/U/STRIKE around the text); nil when disabled.
  TOwned<TKVHTMLTag> FontToStringTag(std::string_view AText) const;
  // The older attribute form: a FONT tag with SIZE and COLOR (a nameless tag when disabled, or at 10 points
  // without colour) holding U, B, EM and STRIKE nested in this order, the text innermost.
  TOwned<TKVHTMLTag> FontToStringTag32(std::string_view AText) const;

 protected:
  // To another TKVFont through its setters (so its OnChange fires); to a platform font its colour, name, size and
  // style; other destinations go to TPersistent.
  void AssignTo(TPersistent* Dest) const override;

 private:
  void Changed();
  bool HasTextColor() const noexcept;
  void AppendIEStyle(std::string& AText, const TKVFont* ACompare) const;
  void AppendStyle(std::string& AText, const TKVFont* ACompare) const;

  TKVColor FColor = clNone;
  bool FEnabled = true;
  std::string FFontName;
  std::string FFontFamily;
  std::string FFontVariant;
  int FSize = DefaultSize;
  TFontStyles FStyle;
};

}  // namespace korvella
