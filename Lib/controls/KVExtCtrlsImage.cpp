// The image controls (see KVExtCtrlsImage.h).
#include "Lib/controls/KVExtCtrlsImage.h"

#include <filesystem>
#include <system_error>

#include "Lib/controls/KVCompRendering.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVFormSession.h"
#include "Lib/forms/KVGIF.h"
#include "Lib/forms/KVHTMLTag.h"
#include "Lib/forms/KVRenderContext.h"
#include "Lib/forms/KVScriptEvents.h"
#include "Lib/forms/KVXMLTag.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr int kWidth = 89;
constexpr int kHeight = 112;
constexpr std::string_view kImageTag = "IMG";
constexpr std::string_view kLinkSuffix = "_IMAGE";
constexpr std::string_view kDynamicType = "IMAGE";
constexpr std::string_view kFileType = "KVIMAGEFILE";
constexpr std::string_view kPointerStyle = " cursor:pointer;";
constexpr const char* kUnknownOutput = "Unknown Image Output Type";
constexpr const char* kCacheWriteError =
    "An error occurred while writing to the Cache Directory, please make sure the permissions are set correctly.";
constexpr std::string_view kExecMarker = "/$";
constexpr const char* kSessionPicturesFull = "The pictures of this session would take more than %d MiB.";
constexpr const char* kPictureNotWritten = "A picture is left out of its page: ";
constexpr std::int64_t kBytesPerPixel = 4;  // what a decoded picture holds at most per pixel
// 1 << 20 is 1,048,576 bytes. A limit of 16 MiB allows 16,777,216 bytes, which is a 2048 by 2048
// picture at 4 bytes per pixel.
constexpr std::int64_t kBytesPerMiB = std::int64_t{1} << 20;

// A linear scan of the listed browsers; an empty list gives false.
bool OneOf(TKVBrowser ABrowser, std::initializer_list<TKVBrowser> ABrowsers) {
  for (TKVBrowser browser : ABrowsers)
    if (browser == ABrowser) return true;
  return false;
}

// Without a picture this is 0, and no picture is created. Width is widened to 64 bits before the
// multiplication, so a large picture cannot overflow int. For example, 1000 by 800 gives 3,200,000
// bytes.
std::int64_t PictureBytes(const TKVCustomImage& AImage) {
  if (!AImage.HasPicture()) return 0;
  const TPicture* picture = AImage.GetPicture();
  return static_cast<std::int64_t>(picture->Width()) * picture->Height() * kBytesPerPixel;
}

// The bytes the pictures of the image controls AOwner owns, at any depth, hold; AExcept is left out.
std::int64_t OwnedPictureBytes(const TComponent& AOwner, const TKVCustomImage* AExcept) {
  std::int64_t bytes = 0;
  for (int i = 0; i < AOwner.ComponentCount(); ++i) {
    const TComponent* owned = AOwner.Components(i);
    if (const auto* image = dynamic_cast<const TKVCustomImage*>(owned); image != nullptr && image != AExcept)
      bytes += PictureBytes(*image);
    // The loop recurses into every owned component, images included, so pictures of images owned
    // by other controls count too. AExcept's own picture is skipped, but the components it owns
    // are still counted.
    bytes += OwnedPictureBytes(*owned, AExcept);
  }
  return bytes;
}

// Whether the pictures of the current session's forms, with AImage's, stay within the controller's limit.
bool SessionPicturesFit(const TKVCustomImage& AImage, int& VLimitMiB) {
  TKVApplication* session = CurrentWebApplication();
  // VLimitMiB is set before any early return, so the caller can put it in the refusal message. A
  // missing controller counts as a limit of 0.
  VLimitMiB = gServerController != nullptr ? gServerController->MaxPictureMemoryPerSession : 0;
  // With no session or a limit of 0 or less, everything fits.
  if (session == nullptr || VLimitMiB <= 0) return true;
  std::int64_t bytes = PictureBytes(AImage);
  // An empty picture always fits. This is what lets PictureChanged clear a refused picture: the
  // re-entry caused by that clearing cannot throw again.
  if (bytes == 0) return true;
  for (int i = 0; i < session->GetFormCount(); ++i)
    if (const TComponent* form = session->GetForm(i)) bytes += OwnedPictureBytes(*form, &AImage);
  // The limit is widened by kBytesPerMiB (an int64), so VLimitMiB times 1,048,576 does not
  // overflow int.
  return bytes <= VLimitMiB * kBytesPerMiB;
}

}  // namespace

