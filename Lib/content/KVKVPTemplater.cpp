// The page templater (see KVKVPTemplater.h).
#include "Lib/content/KVKVPTemplater.h"

#include <algorithm>
#include <cctype>

#include "Lib/content/KVContentTrace.h"
#include "Lib/content/KVTagParser.h"
#include "Lib/content/KVVar.h"
#include "Lib/core/KVUtils.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Section name read from both the page's configuration and a template's configuration.
constexpr std::string_view kSection = "Template";
// Appended to the page name without its extension, so "news.html" has the configuration
// "news#.cfg".
constexpr std::string_view kPageConfigSuffix = "#.cfg";
constexpr std::string_view kTemplateConfigExtension = ".cfg";
constexpr std::string_view kTemplatePrefix = "#Tmplt.";
constexpr std::string_view kTemplateExtension = ".html";
constexpr std::string_view kDefaultName = "Default";
// A page configuration with Name "!" gets no template at all; it is checked before any search.
constexpr std::string_view kNoTemplate = "!";

// "Default" gives "#Tmplt.Default.html".
std::string TemplateName(const std::string& AName) {
  return std::string(kTemplatePrefix) + AName + std::string(kTemplateExtension);
}

// The trailing delimiter goes first so that the path of the folder itself is taken: "/c/a/b/"
// gives "/c/a/".
std::string ParentFolder(const std::string& AFolder) {
  return ExtractFilePath(ExcludeTrailingPathDelimiter(AFolder));
}

