// Uploads through the real listener: a form post carrying files goes to disk as it arrives rather than into memory,
// arrives whole and unchanged however its bytes look, and is held to the upload limit before and while it is read;
// a client that uploads slowly holds only its own connection.
#include "TestClient.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Lib/server/KVFileParser.h"
#include "host/BodySpool.h"
#include "platform/rtl/Streams.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>

namespace korvella::test {
namespace {

constexpr std::string_view kBoundary = "b0undary";

// Every byte value, line breaks and pieces of the delimiter that stop short of it (a sender never puts the whole
// delimiter into a part), over and over: what a parser that looks for the boundary in the wrong place, or a road
// that treats the body as text, would break.
std::string TrickyBytes(std::size_t ASize) {
  const std::string pattern = std::string("\r\n--b0undar\r\n-\r\n--xb0undary--b0undary") + '\0' + "\r\r\n\n--";
  std::string bytes;
  bytes.reserve(ASize);
  for (std::size_t i = 0; bytes.size() < ASize; ++i) {
    bytes += static_cast<char>(i % 256);
    if (i % 997 == 0) bytes += pattern;
  }
  bytes.resize(ASize);
  return bytes;
}

std::string MultipartBody(const std::string& AFileBytes) {
  const std::string b(kBoundary);
  return "--" + b + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nline one\r\nline two\r\n--" + b +
         "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"data.bin\"\r\n"
         "Content-Type: application/octet-stream\r\n\r\n" +
         AFileBytes + "\r\n--" + b + "--\r\n";
}

std::string UploadHead(std::string_view AFraming) {
  return "POST /up HTTP/1.1\r\nHost: a\r\nContent-Type: multipart/form-data; boundary=" + std::string(kBoundary) +
         "\r\n" + std::string(AFraming) + "\r\n";
}

std::string Chunked(const std::string& ABody, std::size_t AChunk) {
  std::string out;
  for (std::size_t at = 0; at < ABody.size(); at += AChunk) {
    const std::string piece = ABody.substr(at, AChunk);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    out += size + piece + "\r\n";
  }
  return out + "0\r\n\r\n";
}

// Answers "<bytes held in memory>|<note>|<file count>|<file bytes>", the file read back from where the parser put it.
void DescribeUpload(TWebRequest& ARequest, TWebResponse& AResponse) {
  AResponse.ContentType = "application/octet-stream";
  const std::size_t held = ARequest.Content().size();
  TAbstractWebRequestFiles& files = ARequest.Files();
  std::string text = std::to_string(held) + "|" + ARequest.ContentFields().Values("note") + "|" +
                     std::to_string(files.Count()) + "|";
  if (files.Count() > 0) {
    TStream* stream = files.Items(0)->Stream();
    stream->SetPosition(0);
    text += stream->ReadBytesAsString(stream->Size());
  }
  AResponse.Content = text;
}

// Small memory limits, so that an upload that went into memory would be refused.
THttpListenerOptions UploadOptions(std::uint64_t AMaxUpload) {
  THttpListenerOptions options;
  options.MaxBodyBytes = 64 * 1024;
  options.MaxBodyBytesTotal = 64 * 1024;
  options.MaxUploadBytes = AMaxUpload;
  return options;
}

class HostUploadRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKVFileParser();
    FSavedLimit = TKVFileParser::MaxUploadSize();
    TKVFileParser::SetMaxUploadSize(std::int64_t{64} << 20);
  }
  void TearDown() override { TKVFileParser::SetMaxUploadSize(FSavedLimit); }

 private:
  std::int64_t FSavedLimit = 0;
};

