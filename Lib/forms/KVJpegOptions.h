// JPEG encoding options of controls that write pictures into the cache, and the writer that applies them.
#pragma once

#include <string>

#include "platform/classes/TypInfo.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/JpegImage.h"

namespace korvella {

KV_ENUM_INFO(TJPEGPerformance, jpBestQuality, jpBestSpeed)

class TKVJpegOptions : public TPersistent {
 public:
  KV_CLASS(TKVJpegOptions, TPersistent)
  static constexpr int DefaultQuality = 90;

  TKVJpegOptions() = default;
  TKVJpegOptions(int AQuality, TJPEGPerformance APerformance, bool AProgressive, bool ASmoothing);

  int CompressionQuality = DefaultQuality;
  TJPEGPerformance Performance = jpBestSpeed;
  bool ProgressiveEncoding = false;
  bool Smoothing = true;

  KV_PUBLISHED_VAR(CompressionQuality)
  KV_PUBLISHED_VAR(Performance)
  KV_PUBLISHED_VAR(ProgressiveEncoding)
  KV_PUBLISHED_VAR(Smoothing)

 protected:
  // To another TKVJpegOptions the four values; to a JPEG image its four settings; else the assignment error.
  void AssignTo(TPersistent* Dest) const override;
};

// Writes AGraphic to AFileName (overwritten) as JPEG: a JPEG image gets the options (when given) and is written
// as it is; any other graphic is encoded anew with them.
void ToJPEGFile(const TGraphic& AGraphic, const std::string& AFileName, const TKVJpegOptions* AOptions);

}  // namespace korvella
