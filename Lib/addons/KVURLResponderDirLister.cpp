// The directory-listing responder (see KVURLResponderDirLister.h).
#include "Lib/addons/KVURLResponderDirLister.h"

#include <algorithm>
#include <vector>

#include "Lib/core/KVStrings.h"
#include "Lib/core/KVUtils.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/WebDispatch.h"

namespace korvella {

namespace {

constexpr std::string_view kHead = "<html><head></head><body><pre>";
constexpr std::string_view kTail = "</pre></body>";
constexpr std::string_view kNameField = "[%Name%]";
constexpr std::string_view kSizeField = "[%Size%]";
constexpr std::string_view kDateTimeField = "[%DateTime%]";
constexpr std::string_view kLinkHead = "<br><font face=\"courier new\"><a href=\"";
constexpr std::string_view kLinkMiddle = "\">";
constexpr std::string_view kLinkTail = "</a>";
constexpr std::string_view kLineTail = "</font>";
constexpr std::string_view kFolderSize = "&lt;dir&gt;";
constexpr int kFolderSizeWidth = 5;  // what "<dir>" shows
constexpr int kSizeWidth = 20;
constexpr std::string_view kParent = "..";
constexpr std::string_view kMoreEntries = "<br>%d more entries are not listed.";

// Characters, not bytes: a name's column is as wide as it looks.
int VisibleLength(std::string_view AText) {
  return static_cast<int>(std::count_if(AText.begin(), AText.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

void ReplaceFirst(std::string& VText, std::string_view AField, std::string_view AValue) {
  const std::size_t at = VText.find(AField);
  if (at != std::string::npos) VText.replace(at, AField.size(), AValue);
}

// The URL path with every segment percent-encoded.
std::string EncodePath(std::string_view APath) {
  std::string out;
  std::size_t start = 0;
  while (start <= APath.size()) {
    const std::size_t end = std::min(APath.find('/', start), APath.size());
    out += EscapeURLComponent(APath.substr(start, end - start));
    if (end < APath.size()) out += '/';
    start = end + 1;
  }
  return out;
}

// The folder above a path that ends with "/" ("/docs/sub/" -> "/docs/").
std::string ParentPath(const std::string& AURL) {
  const std::size_t last = AURL.rfind('/', AURL.size() - 2);
  return last == std::string::npos ? std::string("/") : AURL.substr(0, last + 1);
}

bool Listable(const TFileEntry& AEntry) {
  return !AEntry.Name.empty() && AEntry.Name.front() != '.' && AEntry.Name.find('#') == std::string::npos;
}

// An entry to list: folders come first, each kind by name ignoring case (byte order between names that differ only
// in case).
struct TListed {
  std::string Name;
  std::string Link;  // the parent's only: an entry's link is its folder's address and its name
  std::int64_t Size = 0;
  TDateTime Time = 0;
  bool IsFolder = false;
};

bool ListedBefore(const TListed& A, const TListed& B) {
  if (A.IsFolder != B.IsFolder) return A.IsFolder;
  const int order = CompareText(A.Name, B.Name);
  return order != 0 ? order < 0 : A.Name < B.Name;
}

std::string LineOf(const TKVURLResponderDirLister::TFormatSettings& ASettings, const std::string& AName,
                   const std::string& ALink, std::int64_t ASize, TDateTime ATime) {
  std::string line = ASettings.FormatString;
  std::string name = std::string(kLinkHead) + EncodePath(ALink) + std::string(kLinkMiddle) + EscapeHTMLText(AName) +
                     std::string(kLinkTail);
  name.append(static_cast<std::size_t>(std::max(0, ASettings.FileNameSize - VisibleLength(AName))), ' ');
  ReplaceFirst(line, kNameField, name);
  std::string size = ASize == 0 ? std::string(kFolderSize) : KVFormatByteSize(ASize, ASettings.FileSizeMask);
  const int shown = ASize == 0 ? kFolderSizeWidth : VisibleLength(size);
  size.append(static_cast<std::size_t>(std::max(0, kSizeWidth - shown)), ' ');
  ReplaceFirst(line, kSizeField, size);
  ReplaceFirst(line, kDateTimeField, FormatDateTime(ASettings.DateTimeMask, ATime));
  return line + std::string(kLineTail);
}

}  // namespace

TKVURLResponderDirLister::TFormatSettings::TFormatSettings() {
  const auto regional = RegionalSettings();
  FileSizeMask = std::string("0") + regional->DecimalSeparator + "00";
  DateTimeMask = std::string(regional->ShortDateFormat) + " " + regional->ShortTimeFormat;
}

void TKVURLResponderDirLister::InitControl() {
  inherited::InitControl();
  FFormatSettings = std::make_unique<TFormatSettings>();
}

bool TKVURLResponderDirLister::DoRequest(TKVApplication* /*ASession*/, TWebRequest& ARequest,
                                         TWebResponse& AResponse) {
  if (gServerController == nullptr) return false;
  std::string url = IncludeURLPathDelimiter(ARequest.PathInfo());
  const std::string root = IncludeURLPathDelimiter(Trim(Path));
  // The responder lists its own folder and what lies below it, nothing beside it.
  if (!StartsText(root, url)) return false;
  // A path that would leave the content folder, or that names a hidden folder, is no folder of the listing: the
  // dispatcher answers it as a path nothing serves.
  std::string folder;
  const std::string& content = gServerController->ContentPath();
  if (HasHiddenSegment(url) || !TryURLPathToFilePath(content, url, folder) || !DirectoryExists(folder)) return false;
  folder = IncludeTrailingPathDelimiter(folder);
  const std::string base = IncludeTrailingPathDelimiter(ExpandFileName(content));
  const bool topLevel = SameText(url, root) || CountChr('/', url) <= 2;

  // Each entry is looked at once (the listing's own look); only the first MaxListedEntries in the listing's order
  // are put in order and written, so a folder of any size costs one pass over its names.
  std::vector<TListed> listed;
  for (TFileEntry& entry : FindFiles(folder, "*.*", TFindKinds{fkFiles, fkFolders})) {
    if (!Listable(entry) || (entry.IsFolder && !SubDirs) || !EntryStaysInside(base, folder, entry)) continue;
    listed.push_back({std::move(entry.Name), {}, entry.IsFolder ? 0 : entry.Size, entry.Time, entry.IsFolder});
  }
  if (SubDirs && !topLevel)
    listed.push_back({std::string(kParent), ParentPath(url), 0, FileDateTime(folder), true});
  const std::size_t shown = std::min(listed.size(), MaxListedEntries);
  std::partial_sort(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(shown), listed.end(), ListedBefore);

  std::string page(kHead);
  for (std::size_t i = 0; i < shown; ++i) {
    const TListed& entry = listed[i];
    page += LineOf(*FFormatSettings, entry.Name, entry.Link.empty() ? url + entry.Name : entry.Link, entry.Size,
                   entry.Time);
  }
  if (listed.size() > shown) page += Format(kMoreEntries, static_cast<int>(listed.size() - shown));
  page += kTail;
  AResponse.SetContentStream(std::make_unique<TStringStream>(page));
  return true;
}

}  // namespace korvella