TEST_F(HostUploadRoad, ALargeUploadArrivesIntactWithoutBeingHeldInMemory) {
  const std::string file = TrickyBytes(3 * 1024 * 1024 + 17);
  const std::string body = MultipartBody(file);
  const std::string expected = "0|line one\r\nline two|1|" + file;
  struct TCase {
    const char* Name;
    std::string Request;
  };
  const TCase cases[] = {
      {"with a length", UploadHead("Content-Length: " + std::to_string(body.size()) + "\r\n") + body},
      {"chunked in odd sizes", UploadHead("Transfer-Encoding: chunked\r\n") + Chunked(body, 70001)},
      {"after 100-continue", {}},
  };
  TTestServer server(DescribeUpload, UploadOptions(8 * 1024 * 1024));
  for (const TCase& c : cases) {
    TTestClient client(server.Port);
    std::optional<TResponse> reply;
    if (c.Request.empty()) {
      ASSERT_TRUE(client.Send(UploadHead("Content-Length: " + std::to_string(body.size()) +
                                         "\r\nExpect: 100-continue\r\n")));
      const auto interim = client.Read();
      ASSERT_TRUE(interim) << c.Name;
      ASSERT_EQ(interim->result_int(), 100) << c.Name;
      reply = client.Exchange(body);
    } else {
      reply = client.Exchange(c.Request);
    }
    ASSERT_TRUE(reply) << c.Name;
    ASSERT_EQ(reply->result_int(), 200) << c.Name;
    EXPECT_EQ(reply->body().size(), expected.size()) << c.Name;
    EXPECT_TRUE(reply->body() == expected) << c.Name << ": the upload changed on its way";
    // The connection serves its next request as usual.
    const auto next = client.Exchange(Get("/after"));
    ASSERT_TRUE(next) << c.Name;
    EXPECT_EQ(next->result_int(), 200) << c.Name;
  }
}

// Only a form post carrying files takes the disk road; any other body is held in memory as before.
TEST_F(HostUploadRoad, OnlyMultipartFormPostsAreSpooled) {
  const struct {
    const char* Method;
    const char* ContentType;
    bool Spooled;
  } cases[] = {
      {"POST", "multipart/form-data; boundary=b0undary", true},
      {"POST", "MULTIPART/Form-Data ;boundary=\"b0undary\"", true},
      {"POST", "multipart/mixed; boundary=b0undary", false},
      {"POST", "text/plain", false},
      {"PUT", "multipart/form-data; boundary=b0undary", false},
  };
  const std::string body = MultipartBody("abc");
  TTestServer server(
      [](TWebRequest& ARequest, TWebResponse& AResponse) {
        AResponse.Content = std::to_string(ARequest.Content().size()) + "/" + std::to_string(ARequest.ContentLength());
      },
      UploadOptions(1024 * 1024));
  for (const auto& c : cases) {
    TTestClient client(server.Port);
    const auto reply = client.Exchange(std::string(c.Method) + " /x HTTP/1.1\r\nHost: a\r\nContent-Type: " +
                                       c.ContentType + "\r\nContent-Length: " + std::to_string(body.size()) +
                                       "\r\n\r\n" + body);
    ASSERT_TRUE(reply) << c.ContentType;
    const std::string length = std::to_string(body.size());
    EXPECT_EQ(reply->body(), (c.Spooled ? "0" : length) + "/" + length) << c.Method << " " << c.ContentType;
  }
}

TEST_F(HostUploadRoad, AnUploadDeclaredOverTheLimitIsRefusedBeforeItsBodyIsSent) {
  const struct {
    const char* Name;
    std::string Extra;
  } cases[] = {
      {"plain", ""},
      {"asking to continue", "Expect: 100-continue\r\n"},
  };
  TTestServer server(DescribeUpload, UploadOptions(100 * 1024));
  for (const auto& c : cases) {
    TTestClient client(server.Port);
    // Only the head is sent: the answer must not wait for a body.
    const auto reply = client.Exchange(UploadHead("Content-Length: 102401\r\n" + c.Extra));
    ASSERT_TRUE(reply) << c.Name;
    EXPECT_EQ(reply->result_int(), 413) << c.Name;
    EXPECT_FALSE(reply->keep_alive()) << c.Name;
    EXPECT_TRUE(client.WaitClosed()) << c.Name;
  }
  // At the limit it is taken.
  const std::string body = MultipartBody(std::string(100 * 1024 - MultipartBody("").size(), 'x'));
  TTestClient client(server.Port);
  const auto reply = client.Exchange(UploadHead("Content-Length: " + std::to_string(body.size()) + "\r\n") + body);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result_int(), 200);
  EXPECT_EQ(server.Calls, 1);
}

