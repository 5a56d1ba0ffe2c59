// Colour identifiers, the named web colours, the fixed system-colour scheme and CSS colour texts.
#include "Lib/forms/KVColor.h"

#include <cstdint>
#include <iterator>

#include "platform/classes/TypInfo.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// The same type name is used by InitializeKVColor and FinalizeKVColor, so the withdrawal replaces
// exactly the conversions that were registered.
constexpr std::string_view kTypeName = "TKVColor";
// The CSS keyword ColorToRGBString writes for clWebTransparent, whose value -1 would otherwise be
// taken as a system colour.
constexpr std::string_view kTransparent = "transparent";
constexpr char kHexPrefix = '$';
// Eight hexadecimal digits cover all 32 bits of the value, so the fallback text of KVColorToString
// keeps the high byte that marks system colours.
constexpr int kIdentHexDigits = 8;

// A colour written as 0xRRGGBB, stored in blue-green-red order.
constexpr TKVColor Rgb(std::uint32_t ARgb) {
  // Swaps the outer bytes and keeps the middle one: for 0x112233, 0x33 moves to bits 16-23, 0x2200
  // stays and 0x11 drops to the low byte, giving 0x332211.
  return static_cast<TKVColor>(((ARgb & 0xFF) << 16) | (ARgb & 0xFF00) | ((ARgb >> 16) & 0xFF));
}

// The platform's identifiers in its order: the named colours, then the system colours, clNone and clDefault
// alphabetically.
constexpr TKVColorEntry kPlatformColors[] = {
    {"clBlack", fromTColor(clBlack)},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", fromTColor(clWhite)},
    {"clMoneyGreen", clMoneyGreen},
    {"clSkyBlue", clSkyBlue},
    {"clCream", clCream},
    {"clMedGray", clMedGray},
    {"clActiveBorder", clActiveBorder},
    {"clActiveCaption", clActiveCaption},
    {"clAppWorkSpace", clAppWorkSpace},
    {"clBackground", clBackground},
    {"clBtnFace", clBtnFace},
    {"clBtnHighlight", clBtnHighlight},
    {"clBtnShadow", clBtnShadow},
    {"clBtnText", clBtnText},
    {"clCaptionText", clCaptionText},
    {"clDefault", clDefault},
    {"clGradientActiveCaption", clGradientActiveCaption},
    {"clGradientInactiveCaption", clGradientInactiveCaption},
    {"clGrayText", clGrayText},
    {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText},
    {"clHotLight", clHotLight},
    {"clInactiveBorder", clInactiveBorder},
    {"clInactiveCaption", clInactiveCaption},
    {"clInactiveCaptionText", clInactiveCaptionText},
    {"clInfoBk", clInfoBk},
    {"clInfoText", clInfoText},
    {"clMenu", clMenu},
    {"clMenuBar", clMenuBar},
    {"clMenuHighlight", clMenuHighlight},
    {"clMenuText", clMenuText},
    {"clNone", clNone},
    {"clScrollBar", clScrollBar},
    {"cl3DDkShadow", cl3DDkShadow},
    {"cl3DLight", cl3DLight},
    {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame},
    {"clWindowText", clWindowText},
};

// What each system colour stands for without an operating-system colour scheme: the usual default scheme.
// Indexed by the low byte of the system colour; index 25 names no colour and resolves to black.
constexpr TKVColor kSystemScheme[] = {
    Rgb(0xC8C8C8),  //  0 clScrollBar
    Rgb(0x000000),  //  1 clBackground
    Rgb(0x99B4D1),  //  2 clActiveCaption
    Rgb(0xBFCDDB),  //  3 clInactiveCaption
    Rgb(0xF0F0F0),  //  4 clMenu
    Rgb(0xFFFFFF),  //  5 clWindow
    Rgb(0x646464),  //  6 clWindowFrame
    Rgb(0x000000),  //  7 clMenuText
    Rgb(0x000000),  //  8 clWindowText
    Rgb(0x000000),  //  9 clCaptionText
    Rgb(0xB4B4B4),  // 10 clActiveBorder
    Rgb(0xF4F7FC),  // 11 clInactiveBorder
    Rgb(0xABABAB),  // 12 clAppWorkSpace
    Rgb(0x3399FF),  // 13 clHighlight
    Rgb(0xFFFFFF),  // 14 clHighlightText
    Rgb(0xF0F0F0),  // 15 clBtnFace
    Rgb(0xA0A0A0),  // 16 clBtnShadow
    Rgb(0x6D6D6D),  // 17 clGrayText
    Rgb(0x000000),  // 18 clBtnText
    Rgb(0x434E54),  // 19 clInactiveCaptionText
    Rgb(0xFFFFFF),  // 20 clBtnHighlight
    Rgb(0x696969),  // 21 cl3DDkShadow
    Rgb(0xE3E3E3),  // 22 cl3DLight
    Rgb(0x000000),  // 23 clInfoText
    Rgb(0xFFFFE1),  // 24 clInfoBk
    Rgb(0x000000),  // 25 (none)
    Rgb(0x0066CC),  // 26 clHotLight
    Rgb(0xB9D1EA),  // 27 clGradientActiveCaption
    Rgb(0xD7E4F2),  // 28 clGradientInactiveCaption
    Rgb(0x3399FF),  // 29 clMenuHighlight
    Rgb(0xF0F0F0),  // 30 clMenuBar
};

