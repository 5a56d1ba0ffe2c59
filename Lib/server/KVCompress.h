// Reply compression: after dispatch, a finished reply of a text type and of at least the minimum size is gzipped
// or deflated for a browser that accepts it. zlib is linked with the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Lib/server/KVServerControllerBase.h"
#include "platform/classes/Classes.h"

namespace korvella {

class TWebRequest;
class TWebResponse;

// The encoding chosen for a request's Accept-Encoding field, and the name the reply gives it.
enum class TKVEncoding { None, Gzip, Deflate };
struct TKVEncodingChoice {
  TKVEncoding Kind = TKVEncoding::None;
  std::string Name;  // "gzip", "x-gzip", "deflate" or "x-deflate"
};

class TKVCompressor : public TComponent, public IKVCompressor {
 public:
  KV_CLASS(TKVCompressor, TComponent)
  static constexpr bool AllowGzip = true;
  static constexpr bool AllowDeflate = true;
  static constexpr std::int64_t MinimumSize = 1000;
  static constexpr int DefaultLevel = 6;
  static constexpr std::string_view ContentTypes = "text/*, application/x-javascript";
  static constexpr std::size_t BufferSize = 16384;

  TKVCompressor() = default;
  // Works at ALevel (1 to 9).
  explicit TKVCompressor(int ALevel) : FLevel(ALevel) {}

  int Level() const noexcept { return FLevel; }

  // Compresses AResponse in place when it qualifies; touches only the reply and local buffers, so any number of
  // requests may run it at once.
  void Compress(TObject* Sender, TWebRequest& ARequest, TWebResponse& AResponse, bool& Handled) override;
  // The hook of a compressor that would send its output while it makes it. This one compresses the whole reply
  // into the reply's own stream, which the host sends with its final length; the hook sends nothing.
  virtual void IntSendChunk(const void* /*ABuffer*/, std::size_t /*ASize*/) {}
  // Whether a reply of AContentType may be compressed (the User-Agent plays no part).
  bool ContentTypeCheck(std::string_view AContentType, std::string_view AUserAgent) const;

  // The encoding for an Accept-Encoding field: gzip before deflate; a coding given "q=0" is refused.
  static TKVEncodingChoice ChooseEncoding(std::string_view AAcceptEncoding);
  // ABody as a gzip member (RFC 1952) or raw deflate data (RFC 1951) at ALevel.
  static std::string CompressBuffer(std::string_view ABody, TKVEncoding AEncoding, int ALevel);
  // Whether one entry of a content-type list matches AContentType (both compared without case).
  static bool ContentTypeMatches(std::string_view AEntry, std::string_view AContentType);

 private:
  int FLevel = DefaultLevel;
};

// Offers the compressor to the server controller (enabling compression makes one); the host calls these once.
void InitializeKVCompress();
void FinalizeKVCompress();

}  // namespace korvella
