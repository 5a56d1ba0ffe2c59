// The shared helpers: replacement, URL-to-file mapping under attack, base 36, byte sizes, content types, template
// merging with whole tag names, tag extraction, INI readers, file location and wireless bitmaps.
#include "Lib/core/KVUtils.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Lib/core/KVException.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Streams.h"
#include "tests/core/ScratchDir.h"

namespace korvella {
namespace {

namespace fs = std::filesystem;

// --- Replacement ------------------------------------------------------------------------------------------------

TEST(KVUtilsReplace, ReplacesEveryOccurrenceLeftToRight) {
  // Each row gives the result of the case-sensitive and of the case-insensitive replacement.
  struct TCase {
    std::string Text, Old, New, Sensitive, Insensitive;
  };
  const std::vector<TCase> cases = {
      {"aab", "ab", "X", "aX", "aX"},  // the match starts inside a partial one
      {"abab", "ab", "X", "XX", "XX"},
      {"aaa", "aa", "X", "Xa", "Xa"},  // non-overlapping
      {"xa", "ab", "X", "xa", "xa"},   // trailing start of AOld is kept
      {"AaB", "ab", "-", "AaB", "A-"},
      {"$BODY and $body", "$body", "B", "$BODY and B", "B and B"},
      {"text", "", "X", "text", "text"},
      {"", "a", "X", "", ""},
  };
  // After a match the search goes on after the replaced text and is never rescanned: "aaa" gives
  // "Xa". An empty AOld leaves the text unchanged.
  for (const TCase& c : cases) {
    EXPECT_EQ(KVStringReplace(c.Text, c.Old, c.New), c.Sensitive) << c.Text << " / " << c.Old;
    EXPECT_EQ(KVTextReplace(c.Text, c.Old, c.New), c.Insensitive) << c.Text << " / " << c.Old;
  }
}

// --- URL paths --------------------------------------------------------------------------------------------------

class KVUtilsURLPath : public ::testing::Test {
 protected:
  // "www" holds a real page. "www2" starts with the same name, so a plain prefix test on the
  // resolved path would let it through. A folder link and a file link inside the base point
  // outside it.
  void SetUp() override {
    Base = Dir.Path() + "www";
    Dir.Write("www/sub/page.html", "x");
    Dir.Write("www2/secret.txt", "secret");
    Dir.Write("outside.txt", "secret");
    fs::create_directory_symlink(Dir.Path(), Base + "/escape");
    fs::create_symlink(Dir.Path() + "outside.txt", Base + "/link.txt");
  }
  TScratchDir Dir;
  std::string Base;
};

TEST_F(KVUtilsURLPath, MapsPathsInsideTheBase) {
  // The base may end in "/" or not, and the URL path may start with "/" or not; the result joins
  // them with one delimiter. A file that does not exist is still mapped.
  EXPECT_EQ(URLPathToFilePath(Base, "/sub/page.html"), Base + "/sub/page.html");
  EXPECT_EQ(URLPathToFilePath(Base + "/", "sub/page.html"), Base + "/sub/page.html");
  EXPECT_EQ(URLPathToFilePath(Base, "/sub/missing.html"), Base + "/sub/missing.html");
}

TEST_F(KVUtilsURLPath, RefusesEveryWayOut) {
  // Each entry must raise the same message: "..", "." segments, drive letters, doubled or
  // backslash delimiters, an embedded NUL, and links whose target lies outside the base although
  // the path text looks ordinary.
  const std::vector<std::string> attacks = {
      "/../outside.txt",
      "/sub/../../outside.txt",
      "/sub/../page.html",  // ".." is refused even when it would stay inside
      "/../www2/secret.txt",
      "/./sub/page.html",
      "/C:/windows",
      "/c:x",
      "/sub//page.html",
      "//etc/passwd",
      "/sub\\..\\..\\outside.txt",
      std::string("/sub/page.html\0.txt", 19),
      "/escape/outside.txt",
      "/link.txt",
  };
  for (const std::string& path : attacks) {
    try {
      const std::string result = URLPathToFilePath(Base, path);
      ADD_FAILURE() << "accepted " << path << " as " << result;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message, "URL contains illegal characters.") << path;
    }
  }
  // An empty base raises instead of mapping relative to the current folder.
  EXPECT_THROW(URLPathToFilePath("", "/sub/page.html"), Exception);
}

TEST(KVUtilsPaths, AbsolutePathsAndURLDelimiters) {
  std::string absolute = "/srv/www", relative = "srv/www", empty;
  EXPECT_TRUE(IsAbsolutePath(absolute));
  EXPECT_FALSE(IsAbsolutePath(relative));
  EXPECT_FALSE(IsAbsolutePath(empty));
  // IsAbsolutePath leaves its argument unchanged.
  EXPECT_EQ(absolute, "/srv/www");
  // An empty path gets "/", unlike IncludeTrailingPathDelim, which keeps it empty.
  EXPECT_EQ(IncludeURLPathDelimiter(""), "/");
  EXPECT_EQ(IncludeURLPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeURLPathDelimiter("/a/"), "/a/");
}

TEST(KVUtilsPaths, LocateFileClimbsToTheRootFolder) {
  TScratchDir dir;
  const std::string root = dir.Path() + "root/";
  dir.Write("root/top.cfg", "");
  dir.Write("root/a/both.cfg", "");
  dir.Write("root/both.cfg", "");
  dir.Write("above.cfg", "");
  fs::create_directories(root + "a/b");
  struct TCase {
    std::string Name, Start;
    bool ThisFolderOnly, Found;
    std::string Result;
  };
  // LocateFile takes the name by reference and sets it to the full path found. It searches from
  // Start upward one folder at a time, never above root. On a miss the name becomes empty, except
  // with ThisFolderOnly, where it stays as given.
  const std::vector<TCase> cases = {
      {"top.cfg", root + "a/b/", false, true, root + "top.cfg"},
      {"top.cfg", root + "a/b", false, true, root + "top.cfg"},
      {"both.cfg", root + "a/b/", false, true, root + "a/both.cfg"},  // the nearest folder wins
      {"top.cfg", root + "a/b/", true, false, "top.cfg"},
      {"above.cfg", root + "a/b/", false, false, ""},  // never above the root
      {"top.cfg", dir.Path(), false, false, ""},       // start shorter than the root
      {"../top.cfg", root + "a/", false, false, ""},   // a name may not climb by itself
  };
  for (const TCase& c : cases) {
    std::string name = c.Name;
    EXPECT_EQ(LocateFile(name, root, c.Start, c.ThisFolderOnly), c.Found) << c.Name << " from " << c.Start;
    EXPECT_EQ(name, c.Result) << c.Name << " from " << c.Start;
  }
}

// --- Numbers ----------------------------------------------------------------------------------------------------

TEST(KVUtilsNumbers, Base36BothWays) {
  struct TCase {
    std::int64_t Value;
    int Length;
    std::string Text;
  };
  // Length pads with leading zeros and never cuts digits: 1295 = 35 × 36 + 35 gives "zz" even with
  // length 1. Output is lower case, and a negative value gives all zeros of the given length.
  const std::vector<TCase> cases = {
      {35, 3, "00z"}, {36, 0, "10"}, {0, 2, "00"}, {0, 0, ""}, {-5, 3, "000"},
      {INT64_MAX, 0, "1y2p0ij32e8e7"}, {1295, 1, "zz"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ToBase36(c.Value, c.Length), c.Text) << c.Value;
    std::string appended = "id-";
    AppendBase36(appended, c.Value, c.Length);
    EXPECT_EQ(appended, "id-" + c.Text) << c.Value;
  }
  // FromBase36 also accepts upper-case digits.
  EXPECT_EQ(FromBase36("00Z"), 35);
  EXPECT_EQ(FromBase36("1Y2P0IJ32E8E7"), INT64_MAX);
  EXPECT_EQ(FromBase36(""), 0);
  // "1-" is read as 1 × 36 + (−1) = 35.
  EXPECT_EQ(FromBase36("1-"), 35);  // a non-digit counts as -1
  // One more than INT64_MAX's digits raises EIntOverflow, and so does a 16-digit value.
  EXPECT_THROW(FromBase36("1y2p0ij32e8e8"), EIntOverflow);
  EXPECT_THROW(FromBase36("zzzzzzzzzzzzzzzz"), EIntOverflow);
}

TEST(KVUtilsNumbers, ByteSizesPickTheirUnit) {
  struct TCase {
    std::int64_t Size;
    std::string Text;
  };
  // The unit changes only above an exact power of 1024: 1024 stays "1024 bytes", and 1025 becomes
  // "1 KB" because "0.##" rounds 1.0009 to "1". 1536 / 1024 gives "1.5 KB".
  const std::vector<TCase> cases = {
      {0, "0 bytes"},
      {1024, "1024 bytes"},
      {1025, "1 KB"},
      {1536, "1.5 KB"},
      {1 << 20, "1024 KB"},
      {(1 << 20) + 1, "1 MB"},
      {std::int64_t{1} << 30, "1024 MB"},
      {(std::int64_t{1} << 30) + (std::int64_t{1} << 29), "1.5 GB"},
  };
  for (const TCase& c : cases) EXPECT_EQ(KVFormatByteSize(c.Size, "0.##"), c.Text) << c.Size;
}

TEST(KVUtilsNumbers, SmallConversions) {
  // LastPos gives the 1-based start of the last match, or 0 when there is none or the pattern is
  // empty: "ab" in "abcab" starts at 4.
  EXPECT_EQ(LastPos("ab", "abcab"), 4);
  EXPECT_EQ(LastPos("x", "abc"), 0);
  EXPECT_EQ(LastPos("", "abc"), 0);
  EXPECT_EQ(BoolToChar(true), "T");
  EXPECT_EQ(BoolToChar(false), "F");
  // Here the locale query gives back the fallback text.
  EXPECT_EQ(GetLocaleStr(1033, 4, "fallback"), "fallback");
  // U+00C0..U+00FF become references, except the multiplication and division signs.
  EXPECT_EQ(ISOConversions("caf\xC3\xA9 \xC3\x80\xC3\xBF \xC3\x97\xC3\xB7 \xC2\xA9 \xE2\x82\xAC"),
            "caf&#233; &#192;&#255; \xC3\x97\xC3\xB7 \xC2\xA9 \xE2\x82\xAC");
  // An incomplete sequence is copied unchanged.
  EXPECT_EQ(ISOConversions("\xC3"), "\xC3");
}

TEST(KVUtilsWarning, CallsTheHookOnlyWhenInstalled) {
  // With no hook installed, Warning does nothing and does not fail.
  Warning("nobody listens");
  std::vector<std::string> seen;
  GWarningProc = [&](const std::string& msg) { seen.push_back(msg); };
  Warning("careful");
  // The hook is reset so that later tests never call a lambda that refers to this test's local
  // vector.
  GWarningProc = nullptr;
  EXPECT_EQ(seen, std::vector<std::string>{"careful"});
}

// --- Content types ----------------------------------------------------------------------------------------------

TEST(KVUtilsContentType, OwnTableFirstIgnoringCase) {
  // The lookup ignores case, and an unknown or empty extension falls back to
  // application/octet-stream.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {".jpg", "image/jpeg"},     {".JPEG", "image/jpeg"},        {".gif", "image/gif"},
      {".Png", "image/png"},      {".rss", "application/rss+xml"}, {".xml", "text/xml"},
      {".txt", "text/plain"},     {".ico", "image/x-ico"},         {".html", "text/html"},
      {".HTM", "text/html"},      {".js", "application/x-javascript"}, {".pdf", "application/pdf"},
      {".zip", "application/zip"}, {".exe", "application/octet-stream"}, {".css", "text/css"},
      {".no-such-extension", "application/octet-stream"}, {"", "application/octet-stream"},
  };
  for (const auto& [extension, type] : cases) EXPECT_EQ(GetContentType(extension), type) << extension;
}

