// The render stream: Extract's take-all-and-empty rule, appending another render stream, and the temporary file
// of the file mode, which must disappear with the stream.
#include "Lib/core/KVStreams.h"
#include "tests/core/ScratchDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace korvella {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> FilesIn(const fs::path& AFolder) {
  std::vector<fs::path> files;
  if (fs::exists(AFolder))
    for (const auto& entry : fs::directory_iterator(AFolder)) files.push_back(entry.path());
  return files;
}

// Every behaviour holds for both storages.
class KVRenderStream : public ::testing::TestWithParam<TKVRenderMode> {
 protected:
  std::unique_ptr<TKVRenderStream> NewStream() { return std::make_unique<TKVRenderStream>(GetParam(), Cache.Path()); }
  TScratchDir Cache;
};

TEST_P(KVRenderStream, ExtractTakesEverythingOnce) {
  auto stream = NewStream();
  EXPECT_EQ(stream->Extract(), "");
  EXPECT_EQ(stream->Size(), 0);
  stream->WriteString("<html>");
  stream->WriteString("");
  stream->WriteString(std::string("\0\xFF", 2));
  stream->SetPosition(2);  // wherever the position is, all bytes come out
  EXPECT_EQ(stream->Extract(), std::string("<html>\0\xFF", 8));
  EXPECT_EQ(stream->Size(), 0);
  EXPECT_EQ(stream->Extract(), "");
  stream->WriteString("again");
  EXPECT_EQ(stream->Extract(), "again");
}

TEST_P(KVRenderStream, WriteRenderStreamAppendsTheWholeOther) {
  auto stream = NewStream();
  auto other = NewStream();
  other->WriteString("body");
  other->SetPosition(2);
  stream->WriteString("head+");
  stream->SetPosition(1);
  stream->WriteRenderStream(*other);
  EXPECT_EQ(stream->Extract(), "head+body");
  EXPECT_EQ(other->Extract(), "body");  // the source keeps its bytes

  stream->WriteString("ab");
  stream->WriteRenderStream(*stream);
  EXPECT_EQ(stream->Extract(), "abab");
}

TEST_P(KVRenderStream, ForwardsStreamOperations) {
  auto stream = NewStream();
  stream->WriteString("0123456789");
  EXPECT_EQ(stream->Seek(-3, soEnd), 7);
  char buffer[3] = {};
  EXPECT_EQ(stream->Read(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "789");
  stream->SetSize(4);
  EXPECT_EQ(stream->Size(), 4);
  EXPECT_EQ(stream->Extract(), "0123");
}

TEST_P(KVRenderStream, OverwritesAndZeroFillsGaps) {
  auto stream = NewStream();
  stream->WriteString("abcdef");
  stream->SetPosition(2);
  stream->WriteString("XY");
  stream->SetPosition(5);
  stream->WriteString("123");  // past the end: the stream grows
  stream->SetPosition(10);
  stream->WriteString("Z");  // a gap reads as zero bytes
  stream->SetSize(13);
  stream->SetSize(12);
  EXPECT_EQ(stream->Extract(), std::string("abXYe123\0\0Z\0", 12));
  stream->WriteString("abc");
  stream->SetSize(1);
  EXPECT_EQ(stream->Extract(), "a");
}

// Room made ahead (more than held, less than held, at any position) changes neither bytes, size nor position.
TEST_P(KVRenderStream, ReservingRoomKeepsBytesSizeAndPosition) {
  auto stream = NewStream();
  stream->Reserve(0);
  EXPECT_EQ(stream->Size(), 0);
  stream->WriteString("abcdef");
  stream->SetPosition(2);
  for (const std::size_t room : {std::size_t{1}, std::size_t{6}, std::size_t{100000}}) {
    stream->Reserve(room);
    EXPECT_EQ(stream->Size(), 6) << room;
    EXPECT_EQ(stream->Position(), 2) << room;
  }
  stream->WriteString("XY");
  stream->Seek(0, soEnd);
  stream->WriteString("!");
  EXPECT_EQ(stream->Extract(), "abXYef!");
}

// Either storage appends the other's bytes, and leaves the other read to its end.
TEST_P(KVRenderStream, WriteRenderStreamAcrossStorages) {
  TScratchDir cache;
  for (const TKVRenderMode other : {rnInMemory, rnInFile}) {
    auto stream = NewStream();
    TKVRenderStream source(other, cache.Path());
    source.WriteString("0123456789");
    stream->WriteString("<");
    stream->WriteRenderStream(source);
    EXPECT_EQ(source.Position(), 10);
    EXPECT_EQ(stream->Extract(), "<0123456789");
    TKVRenderStream empty(other, cache.Path());
    stream->WriteRenderStream(empty);
    EXPECT_EQ(stream->Size(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Storage, KVRenderStream, ::testing::Values(rnInMemory, rnInFile),
                         [](const auto& info) { return info.param == rnInMemory ? "InMemory" : "InFile"; });

TEST(KVRenderStreamFile, TemporaryFileLivesInCacheTempAndDiesWithTheStream) {
  TScratchDir cache;
  const fs::path temp = fs::path(cache.Path()) / "temp";
  {
    TKVRenderStream first(rnInFile, cache.Path() + "nested/cache");  // parents are created as needed
    EXPECT_EQ(FilesIn(fs::path(cache.Path()) / "nested/cache/temp").size(), 1u);
  }
  EXPECT_TRUE(FilesIn(fs::path(cache.Path()) / "nested/cache/temp").empty());
  {
    TKVRenderStream a(rnInFile, cache.Path());
    TKVRenderStream b(rnInFile, cache.Path());
    a.WriteString("a");
    const auto files = FilesIn(temp);
    ASSERT_EQ(files.size(), 2u);  // parallel renderings never share a file
    for (const fs::path& file : files) EXPECT_TRUE(file.filename().string().starts_with("SWK")) << file;
  }
  EXPECT_TRUE(FilesIn(temp).empty());
}

TEST(KVRenderStreamFile, DefaultAndInMemoryTouchNoFolder) {
  TScratchDir cache;
  TKVRenderStream byDefault;
  TKVRenderStream inMemory(rnInMemory, cache.Path());
  byDefault.WriteString("x");
  inMemory.WriteString("y");
  EXPECT_FALSE(fs::exists(fs::path(cache.Path()) / "temp"));
  EXPECT_EQ(byDefault.Extract(), "x");
}

}  // namespace
}  // namespace korvella
