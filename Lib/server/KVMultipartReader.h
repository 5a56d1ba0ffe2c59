// A push parser of multipart/form-data bodies: fed the body in pieces of any size, it reports each part's headers,
// its bytes as they come and its end, holding no more than one piece plus a delimiter and a part's header block.
#pragma once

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

  std::function<void(const TKVPartHeaders&)> OnPartBegin;
  std::function<void(std::string_view)> OnPartData;
  std::function<void()> OnPartEnd;

  // ABoundary without the leading "--".
  explicit TKVMultipartReader(std::string ABoundary);

  void Feed(std::string_view AData);
  // True once the closing delimiter was read; bytes after it are ignored.
  bool Done() const { return FState == TState::Done; }
  // True when the body broke the format (a header block too large or without its end); later bytes are ignored.
  bool Broken() const { return FState == TState::Broken; }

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

  std::string FDelimiter;  // "\r\n--" + boundary
  std::string FPending;
  TState FState = TState::Preamble;
  bool FInPart = false;
};

}  // namespace korvella
