// The line writer: whatever the lengths of the parts, the target gets exactly their concatenation after the text it
// had, in order, also when a line outgrows the writer's room and when one writer writes several lines.
#include "Lib/forms/KVLineWriter.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <variant>
#include <vector>

namespace korvella::test {
namespace {

using TPart = std::variant<std::string, long long>;

struct TLineCase {
  const char* Name;
  std::vector<TPart> Parts;
};

std::string Plain(const TPart& APart) {
  if (const auto* text = std::get_if<std::string>(&APart)) return *text;
  return std::to_string(std::get<long long>(APart));
}

const std::vector<TLineCase> kLineCases = {
    {"short parts and numbers", {std::string("var "), std::string("C12"), std::string("KVCL"), 0LL, -7LL, 42LL}},
    {"nothing at all", {}},
    {"empty parts", {std::string(), 5LL, std::string()}},
    {"a part that fills the room", {std::string(192, 'a'), std::string("b")}},
    {"a part beyond the room after some text", {std::string("x"), std::string(500, 'c'), std::string("y")}},
    {"numbers at the edge of the room", {std::string(185, 'd'), LLONG_MIN, std::string(3, 'e'), LLONG_MAX, 1LL}},
    {"many parts past the room", std::vector<TPart>(100, TPart(std::string("part;")))},
};

TEST(KVLineWriterTest, AppendsTheConcatenationOfItsPartsAfterTheText) {
  for (const TLineCase& c : kLineCases) {
    std::string target = "before|";
    std::string expected = target;
    TKVLineWriter line(target);
    for (const TPart& part : c.Parts) {
      expected += Plain(part);
      if (const auto* text = std::get_if<std::string>(&part))
        line << std::string_view(*text);
      else
        line << std::get<long long>(part);
    }
    line.Flush();
    EXPECT_EQ(target, expected) << c.Name;
  }
}

// A line whose parts are all at hand goes in at once: the same concatenation, for the same parts (numbers as text).
TEST(KVLineWriterTest, AppendPartsAppendsTheSameConcatenation) {
  for (const TLineCase& c : kLineCases) {
    std::vector<std::string> texts;
    for (const TPart& part : c.Parts) texts.push_back(Plain(part));
    std::vector<std::string_view> views(texts.begin(), texts.end());
    std::string target = "before|";
    std::string expected = target;
    for (const std::string& text : texts) expected += text;
    // Up to four parts in one call, the rest in further calls, as callers write a line in a few steps.
    for (std::size_t i = 0; i < views.size(); i += 4) {
      const auto part = [&](std::size_t k) { return i + k < views.size() ? views[i + k] : std::string_view(); };
      AppendParts(target, {part(0), part(1), part(2), part(3)});
    }
    if (views.empty()) AppendParts(target, {});
    EXPECT_EQ(target, expected) << c.Name;
  }
}

TEST(KVLineWriterTest, LinesOfOneWriterFollowEachOtherAndTheTextWrittenBetween) {
  std::string target;
  TKVLineWriter line(target);
  line << std::string_view("first ") << 1LL;
  line.Flush();
  target += '|';
  line << std::string(300, 'z') << std::string_view(" second");
  line.Flush();
  line.Flush();
  EXPECT_EQ(target, "first 1|" + std::string(300, 'z') + " second");
}

// Parts given one by one, of any kind of text and of fixed or runtime sizes, around the sizes a copy treats apart.
TEST(KVLineWriterTest, AppendPartsOneByOneAppendsTheSameConcatenation) {
  using namespace std::string_view_literals;
  for (const std::size_t size : {0u, 1u, 3u, 4u, 7u, 8u, 15u, 16u, 17u, 200u}) {
    const std::string name(size, 'n');
    std::string target = "before|";
    target.shrink_to_fit();
    AppendParts(target, "var "sv, name, "KVCL"sv, std::string_view(name).substr(size / 2), " = null;\r\n"sv, name);
    EXPECT_EQ(target, "before|var " + name + "KVCL" + name.substr(size / 2) + " = null;\r\n" + name) << size;
  }
  std::string target = "x";
  AppendParts(target, ""sv);
  EXPECT_EQ(target, "x");
}

}  // namespace
}  // namespace korvella::test
