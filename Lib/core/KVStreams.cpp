// The render stream and the self-deleting temporary file it may keep its bytes in.
#include "Lib/core/KVStreams.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVSystem.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr const char* kTempPrefix = "SWK";

std::string NewTempFile(const std::string& ACacheDir) {
  const std::string folder = IncludeTrailingPathDelimiter(ACacheDir) + std::string(KVRenderTempFolder);
  // Render streams may hold any session's page: the folder is the server's user's alone.
  MakePrivateDirectory(folder);
  return MakeTempFile(folder, kTempPrefix);
}

}  // namespace

// The bytes of an in-memory render stream, in a string: Extract hands the string over instead of copying it. Reads,
// writes and sizes behave as those of a memory stream (a gap left by seeking or growing reads as zero bytes).
class TKVRenderStream::TTextStorage final : public TStream {
 public:
  KV_CLASS(TTextStorage, TStream)

  std::int64_t Read(void* Buffer, std::int64_t Count) override {
    const auto size = static_cast<std::int64_t>(FText.size());
    if (FPosition < 0 || Count <= 0 || FPosition >= size) return 0;
    const std::int64_t n = std::min(Count, size - FPosition);
    std::memcpy(Buffer, FText.data() + FPosition, static_cast<std::size_t>(n));
    FPosition += n;
    return n;
  }

  std::int64_t Write(const void* Buffer, std::int64_t Count) override {
    if (FPosition < 0 || Count <= 0) return 0;
    const auto position = static_cast<std::size_t>(FPosition);
    const auto count = static_cast<std::size_t>(Count);
    if (position == FText.size()) {
      FText.append(static_cast<const char*>(Buffer), count);
    } else {
      if (position + count > FText.size()) FText.resize(position + count, '\0');
      std::memcpy(FText.data() + position, Buffer, count);
    }
    FPosition += Count;
    return Count;
  }

  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override {
    switch (Origin) {
      case soBeginning: FPosition = Offset; break;
      case soCurrent: FPosition += Offset; break;
      case soEnd: FPosition = static_cast<std::int64_t>(FText.size()) + Offset; break;
    }
    return FPosition;
  }

  std::int64_t GetSize() override { return static_cast<std::int64_t>(FText.size()); }

  void SetSize(std::int64_t NewSize) override {
    FText.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, NewSize)), '\0');
    FPosition = std::min(FPosition, GetSize());
  }

  void Reserve(std::size_t ABytes) {
    if (ABytes > FText.capacity()) FText.reserve(ABytes);
  }
  std::string_view Text() const noexcept { return FText; }
  std::string* AppendTarget() noexcept { return FPosition == GetSize() ? &FText : nullptr; }
  void MoveToEnd() noexcept { FPosition = GetSize(); }

  std::string Take() noexcept {
    FPosition = 0;
    return std::exchange(FText, std::string());
  }

 private:
  std::string FText;
  std::int64_t FPosition = 0;
};

TTempFileStream::TTempFileStream(const std::string& ACacheDir)
    : TFileStream(NewTempFile(ACacheDir), fmOpenReadWrite | fmShareExclusive) {}

TTempFileStream::~TTempFileStream() {
  // The descriptor stays open until the base destructor runs; the name can go first.
  DeleteFile(FileName());
}

TKVRenderStream::TKVRenderStream() {
  const IKVControllerSettings* controller = ServerControllerSettings();
  if (controller != nullptr && controller->GetRenderMode() == rnInFile)
    KeepInFile(controller->GetCacheFolder());
  else
    KeepInMemory();
}

TKVRenderStream::TKVRenderStream(TKVRenderMode AMode, const std::string& ACacheDir) {
  if (AMode == rnInFile)
    KeepInFile(ACacheDir);
  else
    KeepInMemory();
}

void TKVRenderStream::KeepInMemory() {
  auto text = std::make_unique<TTextStorage>();
  FText = text.get();
  FStorage = std::move(text);
}

void TKVRenderStream::KeepInFile(const std::string& ACacheDir) {
  FStorage = std::make_unique<TTempFileStream>(ACacheDir);
  FText = nullptr;
}

TKVRenderStream::~TKVRenderStream() = default;

std::int64_t TKVRenderStream::Read(void* Buffer, std::int64_t Count) { return FStorage->Read(Buffer, Count); }

std::int64_t TKVRenderStream::Write(const void* Buffer, std::int64_t Count) { return FStorage->Write(Buffer, Count); }

std::int64_t TKVRenderStream::Seek(std::int64_t Offset, TSeekOrigin Origin) { return FStorage->Seek(Offset, Origin); }

std::int64_t TKVRenderStream::GetSize() { return FStorage->GetSize(); }

void TKVRenderStream::SetSize(std::int64_t NewSize) { FStorage->SetSize(NewSize); }

void TKVRenderStream::WriteString(std::string_view AText) {
  if (!AText.empty()) WriteText(AText);
}

void TKVRenderStream::WriteRenderStream(TKVRenderStream& AOther) {
  if (&AOther == this) {
    // Reading and writing would share one position: take the bytes out first.
    SetPosition(0);
    const std::string content = ReadBytesAsString(Size());
    WriteText(content);
    return;
  }
  Seek(0, soEnd);
  if (AOther.FText == nullptr) {
    CopyFrom(AOther, 0);
    return;
  }
  // Bytes in memory are written from where they are, and the other stream ends up read to its end.
  const std::string_view bytes = AOther.FText->Text();
  WriteText(bytes);
  AOther.SetPosition(static_cast<std::int64_t>(bytes.size()));
}

void TKVRenderStream::Swap(TKVRenderStream& AOther) noexcept {
  FStorage.swap(AOther.FStorage);
  std::swap(FText, AOther.FText);
}

void TKVRenderStream::Reserve(std::size_t ABytes) {
  if (FText != nullptr) FText->Reserve(ABytes);
}

std::string* TKVRenderStream::BeginAppend() noexcept { return FText != nullptr ? FText->AppendTarget() : nullptr; }

void TKVRenderStream::EndAppend() noexcept {
  if (FText != nullptr) FText->MoveToEnd();
}

std::string TKVRenderStream::Extract() {
  if (FText != nullptr) return FText->Take();
  const std::int64_t size = Size();
  if (size <= 0) return {};
  SetPosition(0);
  // The size is known: one block and one read, not the piecewise growth of a read of unknown length.
  std::string content(static_cast<std::size_t>(size), '\0');
  std::int64_t done = 0;
  while (done < size) {
    const std::int64_t got = Read(content.data() + done, size - done);
    if (got <= 0) break;
    done += got;
  }
  content.resize(static_cast<std::size_t>(done));
  SetSize(0);
  SetPosition(0);
  return content;
}

}  // namespace korvella
