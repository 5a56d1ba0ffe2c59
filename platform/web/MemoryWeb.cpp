// The in-memory request and response pair.
#include "platform/web/MemoryWeb.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

TWebRequestInfo MakeInfo(std::string Method, std::string Target, THTTPHeaders Headers, std::string Content) {
  TWebRequestInfo Info;
  Info.Method = std::move(Method);
  Info.Target = std::move(Target);
  Info.Headers = std::move(Headers);
  Info.Content = std::move(Content);
  Info.RemoteAddr = "127.0.0.1";
  Info.LocalAddr = "127.0.0.1";
  return Info;
}

// The whole of Stream from its start; its position is left where it was.
std::string StreamText(TStream& Stream) {
  // The position is restored so that reading the body for the capture does not move a stream the
  // response or its owner still uses.
  const std::int64_t Saved = Stream.Position();
  Stream.SetPosition(0);
  std::string Text = Stream.ReadBytesAsString(Stream.Size());
  Stream.SetPosition(Saved);
  return Text;
}

}  // namespace

// --- TMemoryWebRequest --------------------------------------------------------------------------------------------

TMemoryWebRequest::TMemoryWebRequest(TWebRequestInfo Info, std::string UnreadContent)
    : TWebRequest(std::move(Info)), FUnread(std::move(UnreadContent)) {}

TMemoryWebRequest::TMemoryWebRequest(std::string Method, std::string Target, THTTPHeaders Headers, std::string Content)
    : TWebRequest(MakeInfo(std::move(Method), std::move(Target), std::move(Headers), std::move(Content))) {}

// Hands out FUnread from FUnreadPos onward and returns 0 once all of it is delivered, which ends
// WholeBody's read loop; with 100,000 unread bytes and 64 KiB reads the calls return 65,536, then
// 34,464, then 0.
int TMemoryWebRequest::ReadClient(void* Buffer, int Count) {
  if (Count <= 0) return 0;
  // Take is capped by what remains, so a read past the end copies 0 bytes.
  const std::size_t Take = std::min(static_cast<std::size_t>(Count), FUnread.size() - FUnreadPos);
  std::memcpy(Buffer, FUnread.data() + FUnreadPos, Take);
  FUnreadPos += Take;
  return static_cast<int>(Take);
}

// Shrinks as ReadClient delivers bytes and reaches 0 when all have been read.
std::int64_t TMemoryWebRequest::UnreadContentLength() const {
  return static_cast<std::int64_t>(FUnread.size() - FUnreadPos);
}

// --- TCapturedResponse --------------------------------------------------------------------------------------------

std::string TCapturedResponse::Header(std::string_view Name) const {
  // The first match wins, compared ignoring case; a header that is present with an empty value
  // also yields "".
  for (const THTTPHeader& H : Headers)
    if (SameText(H.Name, Name)) return H.Value;
  return {};
}

std::vector<std::string> TCapturedResponse::HeaderValues(std::string_view Name) const {
  std::vector<std::string> Values;
  for (const THTTPHeader& H : Headers)
    if (SameText(H.Name, Name)) Values.push_back(H.Value);
  return Values;
}

// --- TMemoryWebResponse -------------------------------------------------------------------------------------------

void TMemoryWebResponse::DoSendResponse(const THTTPHeaders& Headers) {
  // Each call counts and overwrites the capture, so SendCount shows whether the reply went out
  // more than once while Captured holds only the last send.
  ++FSendCount;
  FCaptured.StatusCode = StatusCode;
  FCaptured.Reason = ReasonPhrase();
  FCaptured.Version = Version;
  FCaptured.Headers = Headers;
  // A content stream, when set, takes precedence over Content and is read from its start whatever
  // its current position.
  FCaptured.Body = ContentStream() != nullptr ? StreamText(*ContentStream()) : Content;
}

}  // namespace korvella
