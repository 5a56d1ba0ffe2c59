// Through a real listener: a compressed reply goes out with the length of the compressed body, and a multipart
// upload reaches the handler as fields and files.
#include "TestClient.h"
#include "TestServer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "Lib/server/KVCompress.h"
#include "Lib/server/KVFileParser.h"
#include "platform/rtl/Streams.h"

namespace korvella::test {
namespace {

namespace http = boost::beast::http;

// Decodes a gzip body in a single call. Window bits of 16 + 15 tell zlib to expect a gzip header
// and trailer around the deflate data. A failure is reported through EXPECT_EQ, but the function
// still returns what it decoded, so the test goes on to compare it.
std::string Gunzip(const std::string& AData) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 16 + 15), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.data()));
  z.avail_in = static_cast<uInt>(AData.size());
  // Inflating with Z_FINISH in one call needs room for the whole output. 1 MiB is far more than
  // the 5013-byte page, and the resize to total_out trims the unused tail.
  std::string out(1 << 20, '\0');
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

TEST(HostCompression, TheLengthSentIsThatOfTheCompressedBody) {
  // The page is 6 + 5000 + 7 = 5013 bytes of mostly one letter, so gzip is sure to make it much
  // smaller. The EXPECT_LT check depends on that.
  const std::string page = "<html>" + std::string(5000, 'p') + "</html>";
  TTestServer server([&](TWebRequest& ARequest, TWebResponse& AResponse) {
    AResponse.Content = page;
    AResponse.SetContentLength(static_cast<std::int64_t>(page.size()));  // as the dispatcher's tail sets it
    TKVCompressor compressor;
    bool handled = true;
    compressor.Compress(nullptr, ARequest, AResponse, handled);
  });
  TTestClient client(server.Port);
  // Both gzip and deflate are offered, and the assertions below require gzip to be the encoding
  // chosen.
  const auto reply = client.Exchange(Get("/page", "Accept-Encoding: gzip, deflate\r\n"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(std::string((*reply)[http::field::content_encoding]), "gzip");
  // The handler sets no ContentType, so the value checked here is filled in outside the handler.
  EXPECT_EQ(std::string((*reply)[http::field::content_type]), "text/html; charset=utf-8");
  EXPECT_EQ(std::string((*reply)[http::field::content_length]), std::to_string(reply->body().size()));
  EXPECT_LT(reply->body().size(), page.size());
  EXPECT_EQ(Gunzip(reply->body()), page);
}

TEST(HostUpload, AMultipartPostReachesTheHandlerAsFieldsAndFiles) {
  // Called before any request is sent. The handler below relies on the multipart body reaching it
  // already split into ContentFields and Files.
  InitializeKVFileParser();
  TTestServer server([](TWebRequest& ARequest, TWebResponse& AResponse) {
    AResponse.ContentType = "text/plain";
    TAbstractWebRequestFiles& files = ARequest.Files();
    std::string text = ARequest.ContentFields().Values("note") + "|" + std::to_string(files.Count());
    for (int i = 0; i < files.Count(); ++i) {
      TStream* stream = files.Items(i)->Stream();
      // Rewinds before reading Size bytes, so the whole file is read wherever the stream's
      // position was left.
      stream->SetPosition(0);
      text += "|" + files.Items(i)->FileName() + "=" + stream->ReadBytesAsString(stream->Size());
    }
    AResponse.Content = text;
  });
  // With boundary "bnd", the body has one field, "note", and one file named "dir/a.txt". The CRLF
  // just before "--bnd--" belongs to the closing delimiter and not to the file.
  const std::string body =
      "--bnd\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n"
      "--bnd\r\nContent-Disposition: form-data; name=\"f\"; filename=\"dir/a.txt\"\r\nContent-Type: text/plain\r\n\r\n"
      "line one\r\nline two\r\n--bnd--\r\n";
  TTestClient client(server.Port);
  const auto reply =
      client.Exchange(Post("/$/upload/", body, "Content-Type: multipart/form-data; boundary=bnd\r\n"));
  ASSERT_TRUE(reply);
  // The file arrives as "a.txt", without its "dir/" part. Its content keeps the inner CRLF but not
  // the one before the closing delimiter.
  EXPECT_EQ(reply->body(), "hello|1|a.txt=line one\r\nline two");
}

}  // namespace
}  // namespace korvella::test
