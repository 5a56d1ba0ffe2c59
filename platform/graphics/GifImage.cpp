// GIF decoding and encoding on giflib, both through memory: the library reads from and writes to callbacks of
// ours, and reports failures by return codes, which become exceptions with the library's message.
#include "platform/graphics/GifImage.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Streams.h"

namespace korvella {

namespace {

constexpr const char* kGifPrefix = "GIF error: ";
constexpr const char* kNoImage = "the file holds no image";
constexpr const char* kEmptyPicture = "cannot encode an empty picture";
// Upper bound on the bytes read into memory for one decode.
constexpr int kMaxBytes = 1 << 30;
constexpr int kMaxColours = 256;
// In encoding, alpha below this counts as transparent.
constexpr std::uint8_t kOpaqueFrom = 128;
// The fixed palette for pictures of more colours: 6 levels of red, 7 of green, 6 of blue.
constexpr int kRedLevels = 6;
// 6 × 7 × 6 = 252 entries. That fits in 256 and leaves room for a transparent entry.
constexpr int kGreenLevels = 7;
constexpr int kBlueLevels = 6;
// Rows of an interlaced image arrive in four passes: (first row, step).
constexpr std::array<std::pair<int, int>, 4> kInterlacePasses{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};

[[noreturn]] void Raise(const std::string& AMessage) { throw EInvalidGraphic(kGifPrefix + AMessage); }
// GifErrorString may return null for a code it does not know.
[[noreturn]] void RaiseCode(int ACode) {
  const char* text = GifErrorString(ACode);
  Raise(text != nullptr ? text : "unknown error");
}

// Data must outlive the decoder. Position is the next byte to hand out.
struct TMemoryReader {
  const std::string* Data;
  std::size_t Position;
};

// Copies at most what is left, and a negative request counts as 0. Near the end it returns fewer
// bytes than asked.
int ReadFromMemory(GifFileType* AFile, GifByteType* ABuffer, int ACount) {
  auto* reader = static_cast<TMemoryReader*>(AFile->UserData);
  const std::size_t left = reader->Data->size() - reader->Position;
  const std::size_t count = std::min<std::size_t>(left, static_cast<std::size_t>(std::max(ACount, 0)));
  std::memcpy(ABuffer, reader->Data->data() + reader->Position, count);
  reader->Position += count;
  return static_cast<int>(count);
}

// UserData is the string given to EGifOpen. The full count is always reported.
int WriteToString(GifFileType* AFile, const GifByteType* ABuffer, int ACount) {
  static_cast<std::string*>(AFile->UserData)->append(reinterpret_cast<const char*>(ABuffer), ACount);
  return ACount;
}

// Closes a decoder on every way out.
struct TDecoderCloser {
  // The close error is ignored here; this path only runs on leaving early.
  void operator()(GifFileType* AFile) const {
    int error = 0;
    DGifCloseFile(AFile, &error);
  }
};
using TDecoder = std::unique_ptr<GifFileType, TDecoderCloser>;

// The transparent index of a graphics control extension, or -1.
int ReadExtension(GifFileType* AFile) {
  // block[0] is the data length. In a graphics control block, bit 0 of block[1] flags transparency
  // and block[4] is the index. The remaining sub-blocks are read even when unused, to get past the
  // extension.
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(AFile, &code, &block) == GIF_ERROR) RaiseCode(AFile->Error);
  int transparent = -1;
  if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4 && (block[1] & 0x01) != 0)
    transparent = block[4];
  while (block != nullptr)
    if (DGifGetExtensionNext(AFile, &block) == GIF_ERROR) RaiseCode(AFile->Error);
  return transparent;
}

// Reads the first image's indices into AIndices (row by row, width AWidth), honouring interlacing.
void ReadIndices(GifFileType* AFile, int AWidth, int AHeight, std::vector<GifPixelType>& AIndices) {
  // For interlaced rows at height 10, the passes fill rows 0, 8, 4, 2, 6, then 1, 3, 5, 7, 9.
  AIndices.assign(static_cast<std::size_t>(AWidth) * AHeight, 0);
  auto readRow = [&](int ARow) {
    if (DGifGetLine(AFile, AIndices.data() + static_cast<std::size_t>(ARow) * AWidth, AWidth) == GIF_ERROR)
      RaiseCode(AFile->Error);
  };
  if (!AFile->Image.Interlace) {
    for (int y = 0; y < AHeight; ++y) readRow(y);
    return;
  }
  for (const auto& [first, step] : kInterlacePasses)
    for (int y = first; y < AHeight; y += step) readRow(y);
}

// Masks to the low 24 bits, so colours that differ only above them compare equal.
std::uint32_t Key(TColor AColor) { return static_cast<std::uint32_t>(AColor) & 0xFFFFFF; }

// The palette of a picture and the index of each pixel.
struct TQuantized {
  std::vector<GifColorType> Palette;
  std::vector<GifPixelType> Indices;
  int Transparent = -1;
};

