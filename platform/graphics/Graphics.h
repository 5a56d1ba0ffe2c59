// A small in-memory bitmap: black-and-white (1 bit per pixel) or true-colour (24 bits per pixel) pixels, read and
// written as uncompressed device-independent bitmap files; and the font that drawing uses. Only what the runtime's
// image conversions and fonts need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Object.h"
#include "platform/rtl/Sets.h"

namespace korvella {

class TStream;

// A colour as 0x00BBGGRR.
using TColor = std::int32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
// What Pixels answers for a point outside the bitmap.
inline constexpr TColor clInvalid = -1;

constexpr std::uint8_t GetRValue(TColor C) { return static_cast<std::uint8_t>(C & 0xFF); }
constexpr std::uint8_t GetGValue(TColor C) { return static_cast<std::uint8_t>((C >> 8) & 0xFF); }
constexpr std::uint8_t GetBValue(TColor C) { return static_cast<std::uint8_t>((C >> 16) & 0xFF); }
constexpr TColor RGB(std::uint8_t R, std::uint8_t G, std::uint8_t B) { return R | (G << 8) | (B << 16); }

// pf1bit: black and white, each row (Width + 7) / 8 bytes, the leftmost pixel in the most significant bit, 1 for
// white. pf24bit: each row 3 * Width bytes in blue, green, red order.
enum TPixelFormat { pf1bit, pf24bit };

// A file or stream that does not hold a bitmap this class can read, or a bad scan-line index.
KV_DECLARE_EXCEPTION(EInvalidGraphic, Exception);

class TBitmap : public TPersistent {
 public:
  KV_CLASS(TBitmap, TPersistent)
  TBitmap() = default;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetWidth(int AWidth) { SetSize(AWidth, FHeight); }
  void SetHeight(int AHeight) { SetSize(FWidth, AHeight); }
  // Keeps the pixels that lie inside both the old and the new size; new pixels are black. Negative sizes count
  // as 0.
  void SetSize(int AWidth, int AHeight);
  bool Empty() const { return FWidth == 0 || FHeight == 0; }

  TPixelFormat PixelFormat() const { return FPixelFormat; }
  // Converts the pixels: to pf1bit a pixel becomes white when the sum of its red, green and blue is above 382.
  void SetPixelFormat(TPixelFormat AFormat);

  // clInvalid outside the bitmap.
  TColor Pixels(int X, int Y) const;
  // Ignored outside the bitmap. In pf1bit the colour is reduced as SetPixelFormat does.
  void SetPixels(int X, int Y, TColor AColor);

  // The bytes of row ARow (0 = top) in the layout of the pixel format; EInvalidGraphic "Scan line index out of
  // range" for a row outside the bitmap.
  std::uint8_t* ScanLine(int ARow);
  const std::uint8_t* ScanLine(int ARow) const;

  // Uncompressed bitmap files of 1 or 24 bits per pixel (bottom-up or top-down rows; a 1-bit palette is reduced
  // to black and white). Anything else, or a header whose sizes the data cannot hold, raises EInvalidGraphic
  // "Bitmap image is not valid".
  void LoadFromStream(TStream& AStream);
  void LoadFromFile(const std::string& AFileName);
  // Writes a bottom-up file in the bitmap's pixel format (1-bit files carry a black and white palette).
  void SaveToStream(TStream& AStream) const;
  void SaveToFile(const std::string& AFileName) const;

 private:
  int RowBytes() const { return RowBytesFor(FWidth, FPixelFormat); }
  static int RowBytesFor(int AWidth, TPixelFormat AFormat);

  int FWidth = 0;
  int FHeight = 0;
  TPixelFormat FPixelFormat = pf24bit;
  std::vector<std::uint8_t> FBits;  // rows top to bottom, no padding
};

// ---- fonts ---------------------------------------------------------------------------------------------------------

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle, 8>;

// The font drawing uses: colour, face name, size in points and style.
class TFont : public TPersistent {
 public:
  KV_CLASS(TFont, TPersistent)
  static constexpr int DefaultSize = 8;

  TColor Color = clBlack;
  std::string Name;
  int Size = DefaultSize;
  TFontStyles Style;

  // From another TFont; other sources go to TPersistent.
  void Assign(const TPersistent* Source) override;
};

}  // namespace korvella
