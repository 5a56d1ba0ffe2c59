// The multipart push parser's states: before the first delimiter, after a delimiter (closing or not), in a part's
// headers, in a part's body.
#include "Lib/server/KVMultipartReader.h"

#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kCloseMark = "--";
constexpr std::string_view kDisposition = "content-disposition";
constexpr std::string_view kContentType = "content-type";
constexpr std::string_view kName = "name";
constexpr std::string_view kFileName = "filename";
constexpr std::string_view kFileSize = "filesize";

}  // namespace

// FDelimiter carries the line break before "--", so a boundary in the middle of a line never
// matches. An empty boundary, or one over MaxBoundaryBytes, leaves the reader Broken before any
// byte is fed.
TKVMultipartReader::TKVMultipartReader(std::string ABoundary) : FDelimiter("\r\n--" + ABoundary) {
  if (ABoundary.empty() || ABoundary.size() > MaxBoundaryBytes) FState = TState::Broken;
  // The first delimiter may open the body without a line break before it.
  FPending = std::string(kCrLf);
}

std::string TKVMultipartReader::Parameter(std::string_view AValue, std::string_view AName, bool* AFound) {
  if (AFound != nullptr) *AFound = false;
  std::size_t pos = 0;
  // Using <= rather than < lets the text after the last ";" be looked at too; pos = end + 1 then
  // passes the size and ends the loop.
  while (pos <= AValue.size()) {
    // One parameter: up to a ";" outside quotes.
    std::size_t end = pos;
    bool quoted = false;
    for (; end < AValue.size(); ++end) {
      const char c = AValue[end];
      if (c == '"') quoted = !quoted;
      // Inside quotes a backslash skips the next character, so an escaped quote does not end the
      // quoted run and an escaped ";" does not split.
      if (c == '\\' && quoted && end + 1 < AValue.size()) ++end;
      if (c == ';' && !quoted) break;
    }
    const std::string_view item = TrimView(AValue.substr(pos, end - pos));
    pos = end + 1;
    const std::size_t equals = item.find('=');
    // For "form-data; name=\"a\"; filename=b" and AName "name", "form-data" has no "=" and is
    // skipped, the second item matches and yields a; "filename" never matches "name", because the
    // whole trimmed name is compared.
    if (equals == std::string_view::npos || !SameText(TrimView(item.substr(0, equals)), AName)) continue;
    std::string_view raw = TrimView(item.substr(equals + 1));
    if (AFound != nullptr) *AFound = true;
    // A value not wrapped in a pair of quotes, a lone quote included, comes back trimmed but
    // otherwise as sent.
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return std::string(raw);
    raw = raw.substr(1, raw.size() - 2);
    std::string value;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size() && (raw[i + 1] == '"' || raw[i + 1] == '\\')) ++i;
      value += raw[i];
    }
    return value;
  }
  return {};
}

void TKVMultipartReader::Feed(std::string_view AData) {
  if (FState == TState::Done || FState == TState::Broken) return;
  // What was taken goes once per piece: what is left is at most a delimiter or a header block.
  if (FPos > 0) {
    FPending.erase(0, FPos);
    // Both positions move back by the bytes dropped: FPos 10 and FScanned 14 become 0 and 4.
    FScanned = FScanned > FPos ? FScanned - FPos : 0;
    FPos = 0;
  }
  FPending.append(AData);
  Step();
}

void TKVMultipartReader::Step() {
  for (;;) {
    bool progressed = false;
    switch (FState) {
      case TState::Preamble: progressed = StepPreamble(); break;
      case TState::AfterDelimiter: progressed = StepAfterDelimiter(); break;
      case TState::Headers: progressed = StepHeaders(); break;
      case TState::Body: progressed = StepBody(); break;
      case TState::Done:
      case TState::Broken:
        // The buffer is emptied once, so a finished or broken reader holds no bytes.
        FPending.clear();
        FPos = FScanned = 0;
        return;
    }
    // Each step returns true only when it changed state or must be run again; the loop stops at
    // the first step that needs more input.
    if (!progressed) return;
  }
}

bool TKVMultipartReader::StepPreamble() {
  const std::size_t found = FPending.find(FDelimiter, SearchFrom());
  if (found == std::string::npos) {
    // Only what may be the start of a delimiter is kept.
    if (Unread() >= FDelimiter.size()) FPos = FPending.size() - FDelimiter.size() + 1;
    FScanned = FPos;
    return false;
  }
  FPos = FScanned = found + FDelimiter.size();
  FState = TState::AfterDelimiter;
  return true;
}

