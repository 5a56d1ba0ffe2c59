// Tests of the byte streams: memory and string streams, buffer and copy helpers, file streams and their errors.
#include "platform/rtl/Streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace korvella {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed with everything the test put in it.
class TempFolder {
 public:
  // mkdtemp fills in the six trailing X characters in place, so the pattern must be a writable
  // std::string passed through data(). If it fails, the constructor throws, so no test starts
  // without its own folder.
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "kv-streams-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
  }
  ~TempFolder() {
    // The error_code overload of remove_all keeps the destructor from throwing. A folder that
    // cannot be removed is left behind.
    std::error_code ignored;
    fs::remove_all(FPath, ignored);
  }
  // Joins Name onto the folder path. An empty Name gives the folder's own path with a trailing
  // separator, and the open-failure test opens that path to get "Is a directory".
  std::string File(const std::string& Name) const { return (FPath / Name).string(); }

 private:
  fs::path FPath;
};

// Binary mode keeps CR and NUL bytes as they are. A file that cannot be opened gives an empty
// string, because the iterator on a failed stream starts at its end.
std::string ReadFileBytes(const std::string& FileName) {
  std::ifstream in(FileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& FileName, const std::string& Bytes) {
  // The temporary ofstream is closed at the end of this statement, so the bytes are on disk before
  // the caller's next line opens the file.
  std::ofstream(FileName, std::ios::binary) << Bytes;
}

// --- memory streams ----------------------------------------------------------------------------------------------

TEST(MemoryStream, WritesPastTheEndExtendAndLeaveZeroedGap) {
  TMemoryStream m;
  m.WriteText("ab");
  // Seeking from position 2 by 3 gives 5. Moving the position alone does not grow the data, so
  // Size stays 2.
  EXPECT_EQ(m.Seek(3, soCurrent), 5);  // beyond the end is allowed
  EXPECT_EQ(m.Size(), 2);
  // Writing one byte at position 5 grows the size to 6, and bytes 2 to 4, never written, read back
  // as zeros.
  m.WriteText("z");
  EXPECT_EQ(m.Size(), 6);
  EXPECT_EQ(m.Position(), 6);
  m.SetPosition(0);
  EXPECT_EQ(m.ReadBytesAsString(100), std::string("ab\0\0\0z", 6));
}

TEST(MemoryStream, ReadStopsAtTheEndAndOutsideTheData) {
  TStringStream m("hello");
  char buffer[8] = {};
  m.SetPosition(3);
  // Only 2 of the 5 bytes lie after position 3, so Read returns 2 rather than the 8 asked.
  EXPECT_EQ(m.Read(buffer, 8), 2);
  EXPECT_EQ(std::string(buffer, 2), "lo");
  EXPECT_EQ(m.Read(buffer, 8), 0);
  m.SetPosition(50);
  EXPECT_EQ(m.Read(buffer, 1), 0);
  // Seek does not clamp: 50 - 60 gives -10. Reads and writes at a negative position move nothing.
  EXPECT_EQ(m.Seek(-60, soCurrent), -10);
  EXPECT_EQ(m.Read(buffer, 1), 0);
  EXPECT_EQ(m.Write("x", 1), 0);  // a negative position takes nothing
  EXPECT_EQ(m.DataString(), "hello");
}

TEST(MemoryStream, SeekOrigins) {
  TStringStream m("0123456789");
  EXPECT_EQ(m.Seek(4, soBeginning), 4);
  EXPECT_EQ(m.Seek(2, soCurrent), 6);
  // soEnd counts from the size: 10 - 3 = 7, which leaves the last three digits to read.
  EXPECT_EQ(m.Seek(-3, soEnd), 7);
  EXPECT_EQ(m.ReadBytesAsString(10), "789");
}

TEST(MemoryStream, SetSizeTruncatesClampsPositionAndGrowsWithZeros) {
  TStringStream m("abcdef");
  m.SetPosition(5);
  // Shrinking below the position pulls the position back to the new end, 5 to 3. Growing
  // afterwards leaves it at 3.
  m.SetSize(3);
  EXPECT_EQ(m.Position(), 3);
  EXPECT_EQ(m.DataString(), "abc");
  m.SetSize(5);
  EXPECT_EQ(m.Position(), 3);
  EXPECT_EQ(m.DataString(), std::string("abc\0\0", 5));
  // SetSize(0) clamps the position to 0, so the following write lands at the start.
  m.SetSize(0);
  EXPECT_EQ(m.DataString(), "");
  m.WriteText("q");
  EXPECT_EQ(m.DataString(), "q");
}

TEST(MemoryStream, BytesHeldBeforeAShrinkNeverShowAgain) {
  // A shrunk stream keeps its memory; whatever grows it back must show zeros where nothing was written since.
  struct Case {
    const char* Name;
    std::function<void(TMemoryStream&)> Grow;
    std::string Expected;
  };
  // Each case starts from "abcdefgh" cut to "ab", so the stale "cdefgh" must not reappear. The
  // write-at-the-end case covers bytes 2 to 4 with new data and expects no zeros. The last case
  // writes at 9, past the old 8-byte block, and expects 7 zeros in bytes 2 to 8.
  const Case cases[] = {
      {"SetSize", [](TMemoryStream& m) { m.SetSize(6); }, std::string("ab\0\0\0\0", 6)},
      {"write past the end", [](TMemoryStream& m) { m.SetPosition(4); m.WriteText("z"); },
       std::string("ab\0\0z", 5)},
      {"write at the end", [](TMemoryStream& m) { m.Seek(0, soEnd); m.WriteText("xyz"); }, "abxyz"},
      {"write beyond the old block", [](TMemoryStream& m) { m.SetPosition(9); m.WriteText("!"); },
       std::string("ab\0\0\0\0\0\0\0!", 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TStringStream m("abcdefgh");
    m.SetSize(2);
    c.Grow(m);
    EXPECT_EQ(m.DataString(), c.Expected);
  }
}

TEST(MemoryStream, PieceByPieceWritesKeepEveryByteAsTheBlockMoves) {
  TMemoryStream m;
  std::string expected;
  // Piece i holds i % 97 + 1 copies of a letter: i = 0 gives "a", i = 1 gives "bb", and i = 26
  // gives 27 "a"s. Writing continues until 200 KiB have gone in, so the stream's storage has to
  // grow many times along the way.
  for (int i = 0; expected.size() < 200 * 1024; ++i) {
    const std::string piece(static_cast<std::size_t>(i % 97 + 1), static_cast<char>('a' + i % 26));
    m.WriteText(piece);
    expected += piece;
  }
  ASSERT_EQ(m.Size(), static_cast<std::int64_t>(expected.size()));
  // Memory() is read as one contiguous block, which checks that no earlier piece was lost when the
  // block moved.
  EXPECT_EQ(std::string(static_cast<const char*>(m.Memory()), expected.size()), expected);
}

TEST(MemoryStream, ClearEmptiesAndRewinds) {
  TMemoryStream m;
  m.WriteText("data");
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Position(), 0);
  // Clear gives up the block itself, not only the size, so Memory() becomes null.
  EXPECT_EQ(m.Memory(), nullptr);
}

TEST(MemoryStream, LoadFromStreamTakesTheWholeSourceFromItsStart) {
  TStringStream source("whole source");
  source.SetPosition(6);
  TMemoryStream m;
  // LoadFromStream ignores the source's position of 6, reads all 12 bytes from the start, and
  // leaves the source at its end.
  m.LoadFromStream(source);
  ASSERT_EQ(m.Size(), 12);
  EXPECT_EQ(std::string(static_cast<const char*>(m.Memory()), 12), "whole source");
  EXPECT_EQ(source.Position(), 12);
}

TEST(StringStream, OverwritesInTheMiddleAndExtendsAtTheEnd) {
  TStringStream s("abcdef");
  EXPECT_EQ(s.Position(), 0);
  s.SetPosition(2);
  s.WriteString("XY");
  EXPECT_EQ(s.DataString(), "abXYef");
  s.Seek(0, soEnd);
  s.WriteString("gh");
  EXPECT_EQ(s.DataString(), "abXYefgh");
  s.SetPosition(1);
  EXPECT_EQ(s.ReadString(3), "bXY");
  EXPECT_EQ(TStringStream().DataString(), "");
}

// --- buffer helpers and CopyFrom --------------------------------------------------------------------------------

TEST(StreamBuffers, ShortReadRaisesReadError) {
  TStringStream s("abc");
  char buffer[4];
  // A count of 0 is satisfied even by an empty read, so it never raises.
  s.ReadBuffer(buffer, 0);  // nothing asked, nothing raised
  try {
    // Only 3 bytes are available and 4 are required, so the short read raises rather than
    // returning a count.
    s.ReadBuffer(buffer, 4);
    FAIL() << "expected EReadError";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message, "Stream read error");
  }
}

TEST(StreamBuffers, FailedWriteRaisesWriteError) {
  TempFolder dir;
  const std::string name = dir.File("ro.bin");
  WriteFileBytes(name, "x");
  TFileStream readOnly(name, fmOpenRead);
  try {
    // The descriptor is read-only, so the underlying write fails and WriteText turns that failure
    // into EWriteError.
    readOnly.WriteText("more");
    FAIL() << "expected EWriteError";
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message, "Stream write error");
  }
}