// ---- TKVCustomImage ---------------------------------------------------------------------------------------------------

TKVCustomImage::TKVDefaultSize TKVCustomImage::DefaultSize() const { return {kWidth, kHeight}; }

// The inherited setter is called here, not the override, so that start-up neither clears FUseSize
// nor runs PictureChanged (and its session limit check) before any picture exists.
void TKVCustomImage::InitControl() {
  inherited::InitControl();
  inherited::SetAutoSize(true);
  FBorderOptions.Control = this;
  // Any change to the border options repaints the control.
  FBorderOptions.OnChange = [this](TKVBorderOptions*) { Invalidate(); };
  AltText.clear();
  FUseSize = false;
}

void TKVCustomImage::Dispose(bool Freeing) {
  // The picture is released before the inherited disposal, so its OnChange cannot reach a
  // half-disposed control.
  FPicture.reset();
  inherited::Dispose(Freeing);
}

TPicture* TKVCustomImage::GetPicture() const {
  // The picture is created lazily from a const getter, which is why FPicture is mutable. The
  // OnChange callback needs a non-const pointer to call PictureChanged.
  if (!FPicture) {
    FPicture = std::make_unique<TPicture>();
    auto* self = const_cast<TKVCustomImage*>(this);
    FPicture->OnChange = [self](TPicture*) { self->PictureChanged(); };
  }
  return FPicture.get();
}

void TKVCustomImage::SetPicture(const TPicture* AValue) { GetPicture()->Assign(AValue); }

void TKVCustomImage::PictureChanged() {
  int limit = 0;
  if (!SessionPicturesFit(*this, limit)) {
    // The picture goes again (which comes back here with none), so that the session never holds it.
    FPicture->SetGraphic(nullptr);
    // The message carries the limit read by SessionPicturesFit, so the format's %d is the MiB
    // limit.
    throw EInvalidGraphic(Format(kSessionPicturesFull, limit));
  }
  // The session limit is checked even while loading; only resizing and invalidation wait until
  // loading ends.
  if (ComponentState().Contains(csLoading)) return;
  if (AutoSize() && FPicture && FPicture->Width() > 0 && FPicture->Height() > 0)
    SetBounds(Left(), Top(), FPicture->Width(), FPicture->Height());
  Invalidate();
}

// Switching AutoSize off only stores the value. Switching it on re-applies the picture's size
// through PictureChanged, which also re-checks the session limit and may throw EInvalidGraphic.
void TKVCustomImage::SetAutoSize(bool AValue) {
  inherited::SetAutoSize(AValue);
  if (!AutoSize()) return;
  FUseSize = false;
  if (FPicture) PictureChanged();
}

void TKVCustomImage::SetUseSize(bool AValue) {
  // AutoSize is switched off through the inherited setter; the override would reset FUseSize to
  // false right after it was set. False leaves AutoSize as it was.
  set_RenderSize(AValue);
  FUseSize = AValue;
  if (AValue) inherited::SetAutoSize(false);
}

bool TKVCustomImage::CanAutoSize(int& NewWidth, int& NewHeight) {
  if (!FPicture || ComponentState().Contains(csDesigning) || !AutoSize()) return false;
  if (FPicture->Width() <= 0 || FPicture->Height() <= 0) return false;
  // Only the dimension the alignment leaves free is set. alTop or alBottom changes only the
  // height, and alLeft or alRight only the width. Any other alignment, such as alClient, changes
  // neither, yet still returns true.
  if (Align() == alNone || Align() == alLeft || Align() == alRight)
    NewWidth = FPicture->Width();
  if (Align() == alNone || Align() == alTop || Align() == alBottom) NewHeight = FPicture->Height();
  return true;
}

