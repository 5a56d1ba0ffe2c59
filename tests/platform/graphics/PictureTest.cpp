// Pictures: each kind written and read back through the libraries themselves (size, progressive marker,
// transparent index), picked by content, and refused with a message when corrupt, truncated or too large.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <csetjmp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/graphics/GifImage.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Icon.h"
#include "platform/graphics/ImgList.h"
#include "platform/graphics/JpegImage.h"
#include "platform/graphics/Picture.h"
#include "platform/graphics/PngImage.h"
#include "platform/rtl/Streams.h"

namespace korvella {
namespace {

// A 40 x 20 picture: left half red, right half blue, a green pixel at (5, 5).
void Fixture(TBitmap& ABitmap) {
  ABitmap.SetSize(40, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) ABitmap.SetPixels(x, y, x < 20 ? RGB(255, 0, 0) : RGB(0, 0, 255));
  ABitmap.SetPixels(5, 5, RGB(0, 255, 0));
}

std::string Saved(const TGraphic& AGraphic) {
  TStringStream stream;
  AGraphic.SaveToStream(stream);
  return stream.DataString();
}

std::string Encoded(TGraphic& AInto) {
  TBitmap bitmap;
  Fixture(bitmap);
  AInto.Assign(&bitmap);
  if (auto* jpeg = dynamic_cast<TJPEGImage*>(&AInto)) jpeg->Compress();
  return Saved(AInto);
}

// What libjpeg itself reads from a file: size and whether it is progressive.
struct TJpegFacts {
  int Width = 0;
  int Height = 0;
  bool Progressive = false;
};

struct TTestJpegError {
  jpeg_error_mgr Public;
  std::jmp_buf Jump;
};

bool ReadJpegFacts(const std::string& AData, TJpegFacts& AFacts) {
  jpeg_decompress_struct info{};
  TTestJpegError error{};
  info.err = jpeg_std_error(&error.Public);
  error.Public.error_exit = [](j_common_ptr AInfo) {
    std::longjmp(reinterpret_cast<TTestJpegError*>(AInfo->err)->Jump, 1);
  };
  if (setjmp(error.Jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(AData.data()), AData.size());
  jpeg_read_header(&info, TRUE);
  AFacts = {static_cast<int>(info.image_width), static_cast<int>(info.image_height),
            jpeg_has_multiple_scans(&info) != 0};
  jpeg_destroy_decompress(&info);
  return true;
}

TEST(Picture, JpegOptionsReachTheFile) {
  struct TCase {
    const char* Name;
    int Quality;
    bool Progressive;
    TJPEGPerformance Performance;
  };
  const std::vector<TCase> cases = {
      {"baseline", 90, false, jpBestSpeed},
      {"progressive", 90, true, jpBestSpeed},
      {"best quality", 75, false, jpBestQuality},
  };
  for (const TCase& c : cases) {
    TJPEGImage jpeg;
    jpeg.SetCompressionQuality(c.Quality);
    jpeg.SetProgressiveEncoding(c.Progressive);
    jpeg.SetPerformance(c.Performance);
    const std::string file = Encoded(jpeg);
    TJpegFacts facts;
    ASSERT_TRUE(ReadJpegFacts(file, facts)) << c.Name;
    EXPECT_EQ(facts.Width, 40) << c.Name;
    EXPECT_EQ(facts.Height, 20) << c.Name;
    EXPECT_EQ(facts.Progressive, c.Progressive) << c.Name;
    // And back through our decoder: the colours survive the lossy coding roughly.
    TJPEGImage back;
    TStringStream stream(file);
    back.LoadFromStream(stream);
    EXPECT_GT(GetRValue(back.Bitmap().Pixels(2, 10)), 200) << c.Name;
    EXPECT_GT(GetBValue(back.Bitmap().Pixels(37, 10)), 200) << c.Name;
    // A loaded file is written back byte for byte.
    EXPECT_EQ(Saved(back), file) << c.Name;
  }
  TJPEGImage low;
  low.SetCompressionQuality(5);
  TJPEGImage high;
  high.SetCompressionQuality(100);
  EXPECT_LT(Encoded(low).size(), Encoded(high).size());
}

TEST(Picture, GifKeepsColoursAndMarksTheTransparentIndex) {
  TGIFImage gif;
  TBitmap bitmap;
  Fixture(bitmap);
  gif.Assign(&bitmap);
  gif.SetTransparentColor(RGB(0, 0, 255));
  const std::string file = Saved(gif);

  // Read back by the library itself.
  struct TReader {
    const std::string* Data;
    std::size_t Pos;
  } reader{&file, 0};
  int error = 0;
  GifFileType* raw = DGifOpen(&reader, [](GifFileType* f, GifByteType* b, int n) {
    auto* r = static_cast<TReader*>(f->UserData);
    const int count = std::min<int>(n, static_cast<int>(r->Data->size() - r->Pos));
    std::memcpy(b, r->Data->data() + r->Pos, count);
    r->Pos += count;
    return count;
  }, &error);
  ASSERT_NE(raw, nullptr);
  ASSERT_EQ(DGifSlurp(raw), GIF_OK);
  EXPECT_EQ(raw->SWidth, 40);
  EXPECT_EQ(raw->SHeight, 20);
  ASSERT_EQ(raw->ImageCount, 1);
  GraphicsControlBlock control{};
  ASSERT_EQ(DGifSavedExtensionToGCB(raw, 0, &control), GIF_OK);
  ASSERT_NE(control.TransparentColor, NO_TRANSPARENT_COLOR);
  const GifByteType* bits = raw->SavedImages[0].RasterBits;
  EXPECT_EQ(bits[10 * 40 + 30], control.TransparentColor);  // blue became transparent
  EXPECT_NE(bits[10 * 40 + 2], control.TransparentColor);
  const GifColorType red = raw->SColorMap->Colors[bits[10 * 40 + 2]];
  EXPECT_EQ(red.Red, 255);
  EXPECT_EQ(red.Blue, 0);
  DGifCloseFile(raw, &error);

  // And through our decoder.
  TGIFImage back;
  TStringStream stream(file);
  back.LoadFromStream(stream);
  TBitmap drawn;
  back.DrawTo(drawn);
  EXPECT_EQ(drawn.Alpha(30, 10), 0);
  EXPECT_EQ(drawn.Alpha(2, 10), 255);
  EXPECT_EQ(drawn.Pixels(5, 5), RGB(0, 255, 0));
}

TEST(Picture, GifWithoutTransparentColourIsOpaqueAndManyColoursStillEncode) {
  TBitmap many;
  many.SetSize(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) many.SetPixels(x, y, RGB(x * 4, y * 4, (x + y) * 2));
  TGIFImage gif;
  gif.Assign(&many);
  TGIFImage back;
  TStringStream stream(Saved(gif));
  back.LoadFromStream(stream);
  EXPECT_FALSE(back.Transparent());
  TBitmap drawn;
  back.DrawTo(drawn);
  ASSERT_EQ(drawn.Width(), 64);
  const TColor c = drawn.Pixels(63, 0);
  EXPECT_NEAR(GetRValue(c), 252, 30);
  EXPECT_EQ(drawn.Alpha(10, 10), 255);
}

TEST(Picture, EveryKindIsPickedByContentAndRoundTrips) {
  TJPEGImage jpeg;
  TGIFImage gif;
  TPNGImage png;
  TIcon icon;
  TBitmap bmp;
  bmp.SetPixelFormat(pf32bit);
  TBitmap fixture;
  Fixture(fixture);
  bmp.Assign(&fixture);
  bmp.SetPixelFormat(pf32bit);
  bmp.SetAlpha(1, 1, 0x40);
  png.Assign(&bmp);
  icon.Assign(&bmp);
  struct TCase {
    const char* Name;
    std::string File;
    TClass Kind;
  };
  const std::vector<TCase> cases = {
      {"jpeg", Encoded(jpeg), &TJPEGImage::StaticClass()},
      {"gif", Encoded(gif), &TGIFImage::StaticClass()},
      {"png", Saved(png), &TPNGImage::StaticClass()},
      {"bmp 32-bit", Saved(bmp), &TBitmap::StaticClass()},
      {"icon", Saved(icon), &TIcon::StaticClass()},
  };
  for (const TCase& c : cases) {
    TStringStream stream(c.File);
    std::unique_ptr<TGraphic> graphic = LoadGraphicByContent(stream);
    ASSERT_NE(graphic, nullptr) << c.Name;
    EXPECT_EQ(graphic->ClassType(), c.Kind) << c.Name;
    EXPECT_EQ(graphic->Width(), 40) << c.Name;
    EXPECT_EQ(graphic->Height(), 20) << c.Name;
  }
  // Alpha survives the kinds that carry it.
  for (const TCase& c : {cases[2], cases[3], cases[4]}) {
    TStringStream stream(c.File);
    TBitmap drawn;
    LoadGraphicByContent(stream)->DrawTo(drawn);
    EXPECT_EQ(drawn.Alpha(1, 1), 0x40) << c.Name;
    EXPECT_EQ(drawn.Pixels(5, 5), RGB(0, 255, 0)) << c.Name;
  }
}

// Sets the 32-bit big-endian value at AOffset and, for PNG, fixes the chunk's checksum so that only the value is
// wrong.
void PutBig16(std::string& AData, std::size_t AOffset, unsigned AValue) {
  AData[AOffset] = static_cast<char>(AValue >> 8);
  AData[AOffset + 1] = static_cast<char>(AValue & 0xFF);
}

void PutLittle16(std::string& AData, std::size_t AOffset, unsigned AValue) {
  AData[AOffset] = static_cast<char>(AValue & 0xFF);
  AData[AOffset + 1] = static_cast<char>(AValue >> 8);
}

// APng claiming AWidth x AHeight (its pixel data stays that of the small picture).
std::string HugePng(const std::string& APng, unsigned AWidth = 30000, unsigned AHeight = 30000) {
  std::string data = APng;
  // IHDR data starts at 16: width (4 bytes), height (4 bytes); its checksum follows the 13 data bytes.
  PutBig16(data, 18, AWidth);
  PutBig16(data, 22, AHeight);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(data.data() + 12), 17);
  for (int i = 0; i < 4; ++i) data[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
  return data;
}

std::string HugeJpeg(const std::string& AJpeg) {
  std::string data = AJpeg;
  const std::size_t sof = data.find("\xFF\xC0");
  // Marker, length (2), precision (1), height (2), width (2).
  PutBig16(data, sof + 5, 60000);
  PutBig16(data, sof + 7, 60000);
  return data;
}

std::string HugeGif(const std::string& AGif) {
  std::string data = AGif;
  PutLittle16(data, 6, 30000);
  PutLittle16(data, 8, 30000);
  const std::size_t image = data.find('\x2C', 13);  // image descriptor: left, top, width, height
  PutLittle16(data, image + 5, 30000);
  PutLittle16(data, image + 7, 30000);
  return data;
}

// An icon file of one entry holding AImage, which claims AWidth x AHeight.
std::string IconFile(const std::string& AImage, int AWidth, int AHeight) {
  std::string file("\0\0\1\0\1\0", 6);
  file += static_cast<char>(AWidth);
  file += static_cast<char>(AHeight);
  file += std::string(6, '\0');
  const std::uint32_t size = static_cast<std::uint32_t>(AImage.size());
  for (int i = 0; i < 4; ++i) file += static_cast<char>((size >> (8 * i)) & 0xFF);
  file += std::string("\x16\0\0\0", 4);  // the image follows the one entry
  return file + AImage;
}

// A 4 x 2 icon of 8 bits per pixel: palette red and blue, the top row red, the bottom row blue, and the mask making
// the top-left pixel transparent.
std::string PaletteIcon() {
  std::string info(40, '\0');
  info[0] = 40;
  info[4] = 4;
  info[8] = 4;  // twice the height
  info[12] = 1;
  info[14] = 8;
  info[32] = 2;  // two colours
  const std::string palette("\0\0\xFF\0\xFF\0\0\0", 8);  // red, blue (blue, green, red, 0)
  const std::string rows = std::string("\1\1\1\1", 4) + std::string("\0\0\0\0", 4);  // bottom row first
  const std::string mask = std::string(4, '\0') + std::string("\x80\0\0\0", 4);  // bottom row first
  return IconFile(info + palette + rows + mask, 4, 2);
}

TEST(Picture, BadFilesAreRefusedWithAMessage) {
  TJPEGImage jpegSource;
  TGIFImage gifSource;
  TPNGImage pngSource;
  TBitmap fixture;
  Fixture(fixture);
  pngSource.Assign(&fixture);
  const std::string jpeg = Encoded(jpegSource);
  const std::string gif = Encoded(gifSource);
  const std::string png = Saved(pngSource);
  TIcon iconSource;
  iconSource.Assign(&fixture);
  const std::string icon = Saved(iconSource);
  std::string iconBeyond = icon;
  PutLittle16(iconBeyond, 18, 0xFFFF);  // the entry's offset points past the file
  std::string iconHuge = icon;
  PutLittle16(iconHuge, 22 + 4, 30000);  // the bitmap's width
  PutLittle16(iconHuge, 22 + 8, 60000);  // and its doubled height
  struct TCase {
    const char* Name;
    std::string Bytes;
    const char* Says;  // part of the message
  };
  const std::vector<TCase> cases = {
      {"jpeg truncated", jpeg.substr(0, jpeg.size() / 2), "JPEG error"},
      {"jpeg header only", jpeg.substr(0, 4), "JPEG error"},
      {"jpeg garbage", std::string("\xFF\xD8\xFF", 3) + std::string(200, '\x42'), "JPEG error"},
      {"jpeg too large", HugeJpeg(jpeg), "too large"},
      {"gif truncated", gif.substr(0, gif.size() - 12), "GIF error"},
      {"gif header only", gif.substr(0, 6), "GIF error"},
      {"gif too large", HugeGif(gif), "too large"},
      {"png truncated", png.substr(0, png.size() / 2), "PNG error"},
      {"png bad checksum", png.substr(0, 30) + "\x01" + png.substr(31), "PNG error"},
      {"png too large", HugePng(png), "too large"},
      {"icon truncated", icon.substr(0, icon.size() / 2), "Icon image is not valid"},
      {"icon directory only", icon.substr(0, 6), "Icon image is not valid"},
      {"icon entry beyond the file", iconBeyond, "Icon image is not valid"},
      {"icon too large", iconHuge, "too large"},
      {"icon with a broken png", IconFile(png.substr(0, 40), 40, 20), "PNG error"},
      {"unknown kind", "hello, world", "Unknown picture format"},
      {"empty", "", "Unknown picture format"},
  };
  for (const TCase& c : cases) {
    TPicture picture;
    picture.Assign(&fixture);
    TStringStream stream(c.Bytes);
    try {
      picture.LoadFromStream(stream);
      ADD_FAILURE() << c.Name << ": loaded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << c.Name << ": " << e.what();
    }
    EXPECT_EQ(picture.Width(), 40) << c.Name << ": the picture is kept";
  }
}

// A few KiB can claim a picture of 8192 x 8192, which takes seconds and hundreds of MiB to decode: the decode limit
// refuses it before any pixel is made, while an ordinary photo's size passes. The limit is a setting.
TEST(Picture, TheDecodeLimitRefusesABombAndLetsAPhotoThrough) {
  TBitmap fixture;
  Fixture(fixture);
  TPNGImage pngSource;
  pngSource.Assign(&fixture);
  TStringStream bomb(HugePng(Saved(pngSource), 8192, 8192));
  try {
    LoadGraphicByContent(bomb);
    ADD_FAILURE() << "a bomb was loaded";
  } catch (const EInvalidGraphic& e) {
    EXPECT_NE(std::string(e.what()).find("too large (8192 x 8192)"), std::string::npos) << e.what();
  }
  const struct {
    const char* Name;
    std::int64_t Limit;
    int Width, Height;
    bool Allowed;
  } cases[] = {
      {"a bomb, the default limit", DefaultPictureDecodeLimit, 8192, 8192, false},
      {"a 24-megapixel photo, the default limit", DefaultPictureDecodeLimit, 6000, 4000, true},
      {"a bomb, the largest limit (0)", 0, 8192, 8192, true},
      {"beyond the largest limit", 0, 16384, 8192, false},
      {"a low limit", 1'000'000, 1000, 1000, true},
      {"just over a low limit", 1'000'000, 1001, 1000, false},
  };
  for (const auto& c : cases) {
    SetPictureDecodeLimit(c.Limit);
    EXPECT_EQ(GraphicSizeAllowed(c.Width, c.Height), c.Allowed) << c.Name;
  }
  SetPictureDecodeLimit(DefaultPictureDecodeLimit);
}

// A JPEG as other software writes it: libjpeg fed with rows of AComponents samples of AInput, storing AStored, and an
// EXIF block noting AOrientation (none for 0) in the byte order ALittle names. ASample gives pixel (x, y).
std::string ForeignJpeg(int AWidth, int AHeight, J_COLOR_SPACE AInput, int AComponents, J_COLOR_SPACE AStored,
                        int AOrientation, bool ALittle,
                        void (*ASample)(int AX, int AY, int AWidth, int AHeight, unsigned char* VSample)) {
  jpeg_compress_struct info{};
  TTestJpegError error{};
  info.err = jpeg_std_error(&error.Public);
  error.Public.error_exit = [](j_common_ptr AInfo) {
    std::longjmp(reinterpret_cast<TTestJpegError*>(AInfo->err)->Jump, 1);
  };
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<unsigned char> row(static_cast<std::size_t>(AWidth * AComponents));
  unsigned char exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                          0x12, 0x01, 3, 0, 1, 0, 0, 0, static_cast<unsigned char>(AOrientation), 0, 0, 0, 0, 0, 0, 0};
  if (!ALittle) {
    const unsigned char big[] = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
                                 0, static_cast<unsigned char>(AOrientation), 0, 0, 0, 0, 0, 0};
    std::memcpy(exif + 6, big, sizeof big);
  }
  if (setjmp(error.Jump) != 0) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return {};
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(AWidth);
  info.image_height = static_cast<JDIMENSION>(AHeight);
  info.input_components = AComponents;
  info.in_color_space = AInput;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, AStored);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  if (AOrientation != 0) jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < AWidth; ++x)
      ASample(x, static_cast<int>(info.next_scanline), AWidth, AHeight, row.data() + x * AComponents);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string data(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return data;
}

