// Byte streams of the run-time layer: the abstract TStream with its buffer and copy helpers, memory streams
// (owned or borrowed memory), a string stream, and streams over file descriptors and named files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Object.h"

namespace korvella {

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// Open modes of TFileStream. The low two bits choose the access; fmCreate makes the file anew (read-write).
// The share modes are accepted for source compatibility and ignored: this platform has no mandatory file locks.
inline constexpr unsigned fmOpenRead = 0x0000;
inline constexpr unsigned fmOpenWrite = 0x0001;
inline constexpr unsigned fmOpenReadWrite = 0x0002;
inline constexpr unsigned fmShareCompat = 0x0000;
inline constexpr unsigned fmShareExclusive = 0x0010;
inline constexpr unsigned fmShareDenyWrite = 0x0020;
inline constexpr unsigned fmShareDenyRead = 0x0030;
inline constexpr unsigned fmShareDenyNone = 0x0040;
inline constexpr unsigned fmCreate = 0xFF00;

class TStream : public TObject {
 public:
  KV_CLASS(TStream, TObject)
  // Reads up to Count bytes at the position; returns how many were read (0 at the end).
  virtual std::int64_t Read(void* Buffer, std::int64_t Count) = 0;
  // Writes up to Count bytes at the position; returns how many were written.
  virtual std::int64_t Write(const void* Buffer, std::int64_t Count) = 0;
  // Moves the position and returns the new one.
  virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;

  virtual std::int64_t GetSize();
  // The base stream cannot change its size; descendants that can override this.
  virtual void SetSize(std::int64_t NewSize);
  std::int64_t Size() { return GetSize(); }

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t Pos) { Seek(Pos, soBeginning); }

  // All of Count bytes or EReadError "Stream read error" / EWriteError "Stream write error".
  void ReadBuffer(void* Buffer, std::int64_t Count);
  void WriteBuffer(const void* Buffer, std::int64_t Count);

  // Copies Count bytes from Source's position; Count <= 0 copies the whole of Source from its start.
  // Returns the number of bytes copied.
  std::int64_t CopyFrom(TStream& Source, std::int64_t Count);

  // Up to Count bytes from the position as a string (fewer at the end of the stream).
  std::string ReadBytesAsString(std::int64_t Count);
  // The bytes of Text, all of them or EWriteError.
  void WriteText(std::string_view Text);
};

// A stream over one block of memory. Descendants decide where the memory comes from (SetPointer).
class TCustomMemoryStream : public TStream {
 public:
  KV_CLASS(TCustomMemoryStream, TStream)
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t GetSize() override { return FSize; }

  void* Memory() const { return FMemory; }

  void SaveToStream(TStream& Stream) const;
  void SaveToFile(const std::string& FileName) const;

 protected:
  // Points the stream at memory that the descendant manages; the position is kept.
  void SetPointer(void* Ptr, std::int64_t Size) {
    FMemory = Ptr;
    FSize = Size;
  }
  std::int64_t MemorySize() const { return FSize; }
  std::int64_t FPosition = 0;

 private:
  void* FMemory = nullptr;
  std::int64_t FSize = 0;
};

// A memory stream that owns its memory and grows as it is written; writing past the end extends it (a gap left
// by seeking beyond the end reads as zero bytes, and so do the bytes SetSize adds).
class TMemoryStream : public TCustomMemoryStream {
 public:
  KV_CLASS(TMemoryStream, TCustomMemoryStream)
  TMemoryStream() = default;

  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  void SetSize(std::int64_t NewSize) override;

  void Clear();
  // Replaces the contents with the whole of Stream (read from its start).
  void LoadFromStream(TStream& Stream);
  void LoadFromFile(const std::string& FileName);

 protected:
  // Write without virtual dispatch, for constructors.
  std::int64_t WriteBytes(const void* Buffer, std::int64_t Count);

 private:
  // Sets the size to NewSize. The bytes growing adds are zeroed below AZeroEnd only: a write passes its own
  // position, as it covers the rest at once.
  void Resize(std::int64_t NewSize, std::int64_t AZeroEnd);
  // Room for at least ACapacity bytes. The block at least doubles, so that a stream written piece by piece is
  // moved only a few times; the bytes held move along.
  void Reserve(std::int64_t ACapacity);

  std::unique_ptr<unsigned char[]> FData;
  std::int64_t FCapacity = 0;
};

// A memory stream whose contents are text.
class TStringStream : public TMemoryStream {
 public:
  KV_CLASS(TStringStream, TMemoryStream)
  TStringStream() = default;
  // The stream holds a copy of AString, positioned at its start.
  explicit TStringStream(std::string_view AString);

  std::string DataString() const;
  // Up to Count bytes from the position.
  std::string ReadString(std::int64_t Count) { return ReadBytesAsString(Count); }
  void WriteString(std::string_view AString) { WriteText(AString); }
};

// A stream over an open file descriptor that it does not own.
class THandleStream : public TStream {
 public:
  KV_CLASS(THandleStream, TStream)
  explicit THandleStream(int AHandle) : FHandle(AHandle) {}

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  // Truncates or extends the file and leaves the position at NewSize; failure raises EOSError.
  void SetSize(std::int64_t NewSize) override;

  int Handle() const { return FHandle; }

 protected:
  int FHandle;
};

// A stream over a named file, which it opens in its constructor and closes in its destructor.
// Opening fails with EFOpenError "Cannot open file \"name\". <reason>", creating with EFCreateError
// "Cannot create file \"name\". <reason>".
class TFileStream : public THandleStream {
 public:
  KV_CLASS(TFileStream, THandleStream)
  TFileStream(const std::string& AFileName, unsigned Mode);
  ~TFileStream() override;

  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
};

}  // namespace korvella
