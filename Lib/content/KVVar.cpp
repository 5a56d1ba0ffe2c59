// Entry values of content pages: the template loop, listing records, content files and entry URLs (see KVVar.h).
#include "Lib/content/KVVar.h"

#include "Lib/content/KVContentTrace.h"
#include "Lib/content/KVTagParser.h"
#include "Lib/server/KVApplication.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/web/WebRequest.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kExecMarker = "/$";

// A path with each segment percent-encoded: a blank, a quote or an apostrophe in a file or folder name can neither
// break the link nor end the attribute it is written into.
std::string EncodedPath(const std::string& APath) {
  std::string result;
  result.reserve(APath.size());
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = APath.find('/', start);
    const std::size_t length = slash == std::string::npos ? std::string::npos : slash - start;
    result += EscapeURLComponent(std::string_view(APath).substr(start, length));
    if (slash == std::string::npos) return result;
    result += '/';
    start = slash + 1;
  }
}

}  // namespace

TKVSearchRec TKVSearchRec::FromEntry(const TFileEntry& AEntry) {
  TKVSearchRec rec;
  rec.Name = AEntry.Name;
  rec.Size = AEntry.Size;
  rec.IsFolder = AEntry.IsFolder;
  rec.Time = AEntry.Time;
  rec.TimeUTC = LocalTimeToUTC(AEntry.Time);
  return rec;
}

bool TKVSearchRec::FromFile(const std::string& AFileName, TKVSearchRec& VRec) {
  TDateTime time = 0;
  if (!FileAge(AFileName, time)) return false;
  VRec.Name = ExtractFileName(ExcludeTrailingPathDelimiter(AFileName));
  VRec.IsFolder = DirectoryExists(AFileName);
  VRec.Size = VRec.IsFolder ? 0 : FileSize(AFileName);
  VRec.Time = time;
  VRec.TimeUTC = LocalTimeToUTC(time);
  return true;
}

TKVContentContext::TKVContentContext(std::string ARoot) : TKVContentContext(std::move(ARoot), RegionalSettings()) {}

TKVContentContext::TKVContentContext(std::string ARoot, std::shared_ptr<const TFormatSettings> ASettings)
    : Root(IncludeTrailingPathDelimiter(ARoot)),
      Settings(std::move(ASettings)),
      Trace(std::make_shared<TKVContentTrace>(Root)) {
  if (!Settings) Settings = RegionalSettings();
}

std::string KVReadContentFile(const std::string& AFileName) {
  TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
  return file.ReadBytesAsString(file.Size());
}

std::string KVContentURL(const TKVContentContext& AContext, const std::string& APath, const std::string& AName) {
  std::string url = APath;
  const std::string& root = AContext.Root;
  const std::size_t at = url.find(root);
  if (at != std::string::npos && !root.empty()) url.erase(at, root.size() - 1);
  return AContext.URLBase + EncodedPath(KVStringReplace(url + AName, "\\", "/"));
}

std::string KVContentURLBase(TKVApplication* ASession, const TWebRequest* ARequest) {
  if (GAppType != atISAPI) return {};
  TKVApplication* session = ASession;
  if (session == nullptr && GGetWebApplicationThreadVar) session = GGetWebApplicationThreadVar();
  if (session != nullptr) return KVStringReplace(session->AppURLBase, kExecMarker, "");
  // A page served without a session is still the application's: below its script name.
  return ARequest != nullptr ? ARequest->ScriptName() : std::string();
}

std::string TKVVar::ProcessTag() {
  TStringStream input(FText);
  TStringStream output;
  // The output is this call's own, on every way out.
  struct TRestore {
    TStringStream*& Slot;
    TStringStream* Old;
    ~TRestore() { Slot = Old; }
  } restore{FOutput, FOutput};
  FOutput = &output;
  TKVTagParser parser(input, &output);
  while (const std::unique_ptr<TKVTag> tag = parser.NextTag()) DoProcessTag(*tag);
  return output.DataString();
}

void TKVVar::WriteValue(std::string_view AText) {
  if (FOutput != nullptr) FOutput->WriteString(AText);
}

}  // namespace korvella
