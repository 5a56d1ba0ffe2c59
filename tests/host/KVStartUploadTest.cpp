// What one client can make the stand-alone host hold with form posts, over real sockets: a body whose road takes
// none is refused before it is read, a plain field has a cap of its own, a file is taken only from the proven page
// of a live session and within the disk totals, and an upload that broke off fails and leaves its control without
// the file it had before.
#include "TestClient.h"

#include "Lib/controls/KVCompEditFile.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/forms/KVAppForm.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVFileParser.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVTestFramework.h"
#include "host/KVStart.h"
#include "platform/classes/FormReader.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Streams.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace korvella::test {
namespace {

namespace http = boost::beast::http;

constexpr std::string_view kUploadBoundary = "b0undary";
constexpr const char* kMultipartType = "multipart/form-data; boundary=b0undary";
const std::string kMultipart = std::string("Content-Type: ") + kMultipartType + "\r\n";

// What a test sets on the controller while it is being built (before any connection thread runs).
std::function<void(TKVServerControllerBase&)> GConfigureUpload;

class TUploadTestController : public TKVServerControllerBase {
 public:
  KV_CLASS(TUploadTestController, TKVServerControllerBase)
  void AfterConstruction() override {
    inherited::AfterConstruction();
    if (GConfigureUpload) GConfigureUpload(*this);
  }
};

constexpr std::string_view kUploadResource =
    "object UploadTestController: TUploadTestController\n  AppName = 'Upload Test'\nend\n";
const TResourceBlob kUploadBlobs[] = {{"TUploadTestController", kUploadResource}};

// The main form: one upload control, "FILE1" on the page; no form resource.
class TUploadTestForm : public TKVAppForm {
 public:
  KV_CLASS(TUploadTestForm, TKVAppForm)
  TClass EndFormClassType() const override { return ClassType(); }
  TKVFile* Upload = nullptr;

 protected:
  void InitControl() override {
    inherited::InitControl();
    Upload = TComponent::Create<TKVFile>(this);
    Upload->SetName("File1");
    Upload->SetParent(this);
  }
};

// One part of a multipart body.
std::string Part(const std::string& ADisposition, const std::string& AContent) {
  return "--" + std::string(kUploadBoundary) + "\r\nContent-Disposition: form-data; " + ADisposition + "\r\n\r\n" +
         AContent + "\r\n";
}
std::string Close() { return "--" + std::string(kUploadBoundary) + "--\r\n"; }
std::string FilePart(const std::string& AContent) {
  return Part("name=\"FILE1\"; filename=\"a.bin\"", AContent);
}

// A browser with one session: the cookies the host set and the proof token of the session's page.
class TUploader {
 public:
  explicit TUploader(std::uint16_t APort) : FPort(APort) {}

  bool Start() {
    TTestClient client(FPort);
    if (!Keep(client.Exchange(Get("/", kChromeAgentHeader))) || Last->result_int() != 200) return false;
    Session = Field("KV_SessionID_");
    Token = Field("KV_Token");
    return !Session.empty() && !Token.empty();
  }
  // The frame's post: its own fields (the proof among them) first, then AParts.
  std::string FrameBody(const std::string& AParts) const {
    return Part("name=\"KV_ActionParam\"", "FILE1") + Part("name=\"KV_TrackID_\"", "0") +
           Part("name=\"KV_Token\"", Token) + AParts;
  }
  bool Upload(const std::string& ABody, const std::string& ATarget = "/$/upload/1") {
    TTestClient client(FPort);
    return Keep(client.Exchange(Post(ATarget, ABody, std::string(kChromeAgentHeader) + kMultipart + Cookies())));
  }
  std::string Cookies() const {
    std::string header = "Cookie: ";
    for (const auto& [name, value] : FCookies) header += name + "=" + value + "; ";
    return header.substr(0, header.size() - 2) + "\r\n";
  }
  // What the session's upload control holds now ("" for nothing), read under the session's lock.
  std::string Kept() const {
    TKVSessionLock session(GSessions->LookupAndLock(Session, 5000));
    if (!session) return "no session";
    auto* form = static_cast<TUploadTestForm*>(session->GetActiveForm());
    THTTPFile* upload = form->Upload->Upload();
    if (upload == nullptr) return {};
    TStream* stream = upload->GetStream();
    stream->SetPosition(0);
    const std::string bytes = stream->ReadBytesAsString(stream->Size());
    upload->CloseStream();
    return bytes;
  }

  std::optional<TResponse> Last;
  std::string Session;
  std::string Token;

