// PNG decoding and encoding on libpng. The library reports errors through a callback that must not return; ours
// records the message and jumps back to the call that started the work (libpng's own jump buffer), which turns it
// into an exception. Between that call and the jump only plain C data lives on the stack.
#include "platform/graphics/PngImage.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/Streams.h"

namespace korvella {

namespace {

constexpr const char* kPngPrefix = "PNG error: ";
constexpr const char* kEmptyPicture = "cannot encode an empty picture";
// Input larger than 1073741824 bytes is refused before any of it is read.
constexpr int kMaxBytes = 1 << 30;
constexpr std::size_t kMessageSize = 200;

// Shared with the C callbacks through libpng's error and I/O pointers. Message holds the last
// error text, and snprintf always ends it with a NUL.
struct TPngState {
  const std::string* Input = nullptr;
  std::size_t Position = 0;
  std::string* Output = nullptr;
  char Message[kMessageSize] = {};
};

// Never returns to libpng: png_longjmp lands at the setjmp armed in Start, Finish or Encode, which
// then returns false.
[[noreturn]] void ErrorFn(png_structp APng, png_const_charp AMessage) {
  auto* state = static_cast<TPngState*>(png_get_error_ptr(APng));
  std::snprintf(state->Message, kMessageSize, "%s", AMessage != nullptr ? AMessage : "unknown error");
  png_longjmp(APng, 1);
}

// Warnings are dropped, so they neither print nor stop the work.
void WarningFn(png_structp, png_const_charp) {}

void ReadFn(png_structp APng, png_bytep AData, png_size_t ACount) {
  auto* state = static_cast<TPngState*>(png_get_io_ptr(APng));
  // Position never passes the input's size, so the subtraction cannot wrap. Reading past the end
  // raises a libpng error, which ErrorFn turns into this message.
  if (state->Input->size() - state->Position < ACount) png_error(APng, "unexpected end of file");
  std::memcpy(AData, state->Input->data() + state->Position, ACount);
  state->Position += ACount;
}

void WriteFn(png_structp APng, png_bytep AData, png_size_t ACount) {
  static_cast<TPngState*>(png_get_io_ptr(APng))->Output->append(reinterpret_cast<const char*>(AData), ACount);
}

void FlushFn(png_structp) {}

[[noreturn]] void Raise(const char* AMessage) { throw EInvalidGraphic(std::string(kPngPrefix) + AMessage); }

// Reading in two calls: Start reads the header and sets the conversions to 8-bit BGRA, Finish reads the rows into
// a bitmap the caller sized. Each returns false with the message in State when the library failed.
class TPngDecoder {
 public:
  // Only AData's address is kept, so AData must outlive the decoder.
  explicit TPngDecoder(const std::string& AData) {
    FState.Input = &AData;
    FPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, &FState, ErrorFn, WarningFn);
    if (FPng != nullptr) FInfo = png_create_info_struct(FPng);
  }
  // Frees whatever the constructor created; the info pointer is passed only when it exists.
  ~TPngDecoder() { png_destroy_read_struct(&FPng, FInfo != nullptr ? &FInfo : nullptr, nullptr); }
  TPngDecoder(const TPngDecoder&) = delete;
  TPngDecoder& operator=(const TPngDecoder&) = delete;

  bool Start(png_uint_32& AWidth, png_uint_32& AHeight) {
    if (FPng == nullptr || FInfo == nullptr) {
      std::snprintf(FState.Message, kMessageSize, "out of memory");
      return false;
    }
    // Armed in this frame because a longjmp may only land in a frame that is still running. Finish
    // arms it again for the same reason.
    if (setjmp(png_jmpbuf(FPng)) != 0) return false;
    png_set_read_fn(FPng, &FState, ReadFn);
    png_read_info(FPng, FInfo);
    AWidth = png_get_image_width(FPng, FInfo);
    AHeight = png_get_image_height(FPng, FInfo);
    // Together these transforms give each pixel four 8-bit channels in blue, green, red, alpha
    // order. Palette and low-depth grey expand, 16-bit channels drop to 8, grey becomes RGB, and a
    // 0xFF alpha is added when the file has none.
    png_set_expand(FPng);
    png_set_strip_16(FPng);
    png_set_gray_to_rgb(FPng);
    png_set_add_alpha(FPng, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(FPng);
    // Lets png_read_image run every interlace pass itself.
    png_set_interlace_handling(FPng);
    // Applies the transforms to the info, so the row size libpng expects is width times 4 bytes.
    png_read_update_info(FPng, FInfo);
    return true;
  }

  bool Finish(std::vector<png_bytep>& ARows) {
    if (setjmp(png_jmpbuf(FPng)) != 0) return false;
    // Each row pointer must address width times 4 bytes, as the transforms set in Start require.
    png_read_image(FPng, ARows.data());
    png_read_end(FPng, nullptr);
    return true;
  }

  const char* Message() const { return FState.Message; }

 private:
  TPngState FState;
  png_structp FPng = nullptr;
  png_infop FInfo = nullptr;
};

class TPngEncoder {
 public:
  TPngEncoder() {
    FPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, &FState, ErrorFn, WarningFn);
    if (FPng != nullptr) FInfo = png_create_info_struct(FPng);
  }
  ~TPngEncoder() { png_destroy_write_struct(&FPng, FInfo != nullptr ? &FInfo : nullptr); }
  TPngEncoder(const TPngEncoder&) = delete;
  TPngEncoder& operator=(const TPngEncoder&) = delete;

