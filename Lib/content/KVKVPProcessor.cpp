// The page processor's passes, request values, variables, fragments, system values and page values (see
// KVKVPProcessor.h). Enumerations are in KVKVPProcessorEnum.cpp, the feed in KVKVPProcessorRSS.cpp.
#include "Lib/content/KVKVPProcessor.h"

#include <array>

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

// System values: the current local time in a date-time picture of the regional settings.
struct TSysValue {
  std::string_view Name;
  std::string_view Format;
};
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
  std::erase_if(text, [](char C) { return static_cast<unsigned char>(C) < 0x20 || C == 0x7F; });
  AOutput.WriteString(KVStringReplace(EscapeHTMLText(text), "{", "&#123;"));
}

}  // namespace

TKVKVPProcessor::TKVKVPProcessor(std::string ARoot, std::string AFileName)
    : TKVKVPProcessor(TKVContentContext(std::move(ARoot)), std::move(AFileName)) {}

TKVKVPProcessor::TKVKVPProcessor(TKVContentContext AContext, std::string AFileName, int ADepth)
    : FContext(std::move(AContext)), FFileName(std::move(AFileName)), FDepth(ADepth) {}

std::string TKVKVPProcessor::PageFolder() const { return ExtractFilePath(FFileName); }

const TKVKVPProcessor::TEnumInfo* TKVKVPProcessor::FindEnumInfo(std::string_view AID) const {
  for (const auto& [id, info] : EnumInfos)
    if (SameText(id, AID)) return &info;
  return nullptr;
}

// ---- passes -------------------------------------------------------------------------------------------------------

std::unique_ptr<TStringStream> TKVKVPProcessor::Execute(TKVApplication* AApplication, std::unique_ptr<TStream> AStream,
                                                        TWebRequest* ARequest, const TKVTag* AArgTag) {
  if (!FileExists(FFileName)) return nullptr;
  FApplication = AApplication;
  FRequest = ARequest;
  FContext.URLBase = KVContentURLBase(AApplication, ARequest);
  FArgTag = AArgTag;
  std::unique_ptr<TStream> input = std::move(AStream);
  if (input)
    input->SetPosition(0);
  else
    input = std::make_unique<TFileStream>(FFileName, fmOpenRead | fmShareDenyWrite);
  std::unique_ptr<TStringStream> output = RunPass(*input, psRequest);
  output->SetPosition(0);
  output = RunPass(*output, psValues);
  output->SetPosition(0);
  output = RunPass(*output, psDocument);
  output->SetPosition(0);
  return output;
}

std::unique_ptr<TStringStream> TKVKVPProcessor::Execute(const TKVTag* AArgTag) {
  return Execute(nullptr, nullptr, nullptr, AArgTag);
}

std::unique_ptr<TStringStream> TKVKVPProcessor::RunPass(TStream& AInput, TPass APass) {
  auto output = std::make_unique<TStringStream>();
  TKVTagParser parser(AInput, output.get());
  parser.KeepEscapes = APass != psDocument;
  while (const std::unique_ptr<TKVTag> tag = parser.NextTag()) {
    switch (APass) {
      case psRequest:
        if (tag->IsType("Http"))
          ProcessHttpTag(*tag, FRequest, *output);
        else if (tag->IsType("Cookie"))
          ProcessCookieTag(*tag, FRequest, *output);
        else
          parser.ReIntroduceTag(*tag);
        break;
      case psValues:
        AnswerValuesTag(*tag, *output, parser);
        break;
      case psDocument:
        if (tag->IsType("Arg"))
          ProcessArgTag(*tag, *output);
        else if (tag->IsType("Doc"))
          ProcessDocTag(*tag, FRequest, *output);
        break;
    }
  }
  return output;
}

void TKVKVPProcessor::AnswerValuesTag(TKVTag& ATag, TStringStream& AOutput, TKVTagParser& AParser) {
  if (ATag.IsType("Arg")) {
    ProcessArgTag(ATag, AOutput);
  } else if (ATag.IsType("Sys")) {
    ProcessSysTag(ATag.Name, AOutput);
  } else if (ATag.IsType("Var")) {
    ProcessVarTag(ATag, AOutput);
  } else if (ATag.IsType("User")) {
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
    AParser.ReIntroduceTag(ATag);
  }
  // Dir tags and unknown types end here.
}

