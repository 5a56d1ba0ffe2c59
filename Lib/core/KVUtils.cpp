// The runtime's shared helpers: replacement, paths and URLs, numbers, content types, streams, templates, INI
// reading and wireless bitmaps.
#include "Lib/core/KVUtils.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Lib/core/KVException.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

// Hook that Warning forwards its message to; while it is empty, warnings are dropped.
TKVWarningProc GWarningProc;

namespace {

constexpr const char* kIllegalURL = "URL contains illegal characters.";
constexpr const char* kNoHeadEnd = "Can't find </HEAD> tag in the template";
constexpr const char* kNoBodyEnd = "Can't find </BODY> tag in the template";
constexpr const char* kIntegerOverflow = "Integer overflow";
// Digit lookup for both directions: AppendBase36 indexes it by remainder and FromBase36 finds a
// character's position in it.
constexpr std::string_view kBase36Digits = "0123456789abcdefghijklmnopqrstuvwxyz";
// The digits of the largest 64-bit value.
constexpr std::size_t kMaxBase36Digits = 13;
// Placeholder in a master template that MergeTemplates replaces, case-insensitively, with the
// page's body content.
constexpr std::string_view kBodyPlaceholder = "$body";
// Returned by GetContentType when neither the built-in table nor the system table knows the
// extension.
constexpr std::string_view kDefaultContentType = "application/octet-stream";
constexpr const char* kSystemMimeTypes = "/etc/mime.types";

struct TContentTypeEntry {
  std::string_view Extension;
  std::string_view ContentType;
};
// Checked before the system MIME file, so these entries win over it; the extensions carry their
// dot and are compared case-insensitively.
constexpr std::array kContentTypes{
    TContentTypeEntry{".JPG", "image/jpeg"},
    TContentTypeEntry{".JPEG", "image/jpeg"},
    TContentTypeEntry{".GIF", "image/gif"},
    TContentTypeEntry{".PNG", "image/png"},
    TContentTypeEntry{".RSS", "application/rss+xml"},
    TContentTypeEntry{".XML", "text/xml"},
    TContentTypeEntry{".TXT", "text/plain"},
    TContentTypeEntry{".ICO", "image/x-ico"},
    TContentTypeEntry{".HTML", "text/html"},
    TContentTypeEntry{".HTM", "text/html"},
    TContentTypeEntry{".JS", "application/x-javascript"},
    TContentTypeEntry{".PDF", "application/pdf"},
    TContentTypeEntry{".ZIP", "application/zip"},
    TContentTypeEntry{".EXE", "application/octet-stream"},
    TContentTypeEntry{".CSS", "text/css"},
};

struct TByteSizeUnit {
  std::int64_t Above;  // used when the size is above this
  double Divisor;
  std::string_view Suffix;
};
// Larger units first; sizes up to 1024 are bytes and everything else not listed is kilobytes.
constexpr std::array kByteSizeUnits{
    TByteSizeUnit{std::int64_t{1} << 30, double(std::int64_t{1} << 30), " GB"},
    TByteSizeUnit{std::int64_t{1} << 20, double(std::int64_t{1} << 20), " MB"},
};
// Sizes up to and including this many bytes are printed as bytes, not kilobytes.
constexpr std::int64_t kLargestByteCount = 1024;

// --- Tags -------------------------------------------------------------------------------------------------------

bool EndsTagName(char C) { return C == '>' || C == '/' || std::isspace(static_cast<unsigned char>(C)); }

// Position of the first ATag ("<head", "</head", ...) in ALower at or after AFrom whose name ends right there,
// so that "<head" does not find "<header".
std::size_t FindTag(std::string_view ALower, std::string_view ATag, std::size_t AFrom = 0) {
  // After a match that continues into a longer name, the search resumes one character later, so
  // "<head" skips "<header>" and still finds a later "<head>".
  for (std::size_t pos = ALower.find(ATag, AFrom); pos != std::string_view::npos; pos = ALower.find(ATag, pos + 1)) {
    const std::size_t end = pos + ATag.size();
    if (end == ALower.size() || EndsTagName(ALower[end])) return pos;
  }
  return std::string_view::npos;
}

// Where the content of the element opened at AOpen begins: just after the ">" of its opening tag.
std::size_t ContentStart(std::string_view AText, std::size_t AOpen) {
  // A tag with no ">" is treated as running to the end of the text, so its content is empty.
  const std::size_t gt = AText.find('>', AOpen);
  return gt == std::string_view::npos ? AText.size() : gt + 1;
}

// The content of the element AName in a page for the master template; "" when the page has no such element.
std::string PageElementContent(const std::string& APage, const std::string& ALower, std::string_view AName,
                               const char* AMissingEnd) {
  // The page is searched in its lower-cased copy while the result is cut from the original, so the
  // content keeps its case.
  const std::size_t open = FindTag(ALower, "<" + std::string(AName));
  if (open == std::string::npos) return {};
  const std::size_t start = ContentStart(ALower, open);
  const std::size_t close = FindTag(ALower, "</" + std::string(AName), start);
  // An opening tag without its closing tag raises rather than returning a partial element; a
  // missing opening tag just gives "".
  if (close == std::string::npos) EKVException::Toss(AMissingEnd);
  return APage.substr(start, close - start);
}

// The whole stream, its position left where it was.
std::string WholeStream(TStream& AStream) {
  // The stream is read from 0 and the old position is put back, so callers may pass a stream they
  // have already read from.
  const std::int64_t position = AStream.Position();
  AStream.SetPosition(0);
  std::string result = AStream.ReadBytesAsString(AStream.Size());
  AStream.SetPosition(position);
  return result;
}

// --- Content types ----------------------------------------------------------------------------------------------

const TMimeTypeTable& SystemMimeTypes() {
  // Built on the first call only; a missing or unreadable system file gives an empty table, so
  // lookups fall through to the default type.
  static const TMimeTypeTable table = [] {
    if (!FileExists(kSystemMimeTypes)) return TMimeTypeTable();
    try {
      TFileStream file(kSystemMimeTypes, fmOpenRead | fmShareDenyWrite);
      return TMimeTypeTable(file.ReadBytesAsString(file.Size()));
    } catch (const Exception&) {
      return TMimeTypeTable();
    }
  }();
  return table;
}

// --- Wireless bitmaps -------------------------------------------------------------------------------------------

constexpr int kWBmpType = 0;
constexpr int kWBmpMaxRowBytes = 257;
constexpr int kWBmpMaxWidth = kWBmpMaxRowBytes * 8;
// Width and height limits are enforced by SaveAsWBmpFile; 257 row bytes give at most 2056 pixels
// across.
constexpr int kWBmpMaxHeight = 16383;
constexpr int kWBmpMaxIntegerBytes = 4;

// Brightness bands, brightest first: a pixel in a band is white where its pattern says so, giving a dithered
// grey. Darker than the last band is black.
struct TDitherBand {
  int MinBrightness;
  bool (*White)(int X, int Y);
};
// Brightness is R+G+B (0..765). Example: mid grey 128,128,128 sums to 384, falls in the 376 band
// and becomes a checkerboard; white (765) is all white; a sum below 61 is black.
constexpr std::array kDitherBands{
    TDitherBand{661, [](int, int) { return true; }},
    TDitherBand{586, [](int x, int y) { return !(x % 3 == 0 && y % 3 == 1); }},
    TDitherBand{481, [](int x, int y) { return x % 2 == 1 || y % 2 == 1; }},
    TDitherBand{376, [](int x, int y) { return (x % 2 == 1) != (y % 2 == 1); }},
    TDitherBand{271, [](int x, int y) { return x % 3 == 1 && y % 3 == 2; }},
    TDitherBand{181, [](int x, int y) { return x % 4 == 0 && y % 4 == 0; }},
    TDitherBand{61, [](int x, int y) { return x % 5 == 1 && y % 5 == 3; }},
};

bool IsWhiteDot(TColor AColor, int X, int Y) {
  // Bands are tried brightest first, so the first band whose minimum is reached picks the pattern.
  const int brightness = GetRValue(AColor) + GetGValue(AColor) + GetBValue(AColor);
  for (const TDitherBand& band : kDitherBands)
    if (brightness >= band.MinBrightness) return band.White(X, Y);
  return false;
}

// Seven-bit groups, most significant first, with the continuation bit on all but the last byte.
void AppendMultiByte(std::string& AData, std::uint32_t AValue) {
  // The last group goes in first without the continuation bit. Example: 300 gives 0x2C, then 2 is
  // put in front as 0x82, so the bytes are 82 2C; zero gives one 00 byte.
  std::string groups(1, static_cast<char>(AValue & 0x7F));
  for (AValue >>= 7; AValue != 0; AValue >>= 7) groups.insert(groups.begin(), static_cast<char>(0x80 | (AValue & 0x7F)));
  AData += groups;
}

bool ReadByte(TStream& AStream, std::uint8_t& AByte) { return AStream.Read(&AByte, 1) == 1; }

bool ReadMultiByte(TStream& AStream, std::uint32_t& AValue) {
  AValue = 0;
  // At most four bytes (28 bits) are read; running out of stream fails the read.
  for (int i = 0; i < kWBmpMaxIntegerBytes; ++i) {
    std::uint8_t b = 0;
    if (!ReadByte(AStream, b)) return false;
    AValue = (AValue << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) return true;
  }
  // A fourth byte that still has its continuation bit set counts as a failed read.
  return false;
}

}  // namespace

