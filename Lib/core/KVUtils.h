// URL and path conversion, replacement, base-36 numbers, content types, INI reading, the merge of a page into a
// master template, tag-content extraction, file location, byte-size formatting, wireless bitmaps and the
// warning hook: the helpers every part of the runtime shares.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace korvella {

struct TFileEntry;

class TBitmap;
class TStream;

// --- Warnings ---------------------------------------------------------------------------------------------------

// Installed by the design-time package to show warnings in the IDE; empty otherwise.
using TKVWarningProc = std::function<void(const std::string& AMsg)>;
extern TKVWarningProc GWarningProc;
// Passes AMsg to GWarningProc when one is installed.
void Warning(const std::string& AMsg);

// --- Replacement ------------------------------------------------------------------------------------------------

// Every non-overlapping occurrence of AOld, found left to right, replaced by ANew (case-sensitive / ignoring
// ASCII case). An empty AOld leaves the text unchanged.
std::string KVStringReplace(std::string_view AText, std::string_view AOld, std::string_view ANew);
std::string KVTextReplace(std::string_view AText, std::string_view AOld, std::string_view ANew);

// --- Paths and URLs ---------------------------------------------------------------------------------------------

// The file under ABase that the URL path names (a leading "/" is dropped; "" or "/" names ABase itself).
// The path is resolved inside ABase on whole components: "..", ".", empty components, ":", backslashes, NUL,
// an empty ABase and symbolic links that lead outside ABase are all refused with Exception "URL contains illegal
// characters.".
std::string URLPathToFilePath(const std::string& ABase, const std::string& AURLPath);
// The same mapping for a path that comes with a request: false (VFile untouched) where URLPathToFilePath raises, so
// that a refused path is answered like one that names nothing.
bool TryURLPathToFilePath(const std::string& ABase, const std::string& AURLPath, std::string& VFile);
// Whether a segment of the URL path is hidden: its name begins with "." (".git", ".env", ".htpasswd"). Such names
// are never served or listed.
bool HasHiddenSegment(std::string_view AURLPath);
// Whether the entry AName of the folder AFolder (a folder inside ARoot, ending with "/") stays inside ARoot: an
// entry that is a symbolic link leading out of ARoot (or one that cannot be resolved) does not.
bool EntryStaysInside(const std::string& ARoot, const std::string& AFolder, const std::string& AName);
// The same for an entry a listing found, which knows whether it is a link: only a link is looked at again.
bool EntryStaysInside(const std::string& ARoot, const std::string& AFolder, const TFileEntry& AEntry);
// True for a path that begins with "/". (There are no drives, so nothing is rewritten; the parameter stays a
// reference for callers written against the drive-aware form.)
bool IsAbsolutePath(std::string& APath);
// AURL with a trailing "/" (an empty URL gives "/").
std::string IncludeURLPathDelimiter(std::string_view AURL);

// Looks for AFileName in AStartFolder and, unless AThisFolderOnly, in each parent folder up to and including
// ARootFolder. When found AFileName becomes the full path and the result is true. When the search has climbed
// above ARootFolder (or AStartFolder is shorter than it) AFileName is cleared. A name that would lead out of the
// folder being searched is not found there.
bool LocateFile(std::string& AFileName, const std::string& ARootFolder, const std::string& AStartFolder,
                bool AThisFolderOnly);

// --- Numbers and small conversions ------------------------------------------------------------------------------

// Lower-case base-36 digits, most significant first, left-padded with "0" to ALength (0 and negative values give
// only the padding).
std::string ToBase36(std::int64_t AValue, int ALength);
// The same digits appended to AText.
void AppendBase36(std::string& AText, std::int64_t AValue, int ALength);
// AText read as base 36 after lower-casing; a character that is no digit counts as -1. A value beyond 64 bits
// raises EIntOverflow "Integer overflow".
std::int64_t FromBase36(std::string_view AText);

// ASize with AFormat (a FormatFloat picture) and its unit: " bytes" up to 1024, " KB" up to 2^20, " MB" up to
// 2^30, " GB" above.
std::string KVFormatByteSize(std::int64_t ASize, std::string_view AFormat);