// Linear search that returns the first entry with the value, so the table's order decides which of
// two identifiers sharing a value is reported; AIdent is written only on a match.
template <class Table>
bool FindIdent(const Table& ATable, TKVColor AColor, std::string& AIdent) {
  for (const TKVColorEntry& entry : ATable) {
    if (entry.Value != AColor) continue;
    AIdent = entry.Ident;
    return true;
  }
  return false;
}

// Linear search by identifier, ignoring case through SameText; AColor is left untouched when
// nothing matches.
template <class Table>
bool FindValue(const Table& ATable, std::string_view AIdent, TKVColor& AColor) {
  for (const TKVColorEntry& entry : ATable) {
    if (!SameText(entry.Ident, AIdent)) continue;
    AColor = entry.Value;
    return true;
  }
  return false;
}

// Writes the high nibble, then the low one, as upper-case digits: 0xA5 becomes "A5".
void AppendHexByte(std::string& AText, unsigned AByte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  AText += kDigits[(AByte >> 4) & 0xF];
  AText += kDigits[AByte & 0xF];
}

}  // namespace

// The number of entries must match KVColorCount. Several identifiers share a value (AQUA and CYAN,
// FUCHSIA and MAGENTA), and the first one in the table wins for value-to-identifier lookups.
const std::array<TKVColorEntry, KVColorCount> KVColors{{
    {"clWebTransparent", clWebTransparent},
    {"clWebALICEBLUE", Rgb(0xF0F8FF)},
    {"clWebANTIQUEWHITE", Rgb(0xFAEBD7)},
    {"clWebAQUA", Rgb(0x00FFFF)},
    {"clWebAQUAMARINE", Rgb(0x7FFFD4)},
    {"clWebAZURE", Rgb(0xF0FFFF)},
    {"clWebBEIGE", Rgb(0xF5F5DC)},
    {"clWebBISQUE", Rgb(0xFFE4C4)},
    {"clWebBLACK", Rgb(0x000000)},
    {"clWebBLANCHEDALMOND", Rgb(0xFFEBCD)},
    {"clWebBLUE", Rgb(0x0000FF)},
    {"clWebBLUEVIOLET", Rgb(0x8A2BE2)},
    {"clWebBROWN", Rgb(0xA52A2A)},
    {"clWebBURLYWOOD", Rgb(0xDEB887)},
    {"clWebCADETBLUE", Rgb(0x5F9EA0)},
    {"clWebCHARTREUSE", Rgb(0x7FFF00)},
    {"clWebCHOCOLATE", Rgb(0xD2691E)},
    {"clWebCORAL", Rgb(0xFF7F50)},
    {"clWebCORNFLOWERBLUE", Rgb(0x6495ED)},
    {"clWebCORNSILK", Rgb(0xFFF8DC)},
    {"clWebCRIMSON", Rgb(0xDC143C)},
    {"clWebCYAN", Rgb(0x00FFFF)},
    {"clWebDARKBLUE", Rgb(0x00008B)},
    {"clWebDARKCYAN", Rgb(0x008B8B)},
    {"clWebDARKGOLDENROD", Rgb(0xB8860B)},
    {"clWebDARKGRAY", Rgb(0xA9A9A9)},
    {"clWebDARKGREEN", Rgb(0x006400)},
    {"clWebDARKKHAKI", Rgb(0xBDB76B)},
    {"clWebDARKMAGENTA", Rgb(0x8B008B)},
    {"clWebDARKOLIVEGREEN", Rgb(0x556B2F)},
    {"clWebDARKORANGE", Rgb(0xFF8C00)},
    {"clWebDARKORCHID", Rgb(0x9932CC)},
    {"clWebDARKRED", Rgb(0x8B0000)},
    {"clWebDARKSALMON", Rgb(0xE9967A)},
    {"clWebDARKSEAGREEN", Rgb(0x8FBC8F)},
    {"clWebDARKSLATEBLUE", Rgb(0x483D8B)},
    {"clWebDARKSLATEGRAY", Rgb(0x2F4F4F)},
    {"clWebDARKTURQUOISE", Rgb(0x00CED1)},
    {"clWebDARKVIOLET", Rgb(0x9400D3)},
    {"clWebDEEPPINK", Rgb(0xFF1493)},
    {"clWebDEEPSKYBLUE", Rgb(0x00BFFF)},
    {"clWebDIMGRAY", Rgb(0x696969)},
    {"clWebDODGERBLUE", Rgb(0x1E90FF)},
    {"clWebFIREBRICK", Rgb(0xB22222)},
    {"clWebFLORALWHITE", Rgb(0xFFFAF0)},
    {"clWebFORESTGREEN", Rgb(0x228B22)},
    {"clWebFUCHSIA", Rgb(0xFF00FF)},
    {"clWebGAINSBORO", Rgb(0xDCDCDC)},
    {"clWebGHOSTWHITE", Rgb(0xF8F8FF)},
    {"clWebGOLD", Rgb(0xFFD700)},
    {"clWebGOLDENROD", Rgb(0xDAA520)},
    {"clWebGRAY", Rgb(0x808080)},
    {"clWebGREEN", Rgb(0x008000)},
    {"clWebGREENYELLOW", Rgb(0xADFF2F)},
    {"clWebHONEYDEW", Rgb(0xF0FFF0)},
    {"clWebHOTPINK", Rgb(0xFF69B4)},
    {"clWebINDIANRED", Rgb(0xCD5C5C)},
    {"clWebINDIGO", Rgb(0x4B0082)},
    {"clWebIVORY", Rgb(0xFFFFF0)},
    {"clWebKHAKI", Rgb(0xF0E68C)},
    {"clWebLAVENDER", Rgb(0xE6E6FA)},
    {"clWebLAVENDERBLUSH", Rgb(0xFFF0F5)},
    {"clWebLAWNGREEN", Rgb(0x7CFC00)},
    {"clWebLEMONCHIFFON", Rgb(0xFFFACD)},
    {"clWebLIGHTBLUE", Rgb(0xADD8E6)},
    {"clWebLIGHTCORAL", Rgb(0xF08080)},
    {"clWebLIGHTCYAN", Rgb(0xE0FFFF)},
    {"clWebLIGHTGOLDENRODYELLOW", Rgb(0xFAFAD2)},
    {"clWebLIGHTGREEN", Rgb(0x90EE90)},
    {"clWebLIGHTGRAY", Rgb(0xD3D3D3)},
    {"clWebLIGHTPINK", Rgb(0xFFB6C1)},
    {"clWebLIGHTSALMON", Rgb(0xFFA07A)},
    {"clWebLIGHTSEAGREEN", Rgb(0x20B2AA)},
    {"clWebLIGHTSKYBLUE", Rgb(0x87CEFA)},
    {"clWebLIGHTSLATEBLUE", Rgb(0x8470FF)},
    {"clWebLIGHTSLATEGRAY", Rgb(0x778899)},
    {"clWebLIGHTSTEELBLUE", Rgb(0xB0C4DE)},
    {"clWebLIGHTYELLOW", Rgb(0xFFFFE0)},
    {"clWebLIME", Rgb(0x00FF00)},
    {"clWebLIMEGREEN", Rgb(0x32CD32)},
    {"clWebLINEN", Rgb(0xFAF0E6)},
    {"clWebMAGENTA", Rgb(0xFF00FF)},
    {"clWebMAROON", Rgb(0x800000)},
    {"clWebMEDIUMAQUAMARINE", Rgb(0x66CDAA)},
    {"clWebMEDIUMBLUE", Rgb(0x0000CD)},
    {"clWebMEDIUMORCHID", Rgb(0xBA55D3)},
    {"clWebMEDIUMPURPLE", Rgb(0x9370D8)},
    {"clWebMEDIUMSEAGREEN", Rgb(0x3CB371)},
    {"clWebMEDIUMSLATEBLUE", Rgb(0x7B68EE)},
    {"clWebMEDIUMSPRINGGREEN", Rgb(0x00FA9A)},
    {"clWebMEDIUMTURQUOISE", Rgb(0x48D1CC)},
    {"clWebMEDIUMVIOLETRED", Rgb(0xC71585)},
    {"clWebMIDNIGHTBLUE", Rgb(0x191970)},
    {"clWebMINTCREAM", Rgb(0xF5FFFA)},
    {"clWebMISTYROSE", Rgb(0xFFE4E1)},
    {"clWebMOCCASIN", Rgb(0xFFE4B5)},
    {"clWebNAVAJOWHITE", Rgb(0xFFDEAD)},
    {"clWebNAVY", Rgb(0x000080)},
    {"clWebOLDLACE", Rgb(0xFDF5E6)},
    {"clWebOLIVE", Rgb(0x808000)},
    {"clWebOLIVEDRAB", Rgb(0x6B8E23)},
    {"clWebORANGE", Rgb(0xFFA500)},
    {"clWebORANGERED", Rgb(0xFF4500)},
    {"clWebORCHID", Rgb(0xDA70D6)},
    {"clWebPALEGOLDENROD", Rgb(0xEEE8AA)},
    {"clWebPALEGREEN", Rgb(0x98FB98)},
    {"clWebPALETURQUOISE", Rgb(0xAFEEEE)},
    {"clWebPALEVIOLETRED", Rgb(0xDB7093)},
    {"clWebPAPAYAWHIP", Rgb(0xFFEFD5)},
    {"clWebPEACHPUFF", Rgb(0xFFDA89)},
    {"clWebPERU", Rgb(0xCD853F)},
    {"clWebPINK", Rgb(0xFFC0CB)},
    {"clWebPLUM", Rgb(0xDDA0DD)},
    {"clWebPOWDERBLUE", Rgb(0xB0E0E6)},
    {"clWebPURPLE", Rgb(0x800080)},
    {"clWebRED", Rgb(0xFF0000)},
    {"clWebROSYBROWN", Rgb(0xBC8F8F)},
    {"clWebROYALBLUE", Rgb(0x4169E1)},
    {"clWebSADDLEBROWN", Rgb(0x8B4513)},
    {"clWebSALMON", Rgb(0xFA8072)},
    {"clWebSANDYBROWN", Rgb(0xF4A460)},
    {"clWebSEAGREEN", Rgb(0x2E8B57)},
    {"clWebSEASHELL", Rgb(0xFFF5EE)},
    {"clWebSIENNA", Rgb(0xA0522D)},
    {"clWebSILVER", Rgb(0xC0C0C0)},
    {"clWebSKYBLUE", Rgb(0x87CEEB)},
    {"clWebSLATEBLUE", Rgb(0x6A5ACD)},
    {"clWebSLATEGRAY", Rgb(0x708090)},
    {"clWebSNOW", Rgb(0xFFFAFA)},
    {"clWebSPRINGGREEN", Rgb(0x00FF7F)},
    {"clWebSTEELBLUE", Rgb(0x4682B4)},
    {"clWebTAN", Rgb(0xD2B48C)},
    {"clWebTEAL", Rgb(0x008080)},
    {"clWebTHISTLE", Rgb(0xD8BFD8)},
    {"clWebTOMATO", Rgb(0xFF6347)},
    {"clWebTURQUOISE", Rgb(0x40E0D0)},
    {"clWebVIOLET", Rgb(0xEE82EE)},
    {"clWebVIOLETRED", Rgb(0xD02090)},
    {"clWebWHEAT", Rgb(0xF5DEB3)},
    {"clWebWHITE", Rgb(0xFFFFFF)},
    {"clWebWHITESMOKE", Rgb(0xF5F5F5)},
    {"clWebYELLOW", Rgb(0xFFFF00)},
    {"clWebYELLOWGREEN", Rgb(0x9ACD32)},
}};

