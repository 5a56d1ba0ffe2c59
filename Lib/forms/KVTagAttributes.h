// The attribute lines of a markup tag, kept flat: one block holds every line, each after a small header giving its
// length and the length of its name. A tag of a page is built, written and freed within one render, and most of
// its attributes are set by name: one block from the thread's node pool serves all of them, with no string or
// list per line.
//
// Lines are "name=value" or a bare word (no "=") written unchanged. Every line stored has the part before its
// first "=" lower-cased, so that names compare as the attribute string list compares them (ignoring ASCII case).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace korvella {

class TKVTagAttributes {
 public:
  // The name length of a bare word, which has no name.
  static constexpr std::size_t kNoName = static_cast<std::size_t>(-1);

  TKVTagAttributes() noexcept = default;
  ~TKVTagAttributes();
  TKVTagAttributes(const TKVTagAttributes&) = delete;
  TKVTagAttributes& operator=(const TKVTagAttributes&) = delete;

  int Count() const noexcept { return static_cast<int>(FCount); }
  bool Empty() const noexcept { return FCount == 0; }
  // The bytes of all lines together, headers left out.
  std::size_t LineBytes() const noexcept { return FSize - FCount * sizeof(THeader); }

  // Calls ALine(line, nameLength) for every line in order; nameLength is kNoName for a bare word.
  template <class F>
  void ForEach(F&& ALine) const {
    for (std::size_t at = 0; at < FSize;) {
      const THeader header = HeaderAt(at);
      ALine(std::string_view(FData + at + sizeof(THeader), header.Length), NameLengthOf(header));
      at += sizeof(THeader) + header.Length;
    }
  }

  // The value of the attribute AName (compared ignoring ASCII case), "" when absent. A view into the block:
  // valid until the attributes change.
  std::string_view Value(std::string_view AName) const noexcept;
  // A non-empty AValue replaces the first line named AName in place or appends "name=value" (the name
  // lower-cased); "" removes that line. AName and AValue may be views into these very attributes.
  void Set(std::string_view AName, std::string_view AValue);
  // Set, when the attribute AName is absent or empty: a value it holds already stays. One search serves both.
  void SetWhenEmpty(std::string_view AName, std::string_view AValue);
  // Appends ALine as it is, the part before its first "=" lower-cased; no line is replaced.
  void Append(std::string_view ALine);
  void Clear() noexcept;

 private:
  struct THeader {
    std::uint32_t Length;
    std::uint32_t NameLength;  // kNoHeaderName for a bare word
  };
  static constexpr std::uint32_t kNoHeaderName = UINT32_MAX;

  THeader HeaderAt(std::size_t AAt) const noexcept {
    THeader header;
    std::memcpy(&header, FData + AAt, sizeof header);
    return header;
  }
  static std::size_t NameLengthOf(const THeader& AHeader) noexcept {
    return AHeader.NameLength == kNoHeaderName ? kNoName : AHeader.NameLength;
  }
  // Set once the line named AName is known to be at AAt (FSize when there is none).
  void Store(std::size_t AAt, std::string_view AName, std::size_t ASeparator, std::string_view AValue);
  // The offset of the header of the first line named AName, FSize when there is none.
  std::size_t Find(std::string_view AName) const noexcept;
  bool Holds(std::string_view AText) const noexcept;
  // Room for AMore bytes past FSize.
  void Reserve(std::size_t AMore);
  // Makes the line at AAt ALength bytes long, moving the lines after it; its header is written anew.
  void ResizeLine(std::size_t AAt, std::size_t ALength, std::size_t ANameLength);
  void RemoveLine(std::size_t AAt) noexcept;
  // Writes "name=value" at AOut, the name lower-cased.
  static void WriteLine(char* AOut, std::string_view AName, std::string_view AValue) noexcept;
  void WriteHeader(std::size_t AAt, std::size_t ALength, std::size_t ANameLength) noexcept;

  char* FData = nullptr;
  std::uint32_t FSize = 0;
  std::uint32_t FCapacity = 0;
  std::uint32_t FCount = 0;
};

}  // namespace korvella