TEST(StreamCopy, CountZeroCopiesTheWholeSourceFromItsStart) {
  TStringStream source("0123456789");
  source.SetPosition(7);
  TStringStream dest("> ");
  dest.Seek(0, soEnd);
  // A count of 0 rewinds the source and copies all 10 bytes despite its position of 7. dest was
  // positioned at its end, so the copy is appended after "> ".
  EXPECT_EQ(dest.CopyFrom(source, 0), 10);
  EXPECT_EQ(dest.DataString(), "> 0123456789");
}

TEST(StreamCopy, PositiveCountCopiesFromTheCurrentPosition) {
  TStringStream source("0123456789");
  source.SetPosition(3);
  TStringStream dest;
  // A positive count reads from position 3: "3456", leaving the source at 3 + 4 = 7.
  EXPECT_EQ(dest.CopyFrom(source, 4), 4);
  EXPECT_EQ(dest.DataString(), "3456");
  EXPECT_EQ(source.Position(), 7);
}

TEST(StreamCopy, CountBeyondTheSourceRaisesReadError) {
  TStringStream source("abc");
  TStringStream dest;
  // The source holds 3 bytes and 5 are asked, so CopyFrom raises instead of copying a short count.
  EXPECT_THROW(dest.CopyFrom(source, 5), EReadError);
}

