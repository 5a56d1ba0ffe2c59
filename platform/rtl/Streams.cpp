// Byte streams: buffer and copy helpers of TStream, memory streams and descriptor/file streams.
#include "platform/rtl/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korvella {

namespace {

// Any short transfer in ReadBuffer or WriteBuffer raises one of these two fixed messages, with no
// system reason attached.
constexpr const char* kReadError = "Stream read error";
constexpr const char* kWriteError = "Stream write error";
constexpr const char* kOpenErrorPrefix = "Cannot open file \"";
constexpr const char* kCreateErrorPrefix = "Cannot create file \"";
constexpr std::int64_t kCopyBufferSize = 64 * 1024;
constexpr mode_t kCreatePermissions = 0666;  // narrowed by the process's umask

// The message comes back through strerror_r's result, which may point into buffer or at a fixed
// text of the library; either way it is copied into the returned string before buffer goes out of
// scope.
std::string SystemText(int Code) {
  char buffer[256] = {};
  return strerror_r(Code, buffer, sizeof buffer);
}

// Opens (or creates) FileName for TFileStream; raises the platform's open/create errors with the system's reason.
int OpenFileHandle(const std::string& FileName, unsigned Mode) {
  // fmCreate sets all eight high bits, so only a Mode holding every one of them creates:
  // fmOpenRead | fmShareDenyWrite (0x0020) opens, fmCreate (0xFF00) creates.
  const bool create = (Mode & fmCreate) == fmCreate;
  int flags = O_CLOEXEC;
  if (create) {
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  } else {
    // Mode & 3 is always 0..3, so the table is never overrun; the undefined access value 3 opens
    // read-write, and the share bits (0x10 and up) never reach the index.
    static constexpr int kAccess[] = {O_RDONLY, O_WRONLY, O_RDWR, O_RDWR};
    flags |= kAccess[Mode & 3];
  }
  int fd = -1;
  do {
    // The call is retried while a signal interrupts it; the permissions only take effect when
    // O_CREAT is set.
    fd = ::open(FileName.c_str(), flags, kCreatePermissions);
  } while (fd < 0 && errno == EINTR);
  // errno is read at once, before fstat or close can overwrite it.
  int code = fd < 0 ? errno : 0;
  if (fd >= 0) {
    // A folder opens read-only on this platform, yet it is no file to stream.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
      ::close(fd);
      fd = -1;
      code = EISDIR;
    }
  }
  if (fd >= 0) return fd;
  // The message reads, for example, Cannot open file "a.txt". No such file or directory.
  const std::string reason = "\". " + SystemText(code);
  if (create) throw EFCreateError(kCreateErrorPrefix + FileName + reason);
  throw EFOpenError(kOpenErrorPrefix + FileName + reason);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TStream

std::int64_t TStream::GetSize() {
  // The current position is saved and put back, so asking for the size leaves the stream where it
  // was.
  const std::int64_t pos = Seek(0, soCurrent);
  const std::int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

// Resizing is silently ignored here.
void TStream::SetSize(std::int64_t) {}

void TStream::ReadBuffer(void* Buffer, std::int64_t Count) {
  // A zero Count never calls Read, so it cannot fail even on an exhausted stream; any shorter read
  // raises.
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError(kReadError);
}

void TStream::WriteBuffer(const void* Buffer, std::int64_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError(kWriteError);
}

std::int64_t TStream::CopyFrom(TStream& Source, std::int64_t Count) {
  // This rewinds Source and copies its whole size, whatever its position was.
  if (Count <= 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  // The buffer is min(Count, 64 KiB): 100 bytes for Count 100, 65536 reused sixteen times for 1
  // MiB.
  std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min(Count, kCopyBufferSize)));
  for (std::int64_t left = Count; left > 0;) {
    const std::int64_t n = std::min(left, kCopyBufferSize);
    // A source that ends early raises EReadError here, after the earlier chunks were already
    // written to this stream.
    Source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return Count;
}

std::string TStream::ReadBytesAsString(std::int64_t Count) {
  // In chunks, so that a huge Count on a short stream does not allocate Count bytes up front.
  std::string result;
  while (Count > 0) {
    const std::size_t done = result.size();
    const std::int64_t want = std::min(Count, kCopyBufferSize);
    // Example: Count 100000 on a 70000-byte stream reads 65536, then 4464 of 34464 wanted, then 0
    // of 30000, and returns 70000 bytes.
    result.resize(done + static_cast<std::size_t>(want));
    const std::int64_t got = Read(result.data() + done, want);
    result.resize(done + static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    if (got <= 0) break;
    Count -= got;
  }
  return result;
}

void TStream::WriteText(std::string_view Text) {
  WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
}

// ---------------------------------------------------------------------------------------------------------------
// TCustomMemoryStream

std::int64_t TCustomMemoryStream::Read(void* Buffer, std::int64_t Count) {
  // A negative position, or one at or past the end, reads nothing.
  if (FPosition < 0 || Count <= 0 || FPosition >= FSize) return 0;
  const std::int64_t n = std::min(Count, FSize - FPosition);
  std::memcpy(Buffer, static_cast<const unsigned char*>(FMemory) + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

// The position is never clamped: it may go negative or past the size, after which Read returns 0
// and a Write extends the stream.
std::int64_t TCustomMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case soBeginning: FPosition = Offset; break;
    case soCurrent: FPosition += Offset; break;
    case soEnd: FPosition = FSize + Offset; break;
  }
  return FPosition;
}

void TCustomMemoryStream::SaveToStream(TStream& Stream) const {
  // The whole memory is written, whatever the position.
  Stream.WriteBuffer(FMemory, FSize);
}

void TCustomMemoryStream::SaveToFile(const std::string& FileName) const {
  TFileStream file(FileName, fmCreate);
  SaveToStream(file);
}

// ---------------------------------------------------------------------------------------------------------------
// TMemoryStream

void TMemoryStream::Reserve(std::int64_t ACapacity) {
  if (ACapacity <= FCapacity) return;
  // Example: capacity 10 asked for 11 grows to 20; asked for 50 grows to 50.
  const std::int64_t capacity = std::max(ACapacity, 2 * FCapacity);
  // Not zeroed: the bytes beyond the size are zeroed or written as the size grows over them.
  auto data = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(capacity));
  // Only the bytes up to the size are copied; those beyond it carry nothing yet.
  if (MemorySize() > 0) std::memcpy(data.get(), FData.get(), static_cast<std::size_t>(MemorySize()));
  FData = std::move(data);
  FCapacity = capacity;
}

void TMemoryStream::Resize(std::int64_t NewSize, std::int64_t AZeroEnd) {
  Reserve(NewSize);
  // A shrunk stream keeps its block, so bytes it held before can lie beyond the size: zero what becomes visible.
  const std::int64_t size = MemorySize();
  // Example: size 10, writing 5 bytes at position 20 calls Resize(25, 20); bytes 10..19 are zeroed
  // here and the write fills 20..24.
  if (AZeroEnd > size) std::memset(FData.get() + size, 0, static_cast<std::size_t>(AZeroEnd - size));
  // An empty stream shows a null Memory() while still keeping its block in FData.
  SetPointer(NewSize == 0 ? nullptr : FData.get(), NewSize);
}

std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count) { return WriteBytes(Buffer, Count); }

std::int64_t TMemoryStream::WriteBytes(const void* Buffer, std::int64_t Count) {
  // A stream at a negative position writes nothing.
  if (FPosition < 0 || Count <= 0) return 0;
  const std::int64_t end = FPosition + Count;
  if (end > MemorySize()) Resize(end, FPosition);
  std::memcpy(static_cast<unsigned char*>(Memory()) + FPosition, Buffer, static_cast<std::size_t>(Count));
  FPosition = end;
  return Count;
}

void TMemoryStream::SetSize(std::int64_t NewSize) {
  // A negative size counts as 0; after shrinking, the position is pulled back to the new end.
  const std::int64_t size = std::max<std::int64_t>(0, NewSize);
  Resize(size, size);
  FPosition = std::min(FPosition, MemorySize());
}

void TMemoryStream::Clear() {
  // Unlike SetSize(0), which keeps the block, this releases it.
  FData.reset();
  FCapacity = 0;
  SetPointer(nullptr, 0);
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream) {
  Stream.SetPosition(0);
  const std::int64_t count = Stream.Size();
  // SetSize zeroes the new bytes, which ReadBuffer then overwrites; if the source delivers fewer
  // than count, EReadError leaves this stream at the full size.
  SetSize(count);
  Stream.ReadBuffer(Memory(), count);
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

// ---------------------------------------------------------------------------------------------------------------
// TStringStream

TStringStream::TStringStream(std::string_view AString) {
  // Writing left the position at the end; it is put back at the start just after.
  WriteBytes(AString.data(), static_cast<std::int64_t>(AString.size()));
  FPosition = 0;
}

std::string TStringStream::DataString() const {
  // An empty stream's memory is null, so nothing is read from it.
  if (MemorySize() == 0) return {};
  return std::string(static_cast<const char*>(Memory()), static_cast<std::size_t>(MemorySize()));
}

// ---------------------------------------------------------------------------------------------------------------
// THandleStream

std::int64_t THandleStream::Read(void* Buffer, std::int64_t Count) {
  auto* out = static_cast<unsigned char*>(Buffer);
  std::int64_t done = 0;
  while (done < Count) {
    // Loops until Count bytes are read; a signal retries, while end of file or an error stops it,
    // and the short count is all the caller learns.
    const ssize_t n = ::read(FHandle, out + done, static_cast<std::size_t>(Count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t THandleStream::Write(const void* Buffer, std::int64_t Count) {
  const auto* in = static_cast<const unsigned char*>(Buffer);
  std::int64_t done = 0;
  while (done < Count) {
    // As in Read: stops at the first write that returns 0 or fails with anything but EINTR.
    const ssize_t n = ::write(FHandle, in + done, static_cast<std::size_t>(Count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t THandleStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  // The table follows the order of TSeekOrigin; a failing lseek returns -1 as the position.
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  return ::lseek(FHandle, static_cast<off_t>(Offset), kWhence[Origin]);
}

void THandleStream::SetSize(std::int64_t NewSize) {
  // The seek comes before the truncation.
  Seek(NewSize, soBeginning);
  if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0) RaiseLastOSError();
}

// ---------------------------------------------------------------------------------------------------------------
// TFileStream

TFileStream::TFileStream(const std::string& AFileName, unsigned Mode)
    : THandleStream(OpenFileHandle(AFileName, Mode)), FFileName(AFileName) {}

TFileStream::~TFileStream() {
  // Only a valid descriptor is closed.
  if (FHandle >= 0) ::close(FHandle);
}

}  // namespace korvella