void TKVCustomImage::SetBorderOptions(const TKVBorderOptions* AValue) { FBorderOptions.Assign(AValue); }

void TKVCustomImage::SetOnClick(TNotifyEvent AValue) {
  OnClick = std::move(AValue);
  // Assigning one click event clears the other, so at most one is set at any time. Assigning an
  // empty event clears nothing.
  if (OnClick) FOnMouseDown = nullptr;
}

void TKVCustomImage::SetOnMouseDown(TKVImageOnMouseDown AValue) {
  FOnMouseDown = std::move(AValue);
  if (FOnMouseDown) OnClick = nullptr;
}

bool TKVCustomImage::get_HasTabOrder() const { return static_cast<bool>(OnClick) || static_cast<bool>(AsyncEvent(aeClick)); }

// The inherited Submit runs first in both cases. Without OnMouseDown the parameter is ignored and
// DoClick runs.
void TKVCustomImage::Submit(const std::string& AParam) {
  inherited::Submit(AParam);
  if (!FOnMouseDown) {
    DoClick();
    return;
  }
  // Everything before the first comma is x, everything after it is y; "12,34" gives (12, 34).
  // Without a comma, substr(0, npos) takes the whole string as x, and y is read from an empty
  // string.
  const std::size_t comma = AParam.find(',');
  const int x = StrToInt(AParam.substr(0, comma));
  const int y = StrToInt(comma == std::string::npos ? std::string() : AParam.substr(comma + 1));
  FOnMouseDown(this, x, y);
}

TOwned<TKVHTMLTag> TKVCustomImage::ImageHTML(TKVCompContext* AContext, const std::string& AURL) {
  const std::string name = get_HTMLName();
  TOwned<TKVHTMLTag> image = TKVHTMLTag::Create(kImageTag);
  // The source goes through TextToHTML and the alternative text through EscapeHTMLQuotedAttribute,
  // so quotes in either cannot end their attribute.
  image->AddStringParam("SRC", TextToHTML(AURL, false, false));
  image->AddStringParam("NAME", name);
  image->AddIntegerParam("BORDER", FBorderOptions.GetWidth());
  // The colour is written as a CSS declaration the browser reads.
  if (FBorderOptions.GetColor() != clNone)
    image->AddStringParam("style", "border-color: " + ColorToRGBString(FBorderOptions.GetColor()) + ";");
  image->AddStringParam("ALT", EscapeHTMLQuotedAttribute(AltText));
  // Width and height are written only with UseSize. Otherwise the browser sizes the image from the
  // picture.
  if (FUseSize) {
    image->AddIntegerParam("WIDTH", Width());
    image->AddIntegerParam("HEIGHT", Height());
  }
  // A disabled image is never wrapped in a link, so it has no click behaviour at all.
  if (!Enabled()) return image;
  const TKVBrowser browser = RenderBrowser(AContext);
  TOwned<TKVHTMLTag> link;
  // The browsers that load the Gecko script take the click's position from a link that arms it on mouse-over;
  // today's Firefox and Chrome are among them, or a click with coordinates would do nothing there.
  if (FOnMouseDown && OneOf(browser, {brNetscape7, brNetscape6, brSafari, brGecko, brChrome})) {
    link = TKVHTMLTag::Create("A");
    link->AddStringParam("HREF", "#");
    link->AddStringParam("ID", name + std::string(kLinkSuffix));
    link->AddStringParam("OnMouseOver",
                         EscapeHTMLQuotedAttribute("return ImageSetEvent(this,'" + TextToJSStringLiteral(name) + "'," +
                                                   BoolText(DoSubmitValidation) + ",'" +
                                                   TextToJSStringLiteral(GetConfirmation()) + "');"));
  } else if (OnClick) {
    // Browsers outside the list above, and images with OnClick but no OnMouseDown, get a plain
    // submit link. Internet Explorer and Opera get their coordinates through HookEvents instead.
    link = SubmitLink("", "", false, browser);
  }
  if (!link) return image;
  // The image stays the tag handed out; rendering it renders the link around it.
  TKVHTMLTag* handle = image.release();
  link->GetContents().AddTagAsObject(handle, true);
  link.release();
  return TOwned<TKVHTMLTag>(handle);
}