// Whether the pixel is near the colour (a JPEG keeps colours only roughly).
::testing::AssertionResult Near(const TBitmap& ABitmap, int AX, int AY, int AR, int AG, int AB) {
  const TColor c = ABitmap.Pixels(AX, AY);
  const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  if (std::abs(r - AR) <= 40 && std::abs(g - AG) <= 40 && std::abs(b - AB) <= 40) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << AX << ", " << AY << ") is " << r << "," << g << "," << b;
}

void Decode(const std::string& AData, TBitmap& VShown) {
  TStringStream stream(AData);
  LoadGraphicByContent(stream)->DrawTo(VShown);
}

// Print work and some cameras write CMYK, some software YCCK; both hold their samples inverted, as the best-known
// print software writes them (and marks them). They are shown as the colours they print.
TEST(Picture, CMYKAndYCCKJpegsAreShownInTheirColours) {
  // Left half red, right half blue, as inverted CMYK: red is no cyan, full magenta and yellow, no black.
  const auto sample = [](int AX, int, int AWidth, int, unsigned char* VSample) {
    const bool red = AX < AWidth / 2;
    const unsigned char cmyk[] = {static_cast<unsigned char>(red ? 0 : 255), 255, static_cast<unsigned char>(red ? 255 : 0), 0};
    for (int i = 0; i < 4; ++i) VSample[i] = static_cast<unsigned char>(255 - cmyk[i]);
  };
  for (const J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
    const std::string file = ForeignJpeg(32, 16, JCS_CMYK, 4, stored, 0, true, sample);
    ASSERT_FALSE(file.empty());
    TBitmap shown;
    ASSERT_NO_THROW(Decode(file, shown)) << stored;
    EXPECT_EQ(shown.Width(), 32);
    EXPECT_TRUE(Near(shown, 4, 8, 255, 0, 0)) << stored;
    EXPECT_TRUE(Near(shown, 28, 8, 0, 0, 255)) << stored;
  }
}

