// The image controls: the picture written into the cache and shown from there, sizing by the picture, clicks with
// and without coordinates, the file image's source and the image button's hot image.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Lib/controls/KVExtCtrlsImage.h"
#include "Lib/forms/KVScriptEvents.h"
#include "platform/graphics/GifImage.h"
#include "platform/graphics/PngImage.h"
#include "platform/rtl/Exceptions.h"
#include "tests/controls/KVControlsTestSupport.h"
#include "tests/controls/KVUploadTestSupport.h"

namespace korvella::test {
namespace {

// A picture of AWidth x AHeight: white on the left half, blue on the right.
std::unique_ptr<TBitmap> Picture(int AWidth = 200, int AHeight = 100) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(AWidth, AHeight);
  for (int y = 0; y < AHeight; ++y)
    for (int x = 0; x < AWidth; ++x) bitmap->SetPixels(x, y, x < AWidth / 2 ? RGB(255, 255, 255) : RGB(0, 0, 255));
  return bitmap;
}

// The value of attribute AName in AMarkup ("" when it has none).
std::string Attribute(const std::string& AMarkup, const std::string& AName) {
  const std::size_t at = AMarkup.find(AName + "=\"");
  if (at == std::string::npos) return {};
  const std::size_t start = at + AName.size() + 2;
  return AMarkup.substr(start, AMarkup.find('"', start) - start);
}

TEST(KVExtCtrlsImage, SettingOneClickEventClearsTheOther) {
  TCachePage p;
  auto* image = p.Add<TKVImage>("Image1");
  EXPECT_FALSE(image->get_HasTabOrder());
  image->SetOnMouseDown([](TObject*, int, int) {});
  image->SetOnClick([](TObject*) {});
  EXPECT_FALSE(image->GetOnMouseDown());
  EXPECT_TRUE(image->get_HasTabOrder());
  image->SetOnMouseDown([](TObject*, int, int) {});
  EXPECT_FALSE(image->GetOnClick());
  EXPECT_FALSE(image->get_HasTabOrder());
}

TEST(KVExtCtrlsImage, AClickSubmitsItsCoordinatesOrAPlainClick) {
  TCachePage p;
  auto* image = p.Add<TKVImage>("Image1");
  int x = -1, y = -1, clicks = 0;
  image->SetOnMouseDown([&](TObject* Sender, int X, int Y) {
    EXPECT_EQ(Sender, image);
    x = X;
    y = Y;
  });
  image->Submit("12,34");
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 34);
  EXPECT_EQ(image->GetSubmitParam(), "12,34");
  for (const char* bad : {"12", "a,3", "1,2,3", ""}) EXPECT_THROW(image->Submit(bad), EConvertError) << bad;
  image->SetOnClick([&](TObject*) { ++clicks; });
  image->Submit("");
  EXPECT_EQ(clicks, 1);
}

TEST(KVExtCtrlsImage, ADynamicImageWithoutPictureRendersAnEmptySpanAndNoUpdate) {
  TCachePage p;
  auto* image = p.Add<TKVImage>("Image1");
  EXPECT_EQ(p.Html(image), "<span></span>");
  EXPECT_EQ(p.Async(image), "");
  EXPECT_TRUE(p.CacheFiles().empty());
}

TEST(KVExtCtrlsImage, ThePictureSizesTheControlUnlessUseSizeKeepsItsOwn) {
  TCachePage p;
  auto* image = p.Add<TKVImage>("Image1");
  EXPECT_EQ(image->Width(), 89);
  EXPECT_EQ(image->Height(), 112);
  const auto picture = Picture();
  image->GetPicture()->SetGraphic(picture.get());
  EXPECT_EQ(image->Width(), 200);
  EXPECT_EQ(image->Height(), 100);
  EXPECT_FALSE(Has(p.Html(image), "width="));

  auto* sized = p.Add<TKVImage>("Image2");
  sized->SetUseSize(true);
  EXPECT_FALSE(sized->GetAutoSize());
  sized->SetBounds(0, 0, 50, 60);
  sized->GetPicture()->SetGraphic(picture.get());
  EXPECT_EQ(sized->Width(), 50);
  const std::string html = p.Html(sized);
  EXPECT_TRUE(Has(html, "width=\"50\" height=\"60\"")) << html;
  sized->SetAutoSize(true);
  EXPECT_FALSE(sized->GetUseSize());
  EXPECT_EQ(sized->Width(), 200) << "auto-sizing again takes the picture's size";
}

