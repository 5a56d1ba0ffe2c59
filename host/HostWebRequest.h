// The web-layer request of a host that may receive the body on the upload road: the bytes went to the request's
// content parser as they arrived (counted in ContentLength), or into a spool file that the handler reads through
// ReadClient. The stand-alone listener and the web-server module make their requests from it.
#pragma once

#include <cstdint>
#include <memory>

#include "host/BodySpool.h"
#include "platform/web/WebRequest.h"

namespace korvella {

class THostWebRequest : public TWebRequest {
 public:
  KV_CLASS(THostWebRequest, TWebRequest)
  THostWebRequest(TWebRequestInfo Info, std::shared_ptr<TBodySpool> Spool)
      : TWebRequest(std::move(Info)), FSpool(std::move(Spool)) {}

  void CountPushed(std::size_t Size) { FPushed += Size; }
  // The spool of a body read after the request was made (the web-server module reads the head first).
  void SetSpool(std::shared_ptr<TBodySpool> Spool) { FSpool = std::move(Spool); }

  int ReadClient(void* Buffer, int Count) override {
    if (!FSpool || Count <= 0) return 0;
    const std::size_t Got = FSpool->ReadAt(FRead, static_cast<char*>(Buffer), static_cast<std::size_t>(Count));
    FRead += Got;
    return static_cast<int>(Got);
  }

 protected:
  std::int64_t UnreadContentLength() const override {
    return FSpool ? static_cast<std::int64_t>(FSpool->Size() - FRead) : 0;
  }
  std::int64_t PushedContentLength() const override { return static_cast<std::int64_t>(FPushed); }

 private:
  std::shared_ptr<TBodySpool> FSpool;
  std::uint64_t FRead = 0;
  std::uint64_t FPushed = 0;
};

}  // namespace korvella