TEST(KVUtilsContentType, SystemListFormat) {
  // The table reads the mime.types format: a type, then extensions separated by blanks or tabs,
  // with '#' starting a comment to the end of the line. Extensions are found with or without the
  // dot and in any case. For a duplicate extension the first line wins, and a type without
  // extensions adds nothing.
  const TMimeTypeTable table(
      "# comment line\n"
      "image/svg+xml\t\tsvg svgz\n"
      "application/x-first  dup # trailing comment\n"
      "application/x-second dup\n"
      "application/x-none\n"
      "   \n");
  EXPECT_EQ(table.Find(".svg"), "image/svg+xml");
  EXPECT_EQ(table.Find("SVGZ"), "image/svg+xml");
  EXPECT_EQ(table.Find(".dup"), "application/x-first");
  // Words after '#' are not extensions.
  EXPECT_EQ(table.Find(".comment"), "");
  EXPECT_EQ(table.Find(".none"), "");
}

// --- Streams ----------------------------------------------------------------------------------------------------

TEST(KVUtilsStreams, WriteAndReadBackWithinTheStream) {
  TStringStream stream;
  // Writing an empty string adds nothing, and StreamWriteLn ends its text with CR LF.
  StreamWrite(stream, "");
  StreamWriteLn(stream, "line");
  StreamWrite(stream, "tail");
  EXPECT_EQ(stream.DataString(), "line\r\ntail");
  stream.SetPosition(2);
  // Reading starts at the current position and moves it forward. A count larger than what remains
  // gives the rest; at the end, or with a negative count, the result is empty.
  EXPECT_EQ(ReadContentsFromStream(stream, 3), "ne\r");
  EXPECT_EQ(ReadContentsFromStream(stream, 1000), "\ntail");  // never more than the stream holds
  EXPECT_EQ(ReadContentsFromStream(stream, 4), "");
  EXPECT_EQ(ReadContentsFromStream(stream, -1), "");
}

