// The base of every picture kind (TGraphic) and the small in-memory bitmap: black-and-white (1 bit per pixel),
// true-colour (24 bits) or true-colour with alpha (32 bits) pixels, read and written as uncompressed
// device-independent bitmap files; and the font that drawing uses. Only what the runtime's image conversions,
// image controls and fonts need.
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
// white. pf24bit: each row 3 * Width bytes in blue, green, red order. pf32bit: each row 4 * Width bytes in blue,
// green, red, alpha order (alpha 255 = opaque).
enum TPixelFormat { pf1bit, pf24bit, pf32bit };

// A file or stream that does not hold a picture its class can read, a picture larger than the caps below, or a bad
// scan-line index.
KV_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
// A picture that is readable but refused for what it would cost: more pixels than the decode limit, more memory
// than pictures may hold in all, or a decode beyond those the server runs at once.
KV_DECLARE_EXCEPTION(EGraphicRefused, EInvalidGraphic);

// Every decoder checks a picture's claimed size against these before it allocates pixels, so that a few bytes of
// outside input cannot ask for gigabytes.
inline constexpr int MaxGraphicDimension = 16384;
inline constexpr std::int64_t MaxGraphicPixels = std::int64_t{1} << 26;  // 64 Mi pixels, 256 MiB as 32-bit
// The pixels a decoded picture may have at most, for the whole process: by default 32 Mi, which an ordinary photo
// (24 megapixels, 6000 x 4000) stays under and a picture of 8192 x 8192 (which a few KiB of PNG can claim, and which
// takes seconds and hundreds of MiB to decode) does not. SetPictureDecodeLimit sets it (the server controller's
// MaxPicturePixels does); it is kept within 1..MaxGraphicPixels, and 0 stands for MaxGraphicPixels.
inline constexpr std::int64_t DefaultPictureDecodeLimit = std::int64_t{1} << 25;
std::int64_t PictureDecodeLimit() noexcept;
void SetPictureDecodeLimit(std::int64_t APixels) noexcept;
// Whether a picture of AWidth x AHeight may be allocated (both positive and within the caps and the limit).
bool GraphicSizeAllowed(std::int64_t AWidth, std::int64_t AHeight);
// EGraphicRefused "Picture is too large (W x H)" unless GraphicSizeAllowed; EInvalidGraphic "Picture has no
// pixels" for a size that is not positive.
void CheckGraphicSize(std::int64_t AWidth, std::int64_t AHeight);

// The bytes the pixels of every bitmap of the process may take together (0: no limit), so that the pictures of all
// sessions together cannot take the server's memory: a bitmap that would take more is refused with
// EGraphicRefused before it takes any. By default 1 GiB; the server controller's MaxPictureMemory sets it.
inline constexpr std::int64_t DefaultPictureMemoryLimit = std::int64_t{1} << 30;
std::int64_t PictureMemoryLimit() noexcept;
void SetPictureMemoryLimit(std::int64_t ABytes) noexcept;
// The bytes the pixels of every bitmap of the process take now.
std::int64_t PictureMemoryInUse() noexcept;
// How many pictures are decoded at once (0: no limit; by default 2, the server controller's MaxPictureDecodes sets
// it). A decode beyond them waits its turn behind at most twice as many others; beyond those it is refused with
// EGraphicRefused.
inline constexpr int DefaultPictureDecodesAtOnce = 2;
int PictureDecodesAtOnce() noexcept;
void SetPictureDecodesAtOnce(int ACount) noexcept;
// The decodes running and waiting their turn now.
struct TPictureDecodes {
  int Running = 0;
  int Waiting = 0;
};
TPictureDecodes PictureDecodesNow();

// The pixel bytes of one bitmap, counted in the process's picture memory for as long as they exist.
class TPixelBytes {
 public:
  TPixelBytes() = default;
  TPixelBytes(const TPixelBytes& AOther);
  TPixelBytes(TPixelBytes&& AOther) noexcept;
  TPixelBytes& operator=(const TPixelBytes& AOther);
  TPixelBytes& operator=(TPixelBytes&& AOther) noexcept;
  ~TPixelBytes();

  // ACount bytes of AValue; EGraphicRefused, changing nothing, when the picture memory cannot take them.
  void assign(std::size_t ACount, std::uint8_t AValue);
  std::size_t size() const noexcept { return FBytes.size(); }
  std::uint8_t* data() noexcept { return FBytes.data(); }
  const std::uint8_t* data() const noexcept { return FBytes.data(); }
  std::uint8_t& operator[](std::size_t AIndex) noexcept { return FBytes[AIndex]; }
  std::uint8_t operator[](std::size_t AIndex) const noexcept { return FBytes[AIndex]; }

 private:
  std::vector<std::uint8_t> FBytes;
};

class TBitmap;

// A picture of any kind: its size, its file form and its pixels drawn onto a bitmap.
class TGraphic : public TPersistent {
 public:
  KV_CLASS(TGraphic, TPersistent)
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  bool Empty() const { return Width() == 0 || Height() == 0; }

