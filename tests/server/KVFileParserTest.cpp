// The multipart upload parser: fields and files of bodies with awkward content, read whole or in pieces; names
// with paths; the size limit; the caps on a plain field and on the parts; files taken only from a live session's
// proven page and bounded on disk; bodies that break off; shared temporary files; what a posted file name keeps.
#include "Lib/server/KVFileParser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVSystem.h"
#include "Lib/server/KVSessionCookies.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Streams.h"
#include "platform/web/MemoryWeb.h"
#include "tests/server/KVSessionTestSupport.h"

namespace korvella {
namespace {

using test::SessionFixture;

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

// A plain field is held in memory: up to its own cap (the controller's MaxUploadFieldSize, 256 KiB without one),
// and counted for the host as held body bytes while the body is fed; a file part is not held.
TEST(KVFileParser, APlainFieldHasACapOfItsOwnAndCountsAsHeldMemory) {
  const std::int64_t cap = std::int64_t{TKVServerControllerBase::DefaultMaxUploadFieldSize} * 1024;
  const struct {
    const char* Name;
    std::size_t Size;
    bool Taken;
  } cases[] = {{"at the cap", static_cast<std::size_t>(cap), true},
               {"one byte over", static_cast<std::size_t>(cap) + 1, false}};
  for (const auto& c : cases) {
    const std::string body = Part("name=\"memo\"", std::string(c.Size, 'm')) +
                             Part("name=\"f\"; filename=\"big.bin\"", std::string(2 * cap, 'f')) + "--XyZ--\r\n";
    auto read = Post(body, kType, 100);
    TKVFileParser parser(*read);
    if (c.Taken) {
      EXPECT_EQ(parser.GetContentFields().Values("memo").size(), c.Size) << c.Name;
    } else {
      EXPECT_THROW(parser.GetContentFields(), EKVUploadTooLarge) << c.Name;
    }
    // Fed up to the file part: while the body arrives, the field is held memory.
    auto request = Post("");
    TKVFileParser pushed(*request);
    const std::string head = body.substr(0, body.find("name=\"f\""));
    for (std::size_t at = 0; at < head.size(); at += 4096) pushed.FeedContent(std::string_view(head).substr(at, 4096));
    EXPECT_EQ(pushed.PushRefusal(), c.Taken ? 0 : 413) << c.Name;
    if (c.Taken) {
      EXPECT_GE(pushed.HeldContentBytes(), cap) << c.Name << ": the field counts as held memory";
    }
  }
  // A file's bytes go to disk and are not held.
  auto request = Post("");
  TKVFileParser files(*request);
  Push(files, Part("name=\"f\"; filename=\"big.bin\"", std::string(2 * cap, 'f')) + "--XyZ--\r\n", 65536);
  EXPECT_EQ(files.PushRefusal(), 0);
  EXPECT_LT(files.HeldContentBytes(), 1024);
  EXPECT_EQ(files.GetFiles().Count(), 1);
}

// Every part becomes a field, so the field cap of every posted list holds for the parts of one post.
TEST(KVFileParser, APostHasNoMorePartsThanAListHasFields) {
  const auto body = [](int AParts, bool AFiles) {
    std::string text;
    for (int i = 0; i < AParts; ++i)
      text += AFiles ? Part("name=\"f" + std::to_string(i) + "\"; filename=\"a\"", "") : Part("name=\"a\"", "1");
    return text + "--XyZ--\r\n";
  };
  auto atCap = Post(body(MaxRequestFields, false));
  TKVFileParser taken(*atCap);
  EXPECT_EQ(taken.GetContentFields().Count(), MaxRequestFields);
  auto overCap = Post(body(MaxRequestFields + 1, false));
  TKVFileParser read(*overCap);
  EXPECT_THROW(read.GetContentFields(), EWebRequestError);
  // File parts count alike (each would make a file).
  for (const bool files : {false, true}) {
    auto request = Post("");
    TKVFileParser pushed(*request);
    Push(pushed, body(MaxRequestFields + 1, files), 65536);
    EXPECT_EQ(pushed.PushRefusal(), 413) << files;
    EXPECT_THROW(pushed.GetFiles(), EWebRequestError) << files;
  }
}

// A body that breaks its format, or ends after its first delimiter and before its closing one, is broken: what came
// before the break is kept, and the part cut off keeps its field, with no value and no file.
TEST(KVFileParser, ABodyThatBreaksOffIsBrokenAndItsCutPartKeepsOnlyItsName) {
  const std::string before = Part("name=\"KV_ActionParam\"", "F");
  const std::string file = "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"b.bin\"\r\n\r\n";
  const struct {
    const char* Name;
    std::string Body;
    bool Broken;
    const char* Fields;  // the field lines, joined by "|"
    int Files;
  } cases[] = {
      {"whole", before + file + "bytes\r\n--XyZ--\r\n", false, "KV_ActionParam=F|f=b.bin", 1},
      {"without any delimiter", "no parts at all", false, "", 0},
      {"cut inside its file", before + file + std::string(70000, 'b'), true, "KV_ActionParam=F|f=", 0},
      {"cut before the closing mark", before + file + "bytes\r\n--XyZ", true, "KV_ActionParam=F|f=b.bin", 1},
      {"a header block too large",
       before + "--XyZ\r\nContent-Disposition: form-data; name=\"g\"\r\nX-Pad: " + std::string(17 * 1024, 'p') +
           "\r\n\r\nvalue\r\n--XyZ--\r\n",
       true, "KV_ActionParam=F", 0},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{0}, std::size_t{997}}) {
      auto request = piece == 0 ? Post(c.Body) : Post("");
      TKVFileParser parser(*request);
      if (piece > 0) Push(parser, c.Body, piece);
      EXPECT_EQ(parser.ContentBroken(), c.Broken) << c.Name << " " << piece;
      std::string fields;
      for (int i = 0; i < parser.GetContentFields().Count(); ++i)
        fields += (i > 0 ? "|" : "") + parser.GetContentFields()[i];
      EXPECT_EQ(fields, c.Fields) << c.Name << " " << piece;
      EXPECT_EQ(parser.GetFiles().Count(), c.Files) << c.Name << " " << piece;
    }
  }
}

