// The small bitmap: pixel access in both formats and the uncompressed bitmap-file reader and writer, including
// files it must refuse.
#include "platform/graphics/Graphics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Streams.h"

namespace korvella {
namespace {

// Builds a bitmap file by hand, so that the reader is checked against bytes and not against the writer.
struct TBmpFile {
  // The defaults describe a 2 x 2 picture of 24 bits: each row holds 6 bytes, padded to 8, so a
  // complete file needs 16 bytes of Rows, as the refusal test gives it.
  std::int32_t Width = 2;
  std::int32_t Height = 2;  // negative: rows stored top-down
  std::uint16_t Bits = 24;
  std::uint32_t Compression = 0;
  // Any size above 40 is filled out with zero bytes after the 40 written fields, so a longer
  // header reads like the short one followed by zeros.
  std::uint32_t InfoSize = 40;
  std::vector<std::uint32_t> Palette;  // 0x00RRGGBB entries
  std::string Rows;                    // as stored, padded
  // Moves only the offset written in the header, never the rows themselves, so a positive delta
  // points past the data and a negative one back into the header.
  std::int64_t OffsetDelta = 0;        // added to the data offset

  // Writes the 14-byte file header and the info header field by field, little-endian, then the
  // palette and the rows exactly as given.
  std::string Bytes() const {
    std::string s = "BM";
    // Low byte first; u32 writes its low half first, so 54 becomes 36 00 00 00.
    auto u16 = [&](std::uint32_t v) { s += char(v & 0xFF); s += char((v >> 8) & 0xFF); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    // With the defaults this is 14 + 40 + 0 + 0 = 54, the offset the writer test reads pixels
    // from; a delta of -20 gives 34, inside the info header.
    const std::uint32_t offset = 14 + InfoSize + 4 * Palette.size() + OffsetDelta;
    // The file size follows the offset, delta included, so it can disagree with the bytes actually
    // present.
    u32(offset + Rows.size());
    u32(0);
    u32(offset);
    u32(InfoSize);
    // The cast keeps the two's-complement bits, so a Height of -2 is stored as FE FF FF FF.
    u32(static_cast<std::uint32_t>(Width));
    u32(static_cast<std::uint32_t>(Height));
    u16(1);
    u16(Bits);
    u32(Compression);
    u32(Rows.size());
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    // Lets the test with a 124-byte header check that the reader skips to the offset rather than
    // assuming 40 bytes.
    if (InfoSize > 40) s.append(InfoSize - 40, '\0');
    for (std::uint32_t p : Palette) u32(p);
    return s + Rows;
  }
};

// Yields a pixel's three bytes in the order the file stores them: blue, green, red.
std::string Bgr(TColor c) { return {char(GetBValue(c)), char(GetGValue(c)), char(GetRValue(c))}; }

std::unique_ptr<TBitmap> LoadBytes(const std::string& bytes) {
  TStringStream stream(bytes);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->LoadFromStream(stream);
  return bitmap;
}

std::string SaveBytes(const TBitmap& bitmap) {
  TStringStream stream;
  bitmap.SaveToStream(stream);
  return stream.DataString();
}

TEST(Bitmap, TrueColourPixelsSurviveAFileRoundTrip) {
  TBitmap bitmap;
  bitmap.SetSize(5, 3);  // 15 bytes a row: the file pads each row to 16
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) bitmap.SetPixels(x, y, RGB(x * 50, y * 80, 200 - x * 10 - y));
  // The file is removed before any assertion, so a failed check leaves nothing in the temporary
  // directory.
  const std::string path = (std::filesystem::temp_directory_path() / "korvella_bitmap_test.bmp").string();
  bitmap.SaveToFile(path);
  TBitmap loaded;
  loaded.LoadFromFile(path);
  std::filesystem::remove(path);
  ASSERT_EQ(loaded.Width(), 5);
  ASSERT_EQ(loaded.Height(), 3);
  EXPECT_EQ(loaded.PixelFormat(), pf24bit);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(loaded.Pixels(x, y), bitmap.Pixels(x, y)) << x << "," << y;
}

TEST(Bitmap, BlackAndWhitePixelsSurviveAStreamRoundTrip) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf1bit);
  bitmap.SetSize(11, 2);
  // Pixel x is white in row x % 2: row 0 is white at x = 0, 2, 4, 6 within its first byte, which
  // gives the bits 10101010.
  for (int x = 0; x < 11; ++x) bitmap.SetPixels(x, x % 2, clWhite);
  const auto loaded = LoadBytes(SaveBytes(bitmap));
  ASSERT_EQ(loaded->PixelFormat(), pf1bit);
  ASSERT_EQ(loaded->Width(), 11);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 11; ++x) EXPECT_EQ(loaded->Pixels(x, y), (x % 2 == y) ? clWhite : clBlack) << x << "," << y;
  EXPECT_EQ(loaded->ScanLine(0)[0], 0xAA);  // leftmost pixel in the most significant bit
}

