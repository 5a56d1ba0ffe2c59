// An in-memory request and response pair: the dispatcher and everything above it can be driven without sockets,
// and what would have gone over the wire is kept for inspection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/WebRequest.h"
#include "platform/web/WebResponse.h"

namespace korvella {

// A request built from its parts. UnreadContent stands for body bytes that have not arrived yet: ReadClient
// delivers them after Info.Content (as a host that streams bodies would).
class TMemoryWebRequest : public TWebRequest {
 public:
  KV_CLASS(TMemoryWebRequest, TWebRequest)
  explicit TMemoryWebRequest(TWebRequestInfo Info, std::string UnreadContent = "");
  // The common case: method, target ("/path?query"), headers and body.
  TMemoryWebRequest(std::string Method, std::string Target, THTTPHeaders Headers = {}, std::string Content = "");

  int ReadClient(void* Buffer, int Count) override;

 protected:
  std::int64_t UnreadContentLength() const override;

 private:
  std::string FUnread;
  std::size_t FUnreadPos = 0;
};

// What a TMemoryWebResponse sent.
struct TCapturedResponse {
  int StatusCode = 0;
  std::string Reason;
  std::string Version;
  THTTPHeaders Headers;  // as built by BuildHeaders
  std::string Body;      // the whole content stream, or Content

  // The first header named Name (ignoring case); "" when none.
  std::string Header(std::string_view Name) const;
  // Every header named Name, in order.
  std::vector<std::string> HeaderValues(std::string_view Name) const;
};

// A response that keeps what it sends.
class TMemoryWebResponse : public TWebResponse {
 public:
  KV_CLASS(TMemoryWebResponse, TWebResponse)
  explicit TMemoryWebResponse(TWebRequest& Request) : TWebResponse(Request) {}

  // What was sent; empty (StatusCode 0) until SendResponse ran.
  const TCapturedResponse& Captured() const { return FCaptured; }
  int SendCount() const { return FSendCount; }

 protected:
  void DoSendResponse(const THTTPHeaders& Headers) override;

 private:
  TCapturedResponse FCaptured;
  int FSendCount = 0;
};

}  // namespace korvella