  // Reads the picture from the stream's position; a stream that does not hold a picture of this kind raises
  // EInvalidGraphic with what was wrong, and leaves the graphic as it was.
  virtual void LoadFromStream(TStream& AStream) = 0;
  virtual void SaveToStream(TStream& AStream) const = 0;
  void LoadFromFile(const std::string& AFileName);
  void SaveToFile(const std::string& AFileName) const;

  // The picture's pixels as a 32-bit bitmap of its size (fully transparent pixels keep alpha 0).
  virtual void DrawTo(TBitmap& ADest) const = 0;
  // The bitmap that holds the picture's pixels, for a graphic that keeps one (what DrawTo copies), so that a writer
  // can read them without a copy; null otherwise.
  virtual const TBitmap* PixelsBitmap() const { return nullptr; }

  // Whether one colour of the picture stands for "no pixel" when it is written to a format that knows it.
  bool Transparent() const { return FTransparent; }
  virtual void SetTransparent(bool AValue) {
    FTransparent = AValue;
    Changed();
  }

  // Which graphic this is (no other graphic of the process, earlier or later, has its Id) and how often its picture
  // changed: what was written from it stays true while its version is the same.
  struct TVersion {
    std::uint64_t Id = 0;
    std::uint64_t Changes = 0;
    bool operator==(const TVersion&) const = default;
  };
  TVersion Version() const noexcept { return {FId, FChanges}; }

 protected:
  TGraphic();
  // Called by every change of the pixels, the size or how the picture is written (writing through a bitmap's
  // ScanLine counts as a change).
  void Changed() noexcept { ++FChanges; }

 private:
  std::uint64_t FId;
  std::uint64_t FChanges = 0;
  bool FTransparent = false;
};

class TBitmap : public TGraphic {
 public:
  KV_CLASS(TBitmap, TGraphic)
  TBitmap() = default;

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetWidth(int AWidth) { SetSize(AWidth, FHeight); }
  void SetHeight(int AHeight) { SetSize(FWidth, AHeight); }
  // Keeps the pixels that lie inside both the old and the new size; new pixels are black (and opaque). Negative
  // sizes count as 0.
  void SetSize(int AWidth, int AHeight);
  using TGraphic::Empty;

  TPixelFormat PixelFormat() const { return FPixelFormat; }
  // Converts the pixels: to pf1bit a pixel becomes white when the sum of its red, green and blue is above 382.
  void SetPixelFormat(TPixelFormat AFormat);

  // clInvalid outside the bitmap.
  TColor Pixels(int X, int Y) const;
  // Ignored outside the bitmap. In pf1bit the colour is reduced as SetPixelFormat does; in pf32bit the pixel
  // becomes opaque.
  void SetPixels(int X, int Y, TColor AColor);
  // The alpha of a pixel: 255 for formats without alpha, 0 outside the bitmap. SetAlpha is ignored unless pf32bit.
  std::uint8_t Alpha(int X, int Y) const;
  void SetAlpha(int X, int Y, std::uint8_t AValue);

  // The colour that counts as transparent when Transparent is set: the bottom-left pixel unless one was given.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor AColor) {
    FTransparentColor = AColor;
    Changed();
  }

  // The bytes of row ARow (0 = top) in the layout of the pixel format; EInvalidGraphic "Scan line index out of
  // range" for a row outside the bitmap.
  std::uint8_t* ScanLine(int ARow);
  const std::uint8_t* ScanLine(int ARow) const;

  // Uncompressed bitmap files of 1, 24 or 32 bits per pixel (bottom-up or top-down rows; a 1-bit palette is
  // reduced to black and white). Anything else, or a header whose sizes the data cannot hold, raises
  // EInvalidGraphic "Bitmap image is not valid".
  void LoadFromStream(TStream& AStream) override;
  // Writes a bottom-up file in the bitmap's pixel format (1-bit files carry a black and white palette).
  void SaveToStream(TStream& AStream) const override;
  using TGraphic::LoadFromFile;
  using TGraphic::SaveToFile;
  void DrawTo(TBitmap& ADest) const override;
  const TBitmap* PixelsBitmap() const override { return this; }
  // From another graphic: its pixels drawn (a bitmap is copied as it is); nil clears.
  void Assign(const TPersistent* Source) override;
  // Takes AOther's pixels, size and format without copying them (AOther gets this bitmap's): a decoder hands over
  // the picture it made without holding it twice.
  void TakePixels(TBitmap& AOther) noexcept;

 private:
  int RowBytes() const { return RowBytesFor(FWidth, FPixelFormat); }
  static int RowBytesFor(int AWidth, TPixelFormat AFormat);
  void MakeOpaque();
  bool AnyAlpha() const;

  int FWidth = 0;
  int FHeight = 0;
  TPixelFormat FPixelFormat = pf24bit;
  TColor FTransparentColor = clInvalid;  // clInvalid: the bottom-left pixel
  TPixelBytes FBits;  // rows top to bottom, no padding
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