TEST(Bitmap, WriterStoresRowsBottomUpAndPadded) {
  TBitmap bitmap;
  bitmap.SetSize(1, 2);
  bitmap.SetPixels(0, 0, RGB(1, 2, 3));
  bitmap.SetPixels(0, 1, RGB(4, 5, 6));
  const std::string bytes = SaveBytes(bitmap);
  // One pixel is 3 bytes, padded to 4, and there are two rows: 14 + 40 + 8 = 62.
  ASSERT_EQ(bytes.size(), 14u + 40u + 2 * 4u);
  // The first stored row, at 54, is the bottom one (y = 1).
  EXPECT_EQ(bytes.substr(54, 4), Bgr(RGB(4, 5, 6)) + '\0');
  EXPECT_EQ(bytes.substr(58, 4), Bgr(RGB(1, 2, 3)) + '\0');
}

TEST(Bitmap, ReaderHonoursRowOrderAndPalette) {
  const TColor top = RGB(10, 20, 30), bottom = RGB(40, 50, 60);
  TBmpFile bottomUp;
  bottomUp.Width = 1;
  // Bottom-up storage: the bottom row comes first, so pixel (0, 0) must come from the second row.
  bottomUp.Rows = Bgr(bottom) + '\0' + Bgr(top) + '\0';
  const auto a = LoadBytes(bottomUp.Bytes());
  EXPECT_EQ(a->Pixels(0, 0), top);
  EXPECT_EQ(a->Pixels(0, 1), bottom);

  TBmpFile topDown = bottomUp;
  // A negative height flips the order, so the same pixels are expected from rows stored the other
  // way round.
  topDown.Height = -2;
  topDown.Rows = Bgr(top) + '\0' + Bgr(bottom) + '\0';
  const auto b = LoadBytes(topDown.Bytes());
  EXPECT_EQ(b->Pixels(0, 0), top);
  EXPECT_EQ(b->Pixels(0, 1), bottom);

  // A palette whose first entry is white: the stored bits mean the opposite of ours.
  TBmpFile inverted;
  inverted.Bits = 1;
  inverted.Height = 1;
  inverted.Palette = {0x00FFFFFF, 0x00000000};
  // Width 2: bit 0x80 gives pixel 0 index 1 (black in this palette), and pixel 1 gets index 0
  // (white); the row is padded to 4 bytes.
  inverted.Rows = std::string("\x80\0\0\0", 4);
  const auto c = LoadBytes(inverted.Bytes());
  EXPECT_EQ(c->Pixels(0, 0), clBlack);
  EXPECT_EQ(c->Pixels(1, 0), clWhite);

  TBmpFile longHeader = bottomUp;
  longHeader.InfoSize = 124;
  EXPECT_EQ(LoadBytes(longHeader.Bytes())->Pixels(0, 0), top);
}

