// The shared string routines: Fetch's splitting rules, comma lists, trimming and filtering on raw bytes.
#include "Lib/core/KVStrings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/StringList.h"

namespace korvella {
namespace {

std::vector<std::string> Items(const TStrings& AList) { return {AList.begin(), AList.end()}; }

TEST(KVStrings, FetchSplitsAtTheFirstDelimiter) {
  struct TCase {
    std::string Input, Delim;
    bool Delete, CaseSensitive;
    std::string Result, Rest;
  };
  const std::vector<TCase> cases = {
      {"a/b/c", "/", true, true, "a", "b/c"},
      {"/x", "/", true, true, "", "x"},
      {"a/b", "/", false, true, "a", "a/b"},
      {"abc", "/", true, true, "abc", ""},   // no delimiter: all of it, input emptied
      {"abc", "/", false, true, "abc", "abc"},
      {"a--b--c", "--", true, true, "a", "b--c"},  // the whole delimiter goes
      {"keyABCvalue", "abc", true, false, "key", "value"},
      {"keyABCvalue", "abc", true, true, "keyABCvalue", ""},
      {"", "/", true, true, "", ""},
  };
  for (const TCase& c : cases) {
    std::string input = c.Input;
    EXPECT_EQ(Fetch(input, c.Delim, c.Delete, c.CaseSensitive), c.Result) << c.Input << " / " << c.Delim;
    EXPECT_EQ(input, c.Rest) << c.Input << " / " << c.Delim;
  }
}

TEST(KVStrings, ParseCommaStringKeepsQuotedCommas) {
  struct TCase {
    std::string Text;
    std::vector<std::string> Items;
  };
  const std::vector<TCase> cases = {
      {"a, b ,,c", {"a", "b", "c"}},
      {" , ", {}},
      {"\"x,y\",z", {"\"x,y\"", "z"}},
      {"\"a\",\"b\"", {"\"a\"", "\"b\""}},
      {"a\"b,c", {"a\"b,c"}},  // one quote open: the comma is part of the item
  };
  TStringList list;
  for (const TCase& c : cases) {
    list.Add("left over");
    ParseCommaString(list, c.Text);
    EXPECT_EQ(Items(list), c.Items) << c.Text;
  }
  list.Clear();
  EXPECT_EQ(InvParseCommaString(list), "");
  ParseCommaString(list, "a, b");
  EXPECT_EQ(InvParseCommaString(list), "a,b");
}

TEST(KVStrings, SmallTextHelpers) {
  EXPECT_EQ(Pad("ab", 4, '.'), "ab..");
  EXPECT_EQ(Pad("abcdef", 3, '.'), "abcdef");
  EXPECT_EQ(AddBackSlash(""), "/");
  EXPECT_EQ(AddBackSlash("a"), "a/");
  EXPECT_EQ(AddBackSlash("a/"), "a/");
  EXPECT_EQ(LastChar(""), "");
  EXPECT_EQ(LastChar("ab"), "b");
  EXPECT_EQ(CountChr('/', "/a/b/"), 3);
  EXPECT_EQ(ElimNullChars(std::string("a\0b\0", 4)), "ab");
  EXPECT_EQ(AnsiToUtf8("\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(Utf8ToAnsi("\xC3\xA9"), "\xC3\xA9");
}

// A whole reply handed over is converted in place: the same bytes come back in the same block, and a text that is
// only read is still copied, so that the caller's text stays.
TEST(KVStrings, ConversionOfAHandedOverTextKeepsItsBytesWithoutACopy) {
  for (const auto& convert : {+[](std::string&& A) { return AnsiToUtf8(std::move(A)); },
                              +[](std::string&& A) { return Utf8ToAnsi(std::move(A)); }}) {
    std::string reply = "<response>" + std::string(4096, 'x') + "\xC3\xA9</response>";
    const std::string expected = reply;
    const char* block = reply.data();
    const std::string converted = convert(std::move(reply));
    EXPECT_EQ(converted, expected);
    EXPECT_EQ(converted.data(), block) << "handed over, not copied";
  }
  const std::string kept = "\xC3\xA9 kept";
  EXPECT_EQ(AnsiToUtf8(kept), kept);
  EXPECT_EQ(kept, "\xC3\xA9 kept") << "a text only read stays the caller's";
}

TEST(KVStrings, TrimAndFilterTreatBytesAsUnsigned) {
  // UTF-8 bytes are above 127: they are neither white space nor plain text characters.
  EXPECT_EQ(TrimWhiteSpace("\t\r\n x y\x01 "), "x y");
  EXPECT_EQ(TrimWhiteSpace("\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(TrimWhiteSpace(" \x1F "), "");
  EXPECT_EQ(FilterChars("a1b2c3", "abc"), "abc");
  EXPECT_EQ(FilterCharsAlphaNumeric("a-b_c 1!\xC3\xA9Z"), "abc 1Z");
  EXPECT_EQ(FilterCharsText("a\tb\x7F\xC3\xA9 c"), "ab\x7F c");
}

TEST(KVStrings, RemoveEmptyLinesEverywhereOrAtTheEnd) {
  TStringList list;
  list.SetText("\n a\n \t\nb\n\n  \n");
  TStringList all;
  all.Assign(&list);
  RemoveEmptyLines(all);
  EXPECT_EQ(Items(all), (std::vector<std::string>{" a", "b"}));
  RemoveTrailingEmptyLines(list);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"", " a", " \t", "b"}));
}

TEST(KVStrings, PluckTakesTheTextBetweenMarkers) {
  EXPECT_EQ(Pluck("x[abc]y", "[", "]"), "abc");
  EXPECT_EQ(Pluck("<b>Bold</b>", ">", "<"), "Bold");
  EXPECT_EQ(Pluck("keyXvalueY", "x", "y", true), "value");
  EXPECT_EQ(Pluck("keyXvalueY", "X", "Y", false), "value");
  EXPECT_EQ(Pluck("nothing here", "[", "]"), "");
}

}  // namespace
}  // namespace korvella
