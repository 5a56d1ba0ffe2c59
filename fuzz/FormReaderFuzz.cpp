// Fuzz target of the form-resource reader: any input either reads or is refused with EParserError/EReadError,
// leaves no component alive, and what reads writes back as text that reads again to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/classes/FormReader.h"
#include "platform/classes/FormWriter.h"
#include "platform/rtl/Exceptions.h"
#include "tests/platform/classes/TestComponents.h"

using namespace korvella;

namespace {

// The live test controls that are no fuzz input's: the writer's prototypes, made once and kept.
int gKeptControls = 0;

bool Setup() {
  RegisterClasses(test::TestClasses());
  for (TClass c : test::TestClasses()) ClassPrototype(c);
  gKeptControls = test::gLiveControls;
  return true;
}

std::string ReadAndWrite(std::string_view Text) {
  TOwned<TComponent> root(ReadComponentFromText(Text));
  return WriteComponentToText(root.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const bool ready = Setup();
  (void)ready;
  const std::string_view text(reinterpret_cast<const char*>(Data), Size);
  std::string written;
  try {
    written = ReadAndWrite(text);
  } catch (const EParserError&) {
  } catch (const EReadError&) {
  }
  if (test::gLiveControls != gKeptControls) __builtin_trap();  // a half-built component survived a refused read
  if (written.empty()) return 0;
  // What the writer wrote must read back and write the same text again.
  if (ReadAndWrite(written) != written) __builtin_trap();
  if (test::gLiveControls != gKeptControls) __builtin_trap();
  return 0;
}
