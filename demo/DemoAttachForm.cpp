// The demonstration application's attachment form (see DemoAttachForm.h).
#include "demo/DemoAttachForm.h"

#include "Lib/server/KVFileParser.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/SysUtils.h"

namespace korvella::demo {

namespace {
constexpr const char* kNothingAttached = "No file attached";
}  // namespace

void TDemoAttachForm::AttachButtonClick(TObject* /*Sender*/) {
  THTTPFile* upload = AttachFile->Upload();
  if (upload == nullptr) {
    AttachedLabel->SetCaption(kNothingAttached);
    AttachedImage->GetPicture()->SetGraphic(nullptr);
    return;
  }
  AttachedLabel->SetCaption("Attached: " + upload->GetFileName() + " (" + IntToStr(AttachFile->GetSize()) +
                            " bytes, " + upload->GetContentType() + ")");
  // Whatever the client called it, the file is shown only when its bytes are a picture.
  try {
    TStream* content = upload->GetStream();
    content->SetPosition(0);
    AttachedImage->GetPicture()->LoadFromStream(*content);
  } catch (const EInvalidGraphic&) {
    AttachedImage->GetPicture()->SetGraphic(nullptr);
  }
  upload->CloseStream();
}

void TDemoAttachForm::AttachFileStatus(TObject* /*Sender*/, TStringList* /*Params*/) {
  ++FStatusPolls;
  StatusLabel->SetCaption("Upload running, status asked " + IntToStr(FStatusPolls) + " times");
}

void TDemoAttachForm::AttachedImageMouseDown(TObject* /*Sender*/, int X, int Y) {
  ClickLabel->SetCaption("Picture clicked at " + IntToStr(X) + ", " + IntToStr(Y));
}

void TDemoAttachForm::BackButtonClick(TObject* /*Sender*/) { Release(); }

}  // namespace korvella::demo
