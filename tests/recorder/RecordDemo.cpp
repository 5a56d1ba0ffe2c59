// Records a session on the demonstration application through its host, as a browser sends it, and writes the
// generated test (the file named by the first argument) and the state the session reached (the file named by the
// second): the build compiles the test, and the suite runs it and compares the state its replay reaches with this
// one (RecordedDemoMain.cpp). The session adds tasks (with text a generated source must carry exactly: quotes, a
// backslash, a line break, UTF-8, "??"), finishes two by callbacks (one posting a note typed before it), then on the
// data form moves, edits and adds tasks through the navigator and moves again.
#include <fstream>
#include <iostream>
#include <sstream>

#include "Lib/core/KVGlobal.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVTestFramework.h"
#include "host/KVStart.h"
#include "tests/recorder/RecordedDemoState.h"
#include "tests/recorder/RecordingBrowser.h"

namespace {

using korvella::test::TRecordingBrowser;

// A click's parameters as the browser runtime sends them.
const TRecordingBrowser::TFields kClick = {{"x", "12"}, {"y", "7"}, {"which", "1"}, {"modifiers", ""}};

void Record(TRecordingBrowser& ABrowser) {
  ABrowser.Open();
  ABrowser.Submit("ADDBUTTON", "",
                  {{"TASKEDIT", "Write the \"Q3\" report \\ naïve – 'draft'\r\nsecond line, really?\?!"},
                   {"ESTIMATEEDIT", "3"}});
  ABrowser.Submit("ADDBUTTON", "", {{"TASKEDIT", "Call Zoë"}, {"ESTIMATEEDIT", "1:30"}});
  ABrowser.Submit("ADDBUTTON", "", {{"TASKEDIT", "Book the room"}});
  ABrowser.CallBack("DONEBUTTON.DoOnAsyncClick", kClick);
  ABrowser.CallBack("DONEBUTTON.DoOnAsyncClick", kClick, {{"NOTESMEMO", "typed before the second click"}});
  ABrowser.Submit("DATABUTTON");
  ABrowser.Submit("TASKSNAVIGATOR", "Next");
  ABrowser.Submit("TASKSNAVIGATOR", "Edit");
  ABrowser.Submit("TASKSNAVIGATOR", "Post", {{"TITLEEDIT", "Edited through the navigator"}});
  ABrowser.Submit("TASKSNAVIGATOR", "Insert");
  ABrowser.Submit("TASKSNAVIGATOR", "Post", {{"TITLEEDIT", "Added through the navigator"}, {"DUEEDIT", "2026-12-24"}});
  ABrowser.Submit("TASKSNAVIGATOR", "First");
  ABrowser.Submit("TASKSNAVIGATOR", "Next");
}

}  // namespace

int main(int ArgC, char** ArgV) {
  using namespace korvella;
  if (ArgC != 3) {
    std::cerr << "usage: " << ArgV[0] << " <generated test file> <state file>" << std::endl;
    return 2;
  }
  try {
    test::RegisterRecordedDemo();
    std::ostringstream console;
    TKVStartOptions options;
    options.Port = 0;
    options.Out = &console;
    TKVStart host(options);
    host.Start();
    TRecordingBrowser browser(static_cast<std::uint16_t>(host.Port()));
    GTestFramework->StartRecording();
    Record(browser);
    GTestFramework->StopRecording();
    // The session ends as a closed browser's does at its time-out: its state is taken as it goes.
    if (!GSessions->Terminate(browser.SessionID())) throw std::runtime_error("the recorded session is gone");
    const std::string unit = GTestFramework->GenereateTestUnit("RecordedDemoTest");
    host.Stop();
    if (test::TRecordedDemoController::Reached().size() != 1) throw std::runtime_error("no state of the session");
    std::ofstream(ArgV[1], std::ios::binary) << unit;
    std::ofstream(ArgV[2], std::ios::binary) << test::TRecordedDemoController::Reached().front();
    return 0;
  } catch (const std::exception& E) {
    std::cerr << E.what() << std::endl;
    return 1;
  }
}