TEST_F(HostUploadRoad, AChunkedUploadIsCutOffWhenItPassesTheLimit) {
  const std::string body = MultipartBody(std::string(200 * 1024, 'x'));
  const struct {
    const char* Name;
    std::string Chunks;
  } cases[] = {
      {"one chunk announcing too much", Chunked(body, body.size())},
      {"small chunks adding up", Chunked(body, 4000)},
  };
  TTestServer server(DescribeUpload, UploadOptions(100 * 1024));
  for (const auto& c : cases) {
    TTestClient client(server.Port);
    ASSERT_TRUE(client.Send(UploadHead("Transfer-Encoding: chunked\r\n")));
    // What the server refuses to take may no longer be deliverable; the reply is what counts.
    client.Send(c.Chunks);
    const auto reply = client.Read();
    ASSERT_TRUE(reply) << c.Name;
    EXPECT_EQ(reply->result_int(), 413) << c.Name;
    EXPECT_TRUE(client.WaitClosed()) << c.Name;
  }
  EXPECT_EQ(server.Calls, 0);
}

TEST_F(HostUploadRoad, ASlowUploadHoldsOnlyItsOwnConnection) {
  THttpListenerOptions options = UploadOptions(1024 * 1024);
  options.Threads = 1;
  options.Workers = 1;
  TTestServer server(DescribeUpload, options);
  const std::string file = TrickyBytes(100 * 1024);
  const std::string body = MultipartBody(file);
  TTestClient slow(server.Port);
  ASSERT_TRUE(slow.Send(UploadHead("Content-Length: " + std::to_string(body.size()) + "\r\n") +
                        body.substr(0, body.size() / 2)));
  // The one serving thread answers others while the upload waits for its second half.
  for (int i = 0; i < 3; ++i) {
    TTestClient other(server.Port);
    const auto reply = other.Exchange(Get("/other"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result_int(), 200);
  }
  const auto reply = slow.Exchange(body.substr(body.size() / 2));
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->body() == "0|line one\r\nline two|1|" + file);
}

// The body of plain fields (each a part named "note") and the close.
std::string FieldsBody(std::size_t AFields, std::size_t ASize) {
  std::string body;
  for (std::size_t i = 0; i < AFields; ++i)
    body += "--" + std::string(kBoundary) + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\n" +
            std::string(ASize, 'n') + "\r\n";
  return body + "--" + std::string(kBoundary) + "--\r\n";
}

std::string LengthHead(std::size_t ALength) {
  return UploadHead("Content-Length: " + std::to_string(ALength) + "\r\n");
}

// A plain field of a post carrying files is held in memory: within its own cap and within the largest body; beyond
// either the post is refused as it arrives, before the handler runs.
TEST_F(HostUploadRoad, PlainFieldsAreHeldOnlyWithinTheirCapAndTheLargestBody) {
  THttpListenerOptions options = UploadOptions(8 * 1024 * 1024);
  options.MaxBodyBytes = options.MaxBodyBytesTotal = 1024 * 1024;
  TTestServer server(DescribeUpload, options);
  const struct {
    const char* Name;
    std::size_t Fields;
    std::size_t Size;
    unsigned Status;
  } cases[] = {
      {"a field beyond its own cap", 1, 300 * 1024, 413},
      {"fields beyond the largest body", 5, 250 * 1024, 413},
      {"fields within both", 3, 250 * 1024, 200},
  };
  for (const auto& c : cases) {
    const std::string body = FieldsBody(c.Fields, c.Size);
    TTestClient client(server.Port);
    const auto reply = client.Exchange(LengthHead(body.size()) + body);
    ASSERT_TRUE(reply) << c.Name;
    EXPECT_EQ(reply->result_int(), c.Status) << c.Name;
  }
  EXPECT_EQ(server.Calls, 1);
}

