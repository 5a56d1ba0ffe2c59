// The demonstration application's attachment form, laid out in forms/DemoAttachForm.dfm: the user picks a file,
// Attach sends it, and the form names the file it received with its size and shows it when it is a picture.
#pragma once

#include "Lib/controls/KVCompButton.h"
#include "Lib/controls/KVCompEditFile.h"
#include "Lib/controls/KVCompLabel.h"
#include "Lib/controls/KVExtCtrlsImage.h"
#include "Lib/forms/KVAppForm.h"

namespace korvella::demo {

class TDemoAttachForm : public TKVAppForm {
 public:
  KV_CLASS(TDemoAttachForm, TKVAppForm)
  TKVFile* AttachFile = nullptr;
  TKVButton* AttachButton = nullptr;
  TKVLabel* AttachedLabel = nullptr;
  TKVImage* AttachedImage = nullptr;
  TKVButton* BackButton = nullptr;
  KV_PUBLISHED_FIELD(AttachFile)
  KV_PUBLISHED_FIELD(AttachButton)
  KV_PUBLISHED_FIELD(AttachedLabel)
  KV_PUBLISHED_FIELD(AttachedImage)
  KV_PUBLISHED_FIELD(BackButton)

  // Names the file the upload control kept (or says there is none) and shows it when it is a picture.
  void AttachButtonClick(TObject* Sender);
  KV_PUBLISHED_METHOD(AttachButtonClick)
  // Releases the form: the form under it is shown again.
  void BackButtonClick(TObject* Sender);
  KV_PUBLISHED_METHOD(BackButtonClick)
};

}  // namespace korvella::demo
