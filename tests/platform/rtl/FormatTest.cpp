// Tests of the number-to-text routines: Format directives, FormatFloat pictures, FloatToStr and FloatToStrF.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {
namespace {

// Args are TVarRec values converted implicitly from each literal. Expected is null in tables that
// only check for an exception.
struct FormatCase {
  const char* Fmt;
  std::vector<TVarRec> Args;
  const char* Expected;
};

TEST(Format, Directives) {
  // Width pads left, "-" pads right, and precision on %d zero-pads after the sign. %u and %x use
  // 32 bits for int and 64 for int64, and %x is uppercase. %f defaults to two decimals, with
  // halves rounded away from zero and a value rounding to zero losing its minus. "%1:s" moves the
  // argument index, so "%1:s %s" gives b then c, and "*" takes a width or precision from the next
  // argument.
  const std::vector<FormatCase> cases = {
      {"plain text", {}, "plain text"},
      {"a%db", {1}, "a1b"},
      {"%d", {42}, "42"},
      {"%d", {std::numeric_limits<std::int64_t>::min()}, "-9223372036854775808"},
      {"%d", {std::numeric_limits<std::uint64_t>::max()}, "18446744073709551615"},
      {"%5d|", {42}, "   42|"},
      {"%-5d|", {42}, "42   |"},
      {"%.4d", {-42}, "-0042"},
      {"%6.4d", {42}, "  0042"},
      {"%D", {7}, "7"},
      {"%u", {-1}, "4294967295"},
      {"%u", {std::int64_t{-1}}, "18446744073709551615"},
      {"%x", {255}, "FF"},
      {"%.4x", {255}, "00FF"},
      {"%x", {-1}, "FFFFFFFF"},
      {"%x", {std::int64_t{-2}}, "FFFFFFFFFFFFFFFE"},
      {"%f", {1.5}, "1.50"},
      {"%2f", {1.5}, "1.50"},
      {"%8.3f|", {3.14159}, "   3.142|"},
      {"%.0f", {2.5}, "3"},
      {"%.2f", {0.125}, "0.13"},
      {"%.2f", {2.675}, "2.67"},  // the double just below 2.675
      {"%.3f", {-0.0005}, "-0.001"},
      {"%.2f", {-0.001}, "0.00"},
      {"%.1f", {99.96}, "100.0"},
      {"%f", {1e15}, "1000000000000000.00"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%.0n", {-1234.5}, "-1,235"},
      {"%n", {999.999}, "1,000.00"},
      {"%m", {1234.5}, "1,234.50"},
      {"%m", {-0.5}, "-0.50"},
      {"%e", {1.5}, "1.50000000000000E+000"},
      {"%.3e", {-12345.678}, "-1.23E+004"},
      {"%.2e", {0.00123}, "1.2E-003"},
      {"%e", {0.0}, "0.00000000000000E+000"},
      {"%g", {1.5}, "1.5"},
      {"%g", {100.0}, "100"},
      {"%g", {1e-5}, "1E-005"},
      {"%.3g", {1234.5}, "1.23E003"},
      {"%s", {"abc"}, "abc"},
      {"%s", {std::string("str")}, "str"},
      {"%s", {'c'}, "c"},
      {"%.2s", {"abc"}, "ab"},
      {"%5s|", {"abc"}, "  abc|"},
      {"%-5s|", {"abc"}, "abc  |"},
      {"%1s", {"abc"}, "abc"},
      {"%p", {reinterpret_cast<const void*>(std::uintptr_t{0x1234})}, "0000000000001234"},
      {"100%%", {}, "100%"},
      {"%1:s %0:s", {"a", "b"}, "b a"},
      {"%1:s %s", {"a", "b", "c"}, "b c"},
      {"%0:s%0:s", {"x"}, "xx"},
      {"%*d|", {5, 42}, "   42|"},
      {"%-*.*f|", {6, 1, 2.25}, "2.3   |"},
      {"%.*s", {1, "abc"}, "a"},
  };
  for (const FormatCase& c : cases) {
    // Adds the format string to any failure reported from this row.
    SCOPED_TRACE(c.Fmt);
    EXPECT_EQ(Format(c.Fmt, c.Args), c.Expected);
  }
}

// The variadic form wraps each argument as the list form does and also works with none.
TEST(Format, VariadicFormMatchesListForm) {
  EXPECT_EQ(Format("%s=%d (%.1f)", std::string("a"), 5, 0.25), "a=5 (0.3)");
  EXPECT_EQ(Format("%s/%s", "x", std::string_view("y")), "x/y");
  EXPECT_EQ(Format("%d", {7}), "7");
  EXPECT_EQ(Format("no args"), "no args");
}

TEST(Format, InvalidOrIncompatibleRaisesWithFormatInMessage) {
  // Every row must raise the same message quoting the format. The causes are type mismatches (bool
  // is neither number nor string), a missing or out-of-range argument, an unknown directive, a
  // trailing "%", a directive with no type, and a non-integer "*" argument.
  const std::vector<FormatCase> cases = {
      {"%d", {"x"}, nullptr},          {"%d", {1.5}, nullptr},     {"%s", {1}, nullptr},
      {"%s", {true}, nullptr},         {"%d", {true}, nullptr},    {"%f", {1}, nullptr},
      {"%e", {"1"}, nullptr},          {"%x", {1.0}, nullptr},     {"%p", {1}, nullptr},
      {"%d", {}, nullptr},             {"%d %d", {1}, nullptr},    {"%2:d", {1, 2}, nullptr},
      {"%q", {1}, nullptr},            {"abc%", {}, nullptr},      {"%5", {1}, nullptr},
      {"%*d", {"x", 1}, nullptr},      {"%.*f", {1.5, 1.5}, nullptr},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.Fmt);
    // try/catch instead of EXPECT_THROW lets the message be checked; an exception of another type
    // escapes and fails the test.
    try {
      Format(c.Fmt, c.Args);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message, std::string("Format '") + c.Fmt + "' invalid or incompatible with argument");
    }
  }
}