// Rounds each channel to the nearest level and orders the index as FixedPalette's loops do: (r × 7
// + g) × 6 + b. For white, the levels are 5, 6, 5, giving 251, the last entry.
int FixedIndex(TColor AColor) {
  auto level = [](int AChannel, int ALevels) { return (AChannel * (ALevels - 1) + 127) / 255; };
  return (level(GetRValue(AColor), kRedLevels) * kGreenLevels + level(GetGValue(AColor), kGreenLevels)) *
             kBlueLevels +
         level(GetBValue(AColor), kBlueLevels);
}

std::vector<GifColorType> FixedPalette() {
  std::vector<GifColorType> palette;
  // Scales a level back to 0..255. For example, green level 3 gives 3 × 255 / 6 = 127.
  auto value = [](int ALevel, int ALevels) { return static_cast<GifByteType>(ALevel * 255 / (ALevels - 1)); };
  for (int r = 0; r < kRedLevels; ++r)
    for (int g = 0; g < kGreenLevels; ++g)
      for (int b = 0; b < kBlueLevels; ++b)
        palette.push_back({value(r, kRedLevels), value(g, kGreenLevels), value(b, kBlueLevels)});
  return palette;
}

// The first pass collects distinct opaque colours. The second writes indices into the palette the
// first pass decided.
void Quantize(const TBitmap& ABitmap, const std::optional<TColor>& ATransparent, TQuantized& AResult) {
  const int w = ABitmap.Width();
  const int h = ABitmap.Height();
  auto isTransparent = [&](int x, int y) {
    return ABitmap.Alpha(x, y) < kOpaqueFrom || (ATransparent && Key(ABitmap.Pixels(x, y)) == Key(*ATransparent));
  };
  bool anyTransparent = false;
  std::map<std::uint32_t, int> exact;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (isTransparent(x, y)) {
        anyTransparent = true;
        continue;
      }
      // Stops adding once past 256 entries, which is enough to know the exact palette will not
      // fit.
      if (exact.size() <= kMaxColours) exact.emplace(Key(ABitmap.Pixels(x, y)), 0);
    }
  // room is 256, or 255 when one entry must be kept for transparency.
  const int room = kMaxColours - (anyTransparent ? 1 : 0);
  const bool useExact = static_cast<int>(exact.size()) <= room;
  if (useExact) {
    int index = 0;
    // The map orders exact colours by key, so the palette is in ascending key order.
    for (auto& [key, slot] : exact) {
      slot = index++;
      const TColor c = static_cast<TColor>(key);
      AResult.Palette.push_back({GetRValue(c), GetGValue(c), GetBValue(c)});
    }
  } else {
    AResult.Palette = FixedPalette();
  }
  if (anyTransparent) {
    // The transparent entry goes after the colours, so it never shares an index with one.
    AResult.Transparent = static_cast<int>(AResult.Palette.size());
    AResult.Palette.push_back({0, 0, 0});
  }
  // The encoder wants a power of two of at least 2 entries.
  std::size_t size = 2;
  while (size < AResult.Palette.size()) size *= 2;
  AResult.Palette.resize(size, GifColorType{0, 0, 0});
  AResult.Indices.resize(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int index;
      if (isTransparent(x, y))
        index = AResult.Transparent;
      else if (useExact)
        index = exact.at(Key(ABitmap.Pixels(x, y)));
      else
        index = FixedIndex(ABitmap.Pixels(x, y));
      AResult.Indices[static_cast<std::size_t>(y) * w + x] = static_cast<GifPixelType>(index);
    }
}

// Closes the encoder on early exits; its error is ignored there.
struct TEncoderCloser {
  void operator()(GifFileType* AFile) const {
    int error = 0;
    EGifCloseFile(AFile, &error);
  }
};
using TEncoder = std::unique_ptr<GifFileType, TEncoderCloser>;

struct TMapFree {
  void operator()(ColorMapObject* AMap) const { GifFreeMapObject(AMap); }
};

}  // namespace