void TKVKVPProcessor::AnswerEnumTag(TKVTag& ATag, TStringStream& AOutput) {
  if (ATag.IsName("List") || ATag.IsName("ListDirs") || ATag.IsName("ListDocs")) {
    const bool list = ATag.IsName("List");
    ProcessEnumList(ATag, &AOutput, nullptr, FRequest);
    if (list) EmbedRSSLink(ATag, AOutput, FRequest);
  } else if (ATag.IsName("Breadcrumb")) {
    ProcessEnumBreadcrumb(ATag, AOutput);
  } else {
    EKVException::Toss(std::string(kUnknownEnum) + ATag.Name);
  }
}

// ---- request values ---------------------------------------------------------------------------------------------

void TKVKVPProcessor::ProcessHttpTag(const TKVTag& ATag, TWebRequest* ARequest, TStringStream& AOutput) {
  if (ARequest != nullptr) WriteRequestValue(AOutput, ARequest->QueryFields().Values(ATag.Name));
}

void TKVKVPProcessor::ProcessCookieTag(const TKVTag& ATag, TWebRequest* ARequest, TStringStream& AOutput) {
  if (ARequest != nullptr) WriteRequestValue(AOutput, ARequest->CookieFields().Values(ATag.Name));
}

void TKVKVPProcessor::ProcessArgTag(const TKVTag& ATag, TStringStream& AOutput) {
  if (FArgTag != nullptr) AOutput.WriteString(FArgTag->ParamValue(ATag.Name));
}

// ---- system values ------------------------------------------------------------------------------------------------

void TKVKVPProcessor::ProcessSysTag(const std::string& AName, TStringStream& AOutput) {
  for (const TSysValue& value : kSysValues)
    if (SameText(value.Name, AName)) return AOutput.WriteString(FormatDateTime(value.Format, Now(), *FContext.Settings));
  EKVException::Toss(std::string(kUnknownSys) + AName);
}

// ---- variables and fragments -------------------------------------------------------------------------------------

bool TKVKVPProcessor::ProcessFileTag(const std::string& AName, const std::string& AFile, TStringStream& AOutput) {
  TStringList lines;
  lines.LoadFromFile(AFile);
  const int index = lines.IndexOfName(AName);
  if (index < 0) return false;
  AOutput.WriteString(lines.ValueFromIndex(index));
  return true;
}

void TKVKVPProcessor::ProcessVarTag(const TKVTag& ATag, TStringStream& AOutput) {
  const std::string folder = PageFolder();
  const std::string base = ChangeFileExt(ExtractFileName(FFileName), "");
  std::string varFile = base + std::string(kVarFileSuffix);
  if (LocateFile(varFile, Root(), folder, true) && ProcessFileTag(ATag.Name, varFile, AOutput)) return;
  for (const TFragmentKind& kind : kFragmentKinds) {
    std::string fragment = (kind.PageOwn ? base : std::string()) + "#" + ATag.Name + std::string(kind.Extension);
    if (!LocateFile(fragment, Root(), folder, kind.PageOwn)) continue;
    if (FDepth >= MaxFragmentDepth)
      EKVException::Toss(Format(FragmentTooDeep, MaxFragmentDepth, ExtractFileName(fragment)));
    TKVKVPProcessor processor(FContext, fragment, FDepth + 1);
    const std::unique_ptr<TStringStream> result = processor.Execute(&ATag);
    if (result) MergeStreams(AOutput, result->DataString(), kind.MergeKind);
    return;
  }
}

void TKVKVPProcessor::MergeStreams(TStringStream& AOutput, const std::string& AFragmentResult, int AKind) {
  AOutput.WriteString(AKind == 1 ? KVExtractTagContent(AFragmentResult, "body") : AFragmentResult);
}

// ---- values of the page's own file --------------------------------------------------------------------------------

void TKVKVPProcessor::ProcessDocTag(const TKVTag& ATag, TWebRequest* /*ARequest*/, TStringStream& AOutput) {
  if (ATag.IsName(kPageNoName) && !ATag.ParamValue(kIDParam).empty()) {
    AOutput.WriteString(EnumPageNo(ATag));
    return;
  }
  TKVSearchRec rec;
  TKVSearchRec::FromFile(FFileName, rec);
  TKVVarDoc doc({}, rec, PageFolder(), FContext);
  doc.DoProcessTag(ATag, AOutput);
}

}  // namespace korvella
