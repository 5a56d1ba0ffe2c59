// The graphic base, the small bitmap and its uncompressed bitmap-file reader and writer.
#include "platform/graphics/Graphics.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/rtl/Streams.h"

namespace korvella {

namespace {

constexpr const char* kInvalidBitmap = "Bitmap image is not valid";
constexpr const char* kScanLineOutOfRange = "Scan line index out of range";

// The bitmap file header is 14 bytes. The fixed part of the info header is 40 bytes, and each
// palette entry is 4 bytes (blue, green, red, reserved).
constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr int kPaletteEntrySize = 4;
constexpr std::uint32_t kNoCompression = 0;
constexpr std::int32_t kPixelsPerMetre = 2835;  // 72 dots per inch
// Red, green and blue add up to at most 765. A grey of 128 on each channel sums to 384 and becomes
// white; a grey of 127 sums to 381 and becomes black.
constexpr int kWhiteThreshold = 382;  // red + green + blue above this is white in a 1-bit bitmap

bool IsWhite(TColor AColor) { return GetRValue(AColor) + GetGValue(AColor) + GetBValue(AColor) > kWhiteThreshold; }

// Gives the file's bits per pixel for each format. The value after the switch covers a
// TPixelFormat value outside the enumerators.
int BitsPerPixel(TPixelFormat AFormat) {
  switch (AFormat) {
    case pf1bit: return 1;
    case pf24bit: return 24;
    case pf32bit: return 32;
  }
  return 24;
}

constexpr const char* kTooLarge = "Picture is too large (%lld x %lld)";
constexpr const char* kNoPixels = "Picture has no pixels";
constexpr const char* kMemoryFull = "The server holds as many pictures as it may now (%lld MiB); this one is not taken";
constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// The process's decode limit, and the next graphic's id.
std::atomic<std::int64_t> GPictureDecodeLimit{DefaultPictureDecodeLimit};
// The bytes all pixel buffers may take together, and the bytes they take now, shared by every
// thread through relaxed atomics.
std::atomic<std::int64_t> GPictureMemoryLimit{DefaultPictureMemoryLimit};
std::atomic<std::int64_t> GPictureMemoryInUse{0};
std::atomic<std::uint64_t> GNextGraphicId{1};

// File rows are padded to a multiple of 4 bytes. A width of 10 at 24 bits gives (240 + 31) / 32 *
// 4 = 32 bytes, which is 30 of pixels and 2 of padding. A width of 10 at 1 bit gives (10 + 31) /
// 32 * 4 = 4 bytes.
int FileStride(int AWidth, int ABitsPerPixel) {
  return static_cast<int>(((static_cast<std::int64_t>(AWidth) * ABitsPerPixel + 31) / 32) * 4);
}

// Little-endian fields of a header held in memory.
class THeaderReader {
 public:
  // Keeps a reference to AData, so that string must outlive the reader. Offsets past its end make
  // at() throw std::out_of_range.
  explicit THeaderReader(const std::string& AData) : FData(AData) {}
  std::uint32_t U32(std::size_t AOffset) const {
    std::uint32_t v = 0;
    // Starts from the highest-addressed byte and shifts it up, so the byte at AOffset ends lowest
    // (little-endian).
    for (int i = 3; i >= 0; --i) v = (v << 8) | Byte(AOffset + i);
    return v;
  }
  std::int32_t I32(std::size_t AOffset) const { return static_cast<std::int32_t>(U32(AOffset)); }
  std::uint16_t U16(std::size_t AOffset) const {
    return static_cast<std::uint16_t>(Byte(AOffset) | (Byte(AOffset + 1) << 8));
  }

 private:
  std::uint32_t Byte(std::size_t AOffset) const { return static_cast<unsigned char>(FData.at(AOffset)); }
  const std::string& FData;
};

// Appends fields in little-endian order, in exactly the order of the calls, so callers must write
// header fields in file order.
class THeaderWriter {
 public:
  void U16(std::uint16_t AValue) {
    for (int i = 0; i < 2; ++i) FData += static_cast<char>((AValue >> (8 * i)) & 0xFF);
  }
  void U32(std::uint32_t AValue) {
    for (int i = 0; i < 4; ++i) FData += static_cast<char>((AValue >> (8 * i)) & 0xFF);
  }
  void I32(std::int32_t AValue) { U32(static_cast<std::uint32_t>(AValue)); }
  void Text(std::string_view AText) { FData += AText; }
  const std::string& Data() const { return FData; }

