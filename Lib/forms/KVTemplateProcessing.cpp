// The conversions between a template and the editor's HTML (see KVTemplateProcessing.h).
#include "Lib/forms/KVTemplateProcessing.h"

#include <utility>
#include <vector>

#include "Lib/core/KVCopyParser.h"
#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVBaseHTMLInterfaces.h"
#include "platform/classes/Classes.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kCRLF = "\r\n";
constexpr std::string_view kPictureExtension = ".jpg";
constexpr std::string_view kFileURL = "file://";

// Strips blanks, tabs, CR and LF from both ends; text made only of these gives "", so "  a b \r\n"
// gives "a b".
std::string Trimmed(std::string_view AText) {
  const std::size_t first = AText.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = AText.find_last_not_of(" \t\r\n");
  return std::string(AText.substr(first, last - first + 1));
}

// A tag's text (between "<" and ">") written back: its name, a blank and its trimmed attributes.
std::string TagText(const std::string& AInner) {
  // The name runs to the first blank, tab or line break. With none, the whole text is the name and
  // no attributes follow, so "IMG  SRC=x \r\n" gives "<IMG SRC=x>" and "/P" gives "</P>".
  const std::size_t blank = AInner.find_first_of(" \t\r\n");
  const std::string name = AInner.substr(0, blank);
  const std::string attributes = blank == std::string::npos ? std::string() : Trimmed(AInner.substr(blank + 1));
  return "<" + name + (attributes.empty() ? std::string() : " " + attributes) + ">";
}

// The attributes of a tag as (upper-case name, value) pairs; values may be quoted with double or single quotes.
std::vector<std::pair<std::string, std::string>> Attributes(std::string_view AText) {
  // Splits only at blanks and tabs. A name without "=" gets an empty value, an unquoted value runs
  // to the next blank, and an unclosed quote takes the rest of the text. For id='Edit1' src=a.jpg
  // x the pairs are (ID, Edit1), (SRC, a.jpg), (X, "").
  std::vector<std::pair<std::string, std::string>> result;
  std::size_t i = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (i < AText.size()) {
    while (i < AText.size() && blank(AText[i])) ++i;
    const std::size_t start = i;
    while (i < AText.size() && !blank(AText[i]) && AText[i] != '=') ++i;
    std::string name = UpperCase(AText.substr(start, i - start));
    std::string value;
    if (i < AText.size() && AText[i] == '=') {
      ++i;
      if (i < AText.size() && (AText[i] == '"' || AText[i] == '\'')) {
        const char quote = AText[i++];
        const std::size_t end = AText.find(quote, i);
        value = std::string(AText.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
        i = end == std::string_view::npos ? AText.size() : end + 1;
      } else {
        const std::size_t vstart = i;
        while (i < AText.size() && !blank(AText[i])) ++i;
        value = std::string(AText.substr(vstart, i - vstart));
      }
    }
    // A "=" with nothing before it yields an empty name; its value is read and then dropped here.
    if (!name.empty()) result.emplace_back(std::move(name), std::move(value));
  }
  return result;
}

// Ends a non-empty folder with "/" so "C:/work" and "C:/work/" compare equal; "" stays "" and so
// only equals an empty work path.
std::string WithSlash(std::string AFolder) {
  if (!AFolder.empty() && AFolder.back() != '/') AFolder += '/';
  return AFolder;
}

// The name of the control an IMG's SRC shows: the picture's name without extension when the SRC is a file URL, a
// picture of the work folder or a bare name (which index.html finds beside it); otherwise the SRC unchanged.
std::string PictureName(std::string ASource, const std::string& AWorkPath) {
  ASource = KVStringReplace(ASource, "\\", "/");
  if (StartsText(std::string(kFileURL) + "/", ASource)) {
    std::string path = ASource.substr(kFileURL.size());
    if (const std::size_t bar = path.find('|'); bar != std::string::npos) path[bar] = ':';
    return ChangeFileExt(ExtractFileName(path), "");
  }
  const std::string folder = ExtractFilePath(ASource);
  // With work path "pics", "pics/Edit1.jpg" and the bare "Edit1.jpg" both give "Edit1". With work
  // path "other", "pics/Edit1.jpg" is returned unchanged.
  if (folder.empty() || SameText(WithSlash(folder), WithSlash(AWorkPath)))
    return ChangeFileExt(ExtractFileName(ASource), "");
  return ASource;
}

}  // namespace

