// The tag language and its tokenizer: what reaches the output, where tags stand in it, what they hold, and the
// failures; the same inputs through buffers of many sizes, so that every construct is met split across refills; and
// every construct cut short by the end of the input, under a time limit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "Lib/core/KVCopyParser.h"
#include "Lib/content/KVTagParser.h"
#include "Lib/core/KVException.h"
#include "platform/rtl/Streams.h"

namespace korvella {
namespace {

struct TParsed {
  std::string Output;             // the copied text, "[T]" where a tag was handed out
  std::vector<std::string> Tags;  // "Type.Name" and "|name=value" per parameter
  std::string Error;              // "<class>: <message>" when reading failed

  bool operator==(const TParsed&) const = default;
};

std::ostream& operator<<(std::ostream& AOut, const TParsed& AParsed) {
  AOut << "output [" << AParsed.Output << "] tags [";
  for (const std::string& tag : AParsed.Tags) AOut << tag << "; ";
  return AOut << "] error [" << AParsed.Error << "]";
}

std::string Describe(const TKVTag& ATag) {
  std::string text = ATag.TagType + "." + ATag.Name;
  for (int i = 0; i < ATag.Params.Count(); ++i) text += "|" + ATag.Params[i];
  return text;
}

TParsed Parse(std::string_view AInput, bool AKeepEscapes = false, bool AIgnoreHTML = true,
              std::size_t ABufferSize = KVCopyParserBufferSize) {
  TParsed parsed;
  TStringStream input(AInput);
  TStringStream output;
  try {
    TKVTagParser parser(input, &output, ABufferSize);
    parser.KeepEscapes = AKeepEscapes;
    parser.IgnoreHTML = AIgnoreHTML;
    while (const auto tag = parser.NextTag()) {
      parsed.Tags.push_back(Describe(*tag));
      output.WriteString("[T]");
    }
  } catch (const Exception& E) {
    parsed.Error = std::string(E.ClassName()) + ": " + E.Message;
  }
  parsed.Output = output.DataString();
  return parsed;
}

struct TCase {
  const char* Name;
  std::string Input;
  bool KeepEscapes;
  bool IgnoreHTML;
  TParsed Expected;
};

const std::vector<TCase>& Cases() {
  static const std::vector<TCase> cases = {
      {"plain text is copied byte for byte", "a b\r\n\tc  \n<p>x</p> 5% }{ %}\n", false, true,
       {"a b\r\n\tc  \n<p>x</p> 5% }{ %}\n", {}, ""}},
      {"a tag in text", "x{%Doc.Title%}y", false, true, {"x[T]y", {"Doc.Title"}, ""}},
      {"blank after the name is written before the value", "x{%Var.X %}y", false, true, {"x [T]y", {"Var.X"}, ""}},
      {"blank after the opening is written too", "x{% Var.X%}y", false, true, {"x [T]y", {"Var.X"}, ""}},
      {"blanks after a value or a dot are not", "{%Var. X a=\"1\"  b=\"2\" %}", false, true,
       {" [T]", {"Var.X|a=1|b=2"}, ""}},
      {"dotted parameter in single quotes", "{%Doc.Size .Format='0.0'%}", false, true,
       {" [T]", {"Doc.Size|.Format=0.0"}, ""}},
      {"entities in a value become markup, inner tags stay text",
       "{%Enum.List Text=\"&lt;b&gt;{%Doc.Title%}&lt;/b&gt;\"%}", false, true,
       {" [T]", {"Enum.List|Text=<b>{%Doc.Title%}</b>"}, ""}},
      {"a value ends at its own quote kind", "{%Enum.List Text=\"it's\" .F='say \"hi\"'%}z", false, true,
       {" [T]z", {"Enum.List|Text=it's|.F=say \"hi\""}, ""}},
      {"an unquoted value runs on to the next double quote", "{%Var.X a=b%} c\"%}", false, true,
       {" [T]", {"Var.X|a=%} c"}, ""}},
      {"escaped block kept", "a{%%Sys.Date%%}b", true, true, {"a{%%Sys.Date%%}b", {}, ""}},
      {"escaped block loses one % on each side", "a{%%Sys.Date%%}b", false, true, {"a{%Sys.Date%}b", {}, ""}},
      {"escaped block with a quoted %%}", "{%%E.L T=\"50%%}\"%%}!", false, true, {"{%E.L T=\"50%%}\"%}!", {}, ""}},
      {"escaped block with a lone % inside", "{%%a%b%%}", true, true, {"{%%a%b%%}", {}, ""}},
      {"two braces are taken together", "{{%Var.X%}", false, true, {"{{%Var.X%}", {}, ""}},
      {"a type without a dot is dropped to its brace", "a{%comment here}b", false, true, {"a b", {}, ""}},
      {"a NUL byte ends the input", std::string("ab\0{%Doc.X%}", 12), false, true, {"ab", {}, ""}},
      {"HTML copied while IgnoreHTML is set", "<img src=x><a href=y>", false, true, {"<img src=x><a href=y>", {}, ""}},
      {"HTML pseudo-tags", "<IMG SRC=a.gif>|<link rel=x>|<abbr>|<p>", false, false,
       {"[T]|[T]|[T]|<p>", {"Img.<IMG SRC=a.gif>", "Link.<link rel=x>", "HRef.<abbr>"}, ""}},
      {"a pseudo-tag keeps its blanks and line breaks", "<a\n href=\"x\">z", false, false,
       {"[T]z", {"HRef.<a\n href=\"x\">"}, ""}},
      {"two characters are taken together at a plain <", "<<a>", false, false, {"<<a>", {}, ""}},
      {"missing = after a parameter name", "{%Doc.Title x%}", false, true, {" ", {}, "EParserError: Parser error"}},
      {"a token that starts no parameter", "{%Doc.Title 5%}", false, true, {" ", {}, "EKVException: Parsing error"}},
      {"% not followed by }", "{%Doc.Title%x", false, true, {"", {}, "EParserError: Parser error"}},
      {"a line of one token longer than the buffer", std::string(5000, 'x'), false, true, {"", {}, "EParserError: Parser error"}},
  };
  return cases;
}

TEST(KVTagParserTest, ReadsTheLanguageAsWritten) {
  for (const TCase& c : Cases()) EXPECT_EQ(Parse(c.Input, c.KeepEscapes, c.IgnoreHTML), c.Expected) << c.Name;
}

TEST(KVTagParserTest, AsStringReadsBackAsTheSameTag) {
  for (const std::string text : {"{%Doc.Size .Format='0.0'%}", "{%Doc.Title%}", "{%Enum.List ID=\"N\" .F='x'%}"}) {
    const TParsed first = Parse(text);
    ASSERT_EQ(first.Tags.size(), 1u) << text;
    TStringStream input(text);
    TKVTagParser parser(input);
    const auto tag = parser.NextTag();
    EXPECT_EQ(tag->AsString(), text);
    EXPECT_EQ(tag->ParamValue("missing", "d"), "d");
  }
  TKVTag tag("Enum", "List");
  tag.Params.Add("Text=it's <b>");
  tag.Params.Add(".F=say \"hi\"");
  EXPECT_EQ(Parse(tag.AsString()).Tags, std::vector<std::string>{"Enum.List|Text=it's <b>|.F=say \"hi\""});
}

// Every construct spread over short lines, read through buffers from the smallest that holds a line up: refills
// fall inside tags, values, escaped blocks and pseudo-tags, and the result never changes.
TEST(KVTagParserTest, ConstructsSplitAcrossRefillsReadAsInOneBuffer) {
  std::string input;
  for (int i = 0; i < 8; ++i)
    input +=
        "ab {%Enum.List\n"
        "  Text=\"x\n"
        "y\" .F='1'\n"
        "%} {%%es\n"
        "c\"%%}\"%%}\n"
        "<img\n"
        " src=\"a\">\n"
        "{{%Var.X\n"
        "%}{%Doc.A%}\n"
        "<abbr><link\n>\n"
        "{%rem\n}\n";
  for (const bool html : {true, false})
    for (const bool keep : {true, false}) {
      const TParsed whole = Parse(input, keep, html);
      ASSERT_EQ(whole.Error, "");
      for (std::size_t size = 16; size <= 40; ++size)
        EXPECT_EQ(Parse(input, keep, html, size), whole) << "buffer " << size << " keep " << keep << " html " << html;
    }
}

// The input cut after every byte of every construct: the reader ends (text written, or one of its two failures),
// never loops; the whole run has a time limit.
TEST(KVTagParserTest, EndOfInputInsideEveryConstructEnds) {
  const std::vector<std::string> constructs = {
      "x{%Enum.List Text=\"a\" .F='b' ID=\"c\"%}y", "x{%%Sys.Date \"q%%}\" %%}y", "x<img src=\"a\">y",
      "x<link\nrel=\"s\">y", "x{%comment here}y", "x{{%Var.X%}y", "x{%Var.X a=b%}\"y"};
  auto run = std::async(std::launch::async, [&constructs] {
    int cases = 0;
    for (const std::string& construct : constructs)
      for (std::size_t cut = 0; cut <= construct.size(); ++cut)
        for (const bool html : {true, false})
          for (const std::size_t size : {std::size_t{16}, KVCopyParserBufferSize}) {
            const TParsed parsed = Parse(construct.substr(0, cut), false, html, size);
            const bool known = parsed.Error.empty() || parsed.Error == "EParserError: Parser error" ||
                               parsed.Error == "EKVException: Parsing error";
            EXPECT_TRUE(known) << construct.substr(0, cut) << ": " << parsed.Error;
            ++cases;
          }
    return cases;
  });
  if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the reader did not end";
    std::_Exit(1);
  }
  EXPECT_GT(run.get(), 0);
}

// Generated pages put whole lists on one line: text of any length streams through; only a single token longer than
// the buffer cannot be read.
TEST(KVTagParserTest, LongLinesStreamThroughAndOnlyAnOverlongTokenFails) {
  std::string line;
  while (line.size() < 20000) line += "<li>word 12345</li>";
  const std::string input = line + "{%Doc.Title%}" + line + "\n";
  for (const std::size_t size : {std::size_t{16}, std::size_t{100}, KVCopyParserBufferSize}) {
    const TParsed parsed = Parse(input, false, true, size);
    EXPECT_EQ(parsed.Error, "") << size;
    EXPECT_EQ(parsed.Output, line + "[T]" + line + "\n") << size;
  }
  EXPECT_EQ(Parse("{%Doc." + std::string(40, 'x') + "%}", false, true, 32).Error, "EParserError: Parser error");
  EXPECT_EQ(Parse("{%Doc." + std::string(40, 'x') + "%}", false, true, 64).Tags,
            std::vector<std::string>{"Doc." + std::string(40, 'x')});
}

TEST(KVTagParserTest, TextBeforeAnUnclosedPseudoTagOrEscapeIsKept) {
  EXPECT_EQ(Parse("a<img src=x", false, false).Output, "a<img src=x");
  EXPECT_EQ(Parse("a{%%abc", true).Output, "a{%%abc");
  EXPECT_EQ(Parse("a{%comment").Error, "EKVException: Parsing error");
  EXPECT_EQ(Parse("a{%Doc.Title").Error, "EKVException: Parsing error");
}

TEST(KVCopyParserTest, CountsLinesAcrossRefills) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "line " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
  for (const std::size_t size : {std::size_t{16}, std::size_t{33}, KVCopyParserBufferSize}) {
    TStringStream input(text + "{%Doc.X%}");
    TKVTagParser parser(input, nullptr, size);
    ASSERT_NE(parser.NextTag(), nullptr);
    EXPECT_EQ(parser.Parser().SourceLine(), 501) << size;
  }
}

