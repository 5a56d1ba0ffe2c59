// Upper-casing of names, eight bytes at a time and the rest one by one: every byte of a name of any length comes out
// as the byte-by-byte rule says, whichever place of a word it stands in. The bytes next to the letters ('@', '[',
// '`', '{') and the high bytes whose low seven bits are a letter are where a word-wide fold would go wrong.
#include "Lib/core/KVNameCase.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace korvella {
namespace {

char UpperByByte(char AChar) { return AChar >= 'a' && AChar <= 'z' ? static_cast<char>(AChar - 'a' + 'A') : AChar; }

TEST(KVNameCase, EveryByteOfANameOfAnyLengthIsUpperCasedAsByItself) {
  constexpr std::string_view kBytes = "az@AZ[`{_09\xe1\xfa\xc1\x80\xff\x7f\x01 -.mM";
  for (std::size_t length = 0; length <= 2 * kBytes.size(); ++length) {
    for (std::size_t start = 0; start < kBytes.size(); ++start) {
      std::string name;
      for (std::size_t i = 0; i < length; ++i) name += kBytes[(start + i) % kBytes.size()];
      std::string expected = name;
      for (char& c : expected) c = UpperByByte(c);
      UpperCaseNameInPlace(name);
      EXPECT_EQ(name, expected) << "length " << length << ", from byte " << start;
    }
  }
}

}  // namespace
}  // namespace korvella
