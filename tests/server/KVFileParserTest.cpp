// The multipart upload parser: fields and files of bodies with awkward content, read whole or in pieces; names
// with paths; the size limit; shared temporary files; what a posted file name keeps.
#include "Lib/server/KVFileParser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVSystem.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Streams.h"
#include "platform/web/MemoryWeb.h"

namespace korvella {
namespace {

constexpr const char* kType = "multipart/form-data; boundary=XyZ";

std::string Part(const std::string& ADisposition, const std::string& AContent, const std::string& AHeaders = "") {
  return "--XyZ\r\nContent-Disposition: form-data; " + ADisposition + "\r\n" + AHeaders + "\r\n" + AContent + "\r\n";
}

// A POST of ABody: the first AHeld bytes arrive with the head, the rest through ReadClient.
std::unique_ptr<TMemoryWebRequest> Post(const std::string& ABody, const std::string& AType = kType,
                                        std::size_t AHeld = std::string::npos) {
  TWebRequestInfo info;
  info.Method = "POST";
  info.Target = "/$/upload/";
  info.Headers = {{"Content-Type", AType}};
  const std::size_t held = std::min(AHeld, ABody.size());
  info.Content = ABody.substr(0, held);
  return std::make_unique<TMemoryWebRequest>(info, ABody.substr(held));
}

std::string Contents(TAbstractWebRequestFile* AFile) {
  TStream* stream = AFile->Stream();
  stream->SetPosition(0);
  return stream->ReadBytesAsString(stream->Size());
}

// Bytes that look like the start of a delimiter, a delimiter without its line break before it, NUL and CR LF.
const std::string kBinary = std::string("\x00\x01\r\n--XyY\r\n-\r\n--Xy\r\n\r\nb--XyZ\xFF", 29) +
                            std::string(70000, 'q') + "\r\n";

std::string Body() {
  return "ignored preamble\r\n" +
         Part("name=\"plain\"", "  keeps its blanks \r\n and breaks  ") +
         Part("name=\"doc\"; filename=\"C:\\\\Users\\\\me\\\\report.bin\"", kBinary,
              "Content-Type: application/x-thing\r\n") +
         Part("filename=/etc/passwd; name=raw", "no type") +
         Part("name=\"empty\"; filename=\"\"", "") +
         Part("name=\"dots\"; filename=\"..\"", "sneaky") + "--XyZ--\r\nepilogue";
}

// Fed AData in pieces of APiece bytes, as a host hands over a body while it arrives.
void Push(TKVFileParser& AParser, const std::string& AData, std::size_t APiece) {
  for (std::size_t at = 0; at < AData.size(); at += APiece) AParser.FeedContent(std::string_view(AData).substr(at, APiece));
  AParser.EndContent();
}

TEST(KVFileParser, FieldsAndFilesWholeOrInPieces) {
  // "held" bytes come with the request and the rest through ReadClient; or the whole body is pushed in "pushed"
  // byte pieces.
  const struct {
    std::size_t Held;
    std::size_t Pushed;
  } cases[] = {{std::string::npos, 0}, {0, 0}, {7, 0}, {70050, 0}, {0, 1}, {0, 13}, {0, 65536}};
  for (const auto& c : cases) {
    const std::size_t held = c.Pushed > 0 ? c.Pushed : c.Held;
    auto request = c.Pushed > 0 ? Post("") : Post(Body(), kType, c.Held);
    TKVFileParser parser(*request);
    ASSERT_TRUE(parser.TakesPushedContent());
    if (c.Pushed > 0) Push(parser, Body(), c.Pushed);
    TStrings& fields = parser.GetContentFields();
    EXPECT_EQ(fields.Values("plain"), "  keeps its blanks \r\n and breaks  ") << held;
    EXPECT_EQ(fields.Values("doc"), "report.bin") << held;
    EXPECT_EQ(fields.Values("raw"), "passwd") << held;
    EXPECT_EQ(fields.IndexOfName("empty"), 3) << held;
    EXPECT_EQ(fields.Values("empty"), "") << held;
    EXPECT_EQ(fields.Values("dots"), "") << held;
    TAbstractWebRequestFiles& files = parser.GetFiles();
    ASSERT_EQ(files.Count(), 2) << held << ": refused names make no file";
    EXPECT_EQ(files.Items(0)->FieldName(), "doc");
    EXPECT_EQ(files.Items(0)->FileName(), "report.bin");
    EXPECT_EQ(files.Items(0)->ContentType(), "application/x-thing");
    EXPECT_EQ(Contents(files.Items(0)), kBinary) << held;
    EXPECT_EQ(files.Items(1)->ContentType(), "application/octet-stream");
    EXPECT_EQ(Contents(files.Items(1)), "no type");
  }
}

TEST(KVFileParser, BoundaryParameter) {
  struct TCase {
    const char* Type;
    const char* Boundary;
  };
  for (const TCase& c : std::vector<TCase>{{"multipart/form-data; boundary=XyZ", "XyZ"},
                                           {"multipart/form-data; charset=utf-8; BOUNDARY=\"XyZ\"", "XyZ"},
                                           {"multipart/form-data;boundary=\"a;b\"; x=1", "a;b"},
                                           {"multipart/form-data; xboundary=no", ""},
                                           {"multipart/form-data", ""}})
    EXPECT_EQ(TKVFileParser::Boundary(c.Type), c.Boundary) << c.Type;

  // Without a boundary the body yields nothing.
  auto request = Post(Body(), "multipart/form-data");
  TKVFileParser parser(*request);
  EXPECT_EQ(parser.GetContentFields().Count(), 0);
  EXPECT_EQ(parser.GetFiles().Count(), 0);

  TMemoryWebRequest get("GET", "/", {{"Content-Type", kType}});
  EXPECT_FALSE(TKVFileParser::CanParse(get));
  EXPECT_TRUE(TKVFileParser::CanParse(*Post("", "Multipart/Form-Data ; boundary=1")));
  EXPECT_FALSE(TKVFileParser::CanParse(*Post("", "multipart/mixed; boundary=1")));
}

TEST(KVFileParser, BodiesOverTheLimitAreRefused) {
  const std::int64_t saved = TKVFileParser::MaxUploadSize();
  TKVFileParser::SetMaxUploadSize(1000);
  const std::string body = Part("name=\"f\"; filename=\"a\"", std::string(2000, 'x')) + "--XyZ--\r\n";
  for (const std::size_t held : {std::string::npos, std::size_t{0}, std::size_t{500}}) {
    auto request = Post(body, kType, held);
    TKVFileParser parser(*request);
    EXPECT_THROW(parser.GetFiles(), EKVUploadTooLarge) << held;
    // A second reader must not take what was read up to the refusal for the whole post.
    EXPECT_THROW(parser.GetContentFields(), EKVUploadTooLarge) << held;
    EXPECT_THROW(parser.GetFiles(), EKVUploadTooLarge) << held;
  }
  // Pushed in pieces, the refusal is kept for whoever asks for the fields.
  auto request = Post("");
  TKVFileParser pushed(*request);
  Push(pushed, body, 300);
  EXPECT_THROW(pushed.GetContentFields(), EKVUploadTooLarge);
  EXPECT_THROW(pushed.GetFiles(), EKVUploadTooLarge);
  TKVFileParser::SetMaxUploadSize(saved);
}

TEST(KVFileParser, TemporaryFilesArePrivateAndGoWithTheirLastHolder) {
  auto request = Post(Part("name=\"f\"; filename=\"a.txt\"", "abc") + "--XyZ--");
  std::string name;
  std::unique_ptr<THTTPFile> copy;
  {
    TKVFileParser parser(*request);
    auto* file = static_cast<THTTPFile*>(parser.GetFiles().Items(0));
    name = file->TmpFileName();
    struct stat info {};
    ASSERT_EQ(::stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    copy = std::make_unique<THTTPFile>(*file);
  }
  EXPECT_TRUE(FileExists(name)) << "the copy still holds it";
  EXPECT_EQ(Contents(copy.get()), "abc");
  EXPECT_EQ(copy->FileName(), "a.txt");
  EXPECT_THROW(copy->SaveToFile(""), EKVException);
  copy.reset();
  EXPECT_FALSE(FileExists(name));
  EXPECT_THROW(ReleaseTempFileHolder(name), Exception);
}

// A list of uploads copied into another (as a control keeps what a request brought) shares the temporary files: the
// copies read the bytes after the request's list is gone, and the last holder takes each file with it. An upload
// may take over another's temporary file, never a file the server did not make.
TEST(KVFileParser, AssignedFilesShareTheTemporaryFilesUntilTheLastHolderGoes) {
  auto request = Post(Part("name=\"a\"; filename=\"a.txt\"", "first", "Content-Type: text/plain\r\n") +
                      Part("name=\"b\"; filename=\"b.bin\"", "second") + "--XyZ--");
  auto kept = std::make_unique<THTTPFiles>();
  std::vector<std::string> names;
  {
    TKVFileParser parser(*request);
    auto& posted = static_cast<THTTPFiles&>(parser.GetFiles());
    ASSERT_EQ(posted.Count(), 2);
    EXPECT_EQ(Contents(posted.Items(0)), "first") << "its stream is open while it is copied";
    kept->Assign(&posted);
    kept->Assign(nullptr);
    for (int i = 0; i < posted.Count(); ++i) names.push_back(posted.Items(i)->TmpFileName());
  }
  ASSERT_EQ(kept->Count(), 2) << "no list adds nothing";
  EXPECT_EQ(kept->Items(0)->FieldName(), "a");
  EXPECT_EQ(kept->Items(0)->FileName(), "a.txt");
  EXPECT_EQ(kept->Items(0)->ContentType(), "text/plain");
  EXPECT_EQ(kept->Items(0)->DeclaredSize(), -1) << "the size is not copied";
  EXPECT_EQ(Contents(kept->Items(0)), "first");
  EXPECT_EQ(Contents(kept->Items(1)), "second");
  for (const std::string& name : names) EXPECT_TRUE(FileExists(name)) << name;

  kept->Items(1)->SetTmpStreamName(names[0]);
  EXPECT_FALSE(FileExists(names[1])) << "its own file had no other holder";
  EXPECT_EQ(Contents(kept->Items(1)), "first");
  const std::string outside = TempPath() + "not-an-upload-" + std::to_string(::getpid());
  FileMake(outside, "mine", true);
  EXPECT_THROW(kept->Items(0)->SetTmpStreamName(outside), Exception);
  EXPECT_EQ(kept->Items(0)->TmpFileName(), names[0]);
  kept.reset();
  EXPECT_FALSE(FileExists(names[0])) << "gone with its last holder";
  EXPECT_TRUE(FileExists(outside)) << "a file the server did not make is never taken, so never deleted";
  DeleteFile(outside);
}

TEST(KVFileParser, ABodyReadBeforeItsSessionIsKnownStillKeepsItsFiles) {
  // The host knows how to find a request's session, but the dispatcher reads the fields before it looks it up.
  const TKVGetWebApplicationThreadVar saved = GGetWebApplicationThreadVar;
  GGetWebApplicationThreadVar = [] { return static_cast<TKVApplication*>(nullptr); };
  auto request = Post(Part("name=\"f\"; filename=\"a.txt\"", "abc") + "--XyZ--");
  {
    TKVFileParser parser(*request);
    ASSERT_EQ(parser.GetFiles().Count(), 1);
    EXPECT_EQ(Contents(parser.GetFiles().Items(0)), "abc");
  }
  GGetWebApplicationThreadVar = saved;
}

TEST(KVFileParser, PostedFileNamesKeepTheirLastComponent) {
  struct TCase {
    const char* Posted;
    const char* Kept;
  };
  for (const TCase& c : std::vector<TCase>{{"report.pdf", "report.pdf"},
                                           {"C:\\Users\\me\\report.pdf", "report.pdf"},
                                           {"../../etc/passwd", "passwd"},
                                           {"a/b\\c", "c"},
                                           {"..", ""},
                                           {".", ""},
                                           {"dir/..", ""},
                                           {"", ""},
                                           {"tab\there\x7F.txt", "tabhere.txt"},
                                           {"new\r\nline", "newline"},
                                           {"\xC3\xA9t\xC3\xA9.txt", "\xC3\xA9t\xC3\xA9.txt"}})
    EXPECT_EQ(SanitizeUploadFileName(c.Posted), c.Kept) << c.Posted;
}

}  // namespace
}  // namespace korvella