// Fields held by a post under way count against the listener's body memory like any body: another post that does
// not fit beside them is answered 503, and fits again once the first is done.
TEST_F(HostUploadRoad, PlainFieldsCountAgainstTheBodyMemory) {
  THttpListenerOptions options = UploadOptions(8 * 1024 * 1024);
  options.MaxBodyBytes = options.MaxBodyBytesTotal = 1024 * 1024;
  TTestServer server(DescribeUpload, options);
  // Three fields, then a file part that the parser reaches only once it holds all three; the rest comes later.
  std::string first = FieldsBody(3, 250 * 1024);
  first.resize(first.size() - ("--" + std::string(kBoundary) + "--\r\n").size());
  first += "--" + std::string(kBoundary) + "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a\"\r\n\r\n";
  const std::string rest = "file\r\n--" + std::string(kBoundary) + "--\r\n";
  const std::int64_t before = UploadDiskInUse();
  TTestClient early(server.Port);
  ASSERT_TRUE(early.Send(LengthHead(first.size() + rest.size()) + first));
  for (int i = 0; i < 1000 && UploadDiskInUse() == before; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GT(UploadDiskInUse(), before) << "the first post's fields are read";
  const std::string second = FieldsBody(2, 250 * 1024);
  for (const unsigned status : {503u, 200u}) {
    if (status == 200) {
      ASSERT_TRUE(early.Send(rest));
      const auto reply = early.Read();
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->result_int(), 200);
    }
    TTestClient late(server.Port);
    const auto reply = late.Exchange(LengthHead(second.size()) + second);
    ASSERT_TRUE(reply) << status;
    EXPECT_EQ(reply->result_int(), status);
  }
}

TEST_F(HostUploadRoad, APostHasNoMorePartsThanAListHasFields) {
  TTestServer server(DescribeUpload, UploadOptions(8 * 1024 * 1024));
  const std::pair<std::size_t, unsigned> cases[] = {{10000, 200}, {10001, 413}};
  for (const auto& [parts, status] : cases) {
    const std::string body = FieldsBody(parts, 1);
    TTestClient client(server.Port);
    const auto reply = client.Exchange(LengthHead(body.size()) + body);
    ASSERT_TRUE(reply) << parts;
    EXPECT_EQ(reply->result_int(), status) << parts;
  }
}

// An upload keeps its connection, and what its parser stored, only while it arrives at the minimum rate: a client
// that trickles is answered 408, and its file is gone.
TEST_F(HostUploadRoad, AnUploadFallingBelowTheMinimumRateIsCutOffAndItsFileGoes) {
  THttpListenerOptions options = UploadOptions(8 * 1024 * 1024);
  options.MinUploadBytesPerSecond = 1024 * 1024;
  options.UploadRateWindow = std::chrono::milliseconds(100);
  TTestServer server(DescribeUpload, options);
  const std::int64_t before = UploadDiskInUse();
  const std::string body = MultipartBody(std::string(100 * 1024, 'x'));
  TTestClient client(server.Port);
  ASSERT_TRUE(client.Send(LengthHead(body.size()) + body.substr(0, 20 * 1024)));
  // The file part under way is on disk ...
  for (int i = 0; i < 1000 && UploadDiskInUse() == before; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GT(UploadDiskInUse(), before);
  // ... while the client keeps sending a byte now and then, until the server gives up on it.
  std::size_t sent = 20 * 1024;
  for (int i = 0; i < 200 && !client.WaitForData(150ms) && sent < body.size(); ++i) client.Send(body.substr(sent++, 1));
  const auto reply = client.Read();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result_int(), 408);
  EXPECT_EQ(UploadDiskInUse(), before);
  EXPECT_EQ(server.Calls, 0);
}

// Without a parser that takes the body as it arrives, an upload waits in a spool file: one nobody else can open,
// which gives back exactly what went in and is gone with its holder.
TEST(BodySpool, KeepsTheBytesWhereNoOneElseCanReachThem) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("spool-test-" + std::to_string(::getpid()));
  std::filesystem::create_directory(folder);
  {
    auto spool = TBodySpool::Create(folder.string());
    ASSERT_NE(spool, nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(folder));  // no name to open it by
    const std::string bytes = TrickyBytes(300 * 1024);
    for (std::size_t at = 0; at < bytes.size(); at += 7777)
      ASSERT_TRUE(spool->Append(bytes.data() + at, std::min<std::size_t>(7777, bytes.size() - at)));
    EXPECT_EQ(spool->Size(), bytes.size());
    std::string back(bytes.size(), '\0');
    std::size_t got = 0;
    for (std::size_t n; (n = spool->ReadAt(got, back.data() + got, 10000)) > 0;) got += n;
    EXPECT_EQ(got, bytes.size());
    EXPECT_TRUE(back == bytes);
    char extra = 0;
    EXPECT_EQ(spool->ReadAt(bytes.size(), &extra, 1), 0u);
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::remove_all(folder);
  EXPECT_EQ(TBodySpool::Create((folder / "missing").string()), nullptr);
}

}  // namespace
}  // namespace korvella::test
