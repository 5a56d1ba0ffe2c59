// A Beast body type for replies of the host: either bytes held in memory or a reader that pulls the bytes of a
// stream in chunks, so that large file replies never sit in memory whole. The length is always known before the
// header is written, which is what lets the host send Content-Length taken from the body it really sends.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace korvella {

struct TSourceBody {
  // Reads up to Size bytes into Dest and answers how many it read; 0 means the source ended early.
  using TReader = std::function<std::size_t(char* Dest, std::size_t Size)>;

  struct value_type {
    // Header lines ("Name: value\r\n" each, already checked) that the handler's side wrote as text instead of
    // fields; sent after the status line, before the fields of the reply.
    std::string Head;
    std::string Data;      // used when Reader is empty
    TReader Reader;        // pulls Length bytes when set
    std::uint64_t Length = 0;

    void SetData(std::string Bytes) {
      Data = std::move(Bytes);
      Reader = nullptr;
      Length = Data.size();
    }
    void SetReader(TReader Source, std::uint64_t Size) {
      Data.clear();
      Reader = std::move(Source);
      Length = Size;
    }
  };

  static std::uint64_t size(const value_type& Body) { return Body.Length; }

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;

    template <bool IsRequest, class Fields>
    writer(boost::beast::http::header<IsRequest, Fields>&, const value_type& Body) : FBody(Body) {}

    void init(boost::beast::error_code& Ec) { Ec = {}; }

    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& Ec) {
      Ec = {};
      if (!FBody.Reader) return GetData();
      return GetChunk(Ec);
    }

   private:
    static constexpr std::size_t ChunkSize = 64 * 1024;

    boost::optional<std::pair<const_buffers_type, bool>> GetData() {
      if (FDone || FBody.Data.empty()) return boost::none;
      FDone = true;
      return std::make_pair(const_buffers_type(FBody.Data.data(), FBody.Data.size()), false);
    }

    boost::optional<std::pair<const_buffers_type, bool>> GetChunk(boost::beast::error_code& Ec) {
      const std::uint64_t Remaining = FBody.Length - FSent;
      if (Remaining == 0) return boost::none;
      // Sized to the body when it is smaller than a chunk, and not zero-filled: every byte sent is read first.
      if (!FChunk) {
        FChunkSize = static_cast<std::size_t>(std::min<std::uint64_t>(FBody.Length, ChunkSize));
        FChunk = std::make_unique_for_overwrite<char[]>(FChunkSize);
      }
      const std::size_t Want = static_cast<std::size_t>(std::min<std::uint64_t>(Remaining, FChunkSize));
      const std::size_t Got = FBody.Reader(FChunk.get(), Want);
      if (Got == 0 || Got > Want) {
        // The header already promised Length bytes; a short source can only end the connection.
        Ec = boost::beast::http::error::short_read;
        return boost::none;
      }
      FSent += Got;
      return std::make_pair(const_buffers_type(FChunk.get(), Got), FSent < FBody.Length);
    }

    const value_type& FBody;
    std::unique_ptr<char[]> FChunk;
    std::size_t FChunkSize = 0;
    std::uint64_t FSent = 0;
    bool FDone = false;
  };
};

// The bytes a head line holds beyond its name and value: ": " and the line end.
constexpr std::size_t HeadLineExtra = 4;

// Writes the head line "Name: Value" and its line end at At, which has room for them; answers where it ends.
inline char* PutHeadLine(char* At, std::string_view Name, std::string_view Value) {
  At = std::copy(Name.begin(), Name.end(), At);
  *At++ = ':';
  *At++ = ' ';
  At = std::copy(Value.begin(), Value.end(), At);
  *At++ = '\r';
  *At++ = '\n';
  return At;
}

}  // namespace korvella