void Warning(const std::string& AMsg) {
  if (GWarningProc) GWarningProc(AMsg);
}

// --- Replacement ------------------------------------------------------------------------------------------------

std::string KVStringReplace(std::string_view AText, std::string_view AOld, std::string_view ANew) {
  // An empty search string returns the text unchanged instead of reaching StringReplace.
  if (AOld.empty()) return std::string(AText);
  return StringReplace(AText, AOld, ANew, {rfReplaceAll});
}

std::string KVTextReplace(std::string_view AText, std::string_view AOld, std::string_view ANew) {
  // Same as KVStringReplace but matches case-insensitively.
  if (AOld.empty()) return std::string(AText);
  return StringReplace(AText, AOld, ANew, {rfReplaceAll, rfIgnoreCase});
}

// --- Paths and URLs ---------------------------------------------------------------------------------------------

bool TryURLPathToFilePath(const std::string& ABase, const std::string& AURLPath, std::string& VFile) {
  std::string_view path = AURLPath;
  // Only one leading slash is removed; any second one makes a "//" and is rejected below.
  if (path.starts_with('/')) path.remove_prefix(1);
  // Drive letters and doubled separators never name a file under the base.
  if (path.find(':') != std::string_view::npos || path.find("//") != std::string_view::npos) return false;
  // The base is expanded first, so a relative base resolves against the current folder; an empty
  // base always fails.
  return !ABase.empty() && TryResolveContained(ExpandFileName(ABase), std::string(path), VFile, true);
}

