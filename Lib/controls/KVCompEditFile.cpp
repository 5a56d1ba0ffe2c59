// The file upload control (see KVCompEditFile.h).
#include "Lib/controls/KVCompEditFile.h"

#include <limits>

#include "Lib/controls/KVCompRendering.h"
#include "Lib/core/KVProtocol.h"
#include "Lib/core/KVStreams.h"
#include "Lib/forms/KVForm.h"
#include "Lib/forms/KVFormSession.h"
#include "Lib/forms/KVHTMLTag.h"
#include "Lib/forms/KVRegion.h"
#include "Lib/forms/KVRenderContext.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVFileParser.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Default size in pixels, 260 by 80; DefaultSize hands these out, and InitControl turns on
// rendering of the size.
constexpr int kWidth = 260;
constexpr int kHeight = 80;
// Milliseconds between status polls; GetAsyncOnStatus writes StatusUpdateInterval into the timer
// script.
constexpr int kStatusInterval = 1000;
constexpr int kButtonHeight = 21;
constexpr std::string_view kFramePrefix = "html";
// Appended to the control's HTML name, it gives both the callback name registered with the session
// and the name the timer script calls, so the two always match.
constexpr std::string_view kStatusCallBack = ".DoOnStatus";
constexpr std::string_view kFormName = "HiddenSubmitForm";
// Set as the frame form's onsubmit outside design time, so the top page marks itself as submitting
// and shows its busy state while the upload posts.
constexpr std::string_view kOnSubmit = "KVTop().GSubmitting = true; KVTop().ShowBusy(true);";
constexpr std::string_view kPageStart = "<HTML><HEAD></HEAD>";
constexpr std::string_view kPageEnd = "</HTML>";
constexpr std::string_view kUploadPath = "/upload/";
// Appended by RenderStyle after the inherited style, so the IFRAME has no border and shows no
// scroll overflow.
constexpr std::string_view kOwnStyle = "border-width:0;border-style:none;overflow:hidden;";
// Message of the ERangeError GetSize throws when the kept upload is larger than an int can hold.
constexpr const char* kSizeOutOfRange = "The upload is too large for its size to be given";

// Appends a hidden input named AName with value AValue to the form's contents; a browser posts the
// fields in the order they are appended.
void AddHidden(TKVHTMLTag& AForm, std::string_view AName, std::string_view AValue) {
  TKVHTMLTag* input = AForm.GetContents().AddTag("input");
  input->AddStringParam("TYPE", "HIDDEN");
  input->AddStringParam("NAME", AName);
  input->AddStringParam("value", AValue);
}

}  // namespace

TKVCustomFile::TKVDefaultSize TKVCustomFile::DefaultSize() const { return {kWidth, kHeight}; }

// The control posts as multipart form data and needs a form tag; its colours start at clNone,
// which means no colour is rendered.
void TKVCustomFile::InitControl() {
  inherited::InitControl();
  StatusUpdateInterval = kStatusInterval;
  // Drops any kept upload, so a fresh control reports size 0 and an empty content type.
  FUpload.reset();
  set_RenderSize(true);
  set_ControlEncode(ceMPFormData);
  FBGColor = clNone;
  FFrameBGColor = clNone;
  ButtonHeight = kButtonHeight;
  FNeedsFormTag = true;
  FFocusable = true;
}

void TKVCustomFile::Dispose(bool Freeing) {
  // The kept upload and the frame page file are let go before the inherited disposal runs.
  FUpload.reset();
  FFramePage.Clear();
  inherited::Dispose(Freeing);
}

void TKVCustomFile::SetBGColor(TKVColor AValue) {
  // Invalidates only when ChangeValue reports that the colour changed.
  if (ChangeValue(FBGColor, AValue)) Invalidate();
}

void TKVCustomFile::SetFrameBGColor(TKVColor AValue) {
  FFrameBGColor = AValue;
  Invalidate();
}

// ---- posted values ----------------------------------------------------------------------------------------------------

void TKVCustomFile::SetValue(const std::string& AValue) {
  // The parent hears of the posted text before it is stored as the posted name.
  if (IKVUpdateNotified* parent = UpdateNotifiedInterface(Parent())) parent->NotifyUpdate(this, AValue);
  FPostedName = AValue;
}

