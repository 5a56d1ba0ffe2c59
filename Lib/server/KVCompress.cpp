// The reply compressor on zlib: raw deflate data, wrapped as a gzip member for gzip.
#include "Lib/server/KVCompress.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "Lib/core/KVException.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/WebRequest.h"
#include "platform/web/WebResponse.h"

namespace korvella {

namespace {

constexpr std::string_view kAcceptEncoding = "Accept-Encoding";
constexpr std::string_view kVary = "Vary";
constexpr int kMethodDeflate = 8;
constexpr int kRawWindowBits = -15;  // raw deflate: no zlib header or trailer
constexpr int kMemoryLevel = 9;
// Member header: magic, method deflate, no flags, no modification time, no extra flags, operating system unknown.
constexpr unsigned char kGzipHeader[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0xFF};
constexpr const char* kDeflateFailed = "Reply compression failed";

// The codings the compressor knows, as the Accept-Encoding field names them.
struct TCodingName {
  std::string_view Name;
  TKVEncoding Kind;
};
constexpr TCodingName kCodings[] = {
    {"gzip", TKVEncoding::Gzip},
    {"x-gzip", TKVEncoding::Gzip},
    {"deflate", TKVEncoding::Deflate},
    {"x-deflate", TKVEncoding::Deflate},
};

// The q value of one Accept-Encoding entry's parameters (1 when not given; 0 when not a number).
double QualityOf(std::string_view AParameters) {
  while (!AParameters.empty()) {
    const std::size_t semicolon = AParameters.find(';');
    const std::string parameter = Trim(AParameters.substr(0, semicolon));
    AParameters = semicolon == std::string_view::npos ? std::string_view() : AParameters.substr(semicolon + 1);
    const std::size_t equals = parameter.find('=');
    if (equals == std::string::npos || !SameText(Trim(parameter.substr(0, equals)), "q")) continue;
    const std::string value = Trim(parameter.substr(equals + 1));
    char* end = nullptr;
    const double q = std::strtod(value.c_str(), &end);
    return end != value.c_str() && *end == '\0' ? q : 0;
  }
  return 1;
}

void AppendLittleEndian(std::string& AOut, std::uint32_t AValue) {
  for (int i = 0; i < 4; ++i) AOut += static_cast<char>((AValue >> (8 * i)) & 0xFF);
}

// One deflate stream per thread, reset for every reply: making one takes some 400 KB of fresh memory, which costs
// more than compressing a page. Each thread has its own, so nothing is shared between requests.
struct TDeflateStream {
  z_stream Stream{};
  bool Open = false;
  int Level = 0;
  ~TDeflateStream() { Close(); }
  void Close() {
    if (Open) deflateEnd(&Stream);
    Open = false;
  }
  // Ready for a new body at ALevel.
  void Start(int ALevel) {
    if (Open && Level == ALevel && deflateReset(&Stream) == Z_OK) return;
    Close();
    Stream = z_stream{};
    if (deflateInit2(&Stream, ALevel, kMethodDeflate, kRawWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
      throw EKVException(std::string(kDeflateFailed));
    Open = true;
    Level = ALevel;
  }
};

TDeflateStream& ThreadDeflateStream() {
  thread_local TDeflateStream stream;
  return stream;
}

// Runs deflate with AFlush until it has consumed its input (and, when finishing, until the end), appending output.
void Pump(z_stream& AStream, int AFlush, std::string& AOut) {
  unsigned char buffer[TKVCompressor::BufferSize];
  for (;;) {
    AStream.next_out = buffer;
    AStream.avail_out = sizeof buffer;
    const int result = deflate(&AStream, AFlush);
    if (result == Z_STREAM_ERROR) throw EKVException(std::string(kDeflateFailed));
    AOut.append(reinterpret_cast<const char*>(buffer), sizeof buffer - AStream.avail_out);
    if (AFlush == Z_FINISH ? result == Z_STREAM_END : AStream.avail_out != 0) return;
    if (result == Z_BUF_ERROR && AStream.avail_out == sizeof buffer) return;  // nothing more pending
  }
}

}  // namespace

TKVEncodingChoice TKVCompressor::ChooseEncoding(std::string_view AAcceptEncoding) {
  bool accepted[2] = {false, false};  // gzip, deflate
  bool prefixed[2] = {false, false};  // accepted under the "x-" name
  while (!AAcceptEncoding.empty()) {
    const std::size_t comma = AAcceptEncoding.find(',');
    const std::string_view entry = AAcceptEncoding.substr(0, comma);
    AAcceptEncoding = comma == std::string_view::npos ? std::string_view() : AAcceptEncoding.substr(comma + 1);
    const std::size_t semicolon = entry.find(';');
    const std::string coding = Trim(entry.substr(0, semicolon));
    const bool refused = semicolon != std::string_view::npos && !(QualityOf(entry.substr(semicolon + 1)) > 0);
    for (const TCodingName& known : kCodings) {
      if (!SameText(coding, known.Name) || refused) continue;
      const int slot = known.Kind == TKVEncoding::Gzip ? 0 : 1;
      accepted[slot] = true;
      prefixed[slot] = prefixed[slot] || known.Name.front() == 'x';
    }
  }
  if (accepted[0] && AllowGzip) return {TKVEncoding::Gzip, prefixed[0] ? "x-gzip" : "gzip"};
  if (accepted[1] && AllowDeflate) return {TKVEncoding::Deflate, prefixed[1] ? "x-deflate" : "deflate"};
  return {};
}

std::string TKVCompressor::CompressBuffer(std::string_view ABody, TKVEncoding AEncoding, int ALevel) {
  std::string out;
  out.reserve(ABody.size() / 4 + 64);
  TDeflateStream& z = ThreadDeflateStream();
  z.Start(ALevel);
  const bool gzip = AEncoding == TKVEncoding::Gzip;
  if (gzip) out.append(reinterpret_cast<const char*>(kGzipHeader), sizeof kGzipHeader);
  uLong crc = crc32(0, Z_NULL, 0);
  for (std::size_t done = 0; done < ABody.size(); done += BufferSize) {
    const std::size_t count = std::min(BufferSize, ABody.size() - done);
    auto* chunk = reinterpret_cast<Bytef*>(const_cast<char*>(ABody.data() + done));
    z.Stream.next_in = chunk;
    z.Stream.avail_in = static_cast<uInt>(count);
    Pump(z.Stream, Z_NO_FLUSH, out);
    crc = crc32(crc, chunk, static_cast<uInt>(count));
  }
  Pump(z.Stream, Z_FINISH, out);
  if (gzip) {
    AppendLittleEndian(out, static_cast<std::uint32_t>(crc));
    AppendLittleEndian(out, static_cast<std::uint32_t>(z.Stream.total_in));
  }
  return out;
}

bool TKVCompressor::ContentTypeMatches(std::string_view AEntry, std::string_view AContentType) {
  const std::string entry = UpperCase(AEntry);
  const std::string type = UpperCase(AContentType);
  if (entry == "*" || entry == "*/*") return true;
  const std::size_t star = entry.find('*');
  if (star == std::string::npos) return entry == type;
  const std::size_t slash = entry.find('/');
  if (slash == std::string::npos) return true;
  const std::size_t typeSlash = type.find('/');
  if (typeSlash == std::string::npos) return false;
  if (star < slash) return Trim(entry.substr(slash + 1)) == Trim(type.substr(typeSlash + 1));
  return entry.substr(0, slash) == type.substr(0, typeSlash);
}

bool TKVCompressor::ContentTypeCheck(std::string_view AContentType, std::string_view) const {
  std::string_view list = ContentTypes;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string entry = Trim(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (!entry.empty() && ContentTypeMatches(entry, AContentType)) return true;
  }
  return false;
}

void TKVCompressor::Compress(TObject*, TWebRequest& ARequest, TWebResponse& AResponse, bool&) {
  if (AResponse.Sent() || AResponse.StatusCode != 200) return;
  // A reply that carries an encoding already is sent as it is.
  if (!AResponse.ContentEncoding.empty()) return;
  const TKVEncodingChoice choice = ChooseEncoding(ARequest.GetFieldByName(kAcceptEncoding));
  if (choice.Kind == TKVEncoding::None) return;
  if (MinimumSize > 0 && AResponse.ContentLength() < MinimumSize) return;
  if (!ContentTypeCheck(AResponse.ContentType, ARequest.UserAgent())) return;

  std::string body;
  if (!AResponse.Content.empty()) {
    body.swap(AResponse.Content);
  } else if (TStream* stream = AResponse.ContentStream()) {
    stream->SetPosition(0);
    body = stream->ReadBytesAsString(stream->Size());
  }
  auto compressed = std::make_unique<TStringStream>(CompressBuffer(body, choice.Kind, FLevel));
  AResponse.SetContentStream(std::move(compressed));
  AResponse.FreeContentStream = true;  // the new stream is the reply's own
  AResponse.ContentEncoding = choice.Name;
  AResponse.SetCustomHeader(kVary, kAcceptEncoding);
}

void InitializeKVCompress() {
  KVServerControllerServices().CreateCompressor = [](TKVCompressionLevel ALevel) -> std::unique_ptr<IKVCompressor> {
    return std::make_unique<TKVCompressor>(ALevel);
  };
}

void FinalizeKVCompress() { KVServerControllerServices().CreateCompressor = nullptr; }

}  // namespace korvella
