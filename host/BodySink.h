// Where the bytes of a request body on the host's upload road go as they arrive, instead of into memory: a spool
// file, or the request's own content parser when it takes the body piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvella {

class TBodySink {
 public:
  virtual ~TBodySink() = default;
  // Takes Size more bytes; false (and Failed() from then on) when they cannot be taken.
  virtual bool Append(const char* Data, std::size_t Size) = 0;
  // The whole body was taken.
  virtual void End() {}
  virtual bool Failed() const = 0;
  // Once Failed: the status the body was refused with (a limit, a body not taken from this client); 0 when it just
  // could not be stored.
  virtual unsigned Refusal() const { return 0; }
  // The bytes of the body the sink holds in memory (a parser's fields): they count as body memory.
  virtual std::uint64_t HeldBytes() const { return 0; }
};

}  // namespace korvella