// Searches only the platform table, in its own order, so web colours are never reported from here.
bool ColorToIdent(TKVColor AColor, std::string& AIdent) { return FindIdent(kPlatformColors, AColor, AIdent); }

bool IdentToColor(std::string_view AIdent, TKVColor& AColor) { return FindValue(kPlatformColors, AIdent, AColor); }

// Order of kPlatformColors: the named colours first, then the system colours with clNone and
// clDefault in their alphabetical places.
void GetColorValues(const TGetStrProc& AProc) {
  for (const TKVColorEntry& entry : kPlatformColors) AProc(std::string(entry.Ident));
}

// A non-negative value is a plain colour and is returned unchanged; clNone and clDefault are
// positive and pass through the same way.
TKVColor ColorToRGB(TKVColor AColor) {
  if (AColor >= 0) return AColor;
  // The low byte is the system-colour index: clBtnFace (0xFF00000F) gives 15. An index past the
  // table's 31 entries, such as the 255 of clWebTransparent, falls back to black.
  const unsigned index = static_cast<unsigned>(AColor) & 0xFF;
  return index < std::size(kSystemScheme) ? kSystemScheme[index] : fromTColor(clBlack);
}

// The web table is searched first, so a platform colour with a web equivalent takes the web name:
// clRed (0x0000FF) equals Rgb(0xFF0000) and comes back as "clWebRED".
bool KVColorToIdent(TKVColor AColor, std::string& AIdent) {
  return FindIdent(KVColors, AColor, AIdent) || ColorToIdent(AColor, AIdent);
}

