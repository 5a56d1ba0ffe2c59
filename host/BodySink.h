// Where the bytes of a request body on the host's upload road go as they arrive, instead of into memory: a spool
// file, or the request's own content parser when it takes the body piece by piece.
#pragma once

#include <cstddef>

namespace korvella {

class TBodySink {
 public:
  virtual ~TBodySink() = default;
  // Takes Size more bytes; false (and Failed() from then on) when they cannot be taken.
  virtual bool Append(const char* Data, std::size_t Size) = 0;
  // The whole body was taken.
  virtual void End() {}
  virtual bool Failed() const = 0;
};

}  // namespace korvella