 private:
  std::string FData;
};

[[noreturn]] void Invalid() { throw EInvalidGraphic(kInvalidBitmap); }

// A short read, such as a truncated file, becomes EInvalidGraphic rather than a partial string.
std::string ReadExactly(TStream& AStream, std::int64_t ACount) {
  std::string data = AStream.ReadBytesAsString(ACount);
  if (static_cast<std::int64_t>(data.size()) != ACount) Invalid();
  return data;
}

}  // namespace

std::int64_t PictureDecodeLimit() noexcept { return GPictureDecodeLimit.load(std::memory_order_relaxed); }

void SetPictureDecodeLimit(std::int64_t APixels) noexcept {
  // Zero or a negative value selects MaxGraphicPixels. Larger requests are cut down to it, so the
  // limit never exceeds the hard cap.
  const std::int64_t limit = APixels <= 0 ? MaxGraphicPixels : std::min(APixels, MaxGraphicPixels);
  GPictureDecodeLimit.store(limit, std::memory_order_relaxed);
}

bool GraphicSizeAllowed(std::int64_t AWidth, std::int64_t AHeight) {
  // The dimension checks come first and short-circuit, so the product is only formed for sides of
  // at most 16384. This also makes a 16384 x 16384 picture (2^28 pixels) fail on the limit rather
  // than overflow.
  return AWidth > 0 && AHeight > 0 && AWidth <= MaxGraphicDimension && AHeight <= MaxGraphicDimension &&
         AWidth * AHeight <= PictureDecodeLimit();
}

void CheckGraphicSize(std::int64_t AWidth, std::int64_t AHeight) {
  // A non-positive size is reported as "no pixels" (EInvalidGraphic) before the size test, which
  // would otherwise call it too large.
  if (AWidth <= 0 || AHeight <= 0) throw EInvalidGraphic(kNoPixels);
  if (!GraphicSizeAllowed(AWidth, AHeight)) {
    char text[96];
    std::snprintf(text, sizeof text, kTooLarge, static_cast<long long>(AWidth), static_cast<long long>(AHeight));
    throw EGraphicRefused(text);
  }
}

// ---- picture memory ------------------------------------------------------------------------------------------------

std::int64_t PictureMemoryLimit() noexcept { return GPictureMemoryLimit.load(std::memory_order_relaxed); }

void SetPictureMemoryLimit(std::int64_t ABytes) noexcept {
  // A negative value is stored as 0, which TakePictureMemory treats as no limit.
  GPictureMemoryLimit.store(std::max<std::int64_t>(ABytes, 0), std::memory_order_relaxed);
}

std::int64_t PictureMemoryInUse() noexcept { return GPictureMemoryInUse.load(std::memory_order_relaxed); }

namespace {

// Counts ABytes more picture memory, unless that goes beyond the limit (then nothing is counted).
void TakePictureMemory(std::int64_t ABytes) {
  // The limit is read once. The loop then retries the compare-exchange, which reloads inUse on
  // failure, so the check always runs against the latest count. This stops two threads from both
  // passing the limit.
  if (ABytes <= 0) return;
  const std::int64_t limit = PictureMemoryLimit();
  std::int64_t inUse = GPictureMemoryInUse.load(std::memory_order_relaxed);
  do {
    if (limit > 0 && inUse + ABytes > limit) {
      char text[128];
      // The limit is shown in whole MiB, rounded down: the default 1 GiB reads as 1024.
      std::snprintf(text, sizeof text, kMemoryFull, static_cast<long long>(limit / kMiB));
      throw EGraphicRefused(text);
    }
  } while (!GPictureMemoryInUse.compare_exchange_weak(inUse, inUse + ABytes, std::memory_order_relaxed));
}

void GivePictureMemory(std::int64_t ABytes) noexcept {
  if (ABytes > 0) GPictureMemoryInUse.fetch_sub(ABytes, std::memory_order_relaxed);
}

}  // namespace

// FBytes starts empty, so the assignment gives back nothing and only takes the copy's bytes.
TPixelBytes::TPixelBytes(const TPixelBytes& AOther) { *this = AOther; }

// The counted bytes travel with the vector. Clearing the source makes its destructor give back 0,
// so the bytes are not released from the count twice.
TPixelBytes::TPixelBytes(TPixelBytes&& AOther) noexcept : FBytes(std::move(AOther.FBytes)) { AOther.FBytes.clear(); }

TPixelBytes& TPixelBytes::operator=(const TPixelBytes& AOther) {
  if (this == &AOther) return *this;
  // Memory is counted before the copy is made. A refusal throws here and leaves both objects and
  // the count unchanged.
  TakePictureMemory(static_cast<std::int64_t>(AOther.size()));
  try {
    std::vector<std::uint8_t> copy(AOther.FBytes);
    // The old bytes are given back only once the copy exists. If allocating the copy fails, the
    // catch returns the bytes just taken and this keeps its old contents.
    GivePictureMemory(static_cast<std::int64_t>(size()));
    FBytes = std::move(copy);
  } catch (...) {
    GivePictureMemory(static_cast<std::int64_t>(AOther.size()));
    throw;
  }
  return *this;
}

TPixelBytes& TPixelBytes::operator=(TPixelBytes&& AOther) noexcept {
  if (this == &AOther) return *this;
  // No new bytes are taken: the source's count moves over with its vector, and only this object's
  // old bytes leave the count.
  GivePictureMemory(static_cast<std::int64_t>(size()));
  FBytes = std::move(AOther.FBytes);
  AOther.FBytes.clear();
  return *this;
}

TPixelBytes::~TPixelBytes() { GivePictureMemory(static_cast<std::int64_t>(size())); }

// Takes first and gives back the old size only after the allocation succeeds. Either the new bytes
// are counted or, on any throw, the count is as before.
void TPixelBytes::assign(std::size_t ACount, std::uint8_t AValue) {
  TakePictureMemory(static_cast<std::int64_t>(ACount));
  try {
    std::vector<std::uint8_t> bytes(ACount, AValue);
    GivePictureMemory(static_cast<std::int64_t>(size()));
    FBytes = std::move(bytes);
  } catch (...) {
    GivePictureMemory(static_cast<std::int64_t>(ACount));
    throw;
  }
}

// ---- TGraphic --------------------------------------------------------------------------------------------------------

TGraphic::TGraphic() : FId(GNextGraphicId.fetch_add(1, std::memory_order_relaxed)) {}

void TGraphic::LoadFromFile(const std::string& AFileName) {
  // The file stays open only while the picture is read. Other readers may share it, but writers
  // are refused.
  TFileStream stream(AFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& AFileName) const {
  TFileStream stream(AFileName, fmCreate);
  SaveToStream(stream);
}

// ---- TBitmap ---------------------------------------------------------------------------------------------------------

int TBitmap::RowBytesFor(int AWidth, TPixelFormat AFormat) {
  // Rows in memory have no padding, unlike FileStride. A width of 10 takes 2 bytes at pf1bit and
  // 30 at pf24bit.
  return AFormat == pf1bit ? (AWidth + 7) / 8 : AWidth * (BitsPerPixel(AFormat) / 8);
}

void TBitmap::SetSize(int AWidth, int AHeight) {
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (AWidth == FWidth && AHeight == FHeight) return;
  TBitmap resized;
  resized.FPixelFormat = FPixelFormat;
  resized.FWidth = AWidth;
  resized.FHeight = AHeight;
  // The zero-filled bytes are black. MakeOpaque then sets alpha 255 in pf32bit so that new pixels
  // are opaque.
  resized.FBits.assign(static_cast<std::size_t>(resized.RowBytes()) * AHeight, 0);
  resized.MakeOpaque();
  const int keepWidth = std::min(AWidth, FWidth);
  const int keepHeight = std::min(AHeight, FHeight);
  for (int y = 0; y < keepHeight; ++y)
    for (int x = 0; x < keepWidth; ++x) {
      // SetPixels forces alpha 255 in pf32bit, so SetAlpha must come after it to restore the
      // original alpha. The loop reads this bitmap's old layout, which is why FWidth and FHeight
      // change only after it.
      resized.SetPixels(x, y, Pixels(x, y));
      resized.SetAlpha(x, y, Alpha(x, y));
    }
  FWidth = AWidth;
  FHeight = AHeight;
  // The move assignment gives back the old buffer's bytes to the picture memory count.
  FBits = std::move(resized.FBits);
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat AFormat) {
  if (AFormat == FPixelFormat) return;
  TBitmap converted;
  converted.FPixelFormat = AFormat;
  converted.FWidth = FWidth;
  converted.FHeight = FHeight;
  converted.FBits.assign(static_cast<std::size_t>(converted.RowBytes()) * FHeight, 0);
  // Each pixel passes through Pixels and SetPixels, which reduces colours with IsWhite when
  // converting to pf1bit. Alpha comes from Alpha, which is 255 for a source without an alpha
  // channel.
  for (int y = 0; y < FHeight; ++y)
    for (int x = 0; x < FWidth; ++x) {
      converted.SetPixels(x, y, Pixels(x, y));
      converted.SetAlpha(x, y, Alpha(x, y));
    }
  FPixelFormat = AFormat;
  FBits = std::move(converted.FBits);
  Changed();
}

TColor TBitmap::Pixels(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return clInvalid;
  const std::uint8_t* row = ScanLine(Y);
  // The leftmost pixel sits in the high bit. X = 10 reads byte 1 with mask 0x80 >> 2 = 0x20.
  if (FPixelFormat == pf1bit) return (row[X / 8] & (0x80 >> (X % 8))) != 0 ? clWhite : clBlack;
  const std::uint8_t* p = row + (FPixelFormat == pf32bit ? 4 : 3) * X;
  // Bytes are stored blue, green, red, so they are reversed into TColor's 0x00BBGGRR.
  return RGB(p[2], p[1], p[0]);
}

std::uint8_t TBitmap::Alpha(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return 0;
  if (FPixelFormat != pf32bit) return 0xFF;
  return ScanLine(Y)[4 * X + 3];
}

void TBitmap::SetAlpha(int X, int Y, std::uint8_t AValue) {
  // Formats without an alpha byte have nowhere to store it, so the call does nothing there.
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight || FPixelFormat != pf32bit) return;
  ScanLine(Y)[4 * X + 3] = AValue;
}

void TBitmap::MakeOpaque() {
  if (FPixelFormat != pf32bit) return;
  for (std::size_t i = 3; i < FBits.size(); i += 4) FBits[i] = 0xFF;
}

bool TBitmap::AnyAlpha() const {
  if (FPixelFormat != pf32bit) return false;
  // True as soon as any alpha byte is nonzero. It is false for non-32-bit formats and for an empty
  // bitmap.
  for (std::size_t i = 3; i < FBits.size(); i += 4)
    if (FBits[i] != 0) return true;
  return false;
}

TColor TBitmap::TransparentColor() const {
  // An empty bitmap has no bottom-left pixel, so it answers its stored value (clInvalid unless one
  // was set).
  if (FTransparentColor != clInvalid || Empty()) return FTransparentColor;
  // The bottom row is FHeight - 1 and the left column is 0.
  return Pixels(0, FHeight - 1);
}

void TBitmap::DrawTo(TBitmap& ADest) const {
  // Copies first and then converts. A pf24bit or pf1bit source therefore ends up with every alpha
  // at 255.
  ADest.Assign(this);
  ADest.SetPixelFormat(pf32bit);
}

void TBitmap::TakePixels(TBitmap& AOther) noexcept {
  // The transparent colour and the Transparent flag are not exchanged, only the pixels. Both
  // versions change, so anything written from either bitmap counts as stale.
  std::swap(FWidth, AOther.FWidth);
  std::swap(FHeight, AOther.FHeight);
  std::swap(FPixelFormat, AOther.FPixelFormat);
  std::swap(FBits, AOther.FBits);
  Changed();
  AOther.Changed();
}

void TBitmap::Assign(const TPersistent* Source) {
  if (Source == nullptr) {
    // Clearing keeps the pixel format and the transparent colour.
    SetSize(0, 0);
    return;
  }
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(Source)) {
    if (bitmap == this) return;
    FWidth = bitmap->FWidth;
    FHeight = bitmap->FHeight;
    FPixelFormat = bitmap->FPixelFormat;
    FBits = bitmap->FBits;
    FTransparentColor = bitmap->FTransparentColor;
    SetTransparent(bitmap->Transparent());
    Changed();
    return;
  }
  if (const auto* graphic = dynamic_cast<const TGraphic*>(Source)) {
    // Any other graphic is drawn into a temporary bitmap. Its Transparent flag is copied over, and
    // the result goes through the bitmap branch above.
    TBitmap drawn;
    graphic->DrawTo(drawn);
    drawn.SetTransparent(graphic->Transparent());
    Assign(&drawn);
    return;
  }
  inherited::Assign(Source);
}