// A camera held upright writes its picture sideways and notes how to turn it; browsers show the file turned, so the
// server's picture is turned the same way: its size and every point of it are what the user sees and clicks.
TEST(Picture, AJpegIsTurnedAsItsExifOrientationSays) {
  // 40 x 20, left half red, right half blue, a green block around (5, 5).
  const auto sample = [](int AX, int AY, int AWidth, int, unsigned char* VSample) {
    const bool green = AX >= 3 && AX <= 7 && AY >= 3 && AY <= 7;
    VSample[0] = static_cast<unsigned char>(!green && AX < AWidth / 2 ? 255 : 0);
    VSample[1] = static_cast<unsigned char>(green ? 255 : 0);
    VSample[2] = static_cast<unsigned char>(!green && AX >= AWidth / 2 ? 255 : 0);
  };
  const struct {
    int Orientation;
    int Width, Height;
    int GreenX, GreenY;
    int RedX, RedY;
  } cases[] = {
      {0, 40, 20, 5, 5, 10, 15},   // no EXIF block
      {1, 40, 20, 5, 5, 10, 15},   // as stored
      {2, 40, 20, 34, 5, 30, 15},  // mirrored
      {3, 40, 20, 34, 14, 30, 5},  // turned half round
      {4, 40, 20, 5, 14, 10, 5},   // mirrored upside down
      {5, 20, 40, 5, 5, 15, 10},   // mirrored along the diagonal
      {6, 20, 40, 14, 5, 5, 10},   // turned a quarter clockwise
      {7, 20, 40, 14, 34, 5, 30},
      {8, 20, 40, 5, 34, 15, 30},  // turned a quarter anticlockwise
  };
  for (const bool little : {true, false})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.Orientation) + (little ? " little-endian" : " big-endian"));
      TBitmap shown;
      Decode(ForeignJpeg(40, 20, JCS_RGB, 3, JCS_YCbCr, c.Orientation, little, sample), shown);
      EXPECT_EQ(shown.Width(), c.Width);
      EXPECT_EQ(shown.Height(), c.Height);
      EXPECT_TRUE(Near(shown, c.GreenX, c.GreenY, 0, 255, 0));
      EXPECT_TRUE(Near(shown, c.RedX, c.RedY, 255, 0, 0));
    }
}