void TKVCustomFile::SetFileValue(TAbstractWebRequestFile* AFile) {
  // The previous upload goes first, so a file of any other type leaves the control with no upload
  // at all.
  FUpload.reset();
  if (auto* file = dynamic_cast<THTTPFile*>(AFile)) {
    // The source's stream is closed before the copy is made.
    file->CloseStream();
    FUpload = std::make_unique<THTTPFile>(*file);
  }
}

void TKVCustomFile::Submit(const std::string& AParam) { inherited::Submit(AParam); }

int TKVCustomFile::GetSize() const {
  if (!FUpload) return 0;
  // The size is read as 64 bits and checked before narrowing; for example, 3,000,000,000 bytes is
  // above the int maximum of 2,147,483,647 and throws ERangeError.
  const std::int64_t size = FUpload->GetFileSize();
  // Closed again after each query, as SaveToFile and SaveToStream also do after their use.
  FUpload->CloseStream();
  if (size > std::numeric_limits<int>::max()) throw ERangeError(kSizeOutOfRange);
  return static_cast<int>(size);
}

std::string TKVCustomFile::GetContentType() const { return FUpload ? FUpload->GetContentType() : std::string(); }

// Without an upload this does nothing. An empty AFileName falls back to the sanitised posted name.
void TKVCustomFile::SaveToFile(const std::string& AFileName) {
  if (!FUpload) return;
  // The browser's name of the file is outside input: only its last component names a file here.
  FUpload->SaveToFile(AFileName.empty() ? SanitizeUploadFileName(FPostedName) : AFileName);
  FUpload->CloseStream();
}

// Copies the content and then closes the upload's stream; without an upload the stream is left
// untouched.
void TKVCustomFile::SaveToStream(TStream& AStream) {
  if (!FUpload) return;
  FUpload->SaveToStream(AStream);
  FUpload->CloseStream();
}

// ---- the status poll ----------------------------------------------------------------------------------------------------

std::string TKVCustomFile::GetAsyncOnStatus() const {
  // For example, a control named File1 with the default interval yields KVTimer(true,1000,
  // "File1.DoOnStatus").
  return "KVTimer(true," + IntToStr(StatusUpdateInterval) + ", \"" + get_HTMLName() + std::string(kStatusCallBack) +
         "\")";
}

void TKVCustomFile::DoOnStatus(TStringList& AParams) {
  // Passes a pointer to the callback's parameter list, so the handler reads what the page sent
  // with the poll.
  if (OnStatus) OnStatus(this, &AParams);
}

void TKVCustomFile::AssignAsyncEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) {
  inherited::AssignAsyncEvents(APageContext, AEvents);
  // Without a handler no callback is registered, and UploadStatusScript then returns no script
  // either.
  if (!OnStatus) return;
  // The page context's application is used when there is one. The registered lambda captures this,
  // and the control itself is passed as the third argument.
  if (IKVFormSession* session = FormSession(APageContext != nullptr ? APageContext->WebApplication() : nullptr))
    session->RegisterCallBack(get_HTMLName() + std::string(kStatusCallBack),
                              [this](TStringList& AParams) { DoOnStatus(AParams); }, this);
}

// ---- rendering --------------------------------------------------------------------------------------------------------

TOwned<TKVHTMLTag> TKVCustomFile::FileInput(TKVCompContext* AContext) {
  // At design time the input is always written disabled.
  const bool designing = ComponentState().Contains(csDesigning);
  TOwned<TKVHTMLTag> input = TKVHTMLTag::Create("input");
  if (!Enabled()) input->AddStringParam("DISABLED", "true");
  input->AddStringParam("type", "file");
  input->AddStringParam("name", get_HTMLName());
  const std::string css = get_Css();
  // A CSS class takes the place of the whole inline style: the font, size and background are then
  // left to the class.
  if (!css.empty()) {
    input->AddStringParam("Class", css);
  } else {
    const TKVStyleRenderOptions* options = get_StyleRenderOptions();
    std::string style;
    if (options->RenderFont) style += ReadWebFont().FontToStringStyle(RenderBrowser(AContext));
    // The input is ButtonHeight high, 21 by default, and as wide as the control.
    if (options->RenderSize)
      style += "height:" + IntToStr(ButtonHeight) + "; width:" + IntToStr(Width()) + ";";
    style += ColorStyle("background-color", FBGColor);
    input->AddStringParam("style", style);
  }
  if (designing || !Enabled()) input->Add("DISABLED");
  return input;
}