 private:
  bool Keep(std::optional<TResponse> AReply) {
    Last = std::move(AReply);
    if (!Last) return false;
    const auto [first, last] = Last->equal_range(http::field::set_cookie);
    for (auto field = first; field != last; ++field) {
      const std::string line(field->value());
      const std::string pair = line.substr(0, line.find(';'));
      FCookies[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
    }
    return true;
  }
  std::string Field(const std::string& AName) const {
    const std::string head = "name=\"" + AName + "\" value=\"";
    const std::size_t at = Last->body().find(head);
    if (at == std::string::npos) return {};
    const std::size_t start = at + head.size();
    return Last->body().substr(start, Last->body().find('"', start) - start);
  }

  std::uint16_t FPort;
  std::map<std::string, std::string> FCookies;
};

class KVStartUploads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterResourceModule("kvuploadtest", kUploadBlobs);
    AddFormResourceModule("kvuploadtest");
    RegisterClass(&TUploadTestController::StaticClass());
  }
  void SetUp() override {
    gServerControllerClass = &TUploadTestController::StaticClass();
    gMainFormClass = &TUploadTestForm::StaticClass();
  }
  void TearDown() override {
    if (Host) Host->Stop();
    Host.reset();
    GConfigureUpload = nullptr;
    gServerControllerClass = nullptr;
    gMainFormClass = nullptr;
  }
  std::uint16_t StartHost(std::function<void(TKVServerControllerBase&)> AConfigure = {}) {
    GConfigureUpload = [AConfigure](TKVServerControllerBase& C) {
      C.MaxSessionStartsPerSecond = 0;
      if (AConfigure) AConfigure(C);
    };
    TKVStartOptions options;
    options.Port = 0;
    options.Threads = 4;
    options.Out = &Console;
    Host = std::make_unique<TKVStart>(options);
    Host->Start();
    return Host->Port();
  }

  std::ostringstream Console;
  std::unique_ptr<TKVStart> Host;
};

// Only the head is sent: the refusal must come without the body, which is within every size the listener takes.
TEST_F(KVStartUploads, ABodyItsRoadTakesNoneOfIsRefusedBeforeItIsRead) {
  const std::uint16_t port = StartHost();
  const struct {
    const char* Target;
    const char* ContentType;
    unsigned Status;
  } cases[] = {
      {"/$/ping", "text/plain", 413},
      {"/$/PING", "application/x-www-form-urlencoded", 413},
      {"/$/gfx/Tp.gif", "text/plain", 413},
      {"/$/files/a.txt", "text/plain", 413},
      {"/favicon.ico", "text/plain", 413},
      {"/$/callback?callback=FILE1.DoOnStatus", kMultipartType, 415},
      {"/$/resize", kMultipartType, 415},
  };
  for (const auto& c : cases) {
    TTestClient client(port);
    const auto reply = client.Exchange("POST " + std::string(c.Target) +
                                       " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1048576\r\n" + kChromeAgentHeader +
                                       "Content-Type: " + c.ContentType + "\r\n\r\n");
    ASSERT_TRUE(reply) << c.Target;
    EXPECT_EQ(reply->result_int(), c.Status) << c.Target;
    EXPECT_FALSE(reply->keep_alive()) << c.Target;
    EXPECT_TRUE(client.WaitClosed()) << c.Target;
  }
  // A road that takes a post still takes it.
  TTestClient client(port);
  const auto reply = client.Exchange(Post("/$/ping", "", std::string(kChromeAgentHeader)));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result_int(), 200) << "an empty body is no body";
  const auto start = client.Exchange(Post("/", Part("name=\"a\"", "1") + Close(), std::string(kChromeAgentHeader) + kMultipart));
  ASSERT_TRUE(start);
  EXPECT_EQ(start->result_int(), 200);
}

// A plain field of a form post that carries files is held in memory only up to the controller's cap.
TEST_F(KVStartUploads, APlainFieldBeyondItsCapIsRefused) {
  const std::uint16_t port = StartHost([](TKVServerControllerBase& C) { C.MaxUploadFieldSize = 4; });
  const struct {
    std::size_t Size;
    unsigned Status;
  } cases[] = {{4096, 200}, {4097, 413}};
  for (const auto& c : cases) {
    TTestClient client(port);
    const auto reply = client.Exchange(
        Post("/", Part("name=\"memo\"", std::string(c.Size, 'm')) + Close(), std::string(kChromeAgentHeader) + kMultipart));
    ASSERT_TRUE(reply) << c.Size;
    EXPECT_EQ(reply->result_int(), c.Status) << c.Size;
  }
}