  bool Encode(const TBitmap& ABitmap, std::vector<png_bytep>& ARows, std::string& AOut) {
    if (FPng == nullptr || FInfo == nullptr) {
      std::snprintf(FState.Message, kMessageSize, "out of memory");
      return false;
    }
    // Set before setjmp so that WriteFn has its target as soon as writing starts.
    FState.Output = &AOut;
    if (setjmp(png_jmpbuf(FPng)) != 0) return false;
    png_set_write_fn(FPng, &FState, WriteFn, FlushFn);
    png_set_IHDR(FPng, FInfo, static_cast<png_uint_32>(ABitmap.Width()), static_cast<png_uint_32>(ABitmap.Height()),
                 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(FPng, FInfo);
    // The bitmap holds bytes in blue, green, red, alpha order, so they are swapped to the RGBA
    // order the header declares.
    png_set_bgr(FPng);
    png_write_image(FPng, ARows.data());
    png_write_end(FPng, nullptr);
    return true;
  }

  const char* Message() const { return FState.Message; }

 private:
  TPngState FState;
  png_structp FPng = nullptr;
  png_infop FInfo = nullptr;
};

}  // namespace

void TPNGImage::LoadFromStream(TStream& AStream) {
  const std::int64_t available = AStream.Size() - AStream.Position();
  if (available > kMaxBytes) Raise("file too large");
  const std::string data = AStream.ReadBytesAsString(available);
  TPngDecoder decoder(data);
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  if (!decoder.Start(width, height)) Raise(decoder.Message());
  // The dimensions pass CheckGraphicSize before SetSize allocates any pixels.
  CheckGraphicSize(width, height);
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf32bit);
  bitmap.SetSize(static_cast<int>(width), static_cast<int>(height));
  // The rows point straight into the new bitmap's scan lines, so libpng writes the pixels in
  // place.
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = bitmap.ScanLine(static_cast<int>(y));
  if (!decoder.Finish(rows)) Raise(decoder.Message());
  // The pixels replace FBitmap only after a full decode, so any earlier failure leaves the image
  // unchanged.
  FBitmap.TakePixels(bitmap);
  // Colour-key transparency is off; per-pixel alpha stays in the bitmap's fourth channel.
  SetTransparent(false);
  Changed();
}

void TPNGImage::SaveToStream(TStream& AStream) const {
  if (FBitmap.Empty()) Raise(kEmptyPicture);
  TBitmap copy;
  // Works on a copy, so the const image keeps its own pixel format.
  copy.Assign(&FBitmap);
  copy.SetPixelFormat(pf32bit);
  std::vector<png_bytep> rows(copy.Height());
  for (int y = 0; y < copy.Height(); ++y) rows[y] = copy.ScanLine(y);
  std::string out;
  TPngEncoder encoder;
  // Output collects in out first, so nothing reaches AStream unless the whole encode succeeded.
  if (!encoder.Encode(copy, rows, out)) Raise(encoder.Message());
  AStream.WriteText(out);
}

void TPNGImage::Assign(const TPersistent* Source) {
  if (const auto* graphic = dynamic_cast<const TGraphic*>(Source)) {
    if (graphic == this) return;
    TBitmap drawn;
    // A graphic of any kind is drawn into a bitmap, kept as 32-bit, and takes the source's
    // transparency flag.
    graphic->DrawTo(drawn);
    FBitmap.Assign(&drawn);
    FBitmap.SetPixelFormat(pf32bit);
    SetTransparent(graphic->Transparent());
    Changed();
    return;
  }
  inherited::Assign(Source);
}

}  // namespace korvella
