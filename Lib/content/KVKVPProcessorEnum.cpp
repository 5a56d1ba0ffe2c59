// Enumerations, breadcrumbs and page numbers of the page processor (see KVKVPProcessor.h).
//
// An enumeration lists the entries of one folder that match a pattern, keeps the documents (or the folders) that
// are neither configuration files ("#" in the name), hidden (a leading "."), links leading out of the content
// folder nor excluded by their configuration, orders them by a sort key, cuts out one page and writes each entry's
// item text, or hands the entries to the feed. Page arithmetic runs in 64 bits and is clamped, so no number from a
// page or a query can overflow it.
#include <algorithm>
#include <array>
#include <climits>
#include <optional>

#include "Lib/content/KVKVPProcessor.h"
#include "Lib/content/KVVarDir.h"
#include "Lib/content/KVVarDoc.h"
#include "Lib/server/KVApplication.h"
#include "Lib/core/KVException.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVUtils.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/HTTPDate.h"
#include "platform/web/WebRequest.h"
#include "platform/xml/HTMLText.h"
#include "platform/xml/XmlDocument.h"

namespace korvella {

namespace {

constexpr std::string_view kSortByMismatch = "You can't use %s as a SortBy parameter when the Target is %s";
constexpr std::string_view kSortSection = "Sort";
constexpr std::string_view kIndexPage = "index.html";
constexpr std::string_view kDefaultDelimiter = ", ";
constexpr std::string_view kBreadcrumbDelimiter = " &#187; ";
constexpr std::string_view kBreadcrumbLink = "<a href=\"%s\">%s</a>";
constexpr std::string_view kHome = "Home";
constexpr std::string_view kTitleKey = "Title";
constexpr int kSizeKeyDigits = 18;

// The ready-made enumerations: their parameters replace the tag's.
struct TEnumPreset {
  std::string_view Name;
  std::array<std::string_view, 7> Lines;
};
constexpr std::array kEnumPresets{
    TEnumPreset{"ListDirs",
                {"ExcludeIndex=True", "Type=Bullet", "Target=Dir", "SortBy=Dir.Title", "SortOrder=Asc",
                 "Text=<a href='{%Dir.URL%}'>{%Dir.Title%}</a>", ""}},
    TEnumPreset{"ListDocs",
                {"ExcludeIndex=True", "Type=Bullet", "Target=Doc", "SortBy=Doc.Title", "SortOrder=Asc",
                 "Match=*.html", "Text=<a href='{%Doc.URL%}'>{%Doc.Title%}</a>"}},
};

// How items and the list around them are written, by Type.
struct TEnumWrap {
  std::string_view Type;
  std::string_view ListOpen, ListClose, ItemOpen, ItemClose;
};
constexpr std::array kEnumWraps{
    TEnumWrap{"Bullet", "<ul>", "</ul>", "<li>", "</li>"},
    TEnumWrap{"Numbered", "<ol>", "</ol>", "<li>", "</li>"},
    TEnumWrap{"Paragraph", "", "", "<p>", "</p>"},
    TEnumWrap{"Line", "", "", "<br>", "</br>"},
};
constexpr TEnumWrap kInline{"", "", "", "", ""};

const TEnumWrap& WrapOf(std::string_view AType) {
  for (const TEnumWrap& wrap : kEnumWraps)
    if (SameText(wrap.Type, AType)) return wrap;
  return kInline;
}

// What an enumeration tag asks for, its defaults filled in.
struct TEnumRequest {
  std::string Folder;
  std::string Target;
  std::string ID;
  std::string Match;
  std::string SortBy;
  bool Descending = false;
  std::string Type;
  std::string Text;
  std::int64_t MaxItems = 0;
  std::int64_t Page = 1;
  std::string Delimiter;
  bool ExcludeIndex = false;
};

// One entry of the working list. Key and value are kept apart, so that a "=" in a title or a file name cannot
// move text from one to the other; the sort order is still that of the whole line key=value.
struct TEnumEntry {
  std::string Key;
  std::string Value;
  std::string Line;
  std::unique_ptr<TKVVarDoc> Doc;
  std::unique_ptr<TKVVarDir> Dir;

