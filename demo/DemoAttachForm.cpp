// The demonstration application's attachment form (see DemoAttachForm.h).
#include "demo/DemoAttachForm.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "Lib/server/KVFileParser.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/SysUtils.h"

namespace korvella::demo {

namespace {
constexpr const char* kNothingAttached = "No file attached";
constexpr const char* kNotAPicture =
    " It is not a picture this application can show: it shows JPEG, PNG, GIF, BMP and ICO pictures.";
constexpr const char* kPictureRefused = " The picture is not shown: ";
constexpr const char* kPictureSize = ", a picture of %d x %d";
// Names of pictures, the application's kinds and others, that a user attaches to have them shown.
constexpr std::array<std::string_view, 12> kPictureExtensions{".jpg", ".jpeg", ".png", ".gif", ".bmp", ".ico",
                                                              ".webp", ".heic", ".heif", ".avif", ".svg", ".tif"};

// Whether the user meant the file as a picture: its type or its name says so.
bool MeantAsPicture(const THTTPFile& AFile) {
  if (StartsText("image/", AFile.GetContentType())) return true;
  const std::string extension = LowerCase(ExtractFileExt(AFile.GetFileName()));
  return std::find(kPictureExtensions.begin(), kPictureExtensions.end(), extension) != kPictureExtensions.end();
}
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
  // Whatever the client called it, the file is shown only when its bytes are a picture; the user learns why one is
  // not shown.
  try {
    TStream* content = upload->GetStream();
    content->SetPosition(0);
    TPicture* picture = AttachedImage->GetPicture();
    picture->LoadFromStream(*content);
    AttachedLabel->SetCaption(AttachedLabel->GetCaption() + Format(kPictureSize, picture->Width(), picture->Height()));
  } catch (const EGraphicRefused& E) {
    AttachedImage->GetPicture()->SetGraphic(nullptr);
    AttachedLabel->SetCaption(AttachedLabel->GetCaption() + kPictureRefused + E.Message);
  } catch (const EInvalidGraphic&) {
    AttachedImage->GetPicture()->SetGraphic(nullptr);
    if (MeantAsPicture(*upload)) AttachedLabel->SetCaption(AttachedLabel->GetCaption() + kNotAPicture);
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