void TKVCustomImage::HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) {
  inherited::HookEvents(APageContext, AEvents);
  if (AEvents == nullptr || !FOnMouseDown) return;
  // This covers the browsers not given the mouse-over link in ImageHTML. The two browser lists
  // share no member, so a click is wired one way only.
  if (!OneOf(RenderBrowser(APageContext), {brIE, brOpera})) return;
  AEvents->HookEvent("OnMouseDown", std::string("return ImageClick(this.name,event,") + BoolText(DoSubmitValidation) +
                                        ", '" + TextToJSStringLiteral(GetConfirmation()) + "');");
}

std::string TKVCustomImage::RenderStyle(TKVCompContext* AContext) {
  std::string style = inherited::RenderStyle(AContext);
  // The pointer cursor is added only when the web cursor is left on crAuto; any cursor chosen
  // explicitly wins.
  if (get_WebCursor() == crAuto && AsyncEvent(aeClick)) style += kPointerStyle;
  return style;
}

// ---- TKVDynamicImage --------------------------------------------------------------------------------------------------

void TKVDynamicImage::InitControl() {
  inherited::InitControl();
  TransparentColor = clNone;
  OutputType = ioJPEG;
}

void TKVDynamicImage::Dispose(bool Freeing) {
  // The kept cache file is removed with the control. Resetting FWritten makes sure no later
  // comparison can match a file that is gone.
  if (!FCacheFile.empty()) DeleteFile(FCacheFile);
  FCacheFile.clear();
  FWritten = {};
  inherited::Dispose(Freeing);
}

void TKVDynamicImage::SetJpegOptions(const TKVJpegOptions* AValue) { FJpegOptions.Assign(AValue); }

TKVDynamicImage::TWritten TKVDynamicImage::WrittenNow(const TGraphic& AGraphic, const std::string& ACacheURL) const {
  // The cache URL is part of the comparison, so a session whose cache URL changes gets the picture
  // written again.
  return {AGraphic.Version(), OutputType, TransparentColor, FJpegOptions.CompressionQuality, FJpegOptions.Performance,
          FJpegOptions.ProgressiveEncoding, FJpegOptions.Smoothing, ACacheURL};
}

