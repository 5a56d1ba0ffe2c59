// JPEG decoding and encoding on libjpeg. The library reports errors through a callback that must not return; ours
// jumps back to the call that started the work, which turns the message into an exception. Between that call and
// the jump only plain C data lives on the stack, so no destructor is skipped.
//
// A picture is decoded as it is shown: CMYK and YCCK files (print work, some cameras) become RGB, and the rotation or
// mirroring a camera notes in the file's EXIF orientation is applied to the pixels, as browsers apply it to the
// file's own bytes, so that the picture's size and every point of it are the ones the user sees.
#include "platform/graphics/JpegImage.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>
// The library's header needs the standard I/O declarations first.
#include <jpeglib.h>

#include "platform/rtl/Streams.h"

namespace korvella {

namespace {

constexpr const char* kJpegPrefix = "JPEG error: ";
constexpr const char* kEncodeFailed = "JPEG error: cannot encode an empty picture";
// A progressive file may have any number of scans; each costs a pass over the image. Beyond this it is an attack.
constexpr int kMaxScans = 500;
constexpr int kMaxBytes = 1 << 30;
constexpr int kExifMarker = JPEG_APP0 + 1;
constexpr unsigned kMaxMarkerBytes = 0xFFFF;
constexpr std::string_view kExifHeader{"Exif\0\0", 6};
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

// How a stored pixel reaches the shown picture, for each EXIF orientation (1 to 8): whether width and height trade
// places, and where the shown pixel (x, y) lies in the stored picture of AWidth x AHeight.
struct TOrientation {
  bool Transposed;
  void (*Source)(int AX, int AY, int AWidth, int AHeight, int& VX, int& VY);
};
constexpr std::array<TOrientation, 9> kOrientations{{
    {false, [](int x, int y, int, int, int& sx, int& sy) { sx = x, sy = y; }},
    {false, [](int x, int y, int, int, int& sx, int& sy) { sx = x, sy = y; }},
    {false, [](int x, int y, int w, int, int& sx, int& sy) { sx = w - 1 - x, sy = y; }},
    {false, [](int x, int y, int w, int h, int& sx, int& sy) { sx = w - 1 - x, sy = h - 1 - y; }},
    {false, [](int x, int y, int, int h, int& sx, int& sy) { sx = x, sy = h - 1 - y; }},
    {true, [](int x, int y, int, int, int& sx, int& sy) { sx = y, sy = x; }},
    {true, [](int x, int y, int, int h, int& sx, int& sy) { sx = y, sy = h - 1 - x; }},
    {true, [](int x, int y, int w, int h, int& sx, int& sy) { sx = w - 1 - y, sy = h - 1 - x; }},
    {true, [](int x, int y, int w, int, int& sx, int& sy) { sx = w - 1 - y, sy = x; }},
}};

// The orientation an EXIF block notes (1 when it notes none or cannot be read). AData is the marker's contents:
// "Exif\0\0", then a TIFF header and its first directory.
int ExifOrientation(std::string_view AData) {
  if (!AData.starts_with(kExifHeader)) return 1;
  const std::string_view tiff = AData.substr(kExifHeader.size());
  if (tiff.size() < 8) return 1;
  const bool little = tiff.substr(0, 2) == "II";
  if (!little && tiff.substr(0, 2) != "MM") return 1;
  auto u16 = [&](std::size_t AAt) -> std::uint16_t {
    const auto b0 = static_cast<unsigned char>(tiff[AAt]), b1 = static_cast<unsigned char>(tiff[AAt + 1]);
    return little ? static_cast<std::uint16_t>(b0 | b1 << 8) : static_cast<std::uint16_t>(b1 | b0 << 8);
  };
  auto u32 = [&](std::size_t AAt) -> std::uint32_t {
    return little ? (u16(AAt) | static_cast<std::uint32_t>(u16(AAt + 2)) << 16)
                  : (static_cast<std::uint32_t>(u16(AAt)) << 16 | u16(AAt + 2));
  };
  const std::uint32_t directory = u32(4);
  if (directory > tiff.size() - 2) return 1;
  const std::uint16_t entries = u16(directory);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t at = directory + 2 + std::size_t{12} * i;
    if (at + 12 > tiff.size()) return 1;
    if (u16(at) != kOrientationTag) continue;
    const std::uint16_t value = u16(at + 8);
    return u16(at + 2) == kShortType && value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

// ABitmap (24-bit) as shown under the EXIF orientation AOrientation.
void Orient(TBitmap& ABitmap, int AOrientation) {
  if (AOrientation <= 1) return;
  const TOrientation& orientation = kOrientations[static_cast<std::size_t>(AOrientation)];
  const int width = ABitmap.Width();
  const int height = ABitmap.Height();
  TBitmap shown;
  shown.SetPixelFormat(pf24bit);
  if (orientation.Transposed)
    shown.SetSize(height, width);
  else
    shown.SetSize(width, height);
  for (int y = 0; y < shown.Height(); ++y) {
    std::uint8_t* row = shown.ScanLine(y);
    for (int x = 0; x < shown.Width(); ++x) {
      int sx = 0;
      int sy = 0;
      orientation.Source(x, y, width, height, sx, sy);
      std::memcpy(row + 3 * x, ABitmap.ScanLine(sy) + 3 * sx, 3);
    }
  }
  ABitmap.TakePixels(shown);
}

// One row of CMYK samples as blue, green, red. Files that carry the marker of the best-known print software (and
// every YCCK file, which only it writes) hold the samples inverted, as it writes them.
void CMYKToBGR(const std::uint8_t* ACMYK, std::uint8_t* ABGR, int AWidth, bool AInverted) {
  for (int x = 0; x < AWidth; ++x, ACMYK += 4, ABGR += 3) {
    const int k = AInverted ? ACMYK[3] : 255 - ACMYK[3];
    for (int channel = 0; channel < 3; ++channel) {
      const int ink = AInverted ? ACMYK[channel] : 255 - ACMYK[channel];
      ABGR[2 - channel] = static_cast<std::uint8_t>((ink * k + 127) / 255);
    }
  }
}

struct TJpegErrorManager {
  jpeg_error_mgr Public;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

[[noreturn]] void FailJump(j_common_ptr AInfo) {
  auto* manager = reinterpret_cast<TJpegErrorManager*>(AInfo->err);
  (*AInfo->err->format_message)(AInfo, manager->Message);
  std::longjmp(manager->Jump, 1);
}

void ErrorExit(j_common_ptr AInfo) { FailJump(AInfo); }

// Warnings (premature end of data, corrupt entropy data) are errors here: a damaged picture is refused, not shown
// half grey.
void EmitMessage(j_common_ptr AInfo, int ALevel) {
  if (ALevel < 0) FailJump(AInfo);
}

void OutputMessage(j_common_ptr) {}

void LimitScans(j_common_ptr AInfo) {
  if (!AInfo->is_decompressor) return;
  auto* info = reinterpret_cast<j_decompress_ptr>(AInfo);
  if (info->input_scan_number > kMaxScans) {
    auto* manager = reinterpret_cast<TJpegErrorManager*>(AInfo->err);
    std::snprintf(manager->Message, sizeof manager->Message, "too many scans");
    std::longjmp(manager->Jump, 1);
  }
}

void InstallErrorManager(TJpegErrorManager& AManager) {
  jpeg_std_error(&AManager.Public);
  AManager.Public.error_exit = ErrorExit;
  AManager.Public.emit_message = EmitMessage;
  AManager.Public.output_message = OutputMessage;
  AManager.Message[0] = '\0';
}

[[noreturn]] void Raise(const char* AMessage) { throw EInvalidGraphic(std::string(kJpegPrefix) + AMessage); }

// What the decoder found before it needs memory for the pixels: the stored size and how it is shown.
struct TJpegHeader {
  int Width = 0;
  int Height = 0;
  int Orientation = 1;
  // The size as shown.
  int ShownWidth() const { return kOrientations[static_cast<std::size_t>(Orientation)].Transposed ? Height : Width; }
  int ShownHeight() const { return kOrientations[static_cast<std::size_t>(Orientation)].Transposed ? Width : Height; }
};

// The decoder in two calls: Start reads the header (the caller checks the size and sizes the bitmap), Finish reads
// the rows into it. Returns false with the message in AManager when the library failed.
class TJpegDecoder {
 public:
  TJpegDecoder(const std::string& AData, bool ASmoothing, bool AFast) {
    InstallErrorManager(FManager);
    FInfo.err = &FManager.Public;
    FProgress.progress_monitor = LimitScans;
    FData = &AData;
    FSmoothing = ASmoothing;
    FFast = AFast;
  }
  ~TJpegDecoder() {
    if (FCreated) jpeg_destroy_decompress(&FInfo);
  }
  TJpegDecoder(const TJpegDecoder&) = delete;
  TJpegDecoder& operator=(const TJpegDecoder&) = delete;

  bool Start(TJpegHeader& AHeader) {
    if (setjmp(FManager.Jump) != 0) return false;
    jpeg_create_decompress(&FInfo);
    FCreated = true;
    FInfo.progress = &FProgress;
    jpeg_mem_src(&FInfo, reinterpret_cast<const unsigned char*>(FData->data()),
                 static_cast<unsigned long>(FData->size()));
    jpeg_save_markers(&FInfo, kExifMarker, kMaxMarkerBytes);
    jpeg_read_header(&FInfo, TRUE);
    FCMYK = FInfo.jpeg_color_space == JCS_CMYK || FInfo.jpeg_color_space == JCS_YCCK;
    FInverted = FInfo.saw_Adobe_marker;
    FInfo.out_color_space = FCMYK ? JCS_CMYK : JCS_EXT_BGR;
    FInfo.do_fancy_upsampling = FSmoothing ? TRUE : FALSE;
    FInfo.do_block_smoothing = FSmoothing ? TRUE : FALSE;
    FInfo.dct_method = FFast ? JDCT_IFAST : JDCT_ISLOW;
    AHeader.Width = static_cast<int>(FInfo.image_width);
    AHeader.Height = static_cast<int>(FInfo.image_height);
    for (jpeg_saved_marker_ptr marker = FInfo.marker_list; marker != nullptr; marker = marker->next)
      if (marker->marker == kExifMarker) {
        AHeader.Orientation = ExifOrientation(
            std::string_view(reinterpret_cast<const char*>(marker->data), marker->data_length));
        break;
      }
    return true;
  }

  // ACMYKRow: room for one row of four samples a pixel, for a CMYK or YCCK file.
  bool Finish(TBitmap& ABitmap, std::uint8_t* ACMYKRow) {
    if (setjmp(FManager.Jump) != 0) return false;
    jpeg_start_decompress(&FInfo);
    while (FInfo.output_scanline < FInfo.output_height) {
      std::uint8_t* target = ABitmap.ScanLine(static_cast<int>(FInfo.output_scanline));
      JSAMPROW row = FCMYK ? ACMYKRow : target;
      jpeg_read_scanlines(&FInfo, &row, 1);
      if (FCMYK) CMYKToBGR(ACMYKRow, target, ABitmap.Width(), FInverted);
    }
    jpeg_finish_decompress(&FInfo);
    return true;
  }

  bool CMYK() const { return FCMYK; }

  const char* Message() const { return FManager.Message; }

 private:
  TJpegErrorManager FManager;
  jpeg_decompress_struct FInfo{};
  jpeg_progress_mgr FProgress{};
  const std::string* FData = nullptr;
  bool FCreated = false;
  bool FSmoothing = true;
  bool FFast = true;
  bool FCMYK = false;
  bool FInverted = false;
};

// Row AY of ABitmap (32-bit or black and white) as blue, green, red, transparent parts laid on white.
void OpaqueRow(const TBitmap& ABitmap, int AY, std::uint8_t* ARow) {
  for (int x = 0; x < ABitmap.Width(); ++x) {
    const TColor c = ABitmap.Pixels(x, AY);
    const int a = ABitmap.Alpha(x, AY);
    auto mix = [a](int AChannel) { return static_cast<std::uint8_t>((AChannel * a + 255 * (255 - a)) / 255); };
    ARow[3 * x] = mix(GetBValue(c));
    ARow[3 * x + 1] = mix(GetGValue(c));
    ARow[3 * x + 2] = mix(GetRValue(c));
  }
}

// The encoder: one call that leaves the file in memory the library allocated, freed by the destructor.
class TJpegEncoder {
 public:
  TJpegEncoder() {
    InstallErrorManager(FManager);
    FInfo.err = &FManager.Public;
  }
  ~TJpegEncoder() {
    if (FCreated) jpeg_destroy_compress(&FInfo);
    std::free(FBuffer);
  }
  TJpegEncoder(const TJpegEncoder&) = delete;
  TJpegEncoder& operator=(const TJpegEncoder&) = delete;

  // ARow: room for one row of blue, green, red, for a bitmap that is not 24-bit.
  bool Encode(const TBitmap& ABitmap, int AQuality, bool AProgressive, bool AFast, std::uint8_t* ARow) {
    if (setjmp(FManager.Jump) != 0) return false;
    jpeg_create_compress(&FInfo);
    FCreated = true;
    jpeg_mem_dest(&FInfo, &FBuffer, &FSize);
    FInfo.image_width = static_cast<JDIMENSION>(ABitmap.Width());
    FInfo.image_height = static_cast<JDIMENSION>(ABitmap.Height());
    FInfo.input_components = 3;
    FInfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&FInfo);
    jpeg_set_quality(&FInfo, AQuality, TRUE);
    FInfo.dct_method = AFast ? JDCT_IFAST : JDCT_ISLOW;
    FInfo.optimize_coding = AFast ? FALSE : TRUE;
    if (AProgressive) jpeg_simple_progression(&FInfo);
    jpeg_start_compress(&FInfo, TRUE);
    while (FInfo.next_scanline < FInfo.image_height) {
      const int y = static_cast<int>(FInfo.next_scanline);
      // The library does not write through the row pointer.
      JSAMPROW row = ABitmap.PixelFormat() == pf24bit ? const_cast<JSAMPROW>(ABitmap.ScanLine(y)) : ARow;
      if (row == ARow) OpaqueRow(ABitmap, y, ARow);
      jpeg_write_scanlines(&FInfo, &row, 1);
    }
    jpeg_finish_compress(&FInfo);
    return true;
  }

  std::string Result() const { return std::string(reinterpret_cast<const char*>(FBuffer), FSize); }
  const char* Message() const { return FManager.Message; }

 private:
  TJpegErrorManager FManager;
  jpeg_compress_struct FInfo{};
  unsigned char* FBuffer = nullptr;
  unsigned long FSize = 0;
  bool FCreated = false;
};

// The pixels of any graphic, encoded straight from the bitmap that holds them (transparent parts laid on white),
// without a copy of the picture; a graphic that holds none is drawn first.
std::string EncodeGraphic(const TGraphic& AGraphic, int AQuality, bool AProgressive, bool AFast) {
  if (AGraphic.Empty()) throw EInvalidGraphic(kEncodeFailed);
  TBitmap drawn;
  const TBitmap* bitmap = AGraphic.PixelsBitmap();
  if (bitmap == nullptr) {
    AGraphic.DrawTo(drawn);
    bitmap = &drawn;
  }
  std::vector<std::uint8_t> row(std::size_t{3} * static_cast<std::size_t>(bitmap->Width()));
  TJpegEncoder encoder;
  if (!encoder.Encode(*bitmap, AQuality, AProgressive, AFast, row.data())) Raise(encoder.Message());
  return encoder.Result();
}

// A 24-bit copy of any graphic, transparent parts laid on white.
void DrawOpaque(const TGraphic& AGraphic, TBitmap& AResult) {
  TBitmap drawn;
  const TBitmap* bitmap = AGraphic.PixelsBitmap();
  if (bitmap == nullptr) {
    AGraphic.DrawTo(drawn);
    bitmap = &drawn;
  }
  TBitmap result;
  result.SetSize(bitmap->Width(), bitmap->Height());
  for (int y = 0; y < bitmap->Height(); ++y) OpaqueRow(*bitmap, y, result.ScanLine(y));
  AResult.TakePixels(result);
}

}  // namespace

void TJPEGImage::SetCompressionQuality(int AValue) {
  FQuality = std::clamp(AValue, 1, 100);
  Changed();
}

void TJPEGImage::LoadFromStream(TStream& AStream) {
  const std::int64_t available = AStream.Size() - AStream.Position();
  if (available > kMaxBytes) Raise("file too large");
  std::string data = AStream.ReadBytesAsString(available);
  TJpegDecoder decoder(data, FSmoothing, FPerformance == jpBestSpeed);
  TJpegHeader header;
  if (!decoder.Start(header)) Raise(decoder.Message());
  CheckGraphicSize(header.ShownWidth(), header.ShownHeight());
  TBitmap bitmap;
  bitmap.SetSize(header.Width, header.Height);
  std::vector<std::uint8_t> cmykRow(decoder.CMYK() ? std::size_t{4} * static_cast<std::size_t>(header.Width) : 0);
  if (!decoder.Finish(bitmap, cmykRow.data())) Raise(decoder.Message());
  Orient(bitmap, header.Orientation);
  FBitmap.TakePixels(bitmap);
  FData = std::move(data);
  Changed();
}

void TJPEGImage::SaveToStream(TStream& AStream) const {
  if (!FData.empty()) {
    AStream.WriteText(FData);
    return;
  }
  AStream.WriteText(EncodeGraphic(FBitmap, FQuality, FProgressive, FPerformance == jpBestSpeed));
}

void TJPEGImage::Compress() {
  FData = EncodeGraphic(FBitmap, FQuality, FProgressive, FPerformance == jpBestSpeed);
  Changed();
}

void WriteGraphicAsJPEG(const TGraphic& AGraphic, TStream& AStream, int AQuality, bool AProgressive,
                        TJPEGPerformance APerformance) {
  AStream.WriteText(EncodeGraphic(AGraphic, std::clamp(AQuality, 1, 100), AProgressive, APerformance == jpBestSpeed));
}

void TJPEGImage::DrawTo(TBitmap& ADest) const { FBitmap.DrawTo(ADest); }

void TJPEGImage::Assign(const TPersistent* Source) {
  if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(Source)) {
    if (jpeg == this) return;
    FBitmap.Assign(&jpeg->FBitmap);
    FData = jpeg->FData;
    FQuality = jpeg->FQuality;
    FPerformance = jpeg->FPerformance;
    FProgressive = jpeg->FProgressive;
    FSmoothing = jpeg->FSmoothing;
    Changed();
    return;
  }
  if (const auto* graphic = dynamic_cast<const TGraphic*>(Source)) {
    TBitmap opaque;
    DrawOpaque(*graphic, opaque);
    FBitmap.TakePixels(opaque);
    FData.clear();
    Changed();
    return;
  }
  inherited::Assign(Source);
}

}  // namespace korvella
