// The redirection of data-module announcements into the current thread's session.
#include "Lib/server/KVFormListManager.h"

#include <utility>

#include "Lib/core/KVGlobal.h"
#include "platform/rtl/Threads.h"

namespace korvella {

// Owned here and freed only by FinalizeKVFormListManager once the outermost start-up ends; until
// then the platform's hooks call into the object it holds.
std::unique_ptr<TKVFormListManager> GFormListManager;

namespace {
int GInitCount = 0;  // nesting of InitializeKVFormListManager; touched only by the host's start-up and shutdown

bool IsDesigned(const TDataModule* ADataModule) {
  return ADataModule->ComponentState().Contains(csDesigning);
}
}  // namespace

// The saved copies are taken before the assignments below, so they hold whatever hooks were
// installed before this manager; the lambdas capture this, so the hooks reach this object until
// the destructor puts the saved ones back.
TKVFormListManager::TKVFormListManager(TKVSessionDataModules ASessionDataModules)
    : FOldAddDataModule(::korvella::AddDataModule),
      FOldRemoveDataModule(::korvella::RemoveDataModule),
      FSessionDataModules(std::move(ASessionDataModules)) {
  ::korvella::AddDataModule = [this](TDataModule* m) { AddDataModule(m); };
  ::korvella::RemoveDataModule = [this](TDataModule* m) { RemoveDataModule(m); };
}

TKVFormListManager::~TKVFormListManager() {
  ::korvella::AddDataModule = std::move(FOldAddDataModule);
  ::korvella::RemoveDataModule = std::move(FOldRemoveDataModule);
}

void TKVFormListManager::AddDataModule(TDataModule* ADataModule) {
  // Designed modules skip the session lookup entirely; with no saved hook the announcement goes
  // nowhere.
  if (IsDesigned(ADataModule)) {
    if (FOldAddDataModule) FOldAddDataModule(ADataModule);
    return;
  }
  if (IKVDataModuleList* list = CurrentSessionList()) list->AddDataModule(ADataModule);
}

void TKVFormListManager::RemoveDataModule(TDataModule* ADataModule) {
  if (IsDesigned(ADataModule)) {
    if (FOldRemoveDataModule) FOldRemoveDataModule(ADataModule);
    return;
  }
  // A non-designed module freed on the main thread leaves no list at all, not even through the
  // saved hook.
  if (IsMainThread()) return;
  if (IKVDataModuleList* list = CurrentSessionList()) list->RemoveDataModule(ADataModule);
}

IKVDataModuleList* TKVFormListManager::CurrentSessionList() const {
  // Nullptr when the host has not installed the getter, the manager was made without a converter,
  // or the thread serves no session; the caller then drops the announcement.
  if (!GGetWebApplicationThreadVar || !FSessionDataModules) return nullptr;
  TKVApplication* session = GGetWebApplicationThreadVar();
  return session != nullptr ? FSessionDataModules(session) : nullptr;
}

void InitializeKVFormListManager() {
  ++GInitCount;
}

void FinalizeKVFormListManager() {
  // Two starts give a count of 2: the first finish brings it to 1 and returns, the second to 0 and
  // frees the manager. A finish with no start before it frees at once.
  if (GInitCount > 0 && --GInitCount > 0) return;  // an outer start-up still holds the unit
  GFormListManager.reset();
}

}  // namespace korvella