// --- Templates --------------------------------------------------------------------------------------------------

std::string Merge(const std::string& APage, const std::string& AMaster) {
  // The page is passed as an owning pointer, and the result is read whole from whatever stream it
  // holds afterwards, which must be at position 0.
  std::unique_ptr<TStream> page = std::make_unique<TStringStream>(APage);
  TStringStream master(AMaster);
  MergeTemplates(page, master);
  EXPECT_EQ(page->Position(), 0);
  return page->ReadBytesAsString(page->Size());
}

TEST(KVUtilsMergeTemplates, PutsHeadAndBodyIntoTheMaster) {
  struct TCase {
    const char* Name;
    std::string Page, Master, Result;
  };
  const std::string page = "<html><head><title>T</title></head><body class=\"x\">Hi</body></html>";
  // The page's head content goes at the end of the master's head. Each $BODY, in any case, takes
  // the page's body. A master without a head gets "<HEAD>…</HEAD>" after its opening html tag, or
  // at the start. Tag names match only whole: header, headers, bodyx and htmlx do not count.
  const std::vector<TCase> cases = {
      {"both", page, "<HTML><HEAD><meta></HEAD><BODY>[$BODY]</BODY></HTML>",
       "<HTML><HEAD><meta><title>T</title></HEAD><BODY>[Hi]</BODY></HTML>"},
      {"master without head", page, "<html lang=\"en\"><body>$body $Body</body></html>",
       "<html lang=\"en\"><HEAD><title>T</title></HEAD><body>Hi Hi</body></html>"},
      {"master without html", page, "$body", "<HEAD><title>T</title></HEAD>Hi"},
      {"page without head", "<body>B</body>", "<html><head></head>$body</html>", "<html><head></head>B</html>"},
      {"page without anything", "plain", "<html><head>h</head>$body</html>", "<html><head>h</head></html>"},
      {"names are whole: header is no head", "<header>H</header><bodyx>X</bodyx><body>B</body>",
       "<html><headers></headers>$body</html>", "<html><HEAD></HEAD><headers></headers>B</html>"},
      {"names are whole in the master", "<head>h</head>", "<htmlx><html a><header>$body</header></html>",
       "<htmlx><html a><HEAD>h</HEAD><header></header></html>"},
      {"closing tag with blank", "<head >h</head ><body>b</body >", "<head></head >$body",
       "<head>h</head >b"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Merge(c.Page, c.Master), c.Result) << c.Name;
}

TEST(KVUtilsMergeTemplates, UnclosedElementsRaiseAndLeaveStreamsAlone) {
  struct TCase {
    std::string Page, Message;
  };
  // Each page opens an element without a matching whole closing tag.
  const std::vector<TCase> cases = {
      {"<head><title>T</title><body>b</body>", "Can't find </HEAD> tag in the template"},
      {"<head></header><body>b</body>", "Can't find </HEAD> tag in the template"},
      {"<head></head><body>b", "Can't find </BODY> tag in the template"},
      {"<head></head><body>b</bodyx>", "Can't find </BODY> tag in the template"},
  };
  for (const TCase& c : cases) {
    auto owned = std::make_unique<TStringStream>(c.Page);
    // The raw pointer is kept so that, after the failure, the test can check the page still owns
    // the same stream, with the same text and position.
    TStringStream* original = owned.get();
    std::unique_ptr<TStream> page = std::move(owned);
    page->SetPosition(3);
    TStringStream master("<html></html>");
    master.SetPosition(5);
    try {
      MergeTemplates(page, master);
      ADD_FAILURE() << c.Page;
    } catch (const EKVException& e) {
      EXPECT_EQ(e.Message, c.Message) << c.Page;
    }
    EXPECT_EQ(page.get(), original);
    EXPECT_EQ(original->DataString(), c.Page);
    EXPECT_EQ(page->Position(), 3);
    // Both positions set before the call must survive the failure.
    EXPECT_EQ(master.Position(), 5);
  }
}

TEST(KVUtilsMergeTemplates, ExtractsTagContentByWholeName) {
  struct TCase {
    std::string Text, Name, Content;
  };
  // Tag names match in any case and only as whole names; attributes are skipped, and the content
  // between '>' and the closing tag comes back exactly. No closing tag, or no tag at all, gives
  // empty text.
  const std::vector<TCase> cases = {
      {"<html><TITLE lang=en>My Page</TITLE></html>", "title", "My Page"},
      {"<titles>no</titles><title>yes</title>", "title", "yes"},
      {"<body onload=\"f()\">\nText\n</Body>", "body", "\nText\n"},
      {"<title>never closed", "title", ""},
      {"<p>none</p>", "title", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(KVExtractTagContent(c.Text, c.Name), c.Content) << c.Text;
}

// --- INI files --------------------------------------------------------------------------------------------------

TEST(KVUtilsIni, ReadsValuesThroughAMemoryCopy) {
  TScratchDir dir;
  const std::string ini = dir.Write("app.ini",
                                    "[Main]\r\nName = Demo\r\nCount=42\r\nBad=4x\r\n"
                                    "Yes=TRUE\r\nOne=1\r\nWord=yes\r\n");
  // Section and key match in any case, and blanks around '=' are trimmed. A missing key or a
  // missing file gives the default.
  EXPECT_EQ(ReadStringFromIni("Main", "Name", "d", ini), "Demo");
  EXPECT_EQ(ReadStringFromIni("main", "NAME", "d", ini), "Demo");
  EXPECT_EQ(ReadStringFromIni("Main", "Missing", "d", ini), "d");
  EXPECT_EQ(ReadStringFromIni("Main", "Name", "d", dir.Path() + "missing.ini"), "d");
  EXPECT_EQ(ReadIntFromIni("Main", "Count", 7, ini), 42);
  EXPECT_EQ(ReadIntFromIni("Main", "Missing", 7, ini), 7);
  // A value that is not a whole integer raises EConvertError instead of giving the default.
  EXPECT_THROW(ReadIntFromIni("Main", "Bad", 7, ini), EConvertError);
  EXPECT_THROW(ReadIntFromIni("Main", "Name", 7, ini), EConvertError);
  // Of these values only TRUE reads as true; 1, yes and a missing key read as false.
  EXPECT_TRUE(ReadBoolFromIni("Main", "Yes", ini));
  EXPECT_FALSE(ReadBoolFromIni("Main", "One", ini));
  EXPECT_FALSE(ReadBoolFromIni("Main", "Word", ini));
  EXPECT_FALSE(ReadBoolFromIni("Main", "Missing", ini));
}

// --- Wireless bitmaps -------------------------------------------------------------------------------------------

TEST(KVUtilsWBmp, WritesTheHeaderAndPackedRows) {
  TScratchDir dir;
  TBitmap bitmap;
  // A 10×2 image with three white pixels at known places; the expected bytes fix the header and
  // the packed rows.
  bitmap.SetSize(10, 2);
  bitmap.SetPixels(0, 0, clWhite);
  bitmap.SetPixels(9, 0, clWhite);
  bitmap.SetPixels(8, 1, clWhite);
  const std::string file = dir.Path() + "a.wbmp";
  ASSERT_TRUE(SaveAsWBmpFile(&bitmap, file));
  EXPECT_EQ(ReadFile(file), std::string("\x00\x00\x0A\x02\x80\x40\x00\x80", 8));

  bitmap.SetSize(200, 1);  // a width above 127 takes two bytes
  ASSERT_TRUE(SaveAsWBmpFile(&bitmap, file));
  EXPECT_EQ(ReadFile(file).substr(0, 5), std::string("\x00\x00\x81\x48\x01", 5));
}

TEST(KVUtilsWBmp, DithersByBrightness) {
  // One grey per band; each row holds 15 pixels of one grey so that every pattern shows.
  struct TCase {
    int Brightness;
    bool (*White)(int x, int y);
  };
  // Each pair of cases marks the top and bottom edge of one brightness band. The function tells
  // which pixel of the 15×15 image should come back white.
  const std::vector<TCase> cases = {
      {765, [](int, int) { return true; }},
      {661, [](int, int) { return true; }},
      {660, [](int x, int y) { return !(x % 3 == 0 && y % 3 == 1); }},
      {586, [](int x, int y) { return !(x % 3 == 0 && y % 3 == 1); }},
      {585, [](int x, int y) { return x % 2 == 1 || y % 2 == 1; }},
      {481, [](int x, int y) { return x % 2 == 1 || y % 2 == 1; }},
      {480, [](int x, int y) { return (x % 2) != (y % 2); }},
      {376, [](int x, int y) { return (x % 2) != (y % 2); }},
      {375, [](int x, int y) { return x % 3 == 1 && y % 3 == 2; }},
      {271, [](int x, int y) { return x % 3 == 1 && y % 3 == 2; }},
      {270, [](int x, int y) { return x % 4 == 0 && y % 4 == 0; }},
      {181, [](int x, int y) { return x % 4 == 0 && y % 4 == 0; }},
      {180, [](int x, int y) { return x % 5 == 1 && y % 5 == 3; }},
      {61, [](int x, int y) { return x % 5 == 1 && y % 5 == 3; }},
      {60, [](int, int) { return false; }},
      {0, [](int, int) { return false; }},
  };
  TScratchDir dir;
  const std::string file = dir.Path() + "grey.wbmp";
  for (const TCase& c : cases) {
    // Brightness is split into channels that fill red up to 255 first, then green, then blue: 660
    // gives r = 255, g = 255, b = 150.
    const int r = std::min(c.Brightness, 255), g = std::min(c.Brightness - r, 255), b = c.Brightness - r - g;
    TBitmap bitmap;
    bitmap.SetSize(15, 15);
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 15; ++x) bitmap.SetPixels(x, y, RGB(r, g, b));
    ASSERT_TRUE(SaveAsWBmpFile(&bitmap, file));
    TBitmap loaded;
    // The file is read back because the dither pattern exists only in the stored bits.
    ASSERT_TRUE(LoadFromWBmpFile(&loaded, file));
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 15; ++x)
        ASSERT_EQ(loaded.Pixels(x, y) == clWhite, c.White(x, y)) << c.Brightness << " at " << x << "," << y;
  }
}

TEST(KVUtilsWBmp, RoundTripKeepsSizeAndPixels) {
  TScratchDir dir;
  TBitmap bitmap;
  bitmap.SetSize(13, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 13; ++x)
      if ((x * y) % 3 == 0) bitmap.SetPixels(x, y, clWhite);
  const std::string file = dir.Path() + "r.wbmp";
  ASSERT_TRUE(SaveAsWBmpFile(&bitmap, file));
  TBitmap loaded;
  // The target starts as 2×2 with a white pixel, so loading must replace both the size and the
  // pixels instead of drawing over them.
  loaded.SetSize(2, 2);
  loaded.SetPixels(0, 0, clWhite);
  ASSERT_TRUE(LoadFromWBmpFile(&loaded, file));
  EXPECT_EQ(loaded.Width(), 13);
  EXPECT_EQ(loaded.Height(), 5);
  // The loaded image has a 1-bit pixel format.
  EXPECT_EQ(loaded.PixelFormat(), pf1bit);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 13; ++x) EXPECT_EQ(loaded.Pixels(x, y), bitmap.Pixels(x, y)) << x << "," << y;

  const std::string bmp = dir.Path() + "r.bmp", back = dir.Path() + "back.wbmp";
  // Converting to a BMP and back must give the same bytes as the first file.
  ASSERT_TRUE(Convert_WBmp_To_Bmp(file, bmp));
  ASSERT_TRUE(Convert_Bmp_To_WBmp(bmp, back));
  EXPECT_EQ(ReadFile(back), ReadFile(file));
}