TEST(Bitmap, RefusesFilesItCannotTrust) {
  TBmpFile good;
  // Two rows of 6 bytes, each padded to 8.
  good.Rows = std::string(16, '\0');
  struct TCase {
    const char* Name;
    std::string Bytes;
  };
  // Each case copies the good file and alters one field, so each refusal has one cause.
  auto with = [&](auto change) {
    TBmpFile f = good;
    change(f);
    return f.Bytes();
  };
  const std::vector<TCase> cases = {
      {"not a bitmap", "XY" + good.Bytes().substr(2)},
      {"truncated header", good.Bytes().substr(0, 30)},
      {"eight bits", with([](TBmpFile& f) { f.Bits = 8; })},
      {"compressed", with([](TBmpFile& f) { f.Compression = 1; })},
      {"core header", with([](TBmpFile& f) { f.InfoSize = 12; })},
      {"zero width", with([](TBmpFile& f) { f.Width = 0; })},
      {"negative width", with([](TBmpFile& f) { f.Width = -2; })},
      {"zero height", with([](TBmpFile& f) { f.Height = 0; })},
      {"height beyond the data", with([](TBmpFile& f) { f.Height = 3; })},
      {"huge claimed size", with([](TBmpFile& f) { f.Width = 0x7FFFFFFF; f.Height = 0x7FFFFFFF; })},
      {"data offset past the end", with([](TBmpFile& f) { f.OffsetDelta = 8; })},
      {"data offset inside the header", with([](TBmpFile& f) { f.OffsetDelta = -20; })},
      {"one-bit without palette", with([](TBmpFile& f) { f.Bits = 1; })},
  };
  // Every load starts from a 3 x 3 bitmap with a white pixel, so the checks after the throw show
  // that a refused file leaves the bitmap unchanged.
  for (const TCase& c : cases) {
    TBitmap bitmap;
    bitmap.SetSize(3, 3);
    bitmap.SetPixels(1, 1, clWhite);
    TStringStream stream(c.Bytes);
    EXPECT_THROW(bitmap.LoadFromStream(stream), EInvalidGraphic) << c.Name;
    EXPECT_EQ(bitmap.Width(), 3) << c.Name;
    EXPECT_EQ(bitmap.Pixels(1, 1), clWhite) << c.Name;
  }
}

TEST(Bitmap, ResizeKeepsOverlapAndFillsBlack) {
  TBitmap bitmap;
  bitmap.SetSize(2, 2);
  bitmap.SetPixels(1, 1, RGB(9, 8, 7));
  // Cutting to one row discards row 1; regrowing at 565 fills it with black rather than restoring
  // it.
  bitmap.SetSize(3, 1);
  EXPECT_EQ(bitmap.Height(), 1);
  bitmap.SetSize(3, 2);
  EXPECT_EQ(bitmap.Pixels(1, 1), clBlack);  // row 1 was cut away, then regrown
  bitmap.SetPixels(2, 1, RGB(1, 1, 1));
  bitmap.SetWidth(4);
  EXPECT_EQ(bitmap.Pixels(2, 1), RGB(1, 1, 1));
  EXPECT_EQ(bitmap.Pixels(3, 1), clBlack);
}

TEST(Bitmap, ReducingToBlackAndWhiteUsesBrightness) {
  struct TCase {
    TColor Colour;
    TColor Expected;
  };
  // RGB(128, 128, 126) sums to 382 and goes black, so the split lies between 382 and 383.
  const std::vector<TCase> cases = {
      {RGB(128, 128, 127), clWhite},  // sum 383: just above the middle
      {RGB(128, 128, 126), clBlack},
      {RGB(255, 255, 0), clWhite},
      {RGB(0, 0, 255), clBlack},
  };
  for (const TCase& c : cases) {
    TBitmap bitmap;
    bitmap.SetSize(1, 1);
    bitmap.SetPixels(0, 0, c.Colour);
    // The pixel is set before the format change, so the reduction applies to existing pixels.
    bitmap.SetPixelFormat(pf1bit);
    EXPECT_EQ(bitmap.Pixels(0, 0), c.Expected) << std::hex << c.Colour;
  }
}

TEST(Bitmap, OutsideAccessIsHarmless) {
  TBitmap bitmap;
  bitmap.SetSize(2, 2);
  // x = 2 is one past the last column of a 2-pixel-wide bitmap.
  EXPECT_EQ(bitmap.Pixels(2, 0), clInvalid);
  EXPECT_EQ(bitmap.Pixels(0, -1), clInvalid);
  bitmap.SetPixels(-1, 5, clWhite);  // ignored
  // Unlike Pixels, ScanLine throws for an outside row.
  EXPECT_THROW(bitmap.ScanLine(2), EInvalidGraphic);
  EXPECT_THROW(bitmap.ScanLine(-1), EInvalidGraphic);
  EXPECT_TRUE(TBitmap().Empty());
}

}  // namespace
}  // namespace korvella
