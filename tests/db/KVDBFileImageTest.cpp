// The bound file and image controls over a real database: an upload saved into a blob field and shown again as a
// JPEG, GIF and PNG picture decoded by its content; an empty upload, a closed data set, and blobs that hold no
// picture or a damaged one.
#include <gtest/gtest.h>

#include "db/KVDBExtCtrls.h"
#include "db/KVDBStdCtrlsChoice.h"
#include "platform/graphics/GifImage.h"
#include "platform/graphics/JpegImage.h"
#include "platform/graphics/PngImage.h"
#include "Lib/server/KVFileParser.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Streams.h"
#include "tests/db/KVDBControlsTestSupport.h"

namespace korvella::test {
namespace {

using KVDBFileImageTest = TDBControlsTest;

// A 40 x 20 picture in the format of AInto, as its file bytes.
std::string Encoded(TGraphic& AInto) {
  TBitmap bitmap;
  bitmap.SetSize(40, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) bitmap.SetPixels(x, y, x < 20 ? RGB(255, 0, 0) : RGB(0, 0, 255));
  AInto.Assign(&bitmap);
  if (auto* jpeg = dynamic_cast<TJPEGImage*>(&AInto)) jpeg->Compress();
  TStringStream stream;
  AInto.SaveToStream(stream);
  return stream.DataString();
}

// An upload of AContent as the multipart parser makes one.
std::unique_ptr<THTTPFile> Posted(const std::string& AContent) {
  auto file = std::make_unique<THTTPFile>("FILE1", "picture.bin", "application/octet-stream",
                                          static_cast<std::int64_t>(AContent.size()));
  file->Append(AContent.data(), AContent.size());
  file->CloseStream();
  return file;
}

TEST_P(KVDBFileImageTest, AnUploadSavedIntoABlobIsShownAsThePictureItHolds) {
  TJPEGImage jpeg;
  TGIFImage gif;
  TPNGImage png;
  struct TCase {
    const char* Format;
    std::string Bytes;
    std::function<bool(const TGraphic*)> IsKind;
  };
  const TCase cases[] = {
      {"JPEG", Encoded(jpeg), [](const TGraphic* g) { return dynamic_cast<const TJPEGImage*>(g) != nullptr; }},
      {"GIF", Encoded(gif), [](const TGraphic* g) { return dynamic_cast<const TGIFImage*>(g) != nullptr; }},
      {"PNG", Encoded(png), [](const TGraphic* g) { return dynamic_cast<const TPNGImage*>(g) != nullptr; }},
  };
  Tasks->AddTask("A");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Format);
    auto s = Tasks->Open("tasks");
    auto* file = Page.Add<TKVDBFile>("File1");
    file->SetDataSource(s.Source.get());
    file->SetDataField("picture");
    const std::unique_ptr<THTTPFile> upload = Posted(c.Bytes);
    file->SetFileValue(upload.get());
    EXPECT_EQ(s.Query->State(), dsEdit);
    s.Query->Post();

    auto stored = Tasks->Open("tasks");
    auto* image = Page.Add<TKVDBImage>("Image1");
    image->SetDataSource(stored.Source.get());
    image->SetDataField("picture");
    Page.Html(image);
    const TGraphic* graphic = image->GetPicture()->Graphic();
    ASSERT_NE(graphic, nullptr);
    EXPECT_TRUE(c.IsKind(graphic));
    EXPECT_EQ(graphic->Width(), 40);
    EXPECT_EQ(graphic->Height(), 20);
    Free(image);
    Free(file);
  }
}

// The bound image reads its field before every render, but decodes (and the page writes) the picture only when the
// blob's bytes changed: a render of an unchanged record costs no decoding and no encoding, and shows the same URL.
TEST_P(KVDBFileImageTest, AnUnchangedBlobIsNeitherDecodedNorWrittenAgain) {
  TJPEGImage jpeg;
  TPNGImage png;
  const auto source = [](const std::string& AMarkup) {
    const std::size_t at = AMarkup.find("src=\"");
    return at == std::string::npos ? std::string() : AMarkup.substr(at + 5, AMarkup.find('"', at + 5) - at - 5);
  };
  Tasks->AddTask("A");
  TParams p;
  p.Add("b").SetAsBlob(Encoded(jpeg));
  Tasks->Db->Connection->ExecSQL("UPDATE tasks SET picture = :b", p);
  auto s = Tasks->Open("tasks");
  auto* image = Page.Add<TKVDBImage>("Image1");
  image->SetDataSource(s.Source.get());
  image->SetDataField("picture");
  const std::string first = source(Page.Html(image));
  ASSERT_NE(first, "");
  EXPECT_EQ(source(Page.Html(image)), first);
  EXPECT_NE(Page.Async(image).find("<src>" + first + "</src>"), std::string::npos);
  // Another picture in the record is shown anew.
  TParams q;
  q.Add("b").SetAsBlob(Encoded(png));
  Tasks->Db->Connection->ExecSQL("UPDATE tasks SET picture = :b", q);
  s.Query->Close();
  s.Query->Open();
  const std::string second = source(Page.Html(image));
  EXPECT_NE(second, first);
  EXPECT_NE(dynamic_cast<const TPNGImage*>(image->GetPicture()->Graphic()), nullptr);
  Free(image);
}

TEST_P(KVDBFileImageTest, AnEmptyUploadOrAClosedDataSetWritesNothing) {
  Tasks->AddTask("A");
  auto s = Tasks->Open("tasks");
  auto* file = Page.Add<TKVDBFile>("File1");
  file->SetDataSource(s.Source.get());
  file->SetDataField("picture");
  const std::unique_ptr<THTTPFile> empty = Posted("");
  file->SetFileValue(empty.get());
  EXPECT_EQ(s.Query->State(), dsBrowse);
  s.Query->Close();
  const std::unique_ptr<THTTPFile> upload = Posted("bytes");
  file->SetFileValue(upload.get());
  EXPECT_FALSE(s.Query->Active());
}

TEST_P(KVDBFileImageTest, ABlobThatHoldsNoPictureIsAnErrorAndLeavesThePictureEmpty) {
  TGIFImage gif;
  const std::string damaged = Encoded(gif).substr(0, 30);
  Tasks->AddTask("A");
  for (const std::string& bytes : {std::string("plain text, no picture"), damaged, std::string("\xFF\xD8\xFF", 3)}) {
    SCOPED_TRACE(bytes.size());
    TParams p;
    p.Add("b").SetAsBlob(bytes);
    Tasks->Db->Connection->ExecSQL("UPDATE tasks SET picture = :b", p);
    auto s = Tasks->Open("tasks");
    auto* image = Page.Add<TKVDBImage>("Image1");
    image->SetDataSource(s.Source.get());
    image->SetDataField("picture");
    EXPECT_THROW(Page.Html(image), Exception);
    EXPECT_EQ(image->GetPicture()->Graphic(), nullptr);
    image->SetDataField("title");
    EXPECT_NO_THROW(Page.Html(image)) << "a field of another kind shows no picture";
    EXPECT_EQ(image->GetPicture()->Graphic(), nullptr);
    Free(image);
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, KVDBFileImageTest, ::testing::ValuesIn(testing::AllDrivers()), DriverName);

}  // namespace
}  // namespace korvella::test