std::string URLPathToFilePath(const std::string& ABase, const std::string& AURLPath) {
  std::string result;
  // Throws instead of returning false, with a fixed message that does not echo the path.
  if (!TryURLPathToFilePath(ABase, AURLPath, result)) throw Exception(kIllegalURL);
  return result;
}

bool HasHiddenSegment(std::string_view AURLPath) {
  // Walks the path segment by segment; empty segments from doubled or trailing slashes are
  // skipped. Example: "a/.git/x" and "a/../b" both return true because a segment starts with '.'.
  for (std::size_t at = 0; at < AURLPath.size();) {
    const std::size_t end = std::min(AURLPath.find('/', at), AURLPath.size());
    if (end > at && AURLPath[at] == '.') return true;
    at = end + 1;
  }
  return false;
}

bool EntryStaysInside(const std::string& ARoot, const std::string& AFolder, const std::string& AName) {
  std::error_code error;
  const std::string path = AFolder + AName;
  // A non-link entry stays inside unless checking it raised an error; any error counts as outside.
  if (!std::filesystem::is_symlink(path, error)) return !error;
  std::string resolved;
  // A link is resolved relative to the root, so the folder must lie under the root for the link to
  // count as inside.
  return AFolder.starts_with(ARoot) && TryResolveContained(ARoot, AFolder.substr(ARoot.size()) + AName, resolved);
}

