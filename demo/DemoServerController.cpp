// Registration of the demonstration application: its controller and main form, each with its form file.
#include "demo/DemoServerController.h"

#include "KVFormFiles.h"
#include "Lib/core/KVGlobal.h"
#include "demo/DemoControls.h"
#include "demo/DemoMainForm.h"
#include "platform/classes/FormReader.h"

namespace korvella::demo {

void RegisterDemoApplication() {
  RegisterDemoControls();
  RegisterFormClass<TDemoServerController>(formfiles::DemoServerController);
  RegisterFormClass<TDemoMainForm>(formfiles::DemoMainForm);
  TKVServerControllerBase::SetServerControllerClass(&TDemoServerController::StaticClass());
  TKVAppForm::SetAsMainForm(&TDemoMainForm::StaticClass());
}

}  // namespace korvella::demo