TEST(KVCopyParserTest, TracksLinesAndLeavesTheInputAtTheCurrentToken) {
  TStringStream input("a\nb\n{%Doc.X%} rest");
  {
    TKVTagParser parser(input);
    ASSERT_NE(parser.NextTag(), nullptr);
    EXPECT_EQ(parser.Parser().SourceLine(), 3);
    EXPECT_EQ(parser.Parser().SourcePos(), 13);  // the blank after "%}"
  }
  EXPECT_EQ(input.Position(), 13);
}

// The line a tag begins on is the one the author sees it on, whatever stood before it: a tag ending its line, an
// escaped block, an empty line or a line break the buffer refilled across.
TEST(KVCopyParserTest, EveryTagIsOnTheLineItStandsOn) {
  const struct {
    const char* Text;
    const char* Lines;
  } cases[] = {
      {"{%Doc.A%}\n{%Doc.B%}\n\n{%Doc.C%}", "1 2 4"},
      {"{%Doc.A%}\r\n{%Doc.B%}\r\n{%Doc.C%}x\ny{%Doc.D%}", "1 2 3 4"},
      {"{%%Doc.A%%}\n{%Doc.B%}\n<p>\n</p>{%Doc.C\n x=\"1\"%}\n{%Doc.D%}", "2 4 6"},
      {"{%Doc.A%}\n{{\n{%Doc.B%}\n{%comment}\n{%Doc.C%}", "1 3 5"},
  };
  for (const auto& c : cases) {
    for (const std::size_t size : {std::size_t{16}, std::size_t{19}, KVCopyParserBufferSize}) {
      TStringStream input(c.Text);
      TKVTagParser parser(input, nullptr, size);
      parser.KeepEscapes = true;
      std::string lines;
      while (parser.NextTag()) lines += (lines.empty() ? "" : " ") + std::to_string(parser.TagLine());
      EXPECT_EQ(lines, c.Lines) << c.Text << " buffer " << size;
    }
  }
}