// The pixels of every picture of the process together stay within the picture memory: a picture that would take
// more is refused before its pixels are made, and what a picture held is given back with it.
TEST(Picture, PicturesOfTheWholeProcessStayWithinThePictureMemory) {
  const std::int64_t before = PictureMemoryInUse();
  SetPictureMemoryLimit(before + 1024 * 1024);
  {
    TBitmap first;
    first.SetSize(512, 512);  // 768 KiB
    EXPECT_EQ(PictureMemoryInUse() - before, 512 * 512 * 3);
    TBitmap second;
    try {
      second.SetSize(512, 512);
      ADD_FAILURE() << "a second picture went beyond the picture memory";
    } catch (const EGraphicRefused& e) {
      EXPECT_NE(std::string(e.what()).find("holds as many pictures as it may"), std::string::npos) << e.what();
    }
    EXPECT_EQ(second.Width(), 0) << "a refused picture takes nothing";
    TBitmap copy;
    EXPECT_THROW(copy.Assign(&first), EGraphicRefused) << "a copy counts like any picture";
    // A picture decoded from a file is refused before its pixels are made.
    TBitmap big;
    Fixture(big);
    TPNGImage png;
    png.Assign(&big);
    TStringStream file(HugePng(Saved(png), 600, 600));
    EXPECT_THROW(LoadGraphicByContent(file), EGraphicRefused);
  }
  EXPECT_EQ(PictureMemoryInUse(), before) << "every picture gave its memory back";
  TBitmap fits;
  EXPECT_NO_THROW(fits.SetSize(512, 512));
  SetPictureMemoryLimit(DefaultPictureMemoryLimit);
  {
    // A JPEG made from pixels is written from the pixels it holds, in memory that has no room for a copy of them.
    TJPEGImage jpeg;
    {
      TBitmap pixels;
      pixels.SetSize(256, 256);
      jpeg.Assign(&pixels);
    }
    SetPictureMemoryLimit(PictureMemoryInUse() + 64 * 1024);
    TStringStream written;
    EXPECT_NO_THROW(jpeg.SaveToStream(written));
    EXPECT_EQ(written.DataString().substr(0, 2), "\xFF\xD8") << "a JPEG file";
  }
  SetPictureMemoryLimit(DefaultPictureMemoryLimit);
}

