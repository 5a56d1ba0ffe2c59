// Fuzz target of the content tokenizer: any input is read to its end or refused with one of the two reading
// failures, and a small buffer reads exactly what a large one reads (every refill lands somewhere inside the
// constructs of some input). The first byte chooses the reader's flags.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Lib/content/KVTagParser.h"
#include "Lib/core/KVException.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

using namespace korvella;

namespace {

struct TRead {
  std::string Output;
  std::vector<std::string> Tags;
  bool Failed = false;
};

TRead Read(std::string_view AText, bool AKeepEscapes, bool AIgnoreHTML, std::size_t ABufferSize) {
  TRead read;
  TStringStream input(AText);
  TStringStream output;
  try {
    TKVTagParser parser(input, &output, ABufferSize);
    parser.KeepEscapes = AKeepEscapes;
    parser.IgnoreHTML = AIgnoreHTML;
    while (const auto tag = parser.NextTag()) {
      read.Tags.push_back(tag->TagType + "\x01" + tag->Name + "\x01" + tag->Params.Text());
      output.WriteString("\x02");
    }
  } catch (const EParserError&) {
    read.Failed = true;
  } catch (const EKVException&) {
    read.Failed = true;
  }
  read.Output = output.DataString();
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  const bool keep = (Data[0] & 1) != 0;
  const bool ignoreHTML = (Data[0] & 2) != 0;
  const std::string_view text(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  const TRead large = Read(text, keep, ignoreHTML, 1 << 16);
  const TRead small = Read(text, keep, ignoreHTML, 16 + (Data[0] >> 2));
  // A small buffer may refuse a token it cannot hold; whatever both read must be the same.
  if (!large.Failed && !small.Failed && (large.Output != small.Output || large.Tags != small.Tags)) __builtin_trap();
  if (large.Failed && !small.Failed) __builtin_trap();
  return 0;
}
