// The demonstration application's attachment form, laid out in forms/DemoAttachForm.dfm: the user picks a file,
// Attach sends it, and the form names the file it received with its size and shows it when it is a picture. While
// an upload runs, the upload control's status poll says so; a click on the picture shows where it was clicked.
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
  TKVLabel* StatusLabel = nullptr;
  TKVLabel* ClickLabel = nullptr;
  KV_PUBLISHED_FIELD(AttachFile)
  KV_PUBLISHED_FIELD(AttachButton)
  KV_PUBLISHED_FIELD(AttachedLabel)
  KV_PUBLISHED_FIELD(AttachedImage)
  KV_PUBLISHED_FIELD(BackButton)
  KV_PUBLISHED_FIELD(StatusLabel)
  KV_PUBLISHED_FIELD(ClickLabel)

  // Names the file the upload control kept (or says there is none) and shows it when it is a picture.
  void AttachButtonClick(TObject* Sender);
  KV_PUBLISHED_METHOD(AttachButtonClick)
  // The upload control's status poll, while an upload runs: counts the polls in StatusLabel.
  void AttachFileStatus(TObject* Sender, TStringList* Params);
  KV_PUBLISHED_METHOD(AttachFileStatus)
  // A click on the picture: its position in ClickLabel.
  void AttachedImageMouseDown(TObject* Sender, int X, int Y);
  KV_PUBLISHED_METHOD(AttachedImageMouseDown)
  // Releases the form: the form under it is shown again.
  void BackButtonClick(TObject* Sender);
  KV_PUBLISHED_METHOD(BackButtonClick)

 private:
  int FStatusPolls = 0;
};

}  // namespace korvella::demo