TEST(KVUtilsWBmp, WriterRefusesWhatItCannotWrite) {
  TScratchDir dir;
  TBitmap empty, tooWide, tooTall, fine;
  // A width of 2056 is accepted and 2057 refused, and a height of 16384 is refused. A null bitmap,
  // an empty size and a folder that cannot be written all give false instead of raising.
  tooWide.SetSize(2057, 1);
  tooTall.SetSize(1, 16384);
  fine.SetSize(2056, 1);
  EXPECT_FALSE(SaveAsWBmpFile(nullptr, dir.Path() + "n.wbmp"));
  EXPECT_FALSE(SaveAsWBmpFile(&empty, dir.Path() + "e.wbmp"));
  EXPECT_FALSE(SaveAsWBmpFile(&tooWide, dir.Path() + "w.wbmp"));
  EXPECT_FALSE(SaveAsWBmpFile(&tooTall, dir.Path() + "t.wbmp"));
  EXPECT_FALSE(SaveAsWBmpFile(&fine, dir.Path() + "no/such/folder/f.wbmp"));
  EXPECT_TRUE(SaveAsWBmpFile(&fine, dir.Path() + "f.wbmp"));
}

TEST(KVUtilsWBmp, ReaderChecksTheHeaderBeforeTrustingIt) {
  TScratchDir dir;
  struct TCase {
    const char* Name;
    std::string Bytes;
    bool Ok;
    int Width, Height;
  };
  // Following the case names, each header below is refused. Short pixel data still loads, with the
  // size from the header, and pixels past the data come out black.
  const std::vector<TCase> cases = {
      {"type 1", std::string("\x01\x00\x02\x02\xC0\xC0", 6), false, 0, 0},
      {"zero width", std::string("\x00\x00\x00\x02", 4), false, 0, 0},
      {"zero height", std::string("\x00\x00\x02\x00", 4), false, 0, 0},
      {"header cut short", std::string("\x00\x00\x82", 3), false, 0, 0},
      {"endless size", std::string("\x00\x00\xFF\xFF\xFF\xFF\xFF\x01\x01", 9), false, 0, 0},
      {"size beyond the limit", std::string("\x00\x00\x81\x80\x00\x01", 6), false, 0, 0},
      {"rows cut short", std::string("\x00\x00\x08\x03\xFF", 5), true, 8, 3},
  };
  for (const TCase& c : cases) {
    const std::string file = dir.Write("case.wbmp", c.Bytes);
    TBitmap bitmap;
    EXPECT_EQ(LoadFromWBmpFile(&bitmap, file), c.Ok) << c.Name;
    if (!c.Ok) continue;
    EXPECT_EQ(bitmap.Width(), c.Width) << c.Name;
    EXPECT_EQ(bitmap.Height(), c.Height) << c.Name;
    EXPECT_EQ(bitmap.Pixels(7, 0), clWhite) << c.Name;
    EXPECT_EQ(bitmap.Pixels(0, 1), clBlack) << c.Name;
  }
  TBitmap bitmap;
  // A null bitmap fails even with a valid file. A missing file fails both for the loader and for
  // the converter.
  EXPECT_FALSE(LoadFromWBmpFile(nullptr, dir.Write("ok.wbmp", std::string("\x00\x00\x01\x01\x80", 5))));
  EXPECT_FALSE(LoadFromWBmpFile(&bitmap, dir.Path() + "missing.wbmp"));
  EXPECT_FALSE(Convert_WBmp_To_Bmp(dir.Path() + "missing.wbmp", dir.Path() + "x.bmp"));
}

}  // namespace
}  // namespace korvella
