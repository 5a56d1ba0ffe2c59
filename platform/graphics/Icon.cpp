// Icon files read and written by hand: a directory of entries, each a device-independent bitmap (twice its height,
// the colour rows followed by a 1-bit transparency mask) or a PNG file. Every size and offset read from the file is
// checked against the bytes there are before it is used.
#include "platform/graphics/Icon.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/graphics/PngImage.h"
#include "platform/rtl/Streams.h"

namespace korvella {

namespace {

constexpr const char* kNotValid = "Icon image is not valid";
// The icon header is three 16-bit fields: reserved (must be 0), type and entry count. Each 16-byte
// directory entry follows it, with the image's byte size at +8 and its offset at +12. A bitmap
// image starts with an info header of at least 40 bytes.
constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kInfoSize = 40;
constexpr std::uint16_t kIconType = 1;
// The eight bytes every PNG file begins with; an image that starts with them is handed to the PNG
// decoder.
constexpr std::string_view kPngSignature("\x89PNG\r\n\x1A\n", 8);
// An icon file larger than this is no icon.
constexpr std::int64_t kMaxFileBytes = std::int64_t{64} << 20;

// Reads ABytes little-endian, highest byte first into the low end; bytes 0x34 0x12 give 0x1234.
// Reading past the data throws, so every caller's offset is checked here.
std::uint32_t Le(const std::string& AData, std::size_t AAt, int ABytes) {
  if (AAt + static_cast<std::size_t>(ABytes) > AData.size()) throw EInvalidGraphic(kNotValid);
  std::uint32_t value = 0;
  for (int i = ABytes - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(AData[AAt + i]);
  return value;
}

// Appends the lowest byte first, so 0x1234 over 2 bytes appends 0x34 then 0x12.
void PutLe(std::string& AData, std::uint32_t AValue, int ABytes) {
  for (int i = 0; i < ABytes; ++i) AData.push_back(static_cast<char>((AValue >> (8 * i)) & 0xFF));
}

struct TEntry {
  std::int64_t Pixels = 0;
  std::uint32_t Size = 0;
  std::uint32_t Offset = 0;
};

// The entry with the most pixels (a 0 in the directory means 256).
TEntry LargestEntry(const std::string& AData) {
  if (Le(AData, 0, 2) != 0 || Le(AData, 2, 2) != kIconType) throw EInvalidGraphic(kNotValid);
  const std::uint32_t count = Le(AData, 4, 2);
  // With no entries, best would stay the all-zero entry.
  if (count == 0) throw EInvalidGraphic(kNotValid);
  TEntry best;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Entry i lies at 6 + 16i; a count larger than the directory holds makes Le throw.
    const std::size_t at = kDirectorySize + i * kEntrySize;
    const std::int64_t width = Le(AData, at, 1) == 0 ? 256 : Le(AData, at, 1);
    const std::int64_t height = Le(AData, at + 1, 1) == 0 ? 256 : Le(AData, at + 1, 1);
    const TEntry entry{width * height, Le(AData, at + 8, 4), Le(AData, at + 12, 4)};
    // Strictly greater, so of two entries with equal pixels the first one listed wins.
    if (entry.Pixels > best.Pixels) best = entry;
  }
  // Checked by subtraction so Offset + Size cannot overflow: with 1000 bytes, offset 900 and size
  // 200, 200 > 100 throws.
  if (best.Offset > AData.size() || best.Size > AData.size() - best.Offset) throw EInvalidGraphic(kNotValid);
  return best;
}

// The bit-packed value of pixel AX in a row of ABits bits per pixel.
unsigned PackedIndex(const unsigned char* ARow, int AX, int ABits) {
  // Pixels are packed from the most significant bit. For ABits 4 and AX 3, bit is 12, so byte 1 is
  // used with shift 8 - 4 - 4 = 0, giving its low nibble.
  const int bit = AX * ABits;
  const unsigned byte = ARow[bit / 8];
  return (byte >> (8 - ABits - bit % 8)) & ((1u << ABits) - 1);
}

void DecodeBitmap(const std::string& AImage, TBitmap& AInto) {
  if (Le(AImage, 0, 4) < kInfoSize) throw EInvalidGraphic(kNotValid);
  const std::int64_t width = static_cast<std::int32_t>(Le(AImage, 4, 4));
  // The stored height counts the colour rows and the mask rows, so a 32 x 32 icon stores 64.
  const std::int64_t height = static_cast<std::int32_t>(Le(AImage, 8, 4)) / 2;
  const int bits = static_cast<int>(Le(AImage, 14, 2));
  if (Le(AImage, 16, 4) != 0) throw EInvalidGraphic(kNotValid);  // compressed bitmaps are no icons
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) throw EInvalidGraphic(kNotValid);
  CheckGraphicSize(width, height);
  const std::size_t headerSize = Le(AImage, 0, 4);
  std::size_t colours = 0;
  if (bits <= 8) {
    // The colour count at +32 may be 0 or too large; either means the full palette, for example
    // 256 entries at 8 bits.
    colours = Le(AImage, 32, 4);
    if (colours == 0 || colours > (1u << bits)) colours = std::size_t{1} << bits;
  }
  const std::size_t palette = headerSize;
  const std::size_t pixels = palette + colours * 4;
  // Rows are padded to 4 bytes: width 5 at 4 bits is 20 bits, so (20 + 31) / 32 * 4 = 4 bytes.
  const std::size_t rowBytes = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  const std::size_t maskRowBytes = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
  const std::size_t mask = pixels + rowBytes * static_cast<std::size_t>(height);
  // Older writers leave the mask out of 32-bit images, whose alpha says it all.
  const bool hasMask = mask + maskRowBytes * static_cast<std::size_t>(height) <= AImage.size();
  // Since mask lies past the palette and every colour row, this one test bounds all of them. Only
  // a 32-bit image may lack the mask.
  if (mask > AImage.size() || (!hasMask && bits != 32)) throw EInvalidGraphic(kNotValid);

