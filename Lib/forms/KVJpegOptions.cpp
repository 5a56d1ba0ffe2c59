// JPEG options and the JPEG file writer.
#include "Lib/forms/KVJpegOptions.h"

#include <memory>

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

void ToJPEGFile(const TGraphic& AGraphic, const std::string& AFileName, const TKVJpegOptions* AOptions) {
  auto jpeg = std::make_unique<TJPEGImage>();
  if (const auto* source = dynamic_cast<const TJPEGImage*>(&AGraphic)) {
    jpeg->Assign(source);
    if (AOptions != nullptr) jpeg->Assign(AOptions);
    jpeg->SaveToFile(AFileName);
    return;
  }
  if (AOptions != nullptr) jpeg->Assign(AOptions);
  jpeg->Assign(&AGraphic);
  jpeg->Compress();
  jpeg->SaveToFile(AFileName);
}

}  // namespace korvella
