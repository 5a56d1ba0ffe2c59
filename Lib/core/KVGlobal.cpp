// The process-wide hooks and settings, and the registry of accepted form base classes.
#include "Lib/core/KVGlobal.h"

#include <algorithm>

#include "Lib/core/KVException.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVUtils.h"
#include "platform/rtl/Resources.h"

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

void InitializeKVGlobal() {
  if (GInitCount++ == 0) SetSwallowedFailureProc(&WarnSwallowedFailure);
  korvella_register_resources_korvellart();
}

void FinalizeKVGlobal() {
  if (GInitCount > 0 && --GInitCount > 0) return;  // an outer start-up still holds the unit
  SetSwallowedFailureProc(nullptr);
  std::vector<TClass>().swap(GKVFormTypes);
  GTestFramework.reset();
}

}  // namespace korvella
