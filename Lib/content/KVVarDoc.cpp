// Doc values of a content file (see KVVarDoc.h).
#include "Lib/content/KVVarDoc.h"

#include <array>
#include <cmath>

#include "Lib/core/KVException.h"
#include "Lib/core/KVUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Prefix of the exception message for a Doc tag whose name matches no entry in kDocValues.
constexpr std::string_view kUnknownName = "Unkonwn Doc tag name: ";
constexpr std::string_view kDocType = "Doc";
constexpr std::string_view kFormatParam = ".Format";
constexpr std::string_view kBaseParam = ".Base";
constexpr std::string_view kConfigSuffix = "#.cfg";
constexpr std::string_view kEnumSection = "Enum";
constexpr std::string_view kExcludeKey = "Exclude";

// A unit name for the ".Base" parameter and the number of bytes in one such unit.
struct TSizeBase {
  std::string_view Name;
  double Divisor;
};
// ProcessSize compares these names with SameText. A base that names none of them leaves the size
// in bytes.
constexpr std::array kSizeBases{
    TSizeBase{"kb", 1024.0},
    TSizeBase{"mb", 1024.0 * 1024.0},
    TSizeBase{"gb", 1024.0 * 1024.0 * 1024.0},
};

// The values by tag name; the ones that read parameters take the tag.
struct TDocValue {
  std::string_view Name;
  // A plain function that takes the tag, so that values which read parameters (Size and the times)
  // and values which ignore them share one signature.
  void (*Write)(TKVVarDoc& ADoc, const TKVTag& ATag);
};
// DoProcessTag searches these entries in order. A new Doc value needs an entry here and a public
// Process method.
constexpr std::array kDocValues{
    TDocValue{"Body", [](TKVVarDoc& D, const TKVTag&) { D.ProcessBody(); }},
    TDocValue{"FullName", [](TKVVarDoc& D, const TKVTag&) { D.ProcessFullName(); }},
    TDocValue{"Name", [](TKVVarDoc& D, const TKVTag&) { D.ProcessName(); }},
    TDocValue{"Size", [](TKVVarDoc& D, const TKVTag& T) { D.ProcessSize(T); }},
    TDocValue{"TimeCreated", [](TKVVarDoc& D, const TKVTag& T) { D.ProcessTimeCreated(T); }},
    TDocValue{"TimeModified", [](TKVVarDoc& D, const TKVTag& T) { D.ProcessTimeModified(T); }},
    TDocValue{"Title", [](TKVVarDoc& D, const TKVTag&) { D.ProcessTitle(); }},
    TDocValue{"URL", [](TKVVarDoc& D, const TKVTag&) { D.ProcessURL(); }},
};

}  // namespace

// The path is kept as given, so it must already end with a delimiter: FileName and
// GetConfigFileName append the name to it directly.
TKVVarDoc::TKVVarDoc(std::string AText, TKVSearchRec ARec, std::string APath, TKVContentContext AContext)
    : TKVVar(std::move(AText)), FRec(std::move(ARec)), FPath(std::move(APath)), FContext(std::move(AContext)) {}

void TKVVarDoc::DoProcessTag(const TKVTag& ATag) {
  // A tag of another type writes nothing and raises nothing.
  if (!ATag.IsType(kDocType)) return;
  for (const TDocValue& value : kDocValues)
    if (ATag.IsName(value.Name)) return value.Write(*this, ATag);
  EKVException::Toss(std::string(kUnknownName) + ATag.Name);
}

// The output points to AOutput for this one call only.
void TKVVarDoc::DoProcessTag(const TKVTag& ATag, TStringStream& AOutput) {
  SetOutput(&AOutput);
  // The guard's destructor resets the output to null when the scope ends, including when
  // DoProcessTag throws. The object therefore keeps no pointer to the caller's stream.
  struct TRestore {
    TKVVarDoc& Doc;
    ~TRestore() { Doc.SetOutput(nullptr); }
  } restore{*this};
  DoProcessTag(ATag);
}