TEST(StreamCopy, LargeSourceCopiesInFull) {
  // The size is not a round number, so any copy done in fixed-size pieces ends with a partial one.
  // Byte i is i * 31 % 251, so byte 0 is 0 and byte 9 is 279 % 251 = 28.
  std::string big(300 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
  TStringStream source(big);
  TMemoryStream dest;
  EXPECT_EQ(dest.CopyFrom(source, 0), static_cast<std::int64_t>(big.size()));
  TStringStream check;
  // Copying back with a memory stream as the source checks both directions of CopyFrom on the same
  // bytes.
  check.CopyFrom(dest, 0);
  EXPECT_EQ(check.DataString(), big);
}

// --- file streams ------------------------------------------------------------------------------------------------

TEST(FileStream, CreateWriteReopenAndRead) {
  TempFolder dir;
  const std::string name = dir.File("a.bin");
  {
    TFileStream f(name, fmCreate);
    f.WriteText("hello world");
    // Size reflects the written bytes while the file is still open.
    EXPECT_EQ(f.Size(), 11);
    EXPECT_EQ(f.FileName(), name);
  }
  // The block above destroyed the writer, closing the file before it is reopened for reading.
  TFileStream f(name, fmOpenRead | fmShareDenyWrite);
  f.SetPosition(6);
  EXPECT_EQ(f.ReadBytesAsString(100), "world");
  // A second read at the end returns an empty string rather than raising.
  EXPECT_EQ(f.ReadBytesAsString(100), "");
}

TEST(FileStream, CreateTruncatesAnExistingFile) {
  TempFolder dir;
  const std::string name = dir.File("t.txt");
  WriteFileBytes(name, "old contents");
  { TFileStream f(name, fmCreate | fmShareExclusive); }
  EXPECT_EQ(ReadFileBytes(name), "");
}

TEST(FileStream, ReadWriteUpdatesInPlace) {
  TempFolder dir;
  const std::string name = dir.File("rw.txt");
  WriteFileBytes(name, "abcdef");
  {
    TFileStream f(name, fmOpenReadWrite | fmShareDenyNone);
    // Seeking -2 from the end of the 6-byte file gives 4. The 3 written bytes replace "ef" and
    // extend the file by one.
    f.Seek(-2, soEnd);
    f.WriteText("XYZ");
  }
  EXPECT_EQ(ReadFileBytes(name), "abcdXYZ");
}

TEST(FileStream, SetSizeTruncatesExtendsAndMovesThePosition) {
  TempFolder dir;
  const std::string name = dir.File("s.bin");
  TFileStream f(name, fmCreate);
  f.WriteText("0123456789");
  // Unlike the memory stream, which kept its position when grown, a file's SetSize moves the
  // position to the new size both times: from 10 to 4, then from 4 to 6.
  f.SetSize(4);
  EXPECT_EQ(f.Size(), 4);
  EXPECT_EQ(f.Position(), 4);
  f.SetSize(6);
  EXPECT_EQ(f.Position(), 6);
  f.SetPosition(0);
  EXPECT_EQ(f.ReadBytesAsString(10), std::string("0123\0\0", 6));
}

TEST(FileStream, WritingBeyondTheEndLeavesAZeroGap) {
  TempFolder dir;
  const std::string name = dir.File("gap.bin");
  {
    TFileStream f(name, fmCreate);
    f.WriteText("a");
    // Seeking 2 past the end of a 1-byte file gives position 3. Writing there leaves two zero
    // bytes in between.
    f.Seek(2, soEnd);
    f.WriteText("b");
  }
  EXPECT_EQ(ReadFileBytes(name), std::string("a\0\0b", 4));
}

TEST(FileStream, OpenAndCreateFailuresCarryTheNameAndTheReason) {
  TempFolder dir;
  struct Case {
    std::string Name;
    unsigned Mode;
    bool Create;
    std::string Expected;
  };
  // Each message is the quoted name, a period, and the system's error text. The last case opens
  // the folder's own path for reading.
  const Case cases[] = {
      {dir.File("missing.txt"), fmOpenRead, false,
       "Cannot open file \"" + dir.File("missing.txt") + "\". No such file or directory"},
      {dir.File("missing.txt"), fmOpenReadWrite, false,
       "Cannot open file \"" + dir.File("missing.txt") + "\". No such file or directory"},
      {dir.File("no/such/dir.txt"), fmCreate, true,
       "Cannot create file \"" + dir.File("no/such/dir.txt") + "\". No such file or directory"},
      {dir.File(""), fmOpenRead, false, "Cannot open file \"" + dir.File("") + "\". Is a directory"},
  };
  // Create records which of the two exception types each case must raise.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      TFileStream f(c.Name, c.Mode);
      ADD_FAILURE() << "opened";
    } catch (const EFCreateError& e) {
      EXPECT_TRUE(c.Create);
      EXPECT_EQ(e.Message, c.Expected);
    } catch (const EFOpenError& e) {
      EXPECT_FALSE(c.Create);
      EXPECT_EQ(e.Message, c.Expected);
    }
  }
}

