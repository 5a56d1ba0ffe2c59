// A push parser of multipart/form-data bodies: fed the body in pieces of any size, it reports each part's headers,
// its bytes as they come and its end, holding no more than one piece plus a delimiter and a part's header block.
// Each byte is looked at a bounded number of times whatever the sizes of the pieces and parts: the bytes taken are
// passed over by a position, never moved out of the way one step at a time, and a search that found nothing goes on
// where it stopped.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korvella {

// What the headers of one part say.
struct TKVPartHeaders {
  std::string FieldName;
  bool HasFileName = false;  // a filename parameter was given (perhaps empty)
  std::string FileName;      // as sent, unquoted
  std::string ContentType;   // trimmed; "" when not given
  std::int64_t DeclaredSize = -1;
};

class TKVMultipartReader {
 public:
  // A part's header block may not be larger than this.
  static constexpr std::size_t MaxHeaderBytes = 16 * 1024;
  // The longest boundary a body may name (the media type's own rule); a longer one breaks the body at once, since
  // every piece is searched again for the delimiter's length.
  static constexpr std::size_t MaxBoundaryBytes = 70;

  std::function<void(const TKVPartHeaders&)> OnPartBegin;
  std::function<void(std::string_view)> OnPartData;
  std::function<void()> OnPartEnd;

  // ABoundary without the leading "--".
  explicit TKVMultipartReader(std::string ABoundary);

  void Feed(std::string_view AData);
  // True once the closing delimiter was read; bytes after it are ignored.
  bool Done() const { return FState == TState::Done; }
  // True when the body broke the format (a header block too large or without its end, a boundary too long); later
  // bytes are ignored.
  bool Broken() const { return FState == TState::Broken; }
  // True once the first delimiter was read: a body that ends short of its closing delimiter after that was cut off.
  bool Started() const { return FState != TState::Preamble; }
  // True between a part's headers and its end.
  bool InPart() const { return FInPart; }

  // The parameters of one header line's value ("form-data; name=\"a\"; filename=b"), quoted or not.
  static std::string Parameter(std::string_view AValue, std::string_view AName, bool* AFound = nullptr);

 private:
  enum class TState { Preamble, AfterDelimiter, Headers, Body, Done, Broken };
  void Step();
  bool StepPreamble();
  bool StepAfterDelimiter();
  bool StepHeaders();
  bool StepBody();
  void ParseHeaders(std::string_view ABlock);
  std::size_t Unread() const { return FPending.size() - FPos; }
  // Where the search for the current state's marker goes on: after FPos, past what an earlier search passed over.
  std::size_t SearchFrom() const { return std::max(FPos, FScanned); }

  std::string FDelimiter;  // "\r\n--" + boundary
  std::string FPending;    // bytes received and not yet dropped; those before FPos are taken
  std::size_t FPos = 0;
  std::size_t FScanned = 0;  // FPending holds no marker of the current state that starts before this
  TState FState = TState::Preamble;
  bool FInPart = false;
};

}  // namespace korvella
