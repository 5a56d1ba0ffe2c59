// The MPEG movie (see KVCompMPEG.h).
#include "Lib/controls/KVCompMPEG.h"

#include "Lib/controls/KVCompRendering.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/forms/KVHTMLTag.h"

namespace korvella {

// The OnChange hook means any later Assign into the owned reference recomputes CodeBase and Data.
// The lambda captures this, and the control owns the reference through FMPEGFile.
void TKVMPEG::InitControl() {
  inherited::InitControl();
  RenderEMBED = false;
  FAutoStart = false;
  FMPEGFile->OnChange = [this](TKVFileReference* AReference) { DoFileReferenceChange(AReference); };
}

void TKVMPEG::SetMPEGFile(const TKVFileReference* AValue) {
  // A null value or the control's own reference is ignored. Otherwise Assign copies into the owned
  // reference, and its OnChange runs DoFileReferenceChange.
  if (AValue != nullptr && AValue != FMPEGFile.get()) FMPEGFile->Assign(AValue);
}

void TKVMPEG::SetAutoStart(bool AValue) {
  // The control repaints only when ChangeValue reports that FAutoStart took a new value.
  if (ChangeValue(FAutoStart, AValue)) RepaintControl();
}

void TKVMPEG::DoFileReferenceChange(TKVFileReference* /*AReference*/) {
  // In design mode CodeBase, Data and the EMBED source keep their values.
  if (ComponentState().Contains(csDesigning)) return;
  const IKVControllerSettings* settings = ServerControllerSettings();
  // Without controller settings the code base is empty, so Data is the file location on its own.
  CodeBase = settings != nullptr ? settings->GetFilesURL() : std::string();
  Data = FileLocation(*FMPEGFile);
  SetEmbedSource(Data);
  RepaintControl();
}

TOwned<TKVHTMLTag> TKVMPEG::RenderInnerHTML(TKVHTMLTag* ATag) {
  TOwned<TKVHTMLTag> alone = inherited::RenderInnerHTML(ATag);
  // Without RenderEMBED the inherited element is returned without an AUTOSTART parameter.
  if (!RenderEMBED) return alone;
  // The element the inherited step made: the one returned, or the last of ATag's contents.
  TKVHTMLTag* embed = alone.get();
  // When the inherited step returned nothing, the last element it added to ATag's contents takes
  // the parameter instead.
  if (embed == nullptr && ATag != nullptr && ATag->GetContents().Count() > 0)
    embed = ObjectAs<TKVHTMLTag>(ATag->GetContents().GetHTMLElement(ATag->GetContents().Count() - 1));
  if (embed != nullptr) embed->AddStringParam("AUTOSTART", BoolText(FAutoStart));
  return alone;
}

}  // namespace korvella
