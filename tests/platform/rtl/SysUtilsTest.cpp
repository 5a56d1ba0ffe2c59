// Tests of the text, integer, boolean and file-name routines and of the enumeration set.
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/rtl/Sets.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {
namespace {

// ---------------------------------------------------------------------------------------------------------------
// TSet

enum class TColour { Red, Green, Blue };
// The enumerators sit around the 64-bit word boundary: 63 is the last bit of one word and 64 the
// first bit of the next, while 129 is the highest element a 130-wide set can hold.
enum TWide { w0 = 0, w63 = 63, w64 = 64, w129 = 129 };

// Each check is a static_assert, so a set operation that cannot be evaluated at compile time stops
// the build instead of failing at run time.
TEST(TSet, CompileTimeOperations) {
  using S = TSet<TColour, 3>;
  static_assert(S{TColour::Red, TColour::Blue}.Contains(TColour::Blue));
  static_assert(!S{TColour::Red}.Contains(TColour::Green));
  static_assert(S{}.Empty());
  // By these expected results, + is union, - is difference and * is intersection.
  static_assert((S{TColour::Red, TColour::Green} + S{TColour::Blue}) == S{TColour::Red, TColour::Green, TColour::Blue});
  static_assert((S{TColour::Red, TColour::Green} - S{TColour::Red}) == S{TColour::Green});
  static_assert((S{TColour::Red, TColour::Green} * S{TColour::Green, TColour::Blue}) == S{TColour::Green});
  // Element k maps to bit k, so Red (0) and Blue (2) give 1 + 4 = 0b101.
  static_assert(S{TColour::Red, TColour::Blue}.Bits() == 0b101);
  // With N = 3 only bits 0 to 2 survive, so 0xFF becomes 0b111, which is all three colours.
  static_assert(S::FromBits(0xFF) == S{TColour::Red, TColour::Green, TColour::Blue});  // bits past N dropped
  // <= is the subset test: every element on the left must also be on the right.
  static_assert(S{TColour::Red} <= S{TColour::Red, TColour::Blue});
  static_assert(!(S{TColour::Green} <= S{TColour::Red}));
}

TEST(TSet, IncludeExcludeAndMultiWord) {
  // A width of 130 needs more than one 64-bit word; w0 and w129 land at the two far ends of the
  // storage.
  TSet<TWide, 130> s{w0, w129};
  EXPECT_TRUE(s.Contains(w0));
  EXPECT_TRUE(s.Contains(w129));
  EXPECT_FALSE(s.Contains(w64));
  // Include and Exclude return the set itself, so calls chain; w63 and w64 fall on either side of
  // the word edge.
  s.Include(w63).Include(w64).Exclude(w0);
  EXPECT_EQ(s, (TSet<TWide, 130>{w63, w64, w129}));
  EXPECT_EQ(s.Count(), 3);
  // A 64-wide set holds elements 0 to 63 only, so w64 lies just outside it.
  TSet<TWide, 64> narrow{w63};
  narrow.Include(w64);  // outside the set's range: ignored, not written past the storage
  EXPECT_FALSE(narrow.Contains(w64));
  // Only w63 is left, which is bit 63 of the single word.
  EXPECT_EQ(narrow.Bits(), std::uint64_t{1} << 63);
}

// A set takes the narrowest word that holds its elements; its highest element, the complement a difference makes
// and the bits past N behave alike in every width.
template <int N>
void CheckSetOfWidth(std::size_t AExpectedSize) {
  // The body is shared by every width, so the trace names the N of a failing instantiation.
  SCOPED_TRACE(N);
  using S = TSet<TWide, N>;
  // last is N - 1, the highest element; N itself is the first value outside the range.
  const auto last = static_cast<TWide>(N - 1);
  EXPECT_EQ(sizeof(S), AExpectedSize);
  S s{w0, last};
  EXPECT_TRUE(s.Contains(last));
  EXPECT_FALSE(s.Contains(static_cast<TWide>(N)));  // past the range: never held
  s.Include(static_cast<TWide>(N));                  // and never written past the storage
  EXPECT_EQ(s.Count(), 2);
  // For N = 8 this expects 1 | 0x80 = 0x81, with the bit for last at the top of the word.
  EXPECT_EQ(s.Bits(), 1u | (std::uint64_t{1} << (N - 1)));
  EXPECT_EQ(s - S{w0}, S{last});
  s.Exclude(last);
  EXPECT_EQ(s, S{w0});
  // Every bit of a 64-bit all-ones value is offered, yet only N are kept: for N = 17 the count is
  // 17 even though the storage word has 32 bits.
  EXPECT_EQ(S::FromBits(~std::uint64_t{0}).Count(), N);  // bits past N dropped
}

TEST(TSet, NarrowestWordPerWidth) {
  CheckSetOfWidth<8>(1);
  CheckSetOfWidth<16>(2);
  CheckSetOfWidth<32>(4);
  CheckSetOfWidth<64>(8);
  // Widths that are not powers of two round up to the next word: 5 fits in one byte, while 17
  // needs four because two bytes hold only 16 and no three-byte word is used.
  CheckSetOfWidth<5>(1);
  CheckSetOfWidth<17>(4);
}

TEST(TSet, ReplaceFlags) {
  // TReplaceFlags is the set type that StringReplace takes, so the set operations apply to it.
  const TReplaceFlags flags{rfReplaceAll, rfIgnoreCase};
  EXPECT_TRUE(flags.Contains(rfIgnoreCase));
  EXPECT_FALSE((flags - TReplaceFlags{rfIgnoreCase}).Contains(rfIgnoreCase));
}

// ---------------------------------------------------------------------------------------------------------------
// Integers, floats and booleans from text

TEST(StrToInt, AcceptedForms) {
  // Leading blanks are skipped, and hex may start with $, 0x, 0X or a bare x in either digit case.
  // Hex text is read as a 32-bit pattern, so $FFFFFFFF gives -1 and $80000000 gives INT_MIN, while
  // decimal text must fit in int.
  const std::vector<std::pair<const char*, int>> cases = {
      {"42", 42},          {"  42", 42},     {"\t7", 7},           {"-17", -17},
      {"+5", 5},           {"00012", 12},    {"$FF", 255},         {"$ff", 255},
      {"0x1f", 31},        {"0X10", 16},     {"x10", 16},          {"-$10", -16},
      {"2147483647", INT_MAX}, {"-2147483648", INT_MIN}, {"$FFFFFFFF", -1}, {"$80000000", INT_MIN},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    int v = 0;
    // TryStrToInt and StrToInt must agree on every accepted form.
    EXPECT_TRUE(TryStrToInt(text, v));
    EXPECT_EQ(v, expected);
    EXPECT_EQ(StrToInt(text), expected);
  }
}

TEST(StrToInt, RejectedFormsRaiseWithText) {
  // The rejected forms are trailing blanks, a decimal point or exponent, doubled or detached
  // signs, decimal values one past either end of int, a bare hex prefix, a bad hex digit, and hex
  // wider than 32 bits.
  const std::vector<const char*> cases = {"",      " ",   "abc",        "12 ",         "1.5", "2147483648",
                                          "-2147483649", "$", "0x",    "$1FFFFFFFF", "1e3", "--1",
                                          "+-1",   "12a", "- 1",        "$G"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    // v starts at 99 so the test can see that a failed parse leaves the output untouched.
    int v = 99;
    EXPECT_FALSE(TryStrToInt(text, v));
    EXPECT_EQ(v, 99);
    EXPECT_EQ(StrToIntDef(text, -7), -7);
    // ADD_FAILURE is reached only if StrToInt returns; otherwise the catch checks that the message
    // quotes the rejected text.
    try {
      StrToInt(text);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message, std::string("'") + text + "' is not a valid integer value");
    }
  }
}

// The 64-bit parser follows the same rules with wider limits: all-ones hex is -1, one past
// INT64_MAX fails, and seventeen hex digits overflow.
TEST(StrToInt64, FullRange) {
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
  // 2^32 is the first value that the 32-bit parser would refuse.
  EXPECT_EQ(StrToInt64("4294967296"), std::int64_t{4294967296});
  EXPECT_EQ(StrToInt64Def("9223372036854775808", 3), 3);
  std::int64_t v = 0;
  EXPECT_FALSE(TryStrToInt64("$10000000000000000", v));
  EXPECT_THROW(StrToInt64("x"), EConvertError);
}

TEST(StrToFloat, AcceptedAndRejected) {
  // Blanks on both sides, a leading or trailing point, either exponent case and a plus sign are
  // accepted; 1e-400 underflows to 0 instead of failing.
  const std::vector<std::pair<const char*, double>> good = {
      {"1.5", 1.5}, {" 2.5 ", 2.5}, {"-1e3", -1000}, {"1E-2", 0.01}, {".5", 0.5},
      {"1.", 1.0},  {"+3", 3.0},    {"1e-400", 0.0}, {"0", 0.0},     {"1.5E+2", 150.0},
  };
  for (const auto& [text, expected] : good) {
    SCOPED_TRACE(text);
    EXPECT_DOUBLE_EQ(StrToFloat(text), expected);
  }
  // A comma separator, inf, nan, hex, an overflowing 1e400, a lone point or sign, and an inner
  // blank are all refused.
  const std::vector<const char*> bad = {"", "abc", "1,5", "1.5.6", "1e", "e5", "inf", "nan", "0x10", "1e400", ".",
                                        "-", "1 2"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    double v = 0;
    EXPECT_FALSE(TryStrToFloat(text, v));
    EXPECT_EQ(StrToFloatDef(text, 4.5), 4.5);
    try {
      StrToFloat(text);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message, std::string("'") + text + "' is not a valid floating point value");
    }
  }
}