// Encoding a large picture costs seconds: the picture is written once per change (of the picture, its pixels or how
// it is written), and every render of an unchanged picture shows that file under the same URL. The control keeps
// one cache file, replaced whole by each new version.
TEST(KVExtCtrlsImage, ThePictureIsWrittenOncePerChangeIntoTheOneFileTheControlKeeps) {
  TCachePage p;
  auto* image = p.Add<TKVImage>("Image1");
  const auto picture = Picture();
  image->GetPicture()->SetGraphic(picture.get());
  const std::string first = Attribute(p.Html(image), "src");
  EXPECT_TRUE(first.rfind(p.CacheURL() + "JPG", 0) == 0) << first;
  ASSERT_EQ(p.CacheFiles().size(), 1u);
  const std::string file = p.Cache.Path() + p.CacheFiles().front();
  std::unique_ptr<TGraphic> written = LoadGraphicFromFile(file);
  EXPECT_EQ(written->Width(), 200);
  EXPECT_EQ(written->Height(), 100);
  // A mark in the file shows whether a render wrote it again.
  const auto mark = [&file] { TFileStream(file, fmCreate).WriteText("unchanged"); };
  const auto rewritten = [&file] { return TCachePage::Bytes(file) != "unchanged"; };
  mark();
  EXPECT_EQ(Attribute(p.Html(image), "src"), first);
  EXPECT_EQ(Has(p.Async(image), "<src>" + first + "</src>"), true);
  EXPECT_FALSE(rewritten()) << "an unchanged picture is not encoded again";

  struct TChange {
    const char* Name;
    std::function<void()> Make;
  };
  const TChange changes[] = {
      {"a pixel drawn into the picture",
       [&] { static_cast<TBitmap*>(image->GetPicture()->Graphic())->SetPixels(1, 1, RGB(255, 0, 0)); }},
      {"another picture", [&] { image->GetPicture()->SetGraphic(Picture(200, 100).get()); }},
      {"the JPEG quality", [&] { image->GetJpegOptions()->CompressionQuality = 50; }},
      {"progressive encoding", [&] { image->GetJpegOptions()->ProgressiveEncoding = true; }},
  };
  std::string last = first;
  for (const TChange& change : changes) {
    SCOPED_TRACE(change.Name);
    change.Make();
    const std::string now = Attribute(p.Html(image), "src");
    EXPECT_NE(now, last) << "the browser loads the new version";
    EXPECT_TRUE(rewritten());
    ASSERT_EQ(p.CacheFiles().size(), 1u) << "a picture refreshed again and again piles up no files";
    mark();
    last = now;
  }
  Free(image);
  EXPECT_TRUE(p.CacheFiles().empty()) << "the file goes with its control";
}

// A PNG file of a picture of that size, as a browser posts it.
std::string PngFile(int AWidth, int AHeight) {
  TPNGImage image;
  image.Assign(Picture(AWidth, AHeight).get());
  TStringStream stream;
  image.SaveToStream(stream);
  return stream.DataString();
}

// Pictures from outside are refused above the controller's pixel limit before they are decoded, and the pictures of
// one session's forms together stay within its memory: a picture beyond it is refused and not kept, while replacing
// a picture counts only the new one.
TEST(KVExtCtrlsImage, PicturesStayWithinThePixelLimitAndTheSessionsMemory) {
  TCachePage p;
  auto* first = p.Add<TKVImage>("Image1");
  auto* second = p.Add<TKVImage>("Image2");
  const auto png = [](int AWidth, int AHeight) { return std::make_unique<TStringStream>(PngFile(AWidth, AHeight)); };
  p.Fixture.Controller->SetMaxPicturePixels(10'000);
  EXPECT_THROW(first->GetPicture()->LoadFromStream(*png(200, 100)), EInvalidGraphic);
  EXPECT_EQ(first->GetPicture()->Graphic(), nullptr);
  p.Fixture.Controller->SetMaxPicturePixels(0);
  EXPECT_EQ(p.Fixture.Controller->MaxPicturePixels(), MaxGraphicPixels);
  p.Fixture.Controller->SetMaxPicturePixels(static_cast<int>(DefaultPictureDecodeLimit));

  p.Fixture.Controller->MaxPictureMemoryPerSession = 1;  // MiB: 262,144 pixels
  first->GetPicture()->LoadFromStream(*png(400, 400));
  try {
    second->GetPicture()->LoadFromStream(*png(400, 400));
    ADD_FAILURE() << "a second picture of 400 x 400 went beyond 1 MiB";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message, "The pictures of this session would take more than 1 MiB.");
  }
  EXPECT_EQ(second->GetPicture()->Graphic(), nullptr) << "the refused picture is not kept";
  EXPECT_EQ(first->GetPicture()->Width(), 400);
  // Another form of the session counts as well.
  auto* other = p.Fixture.NewForm("Other");
  auto* third = TComponent::Create<TKVImage>(other);
  EXPECT_THROW(third->GetPicture()->LoadFromStream(*png(400, 400)), EInvalidGraphic);
  // Replacing a picture counts the new one only; a picture that went frees its room.
  first->GetPicture()->LoadFromStream(*png(500, 500));
  first->GetPicture()->SetGraphic(nullptr);
  second->GetPicture()->LoadFromStream(*png(400, 400));
  EXPECT_EQ(second->GetPicture()->Width(), 400);
  p.Fixture.Controller->MaxPictureMemoryPerSession = 0;
  third->GetPicture()->LoadFromStream(*png(400, 400));
  EXPECT_EQ(third->GetPicture()->Width(), 400) << "0: no limit";
}