// URL values that name the document itself (empty, an anchor, a query) or carry a scheme ("mailto:", "data:",
// "javascript:", "https:" ...) are left exactly as written.
bool IsLeftAlone(std::string_view AValue) {
  // These come first, so an empty value never reaches the index below.
  if (AValue.empty() || AValue.starts_with('#') || AValue.starts_with('?')) return true;
  // A scheme must begin with a letter, so "./x:y" is rewritten.
  if (!std::isalpha(static_cast<unsigned char>(AValue[0]))) return false;
  for (const char c : AValue) {
    // "mailto:x" reaches ":" through letters only and is left alone, while "img/a:b.png" meets "/"
    // first and is rewritten.
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// A relative URL of the template, as seen from the page's folder.
std::string RewriteURL(const std::string& AValue, int ASteps) {
  if (IsLeftAlone(AValue)) return AValue;
  // Backslashes become slashes before the checks, so "img\a.png" is treated as "img/a.png".
  std::string url = KVStringReplace(AValue, "\\", "/");
  // Root-relative values and any value containing "http" come back with slashes normalised but no
  // prefix.
  if (url.starts_with('/') || ContainsText(url, "http")) return url;
  // With ASteps 2, "style.css" becomes "../../style.css"; with 0 the value is unchanged.
  return DupeString("../", ASteps) + url;
}

// The number of folders from APageFolder up to ATemplateFolder; -1 when the template folder is no ancestor.
int FolderSteps(const std::string& APageFolder, const std::string& ATemplateFolder) {
  // The trailing "/" makes the prefix match whole folders. For page folder "/c/a/b/" and template
  // folder "/c/a/", the rest is "b/", which is one step.
  if (!APageFolder.starts_with(ATemplateFolder) || !ATemplateFolder.ends_with('/')) return -1;
  const std::string_view below = std::string_view(APageFolder).substr(ATemplateFolder.size());
  return static_cast<int>(std::count(below.begin(), below.end(), '/'));
}

// The characters that separate attributes inside the raw tag text.
bool IsAttributeBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f'; }

}  // namespace

// The root gets a trailing delimiter so that the prefix test in the parent step compares whole
// folders.
TKVKVPTemplater::TKVKVPTemplater(std::string ARoot, std::string AFileName)
    : FRoot(IncludeTrailingPathDelimiter(ARoot)), FFileName(std::move(AFileName)) {}

// ---- page level ---------------------------------------------------------------------------------------------------

std::string TKVKVPTemplater::GetTemplateFileName() {
  // Name "Default" and Path "." apply when the page has no configuration or the key is absent.
  std::string name(kDefaultName);
  std::string path = ".";
  const std::string config = ChangeFileExt(FFileName, "") + std::string(kPageConfigSuffix);
  if (FileExists(config)) {
    name = ReadStringFromIni(std::string(kSection), "Name", name, config);
    path = ReadStringFromIni(std::string(kSection), "Path", path, config);
  }
  if (name == kNoTemplate) return {};
  const std::string folder = ExtractFilePath(FFileName);
  std::string file = TemplateName(name);
  bool found = false;
  // Path picks the folder the search starts from. Any value other than ".", ".." or "/" leaves
  // found false, so the page goes without a template.
  if (path == ".")
    found = LocateFile(file, FRoot, folder, false);
  else if (path == "..")
    found = LocateFile(file, FRoot, ParentFolder(folder), false);
  else if (path == "/")
    found = LocateFile(file, FRoot, FRoot, true);
  return found ? file : std::string();
}

std::unique_ptr<TStringStream> TKVKVPTemplater::Execute() {
  if (!FileExists(FFileName)) return nullptr;
  if (FTrace != nullptr) FTrace->Read(FFileName);
  TStringList lines;
  lines.LoadFromFile(FFileName);
  const std::string source = lines.Text();
  const std::string templateFile = GetTemplateFileName();
  // Without a usable template, the page text alone is returned.
  if (templateFile.empty() || !FileExists(templateFile)) return std::make_unique<TStringStream>(source);
  const std::string pageFolder = ExtractFilePath(FFileName);
  // The page is first put into its own template; the parent step then walks up from that template.
  TKVKVPTemplaterTemplate parents(FRoot, templateFile);
  parents.SetTrace(FTrace);
  // The page folder is passed to every step, so the links of each ancestor template are rewritten
  // as seen from the page.
  return parents.Execute(pageFolder, FillTemplate(templateFile, source, pageFolder));
}

std::unique_ptr<TStringStream> TKVKVPTemplater::FillTemplate(const std::string& ATemplate, const std::string& ASource,
                                                             const std::string& APageFolder) const {
  auto output = std::make_unique<TStringStream>();
  if (FTrace != nullptr) FTrace->Read(ATemplate);
  TFileStream input(ATemplate, fmOpenRead | fmShareDenyWrite);
  TKVTagParser parser(input, output.get());
  // Cleared, so that img, link and a tags come back as pseudo-tags to rewrite.
  parser.IgnoreHTML = false;
  const std::string templateFolder = ExtractFilePath(ATemplate);
  // Doc.Body and Doc.Title are filled, HTML pseudo-tags are rewritten, and every other tag is
  // written back in the tag language for the page processor's later pass.
  while (const std::unique_ptr<TKVTag> tag = parser.NextTag()) {
    if (tag->IsType("Doc") && tag->IsName("Body"))
      ProcessBody(ASource, *output);
    else if (tag->IsType("Doc") && tag->IsName("Title"))
      ProcessTitle(ASource, *output);
    else if (IsHTMLTag(*tag))
      DoURLRewrite(*output, *tag, APageFolder, templateFolder);
    else
      parser.ReIntroduceTag(*tag);
  }
  // Rewound so the next step or the caller reads from the start.
  output->SetPosition(0);
  return output;
}

// ---- helpers ------------------------------------------------------------------------------------------------------

void TKVKVPTemplater::ProcessBody(std::string_view ASource, TStream& AOutput) {
  // In a parent step ASource is the child's result, so the parent receives the content of that
  // result's body element.
  AOutput.WriteText(KVExtractTagContent(ASource, "body"));
}

void TKVKVPTemplater::ProcessTitle(std::string_view ASource, TStream& AOutput) {
  AOutput.WriteText(KVExtractTagContent(ASource, "title"));
}

bool TKVKVPTemplater::IsHTMLTag(const TKVTag& ATag) {
  return ATag.IsType("Link") || ATag.IsType("HRef") || ATag.IsType("Img");
}

// The tag is read attribute by attribute, so that a name inside another attribute's quoted value is never taken
// for the attribute.
void TKVKVPTemplater::DoURLRewrite(TStream& AOutput, const TKVTag& ATag, const std::string& APageFolder,
                                   const std::string& ATemplateFolder) {
  const std::string_view attribute = ATag.IsType("Img") ? "src" : "href";
  const std::string& text = ATag.Name;
  // Computed once per tag; a negative count writes the tag unchanged.
  const int steps = FolderSteps(APageFolder, ATemplateFolder);
  if (steps < 0) return AOutput.WriteText(text);
  std::string result;
  // The element name ("<img", "<a") is skipped up to the first blank, ">" or "/".
  std::size_t i = 1;  // after "<"
  while (i < text.size() && !IsAttributeBlank(text[i]) && text[i] != '>' && text[i] != '/') ++i;
  std::size_t copied = 0;
  while (i < text.size() && text[i] != '>') {
    // Blanks and "/" between attributes are skipped, which covers a self-closing "/>".
    if (IsAttributeBlank(text[i]) || text[i] == '/') {
      ++i;
      continue;
    }
    const std::size_t nameStart = i;
    while (i < text.size() && !IsAttributeBlank(text[i]) && text[i] != '=' && text[i] != '>' && text[i] != '/') ++i;
    const std::string_view name = std::string_view(text).substr(nameStart, i - nameStart);
    while (i < text.size() && IsAttributeBlank(text[i])) ++i;
    // An attribute without "=" (such as "async") ends here, and the loop moves on to the next
    // attribute.
    if (i >= text.size() || text[i] != '=') continue;
    ++i;
    while (i < text.size() && IsAttributeBlank(text[i])) ++i;
    if (i >= text.size()) break;
    const char quote = text[i];
    // Unquoted values are skipped and never rewritten.
    if (quote != '"' && quote != '\'') {
      while (i < text.size() && !IsAttributeBlank(text[i]) && text[i] != '>') ++i;
      continue;
    }
    const std::size_t close = text.find(quote, i + 1);
    if (close == std::string::npos) return AOutput.WriteText(text);  // an unclosed quote: left as written
    // Only double-quoted values are rewritten; single-quoted ones are copied as they stand. For
    // example, '<a href="x.html">' with one step becomes '<a href="../x.html">'.
    if (quote == '"' && SameText(name, attribute)) {
      // Copies everything up to and including the opening quote; setting copied to close keeps the
      // closing quote for the next append.
      result.append(text, copied, i + 1 - copied);
      result += RewriteURL(text.substr(i + 1, close - i - 1), steps);
      copied = close;
    }
    i = close + 1;
  }
  // The remainder, closing quote and ">" included.
  result.append(text, copied, std::string::npos);
  AOutput.WriteText(result);
}

// ---- parent steps -------------------------------------------------------------------------------------------------

std::string TKVKVPTemplaterTemplate::GetTemplateFileName() {
  // The child template's ".cfg" holds the parent name: "#Tmplt.Main.html" is read through
  // "#Tmplt.Main.cfg".
  const std::string parent =
      ReadStringFromIni(std::string(kSection), "Parent", "",
                        ChangeFileExt(FileName(), kTemplateConfigExtension));
  if (parent.empty()) return {};
  const std::string folder = ParentFolder(ExtractFilePath(FileName()));
  // The chain stops at the content folder: the folder above the root is shorter than the root or
  // lies outside it.
  if (folder.size() < Root().size() || !folder.starts_with(Root())) return {};
  std::string file = TemplateName(parent);
  return LocateFile(file, Root(), folder, true) ? file : std::string();
}

std::unique_ptr<TStringStream> TKVKVPTemplaterTemplate::Execute(const std::string& APageFolder,
                                                                std::unique_ptr<TStringStream> AChildResult) {
  // A loop in place of recursion; each step is a fresh object for the current template, holding
  // only its file name.
  std::string current = FileName();
  for (;;) {
    TKVKVPTemplaterTemplate step(Root(), current);
    const std::string parent = step.GetTemplateFileName();
    if (parent.empty()) return AChildResult;
    // The previous result becomes the source, so the parent's Doc.Body receives that result's body
    // element.
    AChildResult = FillTemplate(parent, AChildResult->DataString(), APageFolder);
    current = parent;
  }
}

}  // namespace korvella
