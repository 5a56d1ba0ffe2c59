// The Beast body type of the requests the host reads: bytes in memory, or, for a body on the upload road, a sink
// (a spool file, or the request's content parser) that takes each piece as it arrives, so that the body is never
// held whole. Which of the two a request gets is decided once its head is read, before the first body byte.
#pragma once

#include "host/BodySink.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace korvella {

struct TRequestBody {
  struct value_type {
    std::string Data;                 // the body, when it has no sink
    std::shared_ptr<TBodySink> Sink;  // where the body goes instead, when set
  };

  class reader {
   public:
    template <bool IsRequest, class Fields>
    reader(boost::beast::http::header<IsRequest, Fields>&, value_type& Body) : FBody(Body) {}

    void init(const boost::optional<std::uint64_t>& Length, boost::beast::error_code& Ec) {
      Ec = {};
      if (FBody.Sink || !Length) return;
      if (*Length > FBody.Data.max_size()) {
        Ec = boost::beast::http::error::buffer_overflow;
        return;
      }
      FBody.Data.reserve(static_cast<std::size_t>(*Length));
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& Buffers, boost::beast::error_code& Ec) {
      Ec = {};
      std::size_t Taken = 0;
      for (const boost::asio::const_buffer Piece : boost::beast::buffers_range_ref(Buffers)) {
        const auto* Bytes = static_cast<const char*>(Piece.data());
        if (!FBody.Sink) {
          FBody.Data.append(Bytes, Piece.size());
        } else if (!FBody.Sink->Append(Bytes, Piece.size())) {
          Ec = boost::beast::errc::make_error_code(boost::beast::errc::io_error);
          return Taken;
        }
        Taken += Piece.size();
      }
      return Taken;
    }

    void finish(boost::beast::error_code& Ec) {
      Ec = {};
      if (FBody.Sink) FBody.Sink->End();
    }

   private:
    value_type& FBody;
  };
};

}  // namespace korvella