// The pictures of every session together stay within the server's picture memory (MaxPictureMemory, MiB): beyond it
// a picture is refused with a message and not kept, whichever session's it is; MaxPictureDecodes sets how many are
// decoded at once.
TEST(KVExtCtrlsImage, ThePicturesOfAllSessionsTogetherStayWithinTheServersPictureMemory) {
  TCachePage p;
  auto* first = p.Add<TKVImage>("Image1");
  auto* second = p.Add<TKVImage>("Image2");
  // The file as a browser posts it, made before the limit is set (making it takes pictures too).
  const std::string file = PngFile(1200, 1200);
  const auto load = [&file](TKVImage* AImage) {
    TStringStream stream(file);
    AImage->GetPicture()->LoadFromStream(stream);
  };
  p.Fixture.Controller->MaxPictureMemoryPerSession = 0;
  const std::int64_t before = PictureMemoryInUse();
  load(first);
  const std::int64_t held = PictureMemoryInUse() - before;
  ASSERT_GT(held, 4 << 20) << "a picture of 1200 x 1200 holds its pixels";
  // Room for half a picture more.
  const int limit = static_cast<int>((PictureMemoryInUse() + held / 2) >> 20);
  p.Fixture.Controller->SetMaxPictureMemory(limit);
  EXPECT_EQ(PictureMemoryLimit(), std::int64_t{limit} << 20);
  try {
    load(second);
    ADD_FAILURE() << "a second picture went beyond the server's picture memory";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message, "The server holds as many pictures as it may now (" + std::to_string(limit) +
                             " MiB); this one is not taken");
  }
  EXPECT_EQ(second->GetPicture()->Graphic(), nullptr) << "the refused picture is not kept";
  first->GetPicture()->SetGraphic(nullptr);
  load(second);
  EXPECT_EQ(second->GetPicture()->Width(), 1200) << "a picture that went gave its room back";
  p.Fixture.Controller->SetMaxPictureDecodes(3);
  EXPECT_EQ(PictureDecodesAtOnce(), 3);
  p.Fixture.Controller->SetMaxPictureDecodes(DefaultPictureDecodesAtOnce);
  p.Fixture.Controller->SetMaxPictureMemory(static_cast<int>(DefaultPictureMemoryLimit >> 20));
}

TEST(KVExtCtrlsImage, GifOutputKeepsTheTransparentColour) {
  TCachePage p;
  auto* image = p.Add<TKVImage>("Image1");
  image->OutputType = ioGIF;
  image->TransparentColor = static_cast<TKVColor>(RGB(0, 0, 255));
  const auto picture = Picture(30, 10);
  image->GetPicture()->SetGraphic(picture.get());
  EXPECT_TRUE(Has(p.Html(image), p.CacheURL() + "GIF"));
  ASSERT_EQ(p.CacheFiles().size(), 1u);
  TGIFImage gif;
  gif.LoadFromFile(p.Cache.Path() + p.CacheFiles().front());
  TBitmap drawn;
  drawn.Assign(&gif);
  EXPECT_EQ(drawn.Alpha(25, 5), 0) << "blue became transparent";
  EXPECT_EQ(drawn.Alpha(2, 5), 255);
}

