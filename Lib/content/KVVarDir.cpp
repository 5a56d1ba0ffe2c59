// Dir values of a content folder (see KVVarDir.h).
#include "Lib/content/KVVarDir.h"

#include <array>

#include "Lib/core/KVException.h"
#include "Lib/core/KVUtils.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Prefix of the exception message; DoProcessTag appends the tag's name to it.
constexpr std::string_view kUnknownName = "Unkonwn Dir tag name: ";
constexpr std::string_view kDirType = "Dir";
constexpr std::string_view kIndexPage = "index.html";
constexpr std::string_view kTitleKey = "Title";
constexpr std::string_view kEnumSection = "Enum";
constexpr std::string_view kExcludeKey = "Exclude";

// One entry of the dispatch table: a Dir tag name and the member function that writes its value to
// the output.
struct TDirValue {
  std::string_view Name;
  void (TKVVarDir::*Write)();
};
// DoProcessTag searches these entries in order, and the first whose name the tag matches answers
// it. A new Dir value needs both an entry here and a public Process method.
constexpr std::array kDirValues{
    TDirValue{"Name", &TKVVarDir::ProcessName},
    TDirValue{"Title", &TKVVarDir::ProcessTitle},
    TDirValue{"URL", &TKVVarDir::ProcessURL},
};

}  // namespace

// The path gets a trailing delimiter so that GetTitle and GetConfigFileName can append the folder
// name to it directly.
TKVVarDir::TKVVarDir(std::string AText, TKVSearchRec ARec, std::string APath, TKVContentContext AContext)
    : TKVVar(std::move(AText)),
      FRec(std::move(ARec)),
      FPath(IncludeTrailingPathDelimiter(APath)),
      FContext(std::move(AContext)) {}

void TKVVarDir::DoProcessTag(const TKVTag& ATag) {
  // A tag of another type writes nothing and raises nothing.
  if (!ATag.IsType(kDirType)) return;
  for (const TDirValue& value : kDirValues)
    if (ATag.IsName(value.Name)) return (this->*value.Write)();
  EKVException::Toss(std::string(kUnknownName) + ATag.Name);
}

void TKVVarDir::ProcessName() { WriteValue(GetName()); }

void TKVVarDir::ProcessTitle() { WriteValue(GetTitle()); }

void TKVVarDir::ProcessURL() { WriteValue(GetURL()); }

// ChangeFileExt with an empty extension cuts the name from its last dot. For example, "news.old"
// becomes "news", and a name without a dot stays as it is.
std::string TKVVarDir::GetName() const { return KVStringReplace(ChangeFileExt(FRec.Name, ""), "\\", "/"); }

std::string TKVVarDir::GetTitle() {
  // The first result is kept, including a fallback one, so later calls read neither the index page
  // nor the configuration file again.
  if (FTitle) return *FTitle;
  const std::string folder = FPath + FRec.Name + "/";
  std::string title;
  // The existence check lets a folder without an index page fall through to its configuration
  // file.
  if (FileExists(folder + std::string(kIndexPage)))
    title = Trim(KVExtractTagContent(KVReadContentFile(folder + std::string(kIndexPage)), "title"));
  // A title that trims to nothing counts as no title, so the configured one is tried next.
  if (title.empty())
    title = EscapeHTMLText(ReadStringFromIni(std::string(ConfigSection), std::string(kTitleKey), "", GetConfigFileName()));
  // A title is HTML text, as the index page's title element holds it: a configured title or a folder name is
  // escaped to become one.
  if (title.empty()) title = EscapeHTMLText(GetName());
  // The cache is filled only here, after all three sources have been tried.
  FTitle = title;
  return title;
}

std::string TKVVarDir::GetURL() const { return KVContentURL(FContext, FPath, FRec.Name); }

std::string TKVVarDir::GetTimeCreated() const { return FormatDateTime("c", FRec.TimeUTC, *FContext.Settings); }

std::string TKVVarDir::GetTimeModified() const { return FormatDateTime("c", FRec.TimeUTC, *FContext.Settings); }

// For example, path "/site/" and folder "news" give "/site/news/#Dir.cfg".
std::string TKVVarDir::GetConfigFileName() const { return FPath + FRec.Name + "/" + std::string(ConfigFile); }

bool TKVVarDir::GetExclude() const {
  return ReadBoolFromIni(std::string(kEnumSection), std::string(kExcludeKey), GetConfigFileName());
}

}  // namespace korvella