TEST(StrToBool, NamesAndNumbers) {
  // Text is matched against True and False in any case, or read as a number where any nonzero
  // value is true, so -1 and 2.5 are both true.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"True", true}, {"false", false}, {"TRUE", true}, {"1", true}, {"0", false}, {"-1", true}, {"2.5", true},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(StrToBool(text), expected);
  }
  // Unrecognised text such as "yes" makes StrToBoolDef return the given default.
  EXPECT_TRUE(StrToBoolDef("yes", true));
  try {
    StrToBool("yes");
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, "'yes' is not a valid boolean value");
  }
  // With one argument BoolToStr gives the numeric forms -1 and 0; passing true as the second
  // argument gives the words.
  EXPECT_EQ(BoolToStr(true), "-1");
  EXPECT_EQ(BoolToStr(false), "0");
  EXPECT_EQ(BoolToStr(true, true), "True");
  EXPECT_EQ(BoolToStr(false, true), "False");
}

TEST(IntToStr, WidthsAndHex) {
  EXPECT_EQ(IntToStr(-5), "-5");
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(IntToStr(UINT64_MAX), "18446744073709551615");
  // The digit count is a minimum width: 255 pads to 00FF, while 0xABCDEF with 2 digits keeps all
  // six digits.
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(0xABCDEF, 2), "ABCDEF");
  EXPECT_EQ(IntToHex(0, 0), "0");
  // A negative int and a negative short both print as the 32-bit pattern of eight Fs; the int64
  // value prints sixteen, and a uint8 of 255 prints as FF.
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
  EXPECT_EQ(IntToHex(static_cast<short>(-1), 2), "FFFFFFFF");
  EXPECT_EQ(IntToHex(std::int64_t{-1}), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(std::uint8_t{255}, 1), "FF");
}