std::string ConvertFromTemplate(const std::string& ATemplate, TStrings* AControls) {
  TStringStream input(ATemplate);
  TStringStream output;
  TKVCopyParser parser(input, &output);
  for (;;) {
    parser.CopyTextUntil("{");
    if (parser.Token() == toEOF) break;
    // A "{" not followed by "%" is copied as text and scanning resumes after it.
    if (parser.PeekFromToken(2) != "{%") {
      parser.AdvanceFromToken(1, true);
      continue;
    }
    parser.AdvanceFromToken(2, false);
    const std::string name = Trimmed(parser.CopySkipToToken('%', false));
    if (parser.Token() == toEOF) TKVCopyParser::Error();
    parser.AdvanceFromToken(1, false);
    // Blanks may stand between "%" and "}"; anything else there fails CheckToken.
    parser.SkipToNextToken(false, false, false);
    parser.CheckToken('}');
    parser.AdvanceFromToken(1, false);
    // A tag with an empty name, such as "{% %}", is consumed and writes nothing.
    if (name.empty()) continue;
    const int index = AControls != nullptr ? AControls->IndexOf(name) : -1;
    // Names not in the list, or any name when there is no list, are written back with the trimmed
    // name, so "{% X %}" becomes "{%X%}".
    if (index < 0) {
      parser.Write("{%" + name + "%}");
      continue;
    }
    std::string image = "<IMG ";
    if (IKVBaseHTMLComponent* component = BaseHTMLComponentInterface(AControls->Objects(index)))
      image += "CLASS=\"" + EscapeHTMLQuotedAttribute(component->get_HTMLName()) + "\" ";
    const std::string quoted = EscapeHTMLQuotedAttribute(name);
    // For control Edit1 this gives <IMG ID="Edit1" SRC="Edit1.jpg"> plus CRLF, with CLASS first
    // when the item is a component.
    image += "ID=\"" + quoted + "\" SRC=\"" + quoted + std::string(kPictureExtension) + "\">" + std::string(kCRLF);
    parser.Write(image);
    // The caller's list loses the entry, so a repeated tag of the same name finds no index and
    // stays a tag.
    AControls->Delete(index);
  }
  return output.DataString();
}

std::string ConvertToTemplate(const std::string& AHTML, const std::string& AWorkPath) {
  const std::string workPath = KVStringReplace(AWorkPath, "\\", "/");
  TStringStream input(AHTML);
  TStringStream output;
  TKVCopyParser parser(input, &output);
  for (;;) {
    parser.CopyTextUntil("<");
    if (parser.Token() == toEOF) break;
    const std::string inner = parser.CopySkipToToken('>', false);
    // A "<" with no closing ">" is written back raw and ends the conversion.
    if (parser.Token() == toEOF) {
      parser.Write("<" + inner);
      break;
    }
    parser.AdvanceFromToken(1, false);
    const std::size_t blank = inner.find_first_of(" \t\r\n");
    if (!SameText(inner.substr(0, blank), "IMG") || blank == std::string::npos) {
      parser.Write(TagText(inner));
      continue;
    }
    // Line breaks inside the tag are deleted because Attributes splits only at blanks and tabs.
    std::string attributes = KVStringReplace(KVStringReplace(inner.substr(blank + 1), "\r", ""), "\n", "");
    std::string id;
    std::string source;
    // When ID or SRC appears more than once, the last one counts.
    for (const auto& [name, value] : Attributes(attributes)) {
      if (name == "ID") id = value;
      if (name == "SRC") source = value;
    }
    // Only an IMG whose ID equals its picture name exactly, case included, turns back into a tag:
    // ID="Edit1" SRC="Edit1.jpg" gives "{%Edit1%}", while SRC="Edit2.jpg" keeps the IMG.
    if (!id.empty() && id == PictureName(source, workPath))
      parser.Write("{%" + id + "%}");
    else
      parser.Write(TagText(inner));
  }
  return output.DataString();
}

}  // namespace korvella
