// The data-bound controls started as an application's init function starts them: before the host has started the
// runtime (this program starts nothing else), one library call registers every class a data form file names, the
// navigator's pictures included; a form file read before that call says to make it.
#include <gtest/gtest.h>

#include "Lib/controls/KVControls.h"
#include "Lib/server/KVServer.h"
#include "db/KVDBControls.h"
#include "db/KVDBStdCtrlsNavigator.h"
#include "platform/classes/Classes.h"
#include "platform/classes/FormReader.h"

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

// A form class of an application that forgot the data classes' start-up.
class TForgetfulModule : public TDataModule {
 public:
  KV_CLASS(TForgetfulModule, TDataModule)
};

// A form file naming the data classes before the application started them says which call registers them, where the
// runtime has started (as every host starts it); a class of the application's own says to register it.
TEST(KVDBStart, AFormFileNamingAClassNobodyRegisteredSaysWhatRegistersIt) {
  static constexpr std::string_view kFile =
      "object ForgetfulModule: TForgetfulModule\n"
      "  object Database: TSQLConnection\n"
      "  end\n"
      "  object Rating: TStarRating\n"
      "  end\n"
      "end\n";
  const auto refusal = [] {
    try {
      TOwned<TForgetfulModule> module(TComponent::Create<TForgetfulModule>());
    } catch (const EReadError& e) {
      return e.Message;
    }
    return std::string("read");
  };
  InitializeKVControls();
  RegisterFormClass<TForgetfulModule>(kFile, "ForgetfulModule.dfm");
  EXPECT_EQ(refusal(),
            "ForgetfulModule.dfm: Class TSQLConnection of Database is not registered at line 2, column 3; the "
            "data-access classes and the data-bound controls are registered by InitializeKVDBControls() "
            "(db/KVDBControls.h): call it in the application's init function, before any form is read");
  InitializeKVDBControls();
  EXPECT_EQ(refusal(),
            "ForgetfulModule.dfm: Class TStarRating of Rating is not registered at line 4, column 3; register it with "
            "RegisterClass(&TStarRating::StaticClass()) in the application's init function, before the form is read");
  FinalizeKVDBControls();
  RegisterFormResource(&TForgetfulModule::StaticClass(), {});
  UnRegisterClass(&TForgetfulModule::StaticClass());
  FinalizeKVControls();
}

}  // namespace
}  // namespace korvella