TEST(AppendInt, AppendsTheDecimalTextAfterWhatIsThere) {
  // Zero, single digits, every power-of-ten edge that changes the length, both signs and both ends of the range.
  const std::int64_t cases[] = {0,    7,     -7,     9,          10,         -10,       99,       100,
                                -100, 65535, 100000, INT32_MAX, INT32_MIN, INT64_MAX, INT64_MIN, INT64_MIN + 1};
  for (const std::int64_t value : cases) {
    // The prefix shows that AppendInt appends to the existing text instead of replacing it.
    std::string text = "left:";
    AppendInt(text, value);
    // std::to_string is the reference text, including INT64_MIN, whose magnitude has no positive
    // int64.
    EXPECT_EQ(text, "left:" + std::to_string(value));
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Case, trimming, comparison

TEST(Trim, RemovesControlsAndBlanksOnly) {
  // Bytes from 0x01 to the blank count as whitespace, but 0x7F does not, so "\x01x\x7f" keeps its
  // trailing byte.
  EXPECT_EQ(Trim("  a b \t\r\n"), "a b");
  EXPECT_EQ(Trim("\x01x\x7f"), "x\x7f");
  EXPECT_EQ(Trim("\xC2\xA0x"), "\xC2\xA0x");  // non-ASCII bytes are text
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(TrimLeft("  a  "), "a  ");
  EXPECT_EQ(TrimRight("  a  "), "  a");
}

TEST(Compare, AsciiFoldingAndOrder) {
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_EQ(CompareText("HeLLo", "hello"), 0);
  // Folding 'a' to 'A' (65) puts it below '_' (95); folding to lower case would give 97 and
  // reverse the order.
  EXPECT_LT(CompareText("a", "_"), 0);  // letters fold to upper case before comparing
  // CompareStr is case-sensitive, so 'a' (97) sorts after 'B' (66).
  EXPECT_GT(CompareStr("a", "B"), 0);
  EXPECT_LT(CompareStr("ab", "abc"), 0);
  EXPECT_GT(CompareStr("abc", "ab"), 0);
  // The lead byte 0xC3 is 195 as unsigned, which is above 'z' (122); a signed comparison would
  // make it negative.
  EXPECT_GT(CompareStr("\xC3\xA9", "z"), 0);  // bytes compare unsigned
  EXPECT_EQ(AnsiCompareText("X", "x"), 0);
  EXPECT_TRUE(SameText("Hello", "hELLO"));
  // The two letters differ in their second byte, 0x84 against 0xA4, and non-ASCII bytes are never
  // folded.
  EXPECT_FALSE(SameText("\xC3\x84" "BC", "\xC3\xA4" "bc"));  // only ASCII folds
  EXPECT_FALSE(SameText("abc", "abcd"));
  EXPECT_TRUE(AnsiSameText("ABC", "abc"));
  EXPECT_FALSE(SameStr("a", "A"));
  // Only ASCII letters change case; the bytes of the accented letter pass through untouched.
  EXPECT_EQ(UpperCase("a\xC3\xA9z"), "A\xC3\xA9Z");
  EXPECT_EQ(LowerCase("A\xC3\x89Z"), "a\xC3\x89z");
}

TEST(Compare, StartsEndsContains) {
  // The Text variants ignore ASCII case and the Str variants do not; Starts and Ends take the
  // piece first, while Contains takes the whole text first.
  EXPECT_TRUE(StartsText("HTTP", "http://x"));
  EXPECT_FALSE(StartsStr("HTTP", "http://x"));
  EXPECT_TRUE(StartsStr("", "x"));
  EXPECT_FALSE(StartsText("abcd", "abc"));
  EXPECT_TRUE(EndsText(".HTML", "page.html"));
  EXPECT_FALSE(EndsStr(".HTML", "page.html"));
  // A piece longer than the text never matches.
  EXPECT_FALSE(EndsText("long.html", ".html"));
  EXPECT_TRUE(ContainsText("Hello World", "o w"));
  EXPECT_FALSE(ContainsStr("Hello World", "o w"));
  EXPECT_TRUE(ContainsStr("Hello World", "o W"));
}

// ---------------------------------------------------------------------------------------------------------------
// Positions and pieces

TEST(Pos, OneBasedWithOffset) {
  struct Case {
    const char* Sub;
    const char* S;
    int Offset;
    int Expected;
  };
  // The result is 1-based, with 0 for no match. An empty piece, an offset of 0, an offset past the
  // end, an empty text, or a piece longer than the text all give 0. The offset is where the search
  // starts: "b" in "abcb" from 3 finds 4.
  const std::vector<Case> cases = {
      {"b", "abc", 1, 2},   {"", "abc", 1, 0},   {"x", "abc", 1, 0},    {"b", "abcb", 3, 4}, {"b", "abc", 0, 0},
      {"c", "abc", 4, 0},   {"abc", "ab", 1, 0}, {"c", "abc", 3, 3},    {"a", "", 1, 0},     {"bc", "abcbc", 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Sub) + " in " + c.S + " from " + std::to_string(c.Offset));
    EXPECT_EQ(Pos(c.Sub, c.S, c.Offset), c.Expected);
    EXPECT_EQ(PosEx(c.Sub, c.S, c.Offset), c.Expected);
  }
}

TEST(Copy, ClampsIndexAndCount) {
  struct Case {
    int Index;
    int Count;
    const char* Expected;
  };
  // Indexes are 1-based, and an index below 1 counts as 1. The count is clamped to what remains,
  // so index 6 with count 5 gives "f". An index past the end or a count of zero or less gives
  // empty text, and INT_MAX does not overflow.
  const std::vector<Case> cases = {
      {2, 3, "bcd"}, {0, 2, "ab"}, {-5, 2, "ab"}, {6, 5, "f"}, {7, 1, ""}, {2, 0, ""}, {2, -1, ""}, {1, INT_MAX, "abcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Index) + "," + std::to_string(c.Count));
    EXPECT_EQ(Copy("abcdef", c.Index, c.Count), c.Expected);
  }
  EXPECT_EQ(Copy("abcdef", 3), "cdef");
  EXPECT_EQ(MidStr("abcdef", 3, 2), "cd");
}

TEST(DeleteInsert, Edges) {
  struct Case {
    int Index;
    int Count;
    const char* Expected;
  };
  // An index of 0 or one past the end deletes nothing, and the count is clamped: 5 with 100
  // removes only "ef".
  const std::vector<Case> deletes = {
      {2, 3, "aef"}, {0, 2, "abcdef"}, {7, 1, "abcdef"}, {5, 100, "abcd"}, {1, 0, "abcdef"}, {6, 1, "abcde"},
  };
  for (const Case& c : deletes) {
    SCOPED_TRACE(std::to_string(c.Index) + "," + std::to_string(c.Count));
    std::string s = "abcdef";
    Delete(s, c.Index, c.Count);
    EXPECT_EQ(s, c.Expected);
  }
  // The index is clamped: 0 inserts at the front, and 4 (one past "abc") or 10 both append.
  const std::vector<std::pair<int, const char*>> inserts = {{2, "aXYbc"}, {0, "XYabc"}, {10, "abcXY"}, {4, "abcXY"}};
  for (const auto& [index, expected] : inserts) {
    SCOPED_TRACE(index);
    std::string s = "abc";
    Insert("XY", s, index);
    EXPECT_EQ(s, expected);
  }
}

TEST(Pieces, LeftRightReverseRepeat) {
  // The result is the 1-based position of the last byte found in the delimiter list: '.' sits at 4
  // in "a/b.c".
  EXPECT_EQ(LastDelimiter("/.", "a/b.c"), 4);
  EXPECT_EQ(LastDelimiter("/", "abc"), 0);
  // The index is 1-based; position 2 of "a;b" is ';', and 4 lies past the end.
  EXPECT_TRUE(IsDelimiter(",;", "a;b", 2));
  EXPECT_FALSE(IsDelimiter(",;", "a;b", 4));
  EXPECT_EQ(StringOfChar('x', 3), "xxx");
  // A negative count gives empty text instead of failing.
  EXPECT_EQ(StringOfChar('x', -1), "");
  EXPECT_EQ(DupeString("ab", 3), "ababab");
  EXPECT_EQ(DupeString("ab", 0), "");
  EXPECT_EQ(ReverseString("abc"), "cba");
  // Reversal works on UTF-8 characters, so the bytes of a two-byte or three-byte sequence keep
  // their order.
  EXPECT_EQ(ReverseString("a\xC3\xA9z"), "z\xC3\xA9" "a");  // a two-byte character stays whole
  EXPECT_EQ(ReverseString("a\xE2\x82\xAC"), "\xE2\x82\xAC" "a");
  // LeftStr and RightStr clamp the count to the length, and a negative count gives empty text.
  EXPECT_EQ(LeftStr("abc", 5), "abc");
  EXPECT_EQ(LeftStr("abc", -1), "");
  EXPECT_EQ(RightStr("abc", 2), "bc");
  EXPECT_EQ(RightStr("abc", 5), "abc");
}

TEST(StringReplace, FlagsAndNonOverlapping) {
  struct Case {
    const char* S;
    const char* Old;
    const char* New;
    TReplaceFlags Flags;
    const char* Expected;
  };
  // Without rfReplaceAll only the first match changes. Matches do not overlap, and scanning
  // resumes after each replacement without rescanning it: "aaaa" with "aa" to "a" gives "aa", and
  // "b" to "bb" ends. An empty Old leaves the text as it is.
  const std::vector<Case> cases = {
      {"aaa", "a", "b", {}, "baa"},
      {"aaa", "a", "b", {rfReplaceAll}, "bbb"},
      {"aaaa", "aa", "a", {rfReplaceAll}, "aa"},
      {"aaa", "aa", "x", {rfReplaceAll}, "xa"},
      {"Hello HELLO", "hello", "bye", {rfReplaceAll, rfIgnoreCase}, "bye bye"},
      {"Hello HELLO", "hello", "bye", {rfReplaceAll}, "Hello HELLO"},
      {"Hello HELLO", "hello", "bye", {rfIgnoreCase}, "bye HELLO"},
      {"abc", "", "x", {rfReplaceAll}, "abc"},
      {"a.b.c", ".", "", {rfReplaceAll}, "abc"},
      {"ab", "b", "bb", {rfReplaceAll}, "abb"},
      {"\r\n\r\n", "\r\n", "<br>", {rfReplaceAll}, "<br><br>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.S) + " / " + c.Old);
    EXPECT_EQ(StringReplace(c.S, c.Old, c.New, c.Flags), c.Expected);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Quoting

TEST(Quoting, QuoteAndDequote) {
  // Each embedded quote is doubled, and then the whole text is wrapped in quotes.
  EXPECT_EQ(QuotedStr("It's"), "'It''s'");
  EXPECT_EQ(QuotedStr(""), "''");
  EXPECT_EQ(AnsiQuotedStr("say \"hi\"", '"'), "\"say \"\"hi\"\"\"");
  // Text that does not open with the quote, or that never closes ("'abc"), comes back unchanged.
  // Reading stops at the first lone closing quote, so "'ab'cd" gives "ab", and a single quote
  // alone gives empty text.
  const std::vector<std::pair<const char*, const char*>> dequote = {
      {"'abc'", "abc"}, {"'It''s'", "It's"}, {"abc", "abc"}, {"'abc", "'abc"},
      {"''", ""},       {"'ab'cd", "ab"},    {"", ""},       {"'", ""},
  };
  for (const auto& [in, expected] : dequote) {
    SCOPED_TRACE(in);
    EXPECT_EQ(AnsiDequotedStr(in, '\''), expected);
  }
  // Quoting doubles all three quotes in "a''b'", and dequoting halves them again, which restores
  // the original.
  EXPECT_EQ(AnsiDequotedStr(QuotedStr("a''b'"), '\''), "a''b'");  // round trip
}

TEST(Quoting, ExtractAdvancesPastClosingQuote) {
  // The view is advanced past the closing quote, leaving " rest"; unquoted input returns empty
  // text and leaves the view where it was.
  std::string_view src = "'a''b' rest";
  EXPECT_EQ(AnsiExtractQuotedStr(src, '\''), "a'b");
  EXPECT_EQ(src, " rest");
  std::string_view unquoted = "abc";
  EXPECT_EQ(AnsiExtractQuotedStr(unquoted, '\''), "");
  EXPECT_EQ(unquoted, "abc");
  const char* p = "\"x\"y";
  // The const char* overload moves the pointer the same way, here to "y".
  EXPECT_EQ(AnsiExtractQuotedStr(p, '"'), "x");
  EXPECT_STREQ(p, "y");
}

// ---------------------------------------------------------------------------------------------------------------
// File names

TEST(FileNames, Parts) {
  struct Case {
    const char* Name;
    const char* Path;
    const char* Dir;
    const char* File;
    const char* Ext;
  };
  // The path keeps its trailing slash, while the directory drops it except for "/" itself. The
  // extension is taken only after the last slash, so "/a.d/b" has none. Only the last dot counts,
  // giving ".gz", and "b." gives ".".
  const std::vector<Case> cases = {
      {"/a/b/c.txt", "/a/b/", "/a/b", "c.txt", ".txt"},
      {"c.txt", "", "", "c.txt", ".txt"},
      {"/c", "/", "/", "c", ""},
      {"/a/b/", "/a/b/", "/a/b", "", ""},
      {"/a.d/b", "/a.d/", "/a.d", "b", ""},
      {"/a/b.tar.gz", "/a/", "/a", "b.tar.gz", ".gz"},
      {"/a/b.", "/a/", "/a", "b.", "."},
      {"a//b", "a//", "a//", "b", ""},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ExtractFilePath(c.Name), c.Path);
    EXPECT_EQ(ExtractFileDir(c.Name), c.Dir);
    EXPECT_EQ(ExtractFileName(c.Name), c.File);
    EXPECT_EQ(ExtractFileExt(c.Name), c.Ext);
    // None of these names has a drive, so the drive part is always empty.
    EXPECT_EQ(ExtractFileDrive(c.Name), "");
  }
}

TEST(FileNames, ChangeExtAndDelimiters) {
  EXPECT_EQ(ChangeFileExt("/a/b.txt", ".log"), "/a/b.log");
  // The dot in the directory is not an extension, so the new extension is appended.
  EXPECT_EQ(ChangeFileExt("/a.d/b", ".log"), "/a.d/b.log");
  EXPECT_EQ(ChangeFileExt("b.txt", ""), "b");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
  // An empty path becomes "/".
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a"), "/a");
  // The index is 1-based: 3 is the final slash, while 0 and 4 fall outside the text.
  EXPECT_TRUE(IsPathDelimiter("/a/", 3));
  EXPECT_FALSE(IsPathDelimiter("/a/", 2));
  EXPECT_FALSE(IsPathDelimiter("/a/", 0));
  EXPECT_FALSE(IsPathDelimiter("/a/", 4));
  EXPECT_TRUE(SameFileName("/a/B", "/a/B"));
  EXPECT_FALSE(SameFileName("/a/B", "/a/b"));  // the file system is case-sensitive
}

TEST(FileNames, ExpandResolvesLexically) {
  // Dots and doubled slashes are resolved in the text: ".." at the root stays at the root, a
  // trailing slash is kept, and empty input stays empty.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"/a/./b/../c", "/a/c"}, {"/a//b", "/a/b"}, {"/../..", "/"}, {"/a/b/", "/a/b/"},
      {"/a/b/..", "/a"},       {"/", "/"},        {"", ""},
  };
  for (const auto& [in, expected] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(ExpandFileName(in), expected);
  }
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // Relative names are joined to the current directory; when that is "/", base is empty so the
  // result is "/y" instead of "//y".
  const std::string base = std::string(cwd) == "/" ? "" : cwd;
  EXPECT_EQ(ExpandFileName("x/../y"), base + "/y");
  EXPECT_EQ(ExpandFileName("./f.txt"), base + "/f.txt");
}

TEST(System, EnvironmentVariable) {
  ::setenv("KORVELLA_RTL_TEST_VAR", "some value", 1);
  // Once the variable is unset, the lookup returns empty text.
  EXPECT_EQ(GetEnvironmentVariable("KORVELLA_RTL_TEST_VAR"), "some value");
  ::unsetenv("KORVELLA_RTL_TEST_VAR");
  EXPECT_EQ(GetEnvironmentVariable("KORVELLA_RTL_TEST_VAR"), "");
}

}  // namespace
}  // namespace korvella