void TBitmap::SetPixels(int X, int Y, TColor AColor) {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return;
  std::uint8_t* row = ScanLine(Y);
  if (FPixelFormat == pf1bit) {
    const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (X % 8));
    // In pf1bit the colour collapses to one bit: set for white, cleared for black.
    if (IsWhite(AColor))
      row[X / 8] |= mask;
    else
      row[X / 8] &= static_cast<std::uint8_t>(~mask);
    return;
  }
  std::uint8_t* p = row + (FPixelFormat == pf32bit ? 4 : 3) * X;
  p[0] = GetBValue(AColor);
  p[1] = GetGValue(AColor);
  p[2] = GetRValue(AColor);
  if (FPixelFormat == pf32bit) p[3] = 0xFF;
}

std::uint8_t* TBitmap::ScanLine(int ARow) {
  // Whoever asks for a row to write in changes the picture.
  Changed();
  // The const overload does the range check and the address arithmetic for both.
  return const_cast<std::uint8_t*>(static_cast<const TBitmap*>(this)->ScanLine(ARow));
}

const std::uint8_t* TBitmap::ScanLine(int ARow) const {
  if (ARow < 0 || ARow >= FHeight) throw EInvalidGraphic(kScanLineOutOfRange);
  return FBits.data() + static_cast<std::size_t>(ARow) * RowBytes();
}

