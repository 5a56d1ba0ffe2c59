// The image controls: a common base that writes an IMG and turns clicks into events (optionally with the click's
// coordinates); the dynamic image, whose picture lives in server memory and is written into the session's cache
// folder when it renders; the file image, which points at a file of the content or files folder; and the image
// button, a submit button drawn by an image with an optional second image while the mouse is over it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Lib/core/KVFileReference.h"
#include "Lib/forms/KVContainerBorderOptions.h"
#include "Lib/forms/KVControl.h"
#include "Lib/forms/KVJpegOptions.h"
#include "platform/graphics/Picture.h"

namespace korvella {

// A click on an image at (X, Y), in pixels from the image's top left corner.
using TKVImageOnMouseDown = std::function<void(TObject* Sender, int X, int Y)>;

KV_ENUM(TKVImageOutput, ioJPEG, ioGIF)

class TKVCustomImage : public TKVCustomControl, public virtual IKVSubmitControl {
 public:
  KV_CLASS(TKVCustomImage, TKVCustomControl)
  // The picture, made on first use; its changes resize an auto-sizing control and invalidate it.
  TPicture* GetPicture() const;
  // Copies AValue into the picture.
  void SetPicture(const TPicture* AValue);
  // Whether a picture was made.
  bool HasPicture() const noexcept { return static_cast<bool>(FPicture); }

  TKVBorderOptions* GetBorderOptions() const noexcept { return const_cast<TKVBorderOptions*>(&FBorderOptions); }
  void SetBorderOptions(const TKVBorderOptions* AValue);
  bool GetUseSize() const noexcept { return FUseSize; }
  // Sets RenderSize as well; true switches AutoSize off.
  void SetUseSize(bool AValue);
  bool GetAutoSize() const noexcept { return AutoSize(); }
  // True switches UseSize off and takes the picture's size.
  void SetAutoSize(bool AValue) override;
  // The picture's size where the alignment leaves it free; false without a positive-sized picture, while designed
  // or without AutoSize.
  bool CanAutoSize(int& NewWidth, int& NewHeight) override;

  std::string AltText;
  // Setting one click event clears the other: a click either carries its coordinates or it does not.
  const TNotifyEvent& GetOnClick() const noexcept { return OnClick; }
  void SetOnClick(TNotifyEvent AValue);
  const TKVImageOnMouseDown& GetOnMouseDown() const noexcept { return FOnMouseDown; }
  void SetOnMouseDown(TKVImageOnMouseDown AValue);

  // True when OnClick or OnAsyncClick is assigned.
  bool get_HasTabOrder() const override;
  // Stores the parameter; with OnMouseDown the parameter is read as "x,y" of whole numbers (EConvertError
  // otherwise) and OnMouseDown raised, else OnClick.
  void Submit(const std::string& AParam) override;
  // The inherited hooks; with OnMouseDown in Internet Explorer or Opera the click sends its coordinates.
  void HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) override;
  // The inherited style and, for an asynchronous click without a cursor of its own, the pointer.
  std::string RenderStyle(TKVCompContext* AContext) override;

  KV_PUBLISHED_VAR(AltText)
  KV_PUBLISHED_PROP(AutoSize, GetAutoSize, SetAutoSize)
  KV_PUBLISHED_READONLY(BorderOptions, GetBorderOptions)
  KV_PUBLISHED_PROP(Confirmation, GetConfirmation, SetConfirmation)
  KV_PUBLISHED_VAR(DoSubmitValidation)
  KV_PUBLISHED_PROP(Enabled, Enabled, SetEnabled)
  KV_PUBLISHED_PROP(TabOrder, get_TabOrder, set_TabOrder)
  KV_PUBLISHED_PROP(UseSize, GetUseSize, SetUseSize)
  KV_PUBLISHED_PROP(OnClick, GetOnClick, SetOnClick)
  KV_PUBLISHED_PROP(OnMouseDown, GetOnMouseDown, SetOnMouseDown)

 protected:
  // Auto-sizing, 89 by 112 pixels, border options without colour or width.
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;
  void Dispose(bool Freeing) override;
  // Resizes an auto-sizing control to a positive-sized picture (not while loading), then invalidates. A picture that
  // would take the pictures of the current session's forms beyond the controller's MaxPictureMemoryPerSession is
  // dropped again and refused with EInvalidGraphic.
  void PictureChanged();
  // The IMG showing AURL, placed in a link when clicks go to the server.
  TOwned<TKVHTMLTag> ImageHTML(TKVCompContext* AContext, const std::string& AURL);

 private:
  mutable std::unique_ptr<TPicture> FPicture;
  TKVBorderOptions FBorderOptions;
  bool FUseSize = false;
  TKVImageOnMouseDown FOnMouseDown;
};