// With a server controller running: a session, its cookie and its proof, and the posts its page would make.
class KVFileParserSessions : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    MakeController();
    Session = RegisteredSession();
  }
  // A post of ABody from APeer, carrying the cookie of the session ASessionID (none when empty).
  static std::unique_ptr<TMemoryWebRequest> PostFrom(const std::string& ABody, const std::string& ASessionID,
                                                     const std::string& APeer = "10.0.0.9") {
    TWebRequestInfo info;
    info.Method = "POST";
    info.Target = "/$/upload/1";
    info.Headers = {{"Content-Type", kType}};
    if (!ASessionID.empty()) info.Headers.push_back({"Cookie", SessionCookieName() + "=" + ASessionID + "_0"});
    info.Content = ABody;
    info.RemoteAddr = APeer;
    return std::make_unique<TMemoryWebRequest>(info);
  }
  static std::string Proof(const TKVApplication* ASession) {
    return Part("name=\"KV_Token\"", ASession->ProofToken());
  }
  static std::string File(std::size_t ASize) {
    return Part("name=\"f\"; filename=\"a.bin\"", std::string(ASize, 'x'));
  }
  TKVApplication* Session = nullptr;
};

TEST_F(KVFileParserSessions, FilesAreTakenOnlyAfterTheProofOfALiveSessionsPage) {
  TKVApplication* other = RegisteredSession();
  const struct {
    const char* Name;
    std::string Body;
    bool Cookie;
    bool Taken;
  } cases[] = {
      {"the proof, then the file", Proof(Session) + File(10) + "--XyZ--", true, true},
      {"the file before the proof", File(10) + Proof(Session) + "--XyZ--", true, false},
      {"another session's proof", Proof(other) + File(10) + "--XyZ--", true, false},
      {"no proof", Part("name=\"a\"", "1") + File(10) + "--XyZ--", true, false},
      {"no session cookie", Proof(Session) + File(10) + "--XyZ--", false, false},
      {"plain fields need no proof", Part("name=\"a\"", "1") + "--XyZ--", false, true},
  };
  const std::string id = Session->AppID();
  for (const auto& c : cases) {
    auto read = PostFrom(c.Body, c.Cookie ? id : "");
    TKVFileParser parser(*read);
    auto pushedRequest = PostFrom("", c.Cookie ? id : "");
    TKVFileParser pushed(*pushedRequest);
    Push(pushed, c.Body, 7);
    if (c.Taken) {
      EXPECT_EQ(parser.GetFiles().Count(), c.Body.find("a.bin") != std::string::npos ? 1 : 0) << c.Name;
      EXPECT_EQ(pushed.PushRefusal(), 0) << c.Name;
    } else {
      EXPECT_THROW(parser.GetFiles(), EKVUploadRefused) << c.Name;
      EXPECT_EQ(pushed.PushRefusal(), 403) << c.Name;
    }
  }
  // A session that has ended takes no more files, though its page still holds the proof.
  const std::string body = Proof(Session) + File(10) + "--XyZ--";
  GSessions->Terminate(id);
  auto ended = PostFrom(body, id);
  TKVFileParser parser(*ended);
  EXPECT_THROW(parser.GetFiles(), EKVUploadRefused);
}

