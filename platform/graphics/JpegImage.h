// The JPEG picture: decoded into a bitmap with a safe error manager (a corrupt or truncated file is an exception
// with the decoder's message, never an exit), and encoded with its four options.
#pragma once

#include <string>

#include "platform/graphics/Graphics.h"

namespace korvella {

enum TJPEGPerformance { jpBestQuality, jpBestSpeed };

class TJPEGImage : public TGraphic {
 public:
  KV_CLASS(TJPEGImage, TGraphic)
  static constexpr int DefaultQuality = 90;

  int Width() const override { return FBitmap.Width(); }
  int Height() const override { return FBitmap.Height(); }

  // 1 to 100; values outside are brought to the nearest end.
  int CompressionQuality() const { return FQuality; }
  void SetCompressionQuality(int AValue);
  // Best speed uses the fast integer transform when encoding and decoding; best quality the exact one and
  // optimised Huffman tables.
  TJPEGPerformance Performance() const { return FPerformance; }
  void SetPerformance(TJPEGPerformance AValue) {
    FPerformance = AValue;
    Changed();
  }
  bool ProgressiveEncoding() const { return FProgressive; }
  void SetProgressiveEncoding(bool AValue) {
    FProgressive = AValue;
    Changed();
  }
  // Smoothing: block smoothing and smooth upsampling when decoding.
  bool Smoothing() const { return FSmoothing; }
  void SetSmoothing(bool AValue) {
    FSmoothing = AValue;
    Changed();
  }

  // Keeps the file's bytes, which SaveToStream writes back unchanged until the pixels change.
  void LoadFromStream(TStream& AStream) override;
  // The kept bytes; without them (pixels assigned from another graphic) the pixels are encoded first.
  void SaveToStream(TStream& AStream) const override;
  // Encodes the pixels with the options as they are now, replacing the kept bytes.
  void Compress();
  void DrawTo(TBitmap& ADest) const override;
  // From another JPEG image: its pixels, bytes and options; from any other graphic: its pixels (drawn on white
  // where transparent), the kept bytes dropped.
  void Assign(const TPersistent* Source) override;

  // The decoded pixels (24-bit).
  const TBitmap& Bitmap() const { return FBitmap; }
  const TBitmap* PixelsBitmap() const override { return &FBitmap; }
  // The encoded bytes (empty until loaded or compressed).
  const std::string& Data() const { return FData; }

 private:
  TBitmap FBitmap;
  std::string FData;
  int FQuality = DefaultQuality;
  TJPEGPerformance FPerformance = jpBestSpeed;
  bool FProgressive = false;
  bool FSmoothing = true;
};

// Writes AGraphic's pixels (transparent parts laid on white) to AStream as a JPEG file of the quality, progression
// and speed given, straight from the bitmap that holds them: no copy of the picture is made.
void WriteGraphicAsJPEG(const TGraphic& AGraphic, TStream& AStream, int AQuality, bool AProgressive,
                        TJPEGPerformance APerformance);

}  // namespace korvella
