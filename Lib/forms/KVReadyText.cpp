// Ready texts with a control's name put in (see KVReadyText.h).
#include "Lib/forms/KVReadyText.h"

#include <cstring>

namespace korvella {

namespace {

constexpr std::size_t kBlock = TKVReadyText::kSlack;
// The room on the stack for a name copied a block at a time: the usual names fit it.
constexpr std::size_t kNameRoom = 64;

// Copies ASize characters a block at a time: up to a block less one beyond them is written, and read from AFrom.
[[gnu::always_inline]] inline char* CopyBlocks(char* AOut, const char* AFrom, std::size_t ASize) noexcept {
  for (std::size_t done = 0; done < ASize; done += kBlock) std::memcpy(AOut + done, AFrom + done, kBlock);
  return AOut + ASize;
}

}  // namespace

TKVReadyText::TKVReadyText(std::string_view AMarked, char AMark) {
  const auto keep = [this](std::string_view APart) {
    FParts.push_back({static_cast<std::uint32_t>(FBlocks.size()), static_cast<std::uint32_t>(APart.size())});
    FBlocks.append(APart);
    // Filled up to the end of its last block, and a whole block for an empty part, so that a block read from
    // any part's start stays within the text.
    FBlocks.append(kBlock - APart.size() % kBlock, '\0');
    FFixedSize += APart.size();
  };
  for (std::size_t mark = AMarked.find(AMark); mark != std::string_view::npos; mark = AMarked.find(AMark)) {
    keep(AMarked.substr(0, mark));
    AMarked.remove_prefix(mark + 1);
  }
  keep(AMarked);
}

void TKVReadyText::AppendTo(std::string& ATarget, std::string_view AName) const {
  if (FParts.empty()) return;
  // The name, followed by room for a block read past its end: on the stack when it fits.
  char room[kNameRoom + kBlock];
  std::string longName;
  const char* name = room;
  if (AName.size() <= kNameRoom) {
    std::memcpy(room, AName.data(), AName.size());
  } else {
    longName.reserve(AName.size() + kBlock);
    longName.assign(AName).append(kBlock, '\0');
    name = longName.data();
  }
  const std::size_t at = ATarget.size();
  const std::size_t size = Size(AName.size());
  ATarget.resize(at + size + kSlack);
  char* out = ATarget.data() + at;
  const char* blocks = FBlocks.data();
  out = CopyBlocks(out, blocks + FParts.front().At, FParts.front().Size);
  for (auto part = FParts.begin() + 1; part != FParts.end(); ++part) {
    out = CopyBlocks(out, name, AName.size());
    out = CopyBlocks(out, blocks + part->At, part->Size);
  }
  ATarget.resize(at + size);
}

}  // namespace korvella
