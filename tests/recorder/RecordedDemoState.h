// What the recorder's test compares: the state a session of the demonstration reached, written when the session
// ends (by the controller below, which is the demonstration's with that one addition). The program that records a
// session through the host and the generated test that replays it both run on it; their states must be the same.
#pragma once

#include <string>
#include <vector>

#include "demo/DemoServerController.h"

namespace korvella::test {

class TRecordedDemoController : public demo::TDemoServerController {
 public:
  KV_CLASS(TRecordedDemoController, demo::TDemoServerController)
  // The states of the sessions that ended, in order (the program's own list).
  static std::vector<std::string>& Reached();
  void Loaded() override;
};

// The state of ASession as text, a line each: for each of its forms in the order the session made them, the form's
// class and then each label and text with what it shows (the page rendered it so), except those that show the
// session itself (its id, the window it was laid out for), which no two sessions share; then the rows of the tasks
// table.
std::string SessionState(TKVApplication& ASession);

// Registers the demonstration with the controller above, on a tasks database made afresh (the file beside the
// program is removed first), so that the recording and its replay start from the same rows.
void RegisterRecordedDemo();

}  // namespace korvella::test
