// The data-bound controls library's start-up (see KVDBControls.h).
#include "db/KVDBControls.h"

#include "db/KVDBExtCtrls.h"
#include "db/KVDBGrids.h"
#include "db/KVDBStdCtrls.h"
#include "db/KVDBStdCtrlsChoice.h"
#include "db/KVDBStdCtrlsNavigator.h"
#include "platform/data/DataClasses.h"

namespace korvella {

void InitializeKVDBControls() {
  // The data classes are set up before the bound controls, then each control group in turn.
  InitializeDataClasses();
  InitializeKVDBStdCtrls();
  InitializeKVDBGrids();
  InitializeKVDBNavigator();
  InitializeKVDBChoiceControls();
  InitializeKVDBExtCtrls();
}

void FinalizeKVDBControls() {
  // This takes the parts down in the reverse of InitializeKVDBControls' order, so the data classes
  // go last.
  FinalizeKVDBExtCtrls();
  FinalizeKVDBChoiceControls();
  FinalizeKVDBNavigator();
  FinalizeKVDBGrids();
  FinalizeKVDBStdCtrls();
  FinalizeDataClasses();
}

}  // namespace korvella
