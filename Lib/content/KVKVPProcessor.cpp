// The page processor's passes, request values, variables, fragments, system values and page values (see
// KVKVPProcessor.h). Enumerations are in KVKVPProcessorEnum.cpp, the feed in KVKVPProcessorRSS.cpp.
#include "Lib/content/KVKVPProcessor.h"

#include <array>

#include "Lib/content/KVContentTrace.h"
#include "Lib/content/KVTagParser.h"
#include "Lib/content/KVVarDoc.h"
#include "Lib/core/KVException.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/core/KVUtils.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/WebRequest.h"

namespace korvella {

namespace {

constexpr std::string_view kUnknownSys = "Unkonwn system variable: ";
constexpr std::string_view kUnknownEnum = "Unkonwn Enum tag name: ";
constexpr std::string_view kVarFileSuffix = "#.var";
constexpr std::string_view kPageNoName = "EnumPageNo";
constexpr std::string_view kIDParam = "ID";
constexpr std::string_view kUnknownType = "the tag type \"%s\" is unknown: the tag writes nothing";
constexpr std::string_view kDirOutsideEnum =
    "Dir tags are answered only in the item text of an enumeration: the tag writes nothing";
// The four %s take the variable's name, the page's var file, and the name twice more for the two
// fragment names.
constexpr std::string_view kNoVariable =
    "the variable \"%s\" has no value: no line of \"%s\" names it and no fragment \"#%s.html\" or \"#%s.txt\" "
    "is found";

// System values: the current local time in a date-time picture of the regional settings.
struct TSysValue {
  std::string_view Name;
  std::string_view Format;
};
// Names are matched ignoring case, and each picture is applied to Now() with the context's
// settings: a Sys tag named "year" writes the four-digit year.
constexpr std::array kSysValues{
    TSysValue{"Date", "ddddd"},     TSysValue{"DateLongFormat", "dddddd"},
    TSysValue{"Time", "t"},         TSysValue{"TimeLongFormat", "tt"},
    TSysValue{"DateTime", "c"},     TSysValue{"Day", "d"},
    TSysValue{"DayName", "ddd"},    TSysValue{"DayNameLongFormat", "dddd"},
    TSysValue{"Month", "m"},        TSysValue{"MonthName", "mmm"},
    TSysValue{"MonthNameLongFormat", "mmmm"}, TSysValue{"Year", "yyyy"},
};

// A fragment file of a variable: where it is looked for and how much of its result is used.
struct TFragmentKind {
  bool PageOwn;         // named after the page: only in the page's folder
  std::string_view Extension;
  int MergeKind;        // 1: the body content, 2: all of it
};
// This is the search order, where the first one found wins: for page news/a.html and variable Menu
// it tries a#Menu.html, a#Menu.txt, then #Menu.html and #Menu.txt.
constexpr std::array kFragmentKinds{
    TFragmentKind{true, ".html", 1},
    TFragmentKind{true, ".txt", 2},
    TFragmentKind{false, ".html", 1},
    TFragmentKind{false, ".txt", 2},
};

// A value from the request, written so that it shows as the text it is and no later pass reads it as a tag.
// A query or cookie value loses its control characters first: a NUL would end the page for the code that writes it
// on, and none belongs in text shown on a page.
void WriteRequestValue(TStringStream& AOutput, const std::string& AValue) {
  std::string text = AValue;
  // Tab, CR and LF are control characters too, so a multi-line value comes out on one line.
  std::erase_if(text, [](char C) { return static_cast<unsigned char>(C) < 0x20 || C == 0x7F; });
  // HTML is escaped first, then each "{" becomes its character reference, so a visitor's value
  // cannot be answered as a tag by the values or document pass.
  AOutput.WriteString(KVStringReplace(EscapeHTMLText(text), "{", "&#123;"));
}

}  // namespace

// A page processor gets a fresh context for the content root and the default depth.
TKVKVPProcessor::TKVKVPProcessor(std::string ARoot, std::string AFileName)
    : TKVKVPProcessor(TKVContentContext(std::move(ARoot)), std::move(AFileName)) {}

// Fragment processors come through here with their own copy of the parent's context and a depth
// one greater.
TKVKVPProcessor::TKVKVPProcessor(TKVContentContext AContext, std::string AFileName, int ADepth)
    : FContext(std::move(AContext)), FFileName(std::move(AFileName)), FDepth(ADepth) {}

std::string TKVKVPProcessor::PageFolder() const { return ExtractFilePath(FFileName); }

// Linear search ignoring case; null when no enumeration has that ID.
const TKVKVPProcessor::TEnumInfo* TKVKVPProcessor::FindEnumInfo(std::string_view AID) const {
  for (const auto& [id, info] : EnumInfos)
    if (SameText(id, AID)) return &info;
  return nullptr;
}

// ---- passes -------------------------------------------------------------------------------------------------------

std::unique_ptr<TStringStream> TKVKVPProcessor::Execute(TKVApplication* AApplication, std::unique_ptr<TStream> AStream,
                                                        TWebRequest* ARequest, const TKVTag* AArgTag) {
  // A missing page gives null, not an exception; ProcessVarTag then writes nothing and ContentBase
  // reports no stream.
  if (!FileExists(FFileName)) return nullptr;
  // The page is recorded before the passes so that Where can search it for a failing tag.
  Trace().Read(FFileName);
  FApplication = AApplication;
  FRequest = ARequest;
  FContext.URLBase = KVContentURLBase(AApplication, ARequest);
  FArgTag = AArgTag;
  // A given stream, such as the templater's output, is rewound; without one the page file itself
  // is read.
  std::unique_ptr<TStream> input = std::move(AStream);
  if (input)
    input->SetPosition(0);
  else
    input = std::make_unique<TFileStream>(FFileName, fmOpenRead | fmShareDenyWrite);
  // There are three passes in a fixed order, each reading the previous output rewound: request
  // values, then variables, system values and enumerations, then Doc and Arg; a tag a pass leaves
  // for later must be written back by ReIntroduceTag.
  std::unique_ptr<TStringStream> output = RunPass(*input, psRequest);
  output->SetPosition(0);
  output = RunPass(*output, psValues);
  output->SetPosition(0);
  output = RunPass(*output, psDocument);
  output->SetPosition(0);
  return output;
}

// This is the fragment form: with no application or request, Http and Cookie tags write nothing,
// the fragment file itself is read, and AArgTag supplies the Arg values.
std::unique_ptr<TStringStream> TKVKVPProcessor::Execute(const TKVTag* AArgTag) {
  return Execute(nullptr, nullptr, nullptr, AArgTag);
}

std::unique_ptr<TStringStream> TKVKVPProcessor::RunPass(TStream& AInput, TPass APass) {
  auto output = std::make_unique<TStringStream>();
  TKVTagParser parser(AInput, output.get());
  // Escaped blocks are kept through the first two passes so that they reach the next pass intact;
  // only the document pass removes them.
  parser.KeepEscapes = APass != psDocument;
  while (const std::unique_ptr<TKVTag> tag = parser.NextTag()) {
    try {
      AnswerTag(*tag, APass, *output, parser);
    } catch (...) {
      // The innermost tag that failed is the one the log names.
      Trace().Failed(*tag);
      throw;
    }
  }
  return output;
}

void TKVKVPProcessor::AnswerTag(TKVTag& ATag, TPass APass, TStringStream& AOutput, TKVTagParser& AParser) {
  switch (APass) {
    case psRequest:
      // In the request pass only Http and Cookie are answered; every other tag is written back
      // unchanged for the values pass.
      if (ATag.IsType("Http"))
        ProcessHttpTag(ATag, FRequest, AOutput);
      else if (ATag.IsType("Cookie"))
        ProcessCookieTag(ATag, FRequest, AOutput);
      else
        AParser.ReIntroduceTag(ATag);
      break;
    case psValues:
      AnswerValuesTag(ATag, AOutput, AParser);
      break;
    case psDocument:
      // Tags other than Arg and Doc that reach the document pass are not written back, so they
      // vanish from the page.
      if (ATag.IsType("Arg"))
        ProcessArgTag(ATag, AOutput);
      else if (ATag.IsType("Doc"))
        ProcessDocTag(ATag, FRequest, AOutput);
      break;
  }
}

void TKVKVPProcessor::AnswerValuesTag(TKVTag& ATag, TStringStream& AOutput, TKVTagParser& AParser) {
  if (ATag.IsType("Arg")) {
    ProcessArgTag(ATag, AOutput);
  } else if (ATag.IsType("Sys")) {
    ProcessSysTag(ATag.Name, AOutput);
  } else if (ATag.IsType("Var")) {
    ProcessVarTag(ATag, AOutput);
  } else if (ATag.IsType("User")) {
    // Without a server controller, User and Session tags write nothing.
    if (gServerController != nullptr) gServerController->DoOnUserTag(ATag.Name, ATag.Params, AOutput);
  } else if (ATag.IsType("Session")) {
    if (gServerController != nullptr)
      gServerController->DoOnSessionTag(FApplication, ATag.Name, ATag.Params, AOutput);
  } else if (ATag.IsType("Enum")) {
    AnswerEnumTag(ATag, AOutput);
  } else if (ATag.IsType("Http")) {
    ProcessHttpTag(ATag, FRequest, AOutput);
  } else if (ATag.IsType("Cookie")) {
    ProcessCookieTag(ATag, FRequest, AOutput);
  } else if (ATag.IsType("Doc")) {
    // Doc is written back unchanged so that the document pass answers it.
    AParser.ReIntroduceTag(ATag);
  } else if (ATag.IsType("Dir")) {
    // A misplaced Dir tag and any unknown type only log a warning and write nothing, so the page
    // still renders.
    Trace().Warn(ATag, kDirOutsideEnum);
  } else {
    Trace().Warn(ATag, Format(kUnknownType, ATag.TagType));
  }
}

void TKVKVPProcessor::AnswerEnumTag(TKVTag& ATag, TStringStream& AOutput) {
  if (ATag.IsName("List") || ATag.IsName("ListDirs") || ATag.IsName("ListDocs")) {
    const bool list = ATag.IsName("List");
    ProcessEnumList(ATag, &AOutput, nullptr, FRequest);
    // Only List adds the feed link after its listing; ListDirs and ListDocs do not.
    if (list) EmbedRSSLink(ATag, AOutput, FRequest);
  } else if (ATag.IsName("Breadcrumb")) {
    ProcessEnumBreadcrumb(ATag, AOutput);
  } else {
    // An unknown Enum name fails the whole page, unlike an unknown tag type, which only warns.
    EKVException::Toss(std::string(kUnknownEnum) + ATag.Name);
  }
}

// ---- request values ---------------------------------------------------------------------------------------------

void TKVKVPProcessor::ProcessHttpTag(const TKVTag& ATag, TWebRequest* ARequest, TStringStream& AOutput) {
  // With no request, as in a fragment's processor, nothing is written.
  if (ARequest != nullptr) WriteRequestValue(AOutput, ARequest->QueryFields().Values(ATag.Name));
}

void TKVKVPProcessor::ProcessCookieTag(const TKVTag& ATag, TWebRequest* ARequest, TStringStream& AOutput) {
  if (ARequest != nullptr) WriteRequestValue(AOutput, ARequest->CookieFields().Values(ATag.Name));
}

void TKVKVPProcessor::ProcessArgTag(const TKVTag& ATag, TStringStream& AOutput) {
  // The value is the same-named parameter of the tag that called this fragment, written as is,
  // without the escaping that request values get.
  if (FArgTag != nullptr) AOutput.WriteString(FArgTag->ParamValue(ATag.Name));
}

// ---- system values ------------------------------------------------------------------------------------------------

void TKVKVPProcessor::ProcessSysTag(const std::string& AName, TStringStream& AOutput) {
  // The first matching name returns; no match fails the page with the unknown-system message.
  for (const TSysValue& value : kSysValues)
    if (SameText(value.Name, AName)) return AOutput.WriteString(FormatDateTime(value.Format, Now(), *FContext.Settings));
  EKVException::Toss(std::string(kUnknownSys) + AName);
}

// ---- variables and fragments -------------------------------------------------------------------------------------

bool TKVKVPProcessor::ProcessFileTag(const std::string& AName, const std::string& AFile, TStringStream& AOutput) {
  TStringList lines;
  // The var file is loaded again for every Var tag; the first line named AName gives the value
  // after "=".
  lines.LoadFromFile(AFile);
  const int index = lines.IndexOfName(AName);
  if (index < 0) return false;
  AOutput.WriteString(lines.ValueFromIndex(index));
  return true;
}

void TKVKVPProcessor::ProcessVarTag(const TKVTag& ATag, TStringStream& AOutput) {
  const std::string folder = PageFolder();
  // For news/a.html, base is "a" and the var file looked for is "a#.var".
  const std::string base = ChangeFileExt(ExtractFileName(FFileName), "");
  std::string varFile = base + std::string(kVarFileSuffix);
  // The var file is used only when it is found and a line names the variable; otherwise the
  // fragment files are tried.
  if (LocateFile(varFile, Root(), folder, true) && ProcessFileTag(ATag.Name, varFile, AOutput)) return;
  for (const TFragmentKind& kind : kFragmentKinds) {
    std::string fragment = (kind.PageOwn ? base : std::string()) + "#" + ATag.Name + std::string(kind.Extension);
    if (!LocateFile(fragment, Root(), folder, kind.PageOwn)) continue;
    // A fragment that includes itself, directly or through others, stops at MaxFragmentDepth
    // levels instead of recursing without end.
    if (FDepth >= MaxFragmentDepth)
      EKVException::Toss(Format(FragmentTooDeep, MaxFragmentDepth, ExtractFileName(fragment)));
    // The fragment's processor shares the page's trace, so its reads and includes count against
    // the same log and budget.
    TKVKVPProcessor processor(FContext, fragment, FDepth + 1);
    const std::unique_ptr<TStringStream> result = processor.Execute(&ATag);
    // A fragment that no longer exists when it is read gives null: nothing is written and no other
    // kind is tried.
    if (!result) return;
    // The fragment's whole result size is counted after it ran; beyond the budget this throws and
    // the page fails.
    Trace().Include(fragment, static_cast<std::size_t>(result->Size()));
    // Kind 1 (.html) keeps only the body content, so a fragment may be a full HTML document; kind
    // 2 (.txt) is written whole.
    MergeStreams(AOutput, result->DataString(), kind.MergeKind);
    return;
  }
  // Reached only when neither the var file nor any fragment supplies the value, so the tag writes
  // nothing and the log says where it stands.
  Trace().Warn(ATag, Format(kNoVariable, ATag.Name, base + std::string(kVarFileSuffix), ATag.Name, ATag.Name));
}

void TKVKVPProcessor::MergeStreams(TStringStream& AOutput, const std::string& AFragmentResult, int AKind) {
  AOutput.WriteString(AKind == 1 ? KVExtractTagContent(AFragmentResult, "body") : AFragmentResult);
}

// ---- values of the page's own file --------------------------------------------------------------------------------

void TKVKVPProcessor::ProcessDocTag(const TKVTag& ATag, TWebRequest* /*ARequest*/, TStringStream& AOutput) {
  // EnumPageNo with a non-empty ID gives the enumeration's page number; without an ID it is
  // answered from the page's own values like any other Doc name.
  if (ATag.IsName(kPageNoName) && !ATag.ParamValue(kIDParam).empty()) {
    AOutput.WriteString(EnumPageNo(ATag));
    return;
  }
  TKVSearchRec rec;
  // Other Doc names are answered from the page file's own search record, read fresh for each tag.
  TKVSearchRec::FromFile(FFileName, rec);
  TKVVarDoc doc({}, rec, PageFolder(), FContext);
  doc.DoProcessTag(ATag, AOutput);
}

}  // namespace korvella
