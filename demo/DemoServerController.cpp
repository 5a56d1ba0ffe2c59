// Registration of the demonstration application's controller, its main form and their embedded form resources.
#include "demo/DemoServerController.h"

#include <array>

#include "Lib/core/KVGlobal.h"
#include "demo/DemoMainForm.h"

#include "platform/classes/Classes.h"
#include "platform/classes/FormReader.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Resources.h"

KV_DECLARE_RESOURCE_MODULE(demo);

namespace korvella::demo {

namespace {

constexpr std::string_view kEmbeddedModule = "demo";
constexpr std::string_view kControllerFile = "DemoServerController.dfm";
constexpr std::string_view kMainFormFile = "DemoMainForm.dfm";
// Form resources are found by class name; the embedded files are registered again under them.
constexpr std::string_view kFormModule = "demoforms";

std::string_view EmbeddedFile(std::string_view AName) {
  const TResourceBlob* file = FindResource(kEmbeddedModule, AName);
  if (file == nullptr) throw EResNotFound("Resource " + std::string(AName) + " not found");
  return file->Data;
}

}  // namespace

void RegisterDemoApplication() {
  korvella_register_resources_demo();
  const std::array forms{
      TResourceBlob{TDemoServerController::StaticClass().Name, EmbeddedFile(kControllerFile)},
      TResourceBlob{TDemoMainForm::StaticClass().Name, EmbeddedFile(kMainFormFile)},
  };
  RegisterResourceModule(kFormModule, forms);
  AddFormResourceModule(kFormModule);
  RegisterClasses({&TDemoServerController::StaticClass(), &TDemoMainForm::StaticClass()});
  TKVServerControllerBase::SetServerControllerClass(&TDemoServerController::StaticClass());
  gMainFormClass = &TDemoMainForm::StaticClass();
}

}  // namespace korvella::demo
