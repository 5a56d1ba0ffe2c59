// Reply compression: which replies qualify (size, encoding, content type, status), what the body decodes to, the
// exact gzip framing, and switching compression while requests compress.
#include "Lib/server/KVCompress.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/Streams.h"
#include "platform/web/MemoryWeb.h"

namespace korvella {
namespace {

// Inflates a gzip member (AGzip) or raw deflate data.
std::string Inflate(const std::string& AData, bool AGzip) {
  z_stream z{};
  // A window of 16 + 15 makes zlib expect and check a gzip header and trailer around a 32 KiB
  // window, while -15 reads raw deflate data with no wrapper at all.
  EXPECT_EQ(inflateInit2(&z, AGzip ? 16 + 15 : -15), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.data()));
  z.avail_in = static_cast<uInt>(AData.size());
  std::string out;
  char buffer[4096];
  int result = Z_OK;
  // inflate keeps returning Z_OK while it makes progress, so the 4096-byte buffer is drained and
  // refilled until it reports Z_STREAM_END or an error, which the check after the loop then
  // catches.
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    result = inflate(&z, Z_NO_FLUSH);
    // Only the bytes inflate wrote are appended: the buffer's size less what it left unused in
    // avail_out.
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  EXPECT_EQ(result, Z_STREAM_END);
  // Any bytes still unread after the end of the stream would stay counted in avail_in.
  EXPECT_EQ(z.avail_in, 0u) << "nothing after the end";
  inflateEnd(&z);
  return out;
}

std::string Original(std::size_t ASize) {
  std::string body;
  for (std::size_t i = 0; body.size() < ASize; ++i) body += "line " + std::to_string(i) + " ";
  body.resize(ASize);
  return body;
}

// Encoding comes from the response's ContentEncoding field, and the other three from what the
// captured reply actually carried.
struct TReply {
  std::string Encoding;
  std::string ContentType;
  std::string Vary;
  std::string Body;  // as sent
};

// A reply of ASize bytes of text of AContentType to a request with AAccept, compressed and sent.
TReply CompressedReply(std::string_view AAccept, std::size_t ASize, const std::string& AContentType = "text/html",
           int AStatus = 200, bool AInStream = false) {
  THTTPHeaders headers;
  // An empty AAccept leaves the field out of the request altogether rather than sending it empty.
  if (!AAccept.empty()) headers.push_back({"Accept-Encoding", std::string(AAccept)});
  TMemoryWebRequest request("GET", "/", headers);
  TMemoryWebResponse response(request);
  const std::string body = Original(ASize);
  // With AInStream the body travels in a content stream instead of the Content string, so both
  // ways of holding a body go through Compress.
  if (AInStream)
    response.SetContentStream(std::make_unique<TStringStream>(body));
  else
    response.Content = body;
  response.ContentType = AContentType;
  response.StatusCode = AStatus;
  TKVCompressor compressor(6);
  bool handled = true;
  compressor.Compress(nullptr, request, response, handled);
  response.SendResponse();
  const TCapturedResponse& sent = response.Captured();
  return {response.ContentEncoding, sent.Header("Content-Type"), sent.Header("Vary"), sent.Body};
}

TEST(KVCompress, EncodingFollowsTheAcceptField) {
  struct TCase {
    const char* Accept;
    const char* Encoding;  // "" for uncompressed
  };
  // Gzip wins over deflate whatever the order, and names and q parameters compare ignoring case. A
  // q of 0 or 0.0 rules an encoding out, and only exact names count, so "gzipped" and "br" give an
  // uncompressed reply.
  const std::vector<TCase> cases = {
      {"gzip", "gzip"},
      {"deflate", "deflate"},
      {"gzip, deflate, br", "gzip"},
      {"deflate, gzip", "gzip"},
      {"x-gzip", "x-gzip"},
      {"x-deflate", "x-deflate"},
      {"GZIP;Q=0.5", "gzip"},
      {"gzip;q=0", ""},
      {"gzip; q=0.0, deflate", "deflate"},
      {"gzip;q=0, deflate;q=0", ""},
      {"br, identity", ""},
      {"", ""},
      {"gzipped", ""},
  };
  for (const TCase& c : cases) {
    const TReply reply = CompressedReply(c.Accept, 5000);
    EXPECT_EQ(reply.Encoding, c.Encoding) << c.Accept;
    // An empty expected encoding means the reply must go out byte for byte as it was made, and the
    // Vary check below is skipped.
    if (*c.Encoding == '\0') {
      EXPECT_EQ(reply.Body, Original(5000)) << c.Accept;
      continue;
    }
    // x-gzip contains "gzip" and so is inflated with the gzip wrapper, while deflate and x-deflate
    // are read as raw deflate data.
    const bool gzip = std::string(c.Encoding).find("gzip") != std::string::npos;
    EXPECT_EQ(Inflate(reply.Body, gzip), Original(5000)) << c.Accept;
    EXPECT_EQ(reply.Vary, "Accept-Encoding") << c.Accept;
  }
}

TEST(KVCompress, SizeTypeAndStatusDecide) {
  struct TCase {
    const char* Name;
    std::size_t Size;
    std::string ContentType;
    int Status;
    bool InStream;
    bool Compressed;
  };
  // 999 and 1000 bytes pin the size threshold, since a reply compresses from 1000 bytes up. Text,
  // script and XML types compress; images, octet streams and a 404 do not.
  const std::vector<TCase> cases = {
      {"999 bytes", 999, "text/html", 200, false, false},
      {"1000 bytes", 1000, "text/html", 200, false, true},
      {"body in a stream", 70000, "text/html", 200, true, true},
      {"with charset", 2000, "text/html; charset=UTF-8", 200, false, true},
      {"script", 2000, "application/x-javascript", 200, false, true},
      {"xml reply", 2000, "text/xml", 200, false, true},
      {"image", 2000, "image/gif", 200, false, false},
      {"octets", 2000, "application/octet-stream", 200, false, false},
      {"not found", 2000, "text/html", 404, false, false},
  };
  for (const TCase& c : cases) {
    // Every case offers gzip, so a compressed body is inflated with the gzip wrapper below.
    const TReply reply = CompressedReply("gzip", c.Size, c.ContentType, c.Status, c.InStream);
    EXPECT_EQ(!reply.Encoding.empty(), c.Compressed) << c.Name;
    // The type is the one the reply would declare uncompressed: nothing is added to it or taken from it.
    TMemoryWebRequest request("GET", "/", {});
    TMemoryWebResponse uncompressed(request);
    uncompressed.ContentType = c.ContentType;
    // The uncompressed response with the same ContentType gives the header it would send, so any
    // change compression made to the type, in either direction, shows up as a mismatch.
    EXPECT_EQ(reply.ContentType, uncompressed.DeclaredContentType()) << c.Name << ": the type is kept as it was";
    EXPECT_EQ(c.Compressed ? Inflate(reply.Body, true) : reply.Body, Original(c.Size)) << c.Name;
  }
}

TEST(KVCompress, GzipFraming) {
  // Empty input: the header, the final empty block, CRC 0 and length 0.
  const std::string empty = TKVCompressor::CompressBuffer("", TKVEncoding::Gzip, 6);
  // The literal carries its length, 20, because it holds embedded NUL bytes that would otherwise
  // end it early.
  EXPECT_EQ(empty, std::string("\x1F\x8B\x08\0\0\0\0\0\0\xFF\x03\0\0\0\0\0\0\0\0\0", 20));
  // Raw deflate has neither header nor trailer.
  const std::string text(100000, 'k');
  const std::string raw = TKVCompressor::CompressBuffer(text, TKVEncoding::Deflate, 9);
  EXPECT_EQ(Inflate(raw, false), text);
  const std::string gzip = TKVCompressor::CompressBuffer(text, TKVEncoding::Gzip, 1);
  EXPECT_EQ(Inflate(gzip, true), text);
  // The gzip trailer ends with the input length modulo 2^32 in little-endian order, so its fourth
  // byte from the end is the low byte: 100000 is 0x186A0, giving 0xA0, or 160.
  EXPECT_EQ(static_cast<unsigned char>(gzip[gzip.size() - 4]), 100000 & 0xFF);
}

TEST(KVCompress, AlreadyEncodedOrSentRepliesAreLeftAlone) {
  TMemoryWebRequest request("GET", "/", {{"Accept-Encoding", "gzip"}});
  TMemoryWebResponse response(request);
  response.Content = std::string(3000, 'a');
  // An encoding already set, here br, makes Compress leave the content untouched.
  response.ContentEncoding = "br";
  TKVCompressor compressor;
  bool handled = true;
  compressor.Compress(nullptr, request, response, handled);
  EXPECT_EQ(response.Content, std::string(3000, 'a'));
  response.ContentEncoding.clear();
  // After the encoding is cleared the reply is sent, so the second Compress must skip it because
  // it has already gone out.
  response.SendResponse();
  compressor.Compress(nullptr, request, response, handled);
  EXPECT_EQ(response.Content, std::string(3000, 'a'));
}

// The hook of a compressor that would send while it compresses sends and keeps nothing here: what it is handed
// never reaches a reply, and a compressed reply is left for the host to send whole.
TEST(KVCompress, TheChunkHookNeitherSendsNorKeepsAnything) {
  TMemoryWebRequest request("GET", "/", {{"Accept-Encoding", "gzip"}});
  TMemoryWebResponse response(request);
  response.Content = Original(3000);
  TKVCompressor compressor;
  // 24 is the length of the string handed over, and nothing of it may turn up in the body inflated
  // below.
  compressor.IntSendChunk("chunk handed to the hook", 24);
  bool handled = true;
  compressor.Compress(nullptr, request, response, handled);
  EXPECT_FALSE(response.Sent()) << "the compressor sends nothing by itself";
  EXPECT_EQ(response.ContentEncoding, "gzip");
  response.SendResponse();
  EXPECT_EQ(Inflate(response.Captured().Body, true), Original(3000)) << "the reply holds its own body only";
}

TEST(KVCompress, ContentTypeEntries) {
  struct TCase {
    const char* Entry;
    const char* Type;
    bool Matches;
  };
  for (const TCase& c : std::vector<TCase>{{"text/*", "text/html; charset=x", true},
                                           {"TEXT/*", "text/css", true},
                                           {"*/html", "text/html", true},
                                           {"*/html", "image/png", false},
                                           {"text/html", "text/html", true},
                                           {"text/html", "text/html; charset=x", false},
                                           {"*", "image/png", true},
                                           {"text*", "image/png", true},
                                           {"text/*", "nonsense", false}}) {
    EXPECT_EQ(TKVCompressor::ContentTypeMatches(c.Entry, c.Type), c.Matches) << c.Entry << " ~ " << c.Type;
  }
}

// Requests compress through the controller's settings while another thread switches compression on and off; a
// request keeps the compressor it started with alive (the sanitizers watch this).
TEST(KVCompress, SwitchingWhileRequestsCompress) {
  // InitializeKVCompress and FinalizeKVCompress bracket the test, and compression is switched off
  // again before the finalise.
  InitializeKVCompress();
  TKVCompression settings;
  settings.SetEnabled(true);
  std::atomic<bool> stop{false};
  std::atomic<int> done{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 3; ++t)
    workers.emplace_back([&] {
      while (!stop) {
        TMemoryWebRequest request("GET", "/", {{"Accept-Encoding", "gzip"}});
        TMemoryWebResponse response(request);
        response.Content = Original(4000);
        // The shared_ptr is held for the whole request, so a compressor that another thread
        // switches off meanwhile stays alive until Compress returns. A null pointer means
        // compression was off, and the request is only counted.
        if (const std::shared_ptr<IKVCompressor> compressor = settings.Compressor()) {
          bool handled = true;
          compressor->Compress(nullptr, request, response, handled);
          EXPECT_EQ(response.ContentEncoding, "gzip");
        }
        ++done;
      }
    });
  // Runs at least 200 switches, with even indices on and odd off, and keeps going until the
  // workers have finished 100 requests, so switching and compressing overlap.
  for (int i = 0; i < 200 || done < 100; ++i) {
    settings.SetEnabled(i % 2 == 0);
    std::this_thread::yield();
  }
  stop = true;
  for (std::thread& worker : workers) worker.join();
  settings.SetEnabled(false);
  FinalizeKVCompress();
}

}  // namespace
}  // namespace korvella