std::string TKVDynamicImage::WritePicture() {
  // HasPicture is checked first so that a control without a picture does not create one just to
  // find it empty.
  const TGraphic* graphic = HasPicture() ? GetPicture()->Graphic() : nullptr;
  if (graphic == nullptr || graphic->Empty()) return {};
  const char* kind = nullptr;
  switch (OutputType) {
    case ioJPEG: kind = "jpg"; break;
    case ioGIF: kind = "gif"; break;
  }
  // An OutputType outside the two known values leaves kind null and is refused before any file is
  // made.
  if (kind == nullptr) throw Exception(kUnknownOutput);
  TKVApplication* session = CurrentWebApplication();
  const std::string cacheURL = session != nullptr ? session->GetUserCacheURL() : std::string();
  // Encoding a large picture costs seconds: an unchanged one is shown from the file written last time.
  TWritten now = WrittenNow(*graphic, cacheURL);
  const auto urlOfKept = [&] { return cacheURL + ExtractFileName(FCacheFile) + "?" + std::to_string(FVersion); };
  // A kept file that has vanished from the cache folder is rewritten even when nothing else
  // changed.
  if (!FCacheFile.empty() && now == FWritten && FileExists(FCacheFile)) return urlOfKept();
  // A new version goes into a file of its own and then takes the kept file's place whole, so that a browser still
  // loading the last one never reads half a picture.
  const std::string written = TKVServerControllerBase::NewCacheFile(kind, true);
  try {
    if (OutputType == ioJPEG)
      ToJPEGFile(*graphic, written, &FJpegOptions);
    else
      ToGifFile(*graphic, written, TransparentColor);
  } catch (const EGraphicRefused& E) {
    // The server's picture memory is spent for now: the page goes out without the picture, which a later page
    // shows, rather than failing whole.
    DeleteFile(written);
    Warning(std::string(kPictureNotWritten) + E.Message);
    return {};
  } catch (...) {
    DeleteFile(written);
    throw;
  }
  // A rename over the kept file is only done when both files are in the same folder and the kept
  // name begins (case-insensitively) with kind. A switch of OutputType, for example, makes the new
  // file the kept one and deletes the old file.
  if (FCacheFile.empty() || ExtractFilePath(FCacheFile) != ExtractFilePath(written) ||
      !SameText(ExtractFileName(FCacheFile).substr(0, 3), kind)) {
    if (!FCacheFile.empty()) DeleteFile(FCacheFile);
    FCacheFile = written;
  } else {
    std::error_code failed;
    // The error_code overload reports failure instead of throwing, so the new file can be removed
    // before the cache error is raised.
    std::filesystem::rename(written, FCacheFile, failed);
    if (failed) {
      DeleteFile(written);
      throw Exception(kCacheWriteError);
    }
  }
  // The settings and counter are only updated after the file is in place; any earlier return or
  // throw leaves the previous state in force.
  FWritten = std::move(now);
  ++FVersion;
  return urlOfKept();
}

TOwned<TKVHTMLTag> TKVDynamicImage::RenderHTML(TKVCompContext* AContext) {
  const std::string url = WritePicture();
  if (url.empty()) return TKVHTMLTag::Create("span");
  return ImageHTML(AContext, url);
}

TOwned<TKVXMLTag> TKVDynamicImage::RenderAsync(TKVCompContext* AContext) {
  const std::string url = WritePicture();
  if (url.empty()) return {};
  TOwned<TKVXMLTag> tag = NewAsyncElement(kDynamicType);
  RenderAsyncPropertyAsString("src", tag.get(), url);
  RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
  return tag;
}

// ---- TKVImageFile -----------------------------------------------------------------------------------------------------

void TKVImageFile::InitControl() {
  inherited::InitControl();
  Cacheable = true;
  // Every change of the file reference goes through ReferenceChanged.
  FImageFile.OnChange = [this](TKVFileReference*) { ReferenceChanged(); };
}

void TKVImageFile::Dispose(bool Freeing) {
  // The callback is cleared first, so a reference change during disposal cannot call back into the
  // control.
  FImageFile.OnChange = nullptr;
  inherited::Dispose(Freeing);
}

void TKVImageFile::SetImageFile(const TKVFileReference* AValue) { FImageFile.Assign(AValue); }

void TKVImageFile::ReferenceChanged() {
  // Only in the designer is the file actually read into the picture. A name that is empty or
  // points at a missing file clears any existing picture.
  if (ComponentState().Contains(csDesigning)) {
    const std::string name = FImageFile.Filename();
    if (!name.empty() && FileExists(name)) {
      try {
        GetPicture()->LoadFromFile(name);
      } catch (const Exception&) {
        // A picture the designer cannot read shows as an empty picture of the control's size.
        auto blank = std::make_unique<TBitmap>();
        blank->SetSize(Width(), Height());
        GetPicture()->TakeGraphic(std::move(blank));
      }
    } else if (HasPicture()) {
      GetPicture()->SetGraphic(nullptr);
    }
    Invalidate();
    return;
  }
  // At run time no file is loaded here. An existing positive-sized picture still sets the size,
  // and the control is marked for refreshing.
  if (AutoSize() && HasPicture() && GetPicture()->Width() > 0 && GetPicture()->Height() > 0)
    SetBounds(Left(), Top(), GetPicture()->Width(), GetPicture()->Height());
  set_DoRefreshControl(true);
}