// 1-based position of the last occurrence of ASubText in AText; 0 when none.
int LastPos(std::string_view ASubText, std::string_view AText);
// There is no locale database: ADefault.
std::string GetLocaleStr(int ALocale, int AType, std::string_view ADefault);
// Every character from U+00C0 to U+00FF except U+00D7 and U+00F7 written as "&#" + its code + ";".
std::string ISOConversions(std::string_view AText);
// "T" or "F".
std::string BoolToChar(bool AValue);

// --- Content types ----------------------------------------------------------------------------------------------

// Extensions and their content types in the system's "type ext ext ..." list format ("#" starts a comment).
class TMimeTypeTable {
 public:
  TMimeTypeTable() = default;
  explicit TMimeTypeTable(std::string_view AText);
  // The type listed first for the extension (with or without its leading "."), compared ignoring ASCII case;
  // "" when none.
  std::string Find(std::string_view AExtension) const;

 private:
  std::map<std::string, std::string> FTypes;
};

// The content type of an extension such as ".png": the runtime's own table first, then the system's list
// (/etc/mime.types, read once), else "application/octet-stream".
std::string GetContentType(std::string_view AExtension);

// --- Streams ----------------------------------------------------------------------------------------------------

void StreamWrite(TStream& AStream, std::string_view AText);
// AText followed by CR LF.
void StreamWriteLn(TStream& AStream, std::string_view AText);
// Up to ASize bytes from the stream's position (fewer when the stream ends first).
std::string ReadContentsFromStream(TStream& AStream, std::int64_t ASize);

// --- Templates --------------------------------------------------------------------------------------------------

// Merges a rendered page into a master template: the page's head content goes before the master's "</HEAD>"
// (or, in a new HEAD element, right after the master's opening HTML tag), then every "$body" of the master
// becomes the page's body content. Tag names are matched whole, ignoring case. ATemplate is replaced by a string
// stream holding the result, at its start. A page with an opening HEAD or BODY tag but no closing one raises
// EKVException "Can't find </HEAD> tag in the template" / "Can't find </BODY> tag in the template" and leaves
// both streams as they were.
void MergeTemplates(std::unique_ptr<TStream>& ATemplate, TStream& AMaster);

// The content of the first element named AName (given in lower case; matched whole, ignoring case): the text
// after the ">" of its opening tag up to its closing tag. "" when there is none.
std::string KVExtractTagContent(std::string_view AText, std::string_view AName);

// --- INI files --------------------------------------------------------------------------------------------------

// The key's value read through an in-memory copy of the file (ADefault when missing).
std::string ReadStringFromIni(const std::string& ASection, const std::string& AKey, const std::string& ADefault,
                              const std::string& AFileName);
// True only for the value "True" (any case); a missing key is false.
bool ReadBoolFromIni(const std::string& ASection, const std::string& AKey, const std::string& AFileName);
// A value that is not an integer raises EConvertError.
int ReadIntFromIni(const std::string& ASection, const std::string& AKey, int ADefault, const std::string& AFileName);

// --- Wireless bitmaps (WBMP type 0) ------------------------------------------------------------------------------

// Writes the bitmap as a black-and-white wireless bitmap, dithering by brightness. False for a null or empty
// bitmap, one wider than 2056 or taller than 16383 pixels, or a file that cannot be created.
bool SaveAsWBmpFile(const TBitmap* ABitmap, const std::string& AFileName);
// Reads a wireless bitmap into ABitmap (1 bit per pixel). False for a null bitmap, a file that cannot be opened,
// a type other than 0, or a width or height that is 0, not readable, or above 16383. Rows missing at the end of
// the file stay black.
bool LoadFromWBmpFile(TBitmap* ABitmap, const std::string& AFileName);
// Convert one format into the other; the bitmap-file side raises the bitmap's errors.
bool Convert_Bmp_To_WBmp(const std::string& ABmpFile, const std::string& AWBmpFile);
bool Convert_WBmp_To_Bmp(const std::string& AWBmpFile, const std::string& ABmpFile);

}  // namespace korvella
