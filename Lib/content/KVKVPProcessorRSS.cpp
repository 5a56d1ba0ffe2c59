// The RSS 2.0 feed of a page's enumeration and the page's alternate link to it (see KVKVPProcessor.h).
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

#include "Lib/content/KVContentTrace.h"
#include "Lib/content/KVKVPProcessor.h"
#include "Lib/content/KVTagParser.h"
#include "Lib/content/KVVarDoc.h"
#include "Lib/server/KVApplication.h"
#include "Lib/core/KVUtils.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/WebRequest.h"
#include "platform/xml/XmlDocument.h"

namespace korvella {

namespace {

constexpr std::string_view kNotANumber = "%s must be a whole number of at least %d";
constexpr std::string_view kIDKey = "RSS.ID";
constexpr std::string_view kMaxItemsKey = "RSS.MaxItems";
constexpr std::string_view kPageKey = "RSS.Page";
constexpr std::string_view kDefaultID = "Default";
constexpr std::string_view kHead = "<head>";
constexpr std::string_view kAlternateLink =
    "<link rel=\"alternate\" type=\"application/rss+xml\" title=\"%s\" href=\"%s\">";
constexpr std::string_view kFeedExtension = ".rss";
constexpr std::array<std::string_view, 2> kPageExtensions{".html", ".htm"};

// A query value, or ADefault when it is missing or empty.
std::string QueryValue(TWebRequest& ARequest, std::string_view AKey, std::string_view ADefault) {
  const std::string value = ARequest.QueryFields().Values(AKey);
  return value.empty() ? std::string(ADefault) : value;
}

// A number the visitor sends: decimal digits only, at least AMin, within 64 bits. Anything else is the visitor's
// mistake and is answered 400; the page's own numbers are the author's, and fail the page when they are wrong.
std::string VisitorNumber(TWebRequest& ARequest, std::string_view AKey, std::string_view ADefault, int AMin) {
  const std::string value = QueryValue(ARequest, AKey, ADefault);
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() || value[0] == '-' || number < AMin)
    EKVBadRequest::Toss(Format(kNotANumber, std::string(AKey), AMin));
  return IntToStr(number);
}

// Appends "?key=value" or "&key=value" to AURL, the value encoded as a URL component.
void AddQuery(std::string& AURL, std::string_view AKey, const std::string& AValue) {
  AURL += (AURL.find('?') == std::string::npos ? "?" : "&") + std::string(AKey) + "=" + EscapeURLComponent(AValue);
}

}  // namespace

std::unique_ptr<TStringStream> TKVKVPProcessor::ExecuteRSS(TWebRequest& ARequest) {
  std::optional<std::string> page;
  for (const std::string_view extension : kPageExtensions) {
    const std::string candidate = ChangeFileExt(FFileName, extension);
    if (FileExists(candidate)) {
      page = candidate;
      break;
    }
  }
  // A feed whose page does not exist, or whose page publishes no enumeration under the ID, does not exist.
  if (!page) return nullptr;
  FContext.URLBase = KVContentURLBase(nullptr, &ARequest);

  const std::string id = QueryValue(ARequest, kIDKey, kDefaultID);
  const std::string maxItems = VisitorNumber(ARequest, kMaxItemsKey, "0", 0);
  const std::string pageNo = VisitorNumber(ARequest, kPageKey, "1", 1);
  FFileName = *page;
  Trace().Read(FFileName);
  std::optional<std::string> feed;
  TFileStream input(*page, fmOpenRead | fmShareDenyWrite);
  TKVTagParser parser(input);
  while (const std::unique_ptr<TKVTag> tag = parser.NextTag())
    if (tag->IsType("Enum") && tag->Params.IndexOfName("ID") >= 0 && tag->Params.Values("ID") == id)
      feed = ProcessRSS(*tag, ARequest, maxItems, pageNo);
  return feed ? std::make_unique<TStringStream>(*feed) : nullptr;
}

std::string TKVKVPProcessor::ProcessRSS(TKVTag& ATag, TWebRequest& ARequest, const std::string& AMaxItems,
                                        const std::string& APage) {
  // Entry URLs carry the application's path already (the context's URL base).
  const std::string base = TKVApplication::ServerOrigin(ARequest);
  const std::string title = ATag.ParamValue("Title", ATag.ParamValue("ID"));
  TXmlDocument document;
  TXmlNode& root = document.SetRoot("rss");
  root.SetAttribute("version", "2.0");
  TXmlNode& channel = root.NodeNew("channel");
  channel.NodeNew("title").SetValue(title);
  channel.NodeNew("link").SetValue(base);
  channel.NodeNew("description").SetValue(title);
  ATag.Params.SetValue("MaxItems", AMaxItems);
  ATag.Params.SetValue("Page", APage);
  ProcessEnumList(ATag, nullptr, &channel, &ARequest);
  return document.WriteToString();
}

void TKVKVPProcessor::EmbedRSSLink(const TKVTag& ATag, TStringStream& AOutput, TWebRequest* ARequest) {
  const std::string id = ATag.ParamValue("ID");
  if (id.empty() || ARequest == nullptr) return;
  const std::string title = ATag.ParamValue("Title", id);
  const std::string maxItems = ATag.ParamValue("MaxItems", "0");
  const std::string page = maxItems != "0" ? ATag.ParamValue("Page", "1") : std::string("1");

  TKVSearchRec rec;
  TKVSearchRec::FromFile(FFileName, rec);
  const TKVVarDoc doc({}, rec, PageFolder(), FContext);
  std::string url = TKVApplication::ServerOrigin(*ARequest) + ChangeFileExt(doc.GetURL(), kFeedExtension);
  if (!SameText(id, kDefaultID)) AddQuery(url, kIDKey, id);
  if (page != "1") AddQuery(url, kPageKey, page);
  if (maxItems != "0") AddQuery(url, kMaxItemsKey, maxItems);

  std::string text = AOutput.DataString();
  const std::size_t head = text.find(kHead);
  if (head == std::string::npos) return;
  text.insert(head + kHead.size(), Format(kAlternateLink, EscapeHTMLAttribute(title), EscapeHTMLAttribute(url)));
  AOutput.Clear();
  AOutput.WriteString(text);
}

}  // namespace korvella
