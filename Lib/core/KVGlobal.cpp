// The process-wide hooks and settings, and the registry of accepted form base classes.
#include "Lib/core/KVGlobal.h"

#include <algorithm>

#include "Lib/core/KVException.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVSystem.h"
#include "Lib/core/KVUtils.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/SysUtils.h"

KV_DECLARE_RESOURCE_MODULE(korvellart);

namespace korvella {

TKVAppType GAppType = atStandAlone;
TKVServerType GServerType = stPage;
TKVServerControllerBase* gServerController = nullptr;
TKVServerControllerBase* gSC = nullptr;
TClass gServerControllerClass = nullptr;
TClass gMainFormClass = nullptr;
std::vector<TClass> GKVFormTypes;
std::shared_ptr<IKVTestFrameWork> GTestFramework;
TKVLogProcedure GLogProcedure;
TKVLogBytesProcedure GLogBytesProcedure;
TKVHTTPServerInitProc GHTTPServerInitProc;
TKVAppModeInitProc GAppModeInit;
TKVMimeDecoder GMimeDecoder;
TKVSetWebApplicationThreadVar GSetWebApplicationThreadVar;
TKVGetWebApplicationThreadVar GGetWebApplicationThreadVar;
TKVGetAppPath GGetAppPath;

namespace {
int GInitCount = 0;  // nesting of InitializeKVGlobal; touched only by the host's start-up and shutdown

// Failures that teardown and background passes swallow reach the warning hook.
void WarnSwallowedFailure(const std::string& AText) { Warning(AText); }

// The resource names of the runtime's embedded files, by which the dispatcher finds its built-in files. A file in
// a kind's folder is "KV_" + the kind + "_" + its name without extension ("gfx/Tp.gif" is "KV_GFX_Tp"); these are
// named one by one.
struct TNamedResource {
  std::string_view Name;
  std::string_view File;
};
constexpr TNamedResource kNamedResources[] = {
    {"KV_FAVICON", "favicon.ico"},
    {"KV_GFX_ERROR", "Error.html"},
    {"KV_GFX_SESSIONTIMEOUT", "SessionTimeout.html"},
    {"KV_GFX_LogoHolvex", "gfx/HolvexLogo.gif"},
    {"KV_GFX_LogoKorvella", "gfx/KorvellaLogo.gif"},
};

void NameRuntimeResources() {
  for (std::string_view file : ResourceNames(KVRuntimeResourceModule)) {
    const std::size_t slash = file.find('/');
    if (slash == std::string_view::npos || file.find('/', slash + 1) != std::string_view::npos) continue;
    const std::string_view stem = file.substr(slash + 1, file.rfind('.') - slash - 1);
    NameResource(KVRuntimeResourceModule, "KV_" + UpperCase(file.substr(0, slash)) + "_" + std::string(stem), file);
  }
  for (const TNamedResource& resource : kNamedResources)
    NameResource(KVRuntimeResourceModule, resource.Name, resource.File);
}
}  // namespace

void CheckNotServerType(TKVServerType AType) {
  EKVException::IfTrue(AType == GServerType, RSInvalidFunction);
}

void RegisterKVFormType(TClass AClass) {
  GKVFormTypes.push_back(AClass);
}

bool IsSupportedFormType(const TObject* AForm) {
  if (AForm == nullptr) return false;
  return std::any_of(GKVFormTypes.begin(), GKVFormTypes.end(),
                     [AForm](TClass c) { return c != nullptr && AForm->InheritsFrom(c); });
}

void RegisterRuntimeResources() {
  korvella_register_resources_korvellart();
  NameRuntimeResources();
}

void InitializeKVGlobal() {
  if (GInitCount++ == 0) SetSwallowedFailureProc(&WarnSwallowedFailure);
  RegisterRuntimeResources();
}

void FinalizeKVGlobal() {
  if (GInitCount > 0 && --GInitCount > 0) return;  // an outer start-up still holds the unit
  SetSwallowedFailureProc(nullptr);
  std::vector<TClass>().swap(GKVFormTypes);
  GTestFramework.reset();
}

}  // namespace korvella