// A web identifier shadows a platform identifier only if both spell the same text; otherwise a
// platform name such as "clBtnFace" still resolves through IdentToColor.
bool IdentToKVColor(std::string_view AIdent, TKVColor& AColor) {
  return FindValue(KVColors, AIdent, AColor) || IdentToColor(AIdent, AColor);
}

// Includes clWebTransparent as the first identifier, since it is the table's first entry.
void GetKVColorValues(const TGetStrProc& AProc) {
  for (const TKVColorEntry& entry : KVColors) AProc(std::string(entry.Ident));
}

// Identifiers come before the numeric form, so any value with a web or platform name is written by
// that name.
std::string KVColorToString(TKVColor AColor) {
  std::string ident;
  if (KVColorToIdent(AColor, ident)) return ident;
  // A value with no name, such as 0x00123456, is written as "$00123456".
  return kHexPrefix + IntToHex(static_cast<std::int32_t>(AColor), kIdentHexDigits);
}

// The initial clNone is only a placeholder. An identifier match overwrites it, and otherwise the
// result comes from StrToInt.
TKVColor StringToKVColor(std::string_view AText) {
  TKVColor color = clNone;
  if (IdentToKVColor(AText, color)) return color;
  // Any integer the text parses to is accepted and cast without a range check against known
  // colours.
  return static_cast<TKVColor>(StrToInt(AText));
}

