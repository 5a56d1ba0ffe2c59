// The MPEG movie: an OBJECT (or an EMBED that starts on its own when asked) whose data is a file of the files folder.
#pragma once

#include <memory>

#include "Lib/controls/KVCompObject.h"
#include "Lib/core/KVFileReference.h"

namespace korvella {

class TKVMPEG : public TKVCustomObject {
 public:
  KV_CLASS(TKVMPEG, TKVCustomObject)
  TKVFileReference* MPEGFile() const noexcept { return FMPEGFile.get(); }
  // Assigns the reference (which runs DoFileReferenceChange).
  void SetMPEGFile(const TKVFileReference* AValue);
  bool AutoStart() const noexcept { return FAutoStart; }
  // Stores a changed value and sets the refresh flag.
  void SetAutoStart(bool AValue);
  // Outside design mode: the code base becomes the files URL, the data and the EMBED source the file's location
  // relative to it; the refresh flag is set.
  void DoFileReferenceChange(TKVFileReference* AReference);
  // The EMBED element with its source and AUTOSTART.
  TOwned<TKVHTMLTag> RenderInnerHTML(TKVHTMLTag* ATag) override;

  KV_PUBLISHED_READONLY(MPEGFile, MPEGFile)
  KV_PUBLISHED_VAR(Archive)
  KV_PUBLISHED_PROP(AutoStart, AutoStart, SetAutoStart)
  KV_PUBLISHED_VAR(ClassID)
  KV_PUBLISHED_VAR(CodeBase)
  KV_PUBLISHED_VAR(CodeType)
  KV_PUBLISHED_VAR(Data)
  KV_PUBLISHED_VAR(Declare)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_VAR(ObjectType)
  KV_PUBLISHED_VAR(PluginsPage)
  KV_PUBLISHED_VAR(RenderEMBED)
  KV_PUBLISHED_VAR(StandBy)

 protected:
  // RenderEMBED false, AutoStart false; a change of the file reference runs DoFileReferenceChange.
  void InitControl() override;

 private:
  std::unique_ptr<TKVFileReference> FMPEGFile = std::make_unique<TKVFileReference>();
  bool FAutoStart = false;
};

}  // namespace korvella
