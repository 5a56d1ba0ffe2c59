// JPEG options and the JPEG file writer.
#include "Lib/forms/KVJpegOptions.h"

#include <memory>

#include "platform/rtl/Streams.h"

namespace korvella {

TKVJpegOptions::TKVJpegOptions(int AQuality, TJPEGPerformance APerformance, bool AProgressive, bool ASmoothing)
    : CompressionQuality(AQuality), Performance(APerformance), ProgressiveEncoding(AProgressive),
      Smoothing(ASmoothing) {}

void TKVJpegOptions::AssignTo(TPersistent* Dest) const {
  if (auto* options = dynamic_cast<TKVJpegOptions*>(Dest)) {
    options->CompressionQuality = CompressionQuality;
    options->Performance = Performance;
    options->ProgressiveEncoding = ProgressiveEncoding;
    options->Smoothing = Smoothing;
    return;
  }
  if (auto* jpeg = dynamic_cast<TJPEGImage*>(Dest)) {
    jpeg->SetCompressionQuality(CompressionQuality);
    jpeg->SetPerformance(Performance);
    jpeg->SetProgressiveEncoding(ProgressiveEncoding);
    jpeg->SetSmoothing(Smoothing);
    return;
  }
  inherited::AssignTo(Dest);
}

// The picture is written straight from the pixels it holds, and a JPEG's own bytes as they are: a large picture is
// never copied to be written.
void ToJPEGFile(const TGraphic& AGraphic, const std::string& AFileName, const TKVJpegOptions* AOptions) {
  const auto* source = dynamic_cast<const TJPEGImage*>(&AGraphic);
  TFileStream file(AFileName, fmCreate);
  if (source != nullptr && !source->Data().empty()) return file.WriteText(source->Data());
  int quality = TKVJpegOptions::DefaultQuality;
  bool progressive = false;
  TJPEGPerformance performance = jpBestSpeed;
  if (AOptions != nullptr) {
    quality = AOptions->CompressionQuality;
    progressive = AOptions->ProgressiveEncoding;
    performance = AOptions->Performance;
  } else if (source != nullptr) {
    quality = source->CompressionQuality();
    progressive = source->ProgressiveEncoding();
    performance = source->Performance();
  }
  WriteGraphicAsJPEG(AGraphic, file, quality, progressive, performance);
}

}  // namespace korvella