std::string ColorToRGBString(TKVColor AColor) {
  // Transparency is tested before resolution, because ColorToRGB would turn -1 into black.
  if (AColor == clWebTransparent) return std::string(kTransparent);
  // An empty text lets callers such as HTMLColor leave the colour out entirely.
  if (AColor == clNone) return {};
  const TKVColor rgb = ColorToRGB(AColor);
  std::string text;
  // Seven characters: '#' plus two hexadecimal digits for each of the three channels.
  text.reserve(7);
  text += '#';
  // The channels are written red first, although red is the low byte of the stored value: clRed
  // (0x0000FF) gives "#FF0000".
  AppendHexByte(text, GetRValue(rgb));
  AppendHexByte(text, GetGValue(rgb));
  AppendHexByte(text, GetBValue(rgb));
  return text;
}

// With AName "bgcolor", clWebTransparent gives " bgcolor=transparent" and clRed gives "
// bgcolor=#FF0000". The leading space lets the text be appended directly after a tag name or a
// previous attribute.
std::string HTMLColor(TKVColor AColor, std::string_view AName) {
  // For clNone the whole attribute, including its name, is dropped rather than written with an
  // empty value.
  if (AColor == clNone) return {};
  std::string text(" ");
  text += AName;
  text += '=';
  text += ColorToRGBString(AColor);
  return text;
}

void InitializeKVColor() {
  // The first conversion maps an identifier to a value through IdentToKVColor, and the second maps
  // a value back through KVColorToIdent, so web names take precedence in both directions.
  RegisterIntegerConsts(
      kTypeName,
      [](std::string_view AIdent, std::int64_t& AValue) {
        TKVColor color = clNone;
        // AValue is written only on success, so a failed lookup leaves the caller's value as it
        // was.
        if (!IdentToKVColor(AIdent, color)) return false;
        AValue = color;
        return true;
      },
      [](std::int64_t AValue, std::string& AIdent) {
        // The value arrives as 64 bits; anything outside the 32-bit range cannot be a TKVColor and
        // is refused before the narrowing cast.
        if (AValue < INT32_MIN || AValue > INT32_MAX) return false;
        return KVColorToIdent(static_cast<TKVColor>(AValue), AIdent);
      });
}

// Registers default-constructed (empty) conversions under the same type name as InitializeKVColor,
// replacing the lambdas registered there.
void FinalizeKVColor() { RegisterIntegerConsts(kTypeName, TIdentToInt(), TIntToIdent()); }

}  // namespace korvella