// Builds a complete HTML page holding one multipart POST form. The page is served inside the
// IFRAME that RenderHTML emits.
std::string TKVCustomFile::FramePage(TKVCompContext* AContext) {
  const bool designing = ComponentState().Contains(csDesigning);
  TKVApplication* session = CurrentWebApplication();
  TOwned<TKVHTMLTag> body = TKVHTMLTag::Create("body");
  body->AddStringParam("TOPMARGIN", "0");
  body->AddStringParam("LEFTMARGIN", "0");
  // An explicit frame colour wins. Otherwise, only for IE, the page takes the colour of a parent
  // form or region, and nothing is written when that colour is clNone.
  if (FFrameBGColor != clNone) {
    body->AddStringParam("BGCOLOR", ColorToRGBString(FFrameBGColor));
  } else if (RenderBrowser(AContext) == brIE) {
    TKVColor parentColor = clNone;
    if (const auto* form = ObjectAs<TKVForm>(Parent()))
      parentColor = form->BGColor();
    else if (const auto* region = ObjectAs<TKVRegion>(Parent()))
      parentColor = region->get_WebColor();
    if (parentColor != clNone) body->AddStringParam("BGCOLOR", ColorToRGBString(parentColor));
  }
  TKVHTMLTag* form = body->GetContents().AddTag("form");
  form->AddStringParam("method", "POST");
  form->AddStringParam("enctype", "multipart/form-data");
  form->AddStringParam("name", kFormName);
  if (!designing) form->AddStringParam("onsubmit", kOnSubmit);
  // The hidden fields come before the file: a browser posts fields in their order, and the server takes a file only
  // after the proof of the session's page, and tells a broken upload's control by its name.
  AddHidden(*form, ActionParamField, get_HTMLName());
  AddHidden(*form, SubmitControlField, "");
  AddHidden(*form, SubmitControlParamField, "");
  // The value is the literal script text naming this control's input, posted as written.
  AddHidden(*form, "KV_FileSize", "getFileLength('" + get_HTMLName() + "')");
  // The track ID, the proof token and the upload action are written only at run time inside a
  // session. A design-time page has a form with no action.
  if (!designing && session != nullptr) {
    TKVHTMLTag* track = form->GetContents().AddTag("input");
    track->AddStringParam("TYPE", "HIDDEN");
    track->AddStringParam("NAME", TrackIDField);
    track->AddStringParam("VALUE", IntToStr(FormSession(session)->GetTrackID()));
    // The upload road executes only what proves it comes from the session's own page.
    AddHidden(*form, ProofTokenField, FormSession(session)->GetProofToken());
    form->AddStringParam("action", FormSession(session)->GetAppURLBase() + std::string(kUploadPath));
  }
  // The file input goes in last, after all the hidden fields.
  form->GetContents().AddTagAsObject(FileInput(AContext));
  return std::string(kPageStart) + body->Render() + std::string(kPageEnd);
}

TOwned<TKVHTMLTag> TKVCustomFile::RenderHTML(TKVCompContext* AContext) {
  // FFramePage writes the page into its file through the writer lambda and returns the source the
  // IFRAME loads. Each render rewrites the page.
  const std::string source = FFramePage.Write(kFramePrefix, [&](const std::string& AFileName) {
    TKVRenderStream page;
    page.WriteString(FramePage(AContext));
    // Rewinds the buffer that was just written, so the copy into the file reads it from its start.
    page.SetPosition(0);
    TFileStream file(AFileName, fmCreate);
    file.CopyFrom(page, 0);
  });
  TOwned<TKVHTMLTag> frame = TKVHTMLTag::Create("IFRAME");
  frame->AddStringParam("SRC", source);
  frame->AddStringParam("frameborder", "0");
  frame->AddStringParam("scrolling", "no");
  // Only the width is given; the frame's height is left to the style.
  if (get_StyleRenderOptions()->RenderSize) frame->AddIntegerParam("width", Width());
  return frame;
}

std::string TKVCustomFile::RenderStyle(TKVCompContext* AContext) {
  // The background is written with ": " and ";" as separators, after the border-less style.
  return inherited::RenderStyle(AContext) + std::string(kOwnStyle) + ColorStyle("background-color", FBGColor, ": ", ";");
}

}  // namespace korvella