// A stream that hands out the picture's signature at once and its bytes only when the test lets them: a decode
// that reads it runs until then.
class THeldStream : public TStringStream {
 public:
  THeldStream(std::string AData, std::shared_future<void> AReleased)
      : TStringStream(std::move(AData)), FReleased(std::move(AReleased)) {}
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    if (FReads++ > 0) FReleased.wait();
    return TStringStream::Read(ABuffer, ACount);
  }

 private:
  std::shared_future<void> FReleased;
  int FReads = 0;
};

// Only so many pictures are decoded at once, a few more wait their turn, and the rest are refused at once.
TEST(Picture, DecodesTakeTurnsAndThoseBeyondTheQueueAreRefused) {
  TBitmap fixture;
  Fixture(fixture);
  TPNGImage png;
  png.Assign(&fixture);
  const std::string file = Saved(png);
  SetPictureDecodesAtOnce(1);
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::vector<std::thread> decodes;
  std::atomic<int> decoded{0};
  for (int i = 0; i < 3; ++i)
    decodes.emplace_back([&] {
      THeldStream stream(file, released);
      if (LoadGraphicByContent(stream)->Width() == 40) ++decoded;
    });
  // One runs (held by its stream), two wait: the queue of one decode at a time is full.
  for (TPictureDecodes now = PictureDecodesNow(); now.Running != 1 || now.Waiting != 2; now = PictureDecodesNow())
    std::this_thread::yield();
  TStringStream another(file);
  try {
    LoadGraphicByContent(another);
    ADD_FAILURE() << "a decode beyond the queue was taken";
  } catch (const EGraphicRefused& e) {
    EXPECT_NE(std::string(e.what()).find("reading other pictures"), std::string::npos) << e.what();
  }
  release.set_value();
  for (std::thread& decode : decodes) decode.join();
  EXPECT_EQ(decoded, 3) << "those that waited their turn were decoded";
  EXPECT_EQ(PictureDecodesNow().Running, 0);
  SetPictureDecodesAtOnce(DefaultPictureDecodesAtOnce);
}