class TKVDynamicImage : public TKVCustomImage {
 public:
  KV_CLASS(TKVDynamicImage, TKVCustomImage)
  TKVImageOutput OutputType = ioJPEG;
  // Pixels of this colour are transparent in GIF output; clNone for none.
  TKVColor TransparentColor = clNone;
  TKVJpegOptions* GetJpegOptions() const noexcept { return const_cast<TKVJpegOptions*>(&FJpegOptions); }
  void SetJpegOptions(const TKVJpegOptions* AValue);

  // The picture written into the control's cache file and shown from there; an empty span without a picture.
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  // The IMAGE element with the new source; nothing without a picture.
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  // The URL of the picture in the control's cache file ("" without a picture). The picture is encoded only when it
  // changed since it was last written (the picture, its pixels or how it is written: output type, transparent
  // colour, JPEG options), so a render of an unchanged picture costs no encoding and gives the same URL. The control
  // keeps one cache file, replaced whole by each new version, and the URL carries a counter so that the browser
  // loads each version.
  std::string WritePicture();

 protected:
  void InitControl() override;
  // Lets the control's cache file go.
  void Dispose(bool Freeing) override;

 private:
  // What the kept cache file was written from: the graphic's version and the settings of the writing.
  struct TWritten {
    TGraphic::TVersion Graphic;
    TKVImageOutput OutputType = ioJPEG;
    TKVColor TransparentColor = clNone;
    int Quality = 0;
    TJPEGPerformance Performance = jpBestSpeed;
    bool Progressive = false;
    bool Smoothing = false;
    std::string CacheURL;
    bool operator==(const TWritten&) const = default;
  };
  TWritten WrittenNow(const TGraphic& AGraphic, const std::string& ACacheURL) const;

  TKVJpegOptions FJpegOptions;
  std::string FCacheFile;
  TWritten FWritten;
  unsigned FVersion = 0;
};

class TKVImage : public TKVDynamicImage {
 public:
  KV_CLASS(TKVImage, TKVDynamicImage)
  KV_PUBLISHED_PROP(Picture, GetPicture, SetPicture)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_VAR(TransparentColor)
  KV_PUBLISHED_READONLY(JpegOptions, GetJpegOptions)
  KV_PUBLISHED_VAR(OutputType)
  KV_PUBLISHED_READONLY(ScriptEvents, get_ScriptEvents)
  KV_PUBLISHED_READONLY(ExtraTagParams, get_ExtraTagParams)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncClick, aeClick)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseDown, aeMouseDown)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseMove, aeMouseMove)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseOver, aeMouseOver)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseOut, aeMouseOut)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseUp, aeMouseUp)
};

class TKVImageFile : public TKVCustomImage {
 public:
  KV_CLASS(TKVImageFile, TKVCustomImage)
  TKVFileReference* GetImageFile() const noexcept { return const_cast<TKVFileReference*>(&FImageFile); }
  void SetImageFile(const TKVFileReference* AValue);
  // Stored only.
  bool Cacheable = true;

  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  // The URL the browser loads AReference's file from.
  static std::string ReferenceURL(const TKVFileReference& AReference);

  KV_PUBLISHED_READONLY(ImageFile, GetImageFile)
  KV_PUBLISHED_VAR(Cacheable)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_READONLY(ScriptEvents, get_ScriptEvents)
  KV_PUBLISHED_READONLY(ExtraTagParams, get_ExtraTagParams)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncClick, aeClick)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseDown, aeMouseDown)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseMove, aeMouseMove)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseOver, aeMouseOver)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseOut, aeMouseOut)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncMouseUp, aeMouseUp)

 protected:
  void InitControl() override;
  void Dispose(bool Freeing) override;
  // While designed the picture follows the file; at run time an auto-sizing control takes the picture's size.
  void ReferenceChanged();
  void Loaded() override;

 private:
  TKVFileReference FImageFile;
};

class TKVImageButton : public TKVImageFile {
 public:
  KV_CLASS(TKVImageButton, TKVImageFile)
  TKVFileReference* GetHotImageFile() const noexcept { return const_cast<TKVFileReference*>(&FHotImageFile); }
  void SetHotImageFile(const TKVFileReference* AValue);
  // The access key.
  std::string HotKey;

  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  // The inherited hooks; the click submits with OnClick; with a hot image the picture follows the mouse.
  void HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) override;

  KV_PUBLISHED_READONLY(HotImageFile, GetHotImageFile)
  KV_PUBLISHED_VAR(HotKey)

 protected:
  void InitControl() override;

 private:
  TKVFileReference FHotImageFile;
};

}  // namespace korvella