// The file is read again on every Body tag; unlike the title, the body is not cached.
void TKVVarDoc::ProcessBody() { WriteValue(KVExtractTagContent(KVReadContentFile(FileName()), "body")); }

void TKVVarDoc::ProcessFullName() { WriteValue(FRec.Name); }

void TKVVarDoc::ProcessName() { WriteValue(GetName()); }

void TKVVarDoc::ProcessSize(const TKVTag& ATag) {
  // The size becomes a double so that division keeps fractions. For example, 1536 bytes with base
  // "kb" gives 1.5.
  double size = static_cast<double>(FRec.Size);
  const std::string base = ATag.ParamValue(kBaseParam);
  // The unit names differ from one another, so at most one divisor applies.
  for (const TSizeBase& unit : kSizeBases)
    if (SameText(base, unit.Name)) size /= unit.Divisor;
  const std::string format = ATag.ParamValue(kFormatParam);
  // FloatToStr gives the general number form when no picture is set; both branches use the
  // context's regional settings.
  WriteValue(format.empty() ? FloatToStr(size, *FContext.Settings) : FormatFloat(format, size, *FContext.Settings));
}

void TKVVarDoc::ProcessTimeCreated(const TKVTag& ATag) { WriteValue(GetTimeCreated(ATag)); }

void TKVVarDoc::ProcessTimeModified(const TKVTag& ATag) { WriteValue(GetTimeModified(ATag)); }

void TKVVarDoc::ProcessTitle() { WriteValue(GetTitle()); }

void TKVVarDoc::ProcessURL() { WriteValue(GetURL()); }

std::string TKVVarDoc::GetName() const { return KVStringReplace(ChangeFileExt(FRec.Name, ""), "\\", "/"); }

std::string TKVVarDoc::GetTitle() {
  if (!FTitle) {
    // The whole file is read once, only to take the content of its title element.
    std::string title = KVExtractTagContent(KVReadContentFile(FileName()), "title");
    // A title is HTML text, as the title element holds it: a file name is escaped to become one.
    FTitle = title.empty() ? EscapeHTMLText(GetName()) : std::move(title);
  }
  // Later calls return the stored title without touching the file.
  return *FTitle;
}

std::string TKVVarDoc::GetURL() const { return KVContentURL(FContext, FPath, FRec.Name); }

std::string TKVVarDoc::FormatTime(const TKVTag& ATag, TDateTime ATime) const {
  const TFormatSettings& settings = *FContext.Settings;
  std::string format = ATag.ParamValue(kFormatParam);
  // When no ".Format" is given, the picture is built from the regional short date and short time,
  // for example "dd/mm/yyyy hh:nn".
  if (format.empty()) format = std::string(settings.ShortDateFormat) + " " + settings.ShortTimeFormat;
  return FormatDateTime(format, ATime, settings);
}

// Starts at zero; FileAge fills it only when it succeeds.
TDateTime TKVVarDoc::FileTime() const {
  TDateTime time = 0;
  // When the file system time cannot be read, the listing record's time is used instead.
  return FileAge(FileName(), time) ? time : FRec.Time;
}

std::string TKVVarDoc::GetTimeCreated(const TKVTag& ATag) const { return FormatTime(ATag, FileTime()); }

std::string TKVVarDoc::GetTimeModified(const TKVTag& ATag) const { return FormatTime(ATag, FRec.Time); }

std::string TKVVarDoc::GetTimeCreated() const { return FormatDateTime("c", FRec.Time, *FContext.Settings); }

std::string TKVVarDoc::GetTimeModified() const { return FormatDateTime("c", FileTime(), *FContext.Settings); }

// For example, "a.html" in "/site/" gives "/site/a#.cfg".
std::string TKVVarDoc::GetConfigFileName() const { return FPath + ChangeFileExt(FRec.Name, "") + std::string(kConfigSuffix); }

bool TKVVarDoc::GetExclude() const {
  return ReadBoolFromIni(std::string(kEnumSection), std::string(kExcludeKey), GetConfigFileName());
}

}  // namespace korvella