TEST(Picture, IconsArePickedByContentFromEveryKindOfEntry) {
  TBitmap fixture;
  Fixture(fixture);
  TPNGImage png;
  png.Assign(&fixture);
  struct TCase {
    const char* Name;
    std::string File;
    int Width;
    int Height;
  };
  const std::vector<TCase> cases = {
      {"8-bit palette with a mask", PaletteIcon(), 4, 2},
      {"an embedded png", IconFile(Saved(png), 40, 20), 40, 20},
  };
  for (const TCase& c : cases) {
    TStringStream stream(c.File);
    std::unique_ptr<TGraphic> graphic = LoadGraphicByContent(stream);
    EXPECT_EQ(graphic->ClassType(), &TIcon::StaticClass()) << c.Name;
    EXPECT_EQ(graphic->Width(), c.Width) << c.Name;
    EXPECT_EQ(graphic->Height(), c.Height) << c.Name;
  }
  TStringStream stream(PaletteIcon());
  TBitmap drawn;
  LoadGraphicByContent(stream)->DrawTo(drawn);
  EXPECT_EQ(drawn.Alpha(0, 0), 0) << "masked";
  EXPECT_EQ(drawn.Alpha(1, 0), 255);
  EXPECT_EQ(drawn.Pixels(1, 0), RGB(255, 0, 0));
  EXPECT_EQ(drawn.Pixels(2, 1), RGB(0, 0, 255));
}

TEST(Picture, ImageListKeepsImagesOfItsSize) {
  auto list = TComponent::Create<TImageList>();
  int changes = 0;
  list->OnChange = [&](TObject*) { ++changes; };
  TBitmap fixture;
  Fixture(fixture);
  EXPECT_EQ(list->Add(fixture), 0);
  TBitmap out;
  ASSERT_TRUE(list->GetBitmap(0, out));
  EXPECT_EQ(out.Width(), 16);
  EXPECT_EQ(out.Height(), 16);
  EXPECT_EQ(out.Pixels(5, 5), RGB(0, 255, 0));
  EXPECT_FALSE(list->GetBitmap(1, out));
  EXPECT_FALSE(list->GetBitmap(-1, out));
  list->SetWidth(32);
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace korvella
