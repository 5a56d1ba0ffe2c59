// What one content page's processing has read and spent (see KVContentTrace.h).
#include "Lib/content/KVContentTrace.h"

#include <algorithm>
#include <memory>

#include "Lib/content/KVTag.h"
#include "Lib/content/KVTagParser.h"
#include "Lib/core/KVException.h"
#include "Lib/core/KVUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kLogPrefix = "Content page ";
constexpr std::string_view kLine = ", line ";

// The line where the tag first stands in AFile, or where AFile stops reading as the tag language (ATag null); 0 when
// neither is met. Escaped blocks are passed over as the passes do.
int LineIn(const std::string& AFile, const TKVTag* ATag) {
  try {
    TFileStream input(AFile, fmOpenRead | fmShareDenyWrite);
    TKVTagParser parser(input);
    parser.KeepEscapes = true;
    try {
      while (const std::unique_ptr<TKVTag> tag = parser.NextTag())
        if (ATag != nullptr && tag->IsType(ATag->TagType) && tag->IsName(ATag->Name)) return parser.TagLine();
    } catch (const Exception&) {
      return ATag == nullptr ? std::max(parser.TagLine(), 1) : 0;
    }
  } catch (const Exception&) {
    // A file that cannot be read again names nothing.
  }
  return 0;
}

}  // namespace

void TKVContentTrace::Read(const std::string& AFile) {
  if (std::find(FFiles.begin(), FFiles.end(), AFile) == FFiles.end()) FFiles.push_back(AFile);
}

void TKVContentTrace::Include(const std::string& AFragment, std::size_t ABytes) {
  ++FIncludes;
  FIncludedBytes += static_cast<std::int64_t>(std::min<std::size_t>(ABytes, MaxIncludedBytes + 1));
  if (FIncludes > MaxIncludes) EKVException::Toss(Format(TooManyIncludes, MaxIncludes, Relative(AFragment)));
  if (FIncludedBytes > MaxIncludedBytes)
    EKVException::Toss(Format(IncludesTooLarge, static_cast<int>(MaxIncludedBytes), Relative(AFragment)));
}

void TKVContentTrace::Failed(const TKVTag& ATag) {
  if (FHasFailedTag) return;
  FHasFailedTag = true;
  FFailedType = ATag.TagType;
  FFailedName = ATag.Name;
}

std::string TKVContentTrace::Relative(const std::string& AFile) const {
  return AFile.starts_with(FRoot) ? AFile.substr(FRoot.size()) : AFile;
}

std::string TKVContentTrace::Where(const TKVTag* ATag) const {
  for (const std::string& file : FFiles)
    if (const int line = LineIn(file, ATag); line > 0) return Relative(file) + std::string(kLine) + IntToStr(line);
  return FFiles.empty() ? std::string() : Relative(FFiles.front());
}

void TKVContentTrace::Warn(const TKVTag& ATag, std::string_view AProblem) const {
  Warning(std::string(kLogPrefix) + Where(&ATag) + ": " + std::string(AProblem));
}

void TKVContentTrace::ReportFailure(const Exception& AFailure) const {
  TKVTag failed(FFailedType, FFailedName);
  Warning(std::string(kLogPrefix) + Where(FHasFailedTag ? &failed : nullptr) + ": " + AFailure.Message);
}

}  // namespace korvella
