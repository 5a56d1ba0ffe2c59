// JPEG decoding and encoding on libjpeg. The library reports errors through a callback that must not return; ours
// jumps back to the call that started the work, which turns the message into an exception. Between that call and
// the jump only plain C data lives on the stack, so no destructor is skipped.
#include "platform/graphics/JpegImage.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// What the decoder found before it needs memory for the pixels.
struct TJpegHeader {
  int Width = 0;
  int Height = 0;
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
    jpeg_read_header(&FInfo, TRUE);
    FInfo.out_color_space = JCS_EXT_BGR;
    FInfo.do_fancy_upsampling = FSmoothing ? TRUE : FALSE;
    FInfo.do_block_smoothing = FSmoothing ? TRUE : FALSE;
    FInfo.dct_method = FFast ? JDCT_IFAST : JDCT_ISLOW;
    AHeader.Width = static_cast<int>(FInfo.image_width);
    AHeader.Height = static_cast<int>(FInfo.image_height);
    return true;
  }

  bool Finish(TBitmap& ABitmap) {
    if (setjmp(FManager.Jump) != 0) return false;
    jpeg_start_decompress(&FInfo);
    while (FInfo.output_scanline < FInfo.output_height) {
      JSAMPROW row = ABitmap.ScanLine(static_cast<int>(FInfo.output_scanline));
      jpeg_read_scanlines(&FInfo, &row, 1);
    }
    jpeg_finish_decompress(&FInfo);
    return true;
  }

  const char* Message() const { return FManager.Message; }

 private:
  TJpegErrorManager FManager;
  jpeg_decompress_struct FInfo{};
  jpeg_progress_mgr FProgress{};
  const std::string* FData = nullptr;
  bool FCreated = false;
  bool FSmoothing = true;
  bool FFast = true;
};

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

  bool Encode(const TBitmap& ABitmap, int AQuality, bool AProgressive, bool AFast) {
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
      // The library does not write through the row pointer.
      JSAMPROW row = const_cast<JSAMPROW>(ABitmap.ScanLine(static_cast<int>(FInfo.next_scanline)));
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

// A 24-bit copy of any graphic, transparent parts laid on white.
void DrawOpaque(const TGraphic& AGraphic, TBitmap& AResult) {
  TBitmap drawn;
  AGraphic.DrawTo(drawn);
  TBitmap& result = AResult;
  result.SetPixelFormat(pf24bit);
  result.SetSize(drawn.Width(), drawn.Height());
  for (int y = 0; y < drawn.Height(); ++y)
    for (int x = 0; x < drawn.Width(); ++x) {
      const TColor c = drawn.Pixels(x, y);
      const int a = drawn.Alpha(x, y);
      auto mix = [a](int AChannel) { return static_cast<std::uint8_t>((AChannel * a + 255 * (255 - a)) / 255); };
      result.SetPixels(x, y, RGB(mix(GetRValue(c)), mix(GetGValue(c)), mix(GetBValue(c))));
    }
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
  CheckGraphicSize(header.Width, header.Height);
  TBitmap bitmap;
  bitmap.SetSize(header.Width, header.Height);
  if (!decoder.Finish(bitmap)) Raise(decoder.Message());
  FBitmap.Assign(&bitmap);
  FData = std::move(data);
  Changed();
}

void TJPEGImage::SaveToStream(TStream& AStream) const {
  if (!FData.empty()) {
    AStream.WriteText(FData);
    return;
  }
  TJPEGImage copy;
  copy.Assign(this);
  copy.Compress();
  AStream.WriteText(copy.FData);
}

void TJPEGImage::Compress() {
  if (FBitmap.Empty()) throw EInvalidGraphic(kEncodeFailed);
  TJpegEncoder encoder;
  if (!encoder.Encode(FBitmap, FQuality, FProgressive, FPerformance == jpBestSpeed)) Raise(encoder.Message());
  FData = encoder.Result();
  Changed();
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
    FBitmap.Assign(&opaque);
    FData.clear();
    Changed();
    return;
  }
  inherited::Assign(Source);
}

}  // namespace korvella
