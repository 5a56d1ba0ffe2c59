// The demonstration application: the stand-alone host serving the demonstration controller on
// http://127.0.0.1:8888/ until Ctrl+C. With --form20 sessions start on the benchmark form instead of the to-do list;
// every other switch is the host's (host/KVStart.h).
#include <algorithm>
#include <iostream>
#include <string_view>
#include <vector>

#include "demo/DemoServerController.h"
#include "host/KVStart.h"
#include "platform/rtl/Exceptions.h"

namespace {

constexpr std::string_view kForm20Switch = "--form20";
constexpr std::string_view kOwnSwitches =
    "  --form20                          sessions start on the benchmark form (default: the to-do list)\n";

}  // namespace

int main(int ArgC, char** ArgV) {
  std::vector<char*> arguments(ArgV, ArgV + ArgC);
  const auto form20 = std::find(arguments.begin() + 1, arguments.end(), kForm20Switch);
  const bool onForm20 = form20 != arguments.end();
  if (onForm20) arguments.erase(form20);
  try {
    korvella::demo::RegisterDemoApplication(onForm20 ? korvella::demo::TDemoMainFormKind::Form20
                                                     : korvella::demo::TDemoMainFormKind::ToDo);
  } catch (const korvella::Exception& E) {
    std::cerr << E.Message << std::endl;
    return 1;
  }
  return korvella::TKVStart::Execute(static_cast<int>(arguments.size()), arguments.data(), kOwnSwitches);
}
