// Records a session on the demonstration application and writes the generated test (the file named by the first
// argument): the build compiles that test and the test suite runs it. The session posts what a browser user types
// and clicks, with text that a generated source must carry exactly (quotes, a backslash, a line break, UTF-8).
#include <fstream>
#include <iostream>
#include <sstream>

#include "Lib/core/KVGlobal.h"
#include "Lib/server/KVTestFramework.h"
#include "demo/DemoServerController.h"
#include "host/KVStart.h"

int main(int ArgC, char** ArgV) {
  using namespace korvella;
  if (ArgC != 2) {
    std::cerr << "usage: " << ArgV[0] << " <generated test file>" << std::endl;
    return 2;
  }
  try {
    demo::RegisterDemoApplication(demo::TDemoMainFormKind::ToDo);
    std::ostringstream console;
    TKVStartOptions options;
    options.Port = 0;
    options.Out = &console;
    TKVStart host(options);
    host.Start();
    GTestFramework->StartRecording();
    {
      std::unique_ptr<TKVTestApplication> session = NewSession();
      session->Post({{"TASKEDIT", "Write the \"Q3\" report \\ naïve – 'draft'\r\nsecond line"},
                     {"ESTIMATEEDIT", "3"},
                     {"KV_Action", "ADDBUTTON"}});
      session->Post({{"TASKEDIT", "Call Zoë"}, {"KV_Action", "ADDBUTTON"}});
    }
    GTestFramework->StopRecording();
    const std::string unit = GTestFramework->GenereateTestUnit("RecordedDemoTest");
    host.Stop();
    if (unit.find("session->Submit(") == std::string::npos) {
      std::cerr << "Nothing was recorded:\n" << unit << std::endl;
      return 1;
    }
    std::ofstream(ArgV[1], std::ios::binary) << unit;
    return 0;
  } catch (const std::exception& E) {
    std::cerr << E.what() << std::endl;
    return 1;
  }
}