// What uploads keep on disk is bounded per session, per client address and in all, each file in whole blocks for
// as long as a holder keeps it (a control's copy included); an upload that would go beyond is refused as too large.
TEST_F(KVFileParserSessions, FilesOnDiskAreBoundedPerSessionPerAddressAndInAll) {
  constexpr std::size_t kHalf = 600 * 1024;  // two of them pass one MiB
  TKVApplication* second = RegisteredSession();
  const std::int64_t before = UploadDiskInUse();
  const auto upload = [](TKVApplication* ASession, const std::string& APeer) {
    return PostFrom(Proof(ASession) + File(kHalf) + "--XyZ--", ASession->AppID(), APeer);
  };
  const struct {
    const char* Name;
    int PerSession, PerAddress, Total;  // MiB
    std::string SecondPeer;              // the second upload's address: of the same session, or of another
    bool SameSession;
    bool SecondTaken;
  } cases[] = {
      {"per session", 1, 0, 0, "10.0.0.9", true, false},
      {"per session, another session", 1, 0, 0, "10.0.0.9", false, true},
      {"per address", 0, 1, 0, "10.0.0.9", false, false},
      {"per address, another address", 0, 1, 0, "10.0.0.8", false, true},
      {"an IPv6 client by its network", 0, 1, 0, "2001:db8::2", false, false},
      {"in all", 0, 0, 1, "10.0.0.8", false, false},
      {"no limits", 0, 0, 0, "10.0.0.9", true, true},
  };
  for (const auto& c : cases) {
    Controller->MaxUploadStoragePerSession = c.PerSession;
    Controller->MaxUploadStoragePerAddress = c.PerAddress;
    Controller->MaxUploadStorage = c.Total;
    const std::string firstPeer = std::string(c.Name).find("IPv6") != std::string::npos ? "2001:db8::1" : "10.0.0.9";
    std::unique_ptr<THTTPFile> kept;
    {
      auto first = upload(Session, firstPeer);
      TKVFileParser parser(*first);
      ASSERT_EQ(parser.GetFiles().Count(), 1) << c.Name;
      // The control's copy keeps the file (and its disk) after the request is gone.
      kept = std::make_unique<THTTPFile>(*static_cast<THTTPFile*>(parser.GetFiles().Items(0)));
    }
    EXPECT_EQ(UploadDiskInUse(Session->AppID()), static_cast<std::int64_t>(kHalf)) << c.Name;
    auto next = upload(c.SameSession ? Session : second, c.SecondPeer);
    TKVFileParser parser(*next);
    if (c.SecondTaken)
      EXPECT_EQ(parser.GetFiles().Count(), 1) << c.Name;
    else
      EXPECT_THROW(parser.GetFiles(), EKVUploadTooLarge) << c.Name;
    kept.reset();
  }
  EXPECT_EQ(UploadDiskInUse(), before) << "every file given back with its last holder";
  EXPECT_EQ(UploadDiskInUse(Session->AppID()), 0);
}

// A post makes at most the controller's MaxUploadFiles files; parts with neither a file name nor bytes (what a
// browser sends for an empty file input) make none and do not count.
TEST_F(KVFileParserSessions, APostMakesNoMoreFilesThanTheServerAccepts) {
  Controller->MaxUploadFiles = 3;
  const auto files = [](int ANamed, int AEmpty) {
    std::string body;
    for (int i = 0; i < ANamed; ++i) body += Part("name=\"f" + std::to_string(i) + "\"; filename=\"a.bin\"", "x");
    for (int i = 0; i < AEmpty; ++i) body += Part("name=\"e" + std::to_string(i) + "\"; filename=\"\"", "");
    return body + "--XyZ--";
  };
  const std::int64_t before = UploadDiskInUse();
  const struct {
    int Named, Empty;
    bool Taken;
  } cases[] = {{3, 0, true}, {3, 500, true}, {4, 0, false}, {0, 9000, true}};
  for (const auto& c : cases) {
    const std::string body = Proof(Session) + files(c.Named, c.Empty);
    auto read = PostFrom(body, Session->AppID());
    TKVFileParser parser(*read);
    auto pushedRequest = PostFrom("", Session->AppID());
    TKVFileParser pushed(*pushedRequest);
    Push(pushed, body, 4096);
    if (c.Taken) {
      EXPECT_EQ(parser.GetFiles().Count(), c.Named) << c.Named << "+" << c.Empty;
      EXPECT_EQ(UploadDiskInUse() - before, 2 * c.Named * UploadDiskBlock) << "files made, by both parsers";
      EXPECT_EQ(pushed.PushRefusal(), 0);
    } else {
      EXPECT_THROW(parser.GetFiles(), EKVUploadTooLarge);
      EXPECT_EQ(pushed.PushRefusal(), 413);
    }
  }
  EXPECT_EQ(UploadDiskInUse(), before);
}