bool TKVMultipartReader::StepAfterDelimiter() {
  // Two bytes are needed to tell the closing "--" from the start of a padded line.
  if (Unread() < 2) return false;
  if (FPending.compare(FPos, 2, kCloseMark) == 0) {
    FState = TState::Done;
    return true;
  }
  // Transport padding (blanks) may stand before the line break.
  const std::size_t lineEnd = FPending.find(kCrLf, SearchFrom());
  if (lineEnd == std::string::npos) {
    // Returning true once Broken lets Step reach its Broken case and clear the buffer.
    if (Unread() > MaxHeaderBytes) FState = TState::Broken;
    // Unread is at least 2 here, so size - 1 cannot wrap; a CR at the end is searched again with
    // the next piece.
    FScanned = FPending.size() - 1;  // a CR at the end may begin the line break
    return FState == TState::Broken;
  }
  FPos = FScanned = lineEnd + kCrLf.size();
  FState = TState::Headers;
  return true;
}

bool TKVMultipartReader::StepHeaders() {
  if (Unread() < kCrLf.size()) return false;
  // A part without headers starts its body right away.
  if (FPending.compare(FPos, kCrLf.size(), kCrLf) == 0) {
    FPos = FScanned = FPos + kCrLf.size();
    ParseHeaders({});
    return true;
  }
  const std::size_t end = FPending.find(kHeaderEnd, SearchFrom());
  if (end == std::string::npos) {
    if (Unread() > MaxHeaderBytes) FState = TState::Broken;
    // The last three bytes stay unsearched-over, since a "\r\n\r\n" may be split across pieces.
    FScanned = FPending.size() - std::min(FPending.size(), kHeaderEnd.size() - 1);
    return FState == TState::Broken;
  }
  // A header end that is found can still lie too far away: the block's size is checked again.
  if (end - FPos > MaxHeaderBytes) {
    FState = TState::Broken;
    return true;
  }
  // The view points into FPending, which ParseHeaders reads before anything changes the buffer.
  const std::string_view block = std::string_view(FPending).substr(FPos, end - FPos);
  FPos = FScanned = end + kHeaderEnd.size();
  ParseHeaders(block);
  return true;
}

void TKVMultipartReader::ParseHeaders(std::string_view ABlock) {
  TKVPartHeaders headers;
  while (!ABlock.empty()) {
    const std::size_t lineEnd = ABlock.find(kCrLf);
    const std::string_view line = ABlock.substr(0, lineEnd);
    // A last line with no line break is taken whole and ends the loop.
    ABlock = lineEnd == std::string_view::npos ? std::string_view() : ABlock.substr(lineEnd + kCrLf.size());
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = TrimView(line.substr(0, colon));
    const std::string_view value = TrimView(line.substr(colon + 1));
    if (SameText(name, kDisposition)) {
      headers.FieldName = Parameter(value, kName);
      headers.FileName = Parameter(value, kFileName, &headers.HasFileName);
      bool sized = false;
      const std::string size = Parameter(value, kFileSize, &sized);
      // A filesize that does not parse gives -1, the same as no filesize at all.
      if (sized) headers.DeclaredSize = StrToInt64Def(size, -1);
    } else if (SameText(name, kContentType)) {
      headers.ContentType = std::string(value);
    }
  }
  // InPart is already true when OnPartBegin runs.
  FInPart = true;
  FState = TState::Body;
  if (OnPartBegin) OnPartBegin(headers);
}

bool TKVMultipartReader::StepBody() {
  const std::size_t found = FPending.find(FDelimiter, SearchFrom());
  if (found == std::string::npos) {
    // Everything but what may be the start of the delimiter belongs to the part.
    if (Unread() < FDelimiter.size()) {
      FScanned = FPos;
      return false;
    }
    // With 50 bytes unread and a 12-byte delimiter, 39 bytes go out and 11 stay, since they may
    // begin the delimiter.
    const std::size_t safe = Unread() - FDelimiter.size() + 1;
    const std::string_view data = std::string_view(FPending).substr(FPos, safe);
    FPos = FScanned = FPos + safe;
    if (OnPartData) OnPartData(data);
    return false;
  }
  const std::string_view data = std::string_view(FPending).substr(FPos, found - FPos);
  FPos = FScanned = found + FDelimiter.size();
  // A part whose body is empty gets no data call, only its begin and end.
  if (!data.empty() && OnPartData) OnPartData(data);
  FInPart = false;
  // The next state decides between another part and the closing delimiter; OnPartEnd runs with
  // InPart already false.
  FState = TState::AfterDelimiter;
  if (OnPartEnd) OnPartEnd();
  return true;
}

}  // namespace korvella
