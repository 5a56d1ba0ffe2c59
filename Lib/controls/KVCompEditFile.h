// The file upload control: an inline frame whose page (written at each render into the one cache file the control
// keeps in the session's cache folder) holds a multipart form with the file input. When the page submits, its
// upload script posts each frame's form in turn to the upload road; the server hands the control the file posted
// for it, of which it keeps a copy that application code saves or reads. An optional status callback is polled while
// the upload runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Lib/controls/KVKeptCacheFile.h"
#include "Lib/forms/KVControl.h"
#include "Lib/server/KVFileParser.h"

namespace korvella {

class TStream;
class TStringList;

class TKVCustomFile : public TKVCustomControl, public virtual IKVInputControl, public virtual IKVSubmitControl {
 public:
  KV_CLASS(TKVCustomFile, TKVCustomControl)
  // Background of the control and of the file input; clNone for none.
  TKVColor GetBGColor() const noexcept { return FBGColor; }
  void SetBGColor(TKVColor AValue);
  // Background of the frame's page; clNone for none.
  TKVColor GetFrameBGColor() const noexcept { return FFrameBGColor; }
  void SetFrameBGColor(TKVColor AValue);
  // Height of the file input, pixels.
  int ButtonHeight = 21;
  // Milliseconds between status polls while an upload runs.
  int StatusUpdateInterval = 1000;
  // Polled while the upload runs, with the control and the callback's parameters.
  TKVAsyncEvent OnStatus;

  // The value posted under the control's name: the browser's name of the file.
  const std::string& PostedName() const noexcept { return FPostedName; }
  // The kept copy of the last upload; null without one.
  THTTPFile* Upload() const noexcept { return FUpload.get(); }

  // The parent is told first when it asks to be; the text is kept as the posted name.
  void SetValue(const std::string& AValue) override;
  // Lets the kept upload go; keeps a copy of AFile (sharing its temporary file) when one is given.
  void SetFileValue(TAbstractWebRequestFile* AFile) override;
  // Stores the parameter; no event.
  void Submit(const std::string& AParam) override;
  // The size of the kept upload in bytes, 0 without one; ERangeError beyond the 32-bit range.
  int GetSize() const;
  // The kept upload's content type; "" without one.
  std::string GetContentType() const;
  // Writes the kept upload to AFileName, the posted name when empty (an empty name left is refused); nothing
  // without an upload.
  void SaveToFile(const std::string& AFileName);
  // Copies the kept upload's content into AStream; nothing without one.
  void SaveToStream(TStream& AStream);
  // The status poll the page's upload script starts with the upload.
  std::string GetAsyncOnStatus() const;
  // The status callback: raises OnStatus with the control and AParams.
  void DoOnStatus(TStringList& AParams);

  bool IsUploadControl() const override { return true; }
  std::string UploadStatusScript() const override { return OnStatus ? GetAsyncOnStatus() : std::string(); }
  // The inherited events; with OnStatus the callback HTML name + ".DoOnStatus" is registered with the session.
  void AssignAsyncEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) override;
  // The IFRAME of the frame's page, written anew into the control's cache file.
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  std::string RenderStyle(TKVCompContext* AContext) override;

  KV_PUBLISHED_PROP(TabOrder, get_TabOrder, set_TabOrder)

 protected:
  // 260 by 80 pixels with the size rendered, a status poll each second, a multipart field, no colours.
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;
  // Lets the kept upload and the frame's page go.
  void Dispose(bool Freeing) override;

 private:
  // The frame's page, and the file input on it.
  std::string FramePage(TKVCompContext* AContext);
  TOwned<TKVHTMLTag> FileInput(TKVCompContext* AContext);

  TKVColor FBGColor = clNone;
  TKVColor FFrameBGColor = clNone;
  std::string FPostedName;
  std::unique_ptr<THTTPFile> FUpload;
  TKVKeptCacheFile FFramePage;
};

class TKVFile : public TKVCustomFile {
 public:
  KV_CLASS(TKVFile, TKVCustomFile)
  KV_PUBLISHED_PROP(Enabled, Enabled, SetEnabled)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_READONLY(Font, get_WebFont)
  KV_PUBLISHED_PROP(BGColor, GetBGColor, SetBGColor)
  KV_PUBLISHED_VAR(ButtonHeight)
  KV_PUBLISHED_PROP(FrameBGColor, GetFrameBGColor, SetFrameBGColor)
  KV_PUBLISHED_VAR(OnStatus)
  KV_PUBLISHED_VAR(StatusUpdateInterval)
};

}  // namespace korvella