// Two posts of one client that would each fit its room on disk, but not both: the first to bring a file takes the
// room its post may need at once and is kept whole; the second is refused at its first file, not both halfway.
TEST_F(KVFileParserSessions, PostsRacingForTheSameRoomKeepTheFirstWhole) {
  constexpr std::size_t kSize = 600 * 1024;  // two of them pass one MiB
  constexpr std::size_t kPiece = 64 * 1024;
  Controller->MaxUploadStoragePerAddress = 1;
  TKVApplication* other = RegisteredSession();
  struct TPost {
    std::string Body;
    std::unique_ptr<TMemoryWebRequest> Request;
    std::unique_ptr<TKVFileParser> Parser;
    std::size_t Fed = 0;
  };
  TPost posts[2];
  TKVApplication* sessions[] = {Session, other};
  for (int i = 0; i < 2; ++i) {
    posts[i].Body = Proof(sessions[i]) + File(kSize) + "--XyZ--";
    TWebRequestInfo info;
    info.Method = "POST";
    info.Target = "/$/upload/1";
    info.Headers = {{"Content-Type", kType},
                    {"Content-Length", std::to_string(posts[i].Body.size())},
                    {"Cookie", SessionCookieName() + "=" + sessions[i]->AppID() + "_0"}};
    info.RemoteAddr = "10.0.0.9";
    posts[i].Request = std::make_unique<TMemoryWebRequest>(info);
    posts[i].Parser = std::make_unique<TKVFileParser>(*posts[i].Request);
  }
  // The pieces of the two bodies arrive in turn, as two connections deliver them.
  for (bool more = true; more;) {
    more = false;
    for (TPost& post : posts) {
      if (post.Fed >= post.Body.size()) continue;
      post.Parser->FeedContent(std::string_view(post.Body).substr(post.Fed, kPiece));
      post.Fed += kPiece;
      more = true;
    }
  }
  for (TPost& post : posts) post.Parser->EndContent();
  ASSERT_EQ(posts[0].Parser->PushRefusal(), 0) << "the first post fits its client's room";
  ASSERT_EQ(posts[0].Parser->GetFiles().Count(), 1);
  EXPECT_EQ(posts[0].Parser->GetFiles().Items(0)->GetFileSize(), static_cast<std::int64_t>(kSize));
  EXPECT_EQ(posts[1].Parser->PushRefusal(), 413);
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
                                           {"invoice\xE2\x80\xAE" "fdp.exe", "invoicefdp.exe"},
                                           {"\xE2\x80\x8F" "a\xE2\x80\x8E\xD8\x9C" "b", "ab"},
                                           {"\xE2\x81\xA6x\xE2\x81\xA9\xE2\x80\xAA\xE2\x80\xAC.txt", "x.txt"},
                                           {"c1\xC2\x85\xC2\x9B.txt", "c1.txt"},
                                           // Characters that show nothing: zero-width space, non-joiner, joiner,
                                           // word joiner, byte-order mark, line and paragraph separators.
                                           {"in\xE2\x80\x8B" "voice\xE2\x80\x8C\xE2\x80\x8D.pdf", "invoice.pdf"},
                                           {"\xEF\xBB\xBF" "a\xE2\x81\xA0" "b\xE2\x80\xA8\xE2\x80\xA9.txt", "ab.txt"},
                                           // Their neighbours stay: en quad, figure dash, hyphen.
                                           {"a\xE2\x80\x80" "b\xE2\x80\x92" "c\xE2\x80\x90", "a\xE2\x80\x80" "b\xE2\x80\x92" "c\xE2\x80\x90"},
                                           {"\xE2\x80\x99quote\xC2\xA0nbsp", "\xE2\x80\x99quote\xC2\xA0nbsp"},
                                           {"\xC3\xA9t\xC3\xA9.txt", "\xC3\xA9t\xC3\xA9.txt"}})
    EXPECT_EQ(SanitizeUploadFileName(c.Posted), c.Kept) << c.Posted;
}

}  // namespace
}  // namespace korvella