TEST(KVExtCtrlsImage, TheImageTagCarriesBorderAltAndTheClickOfTheBrowser) {
  struct TCase {
    const char* Name;
    TKVBrowserType Browser;
    bool MouseDown;
    std::vector<std::string> Present;
    std::vector<std::string> Absent;
  };
  const TCase cases[] = {
      {"a plain click: the image in the submit link", {brChrome, brsNone}, false,
       {"<a href=\"#\" onclick=\"return SubmitClickConfirm('IMAGE1','', true, '');\"><img src=\"files/pic.gif\" "
        "name=\"IMAGE1\" border=\"2\" style=\"border-color: #FF0000;\" alt=\"A &quot;pic&quot;\"></a>"},
       {"ImageSetEvent"}},
      {"coordinates in Safari: a link that arms the click", {brSafari, brsNone}, true,
       {"<a href=\"#\" id=\"IMAGE1_IMAGE\" onmouseover=\"return ImageSetEvent(this,'IMAGE1',true,'');\"><img"}, {}},
      {"coordinates in Chrome: a link that arms the click", {brChrome, brsNone}, true,
       {"<a href=\"#\" id=\"IMAGE1_IMAGE\" onmouseover=\"return ImageSetEvent(this,'IMAGE1',true,'');\"><img"}, {}},
      {"coordinates in Firefox: a link that arms the click", {brGecko, brsNone}, true, {"ImageSetEvent"}, {}},
      {"coordinates in Internet Explorer: no link", {brIE, brsNone}, true, {"<img src="}, {"<a "}},
  };
  for (const TCase& c : cases) {
    TCachePage p(c.Browser);
    auto* image = p.Add<TKVImageFile>("Image1");
    TKVFileReference reference("", "files/pic.gif");
    image->SetImageFile(&reference);
    image->AltText = "A \"pic\"";
    image->GetBorderOptions()->SetColor(clRed);
    image->GetBorderOptions()->SetWidth(2);
    if (c.MouseDown)
      image->SetOnMouseDown([](TObject*, int, int) {});
    else
      image->SetOnClick([](TObject*) {});
    const std::string html = p.Html(image);
    for (const std::string& piece : c.Present) EXPECT_TRUE(Has(html, piece)) << c.Name << ": " << piece << "\n" << html;
    for (const std::string& piece : c.Absent) EXPECT_FALSE(Has(html, piece)) << c.Name << ": " << piece << "\n" << html;
  }
  TCachePage p({brIE, brsNone});
  auto* image = p.Add<TKVImageFile>("Image1");
  image->SetOnMouseDown([](TObject*, int, int) {});
  TOwned<TKVScriptEvents> events = TKVScriptEvents::Create(image);
  TKVPageContext40 page(p.Fixture.Session.get());
  image->HookEvents(&page, events.get());
  EXPECT_TRUE(Has(events->GetItemByEvent("OnMouseDown"), "return ImageClick(this.name,event,true, '');"));
}

TEST(KVExtCtrlsImage, AFileImageSendsItsSourceInItsUpdate) {
  TCachePage p;
  auto* image = p.Add<TKVImageFile>("Image1");
  TKVFileReference reference("", "https://example.org/a.png");
  image->SetImageFile(&reference);
  EXPECT_EQ(Attribute(p.Html(image), "src"), "https://example.org/a.png");
  const std::string update = p.Async(image);
  EXPECT_TRUE(Has(update, "type=\"KVIMAGEFILE\">")) << update;
  EXPECT_TRUE(Has(update, "<src>https://example.org/a.png</src>")) << update;
}

TEST(KVExtCtrlsImage, TheImageButtonSwapsItsPictureOnlyWithAHotImage) {
  TCachePage p;
  auto* button = p.Add<TKVImageButton>("Go");
  TKVFileReference normal("", "files/go.gif");
  button->SetImageFile(&normal);
  button->HotKey = "g";
  const std::string html = p.Html(button);
  EXPECT_EQ(html.substr(0, html.find('>') + 1), "<input type=\"image\" src=\"files/go.gif\" name=\"GO\" accesskey=\"g\">")
      << html;
  auto hooked = [&](const char* AEvent) {
    TOwned<TKVScriptEvents> events = TKVScriptEvents::Create(button);
    TKVPageContext40 page(p.Fixture.Session.get());
    button->HookEvents(&page, events.get());
    return events->GetItemByEvent(AEvent);
  };
  EXPECT_EQ(hooked("onMouseOver"), "");
  TKVFileReference hot("", "files/go-hot.gif");
  button->SetHotImageFile(&hot);
  EXPECT_TRUE(Has(hooked("onMouseOver"), "GOKVCL.src=\"files/go-hot.gif\";")) << hooked("onMouseOver");
  EXPECT_TRUE(Has(hooked("onMouseOut"), "GOKVCL.src=\"files/go.gif\";")) << hooked("onMouseOut");
  button->SetEnabled(false);
  EXPECT_TRUE(Has(p.Html(button), " disabled>"));
}

}  // namespace
}  // namespace korvella::test