TEST(KVCopyParserTest, TokensAndScans) {
  TStringStream input("  alpha.beta_1 = 42 \"ab\" 'c\"d' x%y \r\nnext");
  TStringStream output;
  TKVCopyParser parser(input, &output);
  EXPECT_EQ(output.DataString(), "  ");
  EXPECT_TRUE(parser.TokenSymbolIs("alpha"));
  EXPECT_EQ(parser.TokenComponentIdent(), "alpha.beta_1");
  parser.SkipToken(false);
  parser.CheckAndSkipToken('=');
  EXPECT_EQ(parser.TokenInt(), 4);  // digits are tokens of their own
  EXPECT_EQ(parser.SkipToNextToken(false, false, false), '2');
  parser.SkipToken(false);
  EXPECT_EQ(parser.Token(), '"');
  // The opening quote is passed over; then a double quote inside single quotes does not count.
  EXPECT_EQ(parser.SkipToToken('"'), "ab");
  EXPECT_EQ(parser.SkipToToken('%'), " 'c\"d' x");
  EXPECT_EQ(parser.CopySkipTo(2, false), "%y");
  parser.SkipToken(false);
  EXPECT_TRUE(parser.TokenSymbolIs("next"));
  EXPECT_THROW(parser.CheckToken('#'), EParserError);
  EXPECT_EQ(parser.SkipToEOF(), "next");
  EXPECT_EQ(parser.Token(), toEOF);
}

