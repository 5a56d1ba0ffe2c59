// The render stream and the self-deleting temporary file it may keep its bytes in.
#include "Lib/core/KVStreams.h"

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVSystem.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr const char* kTempPrefix = "SWK";

std::string NewTempFile(const std::string& ACacheDir) {
  const std::string folder = IncludeTrailingPathDelimiter(ACacheDir) + std::string(KVRenderTempFolder);
  MakeDirectory(folder, true);
  return MakeTempFile(folder, kTempPrefix);
}

std::unique_ptr<TStream> NewStorage(TKVRenderMode AMode, const std::string& ACacheDir) {
  if (AMode == rnInFile) return std::make_unique<TTempFileStream>(ACacheDir);
  return std::make_unique<TMemoryStream>();
}

}  // namespace

TTempFileStream::TTempFileStream(const std::string& ACacheDir)
    : TFileStream(NewTempFile(ACacheDir), fmOpenReadWrite | fmShareExclusive) {}

TTempFileStream::~TTempFileStream() {
  // The descriptor stays open until the base destructor runs; the name can go first.
  DeleteFile(FileName());
}

namespace {
std::unique_ptr<TStream> ControllerStorage() {
  const IKVControllerSettings* controller = ServerControllerSettings();
  if (controller == nullptr) return std::make_unique<TMemoryStream>();
  return NewStorage(controller->GetRenderMode(), controller->GetCacheFolder());
}
}  // namespace

TKVRenderStream::TKVRenderStream() : FStorage(ControllerStorage()) {}

TKVRenderStream::TKVRenderStream(TKVRenderMode AMode, const std::string& ACacheDir)
    : FStorage(NewStorage(AMode, ACacheDir)) {}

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
  CopyFrom(AOther, 0);
}

std::string TKVRenderStream::Extract() {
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