bool EntryStaysInside(const std::string& ARoot, const std::string& AFolder, const TFileEntry& AEntry) {
  // Entries from a listing already know whether they are links, so only links need the file system
  // check.
  return !AEntry.IsLink || EntryStaysInside(ARoot, AFolder, AEntry.Name);
}

bool IsAbsolutePath(std::string& APath) { return APath.starts_with('/'); }

std::string IncludeURLPathDelimiter(std::string_view AURL) {
  std::string result(AURL);
  // An empty URL becomes "/".
  if (result.empty() || result.back() != '/') result += '/';
  return result;
}

bool LocateFile(std::string& AFileName, const std::string& ARootFolder, const std::string& AStartFolder,
                bool AThisFolderOnly) {
  std::string folder = IncludeTrailingPathDelimiter(AStartFolder);
  for (;;) {
    // Stops once the walk climbs above the root folder, so files outside the root are never
    // returned.
    if (folder.size() < ARootFolder.size()) break;
    std::string candidate;
    if (TryResolveContained(folder, AFileName, candidate) && FileExists(candidate)) {
      AFileName = candidate;
      return true;
    }
    if (AThisFolderOnly) return false;
    // The trailing delimiter is dropped first so ExtractFilePath yields the parent, not the same
    // folder.
    const std::string parent = ExtractFilePath(ExcludeTrailingPathDelimiter(folder));
    // An empty or unchanged parent means the top of the file system was reached.
    if (parent.empty() || parent == folder) break;
    folder = parent;
  }
  // On failure the name is cleared, so callers cannot mistake the unresolved input for a found
  // file.
  AFileName.clear();
  return false;
}

// --- Numbers and small conversions ------------------------------------------------------------------------------

std::string ToBase36(std::int64_t AValue, int ALength) {
  std::string digits;
  AppendBase36(digits, AValue, ALength);
  return digits;
}

void AppendBase36(std::string& AText, std::int64_t AValue, int ALength) {
  // The digits are written from the last one on (session ids are made of these: no inserts at the front).
  std::array<char, kMaxBase36Digits> buffer;
  auto first = buffer.end();
  // Fills the buffer from its end; zero and negative values write no digits. Example: 1295 is
  // 35*36+35, giving "zz".
  for (; AValue > 0; AValue /= 36) *--first = kBase36Digits[AValue % 36];
  const auto count = static_cast<std::size_t>(buffer.end() - first);
  // Padding applies only when ALength is larger than the digit count. Example: 1295 with ALength 4
  // gives "00zz"; 0 with ALength 0 gives "".
  const std::size_t padding =
      ALength > 0 && count < static_cast<std::size_t>(ALength) ? static_cast<std::size_t>(ALength) - count : 0;
  // One growth of the text for the zeros and the digits.
  const std::size_t at = AText.size();
  // The new room is filled with '0', which supplies the padding; the copy then overwrites the
  // digit part.
  AText.resize(at + padding + count, '0');
  std::copy(first, buffer.end(), AText.begin() + static_cast<std::ptrdiff_t>(at + padding));
}

std::int64_t FromBase36(std::string_view AText) {
  std::int64_t result = 0;
  // Digits are lower-cased first, so "ZZ" and "zz" both give 1295.
  for (char c : LowerCase(AText)) {
    const std::size_t digit = kBase36Digits.find(c);
    const std::int64_t value = digit == std::string_view::npos ? -1 : static_cast<std::int64_t>(digit);
    // Each step is checked for overflow, so input longer than the largest value raises
    // EIntOverflow instead of wrapping.
    if (__builtin_mul_overflow(result, 36, &result) || __builtin_add_overflow(result, value, &result))
      throw EIntOverflow(kIntegerOverflow);
  }
  return result;
}

