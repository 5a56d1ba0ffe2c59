// Registration of the demonstration application's controller and its embedded form resource.
#include "demo/DemoServerController.h"

#include <array>

#include "platform/classes/Classes.h"
#include "platform/classes/FormReader.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Resources.h"

KV_DECLARE_RESOURCE_MODULE(demo);

namespace korvella::demo {

namespace {

constexpr std::string_view kEmbeddedModule = "demo";
constexpr std::string_view kResourceFile = "DemoServerController.dfm";
// Form resources are found by class name; the embedded file is registered again under it.
constexpr std::string_view kFormModule = "demoforms";

}  // namespace

void RegisterDemoApplication() {
  korvella_register_resources_demo();
  const TResourceBlob* file = FindResource(kEmbeddedModule, kResourceFile);
  if (file == nullptr) throw EResNotFound("Resource " + std::string(kResourceFile) + " not found");
  const std::array forms{TResourceBlob{TDemoServerController::StaticClass().Name, file->Data}};
  RegisterResourceModule(kFormModule, forms);
  AddFormResourceModule(kFormModule);
  RegisterClass(&TDemoServerController::StaticClass());
  TKVServerControllerBase::SetServerControllerClass(&TDemoServerController::StaticClass());
}

}  // namespace korvella::demo
