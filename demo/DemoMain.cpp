// The demonstration application: the stand-alone host serving the demonstration controller on
// http://127.0.0.1:8888/ until Ctrl+C.
#include <iostream>

#include "demo/DemoServerController.h"
#include "host/KVStart.h"
#include "platform/rtl/Exceptions.h"

int main(int ArgC, char** ArgV) {
  try {
    korvella::demo::RegisterDemoApplication();
  } catch (const korvella::Exception& E) {
    std::cerr << E.Message << std::endl;
    return 1;
  }
  return korvella::TKVStart::Execute(ArgC, ArgV);
}