  const auto* data = reinterpret_cast<const unsigned char*>(AImage.data());
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf32bit);
  bitmap.SetSize(static_cast<int>(width), static_cast<int>(height));
  bool anyAlpha = false;
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom-up, so shown row y reads stored row height - 1 - y.
    const unsigned char* row = data + pixels + rowBytes * static_cast<std::size_t>(height - 1 - y);
    std::uint8_t* out = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      std::uint8_t* pixel = out + 4 * x;
      if (bits >= 24) {
        std::memcpy(pixel, row + x * (bits / 8), 3);
        pixel[3] = bits == 32 ? row[x * 4 + 3] : 255;
        anyAlpha = anyAlpha || (bits == 32 && pixel[3] != 0);
        continue;
      }
      const unsigned index = PackedIndex(row, x, bits);
      // An index past the palette is refused, so the read below stays inside the checked palette.
      if (index >= colours) throw EInvalidGraphic(kNotValid);
      std::memcpy(pixel, data + palette + index * 4, 3);
      pixel[3] = 255;
    }
  }
  // The mask decides where the colour rows carry no alpha of their own.
  if (hasMask && (bits != 32 || !anyAlpha)) {
    for (int y = 0; y < height; ++y) {
      // A set mask bit makes the pixel transparent, a clear one opaque. For 32-bit images with
      // all-zero alpha, it replaces that alpha.
      const unsigned char* row = data + mask + maskRowBytes * static_cast<std::size_t>(height - 1 - y);
      std::uint8_t* out = bitmap.ScanLine(y);
      for (int x = 0; x < width; ++x) out[4 * x + 3] = PackedIndex(row, x, 1) != 0 ? 0 : 255;
    }
  }
  // Filled only at the end, so a throw anywhere above leaves AInto untouched.
  AInto.TakePixels(bitmap);
}

}  // namespace

void TIcon::LoadFromStream(TStream& AStream) {
  const std::int64_t available = AStream.Size() - AStream.Position();
  // Fewer than 6 bytes cannot hold the header; the 64 MiB cap is checked before reading.
  if (available < static_cast<std::int64_t>(kDirectorySize) || available > kMaxFileBytes)
    throw EInvalidGraphic(kNotValid);
  const std::string file = AStream.ReadBytesAsString(available);
  const TEntry entry = LargestEntry(file);
  const std::string image = file.substr(entry.Offset, entry.Size);
  TBitmap decoded;
  // An image shorter than the signature compares unequal and falls to DecodeBitmap, whose reads
  // throw.
  if (image.compare(0, kPngSignature.size(), kPngSignature) == 0) {
    TStringStream png(image);
    TPNGImage picture;
    picture.LoadFromStream(png);
    picture.DrawTo(decoded);
  } else {
    DecodeBitmap(image, decoded);
  }
  decoded.SetPixelFormat(pf32bit);
  // FBitmap is replaced only after decoding succeeded.
  FBitmap.TakePixels(decoded);
  Changed();
}

void TIcon::SaveToStream(TStream& AStream) const {
  const int width = FBitmap.Width();
  const int height = FBitmap.Height();
  const std::size_t maskRowBytes = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
  std::string image;
  PutLe(image, kInfoSize, 4);
  PutLe(image, static_cast<std::uint32_t>(width), 4);
  PutLe(image, static_cast<std::uint32_t>(height * 2), 4);
  PutLe(image, 1, 2);
  PutLe(image, 32, 2);
  // Pads the 16 written bytes to 40 with zeros, meaning no compression and no palette.
  image.append(kInfoSize - image.size(), '\0');
  TBitmap pixels;
  FBitmap.DrawTo(pixels);
  // Rows are written bottom-up, to match the loader. At 4 bytes a pixel they need no padding.
  for (int y = height - 1; y >= 0; --y)
    image.append(reinterpret_cast<const char*>(pixels.ScanLine(y)), static_cast<std::size_t>(width) * 4);
  for (int y = height - 1; y >= 0; --y) {
    std::string row(maskRowBytes, '\0');
    for (int x = 0; x < width; ++x)
      if (pixels.Alpha(x, y) == 0) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
    image += row;
  }
  std::string file;
  PutLe(file, 0, 2);
  PutLe(file, kIconType, 2);
  PutLe(file, 1, 2);
  // Sizes of 256 or more are stored as 0, which LargestEntry reads back as 256.
  PutLe(file, width >= 256 ? 0 : static_cast<std::uint32_t>(width), 1);
  PutLe(file, height >= 256 ? 0 : static_cast<std::uint32_t>(height), 1);
  PutLe(file, 0, 2);  // no palette, reserved
  PutLe(file, 1, 2);
  PutLe(file, 32, 2);
  PutLe(file, static_cast<std::uint32_t>(image.size()), 4);
  // The image begins at 22, straight after the header and its single entry.
  PutLe(file, static_cast<std::uint32_t>(kDirectorySize + kEntrySize), 4);
  file += image;
  AStream.WriteBuffer(file.data(), static_cast<std::int64_t>(file.size()));
}

void TIcon::Assign(const TPersistent* Source) {
  if (const auto* graphic = dynamic_cast<const TGraphic*>(Source)) {
    // Assigning to itself does nothing; any other graphic is drawn and brought to 32 bits.
    if (graphic == this) return;
    TBitmap drawn;
    graphic->DrawTo(drawn);
    drawn.SetPixelFormat(pf32bit);
    FBitmap.Assign(&drawn);
    Changed();
    return;
  }
  inherited::Assign(Source);
}

}  // namespace korvella
