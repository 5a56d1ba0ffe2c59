// Registration of the demonstration application: its controller and forms, each with its form file.
#include "demo/DemoServerController.h"

#include "KVFormFiles.h"
#include "Lib/core/KVGlobal.h"
#include "demo/DemoAboutForm.h"
#include "demo/DemoForm20.h"
#include "demo/DemoLayoutForm.h"
#include "demo/DemoMainForm.h"
#include "platform/classes/FormReader.h"

namespace korvella::demo {

void RegisterDemoApplication(TDemoMainFormKind AMainForm) {
  RegisterFormClass<TDemoServerController>(formfiles::DemoServerController);
  RegisterFormClass<TDemoMainForm>(formfiles::DemoMainForm);
  RegisterFormClass<TDemoAboutForm>(formfiles::DemoAboutForm);
  RegisterFormClass<TDemoLayoutForm>(formfiles::DemoLayoutForm);
  RegisterForm20();
  TKVServerControllerBase::SetServerControllerClass(&TDemoServerController::StaticClass());
  TKVAppForm::SetAsMainForm(AMainForm == TDemoMainFormKind::Form20 ? &TForm20::StaticClass()
                                                                  : &TDemoMainForm::StaticClass());
}

}  // namespace korvella::demo