void TKVImageFile::Loaded() {
  inherited::Loaded();
  // Loading runs ReferenceChanged before csLoading ends, so the designer's size and repaint are
  // applied again once loading has finished.
  if (!ComponentState().Contains(csDesigning)) return;
  if (AutoSize() && HasPicture() && GetPicture()->Width() > 0 && GetPicture()->Height() > 0)
    SetBounds(Left(), Top(), GetPicture()->Width(), GetPicture()->Height());
  Invalidate();
}

std::string TKVImageFile::ReferenceURL(const TKVFileReference& AReference) {
  const std::string location = AReference.Location();
  // The Location is used as is unless the application is ISAPI, the location is non-empty and the
  // reference has no URL of its own.
  if (GAppType != atISAPI || location.empty() || !AReference.URL().empty()) return location;
  const IKVFormSession* session = FormSession(CurrentWebApplication());
  std::string base = session != nullptr ? session->GetInternalURLBase() : std::string();
  // A base of "/app/$" becomes "/app" and then "/app/", so location "img/a.png" gives
  // "/app/img/a.png". An empty base gives "/" + location.
  base = StringReplace(base, std::string(kExecMarker), "", {});
  if (base.empty() || base.back() != '/') base += '/';
  return base + location;
}

TOwned<TKVHTMLTag> TKVImageFile::RenderHTML(TKVCompContext* AContext) {
  return ImageHTML(AContext, ReferenceURL(FImageFile));
}

TOwned<TKVXMLTag> TKVImageFile::RenderAsync(TKVCompContext* AContext) {
  TOwned<TKVXMLTag> tag = NewAsyncElement(kFileType);
  RenderAsyncPropertyAsString("src", tag.get(), ReferenceURL(FImageFile));
  RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
  return tag;
}

// ---- TKVImageButton ---------------------------------------------------------------------------------------------------

void TKVImageButton::InitControl() {
  inherited::InitControl();
  FHotImageFile.OnChange = [this](TKVFileReference*) { Invalidate(); };
}

void TKVImageButton::SetHotImageFile(const TKVFileReference* AValue) { FHotImageFile.Assign(AValue); }

// The input is a real image-type submit button built from the file reference; the context is not
// used.
TOwned<TKVHTMLTag> TKVImageButton::RenderHTML(TKVCompContext* /*AContext*/) {
  TOwned<TKVHTMLTag> input = TKVHTMLTag::Create("input");
  input->AddStringParam("type", "image");
  input->AddStringParam("src", TextToHTML(ReferenceURL(*GetImageFile()), false, false));
  input->AddStringParam("name", get_HTMLName());
  input->AddStringParam("ACCESSKEY", EscapeHTMLQuotedAttribute(HotKey));
  // Only the attribute name is added, without a value.
  if (!Enabled()) input->Add("disabled");
  return input;
}

void TKVImageButton::HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) {
  inherited::HookEvents(APageContext, AEvents);
  if (AEvents == nullptr) return;
  // The input submits its form by itself: the page's own submit runs instead.
  AEvents->HookEvent("OnClick", OnClick ? SubmitHandler("", "", true) : std::string());
  // Without a hot image no mouse swapping is hooked.
  if (FHotImageFile.Empty()) return;
  // The script addresses the image element by the control's HTML name followed by "KVCL".
  const std::string image = get_HTMLName() + "KVCL.src=";
  // Leaving the image restores the normal file, and entering it shows the hot file. Both URLs are
  // escaped as JavaScript string literals inside the double quotes.
  AEvents->HookEvent("onMouseOut", image + "\"" + TextToJSStringLiteral(ReferenceURL(*GetImageFile())) + "\";");
  AEvents->HookEvent("onMouseOver", image + "\"" + TextToJSStringLiteral(ReferenceURL(FHotImageFile)) + "\";");
}

}  // namespace korvella