std::string KVFormatByteSize(std::int64_t ASize, std::string_view AFormat) {
  const std::string format(AFormat);
  // The unit text is appended to the caller's FormatFloat pattern, so it becomes part of the
  // pattern.
  if (ASize <= kLargestByteCount) return FormatFloat(format + " bytes", static_cast<double>(ASize));
  for (const TByteSizeUnit& unit : kByteSizeUnits)
    if (ASize > unit.Above) return FormatFloat(format + std::string(unit.Suffix), ASize / unit.Divisor);
  // Sizes from 1025 bytes up to 1 MB. Example: 1536 with pattern "0.0" gives "1.5 KB".
  return FormatFloat(format + " KB", ASize / 1024.0);
}

int LastPos(std::string_view ASubText, std::string_view AText) {
  // Returns a 1-based position with 0 for "not found". Example: "/" in "a/b/c" is found at index 3
  // and returns 4.
  if (ASubText.empty()) return 0;
  const std::size_t pos = AText.rfind(ASubText);
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

// The locale and type are ignored; the default is always returned.
std::string GetLocaleStr(int /*ALocale*/, int /*AType*/, std::string_view ADefault) { return std::string(ADefault); }

std::string ISOConversions(std::string_view AText) {
  // U+00C0..U+00FF are the UTF-8 pairs C3 80..C3 BF.
  constexpr unsigned char kLead = 0xC3;
  constexpr int kTimes = 215, kDivide = 247;
  std::string result;
  result.reserve(AText.size());
  for (std::size_t i = 0; i < AText.size(); ++i) {
    const auto lead = static_cast<unsigned char>(AText[i]);
    const auto next = i + 1 < AText.size() ? static_cast<unsigned char>(AText[i + 1]) : 0;
    // Maps the continuation byte to its code point. Example: C3 A9 gives 0xC0 + 0x29 = 233,
    // written as "&#233;".
    const int code = next >= 0x80 ? 0xC0 + (next - 0x80) : 0;
    // Code points 215 and 247 are left as their UTF-8 bytes, as is any C3 not followed by a
    // continuation byte.
    if (lead == kLead && next >= 0x80 && next <= 0xBF && code != kTimes && code != kDivide) {
      // Both bytes of the pair are consumed; the loop's own increment skips the second.
      result += "&#" + std::to_string(code) + ";";
      ++i;
      continue;
    }
    result += AText[i];
  }
  return result;
}

std::string BoolToChar(bool AValue) { return AValue ? "T" : "F"; }

// --- Content types ----------------------------------------------------------------------------------------------

TMimeTypeTable::TMimeTypeTable(std::string_view AText) {
  // Reads lines of the form "type ext ext ...": the first word is the type, each further word an
  // extension for it.
  while (!AText.empty()) {
    const std::size_t eol = AText.find('\n');
    std::string_view line = AText.substr(0, eol);
    AText = eol == std::string_view::npos ? std::string_view() : AText.substr(eol + 1);
    // Everything from '#' on is a comment, so "#" at line start drops the whole line.
    line = line.substr(0, line.find('#'));
    std::string type;
    std::size_t pos = 0;
    while (pos < line.size()) {
      while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
      std::size_t end = pos;
      while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
      // Only whitespace remained, so the line is finished.
      if (end == pos) break;
      const std::string token(line.substr(pos, end - pos));
      // A line holding a type and no extensions adds nothing.
      if (type.empty())
        type = token;
      else
        FTypes.emplace(LowerCase(token), type);  // the first listing of an extension wins
      pos = end;
    }
  }
}

std::string TMimeTypeTable::Find(std::string_view AExtension) const {
  // Accepts the extension with or without one leading dot, in any case.
  if (AExtension.starts_with('.')) AExtension.remove_prefix(1);
  const auto it = FTypes.find(LowerCase(AExtension));
  return it == FTypes.end() ? std::string() : it->second;
}

std::string GetContentType(std::string_view AExtension) {
  // Built-in entries carry a dot, so an extension given without one never matches here and goes on
  // to the system table.
  for (const TContentTypeEntry& entry : kContentTypes)
    if (SameText(entry.Extension, AExtension)) return std::string(entry.ContentType);
  // An empty extension skips the system table and ends with the default type.
  std::string fromSystem = AExtension.empty() ? std::string() : SystemMimeTypes().Find(AExtension);
  return fromSystem.empty() ? std::string(kDefaultContentType) : fromSystem;
}

// --- Streams ----------------------------------------------------------------------------------------------------

void StreamWrite(TStream& AStream, std::string_view AText) {
  // Empty text is not written at all.
  if (!AText.empty()) AStream.WriteText(AText);
}

void StreamWriteLn(TStream& AStream, std::string_view AText) {
  StreamWrite(AStream, AText);
  // The CRLF is written even when the text is empty, giving a blank line.
  AStream.WriteText("\r\n");
}

std::string ReadContentsFromStream(TStream& AStream, std::int64_t ASize) {
  // Zero or negative sizes return "" without reading from the stream.
  if (ASize <= 0) return {};
  return AStream.ReadBytesAsString(ASize);
}

// --- Templates --------------------------------------------------------------------------------------------------

void MergeTemplates(std::unique_ptr<TStream>& ATemplate, TStream& AMaster) {
  // A missing page template counts as an empty page, so the master is used with an empty head and
  // body.
  const std::string page = ATemplate ? WholeStream(*ATemplate) : std::string();
  const std::string pageLower = LowerCase(page);
  // Raises when the page opens head or body without closing it.
  const std::string head = PageElementContent(page, pageLower, "head", kNoHeadEnd);
  const std::string body = PageElementContent(page, pageLower, "body", kNoBodyEnd);

  std::string merged = WholeStream(AMaster);
  const std::string masterLower = LowerCase(merged);
  const std::size_t headEnd = FindTag(masterLower, "</head");
  // The page's head content goes just before the master's closing head tag, after the master's own
  // head content.
  if (headEnd != std::string::npos) {
    merged.insert(headEnd, head);
  } else {
    const std::size_t html = FindTag(masterLower, "<html");
    // Without a head in the master, a new one goes just after the opening html tag, or at the very
    // start if there is none.
    const std::size_t at = html == std::string::npos ? 0 : ContentStart(masterLower, html);
    merged.insert(at, "<HEAD>" + head + "</HEAD>");
  }
  // Replaces the caller's stream with a string stream holding the merged page; the old stream is
  // released.
  ATemplate = std::make_unique<TStringStream>(KVTextReplace(merged, kBodyPlaceholder, body));
}

std::string KVExtractTagContent(std::string_view AText, std::string_view AName) {
  const std::string lower = LowerCase(AText);
  // Unlike the page merge, the closing tag must be exactly "</name>" with no spaces; any missing
  // part gives "".
  const std::size_t open = FindTag(lower, "<" + std::string(AName));
  if (open == std::string::npos) return {};
  const std::size_t gt = lower.find('>', open);
  if (gt == std::string::npos) return {};
  const std::size_t close = lower.find("</" + std::string(AName) + ">", gt + 1);
  if (close == std::string::npos) return {};
  return std::string(AText.substr(gt + 1, close - gt - 1));
}

// --- INI files --------------------------------------------------------------------------------------------------

std::string ReadStringFromIni(const std::string& ASection, const std::string& AKey, const std::string& ADefault,
                              const std::string& AFileName) {
  // The file is read and parsed again on each call.
  const TMemIniFile ini(AFileName);
  return ini.ReadString(ASection, AKey, ADefault);
}

bool ReadBoolFromIni(const std::string& ASection, const std::string& AKey, const std::string& AFileName) {
  // Only "True", in any case, is true; a missing key reads as "False".
  return SameText(ReadStringFromIni(ASection, AKey, "False", AFileName), "True");
}

int ReadIntFromIni(const std::string& ASection, const std::string& AKey, int ADefault, const std::string& AFileName) {
  // The default goes through its text form, so a missing key returns ADefault.
  return StrToInt(ReadStringFromIni(ASection, AKey, IntToStr(ADefault), AFileName));
}

// --- Wireless bitmaps -------------------------------------------------------------------------------------------

bool SaveAsWBmpFile(const TBitmap* ABitmap, const std::string& AFileName) {
  // No file is written for a missing or empty bitmap.
  if (ABitmap == nullptr || ABitmap->Empty()) return false;
  const int width = ABitmap->Width(), height = ABitmap->Height();
  // Oversized bitmaps are refused rather than cropped.
  if (width > kWBmpMaxWidth || height > kWBmpMaxHeight) return false;
  std::string data;
  AppendMultiByte(data, kWBmpType);
  data += '\0';  // fixed header
  AppendMultiByte(data, width);
  AppendMultiByte(data, height);
  // Rows are padded to whole bytes. Example: width 10 gives 2 bytes, the last 6 bits left 0.
  const int rowBytes = (width + 7) / 8;
  for (int y = 0; y < height; ++y) {
    std::string row(rowBytes, '\0');
    for (int x = 0; x < width; ++x)
      if (IsWhiteDot(ABitmap->Pixels(x, y), x, y)) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
    data += row;
  }
  std::unique_ptr<TFileStream> file;
  try {
    // Only a failure to create the file is turned into false; the file is closed when the pointer
    // leaves scope.
    file = std::make_unique<TFileStream>(AFileName, fmCreate);
  } catch (const EFCreateError&) {
    return false;
  }
  file->WriteText(data);
  return true;
}

bool LoadFromWBmpFile(TBitmap* ABitmap, const std::string& AFileName) {
  // Open failures return false; a bad header also returns false and leaves the bitmap unchanged.
  if (ABitmap == nullptr) return false;
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(AFileName, fmOpenRead | fmShareDenyWrite);
  } catch (const EFOpenError&) {
    return false;
  }
  std::uint32_t type = 0, width = 0, height = 0;
  std::uint8_t fixedHeader = 0;
  // The fixed header byte is read but its value is not checked.
  if (!ReadMultiByte(*file, type) || type != kWBmpType || !ReadByte(*file, fixedHeader)) return false;
  if (!ReadMultiByte(*file, width) || !ReadMultiByte(*file, height)) return false;
  if (width == 0 || height == 0 || width > kWBmpMaxHeight || height > kWBmpMaxHeight) return false;

  // The size is cleared before the pixel format changes, so no old pixels are converted.
  ABitmap->SetSize(0, 0);
  ABitmap->SetPixelFormat(pf1bit);
  ABitmap->SetSize(static_cast<int>(width), static_cast<int>(height));
  // Each row is read as whole bytes, matching the padding SaveAsWBmpFile writes.
  const std::int64_t rowBytes = (width + 7) / 8;
  for (int y = 0; y < static_cast<int>(height); ++y) {
    const std::string row = file->ReadBytesAsString(rowBytes);
    std::memcpy(ABitmap->ScanLine(y), row.data(), row.size());
    // A short read copies only the bytes that arrived and ends the loop; the call still returns
    // true.
    if (static_cast<std::int64_t>(row.size()) < rowBytes) break;
  }
  return true;
}

bool Convert_Bmp_To_WBmp(const std::string& ABmpFile, const std::string& AWBmpFile) {
  TBitmap bitmap;
  // LoadFromFile is called outside any try block, so its errors are not turned into false.
  bitmap.LoadFromFile(ABmpFile);
  return SaveAsWBmpFile(&bitmap, AWBmpFile);
}

bool Convert_WBmp_To_Bmp(const std::string& AWBmpFile, const std::string& ABmpFile) {
  TBitmap bitmap;
  // Nothing is saved when the wireless bitmap cannot be read.
  if (!LoadFromWBmpFile(&bitmap, AWBmpFile)) return false;
  bitmap.SaveToFile(ABmpFile);
  return true;
}

}  // namespace korvella