void TBitmap::LoadFromStream(TStream& AStream) {
  const std::int64_t start = AStream.Position();
  const std::int64_t available = AStream.Size() - start;
  // Reads 18 bytes: the 14-byte file header plus the 4-byte size field that opens the info header.
  const std::string fileHeader = ReadExactly(AStream, kFileHeaderSize + 4);
  if (fileHeader.compare(0, 2, "BM") != 0) Invalid();
  const THeaderReader file(fileHeader);
  // The data offset sits at byte 10 and the info-header size at byte 14, both measured from the
  // picture's start in the stream.
  const std::int64_t dataOffset = file.U32(10);
  const std::int64_t infoSize = file.U32(14);
  // Longer info headers are accepted, but only their first 40 bytes are read. The palette is
  // located past the full header.
  if (infoSize < kInfoHeaderSize || kFileHeaderSize + infoSize > available) Invalid();
  // Prefixed with the size field already read, so that offsets below are those of the info header.
  const std::string infoHeader = std::string(4, '\0') + ReadExactly(AStream, kInfoHeaderSize - 4);
  const THeaderReader info(infoHeader);
  const std::int64_t width = info.I32(4);
  const std::int64_t rawHeight = info.I32(8);
  const int bitsPerPixel = info.U16(14);
  // A negative height marks rows stored top to bottom. The int64 negation cannot overflow even for
  // the smallest int32.
  const std::int64_t height = rawHeight < 0 ? -rawHeight : rawHeight;
  const bool topDown = rawHeight < 0;
  // Accepts one plane, 1, 24 or 32 bits per pixel, and no compression only. The compression field
  // is at offset 16.
  if (info.U16(12) != 1 || (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32) || info.U32(16) != kNoCompression) Invalid();
  // The claimed size is checked before anything is allocated.
  if (!GraphicSizeAllowed(width, height)) Invalid();
  const TPixelFormat format = bitsPerPixel == 1 ? pf1bit : bitsPerPixel == 24 ? pf24bit : pf32bit;

  // Which bit a 1-bit file's palette index stands for here (its palette may be inverted or coloured).
  std::array<bool, 2> whiteIndex{false, true};
  const std::int64_t paletteStart = kFileHeaderSize + infoSize;
  if (format == pf1bit) {
    // The two palette entries must lie between the headers and the pixel data.
    if (paletteStart + 2 * kPaletteEntrySize > dataOffset) Invalid();
    AStream.SetPosition(start + paletteStart);
    const std::string palette = ReadExactly(AStream, 2 * kPaletteEntrySize);
    for (int i = 0; i < 2; ++i) {
      const auto* e = reinterpret_cast<const unsigned char*>(palette.data() + i * kPaletteEntrySize);
      // Entries are stored blue, green, red, reserved. Each entry is reduced to white or black by
      // the same threshold as SetPixels.
      whiteIndex[i] = IsWhite(RGB(e[2], e[1], e[0]));
    }
  }
  const int stride = FileStride(static_cast<int>(width), bitsPerPixel);
  // The whole pixel area, stride times height in 64 bits, must fit in what the stream holds from
  // the picture's start.
  if (dataOffset < paletteStart || dataOffset + stride * height > available) Invalid();

  TBitmap loaded;
  loaded.FPixelFormat = format;
  loaded.FWidth = static_cast<int>(width);
  loaded.FHeight = static_cast<int>(height);
  loaded.FBits.assign(static_cast<std::size_t>(loaded.RowBytes()) * loaded.FHeight, 0);
  AStream.SetPosition(start + dataOffset);
  for (int fileRow = 0; fileRow < loaded.FHeight; ++fileRow) {
    const std::string row = ReadExactly(AStream, stride);
    const int y = topDown ? fileRow : loaded.FHeight - 1 - fileRow;
    // Only RowBytes are copied, so the file's row padding is dropped. In a bottom-up file, file
    // row 0 lands on y = FHeight - 1.
    std::memcpy(loaded.ScanLine(y), row.data(), loaded.RowBytes());
  }
  // For a palette other than black then white, each stored bit is looked up. In the inverted
  // palette {white, black}, bit 0 gives white; if both entries are white, every pixel becomes
  // white.
  if (format == pf1bit && !(whiteIndex[0] == false && whiteIndex[1] == true)) {
    for (int y = 0; y < loaded.FHeight; ++y)
      for (int x = 0; x < loaded.FWidth; ++x) {
        const bool bit = loaded.Pixels(x, y) == clWhite;
        loaded.SetPixels(x, y, whiteIndex[bit ? 1 : 0] ? clWhite : clBlack);
      }
  }
  // Most writers of 32-bit files leave the fourth byte 0 and mean opaque.
  if (format == pf32bit && !loaded.AnyAlpha()) loaded.MakeOpaque();
  // The loaded picture replaces this one only after every check and read has passed, so an
  // exception leaves the bitmap as it was.
  FWidth = loaded.FWidth;
  FHeight = loaded.FHeight;
  FPixelFormat = loaded.FPixelFormat;
  FBits = std::move(loaded.FBits);
  Changed();
}