// Decodes only the first image. Its transparent index comes from the last graphics control
// extension before it. Reaching the terminator first is an error.
void TGIFImage::LoadFromStream(TStream& AStream) {
  const std::int64_t available = AStream.Size() - AStream.Position();
  if (available > kMaxBytes) Raise("file too large");
  const std::string data = AStream.ReadBytesAsString(available);
  TMemoryReader reader{&data, 0};
  int error = 0;
  // reader is declared before file, so it outlives the decoder that reads through it.
  TDecoder file(DGifOpen(&reader, ReadFromMemory, &error));
  if (!file) RaiseCode(error);
  int transparent = -1;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(file.get(), &record) == GIF_ERROR) RaiseCode(file->Error);
    if (record == TERMINATE_RECORD_TYPE) Raise(kNoImage);
    if (record == EXTENSION_RECORD_TYPE) {
      const int found = ReadExtension(file.get());
      if (found >= 0) transparent = found;
      continue;
    }
    // Other record types loop round to the next record.
    if (record == IMAGE_DESC_RECORD_TYPE) break;
  }
  if (DGifGetImageDesc(file.get()) == GIF_ERROR) RaiseCode(file->Error);
  const GifImageDesc& desc = file->Image;
  // The size is checked before any pixel buffer is allocated.
  CheckGraphicSize(desc.Width, desc.Height);
  // A local colour map takes precedence over the global one.
  const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : file->SColorMap;
  if (map == nullptr) RaiseCode(D_GIF_ERR_NO_COLOR_MAP);
  std::vector<GifPixelType> indices;
  ReadIndices(file.get(), desc.Width, desc.Height, indices);

  TBitmap bitmap;
  bitmap.SetPixelFormat(pf32bit);
  bitmap.SetSize(desc.Width, desc.Height);
  for (int y = 0; y < desc.Height; ++y)
    for (int x = 0; x < desc.Width; ++x) {
      const int index = indices[static_cast<std::size_t>(y) * desc.Width + x];
      // Transparent pixels become black with alpha 0.
      if (index == transparent) {
        bitmap.SetPixels(x, y, clBlack);
        bitmap.SetAlpha(x, y, 0);
        continue;
      }
      if (index >= map->ColorCount) continue;  // an index beyond the palette stays black
      const GifColorType& c = map->Colors[index];
      bitmap.SetPixels(x, y, RGB(c.Red, c.Green, c.Blue));
    }
  FBitmap.TakePixels(bitmap);
  SetTransparent(transparent >= 0);
}

// Encodes into a string first and writes the stream only after the whole image succeeds, so a
// failure leaves the stream untouched.
void TGIFImage::SaveToStream(TStream& AStream) const {
  if (FBitmap.Empty()) Raise(kEmptyPicture);
  TQuantized quantized;
  Quantize(FBitmap, FTransparentColor, quantized);
  std::string out;
  int error = 0;
  {
    TEncoder file(EGifOpen(&out, WriteToString, &error));
    if (!file) RaiseCode(error);
    std::unique_ptr<ColorMapObject, TMapFree> map(
        GifMakeMapObject(static_cast<int>(quantized.Palette.size()), quantized.Palette.data()));
    if (!map) RaiseCode(E_GIF_ERR_NOT_ENOUGH_MEM);
    // True selects GIF89, which carries the graphics control extension.
    EGifSetGifVersion(file.get(), true);
    const int w = FBitmap.Width();
    const int h = FBitmap.Height();
    if (EGifPutScreenDesc(file.get(), w, h, map->BitsPerPixel, 0, map.get()) == GIF_ERROR) RaiseCode(file->Error);
    if (quantized.Transparent >= 0) {
      // Sets the transparency flag, a zero delay and the transparent index, the layout
      // ReadExtension reads.
      const GifByteType control[4] = {0x01, 0, 0, static_cast<GifByteType>(quantized.Transparent)};
      if (EGifPutExtension(file.get(), GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_ERROR) RaiseCode(file->Error);
    }
    // Writes an image that covers the whole screen, is not interlaced, and has no local colour
    // map.
    if (EGifPutImageDesc(file.get(), 0, 0, w, h, false, nullptr) == GIF_ERROR) RaiseCode(file->Error);
    for (int y = 0; y < h; ++y)
      if (EGifPutLine(file.get(), quantized.Indices.data() + static_cast<std::size_t>(y) * w, w) == GIF_ERROR)
        RaiseCode(file->Error);
    // Released first so the closer does not close it again. Closing writes the trailer into out,
    // and its error is raised rather than ignored.
    GifFileType* raw = file.release();
    if (EGifCloseFile(raw, &error) == GIF_ERROR) RaiseCode(error);
  }
  AStream.WriteText(out);
}

// Assigning from itself does nothing. Any other graphic is drawn into a 32-bit bitmap. Only a
// bitmap source supplies a transparent colour; otherwise FTransparentColor keeps its value. Other
// sources go to the base class.
void TGIFImage::Assign(const TPersistent* Source) {
  if (const auto* gif = dynamic_cast<const TGIFImage*>(Source)) {
    if (gif == this) return;
    FBitmap.Assign(&gif->FBitmap);
    FTransparentColor = gif->FTransparentColor;
    SetTransparent(gif->Transparent());
    return;
  }
  if (const auto* graphic = dynamic_cast<const TGraphic*>(Source)) {
    TBitmap drawn;
    graphic->DrawTo(drawn);
    FBitmap.Assign(&drawn);
    FBitmap.SetPixelFormat(pf32bit);
    const auto* bitmap = dynamic_cast<const TBitmap*>(Source);
    if (bitmap != nullptr && bitmap->Transparent()) FTransparentColor = bitmap->TransparentColor();
    SetTransparent(graphic->Transparent());
    return;
  }
  inherited::Assign(Source);
}

// An empty value also switches transparency off.
void TGIFImage::SetTransparentColor(std::optional<TColor> AColor) {
  FTransparentColor = AColor;
  SetTransparent(AColor.has_value());
}

}  // namespace korvella
