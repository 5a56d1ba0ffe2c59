// The flat attribute block of a tag: lookup by name, replacement in place, appending, and the block's growth
// through the thread's node pool.
#include "Lib/forms/KVTagAttributes.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/rtl/NodePool.h"

namespace korvella {

namespace {

// The first block: room for the attributes of a typical control's tag, and still a pooled size.
constexpr std::size_t kFirstBlock = 256;
constexpr std::size_t kBlockGranule = 16;
constexpr char kSeparator = '=';
constexpr std::string_view kTooLarge = "Tag attributes too large";

char LowChar(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal ignoring the case of ASCII letters; both of the same length. Stored names are lower-case already: only the
// name asked for is lower-cased on the way.
bool SameName(const char* AStored, std::string_view AName) noexcept {
  for (std::size_t i = 0; i < AName.size(); ++i)
    if (AStored[i] != LowChar(AName[i])) return false;
  return true;
}

std::size_t SeparatorOf(std::string_view AText) noexcept {
  for (std::size_t i = 0; i < AText.size(); ++i)
    if (AText[i] == kSeparator) return i;
  return std::string_view::npos;
}

}  // namespace

TKVTagAttributes::~TKVTagAttributes() {
  if (FData != nullptr) TNodePool::Release(FData, FCapacity);
}

void TKVTagAttributes::Clear() noexcept {
  FSize = 0;
  FCount = 0;
}

bool TKVTagAttributes::Holds(std::string_view AText) const noexcept {
  // Compared as addresses: only a view into the block itself can fall inside it.
  const auto begin = reinterpret_cast<std::uintptr_t>(FData);
  const auto at = reinterpret_cast<std::uintptr_t>(AText.data());
  return FData != nullptr && !AText.empty() && at >= begin && at < begin + FCapacity;
}

std::size_t TKVTagAttributes::Find(std::string_view AName) const noexcept {
  for (std::size_t at = 0; at < FSize;) {
    const THeader header = HeaderAt(at);
    if (header.NameLength == AName.size() && SameName(FData + at + sizeof(THeader), AName)) return at;
    at += sizeof(THeader) + header.Length;
  }
  return FSize;
}

std::string_view TKVTagAttributes::Value(std::string_view AName) const noexcept {
  // A name holding the separator never equals the part before a line's first separator.
  if (SeparatorOf(AName) != std::string_view::npos) return {};
  const std::size_t at = Find(AName);
  if (at == FSize) return {};
  const THeader header = HeaderAt(at);
  const std::size_t valueAt = at + sizeof(THeader) + header.NameLength + 1;
  return std::string_view(FData + valueAt, header.Length - header.NameLength - 1);
}

void TKVTagAttributes::Reserve(std::size_t AMore) {
  const std::size_t needed = FSize + AMore;
  if (needed <= FCapacity) return;
  if (needed > UINT32_MAX / 2) throw std::length_error(std::string(kTooLarge));
  std::size_t capacity = std::max({needed, kFirstBlock, 2 * static_cast<std::size_t>(FCapacity)});
  capacity = (capacity + kBlockGranule - 1) / kBlockGranule * kBlockGranule;
  char* data = static_cast<char*>(TNodePool::Allocate(capacity));
  if (FData != nullptr) {
    std::memcpy(data, FData, FSize);
    TNodePool::Release(FData, FCapacity);
  }
  FData = data;
  FCapacity = static_cast<std::uint32_t>(capacity);
}

void TKVTagAttributes::WriteHeader(std::size_t AAt, std::size_t ALength, std::size_t ANameLength) noexcept {
  const THeader header{static_cast<std::uint32_t>(ALength),
                       ANameLength == kNoName ? kNoHeaderName : static_cast<std::uint32_t>(ANameLength)};
  std::memcpy(FData + AAt, &header, sizeof header);
}

void TKVTagAttributes::WriteLine(char* AOut, std::string_view AName, std::string_view AValue) noexcept {
  for (char c : AName) *AOut++ = LowChar(c);
  *AOut++ = kSeparator;
  std::memcpy(AOut, AValue.data(), AValue.size());
}

void TKVTagAttributes::ResizeLine(std::size_t AAt, std::size_t ALength, std::size_t ANameLength) {
  const std::size_t oldLength = HeaderAt(AAt).Length;
  if (ALength > oldLength) Reserve(ALength - oldLength);
  const std::size_t tail = AAt + sizeof(THeader) + oldLength;
  std::memmove(FData + AAt + sizeof(THeader) + ALength, FData + tail, FSize - tail);
  FSize = static_cast<std::uint32_t>(FSize + ALength - oldLength);
  WriteHeader(AAt, ALength, ANameLength);
}

void TKVTagAttributes::RemoveLine(std::size_t AAt) noexcept {
  const std::size_t tail = AAt + sizeof(THeader) + HeaderAt(AAt).Length;
  std::memmove(FData + AAt, FData + tail, FSize - tail);
  FSize = static_cast<std::uint32_t>(FSize - (tail - AAt));
  --FCount;
}

void TKVTagAttributes::Set(std::string_view AName, std::string_view AValue) {
  // A text read from the block moves while the block changes: it is copied first.
  if (Holds(AName) || Holds(AValue)) {
    const std::string name(AName);
    const std::string value(AValue);
    Set(name, value);
    return;
  }
  const std::size_t separator = SeparatorOf(AName);
  Store(separator == std::string_view::npos ? Find(AName) : FSize, AName, separator, AValue);
}

void TKVTagAttributes::SetWhenEmpty(std::string_view AName, std::string_view AValue) {
  if (AValue.empty()) return;
  if (Holds(AName) || Holds(AValue)) {
    const std::string name(AName);
    const std::string value(AValue);
    SetWhenEmpty(name, value);
    return;
  }
  const std::size_t separator = SeparatorOf(AName);
  // A name holding the separator names no line: it is always added, as Set adds it.
  const std::size_t at = separator == std::string_view::npos ? Find(AName) : FSize;
  if (at != FSize) {
    const THeader header = HeaderAt(at);
    if (header.Length > header.NameLength + 1) return;
  }
  Store(at, AName, separator, AValue);
}

void TKVTagAttributes::Store(std::size_t AAt, std::string_view AName, std::size_t ASeparator,
                             std::string_view AValue) {
  if (AValue.empty()) {
    if (AAt != FSize) RemoveLine(AAt);
    return;
  }
  const std::size_t length = AName.size() + 1 + AValue.size();
  const std::size_t nameLength = ASeparator == std::string_view::npos ? AName.size() : ASeparator;
  if (AAt != FSize) {
    ResizeLine(AAt, length, nameLength);
    WriteLine(FData + AAt + sizeof(THeader), AName, AValue);
    return;
  }
  Reserve(sizeof(THeader) + length);
  WriteHeader(FSize, length, nameLength);
  WriteLine(FData + FSize + sizeof(THeader), AName, AValue);
  FSize = static_cast<std::uint32_t>(FSize + sizeof(THeader) + length);
  ++FCount;
}

void TKVTagAttributes::Append(std::string_view ALine) {
  if (Holds(ALine)) {
    const std::string line(ALine);
    Append(line);
    return;
  }
  const std::size_t separator = SeparatorOf(ALine);
  Reserve(sizeof(THeader) + ALine.size());
  char* out = FData + FSize + sizeof(THeader);
  if (separator == std::string_view::npos) {
    WriteHeader(FSize, ALine.size(), kNoName);
    std::memcpy(out, ALine.data(), ALine.size());
  } else {
    WriteHeader(FSize, ALine.size(), separator);
    WriteLine(out, ALine.substr(0, separator), ALine.substr(separator + 1));
  }
  FSize = static_cast<std::uint32_t>(FSize + sizeof(THeader) + ALine.size());
  ++FCount;
}

}  // namespace korvella
