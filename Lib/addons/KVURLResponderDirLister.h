// A raw URL responder that answers with a plain HTML listing of the content-folder directory the request path
// names: sub-folders first (when SubDirs is set), then files, each a line with a link, the size and the date, laid
// out by its FormatSettings. Only what lies below the responder's own Path is listed; names are escaped and links
// percent-encoded; hidden entries (a name beginning with "."), names holding "#" and symbolic links leading out of
// the content folder are never listed. A path that would leave the content folder, or that names a hidden folder,
// is left unanswered.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "Lib/server/KVURLResponderBase.h"

namespace korvella {

class TKVURLResponderDirLister : public TKVURLResponderRawBase {
 public:
  KV_CLASS(TKVURLResponderDirLister, TKVURLResponderRawBase)
  // The entries one listing shows at most (folders first, then files, each by name); a line after them says how
  // many more the folder holds, so that a folder of any size costs one look at each entry and a page of this size.
  static constexpr std::size_t MaxListedEntries = 1000;

  // How a line of the listing is laid out (unrelated to the run-time library's regional record of that name).
  class TFormatSettings : public TPersistent {
   public:
    KV_CLASS(TFormatSettings, TPersistent)
    TFormatSettings();
    std::string FileSizeMask;  // number picture of sizes: "0" + decimal separator + "00"
    std::string DateTimeMask;  // date-time picture: short date, blank, short time
    std::string FormatString = "[%Name%] [%Size%] [%DateTime%]";
    int FileNameSize = 0;  // width the name column is padded to with blanks
    KV_PUBLISHED_VAR(FileSizeMask)
    KV_PUBLISHED_VAR(DateTimeMask)
    KV_PUBLISHED_VAR(FormatString)
    KV_PUBLISHED_VAR(FileNameSize)
  };

  bool SubDirs = false;
  KV_PUBLISHED_VAR(SubDirs)
  TFormatSettings* FormatSettings() const noexcept { return FFormatSettings.get(); }
  KV_PUBLISHED_READONLY(FormatSettings, FFormatSettings)

  // The listing of the folder the request path names; false when that folder does not exist or lies outside the
  // responder's Path. A path that leaves the content folder raises "URL contains illegal characters.".
  bool DoRequest(TKVApplication* ASession, TWebRequest& ARequest, TWebResponse& AResponse) override;

 protected:
  void InitControl() override;

 private:
  std::unique_ptr<TFormatSettings> FFormatSettings;
};

}  // namespace korvella