void TBitmap::SaveToStream(TStream& AStream) const {
  const int bitsPerPixel = BitsPerPixel(FPixelFormat);
  const int stride = FileStride(FWidth, bitsPerPixel);
  const int paletteSize = FPixelFormat == pf1bit ? 2 * kPaletteEntrySize : 0;
  // The header totals 54 bytes, or 62 with the two palette entries of a 1-bit file.
  const std::uint32_t dataOffset = kFileHeaderSize + kInfoHeaderSize + paletteSize;
  const std::uint32_t imageSize = static_cast<std::uint32_t>(stride) * FHeight;

  THeaderWriter header;
  header.Text("BM");
  header.U32(dataOffset + imageSize);
  header.U32(0);
  header.U32(dataOffset);
  header.U32(kInfoHeaderSize);
  header.I32(FWidth);
  // A positive height marks bottom-up rows, which matches the loop below that writes the last row
  // first.
  header.I32(FHeight);
  header.U16(1);
  header.U16(static_cast<std::uint16_t>(bitsPerPixel));
  header.U32(kNoCompression);
  header.U32(imageSize);
  header.I32(kPixelsPerMetre);
  header.I32(kPixelsPerMetre);
  // Both zero: colours used and important colours, which closes the 40-byte info header.
  header.U32(0);
  header.U32(0);
  if (FPixelFormat == pf1bit) {
    header.U32(0x00000000);  // index 0: black
    // Written little-endian, this gives the bytes FF FF FF 00, which is blue, green, red,
    // reserved.
    header.U32(0x00FFFFFF);  // index 1: white
  }
  AStream.WriteText(header.Data());
  // Zeroed once. Each memcpy overwrites only RowBytes, so the padding at the end of every row
  // stays zero.
  std::string row(stride, '\0');
  for (int y = FHeight - 1; y >= 0; --y) {
    // Uses the const ScanLine, so saving does not count as a change.
    std::memcpy(row.data(), ScanLine(y), RowBytes());
    AStream.WriteText(row);
  }
}

// ---- TFont -----------------------------------------------------------------------------------------------------------

void TFont::Assign(const TPersistent* Source) {
  const auto* font = dynamic_cast<const TFont*>(Source);
  // Any source that is not a TFont, null included, is handed to TPersistent::Assign.
  if (font == nullptr) return inherited::Assign(Source);
  Color = font->Color;
  Name = font->Name;
  Size = font->Size;
  Style = font->Style;
}

}  // namespace korvella
