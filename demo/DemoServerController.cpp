// Registration of the demonstration application: its controller and main form, each with its form file.
#include "demo/DemoServerController.h"

#include "KVFormFiles.h"
#include "Lib/core/KVGlobal.h"
#include "demo/DemoMainForm.h"
#include "platform/classes/FormReader.h"

namespace korvella::demo {

void RegisterDemoApplication() {
  RegisterFormClass<TDemoServerController>(formfiles::DemoServerController);
  RegisterFormClass<TDemoMainForm>(formfiles::DemoMainForm);
  TKVServerControllerBase::SetServerControllerClass(&TDemoServerController::StaticClass());
  gMainFormClass = &TDemoMainForm::StaticClass();
}

}  // namespace korvella::demo
