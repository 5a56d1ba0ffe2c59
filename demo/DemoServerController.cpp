// Registration of the demonstration application: its controller and forms, each with its form file.
#include "demo/DemoServerController.h"

#include "KVFormFiles.h"
#include "Lib/core/KVGlobal.h"
#include "demo/DemoAboutForm.h"
#include "demo/DemoAttachForm.h"
#include "demo/DemoPlannerForm.h"
#include "demo/DemoForm20.h"
#include "demo/DemoLayoutForm.h"
#include "demo/DemoMainForm.h"
#include "demo/DemoSecretForm.h"
#include "platform/classes/FormReader.h"

#include <cstdlib>

namespace korvella::demo {

void TDemoServerController::Loaded() {
  inherited::Loaded();
  if (DemoAuther == nullptr) return;
  DemoAuther->OnCheck = [](const std::string& AUser, const std::string& APassword) {
    const char* password = std::getenv(PasswordVariable);
    return password != nullptr && AUser == DemoUser && KVPasswordMatches(password, APassword);
  };
}

void RegisterDemoApplication(TDemoMainFormKind AMainForm) {
  RegisterFormClass<TDemoServerController>(formfiles::DemoServerController);
  RegisterFormClass<TDemoMainForm>(formfiles::DemoMainForm);
  RegisterFormClass<TDemoAboutForm>(formfiles::DemoAboutForm);
  RegisterFormClass<TDemoAttachForm>(formfiles::DemoAttachForm);
  RegisterFormClass<TDemoSecretForm>(formfiles::DemoSecretForm);
  TKVAppForm::SetURL(&TDemoSecretForm::StaticClass(), TDemoSecretForm::URLPath, "");
  RegisterFormClass<TDemoPlannerForm>(formfiles::DemoPlannerForm);
  RegisterFormClass<TDemoLayoutForm>(formfiles::DemoLayoutForm);
  RegisterForm20();
  TKVServerControllerBase::SetServerControllerClass(&TDemoServerController::StaticClass());
  TKVAppForm::SetAsMainForm(AMainForm == TDemoMainFormKind::Form20 ? &TForm20::StaticClass()
                                                                  : &TDemoMainForm::StaticClass());
}

}  // namespace korvella::demo
