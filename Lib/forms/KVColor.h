// Colours of forms, controls and fonts: the colour type in the platform's blue-green-red layout, its conversion to
// and from identifiers (form resources, the IDE) and to CSS colour texts, and the table of named web colours that
// the designer's colour editor offers.
//
// The platform's own colour identifiers (clBlack ... clWhite, the system colours such as clBtnFace) and the
// resolution of system colours to RGB live here too, because nothing below this unit provides them. Without an
// operating-system colour scheme, system colours resolve through a fixed table of the usual default scheme
// (see KVColor.cpp for the values).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/classes/TypInfo.h"
#include "platform/graphics/Graphics.h"

namespace korvella {

// 0x00BBGGRR for a plain colour; values with the high bit set are system colours (0xFF0000nn, nn = the index of
// the system colour). A type of its own (compared and computed with as a number, made from one explicitly), so that
// published colour properties are stored by their identifiers without further declaration.
enum TKVColor : std::int32_t {};
KV_INTEGER_TYPE(TKVColor)

inline constexpr TKVColor clNone{0x1FFFFFFF};        // no colour: writers leave the colour out
inline constexpr TKVColor clDefault{0x20000000};
inline constexpr TKVColor clWebTransparent{-1};      // written as "transparent"

// ---- the platform's named colours (clBlack and clWhite come with Graphics.h, as TColor) ------------------------
inline constexpr TKVColor clMaroon{0x000080};
inline constexpr TKVColor clGreen{0x008000};
inline constexpr TKVColor clOlive{0x008080};
inline constexpr TKVColor clNavy{0x800000};
inline constexpr TKVColor clPurple{0x800080};
inline constexpr TKVColor clTeal{0x808000};
inline constexpr TKVColor clGray{0x808080};
inline constexpr TKVColor clSilver{0xC0C0C0};
inline constexpr TKVColor clRed{0x0000FF};
inline constexpr TKVColor clLime{0x00FF00};
inline constexpr TKVColor clYellow{0x00FFFF};
inline constexpr TKVColor clBlue{0xFF0000};
inline constexpr TKVColor clFuchsia{0xFF00FF};
inline constexpr TKVColor clAqua{0xFFFF00};
inline constexpr TKVColor clMoneyGreen{0xC0DCC0};
inline constexpr TKVColor clSkyBlue{0xF0CAA6};
inline constexpr TKVColor clCream{0xF0FBFF};
inline constexpr TKVColor clMedGray{0xA4A0A0};

// ---- the platform's system colours ------------------------------------------------------------------------------
inline constexpr TKVColor SystemColor(int AIndex) {
  return static_cast<TKVColor>(static_cast<std::int32_t>(0xFF000000u | unsigned(AIndex)));
}
inline constexpr TKVColor clScrollBar = SystemColor(0);
inline constexpr TKVColor clBackground = SystemColor(1);
inline constexpr TKVColor clActiveCaption = SystemColor(2);
inline constexpr TKVColor clInactiveCaption = SystemColor(3);
inline constexpr TKVColor clMenu = SystemColor(4);
inline constexpr TKVColor clWindow = SystemColor(5);
inline constexpr TKVColor clWindowFrame = SystemColor(6);
inline constexpr TKVColor clMenuText = SystemColor(7);
inline constexpr TKVColor clWindowText = SystemColor(8);
inline constexpr TKVColor clCaptionText = SystemColor(9);
inline constexpr TKVColor clActiveBorder = SystemColor(10);
inline constexpr TKVColor clInactiveBorder = SystemColor(11);
inline constexpr TKVColor clAppWorkSpace = SystemColor(12);
inline constexpr TKVColor clHighlight = SystemColor(13);
inline constexpr TKVColor clHighlightText = SystemColor(14);
inline constexpr TKVColor clBtnFace = SystemColor(15);
inline constexpr TKVColor clBtnShadow = SystemColor(16);
inline constexpr TKVColor clGrayText = SystemColor(17);
inline constexpr TKVColor clBtnText = SystemColor(18);
inline constexpr TKVColor clInactiveCaptionText = SystemColor(19);
inline constexpr TKVColor clBtnHighlight = SystemColor(20);
inline constexpr TKVColor cl3DDkShadow = SystemColor(21);
inline constexpr TKVColor cl3DLight = SystemColor(22);
inline constexpr TKVColor clInfoText = SystemColor(23);
inline constexpr TKVColor clInfoBk = SystemColor(24);
inline constexpr TKVColor clHotLight = SystemColor(26);
inline constexpr TKVColor clGradientActiveCaption = SystemColor(27);
inline constexpr TKVColor clGradientInactiveCaption = SystemColor(28);
inline constexpr TKVColor clMenuHighlight = SystemColor(29);
inline constexpr TKVColor clMenuBar = SystemColor(30);

// Receives one identifier of a value list.
using TGetStrProc = std::function<void(const std::string& S)>;

// The platform's identifier conversions: its named colours, system colours, clNone and clDefault. Identifiers
// compare ignoring ASCII case.
bool ColorToIdent(TKVColor AColor, std::string& AIdent);
bool IdentToColor(std::string_view AIdent, TKVColor& AColor);
// Calls AProc with each of the platform's colour identifiers, in the platform's order.
void GetColorValues(const TGetStrProc& AProc);
// The plain colour a value stands for: a system colour (negative value) becomes the colour of the fixed scheme
// (black for an index that names no system colour); any other value is returned unchanged.
TKVColor ColorToRGB(TKVColor AColor);

// ---- the named web colours ---------------------------------------------------------------------------------------

struct TKVColorEntry {
  std::string_view Ident;
  TKVColor Value;
};

inline constexpr int KVColorCount = 143;
// clWebTransparent first, then the 142 named web colours in alphabetical order.
extern const std::array<TKVColorEntry, KVColorCount> KVColors;

// The table's identifier (first match in table order), else the platform's identifier.
bool KVColorToIdent(TKVColor AColor, std::string& AIdent);
// The table's value for AIdent (ignoring case), else the platform's.
bool IdentToKVColor(std::string_view AIdent, TKVColor& AColor);
// Calls AProc with each identifier of KVColors in table order.
void GetKVColorValues(const TGetStrProc& AProc);

// The identifier when one is known, else "$" and eight upper-case hexadecimal digits.
std::string KVColorToString(TKVColor AColor);
// The value of an identifier, else the text as an integer (decimal or "$" hexadecimal); EConvertError otherwise.
TKVColor StringToKVColor(std::string_view AText);

// The two representations are the same.
constexpr TColor toTColor(TKVColor AColor) { return static_cast<TColor>(AColor); }
constexpr TKVColor fromTColor(TColor AColor) { return static_cast<TKVColor>(AColor); }

// "transparent" for clWebTransparent, "" for clNone, otherwise "#RRGGBB" (upper-case) of the resolved colour.
std::string ColorToRGBString(TKVColor AColor);
// " " + AName + "=" + ColorToRGBString(AColor), unquoted, for inside an opening tag; "" for clNone.
std::string HTMLColor(TKVColor AColor, std::string_view AName);

// Unit start-up and shutdown: registers (and withdraws) the identifier conversions of the property type
// "TKVColor", so that form resources store such colours by identifier.
void InitializeKVColor();
void FinalizeKVColor();

}  // namespace korvella
