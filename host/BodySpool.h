// A request body kept on disk instead of in memory: the host writes an upload's bytes here as they arrive and the
// handler reads them back in pieces. The file has no name from the start (or loses it at once), so no other
// process or request can open it, and it goes away with the last holder, whatever way the request ends.
#pragma once

#include "host/BodySink.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace korvella {

class TBodySpool : public TBodySink {
 public:
  // A new empty spool in Folder (the system's temporary folder when empty); null when no file could be made there.
  static std::unique_ptr<TBodySpool> Create(const std::string& Folder = {});

  struct TOpened {
    int Handle;
  };
  explicit TBodySpool(TOpened Opened) : FHandle(Opened.Handle) {}
  ~TBodySpool() override;
  TBodySpool(const TBodySpool&) = delete;
  TBodySpool& operator=(const TBodySpool&) = delete;

  // Appends Size bytes; false (and Failed() from then on) when the disk refuses them.
  bool Append(const char* Data, std::size_t Size) override;
  // Up to Size bytes from Offset into Dest; how many (0 at the end or on a failure).
  std::size_t ReadAt(std::uint64_t Offset, char* Dest, std::size_t Size) const;

  std::uint64_t Size() const { return FSize; }
  bool Failed() const override { return FFailed; }

 private:
  int FHandle = -1;
  std::uint64_t FSize = 0;
  bool FFailed = false;
};

}  // namespace korvella