// Plain text runs to the first byte of the stops or a NUL, wherever that byte stands in the buffer's words and
// across refills; bytes that differ from a stop in one bit (its high bit among them) do not end it.
TEST(KVCopyParserTest, TextRunsToTheFirstStopOrNulWhereverItStands) {
  for (const std::string_view stops : {std::string_view("<{"), std::string_view("\n\r"), std::string_view("{<%"),
                                       std::string_view("\x80<")}) {
    std::string nearMisses = "\x7f\xff";
    for (const char stop : stops)
      for (const int bit : {0x80, 1, 2})
        if (const char miss = static_cast<char>(stop ^ bit);
            miss != '\0' && stops.find(miss) == std::string_view::npos)
          nearMisses += miss;
    std::string ends(stops);
    ends += '\0';
    for (const char end : ends) {
      for (std::size_t length = 0; length < 20; ++length) {
        std::string text = "x";
        for (std::size_t i = 0; i < length; ++i) text += nearMisses[i % nearMisses.size()];
        const std::string before = text;
        text += end;
        text += std::string(stops) + "rest";
        for (const std::size_t size : {std::size_t{16}, KVCopyParserBufferSize}) {
          SCOPED_TRACE("stops " + std::to_string(stops.size()) + ", end " +
                       std::to_string(static_cast<unsigned char>(end)) + ", length " + std::to_string(length) +
                       ", buffer " + std::to_string(size));
          TStringStream input(text);
          TStringStream output;
          TKVCopyParser parser(input, &output, size);
          parser.CopyTextUntil(stops);
          EXPECT_EQ(output.DataString(), before);
          EXPECT_EQ(parser.Token(), end == '\n' ? toLineEnd : end);
        }
      }
    }
    TStringStream input("x" + nearMisses + nearMisses);
    TStringStream output;
    TKVCopyParser parser(input, &output, 16);
    parser.CopyTextUntil(stops);
    EXPECT_EQ(output.DataString(), "x" + nearMisses + nearMisses);
    EXPECT_EQ(parser.Token(), toEOF);
  }
}

}  // namespace
}  // namespace korvella
