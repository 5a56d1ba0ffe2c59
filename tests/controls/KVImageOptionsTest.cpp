// JPEG options, the JPEG and GIF file writers, and an image list's picture extracted into the session's cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Lib/controls/KVImageList.h"
#include "Lib/forms/KVGIF.h"
#include "Lib/forms/KVJpegOptions.h"
#include "platform/graphics/GifImage.h"
#include "platform/graphics/Icon.h"
#include "platform/graphics/JpegImage.h"
#include "platform/graphics/Picture.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "tests/core/ScratchDir.h"
#include "tests/forms/KVFormTestSupport.h"

namespace korvella {
namespace {

// Paints the left half white and the right half RGB(0,0,255). With the default 30 by 10, columns 0
// to 14 are white and 15 to 29 are blue, so the GIF checks below read pixel (2,5) from the white
// half and (25,5) from the blue half.
void Fixture(TBitmap& ABitmap, int AWidth = 30, int AHeight = 10) {
  ABitmap.SetSize(AWidth, AHeight);
  for (int y = 0; y < AHeight; ++y)
    for (int x = 0; x < AWidth; ++x) ABitmap.SetPixels(x, y, x < AWidth / 2 ? RGB(255, 255, 255) : RGB(0, 0, 255));
}

// Reads the whole file into one string, so the tests can search or compare its raw bytes.
std::string FileBytes(const std::string& AName) {
  TFileStream stream(AName, fmOpenRead);
  return stream.ReadBytesAsString(stream.Size());
}

TEST(KVJpegOptions, DefaultsAndAssignment) {
  TKVJpegOptions defaults;
  EXPECT_EQ(defaults.CompressionQuality, 90);
  EXPECT_EQ(defaults.Performance, jpBestSpeed);
  EXPECT_FALSE(defaults.ProgressiveEncoding);
  EXPECT_TRUE(defaults.Smoothing);

  // The arguments are quality, performance, progressive encoding and smoothing, in that order, as
  // the checks after the copy show.
  const TKVJpegOptions given(40, jpBestQuality, true, false);
  TKVJpegOptions copy;
  copy.Assign(&given);
  EXPECT_EQ(copy.CompressionQuality, 40);
  EXPECT_EQ(copy.Performance, jpBestQuality);
  EXPECT_TRUE(copy.ProgressiveEncoding);
  EXPECT_FALSE(copy.Smoothing);

  TJPEGImage jpeg;
  // A JPEG image takes all four settings from the options through Assign, while a bitmap refuses
  // them with EConvertError.
  jpeg.Assign(&given);
  EXPECT_EQ(jpeg.CompressionQuality(), 40);
  EXPECT_EQ(jpeg.Performance(), jpBestQuality);
  EXPECT_TRUE(jpeg.ProgressiveEncoding());
  EXPECT_FALSE(jpeg.Smoothing());

  TBitmap bitmap;
  EXPECT_THROW(bitmap.Assign(&given), EConvertError);
}

TEST(KVImageWriters, JpegAndGifFilesCarryTheOptions) {
  TScratchDir dir;
  TBitmap bitmap;
  Fixture(bitmap);
  const std::string progressive = dir.Path() + "p.jpg";
  const TKVJpegOptions options(80, jpBestSpeed, true, true);
  // An existing file is overwritten.
  { TFileStream(progressive, fmCreate).WriteText(std::string(5000, 'x')); }
  ToJPEGFile(bitmap, progressive, &options);
  const std::string bytes = FileBytes(progressive);
  // Finding this marker in the raw bytes shows that the progressive setting reached the file, and
  // reloading it at 30 by 10 shows that the file is a whole JPEG.
  EXPECT_NE(bytes.find("\xFF\xC2"), std::string::npos) << "a progressive frame";
  std::unique_ptr<TGraphic> back = LoadGraphicFromFile(progressive);
  EXPECT_EQ(back->Width(), 30);
  EXPECT_EQ(back->Height(), 10);

  // A JPEG image is written as it is, whatever the options.
  TJPEGImage jpeg;
  jpeg.LoadFromFile(progressive);
  const std::string again = dir.Path() + "again.jpg";
  const TKVJpegOptions baseline(10, jpBestSpeed, false, true);
  // Quality 10 and baseline encoding differ from the file's own options, yet the bytes match
  // exactly, so a TJPEGImage source is saved unchanged.
  ToJPEGFile(jpeg, again, &baseline);
  EXPECT_EQ(FileBytes(again), bytes);

  // An icon is drawn onto a bitmap of its size first.
  TIcon icon;
  icon.Assign(&bitmap);
  const std::string fromIcon = dir.Path() + "icon.jpg";
  // A null options pointer is accepted, and the result still reloads as a JPEG of the icon's 30 by
  // 10.
  ToJPEGFile(icon, fromIcon, nullptr);
  std::unique_ptr<TGraphic> iconBack = LoadGraphicFromFile(fromIcon);
  EXPECT_EQ(iconBack->ClassType(), &TJPEGImage::StaticClass());
  EXPECT_EQ(iconBack->Width(), 30);
  EXPECT_EQ(iconBack->Height(), 10);

  struct TCase {
    const char* Name;
    TKVColor Transparent;
    bool ExpectTransparent;
  };
  // clNone asks for no transparent colour. The case named blue marks the fixture's right half, so
  // (25,5) gets alpha 0 while the white (2,5) stays at 255.
  for (const TCase& c : std::vector<TCase>{{"clNone", clNone, false}, {"blue", TKVColor{0xFF0000}, true}}) {
    const std::string gifName = dir.Path() + "t.gif";
    ToGifFile(bitmap, gifName, c.Transparent);
    TGIFImage gif;
    gif.LoadFromFile(gifName);
    TBitmap drawn;
    gif.DrawTo(drawn);
    EXPECT_EQ(gif.Transparent(), c.ExpectTransparent) << c.Name;
    EXPECT_EQ(drawn.Alpha(25, 5), c.ExpectTransparent ? 0 : 255) << c.Name;
    EXPECT_EQ(drawn.Alpha(2, 5), 255) << c.Name;
  }
}

TEST(KVImageList, ExtractImageToCacheWritesOneFileBelowTheCache) {
  test::TFormFixture fixture;
  const std::string cacheDir = IncludeTrailingPathDelimiter(fixture.Controller->GetCacheDir());
  auto& services = KVServerControllerServices();
  const auto saved = services.SessionUserCacheDir;
  // The hook creates user/ID below the controller's cache folder and returns it with a trailing
  // slash. ExtractImageToCache returns the written path relative to the cache folder, named from
  // the form name, the list name and the index.
  services.SessionUserCacheDir = [&](TKVApplication*) {
    std::filesystem::create_directories(cacheDir + "user/ID");
    return cacheDir + "user/ID/";
  };
  auto* form = fixture.NewForm("MainForm");
  auto* list = TComponent::Create<TKVImageList>(form);
  list->SetName("ImageList1");
  EXPECT_EQ(list->ExtractImageToCache(0), "") << "an empty list";
  TBitmap bitmap;
  Fixture(bitmap);
  list->Add(bitmap);
  EXPECT_EQ(list->ExtractImageToCache(0), "user/ID/MainForm_ImageList1_0.jpg");
  std::unique_ptr<TGraphic> written = LoadGraphicFromFile(cacheDir + "user/ID/MainForm_ImageList1_0.jpg");
  // The width is 16, not the source's 30, because the picture written has the list's image width
  // rather than the added bitmap's.
  EXPECT_EQ(written->Width(), 16);
  // An index below 0 or at Count gives an empty string, the same as an empty list.
  EXPECT_EQ(list->ExtractImageToCache(-1), "");
  EXPECT_EQ(list->ExtractImageToCache(1), "");
  // Restores the shared hook and removes the folder, so later tests see neither.
  services.SessionUserCacheDir = saved;
  std::filesystem::remove_all(cacheDir + "user");
}

}  // namespace
}  // namespace korvella
