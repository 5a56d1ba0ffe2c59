// Routes the platform's data-module announcements into the session of the thread that creates or frees the data
// module, so that data modules made while a request runs belong to that request's session. Data modules made at
// design time still reach the hooks that were installed before.
#pragma once

#include <functional>
#include <memory>

#include "platform/classes/Classes.h"
#include "platform/rtl/Object.h"

namespace korvella {

class TKVApplication;

// What the manager needs of a session: its list of owned data modules.
class IKVDataModuleList {
 public:
  virtual void AddDataModule(TDataModule* ADataModule) = 0;
  virtual void RemoveDataModule(TDataModule* ADataModule) = 0;

 protected:
  ~IKVDataModuleList() = default;
};

// Gives the data-module list of a session (the session class implements IKVDataModuleList; this function is the
// conversion, supplied by whoever creates the manager). Returns nullptr when the session has none.
using TKVSessionDataModules = std::function<IKVDataModuleList*(TKVApplication* ASession)>;

// While one exists, the platform's AddDataModule / RemoveDataModule hooks call it. The session of a thread is
// found through GGetWebApplicationThreadVar; create the manager after the hosting program installed that getter
// or before any data module is made on a request thread.
class TKVFormListManager : public TObject {
 public:
  KV_CLASS(TKVFormListManager, TObject)
  // Saves the platform's current hooks and installs this manager's in their place.
  explicit TKVFormListManager(TKVSessionDataModules ASessionDataModules = {});
  // Puts the saved hooks back.
  ~TKVFormListManager() override;

  // A designed data module goes to the saved hook; otherwise to the current thread's session, if any.
  void AddDataModule(TDataModule* ADataModule);
  // A designed data module goes to the saved hook; on the main thread nothing happens; otherwise the data module
  // leaves the current thread's session, if any.
  void RemoveDataModule(TDataModule* ADataModule);

 private:
  IKVDataModuleList* CurrentSessionList() const;

  std::function<void(TDataModule*)> FOldAddDataModule;
  std::function<void(TDataModule*)> FOldRemoveDataModule;
  TKVSessionDataModules FSessionDataModules;
};

// The hosting program creates the manager here; FinalizeKVFormListManager frees it.
extern std::unique_ptr<TKVFormListManager> GFormListManager;

// Unit start-up and shutdown, called by the host in pairs; only the outermost finalisation frees GFormListManager.
void InitializeKVFormListManager();
void FinalizeKVFormListManager();

}  // namespace korvella