TEST_F(KVStartUploads, AFileIsTakenOnlyFromTheProvenPageOfALiveSession) {
  const std::uint16_t port = StartHost();
  TUploader browser(port);
  ASSERT_TRUE(browser.Start());
  const std::int64_t before = UploadDiskInUse();
  const struct {
    const char* Name;
    std::string Body;
    bool Cookies;
    unsigned Status;
  } cases[] = {
      {"without the session's cookies", browser.FrameBody(FilePart("anonymous")) + Close(), false, 403},
      {"the file before the proof",
       FilePart("early") + Part("name=\"KV_Token\"", browser.Token) + Part("name=\"KV_TrackID_\"", "0") + Close(), true,
       403},
      {"another proof", Part("name=\"KV_Token\"", "0123456789") + FilePart("forged") + Close(), true, 403},
  };
  for (const auto& c : cases) {
    TTestClient client(port);
    const auto reply = client.Exchange(Post("/$/upload/1", c.Body,
                                            std::string(kChromeAgentHeader) + kMultipart + (c.Cookies ? browser.Cookies() : "")));
    ASSERT_TRUE(reply) << c.Name;
    EXPECT_EQ(reply->result_int(), c.Status) << c.Name;
    EXPECT_EQ(UploadDiskInUse(), before) << c.Name << ": nothing was stored";
  }
  EXPECT_EQ(browser.Kept(), "");
  ASSERT_TRUE(browser.Upload(browser.FrameBody(FilePart("the session's own")) + Close()));
  EXPECT_EQ(browser.Last->result_int(), 200);
  EXPECT_EQ(browser.Kept(), "the session's own");
}

// A session keeps its uploads on disk up to its total (the other totals are the parser's tests): a second file
// while the control still holds the first goes beyond it and is refused, the first stays.
TEST_F(KVStartUploads, UploadsOnDiskStopAtTheSessionsTotal) {
  const std::uint16_t port = StartHost([](TKVServerControllerBase& C) { C.MaxUploadStoragePerSession = 1; });
  TUploader browser(port);
  ASSERT_TRUE(browser.Start());
  const std::string first(700 * 1024, '1');
  ASSERT_TRUE(browser.Upload(browser.FrameBody(FilePart(first)) + Close()));
  EXPECT_EQ(browser.Last->result_int(), 200);
  ASSERT_TRUE(browser.Upload(browser.FrameBody(FilePart(std::string(700 * 1024, '2'))) + Close()));
  EXPECT_EQ(browser.Last->result_int(), 413);
  EXPECT_TRUE(browser.Kept() == first);
}

// An upload that broke off is a failure: 400, and the control lets go of the file it kept, so that the page no
// longer shows it as attached.
TEST_F(KVStartUploads, ABrokenUploadFailsAndItsControlLetsGoOfItsFile) {
  const std::uint16_t port = StartHost();
  TUploader browser(port);
  ASSERT_TRUE(browser.Start());
  const struct {
    const char* Name;
    std::string Parts;
  } cases[] = {
      {"cut inside its file", FilePart(std::string(5000, 's')).substr(0, 3000)},
      {"a part header over 16 KiB",
       "--" + std::string(kUploadBoundary) +
           "\r\nContent-Disposition: form-data; name=\"FILE1\"; filename=\"a.bin\"\r\nX-Pad: " +
           std::string(17 * 1024, 'p') + "\r\n\r\nbytes\r\n" + Close()},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(browser.Upload(browser.FrameBody(FilePart("first")) + Close())) << c.Name;
    ASSERT_EQ(browser.Last->result_int(), 200) << c.Name;
    ASSERT_EQ(browser.Kept(), "first") << c.Name;
    ASSERT_TRUE(browser.Upload(browser.FrameBody(c.Parts))) << c.Name;
    EXPECT_EQ(browser.Last->result_int(), 400) << c.Name;
    EXPECT_EQ(browser.Kept(), "") << c.Name;
  }
  // Any other road that gets a broken post executes nothing of it.
  ASSERT_TRUE(browser.Upload(Part("name=\"KV_Token\"", browser.Token) + FilePart("x").substr(0, 60), "/$/"));
  EXPECT_EQ(browser.Last->result_int(), 400);
}

// A file uploaded while the recorder is on is recorded as an upload, not as a value of its name: the recording keeps
// no copy of the file, so the replay's step fails, naming the control and the file, instead of passing on without it.
TEST_F(KVStartUploads, ARecordedUploadIsAStepTheReplayRefusesByName) {
  const std::uint16_t port = StartHost();
  TUploader browser(port);
  ASSERT_TRUE(browser.Start());
  ASSERT_TRUE(GTestFramework);
  GTestFramework->ClearRecording();
  GTestFramework->StartRecording();
  ASSERT_TRUE(browser.Upload(browser.FrameBody(FilePart("the session's own")) + Close()));
  GTestFramework->StopRecording();
  EXPECT_EQ(browser.Last->result_int(), 200);
  const std::string unit = GTestFramework->GenereateTestUnit("UploadTest");
  GTestFramework->ClearRecording();
  EXPECT_NE(unit.find("    session->Upload(\"TUploadTestForm\", \"File1\", \"a.bin\");\n"), std::string::npos) << unit;
  EXPECT_EQ(unit.find("SetValue"), std::string::npos) << unit;

  std::unique_ptr<TKVTestApplication> session = NewSession();
  try {
    session->Upload("TUploadTestForm", "File1", "a.bin");
    ADD_FAILURE() << "the upload step passed";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message, "Step 1: TUploadTestForm.File1 took the file \"a.bin\" in the recording, which kept only "
                         "its name: the upload cannot be replayed.");
  }
}

}  // namespace
}  // namespace korvella::test