// A format cannot make the text it writes huge: a width or precision written above 2^20 is refused, and one taken
// from the arguments is cut to 2^20.
TEST(Format, HugeWidthsAndPrecisionsAreRefusedOrCut) {
  const std::vector<FormatCase> refused = {
      {"%1048577d", {7}, nullptr},
      {"%.1048577f", {1.5}, nullptr},
      {"%99999999999s", {"x"}, nullptr},
      {"%-2000000s", {"x"}, nullptr},
  };
  for (const FormatCase& c : refused) EXPECT_THROW(Format(c.Fmt, c.Args), EConvertError) << c.Fmt;
  // A width of a billion taken from the arguments is cut to 2^20 = 1048576 characters, and a
  // written width of exactly that is accepted.
  EXPECT_EQ(Format("%*d", {1000000000, 7}).size(), std::size_t{1} << 20);
  EXPECT_EQ(Format("%1048576d", {7}).size(), std::size_t{1} << 20);
}

struct FloatCase {
  const char* Fmt;
  double Value;
  const char* Expected;
};

TEST(FormatFloat, Pictures) {
  // "0" forces a digit, "#" shows one only if needed, and "," turns on grouping by three. "E+"
  // always writes the exponent sign while "E-" writes it only when negative. ";" separates
  // positive, negative and zero sections; an empty negative section falls back to the first with a
  // minus. Quoted text is copied and an empty picture gives the FloatToStr form.
  const std::vector<FloatCase> cases = {
      {"0.00", 1.5, "1.50"},
      {"#.##", 1.5, "1.5"},
      {"#.##", 0.5, ".5"},
      {"0.##", 1, "1"},
      {"0.0#", 1.256, "1.26"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0", 0, "0"},
      {"#,##0", -1234, "-1,234"},
      {"#,##0", 999.6, "1,000"},
      {"000", 7, "007"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"0", 123456, "123456"},
      {"00-00", 1234, "12-34"},
      {"0.00", 0.125, "0.13"},
      {"0.00", 2.675, "2.67"},
      {"0.00", -0.001, "0.00"},
      {"0.00E+00", 1234, "1.23E+03"},
      {"0.00E-00", 1234, "1.23E03"},
      {"0.00E-00", 0.00123, "1.23E-03"},
      {"00.0E+0", 1234, "12.3E+2"},
      {"0.0E+0", 0, "0.0E+0"},
      {"0.0e-0", -1234.5, "-1.2e3"},
      {"0.00;(0.00)", -1.5, "(1.50)"},
      {"0.00;(0.00)", 1.5, "1.50"},
      {"0.00;(0.00);'zero'", 0, "zero"},
      {"0.00;;'zero'", -2, "-2.00"},
      {"'$'#,##0.00", 1234.5, "$1,234.50"},
      {"\"abc\"0", 5, "abc5"},
      {"0 'a;b'", 5, "5 a;b"},
      {"", 1.5, "1.5"},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(std::string(c.Fmt) + " / " + std::to_string(c.Value));
    EXPECT_EQ(FormatFloat(c.Fmt, c.Value), c.Expected);
  }
}

// Rounds to at most 15 significant digits and drops trailing zeros. So 123456789012345 stays plain
// while 1e15 needs a sixteenth digit and switches to exponent form, and 9.999999999999999 becomes
// "10". Small values switch below 0.0001, and -0.0 gives "0".
TEST(FloatToStr, ShortestWithFifteenDigits) {
  const std::vector<std::pair<double, const char*>> cases = {
      {1.5, "1.5"},
      {1e20, "1E20"},
      {0.0001, "0.0001"},
      {1e-5, "1E-5"},
      {0.0, "0"},
      {-0.0, "0"},
      {-2.5, "-2.5"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {0.1 + 0.2, "0.3"},
      {1e15, "1E15"},
      {123456789012345.0, "123456789012345"},
      {100.0, "100"},
      {1.23e-10, "1.23E-10"},
      {-1e100, "-1E100"},
      {9.999999999999999, "10"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(FloatToStr(value), expected);
  }
}

TEST(FloatToStrF, EachFormat) {
  // The third argument counts significant digits and the fourth decimals, except with ffExponent,
  // where the fourth is the exponent's digit count ("1.500E+00").
  EXPECT_EQ(FloatToStrF(1234.5678, ffFixed, 15, 2), "1234.57");
  EXPECT_EQ(FloatToStrF(1234.5678, ffNumber, 15, 1), "1,234.6");
  EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2), "-1,234.50");
  EXPECT_EQ(FloatToStrF(1.5, ffExponent, 4, 2), "1.500E+00");
  EXPECT_EQ(FloatToStrF(1234.5, ffGeneral, 3, 0), "1.23E3");
  EXPECT_EQ(FloatToStrF(1234.5, ffFixed, 15, 0), "1235");
}

// Regional settings change the separators written, never the picture's marks.
TEST(FormatFloat, RegionalSeparators) {
  // Works on a copy, so the global FormatSettings keeps '.' as the decimal separator.
  TFormatSettings settings = FormatSettings;
  settings.DecimalSeparator = ',';
  settings.ThousandSeparator = '.';
  const std::vector<FloatCase> cases = {
      {"0.0", 2, "2,0"},
      {"#,##0.00", 1234567.891, "1.234.567,89"},
      {"0.00 'a.b,c'", 1.5, "1,50 a.b,c"},
      {"", 2.5, "2,5"},
      {"", 1e20, "1E20"},
      {"", 0.00012, "0,00012"},
  };
  for (const FloatCase& c : cases) EXPECT_EQ(FormatFloat(c.Fmt, c.Value, settings), c.Expected) << c.Fmt;
  EXPECT_EQ(FloatToStr(-1234.5, settings), "-1234,5");
  // The overload without settings still writes '.', showing the copy did not touch the global
  // settings.
  EXPECT_EQ(FormatFloat("0.0", 2), "2.0");
}

}  // namespace
}  // namespace korvella
