// The data-bound controls started as an application's init function starts them: before the host has started the
// runtime (this program starts nothing else), one library call registers every class a data form file names, the
// navigator's pictures included.
#include <gtest/gtest.h>

#include "Lib/server/KVServer.h"
#include "db/KVDBControls.h"
#include "db/KVDBStdCtrlsNavigator.h"
#include "platform/classes/Classes.h"

namespace korvella {
namespace {

TEST(KVDBStart, TheBoundControlsStartBeforeTheRuntimeHas) {
  // An application that starts only the navigator, first thing.
  ASSERT_NO_THROW(InitializeKVDBNavigator());
  EXPECT_NE(TKVServer::ResourceAsStream("KV_GFX_DBNav_first"), nullptr);
  FinalizeKVDBNavigator();

  InitializeKVDBControls();
  for (const char* name : {"TSQLConnection", "TSQLQuery", "TDataSource", "TKVDBEdit", "TKVDBLabel", "TKVDBMemo",
                           "TKVDBGrid", "TKVDBNavigator", "TKVDBComboBox", "TKVDBLookupComboBox", "TKVDBImage",
                           "TKVDBRadioGroup"})
    EXPECT_NE(GetClass(name), nullptr) << name;
  FinalizeKVDBControls();
  EXPECT_EQ(GetClass("TSQLQuery"), nullptr);
}

}  // namespace
}  // namespace korvella