  const TKVSearchRec& Rec() const { return Doc ? Doc->Rec() : Dir->Rec(); }
  std::string Title() { return Doc ? Doc->GetTitle() : Dir->GetTitle(); }
  std::string URL() const { return Doc ? Doc->GetURL() : Dir->GetURL(); }
};

std::int64_t SaturatedMul(std::int64_t A, std::int64_t B) {
  std::int64_t result = 0;
  if (!__builtin_mul_overflow(A, B, &result)) return result;
  return (A < 0) != (B < 0) ? INT64_MIN : INT64_MAX;
}

std::int64_t SaturatedAdd(std::int64_t A, std::int64_t B) {
  std::int64_t result = 0;
  if (!__builtin_add_overflow(A, B, &result)) return result;
  return B < 0 ? INT64_MIN : INT64_MAX;
}

// The first and last index of the page window, limited to the list (first > last: an empty window).
std::pair<std::int64_t, std::int64_t> PageWindow(std::int64_t ACount, std::int64_t AMaxItems, std::int64_t APage) {
  if (AMaxItems == 0) return {0, ACount - 1};
  const std::int64_t first = SaturatedMul(SaturatedAdd(APage, -1), AMaxItems);
  const std::int64_t last = SaturatedAdd(SaturatedMul(APage, AMaxItems), -1);
  return {std::max<std::int64_t>(first, 0), std::min(last, ACount - 1)};
}

std::string DateKey(TDateTime ATime) { return FormatDateTime("yyyymmdd", ATime); }

std::string SizeKey(std::int64_t ASize) {
  std::string digits = IntToStr(std::max<std::int64_t>(ASize, 0));
  if (digits.size() < kSizeKeyDigits) digits.insert(0, kSizeKeyDigits - digits.size(), '0');
  return digits;
}

// The sort key of an entry for SortBy (the part after "Doc." or "Dir." decides).
std::string SortKey(const std::string& ASortBy, TEnumEntry& AEntry, const std::string& AFolder) {
  const std::string field = ASortBy.substr(std::min<std::size_t>(ASortBy.size(), 4));
  const bool known = StartsText("Doc.", ASortBy) || StartsText("Dir.", ASortBy);
  if (!known) return {};
  const TKVSearchRec& rec = AEntry.Rec();
  if (SameText(field, "Title")) return AEntry.Title();
  if (SameText(field, "Name")) return rec.Name;
  if (SameText(field, "DateModified")) return DateKey(rec.Time);
  if (SameText(field, "DateCreated")) {
    TDateTime time = rec.Time;
    FileAge(AFolder + rec.Name, time);
    return DateKey(time);
  }
  if (SameText(field, "Size") && StartsText("Doc.", ASortBy)) return SizeKey(rec.Size);
  return {};
}

bool IsListable(const TFileEntry& AEntry, std::string_view ATarget) {
  if (AEntry.Name.find('#') != std::string::npos || AEntry.Name.starts_with('.')) return false;
  if (SameStr(ATarget, "Doc")) return !AEntry.IsFolder;
  if (SameStr(ATarget, "Dir")) return AEntry.IsFolder;
  return false;
}

}  // namespace

// ---- enumerations -------------------------------------------------------------------------------------------------

void TKVKVPProcessor::ProcessEnumList(TKVTag& ATag, TStringStream* AOutput, TXmlNode* AChannel,
                                      TWebRequest* ARequest) {
  for (const TEnumPreset& preset : kEnumPresets) {
    if (!ATag.IsName(preset.Name)) continue;
    ATag.Params.Clear();
    for (const std::string_view line : preset.Lines)
      if (!line.empty()) ATag.Params.Add(std::string(line));
  }

  TEnumRequest request;
  const std::string path = KVStringReplace(ATag.ParamValue("Path"), "\\", "/");
  if (path.empty())
    request.Folder = PageFolder();
  else
    request.Folder = URLPathToFilePath(path.starts_with('/') ? Root() : PageFolder(), path);
  request.Folder = IncludeTrailingPathDelimiter(request.Folder);
  if (!DirectoryExists(request.Folder)) return;

  request.Target = ATag.ParamValue("Target", "Doc");
  request.ID = ATag.ParamValue("ID", "Default");
  request.Match = SameText(request.Target, "Dir") ? "*.*" : ATag.ParamValue("Match", "*.*");
  request.SortBy = ATag.ParamValue(
      "SortBy", ReadStringFromIni(std::string(kSortSection), request.Target, "", request.Folder + "#Dir.cfg"));
  request.Descending = SameText(ATag.ParamValue("SortOrder", "Asc"), "Desc");
  request.Type = ATag.ParamValue("Type");
  request.Text = ATag.ParamValue("Text", SameText(request.Target, "Dir") ? "{%Dir.Name%}" : "{%Doc.Name%}");
  request.MaxItems = StrToInt64(ATag.ParamValue("MaxItems", "0"));
  if (request.MaxItems != 0) request.Page = StrToInt64(ATag.ParamValue("Page", "1"));
  request.Delimiter = ATag.ParamValue("Delimiter", kDefaultDelimiter);
  request.ExcludeIndex = SameText(ATag.ParamValue("ExcludeIndex", "False"), "True");
  if (!request.SortBy.empty() && request.SortBy.find(request.Target + ".") == std::string::npos)
    EKVException::Toss(Format(kSortByMismatch, request.SortBy, request.Target));

  const std::vector<TFileEntry> found = FindFiles(request.Folder, request.Match, TFindKinds{fkFiles, fkFolders});
  if (found.empty()) return;

  const bool html = AChannel == nullptr;
  const TEnumWrap& wrap = WrapOf(request.Type);
  const bool delimited = SameText(request.Type, "Delim");
  const bool sorted = !request.SortBy.empty();
  std::vector<TEnumEntry> entries;
  for (const TFileEntry& listed : found) {
    if (!IsListable(listed, request.Target) || !EntryStaysInside(Root(), request.Folder, listed.Name)) continue;
    TEnumEntry entry;
    const TKVSearchRec rec = TKVSearchRec::FromEntry(listed);
    if (listed.IsFolder)
      entry.Dir = std::make_unique<TKVVarDir>(request.Text, rec, request.Folder, FContext);
    else
      entry.Doc = std::make_unique<TKVVarDoc>(request.Text, rec, request.Folder, FContext);
    if (entry.Doc ? entry.Doc->GetExclude() : entry.Dir->GetExclude()) continue;
    entry.Key = sorted ? SortKey(request.SortBy, entry, request.Folder) : rec.Name;
    if (html) {
      const std::string text = entry.Doc ? entry.Doc->ProcessTag() : entry.Dir->ProcessTag();
      entry.Value = delimited ? text + request.Delimiter
                              : std::string(wrap.ItemOpen) + text + std::string(wrap.ItemClose);
    } else {
      entry.Value = rec.Name;
    }
    entries.push_back(std::move(entry));
  }
  if (request.ExcludeIndex)
    std::erase_if(entries, [](const TEnumEntry& AEntry) { return SameText(AEntry.Rec().Name, kIndexPage); });
  if (sorted) {
    for (TEnumEntry& entry : entries) entry.Line = entry.Key + "=" + entry.Value;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TEnumEntry& A, const TEnumEntry& B) { return CompareText(A.Line, B.Line) < 0; });
  }

  const std::int64_t count = static_cast<std::int64_t>(entries.size());
  const auto [first, last] = PageWindow(count, request.MaxItems, request.Page);
  // Entry URLs carry the application's path already (the context's URL base).
  const std::string base = html ? std::string() : TKVApplication::ServerOrigin(*ARequest);
  std::string items;
  for (std::int64_t n = first; n <= last; ++n) {
    TEnumEntry& entry = entries[static_cast<std::size_t>(sorted && request.Descending ? last - (n - first) : n)];
    if (html) {
      items += entry.Value;
      continue;
    }
    // A title is HTML text; the feed carries the text it stands for, which the feed's writer escapes once.
    const std::string title = HTMLTextToPlain(entry.Title());
    TXmlNode& item = AChannel->NodeNew("item");
    item.NodeNew("title").SetValue(title);
    item.NodeNew("link").SetValue(base + entry.URL());
    item.NodeNew("description").SetValue(title);
    item.NodeNew("pubDate").SetValue(FormatHTTPDate(entry.Rec().TimeUTC));
  }
  if (html) {
    if (delimited && items.ends_with(request.Delimiter)) items.resize(items.size() - request.Delimiter.size());
    AOutput->WriteString(std::string(wrap.ListOpen) + items + std::string(wrap.ListClose));
  }
  EnumInfos.emplace_back(request.ID, TEnumInfo{count, request.MaxItems, request.Page});
}

