// The demonstration program for the browser tests that need time to pass: the framework measures every duration
// (session time-outs among them) on the steady clock, and here that clock moves on by the seconds that a line
// "advance SECONDS" on standard input names, on top of the time really passing. Once it has, the program writes
// "advanced SECONDS" on standard error, so that a test waits for that state, never for a time. Everything else is the
// demonstration program's: its controller, its forms, the host's switches.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <thread>

#include "demo/DemoServerController.h"
#include "host/KVStart.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"

namespace {

constexpr std::string_view kAdvance = "advance ";
constexpr std::string_view kAdvanced = "advanced ";

std::atomic<std::int64_t> GAdvancedSeconds{0};

korvella::TSteadyTime AdvancedClock() {
  return korvella::TSteadyClock::now() + std::chrono::seconds(GAdvancedSeconds.load());
}

// Reads the commands until standard input ends; a line that is no command is ignored.
void ReadCommands() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.starts_with(kAdvance)) continue;
    const std::string seconds = line.substr(kAdvance.size());
    try {
      GAdvancedSeconds += std::stoll(seconds);
    } catch (const std::exception&) {
      continue;
    }
    std::cerr << kAdvanced << seconds << std::endl;
  }
}

}  // namespace

int main(int ArgC, char** ArgV) {
  try {
    korvella::demo::RegisterDemoApplication(korvella::demo::TDemoMainFormKind::ToDo);
  } catch (const korvella::Exception& E) {
    std::cerr << E.Message << std::endl;
    return 1;
  }
  korvella::SetSteadyClock(AdvancedClock);
  // The reader stays blocked on standard input while the program runs; the program's end ends it.
  std::thread(ReadCommands).detach();
  return korvella::TKVStart::Execute(ArgC, ArgV);
}
