// The HTML layout manager (see KVLayoutMgrHTML.h).
//
// The work folder is the editor's own: OutputWorkFiles refuses an empty name and a folder that holds anything but
// pictures and "index.html" (a shared folder), and deletes only the pictures of the owner's controls, which it writes
// again.
#include "Lib/forms/KVLayoutMgrHTML.h"

#include <algorithm>

#include "Lib/core/KVException.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVSystem.h"
#include "Lib/forms/KVBaseHTMLInterfaces.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/forms/KVTemplateProcessing.h"
#include "Lib/forms/KVTemplateProcessorHTML.h"
#include "platform/controls/Controls.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Apart from the pictures, this is the only name the work folder may hold, and OutputWorkFiles
// writes it last.
constexpr std::string_view kIndexFile = "index.html";
constexpr std::string_view kPictureExtension = ".jpg";
// The folder path, with its trailing delimiter, is appended to this text.
constexpr std::string_view kSharedFolder = "The work folder holds files of others: ";
// A plain picture of the control's size stands for the control until the design painters draw it.
constexpr TColor kPictureColor = 0xF0F0F0;

// The unbinding of the inner processor at the end of a call, also when it fails.
class TBinding {
 public:
  // Binds on construction and unbinds in the destructor, so an exception in the processor's call
  // still leaves it with no container; copying is deleted so the unbinding runs once.
  TBinding(TKVContainerLayout& ALayout, TComponent* AContainer) : FLayout(ALayout) { FLayout.SetContainer(AContainer); }
  ~TBinding() { FLayout.SetContainer(nullptr); }
  TBinding(const TBinding&) = delete;
  TBinding& operator=(const TBinding&) = delete;

 private:
  TKVContainerLayout& FLayout;
};

// A folder never counts, even one named like a picture; "index.html" must match exactly, while any
// file ending in ".jpg", such as "Button1.jpg", passes.
bool IsWorkFile(const TFileEntry& AEntry) {
  return !AEntry.IsFolder && (AEntry.Name == kIndexFile || EndsText(kPictureExtension, AEntry.Name));
}

}  // namespace

TKVJpegOptions GLayoutMgrJpegOptions(100, jpBestQuality, false, true);

void TKVLayoutMgrHTML::InitControl() {
  inherited::InitControl();
  FHTML->Clear();
  FEditor = nullptr;
  LayoutType = ltFlow;
}

void TKVLayoutMgrHTML::Dispose(bool Freeing) {
  // FEditor is cleared before the callback, so an editor that asks during LayoutManagerDestroying
  // finds none set.
  if (IHTMLLayoutComponent* editor = std::exchange(FEditor, nullptr)) editor->LayoutManagerDestroying(this);
  inherited::Dispose(Freeing);
}

void TKVLayoutMgrHTML::SetHTML(const TStrings* AValue) {
  // Null, or the manager's own list, leaves the text as it is.
  if (AValue != nullptr && AValue != FHTML.get()) FHTML->Assign(AValue);
}

TKVTemplateProcessorHTML* TKVLayoutMgrHTML::EnsureProcessor() {
  // Made with the manager as its owner on the first call from any of the steps below, then reused.
  if (FProcessor == nullptr) FProcessor = TComponent::Create<TKVTemplateProcessorHTML>(this);
  return FProcessor;
}

void TKVLayoutMgrHTML::Process(TKVRenderStream& AStream, TKVContainerContext* AContainerContext,
                               TKVPageContext40* APageContext) {
  TKVTemplateProcessorHTML* processor = EnsureProcessor();
  // Declared before the two assignments, so the processor stays bound until the end of this call.
  const TBinding binding(*processor, GetCurrentContainer());
  processor->HeadContent = HeadContent;
  processor->OnUnknownTag = OnUnknownTag;
  // An empty list gives an empty template text.
  TStringStream text(FHTML->Count() > 0 ? FHTML->Text() : std::string());
  processor->ProcessStream(AStream, text, APageContext, AContainerContext);
}

void TKVLayoutMgrHTML::ProcessControls(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) {
  EnsureProcessor();
  inherited::ProcessControls(AContainerContext, APageContext);
}

void TKVLayoutMgrHTML::ProcessControl(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext,
                                      TComponent* AComponent) {
  TKVTemplateProcessorHTML* processor = EnsureProcessor();
  const TBinding binding(*processor, GetCurrentContainer());
  processor->ProcessControl(AContainerContext, APageContext, AComponent);
}

std::string TKVLayoutMgrHTML::RenderStyle(TComponent* AControl) { return EnsureProcessor()->RenderStyle(AControl); }

void TKVLayoutMgrHTML::OutputWorkFiles(const std::string& AWorkPath) {
  // Rejected before any file is looked at or touched.
  if (AWorkPath.empty()) throw EKVException(RSEmptyWorkAreaPath);
  const std::string folder = IncludeTrailingPathDelimiter(AWorkPath);
  // The whole folder is checked before anything is deleted, so a folder holding, say, "notes.txt"
  // throws with nothing changed.
  for (const TFileEntry& entry : FindFiles(folder, "*", {fkFiles, fkFolders}))
    if (!IsWorkFile(entry)) throw EKVException(std::string(kSharedFolder) + folder);

  // The owner's controls in component order, each with its HTML name.
  TStringList controls;
  TComponent* owner = Owner();
  for (int i = 0; owner != nullptr && i < owner->ComponentCount(); ++i) {
    TComponent* component = owner->Components(i);
    IKVBaseHTMLComponent* html = BaseHTMLComponentInterface(component);
    if (HTML40ControlInterface(component) != nullptr && html != nullptr)
      controls.AddObject(html->get_HTMLName(), component);
  }
  // A skeleton is made only when there is no text yet: each control gets its own line, such as
  // "{%Button1%}<P></P>" for a control named Button1. Existing text is kept as it is.
  if (FHTML->Count() == 0) {
    FHTML->Add("<HTML>");
    FHTML->Add("<HEAD>");
    FHTML->Add("</HEAD>");
    FHTML->Add("<BODY>");
    for (int i = 0; i < controls.Count(); ++i) FHTML->Add("{%" + controls[i] + "%}<P></P>");
    FHTML->Add("</BODY>");
    FHTML->Add("</HTML>");
  }
  for (int i = 0; i < controls.Count(); ++i) {
    const std::string picture = folder + controls[i] + std::string(kPictureExtension);
    // A picture that cannot be deleted stops the run; the pictures of the controls after it are
    // not written again.
    if (FileExists(picture) && !DeleteFile(picture)) throw EInOutError("Cannot delete " + picture);
    const auto* control = ObjectAs<TControl>(controls.Objects(i));
    TBitmap bitmap;
    // Each side is at least one pixel: a control of width 0, or a component that is not a
    // TControl, gives a side of 1.
    bitmap.SetSize(std::max(1, control != nullptr ? control->Width() : 1),
                   std::max(1, control != nullptr ? control->Height() : 1));
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) bitmap.SetPixels(x, y, kPictureColor);
    ToJPEGFile(bitmap, picture, &GLayoutMgrJpegOptions);
  }
  // The text's control placeholders are resolved against the same name list used for the pictures.
  FileMake(folder + std::string(kIndexFile), ConvertFromTemplate(FHTML->Text(), &controls), true);
}

}  // namespace korvella