// ---- page numbers -------------------------------------------------------------------------------------------------

std::string TKVKVPProcessor::EnumPageNo(const TKVTag& ATag) const {
  const TEnumInfo* info = FindEnumInfo(ATag.ParamValue("ID"));
  if (info == nullptr) return "1";
  std::int64_t pages = 1;
  if (info->MaxItems > 0) pages = std::max<std::int64_t>(1, info->Count / info->MaxItems + (info->Count % info->MaxItems != 0));
  const std::string which = ATag.ParamValue("Page", "Current");
  std::int64_t page = info->Page;
  if (SameText(which, "First"))
    page = 1;
  else if (SameText(which, "Previous"))
    page = SaturatedAdd(info->Page, -1);
  else if (SameText(which, "Next"))
    page = SaturatedAdd(info->Page, 1);
  else if (SameText(which, "Last"))
    page = pages;
  return IntToStr(std::clamp<std::int64_t>(page, 1, pages));
}

// ---- breadcrumbs --------------------------------------------------------------------------------------------------

void TKVKVPProcessor::ProcessEnumBreadcrumb(const TKVTag& ATag, TStringStream& AOutput) {
  const std::string delimiter = ATag.ParamValue("Delimiter", kBreadcrumbDelimiter);
  const std::string folder = PageFolder();
  if (!folder.starts_with(Root())) return;
  // "/a/b/" for a page in the folder a/b.
  const std::string below = "/" + folder.substr(Root().size());
  std::vector<std::string> links;
  for (std::string level = below;;) {
    const bool home = level == "/";
    std::string url = home ? level : level.substr(0, level.size() - 1);
    url = Context().URLBase + url;
    std::string title = ReadStringFromIni(std::string(TKVVarDir::ConfigSection), std::string(kTitleKey), "",
                                          Root() + level.substr(1) + std::string(TKVVarDir::ConfigFile));
    if (title.empty()) title = home ? std::string(kHome) : ExtractFileName(level.substr(0, level.size() - 1));
    links.push_back(Format(kBreadcrumbLink, EscapeHTMLAttribute(url), EscapeHTMLText(title)));
    if (home) break;
    level = ExtractFilePath(level.substr(0, level.size() - 1));
  }
  std::string text;
  for (auto link = links.rbegin(); link != links.rend(); ++link)
    text += (text.empty() ? std::string() : delimiter) + *link;
  AOutput.WriteString(text);
}

}  // namespace korvella
