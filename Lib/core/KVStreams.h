// The render stream every renderer writes into: page builder, layout managers, tag serializer and callback reply.
// It keeps the rendered bytes in memory or, to bound memory use for large pages, in a temporary file of the cache
// folder that disappears with the stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/Streams.h"

namespace korvella {

// Where render streams keep their bytes (the server controller's rendering mode).
enum TKVRenderMode { rnInMemory, rnInFile };

// The folder below the cache folder that holds the temporary files of render streams.
inline constexpr std::string_view KVRenderTempFolder = "temp";

// A new, empty, uniquely named file "SWK..." in ACacheDir + "temp/" (created with its parents when missing),
// open for reading and writing; the file is deleted when the stream is destroyed.
class TTempFileStream : public TFileStream {
 public:
  KV_CLASS(TTempFileStream, TFileStream)
  explicit TTempFileStream(const std::string& ACacheDir);
  ~TTempFileStream() override;
};

class TKVRenderStream : public TStream {
 public:
  KV_CLASS(TKVRenderStream, TStream)
  // Kept as the server controller's rendering mode says (in memory without a controller).
  TKVRenderStream();
  // rnInFile keeps the bytes in a temporary file under ACacheDir (see TTempFileStream).
  TKVRenderStream(TKVRenderMode AMode, const std::string& ACacheDir);
  ~TKVRenderStream() override;

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t GetSize() override;
  void SetSize(std::int64_t NewSize) override;

  // Writes the bytes of AText (nothing for empty text).
  void WriteString(std::string_view AText);
  // Appends the whole content of AOther, read from its start.
  void WriteRenderStream(TKVRenderStream& AOther);
  // The whole content as text; the stream is left empty.
  std::string Extract();
  // Exchanges the bytes (and where they are kept) with AOther, without copying them.
  void Swap(TKVRenderStream& AOther) noexcept;
  // Room for ABytes in all, made at once, when the bytes are kept in memory (a file needs none): a writer that knows
  // about how much it will write saves the copies of a buffer growing step by step.
  void Reserve(std::size_t ABytes);

  // For writers that produce text in many small pieces: the string the bytes are kept in, when the stream keeps
  // them in memory and stands at its end; null otherwise. The writer only appends to it, and calls EndAppend, which
  // moves the position to the new end, before anything else uses the stream.
  std::string* BeginAppend() noexcept;
  void EndAppend() noexcept;

 private:
  class TTextStorage;

  void KeepInMemory();
  void KeepInFile(const std::string& ACacheDir);

  std::unique_ptr<TStream> FStorage;
  // The storage when the bytes are kept in memory: they are handed over and copied without a stream buffer.
  TTextStorage* FText = nullptr;
};

}  // namespace korvella