TEST(FileStream, DescriptorIsCloseOnExecAndClosedWithTheStream) {
  TempFolder dir;
  // The descriptor number is kept outside the block so it can be checked after the stream is gone.
  int fd = -1;
  {
    TFileStream f(dir.File("fd.txt"), fmCreate);
    fd = f.Handle();
    ASSERT_GE(fd, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  }
  // fcntl returns -1 for a descriptor that is no longer open, which shows the stream's destruction
  // closed it.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

TEST(FileStream, MemoryStreamFilesRoundTrip) {
  TempFolder dir;
  const std::string name = dir.File("m.bin");
  // The NUL and the CR LF pair would show any text-mode translation on the way to or from the
  // file.
  const std::string bytes("bin\0ary\r\n", 9);
  TStringStream out(bytes);
  out.SaveToFile(name);
  EXPECT_EQ(ReadFileBytes(name), bytes);
  TMemoryStream in;
  in.LoadFromFile(name);
  TStringStream check;
  in.SaveToStream(check);
  EXPECT_EQ(check.DataString(), bytes);
  // A missing file raises EFOpenError through LoadFromFile, just as through the TFileStream
  // constructor.
  EXPECT_THROW(in.LoadFromFile(dir.File("absent")), EFOpenError);
}

TEST(HandleStream, LeavesTheDescriptorOpen) {
  TempFolder dir;
  const std::string name = dir.File("h.txt");
  WriteFileBytes(name, "handle");
  // The test opens the descriptor itself, so the handle stream only borrows it.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    THandleStream h(fd);
    EXPECT_EQ(h.Size(), 6);
    EXPECT_EQ(h.ReadBytesAsString(3), "han");
  }
  // The descriptor is still open after the handle stream is gone, so the test closes it itself.
  EXPECT_NE(::fcntl(fd, F_GETFD), -1);
  ::close(fd);
}

}  // namespace
}  // namespace korvella
